// The composition of the synchronisation window: ribbon, pages and backstage view.
#include "sync/ui/SyncForm.h"

#include "platform/widgets/Ribbon.h"
#include "platform/widgets/StyleIcons.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/CompareView.h"
#include "sync/ui/RecordCompare.h"
#include "sync/ui/SyncCompareTree.h"
#include "sync/ui/SyncFindPage.h"
#include "sync/ui/SyncFormLegend.h"
#include "sync/ui/SyncHelpLinkLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace synchronisation {

using namespace platform::widgets;

namespace {

// The info colour of the resource's panels.
const QColor InfoColour(0xff, 0xff, 0xe1);

// Makes a named frame and, with Info set, paints it in InfoColour inside a box line. The changed
// palette belongs to this frame and is inherited by the controls placed in it, so labels on an
// info panel need no colour of their own.
QFrame *panel(const QString &Name, QWidget *Parent, bool Info)
{
    auto *frame = new QFrame(Parent);
    frame->setObjectName(Name);
    if (Info) {
        // A child widget does not paint its Window colour by itself. Without this switch the
        // palette change below would have no visible effect.
        frame->setAutoFillBackground(true);
        QPalette colours = frame->palette();
        colours.setColor(QPalette::Window, InfoColour);
        frame->setPalette(colours);
        frame->setFrameShape(QFrame::Box);
    }
    return frame;
}

// Makes a label without text that breaks its lines at the width it is given. A caller that needs a
// single line has to switch the wrapping off again, as buildCompPage does for its header.
QLabel *label(const QString &Name, QWidget *Parent, bool Bold = false)
{
    auto *text = new QLabel(Parent);
    text->setObjectName(Name);
    text->setWordWrap(true);
    if (Bold) {
        // The font is copied, changed and set again, so size and family stay those the label
        // inherited.
        QFont bold = text->font();
        bold.setBold(true);
        text->setFont(bold);
    }
    return text;
}

// A check box whose caption breaks into lines at the width it is given, as the option notes
// below it do: the long captions of the options page fit the window instead of widening it.
class TWrappingCheckBox : public QCheckBox
{
public:
    explicit TWrappingCheckBox(QWidget *Parent)
        : QCheckBox(Parent)
    {
        // The policy's height-for-width flag and the override of hasHeightForWidth say the same,
        // so a layout asks heightForWidth whichever of the two it looks at. Minimum in the
        // vertical direction lets the box grow beyond its size hint when the caption wraps but not
        // shrink below it.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum, QSizePolicy::CheckBox);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Measures the caption wrapped in the space right of the indicator. With textLeft() 20 and
    // Width 220 the text wraps at 200; three lines of 16 pixels give 48 + 4 = 52. The result never
    // falls below the height of an ordinary check box, so a short or empty caption still leaves
    // room for the indicator.
    int heightForWidth(int Width) const override
    {
        // The width is kept at 1 or more because a layout may ask for a width smaller than the
        // indicator. The height of 1 << 20 is in practice no limit, so the measured height depends
        // on the wrapping alone.
        const QRect text = fontMetrics().boundingRect(
            QRect(0, 0, std::max(1, Width - textLeft()), 1 << 20), Qt::TextWordWrap, this->text());
        return std::max(QCheckBox::sizeHint().height(), text.height() + 4);
    }
    // QCheckBox would demand the whole caption on one line as its minimum, which would widen the
    // options page. Here the minimum is the indicator plus the longest word, with the height that
    // the wrapped caption needs at that width. An empty caption leaves word at 0.
    QSize minimumSizeHint() const override
    {
        // The longest word on a line of its own.
        int word = 0;
        for (const QString &part : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = std::max(word, fontMetrics().horizontalAdvance(part));
        const int width = textLeft() + word + 2;
        return QSize(width, heightForWidth(width));
    }

protected:
    // Draws in two steps: the style paints the indicator from an option whose text was emptied,
    // then the caption is painted separately with word wrap. If the text stayed in the option, the
    // style would draw it as well, on a single line under the wrapped one.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
        // The text area starts at textLeft(), the same offset that heightForWidth subtracts. The
        // two must agree, or the lines would break differently from how they were measured and
        // could be cut off.
        style()->drawItemText(&painter, rect().adjusted(textLeft(), 0, 0, 0),
            int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap), option.palette, isEnabled(),
            text(), QPalette::WindowText);
    }
    // The standard check box takes clicks just in the rectangle the style works out for its own
    // one-line layout. Accepting the full area makes the wrapped lines clickable too.
    bool hitButton(const QPoint &Pos) const override { return rect().contains(Pos); }

private:
    // The one source of the caption's left edge, used for measuring, for the minimum width and for
    // painting. An indicator of 13 and a spacing of 6 pixels, for example, put the text at 19.
    int textLeft() const
    {
        return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this)
            + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    }
};

// The resource's shadowed boxes: a darker frame at the right and bottom (no graphics
// effect, whose off-screen rendering would start the application's worker pool).
void shadow(QFrame *Frame)
{
    // This replaces the Box shape that panel() gives an info frame, so it has to be called after
    // panel().
    Frame->setFrameShape(QFrame::Panel);
    Frame->setFrameShadow(QFrame::Raised);
    Frame->setLineWidth(2);
}

// The loading bar as a plain chunk: the style's striped chunk draws with the application's
// worker pool, whose threads would outlive the library.
class LoadingBarWidget : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;

protected:
    // Fills the background, then a chunk in proportion to the value. For the range 0 to 100, a
    // width of 400 and a value of 25 the chunk is 400 * 25 / 100 = 100 pixels wide. It leaves one
    // pixel free above and below, so in the bar of height 10 it is 8 high.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const int span = maximum() - minimum();
        // Equal limits, which Qt uses for a busy bar, give a span of 0. The bar then stays empty,
        // and the division below is never reached.
        if (span <= 0)
            return;
        // The product is formed in 64 bits because width times value can exceed an int when the
        // range is large. The quotient fits again.
        const int width = int(qint64(rect().width()) * (value() - minimum()) / span);
        painter.fillRect(QRect(0, 1, width, height() - 2), palette().color(QPalette::Highlight));
    }
};

