/*
 * Hands out prepared statements from four caches, one per kind of action, each keyed by statement
 * number. GetQuery looks in the cache first and calls the virtual CreateQuery only on a miss, so a
 * derived context supplies the statement while this code keeps ownership. The base versions of
 * CreateQuery and QueryID just raise an error naming the concrete class.
 */
#include "sync/core/SyncDataContext.h"

#include "sync/core/SQLite3Statement.h"

#include "db/DatabaseQuery.h"
#include "platform/rtl/Exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace synchronisation {

namespace {

// The overload is picked at compile time by T: a device statement has to be reset before it can
// run again, a host query is handed back as it is.
void prepareForReuse(TSQLite3Statement &Statement)
{
    Statement.Reset();
}

void prepareForReuse(db::TDatabaseQuery &) { }

const char *actionText(db::TDatabaseAction Action)
{
    switch (Action) {
    case db::dbaInsert:
        return ", dbaInsert) returned Nil!";
    case db::dbaUpdate:
        return ", dbaUpdate) returned Nil!";
    case db::dbaRemove:
        return ", dbaRemove) returned Nil!";
    default:
        return ", dbaSelect) returned Nil!";
    }
}

} // namespace

template <class T> TSyncDataContextT<T>::TSyncDataContextT() = default;

template <class T> TSyncDataContextT<T>::~TSyncDataContextT() = default;

template <class T> int TSyncDataContextT<T>::cacheOf(db::TDatabaseAction Action)
{
    switch (Action) {
    case db::dbaInsert:
        return 1;
    case db::dbaUpdate:
        return 2;
    case db::dbaRemove:
        return 3;
    default:
        return 0;
    }
}

template <class T> QString TSyncDataContextT<T>::ClassName() const
{
    // typeid on *this gives the dynamic type, so synchronisation::TFoo comes out as TFoo; if
    // demangling fails, the mangled name is used.
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

template <class T>
T *TSyncDataContextT<T>::GetQuery(std::int32_t TypeID, db::TDatabaseAction Action)
{
    std::unique_ptr<TCache> &cache = FCaches[cacheOf(Action)];
    if (!cache)
        cache = std::make_unique<TCache>();
    auto found = cache->find(TypeID);
    if (found != cache->end()) {
        prepareForReuse(*found->second);
        return found->second.get();
    }
    std::unique_ptr<T> query = CreateQuery(TypeID, Action);
    // Raised before anything is stored, so a failed number is not cached and the next GetQuery
    // tries CreateQuery again.
    if (!query)
        throw platform::rtl::Exception(ClassName() + QStringLiteral(".CreateQuery(")
            + QString::number(TypeID) + QLatin1String(actionText(Action)));
    T *result = query.get();
    cache->emplace(TypeID, std::move(query));
    return result;
}

template <class T> void TSyncDataContextT<T>::ClearQueryCache(db::TDatabaseAction Action)
{
    // Destroys the statements, so pointers GetQuery gave out for this kind dangle afterwards; the
    // emptied map itself stays for reuse.
    if (std::unique_ptr<TCache> &cache = FCaches[cacheOf(Action)])
        cache->clear();
}

template <class T> void TSyncDataContextT<T>::ClearAllQueryCaches()
{
    try {
        for (db::TDatabaseAction action :
            { db::dbaSelect, db::dbaInsert, db::dbaUpdate, db::dbaRemove })
            ClearQueryCache(action);
    } catch (...) {
    }
}

template <class T>
std::unique_ptr<T> TSyncDataContextT<T>::CreateQuery(std::int32_t, db::TDatabaseAction)
{
    throw platform::rtl::Exception(
        ClassName() + QStringLiteral(".CreateQuery(..) not implemented!"));
}

template <class T>
std::int64_t TSyncDataContextT<T>::QueryID(std::int32_t, const QString &, const QString &, bool)
{
    throw platform::rtl::Exception(
        ClassName() + QStringLiteral(".QueryID(string) not implemented!"));
}

template <class T>
std::int64_t TSyncDataContextT<T>::QueryID(std::int32_t, const QUuid &, const QString &, bool)
{
    throw platform::rtl::Exception(
        ClassName() + QStringLiteral(".QueryID(TGUID) not implemented!"));
}

// The member bodies are visible only here, and the header declares both instantiations extern, so
// a further T needs its own line here.
template class TSyncDataContextT<db::TDatabaseQuery>;
template class TSyncDataContextT<TSQLite3Statement>;

} // namespace synchronisation
