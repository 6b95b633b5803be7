/*
 * Carries 2014 minutes and their items between the host database, the app database and two stream
 * forms, with a record object in the middle. A Load or Read fills the record, Equalise copies its
 * content into another record of the same type, and a Save or Write passes it on. Each Save takes
 * the parent's ID from the References and enters the ID of a newly inserted row there, so minutes
 * have to be saved before their items. Queries and streams are matched to fields by position, so
 * both sides must change together.
 */
#include "sync/diary/SyncFullTalk.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullTalkSteps.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/diary/VarnokRecordHelpers.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

namespace {

// The head of the plain 2014 layout: GUID text, sort, my-edit and pc-edit as doubles.
void readHead2014(const TStreamSource &Source, TSyncFullDataVK &Record)
{
    // This layout has no block tags, so the order of the reads is the format: one read left out or
    // moved shifts everything after it, including the fields the callers read next.
    Record.SetGuID(TextToGuID(StreamReadString(Source)));
    Record.SetSort(StreamReadInt32(Source));
    const double my = StreamReadDouble(Source);
    // A negative time becomes 0, so -1.0 gives 0 while 45000.5 is kept. FMyEdit is a plain number
    // here, unlike FPcEdit below, which takes the result of StampOf.
    Record.FMyEdit = my < 0 ? 0 : my;
    Record.FPcEdit = varnok::StampOf(StreamReadDouble(Source));
}

} // namespace

// ---- TSyncFullTalk2014 ---------------------------------------------------------------------

void TSyncFullTalk2014::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalk2014, Values);
}

TSyncFullTalk2014::TSyncFullTalk2014()
    : TSyncFullTalk(varnok::InfoOf(vkTalk2014))
{
    // A virtual call in a constructor runs this class's own version, so this resets the fields
    // declared here as well as those of the base classes.
    Clear();
}

QString TSyncFullTalk2014::GetDisplayText() const
{
    return QString::number(Nummer);
}

void TSyncFullTalk2014::Clear()
{
    // The base part goes first; it also drops IsChanged, so a cleared record no longer counts as
    // changed by Equalise.
    TSyncFullTalk::Clear();
    Nummer = 0;
    Datum.Clear();
    for (QString *s :
        { &Name, &Vorhaben, &Bauleiter, &Bauherr, &Firmen, &Weitere, &Notizen, &Verteiler })
        s->clear();
}

void TSyncFullTalk2014::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    // Finds the database, table and row from the References. Without a row there is nothing to
    // load, and the exception leaves before Clear has emptied the record.
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // FSelectHeadSorted supplies the start of the SELECT and the head columns 0 to 4, so the
    // columns named here begin at index 5. A column added to that head would shift each index used
    // in the lambda below.
    const QString sql = context.FSelectHeadSorted
        + QStringLiteral("  ProtokollNummer, Datum, Bauvorhaben,  AnwesendBauleitung, "
                         "AnwesendBauherr,  AnwesendFirmen, WeitereAnwesende,  "
                         "AbschliessendeNotitz, Verteiler, Bemerkung FROM ")
        + table + QStringLiteral(" WHERE [ID]=:p1");
    Clear();
    talk::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        Nummer = query.FieldAsInt32(5, 0);
        Datum = talk::HostDate(query, 6);
        // The order follows the SELECT and not the declaration of the fields: index 7 is
        // Bauvorhaben, 13 is Verteiler, and Name comes last because Bemerkung is selected last, at
        // 7 + 7 = 14.
        QString *texts[]
            = { &Vorhaben, &Bauleiter, &Bauherr, &Firmen, &Weitere, &Notizen, &Verteiler, &Name };
        for (int i = 0; i < 8; ++i)
            *texts[i] = query.FieldAsString(7 + i, QString());
    });
    IsChanged = false;
}