// Makes an empty page and appends it to the stack. Its index follows from the order of the calls,
// and the stack makes the first page added its current one.
QWidget *page(const QString &Name, QStackedWidget *Pages)
{
    auto *widget = new QWidget(Pages);
    widget->setObjectName(Name);
    Pages->addWidget(widget);
    return widget;
}

} // namespace

// Builds the ribbon from left to right, as each Add call appends. The accessors used here pass
// through content(), which returns at once because buildContent has already set FContentMade. An
// accessor still gives null until its field is assigned, so every assignment to FContent must
// stand before the first use of that control.
void TSyncForm::buildRibbon()
{
    FContent.SyncRibbonMenu = new Ribbon(this);
    SyncRibbonMenu()->setObjectName(QStringLiteral("SyncRibbonMenu"));
    FContent.dxBarStatic1
        = SyncRibbonMenu()->QuickAccessToolbar()->AddStatic(QStringLiteral("dxBarStatic1"));
    SyncRibbonMenu()->QuickAccessToolbar()->setObjectName(QStringLiteral("NetworkStates"));
    FContent.bookTab = SyncRibbonMenu()->AddTab(QStringLiteral("bookTab"));

    FContent.barSources = bookTab()->AddGroup(QStringLiteral("barSources"));
    FContent.BtnSource = barSources()->AddSubMenu(QStringLiteral("BtnSource"), RibbonItem::Large);
    FContent.SourceHeaderFile = BtnSource()->AddSeparator(QStringLiteral("SourceHeaderFile"));
    FContent.LstFiles = BtnSource()->AddListItem(QStringLiteral("LstFiles"), 0);
    FContent.BtnSelectFile = BtnSource()->AddButton(QStringLiteral("BtnSelectFile"), 0);
    FContent.SourceHeaderDevices = BtnSource()->AddSeparator(QStringLiteral("SourceHeaderDevices"));
    FContent.LstDevices = BtnSource()->AddListItem(QStringLiteral("LstDevices"), 0);
    FContent.NteNoDevices = BtnSource()->AddStatic(QStringLiteral("NteNoDevices"));
    FContent.SourceHeaderDropbox = BtnSource()->AddSeparator(QStringLiteral("SourceHeaderDropbox"));
    FContent.LstClouds = BtnSource()->AddListItem(QStringLiteral("LstClouds"), 0);
    FContent.BtnAddDropbox = BtnSource()->AddButton(QStringLiteral("BtnAddDropbox"), 0);
    // The headers keep the resource's wording in either language.
    SourceHeaderFile()->SetCaption(
        QStringLiteral("Synchronisations-Datei (E-Mail-Synchronisation)"));
    SourceHeaderDevices()->SetCaption(QStringLiteral("Verbundene Geräte"));
    SourceHeaderDropbox()->SetCaption(QStringLiteral("Dropbox"));
    // The styling depends on the ribbon having a widget for the item; without one it is skipped
    // and the menu still works.
    if (QWidget *button = SyncRibbonMenu()->ItemWidget(BtnSource())) {
        button->setMinimumWidth(300);
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
    }

    FContent.btnCfg = barSources()->AddSubMenu(QStringLiteral("btnCfg"), RibbonItem::Small);
    btnCfg()->AddButton(QStringLiteral("btnDBRemove"), 0);
    btnCfg()->AddButton(QStringLiteral("btnCloseFile"), 0);
    FContent.btnTxts = btnCfg()->AddSubMenu(QStringLiteral("btnTxts"));
    // The second argument is the item's tag, which btnTxtsDeClick takes from its sender as the
    // language. One handler can therefore serve both entries.
    btnTxts()->AddButton(QStringLiteral("btnTxtsDe"), 1031);
    FContent.btnTxtsEn = btnTxts()->AddButton(QStringLiteral("btnTxtsEn"), 1033);
    // Disabled here as the default. buildContent enables it again when YearVersion is 2016 or
    // later.
    btnTxtsEn()->SetEnabled(false);
    btnCfg()->AddSeparator(QStringLiteral("sepRefresh"));
    btnCfg()->AddButton(QStringLiteral("btnUpdOther"), 0);
    btnCfg()->AddButton(QStringLiteral("btnUpdLocal"), 0);
    FContent.btnServerReg = btnCfg()->AddButton(QStringLiteral("btnServerReg"), 0);
    btnCfg()->SetEnabled(false);

    FContent.barTools = bookTab()->AddGroup(QStringLiteral("barTools"));
    FContent.btnStart = barTools()->AddButton(QStringLiteral("btnStart"), 0, RibbonItem::Large);
    FContent.btnSelect = barTools()->AddSubMenu(QStringLiteral("btnSelect"), RibbonItem::Large);
    btnSelect()->AddButton(QStringLiteral("btnSelSub"), 0);
    btnSelect()->AddButton(QStringLiteral("btnUnselSub"), 0);
    btnSelect()->AddSeparator(QStringLiteral("sepSelAll"));
    btnSelect()->AddButton(QStringLiteral("btnSelAll"), 0);
    btnSelect()->AddButton(QStringLiteral("btnUnselAll"), 0);
    btnSelect()->AddSeparator(QStringLiteral("sepFind"));
    btnSelect()->AddButton(QStringLiteral("btnFindUnsupported"), 0);
    btnSelect()->AddButton(QStringLiteral("btnFindOtherDeleted"), 0);
    btnSelect()->AddButton(QStringLiteral("btnFindKonflikte"), 0);
    // Made but hidden, like the group in the loop below, so a lookup by name still finds the item.
    btnSelect()->AddButton(QStringLiteral("btnFindDeleted"), 0)->SetVisible(false);
    for (const char *name :
        { "sepSelSub", "btnSelToLocal", "btnSelToOther", "sepSelBt", "btnSelBt", "btnUnselBt" }) {
        const QString objectName = QString::fromLatin1(name);
        // The name decides the kind: "sepSelSub" becomes a separator, "btnSelToLocal" a button. A
        // new name in the list must keep to these prefixes. The cast to the base class is needed
        // because the two Add calls return different pointer types and the conditional needs a
        // common one.
        RibbonItem *item = objectName.startsWith(QStringLiteral("sep"))
            ? static_cast<RibbonItem *>(btnSelect()->AddSeparator(objectName))
            : btnSelect()->AddButton(objectName, 0);
        item->SetVisible(false);
    }
    FContent.btnDelete = barTools()->AddSubMenu(QStringLiteral("btnDelete"), RibbonItem::Large);
    btnDelete()->AddSeparator(QStringLiteral("sepDelSub"));
    btnDelete()->AddButton(QStringLiteral("btnDelItm"), 0);
    btnDelete()->AddButton(QStringLiteral("btnDelBer"), 0);
    btnDelete()->AddButton(QStringLiteral("btnDelPrt"), 0);
    btnDelete()->AddButton(QStringLiteral("btnDelBok"), 0);
    FContent.btnInfoToggle
        = barTools()->AddButton(QStringLiteral("btnInfoToggle"), 0, RibbonItem::Small);
    FContent.btnCompare = barTools()->AddButton(QStringLiteral("btnCompare"), 0, RibbonItem::Small);
    // Both show only their picture; their screen tips name them.
    btnInfoToggle()->SetIcon(StyleIcon(QStyle::SP_MessageBoxInformation));
    btnCompare()->SetIcon(StyleIcon(QStyle::SP_FileDialogContentsView));
    for (RibbonButton *button : { btnInfoToggle(), btnCompare() })
        button->SetShowCaption(false);
    // The element type is written out because the list mixes buttons and sub menus, from which no
    // single type could be deduced. The items start disabled, so some later step has to enable
    // each of them before it can be used.
    for (RibbonItem *item : std::initializer_list<RibbonItem *> {
             btnStart(), btnSelect(), btnDelete(), btnInfoToggle(), btnCompare() })
        item->SetEnabled(false);

    FContent.oolBarsBar2 = bookTab()->AddGroup(QStringLiteral("oolBarsBar2"));
    // Its picture comes with the window's first show.
    FContent.WinClose = oolBarsBar2()->AddButton(QStringLiteral("WinClose"), 0, RibbonItem::Large);

    // The text passed to guarded is the caption under which an exception of that handler is
    // reported. Passing the form as the context object ends the connection together with the form.
    connect(BtnSource(), &RibbonSubMenu::Popup, this,
        [this] { guarded("PopupSourcePopup", [this] { PopupSourcePopup(); }); });
    for (RibbonListItem *list : { LstFiles(), LstDevices(), LstClouds() }) {
        // The three lists share one handler, and the captured pointer tells it which list was
        // clicked. It is captured by value because the loop variable is gone when the click
        // arrives.
        connect(list, &RibbonItem::Click, this,
            [this, list] { guarded("BtnSourceSelect", [this, list] { BtnSourceSelect(list); }); });
    }
    connect(BtnSelectFile(), &RibbonItem::Click, this,
        [this] { guarded("BtnSourceFileClick", [this] { BtnSourceFileClick(); }); });
    connect(BtnAddDropbox(), &RibbonItem::Click, this,
        [this] { guarded("BtnAddDropboxClick", [this] { BtnAddDropboxClick(); }); });
    connect(WinClose(), &RibbonItem::Click, this,
        [this] { guarded("WinCloseClick", [this] { WinCloseClick(); }); });
    connect(SyncRibbonMenu(), &Ribbon::ActiveTabChanged, this, [this](RibbonTab *tab) {
        guarded("SyncRibbonMenuTabChanging", [this, tab] { SyncRibbonMenuTabChanging(tab); });
    });
}

