// Scaling, mirroring and sizing shapes by numbers: the recorded steps read back field by
// field, the replay of a scaling, the refused factors and sizes, the fitting helpers and
// degenerate shapes.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace plan;
using namespace plantest;

namespace {

// Gives each test its own plan and a direct view of its undo stack. The helpers build shapes that
// are already part of the plan, so a test that counts steps clears the stack after building and
// before the command under test.
struct ScaleCommands : ::testing::Test
{
    // The order of these three members matters: cad refers into f and stack is fetched through
    // cad, and members are initialised in the order they are declared.
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    // Fixes the scale for all tests here. The import test counts on it, because its expected
    // factors come from a page of 42 x 29.7 m.
    void SetUp() override { cad.SetRatio(100); }
    // A null result is reported but still returned, since EXPECT_NE does not end the test.
    TBaseShape *add(TShapeObject kind, const QList<TMyPoint> &points)
    {
        TBaseShape *s = cad.AddShape(kind, points);
        EXPECT_NE(s, nullptr);
        return s;
    }
    // A five-sided shape given by one point, (2, 1), and two radii. The radii differ, so that X
    // and Y are not interchangeable. Radii and sides are set before Construct, and the shape joins
    // the plan only when it is complete.
    TPolyAngle *polyAngle()
    {
        auto *p = dynamic_cast<TPolyAngle *>(cad.NewShape(soPolyangle));
        p->AddPoint(MyPoint(2, 1));
        p->FRadiusX = 1;
        p->FRadiusY = 0.5;
        p->FSides = 5;
        p->Construct();
        cad.AddShape(p);
        return p;
    }
    // The corners form an open run, so three of them give two walls. The help points are refreshed
    // here so that a test can measure the set at once.
    TWallSet *wallSet(const QList<TMyPoint> &corners)
    {
        TWallSet *s = AddWallSet(cad, corners);
        s->RefreshHelpPoints();
        return s;
    }
    // Looks the caption up by its key through the plan itself, so the expected text is not tied to
    // one language.
    QString text(const char *key) const { return cad.GetLangText(QString::fromLatin1(key), "?"); }
    // The one step the command pushed, with its one element.
    const TUndoRedoStackEntry &onlyStep() const
    {
        EXPECT_EQ(stack.UndoCount(), 1);
        // The entry still belongs to the stack, so callers have to read it before they clear the
        // stack or run another command.
        const TUndoRedoStackEntry &e = stack.UndoList().back();
        EXPECT_EQ(e.Elements.Count(), 1);
        return e;
    }
    // Measures the box without the pen offset, so that the drawn line width does not enter the
    // expected sizes. The cast makes the subtraction run in double.
    double width(const TBaseShape &s) const
    {
        return double(s.GetRightBottomWithoutPenOffset().X) - s.GetTopLeftWithoutPenOffset().X;
    }
    double height(const TBaseShape &s) const
    {
        return double(s.GetRightBottomWithoutPenOffset().Y) - s.GetTopLeftWithoutPenOffset().Y;
    }
};

// Every command's record against its row: caption, kind, parameters, the copy kept, the weak
// reference, the GUID, the index and the centre entry.
TEST_F(ScaleCommands, EachCommandRecordsItsRow)
{
    // What one command has to leave in its undo entry. For scalings and moves the numbers are
    // those that lead back, not those passed to the command.
    struct Expected
    {
        const char *caption;
        TUndoAction action;
        double p1, p2;
        // True if the entry must hold a copy of the shape, as the property changes do. The
        // scalings and vertex moves in the table keep none.
        bool snapshot;
        bool weak;
        int index;
        // If true, cx and cy are ignored and the centre is compared with the shape's own
        // FScaleTemp after the command.
        bool centreIsPivot;
        double cx, cy, dx, dy;
    };
    // The four shapes are shared by the cases below, so a case starts from what the earlier ones
    // left behind.
    TPolyAngle *poly = polyAngle();
    TBaseShape *line = add(soPolyLine, { MyPoint(0, 0), MyPoint(3, 4) });
    auto *arc = dynamic_cast<TArc *>(cad.NewShape(soArc));
    arc->BuildArc(MyPoint(5, 5), 1, 1, 0, 90);
    cad.AddShape(arc);
    auto *tube = dynamic_cast<TTubular *>(add(soTubular, { MyPoint(0, 0), MyPoint(2, 0) }));
    struct Case
    {
        const char *name;
        TBaseShape *shape;
        std::function<void()> run;
        Expected want;
    };
    // The order of the rows counts. Scaling by 2 and 4 records 1/2 and 1/4, and a mirroring
    // records its own factors, being its own inverse. A vertex move records old minus new:
    // stretching the line from length 5 to 10 takes point 1 from (3, 4) to (6, 8), hence 3 - 6 and
    // 4 - 8. Moving point 0 from (0, 0) to (1, -2) gives -1 and 2.
    const QList<Case> cases {
        { "ScaleShape", poly, [&] { cad.ScaleShape(poly, MyPoint(1, 1), 2, 4); },
            { "objektskalieren", uaSCALE, 0.5, 0.25, false, true, 0, true, 0, 0, 0.5, 0.25 } },
        { "MirrorShape across a horizontal axis", poly,
            [&] { cad.MirrorShape(poly, MyPoint(2, 2), true, false); },
            { "objektskalieren", uaSCALE, 1, -1, false, true, 0, true, 0, 0, 1, -1 } },
        { "MirrorShape across a vertical axis", poly,
            [&] { cad.MirrorShape(poly, MyPoint(2, 2), false, true); },
            { "objektskalieren", uaSCALE, -1, 1, false, true, 0, true, 0, 0, -1, 1 } },
        { "SetLaengeShape", line, [&] { cad.SetLaengeShape(line, 10); },
            { "punktbewegen", uaMOVEVERTEX, 3 - 6, 4 - 8, false, false, 1, false, 0, 0, -3, -4 } },
        { "SetVertexPos", line, [&] { cad.SetVertexPos(line, 0, 1, -2); },
            { "punktbewegen", uaMOVEVERTEX, -1, 2, false, false, 0, false, 0, 0, -1, 2 } },
        { "SetRadiusXShape (arc)", arc, [&] { cad.SetRadiusXShape(arc, 2); },
            { "eigenschaft", uaCHANGEPROPERTY, 0, 0, true, false, 0, false, 0, 0, 0, 0 } },
        { "SetRadiusYShape (arc)", arc, [&] { cad.SetRadiusYShape(arc, 3); },
            { "eigenschaft", uaCHANGEPROPERTY, 0, 0, true, false, 0, false, 0, 0, 0, 0 } },
        { "SetPolyAngleSides", poly, [&] { cad.SetPolyAngleSides(poly, 7); },
            { "eigenschaft", uaCHANGEPROPERTY, 0, 0, true, false, 0, false, 0, 0, 0, 0 } },
        { "SetDickeShape", tube, [&] { cad.SetDickeShape(tube, 0.5); },
            { "eigenschaft", uaCHANGEPROPERTY, 0, 0, true, false, 0, false, 0, 0, 0, 0 } },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Removes the steps of building the shapes and of the previous case, as onlyStep expects
        // exactly one.
        stack.Clear();
        // A copy of the same kind, taken before the command runs. It is never added to the plan,
        // so the unique_ptr is its owner.
        std::unique_ptr<TBaseShape> before(cad.NewShape(cad.GetShapeType(k.shape)));
        before->Assign(k.shape);
        k.run();
        const TUndoRedoStackEntry &e = onlyStep();
        const Expected &w = k.want;
        EXPECT_EQ(e.Caption, text(w.caption));
        EXPECT_EQ(e.ActionID, w.action);
        EXPECT_NEAR(e.Param1, w.p1, 1e-5);
        EXPECT_NEAR(e.Param2, w.p2, 1e-5);
        EXPECT_EQ(e.Param3, 0);
        EXPECT_EQ(e.Param4, 0);
        EXPECT_TRUE(e.Param5.isEmpty() && e.Param6.isEmpty());
        EXPECT_EQ(e.Elements.FGUIDS[0], k.shape->FGUID);
        // Compares presence with the flag, so an unexpected copy fails as well as a missing one.
        EXPECT_EQ(e.Elements.Shapes[0] != nullptr, w.snapshot);
        if (w.snapshot) {
            // The copy is the shape before the change.
            EXPECT_EQ(e.Elements.Shapes[0]->Points, before->Points);
        }
        // Steps without a weak reference must hold null here; such a step names its shape by the
        // GUID checked above.
        EXPECT_EQ(e.Elements.WeakRefs[0], w.weak ? k.shape : nullptr);
        EXPECT_EQ(e.Elements.Indizes[0], w.index);
        const TScaleInfoEntry &c = e.Elements.CenterPts[0];
        if (w.centreIsPivot) {
            // Compared exactly, unlike the factors below: the entry must hold the very pivot the
            // shape kept.
            EXPECT_EQ(c.CenterX, k.shape->FScaleTemp.X);
            EXPECT_EQ(c.CenterY, k.shape->FScaleTemp.Y);
        } else {
            EXPECT_EQ(c.CenterX, w.cx);
            EXPECT_EQ(c.CenterY, w.cy);
        }
        EXPECT_NEAR(c.XDiff, w.dx, 1e-5);
        EXPECT_NEAR(c.YDiff, w.dy, 1e-5);
    }
    // The end state after all cases. Point 1 of the line is still at X = 6, which shows that
    // moving point 0 afterwards left it alone.
    EXPECT_EQ(arc->FRadiusX, 2);
    EXPECT_EQ(arc->FRadiusY, 3);
    EXPECT_EQ(poly->Sides(), 7);
    EXPECT_EQ(tube->Breite(), 0.5);
    EXPECT_NEAR(line->Points[1].X, 6, 1e-5);
    EXPECT_NEAR(line->Points[0].Y, -2, 1e-5);
}

// The history replays a scaling through ScaleShape with the recorded factors about the
// recorded pivot, which records the opposite step.
TEST_F(ScaleCommands, ReplayingTheScaleStepRestoresThePoints)
{
    TPolyAngle *poly = polyAngle();
    stack.Clear();
    const TArrMyPoint start = poly->Points;
    cad.ScaleShape(poly, MyPoint(1, 1), 3, 0.5);
    const TArrMyPoint scaled = poly->Points;
    ASSERT_NE(scaled, start);
    // The first pass undoes, the second redoes. The second finds its entry in the redo list only
    // because the first one recorded it there.
    for (bool undo : { true, false }) {
        const auto &list = undo ? stack.UndoList() : stack.RedoList();
        ASSERT_EQ(list.size(), 1u);
        const TUndoRedoStackEntry &step = list.back();
        // A copy, so the pivot and factors do not depend on the entry staying in the list.
        const TScaleInfoEntry c = step.Elements.CenterPts[0];
        // The flag has to be set before ScaleShape runs, as it decides which list receives the
        // opposite step. It is cleared again before the replayed entry is removed.
        undo ? stack.SetUndoRunning(true) : stack.SetRedoRunning(true);
        cad.ScaleShape(step.Elements.WeakRefs[0],
            MyPoint(float(c.CenterX), float(c.CenterY)), c.XDiff, c.YDiff);
        undo ? stack.SetUndoRunning(false) : stack.SetRedoRunning(false);
        // The test plays the part of the history and removes the replayed entry itself. The
        // reference step must not be used after this.
        undo ? stack.DeleteLastUndoEntry() : stack.DeleteLastRedoEntry();
        const TArrMyPoint &want = undo ? start : scaled;
        ASSERT_EQ(poly->Points.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            // Compared with a tolerance because the way back from factor 3 is 1/3, which has no
            // exact binary value.
            EXPECT_NEAR(poly->Points[i].X, want[i].X, 1e-5) << undo << " " << i;
            EXPECT_NEAR(poly->Points[i].Y, want[i].Y, 1e-5) << undo << " " << i;
        }
    }
    EXPECT_EQ(stack.UndoCount(), 1) << "the redo recorded the undo step again";
}

// Factors 0, -0, NaN and infinite are refused by both axes: no change, no step. So are sizes
// that would lead to them.
TEST_F(ScaleCommands, RefusedFactorsAndSizesChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TPolyAngle *poly = polyAngle();
    // An upright line of width 0, so fitting it to a width of 2 would need the factor 2 / 0.
    TBaseShape *vertical = add(soPolyLine, { MyPoint(1, 0), MyPoint(1, 3) });
    stack.Clear();
    const TArrMyPoint start = poly->Points;
    // Each bad value is tried on X alone, on Y alone and on both, so that a check of one axis only
    // would be noticed.
    for (double bad : { 0.0, -0.0, nan, inf, -inf }) {
        cad.ScaleShape(poly, MyPoint(1, 1), bad, 1);
        cad.ScaleShape(poly, MyPoint(1, 1), 1, bad);
        cad.ScaleShape(poly, MyPoint(1, 1), bad, bad);
        EXPECT_EQ(poly->Points, start) << bad;
        EXPECT_EQ(stack.UndoCount(), 0) << bad;
    }
    struct Case
    {
        const char *name;
        std::function<void()> run;
    };
    // The stack is not cleared between these cases, so the count of 0 holds for the whole run. For
    // the page calls the old width and height come first, then the new ones. The index
    // start.size() is the first one past the last point.
    const QList<Case> cases {
        { "width 0", [&] { cad.SetWidthShape(poly, MyPoint(0, 0), 0, true); } },
        { "height 0", [&] { cad.SetHeightShape(poly, MyPoint(0, 0), 0, false); } },
        { "width NaN", [&] { cad.SetWidthShape(poly, MyPoint(0, 0), nan, false); } },
        { "height infinite", [&] { cad.SetHeightShape(poly, MyPoint(0, 0), inf, true); } },
        { "radius of a polygon", [&] { cad.SetRadiusXShape(poly, 3); } },
        { "sides 2", [&] { cad.SetPolyAngleSides(poly, 2); } },
        { "length of a polygon", [&] { cad.SetLaengeShape(poly, 3); } },
        { "vertex -1", [&] { cad.SetVertexPos(poly, -1, 0, 0); } },
        { "vertex past the end", [&] { cad.SetVertexPos(poly, int(start.size()), 0, 0); } },
        { "new page 0", [&] { cad.ScaleIntoNewPageDimension(420, 297, 0, 297, false); } },
        { "old page 0", [&] { cad.ScaleIntoNewPageDimension(0, 297, 420, 297, false); } },
        { "old page -5", [&] { cad.ScaleIntoNewPageDimension(420, -5, 420, 297, true); } },
        { "rect of a line without width",
            [&] { cad.ScaleShapeToRect(vertical, 2, 2); } },
    };
    const TArrMyPoint verticalStart = vertical->Points;
    for (const Case &k : cases) {
        k.run();
        EXPECT_EQ(poly->Points, start) << k.name;
        EXPECT_EQ(vertical->Points, verticalStart) << k.name;
        EXPECT_EQ(stack.UndoCount(), 0) << k.name;
    }
    // A text keeps its size, but the document counts as modified.
    auto *text = dynamic_cast<TTextObject *>(cad.NewShape(soText));
    text->AddPoint(MyPoint(1, 1));
    cad.AddShape(text);
    // Adding the text may itself mark the document, so the flag is reset; after that only
    // SetWidthShape can have set it.
    cad.SetDocumentModified(false);
    const TArrMyPoint textStart = text->Points;
    cad.SetWidthShape(text, MyPoint(0, 0), 5, true);
    EXPECT_EQ(text->Points, textStart);
    EXPECT_TRUE(cad.DocumentModified());
    EXPECT_EQ(stack.UndoCount(), 0);
}

TEST_F(ScaleCommands, WidthAndHeightBySteps)
{
    // The box is 2 x 1. Width 5 without the ratio leaves the height at 1; height 3 with the ratio
    // is a factor of 3 on both axes, so the width goes from 5 to 15.
    TBaseShape *rect = add(soRectangle, { MyPoint(1, 1), MyPoint(3, 2) });
    stack.Clear();
    ASSERT_NEAR(width(*rect), 2, 1e-5);
    cad.SetWidthShape(rect, rect->GetTopLeftWithoutPenOffset(), 5, false);
    EXPECT_NEAR(width(*rect), 5, 1e-4);
    EXPECT_NEAR(height(*rect), 1, 1e-4);
    EXPECT_EQ(stack.UndoCount(), 1);
    cad.SetHeightShape(rect, rect->GetTopLeftWithoutPenOffset(), 3, true);
    EXPECT_NEAR(height(*rect), 3, 1e-4);
    EXPECT_NEAR(width(*rect), 15, 1e-3) << "the ratio kept";
    EXPECT_EQ(stack.UndoCount(), 3) << "two steps with the ratio kept";

    // Wall sets and stairs are sized by trial scaling and refresh their help points.
    TWallSet *set = wallSet({ MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3) });
    // The starting width is measured rather than written down, and the target is twice that value.
    const double w0 = width(*set);
    ASSERT_GT(w0, 0);
    stack.Clear();
    cad.SetWidthShape(set, set->GetTopLeftWithoutPenOffset(), w0 * 2, false);
    // Trial scaling comes close to the target but need not hit it, so the tolerance is 2 % of the
    // starting width. The trials must not show in the history: one step remains.
    EXPECT_NEAR(width(*set), w0 * 2, 0.02 * w0);
    EXPECT_EQ(stack.UndoCount(), 1);

