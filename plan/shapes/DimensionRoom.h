#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// A rectangle in plan metres.
struct TMyRect
{
    double Top = 0;
    double Left = 0;
    double Right = 0;
    double Bottom = 0;
};

// A room label (shape type code 19): a polygon, filled or outlined, with a label at its
// centre point and below it a smaller second line showing a free text or the room's area,
// which follows every edit of the polygon.
class TDimensionRoom : public TBaseShape
{
public:
    explicit TDimensionRoom(TPlanShapeHost *AOwner);

    // The second line as shown: the area with " m²", the free text, or empty for none.
    QString SecondLine() const;
    // The plan rectangle that both label lines cover.
    TMyRect GetLabelRect(platform::canvas::TCanvas &ACanvas, bool APrint);
    // Writes both lines on the canvas, or with AExport adds them to the export list.
    void DrawRoomLabels(platform::canvas::TCanvas &ACanvas, bool APrint, bool AExport);
    double GetRoundedSize() const;

    void CreateExportItems() override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    // Filled: inside the polygon; else the outline or the label rectangle.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 27002-27007 and 27001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, then block 10006 without the border flag.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    QString FLabel;
    QString FSubLabel;
    bool FSubLabelArea = true;
    double FTextSize = 3.0;
    bool FDrawBorder = true;

private:
    // The canvas font of the first line (the second is 70 % of its height).
    void setLabelFont(platform::canvas::TCanvas &ACanvas, bool APrint);
    void labelLine(platform::canvas::TCanvas &ACanvas, const QString &AText, double ALeftX,
        double ATopY, bool AExport);
};

} // namespace plan
