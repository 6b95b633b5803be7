/*
 * Copies minutes and their single points between the host database, the device database and a
 * binary stream. A point is saved under the row ID of its minutes, so that ID must be in the
 * references first. A load fills a record from one side, Equalise takes over the values of another
 * record of the same class, and a save updates or inserts the row. Values that only some database
 * versions hold carry a flag, so that a missing value does not overwrite an existing one. Long
 * texts exist as a working text and, if rich, as a second copy meant for the host.
 */
#include "sync/diary/SyncFullTalk.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullTalkSteps.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/diary/VarnokRecordHelpers.h"
#include "sync/storages/SyncSortList.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

namespace {

// A rich text's plain form; other texts stay as they are.
void toPlain(QString &Text)
{
    if (IsRtfText(Text))
        Text = RtfToPlainText(Text);
}

// The plain text of a host long text, with its rich-text copy when it is one.
void takeHostText(const QString &Value, QString &Plain, QString &Rtf, bool &HasRtf)
{
    // Plain takes the raw text even when it is rich text; it becomes plain only through
    // ConvertRtfToPlain, which leaves the copy in Rtf alone.
    Plain = Value;
    HasRtf = IsRtfText(Value);
    Rtf = HasRtf ? Value : QString();
}

} // namespace

// ---- TSyncFullTalk -------------------------------------------------------------------------

void TSyncFullTalk::Clear()
{
    TSyncFullDataVK::Clear();
    IsChanged = false;
}

// ---- TSyncFullTalk2017 ---------------------------------------------------------------------

void TSyncFullTalk2017::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalk2017, Values);
}

TSyncFullTalk2017::TSyncFullTalk2017()
    : TSyncFullTalk(varnok::InfoOf(vkTalk2017))
{
    // A virtual call in a constructor does not go below the class being built, so this runs the
    // Clear of this class, which in turn clears its bases.
    Clear();
}

QString TSyncFullTalk2017::GetDisplayText() const
{
    return Nummer;
}

void TSyncFullTalk2017::Clear()
{
    TSyncFullTalk::Clear();
    Nummer.clear();
    MyNumEdit.Clear();
    PcNumEdit.Clear();
    Datum.Clear();
    Vorhaben.clear();
    HasAbschlussRtf = false;
    AbschlussRtf.clear();
    Abschluss.clear();
    Ersteller.clear();
    Ort.clear();
    Abgeschlossen = false;
    Bezeichnung.clear();
    HasBezeichnung = false;
}

void TSyncFullTalk2017::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    talk::RequireYearFrom(2017);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The two span columns are selected only from year version 2022 on. The same flag guards the
    // reads of columns 13 and 14, so both places must change together.
    const bool span = TAppContext::YearVersion >= 2022;
    // The reads below go by position: the head takes columns 0 to 4, ProtokollNummer is 5 and the
    // closed mark is 12. A host that cannot close minutes gets the constant 0 in that place, so
    // the span columns stay at 13 and 14. New columns belong at the end.
    const QString sql = context.FSelectHeadSorted
        + QStringLiteral("  ProtokollNummer, Bezeichnung, Datum, Bauvorhaben,")
        + (context.FTalksCloseable ? QStringLiteral("  AbschliessendeNotitz, Ersteller, Ort, "
                                                    "Abgeschlossen")
                                   : QStringLiteral("  AbschliessendeNotitz, Ersteller, Ort, 0"))
        + (span ? QStringLiteral(", Beginn, Ende") : QString()) + QStringLiteral(" FROM ") + table
        + QStringLiteral(" WHERE [ID]=:p1");
    // The located row is held in locals, so the record can be emptied before it is filled. This
    // also drops values the select does not bring, such as MyNumEdit and PcNumEdit.
    Clear();
    talk::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        Nummer = query.FieldAsString(5, QString());
        Bezeichnung = query.FieldAsString(6, QString());
        Datum = talk::HostDate(query, 7);
        Vorhaben = query.FieldAsString(8, QString());
        takeHostText(query.FieldAsString(9, QString()), Abschluss, AbschlussRtf, HasAbschlussRtf);
        Ersteller = query.FieldAsString(10, QString());
        Ort = query.FieldAsString(11, QString());
        Abgeschlossen = query.FieldAsInt32(12, 0) == 1;
        // The title is part of the host select in both variants, so it counts as known even when
        // it is empty. The span is known only if its columns were selected.
        HasBezeichnung = true;
        HasVonBis = span;
        Von = span ? query.FieldAsDateTime(13, 0) : 0;
        Bis = span ? query.FieldAsDateTime(14, 0) : 0;
    });
    IsChanged = false;
}

