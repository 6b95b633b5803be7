// Wall sets on the canvas: the outline with its joining edge, the joins with the sets
// below, walls with their own fill, selected walls and their marks, printing, the preview's
// highlighted line, the export list and the error dump.
#include "ShapeDrawFixture.h"

#include "plan/document/ZokLogFile.h"
#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"

#include <cmath>
#include <limits>

using namespace plan;

namespace {

struct WallDrawTest : ShapeDrawFixture
{
    TWallSet *set(const QList<QPointF> &corners, double thickness = 0.3, bool inPlan = true)
    {
        auto *s = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
        for (qsizetype i = 0; i + 1 < corners.size(); ++i) {
            auto *w = NewShapeObject<TWall>(&cad);
            w->FDicke = thickness;
            w->AddPoint(at(corners[i].x(), corners[i].y()));
            w->AddPoint(at(corners[i + 1].x(), corners[i + 1].y()));
            s->AddWall(w, false);
        }
        s->FColorIndex = 0;
        s->FBrushColorIndex = 0;
        if (inPlan)
            cad.AddShape(s);
        return s;
    }
    void addDoor(TWall &w, double distance, double length)
    {
        std::unique_ptr<TBaseShape> d(cad.NewShape(soDoor));
        d->AddPoint(MyPoint(0, 0));
        d->AddPoint(MyPoint(float(length), 0));
        d->FCenterPointMode = cpmManual;
        d->FCenterPoint = MyPoint(0, 0);
        d->FTemp = 1;
        d->FDistToPivot = distance;
        d->FLaenge = length;
        w.AddShapeOnWall(d.get());
    }
    // The calls that paint polygons, with the pen width and colour they were made in.
    QList<platform::canvas::TRecordingCanvas::Call> polygons() const
    {
        return canvas.CallsNamed(QStringLiteral("Polygon"));
    }
    // Whether a line was drawn in the brush colour (the joining edge covered).
    bool joiningEdgeCovered(platform::canvas::TColor ABrush) const
    {
        for (const auto &call : canvas.CallsNamed(QStringLiteral("LineTo")))
            if (call.Pen.Color == ABrush)
                return true;
        return false;
    }
    QString marker() { return dynamic_cast<TZokLogFile &>(cad.LogFile()).FMarker; }
};

TEST_F(WallDrawTest, HiddenSetDrawsNothingButMarksItsFirstStep)
{
    TWallSet &s = *set({ { 50, 50 }, { 250, 50 } });
    s.FPreCalcVisible = false;
    clear();
    s.Draw(canvas, false, false, false, false, false, true);
    EXPECT_TRUE(canvas.Calls().isEmpty());
    EXPECT_EQ(marker(), QStringLiteral("TWallSet.Draw 1"));
    s.FPreCalcVisible = true;
    s.Draw(canvas, false, false, false, false, false, true);
    EXPECT_EQ(marker(), QStringLiteral("TWallSet.Draw 12"));
    EXPECT_FALSE(polygons().isEmpty());
    EXPECT_EQ(canvas.PolyFillMode(), platform::canvas::TFillMode::fmAlternate);
}

// A closed room without hatch or openings covers the edge that joins its rings; with a door
// or a hatch the edge stays.
TEST_F(WallDrawTest, ClosedRoomCoversItsJoiningEdge)
{
    for (int variant = 0; variant < 3; ++variant) {
        TWallSet &s
            = *set({ { 50, 50 }, { 250, 50 }, { 250, 200 }, { 50, 200 }, { 50, 50 } }, 0.3);
        ASSERT_TRUE(s.IsClosed());
        if (variant == 1)
            addDoor(*s.Walls[0], 1, 1);
        if (variant == 2)
            s.AddSchraffur(1, 45, MyPoint(0, 0), 0, 0.2, true, {}, QStringLiteral("h"), stUserDefined, 0);
        clear();
        s.Draw(canvas, false, false, false, false, false, true);
        EXPECT_EQ(joiningEdgeCovered(s.FBrush.Color), variant == 0) << variant;
        cad.Shapes.removeAll(&s);
        delete &s;
    }
}

// The later of two crossing sets paints the crossing in its fill colour with a 3-pixel
// border; the earlier paints nothing for it.
TEST_F(WallDrawTest, CrossingSetsJoin)
{
    TWallSet &first = *set({ { 50, 100 }, { 350, 100 } }, 0.5);
    TWallSet &second = *set({ { 200, 20 }, { 200, 280 } }, 0.5);
    second.FBrush.Color = 0x00AA00;
    clear();
    first.Draw(canvas, false, false, false, false, false, true);
    const auto onlyOwn = polygons().size();
    EXPECT_EQ(onlyOwn, 1);
    clear();
    second.Draw(canvas, false, false, false, false, false, true);
    const auto calls = polygons();
    ASSERT_EQ(calls.size(), 2) << "its outline and the crossing";
    EXPECT_EQ(calls[1].Pen.Width, 3);
    EXPECT_EQ(calls[1].Pen.Color, 0x00AA00);
    EXPECT_EQ(calls[1].Brush.Color, 0x00AA00);
    // The crossing is the square of both thicknesses about (200, 100).
    const double half = 0.25 * cad.GetPixelFromMeter(1);
    const QList<int> &a = calls[1].Args;
    int minX = 1 << 30, maxX = -(1 << 30);
    for (qsizetype i = 0; i + 1 < a.size(); i += 2) {
        minX = std::min(minX, a[i]);
        maxX = std::max(maxX, a[i]);
    }
    EXPECT_NEAR(minX, 200 - half, 1.5);
    EXPECT_NEAR(maxX, 200 + half, 1.5);
    cad.FINPDFPRINTINGMODE = true;
    clear();
    second.Draw(canvas, false, false, false, false, false, true);
    EXPECT_EQ(polygons()[1].Pen.Width, 6) << "PDF mode";
}

// A set inside a group joins the group's other sets, never itself.
TEST_F(WallDrawTest, SetInAGroupJoinsItsSiblings)
{
    TWallSet *a = set({ { 50, 100 }, { 350, 100 } }, 0.5, false);
    TWallSet *b = set({ { 200, 20 }, { 200, 280 } }, 0.5, false);
    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    group->AddShape(a);
    group->AddShape(b);
    cad.AddShape(group);
    auto *childA = dynamic_cast<TWallSet *>(group->Childs()[0]);
    ASSERT_TRUE(childA);
    clear();
    childA->DrawIntersections(canvas);
    EXPECT_EQ(polygons().size(), 1) << "joined with its sibling";
    TWallSet *alone = set({ { 250, 250 }, { 380, 250 } }, 0.5, false);
    auto *solo = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    solo->AddShape(alone);
    cad.AddShape(solo);
    clear();
    dynamic_cast<TWallSet &>(*solo->Childs()[0]).DrawIntersections(canvas);
    EXPECT_TRUE(polygons().isEmpty()) << "not with itself";
}

// Selected walls, point marks and start boxes show on screen only; omMoveWall fills the
// selected walls red.
TEST_F(WallDrawTest, SelectionMarksOnScreenOnly)
{
    TWallSet &s = *set({ { 50, 100 }, { 250, 100 }, { 250, 250 } });
    s.SetSelected(true);
    s.Walls[1]->SetSelected(true);
    s.Walls[0]->Points[1].Selected = true;
    for (const bool print : { false, true }) {
        clear();
        s.Draw(canvas, false, false, false, print, false, true);
        const auto rects = canvas.CallsNamed(QStringLiteral("Rectangle"));
        EXPECT_EQ(polygons().size() > 1, !print) << print;
        EXPECT_EQ(rects.isEmpty(), print) << print;
    }
    cad.SetOperationMode(omMoveWall);
    clear();
    s.Draw(canvas, false, false, false, false, false, true);
    bool red = false;
    for (const auto &call : polygons())
        red = red || call.Brush.Color == 0x0000FF;
    EXPECT_TRUE(red);
    s.Walls[0]->FSolidFuellung = true;
    s.Walls[0]->FBrush.Color = 0x123456;
    clear();
    s.DrawColoredWalls(canvas);
    ASSERT_FALSE(polygons().isEmpty());
    EXPECT_EQ(polygons()[0].Brush.Color, s.Walls[0]->GetBrushColor());
}

// While a wall drawn by its upper face is created, the green line is that face.
TEST_F(WallDrawTest, PreviewHighlightsTheDrawnLine)
{
    for (const auto mode : { TMakeParLinesInputMode::imCenterLine,
             TMakeParLinesInputMode::imUpperLine, TMakeParLinesInputMode::imLowerLine }) {
        TWallSet &s = *set({ { 50, 150 }, { 250, 150 } }, 0.5);
        s.FWallInputMode = mode;
        clear();
        s.DrawWhileCreating(canvas, 0);
        int greenY = -1;
        for (const auto &call : canvas.Calls()) {
            if (call.Pen.Color == 0x00FF00 && call.Pen.Width == 2
                && (call.Name == QStringLiteral("LineTo") || call.Name == QStringLiteral("PolylineTo"))
                && call.Args.size() >= 2)
                greenY = call.Args[1];
        }
        ASSERT_NE(greenY, -1) << int(mode);
        EXPECT_NEAR(greenY, 150, 1) << "the drawn line is highlighted, whatever the mode" << int(mode);
        EXPECT_FALSE(canvas.CallsNamed(QStringLiteral("TextOut")).isEmpty()) << "the lengths";
        cad.Shapes.removeAll(&s);
        delete &s;
    }
}

TEST_F(WallDrawTest, ExportAndDump)
{
    TWallSet &s = *set({ { 50, 100 }, { 250, 100 } });
    addDoor(*s.Walls[0], 1, 1);
    s.CreateExportItems();
    const QList<TExportItem> &items = cad.ExportUtil.ExportItems;
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0].ItemType, epMultiFillPoly);
    int lines = 0;
    for (const TExportItem &i : items)
        lines += i.ItemType == epLine ? 1 : 0;
    EXPECT_GT(lines, 8) << "outline edges of both pieces and the door's lines";

    s.Walls[0]->Points[0].X = std::numeric_limits<float>::quiet_NaN();
    QStringList dump;
    s.Dump_Error(&dump);
    EXPECT_TRUE(dump.contains(QStringLiteral("walls = 1")));
    EXPECT_TRUE(dump.contains(QStringLiteral(" Wall[0]")));
    bool nan = false;
    for (const QString &line : dump)
        nan = nan || line.contains(QStringLiteral("X=(!NOT A NUMBER)"));
    EXPECT_TRUE(nan);
    EXPECT_NO_THROW(s.Draw(canvas, false, false, false, false, false, true));
}

