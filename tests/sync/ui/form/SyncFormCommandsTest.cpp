// The commands of the synchronisation window's data tab on real storages: selecting and
// unselecting rows, the selection menu, the find lists, the information window, the help,
// reloading either side, marking deletions and the question before a run that deletes, and
// the tree's status refreshed under the lock when the simple view or the sort mode changes.

#include "SyncFormSupport.h"

#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonBackstage.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/ui/SyncFindPage.h"
#include "sync/ui/SyncInfoForm.h"
#include "sync/ui/SyncInfoInstance.h"
#include "sync/ui/SyncInlineHelp.h"
#include "sync/ui/SyncTreeLock.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

using namespace synchronisation;
using namespace synctest;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;
using platform::widgets::RibbonItem;

namespace {

TSyncTreeData *rowNamed(TSyncTreeData *Row, const QString &Name)
{
    for (int i = 0; Row && i < Row->ItemCount(); ++i) {
        if (Row->Items(i)->DisplayText() == Name)
            return Row->Items(i);
        if (TSyncTreeData *found = rowNamed(Row->Items(i), Name))
            return found;
    }
    return nullptr;
}

// The names of the rows below Row selected towards either side.
QStringList selected(TSyncTreeData *Row)
{
    QStringList out;
    for (int i = 0; Row && i < Row->ItemCount(); ++i) {
        TSyncTreeData *child = Row->Items(i);
        if (child->IsSelected())
            out << child->DisplayText();
        out << selected(child);
    }
    return out;
}

void collect(const QAbstractItemModel *Model, const QModelIndex &Parent, QStringList &Out)
{
    for (int row = 0; row < Model->rowCount(Parent); ++row) {
        const QModelIndex index = Model->index(row, 0, Parent);
        Out << index.data().toString();
        collect(Model, index, Out);
    }
}

void registerType(int Type)
{
    TDataInfoValues v = TDataInfoValues::Create(Type, 1, 0);
    v.LocalDatabase = new TDatabaseInfo(QStringLiteral("L%1").arg(Type), false);
    v.OtherDatabase = new TDatabaseInfo(QStringLiteral("O%1").arg(Type), false);
    v.DataTypeName = QStringLiteral("Typ%1").arg(Type);
    v.IsSelectable = true;
    v.IsStatusable = true;
    v.NeedGuID = true;
    v.ButtonVisibility = svShow;
    v.StatusVisibility = svShow;
    TDataInfo::Add(v);
}

class FormCommandsTest : public FormTest
{
protected:
    RibbonItem *named(const char *Name) const
    {
        return Form->findChild<RibbonItem *>(QString::fromLatin1(Name));
    }
    void click(const char *Name) const
    {
        RibbonItem *item = named(Name);
        ASSERT_TRUE(item) << Name;
        emit item->Click(item);
    }
    bool idle() const
    {
        return ServeUntil([this] {
            return !synchronisation::IsTreeLocked(false) && !Form->Storages().IsLoadingStorage();
        });
    }
    TSyncTreeRoot *root() const { return Form->Storages().CurrentTreeRoot(); }
    void select(const QString &Name)
    {
        TSyncTreeData *row = rowNamed(root(), Name);
        ASSERT_TRUE(row && row->Node()) << Name.toStdString();
        SetSelectedTreeData(row->Node());
    }
    // A network device whose rows are those of the host but the ones named deleted there.
    std::shared_ptr<TFormStorage> tabletWithDeleted(const QStringList &Deleted)
    {
        QList<TMetaRow> rows = Rows(3, QStringLiteral("Liste"));
        for (TMetaRow &row : rows)
            if (Deleted.contains(row.name))
                row.state = 1;
        auto tablet = AddOther(QStringLiteral("Tablet"), syncNetwork, rows);
        Choose(tablet.get());
        return tablet;
    }
};

} // namespace

