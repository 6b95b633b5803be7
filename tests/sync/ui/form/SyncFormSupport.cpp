/*
 * Runs the synchronisation window against throwaway files, so that a test decides what each
 * storage, device and dialog does. SetUp swaps the application's global paths, switch and
 * factories for test ones, and the window then draws its storages and device handlers from these.
 * Storages read their rows from SQLite files and may be held by a gate in the worker, while
 * ServeUntil keeps the main thread's event loop running so that results can arrive. TearDown frees
 * the window first and only then puts the globals back, because the window depends on them.
 */
#include "SyncFormSupport.h"

#include "sync/core/AsyncTask.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncTreeData.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTreeView>
#include <QUuid>

#include <thread>

namespace synctest {

// The name is assigned in the body because FDisplayName is an inherited member, which an
// initialiser list cannot set.
TFormStorage::TFormStorage(
    const QString &Path, TSyncSide Side, TSyncStorageType Type, const QString &Name)
    : TTestStorage(Path, Side, Type)
{
    FDisplayName = Name;
}

// A test copies the shared flag beforehand, so it can still read it after the storage itself has
// been freed.
TFormStorage::~TFormStorage()
{
    *Gone = true;
}

// Counts the call, then loads through the base class or, with NestAnyType, through its own reader.
// FailLoad changes just the returned state: the rows have been read by then.
TSyncLoadState TFormStorage::LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent)
{
    ++Loads;
    if (!NestAnyType) {
        const TSyncLoadState state = TTestStorage::LoadMeta(AllowLoadOnDemand, Parent);
        return FailLoad ? lsFailed : state;
    }
    // Rows under any earlier row of the file, whatever its type.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FPath);
    // Stays lsFailed when the file cannot be opened. The inner block ends the query's life before
    // the connection is removed below.
    TSyncLoadState state = lsFailed;
    {
        db.setDatabaseName(FPath);
        QHash<QUuid, TSyncMetaItem *> items;
        if (db.open()) {
            QSqlQuery query(
                QStringLiteral("SELECT guid, parent, type, sort, name FROM Meta ORDER BY rowid"),
                db);
            int count = 0;
            while (query.next()) {
                const QUuid guid(query.value(0).toString());
                // An unknown or empty parent GUID falls back to Parent, which puts the row at the
                // top. Rows are read in rowid order, so a parent must be written to the file
                // before its children.
                TSyncMetaItem *parent = items.value(QUuid(query.value(1).toString()), Parent);
                // The edit columns are not read in this mode: each row gets the same 45000 twice,
                // so two files cannot differ there.
                items.insert(guid,
                    TSyncMetaItem::CreateItem(parent, query.value(2).toInt(), ++count,
                        query.value(3).toInt(), 45000, 45000, guid, query.value(4).toString()));
            }
            state = lsLoaded;
        }
        db.close();
    }
    // Qt wants no handle left on a connection when it is removed by name, so the local one is
    // emptied first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(FPath);
    return FailLoad ? lsFailed : state;
}

// Called on the worker. It records the arrival under the lock and then sleeps. If Open came first,
// the condition already holds and the call passes straight through.
void TGate::Wait()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FEntered = true;
    FChanged.notify_all();
    // Waiting releases the mutex, which lets Open and WaitUntilEntered take it in the meantime.
    FChanged.wait(lock, [this] { return FOpen; });
}

// Nothing closes the gate again, so later calls of Wait do not block either.
void TGate::Open()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FOpen = true;
    FChanged.notify_all();
}

// Polls through ServeUntil instead of sleeping on the condition variable, because the main thread
// has to go on handling events. False means that no worker came within the time limit.
bool TGate::WaitUntilEntered()
{
    return ServeUntil([this] {
        std::lock_guard<std::mutex> lock(FMutex);
        return FEntered;
    });
}

// Notes what was asked for before answering, so a test can check the request even when an empty
// path makes the answer null, as for a device without the app.
std::shared_ptr<ISyncAppBundle> TFakeDevice::GetAppBundle(const QString &BundleID, int Option)
{
    AskedBundle = BundleID;
    AskedOption = Option;
    if (FBundlePath.isEmpty())
        return nullptr;
    return std::make_shared<TFakeBundle>(FBundlePath);
}

// A second activation is refused and leaves the first event in place and the count unchanged.
bool TFakeDeviceHandler::Activate(TSyncDeviceEvent Event)
{
    if (FActive)
        return false;
    FEvent = std::move(Event);
    FActive = true;
    ++Activations;
    return true;
}

void TFakeDeviceHandler::Deactivate(bool DropEventFirst)
{
    if (!FActive)
        return;
    // The event is moved out and the handler marked inactive before anything is reported, so a
    // callback already finds it stopped.
    TSyncDeviceEvent event = std::move(FEvent);
    FEvent = nullptr;
    FActive = false;
    // Stopping reports the devices still plugged as gone, unless the event went first.
    if (!DropEventFirst && event) {
        for (const std::shared_ptr<TFakeDevice> &device : Plugged) {
            *Events << SyncDeviceDisconnected;
            event(device, SyncDeviceDisconnected, 0);
        }
    }
    Plugged.clear();
}

