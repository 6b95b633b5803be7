#pragma once

#include "plan/shapes/ObjectOnWall.h"
#include "plan/shapes/ZokCadSettings.h"

namespace plan {

// A window in a wall opening (shape type code 17). Like a door it lives only on a wall,
// which draws and exports a fitted copy: the two wall faces across the opening and the frame
// as two lines at a depth within the wall chosen by the align mode, an optional fill, and a
// label of height, width and sill height.
class TWindow : public TObjectOnWall
{
public:
    explicit TWindow(TPlanShapeHost *AOwner);

    // The frame lines in plan metres: G0-G1 and H0-H1.
    struct TFrameLines
    {
        TMyPoint A0, A1, B0, B1, G0, G1, H0, H1;
    };
    TFrameLines FrameLines() const;

    void CreateExportItems() override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    void Create() override;
    // Plan file: the common items, 10002-10007 and the end item 10001 with the shape ID.
    // Device format: the common part, block 10006 (mirror, height, sill, frame, inner
    // distance, align mode), block 1001.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    double FBRH = 0.75;
    double FRahmenDicke = 0.05;
    double FAbstandInnen = 0;
    TWindowAlignMode FWindowAlignMode = wamCenter;
};

} // namespace plan
