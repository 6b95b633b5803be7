// Books in the rows of the host and the app: both directions for every year and app version,
// the numbering and name stamps per part, and a new book's project and database file.
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/register/DorvHandler.h"
#include "sync/register/ProjectRegister.h"
#include "sync/utils/SyncUtiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// The three stamps differ in month, day and time, so a name, number or text stamp that lands in
// another part's column gives a visible mismatch.
const TDateTime NameStamp = dateTime(2021, 3, 4, 5, 6, 7);
const TDateTime NumberStamp = dateTime(2021, 4, 5, 6, 7, 8);
const TDateTime TextStamp = dateTime(2021, 5, 6, 7, 8, 9);

// A project register that answers from a list and records what it was asked.
class FakeRegister : public TDorvHandler
{
public:
    // The question is recorded before the failure check, so a lookup that throws still shows up in
    // asked. A GUID missing from numbers gives a null string, which is QHash's default value.
    QString GetProjektNummer(const QUuid &GuID) override
    {
        asked << GuID;
        if (failLookup)
            throw ESyncException(QStringLiteral("register down"));
        return numbers.value(GuID);
    }
    // The GUID comes from one of three sources in a fixed order: the next entry of answers, then
    // endless if it is set, and otherwise a fresh GUID. The GUID passed in is ignored, so a caller
    // has to use the one in the returned element. Number and name are handed back as they came.
    TErstelltesElement ProjektAnlegen(const QUuid &, const QString &Projektnummer,
        const QString &Name, int32_t) override
    {
        created << Name;
        TErstelltesElement e;
        e.guid = answers.isEmpty() ? (endless.isNull() ? NewGuID() : endless)
                                   : answers.takeFirst();
        e.projektNummer = Projektnummer;
        e.name = Name;
        return e;
    }
    // Handed out front to back, one entry per created project. A null entry is returned like any
    // other, which is how a test provokes an empty GUID.
    QList<QUuid> answers;
    // Returned on each further call once answers is used up; null switches this off and lets the
    // fake make fresh GUIDs.
    QUuid endless;
    QHash<QUuid, QString> numbers;
    QList<QUuid> asked;
    QStringList created;
    // Affects the number lookup only; creating a project still works while this is set.
    bool failLookup = false;
};

// Puts a register into the static state of TSyncFullBook for the lifetime of one block. Declare it
// after the register it points to: locals are destroyed in reverse order, so the pointer is
// cleared before the register goes away.
struct RegisterScope
{
    explicit RegisterScope(TDorvHandler *Register) { TSyncFullBook::SetRegister(Register); }
    ~RegisterScope()
    {
        // Both settings outlive a single book. Without the reset, the next test would run with a
        // dangling register or with the lower attempt bound that one test sets.
        TSyncFullBook::SetRegister(nullptr);
        TSyncFullBook::SetMaxRegisterAttempts(100);
    }
};

// The library's data folder with the master book file under "Daten".
struct DataFolderScope
{
    // The old path is saved in the initialiser list, before the body overwrites the static
    // DataPath, so the destructor can restore it. Pass false for WithMaster to get a "Daten"
    // folder with no master file in it.
    explicit DataFolderScope(const QString &Folder, bool WithMaster = true)
        : old(TAppContext::DataPath)
    {
        TAppContext::DataPath = Folder;
        QDir(Folder).mkpath(QStringLiteral("Daten"));
        if (WithMaster) {
            QFile master(daten() + QStringLiteral("/MasterBuchDb.db"));
            master.open(QIODevice::WriteOnly);
            // The content is no real database. It only serves as a marker that a test can find
            // again in the copy made for a new book.
            master.write("master");
        }
    }
    ~DataFolderScope() { TAppContext::DataPath = old; }
    QString daten() const { return QDir(TAppContext::DataPath).filePath(QStringLiteral("Daten")); }
    // Sorted by name, so that a test can compare the result with a fixed list. It shows both files
    // that were wrongly left behind and files that are missing.
    QStringList files() const
    {
        return QDir(daten()).entryList(QDir::Files, QDir::Name);
    }
    QString old;
};

