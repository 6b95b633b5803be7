#pragma once

#include "plan/shapes/BaseShape.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <cstdint>

namespace plan {

// One laid-out chair: its corners in plan metres (p1-p2 is the back), its centre, its angle
// in degrees and its number as text.
struct TSingleChairInfo
{
    TMyPoint p1, p2, p3, p4;
    TMyPoint mp;
    double sangle = 0;
    QString Caption;
};

// One row of the layout: where it was found, its first chair position and its chairs.
struct TChairRowInfo
{
    TMyPoint AZeroPoint;
    TMyPoint AFirstVis;
    QList<TSingleChairInfo> Chairs;
};

// The most chairs (and rows) a layout makes; a block that would hold more shows none, so that
// a tiny step or a huge outline cannot tie up the drawing.
constexpr int MaxChairLayoutItems = 50000;

// The rows of a block: items of AWidth x AHeight stepped by AAlong along the front edge
// P0 -> P1 and by AAcross away from it, starting AInset into the block, bent by the slope
// ASlope from item to item. Each item gets its centre (mp) and its slope angle (sangle);
// corners and captions are left to the caller. False (and no rows) for a step that is not
// finite and positive or cannot move a point, a front edge of no length, an outline beyond
// the centimetre range, or more than MaxChairLayoutItems steps.
struct TRowLayout
{
    QList<TChairRowInfo> Rows;
    TMyPoint Offset; // along the rows
    TMyPoint HOffset; // the item depth across the rows
    TMyPoint RowOffset; // from row to row
    double Alpha = 0; // the direction of the front edge
};
bool LayRows(const TArrMyPoint &AOutline, double AWidth, double AHeight, double AAlong,
    double AAcross, double AInset, double ASlope, TRowLayout &ALayout);
// The four corners of an item of AWidth x AHeight about its centre, turned by AAngle.
void PlaceItem(TSingleChairInfo &AItem, double AWidth, double AHeight, double AAngle);
// The backrest line of a chair: 0.05 m inside its back p1-p2.
void ChairBackrest(const TSingleChairInfo &AChair, TMyPoint &A, TMyPoint &B);

// An item's four edges (and the backrest of a chair) between its rounded pixel corners,
// filled first with the canvas brush when AFill.
void DrawLayoutItem(const TPlanShapeHost &ACad, platform::canvas::TCanvas &ACanvas,
    const TSingleChairInfo &AItem, bool AFill, bool ABackrest);
// Whether the click pixel lies within ASensitivity of an edge (or the backrest).
bool LayoutItemHit(const TPlanShapeHost &ACad, const TSingleChairInfo &AItem, const QPoint &AClick,
    int ASensitivity, bool ABackrest);

// The width along the top and the height along the right side of the shape's bounds, as
// the preview of a block being drawn shows them.
void DrawBlockDimensions(const TBaseShape &AShape, platform::canvas::TCanvas &ACanvas);

// The pen of a block (only its width in quick mode), its brush when it is filled, and the
// selection pen for a selected block on the screen.
void SetBlockPen(
    TBaseShape &AShape, platform::canvas::TCanvas &ACanvas, bool AQuickDraw, bool APrint);

// A chair block (shape type code 24): a quadrilateral of four points filled with rows of
// chairs. Only the outline and the parameters are stored; the chairs are laid out from them
// whenever the block is drawn, exported or written for the apps. P0 -> P1 is the front edge:
// rows run parallel to it and are stacked away from it.
class TChairs : public TBaseShape
{
public:
    explicit TChairs(TPlanShapeHost *AOwner);

    // Rebuilds CHAIRrows and StuhlOffset from the outline and the parameters. A step along
    // or across the rows that is not finite and positive, a front edge of no length, an
    // outline beyond the centimetre range or more than MaxChairLayoutItems chairs leave the
    // rows empty.
    void BuildRows();
    // The chairs of the last layout; 0 before the first one.
    int ChairsCount() const;

    void CreateExportItems() override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    // The outlines and backrests of the chairs of the last layout within ASensitivity pixels.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 50002-50010, then 50001 with the ShapeID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 with the parameters and, for the apps,
    // block 90000 and a block 90001 per chair (centre, angle, number when numbered).
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    // The layout, the chairs and their numbers.
    void DrawInternal(platform::canvas::TCanvas &ACanvas, bool APrint, bool ADoNotMove);

    double FChairWidth = 0.5;
    double FChairHeight = 0.6;
    double FChairDistance = 0.1;
    double FChairRowDistance = 0.4;
    double FNeigung = 0;
    bool FNumbering = false;
    std::int32_t FNumberingStart = 1;
    std::int32_t FNumberingStartPos = 0;
    std::int32_t FRotationMode = 0;
    QList<TChairRowInfo> CHAIRrows;
    TMyPoint StuhlOffset;
    TMyPoint StuhlHOffset;
    TMyPoint ReihenOffset;

private:
    void setDefaults();
    void numberChairs();
};

} // namespace plan