void TSyncFullTalk2014::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    // The year is checked ahead of the parent lookup and of any write, so a host outside the range
    // of this generation gets no row.
    talk::RequireYearUpTo(2016);
    const std::int64_t bookID = talk::Required(References, vkBook, "BookID");
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, bookID);
    values.Add(QStringLiteral("ProtokollNummer"), static_cast<int>(Nummer));
    values.Add(QStringLiteral("Bemerkung"), Name);
    talk::AddHostDate(values, QStringLiteral("Datum"), Datum.GetValue());
    values.AddBlobText(QStringLiteral("Bauvorhaben"), Vorhaben, false);
    values.Add(QStringLiteral("AnwesendBauleitung"), Bauleiter);
    values.Add(QStringLiteral("AnwesendBauherr"), Bauherr);
    values.Add(QStringLiteral("AnwesendFirmen"), Firmen);
    values.AddBlobText(QStringLiteral("WeitereAnwesende"), Weitere, false);
    values.AddBlobText(QStringLiteral("AbschliessendeNotitz"), Notizen, false);
    values.AddBlobText(QStringLiteral("Verteiler"), Verteiler, false);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    // The result decides between updating a row and inserting one. PutHostRow is handed the
    // database and table in both cases, so they are needed even when no row was found.
    const bool exists = LocateHost(context, References, database, table, id);
    id = talk::PutHostRow(*database, table, exists, id, values, QStringLiteral("TagebuchID"),
        bookID, context.FAlwaysApplyParent);
    // The ID of a new row is entered under the type of the minutes, which is where the Save of an
    // item looks for its TalkID. LocalID keeps the same value in the record.
    if (!exists) {
        References.SetID(FDataInfo->TypeID(), id, false);
        LocalID = id;
    }
    // The host now holds the state of FMyEdit, so both edit times are made to agree: with FMyEdit
    // at 45000.5, FPcEdit is set from 45000.5 too. This comes after PutHostRow, so an exception
    // there leaves the old time in place.
    FPcEdit = varnok::StampOf(FMyEdit);
    FWasSavedLocal = true;
    IsChanged = false;
}

void TSyncFullTalk2014::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                       "[nummer], [name], [datum], [vorhaben], [bauleiter], "
                                       "[bauherr], [firmen], [wanwesende], [notizen], [verteiler] "
                                       "FROM ")
        + table + QStringLiteral(" WHERE [rowid]=?1");
    // The row is fetched before Clear, so an exception from the query still finds the record's
    // fields filled.
    auto row = talk::DeviceRow(Context, sql, id);
    Clear();
    OtherID = row->ColumnAsInt64(0);
    FGuID = TextToGuID(row->ColumnAsText(1));
    FMyEdit = row->ColumnAsStamp(2);
    FPcEdit = varnok::StampOf(row->ColumnAsStamp(3));
    FSort = row->ColumnAsInt64(4);
    Nummer = row->ColumnAsInt32(5);
    Name = row->ColumnAsText(6);
    Datum = varnok::StampOf(row->ColumnAsDateTime(7, 0));
    // Columns 0 to 7 are the head, number, name and date; the seven texts follow at 8 to 14. Name
    // is not among them, because here it is selected at index 6, unlike in the host query.
    QString *texts[] = { &Vorhaben, &Bauleiter, &Bauherr, &Firmen, &Weitere, &Notizen, &Verteiler };
    for (int i = 0; i < 7; ++i)
        *texts[i] = row->ColumnAsText(8 + i);
    IsChanged = false;
    // Comes last because it works on the whole record and needs the edit times that were read
    // above.
    CheckEdit(*this, editMy);
}

void TSyncFullTalk2014::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t bookID = talk::Required(References, vkBook, "BookID");
    QString table;
    std::int64_t id = 0;
    // The row is located before the head values are built, since AddDeviceHeadValues is told
    // whether the row exists.
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, bookID);
    values.Add(QStringLiteral("nummer"), static_cast<int>(Nummer));
    values.Add(QStringLiteral("name"), Name);
    values.AddDateTime(QStringLiteral("datum"), Datum.GetValue());
    values.Add(QStringLiteral("vorhaben"), Vorhaben);
    values.Add(QStringLiteral("bauleiter"), Bauleiter);
    values.Add(QStringLiteral("bauherr"), Bauherr);
    values.Add(QStringLiteral("firmen"), Firmen);
    values.Add(QStringLiteral("wanwesende"), Weitere);
    values.Add(QStringLiteral("notizen"), Notizen);
    values.Add(QStringLiteral("verteiler"), Verteiler);
    id = talk::PutDeviceRow(Context, table, exists, id, values);
    // As on the host side, a new row's ID is registered for the items that follow, but it is kept
    // in OtherID. The edit times are left as they are; only the host Save brings FPcEdit into
    // line.
    if (!exists) {
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
    }
    FWasSavedOther = true;
    IsChanged = false;
}

