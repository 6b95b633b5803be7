// Doors and windows on walls: their order on the wall, fitting and visibility, the steps the
// wall operations record, arrow keys, hit tests and marks, the leaf symbols and frame lines,
// both stored forms, and damaged or extreme objects.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/document/UndoRedoStack.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/Window.h"

#include <QElapsedTimer>

#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

struct DoorWindowTest : ShapeDrawFixture
{
    // A set of walls through the plan points, in the plan.
    TWallSet &set(const QList<QPointF> &corners, double thickness = 0.24,
        TMakeParLinesInputMode mode = TMakeParLinesInputMode::imCenterLine)
    {
        auto *s = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
        s->FWallInputMode = mode;
        for (qsizetype i = 0; i + 1 < corners.size(); ++i) {
            auto *w = NewShapeObject<TWall>(&cad);
            w->FDicke = thickness;
            w->AddPoint(MyPoint(float(corners[i].x()), float(corners[i].y())));
            w->AddPoint(MyPoint(float(corners[i + 1].x()), float(corners[i + 1].y())));
            s->AddWall(w, false);
        }
        cad.AddShape(s);
        return *s;
    }
    // A door or window as the placing tools make it: the template (0, 0)-(length, 0) with its
    // centre point on the start, placed at the distance.
    template <typename T>
    std::unique_ptr<T> object(double distance, double length, int code)
    {
        std::unique_ptr<T> o(dynamic_cast<T *>(cad.NewShape(code)));
        o->AddPoint(MyPoint(0, 0));
        o->AddPoint(MyPoint(float(length), 0));
        o->FCenterPointMode = cpmManual;
        o->FCenterPoint = MyPoint(0, 0);
        o->FTemp = 1;
        o->FDistToPivot = distance;
        o->FLaenge = length;
        o->FGUID = cad.GetNewGUID();
        return o;
    }
    std::unique_ptr<TDoor> door(double distance, double length)
    {
        return object<TDoor>(distance, length, soDoor);
    }
    std::unique_ptr<TWindow> window(double distance, double length)
    {
        return object<TWindow>(distance, length, soWindow);
    }
    QList<TExportItem> exported(TWallSet &s)
    {
        cad.ExportUtil.ClearItems();
        s.ExportObjectsOnWall();
        return cad.ExportUtil.ExportItems;
    }
    static QString guids(const TWall &w)
    {
        QStringList g;
        for (const TBaseShape *o : w.ShapesOnWall)
            g << o->FGUID;
        return g.join(u' ');
    }
    const TUndoRedoStackEntry &lastStep() { return cad.UndoRedoStack().UndoList().back(); }
};

// Equal distances keep the order of adding; a smaller one goes first.
TEST_F(DoorWindowTest, ObjectsStayInOrderOfTheirDistance)
{
    TWall &w = *set({ { 0, 0 }, { 10, 0 } }).Walls[0];
    auto a = door(2, 1), b = door(2, 1), d = door(3, 1);
    auto c = window(0.5, 1);
    for (TBaseShape *o : { static_cast<TBaseShape *>(a.get()), static_cast<TBaseShape *>(d.get()),
             static_cast<TBaseShape *>(b.get()), static_cast<TBaseShape *>(c.get()) })
        w.AddShapeOnWall(o);
    EXPECT_EQ(guids(w), QStringList({ c->FGUID, a->FGUID, b->FGUID, d->FGUID }).join(u' '));
    for (const TBaseShape *o : w.ShapesOnWall)
        EXPECT_TRUE(o->FSnapToWall);
    EXPECT_TRUE(cad.DocumentModified());
    EXPECT_NE(w.ShapesOnWall[0], c.get()) << "the wall keeps a copy";
}

// What the wall operations leave on the undo history.
TEST_F(DoorWindowTest, WallOperationsRecordTheirSteps)
{
    TWall &w = *set({ { 0, 0 }, { 10, 0 } }).Walls[0];
    auto d = door(1, 1);
    w.AddShapeOnWall(d.get());
    EXPECT_EQ(lastStep().ActionID, uaCREATEWALLOBJECT);
    EXPECT_EQ(lastStep().Caption, QStringLiteral("Wandobjekt erzeugen"));
    ASSERT_EQ(lastStep().Elements.Count(), 1);
    EXPECT_EQ(lastStep().Elements.FGUIDS[0], d->FGUID);
    EXPECT_FALSE(lastStep().Elements.Shapes[0]);

    w.MoveShapeOnWall(0, 0.5, -0.25);
    EXPECT_EQ(lastStep().ActionID, uaMOVEWALLOBJECT);
    EXPECT_EQ(lastStep().Param1, -0.5);
    EXPECT_EQ(lastStep().Param2, 0.25);
    EXPECT_EQ(w.ShapesOnWall[0]->FDistToPivot, 1.5);
    EXPECT_EQ(w.ShapesOnWall[0]->FLaenge, 0.75);
    const int steps = cad.UndoRedoStack().UndoCount();
    w.MoveShapeOnWall(1, 1, 1);
    w.MoveShapeOnWall(-1, 1, 1);
    w.DeleteShapeonWall(5);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps) << "indices outside the list record nothing";

    w.DeleteShapeonWall(0);
    EXPECT_EQ(lastStep().ActionID, uaDELETEWALLOBJECT);
    EXPECT_EQ(lastStep().Param5, w.FGUID);
    ASSERT_TRUE(lastStep().Elements.Shapes[0]);
    EXPECT_TRUE(dynamic_cast<TDoor *>(lastStep().Elements.Shapes[0].get()));
    EXPECT_TRUE(w.ShapesOnWall.isEmpty());
}

