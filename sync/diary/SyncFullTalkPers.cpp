/*
 * Moves one person of the minutes between a host table row, the contact fields in memory and the
 * binary stream. TSyncFullTalkPers does the work for all five kinds; the derived classes differ in
 * nothing but the type ID they register and construct with. That ID decides the located table, the
 * column set and the block tag. Save needs the minutes' own ID in the references, so the minutes
 * have to be stored first.
 */
#include "sync/diary/SyncFullTalkPers.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullTalkSteps.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/diary/VarnokRecordHelpers.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

bool TSyncFullTalkPers::IsMailList() const
{
    return FDataInfo->TypeID() == vkTalkMail;
}

void TSyncFullTalkPers::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    // A context of another class ends here with std::bad_cast, before the database is touched.
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    talk::RequireYearFrom(2017);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    // Fills database, table and id together; they are usable after a true result.
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const bool mail = IsMailList();
    const QString sql = context.FSelectHeadSorted
        + (mail ? QStringLiteral(" [Vorname], [Nachname], [EMail]")
                : QStringLiteral(" [Firma], [Vorname], [Nachname], [EMail], [Telefon], [Funk], "
                                 "[Fax], [PLZ], [Ort], [Strasse]"))
        + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
    // Runs before the row is read, because a mail list sets three of the ten contact fields below
    // and the rest must not keep older values.
    Clear();
    // The head takes columns 0 to 4, so the texts start at 5. A mail list reads 5 to 7, the other
    // kinds 5 to 14, and each array has to keep the order of its column list above.
    talk::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        QString *const attendee[] = { &Kontakt_Firma, &Kontakt_VorName, &Kontakt_Name,
            &Kontakt_Mail, &Kontakt_Tel, &Kontakt_Cel, &Kontakt_Fax, &Kontakt_Plz, &Kontakt_Ort,
            &Kontakt_Str };
        QString *const recipient[] = { &Kontakt_VorName, &Kontakt_Name, &Kontakt_Mail };
        if (mail)
            for (int i = 0; i < 3; ++i)
                *recipient[i] = query.FieldAsString(5 + i, QString());
        else
            for (int i = 0; i < 10; ++i)
                *attendee[i] = query.FieldAsString(5 + i, QString());
    });
    // Surname and first name came from separate columns, so a later Save takes them as they are
    // and does not split at a comma.
    HasSeparateName = true;
    HasKontakt = true;
}

void TSyncFullTalkPers::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    talk::RequireYearFrom(2017);
    // Throws ERefsException "TalkID" when the minutes have no ID above 0, before a value is
    // collected or a row written.
    const std::int64_t talkID = talk::Required(References, vkTalk2017, "TalkID");
    db::TDatabaseValues values;
    AddHostSortValue(context, values, talkID);
    // Both names start from the fields and are replaced by the split when the first name is not
    // held separately.
    QString surname = Kontakt_Name;
    QString first = Kontakt_VorName;
    // A name from a side without first names is "surname, first name".
    if (!HasSeparateName)
        SplitText(Kontakt_Name, QStringLiteral(","), surname, first, true);
    values.Add(QStringLiteral("[Nachname]"), surname);
    values.Add(QStringLiteral("[Vorname]"), first);
    values.Add(QStringLiteral("[EMail]"), Kontakt_Mail);
    values.Add(QStringLiteral("[UniqueID]"), GuIDToString(FGuID));
    values.AddDateTime(QStringLiteral("[LastChange]"), FMyEdit);
    // These columns are not part of the mail list's select in Load either; the two places must
    // change together.
    if (!IsMailList()) {
        values.Add(QStringLiteral("[Firma]"), Kontakt_Firma);
        values.Add(QStringLiteral("[Telefon]"), Kontakt_Tel);
        values.Add(QStringLiteral("[Funk]"), Kontakt_Cel);
        values.Add(QStringLiteral("[Fax]"), Kontakt_Fax);
        values.Add(QStringLiteral("[PLZ]"), Kontakt_Plz);
        values.Add(QStringLiteral("[Ort]"), Kontakt_Ort);
        values.Add(QStringLiteral("[Strasse]"), Kontakt_Str);
    }
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateHost(context, References, database, table, id);
    // An existing row keeps its [ProtokollID] unless FAlwaysApplyParent is set; a new row gets it
    // in either case.
    id = talk::PutHostRow(*database, table, exists, id, values, QStringLiteral("[ProtokollID]"),
        talkID, context.FAlwaysApplyParent);
    if (!exists) {
        References.SetID(FDataInfo->TypeID(), id, false);
        LocalID = id;
    }
    // The row was written with FMyEdit as [LastChange], so the host stamp is set to the same time.
    FPcEdit = varnok::StampOf(FMyEdit);
    FWasSavedLocal = true;
}

void TSyncFullTalkPers::Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer)
{
    // No head block: the contact block carries GUID and stamps.
    WriteKontakt(DataContext, Writer, vkTagTalkHerr + (FDataInfo->TypeID() - vkTalkHerr));
    Writer.AddBlock(vkTagKontaktEdits);
    Writer.WriteNullableTimeStamp(varnok::StampOf(FMyEdit));
    Writer.WriteNullableTimeStamp(FPcEdit);
    WriteKontaktName(DataContext, Writer);
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullTalkHerr::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalkHerr, Values);
}

TSyncFullTalkHerr::TSyncFullTalkHerr()
    : TSyncFullTalkPers(varnok::InfoOf(vkTalkHerr))
{
    // Brings the inherited contact fields to their cleared state before first use.
    Clear();
}

void TSyncFullTalkLeit::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalkLeit, Values);
}

TSyncFullTalkLeit::TSyncFullTalkLeit()
    : TSyncFullTalkPers(varnok::InfoOf(vkTalkLeit))
{
    Clear();
}

void TSyncFullTalkFirm::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalkFirm, Values);
}

TSyncFullTalkFirm::TSyncFullTalkFirm()
    : TSyncFullTalkPers(varnok::InfoOf(vkTalkFirm))
{
    Clear();
}

void TSyncFullTalkMore::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalkMore, Values);
}

TSyncFullTalkMore::TSyncFullTalkMore()
    : TSyncFullTalkPers(varnok::InfoOf(vkTalkMore))
{
    Clear();
}

void TSyncFullTalkMail::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalkMail, Values);
}

// Constructed with the one type ID for which IsMailList is true, which selects the short column
// set in Load and Save.
TSyncFullTalkMail::TSyncFullTalkMail()
    : TSyncFullTalkPers(varnok::InfoOf(vkTalkMail))
{
    Clear();
}

} // namespace synchronisation
