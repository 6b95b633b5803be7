// Walls drawn and edited with the mouse in the offscreen plan view, press by press: a chain
// from the first press to the double click, saved and read back; a chain continuing another
// set and one whose end merges into another; walls with thickness by the mouse, a room, an
// orthogonal wall from a face; a cut; doors placed; corners extruded.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/shapes/Door.h"
#include "platform/rtl/Streams.h"

#include <QTemporaryDir>

using namespace plan;
using namespace plantest;

namespace {

using platform::rtl::TMemoryStream;

struct WallDraw : PlanViewMouse
{
    void SetUp() override
    {
        PlanViewMouse::SetUp();
        // Half-metre grid: every press and move lands on exact Single values.
        cad.SnapWidth = 0.5;
        cad.UseGrid = true;
        cad.UseObjectSnap = false;
        cad.ShowReferenceLines = false;
    }
    void repaintPlan() { cad.Repaint(); }
    QPoint at(float x, float y) const { return px(x, y); }
    void hover(float x, float y, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        moveHeld(at(x, y), Qt::NoButton, AMods);
    }
    void click(float x, float y, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        press(at(x, y), Qt::LeftButton, AMods);
        release(at(x, y), Qt::LeftButton, AMods);
    }
    // A double click at a point, as the window system delivers it: a click, then the
    // second press and its release.
    void doubleClick(float x, float y)
    {
        click(x, y);
        send(QEvent::MouseButtonDblClick, at(x, y), Qt::LeftButton, Qt::LeftButton);
        release(at(x, y));
    }
    // Moves to each corner and clicks there.
    void clickThrough(const QList<QPointF> &ACorners)
    {
        for (const QPointF &p : ACorners) {
            hover(float(p.x()), float(p.y()));
            click(float(p.x()), float(p.y()));
        }
    }
    QList<TWallSet *> wallSets() const
    {
        QList<TWallSet *> sets;
        for (TBaseShape *s : cad.Shapes)
            if (auto *set = dynamic_cast<TWallSet *>(s))
                sets << set;
        return sets;
    }
    int undoSteps() { return cad.UndoRedoStack().UndoCount(); }
    TWallSet &creating() { return dynamic_cast<TWallSet &>(*cad.FCreatingShape); }
};

using Chain = QList<QPointF>;

Chain chainOf(const TWallSet &ASet)
{
    Chain c;
    for (const TWall *w : ASet.Walls)
        c << QPointF(w->Points[0].X, w->Points[0].Y);
    if (!ASet.Walls.isEmpty())
        c << QPointF(ASet.Walls.last()->Points[1].X, ASet.Walls.last()->Points[1].Y);
    return c;
}

std::string text(const Chain &c)
{
    std::string s;
    for (const QPointF &p : c)
        s += "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ") ";
    return s;
}

