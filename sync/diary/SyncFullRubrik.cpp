#include "sync/diary/SyncFullRubrik.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <typeinfo>

namespace synchronisation {

namespace {

std::int64_t referenceID(TSyncReferences &References, std::int32_t Type)
{
    std::int64_t id = 0;
    if (!References.GetID(Type, id, false))
        return 0;
    return id;
}

bool english()
{
    return GetLanguage() == SyncLanguageEnglish;
}

} // namespace

// ---- TSyncFullRubrik -----------------------------------------------------------------------

bool TSyncFullRubrik::hostGate(TSyncDataContextVK &Context, Gate Which)
{
    switch (Which) {
    case Gate::Host2019Ex:
        return Context.FHas2019Ex1;
    case Gate::Host2016:
        return TAppContext::MinYear(2016);
    default:
        return true;
    }
}

bool TSyncFullRubrik::appGate(TSyncOtherContext &Context, Gate Which)
{
    switch (Which) {
    case Gate::App11:
        return Context.MinVers(11, false);
    case Gate::App22:
        return Context.MinVers(22, false);
    default:
        return true;
    }
}

void TSyncFullRubrik::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const Layout lay = layout();
    QStringList columns;
    std::vector<const Column *> read;
    for (const Column &column : lay.host) {
        const Field &field = lay.fields[column.field];
        const bool present = hostGate(context, column.gate);
        if (field.known)
            *field.known = present;
        if (!present)
            continue;
        columns << QLatin1Char('[') + QLatin1String(column.name) + QLatin1Char(']');
        read.push_back(&column);
    }
    const QString sql = context.FSelectHeadSorted + QLatin1Char(' ')
        + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table
        + QStringLiteral(" WHERE [ID]=:p1");
    // Clear empties the known flags; the host's decide again below.
    std::vector<bool> known;
    for (const Field &field : lay.fields)
        known.push_back(field.known && *field.known);
    Clear();
    for (std::size_t i = 0; i < lay.fields.size(); ++i)
        if (lay.fields[i].known)
            *lay.fields[i].known = known[i];
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        context.SetHead(*query, *this, 0);
        int index = 5;
        for (const Column *column : read) {
            const Field &field = lay.fields[column->field];
            switch (field.kind) {
            case Kind::Text:
                *static_cast<QString *>(field.value) = query->FieldAsString(index, QString());
                break;
            case Kind::Date:
                *static_cast<TNullableDateTime *>(field.value)
                    = TNullableDateTime(query->FieldAsDateTime(index, 0));
                break;
            case Kind::Count: {
                auto *count = static_cast<TNullableInteger *>(field.value);
                const std::int32_t value = query->FieldAsInt32(index, 0);
                *count = value == 0 ? TNullableInteger() : TNullableInteger(value);
                break;
            }
            }
            ++index;
        }
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
}

void TSyncFullRubrik::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int64_t bookID = referenceID(References, vkBook);
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    const std::int64_t repoID = referenceID(References, vkRepo);
    if (repoID <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, repoID);
    const Layout lay = layout();
    for (const Column &column : lay.host) {
        const Field &field = lay.fields[column.field];
        if (!hostGate(context, column.gate) || (field.known && !*field.known))
            continue;
        const QString name = QLatin1String(column.name);
        switch (field.kind) {
        case Kind::Text:
            if (column.blob)
                values.AddBlobText(name, *static_cast<QString *>(field.value), false);
            else
                values.Add(name, *static_cast<QString *>(field.value));
            break;
        case Kind::Date: {
            const auto &date = *static_cast<TNullableDateTime *>(field.value);
            if (date.IsEmpty())
                values.AddNull(name);
            else
                values.AddDateTime(name, date.GetValue());
            break;
        }
        case Kind::Count: {
            const auto &count = *static_cast<TNullableInteger *>(field.value);
            if (count.IsEmpty())
                values.AddNull(name);
            else
                values.Add(name, static_cast<int>(count.GetValue()));
            break;
        }
        }
    }
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (LocateHost(context, References, database, table, id)) {
        if (context.FAlwaysApplyParent) {
            values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
            values.Add(QStringLiteral("BerichtID"), static_cast<long long>(repoID));
        }
        database->Update(table, values,
            database->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(id)) });
    } else {
        values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
        values.Add(QStringLiteral("BerichtID"), static_cast<long long>(repoID));
        id = database->Insert(table, values, true);
        References.SetID(FDataInfo->TypeID(), id, false);
        LocalID = id;
    }
    FPcEdit = TNullableDateTime(FMyEdit);
    FWasSavedLocal = true;
}

