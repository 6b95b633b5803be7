// The mouse moving in the wall tools of the plan view, offscreen at 96 DPI: where the chain
// being drawn attaches, where a wall started at a face would stand, and what the split,
// point insertion, cut, corner and door tools show before their press, with the state that
// press reads. The lengths are checked as the calls of a recording canvas and as ink on it.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Tubular.h"
#include "platform/canvas/RecordingCanvas.h"

#include <QFontMetrics>
#include <QTransform>

#include <algorithm>

using namespace plan;
using namespace plantest;

namespace {

using platform::canvas::TRecordingCanvas;

const QRgb blue = qRgb(0, 0, 255);
const QRgb dimensionInk = qRgb(0x4D, 0x58, 0x66);
// A plan point from a mouse pixel: within half a pixel (0.013 m at 1:100) and the grid.
constexpr double mouseTolerance = 0.02;

struct WallMouse : PlanViewMouse
{
    void SetUp() override
    {
        PlanViewMouse::SetUp();
        cad.UseObjectSnap = false;
    }
    // The plan painted again, so that the moves restore it with the shapes added.
    void repaintPlan()
    {
        cad.Repaint();
        ASSERT_TRUE(cad.FPainted);
    }
    void hover(float x, float y, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        moveHeld(px(x, y), Qt::NoButton, AMods);
    }
    TWallSet &creating() { return dynamic_cast<TWallSet &>(*cad.FCreatingShape); }
    QRgb at(QPoint p) const { return cad.ControlSurface().pixel(p); }
    QRgb at(int x, int y) const { return cad.ControlSurface().pixel(x, y); }
    // The branch of the current mode once more on a recording canvas at the point, as the
    // move that just ran drew it on the workspace.
    void recordMove(TRecordingCanvas &ACanvas, float x, float y, TShiftState AShift = 0)
    {
        cad.wrldPt = MyPoint(x, y);
        cad.FSnapPt = MyPoint(x, y);
        cad.WallToolMove(ACanvas, AShift, false);
    }
};

QStringList labels(const TRecordingCanvas &ACanvas)
{
    QStringList l;
    for (const auto &call : ACanvas.CallsNamed(QStringLiteral("TextOut")))
        l << call.Text;
    return l;
}

// Each glyph of each label has ink within a pixel of its box, and every pixel of text ink
// near a label (anything but the dimension lines' colour) lies within a pixel of a glyph box.
void expectGlyphInk(const TRecordingCanvas &ACanvas, const QImage &APlain)
{
    const QImage &pic = ACanvas.Picture();
    QList<QRect> boxes;
    for (const auto &call : ACanvas.CallsNamed(QStringLiteral("TextOut"))) {
        const QFontMetrics metrics(ACanvas.ToQFont());
        QTransform turn;
        turn.translate(call.Args[0], call.Args[1]);
        turn.rotate(-call.Escapement / 10.0);
        QList<QRect> own;
        for (int i = 0; i < call.Text.size(); ++i) {
            if (call.Text.at(i).isSpace())
                continue;
            const QRect box = turn.mapRect(metrics.boundingRect(call.Text.at(i))
                                               .translated(metrics.horizontalAdvance(call.Text.left(i)),
                                                   metrics.ascent()))
                                  .adjusted(-1, -1, 1, 1);
            own << box;
            int n = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    n += pic.valid(x, y) && pic.pixel(x, y) != APlain.pixel(x, y);
            EXPECT_GT(n, 0) << "glyph " << i << " of " << call.Text.toStdString();
        }
        boxes << own;
    }
    for (const auto &call : ACanvas.CallsNamed(QStringLiteral("TextOut"))) {
        const QFontMetrics metrics(ACanvas.ToQFont());
        QTransform turn;
        turn.translate(call.Args[0], call.Args[1]);
        turn.rotate(-call.Escapement / 10.0);
        const QRect around
            = turn.mapRect(QRect(0, 0, metrics.horizontalAdvance(call.Text), metrics.height()));
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                if (!pic.valid(x, y) || pic.pixel(x, y) == APlain.pixel(x, y)
                    || pic.pixel(x, y) == dimensionInk)
                    continue;
                const bool inGlyph = std::any_of(boxes.cbegin(), boxes.cend(),
                    [&](const QRect &b) { return b.contains(x, y); });
                EXPECT_TRUE(inGlyph) << "stray text ink at " << x << "," << y << " near "
                                     << call.Text.toStdString();
            }
    }
}

