#pragma once

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>

// The checklist records load and save the same columns on the host database and on the app
// database; only the statement objects, the NULL rules' binders and the error texts differ.
// These two small adapters give both sides one interface, so that each record's column order
// is written once. Neither owns the context or the statements it works with.
namespace db {
class TDatabaseQuery;
}

namespace synchronisation {

class TSyncLocalContext;
class TSyncOtherContext;
class TSQLite3Statement;

// One cached statement of either side: parameters by 1-based number, columns by 0-based index.
class PellixStatement
{
public:
    virtual ~PellixStatement() = default;

    // 0 as NULL; stamps are written in whole seconds.
    virtual void stamp(int Param, platform::rtl::TDateTime Value) = 0;
    virtual void int32(int Param, std::int32_t Value, bool NullOnZero = false) = 0;
    virtual void int64(int Param, std::int64_t Value, bool NullOnZero = false) = 0;
    // An empty text as NULL.
    virtual void text(int Param, const QString &Value) = 0;
    // The content of a file (host only).
    virtual void blobPath(int Param, const QString &Path) = 0;

    // Runs a select; true when it gave a row (the host's query stays open until close()).
    virtual bool openRow() = 0;
    virtual bool nextRow() = 0;
    virtual void close() = 0;
    // Runs a change; false when the host changed no row or the device did not finish.
    virtual bool execute() = 0;
    virtual QString sql() const = 0;

    // Whole seconds; NULL as 0.
    virtual platform::rtl::TDateTime readStamp(int Column) const = 0;
    virtual std::int32_t readInt32(int Column) const = 0;
    virtual std::int64_t readInt64(int Column) const = 0;
    virtual QString readText(int Column) const = 0;
    // The GUID of a text column as QUuid::fromString reads it; the null GUID for NULL.
    virtual QUuid readGuID(int Column) const = 0;
    virtual QByteArray readBlob(int Column) const = 0;
    // True for NULL.
    virtual bool readNull(int Column) const = 0;
};

// One side's data context as the records use it.
class PellixSide
{
public:
    virtual ~PellixSide() = default;
    static std::unique_ptr<PellixSide> of(TSyncLocalContext &Context);
    static std::unique_ptr<PellixSide> of(TSyncOtherContext &Context);

    virtual bool isHost() const = 0;
    // The cached statement of that ID and kind (the context keeps it; the adapter closes an
    // open host result when it goes).
    virtual std::unique_ptr<PellixStatement> query(std::int32_t ID, db::TDatabaseAction Action) = 0;
    virtual std::int64_t queryID(
        std::int32_t SelectID, const QString &GuID, const QString &Tag, bool RaiseOnFail)
        = 0;
    virtual std::int64_t lastInsertID() = 0;
    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // The host context reads rows in client mode (the stamps are then not mirrored).
    virtual bool clientMode() const = 0;
    // "Local" or "Other", for the messages of the partial updates.
    virtual QString sideName() const = 0;
    // The row ID of the record on this side.
    virtual std::int64_t &rowID(std::int64_t &LocalID, std::int64_t &OtherID) const = 0;
    // The texts of a change without effect: host "No rows affected on: ", device "No
    // SQLITE_DONE on: ".
    virtual QString noChangeText() const = 0;
};

// The checklist database keeps its stamps as UTC, the app as local wall-clock time without a
// zone. The records carry and compare every stamp as local time: the host's statements convert
// at their edge, the app's text is taken as it stands. (The other way round, an app stamp of
// the hour a clock goes back could not come back as the instant it was written from, and the
// host's stamp would then differ from the one exchanged with the app.)
// A host stamp read: UTC to local time, in whole seconds; 0 (NULL) stays 0.
platform::rtl::TDateTime HostStampToLocal(platform::rtl::TDateTime Utc);
// A stamp written to the host: local time to UTC; 0 stays 0. A local time of the hour a clock
// goes back is the later of its two instants (standard time), so it reads back as the same
// local time; one the clock skipped going forward is taken with the offset before the change.
platform::rtl::TDateTime LocalToHostStamp(platform::rtl::TDateTime Local);
// An app stamp read: a local time the clock skipped going forward (which no clock in the zone
// shows, but a device set to another zone may write) as the local time the host would read it
// back as; every other value as it stands.
platform::rtl::TDateTime DeviceStampToLocal(platform::rtl::TDateTime Local);

// Raises ELoadException "No result on: " + SQL unless the select gave a row.
void openRowOrRaise(PellixStatement &Statement);
// Raises ESaveException Prefix + SQL when the change had no effect.
void executeOrRaise(PellixStatement &Statement, const QString &Prefix);

} // namespace synchronisation
