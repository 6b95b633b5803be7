// Undo and redo of every kind that a command, a mouse drag or the host records, one case per
// kind: the plan before and after compared as plan files, and the reverse step read back.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Bezier.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Window.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plan;
using namespace plantest;

namespace {

// A plan of its own for each case of a table.
struct UndoKinds
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    UndoKinds()
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 100;
    }
    // The set-up is done: the history starts here, and the plan file as it is now.
    void recordNow()
    {
        stack.Clear();
        beforeCommand = planFileBytes(cad);
    }
    QByteArray beforeCommand;
    TWallSet *wallWithDoor(TDoor *&ADoor)
    {
        TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(6, 0), MyPoint(6, 4) });
        auto *door = dynamic_cast<TDoor *>(cad.NewShape(soDoor));
        door->AddPoint(MyPoint(1, 0));
        door->AddPoint(MyPoint(2, 0));
        set->Walls[0]->AddShapeOnWall(door);
        delete door;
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
    std::function<void(UndoKinds &)> Setup;
    std::function<void(UndoKinds &)> Record;
    std::function<void(UndoKinds &, const TUndoRedoStackEntry &AReverse)> CheckReverse;
};

QString guidOfDoor(TZokCad &ACad)
{
    for (TBaseShape *s : std::as_const(ACad.Shapes))
        if (auto *set = dynamic_cast<TWallSet *>(s))
            for (TWall *w : std::as_const(set->Walls))
                if (!w->ShapesOnWall.isEmpty())
                    return w->ShapesOnWall[0]->FGUID;
    return {};
}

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
    static const QList<KindCase> cases {
        { "flip of a door (the mouse's record)", uaFLIPWALLOBJECT,
            [](UndoKinds &t) {
                TDoor *door = nullptr;
                t.wallWithDoor(door);
                door->FMirrored = false;
                door->FRichtung = true;
            },
            [](UndoKinds &t) {
                TDoor *door = doorOf(t.cad);
                t.stack.Push(QStringLiteral("flip"), uaFLIPWALLOBJECT, 0, 0, 0, 0,
                    QStringLiteral("0"), QStringLiteral("-1"), nullptr, door->FGUID, nullptr, 0,
                    TScaleInfoEntry());
                door->FMirrored = true;
                door->FRichtung = false;
            },
            [](UndoKinds &t, const TUndoRedoStackEntry &r) {
                EXPECT_EQ(r.Caption, t.cad.GetLangText(QStringLiteral("wandobjektverändern"), {}));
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
                EXPECT_EQ(r.Param5, t.cad.Layers[0]->GUID);
                EXPECT_EQ(r.Param6, QStringLiteral("OG"));
                EXPECT_EQ(r.Elements.FGUIDS[0], QStringLiteral("010")) << "visible, frozen, locked";
                const TScaleInfoEntry &c = r.Elements.CenterPts[0];
                EXPECT_EQ(c.CenterX, 0x123456);
                EXPECT_EQ(c.CenterY, 0x654321);
                EXPECT_EQ(c.XDiff, 7);
                EXPECT_EQ(c.YDiff, 9);
            } },
        { "drag of a rotation centre (the mouse's record)", uaMOVECENTERPOINT,
            [](UndoKinds &t) {
                TBaseShape *s = t.cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(2, 2) });
                s->FCenterPointMode = cpmManual;
                s->SetCenterPoint(MyPoint(1, 1));
            },
            [](UndoKinds &t) {
                TBaseShape *s = t.cad.Shapes[0];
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
        UndoKinds t;
        k.Setup(t);
        t.stack.Clear();
        const QByteArray before = planFileBytes(t.cad);
        k.Record(t);
        const QByteArray after = planFileBytes(t.cad);
        ASSERT_NE(before, after);
        ASSERT_EQ(t.stack.UndoCount(), 1);
        EXPECT_EQ(t.stack.UndoList().back().ActionID, k.Kind);

        t.cad.UndoLastAction();
        EXPECT_EQ(planFileBytes(t.cad), before);
        EXPECT_EQ(t.stack.UndoCount(), 0);
        ASSERT_EQ(t.stack.RedoCount(), 1);
        const TUndoRedoStackEntry &reverse = t.stack.RedoList().back();
        EXPECT_EQ(reverse.ActionID, k.Kind);
        ASSERT_EQ(reverse.Elements.Count(), 1);
        k.CheckReverse(t, reverse);

        t.cad.ReDoLastAction();
        EXPECT_EQ(planFileBytes(t.cad), after);
        EXPECT_EQ(t.stack.RedoCount(), 0);
        ASSERT_EQ(t.stack.UndoCount(), 1);
        EXPECT_EQ(t.stack.UndoList().back().ActionID, k.Kind);

        // Once more round: the redone step undoes as the first did.
        t.cad.UndoLastAction();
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

TContainerObject *containerOf(TZokCad &ACad, int n, float x)
{
    auto *c = dynamic_cast<TContainerObject *>(ACad.NewShape(soContainer));
    std::unique_ptr<TBaseShape> outline(ACad.NewShape(soRectangle));
    outline->AddPoint(MyPoint(x, 0));
    outline->AddPoint(MyPoint(x + 5, 5));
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
    ACad.DoPreCalc_VisibilityAndModifiableCheck();
    for (TBaseShape *s : AShapes)
        s->SetSelected(true);
}

// Grouping and containers as one undo step each, between shapes that stay: undo gives the
// plan file before byte for byte (the sources at their places, with their GUIDs, names and
// grouping marks), redo the plan file after (the group or container with its GUID and name).
TEST(UndoKindsTable, GroupsAndContainersUndoAndRedoToTheSamePlanFile)
{
    const struct
    {
        const char *Name;
        TUndoAction Kind, ReverseKind;
        std::function<void(UndoKinds &)> Run; // builds the plan, then records (after Clear)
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        UndoKinds t;
        c.Run(t);
        if (HasFatalFailure())
            return;
        const QByteArray before = t.beforeCommand;
        ASSERT_FALSE(before.isEmpty());
        const QByteArray after = planFileBytes(t.cad);
        ASSERT_NE(before, after);
        ASSERT_EQ(t.stack.UndoCount(), 1);
        EXPECT_EQ(t.stack.UndoList().back().ActionID, c.Kind);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            t.cad.UndoLastAction();
            EXPECT_EQ(planFileBytes(t.cad), before);
            EXPECT_EQ(t.stack.UndoCount(), 0);
            ASSERT_EQ(t.stack.RedoCount(), 1);
            EXPECT_EQ(t.stack.RedoList().back().ActionID, c.ReverseKind);
            t.cad.ReDoLastAction();
            EXPECT_EQ(planFileBytes(t.cad), after);
            EXPECT_EQ(t.stack.RedoCount(), 0);
            ASSERT_EQ(t.stack.UndoCount(), 1);
            EXPECT_EQ(t.stack.UndoList().back().ActionID, c.Kind);
        }
    }
}

