// The tools' presses on the control without a window. Drawing: presses without a shape being
// drawn, double clicks on too few points, any button, Alt's sharp corners, the escape routes'
// width step, the picture and image frames' aspect ratio, a reference whose file is not
// chosen, the leader's waypoints. The other tools: arming the drags, measuring, the lasso,
// multi copies and clones, panning, the dynamic group, the import range, leader lines,
// pasted wall objects, and the wall tools whose sets change or go under them.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanGraphics.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/EscapeRoute.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

// The helpers take plan coordinates and go through the control's own MouseDown, MouseMove and
// MouseUp, so the tests run the same path as real input. A shape, mode or callback set on cad
// lasts for the one test, because gtest builds a new fixture for each.
struct ZokCadPress : ::testing::Test
{
    // The fixture owns the control and must stay above cad: members are initialised in declaration
    // order, and cad binds to what f.cad points to.
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override
    {
        cad.SetRatio(100);
        // With object snap off, nearby shapes cannot pull a press away. The grid is on with a
        // width of 0.5, and the tests press on multiples of 0.5 only, which lets them compare plan
        // coordinates exactly although a press arrives in whole pixels. Keep new presses on that
        // raster.
        cad.UseObjectSnap = false;
        cad.SnapWidth = 0.5;
        cad.UseGrid = true;
        cad.SetOperationMode(omSelecting);
        cad.SetClientSize(800, 600);
        // Ratio, mode and client size are set before painting. If the assertion fails, gtest does
        // not run the test body, so no press reaches an unpainted control.
        cad.Paint();
        ASSERT_TRUE(cad.FPainted);
    }
    QPoint px(float x, float y) const
    {
        // The mouse handlers take integers, so the drawing position is rounded to the nearest
        // pixel. Plain truncation would turn 119.9 into 119 and shift the press by almost a pixel.
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    // Only the press is sent, without a move before it or a release after it. Button and shift
    // state are separate arguments, so a right press has to pass both ssRight and mbRight.
    void pressAt(float x, float y, TShiftState s = ssLeft, TMouseButton b = mbLeft)
    {
        const QPoint p = px(x, y);
        cad.MouseDown(b, s, p.x(), p.y());
    }
    void doubleAt(float x, float y, TShiftState s = ssLeft)
    {
        // One press with ssDouble added to the state. The plain press that comes before it in a
        // real double click is not sent, so a test that needs it calls pressAt first.
        pressAt(x, y, s | ssDouble);
    }
    void releaseAt(float x, float y)
    {
        const QPoint p = px(x, y);
        // A release is always the left button with an empty shift state.
        cad.MouseUp(mbLeft, 0, p.x(), p.y());
    }
    void moveTo(float x, float y)
    {
        const QPoint p = px(x, y);
        // The shift state is empty, so this is a move with no button held, not a drag.
        cad.MouseMove(0, p.x(), p.y());
    }
    TBaseShape *rect(float x, float y, float w, float h)
    {
        // Takes a size, not a second corner: rect(2, 2, 1, 1) spans (2, 2) to (3, 3). The shape
        // belongs to the document, so callers must not delete the pointer.
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + w, y + h) });
    }
};

using ZokCadCreatePress = ZokCadPress;
using ZokCadToolPress = ZokCadPress;

// A picture of the given size and no pixels, as a chosen file that failed to decode leaves.
class SizedPicture : public TGraphic
{
public:
    SizedPicture(int w, int h) { FSize = QSize(w, h); }
    QString ClassName() const override { return QStringLiteral("TBitmap"); }
    std::unique_ptr<TGraphic> NewOfSameClass() const override
    {
        // The new picture is of the same class but starts at 0 x 0; the size is not carried over.
        return std::make_unique<SizedPicture>(0, 0);
    }
    // Bytes and images are ignored, so the size given to the constructor is the only thing this
    // picture ever has.
    void LoadFromBytes(const QByteArray &) override {}

protected:
    void assignImage(const QImage &) override {}
};

