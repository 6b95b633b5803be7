#pragma once

#include "plan/shapes/BaseShape.h"

#include <QList>

namespace plan {

// One measure point of a chain dimension: mp on the dimension line, LP the point it measures.
struct TDimensionMP
{
    TMyPoint mp;
    TMyPoint LP;
};

// A chain dimension (shape type code 18): P0 and P1 are the base line, P2 sets the distance
// and side of the dimension line, further points split the chain into sections. The measure
// points are derived on every build (draw, export) and kept for the hit test; the points are
// the only stored geometry.
class TDimension : public TBaseShape
{
public:
    explicit TDimension(TPlanShapeHost *AOwner);
    ~TDimension() override;

    void AddMP(const TMyPoint &aMP, const TMyPoint &aLP);
    // Computes the measure points and draws the chain on the canvas, or with AExport adds it
    // to the control's export list.
    void BuildDimension(platform::canvas::TCanvas &ACanvas, bool APrint, bool AExport);
    void DrawMeasurePoint(int i, double AUeberstand, double ALaenge, double ALaenge2,
        double AHelpLineDist, bool AIsFirstOrLast);
    void DrawSectionCaption(int i);

    void CreateExportItems() override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 26002-26008 and 26001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, then block 10006 without the caption height.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    // Millimetres on paper; FLaenge is the dimension's own and hides the base class's.
    double FUeberstand = 2.0;
    double FLaenge = 2.0;
    double FLaenge2 = 2.0;
    double FHelpLineDist = 2.0; // -1: no help lines
    double FFontSizeMM = 2.0;
    QString FCaption;
    bool FAutoCaption = true;
    QList<TDimensionMP> DimPoints;

private:
    // Where the build in progress goes.
    platform::canvas::TCanvas *FCanvas = nullptr;
    bool FPrint = false;
    bool FExport = false;
    double metres(double AMillimetres) const;
    void line(const TMyPoint &a, const TMyPoint &b);
    void sortMeasurePoints();
};

} // namespace plan
