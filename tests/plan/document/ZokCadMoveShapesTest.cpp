// The drags of working copies: moving, scaling by each mark, turning, points, centre points,
// the clone preview, the zoom into a rectangle and the rubber-band tests. The copies are made
// by CreateOperationShapes from real plan shapes; the plan's own shapes never change.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Layer.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct DragCopies : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QStringList hints;
    int modifying = 0;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.OnSetHintMessage = [this](TObject *, const QString &h) { hints << h; };
        cad.OnShapesModifying = [this](TObject *) { ++modifying; };
    }
    TBaseShape *rect(float x, float y, float w, float h)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + w, y + h) });
    }
    TBaseShape *freeRect(float x, float y, float w, float h)
    {
        TBaseShape *s = cad.NewShape(soRectangle);
        s->AddPoint(MyPoint(x, y));
        s->AddPoint(MyPoint(x + w, y + h));
        return s;
    }
    // Copies of the selected shapes, as a drag of whole shapes makes them.
    void copiesOfSelection(TOperationMode AMode = omMoveShape)
    {
        cad.SetOperationMode(AMode);
        cad.ClearOperationShapes();
        cad.CreateOperationShapes(omMoveShape);
    }
    std::unique_ptr<TBaseShape> clone(const TBaseShape *s)
    {
        std::unique_ptr<TBaseShape> c(cad.NewShape(cad.GetShapeType(s)));
        c->Assign(s);
        return c;
    }
};

bool near(double a, double b) { return std::abs(a - b) < 1e-4; }

// Every kind that carries parts moves its copy exactly as a move of the shape by value does,
// from the unchanged source, however often the drag is recomputed.
TEST_F(DragCopies, MovedCopiesEqualTheSourceMovedByValue)
{
    TBaseShape *plain = rect(0, 0, 2, 1);
    TWallSet *walls = AddWallSet(cad, { MyPoint(0, 5), MyPoint(4, 5), MyPoint(4, 8) });
    auto *hatch = dynamic_cast<THatch *>(cad.NewShape(soHatch));
    hatch->AddPath();
    hatch->AddShape(freeRect(6, 0, 1, 1));
    cad.AddShape(hatch);
    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    group->AddShape(freeRect(10, 0, 1, 1));
    {
        auto *childWalls = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
        auto *w = NewShapeObject<TWall>(&cad);
        w->AddPoint(MyPoint(10, 3));
        w->AddPoint(MyPoint(12, 3));
        childWalls->AddWall(w, false);
        group->AddShape(childWalls);
        auto *childHatch = dynamic_cast<THatch *>(cad.NewShape(soHatch));
        childHatch->AddPath();
        childHatch->AddShape(freeRect(13, 0, 1, 1));
        group->AddShape(childHatch);
    }
    cad.AddShape(group);
    auto *container = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    {
        std::unique_ptr<TBaseShape> outline(freeRect(20, 0, 3, 3));
        container->AssignContainerShape(outline.get());
        container->AddShape(freeRect(20.5f, 0.5f, 1, 1));
    }
    cad.AddShape(container);
    TBaseShape *curved = cad.AddShape(soCurvedPolygon,
        { MyPoint(30, 0), MyPoint(32, 0), MyPoint(32, 2), MyPoint(30, 2) });
    plain->FCenterPointMode = cpmManual;
    plain->SetCenterPoint(MyPoint(0.5, 0.25));
    for (TBaseShape *s : cad.Shapes)
        s->SetSelected(true);
    const QString before = describe(cad, false);
    copiesOfSelection();
    ASSERT_EQ(cad.OperationShapes.size(), cad.Shapes.size());

    for (const TMySPoint d : { TMySPoint { 5, -2 }, TMySPoint { 1.5f, 0.25f } }) {
        cad.MoveShapesRelative(d.X, d.Y, cad.OperationShapes, false);
        for (TBaseShape *copy : std::as_const(cad.OperationShapes)) {
            std::unique_ptr<TBaseShape> expected = clone(copy->RefShape);
            MoveShapeSteps(*expected, d.X, d.Y);
            EXPECT_EQ(describe(*copy, false), describe(*expected, false))
                << "kind " << cad.GetShapeType(copy) << " by " << d.X << "," << d.Y;
        }
    }
    EXPECT_EQ(describe(cad, false), before) << "the plan's shapes stay";
    const TMyPoint c = cad.OperationShapes[0]->GetCenterPoint();
    EXPECT_TRUE(near(c.X, 2.0) && near(c.Y, 0.5)) << "a manual centre moves with the copy";
    (void)walls, (void)curved;
}

