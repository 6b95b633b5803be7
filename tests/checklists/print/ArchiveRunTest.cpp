// Archive writing and restoring on real SQLite files, without the assistant's window: deep
// nesting, damaged row trees, a refused commit and the leftovers of killed runs.
#include "checklists/print/ArchiveRun.h"
#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistSchema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace checklists;

QVariant id(int64_t value)
{
    // On 64-bit Linux int64_t is long, which matches no QVariant constructor exactly and would be
    // ambiguous; the cast picks one.
    return QVariant(qlonglong(value));
}

class ArchiveRunTest : public ::testing::Test
{
protected:
    // If the folder could not be made, the test body is not run. Each test has a fixture and
    // folder of its own, so file names may repeat between tests.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const char *Name) const { return folder.filePath(QLatin1String(Name)); }

    static std::unique_ptr<db::TDatabaseHandler> database(const QString &Path)
    {
        auto handler = db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), Path);
        CreateChecklistTables(*handler, false);
        return handler;
    }

    // A list design at the top of the list tree; its ID.
    static int64_t addList(db::TDatabaseHandler &Database, const QString &Text)
    {
        return Database.ExecSQL(
            QStringLiteral("INSERT INTO Strukture (ParentID, Type, Text) VALUES (-1, :p1, :p2)"),
            { struktureTypeValue(stkList, csItem), Text }, db::erInsertedID);
    }

    // Rows 1..Count of the list, each below the one before, inserted deepest first.
    static void addNestedRows(db::TDatabaseHandler &Database, int64_t ListID, int Count)
    {
        // Row i gets ParentID i - 1, so row 1 hangs at 0, the top. With Count 3 the rows go in as
        // 3, 2, 1 with Sort 0, 1, 2, so a copy cannot count on meeting parents before their
        // children. The IDs are fixed; call this once per database.
        Database.ExecSQL(
            QStringLiteral(
                "INSERT INTO Checklists (ID, ListID, ParentID, Type, Sort, Text) WITH RECURSIVE "
                "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :p1) SELECT i, :p2, "
                "i - 1, 3, :p1 - i, 'Zeile ' || i FROM n ORDER BY i DESC"),
            { Count, id(ListID) });
    }

    // One outer node with ID -1 and the list as its single child. ListID must come from the
    // database being read: the source when writing, the archive when restoring.
    static std::vector<TArchiveWalkNode> listWalk(int64_t ListID)
    {
        std::vector<TArchiveWalkNode> walk;
        walk.emplace_back(-1, stkNone, QString(), false,
            std::vector<TArchiveWalkNode> {
                { ListID, stkList, QStringLiteral("Liste"), false, {} } });
        return walk;
    }

    static int64_t archivedListID(const QString &Archive)
    {
        // The list is found by its type, so its ID in the archive may differ from the source's;
        // one list per archive is expected. The handler closes on return, before the restore
        // starts.
        auto archive = OpenArchive(Archive);
        return archive->CalcInt64(QStringLiteral("SELECT ID FROM Strukture WHERE Type = :p1"), 0,
            { struktureTypeValue(stkList, csItem) });
    }

    QTemporaryDir folder;
};

TEST_F(ArchiveRunTest, RowsNestedAHundredThousandDeepAreWrittenAndRestored)
{
    constexpr int Depth = 100000;
    auto source = database(path("quelle.db3"));
    const int64_t list = addList(*source, QStringLiteral("Tief"));
    addNestedRows(*source, list, Depth);

    // A walk per level (the old quadratic form) shows as the test program's time-out; the
    // time itself is measured by the archive benchmark.
    WriteArchive(*source, path("tief.pxa"), listWalk(list), {});
    auto target = database(path("ziel.db3"));
    RestoreArchive(*target, path("tief.pxa"), listWalk(archivedListID(path("tief.pxa"))), {});

    // Every row is back below the row it was below.
    EXPECT_EQ(target->CalcInt64(QStringLiteral("SELECT COUNT(*) FROM Checklists"), 0), Depth);
    // Parents are matched by text, so the check does not depend on the IDs the restore gives out.
    // For 'Zeile 42', substr from position 7 yields 42, and the parent must read 'Zeile 41'. Row 1
    // has no parent to join, which leaves Depth - 1.
    EXPECT_EQ(target->CalcInt64(
                  QStringLiteral("SELECT COUNT(*) FROM Checklists AS c JOIN Checklists AS p ON "
                                 "p.ID = c.ParentID WHERE p.Text = 'Zeile ' || "
                                 "(CAST(substr(c.Text, 7) AS INTEGER) - 1)"),
                  0),
        Depth - 1);
    EXPECT_EQ(target->CalcString(QStringLiteral("SELECT Text FROM Checklists WHERE ParentID = 0")),
        QStringLiteral("Zeile 1"));
}

TEST_F(ArchiveRunTest, AWalkOfFoldersAHundredThousandDeepIsCopied)
{
    auto source = database(path("quelle.db3"));
    const int64_t list = addList(*source, QStringLiteral("Unten"));
    addNestedRows(*source, list, 3);
    // Display nodes are passed through without copying; the list at the bottom is copied.
    TArchiveWalkNode node(list, stkList, QStringLiteral("Unten"), false, {});
    for (int level = 0; level < 100000; ++level) {
        std::vector<TArchiveWalkNode> below;
        // Moved, since a copy would duplicate the whole chain built so far at each level. The
        // assignment below then gives node a new value.
        below.push_back(std::move(node));
        node = TArchiveWalkNode(list, stkFolder, QString(), true, std::move(below));
    }
    std::vector<TArchiveWalkNode> walk;
    walk.push_back(std::move(node));
    // The folders have an empty caption, so this reaches 1 only if the list at the bottom is
    // reported exactly once.
    int reached = 0;
    WriteArchive(*source, path("tief.pxa"), walk,
        [&](const QString &Caption) { reached += Caption == QLatin1String("Unten") ? 1 : 0; });
    EXPECT_EQ(reached, 1);
    auto archive = OpenArchive(path("tief.pxa"));
    EXPECT_EQ(archive->CalcInt64(QStringLiteral("SELECT COUNT(*) FROM Checklists"), 0), 3);
}

