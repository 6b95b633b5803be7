// The synchronisation-file storage's tree of one diary of the year 2022 with 10,000 daily
// reports, each with a client, three rubric rows (weather, daily output, large equipment) in
// their groups and two pictures (one of the weather group, one of its row): opening the file
// and loading the whole tree, beside a raw decode that runs the same statements (one pass over
// the rows' places, then each level's rows by row) on its own connection and reads every record
// from its blob into a record of its type, with no meta items.

#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Blob.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/SyncFileStorage.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <vector>

using namespace synchronisation;

namespace {

// One report adds nine rows to Data: itself, three groups, three rubric rows and two pictures.
// With the book that makes 90,001 rows, of which 60,001 hold records, the figure RawDecode::Run()
// returns.
constexpr int Reports = 10000;

// Rubric numbers and binary types of the rows of each report.
constexpr struct
{
    int Number;
    int Bin;
    // Selects the class for CreateVarnokFullData, both when the row is written and when it is
    // decoded, so one table keeps the two sides in step.
    std::int32_t Type;
} Rubrics[] = { { 1, 4, vkWitterung }, { 4, 7, vkLeistung }, { 12, 14, vkGrossgeraet } };

// Fills the database in its constructor and from then on offers just the path. The temporary
// directory goes with the object, so the object must outlive the use of Path.
class SyncFile
{
public:
    SyncFile()
    {
        TAppContext::YearVersion = 2022;
        SetRegistryYearVersion(2022);
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        Path = QDir(FDir.path()).filePath(QStringLiteral("Sync.db3"));
        TSQLite3Database db;
        db.Open(Path);
        db.Execute(QStringLiteral(
            "CREATE TABLE DatabaseMeta (name TEXT, value);"
            "INSERT INTO DatabaseMeta VALUES ('programm', 1);"
            "CREATE TABLE Data (ID INTEGER PRIMARY KEY, VALUE BLOB, bintypID INTEGER, "
            "parentID INTEGER);"
            "CREATE TABLE File (ID INTEGER PRIMARY KEY, Value BLOB);"));
        db.BeginTransaction();
        FInsert.reset(db.Prepare(
            QStringLiteral("INSERT INTO Data (VALUE, bintypID, parentID) VALUES (?1, ?2, ?3)")));
        // raw() reads the new row's ID through this pointer to the local connection, so it is
        // cleared again before db goes out of scope.
        FDb = &db;
        TSyncFullBook book;
        book.SetGuID(next());
        book.Name = QStringLiteral("Großbaustelle");
        const qint64 diary = add(2, 0, book);
        for (int r = 0; r < Reports; ++r) {
            TSyncFullRepo report;
            report.SetGuID(next());
            report.SetSort(r);
            // The edit time moves on by 1/1440 per report. The date below moves by one for two
            // reports, since r / 2 drops the half: reports 6 and 7 both get 45003.
            report.SetMyEdit(45000.5 + r / 1440.0);
            report.Nummer = QStringLiteral("BT-%1").arg(r + 1);
            report.Time().Datum = TNullableDateTime(45000 + r / 2);
            report.Herr().HasKontakt = true;
            report.Herr().SetGuID(next());
            report.Herr().Kontakt_Name = QStringLiteral("Bauherr %1").arg(r % 50);
            const qint64 repo = add(3, diary, report);
            for (const auto &rubric : Rubrics) {
                const qint64 group = raw(99, repo, QVariant(rubric.Number));
                std::unique_ptr<TSyncFullDataVK> row(CreateVarnokFullData(rubric.Type));
                row->SetGuID(next());
                row->SetMyEdit(45000.5 + r / 1440.0);
                const qint64 id = add(rubric.Bin, group, *row);
                if (rubric.Number == 1) {
                    TSyncFullBild picture;
                    picture.Name = QStringLiteral("Wetter %1.jpg").arg(r);
                    picture.SetGuID(next());
                    add(17, group, picture);
                    picture.Name = QStringLiteral("Himmel %1.jpg").arg(r);
                    picture.SetGuID(next());
                    add(17, id, picture);
                }
            }
        }
        // The prepared statement belongs to db and has to go before the connection is closed.
        FInsert.reset();
        db.Commit();
        db.Close();
        FDb = nullptr;
    }

