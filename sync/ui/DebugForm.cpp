/*
 * Runs a modeless dialog with one page for a log tree and one for a database browser, and takes in
 * log entries before its controls exist. An entry goes to the program log first, then as rows into
 * the tree model; the view expands and scrolls to them at once if it is visible, otherwise when it
 * is next shown. The constructor makes at least the model and hooks the window into the network
 * handler; showing fills the database tree and hiding releases it. Button clicks reach one
 * dispatcher by tag, inside a wrapper that reports exceptions.
 */
#include "sync/ui/DebugForm.h"

#include "db/DatabaseHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/DbBrowser.h"
#include "sync/ui/DebugFormClock.h"
#include "sync/ui/DebugLogModel.h"
#include "sync/ui/SyncCopyKontForm.h"
#include "sync/ui/SyncSortForm.h"
#include "sync/ui/SyncLogThread.h"
#include "sync/utils/ProgramLog.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace synchronisation {

using namespace platform::widgets;

namespace {

// Set at the end of the constructor. Being a QPointer it turns null by itself when the window is
// deleted, so DebugForm() cannot hand out a dangling pointer.
QPointer<TDebugForm> TheForm;

// Rows of automatic height: a text cell is as high as its lines, wrapped in the width its
// column has now.
class TLogRowDelegate : public QStyledItemDelegate
{
public:
    explicit TLogRowDelegate(QTreeView *View)
        : QStyledItemDelegate(View)
        , FView(View)
    {
    }

    // The view asks here for the height of each cell. The default hint does not know the column's
    // current width, so the style is asked again with that width as the wrapping limit.
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const int width = FView->header()->sectionSize(Index.column());
        // A hidden or not yet laid out column has no width to wrap in, so the default size has to
        // do.
        if (width <= 0)
            return QStyledItemDelegate::sizeHint(Option, Index);
        QStyleOptionViewItem option = Option;
        initStyleOption(&option, Index);
        option.features |= QStyleOptionViewItem::WrapText;
        // The style takes the wrapping width from this rectangle. The height of 1 is no limit for
        // the text; it only keeps the rectangle valid, which one of height 0 would not be.
        option.rect = QRect(0, 0, width, 1);
        const QStyle *style = FView->style();
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), FView);
    }

private:
    QTreeView *FView;
};

// The order matters: itemClicked blocks every tag from tagFixGuidFile on while the FILESTREAM
// setup runs. With the count starting at 1, tags 1 to 7 stay usable then and 8 to 15 are held
// back. A new database command belongs in the second part, any other command before
// tagFixGuidFile.
enum Tag {
    tagFetchDeviceLog = 1,
    tagToggleExtraLog,
    tagLogSave,
    tagLogClear,
    tagApplyParents,
    tagSortData,
    tagCopyAdds,
    tagFixGuidFile,
    tagSaveAppDB,
    tagReplaceAppDB,
    tagIgnoreDuplicates,
    tagShrink,
    tagRepair,
    tagFilegroups,
    tagFixGuid
};

// Shows one of the diary's tool dialogs modally on the diary's host context (the window's
// context when no global one is set) and frees it.
template <class Form> void showDiaryTool(QWidget *Parent, TSyncLocalContext *Context)
{
    // The global context wins over the window's own. The cast yields nullptr when the window's
    // context is missing or of another type, and the form is then given nullptr.
    TSyncDataContextVK *diary = GetVarnokDataContext();
    if (!diary)
        diary = dynamic_cast<TSyncDataContextVK *>(Context);
    Form form(Parent);
    form.SetDataContext(diary);
    form.exec();
}

} // namespace

TDebugForm *DebugForm()
{
    return TheForm.data();
}

// The cast also gives nullptr when the host's context exists but is not a TSyncLocalContext, so
// callers have one case to test for.
TSyncLocalContext *DebugDataContext()
{
    return dynamic_cast<TSyncLocalContext *>(GetLocalDataContext());
}

