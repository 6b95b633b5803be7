/*
 * Turns a caught exception and its chain of inner exceptions into one message for the user. The
 * walk goes from the outermost inwards, and the kind of exception decides whether its text
 * replaces the one found so far or only fills an empty one. The database-full question goes to a
 * replaceable check guarded by a lock.
 */
#include "sync/core/SyncExceptionText.h"

#include "db/DatabaseExceptions.h"
#include "platform/rtl/Exception.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncTypes.h"
#include "sync/texts/SyncLanguage.h"

#include <mutex>

namespace synchronisation {

namespace {

std::mutex checkLock;
TSyncDatabaseFullCheck &databaseFullCheck()
{
    static TSyncDatabaseFullCheck check;
    return check;
}

// MariaDB's "data too long for column" and SQL Server's "string or binary data would be
// truncated".
bool isValueTooLong(int Code)
{
    return Code == 1406 || Code == 8152;
}

bool askDatabaseFull()
{
    // Copied under the lock but called outside it, so a check that itself calls
    // SetSyncDatabaseFullCheck does not deadlock on the non-recursive mutex.
    TSyncDatabaseFullCheck check;
    {
        std::lock_guard lock(checkLock);
        check = databaseFullCheck();
    }
    return check && check();
}

} // namespace

void SetSyncDatabaseFullCheck(TSyncDatabaseFullCheck Check)
{
    std::lock_guard lock(checkLock);
    databaseFullCheck() = std::move(Check);
}

QString DatabaseFullText()
{
    return SyncText(TAppContext::IsClientServer ? sErrLocalDbFull : sErrBookDbFull);
}

void TranslateSyncException(
    const std::exception_ptr &E, bool &DatabaseFull, QString &Message, bool &Fatal)
{
    // DatabaseFull is not reset here, only ever set to true, so the caller must initialise it.
    Message.clear();
    Fatal = false;
    std::exception_ptr current = E;
    // An inner exception chain is finite, but a bound keeps a cycle from hanging the run.
    for (int depth = 0; current && depth < 64; ++depth) {
        std::exception_ptr inner;
        try {
            std::rethrow_exception(current);
        } catch (const db::EDatabaseEngineException &ex) {
            inner = ex.InnerException();
            if (isValueTooLong(ex.ErrorCode())) {
                Message = SyncText(sErrFieldTooLong);
            } else if (askDatabaseFull()) {
                DatabaseFull = true;
                Message = DatabaseFullText();
            } else if (Message.isEmpty()) {
                Message = SyncText(sErrLocalSave);
            }
        } catch (const EFatalException &ex) {
            inner = ex.InnerException();
            Message = ex.Message();
            Fatal = true;
        } catch (const ETextException &ex) {
            inner = ex.InnerException();
            // Replaces any earlier text: an EInOutError "A" wrapping an ETextException "B" gives
            // "B", and the reverse nesting gives "B" too.
            Message = ex.Message();
        } catch (const platform::rtl::EInOutError &ex) {
            inner = ex.InnerException();
            if (Message.isEmpty())
                Message = ex.Message();
        } catch (const platform::rtl::Exception &ex) {
            // Adds no text of its own; only the inner exception is followed.
            inner = ex.InnerException();
        } catch (...) {
        }
        current = inner;
    }
    if (Message.isEmpty())
        Message = SyncText(sUnknownError);
}

} // namespace synchronisation
