// Leader lines from the selected shapes to a point: the preview on the canvas, and the
// polylines with their colour rules, the dot at the target and the one undo step.
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/support/TestSupport.h"

#include "plan/shapes/Ellipse.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Layer.h"
#include "plan/shapes/TextObject.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace plan;
using namespace plantest;

namespace {

// The colours are packed with red in the lowest byte, the reverse of QRgb, which is why the
// picture test compares its pixel with qRgb(255, 0, 0).
constexpr platform::canvas::TColor red = 0x0000FF, blue = 0xFF0000, white = 0xFFFFFF;

// Each test gets a fresh plan from the converter fixture. The two references are bound to it in
// declaration order, so f must stay the first member and cad must come before stack.
struct Leaders : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    void SetUp() override
    {
        cad.SetRatio(100);
        // A diameter of 0 switches the dot off, so a test that leaves it alone gets exactly one
        // shape per leader. Tests about the dot set their own diameter.
        cad.DefaultMarkerLineSettings.Diameter = 0;
    }
    TBaseShape *rect(float x, float y, float w = 2, float h = 1)
    {
        return cad.AddShape(soRectangle,
            { MyPoint(x, y), MyPoint(x + w, y), MyPoint(x + w, y + h), MyPoint(x, y + h) });
    }
    // Builds two filled 2 x 2 squares, at x 0 to 2 and 3 to 5, and adds only the group to the
    // plan. The colours under test go into the children's brushes; their pens keep the default.
    TGroupedObject *group(platform::canvas::TColor a, platform::canvas::TColor b)
    {
        auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
        for (const auto &[x, c] : { std::pair { 0.0f, a }, std::pair { 3.0f, b } }) {
            TBaseShape *s = cad.NewShape(soRectangle);
            for (const TMyPoint &p : { MyPoint(x, 0), MyPoint(x + 2, 0), MyPoint(x + 2, 2), MyPoint(x, 2) })
                s->AddPoint(p);
            s->FBrush.Color = c;
            s->FSolidFuellung = true;
            g->AddShape(s);
        }
        cad.AddShape(g);
        return g;
    }
    // The tool's copies of the selection, then the leaders to the point: the shapes the step
    // created, in order.
    QList<TBaseShape *> create(const TMyPoint &APoint)
    {
        // Clearing the operation shapes first keeps copies from an earlier call out of this one,
        // since a test may call create more than once.
        cad.SetOperationMode(omMoveShape);
        cad.ClearOperationShapes();
        cad.CreateOperationShapes(omMoveShape);
        // The stack is emptied after the set-up, so whatever is on it afterwards comes from
        // CreateMarkerLines and back() is its step.
        stack.Clear();
        cad.CreateMarkerLines(APoint);
        cad.ClearOperationShapes();
        QList<TBaseShape *> made;
        // With no step recorded the list stays empty; back() must not be reached on an empty undo
        // list.
        if (stack.UndoCount() > 0)
            for (const QString &guid : stack.UndoList().back().Elements.FGUIDS)
                made << cad.GetShapeByGUID(guid);
        return made;
    }
    // Rebuilds each point from X and Y alone, so anything else a point carries cannot upset the
    // comparison with plain MyPoint values.
    static QList<TMyPoint> xy(const TBaseShape *s)
    {
        QList<TMyPoint> r;
        for (const TMyPoint &p : s->Points)
            r << MyPoint(p.X, p.Y);
        return r;
    }
};

