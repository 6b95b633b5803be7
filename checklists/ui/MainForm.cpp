/*
 * Runs the main window: a ribbon, a tree side on the left with the project tree and the design
 * tree, and tabbed pages on the right. The two trees stand for two modes; a ribbon toggle button
 * holds the current mode, and ToggleTree swaps the tree, the page tabs and the captions to match
 * it. LoadStructureTree fills both trees from the database and indexes their nodes by ID in
 * FNodeHash, which open pages, the focus and the last-used list depend on. Construction runs
 * buildRibbon, buildClient and FormCreate in this order, and the first showing runs FormShow.
 * FormDestroy takes back the program-wide hooks that FormCreate set, because they point into this
 * window.
 */
#include "checklists/ui/MainForm.h"

#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/ComponentTexts.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/texts/ScreenTip.h"
#include "checklists/ui/ArchForm.h"
#include "checklists/ui/BildForm.h"
#include "checklists/ui/PellixStart.h"
#include "checklists/ui/BildListForm.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/CheckListFillPage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/EditorSpelling.h"
#include "checklists/ui/HelpBrevand.h"
#include "checklists/ui/LastUses.h"
#include "checklists/ui/OptsForm.h"
#include "checklists/ui/StruktureFindPanel.h"
#include "checklists/ui/UiTexts.h"
#include "checklists/ui/WPLanguageControl.h"
#include "platform/dialogs/DialogService.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/widgets/CalloutPopup.h"
#include "platform/widgets/Ribbon.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace checklists {

TMainForm *MainForm = nullptr;

namespace {

// Light blue that marks the design mode: FormCreate gives it to the design tree and ToggleTree to
// the tab page around it.
const QColor DesignTreeBackground(200, 225, 255);

// Sets both palette roles because item views paint with Base and plain widgets with Window.
// Without autoFillBackground a plain child widget would let its parent's background show through.
void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QString trimmedTitle()
{
    return ProgramText(TextId::ProgramTitle).trimmed();
}

// Delete released on a row of the last-used list drops the row.
class LastUsedKeys : public QObject
{
public:
    // The list is also the parent, so it owns the filter and outlives it; FList needs no null
    // check.
    explicit LastUsedKeys(QTreeWidget *List)
        : QObject(List)
        , FList(List)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete && FList->currentItem()) {
            // Deleting a QTreeWidgetItem also takes it out of its tree, so the list saved next no
            // longer holds the row. Returning true keeps the key from the list itself.
            delete FList->currentItem();
            SaveLastUsed(FList);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeWidget *FList;
};

// The handle between the tree side and the pages, with a hot zone in its middle that shows
// whether the tree side is closed: the highlight colour while closed, the window colour with
// a shadow edge while open.
class HotZoneHandle : public QSplitterHandle
{
public:
    HotZoneHandle(Qt::Orientation Orientation, QSplitter *Parent, const QColor &Highlight)
        : QSplitterHandle(Orientation, Parent)
        , FHighlight(Highlight)
    {
    }

protected:
    // Keeps no state of its own and reads the splitter's sizes at each painting. Code that opens
    // or closes the tree side therefore has to call update() on the handle.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const bool closed = splitter()->sizes().value(0) == 0;
        // The zone is at most 80 pixels long and centred: a handle 600 high gets it from 260 to
        // 340, and one only 50 high is filled from end to end.
        const int length = qMin(height(), 80);
        const QRect zone(0, (height() - length) / 2, width(), length);
        if (closed) {
            painter.fillRect(zone, FHighlight);
        } else {
            painter.fillRect(zone, palette().color(QPalette::Window));
            painter.setPen(palette().color(QPalette::Shadow));
            // drawRect draws its right and bottom edges one pixel outside the given size, so the
            // rectangle is made one pixel smaller to stay inside the handle.
            painter.drawRect(zone.adjusted(0, 0, -1, -1));
        }
    }

private:
    QColor FHighlight;
};