// An L set with a door, a closed room with and without a door and crossing sets as pixels.
TEST_F(WallDrawTest, WallsAsPixels)
{
    TWallSet &l = *set({ { 30, 40 }, { 170, 40 }, { 170, 140 } }, 0.3);
    addDoor(*l.Walls[0], 1, 0.9);
    TWallSet &room = *set({ { 210, 30 }, { 380, 30 }, { 380, 130 }, { 210, 130 }, { 210, 30 } }, 0.3);
    TWallSet &door = *set({ { 30, 170 }, { 170, 170 }, { 170, 280 }, { 30, 280 }, { 30, 170 } }, 0.3);
    addDoor(*door.Walls[2], 1, 0.9);
    set({ { 210, 220 }, { 380, 220 } }, 0.4);
    set({ { 300, 160 }, { 300, 290 } }, 0.4);
    clear();
    for (TBaseShape *s : std::as_const(cad.Shapes))
        s->Draw(canvas, false, false, false, false, false, true);
    screenshot(QStringLiteral("wall-sets.png"));
    const double t = 0.3 * cad.GetPixelFromMeter(1);
    // Inside a wall is grey, outside white; the door's opening is a gap in the wall.
    EXPECT_EQ(pixel(140, 42), 0xC0C0C0);
    EXPECT_EQ(pixel(140, int(40 + t)), platform::canvas::clWhite);
    const double door0 = 30 + cad.GetPixelFromMeter(1) + 2;
    EXPECT_NE(pixel(int(door0), 40 + 3), 0xC0C0C0) << "the opening";
    // The crossing shows no outline stroke inside it.
    EXPECT_EQ(pixel(300, 220), 0xC0C0C0);
    (void)room;
}

} // namespace

