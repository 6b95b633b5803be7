// A list page to its first paint (page built, list loaded, tree laid out, the visible rows
// painted into an image), beside the content model's load of the same list and a plain read
// of its row and value queries through the database layer. Two lists: the largest sample list
// and a generated list of 5,000 rows with 20,000 values.
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/RowStore.h"
#include "checklists/model/SampleData.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/CheckListEditPage.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace checklists;

namespace {

const char *const LayoutMeta
    = "{\"Columns\":["
      "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":1,\"Unit\":3,\"Size\":6,"
      "\"Group\":0,\"Title\":\"Nr\",\"Align\":3},"
      "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":5,\"Unit\":3,\"Size\":60,"
      "\"Group\":0,\"Title\":\"Kriterium\",\"Align\":1},"
      "{\"ValID\":\"0c000000-0000-4000-8000-000000000001\",\"Type\":7,\"Unit\":3,\"Size\":12,"
      "\"Group\":0,\"Title\":\"Ja\",\"Align\":3},"
      "{\"ValID\":\"0c000000-0000-4000-8000-000000000002\",\"Type\":6,\"Unit\":3,\"Size\":20,"
      "\"Group\":0,\"Title\":\"Quelle\",\"Align\":1},"
      "{\"ValID\":\"0c000000-0000-4000-8000-000000000003\",\"Type\":8,\"Unit\":1,\"Size\":0,"
      "\"Group\":0,\"Title\":\"Ma\\u00DFnahme\",\"Align\":1},"
      "{\"ValID\":\"0c000000-0000-4000-8000-000000000004\",\"Type\":4,\"Unit\":3,\"Size\":25,"
      "\"Group\":0,\"Title\":\"Bewertung\",\"Align\":1}]}";

// A checklist database with the sample content and one generated design of 100 categories
// and 4,900 rows (3 values and 1 option each, 400 rows with 2 options: 20,000 values).
struct Fixture
{
    // Declared first so that it is destroyed last; its destructor removes the folder that holds
    // the database.
    QTemporaryDir dir;
    int64_t generatedID = 0;
    int64_t sampleID = 0;
    int64_t sampleRows = 0;

    Fixture()
    {
        // The language and the path globals are set before OpenDatabase(), and ChecklistDatabase
        // is dereferenced only after it. Creating the Temp folder also creates the data folder
        // above it.
        SetLanguages(LanguageGerman, LanguageGerman);
        ProgramPath = dir.filePath(QStringLiteral("Program")) + QLatin1Char('/');
        DataPath = dir.filePath(QStringLiteral("Daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Temp"));
        TempPath = DataPath + QStringLiteral("/Temp");
        OpenDatabase();
        UpdateSampleContent();
        db::TDatabaseHandler &h = *ChecklistDatabase;
        // Picks the list with the most rows, leaving out filled copies and rows of Type 1, the
        // type generate() gives its layout row. This runs before generate(), whose 5,000 rows
        // would otherwise compete for the single result.
        db::TDatabaseQuery *largest = h.OpenSQL(QStringLiteral(
            "SELECT [ListID], COUNT(*) FROM [Checklists] WHERE IFNULL([FillID], 0) = 0 AND "
            "[CopyState] = 0 AND [Type] <> 1 GROUP BY [ListID] ORDER BY 2 DESC LIMIT 1"));
        sampleID = largest->FieldAsInt64(0, 0);
        sampleRows = largest->FieldAsInt64(1, 0);
        largest->Close();
        generate(h);
    }

    void generate(db::TDatabaseHandler &h)
    {
        generatedID = h.ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([Type], [Text], "
                                               "[ParentID]) VALUES (2, 'Bench', -1)"),
            db::erInsertedID);
        // The cast is needed because int64_t can be a long, for which QVariant has no unambiguous
        // constructor.
        const QVariant list = QVariant(qlonglong(generatedID));
        // One transaction spans 25,001 inserts: 1 layout row, 5,000 list rows and 20,000 values.
        // Without it each insert would be committed separately and the set-up would take far
        // longer.
        h.BeginTransaction();
        // Inserted ahead of the list rows because every entry stores this row's ID as its
        // LayoutID.
        const int64_t layout = h.ExecSQL(
            QStringLiteral("INSERT INTO [Checklists] ([ListID], [FillID], [Type], [Text], [Meta], "
                           "[CopyState], [ParentID]) VALUES (:p1, 0, 1, 'Standard', :p2, 0, 0)"),
            { list, QString::fromLatin1(LayoutMeta) }, db::erInsertedID);
        const QString row = QStringLiteral(
            "INSERT INTO [Checklists] ([ListID], [FillID], [Type], [Text], [ParentID], "
            "[LayoutID], [Sort], [CopyState]) VALUES (:p1, 0, :p2, :p3, :p4, :p5, :p6, 0)");
        const QString value = QStringLiteral(
            "INSERT INTO [Values] ([ItemID], [ListID], [FillID], [ValueID], [Type], [Data], "
            "[Sort], [CopyState]) VALUES (:p1, :p2, 0, :p3, :p4, :p5, :p6, 0)");
        // Counts entries across all categories, while e restarts in each one and gives the sort
        // position. With c = 2 and e = 3, entry is 2 * 49 + 3 = 101.
        int entry = 0;
        for (int c = 0; c < 100; ++c) {
            const int64_t category = h.ExecSQL(row,
                { list, int(citCategory), QStringLiteral("Rubrik %1").arg(c), qlonglong(0),
                    qlonglong(0), c },
                db::erInsertedID);
            for (int e = 0; e < 49; ++e, ++entry) {
                // The new row's ID is kept as a QVariant because each value below refers to it as
                // ItemID.
                const QVariant item = QVariant(qlonglong(h.ExecSQL(row,
                    { list, int(citEntry),
                        QStringLiteral("Pr\u00FCfpunkt %1 mit etwas Text").arg(entry),
                        qlonglong(category), qlonglong(layout), e },
                    db::erInsertedID)));
                h.ExecSQL(value,
                    { item, list, QStringLiteral("0c000000-0000-4000-8000-000000000002"), 6,
                        QStringLiteral("Quelle %1").arg(entry), 0 });
                h.ExecSQL(value,
                    { item, list, QStringLiteral("0c000000-0000-4000-8000-000000000003"), 8,
                        QStringLiteral("Ma\u00DFnahme %1").arg(entry), 0 });
                // The loop below runs options + 1 times, so entries 0 to 399 get three values for
                // this column and the others two. With the two text values above, that makes 4,900
                // * 4 + 400 = 20,000.
                const int options = entry < 400 ? 2 : 1;
                for (int o = 0; o < options + 1; ++o)
                    h.ExecSQL(value,
                        { item, list, QStringLiteral("0c000000-0000-4000-8000-000000000004"), 4,
                            QStringLiteral("Option %1").arg(o), o });
            }
        }
        h.CommitTransaction();
    }