TEST_F(ZokCadCreatePress, APressWithoutAShapeBeingDrawnChangesNothing)
{
    // Drawing tools that must survive a press when FCreatingShape is null. A new drawing mode
    // whose press handler uses that shape belongs in this list.
    const TOperationMode modes[] = { omPolyLine, omPolygon, omCircle, omEllipse, omRectangle,
        omPolyangle, omArc, omTubular, omBezier, omTextObject, omGraphic, omWall, omWallMode1,
        omRoom_Type1, omStair, omSimpleStair, omLStair, omUStair, omSpiralStair, omDimension,
        omDimensionRoom, omEscapeArea, omEscapeAreaPoly, omArrow, omCircle2, omCircle3,
        omPatternGridPoly, omPatternGrid, omChairs, omTable, omFence, omDirectionArrow,
        omEscapeRoute, omEscapeRouteCircular, omScaleRuler, omCurvedPolygon, omEnhGrapic,
        omRevisionCloud, omRevisionCloudRect, omRevisionCloudCircular, omXRef, omNoteObject,
        omDimensionRoomRect, omFireBrigadeAccessCurve };
    cad.OrthoWallRef1 = MyPoint(1, 1);
    for (const TOperationMode mode : modes) {
        SCOPED_TRACE(int(mode));
        cad.SetOperationMode(mode);
        // Selecting a drawing mode can itself create the shape to draw, so the reset has to follow
        // SetOperationMode in each pass; done before it, the presses would find a shape again.
        cad.FCreatingShape.reset();
        // Two presses at different places and a double click on the second take each tool through
        // its first point, a further point and the finish.
        pressAt(2, 2);
        pressAt(3, 2);
        doubleAt(3, 2);
        // The tool stays active here, unlike a double click on a shape with too few points, which
        // returns to omSelecting.
        EXPECT_EQ(cad.OperationMode(), mode);
        EXPECT_TRUE(cad.Shapes.isEmpty());
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    }
}

TEST_F(ZokCadCreatePress, ADoubleClickOnTooFewPointsDropsTheShape)
{
    // No points: nothing to remove; one point: it goes. Either way the shape is empty.
    for (const int presses : { 0, 1 }) {
        SCOPED_TRACE(presses);
        cad.SetOperationMode(omPolyLine);
        // With presses at 0 the double click is the first input the tool gets; with 1 it lands on
        // the only point there is.
        for (int i = 0; i < presses; ++i)
            pressAt(2, 2);
        doubleAt(2, 2);
        EXPECT_TRUE(cad.Shapes.isEmpty());
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
    }
}

TEST_F(ZokCadCreatePress, AnyButtonButThePanButtonAddsAPoint)
{
    cad.SetOperationMode(omPolyLine);
    // Two right presses and one left one make the three points expected below, so the count fails
    // if either button is ignored.
    pressAt(2, 2, ssRight, mbRight);
    pressAt(3, 2, ssLeft, mbLeft);
    pressAt(4, 2, ssRight, mbRight);
    ASSERT_TRUE(cad.FCreatingShape);
    EXPECT_EQ(cad.FCreatingShape->Points.size(), 3);
    EXPECT_EQ(cad.OperationMode(), omPolyLine) << "only a double click finishes";
    // The pan button is set only now, after the first points. The middle press would otherwise
    // count as a fourth point under the rule tested above.
    cad.PanMouseButton = mbMiddle;
    pressAt(5, 2, ssMiddle, mbMiddle);
    EXPECT_EQ(cad.FCreatingShape->Points.size(), 3) << "the pan button pans";
}

TEST_F(ZokCadCreatePress, AltGivesTheCurvedPolygonASharpCorner)
{
    cad.SetOperationMode(omCurvedPolygon);
    pressAt(2, 2);
    pressAt(4, 2, ssLeft | ssAlt);
    // Casting to a reference throws std::bad_cast when the tool made another class, so the test
    // fails there instead of reading through a null pointer.
    auto &curved = dynamic_cast<TCurvedPolygon &>(*cad.FCreatingShape);
    ASSERT_EQ(curved.Points.size(), 5);
    // Index 0 is left out because it belongs to the first press at x = 2. The four points after it
    // share x = 4, with no handle pulled to the side, and that makes the corner sharp.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(curved.Points.at(i).X, 4) << i;
    EXPECT_FALSE(curved.DPoints.isEmpty()) << "the outline is rebuilt after each press";

    // The double click drops the point under the mouse.
    pressAt(4, 4);
    pressAt(2, 4);
    doubleAt(2, 4);
    // The finished shape is read from cad.Shapes from here on; the reference taken while drawing
    // is not used after the double click.
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.Shapes.at(0)->Points.size(), 6);
}

