/*
 * Describes, for each comparable record type, the lines of the compare view as a table of fields,
 * and moves values between records and view through it. BuildCompareLines looks the table up by
 * type ID and makes the lines; FillCompareLines then reads both records through the fields'
 * getters. For a save, TakeValues collects the values of the lines and ReadCompareLines writes
 * them into a record through the setters. Nothing but the position ties these together: line i,
 * field i and value i belong to each other, so the order of a table is part of its meaning.
 * FBuiltType remembers which table the view holds, and the later steps depend on it.
 */
#include "sync/ui/RecordCompareLines.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncFullSingleText.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncFullTalkPers.h"
#include "sync/texts/SyncLanguage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace synchronisation {

namespace {

using platform::rtl::FromQDateTime;
using platform::rtl::ToQDateTime;

// A field of a record type and its line.
struct TField
{
    // Kept as a key and not as text, because the tables are built once while the language can
    // change; the text is looked up when the lines are built or captioned again.
    TSyncTextKey Caption;
    TCompareType Kind;
    bool Indented = false;
    int Height = 0;
    // Only locks the line in the view. What keeps a value from being written back is an empty Set,
    // so readOnly() changes both.
    bool ReadOnly = false;
    // Gives an invalid QVariant when the record is of another class or, for dates and pictures,
    // when there is nothing to show.
    std::function<QVariant(const TSyncFullData &)> Get;
    // Empty: the line is not written back.
    std::function<void(TSyncFullData &, const QVariant &)> Set;
};

// The pointer form of dynamic_cast gives null for a record of another class instead of throwing,
// so a getter answers with an empty value.
template <class R> const R *as(const TSyncFullData &Data)
{
    return dynamic_cast<const R *>(&Data);
}

// The overload for writing: a record that is not an R gives null here too, and the setter then
// leaves it untouched.
template <class R> R *as(TSyncFullData &Data)
{
    return dynamic_cast<R *>(&Data);
}

// Both lambdas hold the member pointer and no record, so one table entry serves the local, the
// other and the merged record alike. R is the class the member pointer names, which may be a base
// class of the record.
template <class R>
TField textLike(
    TSyncTextKey Caption, TCompareType Kind, QString R::*Member, bool Indented, int Height)
{
    return { Caption, Kind, Indented, Height, false,
        [Member](const TSyncFullData &D) {
            const R *r = as<R>(D);
            return r ? QVariant(r->*Member) : QVariant();
        },
        [Member](TSyncFullData &D, const QVariant &V) {
            // An invalid value turns into an empty string, so a line without a value clears the
            // member and does not keep the old text.
            if (R *r = as<R>(D))
                r->*Member = V.toString();
        } };
}

template <class R> TField text(TSyncTextKey Caption, QString R::*Member, bool Indented = false)
{
    return textLike(Caption, compText, Member, Indented, 0);
}

template <class R> TField memo(TSyncTextKey Caption, QString R::*Member, int Height = 0)
{
    return textLike(Caption, compMemo, Member, false, Height);
}

template <class R> TField rich(TSyncTextKey Caption, QString R::*Member)
{
    return textLike(Caption, compRich, Member, false, 0);
}

// A date line shows the day; a time line keeps the day the value carries, so reading back
// changes only the time.
TNullableDateTime fromLine(const QVariant &Value)
{
    // Must come before the switch: an invalid value would otherwise reach the default branch and
    // be converted as a date instead of ending as an empty field.
    if (Value.isNull() || !Value.isValid())
        return TNullableDateTime::Empty();
    // The type of the value decides how much of a stamp there is. A QDateTime, which the getter in
    // dateLike hands out, takes the default branch and keeps both day and time.
    switch (Value.typeId()) {
    case QMetaType::QTime:
        // A bare time has no day, so the result is just the fraction of a day: 06:00 is 21,600,000
        // ms, divided by 86,400,000 gives 0.25.
        return TNullableDateTime(Value.toTime().msecsSinceStartOfDay() / 86400000.0);
    case QMetaType::QDate:
        // A bare date becomes midnight at the start of that day; no time of day is carried along.
        return TNullableDateTime(FromQDateTime(Value.toDate().startOfDay()));
    default:
        return TNullableDateTime(FromQDateTime(Value.toDateTime()));
    }
}

// Date and time lines share the getter and setter and differ only in Kind. Both get the full
// stamp, which is how a time line comes to know its day.
template <class R>
TField dateLike(TSyncTextKey Caption, TCompareType Kind, TNullableDateTime R::*Member)
{
    return { Caption, Kind, false, 0, false,
        [Member](const TSyncFullData &D) {
            const R *r = as<R>(D);
            // An empty stamp must not reach ToQDateTime, or the line would show a date for a field
            // that has none. The invalid value given instead comes back through fromLine as Empty.
            if (!r || (r->*Member).IsEmpty())
                return QVariant();
            return QVariant(ToQDateTime((r->*Member).GetValue()));
        },
        [Member](TSyncFullData &D, const QVariant &V) {
            if (R *r = as<R>(D))
                r->*Member = fromLine(V);
        } };
}

template <class R> TField date(TSyncTextKey Caption, TNullableDateTime R::*Member)
{
    return dateLike(Caption, compDate, Member);
}

template <class R> TField time(TSyncTextKey Caption, TNullableDateTime R::*Member)
{
    return dateLike(Caption, compTime, Member);
}

// Both directions go through TNullableInteger, by ToVariant and by its constructor from a
// QVariant, so how an empty count looks in the view and comes back is settled there.
template <class R> TField num(TSyncTextKey Caption, TNullableInteger R::*Member)
{
    return { Caption, compNum, false, 0, false,
        [Member](const TSyncFullData &D) {
            const R *r = as<R>(D);
            return r ? (r->*Member).ToVariant() : QVariant();
        },
        [Member](TSyncFullData &D, const QVariant &V) {
            if (R *r = as<R>(D))
                r->*Member = TNullableInteger(V);
        } };
}

// Takes a finished field by value and locks it. Without Set, ReadCompareLines passes over the
// line, and the record keeps the value it already holds.
TField readOnly(TField Field)
{
    Field.ReadOnly = true;
    Field.Set = {};
    return Field;
}

// Pictures larger than this are decoded reduced: the line never shows more.
constexpr int PictureMaxSide = 2048;
// Checked against the size the picture announces, before any pixel is decoded: 10,000 x 10,000
// still passes, 12,000 x 9,000 makes 108,000,000 and is refused.
constexpr qint64 PictureMaxPixels = 100'000'000;

// The picture of the record's file content, decoded within bounds; a null image when there is
// none or it cannot be read.
QImage pictureOf(const TSyncFullData &Data)
{
    platform::rtl::TStream *stream = Data.FileContent();
    // The whole content is copied into memory below, so its size is bounded first; exactly 512 MiB
    // is still accepted.
    if (!stream || stream->Size() <= 0 || stream->Size() > 512 * 1024 * 1024)
        return QImage();
    QByteArray bytes(qsizetype(stream->Size()), Qt::Uninitialized);
    // The stream stays with the record, so its position is remembered and put back after the read;
    // showing the picture does not move it.
    const std::int64_t position = stream->Position();
    stream->Seek(0, platform::rtl::TSeekOrigin::soBeginning);
    const std::int64_t read = stream->Read(bytes.data(), bytes.size());
    stream->Seek(position, platform::rtl::TSeekOrigin::soBeginning);
    // The array was allocated uninitialised, so it is cut to the bytes really read. A negative
    // result counts as 0 and leaves an empty array, which ends as a null image at the size check.
    bytes.truncate(qsizetype(std::max<std::int64_t>(read, 0)));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Turns the picture as its orientation data says. This happens after the scaling, so a 4000 x
    // 3000 photo stored lying on its side is reduced to 2048 x 1536 and comes out as 1536 x 2048.
    reader.setAutoTransform(true);
    // Asks for the size without decoding the picture. Content whose size the reader cannot tell
    // gives an invalid size and is treated as no picture.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > PictureMaxPixels)
        return QImage();
    // Has to be set before read(), so that the full-size image need not be returned first: 8000 x
    // 6000 comes out as 2048 x 1536. Smaller pictures are not enlarged.
    if (size.width() > PictureMaxSide || size.height() > PictureMaxSide)
        reader.setScaledSize(size.scaled(PictureMaxSide, PictureMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}

// Set is empty, so reading the lines back leaves the file content of the record alone.
TField picture()
{
    return { sFieldUnnamed, compPic, false, 0, false,
        [](const TSyncFullData &D) {
            // Decodes anew at each call, so filling the lines costs one decode for each side that
            // has a picture.
            const QImage image = pictureOf(D);
            return image.isNull() ? QVariant() : QVariant(image);
        },
        {} };
}

using TFields = std::vector<TField>;

// The lines of a contact: company, name and address, with the trade first and the first name
// after the name where the type shows them.
TFields contactFields(bool Trade, bool FirstName)
{
    using K = TSyncFullDataAndKontakt;
    // The flags change the number of lines as well as their order: 11 with both, 10 with the first
    // name only, 9 with neither. Types with different flags therefore need tables of their own.
    TFields fields;
    if (Trade)
        fields.push_back(text(sFieldTrade, &K::Kontakt_Branche));
    fields.push_back(text(sFieldCompany, &K::Kontakt_Firma));
    fields.push_back(text(sFieldName, &K::Kontakt_Name));
    if (FirstName)
        fields.push_back(text(sFieldFirstName, &K::Kontakt_VorName));
    // The elements of a braced list are const, so the loop takes a copy of each and moves that
    // copy into the vector.
    for (TField field : { text(sFieldZip, &K::Kontakt_Plz), text(sFieldCity, &K::Kontakt_Ort),
             text(sFieldStreet, &K::Kontakt_Str), text(sFieldMail, &K::Kontakt_Mail),
             text(sFieldPhone, &K::Kontakt_Tel), text(sFieldMobile, &K::Kontakt_Cel),
             text(sFieldFax, &K::Kontakt_Fax) })
        fields.push_back(std::move(field));
    return fields;
}

// Fields is not owned: it points to one of the static tables in typeLines(), which stay in place
// until the program ends.
struct TTypeLines
{
    TSyncTextKey Caption;
    const TFields *Fields;
};

// Type ID -> caption and lines; types of one row of the table share their lines.
const std::map<std::int32_t, TTypeLines> &typeLines()
{
    using K = TSyncFullDataAndKontakt;
    // The tables are static locals, built at the first call; the language makes that safe when
    // threads arrive together, which matters because lines are built on the main thread and read
    // back in a worker. They must stand before the map that takes their addresses, and they are
    // const from then on.
    static const TFields book = { memo(sFieldContent, &TSyncFullBookText::Value) };
    static const TFields contact = contactFields(true, true);
    static const TFields creator = { date(sFieldDate, &TSyncFullRepoTime::Datum),
        time(sFieldTimeFrom, &TSyncFullRepoTime::Von),
        time(sFieldTimeTill, &TSyncFullRepoTime::Bis),
        text(sFieldWriter, &TSyncFullRepoTime::Ersteller) };
    static const TFields reportPerson = contactFields(false, false);
    // The description is the one line here with a height of its own; all others pass 0.
    static const TFields pictures = { text(sFieldName, &TSyncFullBild::Name),
        memo(sFieldDescription, &TSyncFullBild::Text, 150), picture() };
    static const TFields weather = { time(sFieldTime, &TSyncFullWitterung::Zeit),
        text(sFieldCloudiness, &TSyncFullWitterung::Wolken),
        text(sFieldRainfall, &TSyncFullWitterung::Regen),
        text(sFieldWind, &TSyncFullWitterung::Wind),
        text(sFieldTemperature, &TSyncFullWitterung::Temperatur),
        text(sFieldHumidity, &TSyncFullWitterung::Luftfeuchte) };
    // Mixes members of the contact class with one of the type's own class. That works because each
    // field casts the record for itself, to the class its member belongs to.
    static const TFields inspection
        = { text(sFieldPerson, &K::Kontakt_Name), text(sFieldCompany, &K::Kontakt_Firma, true),
              text(sFieldZip, &K::Kontakt_Plz, true), text(sFieldCity, &K::Kontakt_Ort, true),
              text(sFieldStreet, &K::Kontakt_Str, true), text(sFieldMail, &K::Kontakt_Mail, true),
              text(sFieldPhone, &K::Kontakt_Tel, true), text(sFieldMobile, &K::Kontakt_Cel, true),
              text(sFieldFax, &K::Kontakt_Fax, true), text(sFieldAs, &TSyncFullBegehung::Als) };
    static const TFields attendees = { text(sFieldCompany, &TSyncFullAnwesend::Firma),
        num(sFieldCount1, &TSyncFullAnwesend::Anzahl1),
        text(sFieldPerson1, &TSyncFullAnwesend::Person1),
        num(sFieldCount2, &TSyncFullAnwesend::Anzahl2),
        text(sFieldPerson2, &TSyncFullAnwesend::Person2),
        num(sFieldCount3, &TSyncFullAnwesend::Anzahl3),
        text(sFieldPerson3, &TSyncFullAnwesend::Person3),
        text(sFieldActivity, &TSyncFullAnwesend::Taetigkeit),
        memo(sFieldMiscellaneous, &TSyncFullAnwesend::Sonstiges) };
    static const TFields output = { time(sFieldFrom, &TSyncFullLeistung::Von),
        time(sFieldTo, &TSyncFullLeistung::Bis),
        text(sFieldMeasure, &TSyncFullLeistung::Baumassnahme),
        text(sFieldContactPerson, &K::Kontakt_Name), text(sFieldCompany, &K::Kontakt_Firma, true),
        text(sFieldMail, &K::Kontakt_Mail, true), text(sFieldPhone, &K::Kontakt_Tel, true),
        text(sFieldFax, &K::Kontakt_Fax, true) };
    static const TFields progress = { rich(sFieldContent, &TSyncFullBautenstand::Value) };
    static const TFields approvals = { text(sFieldAchievement, &TSyncFullAbnahme::Leistung),
        text(sFieldCompany, &TSyncFullAbnahme::Firma),
        text(sFieldApprovedBy, &TSyncFullAbnahme::AbgenommenVon),
        date(sFieldApprovalDate, &TSyncFullAbnahme::AbgenommenAm),
        text(sFieldComment, &TSyncFullAbnahme::Bemerkungen) };
    static const TFields deviations = { text(sFieldKind, &TSyncFullAbweichung::Art),
        text(sFieldActivity, &TSyncFullAbweichung::Taetigkeit),
        text(sFieldCause, &TSyncFullAbweichung::Ursache),
        text(sFieldContactPerson, &K::Kontakt_Name), text(sFieldCompany, &K::Kontakt_Firma, true),
        text(sFieldMail, &K::Kontakt_Mail, true), text(sFieldPhone, &K::Kontakt_Tel, true),
        text(sFieldFax, &K::Kontakt_Fax, true), text(sFieldMobile, &K::Kontakt_Cel, true) };
    // Here the company leads and the contact person is indented below it, the other way round from
    // the output and deviation lines.
    static const TFields defects = { text(sFieldNumber, &TSyncFullMangel::Nummer),
        text(sFieldDefect, &TSyncFullMangel::Mangel), text(sFieldCompany, &K::Kontakt_Firma),
        text(sFieldContactPerson, &K::Kontakt_Name, true), text(sFieldMail, &K::Kontakt_Mail, true),
        text(sFieldPhone, &K::Kontakt_Tel, true), text(sFieldFax, &K::Kontakt_Fax, true),
        date(sFieldDeadline, &TSyncFullMangel::Frist), text(sFieldFixed, &TSyncFullMangel::Behoben),
        date(sFieldCheckedOn, &TSyncFullMangel::KontrolleAm),
        text(sFieldCheckedBy, &TSyncFullMangel::KontrolleVon),
        text(sFieldComment, &TSyncFullMangel::Bemerkung) };
    static const TFields instructions = { text(sFieldInstruction, &TSyncFullWeisung::Weisung),
        date(sFieldAppointment, &TSyncFullWeisung::Datum),
        time(sFieldTime, &TSyncFullWeisung::Zeit),
        date(sFieldCheckedOn, &TSyncFullWeisung::KontrolleAm),
        text(sFieldCheckedBy, &TSyncFullWeisung::KontrolleVon),
        text(sFieldCheck, &TSyncFullWeisung::Kontrolle),
        text(sFieldContactPerson, &K::Kontakt_Name),
        text(sFieldRemarks, &TSyncFullWeisung::Bemerkung) };
    static const TFields plans = { text(sFieldTitle, &TSyncFullPlan::Name),
        text(sFieldPlanNumber, &TSyncFullPlan::Nummer), text(sFieldIndex, &TSyncFullPlan::Index),
        date(sFieldPlanState, &TSyncFullPlan::Stand), text(sFieldAuthor, &TSyncFullPlan::Ersteller),
        date(sFieldReceiptDate, &TSyncFullPlan::EingangAm),
        text(sFieldReceivedBy, &TSyncFullPlan::EingangBei),
        text(sFieldComponent, &TSyncFullPlan::Bauteil_Lage),
        text(sFieldRemarks, &TSyncFullPlan::Bemerkungen) };
    static const TFields materials = { text(sFieldMaterial, &TSyncFullBaustoff::Name),
        text(sFieldQuantity, &TSyncFullBaustoff::Menge),
        text(sFieldUnit, &TSyncFullBaustoff::Einheit),
        text(sFieldSupplier, &TSyncFullBaustoff::Lieferant),
        text(sFieldDeliveryNote, &TSyncFullBaustoff::Lieferschein),
        text(sFieldSamples, &TSyncFullBaustoff::Probekoerper),
        text(sFieldPlace, &TSyncFullBaustoff::Einbauort),
        text(sFieldInstalledBy, &K::Kontakt_Firma),
        text(sFieldContactPerson, &K::Kontakt_Name, true),
        text(sFieldMiscellaneous, &TSyncFullBaustoff::Sonstiges) };
    static const TFields equipment = { time(sFieldArrival, &TSyncFullGrossgeraet::Zugang),
        time(sFieldDeparture, &TSyncFullGrossgeraet::Abgang),
        text(sFieldUse, &TSyncFullGrossgeraet::Einsatz),
        time(sFieldDowntime, &TSyncFullGrossgeraet::Ausfalldauer),
        text(sFieldCause, &TSyncFullGrossgeraet::Ausfallursache) };
    static const TFields other = { rich(sFieldContent, &TSyncFullSonstige::Value) };
    // The number is shown for comparison only; a save does not take it from the line.
    static const TFields minutes = { readOnly(text(sFieldNumber, &TSyncFullTalk2017::Nummer)),
        date(sFieldDate, &TSyncFullTalk2017::Datum), text(sFieldCity, &TSyncFullTalk2017::Ort),
        text(sFieldMinuteTaker, &TSyncFullTalk2017::Ersteller),
        memo(sTypeConstructionProject, &TSyncFullTalk2017::Vorhaben) };
    static const TFields attendee = contactFields(false, true);
    static const TFields mailList = { text(sFieldName, &K::Kontakt_Name),
        text(sFieldFirstName, &K::Kontakt_VorName), text(sFieldMail, &K::Kontakt_Mail) };

    // Several IDs can point to one table: a change to the pictures lines reaches 10108, 10203,
    // 10212 and 10313 at once. An ID that is not listed cannot be compared.
    static const std::map<std::int32_t, TTypeLines> types = {
        { 10003, { sTypeConstructionProject, &book } },
        { 10098, { sGroupContacts, &contact } },
        { 10101, { sTypeCreatorPeriod, &creator } },
        { 10102, { sTypeClient, &reportPerson } },
        { 10103, { sTypeSiteManager, &reportPerson } },
        { 10104, { sTypeCoordinator, &reportPerson } },
        { 10108, { sGroupPictures, &pictures } },
        { 10203, { sGroupPictures, &pictures } },
        { 10212, { sGroupPictures, &pictures } },
        { 10313, { sGroupPictures, &pictures } },
        { 10111, { sTypeWeather, &weather } },
        { 10112, { sTypeInspection, &inspection } },
        { 10113, { sTypeAttendees, &attendees } },
        { 10114, { sTypeDailyOutput, &output } },
        { 10115, { sTypeProgress, &progress } },
        { 10116, { sTypeApprovals, &approvals } },
        { 10117, { sTypeDeviations, &deviations } },
        { 10118, { sTypeDefects, &defects } },
        { 10119, { sTypeInstructions, &instructions } },
        { 10120, { sTypePlans, &plans } },
        { 10121, { sTypeMaterials, &materials } },
        { 10122, { sTypeEquipment, &equipment } },
        { 10123, { sTypeMiscellaneous, &other } },
        { 10210, { sGroupMinutes, &minutes } },
        { 10213, { sTypeAttendeesClient, &attendee } },
        { 10214, { sTypeAttendeesManagement, &attendee } },
        { 10215, { sTypeAttendeesFirms, &attendee } },
        { 10216, { sTypeAttendeesMore, &attendee } },
        { 10217, { sTypeMailList, &mailList } },
    };
    return types;
}

// Null stands for a type without lines. Other results point into the static map, which is not
// changed after it is built, so callers may keep them.
const TTypeLines *linesOf(std::int32_t TypeID)
{
    const auto &types = typeLines();
    const auto found = types.find(TypeID);
    return found == types.end() ? nullptr : &found->second;
}

} // namespace

TRecordCompareLines::TRecordCompareLines(TCompareView *View)
    : FView(View)
{
}

// Uses the same lookup as BuildCompareLines, so it is true for just those types whose lines can be
// built, and it does not touch the view.
bool TRecordCompareLines::IsComparable(std::int32_t TypeID)
{
    return linesOf(TypeID) != nullptr;
}

// For an unknown type it returns false and leaves the lines, the built type and the caption of the
// previous compare as they were.
bool TRecordCompareLines::BuildCompareLines(std::int32_t TypeID)
{
    const TTypeLines *lines = linesOf(TypeID);
    // Cleared before the early return, so the flag tells about the latest call and not about an
    // earlier rebuild.
    FRebuilt = false;
    if (!lines)
        return false;
    FTypeCaption = lines->Caption;
    // The count is checked too, in case the view no longer holds the lines made for this type.
    // Going from 10102 to 10103 rebuilds although both share a table, because the type ID differs.
    if (TypeID == FBuiltType && FView->LineCount() == int(lines->Fields->size())) {
        // The same lines, captioned in the language of now.
        for (int i = 0; i < FView->LineCount(); ++i)
            FView->GetLine(i)->SetCaption(SyncText((*lines->Fields)[size_t(i)].Caption));
        return true;
    }
    // Old lines have to go first: the new ones must start at index 0 to match the positions in the
    // table.
    FView->ClearLines();
    FBuiltType = TypeID;
    FRebuilt = true;
    for (const TField &field : *lines->Fields) {
        TCompareLine *line
            = FView->AddLine(SyncText(field.Caption), field.Kind, field.Indented, field.Height);
        if (field.ReadOnly)
            line->SetReadOnly(true);
    }
    return true;
}

// A built type of 0 counts as nothing built and gives an empty text. The key is translated at each
// call, so the caption follows a change of language.
QString TRecordCompareLines::TypeCaption() const
{
    return FBuiltType ? SyncText(FTypeCaption) : QString();
}

// The table comes from the type last built, not from the records, so BuildCompareLines must have
// run for their type. A record of another class shows empty values.
void TRecordCompareLines::FillCompareLines(const TSyncFullData &Local, const TSyncFullData &Other)
{
    const TTypeLines *lines = linesOf(FBuiltType);
    if (!lines)
        return;
    const TFields &fields = *lines->Fields;
    for (int i = 0; i < FView->LineCount() && i < int(fields.size()); ++i)
        FView->GetLine(i)->Apply(fields[size_t(i)].Get(Local), fields[size_t(i)].Get(Other));
}

// Takes read-only and picture lines along as well, though they are not written back; leaving them
// out would shift the values after them to the wrong fields. The save calls this on the main
// thread, before its worker starts.
QList<QVariant> TRecordCompareLines::TakeValues() const
{
    QList<QVariant> values;
    for (int i = 0; i < FView->LineCount(); ++i)
        values << FView->GetLine(i)->Value();
    return values;
}

// Works on the values taken earlier and does not touch the view, as the save calls it in the
// worker. The built type must still be the one the values were taken under, or they would land in
// the fields of another table.
void TRecordCompareLines::ReadCompareLines(
    TSyncFullData &Record, const QList<QVariant> &Values) const
{
    const TTypeLines *lines = linesOf(FBuiltType);
    if (!lines)
        return;
    const TFields &fields = *lines->Fields;
    // With fewer values than fields, the remaining fields of the record keep what they hold.
    for (int i = 0; i < int(fields.size()) && i < Values.size(); ++i) {
        // Calling an empty std::function would throw. For the minutes, value 0 (the number) is
        // skipped here and value 1 goes to the date, so skipping does not move the index.
        if (fields[size_t(i)].Set)
            fields[size_t(i)].Set(Record, Values[i]);
    }
}

} // namespace synchronisation