// Works on FBackstage directly. The first assignment to SyncRibbonPanel already makes
// isBackstageMade() true, so a backstage accessor called during the rest of the build returns the
// half-filled struct and does not start a second build. The ribbon must exist before this runs,
// which backstage() ensures by calling content() first.
void TSyncForm::buildBackstage()
{
    TBackstage &made = FBackstage;
    made.SyncRibbonPanel = new RibbonBackstageView(this);
    made.SyncRibbonPanel->setObjectName(QStringLiteral("SyncRibbonPanel"));
    made.TabLegend = made.SyncRibbonPanel->AddTab(QStringLiteral("TabLegend"));
    made.TabOptions = made.SyncRibbonPanel->AddTab(QStringLiteral("TabOptions"));
    made.btnHelp = made.SyncRibbonPanel->AddButton(QStringLiteral("btnHelp"), 0);
    SyncRibbonMenu()->SetBackstageView(made.SyncRibbonPanel);
    // Topic 4000 is also the tag of the link cxLabel13 on the help page, so both lead to the same
    // call of OnFirstStep.
    connect(made.btnHelp, &RibbonItem::Click, this,
        [this] { guarded("btnHelpClick", [this] { OnFirstStep(4000); }); });
    // The form takes the focus itself after a tab change, though just while the view is showing
    // and has an active tab. A change made while the view is hidden leaves the focus where it was.
    connect(made.SyncRibbonPanel, &RibbonBackstageView::TabChanged, this, [this] {
        if (FBackstage.SyncRibbonPanel->IsShowing() && FBackstage.SyncRibbonPanel->ActiveTab())
            setFocus();
    });

    auto *legend = new QVBoxLayout(made.TabLegend);
    legend->addWidget(label(QStringLiteral("LegendStatusCaption"), made.TabLegend, true));
    auto *status = new QHBoxLayout;
    // The captions are aligned to the right and the values take the remaining width, so the two
    // labels meet like the columns of a table. The captions label is kept in a field because it is
    // needed again after the build.
    FLegendCaptions = label(QStringLiteral("LegendStatusCaptions"), made.TabLegend);
    FLegendCaptions->setAlignment(Qt::AlignRight | Qt::AlignTop);
    status->addWidget(FLegendCaptions);
    status->addWidget(label(QStringLiteral("LegendStatusValues"), made.TabLegend), 1);
    legend->addLayout(status);
    legend->addWidget(label(QStringLiteral("LegendIconsCaption"), made.TabLegend, true));
    FLegendIcons = CreateLegendIconsList(made.TabLegend);
    legend->addWidget(FLegendIcons);
    legend->addWidget(label(QStringLiteral("LegendServerCaption"), made.TabLegend, true));
    auto *serverLine = new QFrame(made.TabLegend);
    serverLine->setObjectName(QStringLiteral("LegendServerLine"));
    serverLine->setFrameShape(QFrame::HLine);
    legend->addWidget(serverLine);
    QLabel *usage = label(QStringLiteral("LegendServerLabel"), made.TabLegend);
    usage->setText(QStringLiteral("0 MB"));
    legend->addWidget(usage);
    legend->addStretch(1);

    auto *scroll = new QScrollArea(made.TabOptions);
    scroll->setObjectName(QStringLiteral("OptionsScrollBox"));
    // Makes the inner widget follow the width of the viewport. The wrapping check boxes and notes
    // depend on it: with a fixed inner width the captions would not break anew when the window
    // changes size.
    scroll->setWidgetResizable(true);
    auto *outer = new QVBoxLayout(made.TabOptions);
    QLabel *locked = label(QStringLiteral("OptionsNa"), made.TabOptions);
    // The note sits above the scroll area and is hidden explicitly, so showing the page does not
    // bring it up; it has to be shown by a call of its own.
    locked->hide();
    outer->addWidget(locked);
    outer->addWidget(scroll);
    auto *parent = new QWidget(scroll);
    parent->setObjectName(QStringLiteral("OptionsParent"));
    auto *options = new QVBoxLayout(parent);
    scroll->setWidget(parent);
    auto group = [&](const char *caption) {
        options->addWidget(label(QString::fromLatin1(caption), parent, true));
    };
    // Adds a check box without a caption below the rows made so far. The object name matters:
    // JitLoading and FindConflicts are not kept in TBackstage and can be reached by name alone, as
    // the loop at the end of this method does.
    auto check = [&](const char *name) {
        auto *box = new TWrappingCheckBox(parent);
        box->setObjectName(QString::fromLatin1(name));
        options->addWidget(box);
        return box;
    };
    group("OptionsUsbCaption");
    made.USBApple = check("USBApple");
    made.USBApple->setChecked(true);
    made.USBDroid = check("USBDroid");
    made.USBDroid->setChecked(true);
    options->addWidget(label(QStringLiteral("OptionsUsbHint"), parent));
    group("OptionsLanCaption");
    // The port row: the label "Port", the edit and its apply button.
    auto *portPanel = new QWidget(parent);
    portPanel->setObjectName(QStringLiteral("OptionsLanPort"));
    auto *port = new QHBoxLayout(portPanel);
    port->setContentsMargins(0, 0, 0, 0);
    auto *portLabel = new QLabel(QStringLiteral("Port"), portPanel);
    portLabel->setObjectName(QStringLiteral("OptionsLanPortLabel"));
    port->addWidget(portLabel);
    made.editPort = new QSpinBox(portPanel);
    made.editPort->setObjectName(QStringLiteral("editPort"));
    // Ports are 16-bit numbers and 0 is left out. A new spin box holds 0, so setting the range
    // raises its value to 1. This change reaches no handler, because backstage() connects
    // valueChanged after the build.
    made.editPort->setRange(1, 65535);
    port->addWidget(made.editPort);
    made.btnApplyPort = new QPushButton(portPanel);
    made.btnApplyPort->setObjectName(QStringLiteral("btnApplyPort"));
    made.btnApplyPort->setText(QStringLiteral("Anwenden"));
    made.btnApplyPort->setEnabled(false);
    port->addWidget(made.btnApplyPort);
    port->addStretch(1);
    options->addWidget(portPanel);
    group("OptionsViewCaption");
    made.EasyView = check("EasyView");
    options->addWidget(label(QStringLiteral("OptionsViewHint"), parent));
    group("OptionsLocalCaption");
    made.AutoReload = check("AutoReload");
    made.AutoReload->setChecked(true);
    options->addWidget(label(QStringLiteral("OptionsLocalNote1"), parent));
    check("JitLoading");
    options->addWidget(label(QStringLiteral("OptionsLocalNote2"), parent));
    options->addWidget(label(QStringLiteral("AutoSortCaption"), parent));
    made.AutoSort = new QComboBox(parent);
    made.AutoSort->setObjectName(QStringLiteral("AutoSort"));
    made.AutoSort->addItems(AutoSortItems(false));
    // Index 3 is the fourth entry. It can be chosen only after the items were added, since an
    // empty combo box has no such index.
    made.AutoSort->setCurrentIndex(3);
    options->addWidget(made.AutoSort);
    group("OptionsStatusCaption");
    check("FindConflicts");
    options->addWidget(label(QStringLiteral("OptionsStatusNote"), parent));
    // The server group is part of the options but kept hidden: nothing in the program shows it.
    auto *server = new QWidget(parent);
    server->setObjectName(QStringLiteral("OptionsServer"));
    auto *serverLayout = new QVBoxLayout(server);
    serverLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *serverCaption = label(QStringLiteral("OptionsServerCaption"), server, true);
    serverCaption->setText(QStringLiteral("Synchronisations-Server"));
    serverLayout->addWidget(serverCaption);
    auto *serverButton = new QPushButton(server);
    serverButton->setObjectName(QStringLiteral("SyncServerButton"));
    serverButton->setText(QStringLiteral("Synchronisations-Server verwalten ..."));
    connect(serverButton, &QPushButton::clicked, this,
        [this] { guarded("SyncServerButtonClick", [this] { SyncServerButtonClick(); }); });
    serverLayout->addWidget(serverButton, 0, Qt::AlignLeft);
    server->hide();
    options->addWidget(server);
    // The resource's state until the stored options are read: every box checked.
    for (const char *name : { "EasyView", "AutoReload", "JitLoading", "FindConflicts" })
        if (auto *box = parent->findChild<QCheckBox *>(QString::fromLatin1(name)))
            box->setChecked(true);
    options->addStretch(1);
}

