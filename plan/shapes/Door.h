#pragma once

#include "plan/shapes/ObjectOnWall.h"
#include "plan/shapes/ZokCadSettings.h"

namespace plan {

// A door or gate in a wall opening (shape type code 16). It lives only on a wall, which
// draws and exports a copy of it fitted to the wall: one of eleven leaf symbols, the lintel
// and threshold lines, an optional fill and size label, and its operation marks.
class TDoor : public TObjectOnWall
{
public:
    explicit TDoor(TPlanShapeHost *AOwner);

    void CreateExportItems() override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    void Create() override;
    // Plan file: the common items, 11002-11008 and the end item 11001 with the shape ID.
    // Device format: the common part, block 10006 (direction, mirror, lintel, threshold,
    // style, height), block 1001.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    // The folding door's zigzag steps are capped here: a damaged width of kilometres draws a
    // bounded number of points.
    static constexpr int MaxFoldingSteps = 1000;

    TDoorViewStyle FDoorViewStyle = dvwFluegel;
    // Hinged and swing styles: the hinge end (false the first point); sliding and folding
    // styles: the direction.
    bool FRichtung = true;
    bool FDrawSturz = true;
    bool FDrawSchwelle = true;
    bool FDrawBlatt = true;

protected:
    bool *directionFlag() override { return &FRichtung; }

private:
    // The leaf symbol's lines (and, drawing, arrow heads) through the painter.
    void leafSymbol(TOpeningPainter &APainter);
    void foldingDoor(TOpeningPainter &APainter);
    void slidingLeaf(TOpeningPainter &APainter, const TMyPoint &A, const TMyPoint &B);
};

} // namespace plan
