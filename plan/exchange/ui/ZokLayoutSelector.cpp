/*
 * Builds the dialog in which the user picks one of a drawing's layouts. Everything sits at fixed
 * pixel positions: an upper panel with the texts and the list, and a lower one with the buttons.
 * The list is left empty here, so it has to be filled before the dialog runs; the chosen index is
 * read from it afterwards.
 */
#include "plan/exchange/ui/ZokLayoutSelector.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace plan::exchange {

TZokLayoutSelector::TZokLayoutSelector(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ZokLayoutSelector"));
    setWindowTitle(QStringLiteral("Layout auswählen"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // No layout manager moves the widgets, so the size is fixed to match the coordinates below.
    setFixedSize(324, 140);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The upper panel takes 140 - 41 = 99 pixels, and Panel2 starts at exactly that height.
    Panel1->setGeometry(0, 0, 324, 140 - 41);
    cxLabel1 = new QLabel(QStringLiteral("Die Zeichnung enthält mehrere Layouts. "), Panel1);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->setWordWrap(true);
    cxLabel1->setGeometry(16, 16, 291, 17);
    cxLabel2 = new QLabel(
        QStringLiteral("Bitte wählen Sie aus, welches Layout importiert werden soll:"), Panel1);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cxLabel2->setWordWrap(true);
    // Two lines where the font is wider than the form was laid out for.
    cxLabel2->setGeometry(16, 39, 291, 25);
    cxComboBox1 = new QComboBox(Panel1);
    cxComboBox1->setObjectName(QStringLiteral("cxComboBox1"));
    // Without free text the current index always refers to an entry of the list, or is -1.
    cxComboBox1->setEditable(false);
    // The top edge at 64 is where the label above ends, 39 + 25.
    cxComboBox1->setGeometry(16, 64, 291, 21);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 140 - 41, 324, 41);
    Bevel1 = new QFrame(Panel2);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 0, 324, 2);
    cxButton1 = new QPushButton(QStringLiteral("Abbrechen"), Panel2);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setGeometry(161, 8, 75, 25);
    cxButton2 = new QPushButton(QStringLiteral("OK"), Panel2);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    // Cancel ends at 161 + 75 = 236, which leaves a gap of 6 before this button and 7 after it.
    cxButton2->setGeometry(242, 8, 75, 25);
    cxButton2->setDefault(true);
    // The title bar's close button has the same result as this one, since QDialog rejects on
    // closing.
    connect(cxButton1, &QPushButton::clicked, this, &QDialog::reject);
    connect(cxButton2, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace plan::exchange