// Sets the window up as log sink in either build mode. The log model exists before the handler's
// events are connected, so the first event already finds a place for its rows.
TDebugForm::TDebugForm(QWidget *parent, TDebugFormBuild Build)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DebugForm"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setModal(false);
    resize(640, 480);
    if (parent && parent->screen())
        setScreen(parent->screen());

    // Made on the first showing, the window holds the entries logged until then in its
    // model, as a window that was never shown holds them.
    if (Build == TDebugFormBuild::Now)
        buildWindow();
    else
        makeLogModel();

    // A copy of the handler is kept because the destructor needs it to unregister; the lambda
    // captures this and must not be called after the window is gone.
    auto handler = MakeTranslateHandler([this] { retranslate(); });
    FTranslateHandler = handler;
    RegisterTranslateHandler(handler);

    // FormCreate: the window is the network handler's log sink from now on.
    if (TSyncHandler *syncHandler = SyncHandler()) {
        // The callbacks stay in the network handler, which may outlive the window. They hold a
        // QPointer rather than this, so an event after the window's end is dropped.
        QPointer<TDebugForm> self(this);
        syncHandler->OnLog
            = [self](TSyncLogLevel Level, const QString &Caption, const QString &Text) {
                  if (self)
                      self->OnLog(Level, Caption, Text);
              };
        syncHandler->OnLogEx = [self](TSyncLogLevel Level, const QString &Caption,
                                   const std::exception &Ex, const QString &ExtraText) {
            if (self)
                self->OnLogEx(Level, Caption, Ex, ExtraText);
        };
    }
    TheForm = this;
}

// The model is a child of the window and not of the view, since it is needed before there is a
// view and keeps its rows when one is attached later.
void TDebugForm::makeLogModel()
{
    FLogModel = new TDebugLogModel(this);
    // Rows the view never showed go with the model's rows.
    connect(FLogModel, &QAbstractItemModel::modelAboutToBeReset, this,
        [this] { FPendingRows.clear(); });
}

// Can be called repeatedly: dxRibbon1 is the mark that the controls exist. The captions have to be
// set here because an earlier retranslate stopped at the missing ribbon and left only the title
// and the column header.
void TDebugForm::EnsureBuilt()
{
    if (dxRibbon1)
        return;
    buildWindow();
    retranslate();
}

