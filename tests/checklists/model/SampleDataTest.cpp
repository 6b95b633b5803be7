// The built-in sample lists: what a new database gets, how later runs refresh them, which
// flags bring deleted ones back, the content version, and runs that fail half-way.

#include "SampleTestFixture.h"

#include "db/DatabaseExceptions.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/SampleData.h"
#include "checklists/model/SampleLayouts.h"
#include "checklists/model/StruktureNode.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace sampletest {
namespace {

// The expected numbers of one list, each compared with a COUNT in
// NewDatabaseGetsTheSampleFolderListsAndLayouts. Some are subsets: nested is part of categories,
// and emptyEntries and indented are part of entries. A list's rows in Checklists are layouts +
// categories + entries + textBlocks plus three fixed rows (types 101, 102 and 201); list 5 has 1 +
// 37 + 144 + 1 + 3 = 186.
struct ListCase
{
    const char *guid;
    // UTF-8, because some names hold umlauts or ß; read it with fromUtf8, while the plain ASCII
    // guid can go through fromLatin1.
    const char *name;
    int layouts;
    int categories;
    int nested;
    int entries;
    int emptyEntries;
    int textBlocks;
    int indented;
    // Rows in Values, three for each entry of lists 6 to 16: 16 entries give 48.
    int options;
    // The Sort value of the list's single row of type 102.
    int headerSort;
};

// The 17 lists in the order in which they are written.
const ListCase lists[] = {
    { "8ce83e65-2ad6-4884-914a-c561c339a652", "Allgemeine Mustervorlage", 1, 2, 1, 9, 9, 0, 0, 0,
        2 },
    { "9566e966-7d53-47bb-b061-35458c787673", "01 Objektbegehung - Baulicher Brandschutz", 2, 6, 0,
        13, 6, 0, 0, 0, 1 },
    { "4967bbc7-2474-4c6c-a6c7-f392dbfa3f27", "02 Objektbegehung - Brandschutzinfrastruktur", 2, 6,
        0, 15, 6, 0, 0, 0, 1 },
    { "3fff33ff-65e7-4c1f-9f53-c007239192f8", "03 Objektbegehung - Flucht und Rettungswege", 2, 7,
        0, 15, 6, 0, 0, 0, 1 },
    { "0fe43127-cd10-4302-82f9-7273a7960889", "04 Objektbegehung - Ordnung und Sauberkeit", 2, 8, 0,
        19, 6, 0, 0, 0, 1 },
    { "120c53b9-3ef3-4be0-954b-a8776636d6ba", "05 Objektbegehung - Betrieblicher Brandschutz", 1,
        37, 29, 144, 0, 1, 11, 0, 1 },
    { "dc407498-ec8d-40ad-9593-26ebe962e2d0", "06 Objektbegehung - Fluchtwege", 1, 0, 0, 16, 0, 0,
        0, 48, 2 },
    { "ab7ced97-27dc-48cf-9d91-ade26e1bc345", "07 Objektbegehung - Heißarbeiten", 1, 0, 0, 19, 0, 0,
        0, 57, 2 },
    { "db42e678-776a-4721-9edb-9f07f50404ae", "08 Objektbegehung - MBeV", 1, 0, 0, 18, 0, 0, 0, 54,
        2 },
    { "f6efb80f-7246-4bb7-9425-5958a69316e7", "09 Objektbegehung - MBO", 1, 0, 0, 19, 0, 0, 0, 57,
        2 },
    { "b2d8ced2-2f63-4d49-aeb7-722ff5895542", "10 Objektbegehung - MGarV", 1, 0, 0, 12, 0, 0, 0, 36,
        2 },
    { "63688747-c000-4011-b310-4dfab4e2b174", "11 Objektbegehung - MHHR", 1, 0, 0, 25, 0, 0, 0, 75,
        2 },
    { "1a39273f-96de-405a-a59e-db33b0189d0c", "12 Objektbegehung - MIndBauR", 1, 0, 0, 14, 0, 0, 0,
        42, 2 },
    { "e0e4d6bd-36ad-49f5-a94f-782ed0409129", "13 Objektbegehung - MSchulbauR", 1, 0, 0, 14, 0, 0,
        0, 42, 2 },
    { "88e77036-837d-410f-9627-81c0284bdc7a", "14 Objektbegehung - MvkV", 1, 0, 0, 23, 0, 0, 0, 69,
        2 },
    { "161e4d5f-31bd-43a3-af01-ecc7fbea8395", "15 Objektbegehung - MVStättV", 1, 0, 0, 35, 0, 0, 0,
        105, 2 },
    { "cafb87c1-b321-4936-a545-4af102a04f6b", "16 Objektbegehung - Vorbeugender Brandschutz", 1, 0,
        0, 15, 0, 0, 0, 45, 2 },
};

// Compared character by character with the stored Meta text, so the order of the keys and the lack
// of spaces between them count as much as the values.
const QString ColumnSetA = QStringLiteral(
    "{\"Columns\":["
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":1,\"Unit\":3,\"Size\":10,"
    "\"Group\":0,\"Title\":\"Nr\",\"Align\":3},"
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":5,\"Unit\":3,\"Size\":60,"
    "\"Group\":0,\"Title\":\"Kriterium\",\"Align\":1},"
    "{\"ValID\":\"ac46d0d9-d6ff-45f1-be50-74a8bb234c35\",\"Type\":7,\"Unit\":3,\"Size\":15,"
    "\"Group\":0,\"Title\":\"Nein\",\"Align\":3},"
    "{\"ValID\":\"39ca6bcc-32d0-4a49-b78b-308bd892d7ef\",\"Type\":7,\"Unit\":3,\"Size\":15,"
    "\"Group\":0,\"Title\":\"Ja\",\"Align\":3},"
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":8,\"Unit\":1,\"Size\":10,"
    "\"Group\":0,\"Title\":\"Bemerkung\",\"Align\":1},"
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":6,\"Unit\":2,\"Size\":20,"
    "\"Group\":0,\"Title\":\"Grundlage\",\"Align\":3}]}");

// The layout of list 6, under the same exact comparison. One Antwort column stands where set A has
// Nein and Ja; the answers of that list are option rows in Values.
const QString ColumnSetC = QStringLiteral(
    "{\"Columns\":["
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":1,\"Unit\":3,\"Size\":6,"
    "\"Group\":0,\"Title\":\"Nr\",\"Align\":3},"
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":5,\"Unit\":1,\"Size\":0,"
    "\"Group\":0,\"Title\":\"Frage\",\"Align\":1},"
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":4,\"Unit\":1,\"Size\":0,"
    "\"Group\":0,\"Title\":\"Antwort\",\"Align\":1},"
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":6,\"Unit\":1,\"Size\":0,"
    "\"Group\":0,\"Title\":\"Rechtsbezug\",\"Align\":1},"
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":8,\"Unit\":1,\"Size\":0,"
    "\"Group\":0,\"Title\":\"Bemerkung\",\"Align\":1}]}");

// The unnumbered template takes index 0, so an index equals the number in the list's name:
// lists[6] is the list that starts with 06.
const QString List1 = QString::fromLatin1(lists[1].guid);
const QString List6 = QString::fromLatin1(lists[6].guid);
const QString List7 = QString::fromLatin1(lists[7].guid);

// Every column of every row of the content tables, in row order.
const QString AllStrukture = QStringLiteral("SELECT * FROM [Strukture] ORDER BY [ID]");
const QString AllChecklists = QStringLiteral("SELECT * FROM [Checklists] ORDER BY [ID]");
const QString AllValues = QStringLiteral("SELECT * FROM [Values] ORDER BY [ID]");
const QString AllTables = QStringLiteral("SELECT * FROM [Tables] ORDER BY [ID]");

class SampleDataTest : public SampleDatabaseTest
{
protected:
    // A snapshot of the four content tables. Two equal snapshots mean that no row was added,
    // removed or altered, time columns included. The content version lives in DatabaseMeta and is
    // not covered, so tests that care about it read it separately.
    QStringList everything()
    {
        return rows(AllStrukture) + rows(AllChecklists) + rows(AllValues) + rows(AllTables);
    }