// The gate through which the backstage controls are reached. The first call makes the window's
// other controls, builds the view, moves it in the tab order, connects its signals and gives it
// the texts; later calls just return the struct. Connecting here, after the build, keeps the
// starting values set in buildBackstage from being handled as input by the user.
TSyncForm::TBackstage &TSyncForm::backstage()
{
    if (isBackstageMade())
        return FBackstage;
    content();
    buildBackstage();
    // Its controls take their place in the tab order where a window made at once has them:
    // after the message page's (only controls that take the focus have a place in it).
    QWidget *last = nullptr;
    QList<QWidget *> block;
    // The focus chain is a ring, so the walk starts behind the form and ends when it meets the
    // form again. It collects the backstage controls in their present order and remembers the last
    // control of the message page. Nothing is moved during the walk, because setTabOrder changes
    // the very chain being followed.
    for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (w == FBackstage.SyncRibbonPanel || FBackstage.SyncRibbonPanel->isAncestorOf(w))
            block << w;
        else if (msgPage()->isAncestorOf(w))
            last = w;
    }
    // Hangs the collected controls one after another behind the anchor. With M as the last message
    // control and a, b, c in the block, the calls are (M, a), (a, b) and (b, c). If the message
    // page has no control that takes the focus, a keeps its place and b and c follow it.
    for (QWidget *w : std::as_const(block)) {
        if (last)
            setTabOrder(last, w);
        last = w;
    }
    connectOptions();
    connect(FBackstage.editPort, &QSpinBox::valueChanged, this,
        [this] { guarded("editPortPropertiesChange", [this] { editPortPropertiesChange(); }); });
    connect(FBackstage.btnApplyPort, &QPushButton::clicked, this,
        [this] { guarded("btnApplyPortClick", [this] { btnApplyPortClick(); }); });
    connect(FBackstage.SyncRibbonPanel, &RibbonBackstageView::Popup, this,
        [this] { guarded("SyncRibbonPanelPopup", [this] { SyncRibbonPanelPopup(); }); });
    if (TAppContext::AppDataType == syncPellixData) {
        FBackstage.AutoSort->hide();
        // The caption has no field of its own, so it is looked up by the name buildBackstage gave
        // it.
        if (QWidget *caption = findChild<QWidget *>(QStringLiteral("AutoSortCaption")))
            caption->hide();
    }
    // The texts of the current language, as a language switch gives them.
    TranslateElements();
    return FBackstage;
}