// "Automatisch auswählen" for all starts at the tree root's first row of the product's
// top-level type (projects of the checklists, books of the diary) and selects nothing else;
// the row commands select and unselect from the chosen row; everything is refused while the
// tree is locked.
TEST_F(FormCommandsTest, SelectAndUnselectFromTheProductsTopRowOrTheChosenRow)
{
    TDataInfo::Initialise();
    RegisterTestTypes();
    registerType(1000);
    registerType(20102);
    const auto uuid = [](int n) {
        return QUuid(
            QStringLiteral("{7c3a0000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
    };
    QList<TMetaRow> rows;
    const auto add = [&](int n, int parent, int type, const QString &name) {
        TMetaRow row;
        row.guid = uuid(n);
        row.parent = parent ? uuid(parent) : QUuid();
        row.type = type;
        row.sort = n;
        row.myEdit = row.pcEdit = 45000 + n;
        row.name = name;
        rows << row;
    };
    // A test folder type on top (the diary registers 1000 as its own list, never selectable).
    add(1, 0, 500, QStringLiteral("Buch"));
    add(2, 1, 501, QStringLiteral("Eintrag B"));
    add(3, 0, 20102, QStringLiteral("Projekt A"));
    add(4, 3, 501, QStringLiteral("Eintrag A"));
    add(5, 0, 20102, QStringLiteral("Projekt C"));
    add(6, 5, 501, QStringLiteral("Eintrag C"));
    FSwitch.LocalPath = MetaFile(QStringLiteral("Top.db3"), rows);
    FSwitch.OnCreated = [](TFormStorage *Storage) { Storage->NestAnyType = true; };
    const std::int32_t oldRoot = TAppContext::SelectRootTypeID;
    ShowAndLoad();
    // The device has none of the rows: each is to go there.
    auto tablet = std::make_shared<TFormStorage>(MetaFile(QStringLiteral("Empty.db3"), {}),
        syncSideOther, syncNetwork, QStringLiteral("Tablet"));
    tablet->NestAnyType = true;
    Form->Storages().AddStorage(tablet, false);
    Choose(tablet.get());
    ASSERT_TRUE(Form->Storages().IsOtherStorageReady(false));
    struct Case
    {
        std::int32_t top;
        QStringList all;
    };
    for (const Case &c :
        { Case { 20102, { QStringLiteral("Projekt A"), QStringLiteral("Eintrag A") } },
            Case { 500, { QStringLiteral("Buch"), QStringLiteral("Eintrag B") } } }) {
        SCOPED_TRACE(c.top);
        TAppContext::SelectRootTypeID = c.top;
        click("btnSelAll");
        ASSERT_TRUE(idle());
        EXPECT_EQ(selected(root()), c.all);
        EXPECT_TRUE(rowNamed(root(), c.all[0])->IsOrHasToOtherSelected());
        EXPECT_FALSE(root()->IsOrHasToLocalSelected());
        click("btnUnselAll");
        ASSERT_TRUE(idle());
        EXPECT_EQ(selected(root()), QStringList());
    }
    TAppContext::SelectRootTypeID = oldRoot;

    select(QStringLiteral("Projekt C"));
    click("btnSelSub");
    ASSERT_TRUE(idle());
    EXPECT_EQ(selected(root()),
        (QStringList { QStringLiteral("Projekt C"), QStringLiteral("Eintrag C") }));
    // From a row below: only that row loses its selection.
    select(QStringLiteral("Eintrag C"));
    click("btnUnselSub");
    ASSERT_TRUE(idle());
    EXPECT_FALSE(rowNamed(root(), QStringLiteral("Eintrag C"))->IsSelected());
    select(QStringLiteral("Projekt C"));
    click("btnUnselSub");
    ASSERT_TRUE(idle());
    EXPECT_EQ(selected(root()), QStringList());

    // While the tree is locked the row commands only beep.
    const int beeps = Dialogs->BeepCount();
    select(QStringLiteral("Projekt A"));
    Form->BeginTreeUpdate();
    click("btnSelSub");
    Form->EndTreeUpdate();
    ASSERT_TRUE(idle());
    EXPECT_EQ(Dialogs->BeepCount(), beeps + 1);
    EXPECT_EQ(selected(root()), QStringList());
}

// The selection menu: the row-direction and book items always hidden, the items for all and
// the find lists usable only while the external side is ready and nothing holds the tree.
TEST_F(FormCommandsTest, SelectionMenuByTheStateOfTheSides)
{
    ShowAndLoad();
    const char *const toggled[] = { "btnFindKonflikte", "btnFindDeleted", "sepFind", "sepSelAll",
        "btnSelAll", "btnUnselAll" };
    const char *const hidden[]
        = { "sepSelBt", "btnSelBt", "btnUnselBt", "sepSelSub", "btnSelToLocal", "btnSelToOther" };
    const auto expectMenu = [&](bool Usable) {
        Form->btnSelectPopup();
        for (const char *name : toggled)
            EXPECT_EQ(named(name)->Enabled(), Usable) << name;
        for (const char *name : hidden)
            EXPECT_FALSE(named(name)->Visible()) << name;
        // The row items keep their state.
        EXPECT_TRUE(named("btnSelSub")->Enabled());
        EXPECT_TRUE(named("btnUnselSub")->Enabled());
    };
    {
        SCOPED_TRACE("no external side");
        expectMenu(false);
    }
    auto tablet = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(2, QStringLiteral("Liste")));
    Choose(tablet.get());
    {
        SCOPED_TRACE("both sides loaded");
        expectMenu(true);
    }
    {
        SCOPED_TRACE("tree locked");
        Form->BeginTreeUpdate();
        expectMenu(false);
        Form->EndTreeUpdate();
        // Testing the lock does not beep.
        EXPECT_EQ(Dialogs->BeepCount(), 0);
    }
    {
        // A connection problem leaves the side usable for reloading, not for selecting.
        SCOPED_TRACE("external side not ready");
        tablet->SetInit(syncInitConnectionProblem);
        expectMenu(false);
        tablet->SetInit(syncInitOK);
        expectMenu(true);
    }
    {
        SCOPED_TRACE("a storage loads");
        TGate gate;
        tablet->FailAfterLoad = [&gate] { gate.Wait(); };
        Form->btnUpdOtherClick();
        ASSERT_TRUE(gate.WaitUntilEntered());
        expectMenu(false);
        gate.Open();
        ASSERT_TRUE(idle());
        tablet->FailAfterLoad = nullptr;
        expectMenu(true);
    }
}

// Each find item lists its kind of rows below the tree root and shows the list without the
// data tab; a kind with nothing to list says so and the data tree stays.
TEST_F(FormCommandsTest, FindItemsListTheirKindOfRows)
{
    ShowAndLoad();
    auto tablet = tabletWithDeleted({ QStringLiteral("Liste2") });
    struct Case
    {
        const char *item;
        QString header;
        QString nothing;
    };
    const Case cases[] = {
        { "btnFindKonflikte", QString(),
            QStringLiteral("Es wurden keine Datensätze mit Konflikten gefunden.") },
        { "btnFindUnsupported", QString(),
            QStringLiteral(
                "Es wurden keine Datensatz mit dem Status \"nicht unterstützt\" gefunden.") },
        { "btnFindOtherDeleted", QStringLiteral("Extern gelöschte Datensätze"), QString() },
        { "btnFindDeleted", QStringLiteral("Anscheinend lokal gelöschte Datensätze"), QString() },
    };
    // The page's list is made with the first search.
    EXPECT_EQ(Form->FindPage(), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(Form->VisibleContent(), vcData);
        Dialogs->ClearCalls();
        click(c.item);
        if (!c.nothing.isEmpty()) {
            ASSERT_EQ(Dialogs->Calls().size(), 1);
            EXPECT_EQ(Dialogs->Calls()[0].text, c.nothing);
            EXPECT_EQ(Form->VisibleContent(), vcData);
            EXPECT_EQ(Form->MainPages()->currentWidget(), Form->bookPage());
            continue;
        }
        EXPECT_TRUE(Dialogs->Calls().isEmpty());
        EXPECT_EQ(Form->VisibleContent(), vcFind);
        EXPECT_EQ(Form->MainPages()->currentWidget(), Form->findPage());
        EXPECT_FALSE(Form->bookTab()->TabVisible());
        EXPECT_EQ(Form->SyncRibbonMenu()->ActiveTab(), nullptr);
        EXPECT_TRUE(Form->FindPage()->PanelFindHeader->text().startsWith(c.header))
            << Form->FindPage()->PanelFindHeader->text().toStdString();
        QStringList found;
        collect(Form->FindPage()->SyncFindTree->model(), {}, found);
        EXPECT_TRUE(found.contains(QStringLiteral("Liste2"))) << found.join(u',').toStdString();
        EXPECT_FALSE(found.contains(QStringLiteral("Liste1")));
        // The page's own button leads back to the tree.
        Form->FindPage()->ButtonFindOK->click();
        EXPECT_EQ(Form->VisibleContent(), vcData);
    }
}

// The information item shows the window for the selected row; the help button opens the
// help on its general topic.
TEST_F(FormCommandsTest, InformationWindowForTheSelectedRowAndHelpOnItsTopic)
{
    ShowAndLoad();
    auto tablet = tabletWithDeleted({});
    CreateSyncInfoForm(Form.get());
    ASSERT_NE(SyncInfoForm(), nullptr);
    QString caption;
    // Without a selected row nothing shows.
    ClearSelectedTreeData();
    click("btnInfoToggle");
    EXPECT_FALSE(SyncInfoForm()->isVisible());
    select(QStringLiteral("Liste3"));
    QTimer::singleShot(0, Form.get(), [&] {
        if (SyncInfoForm()->isVisible()) {
            caption = SyncInfoForm()->InfoText->text();
            SyncInfoForm()->reject();
        }
    });
    click("btnInfoToggle");
    EXPECT_EQ(caption, DisplayText(rowNamed(root(), QStringLiteral("Liste3"))->GetText()));
    EXPECT_NE(caption, QStringLiteral("-\n-"));
    FreeSyncInfoForm();

    auto *help = new TSyncInlineHelp(Form.get());
    Form->SetInlineHelp(help);
    ASSERT_TRUE(Form->btnHelp());
    emit Form->btnHelp()->Click(Form->btnHelp());
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->HelpTabs->currentWidget()->objectName(), QStringLiteral("HelpTabAllgemein"));
}