// A copy without a source ends the pass: the copies after it keep their place, and neither
// the hint nor the event comes. Locked copies are passed over.
TEST_F(DragCopies, CopyWithoutSourceStopsAndLockedCopiesStay)
{
    TBaseShape *a = rect(0, 0, 1, 1), *b = rect(2, 0, 1, 1), *c = rect(4, 0, 1, 1);
    for (TBaseShape *s : { a, b, c })
        s->SetSelected(true);
    copiesOfSelection();
    cad.OperationShapes[1]->RefShape = nullptr;
    cad.MoveShapesRelative(1, 1, cad.OperationShapes, true);
    EXPECT_FLOAT_EQ(cad.OperationShapes[0]->Points[0].X, 1);
    EXPECT_FLOAT_EQ(cad.OperationShapes[2]->Points[0].X, 4) << "not reached";
    EXPECT_TRUE(hints.isEmpty());
    EXPECT_EQ(modifying, 0);

    copiesOfSelection();
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("locked"), QString());
    layer->Locked = true;
    cad.OperationShapes[0]->FLocked = true;
    cad.OperationShapes[1]->FLayer = layer->GUID;
    cad.SetDocumentModified(false);
    cad.MoveShapesRelative(1, 1, cad.OperationShapes, false);
    EXPECT_FLOAT_EQ(cad.OperationShapes[0]->Points[0].X, 0) << "locked shape";
    EXPECT_FLOAT_EQ(cad.OperationShapes[1]->Points[0].X, 2) << "shape on a locked layer";
    EXPECT_FLOAT_EQ(cad.OperationShapes[2]->Points[0].X, 5);
    EXPECT_TRUE(cad.DocumentModified());
    EXPECT_EQ(modifying, 1);
}

TEST_F(DragCopies, MoveHintDependsOnThePasteModes)
{
    rect(0, 0, 1, 1)->SetSelected(true);
    const struct
    {
        TOperationMode Mode;
        const char *Key;
    } rows[] = { { omMoveShape, "objektplatz1" }, { omPasteFromStencil, "altmsg1" },
        { omPasteShapesFromClipboard, "altmsg1" }, { omCloneObject, "objektplatz1" } };
    for (const auto &row : rows) {
        copiesOfSelection(row.Mode);
        hints.clear();
        cad.MoveShapesRelative(1, 0, cad.OperationShapes, true);
        ASSERT_EQ(hints.size(), 1);
        EXPECT_EQ(hints[0], cad.GetLangText(QString::fromLatin1(row.Key), QStringLiteral("?")));
        EXPECT_FALSE(hints[0].isEmpty());
    }
    hints.clear();
    cad.MoveShapesRelative(1, 0, cad.OperationShapes, false);
    EXPECT_TRUE(hints.isEmpty());
    cad.ShowHintMessage(QStringLiteral("x"));
    EXPECT_EQ(hints, QStringList { QStringLiteral("x") });
}

