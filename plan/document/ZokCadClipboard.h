#pragma once

#include <QList>

namespace plan {

class TBaseShape;

// Copied shapes between a copy and a paste of the plan editor, independent of the system
// clipboard. It owns the shapes it holds until Clear or its destruction. Several controls may
// share one; each control that pastes from it is told before the shapes are freed, since its
// working copies name them.
class TZokCadClipboard
{
public:
    // What a control that uses the clipboard is told; called on the clipboard's thread.
    class TWatcher
    {
    public:
        // The shapes are about to be freed (Clear, destruction).
        virtual void ClipboardShapesFreeing(const TZokCadClipboard &AClipboard) noexcept = 0;
        // The clipboard is being destroyed: it tells nothing more.
        virtual void ClipboardDestroyed(const TZokCadClipboard &AClipboard) noexcept = 0;

    protected:
        ~TWatcher() = default;
    };

    TZokCadClipboard() = default;
    ~TZokCadClipboard();
    TZokCadClipboard(const TZokCadClipboard &) = delete;
    TZokCadClipboard &operator=(const TZokCadClipboard &) = delete;

    void AddShape(TBaseShape *AShape) { ClipboardShapes.append(AShape); }
    // Doors and windows placed on walls.
    void AddWallShape(TBaseShape *AShape) { ClipboardWallObjects.append(AShape); }
    // Tells the watchers, then frees every shape held, last first.
    void Clear();
    int Count() const { return int(ClipboardShapes.size() + ClipboardWallObjects.size()); }

    // A watcher is added once however often it asks; it removes itself before it goes.
    void AddWatcher(TWatcher *AWatcher);
    void RemoveWatcher(TWatcher *AWatcher);

    QList<TBaseShape *> ClipboardShapes;
    QList<TBaseShape *> ClipboardWallObjects;

private:
    QList<TWatcher *> FWatchers;
};

} // namespace plan