    // Returns 0 when there is no such node, which the tests use to prove absence. A node marked as
    // deleted (State 1) is still found, and the samples folder can be looked up the same way
    // because it is in the same table.
    qint64 listID(const QString &guid)
    {
        return count(QStringLiteral("SELECT [ID] FROM [Strukture] WHERE [UniqueID]=:p1"), { guid });
    }

    // The first entry of a list, by position among the entries.
    qint64 firstEntry(const QString &guid)
    {
        // Takes the smallest ID, not the smallest Sort, so it keeps naming the same row after a
        // test has moved that row or appended rows of its own.
        return count(QStringLiteral("SELECT MIN([ID]) FROM [Checklists] WHERE [Type]=3 AND "
                                    "[ListID]=:p1"),
            { listID(guid) });
    }

    QString column(const char *name, qint64 rowID)
    {
        // A column name cannot be bound as a parameter, so it is put into the statement as text;
        // the row ID is bound.
        return value(
            QStringLiteral("SELECT [%1] FROM [Checklists] WHERE [ID]=:p1").arg(QLatin1String(name)),
            { rowID });
    }

    // Texts of a list's rows in the form a refresh writes them (NULL and empty alike).
    QStringList listTexts(const QString &guid)
    {
        return rows(QStringLiteral("SELECT [ID], [State], IFNULL([Text], ''), IFNULL([Base], ''), "
                                   "IFNULL([Meta], ''), IFNULL([Note], '') FROM [Checklists] "
                                   "WHERE [ListID]=:p1 ORDER BY [ID]"),
            { listID(guid) });
    }

    // Puts a marker text into the first entry. Together with firstEntryIsShipped it shows whether
    // a run has rewritten the list: the marker is gone after a refresh and still there when the
    // list was skipped.
    void editFirstEntry(const QString &guid)
    {
        database().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Text]='geändert' WHERE "
                                          "[ID]=:p1"),
            { firstEntry(guid) });
    }

    bool firstEntryIsShipped(const QString &guid)
    {
        // Compares with the marker, not with the original text, so the answer says something about
        // a refresh only after editFirstEntry has run on the same list.
        return column("Text", firstEntry(guid)) != QStringLiteral("geändert");
    }
};

TEST_F(SampleDataTest, NewDatabaseGetsTheSampleFolderListsAndLayouts)
{
    // A newly made database has to count as outdated, as it has no sample content yet.
    ASSERT_TRUE(ContentOutdated);
    UpdateSampleContent();

    // The samples folder at the top of the list tree.
    EXPECT_EQ(value(QStringLiteral("SELECT [ParentID], [Type], [Expanded], [Text], [State], "
                                   "[ListID], [ProjID], [ListGuID], [Meta] FROM [Strukture] "
                                   "WHERE [UniqueID]=:p1"),
                  { SamplesFolderGuID }),
        QStringLiteral("-1|0|1|Musterlisten|<NULL>|<NULL>|<NULL>|<NULL>|<NULL>"));
    const qint64 folder = listID(SamplesFolderGuID);

    // The lists under it, in their order, with the rows and options of the data set.
    for (const ListCase &c : lists) {
        SCOPED_TRACE(c.name);
        const QString guid = QString::fromLatin1(c.guid);
        EXPECT_EQ(value(QStringLiteral("SELECT [ParentID], [Type], [Text], [State] FROM "
                                       "[Strukture] WHERE [UniqueID]=:p1"),
                      { guid }),
            QStringLiteral("%1|2|%2|<NULL>").arg(folder).arg(QString::fromUtf8(c.name)));
        const qint64 id = listID(guid);
        // Counts the rows of the current list that also meet the given condition, which is
        // appended as SQL behind the bound list filter.
        const auto typed = [&](const QString &condition) {
            return count(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [ListID]=:p1 AND ")
                    + condition,
                { id });
        };
        EXPECT_EQ(typed("[Type]=1"), c.layouts);
        // The types 101, 102 and 201 must occur exactly once in each list: 101 holds the intro
        // texts and 201 the closing text.
        EXPECT_EQ(typed("[Type]=101"), 1);
        EXPECT_EQ(typed("[Type]=102"), 1);
        EXPECT_EQ(typed("[Type]=2"), c.categories);
        EXPECT_EQ(typed("[Type]=2 AND [ParentID]<>0"), c.nested);
        EXPECT_EQ(typed("[Type]=3"), c.entries);
        EXPECT_EQ(typed("[Type]=3 AND [Text] IS NULL"), c.emptyEntries);
        EXPECT_EQ(typed("[Type]=6"), c.textBlocks);
        EXPECT_EQ(typed("[Type]=3 AND [Meta]='{\"Intent\":1}'"), c.indented);
        EXPECT_EQ(typed("[Type]=201"), 1);
        // The position is checked through a count: if the single row of type 102 had another Sort,
        // this would give 0 instead of 1.
        EXPECT_EQ(typed(QStringLiteral("[Type]=102 AND [Sort]=%1").arg(c.headerSort)), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ListID]=:p1"), { id }),
            c.options);
    }
    // The totals catch rows that belong to none of the lists above. 18 is the folder plus 17
    // lists, 564 is the sum of the rows of all lists with their three fixed rows each, and 630 is
    // 210 entries times three options.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Strukture]")), 18);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists]")), 564);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values]")), 630);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Tables]")), 14);

    // Every time column of every inserted node and row holds the fixed time.
    const platform::rtl::TDateTime fixed = platform::rtl::EncodeDateTime(2022, 3, 1, 12, 0, 0, 0);
    // Both tables share the first five time columns; the last pair is ChangedMeta for Strukture
    // and ChangedSort for Checklists.
    const QStringList struktureTimes = { "Created", "ChangedItem", "ChangedItemServer",
        "ChangedData", "ChangedDataServer", "ChangedMeta", "ChangedMetaServer" };
    const QStringList checklistTimes = { "Created", "ChangedItem", "ChangedItemServer",
        "ChangedData", "ChangedDataServer", "ChangedSort", "ChangedSortServer" };
    for (const auto &[table, names] : { std::pair(QStringLiteral("Strukture"), struktureTimes),
             std::pair(QStringLiteral("Checklists"), checklistTimes) }) {
        for (const QString &name : names) {
            db::TDatabaseQuery *q = database().OpenSQL(
                QStringLiteral("SELECT DISTINCT [%1] FROM [%2]").arg(name, table));
            // One distinct value means that all rows agree. DISTINCT treats NULL as a value of its
            // own, so a single row without a time would already give two records.
            ASSERT_EQ(q->RecordCount(), 1) << table.toStdString() << "." << name.toStdString();
            EXPECT_NEAR(q->FieldAsDateTime(0, 0), fixed, 1e-9) << name.toStdString();
            q->Close();
        }
    }

    // The program's content version is stored.
    EXPECT_EQ(GetDatabaseMeta(database(), QStringLiteral("mayor")), QStringLiteral("2022"));
    EXPECT_EQ(GetDatabaseMeta(database(), QStringLiteral("minor")), QStringLiteral("5"));

    // Leave the seeded database where a person can open it.
    const QString file = databaseFile();
    // The database is closed before the copy so that the file is complete, and its path is fetched
    // while the database is still open.
    FinalizeChecklistDatabase();
    const QString artifact
        = testsupport::artifactsDir(QStringLiteral("model")) + QStringLiteral("/Data-samples.db3");
    // QFile::copy does not overwrite, so the artifact of an earlier run has to go first.
    QFile::remove(artifact);
    EXPECT_TRUE(QFile::copy(file, artifact));
}