void TSyncFullRubrik::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const Layout lay = layout();
    QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort]");
    std::vector<const Column *> read;
    for (const Column &column : lay.app) {
        const Field &field = lay.fields[column.field];
        const bool present = appGate(Context, column.gate);
        if (!present) {
            // The app does not know the field: it is empty and unknown.
            if (field.known)
                *field.known = false;
            if (field.kind == Kind::Text)
                static_cast<QString *>(field.value)->clear();
            continue;
        }
        sql += QStringLiteral(", [") + QLatin1String(column.name) + QLatin1Char(']');
        read.push_back(&column);
    }
    sql += QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [rowid]=?1");
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, id);
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    OtherID = statement->ColumnAsInt64(0);
    FGuID = TextToGuID(statement->ColumnAsText(1));
    FMyEdit = statement->ColumnAsDateTime(2, 0);
    FPcEdit = TNullableDateTime(statement->ColumnAsDateTime(3, 0));
    FSort = statement->ColumnAsInt64(4);
    int index = 5;
    for (const Column *column : read) {
        const Field &field = lay.fields[column->field];
        if (field.known)
            *field.known = true;
        switch (field.kind) {
        case Kind::Text:
            *static_cast<QString *>(field.value) = statement->ColumnAsText(index);
            break;
        case Kind::Date:
            *static_cast<TNullableDateTime *>(field.value)
                = TNullableDateTime(statement->ColumnAsDateTime(index, 0));
            break;
        case Kind::Count:
            *static_cast<TNullableInteger *>(field.value) = statement->ColumnIsNull(index)
                ? TNullableInteger()
                : TNullableInteger(statement->ColumnAsInt32(index));
            break;
        }
        ++index;
    }
    CheckEdit(*this, editMy);
}

void TSyncFullRubrik::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t repoID = referenceID(References, vkRepo);
    if (repoID <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, repoID);
    const Layout lay = layout();
    for (const Column &column : lay.app) {
        const Field &field = lay.fields[column.field];
        if (!appGate(Context, column.gate) || (field.known && !*field.known))
            continue;
        const QString name = QLatin1String(column.name);
        switch (field.kind) {
        case Kind::Text:
            values.Add(name, *static_cast<QString *>(field.value));
            break;
        case Kind::Date:
            values.AddDateTime(name, static_cast<TNullableDateTime *>(field.value)->GetValue());
            break;
        case Kind::Count: {
            const auto &count = *static_cast<TNullableInteger *>(field.value);
            if (count.IsEmpty())
                values.AddNull(name);
            else
                values.Add(name, static_cast<int>(count.GetValue()));
            break;
        }
        }
    }
    if (exists) {
        Context.Update(values, table, id, true);
    } else {
        id = Context.Insert(values, table, true);
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
    }
    FWasSavedOther = true;
}

void TSyncFullRubrik::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullRubrik *>(Source);
    if (!source || typeid(*source) != typeid(*this))
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    const Layout mine = layout();
    const Layout theirs = source->layout();
    for (std::size_t i = 0; i < mine.fields.size(); ++i) {
        const Field &to = mine.fields[i];
        const Field &from = theirs.fields[i];
        // A field the source's side did not know stays as it is.
        if (from.known) {
            if (!*from.known)
                continue;
            *to.known = true;
        }
        switch (to.kind) {
        case Kind::Text:
            *static_cast<QString *>(to.value) = *static_cast<QString *>(from.value);
            break;
        case Kind::Date:
            *static_cast<TNullableDateTime *>(to.value)
                = *static_cast<TNullableDateTime *>(from.value);
            break;
        case Kind::Count:
            *static_cast<TNullableInteger *>(to.value)
                = *static_cast<TNullableInteger *>(from.value);
            break;
        }
    }
}