class TreeSideSplitter : public QSplitter
{
public:
    TreeSideSplitter(const QColor &Highlight, QWidget *Parent)
        : QSplitter(Qt::Horizontal, Parent)
        , FHighlight(Highlight)
    {
    }

protected:
    // QSplitter calls this when a widget is added, after the constructor has set FHighlight.
    QSplitterHandle *createHandle() override
    {
        return new HotZoneHandle(orientation(), this, FHighlight);
    }

private:
    QColor FHighlight;
};

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Prüflisten"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    resize(1079, 600 + 150);
    // move() sets the top left corner, so half the window's size is taken off the screen's centre.
    // With an available area of 1920 x 1040 at the origin, (959, 519) minus (539, 374) gives (420,
    // 145).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    StartMark("main window: begin");
    // The ribbon comes first because buildClient hands it to the help hint; FormCreate then works
    // on the widgets of both.
    buildRibbon();
    StartMark("main window: ribbon");
    buildClient();
    StartMark("main window: client");
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Runs here and not later because the child widgets, whose layout is saved, still exist until
    // the QWidget destructor deletes them.
    FormDestroy();
    // The global pointer is cleared only when it names this window, so a pointer to another
    // instance survives.
    if (MainForm == this)
        MainForm = nullptr;
}

// Builds the widgets with empty captions. The texts arrive through OnTranslate and ToggleTree, and
// most signals are connected in FormCreate, so adding the start page here does not yet run
// ContentPagesChange.
void TMainForm::buildClient()
{
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("RootPanelForColor"));
    setCentralWidget(root);
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);

    // The ribbon's colour for highlighted parts.
    FHighlightColor = palette().color(QPalette::Highlight);
    FMainSplitter = new TreeSideSplitter(FHighlightColor, root);
    FMainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    FMainSplitter->setHandleWidth(8);
    // A tree side of width 0 is the sign for "closed" throughout this class. Without collapsible
    // children QSplitter would raise a requested 0 to the widget's minimum size, and the side
    // could not be closed.
    FMainSplitter->setChildrenCollapsible(true);
    rootLayout->addWidget(FMainSplitter);

    FTreeTabs = new QTabWidget(FMainSplitter);
    FTreeTabs->setObjectName(QStringLiteral("TreeTabs"));
    auto *treeSide = new QWidget;
    auto *treeLayout = new QVBoxLayout(treeSide);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    FMenuTree = new platform::widgets::RibbonGroup(treeSide);
    FMenuTree->setObjectName(QStringLiteral("MenuTree"));
    FMenuTree->SetCaptionVisible(false);
    treeLayout->addWidget(FMenuTree);
    // Both trees are created in this panel; one of them is hidden at a time, so the other gets the
    // space.
    FPanelTree = new QWidget(treeSide);
    FPanelTree->setObjectName(QStringLiteral("PanelTree"));
    new QVBoxLayout(FPanelTree);
    FPanelTree->layout()->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(FPanelTree, 1);
    FTreeTabs->addTab(treeSide, QString());
    FMenuTree->hide();
    // The tree tab's own command buttons; this layout keeps them hidden, so a plain widget
    // holds them.
    auto *tabButtons = new QWidget(FTreeTabs);
    tabButtons->setObjectName(QStringLiteral("TreeTabButtons"));
    // Each row names the ribbon item an action clicks. A second name replaces the first in design
    // mode: row 4 clicks StrukturOpenTemplateButton in project mode and StrukturCloneButton in
    // design mode. ToggleTree addresses rows 0 and 4 by index for their tooltips, so the order has
    // to stay.
    const char *const forwarded[7][2] = { { "StrukturCreateFillButton",
                                              "StrukturCreateListButton" },
        { "StrukturCreateProjButton", nullptr }, { "StrukturCreateFolderButton", nullptr },
        { "StrukturOpenButton", nullptr }, { "StrukturOpenTemplateButton", "StrukturCloneButton" },
        { "StrukturRenameButton", nullptr }, { "StrukturDeleteButton", nullptr } };
    for (const auto &names : forwarded) {
        QAction *action = tabButtons->addAction(QString());
        // The pair of pointers is copied into the lambda, and string literals live as long as the
        // program, so the action still works after this table is gone. The mode is asked at the
        // click, not now.
        connect(action, &QAction::triggered, this, [this, names] {
            const char *name = names[1] && !IsProjectMode() ? names[1] : names[0];
            if (platform::widgets::RibbonItem *item = FRibbon->FindItem(QLatin1String(name)))
                item->Click(item);
        });
        FTreeTabButtons << action;
    }
    tabButtons->hide();

    FContentPages = new QTabWidget(FMainSplitter);
    FContentPages->setObjectName(QStringLiteral("ContentPages"));
    FContentPages->setTabsClosable(true);
    FStartPage = new QWidget;
    FStartPage->setObjectName(QStringLiteral("StartPage"));
    auto *startLayout = new QHBoxLayout(FStartPage);
    startLayout->setContentsMargins(0, 0, 0, 0);
    auto *helpSplitter = new QSplitter(Qt::Horizontal, FStartPage);
    helpSplitter->setObjectName(QStringLiteral("HelpSplitter"));
    startLayout->addWidget(helpSplitter);
    auto *lastUsedGroup = new QWidget(helpSplitter);
    lastUsedGroup->setObjectName(QStringLiteral("LastUsedGroup"));
    auto *lastUsedLayout = new QVBoxLayout(lastUsedGroup);
    lastUsedLayout->setContentsMargins(6, 6, 6, 6);
    FLastUsedHead = new QLabel(lastUsedGroup);
    FLastUsedHead->setObjectName(QStringLiteral("LastUsedHead"));
    QFont headFont = FLastUsedHead->font();
    headFont.setBold(true);
    FLastUsedHead->setFont(headFont);
    lastUsedLayout->addWidget(FLastUsedHead);
    FLastUsedList = new QTreeWidget(lastUsedGroup);
    FLastUsedList->setObjectName(QStringLiteral("LastUsedList"));
    FLastUsedList->setColumnCount(3);
    FLastUsedList->setColumnHidden(0, true);
    FLastUsedList->setColumnHidden(1, true);
    FLastUsedList->setHeaderHidden(true);
    FLastUsedList->setRootIsDecorated(false);
    FLastUsedList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FLastUsedList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FLastUsedList->setTextElideMode(Qt::ElideRight);
    lastUsedLayout->addWidget(FLastUsedList, 1);
    FFirstSteps = new QTextBrowser(helpSplitter);
    FFirstSteps->setObjectName(QStringLiteral("FirstSteps"));
    FFirstSteps->setOpenExternalLinks(true);
    helpSplitter->setStretchFactor(0, 1);
    helpSplitter->setSizes({ 400, 600 });
    FContentPages->addTab(FStartPage, QString());
    // The start page has no close button.
    if (QWidget *close = FContentPages->tabBar()->tabButton(0, QTabBar::RightSide))
        close->hide();

    // Fixes the order: the tree side is widget 0 and the pages are widget 1. sizes().value(0),
    // handle(1) and the stretch factor below rely on it.
    FMainSplitter->addWidget(FTreeTabs);
    FMainSplitter->addWidget(FContentPages);
    // 289 and 790 add up to the initial window width of 1079. The stretch factor gives later
    // changes of the window's width to the pages.
    FMainSplitter->setSizes({ 289, 790 });
    FMainSplitter->setStretchFactor(1, 1);
    connect(FMainSplitter, &QSplitter::splitterMoved, this,
        [this] { runGuarded([this] { MainSplitterMoved(); }); });

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    FStatusEdition = new QLabel(status);
    FStatusEdition->setObjectName(QStringLiteral("StatusEdition"));
    FStatusVersion = new QLabel(status);
    FStatusVersion->setObjectName(QStringLiteral("StatusVersion"));
    status->addWidget(FStatusEdition);
    status->addPermanentWidget(FStatusVersion);
    setStatusBar(status);

    auto *popup = new platform::widgets::CalloutPopup(this);
    popup->setObjectName(QStringLiteral("HelpEditPopup"));
    FHelpHint = new THelpBrevand(FRibbon, popup, this);
}