TEST_F(SampleDataTest, RowsAreWrittenAsTheListPagesReadThem)
{
    // The first flag allows deleted items to be restored, the second allows missing ones to be
    // created. DeletedAndMissingItemsFollowTheFlags checks the combinations.
    CreateSampleData(false, true);

    // Shared columns of every sample row.
    EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT [ItemID], [FillID], [CopyState], [State], "
                                  "[Note], [Bool], [HighlightBackColor] FROM [Checklists]")),
        QStringList({ "0|0|0|<NULL>|<NULL>|<NULL>|<NULL>" }));
    EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT [Sort], [LayoutID], [ParentID] FROM "
                                  "[Checklists] WHERE [Type]=1")),
        QStringList({ "<NULL>|<NULL>|0" }));
    EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT [Sort] FROM [Checklists] WHERE [Type]=101")),
        QStringList({ "-2" }));

    // Every row comes after its parent, in the same list; layouts and templates are the
    // list's own; the closing text is last among the top-level rows.
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM [Checklists] c WHERE c.[ParentID]<>0 AND NOT EXISTS "
                  "(SELECT 1 FROM [Checklists] p WHERE p.[ID]=c.[ParentID] AND p.[ID]<c.[ID] "
                  "AND p.[ListID]=c.[ListID] AND p.[Type]=2)")),
        0);
    // Layout rows are left out because they have no layout themselves; their LayoutID is NULL.
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM [Checklists] c WHERE c.[Type]<>1 AND NOT EXISTS "
                  "(SELECT 1 FROM [Checklists] l WHERE l.[ID]=c.[LayoutID] AND l.[Type]=1 AND "
                  "l.[ListID]=c.[ListID])")),
        0);
    // Layout rows have ParentID 0 too, but their Sort is NULL, and a comparison with NULL is not
    // true, so they do not count as later rows.
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM [Checklists] c WHERE c.[Type]=201 AND EXISTS "
                  "(SELECT 1 FROM [Checklists] o WHERE o.[ListID]=c.[ListID] AND o.[ParentID]=0 "
                  "AND o.[Sort]>c.[Sort])")),
        0);

    // Column sets as the layouts of the list pages read and write them back.
    const qint64 list1 = listID(List1);
    const qint64 list6 = listID(List6);
    // List 1 has two layouts and the first by ID is the standard one. value(0) gives an empty text
    // if there is no row, so the comparison fails without a crash.
    EXPECT_EQ(rows(QStringLiteral("SELECT [Text], [Meta] FROM [Checklists] WHERE [Type]=1 AND "
                                  "[ListID]=:p1 ORDER BY [ID]"),
                  { list1 })
                  .value(0),
        QStringLiteral("Standard-Layout|") + ColumnSetA);
    EXPECT_EQ(value(QStringLiteral("SELECT [Meta] FROM [Checklists] WHERE [Type]=1 AND "
                                   "[ListID]=:p1"),
                  { list6 }),
        ColumnSetC);
    for (const QString &meta :
        rows(QStringLiteral("SELECT [Meta] FROM [Checklists] WHERE [Type]=1"))) {
        // Round trip: the stored text is parsed into a layout and written out again. A difference
        // would mean that a layout changes its text merely by being loaded and saved.
        TListLayout layout(nullptr, meta);
        EXPECT_EQ(layout.MetaText(), meta);
        EXPECT_TRUE(layout.HasMainColumn() || layout.GetCount(lctEdit) > 0) << meta.toStdString();
    }

    // Lists 1 to 4: the last category and its six empty entries use the Sonstiges-Layout
    // (list 2 has always spelt that category "Sontiges:").
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const qint64 id = listID(QString::fromLatin1(lists[i].guid));
        const qint64 other = count(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE "
                                                  "[ListID]=:p1 AND [Text]='Sonstiges-Layout'"),
            { id });
        // Selecting by LayoutID instead of by parent also proves that no further row uses this
        // layout. The seven lines are the category and the six entries without text that ListCase
        // counts as emptyEntries.
        EXPECT_EQ(rows(QStringLiteral("SELECT c.[Type], c.[Text] FROM [Checklists] c WHERE "
                                      "c.[LayoutID]=:p1 ORDER BY c.[ID]"),
                      { other }),
            QStringList({ i == 2 ? "2|Sontiges:" : "2|Sonstiges:", "3|<NULL>", "3|<NULL>",
                "3|<NULL>", "3|<NULL>", "3|<NULL>", "3|<NULL>" }));
    }

    // List 5: the text block below "Elektrische Anlagen und Geräte", then the indented entries.
    const qint64 list5 = listID(QString::fromLatin1(lists[5].guid));
    const qint64 electrical = count(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE "
                                                   "[ListID]=:p1 AND [Text]=:p2"),
        { list5, QStringLiteral("Elektrische Anlagen und Geräte") });
    const QStringList below = rows(QStringLiteral("SELECT [Type], [Sort], IFNULL([Meta], '-') "
                                                  "FROM [Checklists] WHERE [ParentID]=:p1 "
                                                  "ORDER BY [ID]"),
        { electrical });
    // Four children come before the text block at index 4, and the indexes 5 to 15 are the eleven
    // indented entries that the table lists for this list. The Sort of each checked child equals
    // its index.
    ASSERT_EQ(below.size(), 16);
    EXPECT_EQ(below.value(4), QStringLiteral("6|4|-"));
    for (int i = 5; i < 16; ++i)
        EXPECT_EQ(below.value(i), QStringLiteral("3|%1|{\"Intent\":1}").arg(i));
    EXPECT_TRUE(column("Text",
        count(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE "
                             "[ParentID]=:p1 AND [Type]=6"),
            { electrical }))
                    .contains(QStringLiteral("Wenn ja:")));

    // Lists 6 to 16: entries at the top with their reference and three answer options each.
    const qint64 entry = count(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [ListID]=:p1 "
                                              "AND [Text]='Werden Durchgangssperren vermieden?'"),
        { list6 });
    EXPECT_EQ(column("Base", entry), QStringLiteral("ASR A2.3 Kapitel 4 (7)"));
    EXPECT_EQ(column("ParentID", entry), QStringLiteral("0"));
    EXPECT_EQ(rows(QStringLiteral("SELECT [ValueID], [ListID], [FillID], [Type], [State], "
                                  "[CopyState], [Sort], [Data], [Meta] FROM [Values] WHERE "
                                  "[ItemID]=:p1 ORDER BY [ID]"),
                  { entry }),
        QStringList({
            QStringLiteral("00000000-0000-0000-0000-000000000000|%1|0|3|<NULL>|0|0|Ja|<NULL>")
                .arg(list6),
            QStringLiteral("00000000-0000-0000-0000-000000000000|%1|0|3|<NULL>|0|1|Nein|<NULL>")
                .arg(list6),
            QStringLiteral(
                "00000000-0000-0000-0000-000000000000|%1|0|3|<NULL>|0|2|nicht relevant|<NULL>")
                .arg(list6),
        }));
    // Tried with 3 and with 0. The two counts add up to 425, the number of all entries, so no
    // entry has one or two options, and 210 times 3 is the whole Values table.
    const QString optionsPerEntry = QStringLiteral(
        "SELECT COUNT(*) FROM [Checklists] c WHERE c.[Type]=3 AND (SELECT COUNT(*) FROM [Values] "
        "v WHERE v.[ItemID]=c.[ID] AND v.[ListID]=c.[ListID])=%1");
    EXPECT_EQ(count(optionsPerEntry.arg(3)), 210);
    EXPECT_EQ(count(optionsPerEntry.arg(0)), 425 - 210);

    // A reference of several lines is joined by a carriage return alone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [Base]=:p1"),
                  { QStringLiteral("ASR A2.2\rBGR 133") }),
        1);
    // Limited to entries, because the Base of an intro row holds a whole HTML text and not a
    // reference.
    EXPECT_EQ(count(QStringLiteral(
                        "SELECT COUNT(*) FROM [Checklists] WHERE [Type]=3 AND [Base] LIKE :p1"),
                  { QStringLiteral("%\n%") }),
        0);

    // Every sample GUID is the program's text form and used once.
    const QStringList guids = rows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] UNION ALL "
                                                  "SELECT [UniqueID] FROM [Values] UNION ALL "
                                                  "SELECT [UniqueID] FROM [Strukture]"));
    EXPECT_EQ(guids.size(), 564 + 630 + 18);
    // A set drops duplicates, so equal sizes prove that no GUID occurs twice, even across the
    // three tables.
    EXPECT_EQ(QSet<QString>(guids.begin(), guids.end()).size(), guids.size());
    // Lower case and no braces: ResetSampleList compares GUIDs as plain text, so another spelling
    // of the same GUID would not be found.
    const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    for (const QString &guid : guids)
        EXPECT_TRUE(form.match(guid).hasMatch()) << guid.toStdString();
}