// An object longer than what is left of its wall is neither drawn nor exported until it is
// shortened.
TEST_F(DoorWindowTest, ObjectBeyondTheWallsEndIsHiddenUntilShortened)
{
    TWallSet &s = set({ { 0, 0 }, { 5, 0 } });
    auto d = door(4.5, 1);
    s.Walls[0]->AddShapeOnWall(d.get());
    EXPECT_TRUE(exported(s).isEmpty());
    clear();
    s.DrawObjectsOnWall(canvas, false, false, false, false);
    EXPECT_TRUE(canvas.Calls().isEmpty());
    s.Walls[0]->MoveShapeOnWall(0, 0, -0.5);
    EXPECT_FALSE(exported(s).isEmpty());
    s.DrawObjectsOnWall(canvas, false, false, false, false);
    EXPECT_FALSE(canvas.Calls().isEmpty());
    EXPECT_EQ(cad.FTempDrawObject, nullptr) << "the fitted copy is gone after the draw";
}

TEST_F(DoorWindowTest, ArrowKeysStopAtBothBounds)
{
    struct Case
    {
        double length, start, offset, expected;
    };
    for (const Case &c : { Case { 1, 2, -3, 0 }, Case { 1, 2, 10, 4 }, Case { 1, 2, 0.5, 2.5 },
             Case { 6, 0, 1, -1 } }) {
        TWall &w = *set({ { 0, 0 }, { 5, 0 } }).Walls[0];
        auto d = door(c.start, c.length);
        w.AddShapeOnWall(d.get());
        w.ShapesOnWall[0]->SetSelected(true);
        const int steps = cad.UndoRedoStack().UndoCount();
        w.MoveSelectedObjectsByArrowKeys(c.offset);
        EXPECT_DOUBLE_EQ(w.ShapesOnWall[0]->FDistToPivot, c.expected)
            << c.length << " " << c.start << " " << c.offset;
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps);
    }
}

// The fitted copy's first point on the insertion point, its second along the wall; on a
// wall drawn by a face, half a thickness off onto the centre line.
TEST_F(DoorWindowTest, FittedCopiesLieOnTheWall)
{
    for (const auto mode : { TMakeParLinesInputMode::imCenterLine,
             TMakeParLinesInputMode::imUpperLine, TMakeParLinesInputMode::imLowerLine }) {
        TWallSet &s = set({ { 1, 1 }, { 1, 6 } }, 0.3, mode);
        auto d = door(2, 1);
        d->FDrawBlatt = false;
        d->FDrawSturz = false;
        s.Walls[0]->AddShapeOnWall(d.get());
        const QList<TExportItem> items = exported(s);
        ASSERT_EQ(items.size(), 1) << "the threshold only";
        const double off = mode == TMakeParLinesInputMode::imCenterLine ? 0 : 0.15;
        EXPECT_NEAR(std::abs(items[0].P1.X - 1), off, 1e-5) << int(mode);
        EXPECT_NEAR(items[0].P1.Y, 3, 1e-5);
        EXPECT_NEAR(items[0].P2.Y, 4, 1e-5);
        EXPECT_NEAR(items[0].P1.X, items[0].P2.X, 1e-5);
    }
    // A template of zero width is not scaled.
    TWall &w = *set({ { 0, 0 }, { 5, 0 } }).Walls[0];
    auto flat = door(1, 1);
    flat->Points[1] = MyPoint(0, 0.5);
    TBaseShape *obj = flat.get();
    w.PrepareObjectForWall(MyPoint(1, 0), obj, false);
    EXPECT_NEAR(Distance(obj->Points[0].X, obj->Points[0].Y, obj->Points[1].X, obj->Points[1].Y),
        0.5, 1e-6);
}

