/*
 * Checks the fixed answers of TSyncLocalStorage and how its database check gates the loading of
 * meta data. For the server cases a scripted recording stands in for SQL Server: RecordedServer
 * builds a handler on it, HostContextScope registers that handler as the running product's
 * database, and LoadMeta of the test storage then calls CheckDatabaseState. That order matters,
 * because the check takes the handler from the registered context. The tests then compare the load
 * result, the stored init state and the number of product queries.
 */
#include "sync/core/SyncLocalStorage.h"

#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/texts/SyncLanguage.h"

#include "db/DatabaseHandler.h"
#include "db/RecordingBackend.h"
#include "platform/rtl/Exception.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

const QString StateSql = QStringLiteral("SELECT [state] FROM sys.databases WHERE [name] = :p1");

// A host storage whose meta loading only runs the database check and, when it passes, reads
// one product table (so the test sees whether product queries ran).
class TestHostStorage : public TSyncLocalStorage
{
public:
    bool SupportsDirectLoad(TSyncTreeData *) override { return true; }
    bool SupportsDirectSave(TSyncTreeData *) override { return true; }
    bool SupportsSave(TSyncTreeData *) override { return true; }
    bool SupportsSave(std::int32_t) override { return true; }
    TSyncLoadState LoadMeta(bool, TSyncMetaItem *) override
    {
        if (!CheckDatabaseState())
            return lsFailed;
        // Reached only when the check passed, so a count of 0 after LoadMeta shows that a refused
        // or throwing check stopped the load before any product table.
        ++ProductQueries;
        return lsLoaded;
    }
    void Initiate(TSyncTreeData *, TSyncMetaRefs *) override { }
    void Finalise(TSyncTreeData *, TSyncMetaRefs *) override { }
    void SaveNode(TSyncFullData *, TSyncMetaRefs *) override { }
    void LoadData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    void SaveData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    TSyncInitState State() const { return FInitState; }
    // Sets the load state directly, so NeedMetaLoading can be asked in each state without running
    // a load.
    void SetLoadState(TSyncLoadState Value) { FLoadState = Value; }
    int ProductQueries = 0;
};

class TestHostContext : public TSyncLocalContext
{
public:
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
};

// The running product is the checklist product with a host context over the given handler.
class HostContextScope
{
public:
    // The old data type is saved in the initialiser list, before the body replaces it. The handler
    // is only borrowed, so it has to outlive this scope; the tests declare it first for that
    // reason.
    explicit HostContextScope(db::TDatabaseHandler *Handler)
        : FOldType(TSyncAppData::DataType())
    {
        FContext.FMain = Handler;
        TSyncAppData::SetDataType(syncPellixData);
        SetProductDataContext(syncPellixData, &FContext);
    }
    // Takes the context out of the registration before the member it points to is destroyed. The
    // slot is set to null, not to an earlier context, so nested scopes would not restore each
    // other.
    ~HostContextScope()
    {
        SetProductDataContext(syncPellixData, nullptr);
        TSyncAppData::SetDataType(FOldType);
    }

private:
    TestHostContext FContext;
    TSyncAppDataType FOldType;
};

struct RecordedServer
{
    RecordedServer()
    {
        // The answers are scripted before FromConfig, so they are in place for whatever the
        // handler asks while it is being built.
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('Edition')"),
            QStringLiteral("Express Edition (64-bit)"));
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"),
            QStringLiteral("14.0.1000.169"));
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), 4);
        handler = db::TDatabaseHandler::FromConfig(db::dctSqlServer, QStringLiteral("Pellix"),
            QStringLiteral("srv"), QStringLiteral("user"), QStringLiteral("secret"), false);
        // Drops the calls recorded so far, so that a test reading Calls() finds only what came
        // after the setup.
        recording->ClearCalls();
    }
    // The order of these three members is a rule: the recording must exist before the scope that
    // installs it, and both before the constructor body builds the handler. Destruction runs
    // backwards, so the handler goes while the scope is still in place.
    std::shared_ptr<db::TRecording> recording = std::make_shared<db::TRecording>();
    db::TRecordingBackendScope scope { recording };
    std::unique_ptr<db::TDatabaseHandler> handler;
};

} // namespace

