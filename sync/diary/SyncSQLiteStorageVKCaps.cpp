/*
 * Copies the tab-page and field-name rows of one book between the host database and the open
 * device copy. SaveCaps finds the book's ID on both sides, then goes one of three ways: host rows
 * to the app, app rows into a newly inserted host profile, or the host's standard profile to the
 * app. The lambdas capture ProfilID, ProfilGuID and ProfilName by reference, so a profile must be
 * created or looked up before they run. Each database has its own transaction; in the reverse copy
 * the host's part runs before the app is stamped.
 */
#include "sync/diary/SyncSQLiteStorageVK.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "db/DatabaseValues.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <memory>

// The capabilities profile of a book (tab pages and field names per language) between the
// host's per-book tables (before 2021) or named profiles (from 2021) and the app's copy.
namespace synchronisation {

namespace {

using platform::rtl::TDateTime;

using QueryPtr = std::unique_ptr<db::TDatabaseQuery, void (*)(db::TDatabaseQuery *)>;

// The deleter calls Close, not delete, so a query is also closed when a bind or step throws
// halfway through the rows.
QueryPtr open(db::TDatabaseHandler &Database, const QString &Sql, const QVariantList &Params = {})
{
    return QueryPtr(Params.isEmpty() ? Database.OpenSQL(Sql) : Database.OpenSQL(Sql, Params),
        [](db::TDatabaseQuery *q) { q->Close(); });
}

// The app's writes of one transfer in one transaction of the copy.
template <class F> void appTransaction(TSQLite3Database &Database, F &&Writes)
{
    // Begins outside the try: a begin that fails has nothing to roll back.
    Database.BeginTransaction();
    try {
        Writes();
        Database.Commit();
    } catch (...) {
        // An error from the rollback is swallowed here, so that the rethrow below still reports
        // the one that broke the writes.
        try {
            Database.Rollback();
        } catch (...) {
        }
        throw;
    }
}

// The host's writes in one transaction, unless the caller holds one already.
template <class F> void hostTransaction(db::TDatabaseHandler &Database, F &&Writes)
{
    // With a transaction already open the writes just join it; committing, or rolling back after
    // an exception, stays with the caller.
    if (Database.IsInTransaction()) {
        Writes();
        return;
    }
    Database.BeginTransaction();
    try {
        Writes();
        Database.CommitTransaction();
    } catch (...) {
        try {
            Database.RollbackTransaction();
        } catch (...) {
        }
        throw;
    }
}

// Parses the app's text and formats it again, which gives the row GUIDs the same form as the
// profile's own UniqueID, also written with GuIDToString.
QString upperGuID(const QString &Text)
{
    return GuIDToString(TextToGuID(Text));
}

} // namespace

// Answers syncCapsNone with nothing written when a gate refuses, syncCapsApplyed after a plain
// host-to-app copy, syncLoadCreated when a host profile was made and syncLoadDefault when the
// standard profile was taken. The three profile parameters go in and out: the last two cases
// change them for the caller. For a new profile the caller supplies the name and GUID, and only
// the ID is set here.
TSyncCapsResult TSyncSQLiteStorageVK::SaveCaps(TDateTime EditTime, TSyncMetaRefs *LocalReferences,
    TSyncMetaRefs *OtherReferences, bool Reverse, std::int64_t &ProfilID, QUuid &ProfilGuID,
    QString &ProfilName)
{
    TSyncCapsResult result = syncCapsNone;
    std::int64_t hostBookID = 0;
    std::int64_t appBookID = 0;
    // The order matters: both pointers are tested before GetID is called through them. The book
    // must be known on both sides.
    if (!FLiteContext->MinVers(21, false) || !TAppContext::MinYear(2019) || !LocalReferences
        || !OtherReferences || !LocalReferences->GetID(vkBook, hostBookID, false)
        || !OtherReferences->GetID(vkBook, appBookID, false))
        return result;
    TSyncDataContextVK *host = GetVarnokDataContext();
    if (!host || !host->FMain)
        throw ELoadException(QStringLiteral("TSyncSQLiteStorageVK.SaveCaps: no host context"));
    db::TDatabaseHandler &main = *host->FMain;
    TSQLite3Database &app = *FLiteContext->FDatabase;
    // Decides the host tables to read, and also whether Reverse has any effect.
    const bool profiles = TAppContext::MinYear(2021);
    const QString where = QStringLiteral("[TagebuchID]=") + QString::number(appBookID);

    const auto copyHostToApp = [&] {
        // Without profiles the rows come from the host's Data() database if there is one,
        // otherwise from the main one.
        db::TDatabaseHandler *source = profiles ? &main : (host->Data() ? host->Data() : &main);
        QString hostWhere;
        const char *pages = "Karteikarten";
        const char *fields = "Feldnamen";
        if (profiles) {
            // Returns before the first DELETE, so without a profile the app keeps the rows it has.
            if (ProfilID <= 0)
                return;
            hostWhere = QStringLiteral("[ProfilID]=") + QString::number(ProfilID);
            pages = "ProfilKarteikarten";
            fields = "ProfilFeldnamen";
        } else {
            hostWhere = QStringLiteral("[TagebuchID]=") + QString::number(hostBookID);
        }
        // The book's rows are replaced, not merged. The delete shares toApp's transaction, so a
        // failed insert brings the old rows back.
        app.Execute(QStringLiteral("DELETE FROM [karteikarten] WHERE ") + where);
        {
            std::unique_ptr<TSQLite3Statement> insert(app.Prepare(QStringLiteral(
                "INSERT INTO [karteikarten] ([UniqueID], [LanguageCode], [TagebuchID], "
                "[RubrikNr], [PageName], [PageVisible], [PageCaption], [Created], [LastChange]) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")));
            // Field indexes count from 0 and follow this SELECT, while bind indexes count from 1
            // and follow the INSERT: UniqueID is field 5 but parameter 1. A change to either
            // column list must be matched in the binds.
            QueryPtr rows = open(*source,
                QStringLiteral("SELECT [ID], [RubrikNr], [PageName], [PageVisible], "
                               "[PageCaption], [UniqueID], [LanguageCode], [Created], "
                               "[LastChange] FROM [")
                    + QLatin1String(pages) + QStringLiteral("] WHERE ") + hostWhere);
            for (; !rows->Eof(); rows->Next()) {
                insert->BindGuID(1, rows->FieldAsString(5, QString()));
                insert->BindInt32(2, rows->FieldAsInt32(6, 0));
                // The app's own book ID, since the host's numbers the same book differently.
                insert->BindInt64(3, appBookID);
                insert->BindInt32(4, rows->FieldAsInt32(1, 0));
                insert->BindText(5, rows->FieldAsString(2, QString()));
                insert->BindBool(6, rows->FieldAsInt32(3, 0) != 0);
                insert->BindText(7, rows->FieldAsString(4, QString()));
                insert->BindDateTime(8, rows->FieldAsDateTime(7, 0));
                insert->BindDateTime(9, rows->FieldAsDateTime(8, 0));
                insert->StepAndReset();
            }
        }
        app.Execute(QStringLiteral("DELETE FROM [feldnamen] WHERE ") + where);
        std::unique_ptr<TSQLite3Statement> insert(app.Prepare(QStringLiteral(
            "INSERT INTO [feldnamen] ([UniqueID], [RubrikUniqueID], [LanguageCode], "
            "[TagebuchID], [TabName], [FeldRealName], [FeldVisibleName], [Created], "
            "[LastChange]) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")));
        QueryPtr rows = open(*source,
            QStringLiteral("SELECT [ID], [TabName], [FeldRealName], [FeldVisibleName], "
                           "[RubrikUniqueID], [UniqueID], [LanguageCode], [Created], "
                           "[LastChange] FROM [")
                + QLatin1String(fields) + QStringLiteral("] WHERE ") + hostWhere);
        for (; !rows->Eof(); rows->Next()) {
            insert->BindGuID(1, rows->FieldAsString(5, QString()));
            // The page reference is carried over unchanged, like the row's own UniqueID, so links
            // by GUID survive the copy.
            insert->BindGuID(2, rows->FieldAsString(4, QString()));
            insert->BindInt32(3, rows->FieldAsInt32(6, 0));
            insert->BindInt64(4, appBookID);
            insert->BindText(5, rows->FieldAsString(1, QString()));
            insert->BindText(6, rows->FieldAsString(2, QString()));
            insert->BindText(7, rows->FieldAsString(3, QString()));
            insert->BindDateTime(8, rows->FieldAsDateTime(7, 0));
            insert->BindDateTime(9, rows->FieldAsDateTime(8, 0));
            insert->StepAndReset();
        }
    };
    const auto writeCapsStamp = [&] {
        db::TDatabaseValues values;
        values.AddDateTime(QStringLiteral("lastcapssync"), EditTime);
        // Zero passes here although copyHostToApp needs a positive ID: with ProfilID 0 the rows
        // stay but GUID and name are written, with -1 only the time is.
        if (profiles && ProfilID >= 0 && FLiteContext->MinVers(26, false)) {
            values.Add(QStringLiteral("DesktopProfilGuID"), GuIDToText(ProfilGuID));
            values.Add(QStringLiteral("DesktopProfilName"), ProfilName);
        }
        FLiteContext->Update(values, QStringLiteral("diarys"), appBookID, false);
    };
    const auto toApp = [&] {
        appTransaction(app, [&] {
            copyHostToApp();
            writeCapsStamp();
        });
    };

    // Without profiles Reverse is ignored and the host's rows go to the app as usual.
    if (!Reverse || !profiles) {
        toApp();
        return syncCapsApplyed;
    }
    // One row in either table is enough: no pages and 3 field names give 3, and the app's set is
    // taken.
    std::int64_t count = 0;
    for (const char *table : { "karteikarten", "feldnamen" }) {
        std::unique_ptr<TSQLite3Statement> c(app.Prepare(QStringLiteral("SELECT COUNT(rowid) FROM [")
            + QLatin1String(table) + QStringLiteral("] WHERE ") + where));
        count += c->NextRow() ? c->ColumnAsInt64(0) : 0;
    }
    if (count > 0) {
        hostTransaction(main, [&] {
            const QVariant highest = main.CalcSQL(QStringLiteral("SELECT MAX([Reihenfolge]) FROM [Profile]"));
            // The new profile sorts last: a highest value of 4 gives 5, and an empty table, where
            // MAX is null, gives -1 + 1 = 0.
            const std::int64_t order = (db::VarIsEmptyOrNull(highest) ? -1 : highest.toLongLong()) + 1;
            db::TDatabaseValues profile;
            profile.Add(QStringLiteral("ProfilName"), ProfilName);
            profile.Add(QStringLiteral("UniqueID"), GuIDToString(ProfilGuID));
            profile.Add(QStringLiteral("ParentID"), 0);
            profile.Add(QStringLiteral("Standard"), false);
            profile.AddDateTime(QStringLiteral("LastChange"), EditTime);
            profile.AddDateTime(QStringLiteral("Created"), EditTime);
            profile.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(order));
            // The new ID links the page and field rows below to the profile, so this insert must
            // come first.
            ProfilID = main.Insert(QStringLiteral("Profile"), profile, true);
            // The app's rows under the new profile.
            std::unique_ptr<TSQLite3Statement> pages(app.Prepare(QStringLiteral(
                "SELECT [rowid], [RubrikNr], [PageName], [PageVisible], [PageCaption], "
                "[UniqueID], [LanguageCode], [Created], [LastChange] FROM [karteikarten] WHERE ")
                + where));
            while (pages->NextRow())
                main.ExecSQL(QStringLiteral(
                                 "INSERT INTO [ProfilKarteikarten] ([UniqueID], [LanguageCode], "
                                 "[ProfilID], [RubrikNr], [PageName], [PageVisible], "
                                 "[PageCaption], [Created], [LastChange]) VALUES (:p1, :p2, :p3, "
                                 ":p4, :p5, :p6, :p7, :p8, :p9)"),
                    { upperGuID(pages->ColumnAsText(5)), pages->ColumnAsInt32(6),
                        qlonglong(ProfilID), pages->ColumnAsInt32(1), pages->ColumnAsText(2),
                        pages->ColumnAsBool(3), pages->ColumnAsText(4),
                        db::VarFromDateTime(pages->ColumnAsDateTime(7)),
                        db::VarFromDateTime(pages->ColumnAsDateTime(8)) });
            std::unique_ptr<TSQLite3Statement> fields(app.Prepare(QStringLiteral(
                "SELECT [rowid], [TabName], [FeldRealName], [FeldVisibleName], "
                "[RubrikUniqueID], [UniqueID], [LanguageCode], [Created], [LastChange] FROM "
                "[feldnamen] WHERE ")
                + where));
            // Both GUID columns go through upperGuID; column 5 is the row's own, column 4 the page
            // reference.
            while (fields->NextRow())
                main.ExecSQL(QStringLiteral(
                                 "INSERT INTO [ProfilFeldnamen] ([UniqueID], [RubrikUniqueID], "
                                 "[LanguageCode], [ProfilID], [TabName], [FeldRealName], "
                                 "[FeldVisibleName], [Created], [LastChange]) VALUES (:p1, :p2, "
                                 ":p3, :p4, :p5, :p6, :p7, :p8, :p9)"),
                    { upperGuID(fields->ColumnAsText(5)), upperGuID(fields->ColumnAsText(4)),
                        fields->ColumnAsInt32(6), qlonglong(ProfilID), fields->ColumnAsText(1),
                        fields->ColumnAsText(2), fields->ColumnAsText(3),
                        db::VarFromDateTime(fields->ColumnAsDateTime(7)),
                        db::VarFromDateTime(fields->ColumnAsDateTime(8)) });
        });
        // The app's rows were the source and stay as they are; only the stamp is written, now with
        // the new profile's ID set.
        appTransaction(app, writeCapsStamp);
        return syncLoadCreated;
    }
    {
        // The standard profile; the flag is bound, as every host engine takes a Boolean
        // parameter.
        QueryPtr standard = open(main,
            QStringLiteral("SELECT [ID], [UniqueID], [ProfilName] FROM [Profile] WHERE "
                           "[Standard] = :p1 ORDER BY [ID]"),
            { true });
        // If several profiles are marked as standard, the lowest ID wins. If none is, the
        // parameters stay as passed in and the answer remains syncCapsNone, though toApp still
        // runs.
        if (!standard->Eof()) {
            ProfilID = standard->FieldAsInt64(0, 0);
            ProfilGuID = TextToGuID(standard->FieldAsString(1, QString()));
            ProfilName = standard->FieldAsString(2, QString());
            result = syncLoadDefault;
        }
    }
    // Runs after the lookup, because the copy and the stamp read the profile just stored in the
    // parameters.
    toApp();
    return result;
}

} // namespace synchronisation
