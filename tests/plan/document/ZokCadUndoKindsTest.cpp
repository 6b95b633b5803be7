// Undo and redo of every kind that a command, a mouse drag or the host records, one case per
// kind: the plan before and after compared as plan files, and the reverse step read back.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Bezier.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace plan;
using namespace plantest;

namespace {

// A plan of its own for each case of a table.
struct UndoKinds
{
    // The references below bind into f, so it must stay the first member: members are initialised
    // in the order they are declared. They are destroyed in reverse order, so the copies in
    // beforeShapes go before the plan they were made from.
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    UndoKinds()
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 100;
    }
    // The set-up is done: the history starts here, and the plan file as it is now, painted
    // once as the user sees it (drawing hands a container's selection to its outline, and
    // commands that repaint would do it after the recording).
    void recordNow()
    {
        // The paint has to come before the two records of the plan, since it may itself change
        // shapes. The bytes and the copies must then show one and the same state: the copies
        // supply the values that adoptAside writes back, and the bytes judge the result. A change
        // between the two lines would make a correct undo look wrong.
        cad.Paint();
        stack.Clear();
        beforeCommand = planFileBytes(cad);
        beforeShapes = copies();
    }
    // Filled by recordNow and empty until then. The group and container test uses that emptiness
    // to catch a row that forgot to call recordNow.
    QByteArray beforeCommand;
    // Copies owned by this struct and held in the order of the plan's list, because adoptAside
    // pairs them with the live shapes by index.
    std::vector<std::unique_ptr<TBaseShape>> beforeShapes;
    std::vector<std::unique_ptr<TBaseShape>> copies()
    {
        std::vector<std::unique_ptr<TBaseShape>> list;
        for (const TBaseShape *s : std::as_const(cad.Shapes)) {
            // NewShape gives an empty shape of the same kind and Assign fills it. The copy is not
            // added to the plan, so it does not show in the plan file, and the list here has to
            // free it.
            list.emplace_back(cad.NewShape(cad.GetShapeType(s)));
            list.back()->Assign(s);
        }
        return list;
    }
    TWallSet *wallWithDoor(TDoor *&ADoor)
    {
        // Three corners give two walls: Walls[0] from (0,0) to (6,0) and Walls[1] from (6,0) to
        // (6,4). The door from x 1 to 2 goes on the first. The row with doors on two walls relies
        // on the second one being there.
        TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(6, 0), MyPoint(6, 4) });
        auto *door = dynamic_cast<TDoor *>(cad.NewShape(soDoor));
        door->AddPoint(MyPoint(1, 0));
        door->AddPoint(MyPoint(2, 0));
        set->Walls[0]->AddShapeOnWall(door);
        delete door;
        // The wall holds a door object of its own: the one built above has just been deleted, so
        // the caller must get the door read back from the wall. Changing or selecting the template
        // instead would touch freed memory.
        ADoor = dynamic_cast<TDoor *>(set->Walls[0]->ShapesOnWall[0]);
        return set;
    }
};

// One kind: what the plan holds, the recording, and the fields of the step the undo leaves on
// the redo list (the step the redo leaves on the undo list reads as the recorded one).
struct KindCase
{
    const char *Name;
    TUndoAction Kind;
    // Runs before the history is cleared, so any steps it records itself do not count.
    std::function<void(UndoKinds &)> Setup;
    // Must leave exactly one step on the undo list and change something that the plan file shows;
    // the test asserts both.
    std::function<void(UndoKinds &)> Record;
    // Called after the first undo and before the redo, so the plan is back in its former state
    // while AReverse holds the values the undo replaced. AReverse refers into the redo list and
    // must not be kept past the call.
    std::function<void(UndoKinds &, const TUndoRedoStackEntry &AReverse)> CheckReverse;
};

// Gives the GUID of the first object on the first wall that has one, or an empty string when no
// wall carries anything.
QString guidOfDoor(TZokCad &ACad)
{
    for (TBaseShape *s : std::as_const(ACad.Shapes))
        if (auto *set = dynamic_cast<TWallSet *>(s))
            for (TWall *w : std::as_const(set->Walls))
                if (!w->ShapesOnWall.isEmpty())
                    return w->ShapesOnWall[0]->FGUID;
    return {};
}

// The same search as guidOfDoor, but returning the object. It is null when there is no wall object
// or the first one is no door; the flip row uses the result unchecked, so its set-up must have
// placed a door.
TDoor *doorOf(TZokCad &ACad)
{
    for (TBaseShape *s : std::as_const(ACad.Shapes))
        if (auto *set = dynamic_cast<TWallSet *>(s))
            for (TWall *w : std::as_const(set->Walls))
                if (!w->ShapesOnWall.isEmpty())
                    return dynamic_cast<TDoor *>(w->ShapesOnWall[0]);
    return nullptr;
}

