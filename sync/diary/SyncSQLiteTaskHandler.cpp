#include "sync/diary/SyncSQLiteTaskHandler.h"

#include "db/DatabaseExceptions.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <memory>

namespace synchronisation {

namespace {

const QString NotConnected
    = QStringLiteral("TSyncSQLiteTaskHandler: Die Datenbank muss Verbunden sein!");
const QString QueueSql = QStringLiteral("INSERT INTO [synctasks] ([TaskType], [DataType], "
                                        "[DataGuID], [BookGuID]) VALUES (1, ?1, ?2, ?3)");

bool isOpen(TSQLite3Database *Database)
{
    if (!Database)
        return false;
    try {
        Database->CheckConnected();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

TSyncSQLiteTaskHandler::TSyncSQLiteTaskHandler(TSyncSQLiteStorageVK *Storage)
    : FStorage(Storage)
    , FDatabase(Storage->LiteContext()->FDatabase.get())
    , FCompatMode(Storage->LiteContext()->FDatabaseVersion > 30)
{
    if (FDatabase && isOpen(FDatabase) && FDatabase->TableExists(QStringLiteral("synctasks"))) {
        std::unique_ptr<TSQLite3Statement> count(FDatabase->Prepare(
            QStringLiteral("SELECT COUNT(rowID) FROM [synctasks] WHERE [TaskType]=1")));
        FDeleteTaskCount = count->NextRow() ? count->ColumnAsInt32(0) : 0;
    }
}

bool TSyncSQLiteTaskHandler::Supports(std::int32_t) const
{
    return false;
}

TSQLite3Database &TSyncSQLiteTaskHandler::database()
{
    if (!isOpen(FDatabase))
        throw platform::rtl::Exception(NotConnected);
    return *FDatabase;
}

bool TSyncSQLiteTaskHandler::IsAlreadyDeleted(std::int32_t TypeID, const QUuid &DataGuID)
{
    if (FDeleteTaskCount <= 0)
        return false;
    std::unique_ptr<TSQLite3Statement> find(database().Prepare(
        QStringLiteral("SELECT rowID FROM [synctasks] WHERE [DataType]=?1 AND [DataGuID]=?2 AND "
                       "[TaskType]=1")));
    find->BindInt32(1, TypeIDToBinTypID(TypeID));
    find->BindGuID(2, DataGuID);
    return find->NextRow();
}

bool TSyncSQLiteTaskHandler::SupportsDelete(TSyncTreeData *ForData) const
{
    if (!ForData)
        return false;
    const std::int32_t t = ForData->TypeID();
    return t == 10001 || t == 10009 || t == 10098 || t == 10100 || t == 10107 || t == 10108
        || (t >= 10111 && t <= 10123) || t == 10125 || (t >= 10201 && t <= 10203)
        || (t >= 10210 && t <= 10217) || (t >= 10310 && t <= 10313) || (t >= 10400 && t <= 10402);
}

void TSyncSQLiteTaskHandler::queueDelete(
    std::int32_t TypeID, const QUuid &DataGuID, const QUuid &BookGuID)
{
    TSQLite3Database &db = database();
    if (IsAlreadyDeleted(TypeID, DataGuID))
        return;
    std::unique_ptr<TSQLite3Statement> insert(db.Prepare(QueueSql));
    insert->BindInt32(1, TypeIDToBinTypID(TypeID));
    insert->BindGuID(2, DataGuID);
    insert->BindGuID(3, BookGuID);
    const int result = insert->Step();
    if (result != 0 && result != 101)
        throw db::EDeleteException(QStringLiteral("No rows deleted: ") + QueueSql);
    ++FDeleteTaskCount;
}

void TSyncSQLiteTaskHandler::DeleteData(std::int32_t TypeID, TSyncMetaRefs *References)
{
    QUuid dataGuID;
    if (!References->GetGuID(TypeID, dataGuID, false))
        throw ERefsException(QStringLiteral("DataGuID"));
    if (!FCompatMode)
        throw platform::rtl::ENotSupportedException(
            QStringLiteral("TSyncSQLiteTaskHandler.DeleteData: app databases up to version 30 "
                           "take no deletes yet"));
    QUuid bookGuID;
    if (!References->GetGuID(vkBook, bookGuID, false)
        && !References->GetGuID(vkBookVHB411, bookGuID, false))
        throw ERefsException(QStringLiteral("BookGuID"));
    queueDelete(TypeID, dataGuID, bookGuID);
    if (TSyncTreeData *row = References->TreeItem()) {
        TSyncMetaItem *other = row->OtherItem();
        if (other && other->NoPcEdit())
            row->RemoveOther(false);
        else
            row->RemoveOther(TypeID != vkBook && TypeID != vkBookVHB411);
    }
}

void TSyncSQLiteTaskHandler::DeleteReport(TSyncMetaItem *MetaItem)
{
    if (!FCompatMode)
        throw platform::rtl::ENotSupportedException(
            QStringLiteral("TSyncSQLiteTaskHandler.DeleteReport: app databases up to version 30 "
                           "take no deletes yet"));
    TSyncMetaItem *book = MetaItem ? MetaItem->Parent() : nullptr;
    while (book && book->TypeID() != vkBook)
        book = book->Parent();
    queueDelete(vkRepo, MetaItem->GuID(), book ? book->GuID() : QUuid());
}

} // namespace synchronisation