// Two rectangles and a waypoint: two polylines of four points (middle, edge point, waypoint,
// target) in one step; the sources go to the front.
TEST_F(Leaders, TwoShapesThroughAWaypoint)
{
    TBaseShape *a = rect(0, 0), *b = rect(0, 4);
    // Added last and left unselected, so the reordering shows: a, b, other becomes other, a, b.
    TBaseShape *other = rect(20, 20);
    a->SetSelected(true);
    b->SetSelected(true);
    cad.FCreateMarkerLinePoints = { TMySPoint { 10, 2 } };
    const QList<TBaseShape *> made = create(MyPoint(12, 8));
    ASSERT_EQ(made.size(), 2);
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(stack.UndoList().back().Elements.Count(), 2);
    EXPECT_EQ(stack.UndoList().back().ActionID, uaCREATESHAPE);
    for (int i = 0; i < 2; ++i) {
        const TBaseShape *source = i == 0 ? a : b;
        // The edge point is the one closest to the waypoint (10, 2), the leader's next point, and
        // not to the target (12, 8).
        const TMyPoint edge = source->GetClosestEdge(MyPoint(10, 2));
        // The start is the middle of the bounding box: for a, with corners (0, 0) and (2, 1), that
        // is (1, 0.5).
        const TMyPoint tl = source->GetTopLeft(), rb = source->GetRightBottom();
        const QList<TMyPoint> expected { MyPoint((tl.X + rb.X) / 2, (tl.Y + rb.Y) / 2),
            MyPoint(edge.X, edge.Y), MyPoint(10, 2), MyPoint(12, 8) };
        EXPECT_EQ(xy(made[i]), expected);
        EXPECT_EQ(cad.GetShapeType(made[i]), soPolyLine);
        EXPECT_DOUBLE_EQ(made[i]->LineWidthMM(), 0.5);
    }
    EXPECT_EQ(cad.Shapes.last(), b);
    EXPECT_EQ(cad.Shapes[cad.Shapes.size() - 2], a);
    EXPECT_EQ(cad.Shapes.first(), other);
    // The last clicked point ends up on the edge point of the last source handled, not on the
    // target.
    EXPECT_EQ(cad.LastClickedPoint, b->GetClosestEdge(MyPoint(10, 2)));
    // One undo takes both leaders away together: five shapes go back to three.
    cad.UndoLastAction();
    EXPECT_EQ(cad.Shapes.size(), 3);
}

// A single text gets its leader from the nearest edge point only.
TEST_F(Leaders, SingleTextStartsAtItsEdge)
{
    auto *text = dynamic_cast<TTextObject *>(cad.NewShape(soText));
    text->FText = QStringLiteral("Riss");
    text->FSizeinMM = 2.5;
    text->AddPoint(2, 2, 0.0);
    cad.AddShape(text);
    text->SetSelected(true);
    const QList<TBaseShape *> made = create(MyPoint(10, 10));
    ASSERT_EQ(made.size(), 1);
    const TMyPoint edge = text->GetClosestEdge(MyPoint(10, 10));
    // Only two points: the text has no middle point in front of its edge point, and no waypoint is
    // set here.
    EXPECT_EQ(xy(made[0]), (QList<TMyPoint> { MyPoint(edge.X, edge.Y), MyPoint(10, 10) }));
}