const QList<KindCase> &kindCases()
{
    // Built once and shared. The lambdas capture nothing and get the plan as an argument, so one
    // row cannot hand state on to the next.
    static const QList<KindCase> cases {
        { "flip of a door (the mouse's record)", uaFLIPWALLOBJECT,
            [](UndoKinds &t) {
                TDoor *door = nullptr;
                t.wallWithDoor(door);
                // These two values are the former state that the pushed texts below name: False as
                // "0" and True as "-1". They have to agree, or the undo would not give back the
                // plan file taken before.
                door->FMirrored = false;
                door->FRichtung = true;
            },
            [](UndoKinds &t) {
                TDoor *door = doorOf(t.cad);
                // The step carries the state to return to, Param5 for FMirrored and Param6 for
                // FRichtung, so it is written from the values before the flip. The door itself is
                // changed just after, as the mouse would do it.
                t.stack.Push(QStringLiteral("flip"), uaFLIPWALLOBJECT, 0, 0, 0, 0,
                    QStringLiteral("0"), QStringLiteral("-1"), nullptr, door->FGUID, nullptr, 0,
                    TScaleInfoEntry());
                door->FMirrored = true;
                door->FRichtung = false;
            },
            [](UndoKinds &t, const TUndoRedoStackEntry &r) {
                EXPECT_EQ(r.Caption, t.cad.GetLangText(QStringLiteral("wandobjektverändern"), {}));
                // The undo swaps the roles: it stores what it found (mirrored, direction False) so
                // that the redo can put it back. That is "-1" and "0", the reverse of the recorded
                // pair.
                EXPECT_EQ(r.Param5, QStringLiteral("-1")) << "mirrored when undone";
                EXPECT_EQ(r.Param6, QStringLiteral("0"));
                EXPECT_EQ(r.Elements.FGUIDS[0], guidOfDoor(t.cad));
            } },
        { "move of a wall object", uaMOVEWALLOBJECT,
            [](UndoKinds &t) {
                TDoor *door = nullptr;
                t.wallWithDoor(door);
            },
            [](UndoKinds &t) {
                auto *set = dynamic_cast<TWallSet *>(t.cad.Shapes[0]);
                // No Push here: MoveShapeOnWall records its own step, which is the one step the
                // test then expects. Sorting afterwards puts the wall's list in order before the
                // plan file is taken.
                set->Walls[0]->MoveShapeOnWall(0, 1.5, 0.25);
                set->Walls[0]->SortObjectsOnWall();
            },
            [](UndoKinds &t, const TUndoRedoStackEntry &r) {
                const TUndoRedoStackEntry &done = t.stack.RedoList().back();
                EXPECT_EQ(done.Elements.FGUIDS[0], guidOfDoor(t.cad));
                EXPECT_EQ(r.Elements.FGUIDS[0], guidOfDoor(t.cad));
                EXPECT_EQ(r.Param1, 1.5) << "the undo's own move records the opposite difference";
                EXPECT_EQ(r.Param2, 0.25);
            } },
        { "page size (the host's record)", uaCHANGEPAGEDIMENSION, [](UndoKinds &) {},
            [](UndoKinds &t) {
                // The former width and height go into Param1 and Param2, so the push must precede
                // SetDimensionMM. The page is no shape, so the step carries no GUID, and the
                // reverse step is checked for an empty one too.
                t.stack.Push(QStringLiteral("page"), uaCHANGEPAGEDIMENSION, t.cad.GetPageWidth(),
                    t.cad.GetPageHeight(), 0, 0, QString(), QString(), nullptr, QString(), nullptr,
                    0, TScaleInfoEntry());
                t.cad.SetDimensionMM(594, 420);
            },
            [](UndoKinds &t, const TUndoRedoStackEntry &r) {
                EXPECT_EQ(r.Caption, t.cad.GetLangText(QStringLiteral("planformataendern"), {}));
                EXPECT_EQ(r.Param1, 594);
                EXPECT_EQ(r.Param2, 420);
                EXPECT_EQ(r.Elements.FGUIDS[0], QString());
            } },
        { "scale of the plan (the host's record)", uaCHANGERATIO, [](UndoKinds &) {},
            [](UndoKinds &t) {
                // Param1 is the old scale, 100 from the constructor of UndoKinds. After the undo
                // the reverse step holds 250, the scale it replaced.
                t.stack.Push(QStringLiteral("ratio"), uaCHANGERATIO, t.cad.Ratio(), 0, 0, 0,
                    QString(), QString(), nullptr, QString(), nullptr, 0, TScaleInfoEntry());
                t.cad.SetRatio(250);
            },
            [](UndoKinds &t, const TUndoRedoStackEntry &r) {
                EXPECT_EQ(r.Caption, t.cad.GetLangText(QStringLiteral("massstabveraendern"), {}));
                EXPECT_EQ(r.Param1, 250);
            } },
        { "layer properties", uaCHANGELAYERPROP,
            [](UndoKinds &t) {
                TLayer *l = t.cad.AddLayer(t.cad.Layers, QStringLiteral("EG"), QString());
                l->LineWidth = 0.35;
                l->Visible = true;
                l->Frozen = false;
                l->Locked = true;
                l->Brush.Color = 0x00FF00;
                l->Pen.Color = 0x0000FF;
                l->BrushColorIndex = 3;
                l->ColorIndex = 1;
                t.stack.Clear();
            },
            [](UndoKinds &t) {
                TLayer *l = t.cad.Layers[0];
                // Records the layer's present values, so it must be called before the first field
                // changes. Called later, it would store new values as the old ones and the undo
                // would leave them standing.
                t.cad.LayerPrepareChangesForUndo(l);
                l->Name = QStringLiteral("OG");
                l->LineWidth = 0.5;
                l->Visible = false;
                l->Frozen = true;
                l->Locked = false;
                l->Brush.Color = 0x123456;
                l->Pen.Color = 0x654321;
                l->BrushColorIndex = 7;
                l->ColorIndex = 9;
            },
            [](UndoKinds &t, const TUndoRedoStackEntry &r) {
                EXPECT_EQ(r.Caption, t.cad.GetLangText(QStringLiteral("layeraendern"), {}));
                EXPECT_EQ(r.Param1, 0.5);
                // A layer step finds its layer by the GUID in Param5, while Param6 carries the
                // name. The name cannot serve as the key, since it is one of the things that
                // change, here from EG to OG.
                EXPECT_EQ(r.Param5, t.cad.Layers[0]->GUID);
                EXPECT_EQ(r.Param6, QStringLiteral("OG"));
                // One digit for each flag as the undo found it: Visible was False, Frozen True and
                // Locked False, which reads 010.
                EXPECT_EQ(r.Elements.FGUIDS[0], QStringLiteral("010")) << "visible, frozen, locked";
                // A layer step uses the scale entry as four plain number slots: brush colour, pen
                // colour, brush colour index and colour index. The values are those set in the
                // recording above, which the undo has just replaced.
                const TScaleInfoEntry &c = r.Elements.CenterPts[0];
                EXPECT_EQ(c.CenterX, 0x123456);
                EXPECT_EQ(c.CenterY, 0x654321);
                EXPECT_EQ(c.XDiff, 7);
                EXPECT_EQ(c.YDiff, 9);
            } },
        { "drag of a rotation centre (the mouse's record)", uaMOVECENTERPOINT,
            [](UndoKinds &t) {
                TBaseShape *s = t.cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(2, 2) });
                // The centre must be manual for this row: for a centred shape it is worked out
                // from the points, and the stored one dragged here would not count.
                s->FCenterPointMode = cpmManual;
                s->SetCenterPoint(MyPoint(1, 1));
            },
            [](UndoKinds &t) {
                TBaseShape *s = t.cad.Shapes[0];
                // The step holds old minus new, the amount the undo has to add: 1 - 3.5 = -2.5 and
                // 1 - 0.25 = 0.75, which takes (3.5, 0.25) back to (1, 1). The reverse step
                // therefore holds 2.5 and -0.75.
                t.stack.Push(QStringLiteral("centre"), uaMOVECENTERPOINT, 1 - 3.5, 1 - 0.25, 0, 0,
                    QString(), QString(), nullptr, s->FGUID, nullptr, 0, TScaleInfoEntry());
                s->SetCenterPoint(MyPoint(3.5, 0.25));
            },
            [](UndoKinds &t, const TUndoRedoStackEntry &r) {
                EXPECT_EQ(r.Caption, t.cad.GetLangText(QStringLiteral("rotationspunktbewegen"), {}));
                EXPECT_EQ(r.Param1, 2.5);
                EXPECT_EQ(r.Param2, -0.75);
                EXPECT_EQ(r.Elements.FGUIDS[0], t.cad.Shapes[0]->FGUID);
            } },
        { "drag of a Bezier help point (the mouse's record)", uaMOVEBEZIER,
            [](UndoKinds &t) {
                t.cad.AddShape(soBezier,
                    { MyPoint(0, 0), MyPoint(1, 2), MyPoint(3, 2), MyPoint(4, 0) });
            },
            [](UndoKinds &t) {
                TBaseShape *b = t.cad.Shapes[0];
                // A curve is restored from a snapshot, not from a difference. The step must hold
                // its own copy of b as it is now, because Points[1] moves from (1, 2) to (1, 5) on
                // the next line and the undo has to bring back the 2.
                t.stack.Push(QStringLiteral("bezier"), uaMOVEBEZIER, 0, 0, 0, 0, QString(),
                    QString(), b, b->FGUID, nullptr, 0, TScaleInfoEntry());
                b->Points[1] = MyPoint(1, 5);
            },
            [](UndoKinds &t, const TUndoRedoStackEntry &r) {
                EXPECT_EQ(r.Caption, t.cad.GetLangText(QStringLiteral("bewegehp"), {}));
                ASSERT_NE(r.Elements.Shapes[0], nullptr);
                EXPECT_NE(dynamic_cast<const TBezier *>(r.Elements.Shapes[0].get()), nullptr);
                EXPECT_EQ(r.Elements.Shapes[0]->Points[1].Y, 5) << "the state the undo left";
                EXPECT_EQ(r.Elements.FGUIDS[0], t.cad.Shapes[0]->FGUID);
            } },
    };
    return cases;
}