// A paint inside a command that blocked the history or holds the modified flag leaves both
// as they were.
TEST_F(DoorWindowTest, DrawingKeepsTheBlockAndTheModifiedHold)
{
    TWallSet &s = set({ { 0, 0 }, { 5, 0 } });
    auto d = door(1, 1);
    s.Walls[0]->AddShapeOnWall(d.get());
    for (const bool blocked : { false, true }) {
        for (const bool held : { false, true }) {
            cad.SetDocumentModified(false);
            cad.SetUndoBlocked(blocked);
            cad.FDocumentModifiedMutex = held;
            s.DrawObjectsOnWall(canvas, false, false, false, false);
            s.ExportObjectsOnWall();
            EXPECT_EQ(cad.UndoBlocked(), blocked) << blocked << held;
            EXPECT_EQ(cad.FDocumentModifiedMutex, held) << blocked << held;
            cad.FDocumentModifiedMutex = false;
            EXPECT_FALSE(cad.DocumentModified()) << "fitting never marks the plan modified";
        }
    }
    cad.SetUndoBlocked(false);
    // A copied wall keeps the history's block as it was.
    for (const bool blocked : { false, true }) {
        cad.SetUndoBlocked(blocked);
        std::unique_ptr<TBaseShape> copy(cad.NewShape(soWall));
        copy->Assign(s.Walls[0]);
        EXPECT_EQ(cad.UndoBlocked(), blocked);
        EXPECT_EQ(dynamic_cast<TWall &>(*copy).ShapesOnWall.size(), 1);
    }
    cad.SetUndoBlocked(false);
}

// The door cases of the walls: flip, click, deletion of the selected ones, lookup by GUID,
// a shared corner selected on both walls.
TEST_F(DoorWindowTest, WallsWithDoors)
{
    TWallSet &s = set({ { 1, 1 }, { 6, 1 }, { 6, 4 } }, 0.3);
    TWall &w = *s.Walls[0];
    auto d = door(1, 1);
    w.AddShapeOnWall(d.get());
    auto win = window(3, 1);
    w.AddShapeOnWall(win.get());
    w.Flip();
    EXPECT_DOUBLE_EQ(w.ShapesOnWall[0]->FDistToPivot, 3);
    EXPECT_TRUE(dynamic_cast<TDoor &>(*w.ShapesOnWall[0]).FMirrored);
    EXPECT_FALSE(dynamic_cast<TWindow &>(*w.ShapesOnWall[1]).FMirrored);
    w.Flip();

    // Door at 1..2 m of the wall from (1, 1): a click at (2.5, 1) hits the door, (4, 1) the
    // window, (5.5, 1) the set.
    for (const auto &[x, expected] : { std::pair { 2.5f, w.ShapesOnWall[0] },
             { 4.5f, w.ShapesOnWall[1] }, { 5.5f, static_cast<TBaseShape *>(&s) } }) {
        TBaseShape *hit = nullptr;
        EXPECT_TRUE(s.IsClicked(MyPoint(x, 1), &canvas, hit, 0)) << x;
        EXPECT_EQ(hit, expected) << x;
    }
    int wallIndex = 0, objectIndex = 0;
    s.GetShapeOnWallByKoord(MyPoint(5.5f, 1), wallIndex, objectIndex);
    EXPECT_EQ(wallIndex, -1);
    EXPECT_EQ(objectIndex, -1);

    EXPECT_EQ(cad.GetShapeByGUID(d->FGUID), w.ShapesOnWall[0]);

    cad.FSelectedPointsList.clear();
    cad.AddSelectedPoint(&w, 1);
    ASSERT_EQ(cad.FSelectedPointsList.size(), 2);
    EXPECT_EQ(cad.FSelectedPointsList[1].FParentGUID, s.Walls[1]->FGUID);
    EXPECT_EQ(cad.FSelectedPointsList[1].APoint.Tag, 0);

    w.ShapesOnWall[0]->SetSelected(true);
    w.ShapesOnWall[1]->SetSelected(true);
    EXPECT_EQ(s.SelectedShapesOnWallCount(), 2);
    EXPECT_TRUE(s.HasShapesOnWalls());
    s.DeleteSelectedChildsOnWall();
    EXPECT_FALSE(s.HasShapesOnWalls());
    // The window (highest index) went first, so the last step holds the door.
    EXPECT_EQ(lastStep().Elements.FGUIDS[0], d->FGUID);
}