TEST_F(ZokCadCreatePress, EscapeRoutesAskForTheirWidthInTheLanguageShown)
{
    cad.SetLanguage(lgEnglish);
    cad.SetOperationMode(omEscapeRoute);
    auto *route = dynamic_cast<TEscapeRoute *>(cad.FCreatingShape.get());
    ASSERT_TRUE(route);
    // The width decides which points are too close. The last corner at (6.5, 2) is 0.5 from (6,
    // 2), less than 1.0, so of three clicked points two remain.
    route->FBreite = 1.0;
    pressAt(2, 2);
    pressAt(6, 2);
    pressAt(6.5f, 2); // closer to the corner before it than the route is wide
    doubleAt(6.5f, 2);
    // The double click does not finish the route. It switches to creation mode 1, in which the
    // mouse sets the width, and FLastRefPt keeps the clicked place even though its point was
    // dropped.
    EXPECT_EQ(route->FCreationMode, 1);
    EXPECT_EQ(route->FLastRefPt, MyPoint(6.5f, 2));
    EXPECT_EQ(route->Points.size(), 2) << "the point too near the corner went";
    EXPECT_EQ(cad.DisplayMessage,
        QStringLiteral("Please move the mouse to define the width of the escape route."));
    // This single press fixes the width, adds the route and ends the tool.
    pressAt(6.5f, 3);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.DisplayMessage.isEmpty()) << "the next press clears the hint";

    cad.SetOperationMode(omEscapeRouteCircular);
    // The pointer must be fetched again: the first route is finished, and selecting the circular
    // tool made a new shape.
    route = dynamic_cast<TEscapeRoute *>(cad.FCreatingShape.get());
    // The circular route passes through modes 2 and 3 before it reaches 1, the same width step as
    // in the straight route. The presses land at x = 4, 5 and 3.
    const std::uint8_t steps[] = { 2, 3, 1 };
    for (const std::uint8_t step : steps) {
        pressAt(2.0f + step, 5);
        EXPECT_EQ(route->FCreationMode, step);
    }
    EXPECT_EQ(cad.DisplayMessage,
        QStringLiteral("Please move the mouse to define the width of the escape route. Click to "
                       "finish drawing."));
    // The fourth press ends the width step. The count is 2 because the straight route is still in
    // the document.
    pressAt(3, 6);
    EXPECT_EQ(cad.Shapes.size(), 2);
}

TEST_F(ZokCadCreatePress, ThePictureFrameTakesThePicturesAspectRatio)
{
    // The width of 4 m is kept and the bottom follows as 2 + 4 * H / W: 200 x 100 gives 2 + 2 = 4,
    // and 100 x 200 gives 2 + 8 = 10. Without a usable ratio, a zero in either dimension or a
    // cancelled choice, the bottom stays at the drawn 5.
    struct
    {
        int W, H; // 0, 0: cancelled
        float Bottom; // of the frame from (2, 2) to (6, 5)
    } cases[] = {
        { 200, 100, 4 }, // 4 m wide: 2 m high
        { 100, 200, 10 },
        { 0, 0, 5 },
        // A picture of width 0 has no aspect ratio: the frame stays as drawn.
        { 0, 100, 5 },
        { 100, 0, 5 },
    };
    // PictureFileLoader is static and would outlive this test. The destructor resets it on every
    // way out, including the early return of a failed ASSERT.
    struct LoaderEnd
    {
        ~LoaderEnd() { TZokCad::PictureFileLoader = nullptr; }
    } loaderEnd;
    // Static locals can be used in the lambda without a capture, so it stays a plain function
    // while the loop changes the size from case to case.
    static int w = 0, h = 0;
    TZokCad::PictureFileLoader = [](std::unique_ptr<TGraphic> &AGraphic, const QString &, int) {
        // Both values must be 0 to stand for a cancelled choice. With only one of them 0, the
        // picture is still handed over and the frame code has to cope with its size.
        if (w == 0 && h == 0)
            return false;
        AGraphic = std::make_unique<SizedPicture>(w, h);
        return true;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        // Removes the frame of the previous case; the check for exactly one shape would fail from
        // the second case on.
        cad.Clear();
        w = c.W;
        h = c.H;
        cad.SetOperationMode(omGraphic);
        pressAt(2, 2);
        // The corners run from top left to top right, bottom right and bottom left. Editing them
        // directly takes the place of the mouse move that would stretch the frame to (6, 5). The
        // reference is not used after the next press, which ends the drawing.
        TArrMyPoint &p = cad.FCreatingShape->Points;
        ASSERT_EQ(p.size(), 4);
        p[1].X = 6;
        p[2] = MyPoint(6, 5);
        p[3].Y = 5;
        pressAt(6, 5);
        ASSERT_EQ(cad.Shapes.size(), 1);
        const TArrMyPoint &q = cad.Shapes.at(0)->Points;
        ASSERT_EQ(q.size(), 4);
        EXPECT_EQ(q.at(2).Y, c.Bottom);
        EXPECT_EQ(q.at(3).Y, c.Bottom);
        EXPECT_EQ(q.at(1).X, 6) << "the width stays";
    }
}

