#pragma once

#include "plan/shapes/BaseShape.h"

#include <QList>

namespace plan {

// A row with more sections than this draws none, and its labels stop at "0": a section
// length far below the band's length (a damaged 1e-9 m) must not build billions of them.
constexpr int MaxScaleRulerSections = 10000;

// The graphic scale bar of a plan (shape type code 29): a band of four corners (P0-P1 the
// upper long edge, P3-P2 the lower) divided into sections of a length in plan metres, filled
// alternately dark and white in one or two rows, with the distances written below. Sections
// and labels are derived at every drawing.
class TScaleRuler : public TBaseShape
{
public:
    struct TSection
    {
        TMyPoint Corners[4]; // upper start, upper end, lower end, lower start
        bool Filled = false;
    };
    struct TLabel
    {
        double X = 0;
        double Y = 0;
        double Value = 0;
        QString Text;
    };

    explicit TScaleRuler(TPlanShapeHost *AOwner);

    // The sections of one row between the upper line A0->A1 and the lower line B0->B1.
    void AddRowSections(QList<TSection> &ASections, const TMyPoint &A0, const TMyPoint &A1,
        const TMyPoint &B0, const TMyPoint &B1, bool AFilled) const;
    QList<TSection> BuildSections() const;
    QList<TLabel> BuildLabels();
    void BuildAndDrawRuler(platform::canvas::TCanvas &ACanvas);

    std::unique_ptr<platform::canvas::TRegion> GetRegionOfShape(
        platform::canvas::TCanvas &ACanvas, bool APrint) override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 100001 with the shape ID, 100003-100005 and 100002 with
    // the shape ID. The device format is the base class's.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;

    double FScaleDistance = 2.0;
    bool FDoubleDrawMode = true;
    bool FDrawLabels = true;
};

} // namespace plan
