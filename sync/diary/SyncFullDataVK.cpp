/*
 * Holds the steps that diary records share: finding a record's row in the host or app database,
 * filling the columns such rows have in common, and carrying the record through a tagged block
 * stream. LocateHost and LocateDevice settle LocalID and OtherID, and their result tells a save
 * whether to update or insert. The stream overloads deal with the version number and then hand
 * over to the class's own block methods, which can use WriteHead and ReadHead for the shared
 * blocks. FMyEdit and FPcEdit pass through these paths as a pair, and an FMyEdit of 0 means that
 * the record has no stamp yet.
 */
#include "sync/diary/SyncFullDataVK.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "platform/richtext/RtfToText.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncExceptionText.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/utils/SyncUtiles.h"

#include <mutex>

namespace synchronisation {

namespace {

constexpr std::int64_t SizeMargin = 20971520; // 20 MiB

// A function-local static is built on first use, and thread-safely, so the lock is ready even for
// a call made while globals are still being initialised.
std::mutex &rtfLock()
{
    static std::mutex lock;
    return lock;
}

// Uses the same trimming as GetMyEditTime and GetPcEditTime, so a fresh stamp is no finer than
// what those getters report.
platform::rtl::TDateTime now()
{
    return TrimMilliseconds(platform::rtl::Now());
}

// Only the opening bracket is tested: "kontakte" becomes "[kontakte]", while "[kontakte]" passes
// unchanged.
QString bracketed(const QString &Name)
{
    return Name.startsWith(QLatin1Char('[')) ? Name : QLatin1Char('[') + Name + QLatin1Char(']');
}

// Failed runs ask the diary's size rule once the library is loaded.
const bool installed = (InstallVarnokDatabaseFullCheck(), true);

} // namespace

bool VarnokDatabaseFull()
{
    // No context, no current book database and no size limit are each answered with "not full".
    TSyncDataContextVK *context = GetVarnokDataContext();
    db::TDatabaseHandler *data = context ? context->Data() : nullptr;
    if (!data || !data->HasSizeLimit())
        return false;
    // With a limit of 2147483648 bytes the answer turns true at 2126512128 bytes, the boundary
    // included.
    return data->DatabaseSize() >= data->SizeLimit() - SizeMargin;
}

void InstallVarnokDatabaseFullCheck()
{
    SetSyncDatabaseFullCheck(&VarnokDatabaseFull);
    (void)installed;
}

TSyncFullDataVK::TSyncFullDataVK(TDataInfo *DataInfos)
    : TSyncFullData(DataInfos)
{
}

void TSyncFullDataVK::SaveEdit(TSyncLocalContext &Context, TSyncReferences &References)
{
    // LocateHost runs for its effects only: it raises on a missing GUID or database, settles
    // LocalID and announces a possible row change. Its result is dropped and no column is written.
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    LocateHost(dynamic_cast<TSyncDataContextVK &>(Context), References, database, table, id);
}

void TSyncFullDataVK::SaveNode(TSyncLocalContext &, TSyncReferences &) { }

void TSyncFullDataVK::SaveEdit(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    // A record without a device row is no error here; there is simply nothing to stamp.
    if (!LocateDevice(Context, References, table, id))
        return;
    // SQL cannot bind a table name as a parameter, so it is concatenated; LocateDevice has already
    // bracketed it.
    auto statement = Context.Prepare(QStringLiteral("UPDATE ") + table
        + QStringLiteral(" SET pcChanged=?1, myChanged=?2 WHERE rowid=?3"));
    // Each column gets its own stamp.
    statement->BindDateTime(1, FPcEdit.GetValue());
    statement->BindDateTime(2, FMyEdit);
    statement->BindInt64(3, id);
    statement->StepAndReset();
}

void TSyncFullDataVK::SaveNode(TSyncOtherContext &, TSyncReferences &) { }

void TSyncFullDataVK::Write(TSyncBinaryWriter &Writer)
{
    Write(GetVarnokDataContext(), Writer);
}

void TSyncFullDataVK::Read(TSyncBinaryReader &Reader)
{
    Read(GetVarnokDataContext(), Reader);
}

void TSyncFullDataVK::Read(platform::rtl::TStream &Stream)
{
    Read(GetVarnokDataContext(), Stream);
}

platform::rtl::TDateTime TSyncFullDataVK::GetMyEditTime() const
{
    return TrimMilliseconds(FMyEdit);
}

platform::rtl::TDateTime TSyncFullDataVK::GetPcEditTime() const
{
    return TrimMilliseconds(FPcEdit.GetValue());
}

void TSyncFullDataVK::ApplyPcEdit()
{
    // Leaves both stamps equal, the same state that CheckEdit creates with editBoth.
    FPcEdit = TNullableDateTime(FMyEdit);
}

void TSyncFullDataVK::ApplyEdit(TSyncFullData *Source)
{
    // A null Source fails here too, because dynamic_cast of null gives null. The pointer is used
    // right after the check, so RaiseTypeMismatch has to leave by exception.
    auto *source = dynamic_cast<TSyncFullDataVK *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    FMyEdit = source->FMyEdit;
    FPcEdit = source->FPcEdit;
}

void TSyncFullDataVK::Clear()
{
    TSyncFullData::Clear();
    HasGewerk = false;
    Gewerk.clear();
    FMyEdit = 0;
    FPcEdit = TNullableDateTime();
}

void TSyncFullDataVK::EqualiseData(TSyncFullData *Source)
{
    TSyncFullData::EqualiseData(Source);
    auto *source = dynamic_cast<TSyncFullDataVK *>(Source);
    // HasGewerk separates an unknown trade from an empty one: a source that has it with empty text
    // empties the trade here, a source without it leaves the present trade alone.
    if (source && source->HasGewerk) {
        Gewerk = source->Gewerk;
        HasGewerk = true;
    }
}

void TSyncFullDataVK::ConvertRtfToPlain() { }

void TSyncFullDataVK::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &)
{
    // typeid(*this) yields the dynamic type, so the message names the derived class that lacks the
    // old layout.
    throw platform::rtl::ENotSupportedException(
        ClassNameOf(typeid(*this)) + QStringLiteral(".Read_2014(..)"));
}

