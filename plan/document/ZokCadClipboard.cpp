/*
 * Frees the held shapes and tells the registered watchers first, so that a control can drop the
 * working copies that name them while the pointers are still valid.
 */
#include "plan/document/ZokCadClipboard.h"

#include "plan/shapes/BaseShape.h"

namespace plan {

TZokCadClipboard::~TZokCadClipboard()
{
    Clear();
    const QList<TWatcher *> watchers = FWatchers;
    FWatchers.clear();
    for (TWatcher *watcher : watchers)
        watcher->ClipboardDestroyed(*this);
}

void TZokCadClipboard::Clear()
{
    if (!ClipboardShapes.isEmpty() || !ClipboardWallObjects.isEmpty()) {
        // The loop runs over a copy, so a watcher may remove itself during the call without
        // disturbing it.
        const QList<TWatcher *> watchers = FWatchers;
        for (TWatcher *watcher : watchers)
            watcher->ClipboardShapesFreeing(*this);
    }
    for (QList<TBaseShape *> *list : { &ClipboardShapes, &ClipboardWallObjects }) {
        while (!list->isEmpty())
            delete list->takeLast();
    }
}

void TZokCadClipboard::AddWatcher(TWatcher *AWatcher)
{
    if (AWatcher && !FWatchers.contains(AWatcher))
        FWatchers.append(AWatcher);
}

void TZokCadClipboard::RemoveWatcher(TWatcher *AWatcher)
{
    FWatchers.removeAll(AWatcher);
}

} // namespace plan