TEST_F(ArchiveRunTest, RowsThatAreTheirOwnAncestorAreRefusedWithAClearError)
{
    struct Case
    {
        const char *Name;
        const char *Rows; // ID:ParentID pairs
    };
    // The first ring has no row at ParentID 0, so a walk down from the top would never meet it;
    // the second lies beside a sound row 1. In the third, 2 is below 4, 4 below 3 and 3 below 2,
    // while 5 hangs off the ring without being part of it.
    const Case cases[] = {
        { "two rows", "1:2 2:1" },
        { "a row below itself", "1:0 2:2" },
        { "a ring with a row hanging below it", "1:0 2:4 3:2 4:3 5:3" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = path("quelle.db3");
        // The previous case's handler is gone by now, so its file can go too and the row IDs start
        // again from 1.
        QFile::remove(file);
        auto source = database(file);
        const int64_t list = addList(*source, QStringLiteral("Ring"));
        for (const QString &pair : QString::fromLatin1(c.Rows).split(QLatin1Char(' '))) {
            const QStringList ids = pair.split(QLatin1Char(':'));
            source->ExecSQL(QStringLiteral("INSERT INTO Checklists (ID, ListID, ParentID, Type, "
                                           "Text) VALUES (:p1, :p2, :p3, 3, 'Zeile')"),
                { ids.at(0).toInt(), id(list), ids.at(1).toInt() });
        }
        try {
            WriteArchive(*source, path("ring.pxa"), listWalk(list), {});
            ADD_FAILURE() << "a ring was copied";
        } catch (const platform::rtl::Exception &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("its own ancestor")))
                << e.Message().toStdString();
        }
        // A refused run leaves neither the archive nor its temporary file behind.
        EXPECT_FALSE(QFile::exists(path("ring.pxa")));
        EXPECT_FALSE(QFile::exists(ArchiveTempPath(path("ring.pxa"))));
    }
}

TEST_F(ArchiveRunTest, ARestoreWhoseCommitFailsHasCopiedEverythingAndLeavesNothing)
{
    auto source = database(path("quelle.db3"));
    const int64_t list = addList(*source, QStringLiteral("Liste"));
    addNestedRows(*source, list, 5);
    WriteArchive(*source, path("liste.pxa"), listWalk(list), {});

    auto target = database(path("ziel.db3"));
    target->ExecSQL(QStringLiteral("PRAGMA foreign_keys = ON"));
    // A deferred reference is checked at COMMIT, not at the INSERT. The trigger below adds one to
    // -12345, an ID no list design has, for each copied row; the inserts succeed and only the
    // commit fails.
    target->ExecSQL(QStringLiteral("CREATE TABLE CommitProbe (Ref INTEGER REFERENCES Strukture "
                                   "(ID) DEFERRABLE INITIALLY DEFERRED)"));
    target->ExecSQL(QStringLiteral("CREATE TRIGGER CommitProbeInsert AFTER INSERT ON Checklists "
                                   "BEGIN INSERT INTO CommitProbe VALUES (-12345); END"));
    int reached = 0;
    try {
        RestoreArchive(*target, path("liste.pxa"), listWalk(archivedListID(path("liste.pxa"))),
            [&](const QString &) { ++reached; });
        ADD_FAILURE() << "the commit went through";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("FOREIGN KEY")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(reached, 1) << "the copy ran to its end before the commit";
    // Depth 0 shows that no transaction stays open after the failure. CommitProbe was created
    // before the restore, so it is still there to be counted.
    EXPECT_EQ(target->TransactionDepth(), 0);
    for (const char *table : { "Strukture", "Checklists", "CommitProbe" })
        EXPECT_EQ(target->CalcInt64(
                      QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QLatin1String(table)), -1),
            0)
            << table;
}

TEST_F(ArchiveRunTest, TheNextBackupRemovesWhatKilledRunsLeftBehind)
{
    const auto touch = [this](const char *Name) {
        QFile file(path(Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left behind");
    };
    // A database with its journal, then a journal without its database. The last file ends in .tmp
    // but not in .pxa.tmp, so it has to stay.
    touch("alt.pxa.tmp");
    touch("alt.pxa.tmp-journal");
    touch("ohne.pxa.tmp-journal");
    touch("laufend.pxa.tmp");
    touch("fremd.tmp");
    // Another run is still writing this one: it holds the lock.
    const int running = ::open(QFile::encodeName(path("laufend.pxa.tmp")).constData(), O_RDWR);
    ASSERT_GE(running, 0);
    // A flock belongs to the open file description, so it also holds against another opening
    // within this process. The descriptor must stay open until the backup is done, or the file
    // would count as left behind.
    ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);

    auto source = database(path("quelle.db3"));
    const int64_t list = addList(*source, QStringLiteral("Liste"));
    // No leftover bears this archive's name, so they can only vanish if the run looks through the
    // whole folder.
    WriteArchive(*source, path("neu.pxa"), listWalk(list), {});
    ::close(running);

    const QStringList left = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left,
        QStringList({ QStringLiteral("fremd.tmp"), QStringLiteral("laufend.pxa.tmp"),
            QStringLiteral("neu.pxa"), QStringLiteral("quelle.db3") }));
}

} // namespace