// The flip marks sit half a thickness beside the ends; their right and bottom edges lie
// outside.
TEST_F(DoorWindowTest, MarksAroundTheEnds)
{
    cad.ScaleObjectsOnWalls = true;
    auto d = door(0, 1);
    EXPECT_EQ(d->OperationMarks().size(), 6);
    cad.ScaleObjectsOnWalls = false;
    auto four = door(0, 1);
    EXPECT_EQ(four->OperationMarks().size(), 4);
    cad.ScaleObjectsOnWalls = true;

    auto *fitted = d.get();
    fitted->FWandDicke = 0.4;
    fitted->Points[0] = at(100, 100);
    fitted->Points[1] = at(200, 100);
    fitted->UpdateOperationMarks();
    const double half = 0.2 * cad.GetPixelFromMeter(1);
    const int cy = int(std::lround(100 - half));
    const platform::canvas::TRect r = d->OperationMarks()[0]->ARect;
    EXPECT_EQ(r, platform::canvas::Rect(96, cy - 4, 104, cy + 4)) << "mark 0 on the opening side of P0";
    platform::canvas::TRect hot;
    EXPECT_EQ(d->CheckMouseIfOverOpMark(at(96, cy - 4), hot), 0);
    EXPECT_EQ(hot, r);
    EXPECT_EQ(d->CheckMouseIfOverOpMark(at(104, cy), hot), -1) << "the right edge is outside";
    EXPECT_EQ(d->CheckMouseIfOverOpMark(at(200, 100 + half), hot), 3);
    EXPECT_EQ(d->OperationMarks()[4]->ARect, platform::canvas::Rect(96, 96, 104, 104));
    EXPECT_TRUE(d->OperationMarks()[2]->Mirrored());
    EXPECT_TRUE(d->OperationMarks()[1]->Direction());
}

// Leaf symbols and frames in plan metres, through the export (the same geometry as drawn).
TEST_F(DoorWindowTest, LeafSymbolsAsExported)
{
    auto lines = [this](TBaseShape &o) {
        cad.ExportUtil.ClearItems();
        o.CreateExportItems();
        return cad.ExportUtil.ExportItems;
    };
    // The door from (0, 0) to (1, 0); the opening side n is (0, -1).
    auto fitted = [this](TDoorViewStyle style, double length) {
        auto d = door(0, length);
        d->FDoorViewStyle = style;
        d->FWandDicke = 0.2;
        d->FDrawSturz = false;
        d->FDrawSchwelle = false;
        return d;
    };
    {
        // A mirrored single leaf with FRichtung False hinges at the stored second point and
        // opens to the other side.
        auto d = fitted(dvwFluegel, 1);
        d->FRichtung = false;
        const auto plain = lines(*d);
        ASSERT_FALSE(plain.isEmpty());
        EXPECT_NEAR(plain[0].P1.X, 0, 1e-6);
        EXPECT_NEAR(plain[0].P2.Y, -1, 1e-6);
        d->FMirrored = true;
        const auto mirrored = lines(*d);
        EXPECT_NEAR(mirrored[0].P1.X, 1, 1e-6);
        EXPECT_NEAR(mirrored[0].P2.Y, 1, 1e-6);
        EXPECT_EQ(plain.size(), 1 + 21);
    }
    {
        // The folding door of 1 m: k = 5, six steps of 0.1 m, ending 0.6 m from the start,
        // the first zig on the opening side.
        auto d = fitted(dvwFalt, 1);
        const auto l = lines(*d);
        ASSERT_EQ(l.size(), 1 + 6);
        EXPECT_NEAR(l[1].P2.Y, -0.1, 1e-5);
        EXPECT_NEAR(l[2].P2.Y, 0, 1e-5);
        EXPECT_NEAR(l.last().P2.X, 0.6, 1e-5);
        EXPECT_EQ(lines(*fitted(dvwFalt, 0.15)).size(), 1 + 2) << "k = 1: two steps";
        // A damaged width of a million kilometres stays bounded.
        QElapsedTimer timer;
        timer.start();
        const auto huge = lines(*fitted(dvwFalt, 1e9));
        EXPECT_LE(huge.size(), 1 + TDoor::MaxFoldingSteps + 2);
        EXPECT_EQ(lines(*fitted(dvwFalt, std::numeric_limits<double>::quiet_NaN())).size(), 1);
    }
    // Roll-up and up-and-over gates export no leaf, only threshold and lintel.
    for (const auto style : { dvwRollTor, dvwSchwingTor }) {
        auto d = fitted(style, 1);
        d->FDrawSturz = d->FDrawSchwelle = true;
        EXPECT_EQ(lines(*d).size(), 3) << int(style);
    }
    // Each style's leaf lines and arcs (20 steps of 21 lines; the revolving door 50).
    struct Count
    {
        TDoorViewStyle style;
        int items;
    };
    for (const Count &c : { Count { dvwFluegelDoppelt, 2 * 22 }, Count { dvwFluegelDoppeltGegen, 2 * 22 },
             Count { dvwPendel, 2 * 22 }, Count { dvwPendelDoppelt, 4 * 22 }, Count { dvwDreh, 51 + 2 },
             Count { dvwSchiebe, 5 }, Count { dvwSchiebeDoppelt, 10 } })
        EXPECT_EQ(lines(*fitted(c.style, 1)).size(), c.items) << int(c.style);
    // A door read with fewer than two points exports nothing.
    auto bare = fitted(dvwFluegel, 1);
    bare->Points.removeLast();
    EXPECT_TRUE(lines(*bare).isEmpty());
}

