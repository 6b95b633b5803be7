/*
 * Moves the single text of a report rubric between a host database row, an app table row and a
 * binary stream. The base class does the work; its two subclasses supply the table and column
 * names. Value is the working text, while ValueRtf keeps the rich form so that a host save can
 * still write it after Value was made plain. Both saves need the report's ID in the references,
 * look for that report's row unless its ID is known, then update or insert.
 */
#include "sync/diary/SyncFullSingleText.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/Streams.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncRubrikFields.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <typeinfo>

namespace synchronisation {

namespace {

using rubrik::referenceID;

// The statement texts a single text makes once per thread.
enum : int { textHostLoad, textHostTable, textHostRow, textAppLoad, textAppTable, textAppRow };

} // namespace

void TSyncFullSingleText::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // typeid(*this) is the run-time class, so the two subclasses, which share this code but not
    // their text column, get separate cached statements.
    const QString &sql = rubrik::cachedText(typeid(*this), textHostLoad, 0,
        context.FSelectHeadSingle, table, [&] {
            // FSelectHeadSingle has to deliver five columns, 0 to 4, and end so that another can
            // follow. The text is then column 5, which the read below counts on.
            return context.FSelectHeadSingle + QLatin1Char(' ') + QLatin1String(hostColumn())
                + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
        });
    Clear();
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        context.SetHead(*query, *this, 0);
        FSort = 0;
        Value = query->FieldAsString(5, QString());
        query->Close();
    } catch (...) {
        // The query is closed on the failing path too, the empty result included, before the
        // exception goes on to the caller.
        query->Close();
        throw;
    }
    // Value keeps the raw text even when it is rich text. ConvertRtfToPlain rewrites Value alone,
    // so ValueRtf still has the original for a save to the host.
    HasValueRtf = IsRtfText(Value);
    if (HasValueRtf)
        ValueRtf = Value;
}

void TSyncFullSingleText::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    // Book and report must both be known, since a new row stores them as TagebuchID and BerichtID.
    // An ID of zero or below counts as missing.
    const std::int64_t bookID = referenceID(References, vkBook);
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    const std::int64_t repoID = referenceID(References, vkRepo);
    if (repoID <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    db::TDatabaseHandler *database = context.DatabaseFor(true);
    if (!database)
        throw ESyncException(QStringLiteral("No book database is open for ")
            + QLatin1String(hostTable()));
    const unsigned engine = unsigned(database->DatabaseType());
    const QString table = rubrik::cachedText(typeid(*this), textHostTable, engine, QString(),
        QString(), [&] { return database->QuoteIdentifier(QLatin1String(hostTable())); });
    // One text per report: the report's row, whatever GUID it has.
    if (LocalID <= 0)
        LocalID = database->CalcInt64(
            rubrik::cachedText(typeid(*this), textHostRow, engine, QString(), table,
                [&] {
                    return QStringLiteral("SELECT [ID] FROM ") + table
                        + QStringLiteral(" WHERE BerichtID=:pBID");
                }),
            0, { qint64(repoID) });
    db::TDatabaseValues values;
    // Without an edit time LastChange is left out, and an existing row keeps the stamp it had.
    if (FMyEdit > 0)
        values.AddDateTime(QStringLiteral("LastChange"), FMyEdit);
    values.AddBlobText(QLatin1String(hostColumn()), HasValueRtf ? ValueRtf : Value, false);
    // Only a new row gets a GUID and its parents. The update leaves UniqueID out, so a row found
    // by its report keeps its own GUID even where FGuID differs.
    if (LocalID <= 0) {
        if (FGuID.isNull())
            FGuID = NewGuID();
        values.Add(QStringLiteral("UniqueID"), GuIDToString(FGuID));
        values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
        values.Add(QStringLiteral("BerichtID"), static_cast<long long>(repoID));
        LocalID = database->Insert(table, values, true);
        References.SetID(FDataInfo->TypeID(), LocalID, false);
    } else {
        database->Update(table, values, rubrik::hostUpdateWhere(*database),
            QVariantList { QVariant(qint64(LocalID)) }, true);
    }
    FPcEdit = TNullableDateTime(FMyEdit);
    FWasSavedLocal = true;
}

void TSyncFullSingleText::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t repoID = referenceID(References, vkRepo);
    if (repoID <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    const QString &sql
        = rubrik::cachedText(typeid(*this), textAppLoad, 0, QString(), QString(), [&] {
              return QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [value] "
                                    "FROM [")
                  + QLatin1String(appTable()) + QStringLiteral("] WHERE [parentID]=?1");
          });
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, repoID);
    // 100 is SQLite's SQLITE_ROW, meaning a row is ready; with another result there is nothing to
    // read.
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    OtherID = statement->ColumnAsInt64(0);
    FGuID = TextToGuID(statement->ColumnAsText(1));
    FMyEdit = statement->ColumnAsDateTime(2, 0);
    FPcEdit = TNullableDateTime(statement->ColumnAsDateTime(3, 0));
    FSort = 0;
    Value = statement->ColumnAsText(4);
    // The app table is read for one text only. A rich form left from an earlier load has to go, or
    // a host save would write it instead of Value.
    ValueRtf.clear();
    HasValueRtf = false;
    CheckEdit(*this, editMy);
}