// Connects the finished widgets with the program: trees, translation, spelling, signals and the
// synchronisation library. What is handed out here with a pointer to this window has its
// counterpart in FormDestroy.
void TMainForm::FormCreate()
{
    LoadFormLayout(this);
    // The rich-text components take their language from this window's control from now on.
    FWPLanguageControl = new TWPLanguageControl(this);
    SetRichTextLocalisation(FWPLanguageControl);
    FIsTreeLoading = false;

    StartMark("main window: layout");
    FProjTree = CreateTree(FPanelTree);
    FProjTree->setObjectName(QStringLiteral("ProjTree"));
    setBackground(FProjTree, palette().color(QPalette::Base));
    // The two root nodes stay for the life of the window. LoadStructureTree deletes and refills
    // only their children, so FProjRoot and FTmplRoot remain valid over a reload.
    FProjRoot = AddStruktureChild(FProjTree->Nodes().Root(), false);
    FProjRoot->Load(stProjTree);
    FTmplTree = CreateTree(FPanelTree);
    FTmplTree->setObjectName(QStringLiteral("TmplTree"));
    setBackground(FTmplTree, DesignTreeBackground);
    FTmplRoot = AddStruktureChild(FTmplTree->Nodes().Root(), false);
    FTmplRoot->Load(stListTree);
    FTmplTree->hide();
    StartMark("main window: trees");

    FScreenTips = new TdxScreenTipRepository(this);
    SetScreenTipRepository(FScreenTips);
    FTranslateHandler = MakeTranslateHandler([this](TTranslateType What) { OnTranslate(What); });
    // OnTranslate uses both roots, the start page, the language control and the ribbon, so the
    // handler is registered only after they were built.
    RegisterTranslateHandler(FTranslateHandler);
    // The options dialog's sample tools rebuild the trees after they changed the database.
    ReloadStructureTrees = [this] { LoadStructureTree(); };
    // The program's spell checker follows the options dialog's switches from now on.
    platform::spelling::SpellChecker &checker = ProgramSpellChecker();
    // The checker belongs to the program, not to this window, so dictionaries that are already
    // loaded are kept.
    if (!checker.isLoaded())
        checker.loadDictionaries(CommonPath);
    SetMainSpellChecker(&checker);
    StartMark("main window: spelling");

    connect(FContentPages, &QTabWidget::currentChanged, this,
        [this] { runGuarded([this] { ContentPagesChange(); }); });
    connect(FContentPages, &QTabWidget::tabCloseRequested, this,
        [this](int Index) { runGuarded([this, Index] { ContentPagesCanCloseEx(Index); }); });
    connect(FLastUsedList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *Item) {
        runGuarded([this, Item] { OpenLastUsed(FLastUsedList->indexOfTopLevelItem(Item)); });
    });
    FLastUsedList->installEventFilter(new LastUsedKeys(FLastUsedList));

    // Starts in project mode. The design tree is already hidden, so the part that remembers the
    // page of the mode being left is skipped, and the null sender keeps this call from closing the
    // tree side.
    ToggleTree(1, nullptr);
    StartMark("main window: toggle tree");

    SyncDllHandler::Initialise(
        syncPellixData, ProductYearVersion, 0, 150,
        ChecklistDatabase && ChecklistDatabase->IsClientServer(), nullptr, nullptr,
        [this](TSyncState State) { OnSyncStateChange(State); }, false, true);
    StartMark("main window: library initialised");

    FStatusVersion->setText(ProgramText(TextId::VersionLabel));
    UpdateStatusServerLabel();

    // A move to a screen of another density, or a change of the screen's density.
    FScreenDPI = logicalDpiX();
    watchScreen(screen());
}

