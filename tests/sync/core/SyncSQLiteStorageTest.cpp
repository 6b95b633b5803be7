/*
 * Tests the way of an app database from a backup folder or device into a local working copy and
 * back. Load copies the file into the temporary folder, InitiateSync opens that copy for a run,
 * and FinaliseSync closes it and uploads it unless the run failed. The test classes wrap the real
 * folder handler and the real storage, so that single steps can be refused or recorded while files
 * really move. Results are read from the files with plain sqlite3 and not through the storage
 * under test. Temporary path, network, log sink and language are process-wide and set up by the
 * fixture.
 */
#include "sync/core/SyncSQLiteStorage.h"

#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace synchronisation;

namespace {

// Only the beginning of the message, so it is compared with startsWith.
const QString ChangedText
    = QStringLiteral("Die Datenbank des Gerätes wurde nach dem Lesen des Inhaltsverzeichnisses");

// An app database as the app writes it: DatabaseMeta with its version and one data table.
void makeAppDatabase(const QString &Path, int Version, const QString &Note)
{
    // The ASSERTs in this helper end only the helper, not the calling test, and they need a
    // function that returns void.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    // An old file must go first, or CREATE TABLE would fail on the tables it already has.
    QFile::remove(Path);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(Path.toUtf8().constData(), &db), SQLITE_OK);
    // The note is pasted between single quotes, so it must not contain one itself. AddNote below
    // binds its text and has no such limit.
    const QByteArray sql = QStringLiteral("CREATE TABLE DatabaseMeta(name TEXT PRIMARY KEY, value);"
                                          "INSERT INTO DatabaseMeta VALUES('version', %1);"
                                          "CREATE TABLE Notes(txt TEXT);"
                                          "INSERT INTO Notes VALUES('%2');")
                               .arg(Version)
                               .arg(Note)
                               .toUtf8();
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The notes of an app database file, read straight with sqlite3.
QStringList notesOf(const QString &Path)
{
    // The marker keeps a missing file apart from a database without notes, which gives an empty
    // list.
    if (!QFileInfo(Path).isFile())
        return { QStringLiteral("<missing>") };
    sqlite3 *db = nullptr;
    QStringList notes;
    // Opened read-only, so that looking at a file can neither create nor change it.
    if (sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT txt FROM Notes ORDER BY rowid", -1, &st, nullptr)
            == SQLITE_OK) {
            // The text pointer is valid only until the next step, so each value is copied into a
            // QString at once.
            while (sqlite3_step(st) == SQLITE_ROW)
                notes << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
    }
    // Also reached when the open failed: sqlite3 usually hands out a handle even then, and closing
    // a null one does nothing.
    sqlite3_close(db);
    return notes;
}

void setChangeTime(const QString &Path, const QDateTime &Time)
{
    QFile file(Path);
    // The time can only be set on an open file. ReadWrite without Truncate leaves the content as
    // it is.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(Time, QFileDevice::FileModificationTime));
}

// A device reached over the network or USB, stood in for by a folder: the storage must treat
// it as a device (listed working copy, no backup path). Its answers can be refused one by one.
class FolderDevice : public TSyncStorageIOHandler
{
public:
    // DatabasePath is the full path of the app database. The real work goes to a folder handler
    // inside, while the ID, the text and the icon are this device's own, and the storage passes
    // them on.
    FolderDevice(const QString &DatabasePath, const QString &ID)
        : FFolder(DatabasePath, QStringLiteral("BackupFolder"))
    {
        FDisplayID = ID;
        FDisplayText = QStringLiteral("Device ") + ID;
        FIconIndex = 2;
    }
    // When unreachable it answers false and leaves Exists and LastEdit untouched. That is another
    // answer than "asked, and the file isn't there", and the storage turns the two into different
    // init states.
    bool GetInfo(const QString &Path, bool &Exists, platform::rtl::TDateTime &LastEdit) override
    {
        return !Unreachable && FFolder.GetInfo(Path, Exists, LastEdit);
    }
    std::int64_t GetFileSize(const QString &Path) override { return FFolder.GetFileSize(Path); }
    // Overriding one overload hides the base class's others of the same name, which is why GetFile
    // and PutFile are brought back with using below.
    bool GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream) override
    {
        return FFolder.GetFile(SrcPath, DesStream);
    }
    // A refusal is tested before the folder is called, so a refused step changes nothing on disk.
    // The same goes for renaming and removing.
    bool PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream) override
    {
        return !RefusePut && FFolder.PutFile(DesPath, SrcStream);
    }
    bool RenameFile(const QString &OldPath, const QString &NewPath) override
    {
        return !RefuseRename && FFolder.RenameFile(OldPath, NewPath);
    }
    bool RemoveFile(const QString &Path) override
    {
        return !RefuseRemove && FFolder.RemoveFile(Path);
    }
    bool ExistsFile(const QString &Path) override { return FFolder.ExistsFile(Path); }
    // Sets the state the handler reports before any file is asked for, such as an app that is too
    // old.
    void SetState(TSyncInitState State) { FInitialisationState = State; }
    // Makes the protected notice callable. It runs on the calling thread, so a test chooses the
    // reporting thread by where it calls this.
    void Disconnect() { DoDisconnected(); }
    using TSyncStorageIOHandler::GetFile;
    using TSyncStorageIOHandler::PutFile;

    bool Unreachable = false;
    bool RefusePut = false;
    bool RefuseRemove = false;
    bool RefuseRename = false;