// Overwrites host book 1 with known values. The year conditions add columns step by step, and
// hostBookColumns and the expectations in hostAppHost use the same limits; a change to one of them
// has to be made in the others too.
void setHostBook(VarnokTestDatabases &Dbs, int Year)
{
    db::TDatabaseValues values;
    values.Add(QStringLiteral("TagebuchName"), QStringLiteral("Hall"));
    values.AddBlobText(QStringLiteral("Beschreibung"), QStringLiteral("Neubau Süd"), false);
    values.AddDateTime(QStringLiteral("LastChange"), NameStamp);
    // The host stores the last number used and the app the next one, so this 12 is expected as
    // numNext 13 in the app.
    values.Add(QStringLiteral("BerichtNummerLastNummer"), 12);
    values.Add(QStringLiteral("BerichtNummerStellen"), 3);
    values.Add(QStringLiteral("BerichtNummerAutomatisch"), true);
    values.Add(QStringLiteral("BerichtNummerTextDavor"), QStringLiteral("BT-"));
    values.Add(QStringLiteral("BerichtNummerTextDanach"), QStringLiteral("/B"));
    if (Year >= 2016) {
        values.AddDateTime(QStringLiteral("LastChangeNummernvergabe"), NumberStamp);
        values.AddDateTime(QStringLiteral("LastChangeBeschreibung"), TextStamp);
    }
    // The second numbering uses a different last number, width, flag and texts than the first, so
    // values mixed up between the two would be noticed.
    if (Year >= 2017) {
        values.Add(QStringLiteral("ProtokollNummerLastNummer"), 4);
        values.Add(QStringLiteral("ProtokollNummerStellen"), 2);
        values.Add(QStringLiteral("ProtokollNummerAutomatisch"), false);
        values.Add(QStringLiteral("ProtokollNummerTextDavor"), QStringLiteral("P"));
        values.Add(QStringLiteral("ProtokollNummerTextDanach"), QString());
    }
    if (Year >= 2022)
        values.Add(QStringLiteral("Status"), 2);
    Dbs.Main().Update(QStringLiteral("Tagebuch"), values, 1, QStringLiteral("ID"));
}

// The order of the columns matters: hostAppHost builds its expected row by joining values with "|"
// in this same order.
QString hostBookColumns(int Year)
{
    QString columns = QStringLiteral(
        "[TagebuchName], [Beschreibung], [BerichtNummerLastNummer], [BerichtNummerStellen], "
        "[BerichtNummerAutomatisch], [BerichtNummerTextDavor], [BerichtNummerTextDanach]");
    if (Year >= 2017)
        columns += QStringLiteral(", [ProtokollNummerLastNummer], [ProtokollNummerTextDavor]");
    if (Year >= 2022)
        columns += QStringLiteral(", [Status]");
    return columns;
}

// Reads the first column of the first row. 100 is SQLITE_ROW, so an empty result is reported
// together with the SQL text. EXPECT is used because gtest's ASSERT macros need a function that
// returns void.
TDateTime appStamp(VarnokTestDatabases &Dbs, const QString &Sql)
{
    auto statement = Dbs.AppContext().Prepare(Sql);
    EXPECT_EQ(statement->Step(), 100) << Sql.toStdString();
    return statement->ColumnAsStamp(0);
}

// Reads a stamp of host book 1, cut to whole seconds so that it can be compared exactly with a
// stamp that has no milliseconds.
TDateTime hostStamp(VarnokTestDatabases &Dbs, const QString &Column)
{
    db::TDatabaseQuery *query = Dbs.Main().OpenSQL(
        QStringLiteral("SELECT ") + Column + QStringLiteral(" FROM [Tagebuch] WHERE [ID]=1"));
    const TDateTime value = TrimMilliseconds(query->FieldAsDateTime(0, 0));
    query->Close();
    return value;
}

// A host year paired with the version of the app database it exchanges books with.
struct Combination
{
    int year;
    int app;
};

// The pairs lie on both sides of the limits used below: years 2016, 2017 and 2022, and app
// versions 8, 17, 18 and 29. The pair 2014 and 7 is below all of them, 2022 and 29 reaches all of
// them.
const Combination Combinations[] = { { 2014, 7 }, { 2015, 8 }, { 2016, 16 }, { 2017, 17 },
    { 2018, 18 }, { 2021, 28 }, { 2022, 29 } };