void TSyncFullTalk2017::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    talk::RequireYearFrom(2017);
    const std::int64_t bookID = talk::RequiredBook(References);
    // If the sort list has an entry for this GUID, its number and position replace those of the
    // record. This has to come before the values are collected, or the row would get the old
    // number. Without an entry the record keeps its own.
    TSyncSortItem *item = talk::SortItemOf(context.FTalkSortList.get(), FGuID);
    if (item) {
        Nummer = item->FCurText;
        FSort = item->FSort;
    }
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, bookID);
    values.Add(QStringLiteral("ProtokollNummer"), Nummer);
    talk::AddHostDate(values, QStringLiteral("Datum"), Datum.GetValue());
    values.AddBlobText(QStringLiteral("Bauvorhaben"), Vorhaben, false);
    // The rich copy is preferred, so formatting reaches the host even when Abschluss has already
    // been made plain.
    values.AddBlobText(
        QStringLiteral("AbschliessendeNotitz"), HasAbschlussRtf ? AbschlussRtf : Abschluss, false);
    values.Add(QStringLiteral("Ersteller"), Ersteller);
    values.Add(QStringLiteral("Ort"), Ort);
    // Only a closing reaches the host: minutes open on the other side leave a closed row
    // closed.
    if (context.FTalksCloseable && Abgeschlossen)
        values.Add(QStringLiteral("Abgeschlossen"), true);
    // A title that was never delivered is left out, so the host row keeps its own. Example:
    // minutes loaded from a device database of version 22 have HasBezeichnung false, and an empty
    // Bezeichnung must not wipe the host's title.
    if (HasBezeichnung)
        values.Add(QStringLiteral("Bezeichnung"), Bezeichnung);
    // Both conditions are needed: the year version says whether the host has the columns,
    // HasVonBis whether this record knows the values.
    if (TAppContext::YearVersion >= 2022 && HasVonBis) {
        talk::AddHostDate(values, QStringLiteral("Beginn"), Von);
        talk::AddHostDate(values, QStringLiteral("Ende"), Bis);
    }
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    // Whether a row exists decides between update and insert in PutHostRow. The parent ID is
    // handed over separately, together with the setting that applies it to existing rows as well.
    const bool exists = LocateHost(context, References, database, table, id);
    id = talk::PutHostRow(*database, table, exists, id, values, QStringLiteral("TagebuchID"),
        bookID, context.FAlwaysApplyParent);
    // Only a new row has an ID that the references and the record do not know yet. It is
    // registered under this type so that the points of these minutes can find their parent.
    if (!exists) {
        References.SetID(FDataInfo->TypeID(), id, false);
        LocalID = id;
    }
    // The list entry learns the row ID after an update as well as after an insert. It takes 32
    // bits, so the ID has to fit into that range.
    if (item)
        item->SavedLocal(std::int32_t(id));
    // Both stamps are equal after the save, which marks the host as being at the state of FMyEdit.
    FPcEdit = varnok::StampOf(FMyEdit);
    FWasSavedLocal = true;
    IsChanged = false;
}

void TSyncFullTalk2017::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(17);
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const std::int32_t version = Context.FDatabaseVersion;
    QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                 "[nummer], [datum], [vorhaben], [ersteller], [notizen], [ort],");
    // Column 11 is there for all versions, as a constant 0 below version 21, so the closed mark is
    // read without a check. Version 22 ends at column 11, version 23 adds the title as 12, and
    // version 29 adds the span as 13 and 14. The span can rely on those places because 29 already
    // includes the title.
    if (version >= 23)
        sql += QStringLiteral(" IFNULL([closed], 0), [bezeichnung]");
    else if (version >= 21)
        sql += QStringLiteral(" IFNULL([closed], 0)");
    else
        sql += QStringLiteral(" 0");
    if (version >= 29)
        sql += QStringLiteral(", [von], [bis]");
    sql += QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [rowid]=?1");
    auto row = talk::DeviceRow(Context, sql, id);
    Clear();
    OtherID = row->ColumnAsInt64(0);
    FGuID = TextToGuID(row->ColumnAsText(1));
    FMyEdit = row->ColumnAsStamp(2);
    FPcEdit = varnok::StampOf(row->ColumnAsStamp(3));
    FSort = row->ColumnAsInt64(4);
    Nummer = row->ColumnAsText(5);
    Datum = varnok::StampOf(row->ColumnAsDateTime(6, 0));
    Vorhaben = row->ColumnAsText(7);
    Ersteller = row->ColumnAsText(8);
    Abschluss = row->ColumnAsText(9);
    Ort = row->ColumnAsText(10);
    Abgeschlossen = row->ColumnAsInt32(11) != 0;
    // The flags follow the same version limits as the select above. They also tell a value that is
    // empty from one this database cannot hold, which Equalise and the saves depend on.
    HasBezeichnung = version >= 23;
    Bezeichnung = HasBezeichnung ? row->ColumnAsText(12) : QString();
    HasVonBis = version >= 29;
    Von = HasVonBis ? row->ColumnAsDateTime(13, 0) : 0;
    Bis = HasVonBis ? row->ColumnAsDateTime(14, 0) : 0;
    IsChanged = false;
    // Comes last, so that CheckEdit gets the record with its stamps already filled.
    CheckEdit(*this, editMy);
}

