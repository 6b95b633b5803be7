// The mouse move while a shape is drawn, without a window: the state the presses leave is set
// by the test (points added, step counters, auxiliary points), the moves run through
// MouseMove, and the shape's points and fields after each move are checked, with the pixels
// of the workspace where the move draws a marker or a label.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/Chairs.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TextObject.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

constexpr float eps = 1e-4f;

struct ZokCadCreatePreview : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.UseObjectSnap = false;
        cad.UseGrid = true;
        cad.SnapWidth = 0.05;
        // The cross-hair and the mode's name would run through the labels.
        cad.ShowCrossHair = false;
        cad.DrawOperationMode = false;
        cad.SetOperationMode(omSelecting);
        cad.SetClientSize(800, 600);
        cad.Paint();
        ASSERT_TRUE(cad.FPainted);
    }
    QPoint px(float x, float y) const
    {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    // Moves to the plan point; the grid makes FSnapPt exactly that point.
    void moveTo(float x, float y, TShiftState s = 0)
    {
        const QPoint p = px(x, y);
        cad.MouseMove(s, p.x(), p.y());
        ASSERT_NEAR(cad.FSnapPt.X, x, eps);
        ASSERT_NEAR(cad.FSnapPt.Y, y, eps);
    }
    TBaseShape *start(TOperationMode AMode)
    {
        cad.SetOperationMode(AMode);
        return cad.FCreatingShape.get();
    }
    template<class T> T *startAs(TOperationMode AMode)
    {
        auto *shape = dynamic_cast<T *>(start(AMode));
        EXPECT_NE(shape, nullptr);
        return shape;
    }
    // The red diagonal cross of the snap marker around the plan point.
    bool markerAt(float x, float y) const
    {
        const QImage &work = cad.WorkSpaceBack();
        const QPoint c = px(x, y);
        int red = 0;
        for (const QPoint d : { QPoint(3, 3), QPoint(-3, 3), QPoint(3, -3), QPoint(-3, -3),
                 QPoint(4, 4), QPoint(-4, 4), QPoint(4, -4), QPoint(-4, -4) })
            if (work.pixelColor(c + d) == QColor(255, 0, 0))
                ++red;
        return red >= 6;
    }
};

void expectPoint(const TMyPoint &P, float x, float y)
{
    EXPECT_NEAR(P.X, x, eps);
    EXPECT_NEAR(P.Y, y, eps);
}

TEST_F(ZokCadCreatePreview, TheRubberBandAddsOnceThenMovesTheLastPoint)
{
    for (const TOperationMode mode : { omPolyLine, omPolygon, omTubular, omStair, omDimensionRoom,
             omEscapeAreaPoly, omPatternGridPoly, omFence, omDirectionArrow, omCurvedPolygon,
             omRevisionCloud, omDimension, omArrow }) {
        SCOPED_TRACE(int(mode));
        TBaseShape *C = start(mode);
        ASSERT_NE(C, nullptr);
        // Before the first press a move adds nothing.
        moveTo(3, 3);
        EXPECT_TRUE(C->Points.isEmpty());
        C->AddPoint(MyPoint(2, 2));
        moveTo(4, 3);
        ASSERT_EQ(C->Points.size(), 2);
        expectPoint(C->Points[1], 4, 3);
        // The moving point keeps its own fields; only X and Y follow.
        C->Points[1].Tag = 7;
        C->Points[1].Moveable = false;
        moveTo(5, 6);
        ASSERT_EQ(C->Points.size(), 2);
        expectPoint(C->Points[1], 5, 6);
        EXPECT_EQ(C->Points[1].Tag, 7);
        EXPECT_FALSE(C->Points[1].Moveable);
        // The press fixes the point under the mouse by adding one more.
        C->AddPoint(MyPoint(5, 6));
        moveTo(7, 4);
        ASSERT_EQ(C->Points.size(), 3);
        expectPoint(C->Points[0], 2, 2);
        expectPoint(C->Points[1], 5, 6);
        expectPoint(C->Points[2], 7, 4);
    }
}