TEST_F(SampleDataTest, IntroAndClosingTextsFollowTheList)
{
    CreateSampleData(false, true);
    struct Case
    {
        // An index into lists; the checks on leftover subject and closing text are derived from
        // it.
        int list;
        // The same subject in the escapes of each form. The ß of list 7 is \'df in RTF, its byte
        // in hexadecimal, and &#223; in HTML, the same number in decimal.
        const char *rtfSubject;
        const char *htmlSubject;
        bool interval;
        const char *closingMark; // a text only that list's closing template has
    };
    const Case cases[] = {
        { 0, "Checkliste - Muster", "Checkliste - Muster", false, "(Unterschrift Pr" },
        { 1, "Checkliste - Baulicher Brandschutz", "Checkliste - Baulicher Brandschutz", true,
            "M\\'e4ngel abgestellt:" },
        { 3, "Checkliste - Flucht und Rettungswege", "Checkliste - Flucht und Rettungswege", true,
            "*1 - S\\'e4chsBO" },
        { 5, "Checkliste - Betrieblicher Brandschutz", "Checkliste - Betrieblicher Brandschutz",
            true, "Wiedervorlage am:" },
        { 6, "Checkliste - Fluchtwege", "Checkliste - Fluchtwege", false, "(Unterschrift Pr" },
        { 7, "Checkliste - Hei\\'dfarbeiten", "Checkliste - Hei&#223;arbeiten", false,
            "(Unterschrift Pr" },
        { 15, "Checkliste - MVSt\\'e4ttV", "Checkliste - MVSt&#228;ttV", false,
            "(Unterschrift Pr" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        const qint64 id = listID(QString::fromLatin1(lists[c.list].guid));
        const QString rtf = value(
            QStringLiteral("SELECT [Text] FROM [Checklists] WHERE [ListID]=:p1 AND [Type]=101"),
            { id });
        // The intro row carries the text twice: as RTF in Text and as HTML in Base.
        const QString html = value(
            QStringLiteral("SELECT [Base] FROM [Checklists] WHERE [ListID]=:p1 AND [Type]=101"),
            { id });
        EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1")));
        EXPECT_TRUE(rtf.contains(QLatin1String(c.rtfSubject)));
        EXPECT_TRUE(html.contains(QLatin1String(c.htmlSubject)));
        EXPECT_TRUE(rtf.contains(QStringLiteral("\\pngblip")));
        EXPECT_TRUE(html.contains(QStringLiteral("data:image/png;base64,")));
        // Comparing with the flag checks both directions: the interval line has to be present for
        // lists 1, 3 and 5 and absent from the others.
        EXPECT_EQ(rtf.contains(QStringLiteral("Turnus: 1/4 j\\'e4hrlich")), c.interval);
        EXPECT_EQ(html.contains(QStringLiteral("Turnus: 1/4 j&#228;hrlich")), c.interval);
        // The intro template is written with the subject of list 1. For the other lists the
        // subject is replaced, and a place left unreplaced would show up here.
        EXPECT_EQ(rtf.contains(QStringLiteral("Baulicher Brandschutz")), c.list == 1);
        EXPECT_EQ(html.contains(QStringLiteral("Baulicher Brandschutz")), c.list == 1);
        // Only ASCII: the subject's umlauts are written as escapes in both forms.
        EXPECT_FALSE(rtf.contains(QRegularExpression(QStringLiteral("[^\\x{0}-\\x{7f}]"))));
        EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("[^\\x{0}-\\x{7f}]"))));

        const QString closing = value(
            QStringLiteral("SELECT [Text] FROM [Checklists] WHERE [ListID]=:p1 AND [Type]=201"),
            { id });
        EXPECT_TRUE(closing.contains(QLatin1String(c.closingMark)));
        // List 5 has a closing mark of its own but still shares this word with lists 1 to 4, so
        // the range ends at 5 and not at 4.
        EXPECT_EQ(closing.contains(QStringLiteral("abgestellt")), c.list >= 1 && c.list <= 5);
    }
}

