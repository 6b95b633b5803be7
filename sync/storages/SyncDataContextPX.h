#pragma once

#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncOtherContext.h"

#include "db/DatabaseTypes.h"

#include <QList>

// The checklist product's data contexts: the host program's checklist database and the
// app's SQLite database, each with the product's statements by ID (see SyncPellixStatements).
namespace synchronisation {

class TSyncDataContextPX : public TSyncLocalContext
{
public:
    // OwnsMetaDatabase: the context frees Database with itself.
    TSyncDataContextPX(db::TDatabaseHandler *Database, bool OwnsMetaDatabase);
    ~TSyncDataContextPX() override;

    std::int64_t GetID(TDataInfo *DataInfos, const QUuid &GuID) override;
    // 0 for an empty GUID text without a query; with RaiseOnFail no row raises ELoadException.
    std::int64_t QueryID(std::int32_t SelectID, const QString &GuID, const QString &DebugTag,
        bool RaiseOnFail) override;
    std::int64_t QueryID(std::int32_t SelectID, const QUuid &GuID, const QString &DebugTag,
        bool RaiseOnFail) override;

protected:
    std::unique_ptr<db::TDatabaseQuery> CreateQuery(
        std::int32_t TypeID, db::TDatabaseAction Action) override;
};

class TSyncLiteContextPX : public TSyncOtherContext
{
public:
    std::int64_t GetID(TDataInfo *DataInfos, const QUuid &GuID) override;
    std::int64_t QueryID(std::int32_t SelectID, const QString &GuID, const QString &DebugTag,
        bool RaiseOnFail) override;
    std::int64_t QueryID(std::int32_t SelectID, const QUuid &GuID, const QString &DebugTag,
        bool RaiseOnFail) override;

protected:
    std::unique_ptr<TSQLite3Statement> CreateQuery(
        std::int32_t TypeID, db::TDatabaseAction Action) override;
};

// The parameter types of a host statement, in marker order, from the columns they fill.
QList<db::TFieldType> PellixParamTypes(const QString &Sql);

} // namespace synchronisation
