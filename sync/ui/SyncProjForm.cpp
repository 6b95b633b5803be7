/*
 * Builds the dialog that asks for a project number and a name, and keeps it open until the name is
 * filled or the user cancels. The constructor lays out a caption panel, the two edits and a button
 * panel, then registers TranslateElements for language changes. The button leads to Button1Click,
 * which trims both edits and accepts. The caller reads the public edits afterwards.
 */
#include "sync/ui/SyncProjForm.h"

#include "platform/dialogs/DialogService.h"
#include "sync/ui/SyncWindowFont.h"
#include "sync/utils/ProgramLog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace synchronisation {

namespace {

// The size is fixed, so the panels of 78 and 36 leave 237 - 78 - 36 = 123 pixels for both labels
// and edits; 34 of these are fixed spacing.
constexpr int ClientWidth = 494;
constexpr int ClientHeight = 237;

QFrame *whitePanel(QWidget *parent, const QString &name, int height)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFixedHeight(height);
    panel->setFrameShape(QFrame::NoFrame);
    // The automatic fill paints with the Window colour, which is why the Base colour is put in
    // that role below.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    panel->setPalette(palette);
    return panel;
}

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so the window shows none to close it.
// Escape still rejects the dialog.
TSyncProjForm::TSyncProjForm(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("SyncProjForm"));
    setFont(SyncWindowFont(8));
    setFixedSize(ClientWidth, ClientHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = whitePanel(this, QStringLiteral("Panel1"), 78);
    auto *captionLayout = new QVBoxLayout(Panel1);
    captionLayout->setContentsMargins(10, 0, 10, 0);
    LabelCaption = new QLabel(Panel1);
    LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
    LabelCaption->setAlignment(Qt::AlignCenter);
    LabelCaption->setWordWrap(true);
    captionLayout->addWidget(LabelCaption);
    layout->addWidget(Panel1);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(0);
    Label1 = new QLabel(QStringLiteral("Projektnummer:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    EditProj = new QLineEdit(this);
    EditProj->setObjectName(QStringLiteral("EditProj"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    body->addSpacing(10);
    body->addWidget(Label1);
    body->addSpacing(2 + 5);
    body->addWidget(EditProj);
    body->addSpacing(10);
    body->addWidget(Label2);
    body->addSpacing(2 + 5);
    body->addWidget(EditName);
    body->addStretch(1);
    layout->addLayout(body, 1);

    Panel2 = whitePanel(this, QStringLiteral("Panel2"), 36);
    auto *buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("OK"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedWidth(124);
    Button1->setDefault(true);
    buttons->addWidget(Button1);
    layout->addWidget(Panel2);

    // Tab goes from the name to the number, although the number stands above it.
    setTabOrder(EditName, EditProj);
    setTabOrder(EditProj, Button1);
    connect(Button1, &QPushButton::clicked, this, [this] {
        try {
            Button1Click();
        } catch (const std::exception &e) {
            // An exception must not pass from a slot into Qt's event loop, so it ends in the log.
            TLogFileDorv::logWriteEx(logERR, e, QStringLiteral("TSyncProjForm.Button1Click"));
        }
    });

    // Works because the size is already fixed. On an available area of 1920 x 1040 at the origin
    // the centres are (959, 519) and (246, 118), which puts the window at (713, 401).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FTranslateHandler = MakeTranslateHandler([this] { TranslateElements(); });
    RegisterTranslateHandler(FTranslateHandler);
}

TSyncProjForm::~TSyncProjForm()
{
    // The handler captures this, so it must not outlive the window.
    UnregisterTranslateHandler(FTranslateHandler);
}

void TSyncProjForm::SetCaptionText(const QString &text)
{
    QString lines = text;
    // Pairs go first; otherwise the single replacement would turn "\r\n" into two line breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    LabelCaption->setText(lines);
}

void TSyncProjForm::TranslateElements()
{
    try {
        setWindowTitle(SyncText(sWindowCaption));
        const QString number = SyncText(sProjectNumberLabel);
        // An empty translation leaves the label as it was, here the German text from the
        // constructor.
        if (!number.isEmpty())
            Label1->setText(number);
        const QString name = SyncText(sBookNameLabel);
        if (!name.isEmpty())
            Label2->setText(name);
    } catch (const std::exception &e) {
        // Reduces "synchronisation::TSyncProjForm" to "TSyncProjForm" for the log.
        TLogFileDorv::logWriteEx(logERR, e,
            QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1)
                + QStringLiteral(".TranslateElements"));
    }
}

void TSyncProjForm::Button1Click()
{
    // The trimmed text is written back, so the caller reads it without outer blanks. Only the name
    // is checked; an empty number is accepted.
    EditName->setText(EditName->text().trimmed());
    EditProj->setText(EditProj->text().trimmed());
    if (!EditName->text().isEmpty()) {
        accept();
        return;
    }
    platform::dialogs::DialogService()->ShowMessage(
        SyncText(sNameEmpty), windowTitle(), platform::dialogs::TMessageKind::Information);
}

} // namespace synchronisation

// The meta-object is compiled here rather than with the library's other ones, so that a
// program that compiles the window's sources in links this class without a second copy of the
// window's meta-object.
#include "moc_SyncProjForm.cpp"