// ---- The chain before and while it is drawn ----

TEST_F(WallMouse, HoverAtAnOpenEndOfAnotherSetTakesThatEnd)
{
    TWallSet *open = AddWallSet(cad, { MyPoint(2, 2), MyPoint(6, 2), MyPoint(6, 5) });
    open->FWallInputMode = TMakeParLinesInputMode::imUpperLine;
    AddWallSet(cad, { MyPoint(9, 2), MyPoint(12, 2), MyPoint(12, 5), MyPoint(9, 2) });
    repaintPlan();
    cad.SetOperationMode(omWall);
    struct
    {
        const char *Name;
        TMyPoint Mouse;
        bool Attached;
        TMyPoint End;
        bool Start;
    } rows[] = {
        { "near the last end", MyPoint(6.2f, 5.15f), true, MyPoint(6, 5), false },
        { "near the first start", MyPoint(1.8f, 1.9f), true, MyPoint(2, 2), true },
        // 20 pixels are about 0.53 m at this zoom.
        { "too far", MyPoint(6.7f, 5.5f), false, MyPoint(6.7f, 5.5f), false },
        { "a closed set has no open end", MyPoint(9.1f, 2.1f), false, MyPoint(9.1f, 2.1f), false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        hover(row.Mouse.X, row.Mouse.Y);
        EXPECT_EQ(cad.AttachWallSetGUID, row.Attached ? open->FGUID : QString());
        EXPECT_NEAR(cad.FSnapPt.X, row.End.X, mouseTolerance);
        EXPECT_NEAR(cad.FSnapPt.Y, row.End.Y, mouseTolerance);
        if (!row.Attached) {
            EXPECT_EQ(cad.FWallEdgeHotPt.X, -1);
            continue;
        }
        EXPECT_EQ(cad.AttachWallSetBefore, row.Start);
        EXPECT_EQ(cad.FWallEdgeHotPt.X, row.End.X);
        EXPECT_EQ(cad.AttachWallSetPT.Y, row.End.Y);
        EXPECT_EQ(creating().FWallInputMode, TMakeParLinesInputMode::imUpperLine);
        // The plus marker: the snap circle of radius 20 and the plus at its upper right.
        const QPoint e = px(row.End.X, row.End.Y);
        EXPECT_EQ(at(e.x() + 20, e.y() - 20 - 4), blue);
        EXPECT_EQ(at(e.x() + 20 + 4, e.y() - 20), blue);
        EXPECT_EQ(at(e.x(), e.y() + 20), blue);
    }
}

// The first wall of a chain continues the set at whose end it started, exactly.
TEST_F(WallMouse, FirstWallStartsExactlyAtTheAttachedEnd)
{
    TWallSet *open = AddWallSet(cad, { MyPoint(2, 2), MyPoint(6, 2) });
    repaintPlan();
    cad.SetOperationMode(omWall);
    hover(6.15f, 2.1f);
    ASSERT_EQ(cad.AttachWallSetGUID, open->FGUID);
    // The press of the tool: the chain's first corner at the press point, which the move
    // puts onto the set's end.
    creating().AddNewPoint(MyPoint(6.15f, 2.1f));
    hover(8, 4);
    ASSERT_EQ(creating().Walls.size(), 1);
    const TWall &w = *creating().Walls[0];
    EXPECT_EQ(w.Points[0].X, 6.0f);
    EXPECT_EQ(w.Points[0].Y, 2.0f);
    EXPECT_NEAR(w.Points[1].X, 8, mouseTolerance);
    EXPECT_NEAR(w.Points[1].Y, 4, mouseTolerance);
}

// Direction snapping in 45-degree steps from the previous wall, unless Ctrl or Shift.
TEST_F(WallMouse, CtrlAndShiftTurnTheDirectionSnappingOff)
{
    cad.EnhancedWallCreationMode = true;
    struct
    {
        const char *Name;
        Qt::KeyboardModifiers Mods;
        bool Snapped;
    } rows[] = {
        { "no key", Qt::NoModifier, true },
        { "Ctrl", Qt::ControlModifier, false },
        { "Shift", Qt::ShiftModifier, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        cad.SetOperationMode(omWall);
        creating().AddNewPoint(MyPoint(1, 1));
        creating().AddNewPoint(MyPoint(5, 1));
        creating().AddNewPoint(MyPoint(5, 1));
        // Ctrl alone would also hold the point to an axis through the last press.
        cad.LastClickedPoint = MyPoint(0, 0);
        hover(7, 1.6f, row.Mods);
        const TMyPoint end = creating().Walls.last()->Points[1];
        const double r = std::hypot(2.0, 0.6);
        if (row.Snapped) {
            EXPECT_NEAR(end.X, 5 + r, mouseTolerance);
            EXPECT_NEAR(end.Y, 1, 1e-4);
        } else {
            EXPECT_NEAR(end.X, 7, mouseTolerance);
            EXPECT_NEAR(end.Y, 1.6, mouseTolerance);
        }
    }
}

// The end of the chain joins another set's open end only for plans of exactly 2018.
TEST_F(WallMouse, EndAttachesToAnotherSetOnlyAtVersion2018)
{
    TWallSet *other = AddWallSet(cad, { MyPoint(8, 2), MyPoint(8, 6) });
    repaintPlan();
    for (const int version : { 2017, 2018, 2019 }) {
        SCOPED_TRACE(version);
        cad.Version = version;
        cad.SetOperationMode(omWall);
        creating().AddNewPoint(MyPoint(2, 2));
        creating().AddNewPoint(MyPoint(2, 2));
        hover(7.85f, 2.1f);
        const TMyPoint end = creating().Walls.last()->Points[1];
        if (version == 2018) {
            EXPECT_EQ(creating().FMergeToWallSet, other);
            EXPECT_EQ(end.X, 8.0f);
            EXPECT_EQ(end.Y, 2.0f);
        } else {
            EXPECT_EQ(creating().FMergeToWallSet, nullptr);
            EXPECT_NEAR(end.X, 7.85, mouseTolerance);
        }
        // Away from the end again, the chain is no longer merged.
        hover(5, 4);
        EXPECT_EQ(creating().FMergeToWallSet, nullptr);
    }
}

// ---- The wall-face start ----

struct WallFaceStart : WallMouse
{
    TWallSet *set = nullptr;
    void SetUp() override
    {
        WallMouse::SetUp();
        // A closed room: its corners are no open set ends that the chain would take first.
        set = AddWallSet(cad,
            { MyPoint(2, 4), MyPoint(10, 4), MyPoint(10, 8), MyPoint(2, 8), MyPoint(2, 4) });
        repaintPlan();
        cad.EnhancedWallCreationMode = true;
        cad.DefaultWallOptions.UseOptions = true;
        cad.DefaultWallOptions.Width = 0.24;
        cad.SetOperationMode(omWall);
    }
};

TEST_F(WallFaceStart, FacePreviewShowsTheNewWallSquareToTheFace)
{
    ASSERT_NEAR(cad.GetDefaultWallThickness(), 0.24, 1e-9);
    hover(5, 4.06f);
    EXPECT_EQ(cad.OrthoWallSetGUID, set->FGUID);
    // The foot on the face below the centre line, under the mouse.
    EXPECT_NEAR(cad.OrthoWallRef1.X, 5, mouseTolerance);
    EXPECT_GT(cad.OrthoWallRef1.Y, 4.0f);
    EXPECT_LE(cad.OrthoWallRef1.Y, 4.12f);
    EXPECT_EQ(cad.OrthoWallRef2.Y, cad.OrthoWallRef1.Y);
    EXPECT_EQ(cad.OrthoWallRef3.Y, cad.OrthoWallRef1.Y);
    EXPECT_EQ(cad.CurKeyboardInputMode, 6);
    EXPECT_EQ(cad.EckeRefPt1.X, -1);

    // The blue cross of 10 pixels and the circle of radius 9 at the face's start.
    const QPoint c = px(cad.OrthoWallRef2.X, cad.OrthoWallRef2.Y);
    EXPECT_EQ(at(c.x() + 4, c.y() + 4), blue);
    EXPECT_EQ(at(c.x() - 4, c.y() + 4), blue);
    EXPECT_EQ(at(c.x() - 9, c.y()), blue);
    EXPECT_EQ(at(c.x(), c.y() - 9), blue);
    // The two faces of the new wall, 3 pixels wide, square to the face at 5 -+ 0.12 m.
    const TMyPoint f = cad.DrawPointFromLogical(cad.OrthoWallRef1);
    const double perMetre = cad.GetPixelFromMeter(1);
    for (const double d : { -0.12, 0.12 }) {
        const int x = int(f.X + d * perMetre);
        const int y = int(f.Y) + 40;
        EXPECT_TRUE(at(x, y) == blue || at(x + 1, y) == blue || at(x - 1, y) == blue)
            << "face at " << d;
    }
    savePicture("wall-face-start.png");

    // The length from the face's start to the near face of the new wall, 25 pixels off the
    // face (its line 35 pixels away), in the plan's decimals.
    TRecordingCanvas canvas(700, 500);
    canvas.Brush().Color = platform::canvas::clWhite;
    canvas.FillRect(platform::canvas::TRect { 0, 0, 700, 500 });
    const QImage plain = canvas.Picture().copy();
    canvas.ClearCalls();
    cad.Accuracy = 2;
    recordMove(canvas, 5, 4.06f);
    const double d = std::hypot(cad.OrthoWallRef1.X - cad.OrthoWallRef2.X, 0.0);
    const QString expected = QString::number(std::round(d * 100) / 100)
                                 .replace(QLatin1Char('.'), QLatin1Char(','))
        + QStringLiteral(" m");
    EXPECT_EQ(labels(canvas), QStringList { expected });
    const QImage &pic = canvas.Picture();
    const int row = int(std::lround(c.y() + 35));
    const int xN = int(std::lround(cad.DrawPointFromLogical(PointAlongLine(
        cad.OrthoWallRef2, cad.OrthoWallRef1, float(d - 0.12))).X));
    int ink = 0;
    for (int x = c.x() + 16; x <= c.x() + 20; ++x)
        ink += pic.pixel(x, row) == dimensionInk;
    EXPECT_EQ(ink, 5) << "the dimension line 35 pixels below the face";
    EXPECT_NE(pic.pixel(xN - 16, row), qRgb(255, 255, 255));
    EXPECT_EQ(pic.pixel(xN + 4, row), qRgb(255, 255, 255)) << "ends at the new wall's near face";
    expectGlyphInk(canvas, plain);
}

TEST_F(WallFaceStart, WithinAWallsThicknessOfAnEndTheStartSnapsOntoThatEnd)
{
    struct
    {
        const char *Name;
        TMyPoint Mouse;
        TMyPoint Corner, Other;
    } rows[] = {
        { "second end", MyPoint(9.85f, 4.05f), MyPoint(10, 4), MyPoint(2, 4) },
        // Both ends alike: the first one too.
        { "first end", MyPoint(2.15f, 3.95f), MyPoint(2, 4), MyPoint(10, 4) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        hover(row.Mouse.X, row.Mouse.Y);
        EXPECT_EQ(cad.EckeRefPt1.X, row.Corner.X);
        EXPECT_EQ(cad.EckeRefPt1.Y, row.Corner.Y);
        EXPECT_EQ(cad.EckeRefPt2.X, row.Other.X);
        EXPECT_EQ(cad.FSnapPt.X, row.Corner.X);
        EXPECT_EQ(cad.FWallEdgeHotPt.X, row.Corner.X);
        EXPECT_EQ(cad.OrthoWallRef1.X, -1);
        EXPECT_EQ(cad.OrthoWallRef2.X, -1);
        const QPoint e = px(row.Corner.X, row.Corner.Y);
        EXPECT_EQ(at(e.x() + 20, e.y() - 24), blue) << "plus marker";
    }
}

// ---- Split, point insertion ----

TEST_F(WallMouse, SplitPreviewShowsTheBarAndBothLengths)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(2, 4), MyPoint(8, 4) });
    set->Walls[0]->FDicke = 0.3;
    repaintPlan();
    cad.SetOperationMode(omSplitWall);
    hover(4.5f, 4.05f);
    const QPoint f = px(4.5f, 4);
    const int w = int(std::lround(cad.GetPixelFromMeter(0.3)));
    // The blue bar across the wall through the foot; the first length's extension line
    // covers its upper half.
    for (const int dy : { 3, w / 2, w - 3 })
        EXPECT_EQ(at(f.x(), f.y() + dy), blue) << dy;
    EXPECT_EQ(at(f.x(), f.y() - w / 2), dimensionInk);
    savePicture("wall-split.png");

    TRecordingCanvas canvas(700, 500);
    recordMove(canvas, 4.5f, 4.05f);
    // The handle boxes at the bar's ends, a wall's thickness to either side of the foot.
    const auto moves = canvas.CallsNamed(QStringLiteral("MoveTo"));
    for (const int side : { -1, 1 }) {
        const bool boxed = std::any_of(moves.cbegin(), moves.cend(), [&](const auto &c) {
            return std::abs(c.Args[0] - (f.x() - 2)) <= 1
                && std::abs(c.Args[1] - (f.y() + side * w - 2)) <= 1;
        });
        EXPECT_TRUE(boxed) << side;
    }
    const QStringList l = labels(canvas);
    EXPECT_TRUE(l.contains(QStringLiteral("2,5 m"))) << l.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(l.contains(QStringLiteral("3,5 m")));
    // Both length dimensions lie 25 pixels off the wall on the same side.
    const auto lines = canvas.CallsNamed(QStringLiteral("LineTo"));
    const int y10 = f.y() - 35;
    const int onRow = int(std::count_if(lines.cbegin(), lines.cend(), [&](const auto &c) {
        return c.Pen.Color == platform::canvas::TColor(0x66584D) && std::abs(c.Args[1] - y10) <= 1;
    }));
    EXPECT_GE(onRow, 2);
}