TEST_F(ZokCadCreatePress, TheImageFrameTakesTheImagesAspectRatio)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Static for the same reason as the size in the picture test: the chooser lambda has no
    // capture.
    static QString chosen;
    chosen = dir.filePath(QStringLiteral("wide.png"));
    // The ratio of 3 to 1 turns the frame width of 6 m, from x = 2 to 8, into a height of 2 m,
    // which puts the bottom at 2 + 2 = 4 instead of the drawn 5.
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // The chooser returns only a path, so a real file has to exist there. The temporary directory
    // removes it when the test ends.
    ASSERT_TRUE(image.save(chosen));
    struct ChooserEnd
    {
        ~ChooserEnd() { TZokCad::PictureFileChooser = nullptr; }
    } chooserEnd;
    TZokCad::PictureFileChooser = [](const QString &, int) { return chosen; };

    cad.SetOperationMode(omEnhGrapic);
    pressAt(2, 2);
    TArrMyPoint &p = cad.FCreatingShape->Points;
    p[1].X = 8;
    p[2] = MyPoint(8, 5);
    p[3].Y = 5;
    pressAt(8, 5);
    ASSERT_EQ(cad.Shapes.size(), 1);
    const TArrMyPoint &q = cad.Shapes.at(0)->Points;
    ASSERT_EQ(q.size(), 4);
    EXPECT_EQ(q.at(1).X, 8) << "the width stays";
    EXPECT_EQ(q.at(2).Y, 4) << "6 m wide, 2 m high";
    EXPECT_EQ(q.at(3).Y, 4);
}

TEST_F(ZokCadCreatePress, AReferenceWhoseFileIsNotChosenEndsTheTool)
{
    int asked = 0;
    // The callback sets ACancel and leaves the file name alone, as a dismissed file dialog would.
    // The counter shows that two presses lead to one question.
    cad.OnGetXRefFileName = [&](TObject *, QString &, bool &ACancel) {
        ++asked;
        ACancel = true;
    };
    cad.SetOperationMode(omXRef);
    pressAt(2, 2);
    // The first press already lays out the frame with its four corners; the second would fix its
    // size and is the one that ends in the cancelled question.
    ASSERT_EQ(cad.FCreatingShape->Points.size(), 4);
    pressAt(5, 4);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_FALSE(cad.FCreatingShape);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
}

TEST_F(ZokCadCreatePress, TheLeaderRunsThroughTheClickedWaypoints)
{
    TBaseShape *target = cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(2, 2) });
    target->SetSelected(true);
    cad.SetOperationMode(omCreateMarkerLine2);
    cad.CreateOperationShapes(omMoveShape); // as the first move makes them
    pressAt(4, 1);
    pressAt(5, 3);
    // Waypoints are collected in their own list while the tool runs, and the list is emptied when
    // the double click finishes the leader.
    EXPECT_EQ(cad.FCreateMarkerLinePoints.size(), 2);
    pressAt(7, 3);
    doubleAt(7, 3);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.FCreateMarkerLinePoints.isEmpty());
    const TBaseShape *leader = nullptr;
    // The target is a rectangle, so the only polyline in the document is the leader. It is
    // searched by type because its place in Shapes is not fixed here.
    for (const TBaseShape *shape : std::as_const(cad.Shapes))
        if (cad.GetShapeType(shape) == soPolyLine)
            leader = shape;
    ASSERT_TRUE(leader);
    // From the rectangle's middle and edge through the waypoints to the point.
    ASSERT_GE(leader->Points.size(), 5);
    // Reduces a point to X and Y, so that the comparison ignores anything else a TMyPoint carries.
    const auto xy = [](const TMyPoint &p) { return QPointF(p.X, p.Y); };
    // Indices 0 and 1 hold the rectangle's middle and edge, so the waypoints start at 2. The end
    // is read with last(), since the size is only checked as a minimum.
    EXPECT_EQ(xy(leader->Points.at(2)), QPointF(4, 1));
    EXPECT_EQ(xy(leader->Points.at(3)), QPointF(5, 3));
    EXPECT_EQ(xy(leader->Points.last()), QPointF(7, 3));
}

