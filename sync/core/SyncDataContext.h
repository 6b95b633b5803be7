#pragma once

#include "db/DatabaseValues.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <unordered_map>

// Data contexts: the objects through which full records reach a database. Each keeps the
// statements it prepared, per statement number (normally a registry type ID) and kind, so
// that every SQL text is prepared once and reused for each record.
namespace db {
class TDatabaseQuery;
}

namespace synchronisation {

class TDataInfo;
class TSQLite3Statement;

// What a record being loaded or saved asks about the rows it refers to.
class TSyncReferences
{
public:
    virtual ~TSyncReferences() = default;

    // The GUID of the nearest row of that type (or group) among the current record's
    // ancestors; false and the empty GUID when there is none.
    virtual bool GetGuID(std::int32_t TypeID, QUuid &GuID, bool IsGroupID) = 0;
    // The same for the row's ID on this side; true only for an ID above 0.
    virtual bool GetID(std::int32_t TypeID, std::int64_t &ID, bool IsGroupID) = 0;
    // Remembers an ID (above 0) for that row; false when there is no such row.
    virtual bool SetID(std::int32_t TypeID, std::int64_t ID, bool IsGroupID) = 0;

    // Records skip the transfer of their file contents.
    bool FIgnoreFile = false;
};

class TSyncDataContext
{
public:
    virtual ~TSyncDataContext() = default;

    // The ID of the row of that registry type with that GUID in the context's database.
    virtual std::int64_t GetID(TDataInfo *DataInfos, const QUuid &GuID) = 0;

    // Record saves that update a row also write its parent references.
    bool FAlwaysApplyParent = false;
};

// The statement caches of a context over statements of type T (a host query or a device
// statement). The cache owns every statement it hands out; callers must not free them.
template <class T> class TSyncDataContextT : public TSyncDataContext
{
public:
    TSyncDataContextT();
    ~TSyncDataContextT() override;

    // The cached statement of that number and kind (a device statement reset first, its
    // bindings kept), else a new one from CreateQuery; raises "<class>.CreateQuery(<n>,
    // dbaSelect) returned Nil!" (and the like) when CreateQuery gives none.
    T *GetQuery(std::int32_t TypeID, db::TDatabaseAction Action);
    // Frees the cached statements of that kind.
    void ClearQueryCache(db::TDatabaseAction Action);
    // Select, insert, update and remove in this order; an error stops the clearing silently.
    void ClearAllQueryCaches();

    // The ID that the cached select SelectID gives for a GUID.
    virtual std::int64_t QueryID(
        std::int32_t SelectID, const QString &GuID, const QString &DebugTag, bool RaiseOnFail);
    virtual std::int64_t QueryID(
        std::int32_t SelectID, const QUuid &GuID, const QString &DebugTag, bool RaiseOnFail);

protected:
    // Builds and prepares the statement of a number and kind; nullptr when there is none.
    // The base raises "<class>.CreateQuery(..) not implemented!".
    virtual std::unique_ptr<T> CreateQuery(std::int32_t TypeID, db::TDatabaseAction Action);
    // The class name in the messages (the most derived class, without namespace).
    QString ClassName() const;

private:
    using TCache = std::unordered_map<std::int32_t, std::unique_ptr<T>>;
    static int cacheOf(db::TDatabaseAction Action);
    std::unique_ptr<TCache> FCaches[4];
};

extern template class TSyncDataContextT<db::TDatabaseQuery>;
extern template class TSyncDataContextT<TSQLite3Statement>;

} // namespace synchronisation