TEST_F(SampleDataTest, SecondRunAddsNothingAndKeepsEveryTimeColumn)
{
    UpdateSampleContent();
    // %1 takes the last pair of time columns and %2 the table. The ID is included so that a row
    // deleted and written anew would be noticed even with the same times.
    const QString times = QStringLiteral(
        "SELECT [ID], [Created], [ChangedItem], [ChangedItemServer], [ChangedData], "
        "[ChangedDataServer], %1 FROM [%2] ORDER BY [ID]");
    const QStringList struktureTimes = rows(times.arg(
        QStringLiteral("[ChangedMeta], [ChangedMetaServer]"), QStringLiteral("Strukture")));
    const QStringList checklistTimes = rows(times.arg(
        QStringLiteral("[ChangedSort], [ChangedSortServer]"), QStringLiteral("Checklists")));
    // A refresh may turn NULL into an empty text, so the text columns are read through IFNULL.
    // Values and Tables are compared in full below and must not change even in that respect.
    const QString contents = QStringLiteral(
        "SELECT [ID], [UniqueID], [ParentID], [LayoutID], [Type], [Sort], IFNULL([Text], ''), "
        "IFNULL([Base], ''), IFNULL([Meta], ''), IFNULL([Note], ''), [State] FROM [Checklists] "
        "ORDER BY [ID]");
    const QStringList before = rows(contents);
    const QStringList values = rows(AllValues);
    const QStringList layouts = rows(AllTables);

    // Both writers are called directly, so the refresh takes place whatever content version the
    // first run has stored.
    CreateSampleData(false, true);
    CreateSampleLayouts();

    EXPECT_EQ(rows(times.arg(QStringLiteral("[ChangedMeta], [ChangedMetaServer]"),
                  QStringLiteral("Strukture"))),
        struktureTimes);
    EXPECT_EQ(rows(times.arg(QStringLiteral("[ChangedSort], [ChangedSortServer]"),
                  QStringLiteral("Checklists"))),
        checklistTimes);
    EXPECT_EQ(rows(contents), before);
    EXPECT_EQ(rows(AllValues), values);
    EXPECT_EQ(rows(AllTables), layouts);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Strukture]")), 18);
}

