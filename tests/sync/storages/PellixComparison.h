#pragma once

#include "PellixTestDatabases.h"

#include "sync/core/SyncProgress.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/storages/SynContextPX.h"
#include "sync/texts/SyncAppDataType.h"

#include <QStringList>

#include <cstdint>
#include <memory>

// The checklist database and the app database of a PellixTestDatabases in one comparison
// tree, as the library window prepares it: both storages loaded through the load sequence
// and bound to one tree root. For its life the checklist product is the running one (with
// the given switch, or a plain one of its own); the destructor frees the tree and restores
// the product, the switch and the window options it changed.
namespace pellixtest {

class PellixComparison
{
public:
    explicit PellixComparison(
        PellixTestDatabases &Data, synchronisation::TSynContext *Switch = nullptr);
    ~PellixComparison();
    PellixComparison(const PellixComparison &) = delete;
    PellixComparison &operator=(const PellixComparison &) = delete;

    // Frees an earlier tree, closes the test's own handle on the app database and loads both
    // sides afresh (the app storage through the switch, from the backup folder).
    void Load();
    void Free();
    // Both databases made anew (the host without pictures) and alike: every host row copied
    // to the app, and the copied fill without its delete mark on both sides, so that it takes
    // part in a run like any other fill.
    void CreateAlike();
    // Makes the checklist database the running product's host context (Load does it too);
    // records saved directly on the test databases need it.
    void UseHost();

    synchronisation::TSyncTreeRoot *Root() const { return FRoot.get(); }
    synchronisation::TSyncStorage *Local() const { return FLocal.get(); }
    synchronisation::TSyncStorage *Other() const { return FOther.get(); }
    // The row of a type and GUID anywhere in the tree, or none.
    synchronisation::TSyncTreeData *Row(std::int32_t Type, const QString &GuID) const;
    // The automatic choice on every top row, without messages.
    void AutoSelect();
    // Rows below Row (the root when none) whose status is neither identical nor unknown, as
    // "type guid status"; rows with the host's delete mark and their rows are left out, as
    // the automatic choice leaves them alone.
    QStringList Differences(synchronisation::TSyncTreeData *Row = nullptr) const;

    // Starts a run over the whole tree with the progress objects and waits for its end,
    // serving the main thread meanwhile; the progress event's states in their order.
    QList<int> Run(
        synchronisation::TSyncProgressTree *Tree, synchronisation::TSyncProgressBar *Bar);

private:
    PellixTestDatabases &FData;
    synchronisation::TSyncAppDataType FOldType;
    synchronisation::TSynContext *FOldSwitch;
    bool FOldJit;
    bool FOldConflicts;
    synchronisation::TSynContextPX FOwnSwitch;
    std::unique_ptr<synchronisation::TSyncStorage> FLocal, FOther;
    synchronisation::TSyncTreeNode FRootNode;
    std::unique_ptr<synchronisation::TSyncTreeRoot> FRoot;
};

// A stamp some days later, whatever form the side stores it in (an SQL assignment).
QString LaterStamp(const QString &Column, int Days = 1);
// The host reads its rows with the last-exchange stamps set to its own (it is never a client
// of a server), so only the app's last-exchange stamps carry meaning: they are blanked in the
// dumped rows of both sides before the sides are compared column by column.
QStringList WithoutServerStamps(const QString &Table, const QStringList &Lines);

} // namespace pellixtest
