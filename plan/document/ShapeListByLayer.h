#pragma once

#include <QList>
#include <QString>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

class TBaseShape;
class TZokCad;

// The visible shapes of one drawing pass sorted by their layer GUID. The entries and their
// slots live from pass to pass: Prepare only resets them, so after the first pass nothing is
// allocated unless a layer gets more shapes than before. Shapes are referenced, not owned.
class TShapeListByLayer
{
public:
    struct TLayerEntry
    {
        QString layerguid; // empty for shapes without a layer
        int cnt = 0; // slots in ShapesRef
        int idx = 0; // shapes pushed in this pass
        bool drawn = false; // the GUID names an existing layer
        QList<TBaseShape *> ShapesRef;
    };

    explicit TShapeListByLayer(TZokCad *AOwner);

    void Prepare();
    void Push(TBaseShape *AShape);
    // Unlayered shapes, then shapes naming no existing layer, then the visible, unfrozen
    // layers in the control's order.
    void DrawAllShapes(platform::canvas::TCanvas &ACanvas, bool APrint);
    void DrawAllShapesFromLayer(
        const QString &AGUID, platform::canvas::TCanvas &ACanvas, bool APrint);
    void DrawAllShapesFrom_BadLayerLinks(platform::canvas::TCanvas &ACanvas, bool APrint);

    const QList<TLayerEntry> &Entries() const { return FLayerEntryList; }

private:
    void drawEntry(const TLayerEntry &AEntry, platform::canvas::TCanvas &ACanvas, bool APrint);

    TZokCad *FOwner;
    QList<TLayerEntry> FLayerEntryList;
};

} // namespace plan