TEST(UndoKindsTable, EveryKindUndoesAndRedoesWithItsReverseStep)
{
    for (const KindCase &k : kindCases()) {
        SCOPED_TRACE(k.Name);
        // A fresh plan for each row, so that shapes, layers and history left by one kind cannot
        // help or spoil the next.
        UndoKinds t;
        k.Setup(t);
        // Setting up adds shapes and layers, which may leave steps of their own. They have to go
        // before the recording, or the count of one below would not speak for the recorded step
        // alone.
        t.stack.Clear();
        const QByteArray before = planFileBytes(t.cad);
        k.Record(t);
        const QByteArray after = planFileBytes(t.cad);
        // Guards the comparisons that follow: if the recording changed nothing in the plan file,
        // an undo that did nothing would pass them.
        ASSERT_NE(before, after);
        ASSERT_EQ(t.stack.UndoCount(), 1);
        EXPECT_EQ(t.stack.UndoList().back().ActionID, k.Kind);

        t.cad.UndoLastAction();
        EXPECT_EQ(planFileBytes(t.cad), before);
        EXPECT_EQ(t.stack.UndoCount(), 0);
        ASSERT_EQ(t.stack.RedoCount(), 1);
        // A reference into the redo list, good until ReDoLastAction takes the entry away.
        // Everything read from it has to be read before that call.
        const TUndoRedoStackEntry &reverse = t.stack.RedoList().back();
        EXPECT_EQ(reverse.ActionID, k.Kind);
        // Asserted and not merely expected, because CheckReverse goes on to read the element at
        // index 0.
        ASSERT_EQ(reverse.Elements.Count(), 1);
        k.CheckReverse(t, reverse);

        t.cad.ReDoLastAction();
        EXPECT_EQ(planFileBytes(t.cad), after);
        EXPECT_EQ(t.stack.RedoCount(), 0);
        ASSERT_EQ(t.stack.UndoCount(), 1);
        EXPECT_EQ(t.stack.UndoList().back().ActionID, k.Kind);

        // Once more round: the redone step undoes as the first did.
        t.cad.UndoLastAction();
        // This undoes the step that the redo wrote, not the one Record pushed, so a redo that
        // leaves an incomplete step behind is found here.
        EXPECT_EQ(planFileBytes(t.cad), before);
    }
}

// The grouping and container commands: a box with a name at x.
TBaseShape *namedBox(TZokCad &ACad, const QString &AName, float x, float y = 0)
{
    TBaseShape *s = ACad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 1, y + 1) });
    s->FName = AName;
    return s;
}

// Puts n unit boxes side by side at y 5 and groups them; n = 2 and x = 8 cover (8, 5) to (10, 6).
// Group returns a GUID, which has to be looked up to reach the new shape, and the result is null
// if that is no group. An ASymbolID above 0 makes the group a symbol with a name. Call it before
// recordNow, since grouping is itself an undoable command.
TGroupedObject *groupOfBoxes(TZokCad &ACad, int n, float x, int ASymbolID = 0)
{
    TArrMyShapes parts;
    for (int i = 0; i < n; ++i)
        parts << namedBox(ACad, QStringLiteral("part %1").arg(x + float(i)), x + float(i), 5);
    auto *g = dynamic_cast<TGroupedObject *>(ACad.GetShapeByGUID(ACad.Group(parts, QString(), ASymbolID)));
    if (g && ASymbolID > 0)
        g->FSymbolName = QStringLiteral("Symbol %1").arg(ASymbolID);
    return g;
}

// Builds a container with a 5 by 5 outline from (x, 0) and n children half a unit wide, one at
// each whole step from x. The children stay within the outline for n up to 5. The plan takes over
// the finished container, so callers must not free it.
TContainerObject *containerOf(TZokCad &ACad, int n, float x)
{
    auto *c = dynamic_cast<TContainerObject *>(ACad.NewShape(soContainer));
    std::unique_ptr<TBaseShape> outline(ACad.NewShape(soRectangle));
    outline->AddPoint(MyPoint(x, 0));
    outline->AddPoint(MyPoint(x + 5, 5));
    // The outline is only lent: its unique_ptr still frees it when this function returns. The
    // children below are different, as release() hands each of them over for good.
    c->AssignContainerShape(outline.get());
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TBaseShape> child(ACad.NewShape(soRectangle));
        child->AddPoint(MyPoint(x + float(i), 1));
        child->AddPoint(MyPoint(x + float(i) + 0.5f, 2));
        c->AddShape(child.release());
    }
    ACad.AddShape(c);
    return c;
}

void select(TZokCad &ACad, std::initializer_list<TBaseShape *> AShapes)
{
    // Brings the visibility and modifiable state up to date for shapes and layers added since. So
    // a shape's layer has to be assigned before select is called, as the row with the locked layer
    // does.
    ACad.DoPreCalc_VisibilityAndModifiableCheck();
    // Selects in the order given, which matters to alignTo, where the first one is the reference.
    // Nothing is deselected here, so shapes selected earlier stay selected.
    for (TBaseShape *s : AShapes)
        s->SetSelected(true);
}

// Two plan files alike byte for byte; else where they part, with the bytes around it.
::testing::AssertionResult samePlanFile(const QByteArray &AHave, const QByteArray &AWant)
{
    if (AHave == AWant)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    // Stops at the end of the shorter file, so when one file is the beginning of the other, the
    // place reported is the shorter one's length.
    while (at < AHave.size() && at < AWant.size() && AHave[at] == AWant[at])
        ++at;
    // Shows 28 bytes, 12 of them before the difference, to give some context. A difference at byte
    // 100 prints bytes 88 to 115; one at byte 5 starts from 0, as the start must not go negative.
    const qsizetype from = std::max<qsizetype>(0, at - 12);
    return ::testing::AssertionFailure()
        << "sizes " << AHave.size() << " and " << AWant.size() << ", first difference at byte "
        << at << "\n  have " << AHave.mid(from, 28).toHex(' ').toStdString() << "\n  want "
        << AWant.mid(from, 28).toHex(' ').toStdString();
}

// What the replay gives back in other bits than the command found, as the undo of a move or
// turn does it:
// - Turns, and moves by a length that is no binary fraction, are reversed by turning and
//   moving back in single precision: a coordinate may come back off by its last bits (a
//   reference point at 0 moved by a pixel's length and back lands a few 1e-10 beside 0).
// - A move writes a centred shape's centre back as the moved points give it, plus the offset;
//   that stored centre is never read for a centred shape (its centre is worked out from the
//   points), and the move back cannot know what stood there before.
// Those fields take the wanted values (coordinates only within the rounding), so that the
// plan files then compare byte for byte in every other field.
struct TFieldsAside
{
    // Set for turns and for moves by a pixel. Coordinates and angles may then differ within
    // withinRounding; without it they must be equal.
    bool Rounding = false;
    // Set for moves. The stored centre is then taken over unchecked, but just for shapes that are
    // centred on both sides.
    bool StoredCentres = false;
    // When neither is set the test skips adoptAside, and the plan files must agree with no field
    // touched.
    bool any() const { return Rounding || StoredCentres; }
};

bool withinRounding(float AHave, float AWant)
{
    // The allowance is 8 float steps, relative for large values and absolute below 1: about 9.5e-7
    // up to 1, and about 1.1e-5 at 12. Without the floor of 1.0, a point that comes back at 1e-10
    // instead of 0 would fail, since the allowance would shrink along with the value. The sum is
    // done in double so that it adds no float rounding of its own.
    return std::abs(double(AHave) - double(AWant))
        <= 8 * double(std::numeric_limits<float>::epsilon())
        * std::max({ 1.0, std::abs(double(AHave)), std::abs(double(AWant)) });
}

