// The two geometries of a stair: without cut in view pixels, with cut as a list of lines in
// plan metres. Both refill the help points and the step count.
#include "plan/core/GeometricOps.h"
#include "plan/core/Outline.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/Stair.h"

#include <cmath>

namespace plan {

namespace {

// A pixel coordinate rounded as the view draws it; a coordinate that is not a number stays
// one, so that the point is never drawn or hit.
float pixelOf(float v)
{
    // Rounding to a whole pixel would lose the mark of an invalid value, and IsDrawable could no
    // longer reject the point.
    return std::isnan(v) ? v : float(PixelCoordinate(v));
}

TMyPoint roundedPixel(const TPlanShapeHost &ACad, float x, float y)
{
    const TMyPoint p = ACad.DrawPointFromLogical(TMySPoint { x, y });
    return MyPoint(pixelOf(p.X), pixelOf(p.Y));
}

bool samePoint(float ax, float ay, float bx, float by)
{
    return ax == bx && ay == by;
}

// The unit direction from a to b in double precision; zero for equal points.
void unitOf(double ax, double ay, double bx, double by, double &ux, double &uy)
{
    const double d = Distance(ax, ay, bx, by);
    // Negated so that a distance that is not a number also gives the zero direction. Both ends of
    // a step then fall on the walking line.
    if (!(d > 0)) {
        ux = uy = 0;
        return;
    }
    ux = (bx - ax) / d;
    uy = (by - ay) / d;
}

TMySPoint sPoint(double x, double y)
{
    return TMySPoint { float(x), float(y) };
}

TMyPoint myPoint(const TMySPoint &p)
{
    return MyPoint(p.X, p.Y);
}

double sDistance(const TMySPoint &a, const TMySPoint &b)
{
    return Distance(a.X, a.Y, b.X, b.Y);
}

// The point at distance from a towards b; a itself when both are equal.
TMySPoint along(const TMySPoint &a, const TMySPoint &b, double distance)
{
    if (samePoint(a.X, a.Y, b.X, b.Y))
        return a;
    const TMyPoint p = PointAlongLine(myPoint(a), myPoint(b), float(distance));
    return TMySPoint { p.X, p.Y };
}

TMySPoint rotated(const TMySPoint &p, const TMySPoint &c, double angle)
{
    double x, y;
    RotatePoint(p.X, p.Y, c.X, c.Y, angle, x, y);
    return sPoint(x, y);
}

bool crosses(const TMySPoint &a, const TMySPoint &b, const TMySPoint &c, const TMySPoint &d)
{
    return SegmentsCross(myPoint(a), myPoint(b), myPoint(c), myPoint(d));
}

// A closed walking line gives outlines that close at the first point and so lack it: the
// mitred corner is put in front, so that the outlines hold one point per walking point again,
// beginning and ending at that corner.
void closeAtStart(TArrMyPoint &outline, qsizetype count)
{
    // A closed square has five walking points but four outline corners c1, c2, c3, c0. Putting c0
    // in front gives c0, c1, c2, c3, c0, the count that the size test in CalcStairGeometry
    // requires.
    if (count > 2 && outline.size() == count - 1)
        outline.prepend(outline.last());
}

} // namespace

// Returns how many whole treads fit into the length, 10 for 3 m and a tread of 0.28 m, or -1 when
// no steps may be placed. The geometry is recomputed for each draw, click test and export, so the
// message is logged once and is allowed again after a complete pass that stays within the limit.
qint64 TStair::stepBudget(double ALength)
{
    const double t = FStufenAuftritt;
    if (!(t > 0) || !std::isfinite(t) || !std::isfinite(ALength))
        return -1;
    const double count = ALength / t;
    if (count <= MaxStairSteps)
        return qint64(count);
    FStepLimitHit = true;
    if (!FStepLimitLogged) {
        FStepLimitLogged = true;
        FOwner->LogFile().Log(QStringLiteral("Stair %1: no steps for a tread of %2 m along %3 m")
                                  .arg(FName)
                                  .arg(t)
                                  .arg(ALength));
    }
    return -1;
}

// Step ends are computed in plan metres and rounded to pixels last, so rounding errors do not add
// up along a flight. StepLines begins with the start line, which is not counted, and closes with
// the end line, which is. If the outlines do not match the walking line, step lines and help
// points stay empty and the count is 0.
void TStair::CalcStairGeometry(
    TArrMyPoint &WalkPx, TArrMyPoint &OuterPx, TArrMyPoint &InnerPx, TArrTwoPoint &StepLines)
{
    WalkPx.clear();
    OuterPx.clear();
    InnerPx.clear();
    StepLines.clear();
    FStufenAnzahl = 0;
    FStepLimitHit = false;
    const double w = FStufenBreite, t = FStufenAuftritt;
    const int hp = PixelCoordinate(std::nearbyint(FOwner->GetPixelFromMeter(w / 2)));

    // WalkPx keeps a pixel point per distinct plan point; WP and its plan points WK leave out
    // a point on the same pixel as the one before it.
    TArrMyPoint WP, WK;
    for (qsizetype i = 0; i < Points.size(); ++i) {
        const TMyPoint &p = Points[i];
        if (i > 0 && samePoint(p.X, p.Y, Points[i - 1].X, Points[i - 1].Y))
            continue;
        // WP and WK grow together, so an index means the same point in pixels and in metres.
        // WalkPx can be longer and does not share that index.
        const TMyPoint px = roundedPixel(*FOwner, p.X, p.Y);
        WalkPx.append(px);
        if (!WP.isEmpty() && samePoint(WP.last().X, WP.last().Y, px.X, px.Y))
            continue;
        WP.append(px);
        WK.append(MyPoint(p.X, p.Y));
    }
    TArrMyPoint OuterM, InnerM;
    // The outline is computed twice: in pixels for the drawing, with half the width rounded to
    // whole pixels, and in metres for the help points.
    CalcParallelOutline(WP, TArrDouble(WP.size(), double(hp)), OuterPx, InnerPx, true);
    CalcParallelOutline(WK, TArrDouble(WK.size(), w / 2), OuterM, InnerM, true);
    for (TArrMyPoint *outline : { &OuterPx, &InnerPx })
        closeAtStart(*outline, WP.size());
    for (TArrMyPoint *outline : { &OuterM, &InnerM })
        closeAtStart(*outline, WK.size());
    for (TArrMyPoint *outline : { &OuterPx, &InnerPx })
        for (TMyPoint &p : *outline)
            p = MyPoint(p.X, p.Y);

    HelpPoints.clear();
    if (WP.isEmpty() || OuterPx.size() != WP.size() || InnerPx.size() != WP.size())
        return;
    auto stepLine = [](const TMyPoint &m, const TMyPoint &n, int segment) {
        // The segment number goes into PTType of the outer end m, where DrawInternal looks for the
        // steps of a flight.
        TwoPoint line { MyPoint(m.X, m.Y), MyPoint(n.X, n.Y) };
        line.m.PTType = segment;
        return line;
    };
    StepLines.append(stepLine(OuterPx[0], InnerPx[0], 0));
    if (OuterM.size() == OuterPx.size() && InnerM.size() == InnerPx.size()) {
        for (const TArrMyPoint *outline : { &OuterM, &InnerM })
            for (const TMyPoint &p : *outline)
                AddHelpPoint(p.X, p.Y);
    }
    const auto pixelPoint = [](const TMyPoint &p) { return MyPointToPoint(p); };
    for (qsizetype k = 1; k < WP.size(); ++k) {
        const TMyPoint &A = WK[k - 1], &B = WK[k];
        const double L = Distance(A.X, A.Y, B.X, B.Y);
        if (!FPodest || k % 2 == 1) {
            const qint64 budget = stepBudget(L);
            double ux, uy;
            unitOf(A.X, A.Y, B.X, B.Y, ux, uy);
            const TPoint o1 = pixelPoint(OuterPx[k - 1]), o2 = pixelPoint(OuterPx[k]);
            const TPoint i1 = pixelPoint(InnerPx[k - 1]), i2 = pixelPoint(InnerPx[k]);
            // The first step lies one tread in, because the start line is already there. A length
            // of 1 m with a tread of 0.25 m gives steps at 0.25, 0.5 and 0.75; the end line after
            // the loop makes the count four.
            double d = t;
            // A budget of -1 skips the loop. The bound on n also ends it if the tread is too small
            // to change d any more, and the extra passes leave room for rounding in the sum.
            for (qint64 n = 0; budget >= 0 && d < L && n <= budget + 1; ++n) {
                const TMyPoint P = PointAlongLine(A, B, float(d));
                d += t;
                // P has float precision and can round onto the end of the segment, where a corner
                // or end line is placed separately.
                if (!(Distance(A.X, A.Y, P.X, P.Y) < L))
                    continue;
                // Inner side (-dy, dx), outer side (dy, -dx) of the walking direction.
                const TMyPoint Po
                    = roundedPixel(*FOwner, float(P.X + uy * w / 2), float(P.Y - ux * w / 2));
                const TMyPoint Pi
                    = roundedPixel(*FOwner, float(P.X - uy * w / 2), float(P.Y + ux * w / 2));
                if (!IsDrawable(Po) || !IsDrawable(Pi))
                    continue;
                // At a mitred corner one outline piece is shorter than the walking segment. A step
                // whose end misses its piece by more than 2 pixels is left out, as it would run
                // into the next segment.
                if (!IsPointNearLine(o1, o2, pixelPoint(Po), 2)
                    || !IsPointNearLine(i1, i2, pixelPoint(Pi), 2))
                    continue;
                StepLines.append(stepLine(Po, Pi, int(k)));
                ++FStufenAnzahl;
            }
        }
        // Without landings the mitre line of a corner counts as a step. The last point is excluded
        // because its line is added after the loop.
        if (!FPodest && k < OuterPx.size() - 1) {
            StepLines.append(stepLine(OuterPx[k], InnerPx[k], int(k)));
            ++FStufenAnzahl;
        }
    }
    StepLines.append(stepLine(OuterPx.last(), InnerPx.last(), int(OuterPx.size() - 1)));
    ++FStufenAnzahl;
    if (!FStepLimitHit)
        FStepLimitLogged = false;
}

// Lists the lines of the stair in plan metres, each with a mode that tells the part before the
// cut, true, from the part after it, false. Drawing and export dash the false ones when
// FStairCutGestrichelt is set. Without a usable outline the list and the help points stay empty
// and the step count is 0.
void TStair::CalcStairLineSegments(TArrStairLineSegment &Segments)
{
    Segments.clear();
    FStufenAnzahl = 0;
    FStepLimitHit = false;
    HelpPoints.clear();
    const double w = FStufenBreite, t = FStufenAuftritt;

    TArrMySPoint W;
    for (const TMyPoint &p : Points) {
        if (!W.isEmpty() && samePoint(W.last().X, W.last().Y, p.X, p.Y))
            continue;
        W.append(TMySPoint { p.X, p.Y });
    }
    TArrMySPoint O, I;
    CalcOffsetOutline(W, TArrDouble(W.size(), w / 2), TMakeParLinesInputMode::imCenterLine, O, I);
    if (O.isEmpty() || O.size() != I.size() || O.size() < 2 * (W.size() - 1))
        return;
    // DrawInternal2 reads these six by position for the step label, so they must be added before
    // other help points and in this order.
    for (const TMySPoint &p : { W[0], W[1], I[0], I[1], O[0], O[1] })
        AddHelpPoint(p.X, p.Y);

    // The segment that holds the cut, and the cut's distance from its start.
    qsizetype kc = -1;
    double c = 0;
    // With segments of 2 m and 3 m and a cut after 2.5 m, the second segment is found and c is
    // 0.5. A cut exactly at a corner belongs to the segment that ends there. A cut at or beyond
    // the total length leaves kc at -1.
    if (FCutAfterM > 0 && GetLaenge() > FCutAfterM) {
        double sum = 0;
        for (qsizetype k = 1; k < W.size(); ++k) {
            const double L = sDistance(W[k - 1], W[k]);
            if (FCutAfterM <= sum + L) {
                kc = k;
                c = FCutAfterM - sum;
                break;
            }
            sum += L;
        }
    }

    bool m = true;
    auto add
        = [&](const char *what, qsizetype k, const TMySPoint &a, const TMySPoint &b, bool mode) {
              QString description = QString::fromLatin1(what);
              if (k > 0)
                  description += QString::number(k);
              Segments.append(TStairLineSegment { a, b, mode, description });
          };
    // Banisters run at the banister width inside the edge through Bp and C.
    const bool banisterRatio = w != 0 && std::isfinite(w);
    const double q = banisterRatio ? FBanisterWidth / w : 0;
    auto banister = [&](const TMySPoint &A, const TMySPoint &Bp, const TMySPoint &C,
                        const TMySPoint &D, bool mode) {
        if (!banisterRatio)
            return;
        // The order of the arguments picks the side: the shift goes from Bp towards A and from C
        // towards D. Outer points as Bp and C give the right banister, inner points the left one.
        add("Banister", 0, along(Bp, A, sDistance(Bp, A) * q), along(C, D, sDistance(C, D) * q),
            mode);
    };
    struct StepPair
    {
        TMySPoint Pi, Po;
    };

    add("initial", 0, O[0], I[0], m);
    const qsizetype last = W.size() - 1;
    for (qsizetype k = 1; k <= last; ++k) {
        const TMySPoint &A = W[k - 1], &B = W[k];
        const qsizetype s0 = 2 * k - 2, s1 = 2 * k - 1;
        const double L = sDistance(A, B);
        double ux, uy;
        unitOf(A.X, A.Y, B.X, B.Y, ux, uy);
        const bool stepsHere = !FPodest || k % 2 == 1;
        // On the side of a corner where the offset pieces do not meet, this piece starts away from
        // the end of the previous one. The gap gets a line of its own, and on flights the banister
        // of that side gets a joining piece.
        const bool gapI = k > 1 && !(I[s0 - 1] == I[s0]);
        const bool gapO = k > 1 && !(O[s0 - 1] == O[s0]);
        // The break lines lie w/10 apart, so outline pieces no longer than that are not split. The
        // segment is then listed whole, in the mode before the cut.
        const bool cut
            = k == kc && sDistance(I[s0], I[s1]) > w / 10 && sDistance(O[s0], O[s1]) > w / 10;
        const bool mm = !m;
        QList<StepPair> S;
        auto sidePoints = [&](const TMySPoint &P, TMySPoint &Pi, TMySPoint &Po) {
            // For a walk along +X and a width of 1 m, Pi lies 0.5 m towards +Y and Po 0.5 m
            // towards -Y.
            Pi = sPoint(P.X - uy * w / 2, P.Y + ux * w / 2);
            Po = sPoint(P.X + uy * w / 2, P.Y - ux * w / 2);
        };
        // A step position whose perpendicular reaches both outline pieces.
        auto stepAt = [&](const TMySPoint &P, TMySPoint &Pi, TMySPoint &Po) {
            sidePoints(P, Pi, Po);
            // Pi and Po lie right on the outline, where rounding could make the crossing test
            // miss. At twice the length the perpendicular passes clearly through the piece, while
            // a position beyond a shortened piece still finds nothing.
            const TMySPoint Ei = along(P, Pi, 2 * sDistance(P, Pi));
            const TMySPoint Eo = along(P, Po, 2 * sDistance(P, Po));
            return crosses(P, Ei, I[s0], I[s1]) && crosses(P, Eo, O[s0], O[s1]);
        };
        auto arrowHead = [&] {
            // The head is a triangle with its tip at B and two corners 0.15 m back, turned 15
            // degrees to either side. Its mode is fixed to true, so it stays solid past the cut.
            const TMySPoint H = along(B, A, 0.15);
            const TMySPoint Hp = rotated(H, B, 15), Hm = rotated(H, B, -15);
            add("Arrow1", 0, Hm, Hp, true);
            add("Arrow2", 0, Hp, B, true);
            add("Arrow3", 0, B, Hm, true);
        };
        auto helpPoints = [&] {
            AddHelpPoint(I[s1].X, I[s1].Y);
            AddHelpPoint(O[s1].X, O[s1].Y);
            if (gapI || gapO) {
                AddHelpPoint(I[s0].X, I[s0].Y);
                AddHelpPoint(O[s0].X, O[s0].Y);
            }
        };
        if (gapI)
            add("Inner", k, I[s0 - 1], I[s0], m);
        if (gapO)
            add("Outer", k, O[s0 - 1], O[s0], m);
        const qint64 budget = stepsHere ? stepBudget(L) : -1;

        if (!cut) {
            add("Inner", k, I[s0], I[s1], m);
            // Without landings the end of each segment gets a cross line, with landings just that
            // of the last segment.
            if (!FPodest || k == last) {
                add("Inner_zu_Outer", k, I[s1], O[s1], m);
                if (gapI && gapO)
                    add("Inner_zu_Outer", k, I[s0], O[s0], m);
            }
            helpPoints();
            add("Outer", k, O[s1], O[s0], m);
            add("Innere Linie", 0, A, B, m);
            arrowHead();
            // Positions start at 0 here, not one tread in: 1 m with treads of 0.25 m tries 0,
            // 0.25, 0.5 and 0.75. The cross line at the end is not counted, so the count again
            // comes to four if all positions fit.
            double s = 0;
            for (qint64 n = 0; budget >= 0 && s < L && n <= budget + 1; ++n) {
                const TMySPoint P = along(A, B, s);
                s += t;
                TMySPoint Pi, Po;
                if (!(sDistance(A, P) < L) || !stepAt(P, Pi, Po))
                    continue;
                ++FStufenAnzahl;
                S.append({ Pi, Po });
                add("Stufe", 0, Pi, Po, m);
            }
            if (stepsHere) {
                if (FBanisterRight) {
                    // Without landings the banister follows the full outline pieces. With landings
                    // it runs from the first to the last step found, so a flight without steps
                    // gets none.
                    if (!FPodest)
                        banister(I[s0], O[s0], O[s1], I[s1], m);
                    else if (!S.isEmpty())
                        banister(S.first().Pi, S.first().Po, S.last().Po, S.last().Pi, m);
                    if (gapO)
                        banister(I[s0 - 1], O[s0 - 1], O[s0], I[s0], m);
                }
                if (FBanisterLeft) {
                    if (!FPodest)
                        banister(O[s0], I[s0], I[s1], O[s1], m);
                    else if (!S.isEmpty())
                        banister(S.first().Po, S.first().Pi, S.last().Pi, S.last().Po, m);
                    if (gapI)
                        banister(O[s0 - 1], I[s0 - 1], I[s0], O[s0], m);
                }
            }
        } else {
            // Two break lines w/10 apart about the cut, at 45 degrees unless one would run
            // past the start of the outer or the end of the inner outline piece.
            const TMySPoint C1 = along(A, B, c - w / 20), C2 = along(A, B, c + w / 20);
            const TMySPoint back1 = sPoint(C1.X - ux * w / 2, C1.Y - uy * w / 2);
            const TMySPoint back45
                = sPoint(C1.X - ux * w / 2 * M_SQRT2, C1.Y - uy * w / 2 * M_SQRT2);
            const TMySPoint Q90 = rotated(back1, C1, 90), Q45 = rotated(back45, C1, 45);
            const TMySPoint ahead1 = sPoint(C2.X + ux * w / 2, C2.Y + uy * w / 2);
            const TMySPoint ahead45
                = sPoint(C2.X + ux * w / 2 * M_SQRT2, C2.Y + uy * w / 2 * M_SQRT2);
            const TMySPoint R90 = rotated(ahead1, C2, 90), R45 = rotated(ahead45, C2, 45);
            // Q45 lies w/2 further back along the outer edge than Q90. If the start of the outer
            // piece is closer to Q90 than that, a slanted line would begin before the piece. R90
            // and R45 test the inner end in the same way; either case turns both break lines to 90
            // degrees.
            const bool nearStart = sDistance(Q90, O[s0]) < sDistance(Q45, Q90);
            const bool nearEnd = sDistance(R90, I[s1]) < sDistance(R45, R90);
            const double alpha = nearStart || nearEnd ? 90 : 45;
            // A slanted half line must be longer to reach the edge: for a width of 1 m it is 0.707
            // m, and at 45 degrees that comes to 0.5 m sideways.
            const double h = alpha == 45 ? w / 2 * M_SQRT2 : w / 2;
            const TMySPoint Q1 = sPoint(C1.X - ux * h, C1.Y - uy * h);
            const TMySPoint Q2 = sPoint(C2.X + ux * h, C2.Y + uy * h);
            // D1a and D2a are the outer ends, D1b and D2b the inner ones. The ends of a pair lie
            // half a turn apart about its centre, and both lines share alpha, so they are
            // parallel.
            const TMySPoint D1a = rotated(Q1, C1, alpha), D1b = rotated(Q1, C1, alpha - 180);
            const TMySPoint D2a = rotated(Q2, C2, alpha - 180), D2b = rotated(Q2, C2, alpha);
            add("Diag1", 0, D1a, D1b, m);
            add("Diag2", 0, D2a, D2b, mm);
            // The outlines stop at the first break line and resume at the second in the other
            // mode, which leaves the strip between them open.
            add("Outer", k, O[s0], D1a, m);
            add("Inner", k, I[s0], D1b, m);
            add("Outer", k, O[s1], D2a, mm);
            add("Inner", k, I[s1], D2b, mm);
            helpPoints();
            arrowHead();
            if (!FPodest || k == last) {
                add("Inner_zu_Outer", k, I[s1], O[s1], mm);
                add("Inner_zu_Outer", k, I[s0], O[s0], m);
            }
            auto meet = [](const TMySPoint &a, const TMySPoint &b, const TMySPoint &c1,
                            const TMySPoint &d1, TMySPoint &at) {
                double x, y;
                bool parallel;
                LineIntersection(a.X, a.Y, b.X, b.Y, c1.X, c1.Y, d1.X, d1.Y, x, y, parallel);
                at = sPoint(x, y);
                return !parallel;
            };
            TMySPoint SP1, SP2;
            // The walking line is split in the same way, from A to the first break line and from
            // the second one to B. A parallel break line has no meeting point, so that part is
            // left out.
            if (meet(A, B, D1a, D1b, SP1))
                add("Inner_zu_SP1", k, A, SP1, m);
            if (meet(A, B, D2a, D2b, SP2))
                add("Inner_zu_SP2", k, B, SP2, mm);
            double s = 0;
            int j = 0;
            for (qint64 n = 0; budget >= 0 && s < L && n <= budget + 1; ++n) {
                // Rejected positions are counted too, so the number in the description tells the
                // position along the segment, beginning at 1, and can differ from the step count.
                ++j;
                const TMySPoint P = along(A, B, s);
                s += t;
                TMySPoint Pi, Po;
                if (!(sDistance(A, P) < L) || !stepAt(P, Pi, Po))
                    continue;
                // At 90 degrees the break lines run parallel to the steps, so steps are split at
                // 45 degrees alone.
                const bool x1 = alpha == 45 && crosses(Pi, Po, D1a, D1b);
                const bool x2 = alpha == 45 && crosses(Pi, Po, D2a, D2b);
                TMySPoint X1, X2;
                const bool hasX1 = meet(Pi, Po, D1a, D1b, X1);
                const bool hasX2 = meet(Pi, Po, D2a, D2b, X2);
                S.append({ Pi, Po });
                ++FStufenAnzahl;
                if (s <= c) {
                    if (!x1) {
                        add("Stufe", j, Pi, Po, m);
                    } else {
                        // The first break line runs from the outer edge, nearer the start, to the
                        // inner edge, further on. A step through it therefore lies before the
                        // break with its inner part and, where it also meets the second line, past
                        // the break with its outer part. Each part gets the mode of its side.
                        if (hasX1)
                            add("Stufe", j, Pi, X1, m);
                        if (x2 && hasX2)
                            add("Stufe", j, Po, X2, mm);
                    }
                }
                if (s >= c) {
                    if (!x2) {
                        add("Stufe", j, Pi, Po, mm);
                    } else {
                        if (hasX2)
                            add("Stufe", j, Po, X2, mm);
                        if (x1 && hasX1)
                            add("Stufe", j, Pi, X1, m);
                    }
                }
            }
            if (stepsHere) {
                if (FBanisterRight) {
                    if (!FPodest) {
                        // The banister comes in two pieces that leave the strip open: from the
                        // start to the first break line and from the second one to the end, each
                        // in the mode of its part.
                        banister(I[s0], O[s0], D1a, D1b, m);
                        banister(D2b, D2a, O[s1], I[s1], mm);
                    } else if (!S.isEmpty()) {
                        banister(S.first().Pi, S.first().Po, D1a, D1b, m);
                        banister(D2b, D2a, S.last().Po, S.last().Pi, mm);
                    }
                    if (gapO)
                        banister(I[s0 - 1], O[s0 - 1], O[s0], I[s0], m);
                }
                if (FBanisterLeft) {
                    if (!FPodest) {
                        banister(O[s0], I[s0], D1b, D1a, m);
                        banister(D2a, D2b, I[s1], O[s1], mm);
                    } else if (!S.isEmpty()) {
                        banister(S.first().Po, S.first().Pi, D1b, D1a, m);
                        banister(D2a, D2b, S.last().Pi, S.last().Po, mm);
                    }
                    if (gapI)
                        banister(O[s0 - 1], I[s0 - 1], I[s0], O[s0], m);
                }
            }
        }
        // The mode changes after the segment is done, since the split branch uses m and mm side by
        // side. It depends on kc and not on cut, so the segments that follow get the mode past the
        // cut even if this one was too short to split.
        if (k == kc)
            m = !m;
    }
    if (!FStepLimitHit)
        FStepLimitLogged = false;
}

} // namespace plan