    auto *stair = dynamic_cast<TStair *>(cad.NewShape(soStair));
    stair->AddPoint(MyPoint(0, 0));
    stair->AddPoint(MyPoint(0, 4));
    cad.AddShape(stair);
    // The help points are rebuilt before the height is measured, so that h0 describes a finished
    // stair.
    stair->RefreshHelpPoints();
    const double h0 = height(*stair);
    ASSERT_GT(h0, 0);
    cad.SetHeightShape(stair, stair->GetTopLeftWithoutPenOffset(), h0 / 2, false);
    EXPECT_NEAR(height(*stair), h0 / 2, 0.02 * h0);
    // A scaled stair forgets its help points; the size commands rebuild them.
    EXPECT_FALSE(stair->HelpPoints.isEmpty());
    // The direct call shows the difference: without a size command around it, nothing rebuilds the
    // help points.
    cad.ScaleShape(stair, MyPoint(0, 0), 2, 2);
    EXPECT_TRUE(stair->HelpPoints.isEmpty());
}

TEST_F(ScaleCommands, RadiiSidesAndThickness)
{
    auto *ellipse = dynamic_cast<TEllipse *>(cad.NewShape(soEllipse));
    ellipse->AddPoint(MyPoint(5, 5));
    ellipse->FRadiusX = 2;
    ellipse->FRadiusY = 1;
    ellipse->Construct();
    cad.AddShape(ellipse);
    stack.Clear();
    // From 2 to 3 is a factor of 1.5 on X only, so the other radius has to stay at 1.
    cad.SetRadiusXShape(ellipse, 3);
    EXPECT_NEAR(ellipse->FRadiusX, 3, 1e-5);
    EXPECT_NEAR(ellipse->FRadiusY, 1, 1e-5);
    cad.SetRadiusYShape(ellipse, 0.5);
    EXPECT_NEAR(ellipse->FRadiusY, 0.5, 1e-5);
    EXPECT_EQ(stack.UndoCount(), 2);
    // An ellipse gets its radius by a scaling step, whereas the arc in the table of
    // EachCommandRecordsItsRow records a property change.
    EXPECT_EQ(stack.UndoList().back().ActionID, uaSCALE);

    // An arc drawn as a polyline keeps its points under both and records nothing.
    auto *arc = dynamic_cast<TArc *>(cad.NewShape(soArc));
    arc->BuildArc(MyPoint(5, 5), 1, 1, 0, 90);
    // Set after BuildArc, so the arc already has its points and radii when the flag turns the
    // radius commands away.
    arc->FDrawAsPolyLine = true;
    cad.AddShape(arc);
    const TArrMyPoint arcPoints = arc->Points;
    stack.Clear();
    cad.SetRadiusXShape(arc, 4);
    cad.SetRadiusYShape(arc, 4);
    EXPECT_EQ(arc->Points, arcPoints);
    EXPECT_EQ(arc->FRadiusX, 1);
    EXPECT_EQ(stack.UndoCount(), 0);

    // The thickness step comes first, whatever the value; walls take a positive one.
    TWallSet *set = wallSet({ MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3) });
    ASSERT_EQ(set->Walls.size(), 2);
    const double dicke = set->FDickeToUse;
    // A refused thickness still leaves its step behind, so the count is 1 while the set and its
    // first wall keep their values.
    for (double bad : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() }) {
        stack.Clear();
        cad.SetDickeShape(set, bad);
        EXPECT_EQ(stack.UndoCount(), 1) << bad;
        EXPECT_EQ(set->FDickeToUse, dicke) << bad;
        EXPECT_EQ(set->Walls[0]->FDicke, 0.24) << bad;
    }
    // An accepted value has to reach both the set and each of its walls.
    cad.SetDickeShape(set, 0.3);
    EXPECT_EQ(set->FDickeToUse, 0.3);
    for (const TWall *w : set->Walls)
        EXPECT_EQ(w->FDicke, 0.3);
}