// Each mark of a 2 m x 1 m shape at (1, 1) dragged by (0.5, 0.5): the anchor is the opposite
// edge and the factors follow the table; with Ctrl, or FKeepRatio, they become one.
TEST_F(DragCopies, ScaleByEachMark)
{
    TBaseShape *s = rect(1, 1, 2, 1);
    s->SetSelected(true);
    const struct
    {
        int Mark;
        double Fx, Fy; // free
        double Px, Py; // proportional
        float AnchorX, AnchorY;
    } rows[] = {
        { 0, 0.75, 0.5, 0.75, 0.75, 3, 2 },
        { 1, 1, 0.5, 0.5, 0.5, 2, 2 },
        { 2, 1.25, 0.5, 1.25, 1.25, 1, 2 },
        { 3, 1.25, 1, 1.25, 1.25, 1, 1.5 },
        { 4, 1.25, 1.5, 1.5, 1.5, 1, 1 },
        { 5, 1, 1.5, 1.5, 1.5, 2, 1 },
        { 6, 0.75, 1.5, 1.5, 1.5, 3, 1 },
        { 7, 0.75, 1, 0.75, 0.75, 3, 1.5 },
        { 9, 1, 1, 1, 1, 1, 1 },
    };
    for (const auto &row : rows) {
        for (const bool proportional : { false, true }) {
            SCOPED_TRACE(testing::Message() << "mark " << row.Mark << " ctrl " << proportional);
            copiesOfSelection(omScale);
            cad.LastOperationMarkShape = s;
            cad.ScaleByMark(cad.GetCanvas(), row.Mark, 0.5, 0.5, proportional);
            const TBaseShape &copy = *cad.OperationShapes[0];
            const double fx = proportional ? row.Px : row.Fx;
            const double fy = proportional ? row.Py : row.Fy;
            EXPECT_TRUE(near(copy.FScaleTempX, 1 / fx)) << copy.FScaleTempX;
            EXPECT_TRUE(near(copy.FScaleTempY, 1 / fy)) << copy.FScaleTempY;
            EXPECT_TRUE(near(copy.FScaleTemp.X, row.AnchorX) && near(copy.FScaleTemp.Y, row.AnchorY));
            const TMyPoint tl = copy.GetTopLeftWithoutPenOffset();
            const TMyPoint rb = copy.GetRightBottomWithoutPenOffset();
            EXPECT_TRUE(near(double(rb.X) - tl.X, 2 * fx) && near(double(rb.Y) - tl.Y, fy));
        }
    }
    EXPECT_FLOAT_EQ(s->Points[0].X, 1) << "the source stays";
    EXPECT_EQ(hints.last(), cad.GetLangText(QStringLiteral("objektplatz2"), QString()));

    // FKeepRatio of the source scales both axes by the horizontal factor of mark 3.
    s->SetKeepRatio(true);
    copiesOfSelection(omScale);
    cad.ScaleByMark(cad.GetCanvas(), 3, 0.5, 0.5, false);
    EXPECT_TRUE(near(cad.OperationShapes[0]->FScaleTempX, 0.8));
    EXPECT_TRUE(near(cad.OperationShapes[0]->FScaleTempY, 0.8));
}

// Past the opposite corner a factor turns negative: the copy keeps the last valid step and
// the modified flag stays as it was. A scale without the grabbed shape does nothing.
TEST_F(DragCopies, ScaleWithFactorZeroOrBelowChangesNothing)
{
    TBaseShape *s = rect(1, 1, 2, 1);
    s->SetSelected(true);
    copiesOfSelection(omScale);
    cad.LastOperationMarkShape = s;
    cad.ScaleByMark(cad.GetCanvas(), 0, 0.5, 0.5, false);
    const QString valid = describe(*cad.OperationShapes[0], false);
    cad.SetDocumentModified(false);
    for (const double dx : { 2.0, 3.0 }) {
        cad.ScaleByMark(cad.GetCanvas(), 0, dx, 0.5, false);
        EXPECT_EQ(describe(*cad.OperationShapes[0], false), valid);
        EXPECT_FALSE(cad.DocumentModified());
    }
    cad.LastOperationMarkShape = nullptr;
    modifying = 0;
    cad.ScaleByMark(cad.GetCanvas(), 4, 0.5, 0.5, false);
    cad.RotateByMark(cad.GetCanvas(), 5, 5, 0, 0);
    EXPECT_EQ(modifying, 0);
}