TEST_F(WallMouse, PointInsertionHighlightsTheShapeAndShowsABandsCrossSection)
{
    auto *line = dynamic_cast<TPolyLinie *>(
        cad.AddShape(soPolyLine, { MyPoint(1, 1), MyPoint(5, 1), MyPoint(5, 4) }));
    ASSERT_NE(line, nullptr);
    auto *tube = dynamic_cast<TTubular *>(
        cad.AddShape(soTubular, { MyPoint(8, 1), MyPoint(12, 1) }));
    ASSERT_NE(tube, nullptr);
    tube->SetBreite(0.5);
    repaintPlan();
    cad.SetOperationMode(omInsertPoint);
    struct
    {
        const char *Name;
        TMyPoint Mouse;
        bool Band;
    } rows[] = {
        { "polyline", MyPoint(5.05f, 2.5f), false },
        { "tube", MyPoint(10, 1.05f), true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        hover(row.Mouse.X, row.Mouse.Y);
        TRecordingCanvas canvas(700, 500);
        cad.wrldPt = row.Mouse;
        cad.WallToolMove(canvas, 0, false);
        const auto calls = canvas.CallsNamed(QStringLiteral("LineTo"));
        const auto highlighted = std::count_if(calls.cbegin(), calls.cend(),
            [](const auto &c) { return c.Pen.Color == platform::canvas::clBlue && c.Pen.Width == 4; });
        // The tube draws its own preview, whatever the mode.
        if (!row.Band) {
            EXPECT_GE(highlighted, 1);
        }
        const auto red = std::count_if(calls.cbegin(), calls.cend(),
            [](const auto &c) { return c.Pen.Color == platform::canvas::clRed; });
        // The red handle box has four sides; the band's cross-section adds one line.
        EXPECT_EQ(red, row.Band ? 5 : 4);
        if (row.Band) {
            const QPoint f = px(10, 1);
            const int w = int(std::lround(cad.GetPixelFromMeter(0.5)));
            const auto &cross = calls.last();
            EXPECT_EQ(cross.Args[0], f.x());
            EXPECT_NEAR(std::abs(cross.Args[1] - f.y()), w, 1);
        }
    }
    savePicture("wall-point-insertion.png");
    // Away from any segment nothing is shown.
    TRecordingCanvas canvas(700, 500);
    cad.wrldPt = MyPoint(3, 3);
    cad.WallToolMove(canvas, 0, false);
    EXPECT_TRUE(canvas.Calls().isEmpty());
}

// ---- The cut ----

struct WallCut : WallMouse
{
    TWallSet *room = nullptr;
    TWallSet *other = nullptr;
    void SetUp() override
    {
        WallMouse::SetUp();
        room = AddWallSet(cad,
            { MyPoint(2, 2), MyPoint(8, 2), MyPoint(8, 6), MyPoint(2, 6), MyPoint(2, 2) });
        other = AddWallSet(cad, { MyPoint(11, 2), MyPoint(11, 8) });
        repaintPlan();
        cad.SetOperationMode(omCutWall);
    }
    // The state of a start fixed by a press on the room's wall at the distance.
    void startAt(int AWall, double ADist)
    {
        cad.CutWallStartGUID = room->Walls[AWall]->FGUID;
        cad.CutWallStartDist = ADist;
        cad.CurWallInitialWallSet = room->FGUID;
    }
};

TEST_F(WallCut, PieceFollowsTheMouseTheShorterWayRoundAClosedChain)
{
    startAt(0, 1);
    struct
    {
        const char *Name;
        TMyPoint Mouse;
        int Wall;
        double Dist;
        bool Forward;
    } rows[] = {
        { "on the same wall", MyPoint(5, 2.05f), 0, 3, true },
        { "forward onto the next wall", MyPoint(8.05f, 3), 1, 1, true },
        // From (3, 2) backwards past the room's first corner is shorter.
        { "backward onto the last wall", MyPoint(2.05f, 4), 3, 2, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        hover(row.Mouse.X, row.Mouse.Y);
        EXPECT_EQ(cad.CutWSGUID, room->FGUID);
        EXPECT_EQ(cad.CutWallEndGUID, room->Walls[row.Wall]->FGUID);
        EXPECT_NEAR(cad.CutWallEndDist, row.Dist, 0.01);
        EXPECT_EQ(cad.CurWallClockWise, row.Forward);
    }
    savePicture("wall-cut.png");
    // The piece in red along the chain from the start to the mouse.
    const QPoint s = px(3, 2);
    const QPoint c = px(2, 2);
    const QPoint m = px(2, 3.5f);
    EXPECT_EQ(at(s.x() - 3, s.y()), qRgb(255, 0, 0));
    EXPECT_EQ(at(c.x() + 3, c.y() + 3), qRgb(255, 0, 0));
    EXPECT_EQ(at(m), qRgb(255, 0, 0));
}

TEST_F(WallCut, OverAnotherSetNothingIsShownOrKept)
{
    startAt(0, 1);
    hover(5, 2.05f);
    const QString end = cad.CutWallEndGUID;
    TRecordingCanvas canvas(700, 500);
    recordMove(canvas, 11.05f, 4);
    EXPECT_EQ(cad.CutWSGUID, other->FGUID);
    EXPECT_EQ(cad.CutWallEndGUID, end);
    EXPECT_TRUE(canvas.Calls().isEmpty());
}

TEST_F(WallCut, PiecePenIsTheWallsThicknessHeldToThreeToTenPixels)
{
    startAt(0, 1);
    struct
    {
        double Thickness;
        int Pen;
    } rows[] = { { 0.02, 3 }, { 0.2, int(std::lround(cad.GetPixelFromMeter(0.2))) }, { 0.6, 10 } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Thickness);
        for (TWall *w : room->Walls)
            w->FDicke = row.Thickness;
        TRecordingCanvas canvas(700, 500);
        recordMove(canvas, 5, 2.05f);
        const auto polylines = canvas.CallsNamed(QStringLiteral("Polyline"));
        ASSERT_EQ(polylines.size(), 1);
        EXPECT_EQ(polylines[0].Pen.Width, row.Pen);
        EXPECT_EQ(polylines[0].Pen.Color, platform::canvas::clRed);
        // From the start to the mouse's foot along the wall, in pixels.
        EXPECT_EQ(polylines[0].Args.mid(0, 2), (QList<int> { px(3, 2).x(), px(3, 2).y() }));
        EXPECT_EQ(polylines[0].Args.mid(polylines[0].Args.size() - 2),
            (QList<int> { px(5, 2).x(), px(5, 2).y() }));
    }
}

// ---- Doors and windows ----

struct DoorOnWall : WallMouse
{
    TWallSet *room = nullptr;
    void SetUp() override
    {
        WallMouse::SetUp();
        room = AddWallSet(cad,
            { MyPoint(2, 2), MyPoint(8, 2), MyPoint(8, 6), MyPoint(2, 6), MyPoint(2, 2) });
        repaintPlan();
    }
};

TEST_F(DoorOnWall, PreviewFlipsAcrossTheWall)
{
    cad.SetOperationMode(omDoor);
    ASSERT_NE(cad.FNextWallObject, nullptr);
    // The side follows the mouse against the set's centre: the object to place and the
    // fitted preview copy carry it.
    hover(4, 2.08f);
    EXPECT_EQ(cad.FNextWallObject->FTemp, 0) << "inside the room";
    EXPECT_EQ(cad.FCreatingShape->FTemp, 0);
    savePicture("wall-door-placed.png");
    hover(4, 1.92f);
    EXPECT_EQ(cad.FNextWallObject->FTemp, 1) << "outside the room";
    EXPECT_EQ(cad.FCreatingShape->FTemp, 1);
    // The fitted copy lies on the wall from the foot point on.
    const TMyPoint &p0 = cad.FCreatingShape->Points[0];
    EXPECT_NEAR(p0.Y, 2, 1e-4);

    // The door's two dimensions: from the wall's start to the door and from the door's far
    // end to the wall's end, offset by the set's thickness for new walls.
    TRecordingCanvas canvas(700, 500);
    recordMove(canvas, 4, 2.08f);
    const QStringList l = labels(canvas);
    EXPECT_TRUE(l.contains(QStringLiteral("2 m"))) << l.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(l.contains(QStringLiteral("3 m")));
}

TEST_F(DoorOnWall, DoorTooLongForTheRestOfTheWallIsNotPreviewed)
{
    cad.SetOperationMode(omWindow);
    ASSERT_NE(cad.FNextWallObject, nullptr);
    const double length = cad.FNextWallObject->FLaenge;
    const TArrMyPoint before = cad.FCreatingShape->Points;
    TRecordingCanvas fits(700, 500);
    recordMove(fits, float(8 - length - 0.1), 2.05f);
    TRecordingCanvas tooLong(700, 500);
    const auto pointsBefore = cad.FCreatingShape->Points;
    cad.FCreatingShape->Points = before;
    recordMove(tooLong, float(8 - length + 0.1), 2.05f);
    // Without a fit only the room's own look is drawn: no highlighted wall, no object.
    const auto highlighted = [](const TRecordingCanvas &c) {
        const auto calls = c.CallsNamed(QStringLiteral("LineTo"));
        return std::count_if(calls.cbegin(), calls.cend(),
            [](const auto &k) { return k.Pen.Color == platform::canvas::clBlue && k.Pen.Width == 4; });
    };
    EXPECT_GT(highlighted(fits), 0);
    EXPECT_EQ(highlighted(tooLong), 0);
    const double rest = 0.1;
    const auto text = [](double v) {
        return QString::number(std::round(v * 100) / 100).replace(QLatin1Char('.'), QLatin1Char(','))
            + QStringLiteral(" m");
    };
    EXPECT_TRUE(labels(fits).contains(text(8 - length - rest - 2)))
        << labels(fits).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(labels(fits).contains(text(rest)));
    EXPECT_FALSE(labels(tooLong).contains(text(8 - length + rest - 2)));
    EXPECT_EQ(cad.FCreatingShape->Points, before);
    EXPECT_NE(pointsBefore, before);
}

// ---- The corner tools ----

TEST_F(WallMouse, CornerToolsFindTheCornerThenPreviewTheChangedCopy)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(2, 6), MyPoint(6, 6), MyPoint(6, 2) });
    repaintPlan();
    for (const TOperationMode mode : { omExtrudeEdge, omRoundEdge }) {
        SCOPED_TRACE(int(mode));
        cad.SetOperationMode(mode);
        hover(6.1f, 6.1f);
        EXPECT_EQ(cad.ExtrWallSetGUID, set->FGUID);
        EXPECT_EQ(cad.ExtrWall1, 0);
        EXPECT_EQ(cad.ExtrWall2, 1);
        const QPoint c = px(6, 6);
        EXPECT_EQ(at(c.x() + 20, c.y()), blue) << "snap circle";
        // The press fixes the corner; then each move previews a fresh copy of the set.
        cad.ExtrudeEdgeMode = 1;
        hover(5, 5);
        hover(4, 4);
        const TWallSet &copy = creating();
        EXPECT_TRUE(copy.Selected());
        EXPECT_EQ(copy.FGUID, set->FGUID);
        EXPECT_EQ(set->Walls.size(), 2) << "the plan's set is untouched";
        if (mode == omExtrudeEdge) {
            ASSERT_EQ(copy.Walls.size(), 4);
            EXPECT_NEAR(copy.Walls[1]->Points[1].X, 4, mouseTolerance);
            EXPECT_NEAR(copy.Walls[1]->Points[1].Y, 4, mouseTolerance);
            savePicture("wall-corner-extruded.png");
        } else {
            ASSERT_EQ(copy.Walls.size(), 10);
            EXPECT_NEAR(copy.Walls[0]->Points[1].X, 4, mouseTolerance);
            EXPECT_NEAR(copy.Walls[9]->Points[0].Y, 4, mouseTolerance);
            savePicture("wall-corner-rounded.png");
        }
    }
}

} // namespace