void TSyncFullRubrik::Clear()
{
    TSyncFullDataVK::Clear();
    for (const Field &field : layout().fields) {
        if (field.known)
            *field.known = false;
        switch (field.kind) {
        case Kind::Text:
            static_cast<QString *>(field.value)->clear();
            break;
        case Kind::Date:
            static_cast<TNullableDateTime *>(field.value)->Clear();
            break;
        case Kind::Count:
            static_cast<TNullableInteger *>(field.value)->Clear();
            break;
        }
    }
}

void TSyncFullRubrik::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &Stream)
{
    const TStreamSource source(Stream);
    FGuID = TextToGuID(StreamReadString(source));
    FSort = StreamReadInt32(source);
    FMyEdit = StreamReadDateTime(source);
    FPcEdit = StreamReadNullableDateTime(source);
    const Layout lay = layout();
    for (int index : lay.block) {
        const Field &field = lay.fields[index];
        switch (field.kind) {
        case Kind::Text:
            *static_cast<QString *>(field.value) = StreamReadString(source);
            break;
        case Kind::Date:
            *static_cast<TNullableDateTime *>(field.value) = StreamReadNullableDateTime(source);
            break;
        case Kind::Count:
            *static_cast<TNullableInteger *>(field.value) = StreamReadNullableInteger(source);
            break;
        }
    }
    if (writesGewerk()) {
        HasGewerk = false;
        Gewerk.clear();
    }
}

void TSyncFullRubrik::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, writesGewerk());
    const Layout lay = layout();
    Writer.AddBlock(vkTagRubrik);
    for (int index : lay.block) {
        const Field &field = lay.fields[index];
        switch (field.kind) {
        case Kind::Text:
            Writer.WriteString(*static_cast<QString *>(field.value));
            break;
        case Kind::Date:
            Writer.WriteNullableDateTime(*static_cast<TNullableDateTime *>(field.value));
            break;
        case Kind::Count:
            Writer.WriteNullableInt32(*static_cast<TNullableInteger *>(field.value));
            break;
        }
    }
    if (!lay.stamps.empty()) {
        Writer.AddBlock(vkTagRubrikStamps);
        for (int index : lay.stamps)
            Writer.WriteNullableTimeStamp(*static_cast<TNullableDateTime *>(lay.fields[index].value));
    }
    writeExtra(Writer);
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullRubrik::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    if (writesGewerk())
        HasGewerk = false;
    const Layout lay = layout();
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagRubrik) {
            // Values are read whole before any field changes.
            const std::size_t size = lay.fields.size();
            std::vector<QString> texts(size);
            std::vector<TNullableDateTime> dates(size);
            std::vector<TNullableInteger> counts(size);
            for (int index : lay.block) {
                switch (lay.fields[index].kind) {
                case Kind::Text:
                    texts[index] = Reader.ReadString();
                    break;
                case Kind::Date:
                    dates[index] = Reader.ReadNullableDateTime();
                    break;
                case Kind::Count:
                    counts[index] = Reader.ReadNullableInt32();
                    break;
                }
            }
            CheckBlockEnd(Reader);
            for (int index : lay.block) {
                const Field &field = lay.fields[index];
                switch (field.kind) {
                case Kind::Text:
                    *static_cast<QString *>(field.value) = texts[index];
                    break;
                case Kind::Date:
                    *static_cast<TNullableDateTime *>(field.value) = dates[index];
                    break;
                case Kind::Count:
                    *static_cast<TNullableInteger *>(field.value) = counts[index];
                    break;
                }
            }
        } else if (tag == vkTagRubrikStamps && !lay.stamps.empty()) {
            std::vector<TNullableDateTime> stamps(lay.stamps.size());
            for (std::size_t i = 0; i < lay.stamps.size(); ++i)
                stamps[i] = Reader.ReadNullableTimeStamp();
            CheckBlockEnd(Reader);
            for (std::size_t i = 0; i < lay.stamps.size(); ++i)
                *static_cast<TNullableDateTime *>(lay.fields[lay.stamps[i]].value) = stamps[i];
        } else {
            readExtra(Reader);
        }
    }
}

// ---- TSyncFullWitterung --------------------------------------------------------------------

void TSyncFullWitterung::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkWitterung, Values);
}

