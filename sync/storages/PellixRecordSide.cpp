/*
 * Lets the records load and save through one pair of interfaces while two different database
 * layers do the work. PellixSide::of picks the host or device adapter by the context's type; its
 * query() wraps a statement kept by the context, which the record then binds, runs, reads and
 * closes. Stamps are converted on the way: the host's between UTC and local time in both
 * directions, the device's on reading if the clock skipped them. These conversions share one
 * offset cache per thread. A context must outlive its adapter, which holds a plain reference to
 * it.
 */
#include "sync/storages/PellixRecordSide.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "sync/core/GuidParse.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/core/SyncTypes.h"
#include "sync/utils/SyncUtiles.h"

#include <QDateTime>
#include <QTimeZone>

#include <sqlite3.h>

#include <limits>

namespace synchronisation {

using platform::rtl::TDateTime;

namespace {

// The system zone's offset from UTC, kept for the span between two of its changes: a load
// converts every stamp of every row, and nearly all of them fall into a few spans. Each
// thread keeps its own.
class ZoneOffsets
{
public:
    // Seconds east of UTC at an instant (milliseconds since 1970 UTC).
    int secondsAt(std::int64_t UtcMs)
    {
        // The span is half open and starts out empty (0 to 0), so the first call looks the offset
        // up whatever the instant is.
        if (UtcMs < FFrom || UtcMs >= FTo)
            refresh(UtcMs);
        return FOffset;
    }

private:
    void refresh(std::int64_t UtcMs)
    {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(UtcMs, QTimeZone::utc());
        FOffset = FZone.offsetFromUtc(at);
        // Without the zone's changes only this instant is known.
        FFrom = UtcMs;
        FTo = UtcMs + 1;
        if (!FZone.hasTransitions())
            return;
        // The added millisecond lets a change exactly at this instant count as the previous one,
        // because the search takes changes strictly before the time it is given.
        const QTimeZone::OffsetData previous = FZone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData next = FZone.nextTransition(at);
        // When the last change names another offset than the zone gives for this instant, the
        // one-millisecond span set above stays, and the next different instant is looked up anew.
        if (previous.atUtc.isValid() && previous.offsetFromUtc != FOffset)
            return;
        // With no earlier or no later change the span runs to the end of the number range on that
        // side, so the cached offset serves all instants there.
        FFrom = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch()
                                         : std::numeric_limits<std::int64_t>::min();
        FTo = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch()
                                   : std::numeric_limits<std::int64_t>::max();
    }

