#pragma once

#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One synchronisation run over a prepared comparison tree, on a thread of its own: walks the
// rows from the root, copies every selected record from its source side to its target side,
// deletes where chosen, keeps the meta items up to date and reports progress, notes and
// errors. The run does not own the tree, the storages or the progress objects; it owns its
// two reference objects. SyncRunRegister owns the run (see TAppContext::GetProcess).
namespace synchronisation {

class TSyncTreeData;
class TSyncMetaItem;
class TSyncLocalStorage;
class TSyncFullData;
class TSyncProgressTree;
class TSyncProgressNode;
struct TSyncProgressBar;

class TSyncFullProcess : public TSyncProcess
{
public:
    // Does not start the thread: SyncRunRegister::Start does (TAppContext::GetProcess calls
    // both).
    TSyncFullProcess(TSyncTreeData *Root, TSyncProcessEvent ProgressEvent,
        TSyncProgressBar *ProgressBar, TSyncProgressTree *ProgressTree);
    ~TSyncFullProcess() override;

    void Cancel(bool FatalError, const QString &FatalMsg) override;
    bool IsCanceled() override;
    bool HadFatalErrorLocked();
    QString MsgFatalError();

    bool LocalIsNew() const { return FLocalIsNew; }
    bool OtherIsNew() const { return FOtherIsNew; }
    bool SaveOnlyName() const { return FSaveOnlyName; }
    void SetSaveOnlyName(bool Value) { FSaveOnlyName = Value; }
    std::int32_t ErrorCount() const { return FErrorCount; }
    std::int32_t NotesCount() const { return FNotesCount; }
    bool DatabaseIsFull() const { return FDatabaseIsFull; }

protected:
    void run() override;
    void Execute();
    void ExecuteNode(TSyncTreeData *Item);
    void ExecuteInner(TSyncTreeData *Item);
    void ExecuteSync(TSyncTreeData *Item, TSyncTree Source);
    void ExecuteNotes(TSyncTreeData *Item);
    void HandleError(const std::exception_ptr &E, TSyncTreeData *Item, TSyncMetaItem *&PendingItem);

    // Steps that only diary rows take; the checklist product leaves them empty.
    virtual void ExecuteCaps(TSyncTreeData *Item, bool Reverse);
    // Before the row's children: numbering set-up by type.
    virtual void BeforeInner(TSyncTreeData *Item, std::int32_t TypeID);
    // After the row's children: sorting and numbering by type.
    virtual void AfterInner(TSyncTreeData *Item, std::int32_t TypeID);
    // A diary row whose own database file has its own size limit clears the full flag.
    virtual void EnterDiaryRow(TSyncTreeData *Item);
    // After a diary record came to the local side: caps copy and book rename.
    virtual void AfterToLocal(TSyncTreeData *Item, TSyncFullData *Record);
    // Before a record goes to the external side: diary texts reduced to plain text.
    virtual void BeforeToOther(TSyncFullData *Record);

    // Progress steps; each runs on the main thread and does nothing without a progress tree.
    void NodeEnter(TSyncTreeData *Item);
    void NodeApply(TSyncTreeData *Item);
    void NodeLeave(TSyncTreeData *Item);
    void Note(const QString &Text, TSyncTreeData *Item, bool Path);
    void TextEnter(const QString &Text);
    void TextError();
    void TextLeave();
    void ReportEnd();

    TSyncProcessEvent FProgressEvent;
    TSyncProgressBar *FProgressBar;
    TSyncProgressTree *FProgressTree;
    TSyncProgressNode *FProgressNode = nullptr;
    TSyncProgressNode *FProgressText = nullptr;
    TSyncTreeData *FProgressRow = nullptr;
    bool FProgressSelected = false;
    TSyncTreeData *FRootItem;
    TSyncStorage *FLocalStorage = nullptr;
    TSyncStorage *FOtherStorage = nullptr;
    std::unique_ptr<TSyncMetaRefs> FLocalRefs;
    std::unique_ptr<TSyncMetaRefs> FOtherRefs;
    TSyncOptions FOptions;
    std::int32_t FErrorCount = 0;
    std::int32_t FNotesCount = 0;
    bool FLocalIsNew = false;
    bool FOtherIsNew = false;
    bool FSaveOnlyName = false;
    bool FDatabaseIsFull = false;
    QString FMsgFatalError;
    std::int32_t FMax = 0;
    std::int32_t FVal = 0;
    bool FCanceled = false;
    std::mutex FCancelLock;
    bool FRtfToPlain = false;

private:
    std::vector<std::function<void()>> FHeldSteps;
    // The bar's position held for the next hand-over: only the last one held is ever shown,
    // since the held steps run together on the main thread.
    bool FBarHeld = false;
    std::int32_t FBarHeldPosition = 0;

    // Runs every held step, then f, on the main thread, blocking.
    void onMain(const std::function<void()> &f);
    // A step that only moves the display on (the bar, leaving a row) goes with the next
    // hand-over: each blocking hand-over costs two thread switches, and between leaving a row
    // and entering the next the walk does no work the window could show.
    void holdForMain(std::function<void()> f);
    void holdBar(std::int32_t Position);
    void showBar(std::int32_t Position);
    void progressEvent(std::int32_t State);
    QString rowPathText(TSyncTreeData *Item) const;
    QString nodeText(TSyncTreeData *Item) const;
    static std::int32_t rowImage(TSyncTreeData *Item);
    void finishProgressNode();
    void openParentNode();
};

} // namespace synchronisation