TEST_F(SampleDataTest, RefreshUndoesTextChangesAndKeepsTheUsersArrangement)
{
    CreateSampleData(false, true);
    const qint64 list6 = listID(List6);
    const qint64 entry = firstEntry(List6);
    const QString shipped = rows(QStringLiteral("SELECT [Text], [Base] FROM [Checklists] WHERE "
                                                "[ID]=:p1"),
        { entry })
                                .value(0);
    // The next entry by ID. List 6 has 16 entries, so this is still a row of the same list.
    const qint64 second
        = count(QStringLiteral("SELECT MIN([ID]) FROM [Checklists] WHERE [Type]=3 AND [ID]>:p1"),
            { entry });
    const qint64 option
        = count(QStringLiteral("SELECT MIN([ID]) FROM [Values] WHERE [ItemID]=:p1"), { entry });
    // A top-level folder of the user, made as the target for moving list 6.
    const qint64 otherFolder
        = database().ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([ParentID], [Type], [Text]) "
                                            "VALUES (-1, 0, 'Eigene Listen')"),
            db::erInsertedID);

    // The user rearranges and edits the list.
    database().ExecSQL(
        QStringLiteral("UPDATE [Checklists] SET [Text]='x', [Base]='y', [Note]='Notiz', "
                       "[Meta]='{\"Intent\":2}', [Sort]=99, [ParentID]=:p1, [LayoutID]=:p2, "
                       "[HighlightBackColor]=255, [Bool]='[]', [State]=1 WHERE [ID]=:p3"),
        { second, qint64(4711), entry });
    database().ExecSQL(
        QStringLiteral("UPDATE [Checklists] SET [State]=2 WHERE [ID]=:p1"), { second });
    database().ExecSQL(
        QStringLiteral("UPDATE [Values] SET [Data]='Vielleicht', [State]=1, [Sort]=7 WHERE "
                       "[ID]=:p1"),
        { option });
    database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [Text]='Meine Liste', "
                                      "[ParentID]=:p1 WHERE [ID]=:p2"),
        { otherFolder, list6 });
    // This GUID and the one below do not occur in the sample data, so a refresh has nothing to
    // match them with. Their common start lets the check at the end find both rows.
    database().ExecSQL(QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [ListID], [Type], "
                                      "[Text]) VALUES ('0f0f0f0f-0000-4000-8000-000000000001', "
                                      ":p1, 3, 'Eigene Zeile')"),
        { list6 });
    database().ExecSQL(QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [ListID], [Type], "
                                      "[Text]) VALUES ('0f0f0f0f-0000-4000-8000-000000000002', "
                                      ":p1, 3, 'Alte Zeile')"),
        { list6 });

    CreateSampleData(false, true);

    // Texts come back; position, parent, layout, colour and check states stay.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT [Text], [Base] FROM [Checklists] WHERE [ID]=:p1"), { entry })
            .value(0),
        shipped);
    // The empty places at the start are Note and Meta: the refresh writes '' there, not NULL. Sort
    // 99, the new parent, 4711, the colour and Bool stay, while State goes back to NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT [Note], [Meta], [Sort], [ParentID], [LayoutID], "
                                  "[HighlightBackColor], [Bool], [State] FROM [Checklists] WHERE "
                                  "[ID]=:p1"),
                  { entry }),
        QStringList(QStringLiteral("||99|%1|4711|255|[]|<NULL>").arg(second)));
    EXPECT_EQ(column("State", second), QStringLiteral("<NULL>"));
    // An option is restored completely, its Sort included, unlike a checklist row, which keeps the
    // position the user gave it.
    EXPECT_EQ(rows(QStringLiteral("SELECT [Data], [State], [Sort] FROM [Values] WHERE [ID]=:p1"),
                  { option }),
        QStringList({ "Ja|<NULL>|0" }));
    // The list gets its name back and stays where the user moved it.
    EXPECT_EQ(value(QStringLiteral("SELECT [Text], [ParentID] FROM [Strukture] WHERE [ID]=:p1"),
                  { list6 }),
        QStringLiteral("06 Objektbegehung - Fluchtwege|%1").arg(otherFolder));
    // Rows of the user are left alone.
    EXPECT_EQ(rows(QStringLiteral("SELECT [Text] FROM [Checklists] WHERE [UniqueID] LIKE "
                                  "'0f0f0f0f%' ORDER BY [ID]")),
        QStringList({ "Eigene Zeile", "Alte Zeile" }));
    // The two rows of the user come on top of the 564. A higher number would mean that the moved
    // entry was not recognised and was written a second time.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists]")), 564 + 2);
}

TEST_F(SampleDataTest, DeletedAndMissingItemsFollowTheFlags)
{
    // No samples yet and nothing may be created: nothing is written.
    CreateSampleData(false, false);
    EXPECT_TRUE(everything().isEmpty());

    CreateSampleData(false, true);
    const qint64 list1 = listID(List1);

    // A deleted samples folder stops a run that may not restore it.
    database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State]=1, [Text]='weg' WHERE "
                                      "[UniqueID]=:p1"),
        { SamplesFolderGuID });
    // Gives the next run something visible to do, so that an unchanged snapshot really proves that
    // it stopped at the folder.
    editFirstEntry(List6);
    QStringList before = everything();
    CreateSampleData(false, true);
    EXPECT_EQ(everything(), before);
    // Restoring the folder does not end the run: the lists below it are refreshed as well, as the
    // entry of list 6 shows.
    CreateSampleData(true, true);
    EXPECT_EQ(value(QStringLiteral("SELECT [State], [Text] FROM [Strukture] WHERE "
                                   "[UniqueID]=:p1"),
                  { SamplesFolderGuID }),
        QStringLiteral("<NULL>|Musterlisten"));
    EXPECT_TRUE(firstEntryIsShipped(List6));

    // A deleted list is skipped, the others are refreshed; restoring brings it back.
    database().ExecSQL(
        QStringLiteral("UPDATE [Strukture] SET [State]=1 WHERE [ID]=:p1"), { list1 });
    // Both lists get the marker. It has to survive in the deleted list 1 and disappear from list 6
    // in the same run.
    editFirstEntry(List1);
    editFirstEntry(List6);
    const QStringList deletedList = listTexts(List1);
    CreateSampleData(false, true);
    EXPECT_EQ(listTexts(List1), deletedList);
    EXPECT_EQ(value(QStringLiteral("SELECT [State] FROM [Strukture] WHERE [ID]=:p1"), { list1 }),
        QStringLiteral("1"));
    EXPECT_TRUE(firstEntryIsShipped(List6));
    CreateSampleData(true, true);
    EXPECT_EQ(value(QStringLiteral("SELECT [State] FROM [Strukture] WHERE [ID]=:p1"), { list1 }),
        QStringLiteral("<NULL>"));
    EXPECT_TRUE(firstEntryIsShipped(List1));

    // A list whose node is gone is created again when missing ones may be created.
    database().ExecSQL(QStringLiteral("DELETE FROM [Strukture] WHERE [ID]=:p1"), { list1 });
    // List 1 has no options, so nothing of it remains in Values.
    database().ExecSQL(QStringLiteral("DELETE FROM [Checklists] WHERE [ListID]=:p1"), { list1 });
    // Permission to restore does not include creating: the node is gone, not marked as deleted, so
    // this run leaves it out.
    CreateSampleData(true, false);
    EXPECT_EQ(listID(List1), 0);
    CreateSampleData(false, true);
    // The list comes back as a new node with a new ID. Code that has kept the old ID does not
    // reach it.
    EXPECT_GT(listID(List1), list1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists]")), 564);
}