private:
    TSyncHddIOHandler FFolder;
};

// The backup folder with its calls recorded, each with whether the app database stood there
// at the time.
class WatchedFolder : public TSyncHddIOHandler
{
public:
    using TSyncHddIOHandler::TSyncHddIOHandler;
    // The call is noted before it is carried out, so the entry tells the state of the folder the
    // step started from.
    bool PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream) override
    {
        note(QStringLiteral("put ") + DesPath);
        return TSyncHddIOHandler::PutFile(DesPath, SrcStream);
    }
    bool RenameFile(const QString &OldPath, const QString &NewPath) override
    {
        note(QStringLiteral("rename ") + OldPath + QLatin1Char(' ') + NewPath);
        return TSyncHddIOHandler::RenameFile(OldPath, NewPath);
    }
    bool ReplaceFile(const QString &OldPath, const QString &NewPath) override
    {
        // Noted before and after, as the step might take the app database away. A gap left by it
        // would show in the second entry.
        note(QStringLiteral("replace ") + OldPath + QLatin1Char(' ') + NewPath);
        const bool done = TSyncHddIOHandler::ReplaceFile(OldPath, NewPath);
        note(QStringLiteral("replaced"));
        return done;
    }
    bool RemoveFile(const QString &Path) override
    {
        note(QStringLiteral("remove ") + Path);
        const bool done = TSyncHddIOHandler::RemoveFile(Path);
        note(QStringLiteral("removed"));
        return done;
    }
    QStringList Calls;

private:
    // Adds a suffix when AppData.db3 is absent at this moment: a remove of it would be logged as
    // "remove AppData.db3" and then "removed (no AppData.db3)".
    void note(const QString &Call)
    {
        Calls << Call
                + (ExistsFile(QStringLiteral("AppData.db3")) ? QString()
                                                             : QStringLiteral(" (no AppData.db3)"));
    }
};

class TestDeviceContext : public TSyncOtherContext
{
public:
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
};

// An app storage whose meta tree is just a count of the notes it saw while the copy was open.
class TestAppStorage : public TSyncSQLiteStorage
{
public:
    TestAppStorage(std::unique_ptr<TSyncStorageIOHandler> IO, TSyncStorageType Type)
        : TSyncSQLiteStorage(std::move(IO), std::make_unique<TestDeviceContext>(), Type, false)
    {
    }
    bool SupportsDirectLoad(TSyncTreeData *) override { return true; }
    bool SupportsDirectSave(TSyncTreeData *) override { return true; }
    bool SupportsDelete(TSyncTreeData *) override { return false; }
    bool SupportsSave(TSyncTreeData *) override { return true; }
    bool SupportsSave(std::int32_t) override { return true; }
    TSyncLoadState LoadMeta(bool, TSyncMetaItem *) override
    {
        // Stays lsFailed unless the callback runs, which happens only once the copy has been made,
        // opened and accepted. The callback holds a reference to this local, so it has to run
        // before CopyDatabaseFromDevice returns.
        TSyncLoadState state = lsFailed;
        CopyDatabaseFromDevice([this, &state] {
            NotesSeen
                = DataContext()->Scalar(QStringLiteral("SELECT count(*) FROM Notes"), 0).toInt();
            state = lsLoaded;
        });
        return state;
    }
    void Initiate(TSyncTreeData *, TSyncMetaRefs *) override { }
    void Finalise(TSyncTreeData *, TSyncMetaRefs *) override { }
    void SaveEdit(TSyncFullData *, TSyncMetaRefs *) override { }
    void SaveNode(TSyncFullData *, TSyncMetaRefs *) override { }
    void LoadData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    void SaveData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    void DeleteData(std::int32_t, TSyncMetaRefs *) override { }
    QString GetDatabasePath() override { return DataContext()->FDatabasePath; }
    bool AcceptDatabase() override { return Accept; }

    // What the window's loading task does.
    TSyncLoadState Load()
    {
        // The three calls belong together in this order, and the closing one is also made after a
        // failed load, with the state that LoadMeta returned.
        InitiateLoadMeta();
        const TSyncLoadState state = LoadMeta(true, nullptr);
        FinaliseLoadMeta(state);
        return state;
    }
    void AddNote(const QString &Note)
    {
        // Needs the local copy open, that is a call between InitiateSync or InitiateDatabase and
        // the step that closes the copy again.
        DataContext()->FDatabase->Execute(QStringLiteral("INSERT INTO Notes VALUES(?1)"), { Note });
    }
    TSyncInitState State() const { return FInitState; }