// The frame lines by align mode: distances from the face B0-B1 (y = +t/2 for a window from
// (0, 0) to (1, 0)).
TEST_F(DoorWindowTest, WindowFrameByAlignMode)
{
    struct Case
    {
        TWindowAlignMode mode;
        double frame, inner, g, h; // the frame lines' y
    };
    const double t = 0.3;
    for (const Case &c : {
             Case { wamLower, 0.05, 0, 0.15 - 0.05, 0.15 },
             Case { wamUpper, 0.05, 0, -0.15, -0.10 },
             Case { wamCenter, 0.05, 0, -0.025, 0.025 },
             Case { wamUser, 0.05, 0.28, -0.15, 0.15 - 0.28 },
             Case { wamUser, 0.05, 0.4, -0.15, -0.15 },
             Case { wamUpper, 0.4, 0, -0.15, 0.25 },
         }) {
        auto w = window(0, 1);
        w->FWandDicke = t;
        w->FRahmenDicke = c.frame;
        w->FAbstandInnen = c.inner;
        w->FWindowAlignMode = c.mode;
        const TWindow::TFrameLines l = w->FrameLines();
        EXPECT_NEAR(l.G0.Y, c.g, 1e-5) << int(c.mode) << " " << c.inner;
        EXPECT_NEAR(l.H1.Y, c.h, 1e-5) << int(c.mode) << " " << c.inner;
        EXPECT_NEAR(l.A0.Y, -0.15, 1e-6);
        EXPECT_NEAR(l.B1.Y, 0.15, 1e-6);
    }
    // A mirrored window's frame lies on the other side, drawn and exported alike.
    auto w = window(0, 1);
    w->FWandDicke = t;
    w->FWindowAlignMode = wamUpper;
    cad.ExportUtil.ClearItems();
    w->CreateExportItems();
    ASSERT_EQ(cad.ExportUtil.ExportItems.size(), 4);
    const float plain = cad.ExportUtil.ExportItems[2].P1.Y;
    auto m = window(0, 1);
    m->FWandDicke = t;
    m->FWindowAlignMode = wamUpper;
    m->FMirrored = true;
    cad.ExportUtil.ClearItems();
    m->CreateExportItems();
    EXPECT_NEAR(cad.ExportUtil.ExportItems[2].P1.Y, -plain, 1e-5);
}

// Items and blocks built from the record layouts, both ways.
TEST_F(DoorWindowTest, StoredFormsBothWays)
{
    auto d = door(1, 0.9);
    d->FRichtung = false;
    d->FMirrored = true;
    d->FHoehe = 2.25;
    d->FDrawSturz = false;
    d->FDrawSchwelle = true;
    d->FDoorViewStyle = dvwSchiebe;
    d->FDrawBlatt = false;
    TMemoryStream common;
    d->TBaseShape::SaveToRaw(common, 3, d->DetailSaveMode(), 0);
    TMemoryStream out;
    d->SaveToRaw(out, 3, d->DetailSaveMode(), 0);
    TMemoryStream tail;
    auto boolean = [&](int id, bool v) {
        tail.WriteInt32(id);
        tail.WriteUInt16(11);
        tail.WriteByte(v ? 1 : 0);
    };
    boolean(11002, false);
    boolean(11003, true);
    tail.WriteInt32(11004);
    tail.WriteUInt16(5);
    tail.WriteDouble(2.25);
    boolean(11005, false);
    boolean(11006, true);
    tail.WriteInt32(11007);
    tail.WriteUInt16(3);
    tail.WriteInt32(6);
    boolean(11008, false);
    tail.WriteInt32(11001);
    tail.WriteUInt16(3);
    tail.WriteInt32(3);
    EXPECT_EQ(out.Data(), common.Data() + tail.Data());
    out.SetPosition(0);
    CreateAdditionalValues();
    TDoor back(&cad);
    back.LoadFromRaw(out, 3, 2015);
    EXPECT_FALSE(back.FRichtung);
    EXPECT_TRUE(back.FMirrored);
    EXPECT_EQ(back.FHoehe, 2.25);
    EXPECT_FALSE(back.FDrawSturz);
    EXPECT_EQ(back.FDoorViewStyle, dvwSchiebe);
    EXPECT_FALSE(back.FDrawBlatt);

    const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(*d, true);
    QByteArray block;
    for (const Block &b : blocksOf(bytes))
        if (b.tag == 10006)
            block = bytes.mid(b.offset, b.size);
    TMemoryStream expected;
    expected.WriteByte(0);
    expected.WriteByte(1);
    expected.WriteByte(0);
    expected.WriteByte(1);
    expected.WriteByte(6);
    expected.WriteDouble(2.25);
    EXPECT_EQ(block, expected.Data());
    const auto read = readDeviceRecord(cad, deviceRecord(*d, false));
    auto *device = dynamic_cast<TDoor *>(read.get());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->FDoorViewStyle, dvwSchiebe);
    EXPECT_TRUE(device->FMirrored);
    EXPECT_TRUE(device->FDrawBlatt) << "the device format leaves the leaf flag at its default";

    auto w = window(0, 1.2);
    w->FMirrored = true;
    w->FHoehe = 1.4;
    w->FBRH = 0.9;
    w->FRahmenDicke = 0.07;
    w->FAbstandInnen = 0.02;
    w->FWindowAlignMode = wamUser;
    TMemoryStream wcommon, wout;
    w->TBaseShape::SaveToRaw(wcommon, 4, w->DetailSaveMode(), 0);
    w->SaveToRaw(wout, 4, w->DetailSaveMode(), 0);
    TMemoryStream wtail;
    wtail.WriteInt32(10002);
    wtail.WriteUInt16(11);
    wtail.WriteByte(1);
    for (const auto &[id, v] : { std::pair { 10003, 1.4 }, { 10004, 0.9 }, { 10005, 0.07 }, { 10006, 0.02 } }) {
        wtail.WriteInt32(id);
        wtail.WriteUInt16(5);
        wtail.WriteDouble(v);
    }
    wtail.WriteInt32(10007);
    wtail.WriteUInt16(3);
    wtail.WriteInt32(3);
    wtail.WriteInt32(10001);
    wtail.WriteUInt16(3);
    wtail.WriteInt32(4);
    EXPECT_EQ(wout.Data(), wcommon.Data() + wtail.Data());
    const auto wread = readDeviceRecord(cad, deviceRecord(*w, true));
    auto *wdevice = dynamic_cast<TWindow *>(wread.get());
    ASSERT_TRUE(wdevice);
    EXPECT_EQ(wdevice->FBRH, 0.9);
    EXPECT_EQ(wdevice->FAbstandInnen, 0.02);
    EXPECT_EQ(wdevice->FWindowAlignMode, wamUser);
}