// With the dynamic group the anchor is the group's edge and its proportional rule applies,
// but a single copy follows its own FKeepRatio.
TEST_F(DragCopies, ScaleWithTheDynamicGroup)
{
    TBaseShape *a = rect(0, 0, 2, 1), *b = rect(4, 2, 2, 2);
    a->SetSelected(true);
    b->SetSelected(true);
    cad.UseDynamicGroup = true;
    cad.DynamicGroupProportionalScaling = false;
    cad.UpdateDynamicGroup();
    copiesOfSelection(omScale);
    cad.LastOperationMarkShape = &cad.DynamicGroup();
    cad.ScaleByMark(cad.GetCanvas(), 4, 3, 0, false); // group 6 x 4 -> 9 x 4
    for (const TBaseShape *copy : std::as_const(cad.OperationShapes)) {
        EXPECT_TRUE(near(copy->FScaleTemp.X, 0) && near(copy->FScaleTemp.Y, 0))
            << "the group's top-left";
        EXPECT_TRUE(near(copy->FScaleTempX, 1 / 1.5) && near(copy->FScaleTempY, 1));
    }
    EXPECT_TRUE(near(cad.OperationShapes[1]->Points[0].X, 6)) << "4 m from the anchor, x 1.5";

    cad.DynamicGroupProportionalScaling = true;
    cad.ScaleByMark(cad.GetCanvas(), 4, 3, 0, false);
    EXPECT_TRUE(near(cad.OperationShapes[1]->FScaleTempY, 1 / 1.5));

    b->SetSelected(false);
    cad.UpdateDynamicGroup();
    copiesOfSelection(omScale);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    cad.LastOperationMarkShape = &cad.DynamicGroup();
    cad.ScaleByMark(cad.GetCanvas(), 4, 2, 0, false);
    EXPECT_TRUE(near(cad.OperationShapes[0]->FScaleTempY, 1)) << "FKeepRatio of the source is off";
    a->SetKeepRatio(true);
    cad.ScaleByMark(cad.GetCanvas(), 4, 2, 0, false);
    EXPECT_TRUE(near(cad.OperationShapes[0]->FScaleTempY, 0.5));
}

// Two selected shapes in the dynamic group turn about its centre, a single one about its own.
TEST_F(DragCopies, RotateAboutTheGroupOrTheShape)
{
    TBaseShape *a = rect(0, 0, 2, 2), *b = rect(8, 0, 2, 2);
    a->SetSelected(true);
    b->SetSelected(true);
    cad.UseDynamicGroup = true;
    cad.UpdateDynamicGroup();
    ASSERT_EQ(cad.DynamicGroup().FObjectCount, 2);
    copiesOfSelection(omRotate);
    cad.LastOperationMarkShape = &cad.DynamicGroup();
    // From the right of the group's centre (5, 1) to below it: a quarter turn.
    cad.RotateByMark(cad.GetCanvas(), 5, 6, 10, 1);
    for (const TBaseShape *copy : std::as_const(cad.OperationShapes)) {
        EXPECT_TRUE(near(copy->FScaleTemp.X, 5) && near(copy->FScaleTemp.Y, 1));
        EXPECT_TRUE(near(copy->FAngle, 90));
    }
    const TMyPoint ca = cad.OperationShapes[0]->GetCenterPoint();
    EXPECT_TRUE(near(ca.X, 5) && near(ca.Y, -3)) << ca.X << "," << ca.Y;

    b->SetSelected(false);
    cad.UpdateDynamicGroup();
    copiesOfSelection(omRotate);
    cad.LastOperationMarkShape = &cad.DynamicGroup();
    cad.RotateByMark(cad.GetCanvas(), 1, 6, 6, 1);
    const TBaseShape &one = *cad.OperationShapes[0];
    EXPECT_TRUE(near(one.FScaleTemp.X, 1) && near(one.FScaleTemp.Y, 1)) << "its own centre";
    EXPECT_FLOAT_EQ(a->FAngle, 0);
}