TSyncFullWitterung::TSyncFullWitterung()
    : TSyncFullWitterung(DataInfoOf<TSyncFullWitterung>())
{
}

TSyncFullWitterung::TSyncFullWitterung(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

TSyncFullRubrik::Layout TSyncFullWitterung::layout()
{
    return { { { Kind::Date, &Zeit }, { Kind::Text, &Wolken }, { Kind::Text, &Regen },
                 { Kind::Text, &Wind }, { Kind::Text, &Temperatur }, { Kind::Text, &Luftfeuchte } },
        { { "Uhrzeit", 0 }, { "Bewoelkung", 1 }, { "Niederschlag", 2 }, { "Wind", 3 },
            { "Temperatur", 4 }, { "Luftfeuchtigkeit", 5 } },
        { { "zeit", 0 }, { "wolken", 1 }, { "regen", 2 }, { "wind", 3 }, { "temperatur", 4 },
            { "luftfeuchte", 5 } },
        { 0, 1, 2, 3, 4, 5 }, { 0 } };
}

QString TSyncFullWitterung::GetDisplayText() const
{
    if (Zeit.IsEmpty())
        return english() ? QStringLiteral("<no time set>") : QStringLiteral("<Keine Zeitangabe>");
    return platform::rtl::FormatDateTime(QStringLiteral("hh:nn"), Zeit.GetValue(), SyncFormatSettings());
}

// ---- TSyncFullAnwesend ---------------------------------------------------------------------

void TSyncFullAnwesend::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkAnwesend, Values);
}

TSyncFullAnwesend::TSyncFullAnwesend()
    : TSyncFullAnwesend(DataInfoOf<TSyncFullAnwesend>())
{
}

TSyncFullAnwesend::TSyncFullAnwesend(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

TSyncFullRubrik::Layout TSyncFullAnwesend::layout()
{
    // Fields: 0 Firma, 1 Anzahl1, 2 Person1, 3 Anzahl2, 4 Person2, 5 Anzahl3, 6 Person3,
    // 7 Taetigkeit, 8 Sonstiges.
    return { { { Kind::Text, &Firma }, { Kind::Count, &Anzahl1 }, { Kind::Text, &Person1 },
                 { Kind::Count, &Anzahl2 }, { Kind::Text, &Person2 }, { Kind::Count, &Anzahl3 },
                 { Kind::Text, &Person3 }, { Kind::Text, &Taetigkeit },
                 { Kind::Text, &Sonstiges } },
        { { "Firma", 0 }, { "P1_Nr", 1 }, { "Personen1", 2 }, { "P2_Nr", 3 }, { "Personen2", 4 },
            { "P3_Nr", 5 }, { "Personen3", 6 }, { "Taetigkeit", 7 },
            { "Sonstiges", 8, Gate::Always, true } },
        { { "firma", 0 }, { "anzahl1", 1 }, { "person1", 2 }, { "anzahl2", 3 }, { "person2", 4 },
            { "anzahl3", 5 }, { "person3", 6 }, { "taetigkeit", 7 }, { "sonstiges", 8 } },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, {} };
}

QString TSyncFullAnwesend::GetDisplayText() const
{
    return Firma;
}

// ---- TSyncFullAbnahme ----------------------------------------------------------------------

void TSyncFullAbnahme::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkAbnahme, Values);
}

TSyncFullAbnahme::TSyncFullAbnahme()
    : TSyncFullAbnahme(DataInfoOf<TSyncFullAbnahme>())
{
}

TSyncFullAbnahme::TSyncFullAbnahme(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

TSyncFullRubrik::Layout TSyncFullAbnahme::layout()
{
    // Fields: 0 Firma, 1 Leistung, 2 AbgenommenVon, 3 AbgenommenAm, 4 Bemerkungen, 5 the trade.
    return { { { Kind::Text, &Firma }, { Kind::Text, &Leistung }, { Kind::Text, &AbgenommenVon },
                 { Kind::Date, &AbgenommenAm }, { Kind::Text, &Bemerkungen },
                 { Kind::Text, &Gewerk, &HasGewerk } },
        { { "Leistung", 1 }, { "Firma", 0 }, { "AbgenommenVon", 2 }, { "Abnahmedatum", 3 },
            { "Bemerkungen", 4 }, { "Gewerk", 5, Gate::Host2019Ex } },
        { { "gewerk", 5, Gate::App22 }, { "firma", 0 }, { "leistung", 1 },
            { "abgenommenvon", 2 }, { "abgenommenam", 3 }, { "bemerkungen", 4 } },
        { 0, 1, 2, 3, 4 }, { 3 } };
}

QString TSyncFullAbnahme::GetDisplayText() const
{
    return Leistung;
}

// ---- TSyncFullPlan -------------------------------------------------------------------------

void TSyncFullPlan::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkPlan, Values);
}

