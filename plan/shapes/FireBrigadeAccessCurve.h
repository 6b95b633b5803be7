#pragma once

#include "plan/shapes/BaseShape.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace plan {

// One piece of a fire-brigade access curve's drawing, in plan metres.
struct TFireBrigadeAccessCurveDrawItem
{
    enum : std::int8_t {
        imLine = 0,
        imDottedLine = 1,
        imText = 2, // P1 the text's position, P2.X its colour
        imBezier = 3,
        imEllipse = 4, // filled, in the box P1-P2
        imTriangle = 5, // filled
        imQuad = 6, // filled
    };
    TMySPoint P1, P2, P3, P4;
    std::int8_t ItemMode = imLine;
    QString Text;
    int Angle = 0; // of a text, counterclockwise on the screen
};

// The tallest label font (pixels) of a fire-brigade access curve: the labels keep 0.5 m of
// the plan, which at high zoom would be far beyond anything a canvas can set.
constexpr int MaxAccessCurveLabelHeight = 4096;

// A 90-degree bend of a fire-brigade access road (shape type code 36) drawn from the square
// of its four points: P0 the outer corner, P1 and P3 its neighbours, P2 opposite. From the leg
// length L it takes the outer radius r = L - 14 and the least width in the curve, and draws
// both edges, the 11 m transitions from the 3 m road, the 3 m straight ends, dimensions, the
// radius and a legend of radius classes with the row for r highlighted. A square too small
// for a radius of 5.2 m shows a quarter circle and a warning. Only the points are stored;
// the drawing is built again by every Draw and answers the hit tests until the next.
class TFireBrigadeAccessCurve : public TBaseShape
{
public:
    using TDrawItem = TFireBrigadeAccessCurveDrawItem;

    explicit TFireBrigadeAccessCurve(TPlanShapeHost *AOwner);
    ~TFireBrigadeAccessCurve() override;

    // The least width in a curve of outer radius r.
    static double CurveWidth(double r);
    // The legend row (2 .. 8) highlighted for r; 0 for none.
    static int HighlightedRow(double r);

    const QList<TDrawItem> &DrawItems() const { return FDrawItems; }
    // Builds the items for the current view on the canvas (its font measures the texts);
    // Draw calls it.
    void BuildDrawItems(platform::canvas::TCanvas &ACanvas);
    // The label font height (pixels) at the current view: 0.5 m, at most
    // MaxAccessCurveLabelHeight, at least 1.
    int LabelFontHeight() const;
    // 180 minus the direction of P1 to P0, rounded.
    int TableAngle() const;

    // Always true: the square keeps its proportions.
    bool GetKeepRatio() const override;
    void SetKeepRatio(bool AValue) override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    // The last drawing's lines (within ASensitivity), curves (within 10 pixels) and
    // highlighted legend row; nothing before the first Draw.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items and 160002 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;

    // The item builders, each appending one item.
    void AddLine(const TMySPoint &A, const TMySPoint &B);
    void AddDottedLine(const TMySPoint &A, const TMySPoint &B);
    void AddText(const TMySPoint &APos, const QString &AText, int AAngle, platform::canvas::TColor AColor);
    void AddBezier(const TMySPoint &A, const TMySPoint &B, const TMySPoint &C, const TMySPoint &D);
    void AddEllipse(const TMySPoint &A, const TMySPoint &B);
    void AddTriangle(const TMySPoint &A, const TMySPoint &B, const TMySPoint &C);
    void AddQuad(const TMySPoint &A, const TMySPoint &B, const TMySPoint &C, const TMySPoint &D);

private:
    struct TCellStyle
    {
        platform::canvas::TColor Color = 0;
        bool Frame = false;
        bool Bold = false;
        bool Highlight = false;
    };
    void appendItem(std::int8_t AMode, const TMySPoint &A, const TMySPoint &B,
        const TMySPoint &C = {}, const TMySPoint &D = {});
    void addDimension(platform::canvas::TCanvas &ACanvas, const TMySPoint &A, const TMySPoint &B,
        int ASide, double AOffset, const QString &AText);
    void addCell(platform::canvas::TCanvas &ACanvas, const TMySPoint &A, const TMySPoint &B,
        const TMySPoint &C, const TMySPoint &D, const QString &AText, const TCellStyle &AStyle);

    QList<TDrawItem> FDrawItems;
};

} // namespace plan
