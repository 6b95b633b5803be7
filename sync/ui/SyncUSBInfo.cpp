/*
 * Builds a fixed-size dialog in code, from top to bottom: caption row, line, heading, hint panel,
 * picture and button bar. The picture is chosen only when the window is shown, so DeviceType has
 * to be set before that. The German texts from the constructor stand until TranslateElements
 * replaces them, which happens on a direct call or through the handler that the constructor
 * registers and the destructor removes. OK runs Button1Click, which stores the choice of the check
 * box before it closes the window.
 */
#include "sync/ui/SyncUSBInfo.h"

#include "sync/core/SyncWindowOptions.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/ui/SyncWindowFont.h"
#include "sync/utils/SyncLog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace synchronisation {

namespace {

constexpr int ClientWidth = 400;
constexpr int ClientHeight = 495;

// Gives the panel the colour of another palette role by copying it into Window, the role that the
// automatic background fill paints with. Without the fill a child frame would let its parent's
// background show through. The colour is read once, when the panel is created.
QFrame *colouredPanel(QWidget *parent, const QString &name, QPalette::ColorRole role)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(role));
    panel->setPalette(palette);
    return panel;
}

QLabel *wrappedLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text keeps Qt from reading a translated text that contains tags as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// CustomizeWindowHint with only the title hint leaves out the close button. Escape still rejects
// the dialog through QDialog, without running Button1Click.
TSyncUSBInfo::TSyncUSBInfo(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("SyncUSBInfo"));
    setFont(SyncWindowFont(8));
    setFixedSize(ClientWidth, ClientHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = colouredPanel(this, QStringLiteral("Panel1"), QPalette::Base);
    Panel1->setFixedHeight(44);
    Panel1->setFrameShape(QFrame::NoFrame);
    auto *captionRow = new QHBoxLayout(Panel1);
    captionRow->setContentsMargins(8, 4, 8, 4);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(32, 32);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    LabelCaption = wrappedLabel(Panel1, QStringLiteral("LabelCaption"),
        QStringLiteral("Sie haben die Synchronisation über USB-Kabel ausgewählt."));
    LabelCaption->setAlignment(Qt::AlignCenter);
    captionRow->addWidget(Image1);
    captionRow->addWidget(LabelCaption, 1);
    layout->addWidget(Panel1);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    Label1 = wrappedLabel(this, QStringLiteral("Label1"), QStringLiteral("Bevor Sie fortfahren..."));
    QFont large = Label1->font();
    // A size in pixels replaces the point size taken over from the window font, so the heading
    // fits the fixed pixel layout.
    large.setPixelSize(21);
    Label1->setFont(large);
    Label1->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(Label1);

    Panel7 = colouredPanel(this, QStringLiteral("Panel7"), QPalette::Light);
    Panel7->setFrameShape(QFrame::Box);
    Panel7->setFrameShadow(QFrame::Sunken);
    auto *hintRow = new QVBoxLayout(Panel7);
    hintRow->setContentsMargins(10, 8, 10, 8);
    Label2 = wrappedLabel(Panel7, QStringLiteral("Label2"),
        QStringLiteral("...schließen Sie die App \"Varnok Mobile\" auf dem Smartphone bzw. Tablet "
                       "und lassen Sie die App während der Synchronisation geschlossen."));
    hintRow->addWidget(Label2);
    layout->addWidget(Panel7);

    cxImage1 = new QLabel(this);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setFixedSize(345, 300);
    cxImage1->setAlignment(Qt::AlignCenter);
    // The stretch factor gives this row the height the others leave: 495 less 44 for the caption
    // and 36 for the buttons is 415, shared by the line, the heading, the hint and the 300 pixel
    // picture.
    layout->addWidget(cxImage1, 1, Qt::AlignHCenter);

    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    Label5->hide();

    Panel2 = colouredPanel(this, QStringLiteral("Panel2"), QPalette::Base);
    Panel2->setFixedHeight(36);
    auto *buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(8, 4, 8, 4);
    CheckBox1 = new QCheckBox(QStringLiteral(" Nicht noch einmal anzeigen"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The choice is not offered (yet): the box stays hidden and disabled.
    CheckBox1->setEnabled(false);
    CheckBox1->setVisible(false);
    buttons->addWidget(CheckBox1);
    // A hidden widget takes no room in the layout, so the stretch pushes OK to the right edge.
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("OK"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    buttons->addWidget(Button1);
    layout->addWidget(Panel2);

    // Exceptions must not travel from a slot into Qt's event loop, so they end here in the log. If
    // one comes before done() is reached, the window stays open.
    connect(Button1, &QPushButton::clicked, this, [this] {
        try {
            Button1Click();
        } catch (const std::exception &ex) {
            LogException(syncLogErrors, QStringLiteral("TSyncUSBInfo.Button1Click"), ex);
        }
    });

    // Centres the window in the area left free by task bars. With 1920 x 1040 available at the
    // origin, the centre (959, 519) less the window's own (199, 247) puts the corner at (760,
    // 272). Without a screen the position is left to the window system.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The handler captures this, so it is kept in a member for the destructor to unregister; a
    // handler left behind would call into a destroyed window.
    FTranslateHandler = MakeTranslateHandler([this] { TranslateElements(); });
    RegisterTranslateHandler(FTranslateHandler);
}

TSyncUSBInfo::~TSyncUSBInfo()
{
    UnregisterTranslateHandler(FTranslateHandler);
}

// Sets the picture at each show, so a changed DeviceType takes effect the next time. Any other
// device type clears the picture.
void TSyncUSBInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    switch (DeviceType) {
    case syncDeviceDroid:
        cxImage1->setPixmap(ImgDroid());
        break;
    case syncDeviceApple:
        cxImage1->setPixmap(ImgApple());
        break;
    default:
        cxImage1->clear();
        break;
    }
}

void TSyncUSBInfo::Button1Click()
{
    if (CheckBox1->isChecked()) {
        // The option in memory takes effect at once; the configuration entry is written only when
        // a handler exists.
        SyncWindowOptions().ShowUSBNote = false;
        if (TSyncHandler *handler = SyncHandler()) {
            handler->Configs().AddOrSetValue(QStringLiteral("nousbnote"), QStringLiteral("1"));
            handler->SaveConfigs();
        }
    }
    done(QDialog::Accepted);
}

// The setters run in sequence inside one try block: if a text fails, the controls after it keep
// their previous text and the error is only logged.
void TSyncUSBInfo::TranslateElements()
{
    try {
        const QString caption = SyncText(sWindowCaption);
        // An empty caption keeps the current window title.
        if (!caption.isEmpty())
            setWindowTitle(caption);
        SetControlText(Label1, SyncText(sUsbHintTitle));
        SetControlText(LabelCaption, SyncText(sUsbHintChosen));
        SetControlText(CheckBox1, SyncText(sDoNotShowAgain));
        SetControlText(Label2, SyncText(sUsbHintCloseApp));
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncUSBInfo.TranslateElements"), ex);
    }
}

} // namespace synchronisation