// Puts the comparison tree above a note panel of fixed height. The tree calls back into the form
// through the hooks set here, so it needs no knowledge of the form's class.
void TSyncForm::buildBookPage()
{
    auto *layout = new QVBoxLayout(bookPage());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The tree object belongs to the page through its parent, while the view that goes into the
    // layout comes out of it and is also kept as cxTreeList1.
    FTree = new TSyncCompareTree(bookPage());
    FContent.cxTreeList1 = FTree->cxTreeList1();
    layout->addWidget(cxTreeList1(), 1);
    TSyncTreeHooks &hooks = FTree->Hooks();
    hooks.ToggleButtons = [this] { ToggleButtons(); };
    hooks.CanInteract = [this] { return CanInteract(); };
    // Answers false while there are no storage lists, because the pointer is tested before it is
    // used.
    hooks.IsOtherStorageReadOnly
        = [this] { return FStorages && FStorages->IsOtherStorageReadOnly(); };
    hooks.HelpLink = [this](int Topic) { OnFirstStep(Topic); };
    hooks.ShowComparePanel = [this](TSyncTreeData *Row) {
        guarded("ShowComparePanel", [this, Row] { ShowComparePanel(Row); });
    };
    FContent.Panel15 = panel(QStringLiteral("Panel15"), bookPage(), true);
    Panel15()->setFixedHeight(36);
    auto *notes = new QVBoxLayout(Panel15());
    notes->setContentsMargins(4, 1, 4, 1);
    notes->setSpacing(0);
    FContent.cxLabel11 = label(QStringLiteral("cxLabel11"), Panel15());
    cxLabel11()->setAlignment(Qt::AlignCenter);
    notes->addWidget(cxLabel11());
    // The link starts with tag 0 and no text. Its handler reads the tag at the time of the click,
    // so changing the tag later is enough to lead to another topic.
    FContent.cxLabel19
        = new TSyncHelpLinkLabel(QStringLiteral("cxLabel19"), 0, QString(), Panel15());
    cxLabel19()->setAlignment(Qt::AlignCenter);
    cxLabel19()->OnClick = [this](TSyncHelpLinkLabel *link) { OnFirstStep(link->Tag()); };
    notes->addWidget(cxLabel19());
    layout->addWidget(Panel15());
}