void TSyncFullTalk2014::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullTalk2014 *>(Source);
    // The cast gives null for a null Source and for a record of another type, such as 2017
    // minutes. RaiseTypeMismatch must not return, because source is dereferenced right after.
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    Nummer = source->Nummer;
    Datum = source->Datum;
    Name = source->Name;
    Vorhaben = source->Vorhaben;
    Bauleiter = source->Bauleiter;
    Bauherr = source->Bauherr;
    Firmen = source->Firmen;
    Weitere = source->Weitere;
    Notizen = source->Notizen;
    Verteiler = source->Verteiler;
    // Set without comparing old and new values, so equalising with an identical record also marks
    // the minutes as changed until the next load, save or Clear.
    IsChanged = true;
}

void TSyncFullTalk2014::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagTalkMain);
    Writer.WriteInt32(Nummer);
    Writer.WriteString(Name);
    Writer.WriteNullableDateTime(Datum);
    // Read takes these seven texts back by position, so the order here and in its fields array
    // must stay the same.
    for (const QString *s : { &Vorhaben, &Bauleiter, &Bauherr, &Firmen, &Weitere, &Notizen,
             &Verteiler })
        Writer.WriteString(*s);
    // The date goes out a second time as a time stamp. The block has to follow the main one: Read
    // assigns Datum from both, and the later one wins.
    Writer.AddBlock(vkTagTalkMore);
    Writer.WriteNullableTimeStamp(Datum);
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullTalk2014::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        // Stops at the end block, so data behind it in the same stream is not consumed by this
        // record.
        if (tag == vkTagEnd)
            break;
        // Head blocks are handled by ReadHead, which returns true for them. A tag that matches no
        // branch below changes nothing, and the loop goes on to the next block.
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagTalkMain) {
            // Everything is read into locals and assigned only after CheckBlockEnd. If a read or
            // the check throws, the fields still hold their earlier values instead of half a
            // block.
            const std::int32_t number = Reader.ReadInt32();
            QString name = Reader.ReadString();
            const TNullableDateTime date = Reader.ReadNullableDateTime();
            QString texts[7];
            for (QString &s : texts)
                s = Reader.ReadString();
            CheckBlockEnd(Reader);
            Nummer = number;
            Name = std::move(name);
            Datum = date;
            QString *fields[]
                = { &Vorhaben, &Bauleiter, &Bauherr, &Firmen, &Weitere, &Notizen, &Verteiler };
            for (int i = 0; i < 7; ++i)
                *fields[i] = std::move(texts[i]);
        } else if (tag == vkTagTalkMore) {
            const TNullableDateTime date = Reader.ReadNullableTimeStamp();
            CheckBlockEnd(Reader);
            Datum = date;
        }
    }
}

void TSyncFullTalk2014::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &Stream)
{
    const TStreamSource source(Stream);
    readHead2014(source, *this);
    // Continues where readHead2014 stopped in the stream. Number, name, date and the seven texts
    // follow in the same order as in the main block of Write, but the date is a bare double.
    Nummer = StreamReadInt32(source);
    Name = StreamReadString(source);
    Datum = varnok::StampOf(StreamReadDouble(source));
    for (QString *s : { &Vorhaben, &Bauleiter, &Bauherr, &Firmen, &Weitere, &Notizen, &Verteiler })
        *s = StreamReadString(source);
}

// ---- TSyncFullTalkItem ---------------------------------------------------------------------

