// How opening a list and loading the structure trees grow with their input: a list whose rows
// nest one below the other (each stored before its parent) beside a flat list of as many rows,
// and structure folders nested one below the other beside as many folders side by side.
// Compare each size with the one a quarter of it: linear loading gives about 4x.
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/RowStore.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace checklists;

namespace {

struct Fixture
{
    QTemporaryDir dir;
    QMap<QPair<bool, int>, int64_t> lists; // (nested, rows) -> list ID
    std::unique_ptr<db::TDatabaseHandler> folders;
    QPair<bool, int> folderShape { false, -1 };

    Fixture()
    {
        SetLanguages(LanguageGerman, LanguageGerman);
        ProgramPath = dir.filePath(QStringLiteral("Program")) + QLatin1Char('/');
        DataPath = dir.filePath(QStringLiteral("Daten"));
        QDir().mkpath(DataPath);
        OpenDatabase();
        folders = db::TDatabaseHandler::FromFile(
            db::dftSqlite, dir.filePath(QStringLiteral("Folders.db3")));
        CreateChecklistTables(*folders, true);
    }

    // A list design of Rows entries, each below the one before when Nested; the rows are
    // numbered from the bottom, so the list's query gives every row before its parent.
    int64_t list(bool Nested, int Rows)
    {
        const auto key = qMakePair(Nested, Rows);
        if (lists.contains(key))
            return lists.value(key);
        db::TDatabaseHandler &h = *ChecklistDatabase;
        const int64_t listID
            = h.ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([Type], [Text], [ParentID]) "
                                       "VALUES (4, 'Bench', -1)"),
                db::erInsertedID);
        const int64_t first
            = h.CalcInt64(QStringLiteral("SELECT IFNULL(MAX([ID]), 0) FROM [Checklists]"), 0) + 1;
        h.BeginTransaction();
        db::TDatabaseQuery *insert = h.Prepare(QStringLiteral(
            "INSERT INTO [Checklists] ([ID], [ParentID], [ListID], [Type], [Sort], [Text], "
            "[CopyState]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, 0)"));
        for (int i = 0; i < Rows; ++i) {
            const int64_t id = first + Rows - 1 - i;
            insert->SetParamInt64(0, id);
            insert->SetParamInt64(1, Nested && i > 0 ? id + 1 : 0);
            insert->SetParamInt64(2, listID);
            insert->SetParamInt32(3, i % 4 == 0 ? citCategory : citEntry);
            insert->SetParamInt32(4, Nested ? 0 : i);
            insert->SetParamString(5, QStringLiteral("Pr\u00FCfpunkt %1").arg(i));
            insert->Execute();
        }
        insert->Unprepare();
        h.CommitTransaction();
        lists.insert(key, listID);
        return listID;
    }

    // The structure table of the folder database holds Count folders, each below the one
    // before when Nested, named so that the query gives the deepest first.
    void makeFolders(bool Nested, int Count)
    {
        if (folderShape == qMakePair(Nested, Count))
            return;
        folders->ExecSQL(QStringLiteral("DELETE FROM [Strukture]"));
        folders->BeginTransaction();
        db::TDatabaseQuery *insert = folders->Prepare(
            QStringLiteral("INSERT INTO [Strukture] ([ID], [ParentID], [Type], [Text], "
                           "[Expanded]) VALUES (:p1, :p2, 0, :p3, 1)"));
        for (int i = 0; i < Count; ++i) {
            insert->SetParamInt64(0, i + 1);
            insert->SetParamInt64(1, Nested && i > 0 ? i : -2);
            insert->SetParamString(
                2, QStringLiteral("Ordner %1").arg(Count - i, 6, 10, QLatin1Char('0')));
            insert->Execute();
        }
        insert->Unprepare();
        folders->CommitTransaction();
        folderShape = qMakePair(Nested, Count);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void listLoad(benchmark::State &state, bool Nested)
{
    const int rows = int(state.range(0));
    const int64_t listID = fixture().list(Nested, rows);
    for (auto _ : state) {
        TListInfos infos;
        infos.ListID = listID;
        auto tree = std::make_unique<TTreeList>();
        TRowStore(*tree, infos).Load();
        benchmark::DoNotOptimize(tree->Root()->Count());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void BM_NestedListLoad(benchmark::State &state)
{
    listLoad(state, true);
}

void BM_FlatListLoad(benchmark::State &state)
{
    listLoad(state, false);
}

void struktureLoad(benchmark::State &state, bool Nested)
{
    const int count = int(state.range(0));
    Fixture &f = fixture();
    f.makeFolders(Nested, count);
    for (auto _ : state) {
        auto tree = std::make_unique<TTreeList>();
        TStruktureItemNode *root = AddStruktureChild(tree->Root(), false);
        root->Load(stProjTree);
        LoadStruktureTrees(*f.folders, root, nullptr, {});
        benchmark::DoNotOptimize(root->Count());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["folders"] = count;
}

void BM_NestedFoldersLoad(benchmark::State &state)
{
    struktureLoad(state, true);
}

void BM_FlatFoldersLoad(benchmark::State &state)
{
    struktureLoad(state, false);
}

BENCHMARK(BM_NestedListLoad)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatListLoad)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedFoldersLoad)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatFoldersLoad)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture().folders.reset();
    FinalizeChecklistDatabase();
    return 0;
}
