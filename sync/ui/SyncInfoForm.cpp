/*
 * Shows type, status, error, edit times and counts of one tree row in a modal window. Info stores
 * the row and runs the dialog; the show event then fills the controls from that row, hides panels
 * that have nothing to say and fits the height. A button on a count panel stores its find type and
 * closes the window, after which Info passes the type on to a callback. The controls are built
 * once with German texts, which a registered handler replaces with those of the current language.
 */
#include "sync/ui/SyncInfoForm.h"

#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/ui/SyncInfoLabel.h"
#include "sync/ui/SyncInfoTimes.h"
#include "sync/ui/SyncWindowFont.h"
#include "sync/utils/SyncLog.h"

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

// Used both to work out the height of wrapped texts and to set the window's size; the two must
// agree or lines would be cut off.
constexpr int ClientWidth = 360;
constexpr int CaptionHeight = 28;
constexpr int ButtonPanelHeight = 36;
constexpr int IconSize = 16;
// Stands for a missing value and is also what ShowDates compares with to find out whether there is
// any date to show.
const QString Dash = QStringLiteral("-");

QFrame *panel(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    return frame;
}

void fillColour(QWidget *widget, const QColor &colour)
{
    // Without this a child widget does not paint its Window colour, and the parent's background
    // would show.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// A label column beside a text column, both starting at the top.
QHBoxLayout *labelledRow(QFrame *frame, QLabel *label, int labelWidth, QLabel *text)
{
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 2, 6, 2);
    label->setFixedWidth(labelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setWordWrap(true);
    row->addWidget(label);
    // The stretch gives the text all width the fixed label leaves, and that width decides where it
    // wraps.
    row->addWidget(text, 1);
    return row;
}

} // namespace

TSyncInfoForm::TSyncInfoForm(QWidget *parent)
    : QDialog(parent,
        Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SyncInfoForm"));
    setFont(SyncWindowFont(8));
    BuildControls();

    // Registered after BuildControls, because the handler writes to controls that must exist by
    // then.
    FTranslateHandler = MakeTranslateHandler([this] { TranslateElements(); });
    RegisterTranslateHandler(FTranslateHandler);
}

TSyncInfoForm::~TSyncInfoForm()
{
    // The handler holds a pointer to this window, so it has to be withdrawn before the window is
    // gone.
    UnregisterTranslateHandler(FTranslateHandler);
}