TEST_F(ScaleCommands, MirrorOfAReferenceAndLengths)
{
    auto *xref = dynamic_cast<TXRefObject *>(cad.NewShape(soXRef));
    xref->AddPoint(MyPoint(1, 1));
    xref->AddPoint(MyPoint(3, 2));
    cad.AddShape(xref);
    const TArrMyPoint xrefPoints = xref->Points;
    stack.Clear();
    // Mirrored on both axes, a reference keeps its points, and the step records the factors 1 and
    // 1 instead of -1 and -1.
    cad.MirrorShape(xref, MyPoint(0, 0), true, true);
    EXPECT_EQ(xref->Points, xrefPoints);
    const TUndoRedoStackEntry &e = onlyStep();
    EXPECT_EQ(e.Param1, 1);
    EXPECT_EQ(e.Param2, 1);

    // A line whose points coincide: the second point stays on the first.
    TBaseShape *dot = add(soPolyLine, { MyPoint(2, 2), MyPoint(2, 2) });
    // With a length of 0 there is no direction to stretch along, so the asked length of 5 cannot
    // be reached and the point must not become NaN.
    cad.SetLaengeShape(dot, 5);
    EXPECT_EQ(dot->Points[1].X, 2);
    EXPECT_EQ(dot->Points[1].Y, 2);
}

