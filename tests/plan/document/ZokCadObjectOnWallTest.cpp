// Doors and windows dragged along their walls: the slide from the press point (clamped to the
// wall, the side by the mouse), the start and end marks against the neighbours, and the
// preview's distance lines at exact pixels.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/support/TestSupport.h"

#include "plan/shapes/Door.h"
#include "plan/shapes/Window.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QTransform>

#include <algorithm>
#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct WallObjects : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TWallSet *set = nullptr;
    TBaseShape *door = nullptr;
    TBaseShape *window = nullptr;

    // A room corner: a 4 m wall along y = 0 and one down to (4, 3), the room below the first.
    // A 1 m door at 1 m and a 1 m window at 2.5 m on the first wall.
    void SetUp() override
    {
        cad.SetRatio(100);
        set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3) });
        door = place(soDoor, 1, 1);
        window = place(soWindow, 2.5, 1);
        cad.DoPreCalc_VisibilityAndModifiableCheck();
    }
    TBaseShape *place(TShapeObject AKind, double ADist, double ALength)
    {
        std::unique_ptr<TBaseShape> model(cad.NewShape(AKind));
        model->AddPoint(MyPoint(0, 0));
        model->AddPoint(MyPoint(float(ALength), 0));
        model->FDistToPivot = ADist;
        model->FLaenge = ALength;
        set->Walls[0]->AddShapeOnWall(model.get());
        for (TBaseShape *s : set->Walls[0]->ShapesOnWall)
            if (cad.GetShapeType(s) == AKind)
                return s;
        return nullptr;
    }
    void copiesOf(TBaseShape *AObject, TOperationMode AMode)
    {
        for (TBaseShape *s : set->Walls[0]->ShapesOnWall)
            s->SetSelected(s == AObject);
        cad.SetOperationMode(AMode);
        cad.ClearOperationShapes();
        cad.CreateOperationShapes(AMode);
    }
    TBaseShape &copy() { return *cad.OperationShapes.first(); }
    // Zoomed in, the set moved so that its dimensions lie in the picture: the wall's start in
    // pixels.
    TMyPoint viewOnTheWall()
    {
        cad.SetZoom(2.5f);
        cad.MoveShape(set, 0.5, 2);
        return cad.DrawPointFromLogical(MyPoint(0.5, 2));
    }
    static void whiten(platform::canvas::TCanvas &ACanvas)
    {
        ACanvas.Brush().Color = platform::canvas::clWhite;
        ACanvas.FillRect(platform::canvas::TRect {
            0, 0, ACanvas.ImageSize().width(), ACanvas.ImageSize().height() });
    }
};

// A 1 m door on the 4 m wall: the start stays within 0 .. 3 m, and moving back past the press
// point reduces the distance, measured from the source's distance.
TEST_F(WallObjects, SlideIsClampedToTheWall)
{
    const struct
    {
        float Press, Mouse;
        double Dist;
    } rows[] = { { 1.5f, 2.5f, 2 }, { 1.5f, 6, 3 }, { 1.5f, -3, 0 }, { 1.5f, 1, 0.5 },
        { 1.5f, 1.5f, 1 } };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.Press << " -> " << row.Mouse);
        copiesOf(door, omMoveObjectOnWall);
        // Two mouse moves: the second is computed from the source again.
        for (const float mouse : { 3.7f, row.Mouse }) {
            cad.wrldPt = MyPoint(mouse, 0.5f);
            cad.MoveObjectOnWall(cad.GetCanvas(), MyPoint(mouse, 0.5f), row.Press, 0.5,
                cad.OperationShapes, cad.Shapes);
        }
        EXPECT_NEAR(copy().FDistToPivot, row.Dist, 1e-5);
        EXPECT_DOUBLE_EQ(door->FDistToPivot, 1) << "the source stays";
    }
    EXPECT_EQ(cad.FTempDrawObject, nullptr);
}

// The mouse crossing the wall from the room to the outside flips the side flag; the distance
// stays.
TEST_F(WallObjects, SideFollowsTheMouseAcrossTheWall)
{
    copiesOf(door, omMoveObjectOnWall);
    for (const float y : { 0.5f, -0.5f, 0.3f }) {
        cad.wrldPt = MyPoint(2, y);
        cad.MoveObjectOnWall(
            cad.GetCanvas(), MyPoint(2, 0), 1.5, 0, cad.OperationShapes, cad.Shapes);
        EXPECT_EQ(copy().FTemp, y < 0 ? 1 : 0) << y;
        EXPECT_NEAR(copy().FDistToPivot, 1.5, 1e-5);
    }
}