void TSyncFullTalkItem::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalkItem, Values);
}

TSyncFullTalkItem::TSyncFullTalkItem()
    : TSyncFullDataVK(varnok::InfoOf(vkTalkItem))
{
    Clear();
}

QString TSyncFullTalkItem::GetDisplayText() const
{
    return Nummer;
}

void TSyncFullTalkItem::Clear()
{
    TSyncFullDataVK::Clear();
    for (QString *s : { &Nummer, &Datum, &Firma, &Inhalt, &Stand })
        s->clear();
    Erledigt = false;
    HasStand = false;
}

void TSyncFullTalkItem::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // Decides both the column list and the read at index 10. For year 2015 the list ends with
    // Erledigt at index 9; from 2016 on Stand follows at 10. Asking an older host for the column
    // would make the query fail.
    const bool state = TAppContext::YearVersion >= 2016;
    const QString sql = context.FSelectHeadSorted
        + QStringLiteral("  BesprochenMit, Inhalt,  Frist, Nummer, Erledigt")
        + (state ? QStringLiteral("  , Stand") : QString()) + QStringLiteral(" FROM ") + table
        + QStringLiteral(" WHERE [ID]=:p1");
    Clear();
    talk::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        // The host columns differ in name from the fields: BesprochenMit fills Firma, and Frist
        // fills Datum, which for an item is free text and no date value.
        Firma = query.FieldAsString(5, QString());
        Inhalt = query.FieldAsString(6, QString());
        Datum = query.FieldAsString(7, QString());
        Nummer = query.FieldAsString(8, QString());
        Erledigt = query.FieldAsBool(9, false);
        // Records whether the source has a state at all, so that an empty Stand can be told from
        // one the source could not supply.
        HasStand = state;
        Stand = state ? query.FieldAsString(10, QString()) : QString();
    });
}

void TSyncFullTalkItem::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    talk::RequireYearUpTo(2016);
    // The parent is the minutes' row and not the book. The ID is there once the minutes have been
    // located or saved with the same References.
    const std::int64_t talkID = talk::Required(References, vkTalk2014, "TalkID");
    db::TDatabaseValues values;
    // Only the sort value comes from a helper here, so the edit time and the GUID are added by
    // hand in the next two lines.
    AddHostSortValue(context, values, talkID);
    values.AddDateTime(QStringLiteral("LastChange"), FMyEdit);
    values.Add(QStringLiteral("UniqueID"), GuIDToString(FGuID));
    values.AddBlobText(QStringLiteral("BesprochenMit"), Firma, false);
    values.AddBlobText(QStringLiteral("Inhalt"), Inhalt, false);
    values.Add(QStringLiteral("Frist"), Datum);
    values.Add(QStringLiteral("Nummer"), Nummer);
    values.Add(QStringLiteral("Erledigt"), Erledigt);
    // Together with the year limit above, this leaves 2016 as the one year in which Stand is
    // written. If the record has no state, the column stays out of the values, so an update does
    // not overwrite the host's text with an empty one.
    if (HasStand && TAppContext::YearVersion >= 2016)
        values.AddBlobText(QStringLiteral("Stand"), Stand, false);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateHost(context, References, database, table, id);
    id = talk::PutHostRow(*database, table, exists, id, values, QStringLiteral("ProtokollID"),
        talkID, context.FAlwaysApplyParent);
    if (!exists) {
        References.SetID(FDataInfo->TypeID(), id, false);
        LocalID = id;
    }
    FPcEdit = varnok::StampOf(FMyEdit);
    FWasSavedLocal = true;
}

