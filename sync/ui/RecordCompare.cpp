#include "sync/ui/RecordCompare.h"

#include "platform/rtl/DateTime.h"
#include "sync/core/AppContext.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/DataInfo.h"
#include "sync/core/Nullables.h"
#include "sync/core/SyncExceptionText.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QCoreApplication>
#include <QLabel>

#include <chrono>
#include <thread>

namespace synchronisation {

// The records of one compare and where they came from.
struct TRecordCompare::TCompare
{
    std::shared_ptr<TSyncStorage> Local;
    std::shared_ptr<TSyncStorage> Other;
    std::unique_ptr<TSyncFullData> LocalRecord;
    std::unique_ptr<TSyncFullData> OtherRecord;
    std::unique_ptr<TSyncMetaRefs> LocalRefs;
    std::unique_ptr<TSyncMetaRefs> OtherRefs;
    TSyncTreeData *Row = nullptr;
    std::int32_t TypeID = 0;
    QUuid GuID;
    bool OtherReadOnly = true;
};

// A running load or save: what the worker works on and what its finish step needs. The
// storages are held until the finish step lets them go on the main thread.
struct TRecordCompare::TJob
{
    bool Save = false;
    TSuccessCallback Callback;
    std::unique_ptr<TCompare> Compare;
    // The rows' meta items and the GUIDs the records are loaded under, taken on the main
    // thread before the load starts.
    TSyncMetaItem *LocalItem = nullptr;
    TSyncMetaItem *OtherItem = nullptr;
    QUuid LocalGuID;
    QUuid OtherGuID;
    // The view's choice and values, taken on the main thread before the save starts.
    TCompareSide Choice = compAllLocal;
    QList<QVariant> Values;
    std::exception_ptr Error;
    bool Running = true;
    bool Locked = false;
};

namespace {

QString tableName(std::int32_t TypeID)
{
    const TDataInfo *info = TDataInfo::Get(TypeID);
    return info && info->LocalDatabase() ? info->LocalDatabase()->TableName() : QString();
}

QString userMessage(const std::exception_ptr &Error)
{
    bool full = false;
    bool fatal = false;
    QString message;
    try {
        TranslateSyncException(Error, full, message, fatal);
    } catch (...) {
    }
    return message.isEmpty() ? SyncText(sUnknownError) : message;
}

QString stampText(platform::rtl::TDateTime Stamp)
{
    return platform::rtl::ToQDateTime(Stamp).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The row of the type and GUID below Parent that binds both storages, else null.
TSyncTreeData *findRow(TSyncTreeData *Parent, std::int32_t TypeID, const QUuid &GuID)
{
    if (!Parent)
        return nullptr;
    for (int i = 0; i < Parent->ItemCount(); ++i) {
        TSyncTreeData *row = Parent->Items(i);
        if (row->TypeID() == TypeID && row->GuID() == GuID)
            return row;
        if (TSyncTreeData *found = findRow(row, TypeID, GuID))
            return found;
    }
    return nullptr;
}

// A storage the window does not share: the caller keeps it alive.
std::shared_ptr<TSyncStorage> unowned(TSyncStorage *Storage)
{
    return std::shared_ptr<TSyncStorage>(Storage, [](TSyncStorage *) { });
}

} // namespace

TRecordCompare::TRecordCompare(TCompareView *View, TRecordCompareHost Host)
    : FView(View)
    , FHost(std::move(Host))
    , FLines(View)
{
}

TRecordCompare::~TRecordCompare()
{
    WaitForWorker();
    FCompare.reset();
}

void TRecordCompare::WaitForWorker()
{
    *FAlive = false;
    // The worker's last step runs on this thread: serve it until the worker let go.
    while (FRunning && FRunning->Running) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FRunning.reset();
}

TSyncTreeData *TRecordCompare::CompareRow() const
{
    return FCompare ? FCompare->Row : nullptr;
}

bool TRecordCompare::IsBusy() const
{
    return FRunning && FRunning->Running;
}

bool TRecordCompare::IsOtherReadOnly() const
{
    return !FCompare || FCompare->OtherReadOnly;
}

void TRecordCompare::ClearCompare()
{
    if (IsBusy())
        return;
    FCompare.reset();
}

void TRecordCompare::ShowCompare(TSyncTreeData *Row, TSuccessCallback Callback)
{
    FLastError.clear();
    auto job = std::make_shared<TJob>();
    job->Callback = std::move(Callback);
    job->Compare = std::make_unique<TCompare>();
    TCompare &c = *job->Compare;
    c.Row = Row;
    c.TypeID = Row ? Row->TypeID() : 0;
    c.GuID = Row ? Row->GuID() : QUuid();
    if (Row) {
        TRecordCompareHost::TStorages storages = FHost.Storages
            ? FHost.Storages(Row)
            : TRecordCompareHost::TStorages(unowned(Row->LocalStorage()), unowned(Row->OtherStorage()));
        c.Local = std::move(storages.first);
        c.Other = std::move(storages.second);
        job->LocalItem = Row->LocalItem();
        job->OtherItem = Row->OtherItem();
        // Rows paired by another key carry a GUID of their own on each side.
        job->LocalGuID = job->LocalItem ? job->LocalItem->GuID() : c.GuID;
        job->OtherGuID = job->OtherItem ? job->OtherItem->GuID() : c.GuID;
    }
    runJob(job);
}

void TRecordCompare::SaveCompare(TSuccessCallback Callback)
{
    FLastError.clear();
    auto job = std::make_shared<TJob>();
    job->Save = true;
    job->Callback = std::move(Callback);
    job->Choice = FView->SelectedSides();
    job->Values = FLines.TakeValues();
    job->Compare = std::move(FCompare);
    if (FHost.BeginTreeUpdate)
        FHost.BeginTreeUpdate();
    else
        synchronisation::BeginTreeUpdate(-1);
    job->Locked = true;
    runJob(job);
}

void TRecordCompare::runJob(const std::shared_ptr<TJob> &Job)
{
    FRunning = Job;
    if (FHost.BeginUse)
        FHost.BeginUse();
    const TRecordCompareLines *lines = &FLines;
    const std::weak_ptr<bool> alive = FAlive;
    TAsync::Run(
        [Job, lines] {
            try {
                TCompare *c = Job->Compare.get();
                if (!c || !c->Row || !c->Local || !c->Other)
                    throw ESyncException(QStringLiteral("There is no record to compare."));
                if (!Job->Save) {
                    c->LocalRefs.reset(c->Local->GetReferences());
                    c->OtherRefs.reset(c->Other->GetReferences());
                    c->LocalRefs->SetData(c->Row, Job->LocalItem);
                    c->LocalRefs->SetIgnoreFile(true);
                    c->OtherRefs->SetData(c->Row, Job->OtherItem);
                    c->OtherRefs->SetIgnoreFile(true);
                    c->LocalRecord.reset(TAppContext::GetEmptyDataClass(c->TypeID));
                    c->OtherRecord.reset(TAppContext::GetEmptyDataClass(c->TypeID));
                    if (!c->LocalRecord || !c->OtherRecord)
                        throw ETypeException(QStringLiteral("unknown type ") + QString::number(c->TypeID));
                    c->LocalRecord->SetGuID(Job->LocalGuID);
                    c->OtherRecord->SetGuID(Job->OtherGuID);
                    c->Local->LoadData(c->LocalRecord.get(), c->LocalRefs.get(), true);
                    c->Other->LoadData(c->OtherRecord.get(), c->OtherRefs.get(), true);
                    c->OtherReadOnly = c->Other->IsReadOnly();
                    return;
                }
                TSyncTreeData *row = c->Row;
                switch (Job->Choice) {
                case compAllLocal:
                    if (!c->OtherReadOnly) {
                        lines->ReadCompareLines(*c->LocalRecord, Job->Values);
                        c->Other->SaveData(c->LocalRecord.get(), c->OtherRefs.get(), true);
                        row->Apply(c->LocalRecord.get(), syncTreeOther);
                    }
                    break;
                case compAllOther:
                    lines->ReadCompareLines(*c->OtherRecord, Job->Values);
                    c->Local->SaveData(c->OtherRecord.get(), c->LocalRefs.get(), true);
                    // The other side learns that the host took its record, as a run tells
                    // it: otherwise its next own edit would meet a host stamp it never saw and
                    // show as a conflict. The record goes back whole (its values are the other
                    // side's own): the stamp-only edit write of a report's parts would stamp
                    // the report's row instead of the part's.
                    c->OtherRecord->ApplyPcEdit();
                    if (!c->OtherReadOnly)
                        c->Other->SaveData(c->OtherRecord.get(), c->OtherRefs.get(), true);
                    row->Apply(c->OtherRecord.get(), c->OtherReadOnly ? syncTreeLocal : syncTreeAll);
                    break;
                case compMixed: {
                    std::unique_ptr<TSyncFullData> merged(TAppContext::GetEmptyDataClass(c->TypeID));
                    if (!merged)
                        throw ETypeException(QStringLiteral("unknown type ") + QString::number(c->TypeID));
                    const platform::rtl::TDateTime stamp = TrimMilliseconds(platform::rtl::Now());
                    merged->Equalise(c->OtherRecord.get(), TSyncItmChanges::All());
                    merged->SetGuID(c->GuID);
                    auto *diary = dynamic_cast<TSyncFullDataVK *>(merged.get());
                    if (!diary)
                        throw ESyncException(QStringLiteral("not TSyncFullDataVK!"));
                    diary->SetMyEdit(stamp);
                    diary->SetPcEdit(TNullableDateTime(stamp));
                    lines->ReadCompareLines(*merged, Job->Values);
                    c->Local->SaveData(merged.get(), c->LocalRefs.get(), true);
                    if (c->OtherReadOnly) {
                        row->Apply(merged.get(), syncTreeLocal);
                        break;
                    }
                    try {
                        c->Other->SaveData(merged.get(), c->OtherRefs.get(), true);
                    } catch (...) {
                        // The local side holds the merged record now: the row shows that and
                        // why the other side has not.
                        const std::exception_ptr error = std::current_exception();
                        try {
                            row->Apply(merged.get(), syncTreeLocal);
                            row->SetIsFailed(userMessage(error));
                            row->RefreshStatus(true);
                        } catch (...) {
                        }
                        std::rethrow_exception(error);
                    }
                    row->Apply(merged.get(), syncTreeAll);
                    break;
                }
                }
                row->UnSelect(false, true);
                row->RefreshStatus(true);
            } catch (...) {
                Job->Error = std::current_exception();
                throw;
            }
        },
        [this, Job, alive] {
            if (alive.expired() || !*alive.lock()) {
                if (Job->Locked)
                    synchronisation::EndTreeUpdate();
                Job->Compare.reset();
                Job->Running = false;
                return;
            }
            if (Job->Save) {
                endJob(*Job);
                Job->Compare.reset();
                Job->Running = false;
                if (Job->Callback)
                    Job->Callback(true);
                return;
            }
            endJob(*Job);
            try {
                showLoaded(Job);
            } catch (const std::exception &ex) {
                Job->Error = std::current_exception();
                failed(Job, ex);
                return;
            }
            Job->Running = false;
            if (Job->Callback)
                Job->Callback(true);
        },
        [this, Job, alive](const std::exception &Ex, bool &DoFinish) {
            DoFinish = false;
            if (alive.expired() || !*alive.lock()) {
                if (Job->Locked)
                    synchronisation::EndTreeUpdate();
                Job->Compare.reset();
                Job->Running = false;
                return;
            }
            endJob(*Job);
            failed(Job, Ex);
        });
}

void TRecordCompare::endJob(TJob &Job)
{
    // The tree lock goes first, so that a side left meanwhile is cleared at the end of the use.
    if (Job.Locked) {
        Job.Locked = false;
        if (FHost.EndTreeUpdate)
            FHost.EndTreeUpdate();
        else
            synchronisation::EndTreeUpdate();
    }
    if (FHost.EndUse)
        FHost.EndUse();
}

void TRecordCompare::showLoaded(const std::shared_ptr<TJob> &Job)
{
    TCompare &c = *Job->Compare;
    // The row may have gone while the worker ran (a side that left, a reload): it must still
    // be there, bound to both storages the records came from.
    TSyncTreeRoot *root = FHost.TreeRoot ? FHost.TreeRoot() : (c.Row ? c.Row->Root() : nullptr);
    TSyncTreeData *row = findRow(root, c.TypeID, c.GuID);
    if (!row || row->LocalStorage() != c.Local.get() || row->OtherStorage() != c.Other.get()
        || !row->LocalItem() || !row->OtherItem())
        throw ETextException(SyncText(sCompareRowGone), QStringLiteral("TRecordCompare.ShowCompare(..)"));
    c.Row = row;
    FLines.BuildCompareLines(c.TypeID);
    // Made anew with the lines, and after a change of language.
    if ((FLines.LinesRebuilt() || FHeaderLanguage != GetLanguage()) && FHost.SetHeader) {
        FHost.SetHeader(SyncText(sCompare) + QStringLiteral(": ") + FLines.TypeCaption());
        FHeaderLanguage = GetLanguage();
    }
    FLines.FillCompareLines(*c.LocalRecord, *c.OtherRecord);
    if (FHost.SetReadOnlyNote)
        FHost.SetReadOnlyNote(c.OtherReadOnly);
    FView->BalanceSizes();
    const platform::rtl::TDateTime localStamp = c.LocalRecord->GetMyEditTime();
    const platform::rtl::TDateTime otherStamp = c.OtherRecord->GetMyEditTime();
    FView->LocalEditLabel()->setText(stampText(localStamp));
    FView->OtherEditLabel()->setText(stampText(otherStamp));
    FView->ToggleAll(otherStamp > localStamp ? compAllOther : compAllLocal);
    FCompare = std::move(Job->Compare);
}

void TRecordCompare::failed(const std::shared_ptr<TJob> &Job, const std::exception &Ex)
{
    const std::int32_t type = Job->Compare ? Job->Compare->TypeID : 0;
    LogExceptionText(Job->Save ? QStringLiteral("SaveCompare(..)")
                               : QStringLiteral("ShowCompare(") + tableName(type) + QLatin1Char(')'),
        Ex, syncLogErrors, QString());
    FLastError = userMessage(Job->Error ? Job->Error : std::make_exception_ptr(Ex));
    Job->Compare.reset();
    Job->Running = false;
    if (Job->Callback)
        Job->Callback(false);
}

} // namespace synchronisation