TEST_F(ZokCadToolPress, ThePressArmsTheDragOrStaysInTheTool)
{
    struct
    {
        TOperationMode Mode, After;
    } cases[] = {
        { omZoomInRect, omZoomInRectHandle },
        { omPreScale, omScale },
        { omPreRotate, omRotate },
        { omSwitchDynamicGroupMode, omSwitchDynamicGroupMode },
        { omImportDXFInRect, omImportDXFInRect },
        // The area search without its outline finds nothing here and ends.
        { omFindShapes2, omSelecting },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        cad.SetOperationMode(c.Mode);
        // Read after the mode is set and before the press, so that only the effect of the press is
        // measured.
        const bool group = cad.UseDynamicGroup;
        pressAt(3, 3);
        EXPECT_EQ(cad.OperationMode(), c.After);
        // The comparison works as an exclusive or: in omSwitchDynamicGroupMode the flag must be
        // the opposite of group, in the other modes equal to it.
        EXPECT_EQ(cad.UseDynamicGroup, group != (c.Mode == omSwitchDynamicGroupMode));
        EXPECT_EQ(cad.ImportRangeINProcess, c.Mode == omImportDXFInRect);
        // The import press leaves this flag on. The next case expects it to be off, so it is
        // cleared by hand.
        cad.ImportRangeINProcess = false;
    }
}

TEST_F(ZokCadToolPress, MeasuringCollectsPointsUntilItEnds)
{
    cad.SetOperationMode(omMeasureLine);
    pressAt(1, 1);
    pressAt(3, 1);
    pressAt(3, 4);
    EXPECT_EQ(cad.SelectPoints.size(), 3);
    EXPECT_EQ(cad.OperationMode(), omMeasureLine);
    pressAt(3, 4, ssLeft | ssDouble);
    EXPECT_EQ(cad.OperationMode(), omSelecting);

    // The angle takes two points; the third press ends it without a third.
    cad.SetOperationMode(omMeasureAngle);
    pressAt(1, 1);
    pressAt(3, 1);
    EXPECT_EQ(cad.OperationMode(), omMeasureAngle);
    pressAt(3, 4);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    // The collected points can still be read after the tool has ended. The last one is (3, 1),
    // which proves that the press at (3, 4) was not stored.
    EXPECT_EQ(cad.SelectPoints.size(), 2);
    EXPECT_EQ(cad.SelectPoints.at(1).X, 3);
    EXPECT_EQ(cad.SelectPoints.at(1).Y, 1);

    cad.SetOperationMode(omMeasureAngle);
    pressAt(1, 1);
    pressAt(1, 1, ssLeft | ssDouble);
    EXPECT_EQ(cad.OperationMode(), omSelecting) << "a double click ends it as well";
}

TEST_F(ZokCadToolPress, TheLassosDoubleClickSelectsWhatLiesInside)
{
    TBaseShape *inside = rect(2, 2, 1, 1);
    TBaseShape *outside = rect(7, 2, 1, 1);
    // Selected beforehand although it lies outside the lasso: without Shift the new selection
    // would replace it, so it shows whether Shift is respected.
    outside->SetSelected(true);
    cad.SetOperationMode(omSelectingPOLY);
    pressAt(1, 1);
    pressAt(5, 1);
    pressAt(5, 5);
    EXPECT_EQ(cad.SelectPoints.size(), 3);
    // Shift keeps the selection.
    pressAt(1, 5, ssLeft | ssShift);
    // The lasso (1, 1), (5, 1), (5, 5), (1, 5) encloses the rectangle from (2, 2) to (3, 3) and
    // leaves out the one that starts at x = 7.
    pressAt(1, 5, ssLeft | ssShift | ssDouble);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.SelectPoints.isEmpty());
    EXPECT_TRUE(inside->Selected());
    EXPECT_TRUE(outside->Selected());
}