// Lays out two columns with stretch factors 3 and 2: the first steps on the left, the picture and
// the warnings on the right. The number at each link is the topic handed to OnFirstStep, so a new
// link needs a number that method can handle.
void TSyncForm::buildHelpPage()
{
    auto *layout = new QHBoxLayout(helpPage());
    FContent.FirstStepsPanel = panel(QStringLiteral("FirstStepsPanel"), helpPage(), false);
    layout->addWidget(FirstStepsPanel(), 3);
    auto *steps = new QVBoxLayout(FirstStepsPanel());
    QFrame *box = panel(QStringLiteral("HowToBox"), FirstStepsPanel(), true);
    shadow(box);
    steps->addWidget(box);
    auto *inner = new QVBoxLayout(box);
    inner->addWidget(label(QStringLiteral("HowToCaption"), box, true));
    // Makes a link whose click opens the topic in its tag. The click handler captures just the
    // form and gets the label as its argument, so it stays valid after this local helper is gone.
    const auto link = [this](const QString &name, int tag, QWidget *parent) {
        auto *help = new TSyncHelpLinkLabel(name, tag, QString(), parent);
        help->OnClick = [this](TSyncHelpLinkLabel *clicked) { OnFirstStep(clicked->Tag()); };
        return help;
    };
    struct Step
    {
        const char *caption;
        const char *panel;
        QList<QPair<const char *, int>> links;
    };
    // One row per step: the object name of its caption, that of its link frame, and the links with
    // their topics. The links appear in the order listed, not in that of the numbers: Step1 shows
    // 1001, 1003, 1002, 1004, 1005.
    const Step stepList[] = {
        { "Label10", "Step1",
            { { "cxLabel2", 1001 }, { "cxLabel6", 1003 }, { "cxLabel1", 1002 },
                { "LabelHelpDropbox", 1004 }, { "LabelHelpSyncFile", 1005 } } },
        { "Label11", "Step2", { { "cxLabel16", 2001 }, { "cxLabel3", 2002 } } },
        { "Label9", "Step3", { { "cxLabel4", 3001 } } },
    };
    for (const Step &step : stepList) {
        inner->addWidget(label(QString::fromLatin1(step.caption), box, true));
        QFrame *links = panel(QString::fromLatin1(step.panel), box, false);
        auto *linkLayout = new QVBoxLayout(links);
        // The left margin of 16 indents the links below the caption of their step.
        linkLayout->setContentsMargins(16, 0, 0, 4);
        for (const auto &[name, tag] : step.links)
            linkLayout->addWidget(link(QString::fromLatin1(name), tag, links));
        inner->addWidget(links);
    }
    steps->addWidget(label(QStringLiteral("Label18"), FirstStepsPanel(), true));
    FContent.IPPortDisplay = panel(QStringLiteral("IPPortDisplay"), FirstStepsPanel(), false);
    IPPortDisplay()->setFrameShape(QFrame::StyledPanel);
    auto *address = new QHBoxLayout(IPPortDisplay());
    address->setContentsMargins(6, 2, 2, 2);
    address->addWidget(label(QStringLiteral("IPPortCaption"), IPPortDisplay()), 1);
    FContent.IPPortWarn = new QToolButton(IPPortDisplay());
    IPPortWarn()->setObjectName(QStringLiteral("IPPortWarn"));
    IPPortWarn()->setFixedSize(20, 20);
    IPPortWarn()->hide();
    address->addWidget(IPPortWarn());
    steps->addWidget(IPPortDisplay());
    steps->addWidget(label(QStringLiteral("Label16"), FirstStepsPanel()));
    steps->addWidget(link(QStringLiteral("cxLabel13"), 4000, FirstStepsPanel()));
    steps->addStretch(1);

    FContent.PanelNoteBoxes = panel(QStringLiteral("PanelNoteBoxes"), helpPage(), false);
    layout->addWidget(PanelNoteBoxes(), 2);
    auto *notes = new QVBoxLayout(PanelNoteBoxes());
    FNotesPicture = new QLabel(PanelNoteBoxes());
    FNotesPicture->setObjectName(QStringLiteral("NotesPicture"));
    FNotesPicture->setAlignment(Qt::AlignCenter);
    notes->addWidget(FNotesPicture);
    // Builds a warning box and derives the label names from the box name: "RemoteWarning" gives
    // "RemoteWarningCap" and "RemoteWarningVal". Code that fills these texts by name depends on
    // the two endings. The box starts hidden and takes no room in the column until it is shown.
    const auto warning = [&](const QString &name, const QString &linkName, int tag) {
        QFrame *frame = panel(name, PanelNoteBoxes(), true);
        shadow(frame);
        auto *rows = new QVBoxLayout(frame);
        rows->addWidget(label(name + QStringLiteral("Cap"), frame, true));
        rows->addWidget(label(name + QStringLiteral("Val"), frame));
        rows->addWidget(link(linkName, tag, frame));
        frame->hide();
        notes->addWidget(frame);
        return frame;
    };
    FContent.RemoteWarning
        = warning(QStringLiteral("RemoteWarning"), QStringLiteral("RemoteWarningLnk"), 1002);
    // The link is hidden on its own and not just through its box, so showing the box later brings
    // up the caption and the text but not the link.
    RemoteWarning()->findChild<QLabel *>(QStringLiteral("RemoteWarningLnk"))->hide();
    FContent.iTunesWarning
        = warning(QStringLiteral("iTunesWarning"), QStringLiteral("iTunesWarningLnk"), 6);
    notes->addStretch(1);
}

// Builds the message box as an outer frame with a shadow and an info panel within it. In the grid
// the picture and title form the first row, the message the second, the download link the third
// and the button the last.
void TSyncForm::buildMsgPage()
{
    FContent.PanelMsgOuter = panel(QStringLiteral("PanelMsgOuter"), msgPage(), false);
    // The message page gets no layout here, so nothing sizes or places this frame automatically.
    // It keeps 404 by 304 until code changes it.
    PanelMsgOuter()->resize(404, 304);
    shadow(PanelMsgOuter());
    auto *outer = new QVBoxLayout(PanelMsgOuter());
    outer->setContentsMargins(2, 2, 2, 2);
    FContent.PanelMsgInner = panel(QStringLiteral("PanelMsgInner"), PanelMsgOuter(), true);
    outer->addWidget(PanelMsgInner());
    auto *grid = new QGridLayout(PanelMsgInner());
    FContent.MsgBoxIcon = new QLabel(PanelMsgInner());
    MsgBoxIcon()->setObjectName(QStringLiteral("MsgBoxIcon"));
    MsgBoxIcon()->setFixedSize(32, 32);
    grid->addWidget(MsgBoxIcon(), 0, 0);
    FContent.ActivityIndicator1 = new QLabel(PanelMsgInner());
    ActivityIndicator1()->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1()->setFixedSize(32, 32);
    ActivityIndicator1()->hide();
    // Shares the grid cell of MsgBoxIcon. Just one of the two should be visible at a time, which
    // is why the indicator starts hidden.
    grid->addWidget(ActivityIndicator1(), 0, 0);
    FContent.Label2 = label(QStringLiteral("Label2"), PanelMsgInner(), true);
    grid->addWidget(Label2(), 0, 1);
    FContent.Label4 = label(QStringLiteral("Label4"), PanelMsgInner());
    Label4()->setAlignment(Qt::AlignCenter);
    Label4()->setFrameShape(QFrame::StyledPanel);
    Label4()->setAutoFillBackground(true);
    // Filling with the Base role sets the message apart from the panel around it, whose palette
    // was changed for the Window role alone.
    Label4()->setBackgroundRole(QPalette::Base);
    Label4()->setMargin(8);
    grid->addWidget(Label4(), 1, 0, 1, 2);
    // The message row takes the spare height, so a long text has room and the rows below stay at
    // the bottom.
    grid->setRowStretch(1, 1);
    FContent.NativClientBox = panel(QStringLiteral("NativClientBox"), PanelMsgInner(), false);
    auto *client = new QHBoxLayout(NativClientBox());
    auto *download = new TSyncHelpLinkLabel(QStringLiteral("NativeClientLink"), 5,
        QStringLiteral("Download-Website (Microsoft)"), NativClientBox());
    download->OnClick = [this](TSyncHelpLinkLabel *link) { OnFirstStep(link->Tag()); };
    client->addWidget(download);
    NativClientBox()->hide();
    grid->addWidget(NativClientBox(), 2, 0, 1, 2);
    FContent.MsgBoxButton = new QPushButton(QStringLiteral("OK"), PanelMsgInner());
    MsgBoxButton()->setObjectName(QStringLiteral("MsgBoxButton"));
    MsgBoxButton()->hide();
    connect(MsgBoxButton(), &QPushButton::clicked, this,
        [this] { guarded("MsgBoxButtonClick", [this] { MsgBoxButtonClick(); }); });
    grid->addWidget(MsgBoxButton(), 3, 1, Qt::AlignRight);
}