// A rectangle among a wall's objects (as a damaged or foreign file may hold) is read past
// and dropped in both formats; the door after it stays.
TEST_F(DoorWindowTest, WallsKeepOnlyDoorsAndWindows)
{
    TWallSet &s = set({ { 0, 0 }, { 5, 0 } });
    auto *rect = cad.NewShape(soRectangle);
    rect->FDistToPivot = 0.5;
    s.Walls[0]->ShapesOnWall.append(rect);
    auto d = door(2, 1);
    s.Walls[0]->ShapesOnWall.append(d.release());
    {
        TMemoryStream out;
        s.SaveToRaw(out, 7, s.DetailSaveMode(), 0);
        out.SetPosition(0);
        CreateAdditionalValues();
        std::int32_t id = 0;
        TRawVariant type;
        ReadRawValue(out, id, type);
        std::unique_ptr<TBaseShape> back(cad.NewShape(soWallset));
        back->LoadFromRaw(out, 7, 2020);
        const auto &objects = dynamic_cast<TWallSet &>(*back).Walls[0]->ShapesOnWall;
        ASSERT_EQ(objects.size(), 1);
        EXPECT_TRUE(dynamic_cast<TDoor *>(objects[0]));
    }
    const auto read = readDeviceRecord(cad, deviceRecord(s, false));
    const auto &objects = dynamic_cast<TWallSet &>(*read).Walls[0]->ShapesOnWall;
    ASSERT_EQ(objects.size(), 1);
    EXPECT_TRUE(dynamic_cast<TDoor *>(objects[0]));
}

// Extremes draw and export within the time limit and raise nothing.
TEST_F(DoorWindowTest, DegenerateObjectsDrawQuietly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TWallSet &far = set({ { 1e6, 1e6 }, { 1e6 + 5, 1e6 } });
    auto a = door(1, 1);
    far.Walls[0]->AddShapeOnWall(a.get());
    TWallSet &odd = set({ { 0, 0 }, { 5, 0 } }, nan);
    for (const double length : { 0.0, 5.0, 6.0, nan, inf, -1.0 }) {
        auto d = door(0, length);
        d->FDoorViewStyle = dvwFalt;
        odd.Walls[0]->AddShapeOnWall(d.get());
        auto w = window(0, length);
        odd.Walls[0]->AddShapeOnWall(w.get());
    }
    TWallSet &bad = set({ { 0, 0 }, { float(nan), 1 } });
    auto b = door(0, 1);
    bad.Walls[0]->AddShapeOnWall(b.get());
    TWallSet &many = set({ { 0, 3 }, { 100, 3 } });
    for (int i = 0; i < 10000; ++i) {
        auto d = door(i * 0.01, 0.01);
        d->FDoorViewStyle = TDoorViewStyle(i % 11);
        many.Walls[0]->AddShapeOnWall(d.get());
    }
    EXPECT_EQ(many.Walls[0]->ShapesOnWall.size(), 10000);
    for (TWallSet *s : { &far, &odd, &bad, &many }) {
        EXPECT_NO_THROW(s->DrawObjectsOnWall(canvas, false, false, false, false));
        EXPECT_NO_THROW(s->ExportObjectsOnWall());
    }
    cad.AutoBemassung = true;
    cad.SetZoom(400000);
    EXPECT_NO_THROW(far.DrawObjectsOnWall(canvas, false, false, false, false));
}