TEST_F(ZokCadToolPress, MultiCopiesAreInsertedAtTheSecondPress)
{
    rect(2, 2, 1, 1)->SetSelected(true);
    QStringList hints;
    cad.OnSetHintMessage = [&](TObject *, const QString &AHint) { hints << AHint; };
    cad.SetOperationMode(omMultiCopyLinear);
    // Set after SetOperationMode, so that starting the tool cannot overwrite the count.
    cad.MultiCopyInfo.Count = 3;
    pressAt(2, 2);
    EXPECT_EQ(cad.MultiCopyInfo.Activ, 2);
    EXPECT_EQ(cad.OperationMode(), omMultiCopyLinear);
    moveTo(4, 2); // the copies follow
    ASSERT_FALSE(cad.OperationShapes.isEmpty());
    // The number of copies is taken from the preview and not assumed from Count. It must be read
    // before the second press, which empties OperationShapes.
    const int copies = int(cad.OperationShapes.size());
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0) << "the preview records nothing";
    pressAt(4, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.MultiCopyInfo.Activ, 0);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    EXPECT_EQ(cad.Shapes.size(), 1 + copies);
    // However many copies are inserted, a single undo takes them back.
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    ASSERT_FALSE(hints.isEmpty());
    EXPECT_TRUE(hints.last().isEmpty()) << "the hint is cleared";
}

TEST_F(ZokCadToolPress, ClonesAreInsertedWhereTheyAreShown)
{
    TBaseShape *source = rect(2, 2, 1, 1);
    source->SetSelected(true);
    cad.SetOperationMode(omCloneObject);
    moveTo(5, 2); // the copies are made and moved
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    // Copied by value before the press, because the press empties OperationShapes.
    const TMyPoint shown = cad.OperationShapes.at(0)->Points.at(0);
    pressAt(5, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    ASSERT_EQ(cad.Shapes.size(), 2);
    EXPECT_EQ(cad.Shapes.at(1)->Points.at(0).X, shown.X);
    // The clone needs a GUID of its own: GetShapeByGUID could not tell it from its source
    // otherwise.
    EXPECT_NE(cad.Shapes.at(1)->FGUID, source->FGUID);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
}

TEST_F(ZokCadToolPress, ThePanningToolPansUntilADoubleClick)
{
    cad.SetOperationMode(omPanningExtern);
    pressAt(4, 4);
    EXPECT_EQ(cad.PanningMode(), pmIntern);
    // The start point is kept in pixels, not in plan units, so it is compared with the converted
    // press position.
    EXPECT_EQ(cad.PanningStartPt.X, float(px(4, 4).x()));
    releaseAt(4, 4);
    EXPECT_EQ(cad.OperationMode(), omSelecting) << "the release ends the tool";

    cad.SetOperationMode(omPanningExtern);
    // No release follows here, so it is the double click itself that ends the tool.
    pressAt(4, 4, ssLeft | ssDouble);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

TEST_F(ZokCadToolPress, LeaderLinesRunFromTheShapesToThePress)
{
    rect(2, 2, 1, 1)->SetSelected(true);
    cad.SetOperationMode(omCreateMarkerLine);
    cad.CreateOperationShapes(omMoveShape); // as the first move makes them
    // Unlike omCreateMarkerLine2, this tool takes no waypoints: one press sets the end point and
    // finishes.
    pressAt(6, 5);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    const TBaseShape *leader = nullptr;
    for (const TBaseShape *shape : std::as_const(cad.Shapes))
        if (cad.GetShapeType(shape) == soPolyLine)
            leader = shape;
    ASSERT_TRUE(leader);
    EXPECT_EQ(leader->Points.last().X, 6);
    EXPECT_EQ(leader->Points.last().Y, 5);
}

TEST_F(ZokCadToolPress, APastedWallObjectWaitsForAWall)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(2, 2), MyPoint(8, 2) });
    cad.SetOperationMode(omDoor); // makes a door to place
    // A copy of the door is made while omDoor is still active, because the paste mode set below
    // replaces the tool that FNextWallObject was made for.
    std::unique_ptr<TBaseShape> door(cad.NewShape(cad.GetShapeType(cad.FNextWallObject)));
    door->Assign(cad.FNextWallObject);
    cad.SetObjectOnWallToInsert(door.get(), MyPoint(0, 0));
    cad.SetOperationMode(omPasteShapesFromClipboardWallObject);
    // Selected on purpose, so that the deselection after the insert can be seen.
    set->Walls.at(0)->SetSelected(true);

    // The world position is set by hand, since no mouse move goes before the press. The point (4,
    // 5) is 3 m off the wall at y = 2, so the tool goes on waiting.
    cad.wrldPt = MyPoint(4, 5);
    pressAt(4, 5);
    releaseAt(4, 5);
    EXPECT_EQ(cad.OperationMode(), omPasteShapesFromClipboardWallObject);
    EXPECT_TRUE(set->Walls.at(0)->ShapesOnWall.isEmpty());

    cad.wrldPt = MyPoint(4, 2);
    pressAt(4, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    ASSERT_EQ(set->Walls.at(0)->ShapesOnWall.size(), 1);
    EXPECT_FALSE(set->Walls.at(0)->Selected()) << "the wall is deselected";
    EXPECT_FALSE(cad.FCreatingShape);
}