// The colour rules: the common colour of grouped shapes (white and black do not count), the
// default pen with ColorArt 1, the layer's colour, and the polyline's own otherwise.
TEST_F(Leaders, ColourRules)
{
    // Reads the default pen colour from a throwaway polyline that is never added to the plan. The
    // check below it matters: if that default were red, the rows expecting own and red could not
    // be told apart.
    const platform::canvas::TColor own = [&] {
        std::unique_ptr<TBaseShape> line(cad.NewShape(soPolyLine));
        return line->FPen.Color;
    }();
    const platform::canvas::TColor green = 0x00FF00;
    ASSERT_NE(own, red);
    // Black stands first in its row, so skipping it must also work before any colour was found.
    // Two real colours, red and blue, cancel each other and leave the polyline's own. With
    // ColorArt 1 the group's red is not used even when the default pen is off.
    const struct
    {
        const char *Name;
        platform::canvas::TColor ChildA, ChildB;
        int ColorArt;
        bool PenOptions;
        platform::canvas::TColor Expected;
    } rows[] = {
        { "red and white", red, white, 0, false, red },
        { "red and black", 0, red, 0, false, red },
        { "red and blue", red, blue, 0, false, own },
        { "red and blue, default pen off while made", red, blue, 0, true, own },
        { "ColorArt 1 without the default pen", red, white, 1, false, own },
        { "ColorArt 1 with the default pen", red, white, 1, true, green },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        // The previous row's group is still selected and would be a second source, so the plan is
        // emptied first. Index 0 is always the next shape because the list shrinks with each
        // deletion.
        while (!cad.Shapes.isEmpty())
            cad.FastDeleteShape(0);
        cad.DefaultMarkerLineSettings.ColorArt = row.ColorArt;
        cad.DefaultPenOptions.UseOptions = row.PenOptions;
        cad.DefaultPenOptions.Color = green;
        // Taken after the row has set its options and before the leaders are made, so the
        // comparison below shows that creating them leaves the flags as they were.
        const QString flags = defaultFlags(cad);
        group(row.ChildA, row.ChildB)->SetSelected(true);
        const QList<TBaseShape *> made = create(MyPoint(10, 10));
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made[0]->FPen.Color, row.Expected);
        EXPECT_EQ(made[0]->FColorMode, cmOBJECTDefinesColor);
        EXPECT_EQ(defaultFlags(cad), flags) << "the default options come back";
    }

    while (!cad.Shapes.isEmpty())
        cad.FastDeleteShape(0);
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("Mängel"), QString());
    cad.ActiveLayerGUID = layer->GUID;
    // These settings ask for a dot again, so each call now yields two shapes, the line first and
    // then the dot.
    cad.DefaultMarkerLineSettings = { 0, 0.5, 2.0 };
    group(red, white)->SetSelected(true);
    QList<TBaseShape *> made = create(MyPoint(10, 10));
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0]->FColorMode, cmLAYERDefinesColor);
    EXPECT_EQ(made[1]->FColorMode, cmLAYERDefinesColor) << "the dot too";
    // With this flag the layer no longer decides the colour, and the group's common red applies
    // again: on the pen for the line, on the brush for the dot.
    layer->IgnoreVisibleLayerSettings = true;
    made = create(MyPoint(12, 10));
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0]->FColorMode, cmOBJECTDefinesColor);
    EXPECT_EQ(made[0]->FPen.Color, red);
    EXPECT_EQ(made[1]->FBrush.Color, red);
}

// A dot of diameter 2 mm at 1:100 is a circle of radius 0.1 m in a fill object with the
// leader's colour, in the same step; with every source locked neither line nor dot is made.
TEST_F(Leaders, DotAtTheTarget)
{
    cad.DefaultMarkerLineSettings.Diameter = 2;
    cad.DefaultMarkerLineSettings.LineWidth = 0.35;
    group(red, white)->SetSelected(true);
    const QList<TBaseShape *> made = create(MyPoint(10, 10));
    ASSERT_EQ(made.size(), 2);
    EXPECT_DOUBLE_EQ(made[0]->LineWidthMM(), 0.35);
    // The dot is a fill object with a single path made of a single ellipse, and the ellipse's
    // first point is its centre at the target.
    const auto *fill = dynamic_cast<const THatch *>(made[1]);
    ASSERT_TRUE(fill);
    ASSERT_EQ(fill->Paths().size(), 1);
    ASSERT_EQ(fill->Paths()[0].size(), 1);
    const auto *circle = dynamic_cast<const TEllipse *>(fill->Paths()[0][0]);
    ASSERT_TRUE(circle);
    EXPECT_DOUBLE_EQ(circle->FRadiusX, 0.1);
    EXPECT_DOUBLE_EQ(circle->FRadiusY, 0.1);
    EXPECT_EQ(circle->Points[0].X, 10);
    EXPECT_EQ(fill->FBrush.Color, red);
    EXPECT_EQ(stack.UndoList().back().Elements.Count(), 2);

    while (!cad.Shapes.isEmpty())
        cad.FastDeleteShape(0);
    TBaseShape *locked = rect(0, 0);
    locked->SetSelected(true);
    locked->FLocked = true;
    EXPECT_TRUE(create(MyPoint(10, 10)).isEmpty());
    // The empty list above only says that no step was recorded; the count shows that no shape was
    // added without one either.
    EXPECT_EQ(cad.Shapes.size(), 1);
}

