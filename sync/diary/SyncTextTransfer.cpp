/*
 * Refills the vorauswahl table in the storage's database copy with the text terms of one language,
 * then has the storage update from that copy. Run drives a TSyncTextContext whose callbacks clear
 * a category and insert its terms, all in one transaction. The copy is finalised before the
 * update, and exceptions end up in Failed instead of reaching the caller.
 */
#include "sync/diary/SyncTextTransfer.h"

#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/core/SyncSQLiteStorage.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/utils/SyncLog.h"

#include <exception>

namespace synchronisation {

namespace {

const QString FailureCaption = QStringLiteral(
    "Beim übertragen der auswählbaren Textbausteinen ist ein Fehler aufgetreten.");

} // namespace

TSyncTextTransfer::TSyncTextTransfer(
    TSyncSQLiteStorageVK &Storage, TSyncDataContextVK &Host, std::int32_t Language)
    : FStorage(Storage)
    , FHost(Host)
    , FLanguage(Language)
{
}

void TSyncTextTransfer::Run()
{
    Failed = false;
    CountCat = 0;
    CountTxt = 0;
    bool opened = false;
    try {
        // Refuses a device database changed since the copy was made, then opens the copy.
        FStorage.InitiateDatabase();
        // Set only after the open succeeded, so the handlers below finalise nothing that was never
        // initiated.
        opened = true;
        TSyncOtherContext *context = FStorage.LiteContext();
        TSQLite3Database &db = *context->FDatabase;
        std::int32_t category = 0;
        std::int32_t sort = 0;
        db.BeginTransaction();
        try {
            TSyncTextContext texts(
                FLanguage, &FHost,
                [&](std::int32_t Category) {
                    // The term callback reads category and sort, so this must run before a
                    // category's terms arrive.
                    sort = 0;
                    category = Category;
                    ++CountCat;
                    db.Execute(QStringLiteral("DELETE FROM vorauswahl WHERE typ=")
                        + QString::number(Category));
                },
                [](std::int32_t) {},
                [&](const QString &Term) {
                    db::TDatabaseValues values;
                    values.Add(QStringLiteral("value"), Term);
                    values.Add(QStringLiteral("typ"), category);
                    values.Add(QStringLiteral("sort"), sort);
                    // Only a successful insert advances sort, so positions have no gaps: if the
                    // second of three terms is not inserted, the others get 0 and 1.
                    if (context->Insert(values, QStringLiteral("vorauswahl"), false) > 0) {
                        ++CountTxt;
                        ++sort;
                    }
                });
            for (std::int32_t id = 1; id <= 11; ++id)
                texts.ProcessCategory(id);
            db.Commit();
        } catch (...) {
            // An error from the rollback is swallowed so that the original exception is the one
            // passed on.
            try {
                db.Rollback();
            } catch (...) {
            }
            throw;
        }
        // Cleared before the call: if FinaliseDatabase throws, the handlers must not call it a
        // second time.
        opened = false;
        FStorage.FinaliseDatabase();
        if (!FStorage.UpdateDatabase())
            Failed = true;
    } catch (const std::exception &ex) {
        Failed = true;
        if (opened) {
            try {
                FStorage.FinaliseDatabase();
            } catch (...) {
            }
        }
        LogException(syncLogErrors, FailureCaption, ex);
    } catch (...) {
        Failed = true;
        if (opened) {
            try {
                FStorage.FinaliseDatabase();
            } catch (...) {
            }
        }
    }
}

} // namespace synchronisation