TEST_F(ZokCadToolPress, WallToolsFindTheirSetsAgainByGUID)
{
    // A closed set cut open: the piece of 4 m along its first wall goes, as one step, and
    // the set is looked up again by its GUID before it is selected.
    TWallSet *set = AddWallSet(
        cad, { MyPoint(2, 2), MyPoint(8, 2), MyPoint(8, 6), MyPoint(2, 6), MyPoint(2, 2) });
    ASSERT_TRUE(set->IsClosed());
    // Kept as a copy because the cut may replace the set; the old pointer is not used after the
    // presses.
    const QString guid = set->FGUID;
    cad.SetOperationMode(omCutWall);
    cad.CutWSGUID = guid;
    cad.CurWallGUID = set->Walls.at(0)->FGUID;
    // Distances run along the wall from its start at (2, 2), so x = 3 is 1 and x = 7 is 5. The two
    // cut points and the closing press remove 5 - 1 = 4 m.
    cad.CurWallDist = 1;
    pressAt(3, 2);
    cad.CurWallDist = 5;
    pressAt(7, 2);
    pressAt(7, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    // Summed over the wall sets in the document, so the result does not depend on how the cut
    // divides them: 6 + 4 + 6 + 4 = 20 m less 4 m leaves 16.
    double length = 0;
    for (const TBaseShape *shape : std::as_const(cad.Shapes))
        if (const auto *s = dynamic_cast<const TWallSet *>(shape))
            for (const TWall *w : s->Walls)
                length += w->Length();
    EXPECT_NEAR(length, 16, 1e-4);
    ASSERT_TRUE(cad.GetShapeByGUID(guid));
    EXPECT_TRUE(cad.GetShapeByGUID(guid)->Selected());
    cad.Clear();

    // A cut begun on one set does not end on another.
    TWallSet *a = AddWallSet(cad, { MyPoint(2, 2), MyPoint(8, 2) });
    AddWallSet(cad, { MyPoint(2, 6), MyPoint(8, 6) });
    const int shapes = int(cad.Shapes.size());
    cad.SetOperationMode(omCutWall);
    cad.CurWallClockWise = false;
    cad.CutWSGUID = a->FGUID;
    cad.CurWallGUID = a->Walls.at(0)->FGUID;
    cad.CurWallDist = 1;
    pressAt(3, 2);
    cad.CurWallDist = 3;
    pressAt(5, 2);
    pressAt(5, 6); // the wall set under the press is the other one
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.Shapes.size(), shapes);
    // The count of shapes alone would miss a cut within the first set, so its single wall is
    // checked too.
    EXPECT_EQ(a->Walls.size(), 1);

    // The corner tools' working set named a set that is gone.
    cad.SetOperationMode(omExtrudeEdge);
    cad.ExtrWallSetGUID = a->FGUID;
    pressAt(8, 2);
    ASSERT_EQ(cad.ExtrudeEdgeMode, 1);
    // The working shape becomes a copy of the set before the set is deleted, so it still refers to
    // a set the document no longer has. From the deletion on, the pointer a must not be used.
    cad.FCreatingShape->Assign(a);
    cad.DeleteShape(a->FGUID);
    // Counted after the deletion, which may record a step of its own; the press that follows must
    // add none.
    const int steps = cad.UndoRedoStack().UndoCount();
    pressAt(7, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps);
}

} // namespace