    QTimeZone FZone = QTimeZone::systemTimeZone();
    std::int64_t FFrom = 0;
    std::int64_t FTo = 0;
    int FOffset = 0;
};

thread_local ZoneOffsets Offsets;

// TDateTime counts its days from the end of 1899, so toUnixMs takes this distance off and
// fromUnixMs adds it again.
constexpr std::int64_t MSecsTo1970
    = std::int64_t(platform::rtl::UnixDateDelta) * platform::rtl::MSecsPerDay;

std::int64_t toUnixMs(TDateTime Value)
{
    return platform::rtl::DateTimeToMilliseconds(Value) - MSecsTo1970;
}

TDateTime fromUnixMs(std::int64_t Ms)
{
    return platform::rtl::MillisecondsToDateTime(Ms + MSecsTo1970);
}

} // namespace

TDateTime HostStampToLocal(TDateTime Utc)
{
    // The negated test also catches NaN, which would pass a plain "less than or equal to 0".
    if (!(Utc > 0))
        return 0;
    const std::int64_t utc = toUnixMs(Utc);
    // Offsets count positive to the east: with 3600 seconds, 12:00 UTC becomes 13:00 local time.
    return TrimMilliseconds(fromUnixMs(utc + std::int64_t(Offsets.secondsAt(utc)) * 1000));
}

namespace {

// The instants a local time (milliseconds since 1970 read as UTC) names: one, two in the hour
// a clock goes back, none in the hour it skips. No change of offset lies within a day of
// another, so the offsets a day before and a day after are the only candidates.
struct WallInstants
{
    // Take a zone that changes between UTC+1 and UTC+2 at 01:00 UTC. In spring 02:30 gives the
    // candidates 01:30 and 00:30 UTC, where the offsets are 2 and 1 hours, the opposite of those
    // assumed, so neither is valid. In autumn it gives 00:30 and 01:30 UTC, both with the assumed
    // offset, so both are valid.
    explicit WallInstants(std::int64_t Wall)
    {
        // Wall is not a true UTC instant, so each probe is off by the zone's own offset. A whole
        // day is more than such an offset, which keeps the probes on their sides of a nearby
        // change.
        const int before = Offsets.secondsAt(Wall - platform::rtl::MSecsPerDay);
        const int after = Offsets.secondsAt(Wall + platform::rtl::MSecsPerDay);
        first = Wall - std::int64_t(before) * 1000;
        second = Wall - std::int64_t(after) * 1000;
        firstValid = Offsets.secondsAt(first) == before;
        // With equal offsets both candidates are the same instant. Counting the second as well
        // would make an ordinary time look like one that occurs twice.
        secondValid = before != after && Offsets.secondsAt(second) == after;
    }
    // With the offset before a change: the instant of a skipped time as well.
    std::int64_t first;
    std::int64_t second;
    bool firstValid;
    bool secondValid;
};

} // namespace

TDateTime LocalToHostStamp(TDateTime Local)
{
    if (!(Local > 0))
        return 0;
    const WallInstants at(toUnixMs(Local));
    // One valid candidate is the ordinary case. It is the second one when a change happened within
    // the past day, as for 10:00 on the morning the clock moved.
    if (at.firstValid != at.secondValid)
        return TrimMilliseconds(fromUnixMs(at.firstValid ? at.first : at.second));
    if (!at.firstValid) // skipped by the clock
        return TrimMilliseconds(fromUnixMs(at.first));
    // Twice on the clock: the platform's choice.
    return TrimMilliseconds(platform::rtl::LocalToUTC(Local));
}

TDateTime DeviceStampToLocal(TDateTime Local)
{
    if (!(Local > 0))
        return Local;
    // A time that occurs once or twice on the clock is returned untouched, fractions of a second
    // included.
    const WallInstants at(toUnixMs(Local));
    if (at.firstValid || at.secondValid)
        return Local;
    // If the clock jumps from 02:00 to 03:00, a stored 02:30 is taken as 01:30 UTC and comes back
    // as 03:30, the same value LocalToHostStamp followed by a host read gives.
    return HostStampToLocal(fromUnixMs(at.first));
}

namespace {

class HostStatement final : public PellixStatement
{
public:
    void reset(db::TDatabaseQuery *Query)
    {
        // The query is shared through the context's cache and may still hold a result from an
        // earlier use, which has to be closed before new parameters are set.
        FQuery = Query;
        if (FQuery && FQuery->Active()) // the query may never have been made
            FQuery->Close();
    }
    ~HostStatement() override { close(); }

    void stamp(int Param, TDateTime Value) override
    {
        // Records number parameters from 1, the host query from 0, so every binder of this class
        // takes one off. The stamp is cut to whole seconds before the conversion and again after
        // it.
        FQuery->SetParamDateTime(Param - 1, LocalToHostStamp(TrimMilliseconds(Value)), true);
    }
    void int32(int Param, std::int32_t Value, bool NullOnZero) override
    {
        FQuery->SetParamInt32(Param - 1, Value, NullOnZero);
    }
    void int64(int Param, std::int64_t Value, bool NullOnZero) override
    {
        FQuery->SetParamInt64(Param - 1, Value, NullOnZero);
    }
    void text(int Param, const QString &Value) override
    {
        FQuery->SetParamString(Param - 1, Value, true);
    }
    void blobPath(int Param, const QString &Path) override
    {
        FQuery->SetParamBlobPath(Param - 1, Path);
    }

    bool openRow() override
    {
        // The records read each row once, in order.
        FQuery->SetForwardOnly(true);
        FQuery->Open();
        return !FQuery->Eof();
    }
    bool nextRow() override
    {
        FQuery->Next();
        return !FQuery->Eof();
    }
    void close() override
    {
        if (FQuery && FQuery->Active()) // the query may never have been made
            FQuery->Close();
    }
    bool execute() override
    {
        // An update or delete that matches no row gives false here, which executeOrRaise turns
        // into an exception.
        FQuery->Execute();
        return FQuery->RowsAffected() > 0;
    }
    QString sql() const override { return FQuery->SQL(); }