TEST_F(ScaleCommands, FittingIntoRectanglesAndPages)
{
    TBaseShape *a = add(soRectangle, { MyPoint(1, 1), MyPoint(2, 2) });
    TBaseShape *b = add(soRectangle, { MyPoint(2, 2), MyPoint(3, 3) });
    // The common box of both shapes, taken afresh at each call. It uses the corners with the pen
    // offset, unlike width and height of the fixture.
    auto bounds = [&] {
        TMyPoint tl = a->GetTopLeft(), rb = a->GetRightBottom();
        for (const TBaseShape *s : { a, b }) {
            tl = MyPoint(std::min(tl.X, s->GetTopLeft().X), std::min(tl.Y, s->GetTopLeft().Y));
            rb = MyPoint(std::max(rb.X, s->GetRightBottom().X), std::max(rb.Y, s->GetRightBottom().Y));
        }
        return std::make_pair(tl, rb);
    };
    // Measured before any fitting, since the later expectations are ratios of this size.
    const auto [tl0, rb0] = bounds();
    const double w0 = rb0.X - tl0.X, h0 = rb0.Y - tl0.Y;

    // aRight = ALeft: moved, not scaled, one step each.
    stack.Clear();
    // The target is 0 wide but 10 high. The missing width alone is enough to leave both axes
    // unscaled.
    cad.ScaleInto({ a, b }, 10, 20, 10, 30, false);
    auto [tl, rb] = bounds();
    EXPECT_NEAR(tl.X, 10, 1e-4);
    EXPECT_NEAR(tl.Y, 20, 1e-4);
    EXPECT_NEAR(rb.X - tl.X, w0, 1e-4);
    EXPECT_EQ(stack.UndoCount(), 2);

    // Proportional into 10 x 5 m: the smaller factor on both axes.
    cad.ScaleInto({ a, b }, 0, 0, 10, 5, true);
    std::tie(tl, rb) = bounds();
    // The box is about as wide as it is high, so 5 / h0 is smaller than 10 / w0 and the height
    // decides. The width then stays below the 10 m on offer.
    EXPECT_NEAR(rb.X - tl.X, w0 * 5 / h0, 1e-3);
    EXPECT_NEAR(rb.Y - tl.Y, 5, 1e-3);
    EXPECT_EQ(stack.UndoCount(), 4) << "the scaling records no step";

    // One shape: the overload.
    cad.ScaleInto(a, 0, 0, 1, 1, false);
    EXPECT_NEAR(a->GetRightBottom().X - a->GetTopLeft().X, 1, 1e-3);

    // The whole plan to a new page size: one step of every shape, about the origin.
    stack.Clear();
    const TArrMyPoint aBefore = a->Points;
    // The factors are 840 / 420 = 2 across and 297 / 297 = 1 down, so only X changes.
    cad.ScaleIntoNewPageDimension(420, 297, 840, 297, false);
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(stack.UndoList().back().Elements.Count(), 2);
    EXPECT_NEAR(a->Points[0].X, aBefore[0].X * 2, 1e-4);
    EXPECT_NEAR(a->Points[0].Y, aBefore[0].Y, 1e-4);
    // Now 420 / 840 = 0.5 and 594 / 297 = 2. Keeping the proportion applies 0.5 to both, which
    // brings X back to its first value and halves Y.
    cad.ScaleIntoNewPageDimension(840, 297, 420, 594, true);
    EXPECT_NEAR(a->Points[0].X, aBefore[0].X, 1e-4) << "the smaller factor 0.5";
    EXPECT_NEAR(a->Points[0].Y, aBefore[0].Y / 2, 1e-4);
}