    bool Accept = true;
    // Stays -1 as long as no load has reached the open copy, so a refused database differs from
    // one with 0 notes.
    int NotesSeen = -1;
};

class TestProcess : public TSyncProcess
{
public:
    bool IsCanceled() override { return Canceled; }
    // Records the request and stops nothing; the tests read the flag, the fatal mark and the
    // message afterwards.
    void Cancel(bool FatalError, const QString &FatalMsg) override
    {
        Canceled = true;
        FHadFatalError = FatalError;
        Message = FatalMsg;
    }
    // Sets the fatal mark without cancelling, so a test can show that this mark alone keeps
    // FinaliseSync from uploading.
    void MarkFatal() { FHadFatalError = true; }
    bool Canceled = false;
    QString Message;
};

// The network handler's side: its list of working copies, and an upload by request that
// stands in for the device (it stores the file in the folder and answers the new time).
class RecordingNetwork : public ISyncDatabaseNetwork
{
public:
    void InsertDatabasePath(const QString &Path) override { Copies << Path; }
    void RemoveDatabasePath(const QString &Path) override { Copies.removeAll(Path); }
    // Compared by address. With the default null no real handler matches, and uploads go through
    // the handler's own file steps.
    bool IsNetworkHandler(TSyncStorageIOHandler *Handler) override
    {
        return Handler == NetworkDevice;
    }
    // EditTime goes both ways: it brings in the time the storage knows for the device's file and
    // takes back the time of the newly stored one.
    bool UploadDatabase(TSyncStorageIOHandler *, const QString &FilePath,
        platform::rtl::TDateTime &EditTime) override
    {
        SentEditTime = EditTime;
        // QFile::copy doesn't overwrite an existing file, so the old one has to go first.
        QFile::remove(Target);
        if (!QFile::copy(FilePath, Target))
            return false;
        EditTime = platform::rtl::FromQDateTime(QFileInfo(Target).lastModified());
        return true;
    }
    QStringList Copies;
    TSyncStorageIOHandler *NetworkDevice = nullptr;
    QString Target;
    // Still 0 if no upload by request was made.
    platform::rtl::TDateTime SentEditTime = 0;
};

class LogLines : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return false; }
    void Log(TSyncLogLevel, const QString &, const QString &Text) override { Lines << Text; }
    void LogEx(
        TSyncLogLevel, const QString &Caption, const std::exception &, const QString &) override
    {
        Lines << Caption;
    }
    QStringList Lines;
};

} // namespace

class SyncSQLiteStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The expected messages in the tests below are the German ones.
        SetLanguage(SyncLanguageGerman);
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = root.filePath(QStringLiteral("Temp"));
        QDir().mkpath(TAppContext::TempPath);
        backup = root.filePath(QStringLiteral("Backup"));
        appData = backup + QStringLiteral("/AppData.db3");
        synData = backup + QStringLiteral("/SynData.db3");
        makeAppDatabase(appData, 3, QStringLiteral("first"));
        // Change detection works on file times. An hour in the past makes sure that a file written
        // during the test has another time, even where the file system stores times coarsely.
        setChangeTime(appData, QDateTime::currentDateTime().addSecs(-3600));
        SetSyncDatabaseNetwork(network);
        SetSyncLogSink(log);
    }
    void TearDown() override
    {
        // The tests hold their storages as locals, so these are already destroyed here and could
        // still use the sink, the network list and the temporary path while they released their
        // copies.
        SetSyncLogSink(nullptr);
        SetSyncDatabaseNetwork(nullptr);
        TAppContext::TempPath = oldTemp;
    }
    std::unique_ptr<TestAppStorage> backupStorage()
    {
        return std::make_unique<TestAppStorage>(
            std::make_unique<TSyncHddIOHandler>(appData, QStringLiteral("BackupFolder")),
            syncBackup);
    }
    std::unique_ptr<TestAppStorage> deviceStorage(FolderDevice *&Device, const QString &ID)
    {
        // The storage takes the handler over. Device is only a way to steer it and dangles as soon
        // as the storage is destroyed.
        auto io = std::make_unique<FolderDevice>(appData, ID);
        Device = io.get();
        return std::make_unique<TestAppStorage>(std::move(io), syncNetwork);
    }
    QStringList tempFiles() const { return QDir(TAppContext::TempPath).entryList(QDir::Files); }

    QTemporaryDir root;
    QString oldTemp;
    QString backup;
    QString appData;
    QString synData;
    std::shared_ptr<RecordingNetwork> network = std::make_shared<RecordingNetwork>();
    std::shared_ptr<LogLines> log = std::make_shared<LogLines>();
};

