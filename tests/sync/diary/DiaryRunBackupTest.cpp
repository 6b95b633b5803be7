// Whole diary runs over a backup folder, as the library's window starts them: the host's main
// database with its book files and an app database of version 31 in the folder, both loaded
// into one comparison tree, the automatic choice, the run made by the diary's product switch,
// and then a second comparison of both sides.
#include "VarnokAppDatabases.h"
#include "VarnokMetaDatabases.h"
#include "VarnokTestStream.h"

#include "db/DatabaseQuery.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/diary/SynContextVK.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullProcessVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace synchronisation;
using namespace varnoktest;

namespace {

const QUuid ReportA(QStringLiteral("{7a000000-0000-4000-8000-000000000001}"));
const QUuid ReportB(QStringLiteral("{7a000000-0000-4000-8000-000000000002}"));

class LogLines : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return false; }
    void Log(TSyncLogLevel, const QString &Caption, const QString &Text) override
    {
        lines << Caption + QStringLiteral(": ") + Text;
    }
    void LogEx(TSyncLogLevel, const QString &Caption, const std::exception &Ex,
        const QString &Text) override
    {
        lines << Caption + QStringLiteral(": ") + Text + QLatin1Char(' ')
                + QString::fromUtf8(Ex.what());
    }
    QStringList lines;
};

// The diary's run that is cancelled as soon as it has copied the report of a GUID, as the
// window's cancel command would while that report is being worked on.
class CancellingRun : public TSyncFullProcessVK
{
public:
    CancellingRun(TSyncTreeData *Root, TSyncProcessEvent Event, TSyncProgressBar *Bar,
        TSyncProgressTree *Tree, const QUuid &At)
        : TSyncFullProcessVK(Root, std::move(Event), Bar, Tree)
        , FAt(At)
    {
    }

protected:
    void BeforeInner(TSyncTreeData *Item, std::int32_t TypeID) override
    {
        TSyncFullProcessVK::BeforeInner(Item, TypeID);
        if (TypeID == vkRepo && Item->GuID() == FAt)
            Cancel(false, QString());
    }

private:
    QUuid FAt;
};

class CancellingSwitch : public TSynContextVK
{
public:
    std::unique_ptr<TSyncFullProcess> CreateProcess(TSyncTreeData *Root,
        TSyncProcessEvent Event, TSyncProgressBar *Bar, TSyncProgressTree *Tree) override
    {
        return std::make_unique<CancellingRun>(Root, std::move(Event), Bar, Tree, at);
    }
    QUuid at;
};