// Host -> app -> host for one year and app version.
void hostAppHost(const Combination &C)
{
    SCOPED_TRACE(testing::Message() << "year " << C.year << ", app version " << C.app);
    YearScope year(C.year);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(C.app);
    setHostBook(dbs, C.year);
    // Declared before the scope that registers it, so it is still alive when the scope's
    // destructor takes it out again.
    FakeRegister dorv;
    dorv.numbers[BookGuID] = QStringLiteral("P-12");
    RegisterScope scope(&dorv);

    TestReferences hostRefs;
    hostRefs.ids = { { vkBook, 1 } };
    TSyncFullBook fromHost;
    fromHost.SetGuID(BookGuID); // the comparison tree's GUID of the row
    fromHost.Load(dbs.HostContext(), hostRefs);
    EXPECT_EQ(fromHost.GuID(), BookGuID);
    EXPECT_EQ(fromHost.UniqueID(), BookGuID.toString().toLower());
    EXPECT_EQ(fromHost.GetDisplayText(), QStringLiteral("P-12 Hall"));
    EXPECT_EQ(fromHost.Views, 2147483647);
    EXPECT_EQ(fromHost.RepoNumbers.LastNum, 12);
    EXPECT_TRUE(fromHost.RepoNumbers.HasEdits); // in every year
    // Before 2016 setHostBook writes no stamp for the numbering, so the flag is set while the
    // stamp itself stays empty.
    EXPECT_EQ(fromHost.RepoNumbers.MyEdit.IsEmpty(), C.year < 2016);
    EXPECT_EQ(fromHost.BookText->HasEdits, C.year >= 2016);
    EXPECT_EQ(fromHost.HasTalkNumbering, C.year >= 2017);
    EXPECT_EQ(fromHost.Status.IsEmpty(), C.year < 2022);
    EXPECT_EQ(fromHost.BookText->Value, QStringLiteral("Neubau Süd"));

    // Starts empty: Save has to enter the new row IDs of the book and of its text here, and the
    // checks after it read them.
    TestReferences appRefs;
    TSyncFullBook toApp;
    toApp.Equalise(&fromHost, TSyncItmChanges::All());
    toApp.Save(dbs.AppContext(), appRefs);
    // The row ID is needed for the parentID check and for the update further down. In this helper
    // a failing ASSERT leaves only the current combination, and the loop in the test goes on with
    // the next one.
    ASSERT_GT(toApp.OtherID, 0);
    EXPECT_EQ(appRefs.ids.value(vkBook), toApp.OtherID);
    EXPECT_GT(appRefs.ids.value(vkBookText), 0);
    // Column list and expected row grow side by side, so each block that adds a column must also
    // add its value. The 12 from the host has become 13 here, since numNext is one above the last
    // number.
    QString columns = QStringLiteral("guID, name, numPre, numSuf, numAuto, numNext, numAnz");
    QString expected = GuIDToText(BookGuID) + QStringLiteral("|Hall|BT-|/B|1|13|3");
    if (C.app >= 8) {
        columns += QStringLiteral(", projNum");
        expected += QStringLiteral("|P-12");
    }
    if (C.app >= 17) {
        columns += QStringLiteral(", talkNumPre, talkNumNext");
        // From 2017 the host has a second numbering with last number 4, which gives talkNumNext 5.
        // For an older host both columns exist in the app but stay NULL.
        expected += C.year >= 2017 ? QStringLiteral("|P|5") : QStringLiteral("|<NULL>|<NULL>");
    }
    if (C.app >= 18) {
        columns += QStringLiteral(", type");
        expected += QStringLiteral("|0");
    }
    // App version 29 occurs in the table only together with year 2022, so the host's status 2 is
    // there without a further check of the year. A new pair with an older year would need its own
    // expectation.
    if (C.app >= 29) {
        columns += QStringLiteral(", status");
        expected += QStringLiteral("|2");
    }
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM diarys")),
        QStringList({ expected }));
    // The description is a row of its own in the app. It carries the book's GUID and points to the
    // book through parentID.
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT guID, parentID, value FROM bauvorhaben")),
        QStringList({ GuIDToText(BookGuID) + QLatin1Char('|') + QString::number(toApp.OtherID)
            + QStringLiteral("|Neubau Süd") }));
    // Separate stamps need both sides: the host has its own columns for numbering and description
    // from 2016, and the app columns read here are used from version 8.
    if (C.year >= 2016 && C.app >= 8) {
        // Each stamp pair of the app equals the host column it came from.
        const std::pair<const char *, TDateTime> pairs[]
            = { { "myChangedName", NameStamp }, { "pcChangedName", NameStamp },
                  { "myChangedNum", NumberStamp }, { "pcChangedNum", NumberStamp } };
        for (const auto &[column, stamp] : pairs)
            EXPECT_EQ(appStamp(dbs,
                          QStringLiteral("SELECT %1 FROM diarys").arg(QLatin1String(column))),
                stamp)
                << column;
        EXPECT_EQ(appStamp(dbs, QStringLiteral("SELECT myChanged FROM bauvorhaben")), TextStamp);
        EXPECT_EQ(appStamp(dbs, QStringLiteral("SELECT pcChanged FROM bauvorhaben")), TextStamp);
    }

    // Edits in the app, copied back to the host.
    const TDateTime later = TrimMilliseconds(platform::rtl::Now());
    {
        // The parameters are numbered explicitly, so the row ID stays at index 2 even when an app
        // below version 8 leaves out the stamps and with them ?1.
        auto edit = dbs.AppContext().Prepare(
            QStringLiteral("UPDATE diarys SET name='Halle 2', numNext=21") +
            (C.app >= 8 ? QStringLiteral(", myChangedName=?1, myChangedNum=?1") : QString())
            + QStringLiteral(" WHERE rowid=?2"));
        if (C.app >= 8)
            edit->BindDateTime(1, later);
        edit->BindInt64(2, toApp.OtherID);
        edit->StepAndReset();
        auto text = dbs.AppContext().Prepare(
            QStringLiteral("UPDATE bauvorhaben SET value='Umbau', myChanged=?1"));
        text->BindDateTime(1, later);
        text->StepAndReset();
    }
    TestReferences appBack;
    // Load finds the row through the reference and not through the GUID, so the app's row ID is
    // entered by hand.
    appBack.ids = { { vkBook, toApp.OtherID } };
    TSyncFullBook fromApp;
    fromApp.SetGuID(BookGuID);
    fromApp.Load(dbs.AppContext(), appBack);
    // The edit above set numNext to 21, so the last number used is 20.
    EXPECT_EQ(fromApp.RepoNumbers.LastNum, 20);
    EXPECT_EQ(fromApp.BookText->Value, QStringLiteral("Umbau"));
    EXPECT_EQ(fromApp.HasProjektnummer, C.app >= 8);
    TSyncFullBook toHost;
    toHost.Equalise(&fromApp, TSyncItmChanges::All());
    // The name of an existing book reaches the host through its change handler, with its host
    // ID and not as a new book; the handler's failure does not undo the save.
    QStringList changed;
    dbs.HostContext().FOnTagebuchChange = [&](std::int64_t ID, TSyncFullDataVK *Book, bool IsNew) {
        // Recorded before the exception is thrown, so the call remains visible although the
        // handler fails.
        changed << QStringLiteral("%1 %2 %3")
                       .arg(ID)
                       .arg(static_cast<TSyncFullBook *>(Book)->Name)
                       .arg(IsNew ? "new" : "existing");
        throw ESyncException(QStringLiteral("host busy"));
    };
    // hostRefs still maps the book to row 1, so this save updates that row and inserts nothing.
    toHost.Save(dbs.HostContext(), hostRefs);
    // The handler holds a reference to the local list changed, so it is taken out as soon as the
    // save is done.
    dbs.HostContext().FOnTagebuchChange = nullptr;
    EXPECT_EQ(changed, QStringList({ QStringLiteral("1 Halle 2 existing") }));
    EXPECT_EQ(toHost.LocalID, 1);
    EXPECT_TRUE(toHost.WasSavedLocal());
    // The name is still "Hall" although the app changed it to "Halle 2": Save leaves a new name
    // for an existing book to the handler, and the handler here threw. Description and last number
    // are written by Save itself.
    QString hostExpected = QStringLiteral("Hall|Umbau|20|3|1|BT-|/B");
    if (C.year >= 2017)
        hostExpected += C.app >= 17 ? QStringLiteral("|4|P") : QStringLiteral("|4|P");
    if (C.year >= 2022)
        hostExpected += QStringLiteral("|2");
    EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT ") + hostBookColumns(C.year)
                  + QStringLiteral(" FROM [Tagebuch] WHERE [ID]=1")),
        QStringList({ hostExpected }));
    if (C.year >= 2016 && C.app >= 8) {
        // Each host column equals that part's app stamp.
        EXPECT_EQ(hostStamp(dbs, QStringLiteral("[LastChange]")), later);
        EXPECT_EQ(hostStamp(dbs, QStringLiteral("[LastChangeNummernvergabe]")), later);
        EXPECT_EQ(hostStamp(dbs, QStringLiteral("[LastChangeBeschreibung]")), later);
    }
}