// The selected points of the copies move from the source's; a group copy moves the selected
// points of its marked children only; a locked copy keeps its points.
TEST_F(DragCopies, VerticesOfShapesAndGroupChildren)
{
    TBaseShape *line = cad.AddShape(soPolyLine, { MyPoint(0, 0), MyPoint(1, 0), MyPoint(2, 0) });
    line->Points[1].Selected = true;
    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    group->AddShape(freeRect(10, 0, 1, 1));
    group->AddShape(freeRect(12, 0, 1, 1));
    cad.AddShape(group);
    group->FChilds[1]->Points[0].Selected = true;
    TBaseShape *curved = cad.AddShape(soCurvedPolygon,
        { MyPoint(20, 0), MyPoint(22, 0), MyPoint(22, 2), MyPoint(20, 2) });
    curved->Points[2].Selected = true;
    cad.SetOperationMode(omMoveVertex);
    cad.CreateOperationShapes(omMoveVertex);
    ASSERT_EQ(cad.OperationShapes.size(), 3);
    const auto *curvedCopy = dynamic_cast<const TCurvedPolygon *>(cad.OperationShapes[2]);
    const TArrMyPoint smoothBefore = curvedCopy->DPoints;
    for (int step = 1; step <= 2; ++step) {
        cad.MoveVertices(step, 0.5);
        const TBaseShape &l = *cad.OperationShapes[0];
        EXPECT_FLOAT_EQ(l.Points[1].X, 1 + step);
        EXPECT_FLOAT_EQ(l.Points[1].Y, 0.5);
        EXPECT_FLOAT_EQ(l.Points[2].X, 2) << "not selected";
        const auto &g = dynamic_cast<const TGroupedObject &>(*cad.OperationShapes[1]);
        EXPECT_FLOAT_EQ(g.Childs()[1]->Points[0].X, 12 + step);
        EXPECT_FLOAT_EQ(g.Childs()[0]->Points[0].X, 10);
    }
    EXPECT_NE(curvedCopy->DPoints, smoothBefore) << "the smooth outline is rebuilt";
    EXPECT_FLOAT_EQ(line->Points[1].X, 1);

    cad.OperationShapes[0]->FLocked = true;
    cad.MoveVertices(5, 5);
    EXPECT_FLOAT_EQ(cad.OperationShapes[0]->Points[1].X, 3);
}

TEST_F(DragCopies, CentrePointsBecomeManual)
{
    TBaseShape *s = rect(0, 0, 2, 2);
    s->SetSelected(true);
    copiesOfSelection(omMoveCenterPoint);
    cad.SetDocumentModified(false);
    cad.MoveCenterPoints(0.5, -1);
    cad.MoveCenterPoints(1, -1);
    const TBaseShape &copy = *cad.OperationShapes[0];
    EXPECT_EQ(copy.FCenterPointMode, cpmManual);
    EXPECT_TRUE(near(copy.GetCenterPoint().X, 2) && near(copy.GetCenterPoint().Y, 0));
    EXPECT_TRUE(cad.DocumentModified());
    EXPECT_EQ(s->FCenterPointMode, cpmCentered);
}