TEST_F(WallDraw, ChainFromFirstPressToDoubleClickBecomesOneSelectedSet)
{
    cad.SetOperationMode(omWall);
    const int steps = undoSteps();
    clickThrough({ { 2, 2 }, { 6, 2 }, { 6, 5 } });
    hover(4, 6);
    ASSERT_EQ(creating().Walls.size(), 3);
    savePicture("wall-chain-center-line.png");
    doubleClick(4, 6);

    const QList<TWallSet *> sets = wallSets();
    ASSERT_EQ(sets.size(), 1);
    const TWallSet &set = *sets[0];
    EXPECT_EQ(chainOf(set), (Chain { { 2, 2 }, { 6, 2 }, { 6, 5 }, { 4, 6 } })) << text(chainOf(set));
    EXPECT_TRUE(set.Selected());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    ASSERT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoList().back().ActionID, uaCREATESHAPE);

    // The plan file and the device file carry the set with its three walls.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("walls.zokcad"));
    cad.SaveToFileRAW(file);
    ConverterFixture back;
    ASSERT_TRUE(back.cad->LoadFromFileRAW(file));
    EXPECT_EQ(describe(*back.cad, false).toStdString(), describe(cad, false).toStdString());

    TMemoryStream device;
    cad.SaveTagFile(device, TZokCad::DefaultTaggedOptions());
    const QList<Block> blocks = blocksOf(device.Data());
    int counts = 0;
    for (const Block &b : blocks)
        counts += b.tag == 10006;
    // The set's block and one per wall.
    EXPECT_EQ(counts, 4);
    ConverterFixture fromDevice;
    TMemoryStream in(device.Data());
    ASSERT_TRUE(fromDevice.cad->LoadFromStream(in));
    ASSERT_EQ(fromDevice.cad->Shapes.size(), 1);
    const auto *read = dynamic_cast<const TWallSet *>(fromDevice.cad->Shapes[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(chainOf(*read), chainOf(set));
}

// The chain drawn in each input mode; the pictures show the line being drawn on its face.
TEST_F(WallDraw, ChainInEachInputMode)
{
    const struct
    {
        TMakeParLinesInputMode Mode;
        const char *Picture;
    } rows[] = {
        { TMakeParLinesInputMode::imCenterLine, "wall-chain-mode-center.png" },
        { TMakeParLinesInputMode::imUpperLine, "wall-chain-mode-upper.png" },
        { TMakeParLinesInputMode::imLowerLine, "wall-chain-mode-lower.png" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Picture);
        cad.SetOperationMode(omWall);
        creating().FWallInputMode = row.Mode;
        clickThrough({ { 2, 2 }, { 7, 2 } });
        hover(7, 6);
        EXPECT_EQ(chainOf(creating()), (Chain { { 2, 2 }, { 7, 2 }, { 7, 6 } }));
        savePicture(row.Picture);
    }
}

TEST_F(WallDraw, ChainStartedAtAnOpenEndJoinsThatSetWithOneUndoStep)
{
    TWallSet *open = AddWallSet(cad, { MyPoint(2, 2), MyPoint(6, 2) });
    const QString guid = open->FGUID;
    repaintPlan();
    cad.SetOperationMode(omWall);
    const int steps = undoSteps();
    // Beside the end, off the grid's points: the hover puts the press onto the end.
    hover(6.2f, 2.2f);
    ASSERT_EQ(cad.AttachWallSetGUID, guid);
    click(6.2f, 2.2f);
    clickThrough({ { 6, 5 } });
    hover(4, 5);
    ASSERT_FALSE(creating().Walls.isEmpty());
    EXPECT_EQ(creating().Walls[0]->Points[0].X, 6.0f);
    EXPECT_EQ(creating().Walls[0]->Points[0].Y, 2.0f);
    doubleClick(4, 5);

    ASSERT_EQ(wallSets().size(), 1);
    const Chain joined = { { 2, 2 }, { 6, 2 }, { 6, 5 }, { 4, 5 } };
    EXPECT_EQ(chainOf(*wallSets()[0]), joined) << text(chainOf(*wallSets()[0]));
    EXPECT_EQ(undoSteps(), steps + 1);
    cad.UndoLastAction();
    ASSERT_EQ(wallSets().size(), 1);
    EXPECT_EQ(chainOf(*wallSets()[0]), (Chain { { 2, 2 }, { 6, 2 } }));
    cad.ReDoLastAction();
    ASSERT_EQ(wallSets().size(), 1);
    EXPECT_EQ(chainOf(*wallSets()[0]), joined);
}

TEST_F(WallDraw, ChainEndingAtAnotherSetsEndMergesOnlyAt2018)
{
    for (const int version : { 2018, 2019 }) {
        SCOPED_TRACE(version);
        cad.Clear();
        AddWallSet(cad, { MyPoint(8, 2), MyPoint(8, 6) });
        repaintPlan();
        cad.Version = version;
        cad.SetOperationMode(omWall);
        clickThrough({ { 2, 2 }, { 5, 2 } });
        // Beside the other set's start: within 20 pixels, off the grid's points.
        hover(7.8f, 2.2f);
        doubleClick(7.8f, 2.2f);
        const QList<TWallSet *> sets = wallSets();
        if (version == 2018) {
            ASSERT_EQ(sets.size(), 1);
            EXPECT_EQ(chainOf(*sets[0]).size(), 4) << text(chainOf(*sets[0]));
            EXPECT_TRUE(chainOf(*sets[0]).contains(QPointF(2, 2)));
            EXPECT_TRUE(chainOf(*sets[0]).contains(QPointF(8, 6)));
        } else {
            EXPECT_EQ(sets.size(), 2);
        }
    }
}

TEST_F(WallDraw, WallsWithThicknessByTheMouse)
{
    cad.SetOperationMode(omWallMode1);
    clickThrough({ { 2, 2 }, { 6, 2 } });
    hover(6, 5);
    // The double click ends the line; the mouse then gives the thickness.
    doubleClick(6, 5);
    hover(7, 4);
    savePicture("wall-thickness-by-mouse.png");
    doubleClick(7, 4);
    const QList<TWallSet *> sets = wallSets();
    ASSERT_EQ(sets.size(), 1);
    ASSERT_GE(sets[0]->Walls.size(), 2);
    for (const TWall *w : sets[0]->Walls)
        EXPECT_NEAR(w->FDicke, 1, 1e-5);
    // The walls stand on the mouse's side of the line: half the thickness beside it.
    const TWall *last = sets[0]->Walls.last();
    EXPECT_NEAR(last->Points[0].X, 6.5, 1e-5);
    EXPECT_NEAR(last->Points[1].X, 6.5, 1e-5);
}

TEST_F(WallDraw, RoomFromOneCornerToTheOther)
{
    cad.SetOperationMode(omRoom_Type1);
    hover(2, 2);
    click(2, 2);
    hover(6, 5);
    savePicture("wall-room.png");
    click(6, 5);
    const QList<TWallSet *> sets = wallSets();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(chainOf(*sets[0]), (Chain { { 2, 2 }, { 6, 2 }, { 6, 5 }, { 2, 5 }, { 2, 2 } }));
    EXPECT_TRUE(sets[0]->IsClosed());
}

TEST_F(WallDraw, OrthogonalWallFromAFaceAtTheMousesDistance)
{
    TWallSet *room = AddWallSet(cad,
        { MyPoint(2, 2), MyPoint(10, 2), MyPoint(10, 8), MyPoint(2, 8), MyPoint(2, 2) });
    repaintPlan();
    cad.EnhancedWallCreationMode = true;
    cad.SetOperationMode(omWall);
    // On the top wall, inside the room: its inner face.
    hover(5, 2.1f, Qt::ShiftModifier);
    ASSERT_EQ(cad.OrthoWallSetGUID, room->FGUID);
    const TMyPoint foot = cad.OrthoWallRef1;
    ASSERT_NE(foot.X, -1);
    press(at(5, 2.1f), Qt::LeftButton, Qt::ShiftModifier);
    release(at(5, 2.1f), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(cad.OperationMode(), omCreateOrthoWall);
    // Off to the side: the first wall still stands square to the face, as long as the mouse
    // is far from it.
    hover(6.5f, 5);
    ASSERT_EQ(creating().Walls.size(), 1);
    const TWall &first = *creating().Walls[0];
    EXPECT_EQ(first.Points[0].X, foot.X);
    EXPECT_NEAR(first.Points[1].X, foot.X, 1e-5);
    EXPECT_NEAR(first.Points[1].Y, 5, 1e-5);
    EXPECT_NEAR(cad.OrthoWallDist, 5 - foot.Y, 1e-5);
    savePicture("wall-orthogonal.png");
    click(6.5f, 5);
    // The next wall stands square to the first.
    hover(8, 5.5f);
    doubleClick(8, 5.5f);
    const QList<TWallSet *> sets = wallSets();
    ASSERT_EQ(sets.size(), 2);
    const Chain c = chainOf(*sets[1]);
    ASSERT_EQ(c.size(), 3) << text(c);
    EXPECT_NEAR(c[1].y(), 5, 1e-5);
    EXPECT_NEAR(c[2].y(), 5, 1e-5);
    EXPECT_NEAR(c[2].x(), 8, 1e-5);
}

// ---- Cut, doors, corners ----

struct WallEdit : WallDraw
{
    TWallSet *room = nullptr;
    void SetUp() override
    {
        WallDraw::SetUp();
        room = AddWallSet(cad,
            { MyPoint(2, 2), MyPoint(8, 2), MyPoint(8, 6), MyPoint(2, 6), MyPoint(2, 2) });
        repaintPlan();
    }
};

// The piece from (3, 2) back round the corner to (2, 4) goes; the rest of the room stays as
// one open set, in one undo step.
TEST_F(WallEdit, CutTheShorterWayRoundInOneUndoStep)
{
    const struct
    {
        const char *Name;
        bool PressWithoutMove;
    } rows[] = { { "press, move, press", false }, { "press, press, move, press", true } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        cad.SetOperationMode(omCutWall);
        const int steps = undoSteps();
        hover(3, 2);
        click(3, 2);
        if (row.PressWithoutMove)
            click(3, 2);
        hover(2, 4);
        EXPECT_FALSE(cad.CurWallClockWise);
        if (row.Name == rows[0].Name)
            savePicture("wall-cut-piece.png");
        click(2, 4);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        const QList<TWallSet *> sets = wallSets();
        ASSERT_EQ(sets.size(), 1);
        const Chain c = chainOf(*sets[0]);
        EXPECT_FALSE(sets[0]->IsClosed()) << text(c);
        const QList<QPointF> ends = { c.first(), c.last() };
        EXPECT_TRUE(ends.contains(QPointF(2, 4))) << text(c);
        EXPECT_TRUE(ends.contains(QPointF(3, 2))) << text(c);
        EXPECT_EQ(c.size(), 5) << text(c);
        EXPECT_EQ(undoSteps(), steps + 1);
        cad.UndoLastAction();
        ASSERT_EQ(wallSets().size(), 1);
        EXPECT_TRUE(wallSets()[0]->IsClosed());
        room = wallSets()[0];
        repaintPlan();
    }
}

TEST_F(WallEdit, DoorIsPlacedWhereItFitsAndNotWhereItIsTooLong)
{
    cad.SetOperationMode(omDoor);
    hover(4, 2);
    click(4, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    ASSERT_EQ(room->Walls[0]->ShapesOnWall.size(), 1);
    // The press takes the unsnapped mouse point.
    EXPECT_NEAR(room->Walls[0]->ShapesOnWall[0]->FDistToPivot, 2, 0.02);

    // Half a metre before the wall's end there is no room for a door of 1 m.
    cad.SetOperationMode(omDoor);
    hover(7.5f, 2);
    click(7.5f, 2);
    EXPECT_EQ(room->Walls[0]->ShapesOnWall.size(), 1);
}

TEST_F(WallEdit, CornerExtrudedByTwoPresses)
{
    cad.SetOperationMode(omExtrudeEdge);
    hover(8, 2);
    click(8, 2);
    ASSERT_EQ(cad.ExtrudeEdgeMode, 1);
    hover(7, 3);
    click(7, 3);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    const QList<TWallSet *> sets = wallSets();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(chainOf(*sets[0]),
        (Chain { { 2, 2 }, { 7, 2 }, { 7, 3 }, { 8, 3 }, { 8, 6 }, { 2, 6 }, { 2, 2 } }))
        << text(chainOf(*sets[0]));
    cad.UndoLastAction();
    EXPECT_EQ(chainOf(*wallSets()[0]), (Chain { { 2, 2 }, { 8, 2 }, { 8, 6 }, { 2, 6 }, { 2, 2 } }));
}

} // namespace