// Must run once per window. The ribbon and both bars are made first, as the layout takes them in,
// and the signals are connected last, when the pages their handlers switch are in place.
void TDebugForm::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildRibbon();
    layout->addWidget(dxRibbon1);
    auto *bars = new QWidget(this);
    auto *barRow = new QHBoxLayout(bars);
    barRow->setContentsMargins(2, 0, 2, 0);
    barRow->addWidget(BarLog);
    barRow->addWidget(SupportFunktionen);
    barRow->addStretch(1);
    layout->addWidget(bars);

    // The pages are added in the order of the ribbon's tabs, log as 0 and databases as 1.
    // dxRibbon1TabChanging uses the tab's index directly as the page index, so both orders must
    // change together.
    MainPages = new QStackedWidget(this);
    MainPages->setObjectName(QStringLiteral("MainPages"));
    pageLog = new QWidget(MainPages);
    pageLog->setObjectName(QStringLiteral("pageLog"));
    auto *logLayout = new QVBoxLayout(pageLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    // With a delayed build the constructor has already made the model, and the entries in it must
    // appear in the view, so it is taken over and not replaced.
    if (!FLogModel)
        makeLogModel();
    DebugLog = new QTreeView(pageLog);
    DebugLog->setObjectName(QStringLiteral("DebugLog"));
    DebugLog->setModel(FLogModel);
    DebugLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DebugLog->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows differ in height with their wrapped text. Uniform heights would let the view measure
    // one row and use that for the rest, cutting off longer entries.
    DebugLog->setUniformRowHeights(false);
    DebugLog->setWordWrap(true);
    DebugLog->setIconSize(QSize(16, 16));
    DebugLog->header()->setStretchLastSection(true);
    // The time column keeps its 180 pixels and the last column takes up the rest, so resizing the
    // window changes the wrapping width of the text.
    DebugLog->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    DebugLog->setColumnWidth(0, 180);
    DebugLog->setItemDelegate(new TLogRowDelegate(DebugLog));
    // A new width of the text column wraps the rows anew.
    connect(DebugLog->header(), &QHeaderView::sectionResized, DebugLog,
        [this] { DebugLog->doItemsLayout(); });
    // The filter lets the window notice when the view itself is shown, which also happens on a
    // change back to the log tab, without a show event of the window.
    DebugLog->installEventFilter(this);
    logLayout->addWidget(DebugLog);
    MainPages->addWidget(pageLog);
    pageDBs = new QWidget(MainPages);
    pageDBs->setObjectName(QStringLiteral("pageDBs"));
    auto *dbLayout = new QVBoxLayout(pageDBs);
    dbLayout->setContentsMargins(0, 0, 0, 0);
    FBrowser = new TDbBrowser(pageDBs);
    FBrowser->setObjectName(QStringLiteral("DbBrowser"));
    FBrowser->OnMessage = [](const QString &Text) {
        platform::dialogs::DialogService()->ShowMessage(
            Text, QString(), platform::dialogs::TMessageKind::Information);
    };
    FBrowser->OnError = [](const QString &Text) {
        platform::dialogs::DialogService()->ShowMessage(
            Text, QString(), platform::dialogs::TMessageKind::Error);
    };
    dbLayout->addWidget(FBrowser);
    MainPages->addWidget(pageDBs);
    layout->addWidget(MainPages, 1);

    // Handlers run through guarded, because an exception must not travel through Qt's signal and
    // event code.
    connect(dxRibbon1, &Ribbon::ActiveTabChanged, this,
        [this](RibbonTab *tab) { guarded([this, tab] { dxRibbon1TabChanging(tab); }); });
    for (RibbonGroup *group : { BarLog, SupportFunktionen })
        connect(group, &RibbonGroup::ItemClicked, this,
            [this](RibbonItem *item) { guarded([this, item] { itemClicked(item); }); });
    // The submenu itself has no tag and does not go through itemClicked; its opening has a handler
    // of its own.
    connect(btnDBOptions, &RibbonSubMenu::Popup, this,
        [this] { guarded([this] { btnDBOptionsPopup(); }); });
}

// The translate handler goes first, so no language change reaches a window being taken down. Then
// the fetch thread is waited for and the browser gives its databases back while the child widgets
// still exist. The try is there because an exception leaving a destructor ends the program.
TDebugForm::~TDebugForm()
{
    try {
        UnregisterTranslateHandler(FTranslateHandler);
        WaitForFetch();
        // A window whose controls were never made has no browser.
        if (FBrowser)
            FBrowser->ReleaseDatabases();
    } catch (...) {
    }
}