// The host and the app database in one folder, compared as the window compares them, with
// the diary as the running product.
struct DiaryComparison
{
    DiaryComparison()
        : year(2022)
    {
        SetLanguage(SyncLanguageGerman);
        RegisterVarnokProduct();
        oldType = TSyncAppData::DataType();
        TSyncAppData::SetDataType(syncVarnokData);
        oldSwitch = TAppContext::SynContext;
        TAppContext::SynContext = &diarySwitch;
        oldJit = SyncWindowOptions().JitLoading;
        SyncWindowOptions().JitLoading = false;
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path() + QLatin1Char('/');
        SetSyncLogSink(log);
        dbs.CreateHost();
        AddMetaTables(dbs);
        SetVarnokDataContext(&dbs.HostContext());
        CreateAppDatabase(dbs, 31);
    }
    ~DiaryComparison()
    {
        free();
        SetSyncLogSink(nullptr);
        SetVarnokDataContext(nullptr);
        TAppContext::TempPath = oldTemp;
        SyncWindowOptions().JitLoading = oldJit;
        TAppContext::SynContext = oldSwitch;
        TSyncAppData::SetDataType(oldType);
    }
    void free()
    {
        root.reset();
        other.reset();
        local.reset();
    }
    void load()
    {
        free();
        local = TAppContext::GetLocalStorage();
        other = TAppContext::GetStorage(dbs.AppPath());
        root = std::make_unique<TSyncTreeRoot>(&rootNode);
        root->SetLocalStorage(local.get());
        root->SetOtherStorage(other.get());
        for (TSyncStorage *storage : { local.get(), other.get() }) {
            TSyncMetaItem *meta = LoadStorageMeta(storage);
            if (!meta)
                throw std::runtime_error(log->lines.join(QLatin1Char('\n')).toStdString());
            BindLoadedStorage(storage, meta, root.get());
        }
    }
    // The automatic choice on a row, as its button in the window gives it.
    static void autoSelect(TSyncTreeData *Row)
    {
        TSyncSelectInfo info(Row, true, true, syncToAuto);
        info.ShowMessages = false;
        Row->AutoSelect(info);
    }
    // A book is chosen one by one: new books are taken only when chosen themselves.
    TSyncTreeData *bookRow(const QString &Name) const
    {
        TSyncTreeData *books = root->ItemCount() ? root->Items(0) : nullptr;
        for (int i = 0; books && i < books->ItemCount(); ++i)
            if (books->Items(i)->DisplayText() == Name)
                return books->Items(i);
        return nullptr;
    }
    QList<int> run()
    {
        QList<int> events;
        TAppContext::GetProcess(
            root.get(), [&events](int State) { events.append(State); }, &bar, &progress);
        SyncRunRegister::WaitAndFree();
        return events;
    }
    // Rows whose status is not identical, as "type text status".
    QStringList differences(TSyncTreeData *Row = nullptr) const
    {
        QStringList out;
        TSyncTreeData *row = Row ? Row : root.get();
        for (int i = 0; i < row->ItemCount(); ++i) {
            TSyncTreeData *child = row->Items(i);
            if (child->ItmStatus() != syncItmStat_Identical
                && child->ItmStatus() != syncItmStat_Unknown
                && child->ItmStatus() != syncItmStat_Unsupported)
                out << QStringLiteral("%1 %2 %3")
                           .arg(child->DataInfo() ? child->DataInfo()->TypeID() : 0)
                           .arg(child->DisplayText())
                           .arg(int(child->ItmStatus()));
            out << differences(child);
        }
        return out;
    }
    // Rows of the app database as it is in the folder now, each column as text.
    QStringList appRows(const QString &Sql)
    {
        auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, dbs.AppPath());
        QStringList rows;
        db::TDatabaseQuery *q = app->OpenSQL(Sql);
        for (; !q->Eof(); q->Next()) {
            QStringList columns;
            for (int i = 0; i < q->FieldCount(); ++i)
                columns << q->FieldAsString(i, QStringLiteral("<NULL>"));
            rows << columns.join(QLatin1Char('|'));
        }
        q->Close();
        return rows;
    }
    // The test's own handle on the app database follows the file the run wrote back.
    void reopenApp()
    {
        dbs.AppContext().FDatabase = std::make_unique<TSQLite3Database>();
        dbs.AppContext().FDatabase->Open(dbs.AppPath());
    }
    qint64 appRowID(const QUuid &GuID)
    {
        return appRows(QStringLiteral("SELECT rowid FROM [berichte] WHERE [guID]='%1'")
                           .arg(GuIDToText(GuID)))
            .value(0)
            .toLongLong();
    }
    // An app edit of a report's author as the app writes it: the column with the stamps of
    // the report and of its time part, a day after the run so that they are later than the
    // run's own stamps.
    void appEdit(const QUuid &GuID, const QString &Column, const QString &Value)
    {
        auto statement = dbs.AppContext().Prepare(QStringLiteral(
            "UPDATE [berichte] SET [%1]=?1, [myChanged]=?2, [myChangedErf]=?2 WHERE [guID]=?3")
                .arg(Column));
        statement->BindText(1, Value);
        statement->BindDateTime(2, TrimMilliseconds(platform::rtl::Now()) + 1);
        statement->BindText(3, GuIDToText(GuID));
        statement->StepAndReset();
    }
    // A host edit of a report as the diary program writes it: the column and the row's stamp.
    void hostEdit(const QUuid &GuID, const QString &Column, const QString &Value)
    {
        dbs.Main().ExecSQL(QStringLiteral("UPDATE [Baubericht] SET [%1]=?1, [LastChange]=?2 "
                                          "WHERE [UniqueID]=?3")
                               .arg(Column),
            { Value, db::VarFromDateTime(TrimMilliseconds(platform::rtl::Now()) + 1),
                GuIDToString(GuID) });
    }
    QStringList report() const
    {
        QStringList out;
        for (const auto &[node, depth] : progress.Flatten())
            out << node->Text();
        return out;
    }
    void addHostReport(const QUuid &GuID, int Sort, const QString &Number, int Day)
    {
        InsertRow(dbs.Main(), QStringLiteral("Baubericht"),
            { { QStringLiteral("TagebuchID"), 1 }, { QStringLiteral("UniqueID"), GuIDToString(GuID) },
                { QStringLiteral("LastChange"), db::VarFromDateTime(dateTime(2022, 3, Day, 8, 0, 0)) },
                { QStringLiteral("Reihenfolge"), Sort },
                { QStringLiteral("Datum"), db::VarFromDateTime(dateTime(2022, 3, Day, 0, 0, 0)) },
                { QStringLiteral("BerichtNummer"), Number },
                { QStringLiteral("Ersteller"), QStringLiteral("Schulze") } });
    }

    YearScope year;
    QTemporaryDir temp;
    QString oldTemp;
    TSyncAppDataType oldType;
    TSynContext *oldSwitch;
    bool oldJit;
    TSynContextVK diarySwitch;
    std::shared_ptr<LogLines> log = std::make_shared<LogLines>();
    VarnokTestDatabases dbs;
    std::unique_ptr<TSyncStorage> local;
    std::unique_ptr<TSyncStorage> other;
    TSyncTreeNode rootNode;
    std::unique_ptr<TSyncTreeRoot> root;
    TSyncProgressTree progress;
    TSyncProgressBar bar;
};

} // namespace