// Reloading a side: only while it is ready in the loose sense, never while the tree is
// locked (with a beep).
TEST_F(FormCommandsTest, ReloadEitherSideUnlessTheTreeIsLocked)
{
    ShowAndLoad();
    auto tablet = tabletWithDeleted({});
    auto *local = static_cast<TFormStorage *>(Form->Storages().CurrentLocalStorage());
    struct Case
    {
        const char *item;
        TFormStorage *storage;
    };
    for (const Case &c : { Case { "btnUpdLocal", local }, Case { "btnUpdOther", tablet.get() } }) {
        SCOPED_TRACE(c.item);
        const int loads = c.storage->Loads;
        click(c.item);
        ASSERT_TRUE(idle());
        EXPECT_EQ(c.storage->Loads, loads + 1);
        EXPECT_EQ(TreeRows().size(), 4);

        const int beeps = Dialogs->BeepCount();
        Form->BeginTreeUpdate();
        click(c.item);
        Form->EndTreeUpdate();
        ASSERT_TRUE(idle());
        EXPECT_EQ(Dialogs->BeepCount(), beeps + 1);
        EXPECT_EQ(c.storage->Loads, loads + 1);

        // A side in a blocking state is not reloaded.
        c.storage->SetInit(syncInitOpenTasks);
        click(c.item);
        ASSERT_TRUE(idle());
        EXPECT_EQ(c.storage->Loads, loads + 1);
        c.storage->SetInit(syncInitOK);
    }
}

