// Splines into the plan: by default as the Bezier chain of the converter; the command
// record's spline flags ask for the kit's polyline through the curve or a check of the counts.
#include "plan/document/ZokCad.h"
#include "plan/exchange/Zok_BSpline3.h"
#include "plan/exchange/Zok_CadFile.h"

namespace plan::exchange {

using namespace platform::cadkit;

// Bit 2 of the flags is looked at first and ends the method whatever it finds; bit 1 comes next;
// with neither set, the converter's result is used. With bit 2, a curve of degree 3 with 4
// controls needs 4 + 3 + 1 = 8 knots: flags 3 then give the polyline, flags 6 the Bezier chain,
// and flags 2 alone add no shape.
void TZok_CadFile::ImportSpline(const TCadEntity &Entity)
{
    const int flags = m_recCadFileCmd.iFlag1;
    auto flag = [flags](int v) { return (flags & v) == v; };
    const TFMatrix &m = FCADParams.Matrix;
    auto planPoints = [&](const std::vector<TFPoint> &points) {
        QList<TMyPoint> out;
        out.reserve(qsizetype(points.size()));
        for (const TFPoint &p : points)
            out.append(planPoint(p, m));
        return out;
    };
    auto make = [&](TShapeObject AType, const QList<TMyPoint> &APoints, const QString &AName,
                    bool APenWidth) {
        // The shape takes its plan points on creation; without a shape there is nothing to name or
        // colour.
        TBaseShape *shape = cad().AddShape(AType, APoints);
        if (!shape)
            return;
        nameShape(shape, AName, Entity);
        if (APenWidth)
            shape->FPen.Width = 1;
        SetColor(shape, &Entity);
    };
    auto methodL = [&] {
        make(soPolyLine, planPoints(Entity.PolyPoints()),
            QStringLiteral("Linie(Spl) %1 ( %2 ) ").arg(Entity.EntName).arg(Entity.Handle), true);
    };
    auto methodB = [&] {
        TZok_BSpline3 converter;
        converter.TsgDXFSpline2Bezier(&Entity);
        make(soBezier, planPoints(converter.m_listSplineControlPoints),
            QStringLiteral("Spline2Bezier %1").arg(Entity.EntName), true);
    };
    const QString bezierName = QStringLiteral("Bezier %1").arg(Entity.EntName);

    if (flag(2)) {
        // More fit points than controls skips the knot count, and the polyline is taken whatever
        // bits 1 and 4 say; the message comes only when the kit has no polyline points.
        if (Entity.Details().FitPoints.size() > Entity.Details().Controls.size()) {
            if (!Entity.PolyPoints().empty())
                methodL();
            else
                showMessage(QStringLiteral("TsgDXFSpline \"%1 (%2)\" mit unklaren Werten!")
                                .arg(Entity.EntName)
                                .arg(Entity.Handle));
        } else if (Entity.Details().Knots.size()
            == Entity.Details().Controls.size() + std::size_t(Entity.Details().Degree) + 1) {
            if (flag(1))
                methodL();
            else if (flag(4))
                methodB();
        }
        return;
    }
    if (flag(1)) {
        // Without polyline points the control points themselves, moved into the plan, become the
        // Bezier shape.
        if (Entity.PolyPoints().empty())
            make(soBezier, planPoints(Entity.Details().Controls), bezierName, false);
        else
            methodL();
        return;
    }
    TZok_BSpline3 converter;
    converter.TsgDXFSpline2Bezier(&Entity);
    // When the converter yields no control points, the fit points are joined by straight lines,
    // still under the Bezier name.
    if (converter.m_listSplineControlPoints.empty())
        make(soPolyLine, planPoints(Entity.Details().FitPoints), bezierName, false);
    else
        make(soBezier, planPoints(converter.m_listSplineControlPoints), bezierName, false);
}

} // namespace plan::exchange
