// The multi-selection frame and the editor's own clipboard.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokCadClipboard.h"
#include "plan/document/ZokDynamicGroup.h"
#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace plantest;

namespace {

// A shape with a fixed box, which counts its own destruction.
class TBoxShape : public TBaseShape
{
public:
    TBoxShape(TZokCad *AOwner, TMyPoint ATopLeft, TMyPoint ARightBottom, int *AFreed = nullptr)
        : TBaseShape(AOwner)
        , FTL(ATopLeft)
        , FBR(ARightBottom)
        , FFreed(AFreed)
    {
    }
    ~TBoxShape() override
    {
        if (FFreed)
            ++*FFreed;
    }
    TMyPoint GetTopLeft() const override { return FTL; }
    TMyPoint GetRightBottom() const override { return FBR; }

private:
    TMyPoint FTL, FBR;
    int *FFreed;
};

struct DynamicGroup : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TZokDynamicGroup &group = cad.DynamicGroup();

    void SetUp() override { cad.SetRatio(100); }
    TBoxShape *add(float x1, float y1, float x2, float y2, bool selected = true)
    {
        auto *s = new TBoxShape(&cad, MyPoint(x1, y1), MyPoint(x2, y2));
        cad.AddShape(s);
        s->SetSelected(selected);
        return s;
    }
};

// Corners given in either order; unselected shapes do not count.
TEST_F(DynamicGroup, SpansTheSelectedShapes)
{
    add(1, 1, 2, 2);
    add(5, 4, 3, 0.5f); // right-bottom given first
    add(-50, -50, 100, 100, false);
    group.UpdateFromSelection();
    EXPECT_EQ(group.ObjectCount(), 2);
    ASSERT_EQ(group.Points.size(), 2);
    EXPECT_EQ(group.Points[0].X, 1);
    EXPECT_EQ(group.Points[0].Y, 0.5f);
    EXPECT_EQ(group.Points[1].X, 5);
    EXPECT_EQ(group.Points[1].Y, 4);
    EXPECT_EQ(group.OperationMark(0).Position, 0);

    group.Deselect();
    EXPECT_TRUE(group.Points.isEmpty());
    EXPECT_EQ(group.OperationMark(0).Position, -1);
    EXPECT_EQ(group.ObjectCount(), 0);
}

// Selections far from the origin get their frame; an empty selection none.
TEST_F(DynamicGroup, FarSelectionsAndNoSelection)
{
    struct Case
    {
        float x1, y1, x2, y2;
    };
    const Case cases[] = { { 10000, 10000, 10001, 10002 }, { 12000, 5, 13000, 6 },
        { -20000, -20000, -19999, -19990 } };
    for (const Case &c : cases) {
        qDeleteAll(cad.Shapes);
        cad.Shapes.clear();
        add(c.x1, c.y1, c.x2, c.y2);
        group.UpdateFromSelection();
        ASSERT_EQ(group.Points.size(), 2) << c.x1;
        EXPECT_EQ(group.Points[0].X, c.x1);
        EXPECT_EQ(group.Points[1].Y, c.y2);
    }
    cad.Shapes.first()->SetSelected(false);
    group.UpdateFromSelection();
    EXPECT_TRUE(group.Points.isEmpty());
    EXPECT_EQ(group.ObjectCount(), 0);
}

TEST_F(DynamicGroup, RotationHandleOnlyWhenOneShapeCanTurn)
{
    TBoxShape *a = add(0, 0, 1, 1);
    TBoxShape *b = add(2, 2, 3, 3);
    a->FCanRotate = false;
    b->FCanRotate = true;
    group.UpdateFromSelection();
    EXPECT_TRUE(group.FCanRotate);
    b->FCanRotate = false;
    group.UpdateFromSelection();
    EXPECT_FALSE(group.FCanRotate);
}

// One shape: a 1-pixel dashed frame, two: 2 pixels; always 2 pixels outside the box; nothing
// when printing. At ratio 100 a metre is 37.8 pixels and the page starts at 20.
TEST_F(DynamicGroup, FrameWidthFollowsTheCount)
{
    add(1, 1, 2, 2);
    for (const int count : { 1, 2 }) {
        if (count == 2)
            add(1.5f, 1.5f, 2, 2);
        group.UpdateFromSelection();
        platform::canvas::TRecordingCanvas canvas(200, 200);
        group.Draw(canvas, true, true, false, false, false, true);
        const auto calls = canvas.CallsNamed("RoundRect");
        ASSERT_EQ(calls.size(), 1) << canvas.Lines().join('\n').toStdString();
        EXPECT_EQ(calls[0].Pen.Width, count);
        EXPECT_EQ(calls[0].Pen.Style, platform::canvas::TPenStyle::psDash);
        EXPECT_EQ(calls[0].Args.mid(0, 4), QList<int>({ 56, 56, 98, 98 }));
        canvas.ClearCalls();
        group.Draw(canvas, true, true, false, true, false, true);
        EXPECT_TRUE(canvas.Calls().isEmpty()) << "printing";
    }
}

