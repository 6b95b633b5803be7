// Hatches and curve polygons into fill objects: one path per boundary path, one plan shape per
// edge (polylines, lines, full ellipses, Bezier chains of spline edges, arcs). The drawing's
// pattern lines are not taken over.
#include "plan/core/GeometricOps.h"
#include "plan/document/ZokCad.h"
#include "plan/exchange/Zok_BSpline3.h"
#include "plan/exchange/Zok_CadFile.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/Hatch.h"

#include <memory>

namespace plan::exchange {

using namespace platform::cadkit;

// "HatchBorder_List_<path>_Border(<kind>)_<edge>_Points_<count>", in one piece.
QString TZok_CadFile::borderName(
    std::size_t APath, QLatin1StringView AKind, std::size_t AEdge, qsizetype ACount)
{
    // Path 0, kind PL, edge 2 and count 4 give "HatchBorder_List_0_Border(PL)_2_Points_4". The
    // reserved size is no limit; a longer name just grows the string.
    QString name;
    name.reserve(48);
    name.append(QLatin1StringView("HatchBorder_List_"));
    appendCount(name, APath);
    name.append(QLatin1StringView("_Border(")).append(AKind).append(QLatin1StringView(")_"));
    appendCount(name, AEdge);
    name.append(QLatin1StringView("_Points_"));
    appendCount(name, std::uint64_t(ACount));
    return name;
}

void TZok_CadFile::ImportHatch(const TCadEntity &Entity)
{
    QString prefix;
    if (Entity.EntType == ceHatch)
        prefix = QStringLiteral("H");
    else if (Entity.EntType == ceCurvePolygon)
        prefix = QStringLiteral("CP");
    else
        return;
    // One counter serves both kinds, so a hatch followed by a curve polygon are named Hatch_H1 and
    // Hatch_CP2. It rises before the shape is made, so a failed one leaves a gap in the numbers.
    ++m_iHatchCount;
    auto *hatch = dynamic_cast<THatch *>(cad().AddShape(soHatch, {}));
    if (!hatch)
        return;
    QString name = QLatin1StringView("Hatch_") + prefix;
    appendCount(name, std::uint64_t(m_iHatchCount));
    nameShape(hatch, name, Entity);
    SetColor(hatch, &Entity);

    const TFMatrix m = entityMatrix(Entity);
    // Border shapes take the layer found for the hatch instead of going through nameShape, which
    // would replace the hatch's GUID in m_sShapeID.
    const QString layer = hatch->FLayer;
    // A border shape belongs to its unique_ptr until release() hands it to the hatch, so leaving
    // early, by break or by an exception, frees it.
    auto newShape
        = [this](TShapeObject AType) { return std::unique_ptr<TBaseShape>(cad().NewShape(AType)); };
    for (std::size_t i = 0; i < Entity.Details().Paths.size(); ++i) {
        // Added even for a boundary path without usable edges, which keeps the hatch's paths in
        // step with the index i used in the border names.
        hatch->AddPath();
        const std::vector<TCadEdge> &edges = Entity.Details().Paths[i].Edges;
        for (std::size_t j = 0; j < edges.size(); ++j) {
            const TCadEdge &edge = edges[j];
            switch (edge.Kind) {
            case TCadEdge::Polyline: {
                const std::size_t n = edge.Vertices.size();
                // The break leaves the switch, not the loop: an edge that cannot be used is passed
                // over and the next one follows.
                if (n == 0)
                    break;
                // Bulges count only when there is one for each vertex; four vertices with three
                // bulges give straight edges throughout.
                const bool bulges = edge.Bulges.size() == n;
                TArrMyPoint points;
                points.reserve(qsizetype(n) + 1);
                for (std::size_t k = 0; k < n; ++k) {
                    TMyPoint p = planPoint({ edge.Vertices[k].X, edge.Vertices[k].Y, 0 }, m);
                    // The sign changes because the import flips Y and so reverses the turning
                    // sense: 0.5 becomes -0.5.
                    p.bulge = bulges ? -edge.Bulges[k] : 0;
                    points.append(p);
                }
                if (edge.Closed)
                    points.append(points.first());
                std::unique_ptr<TBaseShape> shape = newShape(soPolyLine);
                if (!shape)
                    break;
                shape->Points = points;
                // The count is that of the segments, not the points: four vertices give 4 when
                // closed, through the added fifth point, and 3 when open.
                shape->FName = borderName(i, QLatin1StringView("PL"), j, points.size() - 1);
                shape->FLayer = layer;
                SetColor(shape.get(), &Entity);
                hatch->AddShape(shape.release());
                break;
            }
            case TCadEdge::Line: {
                std::unique_ptr<TBaseShape> shape = newShape(soPolyLine);
                if (!shape)
                    break;
                shape->Points = { planPoint({ edge.Start.X, edge.Start.Y, 0 }, m),
                    planPoint({ edge.End.X, edge.End.Y, 0 }, m) };
                shape->FName = borderName(i, QLatin1StringView("L"), j, 1);
                SetColor(shape.get(), &Entity);
                shape->FLayer = layer;
                hatch->AddShape(shape.release());
                break;
            }
            case TCadEdge::Ellipse: {
                std::unique_ptr<TBaseShape> shape = newShape(soEllipse);
                auto *ellipse = dynamic_cast<TEllipse *>(shape.get());
                if (!ellipse)
                    break;
                ellipse->Points = { planPoint({ edge.Centre.X, edge.Centre.Y, 0 }, m) };
                // A full, axis-parallel ellipse: the axis direction and the angles are not kept.
                const TMyPoint c = MyPoint(float(edge.Centre.X), float(edge.Centre.Y));
                // The major axis is stored relative to the centre. Centre (10,5) with axis (3,4)
                // ends at (13,9), a distance of 5 in drawing units, which GetDistance then turns
                // into a plan length.
                const TMyPoint end = MyPoint(float(edge.Centre.X + edge.MajorAxis.X),
                    float(edge.Centre.Y + edge.MajorAxis.Y));
                ellipse->FRadiusX = GetDistance(0, PointDistance(c, end));
                // A ratio of 0 stands for no ratio and gives a circle; 0.5 makes the Y radius half
                // the X radius.
                ellipse->FRadiusY
                    = edge.Ratio != 0 ? ellipse->FRadiusX * edge.Ratio : ellipse->FRadiusX;
                ellipse->FLayer = layer;
                SetColor(ellipse, &Entity);
                hatch->AddShape(shape.release());
                break;
            }
            case TCadEdge::Spline: {
                if (edge.Knots.empty())
                    break;
                std::unique_ptr<TBaseShape> shape = newShape(soBezier);
                if (!shape)
                    break;
                shape->Points.clear();
                TZok_BSpline3 converter;
                if (converter.Tsg2DSpline2Bezier(edge)) {
                    // The spline is converted in drawing coordinates and only its control points
                    // are transformed. That is enough, because moving, scaling or mirroring the
                    // control points of a Bezier curve does the same to the curve.
                    for (const TFPoint &p : converter.m_listSplineControlPoints)
                        shape->AddPoint(planPoint({ p.X, p.Y, 0 }, m));
                }
                // From here on the shape made last is this border and no longer the hatch; the
                // other edge kinds leave m_sShapeID alone.
                m_sShapeID = shape->FGUID;
                shape->FName = QLatin1StringView("Spline2Bezier ") + Entity.EntName;
                shape->FLayer = layer;
                shape->FPen.Width = 1;
                hatch->AddShape(shape.release());
                break;
            }
            case TCadEdge::Arc: {
                std::unique_ptr<TBaseShape> shape = newShape(soArc);
                auto *arc = dynamic_cast<TArc *>(shape.get());
                if (!arc)
                    break;
                arc->FName = QLatin1StringView("Arc ") + Entity.EntName;
                arc->FLayer = layer;
                arc->FPen.Width = 1;
                SetColor(arc, &Entity);
                const double r = GetDistance(0, edge.Radius);
                const TMyPoint centre = planPoint({ edge.Centre.X, edge.Centre.Y, 0 }, m);
                // A clockwise edge is built from the mirrored span, with the angles negated and
                // swapped so that the start stays below the end: 30 to 90 becomes -90 to -30. The
                // direction flag is set before BuildArc runs.
                if (edge.CounterClockWise) {
                    arc->BuildArc(centre, r, r, edge.StartAngle, edge.EndAngle);
                } else {
                    arc->FCounterClockWise = false;
                    arc->BuildArc(centre, r, r, -edge.EndAngle, -edge.StartAngle);
                }
                hatch->AddShape(shape.release());
                break;
            }
            }
        }
    }
    // Done after all borders are in place, and only for real hatches with pattern data; curve
    // polygons are left as they are.
    if (Entity.EntType == ceHatch && Entity.Details().HasPatternData)
        hatch->ClearSchraffur();
}

} // namespace plan::exchange
