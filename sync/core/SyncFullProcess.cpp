/*
 * Walks a comparison tree depth first and brings two storages into line row by row. Execute picks
 * the storages, brackets the walk with InitiateSync and FinaliseSync and reports the end.
 * ExecuteNode decides a row's direction, ExecuteSync moves its record, and ExecuteInner goes down
 * into the children, from where ExecuteNode is entered again. A row's error ends in HandleError,
 * which marks the row and lets the walk go on unless the error is fatal. Display steps are handed
 * to the main thread, and the cancel state is shared between threads under FCancelLock.
 */
#include "sync/core/SyncFullProcess.h"

#include "db/DatabaseExceptions.h"
#include "platform/threads/MainThread.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncExceptionText.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncLocalStorage.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

namespace synchronisation {

namespace {

// Containers of the diary without a record of their own.
constexpr std::int32_t containerGroupA = 10110;
constexpr std::int32_t containerGroupB = 10220;
constexpr std::int32_t diaryGroup = 10000;

// A row without a registry entry yields 0, which ExecuteNode takes as "no record": nothing is
// copied for it and a delete is refused.
std::int32_t typeOf(const TSyncTreeData *Item)
{
    return Item->DataInfo() ? Item->DataInfo()->TypeID() : 0;
}

std::int32_t groupOf(const TSyncTreeData *Item)
{
    return Item->DataInfo() ? Item->DataInfo()->GroupID() : 0;
}

} // namespace

TSyncFullProcess::TSyncFullProcess(TSyncTreeData *Root, TSyncProcessEvent ProgressEvent,
    TSyncProgressBar *ProgressBar, TSyncProgressTree *ProgressTree)
    : FProgressEvent(std::move(ProgressEvent))
    , FProgressBar(ProgressBar)
    , FProgressTree(ProgressTree)
    , FRootItem(Root)
{
    FOptions.UpdateValues();
    setObjectName(QStringLiteral("SyncProcess"));
}

TSyncFullProcess::~TSyncFullProcess()
{
    FProgressNode = nullptr;
    FProgressText = nullptr;
}

// Only sets flags; the walk notices them before its next child, so the record being copied is
// still finished. Flags are not taken back: a later call with an empty text or without FatalError
// keeps the earlier message and fatal state.
void TSyncFullProcess::Cancel(bool FatalError, const QString &FatalMsg)
{
    std::lock_guard guard(FCancelLock);
    if (!FatalMsg.isEmpty())
        FMsgFatalError = FatalMsg;
    if (FatalError)
        FHadFatalError = true;
    FCanceled = true;
}

bool TSyncFullProcess::IsCanceled()
{
    std::lock_guard guard(FCancelLock);
    return FCanceled;
}

bool TSyncFullProcess::HadFatalErrorLocked()
{
    std::lock_guard guard(FCancelLock);
    return FHadFatalError;
}

QString TSyncFullProcess::MsgFatalError()
{
    std::lock_guard guard(FCancelLock);
    return FMsgFatalError;
}

void TSyncFullProcess::onMain(const std::function<void()> &f)
{
    // With nothing held, f goes over alone and the bar is left untouched.
    if (FHeldSteps.empty() && !FBarHeld) {
        platform::threads::RunOnMainThread(f, true);
        return;
    }
    std::vector<std::function<void()>> held;
    // Emptying the members before the hand-over keeps a step from running twice, even if one of
    // them throws.
    held.swap(FHeldSteps);
    const bool bar = FBarHeld;
    const std::int32_t position = FBarHeldPosition;
    FBarHeld = false;
    // The lambda refers to the locals held and f, which is only valid because the call blocks
    // until it has run. Held steps come first, then the bar, then f, so the display follows the
    // order of the walk.
    platform::threads::RunOnMainThread(
        [this, &held, &f, bar, position] {
            for (const std::function<void()> &step : held)
                step();
            if (bar)
                showBar(position);
            if (f)
                f();
        },
        true);
}

void TSyncFullProcess::holdBar(std::int32_t Position)
{
    FBarHeld = true;
    FBarHeldPosition = Position;
}

void TSyncFullProcess::showBar(std::int32_t Position)
{
    FProgressBar->Position = Position;
    // Position 3 of 40 reads "3 / 40".
    FProgressBar->Text = QString::number(Position) + QStringLiteral(" / ") + QString::number(FMax);
}

void TSyncFullProcess::holdForMain(std::function<void()> f)
{
    FHeldSteps.push_back(std::move(f));
}

void TSyncFullProcess::progressEvent(std::int32_t State)
{
    if (FProgressEvent)
        FProgressEvent(State);
}

void TSyncFullProcess::run()
{
    Execute();
    // Stays the last statement: the register owns this object, so no member should be used after
    // the run is marked as ended.
    SyncRunRegister::MarkEnded(this);
}

void TSyncFullProcess::Execute()
{
    try {
        TSyncTreeRoot *treeRoot = FRootItem ? FRootItem->Root() : nullptr;
        // Both storages come from the tree or both from the window options, so a tree with only
        // one of them set never leads to a mixed pair.
        if (treeRoot && treeRoot->LocalStorage() && treeRoot->OtherStorage()) {
            FLocalStorage = treeRoot->LocalStorage();
            FOtherStorage = treeRoot->OtherStorage();
        } else {
            FLocalStorage = SyncWindowOptions().CurrentLocalStorage;
            FOtherStorage = SyncWindowOptions().CurrentOtherStorage;
        }
        // The handlers below log this text, while the user gets the unknown-error text as a fatal
        // error.
        if (!FRootItem || !FLocalStorage || !FOtherStorage)
            throw ESyncException(QStringLiteral("No storages to synchronise."));
        FRtfToPlain = !FOtherStorage->SupportsRtf();

        FLocalRefs.reset(FLocalStorage->GetReferences());
        FOtherRefs.reset(FOtherStorage->GetReferences());
        FLocalRefs->Options().UpdateValues();
        FOtherRefs->Options().UpdateValues();
        FLocalIsNew = false;
        FOtherIsNew = false;

        // Taken once before the walk. Rows leave these counts as they are dealt with, and
        // ExecuteInner gets the progress from the difference.
        FMax = FRootItem->CountSelectLocal() + FRootItem->CountDeleteLocal()
            + FRootItem->CountSelectOther() + FRootItem->CountDeleteOther();
        onMain([this] {
            progressEvent(0);
            if (FProgressBar)
                FProgressBar->Max = FMax;
        });

        FLocalStorage->InitiateSync(this);
        FOtherStorage->InitiateSync(this);
        // An error that escapes the walk still has to finalise both storages before the outer
        // handlers turn it into a fatal message.
        try {
            ExecuteNode(FRootItem);
            // The bar shows the rows done before the one being worked on: a run that went
            // through every row ends with it full, a cancelled one where it stopped.
            const bool walkedThrough = !IsCanceled();
            onMain([this, walkedThrough] {
                progressEvent(1);
                if (FProgressBar) {
                    if (walkedThrough)
                        FProgressBar->Position = FProgressBar->Max;
                    FProgressBar->Text = SyncText(sSyncFinishing);
                }
            });
        } catch (...) {
            FLocalStorage->FinaliseSync(this);
            FOtherStorage->FinaliseSync(this);
            throw;
        }
        FLocalStorage->FinaliseSync(this);
        FOtherStorage->FinaliseSync(this);
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncFullProcess.Execute"), ex);
        std::lock_guard guard(FCancelLock);
        // A fatal error already recorded through Cancel is more precise, so its text is kept.
        if (!FHadFatalError) {
            FMsgFatalError = SyncText(sUnknownError);
            FHadFatalError = true;
        }
    } catch (...) {
        LogMessage(
            syncLogErrors, QStringLiteral("TSyncFullProcess.Execute"), SyncText(sUnknownError));
        std::lock_guard guard(FCancelLock);
        if (!FHadFatalError) {
            FMsgFatalError = SyncText(sUnknownError);
            FHadFatalError = true;
        }
    }

    FLocalRefs.reset();
    FOtherRefs.reset();
    try {
        // This last hand-over also delivers the steps and the bar position still held from the
        // walk. It happens after errors and cancelling too.
        onMain([this] { ReportEnd(); });
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncFullProcess.ReportEnd"), ex);
    }
    if (TAppContext::OnSyncronisationEnd) {
        // Exceptions of the callback end here, so that run still gets to mark the run as ended.
        try {
            TAppContext::OnSyncronisationEnd();
        } catch (const std::exception &ex) {
            LogException(syncLogErrors, QStringLiteral("TSyncFullProcess.Execute"), ex);
        } catch (...) {
        }
    }
}

// Handles one row with everything below it. Errors raised between NodeEnter and NodeLeave are
// recorded on the row and not passed on, so the caller continues with the next sibling.
void TSyncFullProcess::ExecuteNode(TSyncTreeData *Item)
{
    NodeEnter(Item);
    FSaveOnlyName = false;
    // The meta item created for this row while its record has not yet been copied; HandleError
    // deletes it if the copy fails.
    TSyncMetaItem *pending = nullptr;
    try {
        TSyncTree source = syncTreeAll;
        TSyncSelectType action = Item->Selection();
        // An unselected row is reached because something below it is selected. It must be copied
        // itself when its parent is new on the target side, or the children would have no place
        // there; otherwise only a DataState of 1 on the target's item brings it along.
        if (action == syncNotSelected) {
            TSyncMetaItem *local = Item->LocalItem();
            TSyncMetaItem *other = Item->OtherItem();
            if (FLocalIsNew && Item->CountSelectLocal() > 0) {
                action = syncSelectLocal;
            } else if (FOtherIsNew && Item->CountSelectOther() > 0) {
                action = syncSelectOther;
            } else if (Item->CountSelectLocal() > 0 && local && local->DataState() == 1) {
                // Reset as it is taken up, so this state selects the row only once.
                local->SetDataState(0);
                action = syncSelectLocal;
            } else if (Item->CountSelectOther() > 0 && other && other->DataState() == 1) {
                other->SetDataState(0);
                action = syncSelectOther;
            }
        }

        const std::int32_t group = groupOf(Item);
        // Rows of these two groups count as type 0: their children are walked, but no record is
        // copied and deleting them on the other side raises an error.
        const std::int32_t type
            = (group == containerGroupA || group == containerGroupB) ? 0 : typeOf(Item);

        switch (action) {
        // The selection names the target and source the opposite side: syncSelectLocal reads from
        // the other storage. A source of syncTreeAll means that nothing is copied for the row
        // itself.
        case syncSelectLocal:
            source = syncTreeOther;
            break;
        case syncSelectOther:
            source = syncTreeLocal;
            break;
        case syncDeleteLocal:
            throw db::EInvalidOperation(ClassNameOf(typeid(*Item))
                + QStringLiteral(" doesn't support: Selection = syncDeleteLocal"));
        case syncDeleteOther:
            // Comes before the check and the deletion, so it has taken effect even if one of them
            // throws.
            Item->UnSelect(false, true);
            if (type == 0)
                throw db::EInvalidOperation(ClassNameOf(typeid(*Item))
                    + QStringLiteral(" doesn't support: Selection = syncDeleteOther"));
            FOtherRefs->SetData(Item, Item->OtherItem());
            FOtherStorage->DeleteData(type, FOtherRefs.get());
            // The early return skips the NodeLeave at the end, so the row is left here. The
            // children of a deleted row are not walked.
            NodeLeave(Item);
            return;
        default:
            break;
        }

        // Has to precede ExecuteSync, which tests the full flag that this step may clear.
        if (group == diaryGroup)
            EnterDiaryRow(Item);

        // When the linked row failed, this row gets a note instead: neither storage is initiated
        // and its children are skipped as well.
        if (Item->LinkItem() && Item->LinkItem()->IsFailed()) {
            Note(SyncText(sEntrySkippedLinkFailed), Item, true);
        } else {
            // Created before SetData, so that the references below pick up the row's items as they
            // are after the creation.
            if (source != syncTreeAll)
                pending = Item->CreateMetaItem(source);
            FLocalRefs->SetData(Item, Item->LocalItem());
            FOtherRefs->SetData(Item, Item->OtherItem());
            FOtherStorage->Initiate(Item, FOtherRefs.get());
            // Tells the handler which sides to finalise. If the local Initiate throws, only the
            // other side is finalised; if the other side's Initiate throws, neither is.
            bool localInitiated = false;
            try {
                FLocalStorage->Initiate(Item, FLocalRefs.get());
                localInitiated = true;
                if (type != 0 && Item->DataInfo() && !Item->DataInfo()->IsDummy()
                    && source != syncTreeAll) {
                    // Type 10004 has no record copy of its own here and goes through the
                    // ExecuteCaps hook instead.
                    if (type == 10004)
                        ExecuteCaps(Item, false);
                    else
                        ExecuteSync(Item, source);
                }
                // The record has arrived, so its meta item must survive. Without this, a later
                // error in the children or in AfterInner would delete the item of a saved record.
                pending = nullptr;
                BeforeInner(Item, type);
                ExecuteInner(Item);
                Item->UnSelect(false, false);
                AfterInner(Item, type);
            } catch (...) {
                // Errors while finalising are swallowed here so that the original exception is the
                // one reported. The references are set again first, since the children may have
                // moved them.
                if (localInitiated) {
                    FLocalRefs->SetData(Item, Item->LocalItem());
                    try {
                        FLocalStorage->Finalise(Item, FLocalRefs.get());
                    } catch (...) {
                    }
                }
                FOtherRefs->SetData(Item, Item->OtherItem());
                try {
                    FOtherStorage->Finalise(Item, FOtherRefs.get());
                } catch (...) {
                }
                throw;
            }
            // The children pointed the references elsewhere.
            // Both sides finalise the row, whatever the first says; its error is the row's.
            FLocalRefs->SetData(Item, Item->LocalItem());
            FOtherRefs->SetData(Item, Item->OtherItem());
            std::exception_ptr first;
            try {
                FLocalStorage->Finalise(Item, FLocalRefs.get());
            } catch (...) {
                first = std::current_exception();
            }
            try {
                FOtherStorage->Finalise(Item, FOtherRefs.get());
            } catch (...) {
                if (!first)
                    first = std::current_exception();
            }
            if (first)
                std::rethrow_exception(first);
        }
    } catch (...) {
        // Also receives the first Finalise error rethrown above; by then pending is null and no
        // meta item is deleted.
        HandleError(std::current_exception(), Item, pending);
    }
    NodeLeave(Item);
}

void TSyncFullProcess::ExecuteInner(TSyncTreeData *Item)
{
    // Kept because the loop sets both flags anew for the children; they are put back after the
    // last one, so the caller sees its own values again.
    const bool parentLocalIsNew = FLocalIsNew;
    const bool parentOtherIsNew = FOtherIsNew;
    // Rows may leave the list while they are worked on (a delete); walk a copy.
    QList<TSyncTreeData *> children;
    for (int i = 0; i < Item->ItemCount(); ++i)
        children.append(Item->Items(i));
    for (TSyncTreeData *child : children) {
        // With FMax at 40 and 37 still counted, FVal is 3. The value is held before the child is
        // worked on, so it covers finished rows only.
        FVal = FMax
            - (FRootItem->CountSelectLocal() + FRootItem->CountDeleteLocal()
                + FRootItem->CountSelectOther() + FRootItem->CountDeleteOther());
        if (FProgressBar)
            holdBar(FVal);
        if (IsCanceled())
            return;
        // Such a child is equalised from the side that already has the parent, without going
        // through ExecuteNode. If the parent is new on the local side, the source is the other
        // side.
        if (child->DataInfo() && child->DataInfo()->EqualiseOnParentNew()
            && (FLocalIsNew || FOtherIsNew)) {
            NodeApply(child);
            child->Equalise(FLocalIsNew ? syncTreeOther : syncTreeLocal);
        } else if (child->IsOrHasToLocalSelected() || child->IsOrHasToOtherSelected()) {
            // A missing item means the child is about to be created on that side, and its own
            // children must know this. A child present on both sides passes on what held for the
            // parent.
            if (!child->LocalItem()) {
                FLocalIsNew = true;
                FOtherIsNew = false;
            } else if (child->OtherItem()) {
                FLocalIsNew = parentLocalIsNew;
                FOtherIsNew = parentOtherIsNew;
            } else {
                FLocalIsNew = false;
                FOtherIsNew = true;
            }
            ExecuteNode(child);
        } else if (groupOf(child) != diaryGroup && FProgressTree) {
            ExecuteNotes(child);
        }
    }
    FLocalIsNew = parentLocalIsNew;
    FOtherIsNew = parentOtherIsNew;
}

// Copies one record from Source to the opposite side, then writes edit data back to the source, so
// that both sides and the tree agree. The order matters: the write-back and the updates of the row
// happen only after SaveData has succeeded.
void TSyncFullProcess::ExecuteSync(TSyncTreeData *Item, TSyncTree Source)
{
    std::unique_ptr<TSyncFullData> record(TAppContext::GetEmptyDataClass(typeOf(Item)));
    if (!record)
        throw ETypeException(QStringLiteral("TSyncFullProcess.ExecuteSync(..): unknown type ")
            + QString::number(typeOf(Item)));
    // Rows paired by another key (a linked fill's rows answered on both sides) carry a GUID
    // of their own on each side: the record is loaded under the source side's.
    TSyncMetaItem *sourceItem = Source == syncTreeLocal ? Item->LocalItem()
        : Source == syncTreeOther                       ? Item->OtherItem()
                                                        : nullptr;
    record->SetGuID(sourceItem ? sourceItem->GuID() : Item->GuID());
    // A row that was merely renamed saves the name change alone; other rows save with all changes
    // set.
    const bool renameOnly = Item->ItmStatus() == syncItmStat_RenamedLocal
        || Item->ItmStatus() == syncItmStat_RenamedOther;
    record->SetSaveMode(
        renameOnly ? TSyncItmChanges { syncItm_NameChange } : TSyncItmChanges::All());

    TSyncMetaItem *refresh = nullptr;
    if (Source == syncTreeLocal) {
        FLocalStorage->LoadData(record.get(), FLocalRefs.get(), false);
        BeforeToOther(record.get());
        FOtherStorage->SaveData(record.get(), FOtherRefs.get(), false);
        // The target has its data, so the source gets its edit data with an empty save mode.
        // SaveNode is added only if the move took place on this side.
        record->SetSaveMode(TSyncItmChanges());
        if (Item->ItemMove() == syncOnLocal)
            FLocalStorage->SaveNode(record.get(), FLocalRefs.get());
        FLocalStorage->SaveEdit(record.get(), FLocalRefs.get());
        Item->Apply(record.get(), syncTreeAll);
        Item->ApplyMoved();
        refresh = Item->OtherItem();
    } else if (Source == syncTreeOther) {
        // A full database refuses only records with file content; others are still saved. This
        // first test spares loading such a record in vain.
        if (FDatabaseIsFull && record->HasFileContent())
            throw ETextException(
                DatabaseFullText(), QStringLiteral("TSyncFullProcess.ExecuteSync(..)"));
        FOtherStorage->LoadData(record.get(), FOtherRefs.get(), false);
        // Asked again because HasFileContent is virtual and a descendant may answer differently
        // once its data is loaded.
        if (FDatabaseIsFull && record->HasFileContent())
            throw ETextException(
                DatabaseFullText(), QStringLiteral("TSyncFullProcess.ExecuteSync(..)"));
        FLocalStorage->SaveData(record.get(), FLocalRefs.get(), false);
        // Must run before SaveEdit, which writes the record's edit data to the other storage.
        record->ApplyPcEdit();
        record->SetSaveMode(TSyncItmChanges { syncItm_EditChange });
        if (Item->ItemMove() == syncOnOther)
            FOtherStorage->SaveNode(record.get(), FOtherRefs.get());
        FOtherStorage->SaveEdit(record.get(), FOtherRefs.get());
        Item->Apply(record.get(), syncTreeAll);
        Item->ApplyMoved();
        refresh = Item->LocalItem();
        AfterToLocal(Item, record.get());
    }
    // The target's meta item still describes the state before the copy, so it takes over the
    // record's values and drops a DataState of 1.
    if (refresh) {
        if (refresh->DataState() == 1)
            refresh->SetDataState(0);
        refresh->Apply(record.get());
    }
}

void TSyncFullProcess::ExecuteNotes(TSyncTreeData *Item)
{
    if (!Item->Note().isEmpty())
        Note(Item->Note(), Item, true);
    // Goes through the whole subtree, parents before children; rows without a note add nothing.
    for (int i = 0; i < Item->ItemCount(); ++i)
        ExecuteNotes(Item->Items(i));
}

// Turns a row's exception into a log entry, an error count and a text on the row. PendingItem is
// taken by reference so that the caller's pointer is null after the deletion.
void TSyncFullProcess::HandleError(
    const std::exception_ptr &E, TSyncTreeData *Item, TSyncMetaItem *&PendingItem)
{
    FHadError = true;
    ++FErrorCount;
    // A row without a registry entry starts its caption with " -> ".
    const QString caption = (Item->DataInfo() ? Item->DataInfo()->DataTypeName() : QString())
        + QStringLiteral(" -> ") + Item->DisplayText();
    try {
        std::rethrow_exception(E);
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, caption, ex);
    } catch (...) {
        LogMessage(syncLogErrors, caption, SyncText(sUnknownError));
    }
    if (PendingItem) {
        // Made for a record that never arrived: freeing it unbinds it from the row.
        delete PendingItem;
        PendingItem = nullptr;
    }
    QString message;
    bool fatal = false;
    // The full flag is handed over by reference and outlives this row: once set, it stops later
    // records with file content on their way to the local side.
    TranslateSyncException(E, FDatabaseIsFull, message, fatal);
    if (fatal)
        Cancel(true, message);
    Item->SetIsFailed(message);
}

// The hooks do nothing by default, so a row of type 10004 then copies nothing of its own while its
// children are still walked.
void TSyncFullProcess::ExecuteCaps(TSyncTreeData *, bool) { }
void TSyncFullProcess::BeforeInner(TSyncTreeData *, std::int32_t) { }
void TSyncFullProcess::AfterInner(TSyncTreeData *, std::int32_t) { }
void TSyncFullProcess::EnterDiaryRow(TSyncTreeData *) { }
void TSyncFullProcess::AfterToLocal(TSyncTreeData *, TSyncFullData *) { }
void TSyncFullProcess::BeforeToOther(TSyncFullData *) { }

} // namespace synchronisation