TEST_F(ScaleCommands, PlacingImportedShapes)
{
    // Stands for the plan before the import. It has index 0, so the imported shapes start at index
    // 1, the first argument of the calls below.
    add(soRectangle, { MyPoint(0, 0), MyPoint(1, 1) });
    TBaseShape *imp1 = add(soRectangle, { MyPoint(0, 0), MyPoint(10, 5) });
    TBaseShape *imp2 = add(soPolyLine, { MyPoint(20, 10), MyPoint(21, 12) });
    // A line width is a length on paper, and the test wants it to shrink with the shape, from 0.5
    // to 0.25.
    imp2->SetLineWidthMM(0.5);
    const TArrMyPoint p1 = imp1->Points, p2 = imp2->Points;
    stack.Clear();
    // Onto the page (42 x 29.7 m) from a source page of 84 x 29.7 m: the smaller ratio 0.5.
    cad.ScaleMoveImported(1, MyPoint(0, 0), MyPoint(0, 0), MyPoint(84, 29.7f), false);
    // The ratios are 42 / 84 = 0.5 and 29.7 / 29.7 = 1, and the smaller one applies to both axes.
    EXPECT_NEAR(imp1->Points[1].X, p1[1].X * 0.5, 1e-4);
    EXPECT_NEAR(imp2->Points[0].Y, p2[0].Y * 0.5, 1e-4);
    EXPECT_NEAR(imp2->LineWidthMM(), 0.25, 1e-6);
    ASSERT_EQ(stack.UndoCount(), 2) << "one move step per imported shape";
    EXPECT_EQ(stack.UndoList().back().ActionID, uaMOVESHAPE);
    // The shapes are scaled but not shifted, so the move step is recorded with an offset of 0.
    EXPECT_EQ(stack.UndoList().back().Param1, 0);
    EXPECT_NEAR(cad.Shapes[0]->Points[1].X, 1, 1e-6) << "shapes before the import stay";

    // Into a range: scaled, then moved to its corner.
    const TArrMyPoint q1 = imp1->Points;
    // The range from (5, 5) to (47, 34.7) is as large as the source page, so the factor is 1 and
    // only the shift by 5 remains.
    cad.ScaleMoveImported(1, MyPoint(5, 5), MyPoint(47, 34.7f), MyPoint(42, 29.7f), true);
    EXPECT_NEAR(imp1->Points[0].X, q1[0].X + 5, 1e-4);
    EXPECT_NEAR(imp1->Points[1].X, q1[1].X + 5, 1e-4);

    // A source page that is not finite and positive: factor 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (TMyPoint page : { MyPoint(0, 29.7f), MyPoint(-42, 29.7f), MyPoint(float(nan), 1),
             MyPoint(42, std::numeric_limits<float>::infinity()) }) {
        const TArrMyPoint before = imp1->Points;
        cad.ScaleMoveImported(1, MyPoint(0, 0), MyPoint(0, 0), page, false);
        // Factor 1 and no shift must leave the points exactly as they were, so no tolerance is
        // given.
        EXPECT_EQ(imp1->Points, before);
    }
    // A position beyond the list: nothing.
    stack.Clear();
    // The plan holds three shapes with indices 0 to 2, so 3 is the first position with nothing to
    // place.
    cad.ScaleMoveImported(3, MyPoint(0, 0), MyPoint(0, 0), MyPoint(1, 1), false);
    EXPECT_EQ(stack.UndoCount(), 0);
}