TSyncFullPlan::TSyncFullPlan()
    : TSyncFullPlan(DataInfoOf<TSyncFullPlan>())
{
}

TSyncFullPlan::TSyncFullPlan(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

TSyncFullRubrik::Layout TSyncFullPlan::layout()
{
    // Fields: 0 Name, 1 Nummer, 2 Index, 3 Stand, 4 Bauteil_Lage, 5 EingangAm, 6 EingangBei,
    // 7 Bemerkungen, 8 Ersteller (its own block).
    return { { { Kind::Text, &Name }, { Kind::Text, &Nummer }, { Kind::Text, &Index },
                 { Kind::Date, &Stand }, { Kind::Text, &Bauteil_Lage },
                 { Kind::Date, &EingangAm }, { Kind::Text, &EingangBei },
                 { Kind::Text, &Bemerkungen }, { Kind::Text, &Ersteller, &HasErsteller } },
        { { "Bezeichnung", 0 }, { "PlanNr", 1 }, { "Index", 2 }, { "Planstand", 3 },
            { "Datum", 5 }, { "Bauteil_Lage", 4 }, { "EingegangenBei", 6 }, { "Bemerkungen", 7 },
            { "Ersteller", 8, Gate::Host2016 } },
        { { "name", 0 }, { "nummer", 1 }, { "index", 2 }, { "stand", 3 }, { "lage", 4 },
            { "eingang", 5 }, { "bei", 6 }, { "bemerkungen", 7 },
            { "ersteller", 8, Gate::App11 } },
        { 0, 1, 2, 3, 4, 5, 6, 7 }, {} };
}

void TSyncFullPlan::writeExtra(TSyncBinaryWriter &Writer)
{
    if (!HasErsteller)
        return;
    Writer.AddBlock(vkTagRubrikStamps);
    Writer.WriteString(Ersteller);
}

bool TSyncFullPlan::readExtra(TSyncBinaryReader &Reader)
{
    if (Reader.BlockTag() != vkTagRubrikStamps)
        return false;
    QString author = Reader.ReadString();
    CheckBlockEnd(Reader);
    Ersteller = std::move(author);
    HasErsteller = true;
    return true;
}

QString TSyncFullPlan::GetDisplayText() const
{
    return Name;
}

// ---- TSyncFullGrossgeraet ------------------------------------------------------------------

void TSyncFullGrossgeraet::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkGrossgeraet, Values);
}

TSyncFullGrossgeraet::TSyncFullGrossgeraet()
    : TSyncFullGrossgeraet(DataInfoOf<TSyncFullGrossgeraet>())
{
}

TSyncFullGrossgeraet::TSyncFullGrossgeraet(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

TSyncFullRubrik::Layout TSyncFullGrossgeraet::layout()
{
    // Fields: 0 Einsatz, 1 Abgang, 2 Zugang, 3 Ausfalldauer, 4 Ausfallursache.
    return { { { Kind::Text, &Einsatz }, { Kind::Date, &Abgang }, { Kind::Date, &Zugang },
                 { Kind::Date, &Ausfalldauer }, { Kind::Text, &Ausfallursache } },
        { { "Zugang", 2 }, { "Abgang", 1 }, { "Einsatz", 0 }, { "Ausfalldauer", 3 },
            { "Ausfallursache", 4 } },
        { { "einsatz", 0 }, { "abgang", 1 }, { "zugang", 2 }, { "ausfall", 3 },
            { "ursache", 4 } },
        { 0, 1, 2, 3, 4 }, { 1, 2, 3 } };
}

QString TSyncFullGrossgeraet::GetDisplayText() const
{
    return Einsatz;
}

} // namespace synchronisation