TEST(VarnokBookRows, HostToAppToHostInEveryYearAndAppVersion)
{
    RegisterVarnokDataInfos();
    for (const Combination &c : Combinations)
        hostAppHost(c);
}

TEST(VarnokBookRows, AppToHostToApp)
{
    RegisterVarnokDataInfos();
    for (const Combination &c : Combinations) {
        SCOPED_TRACE(testing::Message() << "year " << c.year << ", app " << c.app);
        YearScope year(c.year);
        VarnokTestDatabases dbs;
        dbs.CreateHost();
        dbs.CreateApp(c.app);
        QTemporaryDir data;
        // Inserting a host book also creates its database file from the master, so this direction
        // needs a data folder with a master file in it.
        DataFolderScope folder(data.path());
        FakeRegister dorv;
        RegisterScope scope(&dorv);

        // A book made in the app: numNext 1 is the last number 0.
        TSyncFullBook made(vkBookVHB411);
        made.SetGuID(NewGuID());
        made.Name = QStringLiteral("Hall");
        made.Projektnummer = QStringLiteral("P-7");
        // The flags follow the same version limits as the app's columns, so the book made here
        // holds just what an app of that version could have stored.
        made.HasProjektnummer = c.app >= 8;
        made.HasTalkNumbering = c.app >= 17;
        made.BookText->Value = QStringLiteral("Text");
        made.BookText->HasEdits = true;
        made.BookText->FMyEdit = TextStamp;
        made.RepoNumbers.HasEdits = true;
        made.RepoNumbers.MyEdit = TNullableDateTime(NumberStamp);
        made.HasNameEdit = true;
        made.MyNameEdit = TNullableDateTime(NameStamp);
        if (c.app >= 29)
            made.Status = TNullableInteger(1);
        TestReferences appRefs;
        made.Save(dbs.AppContext(), appRefs);
        EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT numNext FROM diarys")),
            QStringList({ QStringLiteral("1") }));

        // Load gets the references that Save has just filled, so the row read here is the one
        // written above.
        TSyncFullBook fromApp(vkBookVHB411);
        fromApp.SetGuID(made.GuID());
        fromApp.Load(dbs.AppContext(), appRefs);
        EXPECT_EQ(fromApp.RepoNumbers.LastNum, 0);

        TestReferences hostRefs;
        TSyncFullBook toHost(vkBookVHB411);
        toHost.Equalise(&fromApp, TSyncItmChanges::All());
        toHost.Save(dbs.HostContext(), hostRefs);
        // The host starts with books 1 and 2, so the first new one gets ID 3. The queries below
        // rely on that number, hence the ASSERT.
        ASSERT_EQ(toHost.LocalID, 3);
        EXPECT_EQ(hostRefs.ids.value(vkBookVHB411), 3);
        // SyncID keeps the GUID the book was made with, although the register handed out another,
        // fresh GUID for the project. Below app version 8 the book has no project number and the
        // column stays NULL.
        EXPECT_EQ(dbs.MainRows(QStringLiteral(
                      "SELECT [TagebuchName], [Beschreibung], [BerichtNummerLastNummer], "
                      "[ProjektNummer], [SyncID] FROM [Tagebuch] WHERE [ID]=3")),
            QStringList({ QStringLiteral("Hall|Text|0|") + (c.app >= 8 ? "P-7" : "<NULL>")
                + QLatin1Char('|') + GuIDToString(made.GuID()) }));
        // The column [Art] is read from 2017 on only; a book of type vkBookVHB411 is stored there
        // with 1.
        if (c.year >= 2017) {
            EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT [Art] FROM [Tagebuch] WHERE [ID]=3")),
                QStringList({ QStringLiteral("1") }));
        }
        // For 2014 a new book also gets a row in [Ordnung], which carries its name and points to
        // it through TagebuchID 3.
        if (c.year <= 2014) {
            EXPECT_EQ(dbs.MainRows(QStringLiteral(
                          "SELECT [ID], [Name], [TagebuchID], [ParentID], [Art] FROM [Ordnung]")),
                QStringList({ QStringLiteral("1|Hall|3|1|7") }));
        }
        if (c.year >= 2016 && c.app >= 8) {
            EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT [LastChangeNummernvergabe], "
                                                  "[LastChangeBeschreibung] FROM [Tagebuch] "
                                                  "WHERE [ID]=3"))
                          .size(),
                1);
        }

        // And back into a fresh app.
        dbs.CreateApp(c.app);
        // Rebuilt by hand so that Load depends on the book's row alone and not on other entries
        // the save has left in the references.
        hostRefs.ids = { { vkBookVHB411, 3 } };
        TSyncFullBook fromHost(vkBookVHB411);
        fromHost.SetGuID(made.GuID());
        fromHost.Load(dbs.HostContext(), hostRefs);
        TSyncFullBook toApp(vkBookVHB411);
        toApp.Equalise(&fromHost, TSyncItmChanges::All());
        TestReferences again;
        toApp.Save(dbs.AppContext(), again);
        // Last number 0 from the host becomes numNext 1 again, so a book that was never numbered
        // comes through the whole circle unchanged.
        EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT guID, name, numNext FROM diarys")),
            QStringList({ GuIDToText(made.GuID()) + QStringLiteral("|Hall|1") }));
        EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT value FROM bauvorhaben")),
            QStringList({ QStringLiteral("Text") }));
    }
}