// Creates the list on the first call and returns the same one afterwards. The connection stands
// inside the condition because one per call would run HideRibbonlessDlg several times for a single
// click. findPage() passes through content(), so the page and its layout exist by the time the
// list is added.
TSyncFindPage *TSyncForm::findPageList()
{
    if (!FFindPage) {
        FFindPage = new TSyncFindPage(findPage());
        findPage()->layout()->addWidget(FFindPage);
        connect(FFindPage->ButtonFindOK, &QPushButton::clicked, this,
            [this] { guarded("HideRibbonlessDlg", [this] { HideRibbonlessDlg(); }); });
    }
    return FFindPage;
}

// The gate for the window's controls: every accessor that goes through it may build the whole
// window on its first call. Code that wants to know whether the controls exist, without making
// them, has to ask isContentMade().
TSyncForm::TContent &TSyncForm::content()
{
    if (!FContentMade)
        buildContent();
    return FContent;
}

// Builds the pages, adapts them to the kind of data and the year version, selects the help page
// and then applies what arrived earlier. The adaptations look up controls by field or name, so
// they must follow buildPages.
void TSyncForm::buildContent()
{
    // Made before the pages, so that a control asked for while they are made is not made twice.
    FContentMade = true;
    buildPages();
    if (TAppContext::AppDataType == syncPellixData) {
        for (RibbonItem *item : std::initializer_list<RibbonItem *> {
                 BtnAddDropbox(), BtnSelectFile(), btnTxts(), btnCompare(), btnDelete() })
            item->SetVisible(false);
        // These links have no field in TContent and are found by the names given in buildHelpPage.
        // A name that is not found is passed over.
        for (const char *name : { "LabelHelpSyncFile", "LabelHelpDropbox", "cxLabel3" })
            if (QWidget *widget = findChild<QWidget *>(QString::fromLatin1(name)))
                widget->hide();
    }
    if (TAppContext::YearVersion >= 2016)
        btnTxtsEn()->SetEnabled(true);
    FirstStepsPanel()->raise();
    PanelNoteBoxes()->raise();
    SyncRibbonMenu()->SetApplicationButtonText(FMadeTexts.Text(sLegendOptionsHelp));
    // The stack made bookPage current because it was added first, so a freshly built window does
    // enter this branch.
    if (MainPages()->currentWidget() != helpPage()) {
        // The hidden window lays the page out when it first shows, in its size then: a layout
        // pass now would only lengthen the host program's start.
        QLayout *pageLayout = helpPage()->layout();
        const bool deferLayout = pageLayout && !isVisible();
        if (deferLayout)
            pageLayout->setEnabled(false);
        MainPages()->setCurrentWidget(helpPage());
        // The layout must be enabled again after the switch. If it stayed disabled, the help page
        // would not be arranged at its first show either.
        if (deferLayout)
            pageLayout->setEnabled(true);
    }
    // What the window was told before its controls existed: the texts of the language (with
    // the document name), then the listener's state and address as the last refresh found them.
    if (FTranslatePending)
        translate(false);
    // The flags tell a finished refresh from none at all. Testing the stored values would not do:
    // an empty address could be a finding or merely the starting value.
    if (FNetworkStateSet)
        showNetworkState();
    if (FNetworkAddressSet)
        showNetworkAddress();
}

// Stacks the ribbon, the pages and the loading bar from top to bottom. The pages are all created
// before the first one is filled, and the connect methods come last because the controls they
// connect have to exist by then.
void TSyncForm::buildPages()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildRibbon();
    layout->addWidget(SyncRibbonMenu());
    FContent.MainPages = new QStackedWidget(this);
    MainPages()->setObjectName(QStringLiteral("MainPages"));
    // The stretch factor gives the spare height to the pages; the loading bar below is fixed at 10
    // pixels.
    layout->addWidget(MainPages(), 1);
    FContent.LoadingBar = new LoadingBarWidget(this);
    LoadingBar()->setObjectName(QStringLiteral("LoadingBar"));
    LoadingBar()->setFixedHeight(10);
    LoadingBar()->setTextVisible(false);
    LoadingBar()->setRange(0, 100);
    LoadingBar()->setValue(0);
    layout->addWidget(LoadingBar());

    FContent.bookPage = page(QStringLiteral("bookPage"), MainPages());
    FContent.helpPage = page(QStringLiteral("helpPage"), MainPages());
    FContent.msgPage = page(QStringLiteral("msgPage"), MainPages());
    FContent.findPage = page(QStringLiteral("findPage"), MainPages());
    FContent.compPage = page(QStringLiteral("compPage"), MainPages());
    FContent.syncPage = page(QStringLiteral("syncPage"), MainPages());
    FContent.serverPage = page(QStringLiteral("serverPage"), MainPages());
    buildBookPage();
    // The server page follows at the first show, the find page's list with the first search.
    auto *find = new QVBoxLayout(findPage());
    // The layout stays empty here. findPageList adds the list to it and relies on its being there.
    find->setContentsMargins(0, 0, 0, 0);
    buildHelpPage();
    buildMsgPage();
    buildRunPage();
    buildCompPage();
    connectCommands();
    connectNetwork();
    connectTexts();
}

