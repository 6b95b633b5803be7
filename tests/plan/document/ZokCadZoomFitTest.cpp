// Zooming onto the selection and the drawing, the DIN frame and title heights, one scroll
// step by arrow key, drags the control leaves to its host and the release of the readers'
// shared record.
#include "tests/plan/files/PlanFileFixture.h"

#include <gtest/gtest.h>

#include <optional>

using namespace plan;
using namespace plantest;

namespace {

// Checks how a plan's view, frame, title and scroll position react to calls from outside, using
// two plans of the same size and ratio. The zoom tests describe rectangles as data, and run fills
// the first plan, zooms it and hands over to expectView. That lets the second plan zoom onto the
// expected box and compares the two views, so no pixel positions have to be written down. The
// remaining tests work on the first plan alone and compare with fixed values or with the state
// before the call.
struct ZokCadZoomFit : ::testing::Test
{
    ConverterFixture f;
    ConverterFixture g;
    TZokCad &cad = *f.cad;
    // A twin that zooms onto the box a case expects.
    TZokCad &twin = *g.cad;

    void SetUp() override
    {
        // The expected view is computed on the twin, so both plans need the same ratio and client
        // size for their zoom and position to be comparable.
        for (TZokCad *c : { &cad, &twin }) {
            c->SetRatio(100);
            c->SetClientSize(800, 600);
        }
    }
    struct Box
    {
        float L, T, R, B;
        // Only fill reads this. In an expected box it has no meaning.
        bool Selected = true;
    };
    void fill(const QList<Box> &AShapes)
    {
        for (const Box &b : AShapes)
            cad.AddShape(soRectangle, { MyPoint(b.L, b.T), MyPoint(b.R, b.B) })
                ->SetSelected(b.Selected);
    }
    // The view as the twin shows the box (the rectangles' bounds with their pen margin),
    // or as it was when nothing is expected.
    void expectView(const std::optional<Box> &AExpected, float AZoomBefore)
    {
        // Without an expected box only the zoom is compared, not the scroll position.
        if (!AExpected) {
            EXPECT_FLOAT_EQ(cad.Zoom(), AZoomBefore) << "the zoom is unchanged";
            return;
        }
        // The probe is a real rectangle, so its bounds carry the same pen margin as the shapes in
        // the tested plan. Passing the bare corners to ZoomInRect would leave that margin out.
        TBaseShape *probe = twin.AddShape(soRectangle,
            { MyPoint(AExpected->L, AExpected->T), MyPoint(AExpected->R, AExpected->B) });
        twin.ZoomInRect(probe->GetTopLeft(), probe->GetRightBottom());
        EXPECT_FLOAT_EQ(cad.Zoom(), twin.Zoom());
        EXPECT_EQ(cad.TopLeft(), twin.TopLeft());
    }
    struct ZoomCase
    {
        const char *Name;
        QList<Box> Shapes;
        std::optional<Box> Expected;
    };
    // The shapes of the case in a fresh plan at zoom 1, zoomed by AZoom.
    template <typename F> void run(const ZoomCase &c, F &&AZoom)
    {
        SCOPED_TRACE(c.Name);
        cad.Clear();
        twin.Clear();
        cad.SetZoom(1);
        twin.SetZoom(1);
        fill(c.Shapes);
        AZoom();
        expectView(c.Expected, 1);
    }
};

TEST_F(ZokCadZoomFit, ZoomIntoSelectedObjectsWidensOnlyRightOfAndBelowTheOrigin)
{
    // In the second case the box starts as (2,2)-(4,4). The left edge -6 of the next shape is
    // passed over, but its right 5 and bottom 5 count, and the third shape brings top 1 and right
    // 8, which gives (2,1)-(8,5).
    const ZoomCase cases[] = {
        { "first left of the origin starts the box there", { { -3, 2, 1, 4 }, { 5, 1, 9, 6 } },
            Box { -3, 1, 9, 6 } },
        { "a later one left of the origin does not extend it",
            { { 2, 2, 4, 4 }, { -6, 3, 5, 5 }, { 3, 1, 8, 3 } }, Box { 2, 1, 8, 5 } },
        { "unselected shapes do not count", { { 2, 2, 4, 4, false }, { 5, 5, 7, 9 } },
            Box { 5, 5, 7, 9 } },
        { "nothing selected", { { 2, 2, 4, 4, false } }, std::nullopt },
        { "no shapes", {}, std::nullopt },
    };
    for (const ZoomCase &c : cases)
        run(c, [&] { cad.ZoomIntoSelectedObjects(); });
}

TEST_F(ZokCadZoomFit, BestFitTakesTheFirstShapeWholeAndLaterOnesOnlyOnThePage)
{
    // The cases below rest on this page size: a right edge at 50 lies beyond 42, and a bottom at
    // 31 lies below 29.7. The size is asserted first so that a different default page stops the
    // test here.
    const TMyPoint page = cad.GetPageDimensionInMeter();
    ASSERT_NEAR(page.X, 42, 0.01) << "A3 landscape at 1:100";
    ASSERT_NEAR(page.Y, 29.7, 0.01);
    // Edges are judged one by one, not shape by shape. In the case with the bottom at 31 that edge
    // is dropped and the bottom stays 4, while the same shape's right edge still widens the box
    // from 4 to 5.
    const ZoomCase cases[] = {
        { "selection does not matter", { { 2, 2, 4, 4, false }, { 6, 5, 9, 8 } },
            Box { 2, 2, 9, 8 } },
        // Its bottom lies on the page and still counts.
        { "a later shape's right beyond the page is ignored", { { 2, 2, 4, 4 }, { 30, 3, 50, 6 } },
            Box { 2, 2, 4, 6 } },
        { "the first shape counts whole, also beyond the page",
            { { 30, 3, 50, 6 }, { 2, 2, 4, 4 } }, Box { 2, 2, 50, 6 } },
        { "a later shape's bottom below the page is ignored", { { 2, 2, 4, 4 }, { 3, 20, 5, 31 } },
            Box { 2, 2, 5, 4 } },
        { "no shapes", {}, std::nullopt },
    };
    for (const ZoomCase &c : cases)
        run(c, [&] { cad.ApplyBestFit(); });
}

TEST_F(ZokCadZoomFit, DinTitleHeightsByPageFormat)
{
    struct Case
    {
        const char *Name;
        int WidthMM, HeightMM;
        float Ratio;
        double Frame;
        double Title;
    };
    // Here m is the shorter side in metres at the plan's ratio. A0 at 1:50 gives m = 42.05, so the
    // frame is 42.47 rounded to 42 and the title 21.025 rounded to 21. The named smaller formats
    // do not all follow this: A1 portrait has m = 59.4, half of it is 29.7, yet its title is 28.
    const Case cases[] = {
        { "A4 landscape", 297, 210, 100, 30, 14 },
        { "A4 portrait", 210, 297, 100, 30, 10 },
        { "A3 landscape", 420, 297, 100, 30, 14 },
        { "A3 portrait", 297, 420, 100, 30, 14 },
        { "A2 landscape", 594, 420, 100, 42, 22 },
        { "A2 portrait", 420, 594, 100, 42, 19 },
        { "A1 landscape", 841, 594, 100, 59, 30 },
        { "A1 portrait", 594, 841, 100, 59, 28 },
        // 84.1 m: 1.01 m = 84.941, m / 2 = 42.05.
        { "A0 at 1:100", 1189, 841, 100, 85, 42 },
        // 85 m: m / 2 = 42.5 rounds to the even 42; 1.01 m = 85.85.
        { "own size, a half rounds to even", 850, 1000, 100, 86, 42 },
        // 87 m: 43.5 rounds to 44.
        { "own size, the other half", 1000, 870, 100, 88, 44 },
        { "A0 at 1:50", 1189, 841, 50, 42, 21 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        cad.SetDimensionMM(c.WidthMM, c.HeightMM);
        cad.SetOrientation(c.WidthMM > c.HeightMM ? poLandscape : poPortrait);
        cad.SetRatio(c.Ratio);
        cad.DrawDocumentFrame = true;
        cad.DrawDocumentTitle = true;
        cad.ApplyDinConformTitleHeight();
        EXPECT_DOUBLE_EQ(cad.FrameSettings.FrameTopMM, c.Frame);
        EXPECT_DOUBLE_EQ(cad.TitleSettings.HeightMM, c.Title);
        // The title sits at the height of the frame. The expected frame heights are whole numbers,
        // so the cast loses nothing.
        EXPECT_EQ(cad.TitleSettings.Location.Bottom, int(c.Frame));
    }

    // Off, either stays as it was.
    cad.SetDimensionMM(297, 210);
    // The values 7, 9 and 11 differ from the A4 results 30 and 14, so a height that was left alone
    // can be told from one that was set anew.
    cad.FrameSettings.FrameTopMM = 7;
    cad.TitleSettings.HeightMM = 9;
    cad.TitleSettings.Location.Bottom = 11;
    cad.DrawDocumentFrame = false;
    cad.DrawDocumentTitle = true;
    cad.ApplyDinConformTitleHeight();
    EXPECT_DOUBLE_EQ(cad.FrameSettings.FrameTopMM, 7);
    EXPECT_DOUBLE_EQ(cad.TitleSettings.HeightMM, 14);
    // The title's position follows the computed frame height even while the frame is off and
    // FrameTopMM keeps its 7.
    EXPECT_EQ(cad.TitleSettings.Location.Bottom, 30);
    cad.DrawDocumentFrame = true;
    cad.DrawDocumentTitle = false;
    cad.TitleSettings.HeightMM = 9;
    cad.ApplyDinConformTitleHeight();
    EXPECT_DOUBLE_EQ(cad.FrameSettings.FrameTopMM, 30);
    EXPECT_DOUBLE_EQ(cad.TitleSettings.HeightMM, 9);
}

TEST_F(ZokCadZoomFit, AnArrowKeyScrollsOneSmallStepWithinTheRange)
{
    // The start must leave room for a whole step in each direction, because a step cut short at
    // the end of the range would fail the exact comparison below.
    cad.SetZoom(4);
    cad.SetTopLeft(300, 300);
    const int h = cad.HorzScroller().SmallChange;
    const int v = cad.VertScroller().SmallChange;
    ASSERT_GT(h, 0);
    int scrollBarUpdates = 0;
    // Connected after the zoom and the start position are set, so that only the key presses are
    // counted.
    cad.OnScrollBarsChanged = [&] { ++scrollBarUpdates; };
    struct Case
    {
        std::uint16_t Key;
        int DX, DY;
    };
    const Case cases[] = {
        { TZokCad::VK_LEFT, -h, 0 },
        { TZokCad::VK_RIGHT, h, 0 },
        { TZokCad::VK_UP, 0, -v },
        { TZokCad::VK_DOWN, 0, v },
        { TZokCad::VK_PRIOR, 0, 0 },
        { 'A', 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Key);
        // Read anew for each key, since the position carries over from one case to the next.
        const TPoint before = cad.TopLeft();
        cad.ScrollByArrowKey(c.Key);
        EXPECT_EQ(cad.TopLeft(), TPoint(before.x() + c.DX, before.y() + c.DY));
        EXPECT_EQ(cad.HorzScroller().Position, cad.TopLeft().x());
        EXPECT_EQ(cad.VertScroller().Position, cad.TopLeft().y());
    }
    // Of the six keys only the four arrows may report a change. The count is checked before the
    // position is set again below.
    EXPECT_EQ(scrollBarUpdates, 4) << "the view's bars follow every step";
    EXPECT_EQ(cad.FPaintMode, 1) << "a quick paint, as the scroll bars have";
    // At the origin a step back stays there.
    cad.SetTopLeft(0, 0);
    cad.ScrollByArrowKey(TZokCad::VK_LEFT);
    cad.ScrollByArrowKey(TZokCad::VK_UP);
    EXPECT_EQ(cad.TopLeft(), TPoint(0, 0));
}

// Outside the paste tool only the host decides; nothing moves or is inserted.
TEST_F(ZokCadZoomFit, DragsOutsideThePasteToolAreTheHostsAlone)
{
    // A selected shape and its copy in the move tool give a drag something it could move by
    // mistake.
    cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(2, 2) })->SetSelected(true);
    cad.SetOperationMode(omMoveShape);
    cad.CreateOperationShapes(omMoveShape);
    TObject source;
    int overs = 0;
    int drops = 0;
    // The handler below reads this by reference, so the loop can change the host's answer between
    // two calls.
    bool hostAccepts = false;
    cad.OnDragOver = [&](TObject *ASource, int X, int Y, TZokCad::TDragState S, bool &Accept) {
        EXPECT_EQ(ASource, &source);
        EXPECT_EQ(X, 120);
        EXPECT_EQ(Y, 130);
        EXPECT_EQ(S, TZokCad::dsDragMove);
        ++overs;
        Accept = hostAccepts;
    };
    cad.OnDragDrop = [&](TObject *ASource, int, int) {
        EXPECT_EQ(ASource, &source);
        ++drops;
    };
    for (const bool host : { false, true }) {
        hostAccepts = host;
        // Starts as the opposite of the host's answer, so an Accept that is never passed on fails
        // in both rounds.
        bool accept = !host;
        cad.DragOver(&source, 120, 130, TZokCad::dsDragMove, accept);
        EXPECT_EQ(accept, host);
    }
    cad.DragDrop(&source, 120, 130);
    EXPECT_EQ(overs, 2);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    EXPECT_EQ(cad.OperationMode(), omMoveShape);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    EXPECT_FLOAT_EQ(cad.OperationShapes.at(0)->Points.at(0).X, 1) << "the copy did not move";
    cad.ClearOperationShapes();
}

TEST_F(ZokCadZoomFit, FreeAdditionalValuesReleasesTheSharedRecord)
{
    // This is a reference to the shared record itself, so the changes below are what the release
    // has to undo.
    TAdditionalValues &values = AdditionalValues();
    values._pen.Width = 7;
    values._brush.Color = 0x123456;
    values._font.Name = QStringLiteral("Courier");
    const char bytes[] = "abc";
    // Only the three letters are written, without the closing zero of the array.
    values._mStream.Write(bytes, 3);
    cad.FreeAdditionalValues();
    // Compared with newly built objects instead of fixed numbers, so the test keeps up with the
    // defaults of the canvas types.
    EXPECT_EQ(values._pen.Width, platform::canvas::TPen().Width);
    EXPECT_EQ(values._brush.Color, platform::canvas::TBrush().Color);
    EXPECT_EQ(values._font.Name, platform::canvas::TFont().Name);
    EXPECT_EQ(values._mStream.Size(), 0);
    EXPECT_EQ(values._mStream.Position(), 0);
}

} // namespace