    QString Path;

private:
    QUuid next()
    {
        // Counting first makes the first GUID start with 0x5e1f0001. The remaining parts are
        // constant, so the counter alone keeps the GUIDs distinct.
        ++FCount;
        return QUuid(0x5e1f0000u + FCount, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    }
    qint64 raw(int Bin, qint64 Parent, const QVariant &Value)
    {
        // A serialised record must reach SQLite as a blob, while a group number keeps its integer
        // type; RawDecode reads them back by those types.
        if (Value.typeId() == QMetaType::QByteArray)
            FInsert->BindBlob(1, Value.toByteArray());
        else
            FInsert->Bind(1, Value);
        FInsert->BindInt32(2, Bin);
        FInsert->BindInt64(3, Parent);
        FInsert->StepAndReset();
        // ID is the INTEGER PRIMARY KEY and thus the rowid, so this value can serve as the
        // parentID of the children.
        return FDb->LastInsertRowID();
    }
    qint64 add(int Bin, qint64 Parent, TSyncFullDataVK &Record)
    {
        platform::rtl::TMemoryStream stream;
        Record.Write(nullptr, stream, 2022.0f);
        return raw(Bin, Parent, stream.Data());
    }

    QTemporaryDir FDir;
    TSQLite3Database *FDb = nullptr;
    std::unique_ptr<TSQLite3Statement> FInsert;
    std::uint32_t FCount = 0;
};

const SyncFile &file()
{
    // Made on the first call and shared by both benchmarks, which call it ahead of their loops,
    // outside the timing.
    static const SyncFile made;
    return made;
}

// The same statement and the same record reads as the storage, level by level, keeping every
// record as the tree keeps it.
class RawDecode
{
public:
    explicit RawDecode(const QString &Path)
    {
        FDb.Open(Path);
        std::unique_ptr<TSQLite3Statement> heads(
            FDb.Prepare(QStringLiteral("SELECT rowid,[bintypID],[parentID] FROM [Data]")));
        // The places are grouped by type and parent: the first report has ID 2, and the key (99,
        // 2) holds its groups 3, 7 and 9. No record is decoded in this pass.
        while (heads->NextRow())
            FLevels[{ heads->ColumnAsInt32(1), heads->ColumnAsInt64(2) }].push_back(
                heads->ColumnAsInt64(0));
        FRows.reset(
            FDb.Prepare(QStringLiteral("SELECT [ID],[VALUE] FROM [Data] WHERE rowid=?1")));
    }

    std::size_t Run()
    {
        for (const Row &diary : rows(2, 0, vkBook)) {
            for (const Row &report : rows(3, diary.ID, vkRepo)) {
                std::vector<std::pair<qint64, int>> groups;
                // The groups are read out to the end first, as rows() below moves the same FRows
                // statement. A key without rows gives an empty vector, and the loop is skipped.
                for (const qint64 rowID : FLevels.value({ 99, report.ID })) {
                    select(rowID);
                    groups.emplace_back(FRows->ColumnAsInt64(0), FRows->ColumnAsInt32(1));
                }
                for (const auto &[group, number] : groups) {
                    for (const auto &rubric : Rubrics) {
                        // Number 4, for example, matches the second entry: rows of type 7 are
                        // decoded as vkLeistung, then their pictures and those of the group.
                        if (rubric.Number != number)
                            continue;
                        for (const Row &row : rows(rubric.Bin, group, rubric.Type))
                            rows(17, row.ID, vkBild);
                        rows(17, group, vkBild);
                    }
                }
                rows(17, report.ID, vkBild);
            }
        }
        return FRecords.size();
    }

private:
    struct Row
    {
        qint64 ID;
    };
    void select(qint64 RowID)
    {
        // SQLite refuses new bindings on a statement that is still on a row, hence the reset
        // first. The rowid matches at most one row, so a single step is enough, and that row stays
        // current until the next select().
        FRows->Reset();
        FRows->ClearBindings();
        FRows->BindInt64(1, RowID);
        FRows->NextRow();
    }
    std::vector<Row> rows(int Bin, qint64 Parent, std::int32_t Type)
    {
        std::vector<Row> out;
        for (const qint64 rowID : FLevels.value({ Bin, Parent })) {
            select(rowID);
            std::unique_ptr<TSyncFullDataVK> record(CreateVarnokFullData(Type));
            std::unique_ptr<TSQLite3BlobStream> value(FRows->ColumnAsBlob(1));
            record->Read(nullptr, *value);
            out.push_back({ FRows->ColumnAsInt64(0) });
            // Ownership passes to FRecords, so the decoded records stay in memory until the
            // RawDecode goes; the caller gets just the IDs needed to look up the next level.
            FRecords.push_back(std::move(record));
        }
        return out;
    }

    // Declared first and so destroyed last, after the statement in FRows.
    TSQLite3Database FDb;
    QHash<QPair<std::int32_t, qint64>, std::vector<qint64>> FLevels;
    std::unique_ptr<TSQLite3Statement> FRows;
    std::vector<std::unique_ptr<TSyncFullDataVK>> FRecords;
};

// Walks the tree depth first. An item without a data item adds nothing itself, but its children
// are still counted; the item passed in is left out.
int countRecords(const TSyncMetaItem *Item)
{
    int n = 0;
    for (int i = 0; i < Item->ItemCount(); ++i) {
        n += Item->Items(i)->DataItem() ? 1 : 0;
        n += countRecords(Item->Items(i));
    }
    return n;
}

void BM_FileStorageTree(benchmark::State &State)
{
    const SyncFile &made = file();
    int records = 0;
    for (auto _ : State) {
        std::unique_ptr<TSyncFileStorage> storage(TSyncFileStorage::FromPath(made.Path));
        std::unique_ptr<TSyncMetaItem> root(LoadStorageMeta(storage.get()));
        if (storage->LoadState() != lsLoaded) {
            State.SkipWithError("the file did not load");
            return;
        }
        records = countRecords(root.get());
        benchmark::DoNotOptimize(root.get());
    }
    State.counters["records"] = records;
}

void BM_FileRawDecode(benchmark::State &State)
{
    const SyncFile &made = file();
    std::size_t records = 0;
    for (auto _ : State) {
        // Opening, the pass over the places, the decode and the freeing of the records fall into
        // the timed iteration, just as the tree's file is opened and its items are freed there.
        RawDecode decode(made.Path);
        records = decode.Run();
        benchmark::DoNotOptimize(records);
    }
    State.counters["records"] = double(records);
}

} // namespace

BENCHMARK(BM_FileStorageTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileRawDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