TEST_F(ScaleCommands, DegenerateShapes)
{
    // No point, a single point, and a small line far from the origin, where neighbouring float
    // values are already 0.0625 apart.
    const QList<QList<TMyPoint>> outlines { {}, { MyPoint(1, 1) },
        { MyPoint(1e6f, 1e6f), MyPoint(1e6f + 2, 1e6f + 1) } };
    for (const QList<TMyPoint> &points : outlines) {
        SCOPED_TRACE(points.size());
        TBaseShape *s = add(soPolyLine, points);
        // The calls run one after another on the same shape, so later ones also meet what the
        // earlier ones made of it. The results are not compared with expected values; they only
        // have to stay finite.
        cad.ScaleShape(s, MyPoint(0, 0), 2, 2);
        cad.MirrorShape(s, MyPoint(0, 0), true, true);
        cad.SetWidthShape(s, MyPoint(0, 0), 3, true);
        cad.SetHeightShape(s, MyPoint(0, 0), 3, true);
        cad.ScaleShapeToRect(s, 4, 4);
        cad.ScaleInto(s, 0, 0, 5, 5, true);
        cad.SetLaengeShape(s, 2);
        cad.SetVertexPos(s, 0, 1, 1);
        // For the outline without points this loop checks nothing; there the test shows only that
        // the calls return.
        for (const TMyPoint &p : s->Points)
            EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
    }
    // The shapes of all three outlines are still in the plan, so the two calls on the whole plan
    // meet them together. Start index 0 treats each of them as imported.
    cad.ScaleIntoNewPageDimension(420, 297, 421, 298, true);
    cad.ScaleMoveImported(0, MyPoint(0, 0), MyPoint(0, 0), MyPoint(42, 29.7f), false);
    for (const TBaseShape *s : cad.Shapes)
        for (const TMyPoint &p : s->Points)
            EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
}

} // namespace