// Locked wall sets and copies that do not belong on walls are left alone.
TEST_F(WallObjects, LockedSetsAndLooseCopiesStay)
{
    copiesOf(door, omMoveObjectOnWall);
    set->FLocked = true;
    cad.MoveObjectOnWall(cad.GetCanvas(), MyPoint(3, 0), 1, 0, cad.OperationShapes, cad.Shapes);
    cad.ResizeObjectOnWall(cad.GetCanvas(), MyPoint(3, 0), 1, 0, cad.OperationShapes, cad.Shapes, 5);
    EXPECT_DOUBLE_EQ(copy().FDistToPivot, 1);
    EXPECT_DOUBLE_EQ(copy().FLaenge, 1);
    set->FLocked = false;
    copy().FSnapToWall = false;
    cad.MoveObjectOnWall(cad.GetCanvas(), MyPoint(3, 0), 1, 0, cad.OperationShapes, cad.Shapes);
    EXPECT_DOUBLE_EQ(copy().FDistToPivot, 1);
}

// The marks against the wall's ends and the neighbours, 0.1 m apart and at least 0.1 m wide.
TEST_F(WallObjects, ResizeByTheStartAndEndMarks)
{
    const struct
    {
        const char *Name;
        bool Window;
        int Mark;
        float Offset;
        double Dist, Length;
    } rows[] = {
        { "end up to the window", false, 5, 1, 1, 1.4 },
        { "end a little", false, 5, 0.3f, 1, 1.3 },
        { "end before the start", false, 5, -2, 1, 0.1 },
        { "start past the end", false, 4, 3, 1.9, 0.1 },
        { "start to the left", false, 4, -0.5f, 0.5, 1.5 },
        { "start beyond the wall's start", false, 4, -3, 0, 2 },
        { "window start up to the door", true, 4, -2, 2.1, 1.4 },
        { "window end to the wall's end", true, 5, 3, 2.5, 1.5 },
        { "another mark", false, 3, 1, 1, 1 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        copiesOf(row.Window ? window : door, omScaleObjectOnWall);
        platform::canvas::TRecordingCanvas canvas(64, 64);
        cad.ResizeObjectOnWall(canvas, MyPoint(1 + row.Offset, 0.2f), 1, 0.2, cad.OperationShapes,
            cad.Shapes, row.Mark);
        EXPECT_NEAR(copy().FDistToPivot, row.Dist, 1e-5);
        EXPECT_NEAR(copy().FLaenge, row.Length, 1e-5);
    }
}

// The preview of a slide at 96 DPI: the dimension lines from the wall's start to the door and
// from the door to the wall's end above the wall, the wall's length below it, each exactly
// where the offsets put it, labelled in the plan's decimals.
TEST_F(WallObjects, SlidePreviewDimensionsAtExactPixels)
{
    const TMyPoint A = viewOnTheWall(), B = cad.DrawPointFromLogical(MyPoint(4.5, 2));
    const double perMetre = (B.X - A.X) / 4.0;
    const int t = int(cad.GetPixelFromMeter(set->FDickeToUse));
    ASSERT_GT(t, 10);
    copiesOf(door, omMoveObjectOnWall);
    platform::canvas::TRecordingCanvas canvas(int(B.X) + 60, int(A.Y) + 200);
    whiten(canvas);
    // The plan beneath, as the view shows it while the door is dragged.
    cad.DrawDocument(canvas, false);
    const QImage plain = canvas.Picture().copy();
    canvas.ClearCalls();
    cad.wrldPt = MyPoint(2, 3);
    cad.MoveObjectOnWall(canvas, MyPoint(2, 3), 1.5, 3, cad.OperationShapes, cad.Shapes);
    ASSERT_NEAR(copy().FDistToPivot, 1.5, 1e-5);

    const QImage &pic = canvas.Picture();
    const QRgb ink = qRgb(0x4D, 0x58, 0x66);
    const int xA = int(std::lround(A.X)), xB = int(std::lround(B.X));
    const int xP = int(std::lround(A.X + 1.5 * perMetre)), xQ = int(std::lround(A.X + 2.5 * perMetre));
    const int yAbove = int(std::lround(A.Y - (std::trunc(1.25 * cad.GetPixelFromMeter(0.365)) + 10)));
    const int yBelow = int(std::lround(A.Y + (std::trunc(0.75 * cad.GetPixelFromMeter(0.365)) + 10)));
    const auto rowInk = [&](int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            n += pic.pixel(x, y) == ink;
        return n;
    };
    // The dimension lines run between the arrowheads; away from the labels every pixel is ink.
    EXPECT_EQ(rowInk(yAbove, xA + 16, xA + 20), 5) << "A to P, above the wall";
    EXPECT_EQ(rowInk(yAbove, xQ + 16, xQ + 20), 5) << "Q to B";
    EXPECT_EQ(rowInk(yAbove, xP + 3, xQ - 3), 0) << "no dimension over the door";
    EXPECT_EQ(rowInk(yBelow, xA + 16, xA + 20), 5) << "A to B, below the wall";
    EXPECT_EQ(rowInk(yBelow - 1, xA + 16, xA + 20) + rowInk(yBelow + 1, xA + 16, xA + 20), 0)
        << "one pixel wide";
    // The extension lines at the wall's ends reach 20 pixels beyond the offset.
    EXPECT_EQ(pic.pixel(xB, yBelow + 9), ink);

    QStringList labels;
    for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut")))
        labels << call.Text;
    EXPECT_TRUE(labels.contains(QStringLiteral("1,5 m"))) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("4 m")));
    // Each glyph of each label has ink within a pixel of its box, and the text's ink beside
    // the labels (anything but the lines' colour) lies within a pixel of a glyph box.
    const QFontMetrics metrics(canvas.ToQFont());
    QList<QRect> boxes;
    for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut"))) {
        QTransform turn;
        turn.translate(call.Args[0], call.Args[1]);
        turn.rotate(-call.Escapement / 10.0);
        for (int i = 0; i < call.Text.size(); ++i) {
            if (call.Text.at(i).isSpace())
                continue;
            const QRect box = turn.mapRect(metrics.boundingRect(call.Text.at(i))
                    .translated(metrics.horizontalAdvance(call.Text.left(i)), metrics.ascent()))
                                  .adjusted(-1, -1, 1, 1);
            boxes << box;
            int n = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    n += pic.valid(x, y) && pic.pixel(x, y) != plain.pixel(x, y);
            EXPECT_GT(n, 0) << "glyph " << i << " of " << call.Text.toStdString();
        }
        const QRect around = turn.mapRect(QRect(0, 0, canvas.TextWidth(call.Text), metrics.height()))
                                 .adjusted(-3, -3, 3, 3);
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                if (!pic.valid(x, y) || pic.pixel(x, y) == plain.pixel(x, y) || pic.pixel(x, y) == ink)
                    continue;
                const bool inGlyph = std::any_of(boxes.cbegin(), boxes.cend(),
                    [&](const QRect &b) { return b.contains(x, y); });
                EXPECT_TRUE(inGlyph) << "stray text ink at " << x << "," << y;
            }
    }
    EXPECT_GE(boxes.size(), 9);

    // The preview door stands on the wall between P and Q; elsewhere along the wall the
    // preview leaves the plan as it was.
    const auto changed = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += pic.pixel(x, y) != plain.pixel(x, y);
        return n;
    };
    const int yA = int(std::lround(A.Y));
    EXPECT_GT(changed(xP + 2, xQ - 2, yA - t, yA + 2 * t), 0);
    EXPECT_EQ(changed(xA + 3, xP - 6, yA - 10, yA + 10), 0);
    EXPECT_EQ(changed(xQ + 6, xB - 3, yA - 10, yA + 10), 0);
    EXPECT_TRUE(pic.save(
        QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath("door-slid-along-wall.png")));
}

