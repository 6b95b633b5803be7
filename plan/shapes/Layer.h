#pragma once

#include "platform/canvas/Graphics.h"

#include <QList>
#include <QString>

namespace platform::rtl {
class TStream;
}

namespace plan {

class TPlanShapeHost;

// A plan layer: shapes name it by GUID and take its visibility, lock and, when they let it,
// its colours and line width. The control owns its layers; a layer owns its pen and brush.
class TLayer
{
public:
    // A layer of a control gets a new GUID from it; without a control the GUID is empty.
    explicit TLayer(TPlanShapeHost *AOwner);

    TPlanShapeHost *FOwner;
    QString GUID;
    QString Name;
    bool Visible = true;
    bool Locked = false;
    bool Frozen = false;
    platform::canvas::TBrush Brush;
    platform::canvas::TPen Pen;
    int ColorIndex = 0;
    int BrushColorIndex = 0;
    double LineWidth = 0; // paper millimetres; 0 leaves the shapes their own width
    bool IgnoreVisibleLayerSettings = false;

    // Pen and brush colour; the line colour index goes back to 0.
    void SetColor(platform::canvas::TColor AColor);
    void SetColorIndex(int AIndex) { ColorIndex = AIndex; }

    // The layer's record in the plan file, items 3000 (opening, LayerID) to 3001 (closing).
    void SaveToRaw(platform::rtl::TStream &AFileStream, int LayerID) const;
    // Looks for the record of LayerID from the stream's position and reads it. The search
    // stops at the end of the layer section (an item 3001 with -1) or of the stream; then the
    // stream returns to where it was and the layer keeps its values. Returns whether the
    // record was found.
    bool LoadFromRaw(platform::rtl::TStream &AFileStream, int LayerID);
};

using TArrLayers = QList<TLayer *>;

} // namespace plan
