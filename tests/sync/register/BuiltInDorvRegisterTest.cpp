/*
 * Tests a register of folders and projects kept as a tree in one SQLite file. The tests reach it
 * by three routes: through the wrapper that SetUp binds to the built-in register, through a
 * TDorvRegisterStore opened directly, and through a second database connection that writes rows
 * behind the register's back. A null GUID stands for the root as parent or target. Failures come
 * back as an empty result plus a code from getLetzterFehler, so tests check both. The race test
 * starts this same program twice and coordinates the children through marker files beside the
 * database.
 */
#include "RegisterTestSupport.h"

#include "sync/register/BuiltInDorvRegister.h"
#include "sync/register/DorvDLLWrapper2015.h"
#include "sync/register/DorvRegisterStore.h"

#include "db/DatabaseConfig.h"
#include "db/DatabaseHandler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace synchronisation;
using namespace registertest;

namespace {

// The built-in register on a fresh file, reached through the binding as the handler does.
struct BuiltInFixture : ::testing::Test
{
    // Declared first because file is built from its path, and destroyed last, so the wrapper is
    // gone before the folder is removed.
    QTemporaryDir dir;
    TNoLibraryScope scope;
    QString file = BuiltInDorvRegisterFile(dir.path(), QString());
    std::unique_ptr<TDorvDLLWrapper2015> wrapper;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Comes before the wrapper is made, since the wrapper is handed the module instance that
        // the registration sets up.
        RegisterBuiltInDorvRegister(file);
        wrapper = std::make_unique<TDorvDLLWrapper2015>(TDorvModule::Instance());
        wrapper->init(TProgKey { Varnok, 2022, 0 }, TDistribution::Einzelplatz,
            QStringLiteral("Varnok2022_Daten"), 0, db::TDatabaseConfig());
        ASSERT_EQ(wrapper->getLetzterFehler(), 0)
            << wrapper->getLetzteFehlerMeldung().toStdString();
    }
};

// Names the environment variable that carries the register file to a child process. It is also the
// switch: while it is unset, the child test skips itself.
const char *childFileVariable = "ZOK_REGISTER_CHILD_FILE";

// Another program's connection to the register file, which can leave the tree in any shape.
struct OtherProgram
{
    std::unique_ptr<db::TDatabaseHandler> db;

    explicit OtherProgram(const QString &file)
        : db(db::TDatabaseHandler::FromFile(db::dftSqlite, file))
    {
    }
    // Writes the link with no check for cycles, which the register's own move refuses. Both GUIDs
    // pass through DorvGuidText, as the WHERE compares text.
    void setParent(const QUuid &guid, const QUuid &parent)
    {
        db->ExecSQL(
            QStringLiteral("UPDATE \"Elemente\" SET \"ParentGUID\" = :p1 WHERE \"GUID\" = :p2"),
            { DorvGuidText(parent), DorvGuidText(guid) });
    }
    int rows() { return db->CalcInt32(QStringLiteral("SELECT COUNT(*) FROM \"Elemente\""), -1); }
    // The element and everything below it, counted by the file's parent links.
    int treeSize(const QUuid &top)
    {
        // UNION, not UNION ALL, drops elements already found, so the recursion ends on a ring too:
        // two folders that are each other's parent give 2. The top element is seeded from the
        // parameter and counts even when no row has its GUID.
        return db->CalcInt32(
            QStringLiteral("WITH RECURSIVE t(g) AS (SELECT :p1 UNION SELECT e.\"GUID\" FROM "
                           "\"Elemente\" e JOIN t ON e.\"ParentGUID\" = t.g) "
                           "SELECT COUNT(*) FROM t"),
            -1, { DorvGuidText(top) });
    }
};

} // namespace