TEST(DiaryRunBackup, AHostDiaryGoesToTheAppAndEditsOfEachSideCrossOver)
{
    DiaryComparison c;
    c.addHostReport(ReportA, 0, QStringLiteral("B 1"), 1);
    c.addHostReport(ReportB, 1, QStringLiteral("B 2"), 2);
    c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    c.load();
    ASSERT_NE(c.bookRow(QStringLiteral("Haus 1")), nullptr);
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    EXPECT_GT(c.root->CountSelectOther(), 0) << c.differences().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(c.run(), QList<int>({ 0, 1, 2 }));
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer], [sort] FROM [berichte] ORDER BY "
                                           "[sort]")),
        QStringList({ "B 1|1", "B 2|2" }))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral(
                  "SELECT [BerichtNummer], [Reihenfolge] FROM [Baubericht] ORDER BY [ID]")),
        QStringList({ "B 1|0", "B 2|1" }));
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch] ORDER BY "
                                            "[ID]")),
        QStringList({ "0", "0" }));

    // Both sides alike now.
    c.load();
    EXPECT_EQ(c.differences(c.bookRow(QStringLiteral("Haus 1"))), QStringList())
        << c.log->lines.join(QLatin1Char('\n')).toStdString();

    // The app changes one report's author, the host the other's.
    c.reopenApp();
    ASSERT_GT(c.appRowID(ReportB), 0);
    c.appEdit(ReportB, QStringLiteral("ersteller"), QStringLiteral("Wagner"));
    c.hostEdit(ReportA, QStringLiteral("Ersteller"), QStringLiteral("Meier"));
    c.load();
    TSyncTreeData *book = c.bookRow(QStringLiteral("Haus 1"));
    ASSERT_NE(book, nullptr);
    TSyncTreeData *a = nullptr;
    TSyncTreeData *b = nullptr;
    c.root->TryGetItem(vkRepo, ReportA, a);
    c.root->TryGetItem(vkRepo, ReportB, b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(int(a->ItmStatus()), int(syncItmStat_ChangedLocal));
    EXPECT_EQ(c.differences(b), QStringList({ "10150 Allgemein 5", "10101 Erfasser & Zeitraum 5" }));
    c.autoSelect(book);
    c.progress.Clear();
    c.run();
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << c.report().join(QLatin1Char('\n')).toStdString();
    // Each change reached the other side.
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [BerichtNummer], [Ersteller] FROM "
                                            "[Baubericht] ORDER BY [ID]")),
        QStringList({ "B 1|Meier", "B 2|Wagner" }));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer], [ersteller] FROM [berichte] ORDER BY "
                                       "[sort]")),
        QStringList({ "B 1|Meier", "B 2|Wagner" }));
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
        QStringList({ "0", "0" }));
    c.load();
    book = c.bookRow(QStringLiteral("Haus 1"));
    EXPECT_EQ(int(book->ItmStatus()), int(syncItmStat_Identical));
    EXPECT_EQ(c.differences(book), QStringList())
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
}

TEST(DiaryRunBackup, ARunCancelledAtAReportLeavesTheBookFreeAndTheNextRunCompletesIt)
{
    const QUuid reportC(QStringLiteral("{7a000000-0000-4000-8000-000000000003}"));
    DiaryComparison c;
    c.addHostReport(ReportA, 0, QStringLiteral("B 1"), 1);
    c.addHostReport(ReportB, 1, QStringLiteral("B 2"), 2);
    c.addHostReport(reportC, 2, QStringLiteral("B 3"), 3);
    c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    CancellingSwitch cancelling;
    cancelling.at = ReportB;
    TAppContext::SynContext = &cancelling;
    c.load();
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    EXPECT_EQ(c.run(), QList<int>({ 0, 1, 2 }));
    TAppContext::SynContext = &c.diarySwitch;
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abebrochen."))
        << c.report().join(QLatin1Char('\n')).toStdString();
    // The report being copied is there, the walk went no further; the book is free again.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer] FROM [berichte] ORDER BY [sort]")),
        QStringList({ "B 1", "B 2" }));
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
        QStringList({ "0", "0" }));

    c.load();
    TSyncTreeData *book = c.bookRow(QStringLiteral("Haus 1"));
    ASSERT_NE(book, nullptr);
    EXPECT_FALSE(c.differences(book).isEmpty());
    c.autoSelect(book);
    c.progress.Clear();
    c.run();
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer] FROM [berichte] ORDER BY [sort]")),
        QStringList({ "B 1", "B 2", "B 3" }));
    c.load();
    book = c.bookRow(QStringLiteral("Haus 1"));
    EXPECT_EQ(c.differences(book), QStringList())
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
        QStringList({ "0", "0" }));
}
