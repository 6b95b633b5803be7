// The diary host's meta loading and in-use mark on a client/server installation (SQL Server
// on the recording backend): every book's rows come from the main database, restricted to the
// book, with the server's own NULL expression; rows of one parent are selected from what the
// server answered; the in-use mark is one statement, and a refused mark is not reset.
#include "VarnokTestDatabases.h"

#include "db/DatabaseHandler.h"
#include "db/RecordingBackend.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncLocalStorageVK.h"
#include "sync/diary/SyncMetaLoadContext.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncTreeVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

struct Server
{
    // Express: an Express server (10 GiB limit) whose database is ExpressBelow bytes below it.
    explicit Server(bool Express = false, std::int64_t ExpressBelow = 0)
        : year(2016)
        , scope(recording)
    {
        RegisterVarnokDataInfos();
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('Edition')"),
            Express ? QStringLiteral("Express Edition (64-bit)")
                    : QStringLiteral("Standard Edition (64-bit)"));
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"),
            QStringLiteral("14.0.1000.169"));
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), Express ? 4 : 2);
        if (Express) {
            const double megabytes = double(10LL * 1073741824LL - ExpressBelow) / 1048576.0;
            recording->On(QStringLiteral("sp_spaceused"),
                db::TScriptedResult::Table({ QStringLiteral("database_name"),
                                               QStringLiteral("database_size"),
                                               QStringLiteral("unallocated space") },
                    { { QStringLiteral("Varnok"),
                        QString::number(megabytes, 'f', 2) + QStringLiteral(" MB"),
                        QStringLiteral("0.00 MB") } }));
        }
        recording->SetTables(
            { QStringLiteral("Tagebuch"), QStringLiteral("BesprechungsProtokollDaten") });
        recording->SetFields(QStringLiteral("BesprechungsProtokollDaten"), { QStringLiteral("ID") });
        main = db::TDatabaseHandler::FromHost(db::dhtSqlServer, QStringLiteral("server"),
            QStringLiteral("Varnok"), QStringLiteral("sa"), QStringLiteral("pw"), false);
        context = std::make_unique<TSyncDataContextVK>(main.get(), false);
        SetVarnokDataContext(context.get());
    }
    ~Server()
    {
        SetVarnokDataContext(nullptr);
        context.reset();
        main.reset();
    }

    YearScope year;
    std::shared_ptr<db::TRecording> recording = std::make_shared<db::TRecording>();
    db::TRecordingBackendScope scope;
    std::unique_ptr<db::TDatabaseHandler> main;
    std::unique_ptr<TSyncDataContextVK> context;
};

db::TScriptedResult rows(const QStringList &Columns, const QList<QVariantList> &Rows)
{
    return db::TScriptedResult::Table(Columns, Rows);
}

// Gives every bulk query the server is asked an empty answer (the recording backend answers
// only scripted statements), as the statements come.
void scriptEmptyAnswers(Server &S, std::int64_t BookID)
{
    const QString marker = QStringLiteral("returned no result set: ");
    for (int attempt = 0; attempt < 100; ++attempt) {
        try {
            TSyncMetaLoadContext context(S.context.get(), BookID);
            return;
        } catch (const std::exception &ex) {
            const QString message = QString::fromUtf8(ex.what());
            const qsizetype at = message.indexOf(marker);
            ASSERT_GE(at, 0) << ex.what();
            QStringList columns;
            for (int c = 0; c < 12; ++c)
                columns << QStringLiteral("c%1").arg(c);
            S.recording->On(message.mid(at + marker.size()), rows(columns, {}));
        }
    }
    FAIL() << "too many statements";
}

} // namespace

TEST(SyncMetaClientServer, BookQueriesRunOnTheMainDatabaseRestrictedToTheBook)
{
    Server server;
    ASSERT_TRUE(server.context->IsCS());
    scriptEmptyAnswers(server, 7);
    QString weatherSql;
    {
        TSyncMetaLoadContext context(server.context.get(), 7);
        for (std::int32_t type : context.DataTypes()) {
            const QString sql = context.GetSQL(type);
            if (type < 10201 || type > 10203) { // the minutes' parts are selected per minutes
                EXPECT_TRUE(sql.contains(QStringLiteral("[TagebuchID]=7"))) << sql.toStdString();
            }
        }
        EXPECT_TRUE(context.GetSQL(10108).contains(server.main->GetIfNullCommand(
            QStringLiteral("[DS_ID]"), QStringLiteral("0"))));
        weatherSql = context.GetSQL(10111);
    }
    // Every query went to the one server connection: the book database is the main one.
    EXPECT_EQ(server.context->Data(), server.main.get());

    // The server's rows of two reports: each report gets its own.
    const QUuid first = NewGuID();
    const QUuid second = NewGuID();
    server.recording->On(weatherSql,
        rows({ "ID", "UniqueID", "LastChange", "LastChange", "Reihenfolge", "BerichtID", "Uhrzeit" },
            { { 1, GuIDToString(first), "2021-01-02 03:04:05", "2021-01-02 03:04:05", 0, 5, QVariant() },
                { 2, GuIDToString(second), "2021-01-02 03:04:05", "2021-01-02 03:04:05", 0, 6,
                    QVariant() } }));
    TSyncMetaLoadContext context(server.context.get(), 7);
    TSyncMetaRows *five = context.GetQuery(10111, QStringLiteral("[BerichtID]=5"));
    ASSERT_EQ(five->RecordCount(), 1);
    QUuid guid;
    platform::rtl::TDateTime itm = 0;
    platform::rtl::TDateTime srv = 0;
    context.GetInfo(*five, guid, itm, srv, 1, 2, 3, 0, 0);
    EXPECT_EQ(guid, first);
    EXPECT_EQ(itm, srv);
    EXPECT_GT(itm, 0);
    EXPECT_EQ(context.GetQueryWhere(10111, { { "BerichtID", 6 } })->FieldAsInt64(0, 0), 2);
}