// Follows the density of one screen at a time. The old connection goes first, otherwise a screen
// the window has left could still rescale its pages; with a null screen nothing is watched.
void TMainForm::watchScreen(QScreen *Screen)
{
    disconnect(FScreenDensityConnection);
    if (!Screen)
        return;
    FScreenDensityConnection = connect(Screen, &QScreen::logicalDotsPerInchChanged, this,
        [this](qreal DPI) { screenDensityChanged(qRound(DPI)); });
}

// A density can be reported both by a move to another screen and by the screen itself. After a
// change from 96 to 144 the stored value is 144, so a second report of 144 ends here. Values of 0
// or less are ignored.
void TMainForm::screenDensityChanged(int DPI)
{
    if (DPI <= 0 || DPI == FScreenDPI)
        return;
    runGuarded([this, DPI] { FormBeforeMonitorDpiChanged(FScreenDPI, DPI); });
}

// Rescales the pages of both modes, including those whose tabs are not shown now, so switching the
// mode later needs no further scaling. The old density is not used.
void TMainForm::FormBeforeMonitorDpiChanged(int, int NewDPI)
{
    FScreenDPI = NewDPI;
    const auto apply = [NewDPI](TCheckListBasePage *Page) {
        Page->ApplyDPI(NewDPI);
        // Columns and indentation steps are lengths on the screen: columns and rows are
        // measured again.
        Page->TreeResize();
    };
    for (TCheckListEditPage *page : std::as_const(FListTabs))
        apply(page);
    for (TCheckListFillPage *page : std::as_const(FFillTabs))
        apply(page);
}