// Loads and saves the description as a record of its own, without the book around it. In the host
// it is the column [Beschreibung] of the book's row, in the app a separate row below the book.
TEST(VarnokBookRows, TextRowsOnBothSides)
{
    RegisterVarnokDataInfos();
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(20);
    setHostBook(dbs, 2016);
    TestReferences hostRefs;
    hostRefs.ids = { { vkBook, 1 } };
    TSyncFullBookText text;
    text.Load(dbs.HostContext(), hostRefs);
    EXPECT_EQ(text.Value, QStringLiteral("Neubau Süd"));
    EXPECT_EQ(text.FMyEdit, TextStamp);
    EXPECT_TRUE(text.HasEdits);

    TestReferences appRefs;
    // The text needs an existing book as its parent. Save looks it up under vkBook and adds the
    // new text row under vkBookText, which the later Load and the update use.
    appRefs.ids = { { vkBook, dbs.AddAppBook() } };
    TSyncFullBookText toApp;
    toApp.Equalise(&text, {});
    toApp.Save(dbs.AppContext(), appRefs);
    EXPECT_GT(appRefs.ids.value(vkBookText), 0);
    TSyncFullBookText fromApp;
    fromApp.Load(dbs.AppContext(), appRefs);
    EXPECT_EQ(fromApp.Value, QStringLiteral("Neubau Süd"));
    EXPECT_EQ(fromApp.FMyEdit, TextStamp);
    fromApp.Value = QStringLiteral("Neu");
    fromApp.Save(dbs.AppContext(), appRefs); // an update of the same row
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT value FROM bauvorhaben")),
        QStringList({ QStringLiteral("Neu") }));
    // The same object can be saved to the other side, because the target row comes from the
    // references passed in: here book 1 of the host.
    fromApp.Save(dbs.HostContext(), hostRefs);
    EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT [Beschreibung] FROM Tagebuch WHERE [ID]=1")),
        QStringList({ QStringLiteral("Neu") }));

    // Two different failures: with no book in the references the row is unknown, which gives
    // ERefsException, while a reference to the absent row 99 gives ELoadException.
    TestReferences none;
    EXPECT_THROW(text.Load(dbs.HostContext(), none), ERefsException);
    hostRefs.ids = { { vkBook, 99 } };
    EXPECT_THROW(text.Load(dbs.HostContext(), hostRefs), ELoadException);
}