void TSyncFullTalk2017::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(17);
    const std::int64_t bookID = talk::RequiredBook(References);
    // A device save takes number and position from the host's sort list too, so both sides end up
    // with the same numbering. Without a host context or an entry the record's own values stay.
    if (TSyncDataContextVK *host = GetVarnokDataContext()) {
        if (TSyncSortItem *item = talk::SortItemOf(host->FTalkSortList.get(), FGuID)) {
            Nummer = item->FCurText;
            FSort = item->FSort;
        }
    }
    const std::int32_t version = Context.FDatabaseVersion;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, bookID);
    values.AddDateTime(QStringLiteral("myChangedNum"), MyNumEdit.GetValue());
    values.AddDateTime(QStringLiteral("pcChangedNum"), PcNumEdit.GetValue());
    values.Add(QStringLiteral("nummer"), Nummer);
    // With FSaveOnlyName the row gets just its head values, the number and the number's stamps.
    // The content columns are not named in the statement, so an existing row keeps them.
    if (!Context.FSaveOnlyName) {
        values.AddDateTime(QStringLiteral("datum"), Datum.GetValue());
        values.Add(QStringLiteral("ersteller"), Ersteller);
        values.Add(QStringLiteral("vorhaben"), Vorhaben);
        // The device gets the working text only; AbschlussRtf is not stored there. Rich text
        // therefore has to go through ConvertRtfToPlain before this save.
        values.Add(QStringLiteral("notizen"), Abschluss);
        values.Add(QStringLiteral("ort"), Ort);
        // Columns are named only from the version that has them, since SQLite rejects a statement
        // with an unknown column. Title and span must also be known to the record. Unlike the host
        // save, this one writes an open state as well as a closed one.
        if (version >= 21)
            values.Add(QStringLiteral("closed"), Abgeschlossen);
        if (version >= 23 && HasBezeichnung)
            values.Add(QStringLiteral("bezeichnung"), Bezeichnung);
        if (version >= 29 && HasVonBis) {
            values.AddDateTime(QStringLiteral("von"), Von);
            values.AddDateTime(QStringLiteral("bis"), Bis);
        }
    }
    id = talk::PutDeviceRow(Context, table, exists, id, values);
    if (!exists) {
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
    }
    FWasSavedOther = true;
    IsChanged = false;
}

void TSyncFullTalk2017::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    // The cast gives null for another record type and for a null Source. The lines below count on
    // RaiseTypeMismatch not returning.
    auto *source = dynamic_cast<TSyncFullTalk2017 *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    Abgeschlossen = source->Abgeschlossen;
    MyNumEdit = source->MyNumEdit;
    PcNumEdit = source->PcNumEdit;
    Nummer = source->Nummer;
    Datum = source->Datum;
    Vorhaben = source->Vorhaben;
    // The flag and the rich copy move together with the text. If the source comes from the device
    // its flag is false, so the old rich copy is dropped here and the next host save writes the
    // new plain text.
    HasAbschlussRtf = source->HasAbschlussRtf;
    AbschlussRtf = source->AbschlussRtf;
    Abschluss = source->Abschluss;
    Ersteller = source->Ersteller;
    Ort = source->Ort;
    // Title and span are taken only from a source that knows them; otherwise this record keeps its
    // own. Copying them regardless would lose a title whenever the source comes from a device
    // database below version 23.
    if (source->HasBezeichnung) {
        Bezeichnung = source->Bezeichnung;
        HasBezeichnung = true;
    }
    if (source->HasVonBis) {
        Von = source->Von;
        Bis = source->Bis;
        HasVonBis = true;
    }
    // Marks the record as altered in memory; the loads and saves of this class set the mark back.
    IsChanged = true;
}