TEST_F(BuiltInFixture, CreatesAndFindsTheExistingProject)
{
    const TErstelltesElement folder
        = wrapper->neuenOrdnerAnlegen(QUuid(), QStringLiteral("Baustellen"), 3, true);
    ASSERT_FALSE(folder.guid.isNull());

    const TErstelltesElement first = wrapper->neuesProjektAnlegen(
        folder.guid, QStringLiteral(" Halle "), 3, true, QStringLiteral(" 12 "));
    EXPECT_FALSE(first.guid.isNull());
    EXPECT_EQ(first.name, QStringLiteral("Halle"));
    EXPECT_EQ(first.projektNummer, QStringLiteral("12"));

    // The same trimmed number and name under the same parent is the existing project.
    const TErstelltesElement again = wrapper->neuesProjektAnlegen(
        folder.guid, QStringLiteral("Halle"), 4, true, QStringLiteral("12"));
    // The user differs, 4 against 3, so the user plays no part in recognising a project.
    EXPECT_EQ(again, first);
    // Without the reuse flag, or under another parent, a new one is made.
    EXPECT_NE(wrapper->neuesProjektAnlegen(folder.guid, "Halle", 4, false, "12").guid, first.guid);
    EXPECT_NE(wrapper->neuesProjektAnlegen(QUuid(), "Halle", 4, true, "12").guid, first.guid);

    const TListenElement2015 data = wrapper->getProjektDaten(first.guid);
    EXPECT_TRUE(data.gueltig);
    EXPECT_EQ(data.projektNummer, QStringLiteral("12"));
    EXPECT_EQ(data.parentGUID, folder.guid);
    EXPECT_EQ(data.art, 1);
    EXPECT_EQ(data.createdUser, 3);
    EXPECT_EQ(data.programmCode, (TProgKey { Varnok, 2022, 0 }).getCode());

    const auto children = wrapper->getKindElemente(folder.guid, tsName, true);
    // The folder holds the first project and the one made without the reuse flag. The third lies
    // at the root, which is why the count over the whole tree below is 3.
    EXPECT_EQ(children->Count(), 2);
    const auto below = wrapper->getNachfolgendeProjekteGUIDs(QUuid());
    EXPECT_EQ(below->Count(), 3);
    EXPECT_TRUE(wrapper->isProjektNameInOrdner(QStringLiteral("Halle"), folder.guid));
    EXPECT_FALSE(wrapper->isProjektNameInOrdner(QStringLiteral("Halle 2"), folder.guid));
}

TEST_F(BuiltInFixture, UnknownGuidGivesAnEmptyInvalidElement)
{
    // A fresh GUID is well formed but has no row, so this covers the failed lookup, not a null
    // argument.
    const TListenElement2015 data = wrapper->getProjektDaten(QUuid::createUuid());
    EXPECT_FALSE(data.gueltig);
    EXPECT_TRUE(data.projektNummer.isEmpty());
    EXPECT_EQ(wrapper->getLetzterFehler(), dsrNotFound);
}

TEST_F(BuiltInFixture, TreeOperations)
{
    // Builds A > B > Halle, the tree that the following steps change one after another; each
    // expectation depends on the steps before it.
    const QUuid a = wrapper->neuenOrdnerAnlegen(QUuid(), "A", 1, false).guid;
    const QUuid b = wrapper->neuenOrdnerAnlegen(a, "B", 1, false).guid;
    const QUuid p = wrapper->neuesProjektAnlegen(b, "Halle", 1, false, "7").guid;

    // The call takes name, then number, while the result lists GUID, number, name.
    EXPECT_EQ(wrapper->projektUmbenennen(p, "Halle Nord", "8", 2),
        (TErstelltesElement { p, "8", "Halle Nord" }));
    EXPECT_EQ(wrapper->ordnerUmbenennen(b, "B2", 2).name, QStringLiteral("B2"));
    // A folder cannot go below itself.
    EXPECT_EQ(wrapper->ordnerVerschieben(a, b, 2), dsrBadTarget);
    EXPECT_EQ(wrapper->projektVerschieben(p, a, 2), dsrOk);
    EXPECT_EQ(wrapper->getProjektDaten(p).parentGUID, a);

    // By now A holds both B2 and the project, so the copy has three elements of which one is a
    // project.
    const TErstelltesElement copy = wrapper->ordnerKopieren(a, QUuid(), 2, true);
    EXPECT_FALSE(copy.guid.isNull());
    EXPECT_EQ(wrapper->getNachfolgendeProjekteGUIDs(copy.guid)->Count(), 1);

    // With true the call refuses a folder that still has content; with false it deletes the folder
    // with everything below it, here A, B2 and the project.
    EXPECT_EQ(wrapper->ordnerLoeschen(a, 2, true), dsrNotEmpty);
    EXPECT_EQ(wrapper->ordnerLoeschen(a, 2, false), dsrOk);
    EXPECT_FALSE(wrapper->getProjektDaten(p).gueltig);
    EXPECT_FALSE(wrapper->getProjektDaten(b).gueltig);
    EXPECT_EQ(wrapper->getVerzeichnisStruktur(tsName, true)->Count(), 3); // the copies
}