// A register that fails must not stop a book from loading: Load catches the exception and leaves
// number and flag unset. The list asked proves that the lookup was really tried, and with the
// right GUID.
TEST(VarnokBookRows, FailingProjectNumberLookupLeavesItEmpty)
{
    RegisterVarnokDataInfos();
    YearScope year(2018);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    FakeRegister dorv;
    dorv.failLookup = true;
    RegisterScope scope(&dorv);
    TestReferences refs;
    refs.ids = { { vkBook, 1 } };
    TSyncFullBook book;
    book.SetGuID(BookGuID);
    book.Load(dbs.HostContext(), refs);
    EXPECT_FALSE(book.HasProjektnummer);
    EXPECT_TRUE(book.Projektnummer.isEmpty());
    EXPECT_EQ(dorv.asked, QList<QUuid>({ BookGuID }));
    // A missing row is treated differently from a missing project number: there is nothing to
    // load, so Load throws.
    refs.ids = { { vkBook, 77 } };
    TSyncFullBook missing;
    missing.SetGuID(BookGuID);
    EXPECT_THROW(missing.Load(dbs.HostContext(), refs), ELoadException);
}

// ---- new books -----------------------------------------------------------------------------

qint64 tagebuchCount(VarnokTestDatabases &Dbs)
{
    // The host starts with two books, so a count of 2 after a failed save means that no row was
    // inserted.
    return Dbs.Main().CalcInt32(QStringLiteral("SELECT COUNT(*) FROM [Tagebuch]"), 0);
}