TEST_F(SampleDataTest, ResetSampleListRewritesThatListOnly)
{
    CreateSampleData(false, true);
    // Renames all nodes, folder included, so that each node rewritten later stands out by its
    // text.
    database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [Text]='umbenannt'"));
    editFirstEntry(List6);
    editFirstEntry(List7);

    // Neither another spelling of the GUID nor the folder's GUID names a sample list.
    for (const QString &text : { List6.toUpper(), QString(SamplesFolderGuID), QString(),
             QStringLiteral("{") + List6 + QStringLiteral("}") }) {
        const QStringList before = everything();
        ResetSampleList(text);
        EXPECT_EQ(everything(), before) << text.toStdString();
    }

    ResetSampleList(List6);
    EXPECT_TRUE(firstEntryIsShipped(List6));
    EXPECT_FALSE(firstEntryIsShipped(List7));
    // Resetting one list also rewrites the folder above it, so two nodes have lost the new name.
    // The folder comes first because it has the smaller ID.
    EXPECT_EQ(rows(QStringLiteral("SELECT [UniqueID], [Text] FROM [Strukture] WHERE [Text]<>"
                                  "'umbenannt' ORDER BY [ID]")),
        QStringList({ SamplesFolderGuID + QStringLiteral("|Musterlisten"),
            List6 + QStringLiteral("|06 Objektbegehung - Fluchtwege") }));

    // A deleted or vanished list comes back as well, under the samples folder.
    database().ExecSQL(
        QStringLiteral("UPDATE [Strukture] SET [State]=1 WHERE [UniqueID]=:p1"), { List7 });
    ResetSampleList(List7);
    EXPECT_EQ(
        value(QStringLiteral("SELECT [State] FROM [Strukture] WHERE [UniqueID]=:p1"), { List7 }),
        QStringLiteral("<NULL>"));
    EXPECT_TRUE(firstEntryIsShipped(List7));
    const qint64 list7 = listID(List7);
    // Clears all three tables so that the list is gone completely. Its 57 options have to go too,
    // or the total of 630 at the end would come out too high.
    database().ExecSQL(QStringLiteral("DELETE FROM [Values] WHERE [ListID]=:p1"), { list7 });
    database().ExecSQL(QStringLiteral("DELETE FROM [Checklists] WHERE [ListID]=:p1"), { list7 });
    database().ExecSQL(QStringLiteral("DELETE FROM [Strukture] WHERE [ID]=:p1"), { list7 });
    ResetSampleList(List7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [ListID]=:p1"),
                  { listID(List7) }),
        1 + 1 + 1 + 19 + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values]")), 630);
}

TEST_F(SampleDataTest, FolderNameFollowsTheInterfaceLanguage)
{
    const QString folderAndList = QStringLiteral(
        "SELECT f.[Text], l.[Text] FROM [Strukture] f, [Strukture] l WHERE f.[UniqueID]=:p1 AND "
        "l.[UniqueID]=:p2");
    // The first argument is the interface language and decides the name of the folder; the names
    // and texts of the lists stay German.
    SetLanguages(LanguageEnglish, LanguageGerman);
    CreateSampleData(false, true);
    EXPECT_EQ(value(folderAndList, { SamplesFolderGuID, List7 }),
        QStringLiteral("Sample-Lists|07 Objektbegehung - Heißarbeiten"));
    // Lists 1, 3 and 4. List 2 has the category as well, but in its own spelling.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [Text]=:p1"),
                  { QStringLiteral("Sonstiges:") }),
        3);
    // The folder already exists under its English name, so this run has to rename it. English as
    // the second language leaves the lists unchanged.
    SetLanguages(LanguageGerman, LanguageEnglish);
    CreateSampleData(false, true);
    EXPECT_EQ(value(folderAndList, { SamplesFolderGuID, List7 }),
        QStringLiteral("Musterlisten|07 Objektbegehung - Heißarbeiten"));
}

TEST_F(SampleDataTest, ContentVersionDecidesAndIsNeverLowered)
{
    struct Case
    {
        // The version stored before the run; an empty text means that there is no entry at all.
        const char *major;
        const char *minor;
        bool refreshed;
        const char *storedMajor;
        const char *storedMinor;
    };
    const Case cases[] = {
        { "2022", "4", true, "2022", "5" },
        { "2021", "5", true, "2022", "5" }, // an older year, whatever its step
        { "2021", "9", true, "2022", "5" }, { "", "", true, "2022", "5" },
        { "2022", "5", false, "2022", "5" },
        { "2023", "0", false, "2023", "0" }, // a newer year is kept
        { "2022", "7", false, "2022", "7" },
        { "2022", "x", false, "2022", "x" }, // no number: left alone
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.major) + "/" + c.minor);
        // A new name for each case keeps the databases apart, so no case sees what an earlier one
        // stored.
        openIn(QStringLiteral("v%1").arg(++n));
        UpdateSampleContent();
        editFirstEntry(List6);
        // An empty Tables is the second sign of a refresh: 14 layouts afterwards if the run took
        // place, otherwise still 0.
        database().ExecSQL(QStringLiteral("DELETE FROM [Tables]"));
        database().ExecSQL(QStringLiteral("DELETE FROM [DatabaseMeta] WHERE [name] IN "
                                          "('mayor', 'minor')"));
        // Tests the first character: for an empty text nothing is stored and the key stays
        // deleted, which is not the same as storing an empty value.
        if (*c.major)
            SetDatabaseMeta(database(), QStringLiteral("mayor"), QLatin1String(c.major));
        if (*c.minor)
            SetDatabaseMeta(database(), QStringLiteral("minor"), QLatin1String(c.minor));
        // Opens the file again so that the version just written decides the next run, not
        // something remembered from the first one.
        reopen();

        UpdateSampleContent();
        EXPECT_EQ(firstEntryIsShipped(List6), c.refreshed);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Tables]")), c.refreshed ? 14 : 0);
        EXPECT_EQ(
            GetDatabaseMeta(database(), QStringLiteral("mayor")), QLatin1String(c.storedMajor));
        EXPECT_EQ(
            GetDatabaseMeta(database(), QStringLiteral("minor")), QLatin1String(c.storedMinor));
    }
}

