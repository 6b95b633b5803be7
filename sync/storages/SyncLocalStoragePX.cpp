/*
 * Connects the sync engine to the local checklist database. Each operation fetches the database
 * context anew and passes it to the record or to the meta loader, which do the reading and
 * writing. InitiateSync and FinaliseSync frame a run by clearing the query caches and opening and
 * closing the write batch. Errors in single records are rethrown with the failing operation and
 * class names added, whereas LoadMeta logs them and reports a failed state.
 */
#include "sync/storages/SyncLocalStoragePX.h"

#include "sync/core/SyncFull.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/PellixRecordSide.h"
#include "sync/storages/SyncDataContextPX.h"
#include "sync/storages/SyncMetaLoaderPX.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

namespace synchronisation {

TSyncDataContextPX &TSyncLocalStoragePX::context()
{
    // The cast also yields null when there is no context at all, so both cases end in the same
    // exception and callers get a valid reference.
    auto *context = dynamic_cast<TSyncDataContextPX *>(GetLocalDataContext());
    if (!context)
        throw ESyncException(QStringLiteral("TSyncLocalStoragePX: no checklist database"));
    return *context;
}

bool TSyncLocalStoragePX::SupportsDirectLoad(TSyncTreeData *ForData)
{
    return ForData != nullptr;
}

bool TSyncLocalStoragePX::SupportsDirectSave(TSyncTreeData *ForData)
{
    return ForData != nullptr;
}

bool TSyncLocalStoragePX::SupportsSave(TSyncTreeData *ForData)
{
    // A null tree gives false before its type is asked for; any other tree gets the answer of the
    // overload below, which is true for every type.
    return ForData && SupportsSave(ForData->TypeID());
}

bool TSyncLocalStoragePX::SupportsSave(std::int32_t)
{
    return true;
}

TSyncLoadState TSyncLocalStoragePX::LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent)
{
    try {
        if (!CheckDatabaseState())
            return lsFailed;
        std::unique_ptr<PellixSide> side = PellixSide::of(context());
        // Loading on demand needs both the caller's consent and the window option; if either is
        // off, the loader is told not to defer.
        TSyncMetaLoaderPX loader(*side, AllowLoadOnDemand && SyncWindowOptions().JitLoading);
        if (IsStorageRoot(Parent))
            loader.LoadRoot(Parent);
        else
            loader.LoadItem(Parent);
        return lsLoaded;
    } catch (const std::exception &ex) {
        // The exception stops here: the caller sees only lsFailed, and FInitState keeps the
        // failure for later queries of the state.
        FInitState = syncInitOtherProblem;
        const QString guid = Parent->GuID().toString(QUuid::WithoutBraces).toLower();
        LogExceptionText(ClassNameOf(typeid(*this)) + QStringLiteral(".LoadMeta"), ex,
            syncLogErrors,
            QStringLiteral("Fehler beim Laden der Inhalte der lokalen Checkliste ")
                + Parent->DisplayText() + QStringLiteral(" {") + guid + QStringLiteral("}."));
        return lsFailed;
    }
}

void TSyncLocalStoragePX::InitiateSync(TSyncProcess *Process)
{
    // Results cached before the run may no longer match the database, so they are dropped before
    // the first lookup.
    context().ClearAllQueryCaches();
    // A run's records go into the host database in batches (one sync of the disk for many).
    if (Process)
        context().BeginRunBatch();
}

void TSyncLocalStoragePX::FinaliseSync(TSyncProcess *)
{
    TSyncDataContextPX &host = context();
    host.ClearAllQueryCaches();
    host.EndRunBatch();
}

void TSyncLocalStoragePX::Initiate(TSyncTreeData *, TSyncMetaRefs *) { }

void TSyncLocalStoragePX::Finalise(TSyncTreeData *, TSyncMetaRefs *) { }

void TSyncLocalStoragePX::SaveNode(TSyncFullData *Data, TSyncMetaRefs *References)
{
    try {
        Data->SaveNode(context(), *References);
    } catch (...) {
        // The wrapping has to happen inside the catch block, where the original exception is still
        // current and can be attached as the inner one.
        throw WithInnerException(
            EEditException(ClassNameOf(typeid(*this)) + QStringLiteral(".SaveNode(")
                + ClassNameOf(typeid(*Data)) + QStringLiteral(", ...)")));
    }
    // Reached only when the save did not throw, so failed records are not reported to the batch.
    context().RecordSaved();
}

void TSyncLocalStoragePX::LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool)
{
    try {
        // Loading writes no record, so there is no RecordSaved call as in the two save methods.
        Data->Load(context(), *References);
    } catch (...) {
        throw WithInnerException(ETextException(SyncText(sErrLocalRead),
            ClassNameOf(typeid(*this)) + QStringLiteral(".LoadData(") + ClassNameOf(typeid(*Data))
                + QStringLiteral(", ...)")));
    }
}

void TSyncLocalStoragePX::SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool)
{
    try {
        Data->Save(context(), *References);
    } catch (...) {
        throw WithInnerException(ETextException(SyncText(sErrLocalSave),
            ClassNameOf(typeid(*this)) + QStringLiteral(".SaveData(") + ClassNameOf(typeid(*Data))
                + QStringLiteral(", ...)")));
    }
    // Like SaveNode, a full save is reported once per record, after it has succeeded.
    context().RecordSaved();
}

} // namespace synchronisation
