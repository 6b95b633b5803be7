// The 14 sample global layouts: written once, restored by every later run, named after the
// interface language, and left out entirely when a run fails.

#include "SampleTestFixture.h"

#include "checklists/model/ListLayout.h"
#include "checklists/model/SampleLayouts.h"

#include "platform/rtl/Exception.h"

namespace sampletest {
namespace {

// Order matters here: entry n-1 belongs to layout n. shipped() numbers the names by this order,
// and the tests pick rows by index, so moving an entry changes which layout each check looks at.
const char *const layoutGuids[] = {
    "540d49f6-fc0a-4cdc-bd74-d79c5b58c4bd",
    "e8f8fb3d-e519-4f03-9fdc-e2405a9c9aae",
    "20ee6a0f-6cf7-4d58-bf42-0a87f6c37c26",
    "5ed2cd52-e6d0-4da1-af02-01f5d1a5c4ff",
    "d584a3e2-3b37-48a2-ab37-e255e34edc1d",
    "e1807b56-f8e5-4323-891b-fd699326c579",
    "94eff11e-13a2-4321-9461-67c37a92cde9",
    "16e696ec-64be-4fa8-8d50-b0612a68e336",
    "526cc401-559f-4da4-b2f8-c9e6d9b6e57b",
    "659305cf-62cb-4439-a2bf-de38b5e7b056",
    "fa55fbbc-ced5-47a2-987f-0d731b9f1dde",
    "f49f94a9-d94f-4d19-ba85-31280fa101ed",
    "eccd6438-5551-4c04-b2cb-395049c90e97",
    "f2bb7476-77f2-40d2-8b7b-6e4b7239c048",
};

const QString Layout01 = QStringLiteral(
    "{\"Columns\":["
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":1,\"Unit\":3,\"Size\":10,"
    "\"Group\":0,\"Title\":\"Nr.\",\"Align\":3},"
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":5,\"Unit\":1,\"Size\":10,"
    "\"Group\":0,\"Title\":\"Ma\\u00DFnahme\",\"Align\":1},"
    "{\"ValID\":\"541a07ab-0c39-4a9b-8997-92f68dca0304\",\"Type\":8,\"Unit\":1,\"Size\":10,"
    "\"Group\":0,\"Title\":\"Zust\\u00E4ndig\",\"Align\":1},"
    "{\"ValID\":\"fdec2578-e7c6-4c3d-9078-b290816993c3\",\"Type\":8,\"Unit\":1,\"Size\":10,"
    "\"Group\":0,\"Title\":\"Bemerkung\",\"Align\":1},"
    "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":8,\"Unit\":1,\"Size\":10,"
    "\"Group\":0,\"Title\":\"Termin\",\"Align\":1}]}");

class SampleLayoutsTest : public SampleDatabaseTest
{
protected:
    // GUID, State and Name of every row of Tables, in row order.
    QStringList namesAndStates()
    {
        return rows(QStringLiteral("SELECT [UniqueID], [State], [Name] FROM [Tables] ORDER BY "
                                   "[ID]"));
    }