void TMainForm::MainSplitterMoved()
{
    const bool closed = FMainSplitter->sizes().value(0) == 0;
    // The signal comes for each step of a drag, but only crossing zero matters: from 289 to 120
    // nothing happens, from 120 to 0 the handle is repainted and the tree buttons are updated.
    if (closed == FTreeSideClosed)
        return;
    FTreeSideClosed = closed;
    FMainSplitter->handle(1)->update();
    UpdateTreeButtons();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events also come when the window is restored from minimised; the start-up work below
    // runs only for the first one.
    if (FShown)
        return;
    FShown = true;
    // The first-steps page, once the showing has given the browser its width.
    QMetaObject::invokeMethod(this, &TMainForm::loadFirstSteps, Qt::QueuedConnection);
    // The native window exists from the first showing on.
    if (QWindow *window = windowHandle())
        connect(window, &QWindow::screenChanged, this, [this](QScreen *Screen) {
            // A screen signals only changes of its own density. Moving to a screen that already
            // has another density gives no such signal, so the new value is compared directly as
            // well.
            watchScreen(Screen);
            if (Screen)
                screenDensityChanged(qRound(Screen->logicalDotsPerInch()));
        });
    StartMark("main window: show event");
    // Qt does not support exceptions that leave an event handler, so a failed start is shown as a
    // message and the window stays.
    try {
        FormShow();
        StartMark("main window: form show");
    } catch (const std::exception &error) {
        ApplyError(error, QString::fromUtf8(error.what()));
    }
}

void TMainForm::FormShow()
{
    if (QCoreApplication::closingDown())
        return;
    // Has to come before LoadLastUsed, which is given the FNodeHash that this call fills.
    LoadStructureTree();
    FRibbon->SetActiveTab(FRibbon->Tabs().first());
    LoadLastUsed(FLastUsedList, FNodeHash);
    setWindowTitle(trimmedTitle());
    UpdateTreeButtons();
    ContentPagesChange();
    if (OptsForm && OptsForm->StartupUpdate->isChecked())
        StartUpdater(QStringLiteral("SoftStart"));
}

// Sets the window's texts again after a language change. A change of the data language alone
// (langData) leaves them as they are.
void TMainForm::OnTranslate(TTranslateType What)
{
    if (What == langData)
        return;
    setWindowTitle(trimmedTitle());
    // A tag other than 0 or 1 keeps the mode, the visible tree and the splitter, and only renews
    // the captions and tooltips that depend on the mode.
    ToggleTree(-1, nullptr);
    FProjRoot->SetValue(0, ProgramText(TextId::ProjectTreeRoot));
    FTmplRoot->SetValue(0, ProgramText(TextId::ListTreeRoot));
    FContentPages->setTabText(
        FContentPages->indexOf(FStartPage), UiText(UiTextId::StartPageCaption));
    FLastUsedHead->setText(ProgramText(TextId::StartPageLastOpenedCaption));
    if (IsFormLanguageGerman())
        ApplyGermanComponentTexts();
    else
        RestoreComponentTexts();
    FWPLanguageControl->ApplyFormLanguage(IsFormLanguageGerman());
    // Both trees' find panels (and the link dialog's).
    for (StruktureFindPanel *panel : findChildren<StruktureFindPanel *>())
        panel->setPlaceholderText(ProgramText(TextId::TreeFindPanelInfo));
    translateRibbon();

    const QString page = IsFormLanguageGerman() ? QStringLiteral("Hilfe/FirstSteps_DE.htm")
                                                : QStringLiteral("Hilfe/FirstSteps_EN.htm");
    FFirstStepsPage = QUrl::fromLocalFile(QDir(ProgramPath).absoluteFilePath(page));
    // Before the first showing the page waits for it (showEvent): each width the browser
    // passes through while the window is laid out would lay the whole page out again.
    if (FShown)
        loadFirstSteps();
}

// Loads the page only when it differs from the one shown: setting the source again would lay it
// out anew and lose the reader's position. Several translations before the first showing cost one
// loading, that of the last page chosen.
void TMainForm::loadFirstSteps()
{
    if (FFirstSteps->source() != FFirstStepsPage)
        FFirstSteps->setSource(FFirstStepsPage);
}

// The toggle button is the store of the mode; no field repeats it. When the button is not found,
// the answer is design mode.
bool TMainForm::IsProjectMode() const
{
    const auto *toggle = qobject_cast<platform::widgets::RibbonButton *>(
        FRibbon->FindItem(QStringLiteral("ProjectsToggleButton")));
    return toggle && toggle->Down();
}