bool TSyncFullTalk2017::ContainsRtf() const
{
    return IsRtfText(Abschluss);
}

void TSyncFullTalk2017::ConvertRtfToPlain()
{
    toPlain(Abschluss);
}

void TSyncFullTalk2017::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagTalkMain);
    Writer.WriteNullableTimeStamp(MyNumEdit);
    Writer.WriteNullableTimeStamp(PcNumEdit);
    Writer.WriteString(Nummer);
    Writer.WriteNullableTimeStamp(Datum);
    // The order of the four texts is part of the format: Read assigns them by position, so a new
    // field belongs in a block of its own.
    for (const QString *s : { &Vorhaben, &Abschluss, &Ersteller, &Ort })
        Writer.WriteString(*s);
    if (HasAbschlussRtf) {
        Writer.AddBlock(vkTagTalkRtf1);
        Writer.WriteString(AbschlussRtf);
    }
    Writer.AddBlock(vkTagTalkMore);
    Writer.WriteBool(Abgeschlossen);
    Writer.AddBlock(vkTagTalkTitle);
    // The title block is written even without a title and starts with the flag, so Read must look
    // at the flag before it expects a string. The span below does it the other way: its block is
    // simply left out.
    Writer.WriteBool(HasBezeichnung);
    if (HasBezeichnung)
        Writer.WriteString(Bezeichnung);
    if (HasVonBis) {
        Writer.AddBlock(vkTagTalkSpan);
        Writer.WriteTimeStamp(Von, true);
        Writer.WriteTimeStamp(Bis, true);
    }
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullTalk2017::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    // Values with blocks of their own are reset, because such a block may be missing from the
    // stream. Values of the main block are not, and stay as they were if that block does not come.
    Abgeschlossen = false;
    HasBezeichnung = false;
    Bezeichnung.clear();
    HasAbschlussRtf = false;
    AbschlussRtf.clear();
    HasVonBis = false;
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        switch (tag) {
        case vkTagTalkMain: {
            const TNullableDateTime my = Reader.ReadNullableTimeStamp();
            const TNullableDateTime pc = Reader.ReadNullableTimeStamp();
            QString number = Reader.ReadString();
            const TNullableDateTime date = Reader.ReadNullableTimeStamp();
            // The whole block is read into locals and checked before a field is set. If the check
            // throws, the record does not end up half old and half new.
            QString texts[4];
            for (QString &s : texts)
                s = Reader.ReadString();
            CheckBlockEnd(Reader);
            MyNumEdit = my;
            PcNumEdit = pc;
            Nummer = std::move(number);
            Datum = date;
            Vorhaben = std::move(texts[0]);
            Abschluss = std::move(texts[1]);
            Ersteller = std::move(texts[2]);
            Ort = std::move(texts[3]);
            break;
        }
        case vkTagTalkRtf1: {
            QString rtf = Reader.ReadString();
            CheckBlockEnd(Reader);
            AbschlussRtf = std::move(rtf);
            HasAbschlussRtf = true;
            break;
        }
        case vkTagTalkMore: {
            const bool closed = Reader.ReadBool();
            CheckBlockEnd(Reader);
            Abgeschlossen = closed;
            break;
        }
        case vkTagTalkTitle: {
            const bool has = Reader.ReadBool();
            // The string is in the stream only if the flag is true; reading it regardless would
            // run past the content of the block.
            QString title = has ? Reader.ReadString() : QString();
            CheckBlockEnd(Reader);
            HasBezeichnung = has;
            Bezeichnung = std::move(title);
            break;
        }
        case vkTagTalkSpan: {
            const platform::rtl::TDateTime from = Reader.ReadTimeStamp();
            const platform::rtl::TDateTime to = Reader.ReadTimeStamp();
            CheckBlockEnd(Reader);
            Von = from;
            Bis = to;
            HasVonBis = true;
            break;
        }
        // Tags not handled here are passed over, so a stream with additional blocks can still be
        // read.
        default:
            break;
        }
    }
}

// ---- TSyncFullTalkItem2017 -----------------------------------------------------------------

void TSyncFullTalkItem2017::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalkItem2017, Values);
}

TSyncFullTalkItem2017::TSyncFullTalkItem2017()
    : TSyncFullDataVK(varnok::InfoOf(vkTalkItem2017))
{
    Clear();
}

QString TSyncFullTalkItem2017::GetDisplayText() const
{
    return Nummer;
}

