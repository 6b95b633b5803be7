/*
 * Gives the host database's fixed answers as the local side of a synchronisation: the adjusting
 * and saving calls change nothing, and the deleting ones raise. CheckDatabaseState is the method
 * with real work: it takes the database handler from the local data context, asks a SQL Server for
 * the state of that database and records a bad one in FInitState.
 */
#include "sync/core/SyncLocalStorage.h"

#include "sync/core/SyncLocalContext.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "platform/rtl/Exception.h"

namespace synchronisation {

namespace {

const QString NoDeleteText
    = QStringLiteral("Lokale Daten werden durch das Hauptprogramm gelöscht.");
const QString NoLogText
    = QStringLiteral("Log-Funktion ist nicht unterstützt für diese Datenquelle.");

// The init state for a [state] of sys.databases, or syncInitOK for a usable database.
TSyncInitState initStateOfServerState(std::int32_t State)
{
    switch (State) {
    case 1: // restoring
    case 2: // recovering
    case 3: // recovery pending
        return syncInitDatabaseStateRestoring;
    case 4:
        return syncInitDatabaseStateSuspect;
    case 5:
        return syncInitDatabaseStateEmergency;
    case 6: // offline
    case 10: // offline secondary
        return syncInitDatabaseStateOffline;
    default: // online, copying, no row
        return syncInitOK;
    }
}

} // namespace

TSyncLocalStorage::TSyncLocalStorage()
    : TSyncStorage(nullptr, -1, syncLocal, false)
{
    FTreeSide = syncSideLocal;
}

bool TSyncLocalStorage::SupportsConflicts()
{
    return true;
}

bool TSyncLocalStorage::SupportsDelete(TSyncTreeData *)
{
    return false;
}

bool TSyncLocalStorage::NeedMetaLoading()
{
    // Answering false during a load keeps a call made in that time from asking for another one.
    return FLoadState != lsLoading;
}

void TSyncLocalStorage::AdjustRepoNumber(TSyncFullNumbering *) { }

void TSyncLocalStorage::AdjustTalkNumber(TSyncFullNumbering *) { }

bool TSyncLocalStorage::AdjustBook(const QString &, const QString &, platform::rtl::TDateTime)
{
    return true;
}

bool TSyncLocalStorage::AdjustRepo(const QUuid &, const QString &, std::int32_t, bool)
{
    return true;
}

bool TSyncLocalStorage::AdjustTalk(const QUuid &, const QString &, std::int32_t, bool)
{
    return true;
}

void TSyncLocalStorage::SaveEdit(TSyncFullData *, TSyncMetaRefs *)
{
    // The host's edit stamps are written by the records' own save.
}

TSyncCapsResult TSyncLocalStorage::SaveCaps(platform::rtl::TDateTime, TSyncMetaRefs *,
    TSyncMetaRefs *, bool, std::int64_t &, QUuid &, QString &)
{
    return syncCapsNone;
}

void TSyncLocalStorage::DeleteData(std::int32_t, TSyncMetaRefs *)
{
    throw platform::rtl::ENotSupportedException(NoDeleteText);
}

void TSyncLocalStorage::DeleteRepo(TSyncMetaItem *)
{
    throw platform::rtl::ENotSupportedException(NoDeleteText);
}

void TSyncLocalStorage::DebugLog(TSyncLogCallback Callback)
{
    if (Callback)
        Callback(NoLogText);
}

// Leaves the arguments untouched, HasTalkNums included, so the caller must set that flag
// beforehand.
void TSyncLocalStorage::GetNumberings(TSyncFullNumbering *, TSyncFullNumbering *, bool &) { }

bool TSyncLocalStorage::CheckDatabaseState()
{
    // The cast gives null for a missing context and for one of another class. Both pass the check,
    // as does a context without a main database.
    auto *context = dynamic_cast<TSyncLocalContext *>(GetLocalDataContext());
    db::TDatabaseHandler *handler = context ? context->FMain : nullptr;
    if (!handler || handler->DatabaseType() != db::deSqlServer)
        return true;

    db::TDatabaseQuery query(handler);
    query.SetForwardOnly(true);
    query.SetCommand(QStringLiteral("SELECT [state] FROM sys.databases WHERE [name] = :p1"),
        { db::ftWideString });
    query.SetParamString(0, handler->DatabaseName());
    query.Open();
    // No row and a NULL state both count as 0 and pass, so the check fails on nothing but a state
    // it has read.
    const std::int32_t state
        = query.Eof() || query.Fields(0).IsNull() ? 0 : query.Fields(0).AsInteger();
    query.Close();

    const TSyncInitState initState = initStateOfServerState(state);
    if (initState == syncInitOK)
        return true;
    // Written on failure alone: state 3 sets syncInitDatabaseStateRestoring and returns false,
    // while a usable database leaves the earlier FInitState in place.
    FInitState = initState;
    return false;
}

} // namespace synchronisation