void TSyncFullTalkItem::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // Same scheme as for the host, but keyed to the version of the app database: version 11 yields
    // columns 0 to 9, version 12 adds status at index 10.
    const bool state = Context.FDatabaseVersion >= 12;
    const QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                       "[nummer], [datum], [firma], [inhalt], [erledigt]")
        + (state ? QStringLiteral(", [status]") : QString()) + QStringLiteral(" FROM ") + table
        + QStringLiteral(" WHERE [rowid]=?1");
    auto row = talk::DeviceRow(Context, sql, id);
    Clear();
    OtherID = row->ColumnAsInt64(0);
    FGuID = TextToGuID(row->ColumnAsText(1));
    FMyEdit = row->ColumnAsStamp(2);
    FPcEdit = varnok::StampOf(row->ColumnAsStamp(3));
    FSort = row->ColumnAsInt64(4);
    Nummer = row->ColumnAsText(5);
    Datum = row->ColumnAsText(6);
    Firma = row->ColumnAsText(7);
    Inhalt = row->ColumnAsText(8);
    Erledigt = row->ColumnAsInt32(9) != 0;
    HasStand = state;
    Stand = state ? row->ColumnAsText(10) : QString();
    CheckEdit(*this, editMy);
}

void TSyncFullTalkItem::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t talkID = talk::Required(References, vkTalk2014, "TalkID");
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, talkID);
    values.Add(QStringLiteral("nummer"), Nummer);
    values.Add(QStringLiteral("datum"), Datum);
    values.Add(QStringLiteral("firma"), Firma);
    values.Add(QStringLiteral("inhalt"), Inhalt);
    // Both conditions are needed: the column must exist in this database, and the record must have
    // obtained a state from its source.
    if (HasStand && Context.FDatabaseVersion >= 12)
        values.Add(QStringLiteral("status"), Stand);
    values.Add(QStringLiteral("erledigt"), Erledigt);
    id = talk::PutDeviceRow(Context, table, exists, id, values);
    if (!exists) {
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
    }
    FWasSavedOther = true;
}

void TSyncFullTalkItem::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullTalkItem *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    Nummer = source->Nummer;
    Datum = source->Datum;
    Firma = source->Firma;
    Inhalt = source->Inhalt;
    Erledigt = source->Erledigt;
    // A source without a state leaves the target's Stand and HasStand alone. For example, an item
    // read from an app database of version 11 does not wipe the state that a 2016 host item
    // already holds.
    if (source->HasStand) {
        Stand = source->Stand;
        HasStand = true;
    }
}

void TSyncFullTalkItem::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagTalkMain);
    for (const QString *s : { &Nummer, &Datum, &Firma, &Inhalt })
        Writer.WriteString(*s);
    Writer.WriteBool(Erledigt);
    // The block is written only when there is a state, so its presence in the stream carries
    // HasStand; an empty Stand with HasStand set still gets its block.
    if (HasStand) {
        Writer.AddBlock(vkTagTalkMore);
        Writer.WriteString(Stand);
    }
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullTalkItem::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    // The state block is optional, so the old state is dropped first. Otherwise a record used
    // again would keep the state of its previous content when the stream has no such block.
    HasStand = false;
    Stand.clear();
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagTalkMain) {
            // The order Nummer, Datum, Firma, Inhalt is that of Write. As with the minutes, the
            // fields are touched only after the whole block has been read and checked.
            QString texts[4];
            for (QString &s : texts)
                s = Reader.ReadString();
            const bool done = Reader.ReadBool();
            CheckBlockEnd(Reader);
            Nummer = std::move(texts[0]);
            Datum = std::move(texts[1]);
            Firma = std::move(texts[2]);
            Inhalt = std::move(texts[3]);
            Erledigt = done;
        } else if (tag == vkTagTalkMore) {
            QString state = Reader.ReadString();
            CheckBlockEnd(Reader);
            Stand = std::move(state);
            HasStand = true;
        }
    }
}

void TSyncFullTalkItem::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &Stream)
{
    const TStreamSource source(Stream);
    readHead2014(source, *this);
    for (QString *s : { &Nummer, &Datum, &Firma, &Inhalt })
        *s = StreamReadString(source);
    // The flag is a single byte in this layout, and each value other than 0 counts as done.
    Erledigt = StreamReadByte(source) != 0;
    // This layout ends without a state, so the record is marked as having none, and a later
    // Equalise or Save will not pass on a leftover text.
    HasStand = false;
    Stand.clear();
}

} // namespace synchronisation