bool TSyncFullDataVK::ContainsRtf() const
{
    return false;
}

void TSyncFullDataVK::Write(
    TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream, float Version)
{
    if (Version < 2000)
        Version = 2015.0f;
    TSyncBinaryWriter writer(Version, &Stream);
    Write(DataContext, writer);
    // The block methods open blocks but do not close the last one, so it has to be closed here
    // before the writer goes away.
    writer.EndBlock();
}

void TSyncFullDataVK::Read(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream)
{
    // The version is consumed before the layout is chosen, so both readers start right behind it:
    // 2014.0 goes to Read_2014, 2015.0 to the block reader.
    const float version = StreamReadSingle(TStreamSource(Stream));
    if (version < 2015.0f) {
        Read_2014(DataContext, Stream);
        return;
    }
    TSyncBinaryReader reader(&Stream, version);
    Read(DataContext, reader);
}

void TSyncFullDataVK::CheckEdit(TSyncFullDataVK &Value, TSyncEdit Which)
{
    // An existing own stamp blocks every change, including the emptying of FPcEdit for editPc.
    if (Value.FMyEdit != 0)
        return;
    if (Which == editPc) {
        Value.FPcEdit = TNullableDateTime();
        return;
    }
    Value.FMyEdit = now();
    // Copies the stamp just set and does not ask the clock again, because two readings could
    // differ and the record would look edited.
    if (Which == editBoth)
        Value.FPcEdit = TNullableDateTime(Value.FMyEdit);
}

void TSyncFullDataVK::CheckEdit(platform::rtl::TDateTime &Value)
{
    if (Value == 0)
        Value = now();
}

void TSyncFullDataVK::RemoveRtfIfNeeded(bool RtfToPlain)
{
    // The conversion needs no control, so it runs on the calling thread.
    if (RtfToPlain && ContainsRtf())
        ConvertRtfToPlain();
}

void TSyncFullDataVK::CheckBlockEnd(TSyncBinaryReader &Reader)
{
    // Ending exactly at the block size is fine, and so is stopping short, which lets a longer
    // block carry extra values at its end. The test runs after the reading, so fields may already
    // be overwritten when it raises.
    if (Reader.BlockPosition() > Reader.BlockSize())
        throw platform::rtl::EReadError(QStringLiteral("Damaged record stream: block %1 ends "
                                                       "inside a value")
                                            .arg(Reader.BlockTag()));
}