TEST_F(SyncSQLiteStorageTest, LoadsFromABackupFolderAndUploadsTheRunsChanges)
{
    auto storage = backupStorage();
    EXPECT_EQ(storage->DisplayName(), storage->IOHandler()->DisplayText());
    EXPECT_FALSE(storage->SupportsProjectnumbers());
    ASSERT_EQ(storage->Load(), lsLoaded);
    EXPECT_EQ(storage->NotesSeen, 1);
    EXPECT_EQ(storage->State(), syncInitOK);
    // The copy stays closed in the temporary folder; a backup folder's copy is not listed.
    const QString copy = storage->GetDatabasePath();
    EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(TAppContext::TempPath).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_FALSE(storage->IsLocalCopyOpen());
    EXPECT_TRUE(network->Copies.isEmpty());
    // Straight after a load the remembered change time equals that of the file, so no reload is
    // wanted.
    EXPECT_FALSE(storage->NeedMetaLoading());

    TestProcess process;
    // The load left the copy closed; the start of the run checks the device's file for changes and
    // opens the copy again.
    storage->InitiateSync(&process);
    EXPECT_TRUE(storage->IsLocalCopyOpen());
    storage->AddNote(QStringLiteral("from the run"));
    storage->FinaliseSync(&process);
    EXPECT_FALSE(storage->IsLocalCopyOpen());
    EXPECT_EQ(notesOf(appData),
        (QStringList { QStringLiteral("first"), QStringLiteral("from the run") }));
    // SynData.db3 is the name the upload writes under before it takes the app database's place, so
    // none may be left after a success.
    EXPECT_FALSE(QFileInfo::exists(synData));
    // The upload's own change time is known, so the tree needs no reload for it.
    EXPECT_FALSE(storage->NeedMetaLoading());

    // The app changes its database afterwards: reload asked, a run refuses to start and
    // uploads nothing.
    makeAppDatabase(appData, 3, QStringLiteral("app changed"));
    // A minute ahead, because the upload above has just written the file and a time of now could
    // come out equal to the remembered one.
    setChangeTime(appData, QDateTime::currentDateTime().addSecs(60));
    EXPECT_TRUE(storage->NeedMetaLoading());
    try {
        storage->InitiateSync(&process);
        ADD_FAILURE() << "a changed device database was accepted";
    } catch (const EFatalException &ex) {
        EXPECT_TRUE(ex.Message().startsWith(ChangedText)) << ex.what();
        EXPECT_TRUE(ex.FunktionName().endsWith(QStringLiteral(".InitiateDatabase(..)")));
    }
    // Closing a run that was refused at its start is allowed and must not upload: the app's newer
    // note would be overwritten by the older copy.
    storage->FinaliseSync(&process);
    EXPECT_EQ(notesOf(appData), QStringList { QStringLiteral("app changed") });

    // Destroying the storage deletes its copy.
    storage.reset();
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(SyncSQLiteStorageTest, LoadFailuresBecomeInitStates)
{
    {
        // The device can be asked but has no database, which is a different state from a device
        // that gives no answer.
        QFile::remove(appData);
        auto storage = backupStorage();
        EXPECT_EQ(storage->Load(), lsFailed);
        EXPECT_EQ(storage->State(), syncInitMissingDatabase);
        EXPECT_TRUE(
            log->Lines.contains(QStringLiteral("USBStorage can't load Database-File from Device")));
        // A failed copy must not leave an empty or partial file behind.
        EXPECT_TRUE(tempFiles().isEmpty());
    }
    makeAppDatabase(appData, 3, QStringLiteral("first"));
    {
        FolderDevice *device = nullptr;
        auto storage = deviceStorage(device, QStringLiteral("dev"));
        // Set before the load, which then stops without copying anything and keeps the device's
        // own reason as the state.
        device->SetState(syncInitAppToOld);
        EXPECT_EQ(storage->Load(), lsFailed);
        EXPECT_EQ(storage->NotesSeen, -1);
        EXPECT_EQ(storage->InitState(), syncInitAppToOld);
        EXPECT_TRUE(tempFiles().isEmpty());
    }
    {
        FolderDevice *device = nullptr;
        auto storage = deviceStorage(device, QStringLiteral("dev"));
        // The app database does exist here, yet the state names the connection, since the storage
        // can't know about the file.
        device->Unreachable = true;
        EXPECT_EQ(storage->Load(), lsFailed);
        EXPECT_EQ(storage->State(), syncInitConnectionProblem);
    }
    {
        // A database without a version, or one the storage refuses, loads no tree.
        auto storage = backupStorage();
        // The copy is made and opened, then refused, so the callback never counts the notes and
        // the copy is closed again.
        storage->Accept = false;
        EXPECT_EQ(storage->Load(), lsFailed);
        EXPECT_EQ(storage->NotesSeen, -1);
        EXPECT_FALSE(storage->IsLocalCopyOpen());
        // Version 0 counts as no version, even though the storage now accepts the database.
        makeAppDatabase(appData, 0, QStringLiteral("no version"));
        storage->Accept = true;
        EXPECT_EQ(storage->Load(), lsFailed);
        EXPECT_EQ(storage->NotesSeen, -1);
        // Two failed loads leave one file: a refused copy stays until the next load or the end of
        // the storage, and the second load released the first copy.
        EXPECT_EQ(tempFiles().size(), 1);
    }
    {
        // Not a database at all: the copy cannot be read and the state says so.
        QFile file(appData);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file can be copied like any other, but it has no SQLite header. SQLite notices this
        // only when it reads the file and not yet at the open.
        file.write(QByteArray(4096, 'x'));
        file.close();
        auto storage = backupStorage();
        EXPECT_EQ(storage->Load(), lsFailed);
        EXPECT_EQ(storage->State(), syncInitOtherProblem);
        EXPECT_FALSE(storage->IsLocalCopyOpen());
    }
}

TEST_F(SyncSQLiteStorageTest, DeviceCopiesAreListedAndReleased)
{
    FolderDevice *device = nullptr;
    auto storage = deviceStorage(device, QStringLiteral("dev"));
    ASSERT_EQ(storage->Load(), lsLoaded);
    const QString copy = storage->GetDatabasePath();
    // The list is compared as a whole, so it must hold this one path and nothing else.
    EXPECT_EQ(network->Copies, QStringList { copy });
    // While the storage holds its copy, the start-up clean-up of leftover copies (which
    // deletes only files nobody holds a lock on) must leave it alone.
    const auto heldByAnyone = [](const QString &Path) {
        // The file is opened anew because flock belongs to the open file and not to the process.
        // That way the storage's lock is noticed although it is held by this same program.
        const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
        // A file that can't be opened, for instance because it is gone, counts as not held.
        if (fd < 0)
            return false;
        // With LOCK_NB the call fails at once when somebody holds a lock. If it succeeds, the
        // close below gives the lock back, so the probe leaves nothing locked.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    };
    EXPECT_TRUE(heldByAnyone(copy));
    // A reload releases the old copy first.
    ASSERT_EQ(storage->Load(), lsLoaded);
    // The reload may use the same path again; only if it chose another one must the old file be
    // gone.
    EXPECT_FALSE(QFileInfo::exists(copy) && copy != storage->GetDatabasePath());
    // A single entry after two loads shows that the old path was taken off the list.
    EXPECT_EQ(network->Copies, QStringList { storage->GetDatabasePath() });
    EXPECT_TRUE(heldByAnyone(storage->GetDatabasePath()));
    storage.reset();
    EXPECT_TRUE(network->Copies.isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(SyncSQLiteStorageTest, RunStartFailsWithTheDevicesReason)
{
    FolderDevice *device = nullptr;
    auto storage = deviceStorage(device, QStringLiteral("dev"));
    ASSERT_EQ(storage->Load(), lsLoaded);

    // The load succeeded, so only a fresh question to the device at the start of the run can
    // notice this.
    device->Unreachable = true;
    try {
        // A run without a process object is allowed; the failure still arrives as an exception.
        storage->InitiateSync(nullptr);
        ADD_FAILURE() << "unreachable device accepted";
    } catch (const EFatalException &ex) {
        EXPECT_EQ(ex.Message(), QStringLiteral("Auf das Gerät konnte nicht zugegriffen werden."));
    }
    device->Unreachable = false;

    // The copy went missing: it is not replaced by a fresh empty database.
    const QString copy = storage->GetDatabasePath();
    // SQLite creates a missing file on a plain open. The run would then go on with an empty
    // database and upload that.
    QFile::remove(copy);
    try {
        storage->InitiateSync(nullptr);
        ADD_FAILURE() << "missing copy accepted";
    } catch (const EFatalException &ex) {
        EXPECT_EQ(ex.Message(),
            QStringLiteral("Die Datenbank des Gerätes konnte nicht geöffnet werden."));
        // The message for the user is general, so the cause from the failed open has to travel
        // along as the inner exception.
        EXPECT_TRUE(ex.InnerException() != nullptr);
    }
    // Has to cope with a start that failed: it must neither create the copy again nor upload
    // anything.
    storage->FinaliseSync(nullptr);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(notesOf(appData), QStringList { QStringLiteral("first") });
    EXPECT_FALSE(QFileInfo::exists(synData));
}

TEST_F(SyncSQLiteStorageTest, RunWithFatalErrorUploadsNothing)
{
    auto storage = backupStorage();
    ASSERT_EQ(storage->Load(), lsLoaded);
    TestProcess process;
    storage->InitiateSync(&process);
    storage->AddNote(QStringLiteral("half done"));
    // The change is already in the copy and the process isn't cancelled, so the fatal mark is the
    // only thing that can hold back the upload.
    process.MarkFatal();
    storage->FinaliseSync(&process);
    EXPECT_EQ(notesOf(appData), QStringList { QStringLiteral("first") });
    EXPECT_FALSE(QFileInfo::exists(synData));
}

TEST_F(SyncSQLiteStorageTest, RefusedUploadStepsReportFailureAndKeepTheApps)
{
    // On a device the upload puts SynData.db3, removes AppData.db3 and renames the new file. A
    // refused put leaves everything as it was, a refused remove leaves both files, and a refused
    // rename leaves SynData.db3 alone, because the old database is already gone.
    const struct
    {
        const char *name;
        bool put, remove, rename;
        QStringList appData; // what the device's AppData.db3 holds afterwards
        bool synDataKept;
    } cases[] = {
        { "put refused", true, false, false, { QStringLiteral("first") }, false },
        { "remove refused", false, true, false, { QStringLiteral("first") }, true },
        { "rename refused", false, false, true, { QStringLiteral("<missing>") }, true },
    };
    for (const auto &c : cases) {
        // Each round needs a fresh start, as the rename round ends without an AppData.db3 and two
        // rounds leave a SynData.db3.
        makeAppDatabase(appData, 3, QStringLiteral("first"));
        QFile::remove(synData);
        FolderDevice *device = nullptr;
        auto storage = deviceStorage(device, QStringLiteral("dev"));
        ASSERT_EQ(storage->Load(), lsLoaded) << c.name;
        TestProcess process;
        storage->InitiateSync(&process);
        storage->AddNote(QStringLiteral("from the run"));
        // Set only now, so that load and start go through undisturbed and just the upload meets
        // the refusal.
        device->RefusePut = c.put;
        device->RefuseRemove = c.remove;
        device->RefuseRename = c.rename;
        try {
            storage->FinaliseSync(&process);
            ADD_FAILURE() << c.name << ": reported success";
        } catch (const EFatalException &ex) {
            EXPECT_EQ(ex.Message(),
                QStringLiteral(
                    "Die aktualisierte Datenbank konnten nicht auf das Gerät kopiert werden."))
                << c.name;
        }
        EXPECT_EQ(notesOf(appData), c.appData) << c.name;
        EXPECT_EQ(QFileInfo::exists(synData), c.synDataKept) << c.name;
        if (c.synDataKept) {
            // What is left must be the complete uploaded database with the run's change, since
            // after a refused rename it is the device's only one.
            EXPECT_EQ(notesOf(synData),
                (QStringList { QStringLiteral("first"), QStringLiteral("from the run") }))
                << c.name;
        }
    }
}

TEST_F(SyncSQLiteStorageTest, UploadOverAMissingAppDatabaseSucceeds)
{
    // The app's database may already be gone (removed by hand, or by an upload of an earlier
    // version that stopped after its remove): the new one takes the free place.
    auto storage = backupStorage();
    ASSERT_EQ(storage->Load(), lsLoaded);
    QFile::remove(appData);
    // Called directly and not through a run, so the outcome depends on the upload alone and not on
    // the check for a changed database at the start.
    EXPECT_TRUE(storage->UploadDatabase(storage->GetDatabasePath()));
    EXPECT_EQ(notesOf(appData), QStringList { QStringLiteral("first") });
    EXPECT_FALSE(QFileInfo::exists(synData));
}

// The upload into the backup folder puts the new database beside the old one and replaces
// it in one step: a kill at any point leaves an AppData.db3 there.
TEST_F(SyncSQLiteStorageTest, BackupUploadNeverLeavesTheFolderWithoutTheAppDatabase)
{
    auto io = std::make_unique<WatchedFolder>(appData, QStringLiteral("BackupFolder"));
    // Belongs to the storage, which lives until the end of the test, so the recorded calls can be
    // read to the last line.
    WatchedFolder *folder = io.get();
    TestAppStorage storage(std::move(io), syncBackup);
    ASSERT_EQ(storage.Load(), lsLoaded);
    TestProcess process;
    storage.InitiateSync(&process);
    storage.AddNote(QStringLiteral("from the run"));
    // Drops the calls made by loading and starting, so that the comparison below sees the upload
    // alone.
    folder->Calls.clear();
    storage.FinaliseSync(&process);
    // The exact list proves two things: no separate remove or rename took place, and no entry
    // carries the "(no AppData.db3)" suffix, so the app database was there at each recorded
    // moment.
    EXPECT_EQ(folder->Calls,
        (QStringList { QStringLiteral("put SynData.db3"),
            QStringLiteral("replace SynData.db3 AppData.db3"), QStringLiteral("replaced") }));
    EXPECT_EQ(notesOf(appData),
        (QStringList { QStringLiteral("first"), QStringLiteral("from the run") }));
    EXPECT_FALSE(QFileInfo::exists(synData));
}

// An upload cut off between the old remove and the rename left SynData.db3 alone: the load
// takes it as the app database and puts it in its place; beside an AppData.db3 it is a
// leftover the load leaves alone (the next upload replaces it).
TEST_F(SyncSQLiteStorageTest, ALoneUploadedDatabaseIsTakenAsTheAppDatabase)
{
    makeAppDatabase(synData, 3, QStringLiteral("uploaded"));
    {
        auto storage = backupStorage();
        ASSERT_EQ(storage->Load(), lsLoaded);
        EXPECT_EQ(storage->State(), syncInitOK);
        // With both files present the storage loads AppData.db3 and moves nothing, although
        // SynData.db3 was written later.
        EXPECT_EQ(notesOf(appData), QStringList { QStringLiteral("first") });
        EXPECT_TRUE(QFileInfo::exists(synData));
    }
    // Now only the uploaded file is left, as after an upload that was cut off before its rename.
    QFile::remove(appData);
    auto storage = backupStorage();
    ASSERT_EQ(storage->Load(), lsLoaded);
    EXPECT_EQ(storage->State(), syncInitOK);
    EXPECT_EQ(notesOf(appData), QStringList { QStringLiteral("uploaded") });
    EXPECT_FALSE(QFileInfo::exists(synData));
    TestProcess process;
    // Must not find a changed database: putting the file in its place was the storage's own doing
    // and not the app's.
    storage->InitiateSync(&process);
    storage->AddNote(QStringLiteral("from the run"));
    storage->FinaliseSync(&process);
    EXPECT_EQ(notesOf(appData),
        (QStringList { QStringLiteral("uploaded"), QStringLiteral("from the run") }));
}

TEST_F(SyncSQLiteStorageTest, DiscardedCopyNeedsAFreshLoad)
{
    auto storage = backupStorage();
    ASSERT_EQ(storage->Load(), lsLoaded);
    // Opens the copy without a run around it, so there is no process to report to.
    storage->InitiateDatabase();
    storage->AddNote(QStringLiteral("partly written"));
    // Drops the copy while it is open and holds a change; it has to be closed as well as deleted.
    storage->DiscardLocalCopy();
    EXPECT_FALSE(storage->IsLocalCopyOpen());
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_TRUE(storage->NeedMetaLoading());
    // Without a copy there is nothing to work on, so a start is refused until a new load. The
    // close after it must not bring the copy back or upload anything.
    EXPECT_THROW(storage->InitiateSync(nullptr), EFatalException);
    storage->FinaliseSync(nullptr);
    EXPECT_EQ(notesOf(appData), QStringList { QStringLiteral("first") });
    EXPECT_FALSE(QFileInfo::exists(synData));
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(SyncSQLiteStorageTest, LocalCopiesOfDevicesWithOneIDStayApart)
{
    // An address with colons, an id full of path characters and "..", and an empty one: none of
    // them could be used unchanged as a file name.
    const QString ids[]
        = { QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("..\\x?y#z/../w"), QString() };
    for (const QString &id : ids) {
        FolderDevice *first = nullptr;
        FolderDevice *second = nullptr;
        auto a = deviceStorage(first, id);
        // The same id on purpose, so the paths can only differ by something the storage adds
        // itself.
        auto b = deviceStorage(second, id);
        EXPECT_EQ(a->UniqueID(), id);
        ASSERT_EQ(a->Load(), lsLoaded);
        ASSERT_EQ(b->Load(), lsLoaded);
        EXPECT_NE(a->GetDatabasePath(), b->GetDatabasePath());
        for (const auto *s : { a.get(), b.get() }) {
            const QString name = s->LocalFileName();
            // Letters, digits, "_" and "-" are what a name may hold before ".db3". The second id
            // taken as it is, with its "/../", would lead out of the temporary folder.
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+\\.db3$")).match(name).hasMatch())
                << name.toStdString();
        }
        EXPECT_EQ(tempFiles().size(), 2) << id.toStdString();
        // One storage's release leaves the other's copy alone.
        a.reset();
        EXPECT_TRUE(QFileInfo(b->GetDatabasePath()).isFile());
        b.reset();
        EXPECT_TRUE(tempFiles().isEmpty());
    }
}

TEST_F(SyncSQLiteStorageTest, IsMyPathComparesTheChosenFileExactly)
{
    auto storage = backupStorage();
    // A symbolic link to the whole folder gives the same database a second path.
    QFile::link(backup, root.filePath(QStringLiteral("Link")));
    // Another way to the same file, through ".." or the link, is still the chosen file. Other
    // letter case, the neighbouring SynData.db3 and an empty path are not.
    const struct
    {
        QString path;
        bool mine;
    } cases[] = {
        { appData, true },
        { backup + QStringLiteral("/../Backup/AppData.db3"), true },
        { root.filePath(QStringLiteral("Link/AppData.db3")), true },
        { backup + QStringLiteral("/appdata.db3"), false },
        { appData.toLower() == appData ? QStringLiteral("/x") : appData.toLower(), false },
        { backup + QStringLiteral("/SynData.db3"), false },
        { QString(), false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(storage->IsMyPath(c.path), c.mine) << c.path.toStdString();
    FolderDevice *device = nullptr;
    // A device doesn't claim a local path, even though its database really lies at this one.
    EXPECT_FALSE(deviceStorage(device, QStringLiteral("dev"))->IsMyPath(appData));
}

TEST_F(SyncSQLiteStorageTest, DeviceLogIsReadInItsEncoding)
{
    auto storage = backupStorage();
    auto logOf = [&storage] {
        QStringList lines;
        // Without a log file the receiver still gets one line, which says that there is none.
        storage->DebugLog([&lines](const QString &Line) { lines << Line; });
        return lines;
    };
    EXPECT_EQ(
        logOf(), QStringList { QStringLiteral("Es ist keine Log-Datei auf dem Gerät vorhanden.") });
    // The first text is valid UTF-8 and is read as such. The bytes F6, DF and 80 in the second are
    // not, so it is read as Windows-1252, where 80 is the euro sign. The literal is split after
    // \xDF because the "e" would otherwise count as another hex digit. An empty file gives one
    // empty text and not the message about a missing log.
    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        { QByteArray("Fehler: Größe\n"), QStringLiteral("Fehler: Größe\n") },
        { QByteArray("Fehler: Gr\xF6\xDF"
                     "e \x80\n"),
            QStringLiteral("Fehler: Größe €\n") },
        { QByteArray(), QString() },
    };
    for (const auto &c : cases) {
        QFile file(backup + QStringLiteral("/errorlog.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        // The whole file arrives in one call, with its line break still in it.
        EXPECT_EQ(logOf(), QStringList { c.text }) << c.bytes.toHex().toStdString();
    }
    // An empty receiver must be accepted and not called.
    storage->DebugLog({});
}

TEST_F(SyncSQLiteStorageTest, DisconnectCancelsTheRunningSynchronisation)
{
    FolderDevice *device = nullptr;
    auto storage = deviceStorage(device, QStringLiteral("dev"));
    EXPECT_EQ(storage->DisplayName(), QStringLiteral("Device dev"));
    EXPECT_EQ(storage->IconIndex(), 2);
    ASSERT_EQ(storage->Load(), lsLoaded);
    TestProcess process;
    storage->InitiateSync(&process);
    // The notice goes from the handler to the storage, which cancels the process it got from
    // InitiateSync and marks the error as fatal, so the run's half-done copy won't be uploaded.
    device->Disconnect();
    EXPECT_TRUE(storage->IsDisconnected());
    EXPECT_TRUE(process.Canceled);
    EXPECT_TRUE(process.HadFatalError());
    EXPECT_EQ(process.Message, QStringLiteral("Die Verbinding mit dem Gerät wurde unterbrochen."));
    // Only once: the run is no longer the storage's.
    process.Canceled = false;
    // A second notice finds no process to cancel, so the flag cleared above stays false.
    device->Disconnect();
    EXPECT_FALSE(process.Canceled);
}

// The connection's thread reports the disconnect while the storage that asked for the notice
// is being destroyed: the destruction waits for the running notice instead of freeing what
// it uses.
TEST_F(SyncSQLiteStorageTest, ADisconnectNoticeUnderWayHoldsUpItsRemoval)
{
    FolderDevice device(QDir::tempPath(), QStringLiteral("dev"));
    std::atomic<bool> entered = false, left = false;
    device.SetOnDisconnect([&](TSyncStorageIOHandler *) {
        entered = true;
        // Long enough that a removal which doesn't wait would return while left is still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        left = true;
    });
    std::thread connection([&] { device.Disconnect(); });
    // The removal must meet a notice already under way; if it came first, the notice would not run
    // at all and left would stay false.
    while (!entered)
        std::this_thread::yield();
    // Has to block until the callback on the other thread has returned, because that callback uses
    // locals of this test just as a storage's callback uses the storage.
    device.SetOnDisconnect({});
    EXPECT_TRUE(left);
    connection.join();
    // A notice set to none is no notice at all.
    left = false;
    device.Disconnect();
    EXPECT_FALSE(left);
}

TEST_F(SyncSQLiteStorageTest, ConflictsFollowTheWindowsOption)
{
    auto storage = backupStorage();
    // The option is shared by the whole program, so its old value is put back at the end.
    const bool old = SyncWindowOptions().FindConflicts;
    SyncWindowOptions().FindConflicts = true;
    EXPECT_TRUE(storage->SupportsConflicts());
    // Switched on the same storage, which shows that the option is read at each question and not
    // kept from its creation.
    SyncWindowOptions().FindConflicts = false;
    EXPECT_FALSE(storage->SupportsConflicts());
    SyncWindowOptions().FindConflicts = old;
}

TEST_F(SyncSQLiteStorageTest, NetworkUploadKeepsTheDevicesNewTime)
{
    FolderDevice *device = nullptr;
    auto storage = deviceStorage(device, QStringLiteral("dev"));
    // Makes the network object recognise this handler, so the upload goes out as one request and
    // not as put, remove and rename.
    network->NetworkDevice = device;
    network->Target = appData;
    ASSERT_EQ(storage->Load(), lsLoaded);
    TestProcess process;
    storage->InitiateSync(&process);
    storage->AddNote(QStringLiteral("over the network"));
    storage->FinaliseSync(&process);
    // Above the initial 0, so the request was made and carried the change time known to the
    // storage.
    EXPECT_GT(network->SentEditTime, 0);
    EXPECT_EQ(notesOf(appData),
        (QStringList { QStringLiteral("first"), QStringLiteral("over the network") }));
    // The request put no "SynData.db3" and the new change time is the storage's own.
    EXPECT_FALSE(QFileInfo::exists(synData));
    // The storage has to take over the time the request answered. With the old one it would see
    // its own upload as a change by the app and ask for a reload.
    EXPECT_FALSE(storage->NeedMetaLoading());
}