TEST(VarnokBookCreate, UsedGuIDsRenameTheBookUntilAFreeOneComes)
{
    RegisterVarnokDataInfos();
    YearScope year(2018);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    QTemporaryDir data;
    DataFolderScope folder(data.path());
    FakeRegister dorv;
    // These GUIDs already belong to books in the host. Each one is refused and the register is
    // asked again under the next name: "Hall", "Hall (1)", "Hall (2)". Then the list is empty, the
    // fake makes a fresh GUID, and "Hall (3)" is accepted. The counter is appended to the original
    // name, so the suffixes do not pile up.
    dorv.answers = { BookGuID, OtherBookGuID, BookGuID };
    RegisterScope scope(&dorv);
    TSyncFullBook book;
    book.SetGuID(NewGuID());
    book.Name = QStringLiteral("Hall");
    TestReferences refs;
    book.Save(dbs.HostContext(), refs);
    EXPECT_EQ(dorv.created,
        QStringList({ QStringLiteral("Hall"), QStringLiteral("Hall (1)"),
            QStringLiteral("Hall (2)"), QStringLiteral("Hall (3)") }));
    EXPECT_EQ(book.Name, QStringLiteral("Hall (3)"));
    EXPECT_TRUE(book.IsRenamed);
    EXPECT_TRUE(book.HasNameEdit);
    // The file name contains the project GUID as plain digits, without braces and dashes, while
    // the column [UniqueID] keeps the full form.
    const QString hex = book.UniqueID().remove(QLatin1Char('{')).remove(QLatin1Char('}'))
                            .remove(QLatin1Char('-'));
    EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT [TagebuchName], [UniqueID], [DateiName] FROM "
                                          "[Tagebuch] WHERE [ID]=3")),
        QStringList({ QStringLiteral("Hall (3)|") + book.UniqueID() + QLatin1Char('|')
            + folder.daten() + QStringLiteral("/Buch") + hex + QStringLiteral(".db") }));
    // One new file only: the three refused attempts have left none behind.
    EXPECT_EQ(folder.files(),
        QStringList({ QStringLiteral("Buch") + hex + QStringLiteral(".db"),
            QStringLiteral("MasterBuchDb.db") }));
}

TEST(VarnokBookCreate, ARegisterThatNeverStopsEndsAtTheBound)
{
    RegisterVarnokDataInfos();
    YearScope year(2018);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    QTemporaryDir data;
    DataFolderScope folder(data.path());
    FakeRegister dorv;
    dorv.endless = BookGuID;
    RegisterScope scope(&dorv);
    // 100 is the value RegisterScope restores, and 5 shows that the setting is followed. The
    // endless GUID belongs to an existing book, so no attempt can succeed.
    for (int bound : { 100, 5 }) {
        SCOPED_TRACE(bound);
        TSyncFullBook::SetMaxRegisterAttempts(bound);
        dorv.created.clear();
        TSyncFullBook book;
        book.SetGuID(NewGuID());
        book.Name = QStringLiteral("Hall");
        TestReferences refs;
        EXPECT_THROW(book.Save(dbs.HostContext(), refs), ESaveException);
        // Exactly as many projects are requested as the bound allows, and the failed save leaves
        // neither a row nor a file.
        EXPECT_EQ(dorv.created.size(), bound);
        EXPECT_EQ(tagebuchCount(dbs), 2);
        EXPECT_EQ(folder.files(), QStringList({ QStringLiteral("MasterBuchDb.db") }));
    }
    // An empty GUID is refused at once.
    dorv.endless = QUuid();
    // The null GUID comes once, and after it the fake would hand out fresh ones. If Save simply
    // asked again it would succeed, so the exception shows that it gives up on the first empty
    // answer.
    dorv.answers = { QUuid() };
    TSyncFullBook book;
    book.SetGuID(NewGuID());
    TestReferences refs;
    // A null answer is replaced by a new GUID in the fake only when the list is empty.
    EXPECT_THROW(book.Save(dbs.HostContext(), refs), ESaveException);
    EXPECT_EQ(tagebuchCount(dbs), 2);
}