// Tag 0 switches to design mode, 1 to project mode, and other values only refresh the captions.
// Sender is the clicked button, or null when the program itself calls; it decides whether a
// repeated click closes the tree side.
void TMainForm::ToggleTree(int Tag, platform::widgets::RibbonItem *Sender)
{
    auto *design = qobject_cast<platform::widgets::RibbonButton *>(
        FRibbon->FindItem(QStringLiteral("TemplateToggleButton")));
    auto *projects = qobject_cast<platform::widgets::RibbonButton *>(
        FRibbon->FindItem(QStringLiteral("ProjectsToggleButton")));
    if (Tag == 0 || Tag == 1) {
        const bool toDesign = Tag == 0;
        (toDesign ? design : projects)->SetDown(true);
        TCheckListItemTree *shown = toDesign ? FTmplTree : FProjTree;
        TCheckListItemTree *hidden = toDesign ? FProjTree : FTmplTree;
        // isHidden() reads the widget's own hide flag. isVisible() would be false for both trees
        // until the window is shown, and the first call comes before that.
        const bool wasShown = !shown->isHidden();
        // The other tree still being visible means that the mode really changes; a second click on
        // the same mode leaves the tabs alone.
        if (!hidden->isHidden()) {
            // Leaving the other mode: remember its page, show this mode's tabs.
            TCheckListBasePage *active = ActivePage();
            if (toDesign)
                FFillSelected = qobject_cast<TCheckListFillPage *>(active) ? active : nullptr;
            else
                FListSelected = qobject_cast<TCheckListEditPage *>(active) ? active : nullptr;
            showTabsOfMode(!toDesign);
            TCheckListBasePage *back = toDesign ? FListSelected.data() : FFillSelected.data();
            // With no page remembered for this mode, for example when it was left on the start
            // page, the start page comes to the front.
            FContentPages->setCurrentWidget(back ? static_cast<QWidget *>(back) : FStartPage);
        }
        // A closed tree side is opened in either case. With it open, clicking the button of the
        // mode already shown closes it: in project mode a first click on the projects button sets
        // the width to 0, the next sets it back to 289. qMax keeps the pages' size positive in a
        // window narrower than 290.
        const bool collapsed = FMainSplitter->sizes().value(0) == 0;
        if (collapsed)
            FMainSplitter->setSizes({ 289, qMax(1, FMainSplitter->width() - 289) });
        else if (wasShown && Sender == (toDesign ? design : projects))
            FMainSplitter->setSizes({ 0, FMainSplitter->width() });
        hidden->hide();
        shown->show();
        // QSplitter does not emit splitterMoved for setSizes, so the state is recorded and the
        // handle repainted here instead of in MainSplitterMoved.
        FTreeSideClosed = FMainSplitter->sizes().value(0) == 0;
        FMainSplitter->handle(1)->update();
        UpdateTreeButtons();
    }
    const bool projectMode = projects->Down();
    FTreeTabs->setTabText(0,
        projectMode ? ProgramText(TextId::ProjectTreeHeader) : ProgramText(TextId::ListTreeHeader));
    setBackground(
        FTreeTabs->widget(0), projectMode ? palette().color(QPalette::Base) : DesignTreeBackground);
    if (platform::widgets::RibbonItem *hideEntry
        = FRibbon->FindItem(QStringLiteral("HideEntryButton")))
        hideEntry->SetVisible(projectMode);
    if (FTreeTabButtons.size() == 7) {
        FTreeTabButtons[0]->setToolTip(projectMode
                ? ProgramText(TextId::StrukturCreateFillButtonCaption)
                : ProgramText(TextId::StrukturCreateListButtonCaption));
        FTreeTabButtons[4]->setToolTip(projectMode
                ? ProgramText(TextId::StrukturOpenTemplateButtonCaption)
                : ProgramText(TextId::StrukturCloneButtonCaption));
    }
}

// Returns null for an unknown ID. The pointer is valid only until the next LoadStructureTree, so
// keep the ID rather than the node.
TStruktureItemNode *TMainForm::FindTreeNode(int64_t ID) const
{
    return FNodeHash.value(ID);
}