// Builds the compare page from top to bottom, then the record compare that works behind it. The
// compare comes last because it needs the finished CompareView and callbacks into the form.
void TSyncForm::buildCompPage()
{
    auto *layout = new QVBoxLayout(compPage());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FContent.PanelCompHeader = label(QStringLiteral("PanelCompHeader"), compPage(), true);
    // Undoes the wrapping that label() switches on, so the header stays on one line within its
    // fixed height of 30.
    PanelCompHeader()->setWordWrap(false);
    PanelCompHeader()->setFixedHeight(30);
    PanelCompHeader()->setContentsMargins(10, 0, 10, 0);
    PanelCompHeader()->setText(FMadeTexts.Text(sCompare) + QStringLiteral(": "));
    layout->addWidget(PanelCompHeader());
    FContent.PanelCompHelp = panel(QStringLiteral("PanelCompHelp"), compPage(), true);
    auto *help = new QHBoxLayout(PanelCompHelp());
    help->setContentsMargins(10, 4, 10, 4);
    FContent.HelpLinkComp = new TSyncHelpLinkLabel(
        QStringLiteral("HelpLinkComp"), 4001, FMadeTexts.Text(sHelpCompareTitle), PanelCompHelp());
    HelpLinkComp()->setWordWrap(false);
    HelpLinkComp()->OnClick = [this](TSyncHelpLinkLabel *link) { OnFirstStep(link->Tag()); };
    help->addWidget(HelpLinkComp());
    help->addStretch(1);
    layout->addWidget(PanelCompHelp());
    FContent.CompareView = new TCompareView(compPage());
    CompareView()->setObjectName(QStringLiteral("CompareView"));
    CompareView()->setEnabled(false);
    layout->addWidget(CompareView(), 1);
    FContent.PanelCompFooter = panel(QStringLiteral("PanelCompFooter"), compPage(), false);
    auto *footer = new QHBoxLayout(PanelCompFooter());
    footer->setContentsMargins(10, 6, 10, 6);
    FContent.LabelCompReadonly = label(QStringLiteral("LabelCompReadonly"), PanelCompFooter());
    LabelCompReadonly()->setText(FMadeTexts.Text(sCompareReadOnlyNote));
    LabelCompReadonly()->hide();
    // While the note shows, its factor 1 wins over the factor 0 of the spacer added next, and it
    // gets the spare width. A hidden note takes no part in the layout, and the spacer fills the
    // gap instead.
    footer->addWidget(LabelCompReadonly(), 1);
    // The buttons keep their width at the right end whether or not the note shows.
    footer->addStretch(0);
    // Runs over the addresses of the two fields so that one body can both create a button and
    // store it. Comparing the address tells which of the two is being made and selects its text
    // and name.
    for (QPushButton **button : { &FContent.ButtonCompSve, &FContent.ButtonComp }) {
        const bool save = button == &FContent.ButtonCompSve;
        *button = new QPushButton(FMadeTexts.Text(save ? sSave : sClose), PanelCompFooter());
        (*button)->setObjectName(
            save ? QStringLiteral("ButtonCompSve") : QStringLiteral("ButtonComp"));
        (*button)->setMinimumWidth(100);
        (*button)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        (*button)->setEnabled(false);
        // The click handler needs the button itself. The loop variable points at the field and is
        // gone after the loop, so the pointer is copied and captured by value. HideComparePanel
        // saves the choice or just closes depending on this sender.
        QPushButton *sender = *button;
        connect(sender, &QPushButton::clicked, this, [this, sender] {
            guarded("HideComparePanel", [this, sender] { HideComparePanel(sender); });
        });
        footer->addWidget(sender);
    }
    layout->addWidget(PanelCompFooter());
    TRecordCompareHost host;
    // Picks the storages for each side separately: the one of the row's tree if it has one, else
    // the current one. If a row's root has a local storage but no other storage, the local one
    // comes from the root and the other from the current selection. Without a row both sides are
    // the current ones.
    host.Storages = [this](TSyncTreeData *Row) {
        const TSyncTreeRoot *root = Row ? Row->Root() : nullptr;
        TSyncStorage *local = root && root->LocalStorage() ? root->LocalStorage()
                                                           : FStorages->CurrentLocalStorage();
        TSyncStorage *other = root && root->OtherStorage() ? root->OtherStorage()
                                                           : FStorages->CurrentOtherStorage();
        return TRecordCompareHost::TStorages(FStorages->Find(local), FStorages->Find(other));
    };
    host.TreeRoot = [this] { return FStorages ? FStorages->CurrentTreeRoot() : nullptr; };
    // A count and not a flag, because uses may overlap: after two begins and one end it is still
    // 1, and the tree goes on counting as locked.
    host.BeginUse = [this] { ++FCompareUses; };
    host.EndUse = [this] {
        // The count goes down before the pending side is cleared. As long as it is above 0 the
        // tree counts as locked, so with the order reversed the last worker would still hold the
        // lock during the clearing.
        --FCompareUses;
        // A side that left during the worker goes now, before its rows are looked at.
        if (FStorages)
            FStorages->ClearPendingOther();
    };
    host.BeginTreeUpdate = [this] { BeginTreeUpdate(); };
    host.EndTreeUpdate = [this] { EndTreeUpdate(); };
    // The text replaces the whole header, including the prefix set above, so the compare has to
    // supply the complete line.
    host.SetHeader = [this](const QString &Text) { PanelCompHeader()->setText(Text); };
    host.SetReadOnlyNote = [this](bool Visible) { LabelCompReadonly()->setVisible(Visible); };
    // The host is moved into the compare, so callbacks must be assigned before this line; host is
    // not to be used afterwards.
    FRecordCompare = std::make_unique<TRecordCompare>(CompareView(), std::move(host));
}

} // namespace synchronisation