// Marking a row for deletion on the external side, and the question a run with deletions
// asks first: "Nein" starts nothing and keeps the marks.
TEST_F(FormCommandsTest, DeletionMarksAskBeforeTheRun)
{
    ShowAndLoad();
    auto tablet = tabletWithDeleted({});
    select(QStringLiteral("Liste2"));
    // While the tree is locked the mark is refused with a beep.
    Form->BeginTreeUpdate();
    click("btnDelItm");
    Form->EndTreeUpdate();
    EXPECT_EQ(Dialogs->BeepCount(), 1);
    EXPECT_FALSE(root()->IsOrHasDeleteOtherSelects());
    click("btnDelItm");
    ASSERT_TRUE(idle());
    EXPECT_TRUE(rowNamed(root(), QStringLiteral("Liste2"))->IsOrHasDeleteOtherSelects());
    EXPECT_FALSE(rowNamed(root(), QStringLiteral("Liste1"))->IsOrHasDeleteOtherSelects());
    EXPECT_FALSE(root()->IsOrHasDeleteLocalSelects());

    Dialogs->ClearCalls();
    Dialogs->AddAnswer(TDialogResult::No);
    Form->btnStartSyncClick();
    const QList<TDialogCall> calls = Dialogs->Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].operation, TDialogCall::Ask);
    EXPECT_EQ(calls[0].caption, QStringLiteral("Externe Daten löschen..."));
    EXPECT_EQ(calls[0].text,
        QStringLiteral("Es wurden Daten zum Löschen ausgewählt.\r\rSind Sie sicher, dass Sie mit "
                       "der Synchronisation fortfahren wollen?"));
    EXPECT_EQ(calls[0].kind, platform::dialogs::TMessageKind::Question);
    EXPECT_EQ(calls[0].defaultButton, TDialogResult::No);
    EXPECT_EQ(Form->VisibleContent(), vcData);
    EXPECT_FALSE(synchronisation::IsTreeLocked(false));
    EXPECT_TRUE(rowNamed(root(), QStringLiteral("Liste2"))->IsOrHasDeleteOtherSelects());

    // "Ja" goes on to the run's own checks: here the run page.
    Dialogs->ClearCalls();
    Dialogs->AddAnswer(TDialogResult::Yes);
    Form->btnStartSyncClick();
    ASSERT_GE(Dialogs->Calls().size(), 1);
    EXPECT_EQ(Dialogs->Calls()[0].caption, QStringLiteral("Externe Daten löschen..."));
    EXPECT_EQ(Form->VisibleContent(), vcSync);
    ASSERT_TRUE(ServeUntil([this] { return Form->ButtonSync()->text() == QStringLiteral("OK"); }));
    Form->ButtonSync()->click();
    EXPECT_TRUE(idle());
}

