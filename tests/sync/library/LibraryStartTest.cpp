// The library's start-up as a host runs it: each initialise export over real folders, a real
// registry file, a SQLite host database and the network handler, with the program log read
// back from its file.

#include "LibraryFixture.h"
#include "NetworkTestFixture.h"

#include "db/DatabaseHandler.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"
#include "sync/core/SyncValues.h"
#include "sync/diary/SynContextVK.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/library/LibraryStart.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncSettingsTable.h"
#include "sync/register/ProjectRegister.h"
#include "sync/ui/SyncForm.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace synchronisation;
using librarytest::LibraryTest;

namespace {

// Shared by all callback parameters of the exports, which take pointers. It lives as long as the
// program, so the pointers stay valid through each start.
const TSyncHostCallback NoRecord;

// The lines the start-up writes before the database, for a product's data folder.
QStringList headLines(const QString &DorvHandle, const QString &DataDir, const QString &ProgramDir)
{
    // These six lines take positions 0 to 5 of the filtered log, which is why the tests find the
    // database line at entries[6]. The paths end in a slash because the registry file names them
    // so.
    return { QStringLiteral("Info: SyncDLL-Version: 1.102"),
        QStringLiteral("Info: Dorv-Handle: ") + DorvHandle,
        QStringLiteral("Info: Ist ClientServer: Nein"),
        QStringLiteral("Info: DataPath: ") + DataDir + QLatin1Char('/'),
        QStringLiteral("Info: AppPath: ") + ProgramDir + QLatin1Char('/'),
        QStringLiteral("Info: DorvPath: ") + ProgramDir + QLatin1Char('/') };
}

// The start-up's own entries: those of the network handler left out.
QStringList startupEntries(const QStringList &Entries)
{
    // Filters by known beginnings, so the handler's lines, whose number and timing may vary,
    // cannot disturb the comparison. A start-up message with a new beginning is dropped here too
    // and goes unchecked until its beginning is added.
    QStringList own;
    for (const QString &entry : Entries) {
        // Cuts off the level word only: "Info: Datenbank: x" leaves "Datenbank: x", as the section
        // runs from the first separator to the end.
        const QString text = entry.section(QStringLiteral(": "), 1);
        if (text.startsWith(QLatin1String("SyncDLL-")) || text.startsWith(QLatin1String("Dorv-"))
            || text.startsWith(QLatin1String("Ist ClientServer"))
            || text.contains(QLatin1String("Path: ")) || text.startsWith(QLatin1String("Datenbank"))
            || text.startsWith(QLatin1String("... "))
            || text.startsWith(QLatin1String("User-Login"))
            || text.startsWith(QLatin1String("Serverdb"))
            || text.startsWith(QLatin1String("Der Datenkontext")))
            own << entry;
    }
    return own;
}

using LibraryStartTest = LibraryTest;

} // namespace