// Rebuilds both trees from the database while keeping focus and open pages by ID. Node pointers
// held from before the call are invalid afterwards. Without a database the trees are left with
// their roots only.
void TMainForm::LoadStructureTree()
{
    // The focus is remembered as an ID because the node itself is about to be deleted; 0 stands
    // for no node or one of kind stkNone.
    const auto focusedID = [](TCheckListItemTree *tree) -> int64_t {
        const auto *node = dynamic_cast<TStruktureItemNode *>(tree->FocusedNode());
        return node && node->Kind() != stkNone ? node->ID() : 0;
    };
    const int64_t projFocus = focusedID(FProjTree);
    const int64_t tmplFocus = focusedID(FTmplTree);
    FProjTree->BeginUpdate();
    FTmplTree->BeginUpdate();
    FIsTreeLoading = true;
    // Runs on the normal path and before rethrowing. Without it a failed load would leave both
    // trees locked in their update and FIsTreeLoading set.
    const auto finish = [this] {
        FIsTreeLoading = false;
        FProjTree->EndUpdate();
        FTmplTree->EndUpdate();
    };
    // A page or dialog never keeps a raw pointer into a tree that another window or a reload
    // can free: every page lets go of its node before the nodes go, and takes the new node of
    // its ID below. A page whose node is not found again stays without one until it closes.
    for (TCheckListEditPage *page : std::as_const(FListTabs))
        page->SetStruktureNode(nullptr);
    for (TCheckListFillPage *page : std::as_const(FFillTabs))
        page->SetStruktureNode(nullptr);
    try {
        FProjRoot->DeleteChildren();
        FTmplRoot->DeleteChildren();
        // The hash holds plain pointers to the nodes just deleted, so it is emptied before loading
        // can fail or look anything up.
        FNodeHash.clear();
        if (ChecklistDatabase) {
            LoadStruktureTrees(
                *ChecklistDatabase, FProjRoot, FTmplRoot, [this](TStruktureItemNode *Node) {
                    // Called for each node loaded. List and fill nodes are also handed to the page
                    // open under their ID; value() gives null when there is none.
                    FNodeHash.insert(Node->ID(), Node);
                    if (Node->Kind() == stkList)
                        if (TCheckListEditPage *page = FListTabs.value(Node->ID()))
                            page->SetStruktureNode(Node);
                    if (Node->Kind() == stkFill)
                        if (TCheckListFillPage *page = FFillTabs.value(Node->ID()))
                            page->SetStruktureNode(Node);
                });
        }
        FProjRoot->SetExpanded(true);
        FTmplRoot->SetExpanded(true);
        SortStruktureTree(FProjTree->Nodes().Root());
        SortStruktureTree(FTmplTree->Nodes().Root());
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // A node that did not come back is looked up as null, which leaves that tree without a focused
    // node.
    FProjTree->SetFocusedNode(FNodeHash.value(projFocus));
    FTmplTree->SetFocusedNode(FNodeHash.value(tmplFocus));
    // Follows the loading because only then is it known which pages received a new node.
    closePagesWithoutNode();
    UpdateTreeButtons();
}

void TMainForm::UpdateStatusServerLabel()
{
    FStatusEdition->setText(QLatin1Char(' ') + ProgramText(TextId::EditionName));
}

// Shows only Msg; the exception is not read, so a caller can pass a placeholder with its own text,
// as closeEvent does after a failed save.
void TMainForm::ApplyError(const std::exception &, const QString &Msg)
{
    platform::dialogs::DialogService()->ShowMessage(
        Msg, windowTitle(), platform::dialogs::TMessageKind::Error);
}

// Only a finished synchronisation reloads the trees. The error is shown here so that it does not
// travel back into the library that made the call.
void TMainForm::OnSyncStateChange(TSyncState State)
{
    if (State != syncFinished)
        return;
    try {
        LoadStructureTree();
    } catch (const std::exception &error) {
        ApplyError(error, QString::fromUtf8(error.what()));
    }
}

// Sends a click to its handler by the object name of the item's ribbon group, so renaming a group
// there cuts off its buttons. An item without a group, or in a group not named here, does nothing.
void TMainForm::ribbonItemClicked(platform::widgets::RibbonItem *Item)
{
    if (QCoreApplication::closingDown() || !Item)
        return;
    try {
        auto *group = FRibbon->GroupOf(Item);
        const QString name = group ? group->objectName() : QString();
        if (name == QLatin1String("StruktureMenuGroup"))
            TreeButtonClick(Item);
        else if (name == QLatin1String("ExtrasMenuGroup"))
            ExtrButtonClick(Item);
        else if (name == QLatin1String("ListEditMenuGroup"))
            EditButtonClick(Item);
        else if (name == QLatin1String("SupportMenuGroup")
            || name == QLatin1String("HilfeMenuGroup"))
            HelpButtonClick(Item);
    } catch (const std::exception &error) {
        ApplyError(error, QString::fromUtf8(error.what()));
    }
}

// Returns true when the backup must not start because pages of either mode are open. It then
// switches the mode if the current one has none: in project mode with no fill pages but two list
// pages, the design toggle is pressed so that the user sees them.
bool TMainForm::RefuseBackupWhilePagesOpen()
{
    if (FListTabs.isEmpty() && FFillTabs.isEmpty())
        return false;
    platform::dialogs::DialogService()->ShowMessage(ProgramText(TextId::MsgCloseListsBeforeBackup),
        windowTitle(), platform::dialogs::TMessageKind::Information);
    // Lead the user to the open pages.
    const bool projectMode = IsProjectMode();
    const char *toggle = nullptr;
    if (projectMode && FFillTabs.isEmpty())
        toggle = "TemplateToggleButton";
    else if (!projectMode && FListTabs.isEmpty())
        toggle = "ProjectsToggleButton";
    if (toggle) {
        if (auto *button = qobject_cast<platform::widgets::RibbonButton *>(
                FRibbon->FindItem(QLatin1String(toggle))))
            button->Press();
    }
    return true;
}

void TMainForm::ExtrButtonClick(platform::widgets::RibbonItem *Item)
{
    // Tags 1 to 3 are the options, the backup and the synchronisation; other tags are commands of
    // the picture list.
    switch (Item->Tag()) {
    case 1:
        if (OptsForm)
            OptsForm->ShowNormal();
        break;
    case 2:
        if (RefuseBackupWhilePagesOpen())
            break;
        // A restore changed the database: the trees show it.
        if (ShowBackupWizard(this, FProjRoot, FTmplRoot))
            LoadStructureTree();
        break;
    case 3:
        if (SyncDllHandler::IsInitialised()) {
            SyncDllHandler::ShowFormModal(GetFormLanguage());
            break;
        }
        platform::dialogs::DialogService()->ShowMessage(ProgramText(TextId::MsgSyncNotReady),
            ProgramText(TextId::ProgramTitle), platform::dialogs::TMessageKind::Error);
        break;
    default:
        PictureListForm()->RunCommand(Item->Tag());
        break;
    }
}

// Created at the first use and then kept; the window is its parent and deletes it. BildForm is
// checked at each call, not once, because the handler lives as long as the list form.
TBildListForm *TMainForm::PictureListForm()
{
    if (!FBildListForm) {
        FBildListForm = new TBildListForm(this);
        FBildListForm->OnShowPicture = [](const QImage &Picture, const QString &FileName) {
            if (!BildForm)
                return;
            BildForm->SetPicture(Picture);
            BildForm->SetHeaderText(FileName);
            BildForm->exec();
        };
    }
    return FBildListForm;
}

// Closes only when nothing is left to decide: Cancel, a failed save and an exception each ignore
// the event and keep the window open. No closes and drops the changes. Closed is emitted only
// after the event was accepted.
void TMainForm::closeEvent(QCloseEvent *event)
{
    try {
        if (HasChangedPages()) {
            const auto answer = platform::dialogs::DialogService()->Ask(
                ProgramText(TextId::AskSaveOnExit), windowTitle(),
                { platform::dialogs::TDialogResult::Yes, platform::dialogs::TDialogResult::No,
                    platform::dialogs::TDialogResult::Cancel },
                platform::dialogs::TDialogResult::No, platform::dialogs::TMessageKind::Question);
            if (answer == platform::dialogs::TDialogResult::Cancel) {
                event->ignore();
                return;
            }
            QString error;
            if (answer == platform::dialogs::TDialogResult::Yes && !SaveChangedPages(error)) {
                // A page whose save failed stays open with its error; the others were saved.
                ApplyError(std::runtime_error("save"), error);
                event->ignore();
                return;
            }
        }
    } catch (const std::exception &error) {
        ApplyError(error, QString::fromUtf8(error.what()));
        event->ignore();
        return;
    }
    FHelpHint->HideHint();
    event->accept();
    emit Closed();
}

// Undoes FormCreate while the members still exist. Each global hook that refers to this window or
// its children is cleared, since a later call through it would reach deleted objects.
void TMainForm::FormDestroy()
{
    SaveFormLayout(this);
    // The hint goes before the balloon that may hold its panel.
    delete FHelpHint;
    FHelpHint = nullptr;
    if (FTranslateHandler)
        UnregisterTranslateHandler(FTranslateHandler);
    FTranslateHandler.reset();
    // The window switched the components' texts and the default locale with its language;
    // give both back, as it no longer follows the language.
    if (AreGermanComponentTextsApplied())
        RestoreComponentTexts();
    SetScreenTipRepository(nullptr);
    ReloadStructureTrees = nullptr;
    // The library's state notice reloads this window's trees; the window is going.
    SyncDllHandler::ClearHandlers();
    // The checker itself stays with the program; only its role as the main one ends. The language
    // control below is a child of this window and is deleted with it, so the rich-text components
    // must let go of it first.
    SetMainSpellChecker(nullptr);
    SetRichTextLocalisation(nullptr);
    FNodeHash.clear();
}

} // namespace checklists