TEST_F(BuiltInFixture, SlotsWithoutMeaningAnswerEmptyAndSayNotSupported)
{
    EXPECT_EQ(wrapper->einloggen(), 0);
    EXPECT_EQ(wrapper->getLetzterFehler(), dsrNotSupported);
    EXPECT_TRUE(wrapper->getLoginName(1).isEmpty());
    EXPECT_FALSE(wrapper->getSharedDataPerson(QUuid(), "Bauherr").gueltigesErgebnis);
    EXPECT_FALSE(wrapper->getAdressDBReferenz(0).gueltigesErgebnis);
    EXPECT_FALSE(wrapper->getSharedDataValue(QUuid(), "a", "b").gueltigesErgebnis);
    EXPECT_EQ(wrapper->getLetzterFehler(), dsrNotSupported);
    EXPECT_TRUE(wrapper->getLetzteFehlerMeldung().startsWith(QStringLiteral("Nicht unterstützt")));
    // The same error is then reported in English, so the language applies to messages asked for
    // after the switch.
    wrapper->setzeSprache(QStringLiteral("EN"));
    wrapper->zeigeMeldungen(true);
    EXPECT_TRUE(wrapper->getLetzteFehlerMeldung().startsWith(QStringLiteral("Not supported")));
    // A working call clears the last error.
    EXPECT_EQ(wrapper->getAktuellsteVersion(), 2022);
    EXPECT_EQ(wrapper->getLetzterFehler(), 0);
    const auto keys = wrapper->getAktuelleProgrammSchluessel();
    // The single key listed equals the one SetUp gave to init.
    EXPECT_EQ(keys->Items(), QList<TProgKey> { (TProgKey { Varnok, 2022, 0 }) });
    wrapper->freeProduktDlls();
}