TEST(SyncLocalStorage, AnswersOfEveryHostDatabase)
{
    // The expected exception and log texts below are the German ones, so the language is fixed
    // first.
    SetLanguage(SyncLanguageGerman);
    TestHostStorage storage;
    EXPECT_EQ(storage.TreeSide(), syncSideLocal);
    EXPECT_EQ(storage.StorageType(), syncLocal);
    EXPECT_EQ(storage.IconIndex(), -1);
    EXPECT_EQ(storage.IOHandler(), nullptr);
    EXPECT_TRUE(storage.SupportsConflicts());
    EXPECT_FALSE(storage.SupportsDelete(nullptr));
    EXPECT_FALSE(storage.IsMyPath(QStringLiteral("/any")));
    EXPECT_TRUE(storage.SupportsProjectnumbers());
    EXPECT_TRUE(storage.AdjustBook(QString(), QString(), 0));
    EXPECT_TRUE(storage.AdjustRepo(QUuid(), QString(), 0, true));
    EXPECT_TRUE(storage.AdjustTalk(QUuid(), QString(), 0, false));
    // Starts at a value other than 0, so the check after SaveCaps can tell an untouched argument
    // from one reset to 0.
    std::int64_t profilID = 7;
    QUuid profilGuID;
    QString profilName;
    EXPECT_EQ(storage.SaveCaps(0, nullptr, nullptr, false, profilID, profilGuID, profilName),
        syncCapsNone);
    EXPECT_EQ(profilID, 7);

    // Pass 0 tries DeleteData and pass 1 DeleteRepo; both must raise the same message. ADD_FAILURE
    // is reached only if nothing was thrown, and an exception of another type leaves the loop and
    // fails the test.
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                storage.DeleteData(20302, nullptr);
            else
                storage.DeleteRepo(nullptr);
            ADD_FAILURE() << "delete " << i << " did not raise";
        } catch (const platform::rtl::ENotSupportedException &ex) {
            EXPECT_EQ(ex.Message(),
                QStringLiteral("Lokale Daten werden durch das Hauptprogramm gelöscht."));
        }
    }

    // An empty callback must be accepted quietly; the second call then has to deliver exactly one
    // line.
    storage.DebugLog({});
    QStringList lines;
    storage.DebugLog([&lines](const QString &Line) { lines << Line; });
    EXPECT_EQ(lines,
        QStringList {
            QStringLiteral("Log-Funktion ist nicht unterstützt für diese Datenquelle.") });

    // Every call of the window reloads the host tree, except while it loads.
    const struct
    {
        TSyncLoadState state;
        bool need;
    } cases[]
        = { { lsPeeding, true }, { lsLoading, false }, { lsLoaded, true }, { lsFailed, true } };
    for (const auto &c : cases) {
        storage.SetLoadState(c.state);
        EXPECT_EQ(storage.NeedMetaLoading(), c.need) << "load state " << int(c.state);
    }
}

TEST(SyncLocalStorage, ServerDatabaseStateDecidesWhetherTheHostIsUsed)
{
    const struct
    {
        QVariant state; // null: no row
        TSyncInitState init;
        bool usable;
    } cases[] = {
        { 0, syncInitOK, true },
        { 1, syncInitDatabaseStateRestoring, false },
        { 2, syncInitDatabaseStateRestoring, false },
        { 3, syncInitDatabaseStateRestoring, false },
        { 4, syncInitDatabaseStateSuspect, false },
        { 5, syncInitDatabaseStateEmergency, false },
        { 6, syncInitDatabaseStateOffline, false },
        { 7, syncInitOK, true },
        { 10, syncInitDatabaseStateOffline, false },
        { QVariant(), syncInitOK, true },
    };
    // Each state gets its own server, context and storage, so neither recorded calls nor the query
    // counter carry over from the case before.
    for (const auto &c : cases) {
        RecordedServer server;
        // Only the default QVariant is null; the one holding 0 is not, so state 0 is scripted as a
        // real row and the last case as a result with a column but no rows.
        if (c.state.isNull())
            server.recording->On(
                StateSql, db::TScriptedResult::Table({ QStringLiteral("state") }, {}));
        else
            server.recording->OnScalar(StateSql, c.state, db::ftInteger);
        HostContextScope scope(server.handler.get());
        TestHostStorage storage;
        const TSyncLoadState loaded = storage.LoadMeta(true, nullptr);
        const QString label = c.state.isNull() ? QStringLiteral("no row") : c.state.toString();
        // State 6, for example, must give lsFailed, the offline init state and 0 product queries,
        // while state 7 gives lsLoaded, syncInitOK and 1.
        EXPECT_EQ(loaded, c.usable ? lsLoaded : lsFailed) << label.toStdString();
        EXPECT_EQ(storage.State(), c.init) << label.toStdString();
        EXPECT_EQ(storage.ProductQueries, c.usable ? 1 : 0) << label.toStdString();

        // The database's own name is bound, never written into the statement.
        bool asked = false;
        for (const db::TRecordedCall &call : server.recording->Calls()) {
            if (call.Kind == QStringLiteral("Execute") && call.Sql == StateSql) {
                asked = true;
                EXPECT_EQ(call.Values, QVariantList { QStringLiteral("Pellix") });
            }
        }
        // Without this the loop above would pass even if the state query had never been sent.
        EXPECT_TRUE(asked) << label.toStdString();
    }
}

TEST(SyncLocalStorage, FailingStateQueryReachesTheCaller)
{
    RecordedServer server;
    server.recording->FailOn(StateSql, QStringLiteral("permission denied"));
    HostContextScope scope(server.handler.get());
    TestHostStorage storage;
    // The error has to leave LoadMeta as an exception; were it turned into a failed check,
    // lsFailed would come back and hide the cause.
    EXPECT_ANY_THROW(storage.LoadMeta(true, nullptr));
    EXPECT_EQ(storage.ProductQueries, 0);
}

TEST(SyncLocalStorage, FileDatabasesSkipTheStateQuery)
{
    QTemporaryDir dir;
    // The handler is declared after the directory, so it is destroyed before the directory is
    // removed.
    auto handler = db::TDatabaseHandler::FromFile(db::dftSqlite,
        db::TDatabaseConfigOptions::Empty(), dir.filePath(QStringLiteral("Data.db3")));
    HostContextScope scope(handler.get());
    TestHostStorage storage;
    EXPECT_EQ(storage.LoadMeta(true, nullptr), lsLoaded);
    EXPECT_EQ(storage.State(), syncInitOK);

    // Neither does a host without a context of the running product.
    SetProductDataContext(syncPellixData, nullptr);
    TestHostStorage bare;
    EXPECT_EQ(bare.LoadMeta(true, nullptr), lsLoaded);
}