    TDateTime readStamp(int Column) const override
    {
        // NULL arrives as the default 0, which HostStampToLocal hands back as 0 and not as a date
        // shifted by the offset.
        return HostStampToLocal(TrimMilliseconds(FQuery->FieldAsDateTime(Column, 0)));
    }
    std::int32_t readInt32(int Column) const override { return FQuery->FieldAsInt32(Column, 0); }
    std::int64_t readInt64(int Column) const override { return FQuery->FieldAsInt64(Column, 0); }
    QString readText(int Column) const override { return FQuery->FieldAsString(Column, QString()); }
    QUuid readGuID(int Column) const override { return ParseGuid(QStringView(readText(Column))); }
    QByteArray readBlob(int Column) const override { return FQuery->FieldAsBlob(Column); }
    bool readNull(int Column) const override { return FQuery->FieldIsNull(Column); }

private:
    db::TDatabaseQuery *FQuery = nullptr;
};

class DeviceStatement final : public PellixStatement
{
public:
    void reset(TSQLite3Statement *Statement)
    {
        // Resetting a SQLite statement keeps its bound values, so they are cleared separately.
        // Otherwise a parameter left unbound this time would carry the value of the previous
        // record.
        FStatement = Statement;
        FStatement->Reset();
        FStatement->ClearBindings();
    }

    void stamp(int Param, TDateTime Value) override
    {
        // No zone conversion here: the app's database takes the local time as the record holds it.
        FStatement->BindDateTimeOrNull(Param, TrimMilliseconds(Value));
    }
    void int32(int Param, std::int32_t Value, bool NullOnZero) override
    {
        FStatement->BindInt32(Param, Value, NullOnZero);
    }
    void int64(int Param, std::int64_t Value, bool NullOnZero) override
    {
        FStatement->BindInt64(Param, Value, NullOnZero);
    }
    void text(int Param, const QString &Value) override { FStatement->BindText(Param, Value); }
    void blobPath(int, const QString &Path) override
    {
        throw ESaveException(QStringLiteral("The app database keeps no file content: ") + Path);
    }

    // Step answers 100 when a row is ready to be read, so the first row is already current after
    // openRow and nextRow is called after reading it.
    bool openRow() override { return FStatement->Step() == 100; }
    bool nextRow() override { return FStatement->Step() == 100; }
    void close() override { FStatement->Reset(); }
    bool execute() override
    {
        // 101 means the statement ran to its end. Unlike on the host, a change that touches no row
        // therefore counts as done.
        const bool done = FStatement->Step() == 101;
        // The reset follows at once, since a change has no row to read and the cached statement
        // must be ready for its next use.
        FStatement->Reset();
        return done;
    }
    QString sql() const override { return FStatement->CommandText(); }