    int64_t listID(int which) const { return which == 0 ? sampleID : generatedID; }
};

// Built on the first call and shared by all benchmarks, which only read the lists through it. They
// fetch the list ID ahead of their timing loop, so set-up never counts as measured time.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void label(benchmark::State &state)
{
    state.SetLabel(state.range(0) == 0 ? "largest sample list" : "generated 5,000 rows");
}

void BM_PageFirstPaint(benchmark::State &state)
{
    const int64_t listID = fixture().listID(int(state.range(0)));
    TTreeList structure;
    // The tree owns the node, and the plain pointer stays valid as long as structure lives, which
    // is longer than any page made in the loop.
    auto *node = static_cast<TStruktureItemNode *>(
        structure.Root()->AddChild(std::make_unique<TStruktureItemNode>()));
    node->Load(stListTree, stkList, csItem, 0, 0, 0, QStringLiteral("Bench"), QString(), QString(),
        listID, -1, 0, 0);
    for (auto _ : state) {
        auto page = std::make_unique<TCheckListEditPage>(96, nullptr, node, false, listID, 0);
        // The size is set before painting because it fixes both the image's dimensions and how
        // much of the list is visible.
        page->resize(1200, 800);
        QImage image(page->size(), QImage::Format_RGB32);
        // The page is never shown; render() carries out the pending layout itself before it
        // paints.
        page->render(&image);
        benchmark::DoNotOptimize(image.bits());
        // Tearing the page down is kept out of the measured time.
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    label(state);
}

// The page built and loaded, without painting.
void BM_PageOpen(benchmark::State &state)
{
    const int64_t listID = fixture().listID(int(state.range(0)));
    TTreeList structure;
    auto *node = static_cast<TStruktureItemNode *>(
        structure.Root()->AddChild(std::make_unique<TStruktureItemNode>()));
    node->Load(stListTree, stkList, csItem, 0, 0, 0, QStringLiteral("Bench"), QString(), QString(),
        listID, -1, 0, 0);
    for (auto _ : state) {
        // Same construction as in BM_PageFirstPaint but with no resize or render, so the gap
        // between the two results is the cost of layout and painting.
        auto page = std::make_unique<TCheckListEditPage>(96, nullptr, node, false, listID, 0);
        benchmark::DoNotOptimize(page.get());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    label(state);
}

// Loads the list into a bare tree without any widget; compared with BM_PageOpen it shows what the
// page adds.
void BM_ModelLoad(benchmark::State &state)
{
    const int64_t listID = fixture().listID(int(state.range(0)));
    for (auto _ : state) {
        auto infos = std::make_unique<TListInfos>();
        infos->ListID = listID;
        auto tree = std::make_unique<TTreeList>();
        TRowStore(*tree, *infos).Load();
        state.PauseTiming();
        tree.reset();
        infos.reset();
        state.ResumeTiming();
    }
    label(state);
}

void BM_PlainSqlRead(benchmark::State &state)
{
    const int64_t listID = fixture().listID(int(state.range(0)));
    db::TDatabaseHandler &h = *ChecklistDatabase;
    // Both queries take the same two parameters: the list and 0, the FillID that generate()
    // stores.
    const QVariantList params { QVariant(qlonglong(listID)), QVariant(qlonglong(0)) };
    for (auto _ : state) {
        int64_t sum = 0;
        for (const QString &sql : { ChecklistRowQuery(csItem), ChecklistValueQuery(csItem) }) {
            db::TDatabaseQuery *q = h.OpenSQL(sql, params);
            for (; !q->Eof(); q->Next()) {
                for (int c = 0; c < q->FieldCount(); ++c)
                    sum += q->FieldAsString(c, QString()).size();
            }
            q->Close();
        }
        benchmark::DoNotOptimize(sum);
    }
    label(state);
}

// Arg 0 selects the sample list and Arg 1 the generated one, through listID() and label().
BENCHMARK(BM_PageFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSqlRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Both variables must be set before QApplication is constructed, since Qt reads them while
    // starting. They replace values from the caller's environment, so runs need no display and use
    // one font resolution.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // This call builds the fixture, so the databases are filled before the first benchmark starts,
    // whichever ones are selected.
    std::fprintf(stderr, "largest sample list: %lld rows\n", (long long)fixture().sampleRows);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Called before main returns, because the static fixture removes the database folder during
    // program exit.
    FinalizeChecklistDatabase();
    return 0;
}