// The eleven door styles both ways and mirrored, windows in the four modes, as pixels.
TEST_F(DoorWindowTest, DoorsAndWindowsAsPixels)
{
    platform::canvas::TRecordingCanvas big(1000, 700);
    big.Brush().Color = platform::canvas::clWhite;
    big.Brush().Style = platform::canvas::TBrushStyle::bsSolid;
    big.FillRect(platform::canvas::TRect { 0, 0, 1000, 700 });
    const auto inkedAt = [&big](int x, int y) { return big.Pixel(x, y) != platform::canvas::clWhite; };
    const double k = cad.GetPixelFromMeter(1);
    for (int style = 0; style < 11; ++style) {
        for (int variant = 0; variant < 3; ++variant) {
            const TMyPoint p0 = at(40 + style * 85, 80 + variant * 110);
            const double x0 = p0.X, y0 = p0.Y;
            TWallSet &s = set({ { x0, y0 }, { x0 + metres(70), y0 } }, 0.3);
            auto d = door(metres(10), metres(50));
            d->FDoorViewStyle = TDoorViewStyle(style);
            d->FRichtung = variant != 1;
            d->FMirrored = variant == 2;
            s.Walls[0]->AddShapeOnWall(d.get());
            s.DrawObjectsOnWall(big, false, false, false, false);
        }
    }
    for (int mode = 0; mode < 4; ++mode) {
        const TMyPoint p0 = at(40 + mode * 200, 500);
        const double x0 = p0.X, y0 = p0.Y;
        TWallSet &s = set({ { x0, y0 }, { x0 + metres(150), y0 } }, 0.6);
        auto w = window(metres(30), metres(90));
        w->FWindowAlignMode = TWindowAlignMode(mode);
        w->FRahmenDicke = 0.1;
        w->FAbstandInnen = 0.1;
        s.Walls[0]->AddShapeOnWall(w.get());
        s.DrawObjectsOnWall(big, false, false, false, false);
    }
    EXPECT_TRUE(big.Picture().save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                                       .filePath(QStringLiteral("doors-and-windows.png"))));
    // The single leaf with FRichtung True hinges at the end 60 px along and opens upwards
    // (the opening side of a wall drawn to the right): its leaf line's top end is inked.
    const int hingeX = int(std::lround(40 + 60));
    EXPECT_TRUE(inkedAt(hingeX, int(std::lround(80 - 50 + 2))));
    EXPECT_TRUE(inkedAt(75, 80)) << "the threshold";
    EXPECT_FALSE(inkedAt(75, 60)) << "inside the leaf's quarter circle";
    // Mirrored: the hinge moves to the start and the leaf opens downwards.
    EXPECT_TRUE(inkedAt(50, int(std::lround(300 + 50 - 2))));
    EXPECT_FALSE(inkedAt(50, int(std::lround(300 - 50 + 2))));
    // A window's frame: in the lower mode the frame lines lie on the lower face.
    const int faceLow = int(std::lround(500 + 0.3 * k));
    EXPECT_TRUE(inkedAt(300, faceLow) || inkedAt(300, faceLow - 1));

    // A selected door shows its four flip marks as black 8 x 8 squares beside its ends.
    platform::canvas::TRecordingCanvas marks(300, 200);
    marks.Brush().Color = platform::canvas::clWhite;
    marks.FillRect(platform::canvas::TRect { 0, 0, 300, 200 });
    const TMyPoint m0 = at(40, 100);
    TWallSet &s = set({ { m0.X, m0.Y }, { m0.X + metres(200), m0.Y } }, 0.5);
    auto d = door(metres(50), metres(100));
    s.Walls[0]->AddShapeOnWall(d.get());
    s.Walls[0]->ShapesOnWall[0]->SetSelected(true);
    s.DrawObjectsOnWall(marks, false, false, false, false);
    EXPECT_TRUE(marks.Picture().save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                                         .filePath(QStringLiteral("door-marks.png"))));
    const int halfWall = int(std::lround(0.25 * k));
    for (const QPoint &centre : { QPoint(90, 100 - halfWall), QPoint(190, 100 - halfWall),
             QPoint(90, 100 + halfWall), QPoint(190, 100 + halfWall) }) {
        int black = 0;
        for (int y = centre.y() - 3; y <= centre.y() + 3; ++y)
            for (int x = centre.x() - 3; x <= centre.x() + 3; ++x)
                black += marks.Pixel(x, y) == platform::canvas::clBlack ? 1 : 0;
        EXPECT_EQ(black, 49) << centre.x() << "," << centre.y();
    }
}

} // namespace