    TDateTime readStamp(int Column) const override
    {
        return DeviceStampToLocal(FStatement->ColumnAsStamp(Column));
    }
    std::int32_t readInt32(int Column) const override
    {
        return FStatement->ColumnAsInt32(Column, 0);
    }
    std::int64_t readInt64(int Column) const override
    {
        return FStatement->ColumnAsInt64(Column, 0);
    }
    QString readText(int Column) const override { return FStatement->ColumnAsText(Column); }
    QUuid readGuID(int Column) const override
    {
        // Read in place: a meta tree reads two GUIDs of every row.
        sqlite3_stmt *handle = FStatement->Handle();
        // The text belongs to SQLite and is valid until the next step or reset, so it is parsed
        // before either. The length is asked for after the text, because fetching the text may
        // convert the value and the byte count must be that of the converted form.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(handle, Column));
        if (!text)
            return QUuid();
        return ParseGuid(QUtf8StringView(text, sqlite3_column_bytes(handle, Column)));
    }
    QByteArray readBlob(int Column) const override { return FStatement->ColumnAsBlobBytes(Column); }
    bool readNull(int Column) const override { return FStatement->ColumnIsNull(Column); }

private:
    TSQLite3Statement *FStatement = nullptr;
};

class HostSide final : public PellixSide
{
public:
    explicit HostSide(TSyncLocalContext &Context)
        : FContext(Context)
    {
    }
    bool isHost() const override { return true; }
    std::unique_ptr<PellixStatement> query(std::int32_t ID, db::TDatabaseAction Action) override
    {
        auto statement = std::make_unique<HostStatement>();
        // The adapter is new on each call but the query behind it is the cached one, so a second
        // call with the same ID and action closes the result the first is still reading.
        statement->reset(FContext.GetQuery(ID, Action));
        return statement;
    }
    std::int64_t queryID(
        std::int32_t SelectID, const QString &GuID, const QString &Tag, bool RaiseOnFail) override
    {
        return FContext.QueryID(SelectID, GuID, Tag, RaiseOnFail);
    }
    std::int64_t lastInsertID() override { return FContext.FMain->LastInsertID(); }
    // Inside a run's batch a record is a savepoint of the batch's transaction.
    void beginTransaction() override { FContext.BeginRecord(); }
    void commit() override { FContext.CommitRecord(); }
    void rollback() override { FContext.RollbackRecord(); }
    bool clientMode() const override { return FContext.FClientMode; }
    QString sideName() const override { return QStringLiteral("Local"); }
    // A reference, so that a caller can store the ID of a newly inserted row through it as well as
    // read it.
    std::int64_t &rowID(std::int64_t &LocalID, std::int64_t &) const override { return LocalID; }
    QString noChangeText() const override { return QStringLiteral("No rows affected on: "); }

private:
    TSyncLocalContext &FContext;
};

class DeviceSide final : public PellixSide
{
public:
    explicit DeviceSide(TSyncOtherContext &Context)
        : FContext(Context)
    {
    }
    bool isHost() const override { return false; }
    std::unique_ptr<PellixStatement> query(std::int32_t ID, db::TDatabaseAction Action) override
    {
        auto statement = std::make_unique<DeviceStatement>();
        // Resetting here ends a read still running on the same cached statement, so its rows must
        // not be needed any more.
        statement->reset(FContext.GetQuery(ID, Action));
        return statement;
    }
    std::int64_t queryID(
        std::int32_t SelectID, const QString &GuID, const QString &Tag, bool RaiseOnFail) override
    {
        return FContext.QueryID(SelectID, GuID, Tag, RaiseOnFail);
    }
    std::int64_t lastInsertID() override { return FContext.FDatabase->LastInsertRowID(); }
    // These calls go straight to the database object, not through record calls of the context as
    // on the host.
    void beginTransaction() override { FContext.FDatabase->BeginTransaction(); }
    void commit() override { FContext.FDatabase->Commit(); }
    void rollback() override { FContext.FDatabase->Rollback(); }
    bool clientMode() const override { return false; }
    QString sideName() const override { return QStringLiteral("Other"); }
    std::int64_t &rowID(std::int64_t &, std::int64_t &OtherID) const override { return OtherID; }
    QString noChangeText() const override { return QStringLiteral("No SQLITE_DONE on: "); }

private:
    TSyncOtherContext &FContext;
};

} // namespace

std::unique_ptr<PellixSide> PellixSide::of(TSyncLocalContext &Context)
{
    return std::make_unique<HostSide>(Context);
}

std::unique_ptr<PellixSide> PellixSide::of(TSyncOtherContext &Context)
{
    return std::make_unique<DeviceSide>(Context);
}

void openRowOrRaise(PellixStatement &Statement)
{
    // On success the statement stays on its first row, and closing it is left to the caller.
    if (!Statement.openRow()) {
        // Closed before the exception leaves, so that the cached statement is not left in use.
        Statement.close();
        throw ELoadException(QStringLiteral("No result on: ") + Statement.sql());
    }
}

void executeOrRaise(PellixStatement &Statement, const QString &Prefix)
{
    // The caller gives the start of the message, for which noChangeText() supplies the wording of
    // the side in use.
    if (!Statement.execute())
        throw ESaveException(Prefix + Statement.sql());
}

} // namespace synchronisation
