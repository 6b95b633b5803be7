// The editing aids of the plan control: the scan for dynamic guides, the fixed lines'
// hot flags, scrolling at the view's edges and the performance counters.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Wall.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace plantest;
using platform::canvas::TCanvas;

namespace {

// A shape with a fixed box (pen margin included), so edges can sit exactly on the snap width.
class TBoxShape : public TBaseShape
{
public:
    TBoxShape(TZokCad *AOwner, float l, float t, float r, float b)
        : TBaseShape(AOwner)
        , FTL(MyPoint(l, t))
        , FRB(MyPoint(r, b))
    {
    }
    TMyPoint GetTopLeft() const override { return FTL; }
    TMyPoint GetRightBottom() const override { return FRB; }
    void Draw(TCanvas &, bool, bool, bool, bool, bool, bool) override { }
    void DrawSchraffur(TCanvas &, bool, const platform::canvas::TRegion *) override { }

private:
    TMyPoint FTL;
    TMyPoint FRB;
};

struct DynamicGuides : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TBoxShape *dragged = nullptr;

    void SetUp() override
    {
        cad.SetZoom(1);
        cad.ReferenceSnapeWidth = 0.5; // e = 0.5 m, exact in binary
        cad.ShowDynamicReferenceLines = true;
        // The shape being dragged: its working copy spans (10, 10)-(12, 12).
        dragged = new TBoxShape(&cad, 0, 0, 2, 2);
        cad.AddShape(dragged);
        auto *copy = new TBoxShape(&cad, 10, 10, 12, 12);
        copy->RefShape = dragged;
        cad.OperationShapes.append(copy);
    }
    void add(float l, float t, float r, float b) { cad.AddShape(new TBoxShape(&cad, l, t, r, b)); }
    QList<std::pair<double, int>> lines() const
    {
        QList<std::pair<double, int>> result;
        for (const TDynRefLine &l : cad.DynReferenceLines) {
            EXPECT_TRUE(l.Hot);
            result.append({ l.Value, l.RTyp });
        }
        return result;
    }
};

using Lines = QList<std::pair<double, int>>;