// Makes the controls without captions or pictures: retranslate supplies the texts, so they can
// change with the language, and paintRibbon the icons on the first show.
void TDebugForm::buildRibbon()
{
    dxRibbon1 = new Ribbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    dxRibbon1->SetMinimizeAllowed(false);
    dxRibbon1->SetGroupsVisible(false);
    tabLog = dxRibbon1->AddTab(QStringLiteral("tabLog"));
    tabDBs = dxRibbon1->AddTab(QStringLiteral("tabDBs"));

    // The two bars sit below the tab row: the support bar shows on both tabs.
    BarLog = new RibbonGroup(this);
    BarLog->setObjectName(QStringLiteral("BarLog"));
    FetchDeviceLog
        = BarLog->AddButton(QStringLiteral("FetchDeviceLog"), tagFetchDeviceLog, RibbonItem::Large);
    ToggleExtraLog
        = BarLog->AddButton(QStringLiteral("ToggleExtraLog"), tagToggleExtraLog, RibbonItem::Large);
    ToggleExtraLog->SetCheckable(true);
    btnLogSave = BarLog->AddButton(QStringLiteral("btnLogSave"), tagLogSave, RibbonItem::Large);
    btnLogClear = BarLog->AddButton(QStringLiteral("btnLogClear"), tagLogClear, RibbonItem::Large);

    SupportFunktionen = new RibbonGroup(this);
    SupportFunktionen->setObjectName(QStringLiteral("SupportFunktionen"));
    ApplyParents = SupportFunktionen->AddButton(
        QStringLiteral("ApplyParents"), tagApplyParents, RibbonItem::Large);
    ApplyParents->SetCheckable(true);
    btnSortData = SupportFunktionen->AddButton(
        QStringLiteral("btnSortData"), tagSortData, RibbonItem::Large);
    btnCopyAdds = SupportFunktionen->AddButton(
        QStringLiteral("btnCopyAdds"), tagCopyAdds, RibbonItem::Large);
    btnDBOptions = SupportFunktionen->AddSubMenu(QStringLiteral("btnDBOptions"), RibbonItem::Large);
    dxBarSeparator2 = btnDBOptions->AddSeparator(QStringLiteral("dxBarSeparator2"));
    FixGUIDFileButton
        = btnDBOptions->AddButton(QStringLiteral("FixGUIDFileButton"), tagFixGuidFile);
    SaveAppDBButton = btnDBOptions->AddButton(QStringLiteral("SaveAppDBButton"), tagSaveAppDB);
    ReplaceAppDBButton
        = btnDBOptions->AddButton(QStringLiteral("ReplaceAppDBButton"), tagReplaceAppDB);
    dxBarSeparator1 = btnDBOptions->AddSeparator(QStringLiteral("dxBarSeparator1"));
    dxBarButton1 = btnDBOptions->AddButton(QStringLiteral("dxBarButton1"), tagIgnoreDuplicates);
    dxBarButton1->SetCheckable(true);
    btnDBShrink = btnDBOptions->AddButton(QStringLiteral("btnDBShrink"), tagShrink);
    btnDBRepair = btnDBOptions->AddButton(QStringLiteral("btnDBRepair"), tagRepair);
    btnFilegroups = btnDBOptions->AddButton(QStringLiteral("btnFilegroups"), tagFilegroups);
    dxBarSeparator3 = btnDBOptions->AddSeparator(QStringLiteral("dxBarSeparator3"));
    FixGuIDButton = btnDBOptions->AddButton(QStringLiteral("FixGuIDButton"), tagFixGuid);
    // Both commands depend on which databases are found, so they stay off until FormShow has
    // looked.
    SaveAppDBButton->SetEnabled(false);
    btnFilegroups->SetEnabled(false);
}

// Runs on every show but does its work once. The flag is set before the icons are made, so a
// failure here is reported a single time and not on each show.
void TDebugForm::paintRibbon()
{
    if (FRibbonPainted)
        return;
    FRibbonPainted = true;
    const QIcon icons[] = { DebugLogIcon(dliNote), DebugLogIcon(dliDebug), DebugLogIcon(dliText),
        DebugLogIcon(dliError), DebugLogIcon(dliStepDone), DebugLogIcon(dliStack),
        DebugLogIcon(dliStepHead), DebugLogIcon(dliType) };
    FetchDeviceLog->SetIcon(icons[0]);
    ToggleExtraLog->SetIcon(icons[1]);
    btnLogSave->SetIcon(icons[2]);
    btnLogClear->SetIcon(icons[3]);
    ApplyParents->SetIcon(icons[4]);
    btnSortData->SetIcon(icons[5]);
    btnCopyAdds->SetIcon(icons[5]);
    btnDBOptions->SetIcon(icons[6]);
}