namespace {

// Within one drawing pass the joins reuse the boxes taken as each set was drawn: the calls are
// those of drawing every set on its own, in order, outside a pass.
TEST_F(WallDrawTest, AJoinedPlanDrawsAlikeInOnePass)
{
    for (int i = 0; i < 6; ++i) {
        set({ { 20.0 + 50 * i, 40 }, { 60.0 + 50 * i, 40 }, { 60.0 + 50 * i, 90 },
                { 20.0 + 50 * i, 90 }, { 20.0 + 50 * i, 40 } },
            0.3);
        set({ { 40.0 + 50 * i, 20 }, { 40.0 + 50 * i, 120 } }, 0.3);
    }
    TWallSet *a = set({ { 30, 200 }, { 200, 200 } }, 0.4, false);
    TWallSet *b = set({ { 100, 150 }, { 100, 260 } }, 0.4, false);
    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    group->AddShape(a);
    group->AddShape(b);
    cad.AddShape(group);
    const auto polygonsOf = [this] {
        QStringList out;
        for (const auto &call : canvas.CallsNamed(QStringLiteral("Polygon"))) {
            QStringList args;
            for (int v : call.Args)
                args << QString::number(v);
            out << args.join(u',') + QStringLiteral("/%1").arg(call.Pen.Width);
        }
        return out;
    };
    clear();
    for (TBaseShape *s : std::as_const(cad.Shapes))
        s->Draw(canvas, false, false, false, false, false, true);
    const QStringList alone = polygonsOf();
    ASSERT_FALSE(cad.FInDrawPass);
    clear();
    cad.DrawDocument(canvas, false);
    EXPECT_FALSE(cad.FInDrawPass) << "the pass ends with the drawing";
    EXPECT_EQ(polygonsOf(), alone);
    int joins = 0;
    for (const QString &p : alone)
        joins += p.endsWith(QStringLiteral("/3")) ? 1 : 0;
    EXPECT_GE(joins, 7) << "the crossings of the rooms and the group are painted";
    // A second pass after a move sees the moved set, not the boxes of the first pass.
    MoveShapeSteps(*cad.Shapes[1], 1, 0);
    clear();
    cad.DrawDocument(canvas, false);
    const QStringList moved = polygonsOf();
    clear();
    for (TBaseShape *s : std::as_const(cad.Shapes))
        s->Draw(canvas, false, false, false, false, false, true);
    EXPECT_EQ(moved, polygonsOf());
}

} // namespace