// Switching the simple view or the sort mode refreshes the tree's status with the view
// detached under the tree lock, which is free again afterwards; before the first show's
// options are read nothing is refreshed.
TEST_F(FormCommandsTest, SimpleViewAndSortModeRefreshTheStatusUnderTheLock)
{
    MakeForm();
    int resets = 0;
    // The connections end with this test's locals, not with the window: its teardown resets
    // the model after they are gone.
    QObject scope;
    const auto watch = [&] {
        QObject::connect(
            Form->cxTreeList1()->model(), &QAbstractItemModel::modelAboutToBeReset, &scope, [&] {
                ++resets;
                EXPECT_TRUE(synchronisation::IsTreeLocked(false));
            });
    };
    watch();
    // Before the first show a change writes and refreshes nothing; the box stays off.
    Form->EasyView()->setChecked(false);
    EXPECT_EQ(resets, 0);
    ShowAndLoad();
    auto tablet = tabletWithDeleted({});
    QCheckBox *easy = Form->EasyView();
    struct Case
    {
        const char *what;
        std::function<void()> change;
        std::function<bool()> applied;
    };
    const Case cases[] = {
        { "simple view on", [&] { easy->setChecked(true); },
            [] { return !TSyncTreeData::DetailView(); } },
        { "simple view off", [&] { easy->setChecked(false); },
            [] { return TSyncTreeData::DetailView(); } },
        { "sort by date", [&] { Form->AutoSort()->setCurrentIndex(2); },
            [] { return TSyncTreeData::ReportSortMode() == 2; } },
        { "no sorting", [&] { Form->AutoSort()->setCurrentIndex(0); },
            [] { return TSyncTreeData::ReportSortMode() == 0; } },
    };
    const QStringList rows = TreeRows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resets = 0;
        c.change();
        EXPECT_EQ(resets, 1);
        EXPECT_TRUE(c.applied());
        EXPECT_FALSE(synchronisation::IsTreeLocked(false));
        EXPECT_EQ(TreeRows(), rows);
        EXPECT_FALSE(ShownRows().isEmpty());
    }
}