// Serves both stages of the window. Before the controls exist only the title and the model's
// header can take a text; EnsureBuilt calls it again for the rest. A new captioned control needs
// its line here, below the test for the ribbon.
void TDebugForm::retranslate()
{
    setWindowTitle(SyncText(sDebugCaption));
    FLogModel->setHeaderData(0, Qt::Horizontal, SyncText(sDebugTime));
    if (!dxRibbon1)
        return;
    tabLog->SetCaption(SyncText(sDebugTabLog));
    tabDBs->SetCaption(SyncText(sDebugTabDatabases));
    BarLog->SetCaption(SyncText(sDebugTabLog));
    SupportFunktionen->SetCaption(SyncText(sDebugSupport));
    FetchDeviceLog->SetCaption(SyncText(sDebugFetchDeviceLog));
    ToggleExtraLog->SetCaption(SyncText(sDebugExtraLog));
    btnLogSave->SetCaption(SyncText(sDebugLogSave));
    btnLogClear->SetCaption(SyncText(sDebugLogClear));
    ApplyParents->SetCaption(SyncText(sDebugApplyParents));
    btnSortData->SetCaption(SyncText(sDebugSortData));
    btnCopyAdds->SetCaption(SyncText(sDebugCopyAdds));
    btnDBOptions->SetCaption(SyncText(sDebugDatabaseOptions));
    dxBarSeparator2->SetCaption(SyncText(sDebugExternalDatabase));
    FixGUIDFileButton->SetCaption(SyncText(sDebugFixGuid));
    SaveAppDBButton->SetCaption(SyncText(sDebugSaveAs));
    ReplaceAppDBButton->SetCaption(SyncText(sDebugReplaceOnDevice));
    dxBarSeparator1->SetCaption(SyncText(sDebugLocalDatabase));
    dxBarButton1->SetCaption(SyncText(sDebugIgnoreDuplicates));
    btnDBShrink->SetCaption(SyncText(sDebugShrink));
    btnDBRepair->SetCaption(SyncText(sDebugRepair));
    btnFilegroups->SetCaption(SyncText(sDebugFilegroups));
    dxBarSeparator3->SetCaption(SyncText(sDebugSelectedTable));
    FixGuIDButton->SetCaption(SyncText(sDebugFixGuid));
    FBrowser->DB_Structure_Caption->setText(SyncText(sDebugStructureCaption));
}