TEST(VarnokBookCreate, ExistingFilesAreNeverDeleted)
{
    RegisterVarnokDataInfos();
    YearScope year(2018);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    QTemporaryDir data;
    DataFolderScope folder(data.path());
    FakeRegister dorv;
    // A fixed GUID makes the name of the new database file predictable, so files can be put in its
    // way.
    const QUuid project(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    dorv.answers = { project };
    RegisterScope scope(&dorv);
    const QString base = folder.daten() + QStringLiteral("/Buch11111111222233334444555555555555");
    // An orphan file no row names, and a file a row names in another path form.
    auto put = [](const QString &Path, const char *Content) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
    };
    put(base + QStringLiteral(".db"), "orphan");
    put(base + QStringLiteral("_1.db"), "live");
    // Row 2 names the file by a relative path with "./" in it, while the new book's path is
    // absolute. Both names, the plain one and "_1", are now taken, so the new book has to move on
    // to "_2".
    dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [DateiName]=:p1 WHERE [ID]=2"),
        { QStringLiteral("Daten/./Buch11111111222233334444555555555555_1.db") });
    TSyncFullBook book;
    book.SetGuID(NewGuID());
    book.Name = QStringLiteral("Hall");
    TestReferences refs;
    book.Save(dbs.HostContext(), refs);
    EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT [DateiName] FROM [Tagebuch] WHERE [ID]=3")),
        QStringList({ base + QStringLiteral("_2.db") }));
    auto content = [](const QString &Path) {
        QFile f(Path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    // The contents tell whether a file was overwritten: the two old ones are unchanged, and only
    // the new one holds a copy of the master.
    EXPECT_EQ(content(base + QStringLiteral(".db")), QByteArray("orphan"));
    EXPECT_EQ(content(base + QStringLiteral("_1.db")), QByteArray("live"));
    EXPECT_EQ(content(base + QStringLiteral("_2.db")), QByteArray("master"));
}

TEST(VarnokBookCreate, MasterFilesAndInstallations)
{
    RegisterVarnokDataInfos();
    YearScope year(2018);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    FakeRegister dorv;
    RegisterScope scope(&dorv);
    {
        // No master at all: the copy fails and no row is inserted.
        QTemporaryDir data;
        DataFolderScope folder(data.path(), false);
        TSyncFullBook book;
        book.SetGuID(NewGuID());
        TestReferences refs;
        // The file is copied before the row is inserted, so a failing copy leaves the host's table
        // as it was.
        EXPECT_THROW(book.Save(dbs.HostContext(), refs), ETextException);
        EXPECT_EQ(tagebuchCount(dbs), 2);
        EXPECT_TRUE(folder.files().isEmpty());
    }
    {
        // An Access master gives a book this platform cannot open: refused before anything.
        QTemporaryDir data;
        DataFolderScope folder(data.path());
        // An empty file is enough, as its presence beside the usable .db master already decides
        // the outcome.
        QFile mdb(folder.daten() + QStringLiteral("/MasterBuchDb.mdb"));
        ASSERT_TRUE(mdb.open(QIODevice::WriteOnly));
        mdb.close();
        TSyncFullBook book;
        book.SetGuID(NewGuID());
        TestReferences refs;
        EXPECT_THROW(book.Save(dbs.HostContext(), refs), ETextException);
        EXPECT_EQ(tagebuchCount(dbs), 2);
        EXPECT_EQ(folder.files(),
            QStringList({ QStringLiteral("MasterBuchDb.db"), QStringLiteral("MasterBuchDb.mdb") }));
    }
}

TEST(VarnokBookCreate, Year2022WithTheBuiltInRegister)
{
    RegisterVarnokDataInfos();
    YearScope year(2022);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    QTemporaryDir data;
    DataFolderScope folder(data.path());
    // This test uses the built-in register in place of the fake, with its data in the temporary
    // folder. It is set for the whole process, so it is detached again at the end.
    AttachProjectRegister(true, {}, {}, data.path(), data.path(), 2022, false);
    ASSERT_NE(ProjectRegister(), nullptr);
    TSyncFullBook book;
    book.SetGuID(NewGuID());
    book.Name = QStringLiteral("Hall");
    book.Projektnummer = QStringLiteral("12");
    book.HasProjektnummer = true;
    TestReferences refs;
    // A book the save creates reaches the change handler with its new ID, as a new book.
    QStringList changed;
    dbs.HostContext().FOnTagebuchChange = [&](std::int64_t ID, TSyncFullDataVK *, bool IsNew) {
        changed << QStringLiteral("%1 %2").arg(ID).arg(IsNew ? "new" : "existing");
    };
    book.Save(dbs.HostContext(), refs);
    dbs.HostContext().FOnTagebuchChange = nullptr;
    ASSERT_EQ(book.LocalID, 3);
    EXPECT_EQ(changed, QStringList({ QStringLiteral("3 new") }));
    // refs was filled by Save with the new row ID, so it can be used for loading right away. The
    // project number comes back as well, which shows that the register kept it for this project.
    TSyncFullBook loaded;
    loaded.SetGuID(book.GuID());
    loaded.Load(dbs.HostContext(), refs);
    EXPECT_EQ(loaded.UniqueID(), book.UniqueID().toLower());
    EXPECT_TRUE(loaded.HasProjektnummer);
    EXPECT_EQ(loaded.Projektnummer, QStringLiteral("12"));
    EXPECT_EQ(loaded.Name, QStringLiteral("Hall"));
    DetachProjectRegister();
}

} // namespace