TEST_F(ZokCadCreatePreview, ACurvedPolygonIsSmoothedAgainOnEveryMove)
{
    auto *C = startAs<TCurvedPolygon>(omCurvedPolygon);
    ASSERT_NE(C, nullptr);
    C->AddPoint(MyPoint(2, 2));
    C->AddPoint(MyPoint(6, 2));
    C->Construct();
    moveTo(6, 6);
    const TArrMyPoint first = C->DPoints;
    ASSERT_FALSE(first.isEmpty());
    moveTo(3, 7);
    EXPECT_NE(C->DPoints, first);
    // The smoothed outline is the one Construct makes from the points as they are now.
    TCurvedPolygon fresh(&cad);
    fresh.Points = C->Points;
    fresh.Construct();
    EXPECT_EQ(C->DPoints, fresh.DPoints);
}

TEST_F(ZokCadCreatePreview, RevisionCloudsFollowTheirCreatingMode)
{
    // A rectangle cloud: five corners from the first point to the mouse, closed.
    auto *rect = startAs<TRevisionCloud>(omRevisionCloudRect);
    ASSERT_NE(rect, nullptr);
    ASSERT_EQ(rect->RefCreatingMode, 1);
    rect->FScaleTemp = TMySPoint { 2, 3 };
    rect->AddPoint(MyPoint(2, 3));
    moveTo(6, 5);
    ASSERT_EQ(rect->Points.size(), 5);
    expectPoint(rect->Points[0], 2, 3);
    expectPoint(rect->Points[1], 6, 3);
    expectPoint(rect->Points[2], 6, 5);
    expectPoint(rect->Points[3], 2, 5);
    expectPoint(rect->Points[4], 2, 3);

    // A circle cloud: eleven points on the circle about FScaleTemp through the mouse.
    auto *circle = startAs<TRevisionCloud>(omRevisionCloudCircular);
    ASSERT_NE(circle, nullptr);
    circle->FScaleTemp = TMySPoint { 5, 5 };
    circle->AddPoint(MyPoint(5, 5));
    moveTo(8, 5);
    ASSERT_EQ(circle->Points.size(), 11);
    for (const TMyPoint &p : std::as_const(circle->Points))
        EXPECT_NEAR(std::hypot(p.X - 5.0, p.Y - 5.0), 3.0, 1e-4);

    // Another creating mode above 2 keeps the points as they are.
    auto *other = startAs<TRevisionCloud>(omRevisionCloud);
    ASSERT_NE(other, nullptr);
    other->RefCreatingMode = 3;
    other->AddPoint(MyPoint(2, 2));
    moveTo(4, 4);
    ASSERT_EQ(other->Points.size(), 1);
    expectPoint(other->Points[0], 2, 2);
}

TEST_F(ZokCadCreatePreview, TwoCornerFramesSpanFromTheFirstCornerToTheMouse)
{
    for (const TOperationMode mode : { omRectangle, omEscapeArea, omPatternGrid, omChairs,
             omTable, omScaleRuler, omXRef, omDimensionRoomRect, omGraphic, omEnhGrapic }) {
        SCOPED_TRACE(int(mode));
        TBaseShape *C = start(mode);
        ASSERT_NE(C, nullptr);
        for (int i = 0; i < 4; ++i)
            C->AddPoint(MyPoint(2, 3));
        moveTo(5, 4.5f);
        moveTo(6, 5);
        ASSERT_EQ(C->Points.size(), 4);
        expectPoint(C->Points[0], 2, 3);
        expectPoint(C->Points[1], 6, 3);
        expectPoint(C->Points[2], 6, 5);
        expectPoint(C->Points[3], 2, 5);
        // Dragged back over the first corner to the upper left.
        moveTo(1, 2);
        expectPoint(C->Points[0], 2, 3);
        expectPoint(C->Points[1], 1, 3);
        expectPoint(C->Points[2], 1, 2);
        expectPoint(C->Points[3], 2, 2);
    }
}