::testing::AssertionResult adoptAside(TBaseShape &AHave, const TBaseShape &AWant, TFieldsAside A)
{
    // AHave is a live shape of the plan and is changed on purpose: accepted fields get the wanted
    // bits, so that the plan file can be compared byte for byte afterwards. The counts must agree
    // before the points are paired by index.
    if (AHave.Points.size() != AWant.Points.size())
        return ::testing::AssertionFailure() << "point counts of " << AHave.FName.toStdString();
    // Accepts one field or names the one that is off. With Rounding, 3.3000002 for 3.3 is accepted
    // and replaced, while 3.4 fails; without it, any difference fails. The field keeps its value
    // on failure, so the message shows what the replay gave.
    auto take = [&](float &AField, float AValue, const char *AWhat) {
        if (AField != AValue && !(A.Rounding && withinRounding(AField, AValue)))
            return ::testing::AssertionFailure()
                << AWhat << " of " << AHave.FName.toStdString() << ": " << AField << " for " << AValue;
        AField = AValue;
        return ::testing::AssertionSuccess();
    };
    // Just X and Y are treated here. Whatever else a point carries is left as it is for the
    // comparison of the plan files to judge.
    for (qsizetype i = 0; i < AHave.Points.size(); ++i) {
        if (auto r = take(AHave.Points[i].X, AWant.Points[i].X, "x"); !r)
            return r;
        if (auto r = take(AHave.Points[i].Y, AWant.Points[i].Y, "y"); !r)
            return r;
    }
    // Has to come before the checks below, which compare the centre like any other field. A manual
    // centre on either side is not taken over and must pass those checks.
    if (A.StoredCentres && AHave.FCenterPointMode == cpmCentered
        && AWant.FCenterPointMode == cpmCentered)
        AHave.FCenterPoint = AWant.FCenterPoint;
    // The five checks in the braces all run before the loop begins, so each acceptable field is
    // adopted even when another one fails. The loop then reports the first failure in the order
    // written.
    for (auto r : { take(AHave.FRefPt.X, AWant.FRefPt.X, "reference x"),
             take(AHave.FRefPt.Y, AWant.FRefPt.Y, "reference y"),
             take(AHave.FAngle, AWant.FAngle, "angle"),
             take(AHave.FCenterPoint.X, AWant.FCenterPoint.X, "centre x"),
             take(AHave.FCenterPoint.Y, AWant.FCenterPoint.Y, "centre y") })
        if (!r)
            return r;
    // The parts of compound shapes, pair by pair.
    auto parts = [&](const auto &AHaveParts, const auto &AWantParts) {
        // Works for any list of pointers to shapes: children, the paths of a fill object, walls
        // and the objects on them. Each pair goes through adoptAside again, so a group within a
        // group is followed to its innermost parts.
        if (AHaveParts.size() != AWantParts.size())
            return ::testing::AssertionFailure() << "part counts of " << AHave.FName.toStdString();
        for (qsizetype i = 0; i < AHaveParts.size(); ++i)
            if (auto r = adoptAside(*AHaveParts[i], *AWantParts[i], A); !r)
                return r;
        return ::testing::AssertionSuccess();
    };
    if (auto *h = dynamic_cast<TGroupedObject *>(&AHave))
        if (auto *w = dynamic_cast<const TGroupedObject *>(&AWant))
            return parts(h->Childs(), w->Childs());
    if (auto *h = dynamic_cast<THatch *>(&AHave)) {
        if (auto *w = dynamic_cast<const THatch *>(&AWant)) {
            // Paths are lists of parts in their own right, so their number is checked first and
            // then each pair of lists. An empty path passes against an empty one.
            if (h->Paths().size() != w->Paths().size())
                return ::testing::AssertionFailure() << "path counts";
            for (qsizetype i = 0; i < h->Paths().size(); ++i)
                if (auto r = parts(h->Paths()[i], w->Paths()[i]); !r)
                    return r;
        }
    }
    if (auto *h = dynamic_cast<TContainerObject *>(&AHave)) {
        if (auto *w = dynamic_cast<const TContainerObject *>(&AWant)) {
            // The outline is not among the children and needs its own call. If either side has
            // none, nothing is adopted and the difference is left for the plan files to show.
            if (h->ContainerShape() && w->ContainerShape())
                if (auto r = adoptAside(*h->ContainerShape(), *w->ContainerShape(), A); !r)
                    return r;
            return parts(h->Childs(), w->Childs());
        }
    }
    if (auto *h = dynamic_cast<TWallSet *>(&AHave)) {
        if (auto *w = dynamic_cast<const TWallSet *>(&AWant)) {
            // The walls go first, which also makes sure that both sets have the same number of
            // them. The loop below indexes both lists and needs that. It is a separate loop
            // because adoptAside has no branch for a wall and would not reach the doors and
            // windows on it by itself.
            if (auto r = parts(h->Walls, w->Walls); !r)
                return r;
            for (qsizetype i = 0; i < h->Walls.size(); ++i)
                if (auto r = parts(h->Walls[i]->ShapesOnWall, w->Walls[i]->ShapesOnWall); !r)
                    return r;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult adoptAside(
    TZokCad &ACad, const std::vector<std::unique_ptr<TBaseShape>> &AWant, TFieldsAside A)
{
    if (std::size_t(ACad.Shapes.size()) != AWant.size())
        return ::testing::AssertionFailure() << "shape counts";
    // Shapes are paired by their place in the list, not by GUID, so a shape put back at the wrong
    // place shows up as differing coordinates or points, or later in the plan files.
    for (std::size_t i = 0; i < AWant.size(); ++i)
        if (auto r = adoptAside(*ACad.Shapes[qsizetype(i)], *AWant[i], A); !r)
            return r;
    return ::testing::AssertionSuccess();
}

// A fill object of one rectangle and a text, as compound shapes move and turn their parts.
THatch *hatchOf(TZokCad &ACad, float x)
{
    auto *hatch = dynamic_cast<THatch *>(ACad.NewShape(soHatch));
    // The path is opened before the rectangle is added, so that there is one to take it. AddShape
    // then owns the part, hence the release().
    hatch->AddPath();
    std::unique_ptr<TBaseShape> part(ACad.NewShape(soRectangle));
    for (const TMyPoint &p : { MyPoint(x, 8), MyPoint(x + 2, 8), MyPoint(x + 2, 9.5f), MyPoint(x, 9.5f) })
        part->AddPoint(p);
    hatch->AddShape(part.release());
    ACad.AddShape(hatch);
    return hatch;
}

TTextObject *textAt(TZokCad &ACad, float x, float y)
{
    auto *text = dynamic_cast<TTextObject *>(ACad.NewShape(soText));
    text->FText = QStringLiteral("Flur");
    text->FSizeinMM = 6;
    text->FOriginRatio = ACad.Ratio();
    text->AddPoint(MyPoint(x, y));
    // Comes after the text, size, scale and point have been set, because it builds the text from
    // them, and before the text joins the plan.
    text->ReBuild();
    ACad.AddShape(text);
    return text;
}

// A wall set with its door, a fill object, a container and a text, all selected; the
// history starts after them.
void selectCompoundShapes(UndoKinds &t)
{
    TDoor *door = nullptr;
    TWallSet *set = t.wallWithDoor(door);
    THatch *hatch = hatchOf(t.cad, 1);
    TContainerObject *c = containerOf(t.cad, 2, 10);
    TTextObject *text = textAt(t.cad, 3, 12);
    // The set is selected but its door is not. The commands therefore record four elements, one
    // for each selected shape, and the door goes along with its wall. Both rows that use this
    // check for the four.
    select(t.cad, { set, hatch, c, text });
    t.recordNow();
}

// Aligning to the first selected shape: a box, then a polygon and a group selected after it,
// and a box selected as often as the reference is not moved.
std::function<void(UndoKinds &)> alignTo(TAlignShapeMode AMode)
{
    // AMode is captured by value, since the returned function runs long after alignTo has ended.
    // The box k0 is not selected and must stay where it is.
    return [AMode](UndoKinds &t) {
        namedBox(t.cad, QStringLiteral("k0"), 0);
        TBaseShape *p = t.cad.AddShape(soPolygon,
            { MyPoint(4, 0.5f), MyPoint(6.5f, 0.75f), MyPoint(5, 2.25f) });
        TGroupedObject *g = groupOfBoxes(t.cad, 2, 8);
        // Added last but selected first, so the row tells the first selected shape from the first
        // one in the list. Its coordinates, like those of the polygon, are multiples of a quarter,
        // which single precision holds exactly. That is why the align rows can do without
        // Rounding.
        TBaseShape *ref = t.cad.AddShape(soRectangle, { MyPoint(1.25f, 3), MyPoint(2.5f, 4.75f) });
        select(t.cad, { ref, p, g });
        t.recordNow();
        t.cad.AlignSelectedShapes(AMode);
        // Two elements, for the polygon and the group. The reference itself gets none.
        ASSERT_EQ(t.stack.UndoList().back().Elements.Count(), 2);
    };
}

// Grouping and containers as one undo step each, between shapes that stay: undo gives the
// plan file before byte for byte (the sources at their places, with their GUIDs, names and
// grouping marks), redo the plan file after (the group or container with its GUID and name).
// The same, twice round, for the commands on the selection: arrow keys, turns by key and by
// angle, alignment, the layer's record before the host changes it and the fill object made
// from the selection (fields a move or turn gives back otherwise set aside as said above).
TEST(UndoKindsTable, GroupsAndContainersUndoAndRedoToTheSamePlanFile)
{
    const struct
    {
        const char *Name;
        // Kind is what the recorded step and the redone one must read, ReverseKind what the undo
        // leaves on the redo list. They differ where undoing is a command of another sort, as with
        // grouping and detaching.
        TUndoAction Kind, ReverseKind;
        std::function<void(UndoKinds &)> Run; // builds the plan, then records (after Clear)
        // Left out by the rows whose undo must give back the same bits without help. Where it is
        // given, the order is Rounding, then StoredCentres.
        TFieldsAside Aside {};
    } cases[] = {
        { "Group of a group and a plain shape", uaCREATEGROUP, uaDETACHGROUP,
            [](UndoKinds &t) {
                namedBox(t.cad, QStringLiteral("k0"), 0);
                TGroupedObject *g1 = groupOfBoxes(t.cad, 2, 2);
                namedBox(t.cad, QStringLiteral("k1"), 8);
                TBaseShape *s = namedBox(t.cad, QStringLiteral("s"), 10);
                s->SetGrpTempIDKeepSymbols(7);
                namedBox(t.cad, QStringLiteral("k2"), 12);
                t.recordNow();
                t.cad.Group({ g1, s }, QString(), 0);
            } },
        { "Group of shapes named out of list order, one of them twice", uaCREATEGROUP,
            uaDETACHGROUP,
            [](UndoKinds &t) {
                TBaseShape *a = namedBox(t.cad, QStringLiteral("a"), 0);
                namedBox(t.cad, QStringLiteral("k0"), 2);
                TBaseShape *b = namedBox(t.cad, QStringLiteral("b"), 4);
                namedBox(t.cad, QStringLiteral("k1"), 6);
                TBaseShape *c = namedBox(t.cad, QStringLiteral("c"), 8);
                namedBox(t.cad, QStringLiteral("k2"), 10);
                t.recordNow();
                t.cad.Group({ c, a, c, b }, QString(), 0);
                ASSERT_EQ(t.cad.Shapes.size(), 4);
                // The list was a, k0, b, k1, c, k2. Going from the last name, b leaves from 2; c,
                // which stood at 4, has thereby moved down to 3; a leaves from 0, and the first c
                // is already gone. Those are three of the four elements, and the plan is left with
                // three kept boxes and the group.
                const TUndoRedoStackShapesArray &e = t.stack.UndoList().back().Elements;
                ASSERT_EQ(e.Count(), 4) << "c goes once";
                // Deleted from the last entry: b at 2, c at 3, a at 0.
                const int at[] = { 2, 3, 0 };
                for (std::size_t i = 0; i < 3; ++i)
                    EXPECT_EQ(e.Actions[i].Param1, at[i]) << i;
            } },
        { "GroupSelected", uaCREATEGROUP, uaDETACHGROUP,
            [](UndoKinds &t) {
                namedBox(t.cad, QStringLiteral("k0"), 0);
                TBaseShape *a = namedBox(t.cad, QStringLiteral("a"), 2);
                namedBox(t.cad, QStringLiteral("k1"), 4);
                TBaseShape *b = namedBox(t.cad, QStringLiteral("b"), 6);
                select(t.cad, { a, b });
                t.recordNow();
                t.cad.GroupSelected();
            } },
        { "Ungroup of a group between others", uaDETACHGROUP, uaCREATEGROUP,
            [](UndoKinds &t) {
                namedBox(t.cad, QStringLiteral("k0"), 0);
                TGroupedObject *g = groupOfBoxes(t.cad, 3, 2);
                g->FName = QStringLiteral("the group");
                namedBox(t.cad, QStringLiteral("k1"), 8)->SetGrpTempID(4);
                t.recordNow();
                t.cad.Ungroup(g, false);
            } },
        { "Ungroup of two three-part symbols kept as groups", uaDETACHGROUP, uaCREATEGROUP,
            [](UndoKinds &t) {
                // Must be set before Ungroup, which then takes the outer group apart but leaves
                // the two symbols whole. The plan ends with k0, the two symbols and k1, where full
                // ungrouping would have given six loose boxes.
                t.cad.KeepSymbolsAsGroups = true;
                namedBox(t.cad, QStringLiteral("k0"), 0);
                TGroupedObject *s1 = groupOfBoxes(t.cad, 3, 2, 5);
                TGroupedObject *s2 = groupOfBoxes(t.cad, 3, 10, 6);
                auto *outer = dynamic_cast<TGroupedObject *>(
                    t.cad.GetShapeByGUID(t.cad.Group({ s1, s2 }, QString(), 0)));
                namedBox(t.cad, QStringLiteral("k1"), 20);
                t.recordNow();
                t.cad.Ungroup(outer, false);
                ASSERT_EQ(t.cad.Shapes.size(), 4) << "two symbol groups between the boxes";
            } },
        { "CreateContainerItem from the selection", uaCREATECONTAINER, uaDISSOLVECONTAINER,
            [](UndoKinds &t) {
                namedBox(t.cad, QStringLiteral("k0"), 0);
                // The outline stands in the plan but is not selected: it is passed by itself,
                // while the selection supplies the contents.
                TBaseShape *outline = t.cad.AddShape(soRectangle,
                    { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3), MyPoint(0, 3) });
                TBaseShape *a = namedBox(t.cad, QStringLiteral("a"), 1);
                namedBox(t.cad, QStringLiteral("k1"), 8);
                TBaseShape *b = namedBox(t.cad, QStringLiteral("b"), 2);
                select(t.cad, { a, b });
                t.recordNow();
                t.cad.CreateContainerItem(outline);
            } },
        { "CreateContainerItem from a list", uaCREATECONTAINER, uaDISSOLVECONTAINER,
            [](UndoKinds &t) {
                namedBox(t.cad, QStringLiteral("k0"), 0);
                // Nothing is selected in this row, so the contents can come just from the list.
                // They lie beside the outline, at x 1 and 2 against a box from 0 to 1, so the
                // command must not depend on their being enclosed.
                TBaseShape *outline = namedBox(t.cad, QStringLiteral("outline"), 0, 0);
                TBaseShape *a = namedBox(t.cad, QStringLiteral("a"), 1);
                namedBox(t.cad, QStringLiteral("k1"), 8);
                TBaseShape *b = namedBox(t.cad, QStringLiteral("b"), 2);
                t.recordNow();
                t.cad.CreateContainerItem(outline, { a, b });
            } },
        { "DissolveContainer between others", uaDISSOLVECONTAINER, uaCREATECONTAINER,
            [](UndoKinds &t) {
                namedBox(t.cad, QStringLiteral("k0"), 0);
                TContainerObject *c = containerOf(t.cad, 3, 2);
                namedBox(t.cad, QStringLiteral("k1"), 8);
                t.recordNow();
                t.cad.DissolveContainer(c);
            } },
        { "arrow key right by a pixel: selected shapes and a group, a locked layer's shape stays",
            uaMOVESHAPE, uaMOVESHAPE,
            [](UndoKinds &t) {
                TLayer *locked = t.cad.AddLayer(t.cad.Layers, QStringLiteral("locked"), QString());
                locked->Locked = true;
                namedBox(t.cad, QStringLiteral("k0"), 1);
                // 3.3 and 1.7 have no exact form in single precision, and the length of a pixel
                // need not have one either. The way back may be off in the last bits, so this move
                // row asks for Rounding as well.
                TBaseShape *a = namedBox(t.cad, QStringLiteral("a"), 3.3f, 1.7f);
                TGroupedObject *g = groupOfBoxes(t.cad, 2, 6);
                TBaseShape *l = namedBox(t.cad, QStringLiteral("on locked"), 9);
                // Set before select, so that the check of what may be modified sees the locked
                // layer. The shape is asked to be selected like the others, but the step below
                // must hold two elements, not three.
                l->FLayer = locked->GUID;
                select(t.cad, { a, g, l });
                t.recordNow();
                t.cad.MoveSelectedShapesByArrow(TShiftState(), vkRight);
                ASSERT_EQ(t.stack.UndoList().back().Elements.Count(), 2);
            },
            { true, true } },
        { "arrow key down with Shift: a shape down, doors on two walls back along them",
            uaMOVEWALLOBJECT, uaMOVESHAPE, // the reverse's last push is the shape's move back
            [](UndoKinds &t) {
                // The rows that move with Shift choose their own step, a binary fraction, so that
                // moving there and back is exact and Rounding can stay off.
                t.cad.SnapWidth = 0.25;
                TDoor *door = nullptr;
                TWallSet *set = t.wallWithDoor(door);
                door->FDistToPivot = 1.5;
                auto *other = dynamic_cast<TDoor *>(t.cad.NewShape(soDoor));
                // Lies on the second wall, which runs from (6, 0) to (6, 4). As in wallWithDoor,
                // the wall keeps a door of its own and the template is deleted, so the pivot and
                // the selection are set on the one read back from ShapesOnWall.
                other->AddPoint(MyPoint(6, 1));
                other->AddPoint(MyPoint(6, 2));
                set->Walls[1]->AddShapeOnWall(other);
                delete other;
                set->Walls[1]->ShapesOnWall[0]->FDistToPivot = 1;
                TBaseShape *a = namedBox(t.cad, QStringLiteral("a"), 2.5f, 7);
                select(t.cad, { a });
                // The doors are parts of a wall and do not stand in the plan's list, so they are
                // selected one by one after select has run. The wall set is not selected;
                // otherwise the doors would move with it and not along their walls.
                door->SetSelected(true);
                set->Walls[1]->ShapesOnWall[0]->SetSelected(true);
                t.recordNow();
                t.cad.MoveSelectedShapesByArrow(ssShift, vkDown);
                ASSERT_EQ(t.stack.UndoList().back().Elements.Count(), 3);
            },
            { false, true } },
        { "rotation by key with Shift: three shapes each about its own centre", uaROTATE, uaROTATE,
            [](UndoKinds &t) {
                namedBox(t.cad, QStringLiteral("k0"), 0);
                TBaseShape *a = namedBox(t.cad, QStringLiteral("a"), 2);
                TBaseShape *p = t.cad.AddShape(soPolygon,
                    { MyPoint(4, 0), MyPoint(6.5f, 0.5f), MyPoint(5, 2.25f) });
                TGroupedObject *g = groupOfBoxes(t.cad, 2, 8);
                select(t.cad, { a, p, g });
                t.recordNow();
                t.cad.RotateSelectedShapesByArrow(ssShift, true);
                ASSERT_EQ(t.stack.UndoList().back().Elements.Count(), 3);
            },
            { true, false } },
        { "rotation by key, one degree back", uaROTATE, uaROTATE,
            [](UndoKinds &t) {
                TBaseShape *a = namedBox(t.cad, QStringLiteral("a"), 2.75f, 1.25f);
                auto *e = dynamic_cast<TEllipse *>(t.cad.NewShape(soEllipse));
                e->AddPoint(MyPoint(6, 1.5f));
                e->FRadiusX = 1.25;
                e->FRadiusY = 0.5;
                // Works the ellipse out from its point and radii, so it has to follow them and
                // come before the shape is added.
                e->Construct();
                t.cad.AddShape(e);
                select(t.cad, { a, e });
                t.recordNow();
                t.cad.RotateSelectedShapesByArrow(TShiftState(), false);
            },
            { true, false } },
        { "RotateSelectedShapes by 30 degrees", uaROTATE, uaROTATE,
            [](UndoKinds &t) {
                TBaseShape *a = namedBox(t.cad, QStringLiteral("a"), 1.5f, 3);
                TGroupedObject *g = groupOfBoxes(t.cad, 3, 4);
                select(t.cad, { a, g });
                t.recordNow();
                t.cad.RotateSelectedShapes(30);
            },
            { true, false } },
        { "LayerPrepareChangesForUndo, then the host changes the layer", uaCHANGELAYERPROP,
            uaCHANGELAYERPROP,
            [](UndoKinds &t) {
                TLayer *l = t.cad.AddLayer(t.cad.Layers, QStringLiteral("EG"), QString());
                l->LineWidth = 0.35;
                l->Locked = true;
                l->Brush.Color = 0x00FF00;
                l->BrushColorIndex = 3;
                t.cad.AddLayer(t.cad.Layers, QStringLiteral("OG"), QString());
                // A shape refers to its layer by GUID, so k0 stays on the layer when the host
                // renames it below. The second layer is there so that the undo has to pick the
                // right one.
                namedBox(t.cad, QStringLiteral("k0"), 0)->FLayer = l->GUID;
                t.recordNow();
                t.cad.LayerPrepareChangesForUndo(l);
                l->Name = QStringLiteral("UG");
                l->LineWidth = 0.7;
                l->Visible = false;
                l->Locked = false;
                l->Pen.Color = 0x0000FF;
                l->ColorIndex = 5;
            } },
        { "align left", uaMOVESHAPE, uaMOVESHAPE, alignTo(asmLeft), { false, true } },
        { "align right", uaMOVESHAPE, uaMOVESHAPE, alignTo(asmRight), { false, true } },
        { "align top", uaMOVESHAPE, uaMOVESHAPE, alignTo(asmTop), { false, true } },
        { "align bottom", uaMOVESHAPE, uaMOVESHAPE, alignTo(asmBottom), { false, true } },
        { "align centred across", uaMOVESHAPE, uaMOVESHAPE, alignTo(asmHorizontalCentered), { false, true } },
        { "align centred down", uaMOVESHAPE, uaMOVESHAPE, alignTo(asmVerticalCentered), { false, true } },
        { "align centre", uaMOVESHAPE, uaMOVESHAPE, alignTo(asmCenter), { false, true } },
        { "arrow key left with Shift: a wall set with its door, a fill object, a container, a text",
            uaMOVESHAPE, uaMOVESHAPE,
            [](UndoKinds &t) {
                // Half a unit, again a binary fraction, so the move back is exact and just the
                // stored centres are set aside.
                t.cad.SnapWidth = 0.5;
                selectCompoundShapes(t);
                t.cad.MoveSelectedShapesByArrow(ssShift, vkLeft);
                ASSERT_EQ(t.stack.UndoList().back().Elements.Count(), 4);
            },
            { false, true } },
        { "rotation by key: a wall set with its door, a fill object, a container, a text", uaROTATE,
            uaROTATE,
            [](UndoKinds &t) {
                selectCompoundShapes(t);
                t.cad.RotateSelectedShapesByArrow(TShiftState(), true);
                ASSERT_EQ(t.stack.UndoList().back().Elements.Count(), 4);
            },
            { true, false } },
        { "CreateHatchFromSelected of two rectangles and a text", uaCREATESHAPE, uaDELETESHAPE,
            [](UndoKinds &t) {
                namedBox(t.cad, QStringLiteral("k0"), 0);
                TBaseShape *a = t.cad.AddShape(soRectangle,
                    { MyPoint(1, 1), MyPoint(3, 1), MyPoint(3, 2.5f), MyPoint(1, 2.5f) });
                namedBox(t.cad, QStringLiteral("k1"), 5);
                TBaseShape *b = t.cad.AddShape(soRectangle,
                    { MyPoint(1.5f, 1.25f), MyPoint(2, 1.25f), MyPoint(2, 2), MyPoint(1.5f, 2) });
                TTextObject *text = textAt(t.cad, 2, 4);
                select(t.cad, { a, b, text });
                t.recordNow();
                t.cad.CreateHatchFromSelected();
                // Five shapes before and one more now: the sources stay in the plan. That is why
                // the step is a plain creation and its reverse a deletion.
                ASSERT_EQ(t.cad.Shapes.size(), 6);
                auto *hatch = dynamic_cast<THatch *>(t.cad.Shapes.back());
                ASSERT_NE(hatch, nullptr);
                // Two paths hold the rectangles, and the third has no parts. The empty one must
                // survive the redo too, since the plan files are compared whole.
                ASSERT_EQ(hatch->Paths().size(), 3);
                EXPECT_TRUE(hatch->Paths()[2].isEmpty());
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        UndoKinds t;
        c.Run(t);
        // An ASSERT inside Run leaves just the lambda. Without this check the test would go on
        // with a plan that is already wrong. It ends the whole test, so the rows after a failed
        // one do not run.
        if (HasFatalFailure())
            return;
        const QByteArray before = t.beforeCommand;
        ASSERT_FALSE(before.isEmpty());
        const QByteArray after = planFileBytes(t.cad);
        // Taken together with the bytes in after, while the plan is as the command left it, to
        // serve the redo as beforeShapes serves the undo.
        const std::vector<std::unique_ptr<TBaseShape>> afterShapes = t.copies();
        ASSERT_NE(before, after);
        ASSERT_EQ(t.stack.UndoCount(), 1);
        EXPECT_EQ(t.stack.UndoList().back().ActionID, c.Kind);
        // The second round replays steps that the first undo and redo wrote, not the one the
        // command recorded. It also starts from the adopted values, so rounding does not add up
        // from round to round.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            t.cad.UndoLastAction();
            if (c.Aside.any()) {
                // Must run before the plan file is written, as it puts the wanted bits into the
                // live shapes. A real difference in place, angle or number of parts stops the test
                // here with the shape's name.
                ASSERT_TRUE(adoptAside(t.cad, t.beforeShapes, c.Aside));
            }
            EXPECT_TRUE(samePlanFile(planFileBytes(t.cad), before));
            EXPECT_EQ(t.stack.UndoCount(), 0);
            ASSERT_EQ(t.stack.RedoCount(), 1);
            EXPECT_EQ(t.stack.RedoList().back().ActionID, c.ReverseKind);
            t.cad.ReDoLastAction();
            if (c.Aside.any()) {
                // Here the copies are those from after the command, since a redo turns or moves
                // again and rounds again.
                ASSERT_TRUE(adoptAside(t.cad, afterShapes, c.Aside));
            }
            EXPECT_TRUE(samePlanFile(planFileBytes(t.cad), after));
            EXPECT_EQ(t.stack.RedoCount(), 0);
            ASSERT_EQ(t.stack.UndoCount(), 1);
            EXPECT_EQ(t.stack.UndoList().back().ActionID, c.Kind);
        }
    }
}

// A control that counts the GUIDs it draws.
struct GUIDCountingCad : TZokCad
{
    // Mutable because GetNewGUID is const.
    mutable int NewGUIDs = 0;
    QString GetNewGUID() const override
    {
        // Counts and then lets the base class draw, so the shapes still get proper GUIDs. Calls
        // made while the base is being constructed do not arrive here, as the override is not yet
        // in force.
        ++NewGUIDs;
        return TZokCad::GetNewGUID();
    }
};

// A snapshot is the shape with its GUID and name: recording deletions and property changes,
// undoing and redoing them draws no GUID.
TEST(UndoKindsTable, SnapshotsDrawNoGUIDOfTheirOwn)
{
    // Declared before cad so that it outlives it. Its own plan is not used.
    ConverterFixture f; // the dialog service
    GUIDCountingCad cad;
    cad.SetRatio(100);
    QStringList guids, names;
    for (int i = 0; i < 3; ++i) {
        TBaseShape *s = cad.AddShape(soRectangle, { MyPoint(i, 0), MyPoint(i + 1, 1) });
        // Noted down now, because the shapes are deleted further on and the snapshots are compared
        // with these values.
        guids << s->FGUID;
        names << s->FName;
    }
    TUndoRedoStack &stack = cad.UndoRedoStack();
    stack.Clear();
    const QByteArray before = planFileBytes(cad);
    // Adding the shapes has drawn GUIDs; the count starts again here, so that it covers just the
    // recording and the replay.
    cad.NewGUIDs = 0;
    // Records the shape without changing it, so undoing this step too must lead back to the same
    // plan file.
    cad.PushPropertyChange(QStringLiteral("colour"), cad.Shapes[1]);
    {
        const TUndoGroupScope group(stack);
        // From the highest index down, so that a deletion does not shift the ones still to come.
        // Element i of the step therefore holds shape 2 - i. The scope ends with the braces and
        // makes one step of the three, which with the property step gives the count of two.
        for (int i = 2; i >= 0; --i)
            cad.DeleteShape(i);
    }
    EXPECT_EQ(cad.NewGUIDs, 0);
    ASSERT_EQ(stack.UndoCount(), 2);
    const TUndoRedoStackShapesArray &e = stack.UndoList().back().Elements;
    ASSERT_EQ(e.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(e.Shapes[std::size_t(i)], nullptr);
        EXPECT_EQ(e.Shapes[std::size_t(i)]->FGUID, guids[2 - i]);
        EXPECT_EQ(e.Shapes[std::size_t(i)]->FName, names[2 - i]);
    }
    // The deletion is undone, redone and undone again; the fourth call then undoes the property
    // step. The reference e above must not be used from here on, since its entry leaves the undo
    // list.
    cad.UndoLastAction();
    cad.ReDoLastAction();
    cad.UndoLastAction();
    cad.UndoLastAction();
    EXPECT_EQ(planFileBytes(cad), before);
    EXPECT_EQ(cad.NewGUIDs, 0) << "nor do undo and redo";
}

// A flip step's former states: "0" is False, every other text True.
TEST(UndoKindsTable, FlipTextsOtherThanZeroCountAsTrue)
{
    const struct
    {
        const char *Mirrored, *Direction;
        bool WantMirrored, WantDirection;
    } cases[] = {
        { "-1", "0", true, false },
        { "0", "-1", false, true },
        { "1", "x", true, true },
        { "", "0", true, false },
        { "0", "0", false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mirrored);
        UndoKinds t;
        TDoor *door = nullptr;
        t.wallWithDoor(door);
        // The door starts in the opposite of the wanted state, so the undo has to write both
        // fields. Starting from the wanted one, a replay that did nothing would pass.
        door->FMirrored = !c.WantMirrored;
        door->FRichtung = !c.WantDirection;
        t.stack.Clear();
        t.stack.Push(QStringLiteral("flip"), uaFLIPWALLOBJECT, 0, 0, 0, 0,
            QString::fromLatin1(c.Mirrored), QString::fromLatin1(c.Direction), nullptr,
            door->FGUID, nullptr, 0, TScaleInfoEntry());
        t.cad.UndoLastAction();
        // The door pointer is still good after the undo, because a flip changes the fields of the
        // door in place and does not replace it.
        EXPECT_EQ(door->FMirrored, c.WantMirrored);
        EXPECT_EQ(door->FRichtung, c.WantDirection);
    }
}

// Deletions of one step go back in one pass exactly where inserting them one after the other
// puts them: rising places (a deleted selection), places that fall or repeat, and places
// outside the list, which append.
TEST(UndoKindsTable, ReinsertsLandWhereOneByOneInsertsWould)
{
    const struct
    {
        const char *Name;
        QList<int> Temps; // FTemp of the elements, in the order they were pushed
    } cases[] = {
        { "a deleted selection", { 7, 5, 4, 1, 0 } },
        { "two neighbours", { 3, 2 } },
        { "falling places", { 1, 2, 3 } },
        { "repeated places", { 2, 2, 2 } },
        { "outside the list", { 40, 99, -3 } },
        { "mixed", { 6, 0, 50, 2, 2 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        UndoKinds t;
        // Kept shapes k0..k4, deleted ones d0..dn (their snapshots carry the places).
        QStringList model;
        for (int i = 0; i < 5; ++i) {
            TBaseShape *s = t.cad.AddShape(soRectangle, { MyPoint(i, 0), MyPoint(i + 1, 1) });
            s->FName = QStringLiteral("k%1").arg(i);
            model << s->FName;
        }
        std::vector<std::unique_ptr<TBaseShape>> gone;
        for (int i = 0; i < c.Temps.size(); ++i) {
            // These shapes never stand in the plan. They are pushed as if they had just been
            // deleted, which allows places that a real deletion could not give. The step makes its
            // own copies, so gone can be read again further down.
            gone.emplace_back(t.cad.NewShape(soRectangle));
            gone.back()->AddPoint(MyPoint(0, float(i)));
            gone.back()->AddPoint(MyPoint(1, float(i)));
            gone.back()->FName = QStringLiteral("d%1").arg(i);
        }
        t.stack.Clear();
        {
            // Makes one step of the pushes. Without it, a single undo would bring back just the
            // last of them.
            const TUndoGroupScope group(t.stack);
            for (int i = 0; i < c.Temps.size(); ++i)
                t.stack.Push(QStringLiteral("del"), uaDELETESHAPE, c.Temps[i], 0, 0, c.Temps[i],
                    QString(), QString(), gone[std::size_t(i)].get(),
                    gone[std::size_t(i)]->FGUID, nullptr, 0, TScaleInfoEntry());
        }
        // The one-by-one model: from the last element to the first.
        for (qsizetype i = c.Temps.size() - 1; i >= 0; --i) {
            // For the places 2, 2, 2 this gives k0 k1 d0 d1 d2 k2 k3 k4: each insert pushes the
            // earlier ones up. For 40, 99, -3 all three are appended, which gives d2 d1 d0 at the
            // end. The range is tested against the list as it has grown so far, not against the
            // five it began with.
            const int at = c.Temps[i];
            model.insert(at >= 0 && at < model.size() ? at : model.size(),
                QStringLiteral("d%1").arg(i));
        }
        t.cad.UndoLastAction();
        QStringList order;
        for (const TBaseShape *s : std::as_const(t.cad.Shapes))
            order << s->FName;
        EXPECT_EQ(order.join(QLatin1Char(',')), model.join(QLatin1Char(',')));
        ASSERT_EQ(t.stack.RedoCount(), 1);
        const TUndoRedoStackEntry &redo = t.stack.RedoList().back();
        ASSERT_EQ(redo.Elements.Count(), c.Temps.size());
        for (int k = 0; k < redo.Elements.Count(); ++k) {
            // Creations recorded from the last element to the first, each with its GUID.
            EXPECT_EQ(redo.Elements.Actions[std::size_t(k)].ActionID, uaCREATESHAPE);
            // The undo works from the last element to the first, so creation k belongs to the
            // deleted shape at size - 1 - k. With five deletions, creation 0 is d4.
            EXPECT_EQ(redo.Elements.FGUIDS[std::size_t(k)],
                gone[std::size_t(c.Temps.size() - 1 - k)]->FGUID);
        }
        // The search by GUID must find the shapes that came back as well, not just the list show
        // them.
        EXPECT_EQ(t.cad.GetShapeByGUID(gone[0]->FGUID)->FName, QStringLiteral("d0"));
        t.cad.ReDoLastAction();
        // The redo takes out the shapes that came back and leaves the five kept ones.
        EXPECT_EQ(t.cad.Shapes.size(), 5);
    }
}

// The container being edited is known by its GUID: while it is open, the shape with that
// GUID is never deleted; a Clear frees it and forgets it, so that the next plan's shapes are
// deleted as any.
TEST(UndoKindsTable, TheContainerBeingEditedIsHeldByItsGUID)
{
    UndoKinds t;
    TBaseShape *container = t.cad.NewShape(soContainer);
    t.cad.AddShape(container);
    // A copy of the text, as Clear frees the container and it is needed after that.
    const QString guid = container->FGUID;
    t.cad.FActiveContainer = container;
    EXPECT_TRUE(t.cad.IsContainerActive());
    TBaseShape *other = t.cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(1, 1) });
    // An open container does not block deletions as such: a shape with another GUID still goes.
    t.cad.DeleteShape(t.cad.GetShapeID(other));
    ASSERT_EQ(t.cad.Shapes.size(), 1);
    // Both ways of deleting have to refuse, the recorded one and the fast one, so the count is
    // checked after the two.
    t.cad.DeleteShape(0);
    t.cad.FastDeleteShape(0);
    EXPECT_EQ(t.cad.Shapes.size(), 1) << "the shape with the container's GUID stays";
    t.cad.Clear();
    EXPECT_FALSE(t.cad.IsContainerActive());
    TBaseShape *again = t.cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(1, 1) });
    // The new shape is given the old GUID on purpose. Had Clear kept that GUID as the one being
    // edited, this deletion would be refused and the list would not be empty.
    again->FGUID = guid;
    t.cad.DeleteShape(0);
    EXPECT_TRUE(t.cad.Shapes.isEmpty());
}

// Selection details are drawn for at most 100 selected shapes, as counted by the last paint.
TEST(UndoKindsTable, SelectionDetailsUpToOneHundredSelectedShapes)
{
    for (const int selected : { 0, 99, 100, 101, 150 }) {
        SCOPED_TRACE(selected);
        UndoKinds t;
        for (int i = 0; i < 120; ++i) {
            TBaseShape *s = t.cad.AddShape(soRectangle, { MyPoint(i, 0), MyPoint(i + 0.5f, 1) });
            s->SetSelected(i < selected);
        }
        // The first 120 shapes cover the counts up to 101, with unselected ones among them. For
        // 150 they are all selected, and another 30 are added in a second row.
        if (selected > 120)
            for (int i = 0; i < selected - 120; ++i)
                t.cad.AddShape(soRectangle, { MyPoint(i, 3), MyPoint(i + 0.5f, 4) })->SetSelected(true);
        // The paint takes the count that is asked for next, so it must follow the selecting. The
        // limit includes 100 itself: 100 gives True and 101 False.
        t.cad.Paint();
        EXPECT_EQ(t.cad.CanDrawSelectionDetails(), selected <= 100);
    }
}

} // namespace
