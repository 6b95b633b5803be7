#pragma once

#include "sync/ui/RecordCompareLines.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace synchronisation {

class TSyncStorage;
class TSyncTreeData;
class TSyncTreeRoot;

using TSuccessCallback = std::function<void(bool Success)>;

// What the compare panel asks of the window that shows it. Every hook runs on the main thread;
// an empty hook is skipped (the tree hooks then take the library's tree lock themselves).
struct TRecordCompareHost
{
    using TStorages = std::pair<std::shared_ptr<TSyncStorage>, std::shared_ptr<TSyncStorage>>;
    // The local and the other storage of a row: those of its root, else the current ones.
    std::function<TStorages(TSyncTreeData *Row)> Storages;
    // The root the finish step looks for the row again in.
    std::function<TSyncTreeRoot *()> TreeRoot;
    // A load or save worker starts and ends: while one runs, a side that leaves is cleared
    // only after it. EndUse runs first in the worker's finish and error steps.
    std::function<void()> BeginUse;
    std::function<void()> EndUse;
    std::function<void()> BeginTreeUpdate;
    std::function<void()> EndTreeUpdate;
    // "Vergleichen: " and the type caption, set when the view's lines were made anew.
    std::function<void(const QString &Text)> SetHeader;
    // The footer note that only the local side is saved.
    std::function<void(bool Visible)> SetReadOnlyNote;
};

// The record compare behind the window's compare page: loads the local and the other record of
// a comparison row in a worker, shows them line by line in the compare view with the newer side
// chosen, and saves the user's choice to one side or both. One compare at a time: it lives from
// ShowCompare to ClearCompare; the view's lines outlive it.
class TRecordCompare
{
public:
    TRecordCompare(TCompareView *View, TRecordCompareHost Host);
    // Waits for a running worker (serving its calls to the main thread) and frees the compare.
    ~TRecordCompare();
    TRecordCompare(const TRecordCompare &) = delete;
    TRecordCompare &operator=(const TRecordCompare &) = delete;

    // Loads both records of the row and shows them; Callback(false) with LastErrorText when
    // the load failed or the row went meanwhile.
    void ShowCompare(TSyncTreeData *Row, TSuccessCallback Callback);
    // Saves the view's choice under the tree lock; Callback(false) with LastErrorText when a
    // step failed (what was saved before stays).
    void SaveCompare(TSuccessCallback Callback);
    // Frees both records and references and forgets the storages and the row.
    void ClearCompare();
    // Lets a running worker end (serving its calls to the main thread) without calling back;
    // the compare is unusable afterwards.
    void WaitForWorker();

    const QString &LastErrorText() const { return FLastError; }
    // The row whose records are shown, null when none.
    TSyncTreeData *CompareRow() const;
    bool IsBusy() const;
    bool IsOtherReadOnly() const;
    TRecordCompareLines &Lines() { return FLines; }
    TCompareView *View() const { return FView; }

private:
    struct TCompare;
    struct TJob;
    void runJob(const std::shared_ptr<TJob> &Job);
    void endJob(TJob &Job);
    void failed(const std::shared_ptr<TJob> &Job, const std::exception &Ex);
    void showLoaded(const std::shared_ptr<TJob> &Job);

    TCompareView *FView;
    TRecordCompareHost FHost;
    TRecordCompareLines FLines;
    std::unique_ptr<TCompare> FCompare;
    std::shared_ptr<TJob> FRunning;
    QString FLastError;
    int FHeaderLanguage = 0;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace synchronisation