// The message itself may fail, for instance while the program is closing down, so each report has
// its own try and a second exception ends here as well. An exception not derived from
// std::exception has no text to show and gets a fixed one.
void TDebugForm::guarded(const std::function<void()> &Body)
{
    try {
        Body();
    } catch (const std::exception &ex) {
        try {
            platform::dialogs::DialogService()->ShowMessage(
                ExceptionMessage(ex), QString(), platform::dialogs::TMessageKind::Error);
        } catch (...) {
        }
    } catch (...) {
        try {
            platform::dialogs::DialogService()->ShowMessage(QStringLiteral("Unbekannter Fehler"),
                QString(), platform::dialogs::TMessageKind::Error);
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------------------
// The log sink

void TDebugForm::writeFileEntry(
    TSyncLogLevel Level, const QString &Caption, const QString &Text, const std::exception *Ex)
{
    // The parts are joined with carriage returns. Caption "A", text "B" and an exception of class
    // E with message "m" give "A\rB\rE\rm"; an empty text is left out together with its separator.
    try {
        QString entry = Caption;
        if (!Text.isEmpty())
            entry += QLatin1Char('\r') + Text;
        if (Ex)
            entry += QLatin1Char('\r') + ExceptionClassName(*Ex) + QLatin1Char('\r')
                + ExceptionMessage(*Ex);
        entry = entry.trimmed();
        // An entry of nothing but white space writes no line to the file, though the caller still
        // adds its row to the tree.
        if (entry.isEmpty())
            return;
        // The level is carried over by number, so TSyncLogLevel and TLogLevel must keep the same
        // values for the same levels.
        const auto level = static_cast<TLogLevel>(Level);
        if (Ex)
            TLogFileDorv::logWriteEx(level, *Ex, entry);
        else
            TLogFileDorv::logWriteLn(level, entry);
    } catch (...) {
        // A failing file log costs the file line only, never the tree row.
    }
}

// Climbs from Row itself up to its top row and opens those marked as expanded. ExpandTop opens the
// top row even without the mark; rows in between still follow their own.
void TDebugForm::expandRows(const TDebugLogRow *Row, bool ExpandTop)
{
    for (const TDebugLogRow *at = Row; at; at = at->Parent)
        if (at->Expanded || (ExpandTop && !at->Parent))
            DebugLog->expand(FLogModel->IndexOf(at));
}

// Stops repainting while rows are added and expanded, so an entry is drawn once. Each call with
// false needs one with true on every way out, or the tree stays frozen; before the controls exist
// there is nothing to stop.
void TDebugForm::setLogUpdates(bool Enabled)
{
    if (DebugLog)
        DebugLog->setUpdatesEnabled(Enabled);
}

void TDebugForm::showRow(const TDebugLogRow *Row, bool ExpandTop)
{
    // A hidden view lays out all its rows for each scroll: a start that logs much and never
    // shows the window would pay for it with every line.
    if (!DebugLog || !DebugLog->isVisible()) {
        // Row is kept as a plain pointer into the model, which is why the list has to be emptied
        // whenever the model drops its rows. The view also counts as hidden while the databases
        // tab is in front.
        FPendingRows.emplace_back(Row, ExpandTop);
        return;
    }
    expandRows(Row, ExpandTop);
    DebugLog->scrollTo(FLogModel->IndexOf(Row));
}

// Catches up on what showRow put off. Every waiting row gets its expansions, but the view scrolls
// only to the last: 500 waiting entries cost 500 expansions and one scroll.
void TDebugForm::showPendingRows()
{
    if (FPendingRows.empty())
        return;
    // The list is moved out before the work starts. A vector that was moved from has no guaranteed
    // content, hence the explicit clear.
    const std::vector<std::pair<const TDebugLogRow *, bool>> rows = std::move(FPendingRows);
    FPendingRows.clear();
    for (const auto &[row, expandTop] : rows)
        expandRows(row, expandTop);
    DebugLog->scrollTo(FLogModel->IndexOf(rows.back().first));
}

// The two targets fail independently: writeFileEntry keeps its own exceptions, and one from the
// tree ends here. Logging is also called from error handlers, which must not be hit by a second
// error; the catch turns repainting on again.
void TDebugForm::Log(const QString &Caption, const QString &Text, TSyncLogLevel Level)
{
    writeFileEntry(Level, Caption, Text, nullptr);
    try {
        setLogUpdates(false);
        const TDebugLogRow *row = FLogModel->AddEntry(Caption, Text, Level,
            platform::rtl::DateTimeToStr(DebugFormNow(), platform::rtl::RegionalSettings()));
        showRow(row, false);
        setLogUpdates(true);
    } catch (...) {
        setLogUpdates(true);
    }
}

void TDebugForm::LogEx(
    const QString &Caption, const std::exception *Ex, TSyncLogLevel Level, const QString &ExtraText)
{
    // Without an exception there are no details to add, so the caption alone is logged, as a note
    // whatever Level says.
    if (!Ex) {
        Log(Caption, QString(), syncLogNotes);
        return;
    }
    writeFileEntry(Level, Caption, ExtraText, Ex);
    try {
        setLogUpdates(false);
        const TDebugLogRow *last = FLogModel->AddExceptionEntry(Caption, *Ex, Level, ExtraText,
            platform::rtl::TimeToStr(DebugFormNow(), platform::rtl::RegionalSettings()));
        // The top row is opened in any case, so the exception's details below it are visible
        // without a click.
        showRow(last, true);
        setLogUpdates(true);
    } catch (...) {
        setLogUpdates(true);
    }
}

void TDebugForm::LogNote(const QString &Caption, const QString &Text)
{
    Log(Caption, Text, syncLogNotes);
}

// Only reorders the arguments: the handler's events give the level first, Log takes it last.
void TDebugForm::OnLog(TSyncLogLevel Level, const QString &Caption, const QString &Text)
{
    Log(Caption, Text, Level);
}

void TDebugForm::OnLogEx(
    TSyncLogLevel Level, const QString &Caption, const std::exception &Ex, const QString &ExtraText)
{
    LogEx(Caption, &Ex, Level, ExtraText);
}

// ---------------------------------------------------------------------------------------
// Showing and hiding

void TDebugForm::SetSources(const std::shared_ptr<TSyncStorage> &Storage,
    TSyncLocalContext *Context, const QString &SqlitePath)
{
    // Assigned to a weak pointer, so the window does not keep the storage alive. The context is a
    // plain pointer: whoever sets it must keep it valid or hand over another one.
    FDataStorage = Storage;
    FDataContext = Context;
    FSqlitePath = SqlitePath;
}

// The controls have to exist first, as the ribbon and its tabs are used before show().
void TDebugForm::ShowTab(bool Databases)
{
    EnsureBuilt();
    dxRibbon1->SetActiveTab(Databases ? tabDBs : tabLog);
    // The page is also set directly, so the right one is in front even if the ribbon reports no
    // change because the tab was active already.
    MainPages->setCurrentIndex(Databases ? 1 : 0);
    show();
    raise();
    activateWindow();
}

// The pictures are made before the window appears, the database tree after the base class has
// handled the event. Both are guarded separately, so a failure with the icons does not keep the
// tree from being filled.
void TDebugForm::showEvent(QShowEvent *event)
{
    guarded([this] { paintRibbon(); });
    QDialog::showEvent(event);
    guarded([this] { FormShow(); });
}

void TDebugForm::hideEvent(QHideEvent *event)
{
    guarded([this] { FormHide(); });
    QDialog::hideEvent(event);
}

bool TDebugForm::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only listens. The event is passed on, so the view still handles its own showing.
    if (watched == DebugLog && event->type() == QEvent::Show)
        guarded([this] { showPendingRows(); });
    return QDialog::eventFilter(watched, event);
}

// Runs on each show, since the sources may have changed and hiding has released the databases of
// the last one.
void TDebugForm::FormShow()
{
    // The sort and address-list dialogs belong to the construction diary's data context.
    const bool diary = TSyncAppData::DataType() == syncVarnokData && FDataContext;
    btnSortData->SetVisible(diary);
    btnCopyAdds->SetVisible(diary);
    // Switched off before the tree is built: if that throws, guarded reports it and the buttons
    // stay off instead of keeping their state from the previous show.
    SaveAppDBButton->SetEnabled(false);
    btnFilegroups->SetEnabled(false);
    FBrowser->BuildDatabaseTree(FDataContext, FSqlitePath);
    SaveAppDBButton->SetEnabled(FBrowser->OtherDatabase() != nullptr);
    // File groups exist on SQL Server only, so another type of local database, or none, leaves the
    // command off.
    btnFilegroups->SetEnabled(
        FBrowser->LocalDatabase() && FBrowser->LocalDatabase()->DatabaseType() == db::deSqlServer);
}

// Gives the connections back while the window is out of sight; FormShow opens what it needs anew.
void TDebugForm::FormHide()
{
    FBrowser->ReleaseDatabases();
}

void TDebugForm::dxRibbon1TabChanging(RibbonTab *Tab)
{
    // A tab that is not in the list gives -1: the page then stays as it is and the log bar is
    // shown. Index 1 is the databases tab, where the log commands have no use.
    const int index = dxRibbon1->Tabs().indexOf(Tab);
    if (index >= 0)
        MainPages->setCurrentIndex(index);
    BarLog->setVisible(index != 1);
}

// Single entry for the clicks of both bars, told apart by tag. A tag without a case is ignored, so
// a new button needs both an enum value and a case here.
void TDebugForm::itemClicked(RibbonItem *Item)
{
    // While the FILESTREAM setup runs, the database commands wait for it.
    if (FSequenceRunning && Item->Tag() >= tagFixGuidFile)
        return;
    switch (Item->Tag()) {
    case tagFetchDeviceLog:
        FetchDeviceLogClick();
        break;
    case tagToggleExtraLog:
        ToggleExtraLogClick();
        break;
    case tagLogSave:
        btnLogSaveClick();
        break;
    case tagLogClear:
        btnLogClearClick();
        break;
    case tagApplyParents:
        ApplyParentsClick();
        break;
    case tagSortData:
        showDiaryTool<TSyncSortForm>(this, FDataContext);
        break;
    case tagCopyAdds:
        showDiaryTool<TSyncCopyKontForm>(this, FDataContext);
        break;
    case tagSaveAppDB:
        SaveAppDBButtonClick();
        break;
    case tagReplaceAppDB:
        ReplaceAppDBButtonClick();
        break;
    case tagIgnoreDuplicates:
        dxBarButton1Click();
        break;
    case tagShrink:
        btnDBShrinkClick();
        break;
    case tagRepair:
        btnDBRepairClick();
        break;
    case tagFixGuid:
        FixGuIDButtonClick();
        break;
    case tagFixGuidFile:
        FixGUIDFileButtonClick();
        break;
    case tagFilegroups:
        btnFilegroupsClick();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Event log commands

bool TDebugForm::IsFetching() const
{
    return FLogThread && !FLogThread->Finished();
}

// Blocks the caller until the thread is done and then frees it. Without a thread it does nothing,
// so it can be called at any time from the main thread.
void TDebugForm::WaitForFetch()
{
    if (FLogThread)
        FLogThread->Wait();
    FLogThread.reset();
}

void TDebugForm::FetchDeviceLogClick()
{
    std::shared_ptr<TSyncStorage> storage;
    // The source is optional, and calling an empty std::function would throw. No source and a
    // source without a ready storage both lead to the same message.
    if (FOtherStorage)
        storage = FOtherStorage();
    if (!storage) {
        platform::dialogs::DialogService()->ShowMessage(
            QStringLiteral("Es ist keine externe Datenquelle ausgewählt."), QString(),
            platform::dialogs::TMessageKind::Information);
        return;
    }
    // An earlier thread object may still be there. It is finished and freed before the field takes
    // the new one, so at most one fetch exists at a time.
    WaitForFetch();
    FetchDeviceLog->SetEnabled(false);
    // The three callbacks handle the log text, an error and the end of the fetch. They may arrive
    // after the window has been deleted, so each tests the QPointer first.
    QPointer<TDebugForm> self(this);
    FLogThread = std::make_unique<TSyncLogThread>(
        [self](const std::shared_ptr<TSyncStorage> &Sender, const QString &Text) {
            if (self)
                self->DeviceLogReceived(Sender, Text);
        },
        [self](const QString &ClassName, const QString &Message) {
            if (self)
                self->Log(QStringLiteral("Log-Datei vom Gerät"),
                    ClassName.isEmpty() ? Message : ClassName + QLatin1Char('\r') + Message,
                    syncLogErrors);
        },
        [self] {
            if (!self)
                return;
            self->FetchDeviceLog->SetEnabled(true);
            // The thread object goes once its last call has returned.
            QTimer::singleShot(0, self, [self] {
                if (self && self->FLogThread && self->FLogThread->Finished())
                    self->FLogThread.reset();
            });
        },
        storage);
}

// The entry is titled with the sender's name, so a storage called "Tablet" gives "Tablet
// Log-Datei". Without a sender the name part is empty.
void TDebugForm::DeviceLogReceived(const std::shared_ptr<TSyncStorage> &Sender, const QString &Text)
{
    FetchDeviceLog->SetEnabled(true);
    LogNote((Sender ? Sender->DisplayName() : QString()) + QStringLiteral(" Log-Datei"), Text);
}

// Without a network handler the click changes just the button's own state.
void TDebugForm::ToggleExtraLogClick()
{
    if (TSyncHandler *handler = SyncHandler())
        handler->SetLogDebugLevel(ToggleExtraLog->Down());
}

void TDebugForm::btnLogClearClick()
{
    FLogModel->Clear();
}

// Applies the option to the running context first and then stores it with the handler's settings
// as "1" or "0". If storing fails, the option still holds for the current context.
void TDebugForm::ApplyParentsClick()
{
    try {
        const bool on = ApplyParents->Down();
        if (FDataContext)
            FDataContext->FAlwaysApplyParent = on;
        if (TSyncHandler *handler = SyncHandler()) {
            handler->Configs().AddOrSetValue(
                QStringLiteral("applyparents"), on ? QStringLiteral("1") : QStringLiteral("0"));
            // Before its start on the host database the handler has nowhere to keep it.
            if (!handler->Database())
                throw ESyncException(QStringLiteral("Keine Datenbank für die Einstellungen."));
            handler->SaveConfigs();
        }
    } catch (const std::exception &ex) {
        // Caught here and not left to guarded, so the failure becomes a log entry with its details
        // instead of a message box.
        LogEx(QStringLiteral("Option Apple-Parents"), &ex, syncLogErrors, QString());
    }
}

} // namespace synchronisation

// The meta-object is compiled here rather than with the library's other ones, so that a
// program that compiles the window's sources in links this class without a second copy of the
// window's meta-object.
#include "moc_DebugForm.cpp"