// Creates the controls and their layouts once. What depends on a row starts as a dash, empty or
// hidden and is set at each show.
void TSyncInfoForm::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = panel(this, QStringLiteral("Panel1"));
    Panel1->setFixedHeight(CaptionHeight);
    fillColour(Panel1, palette().color(QPalette::Base));
    auto *captionRow = new QHBoxLayout(Panel1);
    captionRow->setContentsMargins(8, 0, 8, 0);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(IconSize, IconSize);
    LabelCaption = NewPlainTextLabel(Panel1, QStringLiteral("LabelCaption"), false);
    LabelCaption->setText(QStringLiteral("Ausgewählter Datensatz"));
    LabelCaption->setAlignment(Qt::AlignCenter);
    captionRow->addWidget(Image1);
    captionRow->addWidget(LabelCaption, 1);
    // As wide as the icon on the left, to keep the centred caption near the middle of the window.
    captionRow->addSpacing(IconSize);
    layout->addWidget(Panel1);

    Infos = panel(this, QStringLiteral("Infos"));
    auto *infos = new QVBoxLayout(Infos);
    infos->setContentsMargins(0, 4, 0, 4);
    infos->setSpacing(4);

    auto *typeRow = panel(Infos, QStringLiteral("TypeStatusRow"));
    Label2 = NewPlainTextLabel(typeRow, QStringLiteral("Label2"), true);
    Label2->setText(QStringLiteral("Typ:\nStatus:"));
    InfoText = NewPlainTextLabel(typeRow, QStringLiteral("InfoText"), false);
    // One line for each line of Label2: type above, status below.
    InfoText->setText(QStringLiteral("-\n-"));
    labelledRow(typeRow, Label2, 90, InfoText);
    infos->addWidget(typeRow);

    PanelError = panel(Infos, QStringLiteral("PanelError"));
    LabelError = NewPlainTextLabel(PanelError, QStringLiteral("LabelError"), true);
    LabelError->setText(QStringLiteral("Fehler:"));
    InfoNote = NewPlainTextLabel(PanelError, QStringLiteral("InfoNote"), false);
    InfoNote->setText(Dash);
    labelledRow(PanelError, LabelError, 90, InfoNote);
    PanelError->hide();
    infos->addWidget(PanelError);

    Label1 = NewPlainTextLabel(Infos, QStringLiteral("Label1"), true);
    Label1->setText(QStringLiteral("letzte Änderungen"));
    Label1->setAlignment(Qt::AlignCenter);
    infos->addWidget(Label1);

    PanelDates = panel(Infos, QStringLiteral("PanelDates"));
    Label4 = NewPlainTextLabel(PanelDates, QStringLiteral("Label4"), false);
    // The three lines here name those that ShowDates joins, so their order must be the same in
    // both places.
    Label4->setText(QStringLiteral("lokal:\nextern:\nPrüfdatum:"));
    LabelDates = NewPlainTextLabel(PanelDates, QStringLiteral("LabelDates"), false);
    labelledRow(PanelDates, Label4, 80, LabelDates);
    infos->addWidget(PanelDates);

    // AddCountPanel fills the three members passed by reference. The numbers in the names do not
    // run in step: Count0 goes with Image4 and Button4, Count1 with Image2 and Button2.
    PanelCount0 = AddCountPanel(Infos, QStringLiteral("Count0"), QStringLiteral("Image4"),
        QStringLiteral("Button4"), LabelCount0, Image4, Button4, syncFindSelected);
    PanelCount1 = AddCountPanel(Infos, QStringLiteral("Count1"), QStringLiteral("Image2"),
        QStringLiteral("Button2"), LabelCount1, Image2, Button2, syncFindKonflikte);
    PanelCount2 = AddCountPanel(Infos, QStringLiteral("Count2"), QStringLiteral("Image3"),
        QStringLiteral("Button3"), LabelCount2, Image3, Button3, syncFindLocalDeleted);
    PanelCountOtherDeleted = AddCountPanel(Infos, QStringLiteral("CountOtherDeleted"),
        QStringLiteral("Image6"), QStringLiteral("Button6"), LabelCountOtherDeleted, Image6,
        Button6, syncFindOtherDeleted);
    PanelIgnored = AddCountPanel(Infos, QStringLiteral("Ignored"), QStringLiteral("Image5"),
        QStringLiteral("Button5"), LabelIgnored, Image5, Button5, syncFindIgnored);
    for (QFrame *count :
        { PanelCount0, PanelCount1, PanelCount2, PanelCountOtherDeleted, PanelIgnored })
        infos->addWidget(count);
    layout->addWidget(Infos);

    Panel2 = panel(this, QStringLiteral("Panel2"));
    Panel2->setFixedHeight(ButtonPanelHeight);
    auto *buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(8, 5, 8, 6);
    Button1 = new QPushButton(QStringLiteral("OK"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    layout->addWidget(Panel2);
    layout->addStretch(1);
    // Leaves FFind at syncFindNone, so Info calls nothing after OK.
    connect(Button1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

// Builds one hidden panel with icon, text and button, and hands the last three back through the
// reference parameters. Find is the list its button asks for; it is captured by value and so
// outlives this call.
QFrame *TSyncInfoForm::AddCountPanel(QWidget *parent, const QString &number, const QString &image,
    const QString &button, QLabel *&Label, QLabel *&Image, QPushButton *&Button, TSyncFindType Find)
{
    QFrame *frame = panel(parent, QStringLiteral("Panel") + number);
    // The colour of an active window's caption bar.
    fillColour(frame, QColor(0x99, 0xb4, 0xd1));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 3, 6, 3);
    Image = new QLabel(frame);
    Image->setObjectName(image);
    Image->setFixedSize(IconSize, IconSize);
    Label = NewPlainTextLabel(frame, QStringLiteral("Label") + number, false);
    Label->setWordWrap(true);
    Button = new QPushButton(QStringLiteral("Anzeigen"), frame);
    Button->setObjectName(button);
    // Keeps the Enter key with the OK button when the focus is not on a push button.
    Button->setAutoDefault(false);
    row->addWidget(Image, 0, Qt::AlignTop);
    row->addWidget(Label, 1);
    row->addWidget(Button, 0, Qt::AlignVCenter);
    frame->hide();
    connect(Button, &QPushButton::clicked, this, [this, Find] {
        // Must be stored before the dialog ends, since Info reads it as soon as exec returns.
        FFind = Find;
        done(mrClose);
    });
    return frame;
}

void TSyncInfoForm::Info(TSyncTreeData *Item)
{
    if (!Item)
        return;
    FItem = Item;
    // Blocks until the window is closed; the show event inside it reads FItem, which therefore has
    // to be set first.
    exec();
    // The row may be freed by a later load: nothing reads it after the display.
    FItem = nullptr;
    // FormShow has reset FFind for this show, so another value here means that a count button
    // closed the window.
    if (FFind != syncFindNone && FOnShowFindDataPanel)
        FOnShowFindDataPanel(FFind, Item);
}

void TSyncInfoForm::showEvent(QShowEvent *event)
{
    // The picture is made for the first show: most starts never show the window.
    if (Image1->pixmap().isNull())
        Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(IconSize));
    QDialog::showEvent(event);
    // An error while filling is logged and kept out of Qt's event handling; the window then stays
    // open with what was set so far.
    try {
        FormShow();
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncInfoForm.FormShow"), ex);
    }
}

void TSyncInfoForm::FormShow()
{
    // Clears the choice of the previous show; otherwise closing the window by its title bar would
    // open that list again.
    FFind = syncFindNone;
    // The height is fitted for a show only: most starts never show the window.
    if (!FItem) {
        FitHeight();
        return;
    }
    const TSyncHandler *handler = SyncHandler();
    // Without a handler the times are shown as without debug logging.
    const bool debugFlag = handler && handler->LogDebugLevel();
    ShowTypeAndStatus();
    ShowDates(debugFlag);
    ShowCounts();
    // Comes after the panels were shown or hidden, which decide the height, and before the move,
    // which needs the final size.
    FitHeight();
    // Subtracting the window's own centre gives its top left corner: a free area of 1920 by 1040
    // at 0,0 has its centre at 959,519, a window of 360 by 300 at 179,149, so it moves to 780,370.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TSyncInfoForm::ShowTypeAndStatus()
{
    const TSyncTreeNode *node = FItem->Node();
    // A row without a node, or with a node at level 0 or below, has no type or status of its own
    // and gets dashes.
    if (!node || node->Level() <= 0) {
        PanelError->hide();
        InfoText->setText(QStringLiteral("-\n-"));
        InfoNote->setText(Dash);
        return;
    }
    // The visibility follows IsFailed alone; the note is set in either case, but can be seen just
    // for a failed row.
    PanelError->setVisible(FItem->IsFailed());
    InfoText->setText(DisplayText(FItem->GetText()));
    InfoNote->setText(DisplayText(FItem->ErrorMsg()));
}

void TSyncInfoForm::ShowDates(bool DebugFlag)
{
    bool shown = false;
    if (FItem->Statusable()) {
        // Without a counterpart on the other side the last two lines are dashes, while the local
        // time can still be shown.
        const TSyncMetaItem *other = FItem->OtherItem();
        const QStringList lines = {
            InfoEditTimeText(FItem->LocalEdit(), DebugFlag),
            other ? InfoEditTimeText(other->MyEditTime(), DebugFlag) : Dash,
            other ? InfoEditTimeText(other->PcEditTime(), DebugFlag) : Dash,
        };
        // Hides the block when no line has a value: three dashes out of three lines give false,
        // two dashes and one time give true.
        shown = lines.count(Dash) != lines.size();
        if (shown)
            LabelDates->setText(lines.join(QLatin1Char('\n')));
    }
    PanelDates->setVisible(shown);
    // The heading belongs to the dates and goes with them.
    Label1->setVisible(shown);
}

// Each panel is shown just when its count is above zero. Labels are not cleared otherwise, because
// a hidden panel's old text is not seen and is set anew before the panel returns.
void TSyncInfoForm::ShowCounts()
{
    const int ignored = FItem->CountIgnored();
    // One report has a sentence of its own; for 3 the number is put before the plural text.
    if (ignored == 1)
        LabelIgnored->setText(SyncText(sInfoOneReportIgnored));
    else if (ignored > 1)
        LabelIgnored->setText(
            QString::number(ignored) + QLatin1Char(' ') + SyncText(sInfoReportsIgnored));
    PanelIgnored->setVisible(ignored > 0);

    // Both directions count together: 2 selected locally and 1 on the other side give 3.
    const int selected = FItem->CountSelectLocal() + FItem->CountSelectOther();
    if (selected == 1)
        LabelCount0->setText(SyncText(sInfoOneChildSelected));
    else if (selected > 1)
        LabelCount0->setText(QString::number(selected) + SyncText(sInfoChildrenSelected));
    PanelCount0->setVisible(selected > 0);

    // The item writes the text itself; the flag picks the kind: 1 for conflicts, 2 for local
    // deletions, 3 for deletions on the other side.
    const auto extraText = [this](int Flag) {
        QString text;
        FItem->AddExtraText(text, Flag);
        return DisplayText(text);
    };
    const bool conflicts = FItem->CountKonflikte() > 0;
    if (conflicts)
        LabelCount1->setText(extraText(1));
    PanelCount1->setVisible(conflicts);

    // A row that itself has the status of a local deletion does not get this panel, even with a
    // count above zero. The panel for the other side follows the same rule with its own status.
    const bool deletedLocal
        = FItem->CountDeletedLocal() > 0 && FItem->ItmStatus() != syncItmStat_DeletedLocal;
    if (deletedLocal)
        LabelCount2->setText(extraText(2));
    PanelCount2->setVisible(deletedLocal);

    const bool deletedOther
        = FItem->CountDeletedOther() > 0 && FItem->ItmStatus() != syncItmStat_DeletedOther;
    if (deletedOther)
        LabelCountOtherDeleted->setText(extraText(3));
    PanelCountOtherDeleted->setVisible(deletedOther);
}

// The window keeps its width and takes the height of what is visible.
void TSyncInfoForm::FitHeight()
{
    // Texts set while the window was hidden leave the layouts with the heights they had:
    // every control tells its layout anew.
    for (QWidget *child : findChildren<QWidget *>())
        child->updateGeometry();
    QLayout *outer = layout();
    // Drops the cached sizes and lays out again at once, so that the height asked for next belongs
    // to the current texts.
    outer->invalidate();
    outer->activate();
    // Wrapped labels make the height depend on the width, so it is asked for at the window's
    // width; the plain size hint serves when no visible part wraps.
    const int height = outer->hasHeightForWidth() ? outer->totalHeightForWidth(ClientWidth)
                                                  : outer->totalSizeHint().height();
    // A fixed size also keeps the user from resizing the window.
    setFixedSize(ClientWidth, height);
}

// Replaces the fixed captions only. The texts taken from the row stay in the former language until
// the next show fills them again.
void TSyncInfoForm::TranslateElements()
{
    try {
        const QString caption = SyncText(sWindowCaption);
        // An empty text keeps the title the window has.
        if (!caption.isEmpty())
            setWindowTitle(caption);
        SetControlText(Label1, SyncText(sInfoLastChanges));
        // Button1 is left out, as its OK is the same in both languages.
        for (QPushButton *button : { Button2, Button3, Button4, Button5, Button6 })
            SetControlText(button, SyncText(sInfoShow));
        SetControlText(Label4, SyncText(sInfoDateLabels));
        SetControlText(LabelError, SyncText(sInfoErrorLabel));
        SetControlText(LabelCaption, SyncText(sInfoSelectedRecord));
        SetControlText(Label2, SyncText(sInfoTypeStatusLabels));
        // New texts may wrap differently. A hidden window needs no fitting now, since FormShow
        // does it at the next show.
        if (isVisible())
            FitHeight();
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncInfoForm.TranslateElements"), ex);
    }
}

} // namespace synchronisation