// Follows one checklist start through its whole life: initialise, compare the log, look at the
// global objects, show the window once, finalise and see that objects and threads are gone.
TEST_F(LibraryStartTest, ChecklistStartOpensEverythingAndFinalizeEndsIt)
{
    writeServerDb(pellixData(), QStringLiteral("PX2022"));
    // Counted before the start, so the check at the end can tell whether the library left a thread
    // behind.
    const int threadsBefore = nettest::ThreadCount();
    ASSERT_EQ(InitialiseV4(nullptr, syncPellixData, 2022, 7, 150, 0, &NoRecord, &NoRecord,
                  &NoRecord, 0, 1, &NoRecord, &NoRecord),
        1);
    EXPECT_TRUE(messages().isEmpty());

    QStringList expected = headLines(QStringLiteral("None"), pellixData(), programDir());
    const QStringList entries = startupEntries(logEntries(pellixData()));
    // Guards the access to entries[6] below; a shorter log ends the test here.
    ASSERT_GE(entries.size(), 7);
    // Only the beginning of the database line is fixed, so the line is checked by its beginning
    // and then taken over into the expected list as it is.
    EXPECT_TRUE(entries[6].startsWith(QLatin1String("Info: Datenbank: ")))
        << entries[6].toStdString();
    expected << entries[6] << QStringLiteral("Info: ... Benutzeroberflaeche erstellt")
             << QStringLiteral("Info: ... Synchronisation initialisiert")
             << QStringLiteral("Info: ... Bildverwaltung initialisiert")
             << QStringLiteral("Info: ... Nutzer gesetzt")
             << QStringLiteral("Info: User-Login: No");
    // Both lists are joined into one text, so order, number and wording are compared at once and a
    // failure prints the whole log.
    EXPECT_EQ(entries.join(QLatin1Char('\n')).toStdString(),
        expected.join(QLatin1Char('\n')).toStdString());

    // The checklist context is the running product's, no project register, the handler
    // listens on the product's port with its settings in the host database.
    EXPECT_NE(GetLocalDataContext(), nullptr);
    EXPECT_EQ(ProjectRegister(), nullptr);
    TSyncHandler *handler = SyncHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->IsInitialised());
    EXPECT_EQ(handler->TCPPort(), QStringLiteral("18279"));
    // Asked repeatedly, since the handler may begin to listen only after the start has returned.
    EXPECT_TRUE(nettest::Eventually([&] { return handler->IsListenToNetwork(); }));
    // The window shows modally; once its first load ended, "Fenster schließen" ends the show.
    // Its inline help is there once it shows.
    bool helpShown = false;
    // ShowFormModal blocks until the window closes, so the closing has to be set up before it. The
    // timer fires inside the modal event loop every 20 milliseconds until the window is visible
    // and no storage is loading.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&closer, &helpShown] {
        if (SyncForm() && SyncForm()->isVisible() && !SyncForm()->Storages().IsLoadingStorage()) {
            helpShown = SyncForm()->InlineHelp() != nullptr;
            // Stopped before the click, so the window is asked to close only once.
            closer.stop();
            SyncForm()->WinCloseClick();
        }
    });
    closer.start(20);
    EXPECT_EQ(ShowFormModal(1033), 1);
    EXPECT_TRUE(helpShown);

    // Called here so that its effects can be checked. TearDown calls it again, so Finalize has to
    // bear running on a library that has already ended.
    Finalize();
    EXPECT_EQ(SyncHandler(), nullptr);
    EXPECT_EQ(GetLocalDataContext(), nullptr);
    EXPECT_EQ(TAppContext::SynContext, nullptr);
    EXPECT_TRUE(logText(pellixData()).contains(QLatin1String("Programmende")));
    // Threads may need a moment to end, hence the repeated look; fewer threads than before are
    // accepted as well.
    EXPECT_TRUE(nettest::Eventually([&] { return nettest::ThreadCount() <= threadsBefore; }))
        << nettest::ThreadCount() << " threads, " << threadsBefore << " before";
}

// A device row that cannot be used must cost only itself: it is logged, the good row beside it is
// loaded, and the handler still listens, on the second start as on the first.
TEST_F(LibraryStartTest, DamagedDeviceRowIsLoggedAndEveryStartGoesOn)
{
    writeServerDb(pellixData(), QStringLiteral("PX2022"));
    {
        // Opened in a block of its own, so this connection is gone before the library opens the
        // same file.
        std::unique_ptr<db::TDatabaseHandler> host = db::TDatabaseHandler::FromFile(db::dftSqlite,
            db::TDatabaseConfigOptions::Empty(), pellixData() + QStringLiteral("/Data.db3"));
        TSyncSettingsTable table(host.get());
        table.EnsureTable();
        // This row carries no MacAddress, which is what the log entry awaited below complains
        // about. The second row is encoded properly and has one.
        table.InsertRow(syncRowDevice, 0, QStringLiteral("name=x"));
        TSyncValues good;
        good.AddOrSetValue(QStringLiteral("MacAddress"), QStringLiteral("aa:bb:cc:dd:ee:ff"));
        table.InsertRow(syncRowDevice, 0, good.Encode());
    }
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_EQ(InitialiseV4(nullptr, syncPellixData, 2022, 7, 150, 0, &NoRecord, &NoRecord,
                      &NoRecord, 0, 1, &NoRecord, &NoRecord),
            1);
        TSyncHandler *handler = SyncHandler();
        ASSERT_NE(handler, nullptr);
        EXPECT_TRUE(handler->IsInitialised());
        // Two rows were stored and one device is expected, so the damaged row is left out instead
        // of becoming an empty device.
        EXPECT_EQ(handler->Settings().DeviceCount(), 1);
        EXPECT_NE(handler->Settings().Device(QStringLiteral("aa:bb:cc:dd:ee:ff")), nullptr);
        EXPECT_TRUE(nettest::Eventually([&] { return handler->IsListenToNetwork(); }));
        // The log file goes on across starts, so the count is 1 after the first and 2 after the
        // second: one complaint for each start. Main-thread events are served while waiting, so an
        // entry that depends on them can still arrive.
        EXPECT_TRUE(librarytest::ServeMainUntil([&] {
            return logText(pellixData()).count(QLatin1String("ohne MacAddress")) == start + 1;
        })) << logText(pellixData()).toStdString();
        Finalize();
    }
}