TEST_F(SampleDataTest, FailureInTheMiddleLeavesTheDatabaseAsBefore)
{
    struct Case
    {
        const char *what;
        const char *event;
        const char *when;
        // Chooses the path under test: an insert trigger meets the first fill of an empty
        // database, while an update trigger needs existing rows to fire on.
        bool seededBefore;
    };
    // Each trigger breaks the run at a write in the middle of it.
    const Case cases[] = {
        { "insert of a row of list 9", "BEFORE INSERT ON [Checklists]",
            "NEW.[ListID]=(SELECT [ID] FROM [Strukture] WHERE [UniqueID]="
            "'f6efb80f-7246-4bb7-9425-5958a69316e7') AND NEW.[Type]=3",
            false },
        { "insert of an option of list 12", "BEFORE INSERT ON [Values]",
            "NEW.[ListID]=(SELECT [ID] FROM [Strukture] WHERE [UniqueID]="
            "'1a39273f-96de-405a-a59e-db33b0189d0c')",
            false },
        { "insert of sample layout 07", "BEFORE INSERT ON [Tables]",
            "NEW.[UniqueID]='94eff11e-13a2-4321-9461-67c37a92cde9'", false },
        { "refresh of a row of list 12", "BEFORE UPDATE ON [Checklists]",
            "OLD.[ListID]=(SELECT [ID] FROM [Strukture] WHERE [UniqueID]="
            "'1a39273f-96de-405a-a59e-db33b0189d0c')",
            true },
        { "refresh of sample layout 10", "BEFORE UPDATE ON [Tables]",
            "OLD.[UniqueID]='659305cf-62cb-4439-a2bf-de38b5e7b056'", true },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        openIn(QStringLiteral("f%1").arg(++n));
        if (c.seededBefore) {
            UpdateSampleContent();
            // Lists 1 and 6 are refreshed before list 12, so these edits are already overwritten
            // when that trigger fires. They can only reappear in the comparison through a
            // rollback.
            editFirstEntry(List1);
            editFirstEntry(List6);
            database().ExecSQL(QStringLiteral("UPDATE [Tables] SET [Name]='eigen'"));
            // Lowers the stored version so that the run after reopen() counts as outdated again
            // and does its work.
            SetDatabaseMeta(database(), QStringLiteral("minor"), QStringLiteral("4"));
            reopen();
        }
        // RAISE(ABORT) takes back just the failing statement and leaves the earlier writes of the
        // transaction in place, so it is the rollback by the run itself that is tested here.
        addTrigger(QStringLiteral("Stopper"), QLatin1String(c.event), QLatin1String(c.when),
            QStringLiteral("SELECT RAISE(ABORT, 'eingeschleuster Fehler')"));
        // Taken after the edits and with the trigger in place, so it is the exact state that the
        // failed run has to leave behind.
        const QStringList before = everything();
        const QString minor = GetDatabaseMeta(database(), QStringLiteral("minor"));
        ASSERT_TRUE(ContentOutdated);

        try {
            UpdateSampleContent();
            ADD_FAILURE() << "the broken run did not raise";
        } catch (const platform::rtl::Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("eingeschleuster Fehler"))) << e.what();
        }
        EXPECT_EQ(everything(), before);
        EXPECT_EQ(GetDatabaseMeta(database(), QStringLiteral("minor")), minor);
        // A transaction left open would swallow the statements that follow, as they would never be
        // committed.
        EXPECT_EQ(database().TransactionDepth(), 0);

        // Without the fault the same run goes through.
        database().ExecSQL(QStringLiteral("DROP TRIGGER Stopper"));
        // This also proves that the failed run did not mark the content as current; otherwise the
        // second attempt would do nothing.
        UpdateSampleContent();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists]")), 564);
        EXPECT_TRUE(firstEntryIsShipped(List1));
    }
}

TEST_F(SampleDataTest, FailedRunInsideACallersTransactionRollsTheCallerBack)
{
    // The condition 1 is true for each insert into Values. Lists 0 to 5 have no options, so the
    // fault comes up at list 6, after earlier lists have been written.
    addTrigger(QStringLiteral("Stopper"), QStringLiteral("BEFORE INSERT ON [Values]"),
        QStringLiteral("1"), QStringLiteral("SELECT RAISE(ABORT, 'eingeschleuster Fehler')"));
    database().BeginTransaction();
    database().ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([ParentID], [Type], [Text]) "
                                      "VALUES (-1, 0, 'Ordner des Aufrufers')"));
    EXPECT_THROW(CreateSampleData(false, true), platform::rtl::Exception);
    // Committing what is left would store half a change: the whole transaction goes.
    EXPECT_THROW(database().CommitTransaction(), db::EDatabaseHandlerException);
    // The caller's own folder, inserted before the failed call, is gone as well.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Strukture]")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists]")), 0);
}

TEST_F(SampleDataTest, WriteWithoutANewRowRaisesNoIDReturned)
{
    struct Case
    {
        const char *event;
        const char *when;
        // The start of the expected message. The first case also names the GUID, as its trigger
        // picks one particular node; the others stop after the kind of item.
        const char *message;
    };
    const Case cases[] = {
        { "BEFORE INSERT ON [Strukture]",
            "NEW.[Type]=2 AND NEW.[UniqueID]="
            "'"
            "3fff33ff-65e7-4c1f-9f53-c007239192f8'",
            "No ID returned! Tree-Item: 3fff33ff-65e7-4c1f-9f53-c007239192f8" },
        { "BEFORE INSERT ON [Checklists]", "NEW.[Type]=201", "No ID returned! List-Item: " },
        { "BEFORE INSERT ON [Values]", "NEW.[Sort]=2", "No ID returned! Item-Data: " },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        openIn(QStringLiteral("n%1").arg(++n));
        // The write is dropped without an error: the statement runs but makes no row.
        addTrigger(QStringLiteral("Dropper"), QLatin1String(c.event), QLatin1String(c.when),
            QStringLiteral("SELECT RAISE(IGNORE)"));
        try {
            CreateSampleData(false, true);
            ADD_FAILURE() << "no error";
        } catch (const platform::rtl::Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String(c.message))) << e.what();
            // The text before the colon, then a colon and a blank, then 36 characters of GUID. For
            // List-Item that is 25 + 2 + 36 = 63. section() cuts off the GUID that the first case
            // already contains, so one formula fits all three.
            EXPECT_EQ(e.Message().size(),
                QString::fromLatin1(c.message).section(':', 0, 0).size() + 2 + 36)
                << e.what();
        }
        // The dropped write raises no SQL error, yet the run still rolls back what it had written
        // before it noticed.
        EXPECT_TRUE(everything().isEmpty());
    }
}

} // namespace
} // namespace sampletest

namespace {

// A subject with the characters that mean markup in either form stays text in both.
TEST(SampleIntroTextTest, TheSubjectIsEscapedForItsForm)
{
    // Backslash and braces are markup in RTF, angle brackets and the ampersand in HTML, and the
    // umlaut lies outside ASCII, so each form has characters to escape and others to leave alone.
    const QString subject = QStringLiteral("a\\b {c} <d> & \u00E4");
    // With true the subject is escaped for RTF: the backslash is doubled, the braces get one in
    // front and ä becomes \'e4, while <d> and & pass unchanged.
    EXPECT_EQ(
        checklists::SampleIntroText(
            QStringLiteral("{\\rtf1 Checkliste - Baulicher Brandschutz\\par}"), subject, true),
        QStringLiteral("{\\rtf1 Checkliste - a\\\\b \\{c\\} <d> & \\'e4\\par}"));
    // With false the subject is escaped for HTML by decimal codes: 60 and 62 for the angle
    // brackets, 38 for the ampersand, 228 for ä. The ampersands that these codes bring in are not
    // escaped again.
    EXPECT_EQ(checklists::SampleIntroText(
                  QStringLiteral("<p>Checkliste - Baulicher Brandschutz</p>"), subject, false),
        QStringLiteral("<p>Checkliste - a\\b {c} &#60;d&#62; &#38; &#228;</p>"));
}

} // namespace
