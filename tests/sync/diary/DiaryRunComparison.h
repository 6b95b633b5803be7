#pragma once

// The host's main database with its book files and an app database of version 31 in one
// backup folder, loaded into one comparison tree as the library's window loads them, with the
// diary as the running product: the automatic choice on a book, a run made by the product
// switch, and what each side holds afterwards.
#include "VarnokAppDatabases.h"
#include "VarnokMetaDatabases.h"
#include "VarnokTestStream.h"

#include "db/DatabaseQuery.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/diary/SynContextVK.h"
#include "sync/diary/SyncFullProcessVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace varnoktest {

using namespace synchronisation;

// The log lines of a run, to show why a load or a row failed.
class DiaryRunLog : public ISyncLogSink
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

// The host and the app database in one folder, compared as the window compares them, with
// the diary as the running product; the host keeps the tables of its year version.
struct DiaryComparison
{
    explicit DiaryComparison(int AppVersion = 31, int HostYear = 2022)
        : year(HostYear)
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
        CreateAppDatabase(dbs, AppVersion);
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
    void appEdit(const QUuid &GuID, const QString &Column, const QString &Value, double Days = 1)
    {
        auto statement = dbs.AppContext().Prepare(QStringLiteral(
            "UPDATE [berichte] SET [%1]=?1, [myChanged]=?2, [myChangedErf]=?2 WHERE [guID]=?3")
                .arg(Column));
        statement->BindText(1, Value);
        statement->BindDateTime(2, TrimMilliseconds(platform::rtl::Now()) + Days);
        statement->BindText(3, GuIDToText(GuID));
        statement->StepAndReset();
    }
    // A host edit of a report as the diary program writes it: the column and the row's stamp.
    void hostEdit(const QUuid &GuID, const QString &Column, const QString &Value, double Days = 1)
    {
        dbs.Main().ExecSQL(QStringLiteral("UPDATE [Baubericht] SET [%1]=?1, [LastChange]=?2 "
                                          "WHERE [UniqueID]=?3")
                               .arg(Column),
            { Value, db::VarFromDateTime(TrimMilliseconds(platform::rtl::Now()) + Days),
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
    std::shared_ptr<DiaryRunLog> log = std::make_shared<DiaryRunLog>();
    VarnokTestDatabases dbs;
    std::unique_ptr<TSyncStorage> local;
    std::unique_ptr<TSyncStorage> other;
    TSyncTreeNode rootNode;
    std::unique_ptr<TSyncTreeRoot> root;
    TSyncProgressTree progress;
    TSyncProgressBar bar;
};

// The diary's run that is cancelled as soon as it has copied the report of a GUID, as the
// window's cancel command would while that report is being worked on; or, with Fatal, made
// fatal there.
class CancellingRun : public TSyncFullProcessVK
{
public:
    CancellingRun(TSyncTreeData *Root, TSyncProcessEvent Event, TSyncProgressBar *Bar,
        TSyncProgressTree *Tree, const QUuid &At, bool Fatal = false)
        : TSyncFullProcessVK(Root, std::move(Event), Bar, Tree)
        , FAt(At)
        , FFatal(Fatal)
    {
    }

protected:
    void BeforeInner(TSyncTreeData *Item, std::int32_t TypeID) override
    {
        TSyncFullProcessVK::BeforeInner(Item, TypeID);
        if (TypeID == vkRepo && Item->GuID() == FAt)
            Cancel(FFatal, FFatal ? QStringLiteral("fatal for the test") : QString());
    }

private:
    QUuid FAt;
    bool FFatal;
};

class CancellingSwitch : public TSynContextVK
{
public:
    std::unique_ptr<TSyncFullProcess> CreateProcess(TSyncTreeData *Root,
        TSyncProcessEvent Event, TSyncProgressBar *Bar, TSyncProgressTree *Tree) override
    {
        return std::make_unique<CancellingRun>(Root, std::move(Event), Bar, Tree, at, fatal);
    }
    QUuid at;
    bool fatal = false;
};

} // namespace varnoktest