TEST_F(DynamicGuides, ScanFindsEdgesStrictlyWithinTheSnapWidth)
{
    const struct
    {
        const char *Name;
        float L, T, R, B;
        Lines Expected;
    } cases[] = {
        { "far away, its X edges aligned", 10, 30, 12, 32, {} },
        { "around the box with room on every side", 0, 0, 50, 50, {} },
        { "around the box, its left edge close", 9.75f, 0, 50, 50, { { 9.75, 0 } } },
        { "an edge exactly e away", 12.5f, 10, 14, 12, { { 10, 1 }, { 12, 1 } } },
        { "edges within e, in test order", 12.25f, 10.25f, 14, 11.75f,
            { { 12.25, 0 }, { 10.25, 1 }, { 11.75, 1 } } },
        { "the same box: every pair of equal edges", 10, 10, 12, 12,
            { { 10, 0 }, { 10, 1 }, { 12, 0 }, { 12, 1 } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        while (cad.Shapes.size() > 1)
            cad.FastDeleteShape(1);
        add(c.L, c.T, c.R, c.B);
        cad.ScanForDynReferecneLinesRange();
        EXPECT_EQ(lines(), c.Expected);
    }
}

// The dragged shape does not guide itself; switched off the scan leaves no lines; every
// scan starts afresh.
TEST_F(DynamicGuides, ScanSkipsTheDraggedShapesAndCanBeSwitchedOff)
{
    delete cad.OperationShapes.takeFirst();
    auto *copy = new TBoxShape(&cad, 0.25f, 0.25f, 2.25f, 2.25f);
    copy->RefShape = dragged;
    cad.OperationShapes.append(copy);
    cad.ScanForDynReferecneLinesRange();
    EXPECT_EQ(lines(), Lines {});

    add(2, 20, 4, 22); // its left edge 0.25 from the box's right edge, but far below
    add(2, 2.25f, 4, 4);
    cad.ScanForDynReferecneLinesRange();
    EXPECT_EQ(lines(), (Lines { { 2, 0 }, { 2.25, 1 } }));

    cad.ShowDynamicReferenceLines = false;
    cad.ScanForDynReferecneLinesRange();
    EXPECT_TRUE(cad.DynReferenceLines.isEmpty());
}

TEST_F(DynamicGuides, ReferenceLinesUnHotClearsEveryFixedLine)
{
    cad.AddReferenceLine(1, true);
    cad.AddReferenceLine(2, false);
    for (TReferenceLine &l : cad.ReferenceLines)
        l.Hot = true;
    cad.ReferenceLinesUnHot();
    for (const TReferenceLine &l : cad.ReferenceLines)
        EXPECT_FALSE(l.Hot);
}

struct EdgeScrolling : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    int repaints = 0;

    void SetUp() override
    {
        cad.SetClientSize(800, 600);
        cad.SetZoom(3); // A3 at 3x: far larger than the view
        cad.OnRepaint = [this] { ++repaints; };
    }
    void TearDown() override { cad.OnRepaint = nullptr; }
    QPoint scrollFrom(QPoint AStart, int X, int Y, TShiftState AShift)
    {
        cad.SetTopLeft(AStart.x(), AStart.y());
        cad.AutoScrollAtEdge(X, Y, AShift);
        return QPoint(cad.TopLeft().x(), cad.TopLeft().y()) - AStart;
    }
};

// Which tools scroll: dragging a selection frame, the polygon selection, drawing once a
// point is set, walls once one is drawn, and moving vertices, shapes or the measuring line.
TEST_F(EdgeScrolling, OnlyToolsThatDragOrDrawScroll)
{
    const QPoint start(100, 100);
    const struct
    {
        const char *Name;
        TOperationMode Mode;
        TShiftState Shift;
        bool WithPoint;
        bool Scrolls;
    } cases[] = {
        { "selecting, no button", omSelecting, 0, false, false },
        { "selecting, left button", omSelecting, ssLeft, false, true },
        { "cut selection, left button", omSelectingCutMode, ssLeft, false, true },
        { "polygon selection, no button", omSelectingPOLY, 0, false, true },
        { "rectangle without a point", omRectangle, 0, false, false },
        { "rectangle with a point", omRectangle, 0, true, true },
        { "text with a point and the button", omTextObject, ssLeft, true, false },
        { "moving shapes", omMoveShape, 0, false, true },
        { "moving a vertex", omMoveVertex, 0, false, true },
        { "measuring", omMeasureLine, 0, false, true },
        { "nothing", omNothing, ssLeft, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        cad.SetOperationMode(c.Mode);
        if (c.WithPoint) {
            ASSERT_TRUE(cad.FCreatingShape);
            cad.FCreatingShape->AddPoint(MyPoint(1, 1));
        }
        repaints = 0;
        EXPECT_EQ(scrollFrom(start, 790, 300, c.Shift), c.Scrolls ? QPoint(10, 0) : QPoint(0, 0));
        EXPECT_EQ(repaints, c.Scrolls ? 1 : 0);
    }

    // The wall tool scrolls once its set holds a wall.
    cad.SetOperationMode(omWall);
    auto *set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
    ASSERT_TRUE(set);
    EXPECT_EQ(scrollFrom(start, 790, 300, 0), QPoint(0, 0));
    auto *wall = NewShapeObject<TWall>(&cad);
    wall->AddPoint(MyPoint(1, 1));
    wall->AddPoint(MyPoint(3, 1));
    set->AddWall(wall, false);
    EXPECT_EQ(scrollFrom(start, 790, 300, 0), QPoint(10, 0));
}

// 10 px towards each edge the mouse is near (60 px from the far edges, 40 px beyond the
// rulers at the near ones), clamped to the scroll range.
TEST_F(EdgeScrolling, StepsTowardsTheEdgesAndStopsAtTheRange)
{
    cad.SetOperationMode(omMoveShape);
    const int maxX = cad.HorzScroller().Max;
    const int maxY = cad.VertScroller().Max;
    ASSERT_GT(maxX, 200);
    ASSERT_GT(maxY, 200);
    const QPoint mid(100, 100);
    // A step that the clamp takes back still repaints: the offset asked for changed.
    const struct
    {
        QPoint Start;
        int X, Y;
        QPoint Moved;
        int Repaints;
    } cases[] = {
        { mid, 400, 300, { 0, 0 }, 0 },
        { mid, 741, 300, { 10, 0 }, 1 },
        { mid, 740, 300, { 0, 0 }, 0 },
        { mid, 400, 541, { 0, 10 }, 1 },
        { mid, 400, 540, { 0, 0 }, 0 },
        { mid, 59, 300, { -10, 0 }, 1 },
        { mid, 60, 300, { 0, 0 }, 0 },
        { mid, 400, 59, { 0, -10 }, 1 },
        { mid, 790, 590, { 10, 10 }, 1 },
        { mid, 10, 10, { -10, -10 }, 1 },
        { { 0, 0 }, 10, 10, { 0, 0 }, 1 },
        { { 5, 5 }, 10, 10, { -5, -5 }, 1 },
        { { maxX, maxY }, 790, 590, { 0, 0 }, 1 },
        { { maxX - 4, maxY }, 790, 590, { 4, 0 }, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Start.x() << "," << c.Start.y() << " mouse "
                                          << c.X << "," << c.Y);
        repaints = 0;
        EXPECT_EQ(scrollFrom(c.Start, c.X, c.Y, 0), c.Moved);
        EXPECT_EQ(repaints, c.Repaints);
    }
}

TEST(PerformanceCounter, ResetClearsTimesAndCountsButKeepsEnabled)
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TPerformanceInformation &p = cad.PerformanceInformation;
    p.Enabled = true;
    p.THatch_RTime = 1.5;
    p.THatch_RCount = 2;
    p.TText_RTime = 3;
    p.TText_RCount = 4;
    p.TPolyLine_RTime = 5;
    p.TPolyLine_RCount = 6;
    cad.ResetPerformanceCounter();
    EXPECT_TRUE(p.Enabled);
    EXPECT_EQ(p.THatch_RTime + p.TText_RTime + p.TPolyLine_RTime, 0);
    EXPECT_EQ(p.THatch_RCount + p.TText_RCount + p.TPolyLine_RCount, 0);
}

// Loading the built-in hatch library shows the hourglass and puts the pointer back after it.
TEST(DefaultHatchLibrary, ShowsTheHourglassWhileLoading)
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QList<TCursor> seen;
    cad.OnCursorChanged = [&] { seen << cad.Cursor(); };
    cad.LoadDefaultSchraffLibrary();
    EXPECT_EQ(seen, QList<TCursor>({ crHourGlass, crDefault }));
    EXPECT_EQ(cad.Cursor(), crDefault);
}

} // namespace