TEST_F(ZokCadCreatePreview, FramesAndSquaresWithFewerThanFourPointsStayAsTheyAre)
{
    // A frame has no corners to span before the press made its four points.
    for (const TOperationMode mode : { omRectangle, omChairs, omGraphic, omFireBrigadeAccessCurve }) {
        for (int count = 1; count <= 3; ++count) {
            SCOPED_TRACE(testing::Message() << int(mode) << " with " << count);
            TBaseShape *C = start(mode);
            ASSERT_NE(C, nullptr);
            for (int i = 0; i < count; ++i)
                C->AddPoint(MyPoint(2 + i, 3));
            moveTo(6, 5);
            ASSERT_EQ(C->Points.size(), count);
            for (int i = 0; i < count; ++i)
                expectPoint(C->Points[i], 2 + i, 3);
        }
    }
}

TEST_F(ZokCadCreatePreview, TheFireBrigadeSquareTakesTheSmallerSignedOffset)
{
    struct
    {
        float X, Y; // the mouse, from P0 at (8, 6)
        float Side;
    } cases[] = {
        { 11, 8, 2 }, // both positive: the smaller
        { 10, 9, 2 },
        { 5, 4, -3 }, // both negative: the more negative
        { 7, 2, -4 },
        { 10, 5, -1 }, // mixed: the negative one
        { 6, 9, -2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
        TBaseShape *C = start(omFireBrigadeAccessCurve);
        ASSERT_NE(C, nullptr);
        for (int i = 0; i < 4; ++i)
            C->AddPoint(MyPoint(8, 6));
        moveTo(c.X, c.Y);
        ASSERT_EQ(C->Points.size(), 4);
        expectPoint(C->Points[0], 8, 6);
        expectPoint(C->Points[1], 8 + c.Side, 6);
        expectPoint(C->Points[2], 8 + c.Side, 6 + c.Side);
        expectPoint(C->Points[3], 8, 6 + c.Side);
    }
}

TEST_F(ZokCadCreatePreview, CirclesAndEllipsesTakeTheirRadiiFromTheMouse)
{
    // A circle about its centre through the mouse.
    auto *circle = startAs<TEllipse>(omCircle);
    ASSERT_NE(circle, nullptr);
    circle->AddPoint(MyPoint(5, 5));
    moveTo(8, 9);
    EXPECT_DOUBLE_EQ(circle->FRadiusX, 5);
    EXPECT_DOUBLE_EQ(circle->FRadiusY, 5);
    expectPoint(circle->Points[0], 5, 5);

    // An ellipse by the offsets; Ctrl makes it a circle of the horizontal radius.
    auto *ellipse = startAs<TEllipse>(omEllipse);
    ASSERT_NE(ellipse, nullptr);
    ellipse->AddPoint(MyPoint(5, 5));
    moveTo(8, 3);
    EXPECT_NEAR(ellipse->FRadiusX, 3, eps);
    EXPECT_NEAR(ellipse->FRadiusY, 2, eps);
    moveTo(7, 9, ssCtrl);
    EXPECT_NEAR(ellipse->FRadiusX, 2, eps);
    EXPECT_NEAR(ellipse->FRadiusY, 2, eps);
    // Past its step the radii stay.
    ellipse->FTemp = 1;
    moveTo(10, 10);
    EXPECT_NEAR(ellipse->FRadiusX, 2, eps);
    EXPECT_NEAR(ellipse->FRadiusY, 2, eps);

    // Two points end a diameter: the centre in the middle.
    auto *two = startAs<TEllipse>(omCircle2);
    ASSERT_NE(two, nullptr);
    two->AddPoint(MyPoint(2, 2));
    cad.FHilfPt1 = MyPoint(2, 2);
    moveTo(8, 10);
    expectPoint(two->Points[0], 5, 6);
    EXPECT_NEAR(two->FRadiusX, 5, eps);
    EXPECT_NEAR(two->FRadiusY, 5, eps);

    // A regular polygon about its centre through the mouse.
    auto *polygon = startAs<TPolyAngle>(omPolyangle);
    ASSERT_NE(polygon, nullptr);
    polygon->AddPoint(MyPoint(5, 5));
    moveTo(5, 9);
    EXPECT_NEAR(polygon->FRadiusX, 4, eps);
    EXPECT_NEAR(polygon->FRadiusY, 4, eps);
}

TEST_F(ZokCadCreatePreview, TheThreePointCircleByItsStep)
{
    auto *C = startAs<TEllipse>(omCircle3);
    ASSERT_NE(C, nullptr);
    // Step 0: only the marker, nothing changes.
    moveTo(4, 4);
    EXPECT_TRUE(C->Points.isEmpty());
    EXPECT_EQ(C->FRadiusX, 0);
    // Step 1: the diameter from the first point to the mouse.
    C->AddPoint(MyPoint(2, 5));
    cad.FHilfPt1 = MyPoint(2, 5);
    C->FTemp = 1;
    moveTo(8, 5);
    expectPoint(C->Points[0], 5, 5);
    EXPECT_NEAR(C->FRadiusX, 3, eps);
    // Step 2: the circle through all three points.
    cad.FHilfPt2 = MyPoint(8, 5);
    C->FTemp = 2;
    moveTo(5, 8);
    expectPoint(C->Points[0], 5, 5);
    EXPECT_NEAR(C->FRadiusX, 3, eps);
    EXPECT_NEAR(C->FRadiusY, 3, eps);
    moveTo(5, 2);
    expectPoint(C->Points[0], 5, 5);
    EXPECT_NEAR(C->FRadiusY, 3, eps);
}

TEST_F(ZokCadCreatePreview, TheArcByItsPointCount)
{
    auto *C = startAs<TArc>(omArc);
    ASSERT_NE(C, nullptr);
    C->AddPoint(MyPoint(5, 5));
    moveTo(9, 7);
    EXPECT_NEAR(C->FRadiusX, 4, eps);
    EXPECT_NEAR(C->FRadiusY, 2, eps);
    // Ctrl: a circle of the horizontal radius.
    moveTo(8, 9, ssCtrl);
    EXPECT_NEAR(C->FRadiusX, 3, eps);
    EXPECT_NEAR(C->FRadiusY, 3, eps);
    // The second point follows the mouse, then the third; the radii stay.
    C->AddPoint(MyPoint(8, 5));
    moveTo(8, 4);
    expectPoint(C->Points[1], 8, 4);
    C->AddPoint(MyPoint(5, 2));
    moveTo(4, 2);
    expectPoint(C->Points[1], 8, 4);
    expectPoint(C->Points[2], 4, 2);
    EXPECT_NEAR(C->FRadiusX, 3, eps);
}

TEST_F(ZokCadCreatePreview, TheBezierAnchorFollowsTheMouseAndAltMakesItSharp)
{
    auto *C = startAs<TBezier>(omBezier);
    ASSERT_NE(C, nullptr);
    // Without points there is nothing to move.
    moveTo(3, 3);
    EXPECT_TRUE(C->Points.isEmpty());
    C->AddBezierPoint(MyPoint(2, 2), false);
    C->AddBezierPoint(MyPoint(5, 2), false);
    const int last = int(C->Points.size()) - 1;
    moveTo(6, 5);
    expectPoint(C->Points[last], 6, 5);
    EXPECT_NE(C->Points[last].Tag, TBezier::SharpBezierAnchor);
    moveTo(7, 4, ssAlt);
    expectPoint(C->Points[last], 7, 4);
    EXPECT_EQ(C->Points[last].Tag, TBezier::SharpBezierAnchor);
}

TEST_F(ZokCadCreatePreview, ATextIsLaidOutOnceAndFollowsTheMouseWhole)
{
    auto *C = startAs<TTextObject>(omTextObject);
    ASSERT_NE(C, nullptr);
    C->FText = QStringLiteral("AB");
    moveTo(4, 5);
    // Two glyph boxes and the insertion point, the first box corner under the mouse.
    ASSERT_EQ(C->Points.size(), 11);
    expectPoint(C->Points[0], 4, 5);
    EXPECT_NEAR(C->FRefPt.X, 4, eps);
    const TArrMyPoint laidOut = C->Points;
    // Another text is not laid out again: the boxes only move.
    C->FText = QStringLiteral("Longer text");
    moveTo(7, 3);
    ASSERT_EQ(C->Points.size(), laidOut.size());
    for (int i = 0; i < laidOut.size(); ++i) {
        EXPECT_NEAR(C->Points[i].X, laidOut[i].X + 3, eps);
        EXPECT_NEAR(C->Points[i].Y, laidOut[i].Y - 2, eps);
    }
    EXPECT_NEAR(C->FRefPt.X, 7, eps);
    EXPECT_NEAR(C->FRefPt.Y, 3, eps);
}

TEST_F(ZokCadCreatePreview, ANoteHasExactlyTheMousePoint)
{
    TBaseShape *C = start(omNoteObject);
    ASSERT_NE(C, nullptr);
    moveTo(3, 4);
    ASSERT_EQ(C->Points.size(), 1);
    expectPoint(C->Points[0], 3, 4);
    C->AddPoint(MyPoint(3, 4));
    moveTo(6, 2);
    ASSERT_EQ(C->Points.size(), 1);
    expectPoint(C->Points[0], 6, 2);
}

TEST_F(ZokCadCreatePreview, EscapeRoutesByTheirCreationMode)
{
    // Placing points: the rubber band.
    auto *route = startAs<TEscapeRoute>(omEscapeRoute);
    ASSERT_NE(route, nullptr);
    route->AddPoint(MyPoint(2, 2));
    moveTo(6, 2);
    moveTo(7, 2);
    ASSERT_EQ(route->Points.size(), 2);
    expectPoint(route->Points[1], 7, 2);
    // The width step: twice the distance from the reference point, to four decimals; the
    // points stay.
    route->FCreationMode = 1;
    moveTo(5, 4);
    route->FLastRefPt = MyPoint(cad.FSnapPt.X - 0.12345f, cad.FSnapPt.Y);
    moveTo(5, 4);
    EXPECT_DOUBLE_EQ(route->FBreite, 0.2469);
    expectPoint(route->Points[1], 7, 2);
    route->FLastRefPt = MyPoint(5, 3);
    moveTo(5, 4);
    EXPECT_DOUBLE_EQ(route->FBreite, 2.0);

    // Around a centre: the second point follows, then the route bends through the mouse,
    // then the width.
    auto *arc = startAs<TEscapeRoute>(omEscapeRouteCircular);
    ASSERT_NE(arc, nullptr);
    arc->AddPoint(MyPoint(2, 5));
    arc->FCreationMode = 2;
    moveTo(8, 5);
    ASSERT_EQ(arc->Points.size(), 2);
    expectPoint(arc->Points[1], 8, 5);
    arc->FCreationMode = 3;
    moveTo(5, 2);
    // The first point, twenty steps of the arc and the last point.
    ASSERT_EQ(arc->Points.size(), 22);
    expectPoint(arc->Points.first(), 2, 5);
    expectPoint(arc->Points.last(), 8, 5);
    for (const TMyPoint &p : std::as_const(arc->Points))
        EXPECT_NEAR(std::hypot(p.X - 5.0, p.Y - 5.0), 3.0, 1e-3);
    const TArrMyPoint bent = arc->Points;
    arc->FCreationMode = 1;
    arc->FLastRefPt = MyPoint(5, 2);
    moveTo(5, 2.5f);
    EXPECT_DOUBLE_EQ(arc->FBreite, 1.0);
    EXPECT_EQ(arc->Points, bent);
}

TEST_F(ZokCadCreatePreview, TheStraightStairIsAtLeastAMetreWide)
{
    auto *C = startAs<TStair>(omSimpleStair);
    ASSERT_NE(C, nullptr);
    C->AddPoint(MyPoint(2, 2));
    C->FTemp = 5; // the first move after the first point starts the walking line anew
    moveTo(6, 2);
    EXPECT_EQ(C->FTemp, 0);
    ASSERT_EQ(C->Points.size(), 2);
    moveTo(7, 2);
    ASSERT_EQ(C->Points.size(), 2);
    expectPoint(C->Points[1], 7, 2);
    // The width step: the walking line stays, the width is twice the distance from it.
    C->FTemp = 1;
    struct
    {
        float Offset;
        double Width;
    } cases[] = { { 0.3f, 1.0 }, { 0.8f, 1.6 }, { -0.8f, 1.6 }, { 0.5f, 1.0 }, { 1.25f, 2.5 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Offset);
        moveTo(4, 2 + c.Offset);
        EXPECT_NEAR(C->FStufenBreite, c.Width, 1e-5);
        expectPoint(C->Points[1], 7, 2);
    }
}

TEST_F(ZokCadCreatePreview, LAndUStairsFromTheRectangle)
{
    for (const TOperationMode mode : { omLStair, omUStair }) {
        SCOPED_TRACE(int(mode));
        auto *C = startAs<TStair>(mode);
        ASSERT_NE(C, nullptr);
        // Before the first press nothing is built.
        moveTo(4, 4);
        EXPECT_TRUE(C->Points.isEmpty());
        cad.TempStairRect.m = MyPoint(2, 2);
        cad.TempStairRect.n = MyPoint(2, 2);
        C->FTemp = 1;
        moveTo(7, 6);
        expectPoint(cad.TempStairRect.n, 7, 6);
        expectPoint(cad.TempStairRect.m, 2, 2);
        TStair expected(&cad);
        expected.Assign(C);
        expected.Points.clear();
        if (mode == omLStair)
            expected.ConstructLTypeFromRect(MyPoint(2, 2), MyPoint(7, 6));
        else
            expected.ConstructUTypeFromRect(MyPoint(2, 2), MyPoint(7, 6));
        ASSERT_FALSE(expected.Points.isEmpty());
        EXPECT_EQ(C->Points, expected.Points);
    }
}

TEST_F(ZokCadCreatePreview, TheSpiralStairByItsStep)
{
    auto *C = startAs<TStair>(omSpiralStair);
    ASSERT_NE(C, nullptr);
    cad.TempStairRect.m = MyPoint(5, 5);
    cad.TempStairRect.n = MyPoint(5, 5);
    cad.TempStairRect2.m = MyPoint(5, 5);
    C->FTemp = 1;
    moveTo(8, 5);
    expectPoint(cad.TempStairRect.n, 8, 5);
    expectPoint(cad.TempStairRect2.m, 8, 5);
    C->FTemp = 2;
    moveTo(5, 8);
    expectPoint(cad.TempStairRect.n, 8, 5);
    expectPoint(cad.TempStairRect2.m, 5, 8);
    TStair expected(&cad);
    expected.Assign(C);
    expected.Points.clear();
    expected.ConstructFromSpiral(MyPoint(5, 5), MyPoint(8, 5), MyPoint(5, 8));
    ASSERT_GT(expected.Points.size(), 2);
    EXPECT_EQ(C->Points, expected.Points);
}

TEST_F(ZokCadCreatePreview, WhereTheSnapMarkerShows)
{
    struct
    {
        TOperationMode Mode;
        bool Marker;
    } cases[] = {
        { omPolyLine, true }, // always
        { omCircle3, true }, // step 0: the marker without circle
        { omRectangle, true }, // whenever the shape exists
        { omBezier, true },
        { omGraphic, false }, // only once the frame is being drawn
        { omFireBrigadeAccessCurve, false },
        { omLStair, false },
        { omSpiralStair, true }, // whenever the shape exists
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        start(c.Mode);
        moveTo(6, 5);
        EXPECT_EQ(markerAt(6, 5), c.Marker);
    }
}

// The label's pixels under the mouse are those that drawing the expected texts over them
// leaves unchanged: its boxes are opaque.
class ChairLabel : public ZokCadCreatePreview
{
protected:
    void expectLabel(const QPoint &AMouse, const QString &A, const QString &B)
    {
        QImage drawn = cad.WorkSpaceBack().copy();
        QImage expected = drawn.copy();
        {
            platform::canvas::TCanvas canvas(&expected);
            cad.DrawInfoLabel(A, B, canvas, AMouse.x(), AMouse.y() + 45, 0);
            canvas.FinishPainting();
        }
        EXPECT_TRUE(expected == drawn) << A.toStdString() << " / " << B.toStdString();
    }
    TChairs *dragBlock(float w, float h)
    {
        auto *C = startAs<TChairs>(omChairs);
        if (!C)
            return nullptr;
        for (int i = 0; i < 4; ++i)
            C->AddPoint(MyPoint(3, 3));
        moveTo(3 + w, 3 + h);
        return C;
    }
};

TEST_F(ChairLabel, CountsAndRowsInBothLanguages)
{
    struct
    {
        TZokLanguagesSet Language;
        const char16_t *Total, *Rows, *Other;
    } cases[] = {
        { lgGerman, u"15 Stühle", u"3 Reihen je 5 Stühle", u"15 Chairs" },
        { lgEnglish, u"15 Chairs", u"3 Rows - 5 Chairs", u"15 Stühle" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Language));
        cad.SetLanguage(c.Language);
        TChairs *C = dragBlock(3.0f, 2.8f);
        ASSERT_NE(C, nullptr);
        ASSERT_EQ(C->CHAIRrows.size(), 3);
        ASSERT_EQ(C->ChairsCount(), 15);
        const QPoint mouse = px(6.0f, 5.8f);
        expectLabel(mouse, QString::fromUtf16(c.Total), QString::fromUtf16(c.Rows));
        // The other language's texts are not what is shown.
        QImage other = cad.WorkSpaceBack().copy();
        {
            platform::canvas::TCanvas canvas(&other);
            cad.DrawInfoLabel(QString::fromUtf16(c.Other), QString::fromUtf16(c.Rows), canvas,
                mouse.x(), mouse.y() + 45, 0);
            canvas.FinishPainting();
        }
        EXPECT_FALSE(other == cad.WorkSpaceBack());
    }
}

TEST_F(ChairLabel, OneChairIsSingular)
{
    struct
    {
        TZokLanguagesSet Language;
        const char16_t *Total, *Rows;
    } cases[] = {
        { lgGerman, u"1 Stuhl", u"1 Reihen je 1 Stuhl" },
        { lgEnglish, u"1 Chair", u"1 Rows - 1 Chair" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Language));
        cad.SetLanguage(c.Language);
        TChairs *C = dragBlock(0.6f, 0.7f);
        ASSERT_NE(C, nullptr);
        ASSERT_EQ(C->ChairsCount(), 1);
        expectLabel(px(3.6f, 3.7f), QString::fromUtf16(c.Total), QString::fromUtf16(c.Rows));
    }
}

TEST_F(ChairLabel, ABlockWithoutRowsShowsOnlyTheCount)
{
    cad.SetLanguage(lgGerman);
    // No width yet: a front edge of no length lays out no rows.
    TChairs *C = dragBlock(0, 1.5f);
    ASSERT_NE(C, nullptr);
    ASSERT_TRUE(C->CHAIRrows.isEmpty());
    expectLabel(px(3, 4.5f), QStringLiteral("0 Stühle"), QString());
}

} // namespace