// The frame carries the handles of the whole selection: eight resize squares around it and the
// rotation handle, placed anew at each drawing so that they follow zoom and scrolling. At
// ratio 100 the box (1, 1)-(2, 2) lies at pixels 58-96; at zoom 2 at 96-171.
TEST_F(DynamicGroup, FrameDrawsItsHandlesWhereTheViewShowsThem)
{
    add(1, 1, 2, 2);
    add(1.5f, 1.5f, 2, 2)->FCanRotate = false;
    group.UpdateFromSelection();
    EXPECT_EQ(group.OperationMark(4).X, 101) << "handles placed with the selection";
    struct Case
    {
        float zoom;
        int x1, x2; // the box's pixels, the same in y
    };
    const Case cases[] = { { 1, 58, 96 }, { 2, 96, 171 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        cad.SetZoom(c.zoom);
        platform::canvas::TRecordingCanvas canvas(300, 300);
        group.Draw(canvas, true, true, false, false, false, true);
        const int xm = c.x1 + (c.x2 - c.x1) / 2 - 3;
        const int lo = c.x1 - 12, hi = c.x2 + 5;
        const QList<QPoint> squares = { { lo, lo }, { xm, lo }, { hi, lo }, { hi, xm }, { hi, hi },
            { xm, hi }, { lo, hi }, { lo, xm } };
        const auto fills = canvas.CallsNamed("FillRect");
        ASSERT_EQ(fills.size(), squares.size()) << canvas.Lines().join('\n').toStdString();
        for (int i = 0; i < squares.size(); ++i) {
            const QPoint p = squares[i];
            EXPECT_EQ(fills[i].Args, QList<int>({ p.x(), p.y(), p.x() + 7, p.y() + 7 })) << i;
            // Every pixel of the 7-pixel square carries the workspace contrast colour.
            const QImage &picture = canvas.Picture();
            for (const QPoint corner : { p, p + QPoint(6, 6) })
                EXPECT_EQ(picture.pixelColor(corner), QColor(Qt::black)) << i;
            EXPECT_EQ(picture.pixelColor(p + QPoint(7, 3)), QColor(Qt::white)) << i;
        }
        const auto rotation = canvas.CallsNamed("Ellipse");
        ASSERT_EQ(rotation.size(), 1) << "one of the shapes can turn";
        EXPECT_EQ(rotation[0].Args.mid(0, 2), QList<int>({ c.x2 + 14, c.x2 + 14 }));
    }

    // Without any shape that can turn, no rotation handle.
    cad.SetZoom(1);
    cad.Shapes.first()->FCanRotate = false;
    group.UpdateFromSelection();
    platform::canvas::TRecordingCanvas canvas(300, 300);
    group.Draw(canvas, true, true, false, false, false, true);
    EXPECT_EQ(canvas.CallsNamed("FillRect").size(), 8);
    EXPECT_TRUE(canvas.CallsNamed("Ellipse").isEmpty());
}

TEST(ZokCadClipboard, CountsAndFreesBothLists)
{
    ConverterFixture f;
    int freed = 0;
    {
        TZokCadClipboard clipboard;
        for (int i = 0; i < 3; ++i)
            clipboard.AddShape(new TBoxShape(f.cad.get(), MyPoint(0, 0), MyPoint(1, 1), &freed));
        clipboard.AddWallShape(new TBoxShape(f.cad.get(), MyPoint(0, 0), MyPoint(1, 1), &freed));
        EXPECT_EQ(clipboard.Count(), 4);
        clipboard.Clear();
        EXPECT_EQ(clipboard.Count(), 0);
        EXPECT_EQ(freed, 4);
        clipboard.AddShape(new TBoxShape(f.cad.get(), MyPoint(0, 0), MyPoint(1, 1), &freed));
    }
    EXPECT_EQ(freed, 5) << "the destructor frees what is left";
}

} // namespace
