/*
 * Asks the user for one line of text in a modal dialog that is created once and then reused.
 * InputText fills the header and the edit, runs the dialog and copies the text back only on
 * acceptance. OK, Cancel and the Enter key all end in accept or reject, which decide the result of
 * exec. A post routine deletes the shared instance while the application object is being torn
 * down.
 */
#include "checklists/ui/InputForm.h"

#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/DialogPanels.h"
#include "checklists/ui/RibbonIcons.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace checklists {

namespace {

// Becomes null by itself when the form is deleted, so InputForm can tell that it has to create a
// new one.
QPointer<TInputForm> TheInputForm;

void destroyInputForm()
{
    // Deleting a null pointer does nothing, so the routine may run after the form has already
    // gone.
    delete TheInputForm.data();
}

} // namespace

TInputForm::TInputForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("InputForm"));
    setModal(true);

    QWidget *header = DialogBand(this, "HeaderPanel", 56, Qt::white);
    auto *logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setPixmap(RibbonIcon(RibbonGlyph::Edit).pixmap(32, 32));
    FHeaderText = BoldLabel(header, "HeaderText");
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    headerLayout->addWidget(FHeaderText, 1);
    headerLayout->addWidget(logo);

    FTextEdit = new QLineEdit(this);
    FTextEdit->setObjectName(QStringLiteral("TextEdit"));
    FTextEdit->installEventFilter(this);

    QWidget *footer
        = DialogBand(this, "FooterPanel", 40, palette().color(QPalette::Window).darker(105));
    FButtonAccept = new QPushButton(QStringLiteral("OK"), footer);
    FButtonAccept->setObjectName(QStringLiteral("ButtonAccept"));
    FButtonAccept->setDefault(true);
    FButtonCancel = new QPushButton(QStringLiteral("Abbrechen"), footer);
    FButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(8, 0, 8, 0);
    footerLayout->addStretch(1);
    footerLayout->addWidget(FButtonAccept);
    footerLayout->addWidget(FButtonCancel);
    connect(FButtonAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addStretch(1);
    auto *editRow = new QHBoxLayout;
    editRow->setContentsMargins(12, 0, 12, 0);
    editRow->addWidget(FTextEdit);
    layout->addLayout(editRow);
    layout->addStretch(1);
    layout->addWidget(footer);
    // The stretches above and below the edit row share the height left over in the fixed size,
    // which keeps the edit centred between header and footer.
    setFixedSize(402, 151);
}

void TInputForm::showEvent(QShowEvent *event)
{
    setWindowTitle(ProgramText(TextId::ProgramTitle).trimmed());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
    // Given on every showing, because the reused form would otherwise keep the focus where the
    // last use left it, for example on Cancel.
    FTextEdit->setFocus();
}

bool TInputForm::eventFilter(QObject *watched, QEvent *event)
{
    // Releasing Enter in the edit confirms, as the default button would.
    if (watched == FTextEdit && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The press of the same key may already have closed the dialog through the default
            // button; the release must not accept a second time.
            if (isVisible())
                accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TInputForm *InputForm()
{
    if (!TheInputForm) {
        TheInputForm = new TInputForm;
        // The form has no parent to delete it, and a widget must not outlive the QApplication;
        // post routines run from the application's destructor.
        qAddPostRoutine(destroyInputForm);
    }
    return TheInputForm;
}

bool InputText(const QString &Header, QString &Text)
{
    TInputForm *form = InputForm();
    form->HeaderText()->setText(Header);
    form->TextEdit()->setText(Text);
    // Cancel and Escape both return here, before Text is touched.
    if (form->exec() != QDialog::Accepted)
        return false;
    Text = form->TextEdit()->text();
    return true;
}

} // namespace checklists