namespace {

// Delivers the event on the caller's thread or on a short-lived one. The thread is joined before
// returning, which keeps the captured references valid. Work that the callback posts to the main
// thread still has to be served afterwards.
void report(const TSyncDeviceEvent &Event, const std::shared_ptr<TFakeDevice> &Device, int State,
    bool OtherThread)
{
    if (!Event)
        return;
    if (!OtherThread) {
        Event(Device, State, 7);
        return;
    }
    std::thread scan([&] { Event(Device, State, 7); });
    scan.join();
}

} // namespace

// The device is listed and the event recorded before the report, and this happens even when the
// handler is inactive and nobody is told.
void TFakeDeviceHandler::Plug(const std::shared_ptr<TFakeDevice> &Device, bool OtherThread)
{
    Plugged << Device;
    *Events << SyncDeviceConnected;
    report(FEvent, Device, SyncDeviceConnected, OtherThread);
}

void TFakeDeviceHandler::Unplug(const std::shared_ptr<TFakeDevice> &Device, bool OtherThread)
{
    Plugged.removeAll(Device);
    *Events << SyncDeviceDisconnected;
    report(FEvent, Device, SyncDeviceDisconnected, OtherThread);
}

// LocalPath and OnCreated are read at this moment, so a test must set them before the window asks
// for its local side. OnCreated gets a borrowed pointer; the caller receives the ownership.
std::unique_ptr<TSyncStorage> TFormSwitch::CreateLocalStorage()
{
    auto storage = std::make_unique<TFormStorage>(
        LocalPath, syncSideLocal, syncLocal, QStringLiteral("Lokal"));
    if (OnCreated)
        OnCreated(storage.get());
    return storage;
}

std::unique_ptr<TSyncStorage> TFormSwitch::CreateStorage(
    TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO)
{
    // Stays empty without a hard-disk handler. IO serves for the path and the name only and is
    // destroyed on return, since the storage opens the file itself.
    QString path;
    if (auto *hdd = dynamic_cast<TSyncHddIOHandler *>(IO.get()))
        path = hdd->OriginalPath();
    auto storage = std::make_unique<TFormStorage>(
        path, syncSideOther, StorageType, IO ? IO->DisplayText() : QString());
    if (OnCreated)
        OnCreated(storage.get());
    return storage;
}

bool ServeUntil(const std::function<bool()> &Condition)
{
    return QTest::qWaitFor(Condition, 20000);
}

void FormTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    RegisterTestTypes();
    // The old values are kept before the first global is overwritten, so that TearDown can restore
    // them.
    FOldSwitch = TAppContext::SynContext;
    FOldType = TSyncAppData::DataType();
    FOldData = TAppContext::DataPath;
    FOldTemp = TAppContext::TempPath;
    QDir(FDir.path()).mkpath(QStringLiteral("data"));
    QDir(FDir.path()).mkpath(QStringLiteral("temp"));
    TAppContext::DataPath = FDir.filePath(QStringLiteral("data"));
    TAppContext::TempPath = TempPath();
    TAppContext::AppDataType = syncPellixData;
    TSyncAppData::SetDataType(syncPellixData);
    TAppContext::SynContext = &FSwitch;
    SetLanguage(SyncLanguageGerman);
    // Gives the folder "Ordner" with Liste1 to Liste3, the rows that the tests expect from the
    // local side alone.
    FSwitch.LocalPath = MetaFile(QStringLiteral("Local.db3"), Rows(3, QStringLiteral("Liste")));
    Dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    Dialogs->SetDefaultAnswer(platform::dialogs::TDialogResult::Cancel);
    platform::dialogs::SetDialogService(Dialogs);
    SetSyncDeviceHandlerFactory(
        [this](TSyncDeviceKind Kind) -> std::unique_ptr<ISyncDeviceHandler> {
            // Thrown before a handler exists, so the Apple pointer stays null.
            if (Kind == TSyncDeviceKind::Apple && AppleRaises)
                throw ESyncException(QStringLiteral("kein Gerätedienst"));
            // The window owns the handler and the test keeps a raw pointer, valid until the window
            // is freed. The event list is shared and outlives both.
            auto handler = std::make_unique<TFakeDeviceHandler>(Kind);
            (Kind == TSyncDeviceKind::Apple ? Apple : Droid) = handler.get();
            handler->Events = Kind == TSyncDeviceKind::Apple ? AppleEvents : DroidEvents;
            return handler;
        });
    SetSyncBundleStorageFactory(
        [](TSyncDeviceKind Kind, const std::shared_ptr<ISyncAppBundle> &Bundle) {
            auto *bundle = static_cast<TFakeBundle *>(Bundle.get());
            // The name comes from the file's base name: "Phone/AppData.db3" becomes "Gerät
            // AppData".
            return std::make_unique<TFormStorage>(bundle->FPath, syncSideOther,
                Kind == TSyncDeviceKind::Apple ? syncUSBApple : syncUSBDroid,
                QStringLiteral("Gerät ") + QFileInfo(bundle->FPath).baseName());
        });
}