void TSyncFullSingleText::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t repoID = referenceID(References, vkRepo);
    if (repoID <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    const QString table = rubrik::cachedText(typeid(*this), textAppTable, 0, QString(), QString(),
        [&] { return QLatin1Char('[') + QLatin1String(appTable()) + QLatin1Char(']'); });
    // A known OtherID is used as it is. Otherwise the report's row is looked up, and the default 0
    // for "none found" leads to the insert.
    if (OtherID <= 0)
        OtherID = Context
                      .Scalar(rubrik::cachedText(typeid(*this), textAppRow, 0, QString(), table,
                                  [&] {
                                      return QStringLiteral("SELECT [rowid] FROM ") + table
                                          + QStringLiteral(" WHERE [parentID]=?1");
                                  }),
                          qint64(repoID), QVariant(qint64(0)))
                      .toLongLong();
    const bool exists = OtherID > 0;
    // A new row gets a GUID of its own: rows are deleted by GUID, so two reports' texts must
    // never share one. Pairing uses the type's fixed GUID, not this one.
    if (!exists && FGuID.isNull())
        FGuID = NewGuID();
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, repoID);
    // Value is stored as it stands and ValueRtf not at all, so rich text arrives here as plain
    // text only if ConvertRtfToPlain ran before.
    values.Add(QStringLiteral("value"), Value);
    if (exists) {
        Context.Update(values, table, OtherID, true);
    } else {
        OtherID = Context.Insert(values, table, true);
        References.SetID(FDataInfo->TypeID(), OtherID, false);
    }
    FWasSavedOther = true;
}

void TSyncFullSingleText::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    // The cast alone would let the other subclass through, because both derive from this class;
    // comparing typeid keeps a Bautenstand from being filled from a Sonstige. The lines below
    // count on RaiseTypeMismatch not returning, since source may be null.
    auto *source = dynamic_cast<TSyncFullSingleText *>(Source);
    if (!source || typeid(*source) != typeid(*this))
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    HasValueRtf = source->HasValueRtf;
    ValueRtf = source->ValueRtf;
    Value = source->Value;
}

void TSyncFullSingleText::Clear()
{
    TSyncFullDataVK::Clear();
    HasValueRtf = false;
    ValueRtf.clear();
    Value.clear();
}

void TSyncFullSingleText::ConvertRtfToPlain()
{
    Value = RtfToPlainText(Value);
}

bool TSyncFullSingleText::ContainsRtf() const
{
    return IsRtfText(Value);
}

void TSyncFullSingleText::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &Stream)
{
    // This layout carries no rich form, so an earlier one is dropped. Its fields have no tags: the
    // order of the reads is the format and must not change.
    HasValueRtf = false;
    ValueRtf.clear();
    const TStreamSource source(Stream);
    FGuID = TextToGuID(StreamReadString(source));
    FSort = StreamReadInt32(source);
    FMyEdit = StreamReadDateTime(source);
    FPcEdit = StreamReadNullableDateTime(source);
    Value = StreamReadString(source);
}

void TSyncFullSingleText::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagSingleText);
    Writer.WriteString(Value);
    // The block itself is the flag: without a rich form it is left out, and Read then ends with
    // HasValueRtf false.
    if (HasValueRtf) {
        Writer.AddBlock(vkTagSingleTextRtf);
        Writer.WriteString(ValueRtf);
    }
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullSingleText::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    // Reset first, because a missing rich-text block means there is none. Value is not reset and
    // keeps what it had if its block is missing.
    HasValueRtf = false;
    ValueRtf.clear();
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagSingleText) {
            // Read into a local and stored after CheckBlockEnd, so a block that fails the check
            // with an exception leaves Value as it was.
            QString value = Reader.ReadString();
            CheckBlockEnd(Reader);
            Value = std::move(value);
        } else if (tag == vkTagSingleTextRtf) {
            QString rtf = Reader.ReadString();
            CheckBlockEnd(Reader);
            ValueRtf = std::move(rtf);
            HasValueRtf = true;
        }
    }
}

void TSyncFullBautenstand::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkBautenstand, Values);
}

TSyncFullBautenstand::TSyncFullBautenstand()
    : TSyncFullBautenstand(DataInfoOf<TSyncFullBautenstand>())
{
}

TSyncFullBautenstand::TSyncFullBautenstand(TDataInfo *DataInfos)
    : TSyncFullSingleText(DataInfos)
{
}

void TSyncFullSonstige::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkSonstige, Values);
}

TSyncFullSonstige::TSyncFullSonstige()
    : TSyncFullSonstige(DataInfoOf<TSyncFullSonstige>())
{
}

TSyncFullSonstige::TSyncFullSonstige(TDataInfo *DataInfos)
    : TSyncFullSingleText(DataInfos)
{
}

} // namespace synchronisation