namespace {

// A press on a flip mark records the flags as they were and takes the mark's.
TEST_F(DoorWindowTest, FlipMarksRecordAndSetTheFlags)
{
    TWall &w = *set({ { 0, 0 }, { 5, 0 } }).Walls[0];
    auto d = door(1, 1);
    d->FRichtung = true;
    w.AddShapeOnWall(d.get());
    auto &stored = dynamic_cast<TDoor &>(*w.ShapesOnWall[0]);
    stored.ApplyFlipMark(2);
    EXPECT_EQ(lastStep().ActionID, uaFLIPWALLOBJECT);
    EXPECT_EQ(lastStep().Caption, QStringLiteral("Wandobjekt verändern"));
    EXPECT_EQ(lastStep().Param5, QStringLiteral("0"));
    EXPECT_EQ(lastStep().Param6, QStringLiteral("-1"));
    EXPECT_TRUE(stored.FMirrored);
    EXPECT_TRUE(stored.FRichtung);
    EXPECT_TRUE(stored.Selected());
    stored.ApplyFlipMark(3);
    EXPECT_EQ(lastStep().Param5, QStringLiteral("-1"));
    EXPECT_FALSE(stored.FRichtung);
    const int steps = cad.UndoRedoStack().UndoCount();
    stored.ApplyFlipMark(4);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps) << "a scale mark flips nothing";

    auto win = window(3, 1);
    w.AddShapeOnWall(win.get());
    auto &storedWindow = dynamic_cast<TWindow &>(*w.ShapesOnWall[1]);
    storedWindow.ApplyFlipMark(3);
    EXPECT_TRUE(storedWindow.FMirrored);
    EXPECT_TRUE(lastStep().Param6.isEmpty()) << "a window has no direction";
}

// An object ending exactly at its wall's end is shown; the trial scaling of a wall set
// measures its outline.
TEST_F(DoorWindowTest, EndOfTheWallAndTheSetsMeasuredScale)
{
    TWallSet &s = set({ { 0, 0 }, { 5, 0 } }, 0.3);
    auto d = door(4, 1);
    s.Walls[0]->AddShapeOnWall(d.get());
    EXPECT_FALSE(exported(s).isEmpty());

    cad.ScaleWalls = true;
    s.RefreshHelpPoints();
    const double width = s.GetDimension().X;
    const double height = s.GetDimension().Y;
    ASSERT_GE(width, 5);
    ASSERT_GT(height, 0.2);
    const double fx = s.Get_Empiric_ScaleX(2 * width, MyPoint(0, 0));
    const double fy = s.Get_Empiric_ScaleY(2 * height, MyPoint(0, 0));
    for (const auto &[f, horizontal] : { std::pair { fx, true }, { fy, false } }) {
        std::unique_ptr<TBaseShape> copy(cad.NewShape(soWallset));
        copy->Assign(&s);
        copy->Scale(MyPoint(0, 0), horizontal ? f : 1, horizontal ? 1 : f, &s, &cad.GetCanvas());
        auto &walls = dynamic_cast<TWallSet &>(*copy);
        walls.RefreshHelpPoints();
        const double got = horizontal ? walls.GetDimension().X : walls.GetDimension().Y;
        EXPECT_NEAR(got, 2 * (horizontal ? width : height), 1e-3) << horizontal;
    }
}

// The size labels of a door and a window as text calls at one angle, with ink near each.
TEST_F(DoorWindowTest, SizeLabels)
{
    cad.AutoBemassung = true;
    TWallSet &s = set({ { 1, 4 }, { 9, 4 } }, 0.3);
    auto d = door(0.5, 1);
    d->FHoehe = 2.2;
    s.Walls[0]->AddShapeOnWall(d.get());
    auto w = window(3, 1.26);
    w->FHoehe = 1.25;
    w->FBRH = 0.75;
    s.Walls[0]->AddShapeOnWall(w.get());
    clear();
    s.DrawObjectsOnWall(canvas, false, false, false, false);
    QStringList texts;
    QList<int> angles;
    for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut"))) {
        texts << call.Text;
        angles << call.Escapement;
        EXPECT_GT(inkedCount(QRect(call.Args[0] - 30, call.Args[1] - 30, 60, 60)), 0) << call.Text.toStdString();
    }
    EXPECT_EQ(texts, QStringList({ QStringLiteral("220"), QStringLiteral("100"), QStringLiteral("125"),
                         QStringLiteral("126"), QStringLiteral("BRH =75") }));
    ASSERT_EQ(angles.size(), 5);
    EXPECT_EQ(angles[0], angles[1]) << "width text parallel to the height text";
    screenshot(QStringLiteral("door-window-labels.png"));
}

} // namespace