// Runs the diary's start through the two older exports and checks the log, the stored permission
// and the global objects for each.
TEST_F(LibraryStartTest, DiaryStartOpensItsHostContextWithTheBookHooks)
{
    struct Case
    {
        const char *name;
        int generation; // 1 or 2
        bool login;
        QStringList tail; // after the start-up's own lines
        bool storedPermission;
    };
    // The first export has no login or permission parameter and ends with the permission set. The
    // second is given the permission false in both rows: with login off the stored value is still
    // true, with login on it becomes the false that was passed.
    const Case cases[] = {
        { "the first generation builds the file-based register", 1, false, {}, true },
        { "login off keeps the permission", 2, false, { "Info: User-Login: No" }, true },
        { "login on takes the permission", 2, true, { "Info: User-Login: Yes" }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so it is undone first. Each case then starts
        // with empty folders and its own log; otherwise the entries of the case before would be
        // compared too.
        TearDown();
        SetUp();
        writeServerDb(varnokData(), QStringLiteral("KQ2022"));
        // The permission passed is false in both rows of the second generation, so a stored true
        // can come only from the library's own rule.
        const std::uint8_t result = c.generation == 1
            ? Initialise(nullptr, 2022, 1, 0, 0, &NoRecord, &NoRecord, &NoRecord)
            : InitialiseV2(nullptr, 2022, 1, 0, 0, &NoRecord, &NoRecord, &NoRecord, c.login, false);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_EQ(Library().HasPermissionEditAllData, c.storedPermission);

        QStringList expected
            = headLines(QStringLiteral("Synchronisation"), varnokData(), programDir());
        const QStringList entries = startupEntries(logEntries(varnokData()));
        ASSERT_GE(entries.size(), 7);
        EXPECT_TRUE(entries[6].startsWith(QLatin1String("Info: Datenbank: ")))
            << entries[6].toStdString();
        expected << entries[6] << QStringLiteral("Info: ... Benutzeroberflaeche erstellt")
                 << QStringLiteral("Info: ... Synchronisation initialisiert")
                 << QStringLiteral("Info: ... Bildverwaltung initialisiert")
                 << QStringLiteral("Info: ... Nutzer gesetzt") << c.tail;
        EXPECT_EQ(entries.join(QLatin1Char('\n')).toStdString(),
            expected.join(QLatin1Char('\n')).toStdString());

        // The diary's context with its three hooks is the running product's; the register
        // behind the project-register library; the handler on the diary's port.
        TSyncDataContextVK *context = GetVarnokDataContext();
        ASSERT_NE(context, nullptr);
        // Both accessors must give the same object: the diary's context is also the one the rest
        // of the library works with.
        EXPECT_EQ(GetLocalDataContext(), context);
        EXPECT_TRUE(context->FOnTagebuchChange && context->FOnTagebuchCreate
            && context->FOnTagebuchRename);
        EXPECT_NE(ProjectRegister(), nullptr);
        // The cast checks the object's real type; a context of another product would give null
        // here.
        EXPECT_NE(dynamic_cast<TSynContextVK *>(TAppContext::SynContext), nullptr);
        TSyncHandler *handler = SyncHandler();
        ASSERT_NE(handler, nullptr);
        EXPECT_TRUE(handler->IsInitialised());
        // The checklist start expects another port, so the port follows the product. The fixed
        // number holds because SetUp cleared the variables of a remote session, which would change
        // it.
        EXPECT_EQ(handler->TCPPort(), QStringLiteral("8279"));

        Finalize();
        EXPECT_EQ(SyncHandler(), nullptr);
        EXPECT_EQ(TAppContext::SynContext, nullptr);
        EXPECT_EQ(ProjectRegister(), nullptr);
        EXPECT_TRUE(logText(varnokData()).contains(QLatin1String("Programmende")));
    }
}

// A start that finds no usable database answers 0 without a message box; the reason stands only in
// the log. The settings passed by the host are processed all the same, as the login line and the
// stored permission show.
TEST_F(LibraryStartTest, StartsThatStopEarlyAnswerFalseWithTheirReason)
{
    struct Case
    {
        const char *name;
        int generation; // 1, 2 or 4
        std::uint8_t dataType;
        const char *section; // written into "serverdb.ini"; null: no file
        bool login;
        bool permission;
        QStringList tail; // the entries after the head lines
        bool storedPermission;
    };
    // The first row has no file at all and logs an error. The second has a file, but only with the
    // diary's section, so the checklist start finds no database and logs "Datenbank: Null".
    const Case cases[] = {
        { "no serverdb.ini", 4, syncPellixData, nullptr, false, true,
            { "Fehler: Serverdb.ini nicht gefunden!", "Info: User-Login: No" }, true },
        { "no section of the product", 4, syncPellixData, "KQ2022", false, true,
            { "Info: Datenbank: Null", "Info: User-Login: No" }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const bool diary = c.dataType == syncVarnokData;
        const QString data = diary ? varnokData() : pellixData();
        // A null section leaves the data folder without the file, which is the first case.
        if (c.section)
            writeServerDb(data, QLatin1String(c.section));
        std::uint8_t result = 0;
        if (c.generation == 1)
            result = Initialise(nullptr, 2022, 1, 0, 0, &NoRecord, &NoRecord, &NoRecord);
        else if (c.generation == 2)
            result = InitialiseV2(
                nullptr, 2022, 1, 0, 0, &NoRecord, &NoRecord, &NoRecord, c.login, c.permission);
        else
            result = InitialiseV4(nullptr, c.dataType, 2022, 1, 0, 0, &NoRecord, &NoRecord,
                &NoRecord, c.login, c.permission, &NoRecord, &NoRecord);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(messages().isEmpty());
        // Stored although the start failed, so a value here does not mean that the library is
        // running.
        EXPECT_EQ(Library().HasPermissionEditAllData, c.storedPermission);
        // No window, no handler.
        EXPECT_EQ(SyncHandler(), nullptr);

        QStringList expected = headLines(
            diary ? QStringLiteral("Synchronisation") : QStringLiteral("None"), data, programDir());
        QStringList entries = startupEntries(logEntries(data));
        for (const QString &line : c.tail) {
            if (line.endsWith(QLatin1Char('*'))) {
                const int at = int(expected.size());
                ASSERT_GT(entries.size(), at);
                EXPECT_TRUE(entries[at].startsWith(line.chopped(1))) << entries[at].toStdString();
                expected << entries[at];
            } else {
                expected << line;
            }
        }
        EXPECT_EQ(entries.join(QLatin1Char('\n')).toStdString(),
            expected.join(QLatin1Char('\n')).toStdString());

        // Finalize after an early stop frees what exists and still closes the log and ends
        // the application context.
        Finalize();
        EXPECT_EQ(TAppContext::SynContext, nullptr);
        EXPECT_EQ(ProjectRegister(), nullptr);
        EXPECT_TRUE(logText(data).contains(QLatin1String("Programmende")));
    }
}

// Here the reason does reach the user: the error is shown in one message box and the export
// answers 0 to the host.
TEST_F(LibraryStartTest, UnknownDataTypeIsShownInAMessageBox)
{
    // The database configuration is valid, so the data type is the only thing left that can stop
    // the start.
    writeServerDb(pellixData(), QStringLiteral("PX2022"));
    EXPECT_EQ(InitialiseV4(nullptr, 2, 2022, 1, 0, 0, &NoRecord, &NoRecord, &NoRecord, 0, 1,
                  &NoRecord, &NoRecord),
        0);
    // Exactly one box is expected, and the assertion also guards the two accesses to
    // messages()[0].
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, QStringLiteral("TAppContext.Initiate(..): Unknown AppDataType!"));
    EXPECT_EQ(messages()[0].kind, platform::dialogs::TMessageKind::Error);
    EXPECT_EQ(SyncHandler(), nullptr);
}

// The length alone decides how much is taken: a zero unit inside the text does not end it, and
// none is needed after it.
TEST(LibraryExportsTest, CreateCallbackTakesLengthCodeUnitsWithoutTerminator)
{
    const char16_t text[] = { u'a', u'b', u'\0', u'c', u'd' };
    struct Case
    {
        std::int32_t length;
        QString expected;
    };
    // Length 5 keeps the zero unit and the "cd" behind it, length 2 stops before it, and length 0
    // gives an empty text. The lengths shrink, so each call also has to replace the longer value
    // left by the one before.
    const Case cases[]
        = { { 5, QString::fromUtf16(text, 5) }, { 2, QStringLiteral("ab") }, { 0, QString() } };
    for (const Case &c : cases) {
        CreateCallback(c.length, text);
        EXPECT_EQ(Library().CreatedFilePath, c.expected) << c.length;
    }
}

namespace {
// Starts at a value other than the 0 the notice sends, so the test can tell that the state was
// really delivered.
std::uint8_t LastState = 255;
int StateCalls = 0;
void recordState(void *Data, std::uint8_t State)
{
    LastState = State;
    // Counts the call and checks its data pointer in one number: the address of StateCalls adds 1,
    // another pointer adds 100. A total of 1 thus means one call with the right pointer.
    StateCalls += Data == &StateCalls ? 1 : 100;
}
} // namespace

TEST(LibraryExportsTest, TheEndNoticeReachesTheHostOnlyThroughARecordWithCode)
{
    // With three empty records the notice has nothing to call and must simply return.
    Library().SetRecords({}, {}, {});
    NotifyStateChange();
    EXPECT_EQ(StateCalls, 0);
    // The third record is the one for state changes. It holds the function as a plain pointer and
    // the data pointer that is handed back as the first argument.
    Library().SetRecords({}, {}, { reinterpret_cast<void *>(&recordState), &StateCalls });
    NotifyStateChange();
    EXPECT_EQ(StateCalls, 1);
    EXPECT_EQ(LastState, 0);
    // The records live in the library's global state, so they are cleared to keep later tests from
    // calling recordState.
    Library().ClearRecords();
}