bool TSyncFullDataVK::LocateHost(TSyncDataContextVK &Context, TSyncReferences &References,
    db::TDatabaseHandler *&Database, QString &Table, std::int64_t &ID)
{
    if (FGuID.isNull() && FDataInfo->NeedGuID())
        throw EGuIDException(QStringLiteral("GuID is missing!"));
    const TDatabaseInfo *info = FDataInfo->LocalDatabase();
    Database = Context.DatabaseFor(info->InSeparate());
    if (!Database)
        throw ESyncException(QStringLiteral("No book database is open for ") + info->TableName());
    Table = Database->QuoteIdentifier(TDatabaseInfo::PlainName(info->TableName()));
    // A positive LocalID is taken as it is, without a query, so the result says that an ID is
    // known and not that the row was just seen.
    if (LocalID > 0) {
        ID = LocalID;
    } else {
        ID = 0;
        if (!References.GetID(FDataInfo->TypeID(), ID, false))
            ID = 0;
        // A miss is stored as 0. AddHostSortValue relies on this: only a negative LocalID makes it
        // ask the context for the ID.
        LocalID = ID;
    }
    // A located row may be updated, its sort or parent with it.
    if (ID > 0)
        Context.RowsMayChange(*info);
    return ID > 0;
}

bool TSyncFullDataVK::LocateDevice(
    TSyncOtherContext &Context, TSyncReferences &References, QString &Table, std::int64_t &ID)
{
    if (FGuID.isNull() && FDataInfo->NeedGuID())
        throw EGuIDException(QStringLiteral("GuID is missing!"));
    Table = bracketed(FDataInfo->OtherDatabase()->TableName());
    // OtherID plays the part here that LocalID has on the host, including the 0 stored after a
    // miss.
    if (OtherID > 0) {
        ID = OtherID;
    } else {
        ID = 0;
        if (!References.GetID(FDataInfo->TypeID(), ID, false))
            ID = 0;
        OtherID = ID;
    }
    // A located row may be updated, its sort or parent with it.
    if (auto *app = dynamic_cast<TSyncLiteContextVK *>(&Context); app && ID > 0)
        app->RowsMayChange(Table);
    return ID > 0;
}

void TSyncFullDataVK::AddHostHeadValues(
    TSyncDataContextVK &Context, db::TDatabaseValues &Values, std::int64_t ParentID)
{
    const QString guidColumn = FDataInfo->LocalDatabase()->GuIDFieldName();
    // Tables without a GUID column skip it. Host rows take the GuIDToString form, while app rows
    // and the non-compact stream take GuIDToText.
    if (!guidColumn.isEmpty())
        Values.Add(TDatabaseInfo::PlainName(guidColumn), GuIDToString(FGuID));
    Values.AddDateTime(QStringLiteral("LastChange"), FMyEdit);
    AddHostSortValue(Context, Values, ParentID);
}

void TSyncFullDataVK::AddHostSortValue(
    TSyncDataContextVK &Context, db::TDatabaseValues &Values, std::int64_t ParentID)
{
    if (LocalID < 0)
        LocalID = Context.GetID(FDataInfo, FGuID);
    const TDatabaseInfo *info = FDataInfo->LocalDatabase();
    const QString sortColumn = TDatabaseInfo::PlainName(info->SortFieldName());
    // An existing row keeps its place; only a row still to be inserted gets a sort value.
    if (LocalID > 0 || sortColumn.isEmpty())
        return;
    std::int64_t sort = FSort;
    const QString parentColumn = TDatabaseInfo::PlainName(info->ParentIDFieldName());
    // A new child goes to the end of its parent: if the highest sort there is 7, it gets 8.
    // Without a parent or a parent column the record's own FSort is used.
    if (ParentID > 0 && !parentColumn.isEmpty())
        sort = 1 + Context.MaxSort(*info, ParentID);
    Values.Add(sortColumn, static_cast<long long>(sort));
}