void TSyncFullTalkItem2017::Clear()
{
    TSyncFullDataVK::Clear();
    for (QString *s :
        { &Nummer, &Frist, &Besprochen, &Inhalt, &Stand, &BesprochenRtf, &InhaltRtf, &StandRtf })
        s->clear();
    Erledigt = false;
    HasBesprochenRtf = false;
    HasInhaltRtf = false;
    HasStandRtf = false;
}

void TSyncFullTalkItem2017::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    talk::RequireYearFrom(2017);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The head again takes columns 0 to 4, so Nummer is 5 and Erledigt is 10. This list does not
    // depend on the year version.
    const QString sql = context.FSelectHeadSorted
        + QStringLiteral("  Nummer, Frist, BesprochenMit,  Inhalt, Stand, Erledigt FROM ") + table
        + QStringLiteral(" WHERE [ID]=:p1");
    Clear();
    talk::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        Nummer = query.FieldAsString(5, QString());
        Frist = query.FieldAsString(6, QString());
        takeHostText(query.FieldAsString(7, QString()), Besprochen, BesprochenRtf, HasBesprochenRtf);
        takeHostText(query.FieldAsString(8, QString()), Inhalt, InhaltRtf, HasInhaltRtf);
        takeHostText(query.FieldAsString(9, QString()), Stand, StandRtf, HasStandRtf);
        Erledigt = query.FieldAsBool(10, false);
    });
}

void TSyncFullTalkItem2017::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    talk::RequireYearFrom(2017);
    // A point cannot be stored without its minutes: their row ID is needed here and becomes
    // ProtokollID below. The minutes therefore have to be loaded or saved before their points.
    const std::int64_t talkID = talk::Required(References, vkTalk2017, "TalkID");
    db::TDatabaseValues values;
    AddHostSortValue(context, values, talkID);
    values.AddDateTime(QStringLiteral("LastChange"), FMyEdit);
    values.Add(QStringLiteral("UniqueID"), GuIDToString(FGuID));
    values.Add(QStringLiteral("Nummer"), Nummer);
    values.Add(QStringLiteral("Frist"), Frist);
    // For these three long texts the rich copy goes to the host if there is one, else the working
    // text. Each has its own flag, so one may be rich while the others are plain.
    values.AddBlobText(
        QStringLiteral("BesprochenMit"), HasBesprochenRtf ? BesprochenRtf : Besprochen, false);
    values.AddBlobText(QStringLiteral("Inhalt"), HasInhaltRtf ? InhaltRtf : Inhalt, false);
    values.AddBlobText(QStringLiteral("Stand"), HasStandRtf ? StandRtf : Stand, false);
    values.Add(QStringLiteral("Erledigt"), Erledigt);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateHost(context, References, database, table, id);
    id = talk::PutHostRow(*database, table, exists, id, values, QStringLiteral("ProtokollID"),
        talkID, context.FAlwaysApplyParent);
    // An insert yields an ID that is new to the references and the record; after an update LocalID
    // is left as it is.
    if (!exists) {
        References.SetID(FDataInfo->TypeID(), id, false);
        LocalID = id;
    }
    FPcEdit = varnok::StampOf(FMyEdit);
    FWasSavedLocal = true;
}

void TSyncFullTalkItem2017::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(17);
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                       "[nummer], [frist], [besprochen], [inhalt], [erledigt], "
                                       "[stand] FROM ")
        + table + QStringLiteral(" WHERE [rowid]=?1");
    auto row = talk::DeviceRow(Context, sql, id);
    // Clearing first also removes the three rich copies and their flags, which the device select
    // does not deliver. Left in place, they would win over the new texts at a host save.
    Clear();
    OtherID = row->ColumnAsInt64(0);
    FGuID = TextToGuID(row->ColumnAsText(1));
    FMyEdit = row->ColumnAsStamp(2);
    FPcEdit = varnok::StampOf(row->ColumnAsStamp(3));
    FSort = row->ColumnAsInt64(4);
    Nummer = row->ColumnAsText(5);
    Frist = row->ColumnAsText(6);
    Besprochen = row->ColumnAsText(7);
    Inhalt = row->ColumnAsText(8);
    Erledigt = row->ColumnAsInt32(9) != 0;
    Stand = row->ColumnAsText(10);
    CheckEdit(*this, editMy);
}