namespace {

class Row : public TSyncTreeData
{
public:
    Row(std::int32_t Type, const QUuid &GuID)
        : TSyncTreeData(TDataInfo::Get(Type), nullptr, GuID, GuID, nullptr)
    {
    }
};

const QString MarkSql = QStringLiteral(
    "UPDATE [Tagebuch] SET [InUse]=1 WHERE [ID]=:p1 AND ([InUse]=0 OR [InUse] IS NULL)");
const QString ResetSql = QStringLiteral("UPDATE [Tagebuch] SET [InUse]=0 WHERE [ID]=:p1");

int countOf(const db::TRecording &Recording, const QString &Sql)
{
    int n = 0;
    for (const db::TRecordedCall &call : Recording.Calls()) {
        if (call.Kind == QLatin1String("Execute") && call.Sql == Sql)
            ++n;
    }
    return n;
}

} // namespace

TEST(SyncMetaClientServer, TheMarkIsOneStatementAndARefusedMarkIsNotReset)
{
    Server server;
    TSyncLocalStorageVK storage;
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(&storage));
    auto *book = new TSyncMetaBook(TDataInfo::Get(vkBook), false, root.get(), 7, 0, NewGuID(),
        QStringLiteral("Haus"), 0, 0, 0, QString(), QString(), 0, 0, 0, QString(), QString(), 0,
        false);
    Row row(vkBook, book->GuID());
    TSyncMetaRefs refs(server.context.get());
    refs.SetData(&row, book);

    // The program holds the book: the conditional update changes no row.
    db::TScriptedResult none;
    none.RowsAffected = 0;
    server.recording->On(MarkSql, none);
    EXPECT_THROW(storage.Initiate(&row, &refs), ETextException);
    EXPECT_EQ(countOf(*server.recording, MarkSql), 1);
    EXPECT_EQ(countOf(*server.recording, ResetSql), 0);
    for (const db::TRecordedCall &call : server.recording->Calls()) {
        if (call.Kind == QLatin1String("Execute") && call.Sql == MarkSql) {
            EXPECT_EQ(call.Values, QVariantList { 7 });
        }
    }

    // The mark is set, then loading the book fails (the server has no row for it): the run's
    // own mark is taken back at once.
    db::TScriptedResult one;
    one.RowsAffected = 1;
    server.recording->On(MarkSql, one);
    EXPECT_THROW(storage.Initiate(&row, &refs), ETextException);
    EXPECT_EQ(countOf(*server.recording, MarkSql), 2);
    EXPECT_EQ(countOf(*server.recording, ResetSql), 1);
    EXPECT_EQ(storage.CurrentBook(), nullptr);
}

// A book whose database is nearly full stays selectable, with the warning; one with room left
// gets no message.
TEST(SyncMetaClientServer, ANearlyFullBookDatabaseWarnsAndStaysSelectable)
{
    SetLanguage(SyncLanguageGerman);
    const struct
    {
        std::int64_t Below;
        bool Warns;
    } cases[] = { { 19LL * 1048576, true }, { 21LL * 1048576, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Below);
        Server server(true, c.Below);
        RegisterVarnokTreeRows();
        std::unique_ptr<TSyncMetaItem> meta(new TSyncMetaBook(TDataInfo::Get(vkBook), false,
            nullptr, 7, 0, NewGuID(), QStringLiteral("Haus"), 0, 0, 0, QString(), QString(), 0, 0,
            0, QString(), QString(), 0, false));
        TSyncTreeBook row(nullptr, meta.get());
        TSyncTreeData child(TDataInfo::Get(vkMetaRepos), &row, NewGuID(), NewGuID(), nullptr);
        QString message;
        EXPECT_TRUE(child.CanUseSelectButton(message));
        EXPECT_EQ(message, c.Warns ? SyncText(sInfoBookDbNearlyFull) : QString());
    }
}