void TSyncFullDataVK::AddDeviceHeadValues(TSyncOtherContext &Context, const QString &Table,
    db::TDatabaseValues &Values, bool IsUpdate, std::int64_t ParentID)
{
    const std::int32_t type = FDataInfo->TypeID();
    const bool book = type == 10001 || type == 10003 || type == 10101 || type == 10400;
    const bool contact
        = type == 10098 || (type >= 10102 && type <= 10104) || (type >= 10213 && type <= 10217);
    // Book types get neither stamps nor sort from here; contact types get the stamps but no sort.
    if (!book) {
        Values.AddDateTime(QStringLiteral("myChanged"), FMyEdit);
        Values.AddDateTime(QStringLiteral("pcChanged"), FPcEdit.GetValue());
        auto *app = dynamic_cast<TSyncLiteContextVK *>(&Context);
        std::int64_t mapped = 0;
        // The app context may already know the highest sort of this parent, which saves the query
        // below.
        if (!contact && !IsUpdate && ParentID > 0 && app && app->MaxSort(Table, ParentID, mapped)) {
            Values.Add(QStringLiteral("sort"), static_cast<long long>(mapped + 1));
        } else if (!contact && !IsUpdate && ParentID > 0) {
            // A parent without children gives 0 here, so its first child gets sort 1.
            const std::int64_t sort = Context
                                          .Scalar(QStringLiteral("SELECT MAX([Sort]) FROM ") + Table
                                                  + QStringLiteral(" WHERE parentID=?1"),
                                              qint64(ParentID), QVariant(qint64(0)))
                                          .toLongLong();
            Values.Add(QStringLiteral("sort"), static_cast<long long>(sort + 1));
        }
    }
    if (IsUpdate) {
        // The column is named only from database version 20 on, and an update resets it to null.
        if (Context.FDatabaseVersion >= 20)
            Values.AddNull(QStringLiteral("dataState"));
        if (Context.FAlwaysApplyParent && ParentID > 0)
            Values.Add(QStringLiteral("parentID"), static_cast<long long>(ParentID));
    } else {
        // The GUID is written on insert only. A parent is written whenever one is given, whereas
        // an update needs FAlwaysApplyParent for it.
        if (ParentID > 0)
            Values.Add(QStringLiteral("parentID"), static_cast<long long>(ParentID));
        Values.Add(QStringLiteral("guID"), GuIDToText(FGuID));
    }
}

void TSyncFullDataVK::WriteHead(TSyncBinaryWriter &Writer, bool WithGewerk)
{
    Writer.AddBlock(vkTagHead);
    if (Writer.CompactMode()) {
        Writer.WriteGuID(FGuID);
        Writer.WriteInt32(std::int32_t(FSort));
        Writer.WriteTimeStamp(FMyEdit, true);
        Writer.WriteNullableTimeStamp(FPcEdit);
    } else {
        Writer.WriteString(GuIDToText(FGuID));
        Writer.WriteInt32(std::int32_t(FSort));
        Writer.WriteDateTime(FMyEdit);
        Writer.WriteNullableDateTime(FPcEdit);
        // Must follow the head block: ReadHead assigns the same two fields for both tags, so the
        // later time stamps win.
        Writer.AddBlock(vkTagEdits);
        Writer.WriteTimeStamp(FMyEdit, true);
        Writer.WriteNullableTimeStamp(FPcEdit);
    }
    if (WithGewerk) {
        Writer.AddBlock(vkTagGewerk);
        // The flag comes first and the text follows only when it is set; ReadHead depends on
        // exactly this order.
        Writer.WriteBool(HasGewerk);
        if (HasGewerk)
            Writer.WriteString(Gewerk);
    }
}

bool TSyncFullDataVK::ReadHead(TSyncBinaryReader &Reader)
{
    switch (Reader.BlockTag()) {
    case vkTagHead:
        if (Reader.CompactMode()) {
            FGuID = Reader.ReadGuID();
            FSort = Reader.ReadInt32();
            FMyEdit = Reader.ReadTimeStamp();
            FPcEdit = Reader.ReadNullableTimeStamp();
        } else {
            FGuID = TextToGuID(Reader.ReadString());
            FSort = Reader.ReadInt32();
            FMyEdit = Reader.ReadDateTime();
            FPcEdit = Reader.ReadNullableDateTime();
        }
        break;
    case vkTagEdits:
        FMyEdit = Reader.ReadTimeStamp();
        FPcEdit = Reader.ReadNullableTimeStamp();
        break;
    case vkTagGewerk:
        HasGewerk = Reader.ReadBool();
        Gewerk = HasGewerk ? Reader.ReadString() : QString();
        break;
    default:
        // Nothing of the block has been consumed at this point, so the caller can still match the
        // tag against its own.
        return false;
    }
    CheckBlockEnd(Reader);
    return true;
}

bool IsRtfText(const QString &Text)
{
    // Only the start counts: text with rich-text code further in is treated as plain.
    return Text.trimmed().startsWith(QLatin1String("{\\rtf"), Qt::CaseInsensitive);
}

QString RtfToPlainText(const QString &Text)
{
    // Held for the whole conversion, so conversions run one after another. The mutex is not
    // recursive: a call back into this function from the conversion would deadlock.
    std::lock_guard lock(rtfLock());
    return platform::richtext::RtfToText(Text);
}

} // namespace synchronisation