// A control that counts the GUIDs it draws.
struct GUIDCountingCad : TZokCad
{
    mutable int NewGUIDs = 0;
    QString GetNewGUID() const override
    {
        ++NewGUIDs;
        return TZokCad::GetNewGUID();
    }
};

// A snapshot is the shape with its GUID and name: recording deletions and property changes,
// undoing and redoing them draws no GUID.
TEST(UndoKindsTable, SnapshotsDrawNoGUIDOfTheirOwn)
{
    ConverterFixture f; // the dialog service
    GUIDCountingCad cad;
    cad.SetRatio(100);
    QStringList guids, names;
    for (int i = 0; i < 3; ++i) {
        TBaseShape *s = cad.AddShape(soRectangle, { MyPoint(i, 0), MyPoint(i + 1, 1) });
        guids << s->FGUID;
        names << s->FName;
    }
    TUndoRedoStack &stack = cad.UndoRedoStack();
    stack.Clear();
    const QByteArray before = planFileBytes(cad);
    cad.NewGUIDs = 0;
    cad.PushPropertyChange(QStringLiteral("colour"), cad.Shapes[1]);
    {
        const TUndoGroupScope group(stack);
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
        door->FMirrored = !c.WantMirrored;
        door->FRichtung = !c.WantDirection;
        t.stack.Clear();
        t.stack.Push(QStringLiteral("flip"), uaFLIPWALLOBJECT, 0, 0, 0, 0,
            QString::fromLatin1(c.Mirrored), QString::fromLatin1(c.Direction), nullptr,
            door->FGUID, nullptr, 0, TScaleInfoEntry());
        t.cad.UndoLastAction();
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
            gone.emplace_back(t.cad.NewShape(soRectangle));
            gone.back()->AddPoint(MyPoint(0, float(i)));
            gone.back()->AddPoint(MyPoint(1, float(i)));
            gone.back()->FName = QStringLiteral("d%1").arg(i);
        }
        t.stack.Clear();
        {
            const TUndoGroupScope group(t.stack);
            for (int i = 0; i < c.Temps.size(); ++i)
                t.stack.Push(QStringLiteral("del"), uaDELETESHAPE, c.Temps[i], 0, 0, c.Temps[i],
                    QString(), QString(), gone[std::size_t(i)].get(),
                    gone[std::size_t(i)]->FGUID, nullptr, 0, TScaleInfoEntry());
        }
        // The one-by-one model: from the last element to the first.
        for (qsizetype i = c.Temps.size() - 1; i >= 0; --i) {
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
            EXPECT_EQ(redo.Elements.FGUIDS[std::size_t(k)],
                gone[std::size_t(c.Temps.size() - 1 - k)]->FGUID);
        }
        EXPECT_EQ(t.cad.GetShapeByGUID(gone[0]->FGUID)->FName, QStringLiteral("d0"));
        t.cad.ReDoLastAction();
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
    const QString guid = container->FGUID;
    t.cad.FActiveContainer = container;
    EXPECT_TRUE(t.cad.IsContainerActive());
    TBaseShape *other = t.cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(1, 1) });
    t.cad.DeleteShape(t.cad.GetShapeID(other));
    ASSERT_EQ(t.cad.Shapes.size(), 1);
    t.cad.DeleteShape(0);
    t.cad.FastDeleteShape(0);
    EXPECT_EQ(t.cad.Shapes.size(), 1) << "the shape with the container's GUID stays";
    t.cad.Clear();
    EXPECT_FALSE(t.cad.IsContainerActive());
    TBaseShape *again = t.cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(1, 1) });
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
        if (selected > 120)
            for (int i = 0; i < selected - 120; ++i)
                t.cad.AddShape(soRectangle, { MyPoint(i, 3), MyPoint(i + 0.5f, 4) })->SetSelected(true);
        t.cad.Paint();
        EXPECT_EQ(t.cad.CanDrawSelectionDetails(), selected <= 100);
    }
}

} // namespace