// The resize preview: red pen, one dimension of the new opening above the wall.
TEST_F(WallObjects, ResizePreviewDimension)
{
    const TMyPoint A = viewOnTheWall(), B = cad.DrawPointFromLogical(MyPoint(4.5, 2));
    const double perMetre = (B.X - A.X) / 4.0;
    copiesOf(door, omScaleObjectOnWall);
    platform::canvas::TRecordingCanvas canvas(int(B.X) + 60, int(A.Y) + 200);
    whiten(canvas);
    canvas.ClearCalls();
    cad.ResizeObjectOnWall(canvas, MyPoint(1.25f, 2), 1, 2, cad.OperationShapes, cad.Shapes, 5);
    ASSERT_NEAR(copy().FLaenge, 1.25, 1e-5);
    const QImage &pic = canvas.Picture();
    const QRgb ink = qRgb(0x4D, 0x58, 0x66);
    const int y = int(std::lround(A.Y - (std::trunc(1.25 * cad.GetPixelFromMeter(0.365)) + 10)));
    const int x0 = int(std::lround(A.X + perMetre)), x1 = int(std::lround(A.X + 2.25 * perMetre));
    int n = 0;
    for (int x = x0 + 16; x <= x0 + 20; ++x)
        n += pic.pixel(x, y) == ink;
    EXPECT_EQ(n, 5);
    EXPECT_EQ(pic.pixel(x1 + 4, y), qRgb(255, 255, 255)) << "ends at the door's new end";
    QStringList labels;
    for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut")))
        labels << call.Text;
    EXPECT_EQ(labels, QStringList { QStringLiteral("1,25 m") });
}

} // namespace