    // Builds the expected result of namesAndStates() for an untouched set, where State is NULL in
    // every row. With the prefix "Musterlayout " the first entry is
    // "540d49f6-fc0a-4cdc-bd74-d79c5b58c4bd|<NULL>|Musterlayout 01".
    QStringList shipped(const QString &prefix)
    {
        QStringList result;
        int number = 0;
        // The counter is raised before use and padded to two digits with zeros, so names run from
        // 01 to 14.
        for (const char *guid : layoutGuids)
            result << QStringLiteral("%1|<NULL>|%2%3")
                          .arg(QLatin1String(guid), prefix)
                          .arg(++number, 2, 10, QLatin1Char('0'));
        return result;
    }
};

TEST_F(SampleLayoutsTest, NewDatabaseGetsTheFourteenLayouts)
{
    CreateSampleLayouts();
    EXPECT_EQ(namesAndStates(), shipped(QStringLiteral("Musterlayout ")));

    // Layout 01 is stored byte for byte, titles outside ASCII escaped in upper-case hex.
    EXPECT_EQ(value(QStringLiteral("SELECT [Text] FROM [Tables] WHERE [UniqueID]=:p1"),
                  { QString::fromLatin1(layoutGuids[0]) }),
        Layout01);

    // Every layout reads as the row-layout editor reads it and writes back the same text.
    struct Columns
    {
        // Counts from 1 as in the layout names, hence the minus one when it indexes layoutGuids.
        int number;
        int count;
        // Titles joined by "|". A leading "|" stands for an empty first title, so layout 6 has
        // five columns although only four words are listed.
        const char *titles;
    };
    const Columns expected[] = {
        { 2, 4, "Kriterium|Auswahl|Erledigt|Erläuterungen" },
        { 6, 5, "|Ja|Teilweise|Nein|Kommentare" },
        { 8, 8, "Nr.|Kategorie|Gefährdung|Auswahl|Maßnahme|Zuständig|Hinweise|Regelungen" },
        { 9, 5, "Realisation der Website|Ja|Nein|?|Hinweise" },
        { 12, 2, "Erledigt|Kriterium" },
        { 14, 5, "Nr.|Prüffrage|geprüft|Mängel|Maßnahmen bis" },
    };
    for (const Columns &c : expected) {
        SCOPED_TRACE(c.number);
        const QString text
            = value(QStringLiteral("SELECT [Text] FROM [Tables] WHERE [UniqueID]=:p1"),
                { QString::fromLatin1(layoutGuids[c.number - 1]) });
        TListLayout layout(nullptr, text);
        // An ASSERT leaves the whole test, so the entries after a wrong column count are not
        // checked.
        ASSERT_EQ(layout.ColumnCount(), c.count);
        QStringList titles;
        for (const auto &column : layout)
            titles << column->Title();
        EXPECT_EQ(titles.join(QLatin1Char('|')), QString::fromUtf8(c.titles));
        EXPECT_EQ(layout.MetaText(), text);
        // The stored text may hold ASCII only; an umlaut written out instead of escaped would
        // match this pattern.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\\x{0}-\\x{7f}]"))));
    }
}

TEST_F(SampleLayoutsTest, LaterRunsRestoreNameColumnsAndStateOnly)
{
    CreateSampleLayouts();
    // The IDs are read along with the texts, so the comparison at the end also fails if a later
    // run deletes a row and inserts it anew.
    const QStringList texts = rows(QStringLiteral("SELECT [ID], [Text] FROM [Tables] ORDER BY "
                                                  "[ID]"));
    // Three different rows are disturbed: the third loses its name and columns, the fifth and the
    // last get a State other than NULL.
    database().ExecSQL(QStringLiteral("UPDATE [Tables] SET [Name]='Meins', [Text]='{}' WHERE "
                                      "[UniqueID]=:p1"),
        { QString::fromLatin1(layoutGuids[2]) });
    database().ExecSQL(QStringLiteral("UPDATE [Tables] SET [State]=1 WHERE [UniqueID]=:p1"),
        { QString::fromLatin1(layoutGuids[4]) });
    database().ExecSQL(QStringLiteral("UPDATE [Tables] SET [State]=2 WHERE [UniqueID]=:p1"),
        { QString::fromLatin1(layoutGuids[13]) });
    // A row under a GUID that is not in the list stands for a user's own layout. It sets no State,
    // which is why <NULL> is expected for it below.
    database().ExecSQL(QStringLiteral("INSERT INTO [Tables] ([UniqueID], [Name], [Text]) VALUES "
                                      "('0f0f0f0f-0000-4000-8000-000000000003', 'Eigenes', 'x')"));

    CreateSampleLayouts();
    EXPECT_EQ(namesAndStates(),
        shipped(QStringLiteral("Musterlayout "))
            << QStringLiteral("0f0f0f0f-0000-4000-8000-000000000003|<NULL>|Eigenes"));
    // The text 'x' marks the user's row, so this filter leaves just the sample layouts to compare.
    EXPECT_EQ(rows(QStringLiteral("SELECT [ID], [Text] FROM [Tables] WHERE [Text]<>'x' ORDER BY "
                                  "[ID]")),
        texts);
}

TEST_F(SampleLayoutsTest, EnglishRunRenamesAndKeepsGermanTitles)
{
    CreateSampleLayouts();
    const QStringList texts = rows(QStringLiteral("SELECT [Text] FROM [Tables] ORDER BY [ID]"));
    // Only the first language changes. The names follow it, while the column titles inside the
    // texts must stay as they were.
    SetLanguages(LanguageEnglish, LanguageGerman);
    CreateSampleLayouts();
    EXPECT_EQ(namesAndStates(), shipped(QStringLiteral("Sample-Layout ")));
    EXPECT_EQ(rows(QStringLiteral("SELECT [Text] FROM [Tables] ORDER BY [ID]")), texts);
}

TEST_F(SampleLayoutsTest, FailedRunLeavesNoLayout)
{
    struct Case
    {
        const char *action;
        const char *message;
    };
    // ABORT makes the insert fail with its own message. IGNORE drops the row without any SQL
    // error, so the run itself has to notice that nothing was written.
    const Case cases[] = {
        { "SELECT RAISE(ABORT, 'eingeschleuster Fehler')", "eingeschleuster Fehler" },
        // A write that makes no row may not borrow the ID of the one before.
        { "SELECT RAISE(IGNORE)", "No ID returned! 16e696ec-64be-4fa8-8d50-b0612a68e336" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        // Each case gets its own folder, t1 and then t2, so neither the trigger nor any row of the
        // first case reaches the second.
        openIn(QStringLiteral("t%1").arg(++n));
        // The GUID is the eighth of the fourteen, so the failure comes in the middle of the set
        // and not at its first row.
        addTrigger(QStringLiteral("Stopper"), QStringLiteral("BEFORE INSERT ON [Tables]"),
            QStringLiteral("NEW.[UniqueID]='16e696ec-64be-4fa8-8d50-b0612a68e336'"),
            QLatin1String(c.action));
        try {
            CreateSampleLayouts();
            // Records a failure but does not leave the test, so the checks on rows and transaction
            // still run.
            ADD_FAILURE() << "no error";
        } catch (const platform::rtl::Exception &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.what();
        }
        // ABORT undoes only the failing statement in SQLite. Rows inserted earlier in the run
        // disappear only if the surrounding transaction is rolled back.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Tables]")), 0);
        // A depth above zero would mean that the failed run left its transaction open.
        EXPECT_EQ(database().TransactionDepth(), 0);
    }
}

} // namespace
} // namespace sampletest
