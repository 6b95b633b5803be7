#pragma once

#include "PellixTestDatabases.h"

#include "platform/dialogs/DialogService.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/storages/SynContextPX.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/ui/SyncCompareTree.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

class QTreeView;

// A comparison tree bound from a real checklist database (Data.db3) and an app database in a
// backup folder, shown in a window of its own under the offscreen platform, with a scripted
// dialog service. The window's hooks record what the tree asked for.
namespace synctreetest {

// The checklist product's switch; on request its app storages support deleting records, as
// the storages of other products do (the checklist app's never does).
class TreeTestSwitch : public synchronisation::TSynContextPX
{
public:
    bool OtherSupportsDelete = false;
    std::unique_ptr<synchronisation::TSyncStorage> CreateStorage(
        synchronisation::TSyncStorageType StorageType,
        std::unique_ptr<synchronisation::TSyncStorageIOHandler> IO) override;
};

class TreeFixture
{
public:
    TreeFixture();
    ~TreeFixture();

    pellixtest::PellixTestDatabases data;
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<synchronisation::TSyncCompareTree> tree;
    std::unique_ptr<synchronisation::TSyncStorage> local, other;
    std::unique_ptr<synchronisation::TSyncTreeRoot> root;

    // What the hooks were asked.
    QList<int> helpTopics;
    QList<synchronisation::TSyncTreeData *> compared;
    int toggles = 0;
    bool readOnly = false;
    bool canInteract = true;
    // Before Load: whether the app storage supports deleting records.
    void SetOtherSupportsDelete(bool Value) { FSwitch.OtherSupportsDelete = Value; }

    // Both databases made alike (every host row copied to the app).
    void CreateAlike();
    // Loads both sides and binds them into the tree under the lock, as a storage load does.
    void Load(bool JitLoading = false);
    // Frees the rows (under the lock).
    void Free();

    QTreeView *View() const;
    synchronisation::TSyncTreeData *Row(std::int32_t Type, const QString &GuID) const;
    // The first row of a type anywhere in the tree (depth first), or none.
    synchronisation::TSyncTreeData *FirstRow(std::int32_t Type) const;
    // The first row that still has to load its children, or none.
    synchronisation::TSyncTreeData *Lazy() const;
    // Makes the row shown: its ancestors expanded, scrolled to it.
    void Reveal(synchronisation::TSyncTreeData *Row);
    // The cell of a shown row in viewport coordinates.
    QRect Cell(synchronisation::TSyncTreeData *Row, int Column);
    // A real click or double click at a point of the viewport.
    void ClickAt(const QPoint &Point);
    void DoubleClickAt(const QPoint &Point);
    // Serves the event loop until no worker runs and what they queued has run (the tree
    // update lock is then free unless something failed to release it).
    void WaitIdle();
    // The shown tree as indented lines "name | status" (expanded nodes only).
    QStringList Shown() const;

private:
    synchronisation::TSyncAppDataType FOldType;
    synchronisation::TSynContext *FOldSwitch;
    bool FOldJit;
    TreeTestSwitch FSwitch;
};

} // namespace synctreetest