void TSyncFullTalkItem2017::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(17);
    const std::int64_t talkID = talk::Required(References, vkTalk2017, "TalkID");
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, talkID);
    values.Add(QStringLiteral("nummer"), Nummer);
    values.Add(QStringLiteral("frist"), Frist);
    // The device columns take the working texts; the rich copies stay in the record and are not
    // stored here.
    values.Add(QStringLiteral("besprochen"), Besprochen);
    values.Add(QStringLiteral("inhalt"), Inhalt);
    values.Add(QStringLiteral("stand"), Stand);
    values.Add(QStringLiteral("erledigt"), Erledigt);
    id = talk::PutDeviceRow(Context, table, exists, id, values);
    if (!exists) {
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
    }
    FWasSavedOther = true;
}

void TSyncFullTalkItem2017::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullTalkItem2017 *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    Nummer = source->Nummer;
    Frist = source->Frist;
    Besprochen = source->Besprochen;
    Inhalt = source->Inhalt;
    Stand = source->Stand;
    BesprochenRtf = source->BesprochenRtf;
    InhaltRtf = source->InhaltRtf;
    StandRtf = source->StandRtf;
    // Flags and rich copies are taken over along with the texts. If only the texts were copied, a
    // stale flag would make the host save write the old rich text.
    HasBesprochenRtf = source->HasBesprochenRtf;
    HasInhaltRtf = source->HasInhaltRtf;
    HasStandRtf = source->HasStandRtf;
    Erledigt = source->Erledigt;
}

bool TSyncFullTalkItem2017::ContainsRtf() const
{
    // Looks at the working texts and not at the rich copies, so a true flag such as HasInhaltRtf
    // does not count by itself.
    return IsRtfText(Besprochen) || IsRtfText(Inhalt) || IsRtfText(Stand);
}

void TSyncFullTalkItem2017::ConvertRtfToPlain()
{
    toPlain(Besprochen);
    toPlain(Inhalt);
    toPlain(Stand);
}

void TSyncFullTalkItem2017::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagTalkMain);
    for (const QString *s : { &Nummer, &Frist, &Besprochen, &Inhalt, &Stand })
        Writer.WriteString(*s);
    Writer.WriteBool(Erledigt);
    // Tag 0 stands for "no rich copy" and is skipped in the loop. If only Inhalt is rich, the
    // stream holds the head, the main block, vkTagTalkRtf2 and the end mark.
    const std::pair<std::int32_t, const QString *> copies[]
        = { { HasBesprochenRtf ? vkTagTalkRtf1 : 0, &BesprochenRtf },
              { HasInhaltRtf ? vkTagTalkRtf2 : 0, &InhaltRtf },
              { HasStandRtf ? vkTagTalkRtf3 : 0, &StandRtf } };
    for (const auto &[tag, text] : copies) {
        if (tag == 0)
            continue;
        Writer.AddBlock(tag);
        Writer.WriteString(*text);
    }
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullTalkItem2017::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    // A rich copy without a block in the stream must not survive from earlier content, so all
    // three are emptied before reading.
    HasBesprochenRtf = false;
    HasInhaltRtf = false;
    HasStandRtf = false;
    BesprochenRtf.clear();
    InhaltRtf.clear();
    StandRtf.clear();
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        switch (tag) {
        case vkTagTalkMain: {
            QString texts[5];
            for (QString &s : texts)
                s = Reader.ReadString();
            // The flag follows the five texts, as Write puts it; reading in another order would
            // misread the block.
            const bool done = Reader.ReadBool();
            CheckBlockEnd(Reader);
            Nummer = std::move(texts[0]);
            Frist = std::move(texts[1]);
            Besprochen = std::move(texts[2]);
            Inhalt = std::move(texts[3]);
            Stand = std::move(texts[4]);
            Erledigt = done;
            break;
        }
        // Which text a tag means depends on the record type: vkTagTalkRtf1 is Besprochen here but
        // Abschluss in the minutes. The three blocks have the same layout, so they are read and
        // checked once and then assigned by tag.
        case vkTagTalkRtf1:
        case vkTagTalkRtf2:
        case vkTagTalkRtf3: {
            QString rtf = Reader.ReadString();
            CheckBlockEnd(Reader);
            if (tag == vkTagTalkRtf1) {
                BesprochenRtf = std::move(rtf);
                HasBesprochenRtf = true;
            } else if (tag == vkTagTalkRtf2) {
                InhaltRtf = std::move(rtf);
                HasInhaltRtf = true;
            } else {
                StandRtf = std::move(rtf);
                HasStandRtf = true;
            }
            break;
        }
        default:
            break;
        }
    }
}

} // namespace synchronisation
