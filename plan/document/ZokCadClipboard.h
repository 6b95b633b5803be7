#pragma once

#include <QList>

namespace plan {

class TBaseShape;

// Copied shapes between a copy and a paste of the plan editor, independent of the system
// clipboard. It owns the shapes it holds until Clear or its destruction.
class TZokCadClipboard
{
public:
    TZokCadClipboard() = default;
    ~TZokCadClipboard();
    TZokCadClipboard(const TZokCadClipboard &) = delete;
    TZokCadClipboard &operator=(const TZokCadClipboard &) = delete;

    void AddShape(TBaseShape *AShape) { ClipboardShapes.append(AShape); }
    // Doors and windows placed on walls.
    void AddWallShape(TBaseShape *AShape) { ClipboardWallObjects.append(AShape); }
    // Frees every shape held, last first.
    void Clear();
    int Count() const { return int(ClipboardShapes.size() + ClipboardWallObjects.size()); }

    QList<TBaseShape *> ClipboardShapes;
    QList<TBaseShape *> ClipboardWallObjects;
};

} // namespace plan