TEST(BuiltInDorvRegisterTest, FileNameSettingStaysInTheDataFolder)
{
    struct Case
    {
        const char *setting;
        const char *file;
    };
    // A setting with a path in it is replaced by the default name as a whole, not cut down to its
    // last part: \"../Register.db3\" gives Projektregister.db3, not Register.db3. A backslash
    // counts as a path separator on every platform.
    const Case cases[] = {
        { "", "/data/Projektregister.db3" },
        { "Register.db3", "/data/Register.db3" },
        { "../Register.db3", "/data/Projektregister.db3" },
        { "/etc/passwd", "/data/Projektregister.db3" },
        { "..", "/data/Projektregister.db3" },
        { "a\\b.db3", "/data/Projektregister.db3" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuiltInDorvRegisterFile(QStringLiteral("/data"), QString::fromUtf8(c.setting)),
            QString::fromUtf8(c.file))
            << c.setting;
}

// Run by the next test in two processes at once: each looks for the same project and
// creates it when missing (forty times, a new project each time), and adds projects of its
// own.
TEST(BuiltInDorvRegisterTest, ChildProcessCreatesProjects)
{
    const QString file = qEnvironmentVariable(childFileVariable);
    // In an ordinary run of all tests the variable is unset and the test ends here as skipped.
    if (file.isEmpty())
        GTEST_SKIP() << "only run as a child of TwoProcessesCreatingOneProjectLeaveOneRow";
    TDorvRegisterStore store;
    store.open(file);
    // Both children start together, so that they meet at every project.
    QFile ready(
        file + QStringLiteral(".ready.") + QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    QDeadlineTimer deadline(120000);
    // The wait ends at the deadline as well, so a child never hangs if the parent dies before it
    // writes the go file.
    while (!QFileInfo::exists(file + QStringLiteral(".go")) && !deadline.hasExpired())
        QThread::msleep(1);
    // With the reuse flag set, looking for \"Halle i\" and inserting it must act as one step
    // across processes. Otherwise both children could find it missing and each add a row.
    for (int i = 0; i < 40; ++i) {
        store.create(QUuid(), deaProjekt, QStringLiteral("Halle %1").arg(i), QStringLiteral("12"),
            1, true, 0);
        // The process id keeps these names apart, so the two children must end up with 40 rows
        // each here.
        store.create(QUuid(), deaProjekt,
            QStringLiteral("Eigene %1 %2").arg(QCoreApplication::applicationPid()).arg(i),
            QString(), 1, true, 0);
    }
}

TEST(BuiltInDorvRegisterTest, TwoProcessesCreatingOneProjectLeaveOneRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Projektregister.db3"));
    {
        // The inner block closes this store before the children start, leaving them as the only
        // users of the file.
        TDorvRegisterStore store;
        store.open(file); // the schema exists before the race starts
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childFileVariable), file);
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 2; ++i) {
        auto child = std::make_unique<QProcess>();
        child->setProcessEnvironment(env);
        // Merged, so that readAll in the failure message below also shows what the child wrote to
        // stderr.
        child->setProcessChannelMode(QProcess::MergedChannels);
        // The filter selects the child test alone; without it each child would run this test too
        // and start children of its own.
        child->start(QCoreApplication::applicationFilePath(),
            { QStringLiteral(
                "--gtest_filter=BuiltInDorvRegisterTest.ChildProcessCreatesProjects") });
        children.push_back(std::move(child));
    }
    QDeadlineTimer deadline(120000);
    // Each child adds one file ending in its process id, so two matches mean that both have opened
    // the store and wait.
    while (QDir(dir.path()).entryList({ QStringLiteral("*.ready.*") }).size() < 2
        && !deadline.hasExpired())
        QThread::msleep(1);
    QFile go(file + QStringLiteral(".go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    for (auto &child : children) {
        // Longer than the 120 seconds a child may spend waiting for the go file, which leaves it
        // time for its inserts.
        ASSERT_TRUE(child->waitForFinished(240000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAll().toStdString();
    }
    TDorvRegisterStore store;
    store.open(file);
    QHash<QString, int> shared;
    const auto all = store.all(tsName, true);
    for (const TListenElement2015 &e : all) {
        // The prefix picks the shared projects; the children's own ones begin with \"Eigene\".
        if (e.name.startsWith(QLatin1String("Halle ")))
            ++shared[e.name];
    }
    EXPECT_EQ(shared.size(), 40);
    for (auto it = shared.cbegin(); it != shared.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // 40 shared projects plus 40 own ones from each of the two children.
    EXPECT_EQ(all.size(), 120);
}

// A folder that is its own parent, or two folders that are each other's parent, come from a
// damaged file or from another program sharing it; copying them copies each element once.
TEST_F(BuiltInFixture, CopyingAFolderOfADamagedTreeCopiesEachElementOnce)
{
    OtherProgram other(file);
    {
        SCOPED_TRACE("a folder that is its own parent");
        const QUuid a = wrapper->neuenOrdnerAnlegen(QUuid(), "Selbst", 1, false).guid;
        const QUuid p = wrapper->neuesProjektAnlegen(a, "Halle", 1, false, "7").guid;
        ASSERT_FALSE(p.isNull());
        // Done after the project was added, through the second connection. The folder now hangs on
        // itself and no longer on the root.
        other.setParent(a, a);
        const int before = other.rows();

        const TErstelltesElement copy = wrapper->ordnerKopieren(a, QUuid(), 2, true);
        ASSERT_FALSE(copy.guid.isNull());
        EXPECT_EQ(wrapper->getLetzterFehler(), 0);
        EXPECT_EQ(copy.name, QStringLiteral("Selbst"));
        // Two new rows, the folder and its project. Following the self link would have added the
        // folder again below its own copy.
        EXPECT_EQ(other.rows(), before + 2);
        const auto children = wrapper->getKindElemente(copy.guid, tsName, true);
        ASSERT_EQ(children->Count(), 1);
        EXPECT_EQ((*children)[0].name, QStringLiteral("Halle"));
        EXPECT_EQ((*children)[0].art, deaProjekt);
        // The copy hangs on the requested target, the root, and does not take over the broken
        // link.
        EXPECT_EQ(wrapper->getProjektDaten(copy.guid).parentGUID, QUuid());
    }
    {
        SCOPED_TRACE("a ring of two folders");
        const QUuid a = wrapper->neuenOrdnerAnlegen(QUuid(), "Ring A", 1, false).guid;
        const QUuid b = wrapper->neuenOrdnerAnlegen(a, "Ring B", 1, false).guid;
        // A now lies below B and B below A. Copying from A must take A, then B, and stop on
        // meeting A again.
        other.setParent(a, b);
        const int before = other.rows();

        const TErstelltesElement copy = wrapper->ordnerKopieren(a, QUuid(), 2, true);
        ASSERT_FALSE(copy.guid.isNull());
        EXPECT_EQ(other.rows(), before + 2);
        const auto children = wrapper->getKindElemente(copy.guid, tsName, true);
        ASSERT_EQ(children->Count(), 1);
        EXPECT_EQ((*children)[0].name, QStringLiteral("Ring B"));
        // The child is a new row; a link to the original B would leave the copy tied to the ring.
        EXPECT_NE((*children)[0].guid, b);
        EXPECT_EQ(wrapper->getKindElemente((*children)[0].guid, tsName, true)->Count(), 0);
        // The ring itself is left as it is; a copy into it would land below the folder.
        EXPECT_EQ(wrapper->ordnerKopieren(a, b, 2, true).guid, QUuid());
        EXPECT_EQ(wrapper->getLetzterFehler(), dsrBadTarget);
    }
}

TEST_F(BuiltInFixture, CopiesAChainOfTwentyThousandNestedFolders)
{
    // Deep enough that a copy calling itself once per level would need twenty thousand nested
    // calls.
    constexpr int depth = 20000;
    const QUuid top = wrapper->neuenOrdnerAnlegen(QUuid(), "Ebene 0", 1, false).guid;
    ASSERT_FALSE(top.isNull());
    OtherProgram other(file);
    // One transaction spares a commit per row. It must be committed before the copy, because the
    // wrapper's own connection cannot see uncommitted rows.
    other.db->BeginTransaction();
    QUuid parent = top;
    // Starts at 1 since the top folder is level 0, so 19999 inserts complete the depth. Each new
    // folder becomes the parent of the next.
    for (int i = 1; i < depth; ++i) {
        const QUuid guid = QUuid::createUuid();
        other.db->ExecSQL(QStringLiteral("INSERT INTO \"Elemente\" (\"GUID\", \"ParentGUID\", "
                                         "\"Name\", \"Art\") VALUES (:p1, :p2, :p3, 0)"),
            { DorvGuidText(guid), DorvGuidText(parent), QStringLiteral("Ebene %1").arg(i) });
        parent = guid;
    }
    other.db->CommitTransaction();
    // Confirms the chain is unbroken before the copy, so a wrong count afterwards points to the
    // copy and not to the preparation.
    ASSERT_EQ(other.treeSize(top), depth);

    const TErstelltesElement copy = wrapper->ordnerKopieren(top, QUuid(), 2, true);
    ASSERT_FALSE(copy.guid.isNull());
    EXPECT_EQ(wrapper->getLetzterFehler(), 0);
    // The file was empty before this test, so it holds just the original and its copy, 40000 rows.
    // The tree size below shows that the copied rows all hang under the new top folder.
    EXPECT_EQ(other.rows(), 2 * depth);
    EXPECT_EQ(other.treeSize(copy.guid), depth);
}