void FormTest::TearDown()
{
    // The window goes first because it still uses the switch, the handlers and the dialog service
    // released below. The two handler pointers would dangle after this.
    Form.reset();
    Apple = Droid = nullptr;
    // Calls still queued to the freed window are dropped with it; loads still running end.
    WaitForAsyncTasks();
    QCoreApplication::processEvents();
    SetSyncDeviceHandlerFactory(nullptr);
    SetSyncBundleStorageFactory(nullptr);
    SetSyncStoreEditionCheck(nullptr);
    platform::dialogs::SetDialogService(nullptr);
    TAppContext::SynContext = FOldSwitch;
    TSyncAppData::SetDataType(FOldType);
    TAppContext::AppDataType = FOldType;
    TAppContext::DataPath = FOldData;
    TAppContext::TempPath = FOldTemp;
}

// Numbers run on from FirstSort: Rows(2, "Liste", 5) gives the folder, Liste6 and Liste7, with
// GUIDs ending in 106 and 107. Equal numbers in two files mean equal GUIDs. Count plus FirstSort
// must stay below 100, as the GUID has room for two digits.
QList<TMetaRow> FormTest::Rows(int Count, const QString &Name, int FirstSort)
{
    QList<TMetaRow> rows;
    TMetaRow folder;
    folder.guid = QUuid(QStringLiteral("{6a1f0000-0000-4000-8000-000000000001}"));
    folder.type = 500;
    folder.name = QStringLiteral("Ordner");
    rows << folder;
    for (int i = 1; i <= Count; ++i) {
        TMetaRow row;
        row.guid = QUuid(QStringLiteral("{6a1f0000-0000-4000-8000-0000000001%1}")
                             .arg(i + FirstSort, 2, 10, QLatin1Char('0')));
        row.parent = folder.guid;
        row.type = 501;
        row.sort = i + FirstSort;
        row.myEdit = 45000 + i;
        row.pcEdit = 45000 + i;
        row.name = Name + QString::number(i + FirstSort);
        rows << row;
    }
    return rows;
}

QString FormTest::MetaFile(const QString &Name, const QList<TMetaRow> &Rows)
{
    const QString path = FDir.filePath(Name);
    // Name may contain a subfolder, as in "Phone/AppData.db3", which has to exist before the file
    // is written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteMetaFile(path, Rows);
    return path;
}

// A test that wants a second window resets Form first; otherwise the old one would live until the
// new one is built.
void FormTest::MakeForm()
{
    Form = std::make_unique<TSyncForm>();
}

// True at once when nothing is loading, so call it after the load has been started. It says
// nothing about whether the load succeeded.
bool FormTest::WaitLoaded()
{
    return ServeUntil([this] { return !Form->Storages().IsLoadingStorage(); });
}

void FormTest::ShowAndLoad()
{
    if (!Form)
        MakeForm();
    Form->show();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(Form->Storages().IsLocalStorageReady(false));
}

std::shared_ptr<TFormStorage> FormTest::AddOther(
    const QString &Name, TSyncStorageType Type, const QList<TMetaRow> &Rows)
{
    auto storage = std::make_shared<TFormStorage>(
        MetaFile(Name + QStringLiteral(".db3"), Rows), syncSideOther, Type, Name);
    Form->Storages().AddStorage(storage, false);
    return storage;
}

void FormTest::Choose(TSyncStorage *Storage)
{
    Form->Storages().ApplyOtherStorage(Storage);
    ASSERT_TRUE(WaitLoaded());
}

namespace {

// Depth first, a parent before its children, each as its text and numeric status, such as
// "Liste1:0".
void collectRows(const TSyncTreeData *Row, QStringList &Out)
{
    for (int i = 0; i < Row->ItemCount(); ++i) {
        const TSyncTreeData *child = Row->Items(i);
        Out << QStringLiteral("%1:%2").arg(child->DisplayText()).arg(int(child->ItmStatus()));
        collectRows(child, Out);
    }
}

} // namespace

QStringList FormTest::TreeRows() const
{
    QStringList rows;
    if (TSyncTreeRoot *root = Form->Storages().CurrentTreeRoot())
        collectRows(root, rows);
    return rows;
}

namespace {

// A hidden row is skipped together with its children. Collapsed branches are still walked, so
// expansion does not affect the result.
void collectShown(const QTreeView *View, const QModelIndex &Parent, QStringList &Out)
{
    const QAbstractItemModel *model = View->model();
    for (int row = 0; row < model->rowCount(Parent); ++row) {
        if (View->isRowHidden(row, Parent))
            continue;
        const QModelIndex index = model->index(row, 0, Parent);
        Out << index.data().toString();
        collectShown(View, index, Out);
    }
}

} // namespace

QStringList FormTest::ShownRows() const
{
    QStringList rows;
    collectShown(Form->cxTreeList1(), QModelIndex(), rows);
    return rows;
}

// Turns the breaks back into carriage returns, so the result compares directly with the program's
// own texts.
QString FormTest::Message() const
{
    // Shown with line breaks where the text has carriage returns.
    return Form->Label4()->text().replace(QLatin1Char('\n'), QLatin1Char('\r'));
}

} // namespace synctest
