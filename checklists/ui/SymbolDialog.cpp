/*
 * Offers a fixed set of characters in a grid, one per cell. Characters builds the string, the
 * constructor spreads it row by row over the table, and Symbol reads the selected cell back.
 * Symbol does not look at how the dialog was closed, so the caller has to check the result of
 * exec() first.
 */
#include "checklists/ui/SymbolDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace checklists {

namespace {

constexpr int Columns = 16;

} // namespace

// The range gives 223 code points less the soft hyphen, the literal adds 41, together 263. Each
// has to fit one UTF-16 unit, because the constructor makes a cell from each QChar; a surrogate
// pair would be split over two cells.
QString TSymbolDialog::Characters()
{
    QString result;
    for (char16_t c = 0xA1; c <= 0x17F; ++c) {
        if (c != 0xAD) // the soft hyphen shows nothing
            result += QChar(c);
    }
    result += QStringLiteral(
        "\u2013\u2014\u2018\u2019\u201A\u201C\u201D\u201E\u2020\u2022\u2026\u2030\u20AC\u2122"
        "\u2190\u2191\u2192\u2193\u2194\u2205\u2211\u221A\u221E\u2248\u2260\u2264\u2265\u2300"
        "\u2713\u2717\u25A0\u25A1\u25CF\u25CB\u03A9\u03B1\u03B2\u03B3\u03B4\u03BB\u03C0");
    return result;
}

TSymbolDialog::TSymbolDialog(const QFont &font, const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SymbolDialog"));
    setWindowTitle(caption);
    const QString characters = Characters();
    // Rounds the row count up: (263 + 15) / 16 = 17 rows, the last one holding 7 characters.
    FGrid = new QTableWidget(int((characters.size() + Columns - 1) / Columns), Columns, this);
    FGrid->setObjectName(QStringLiteral("SymbolGrid"));
    FGrid->horizontalHeader()->hide();
    FGrid->verticalHeader()->hide();
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->horizontalHeader()->setDefaultSectionSize(28);
    FGrid->verticalHeader()->setDefaultSectionSize(28);
    QFont shown = font;
    shown.setPointSize(14);
    FGrid->setFont(shown);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        auto *item = new QTableWidgetItem(QString(characters[i]));
        item->setTextAlignment(Qt::AlignCenter);
        // Character 20 lands in row 1, column 4.
        FGrid->setItem(int(i / Columns), int(i % Columns), item);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signal comes with an item, so a double click on the unfilled cells of the last row does
    // not close the dialog.
    connect(FGrid, &QTableWidget::itemDoubleClicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FGrid);
    layout->addWidget(buttons);
    resize(Columns * 28 + 60, 420);
}

QString TSymbolDialog::Symbol() const
{
    const QTableWidgetItem *item = FGrid->currentItem();
    // A cell can be current without being selected, and an unfilled cell has no item; both count
    // as no choice.
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace checklists
