/*
 * Turns a cubic B-spline into a chain of Bezier segments and such a chain back into a B-spline.
 * Loading feeds points and knots one by one into the lists through numbered commands;
 * convertLoaded then counts the missing repeats of the interior knots and inserts them one at a
 * time, so that the lists grow. The way back copies the Bezier points unchanged and generates a
 * matching knot vector. The lists are the working state; the vertex and knot arrays are copies of
 * them that go stale until command 4 runs again.
 */
#include "plan/exchange/Zok_BSpline3.h"

#include "platform/cadkit/CadErrors.h"

#include <algorithm>
#include <cmath>

namespace plan::exchange {

using namespace platform::cadkit;

TZok_2DSpline TZok_2DSpline::Create2(const TCadEdge &AEdge)
{
    TZok_2DSpline copy;
    copy.FEdge = AEdge;
    return copy;
}

// An index outside the controls, a negative one included, raises std::out_of_range through at().
TFPoint TZok_2DSpline::ControlValue(int i) const
{
    const TFPoint &p = FEdge.Controls.at(std::size_t(i));
    return { p.X, p.Y, 0 };
}

void TZok_BSpline3::ClearArrays()
{
    m_arrVertControlPoints.clear();
    m_iCountNodes = 0;
    m_arrSingleKnots.clear();
    m_arrBezPts.clear();
    m_arrRecMulti.clear();
}

void TZok_BSpline3::ClearLists(int)
{
    m_listSplineControlPoints.clear();
    m_listKnots.clear();
    m_AControlPoints2.clear();
    m_AKnots2.clear();
}

void TZok_BSpline3::HandleControlPoints(int iCmd, int, const TFPoint &pt)
{
    switch (iCmd) {
    case 2:
        m_listSplineControlPoints.clear();
        [[fallthrough]];
    case 3:
        m_listSplineControlPoints.push_back({ pt.X, pt.Y, 0 });
        break;
    case 4:
        m_arrVertControlPoints.clear();
        for (const TFPoint &p : m_listSplineControlPoints)
            m_arrVertControlPoints.push_back({ float(p.X), float(p.Y), float(p.Z) });
        m_iCountNodes = int(m_arrVertControlPoints.size());
        break;
    default:
        break;
    }
}

// Command 4 copies the list to the array and 8 copies it back; 9 ignores the list and builds both
// from the number of Bezier points.
void TZok_BSpline3::HandleKnotVector(int iCmd, int, float sVal)
{
    switch (iCmd) {
    case 2:
        m_listKnots.clear();
        [[fallthrough]];
    case 3:
        m_listKnots.push_back(sVal);
        break;
    case 4:
        m_arrSingleKnots = m_listKnots;
        break;
    case 9: {
        // Each segment of the chain gets a unit interval: 0 four times, then 1, 2, ... three
        // times each, the last value once more.
        const int b = int(m_arrBezPts.size()) / 3;
        // Two segments, 7 points, give b = 2 and 11 knots: 0 0 0 0 1 1 1 2 2 2 2, which is the
        // number of points plus the 4 a cubic needs.
        m_arrSingleKnots.assign(std::size_t(3 * b + 5), 0.0f);
        float last = 0;
        int i = 4;
        for (; i <= 3 * b; ++i) {
            last = float((i - 4) / 3 + 1);
            m_arrSingleKnots[std::size_t(i)] = last;
        }
        for (; i < 3 * b + 5; ++i)
            m_arrSingleKnots[std::size_t(i)] = last + 1;
        m_listKnots = m_arrSingleKnots;
        break;
    }
    case 8:
        m_listKnots = m_arrSingleKnots;
        break;
    default:
        break;
    }
}

void TZok_BSpline3::HandleBezierPoints(int iCmd, int, const TFPoint &pt)
{
    switch (iCmd) {
    case 1:
        m_arrBezPts.clear();
        break;
    case 2:
        m_arrBezPts.clear();
        [[fallthrough]];
    case 3:
        m_arrBezPts.push_back({ pt.X, pt.Y, 0 });
        break;
    default:
        break;
    }
}

// Reads m_listKnots, which must be sorted so that equal knots are neighbours. In 0 0 0 0 1 1 2 2 2
// 2 the knot 1 is found twice, which leaves 1 more insertion; a knot already there three times is
// recorded with 0.
void TZok_BSpline3::CalcMulti()
{
    m_arrRecMulti.clear();
    const std::vector<float> &k = m_listKnots;
    const std::size_t n = k.size();
    std::size_t i = 4;
    // The size is unsigned, so n - 4 would wrap for fewer than 4 knots; the first test stops that.
    while (n >= 4 && i < n - 4) {
        int remaining = 2;
        for (;;) {
            if (k[i] == k[i + 1] && remaining > 0) {
                --remaining;
                ++i;
            } else {
                m_arrRecMulti.push_back({ k[i], remaining });
                ++i;
                break;
            }
        }
    }
}

void TZok_BSpline3::InsertKnoteValue(float Value)
{
    const std::vector<float> &k = m_listKnots;
    const std::vector<TFPoint> &p = m_listSplineControlPoints;
    const long long knots = (long long)k.size(), points = (long long)p.size();
    long long span = -1;
    for (long long i = 0; i + 1 < knots; ++i) {
        // The half-open test picks the last of several equal knots, so a repeated Value goes
        // behind its equals. A Value outside the knots, or equal to the last one, has no span and
        // changes nothing.
        if (k[std::size_t(i)] <= Value && Value < k[std::size_t(i + 1)]) {
            span = i;
            break;
        }
    }
    if (span < 0)
        return;
    // The three new points blend P[j - 1] and P[j] by the knots j .. j + 3: all of them must
    // exist, and the knots must rise over each blend.
    for (long long j = span - 2; j <= span; ++j) {
        if (j - 1 < 0 || j >= points || j + 3 >= knots)
            throw ECadFormatError(
                QStringLiteral("The spline's knots do not fit its %1 control points.").arg(points));
        if (!(k[std::size_t(j + 3)] > k[std::size_t(j)]))
            throw ECadFormatError(QStringLiteral("The spline's knots fall."));
    }
    m_AControlPoints2.clear();
    m_AControlPoints2.reserve(std::size_t(points + 1));
    for (long long j = 0; j <= span - 3; ++j)
        m_AControlPoints2.push_back(p[std::size_t(j)]);
    for (long long j = span - 2; j <= span; ++j) {
        // With 5 points, knots 0 0 0 0 1 2 2 2 2 and Value 1 the span is 4 and the weights are
        // 0.5, 0.5 and 0: the new points are the middles of P1 P2 and P2 P3, then P3 itself.
        const double a = (double(Value) - k[std::size_t(j)])
            / (double(k[std::size_t(j + 3)]) - k[std::size_t(j)]);
        const TFPoint &a0 = p[std::size_t(j - 1)], &a1 = p[std::size_t(j)];
        m_AControlPoints2.push_back({ (1 - a) * a0.X + a * a1.X, (1 - a) * a0.Y + a * a1.Y, 0 });
    }
    for (long long j = span; j < points; ++j)
        m_AControlPoints2.push_back(p[std::size_t(j)]);
    m_AKnots2.assign(k.begin(), k.begin() + span + 1);
    m_AKnots2.push_back(Value);
    m_AKnots2.insert(m_AKnots2.end(), k.begin() + span + 1, k.end());
    // k and p are references to these lists, so the swap comes after their last use; the old
    // contents stay in the scratch lists until the next insertion.
    m_listSplineControlPoints.swap(m_AControlPoints2);
    m_listKnots.swap(m_AKnots2);
}

void TZok_BSpline3::convertLoaded()
{
    HandleControlPoints(4, 0, {});
    HandleKnotVector(4, 0, 0);
    // A knot vector never falls; one that does has no curve to follow.
    if (std::is_sorted_until(m_listKnots.begin(), m_listKnots.end()) != m_listKnots.end())
        throw ECadFormatError(QStringLiteral("The spline's knots fall."));
    // The counts are taken before the insertions start, since each insertion changes the knot list
    // they come from.
    CalcMulti();
    const std::vector<TRecMulti> inserts = m_arrRecMulti;
    for (const TRecMulti &m : inserts)
        for (int i = 0; i < m.iMultipl; ++i)
            InsertKnoteValue(m.sKnotValue);
    HandleControlPoints(4, 0, {});
    HandleKnotVector(4, 0, 0);
}

bool TZok_BSpline3::TsgDXFSpline2Bezier(const TCadEntity *ASpline)
{
    if (!ASpline)
        return false;
    // Command 2 empties a list only when a first element arrives, so a spline without points or
    // knots would otherwise keep those of the last call.
    m_listSplineControlPoints.clear();
    m_listKnots.clear();
    for (std::size_t i = 0; i < ASpline->Details().Controls.size(); ++i)
        HandleControlPoints(i == 0 ? 2 : 3, int(i), ASpline->Details().Controls[i]);
    for (std::size_t i = 0; i < ASpline->Details().Knots.size(); ++i)
        HandleKnotVector(i == 0 ? 2 : 3, int(i), float(ASpline->Details().Knots[i]));
    convertLoaded();
    return true;
}

bool TZok_BSpline3::Tsg2DSpline2Bezier(const TCadEdge &AEdge)
{
    const TZok_2DSpline edge = TZok_2DSpline::Create2(AEdge);
    m_listSplineControlPoints.clear();
    m_listKnots.clear();
    for (int i = 0; i < edge.GetCountControls(); ++i)
        HandleControlPoints(i == 0 ? 2 : 3, i, edge.ControlValue(i));
    for (int i = 0; i < edge.GetCountKnots(); ++i)
        HandleKnotVector(i == 0 ? 2 : 3, i, edge.KnotValue(i));
    convertLoaded();
    return true;
}

bool TZok_BSpline3::Bezier2Spline()
{
    if (m_arrBezPts.size() < 4)
        return false;
    m_listSplineControlPoints.clear();
    for (const TFPoint &p : m_arrBezPts)
        m_listSplineControlPoints.push_back({ p.X, p.Y, 0 });
    HandleControlPoints(4, 0, {});
    HandleKnotVector(9, 0, 0);
    return true;
}

bool TZok_BSpline3::Bezier2TsgDXFSpline(TCadEntity &ASpline)
{
    Bezier2Spline();
    for (const float k : m_arrSingleKnots)
        ASpline.EditDetails().Knots.push_back(k);
    for (const TFPoint &p : m_listSplineControlPoints)
        ASpline.EditDetails().Controls.push_back({ p.X, -p.Y, 0 });
    return true;
}

bool TZok_BSpline3::Bezier2Tsg2DSpline(TCadEdge &AEdge)
{
    Bezier2Spline();
    for (const float k : m_arrSingleKnots)
        AEdge.Knots.push_back(k);
    for (const TFPoint &p : m_listSplineControlPoints)
        AEdge.Controls.push_back({ p.X, -p.Y, 0 });
    return true;
}

} // namespace plan::exchange
