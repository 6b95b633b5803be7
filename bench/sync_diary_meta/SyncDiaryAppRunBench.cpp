// The app benchmarks of SyncDiaryAppMetaBench.cpp, and the cascade delete once more on a copy
// as a run has it: opened by the storage's InitiateSync for a run (no syncs, the journal in
// memory, the run's lookup indexes, whose making is timed), beside the same DELETE statements
// run directly on a copy with the same settings. The fixture and the first four benchmarks
// are those of the included file.
#include "SyncDiaryAppMetaBench.cpp"

namespace {

// A run that is never started: what the storage is handed between a run's brackets.
class IdleRun : public TSyncProcess
{
public:
    bool IsCanceled() override { return false; }
    void Cancel(bool, const QString &) override { }
};

void BM_AppRunCascadeDelete(benchmark::State &State)
{
    AppBook &b = deleteBook();
    if (b.storage->LiteContext()->FDatabase->IsOpen())
        b.storage->LiteContext()->FDatabase->Close();
    const auto reports = reportsOf(b.dbs.AppPath(), DeletedReports);
    std::vector<std::unique_ptr<TSyncMetaItem>> items;
    for (const auto &[id, guid] : reports)
        items.emplace_back(TSyncMetaItem::CreateItem(nullptr, vkRepo, id, 0, 0, 0, guid, QString()));
    IdleRun run;
    for (auto _ : State) {
        State.PauseTiming();
        // A fresh copy from the backup folder, its delete handler and its tree.
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(b.storage.get()));
        b.storage->LoadMeta(false, root.get());
        State.ResumeTiming();
        b.storage->InitiateSync(&run);
        for (const auto &item : items)
            b.storage->DeleteRepo(item.get());
        State.PauseTiming();
        // No upload: the backup folder stays as the fixture made it.
        b.storage->DiscardLocalCopy();
        State.ResumeTiming();
    }
}

void BM_AppRunRawDeletes(benchmark::State &State)
{
    AppBook &b = deleteBook();
    const auto reports = reportsOf(b.dbs.AppPath(), DeletedReports);
    const char *tables[] = { "witterung", "begehung", "anwesende", "tagesleistung", "bautenstand",
        "abnahmen", "abweichungen", "maengel", "weisungen", "plaene", "baustoffe",
        "grossgeraete", "sonstiges" };
    for (auto _ : State) {
        State.PauseTiming();
        const QString path = freshCopy(b);
        State.ResumeTiming();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr);
        for (const auto &[id, guid] : reports) {
            const QByteArray n = QByteArray::number(qlonglong(id));
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (int rubric = 1; rubric <= 14; ++rubric) {
                sqlite3_exec(db, ("DELETE FROM bilder WHERE rubrikID=" + QByteArray::number(rubric)
                                     + " AND parentID=" + n).constData(),
                    nullptr, nullptr, nullptr);
                if (rubric <= 13)
                    sqlite3_exec(db, (QByteArray("DELETE FROM ") + tables[rubric - 1]
                                         + " WHERE parentID=" + n).constData(),
                        nullptr, nullptr, nullptr);
            }
            for (const char *sql : { "DELETE FROM extfiles WHERE parentID=",
                     "DELETE FROM projektbeteiligte WHERE parentID=",
                     "DELETE FROM kontakte WHERE rowID=", "DELETE FROM berichte WHERE rowID=" })
                sqlite3_exec(db, (sql + n).constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }
}

BENCHMARK(BM_AppRunCascadeDelete)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppRunRawDeletes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