// The preview: the leader from the edge point through the waypoints to the mouse in pixels,
// the circle of 4 pixels around the mouse, and the snap marker.
TEST_F(Leaders, PreviewOnTheCanvas)
{
    TBaseShape *a = rect(0, 0);
    a->SetSelected(true);
    cad.SetOperationMode(omCreateMarkerLine2);
    cad.CreateOperationShapes(omMoveShape);
    cad.FCreateMarkerLinePoints = { TMySPoint { 4, 4 }, TMySPoint { 6, 2 } };
    // Reset here so that the check after drawing proves the preview itself marks the document as
    // modified.
    cad.SetDocumentModified(false);
    platform::canvas::TRecordingCanvas canvas(400, 300);
    cad.DrawMarkerLinePreview(canvas, MyPoint(8, 3));
    EXPECT_TRUE(cad.DocumentModified());
    EXPECT_EQ(cad.LastClickedPoint, MyPoint(6, 2)) << "the last waypoint";
    const auto lines = canvas.CallsNamed(QStringLiteral("Polyline"));
    ASSERT_FALSE(lines.isEmpty());
    // A flat list of x, y pixel pairs: four points give eight numbers, and entries 6 and 7 are the
    // mouse. Unlike the finished polyline, the preview starts at the edge point and has no middle
    // point.
    QList<int> expected;
    for (const TMyPoint &p : { a->GetClosestEdge(MyPoint(4, 4)), MyPoint(4, 4), MyPoint(6, 2),
             MyPoint(8, 3) }) {
        const TMyPoint px = cad.DrawPointFromLogical(p);
        expected << int(std::lround(px.X)) << int(std::lround(px.Y));
    }
    EXPECT_EQ(lines.first().Args, expected);
    const auto circles = canvas.CallsNamed(QStringLiteral("Ellipse"));
    ASSERT_EQ(circles.size(), 1);
    EXPECT_EQ(circles[0].Args,
        (QList<int> { expected[6] - 4, expected[7] - 4, expected[6] + 4, expected[7] + 4 }));

    // The copies made earlier stay in place, so the lock has to be respected while drawing. The
    // recorded calls are cleared because the first preview already left a polyline among them.
    a->FLocked = true;
    canvas.ClearCalls();
    cad.DrawMarkerLinePreview(canvas, MyPoint(8, 3));
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("Polyline")).isEmpty());
}

// A picture of two leaders with their dot, painted as the plan shows them.
TEST_F(Leaders, PictureOfLeadersWithADot)
{
    cad.SetZoom(2);
    cad.DefaultMarkerLineSettings.Diameter = 3;
    cad.DefaultMarkerLineSettings.LineWidth = 0.35;
    group(red, white)->SetSelected(true);
    rect(0, 4)->SetSelected(true);
    cad.FCreateMarkerLinePoints = { TMySPoint { 7, 1 } };
    // Two sources but three shapes: both leaders end in the same point and share one dot.
    ASSERT_EQ(create(MyPoint(9, 4)).size(), 3);
    // Without a selection, nothing drawn for selected shapes can cover the pixel that is read
    // below.
    cad.DeselectAll();
    platform::canvas::TRecordingCanvas canvas(800, 500);
    canvas.Brush().Color = platform::canvas::clWhite;
    canvas.FillRect(platform::canvas::TRect { 0, 0, 800, 500 });
    cad.DrawDocument(canvas, false);
    const TMyPoint dot = cad.DrawPointFromLogical(MyPoint(9, 4));
    // The target is converted with the same zoom and ratio as the drawing, so the pixel read is
    // the middle of the dot.
    const QRgb centre = canvas.Picture().pixel(int(std::lround(dot.X)), int(std::lround(dot.Y)));
    EXPECT_EQ(centre, qRgb(255, 0, 0)) << "the dot is filled with the group's red";
    EXPECT_TRUE(canvas.Picture().save(
        QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath("leader-lines-with-dot.png")));
}

} // namespace