// A typed distance of 3 m puts every copy 3 m from its source, in the direction from the first
// shape's centre to the mouse; without one, at the mouse's distance.
TEST_F(DragCopies, ClonePreviewAtTheTypedDistance)
{
    rect(0, 0, 2, 2)->SetSelected(true); // centre (1, 1)
    rect(10, 0, 2, 2)->SetSelected(true); // centre (11, 1)
    copiesOfSelection(omCloneObject);
    platform::canvas::TRecordingCanvas canvas(400, 300);
    cad.PreviewOffsetClones(canvas, TMySPoint { 1, 11 }, 3);
    const TMyPoint a = cad.OperationShapes[0]->GetCenterPoint();
    const TMyPoint b = cad.OperationShapes[1]->GetCenterPoint();
    EXPECT_TRUE(near(a.X, 1) && near(a.Y, 4)) << a.X << "," << a.Y;
    EXPECT_TRUE(near(b.X, 11) && near(b.Y, 4)) << b.X << "," << b.Y;
    QStringList labels;
    for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut")))
        labels << call.Text;
    EXPECT_EQ(labels.count(QStringLiteral("3 m")), 2) << labels.join('|').toStdString();
    cad.PreviewOffsetClones(canvas, TMySPoint { 5, 1 }, 0);
    EXPECT_TRUE(near(cad.OperationShapes[0]->GetCenterPoint().X, 5));
    EXPECT_TRUE(near(cad.OperationShapes[1]->GetCenterPoint().X, 15));
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
}

// A zero-height rectangle zooms to its width; a single point does nothing and fires nothing.
TEST_F(DragCopies, ZoomInRect)
{
    cad.SetClientSize(837, 600);
    int events = 0;
    cad.OnZoomFactorChanged = [&](TObject *) { ++events; };
    cad.ZoomInRect(MyPoint(10, 10), MyPoint(15, 10));
    EXPECT_GE(events, 1);
    // 800 pixels for 5 m: 160 pixels per metre.
    EXPECT_NEAR(cad.GetPixelFromMeter(1), 160, 0.01);
    const float zoom = cad.Zoom();
    const int seen = events;
    cad.ZoomInRect(MyPoint(3, 3), MyPoint(3, 3));
    EXPECT_EQ(events, seen);
    EXPECT_EQ(cad.Zoom(), zoom);
    cad.ZoomInRect(MyPoint(0, 0), MyPoint(1, 5.63f)); // taller than the view: by height
    EXPECT_GT(events, seen);
    EXPECT_NEAR(cad.GetPixelFromMeter(5.63), 600 - 20 - 17, 0.01);
}

TEST_F(DragCopies, RubberBandTests)
{
    TBaseShape *s = rect(2, 2, 2, 2); // the box with the pen margin lies a little outside
    const TMyPoint tl = s->GetTopLeft(), rb = s->GetRightBottom();
    const struct
    {
        const char *Name;
        TMyPoint A, B;
        bool Inside, Touches;
    } rows[] = {
        { "around", MyPoint(0, 0), MyPoint(10, 10), true, true },
        { "corners swapped", MyPoint(10, 10), MyPoint(0, 0), true, true },
        { "starts on the left side", MyPoint(tl.X, tl.Y), MyPoint(10, 10), false, true },
        { "ends on the right side", MyPoint(0, 0), MyPoint(rb.X, rb.Y), true, true },
        { "left edge on the right side", MyPoint(0, 0), MyPoint(tl.X, 10), false, true },
        { "far away", MyPoint(20, 20), MyPoint(30, 30), false, false },
    };
    for (const auto &row : rows) {
        EXPECT_EQ(cad.ShapeInsideRect(row.A, row.B, s), row.Inside) << row.Name;
        EXPECT_EQ(cad.ShapeTouchesRect(row.A, row.B, s), row.Touches) << row.Name;
    }
    // A closed triangle whose closing segment alone crosses the band, with no box corner in it.
    TBaseShape *tri = cad.AddShape(soPolygon, { MyPoint(10, 0), MyPoint(0, 0), MyPoint(0, 10) });
    const TMyPoint a = MyPoint(4, 5), b = MyPoint(7, 7);
    EXPECT_FALSE(cad.ShapeTouchesRect(a, b, tri)) << "the closing segment is not tested";
    EXPECT_TRUE(cad.ShapeTouchesRect(MyPoint(4, -1), MyPoint(5, 1), tri)) << "its first side";
}

} // namespace
