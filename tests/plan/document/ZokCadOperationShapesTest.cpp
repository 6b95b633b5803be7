// Working copies of plan shapes: which shapes each operation copies, the block they span,
// their insertion as new shapes with GUIDs of their own, and a source freed while copies
// exist leaves no copy pointing at it.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokCadClipboard.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/XRefObject.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

using namespace plan;
using namespace plantest;

namespace {

// Fixture that gives each test a plan of its own, held by f. The plan's shapes go with it, but
// lists that a test fills by hand, such as the clipboards, have to be emptied by that test.
struct OperationShapes : ::testing::Test
{
    ConverterFixture f;
    // Bound from f, so f must stay declared above it: members are initialised in the order of
    // declaration.
    TZokCad &cad = *f.cad;

    void SetUp() override { cad.SetRatio(100); }
    // Adds a box of side 1 straight to the plan, which then holds it; box(5) runs from (5, 0) to
    // (6, 1). Callers keep the pointer for comparison and do not delete it.
    TBaseShape *box(float x)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, 0), MyPoint(x + 1, 1) });
    }
};

// Deleting the source, undoing its creation, and a Clear: every way a plan shape is freed
// clears the copies' source and the hovered mark naming it; copies of other shapes keep theirs.
TEST_F(OperationShapes, FreedSourcesLeaveNoPointerBehind)
{
    // Each entry gets the plan and the source. The undo entry ignores the source and takes back
    // the latest step, so the insertion must be the last thing recorded when it runs.
    const struct
    {
        const char *Name;
        std::function<void(TZokCad &, TBaseShape *)> Free;
    } ways[] = {
        { "DeleteShape", [](TZokCad &c, TBaseShape *s) { c.DeleteShape(s->FGUID); } },
        { "undo of its creation",
            [](TZokCad &c, TBaseShape *) {
                c.UndoLastAction();
            } },
        { "FastDeleteShape", [](TZokCad &c, TBaseShape *s) { c.FastDeleteShape(c.GetShapeID(s)); } },
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Name);
        // Each round starts empty: first the copies of the round before, then the shapes, taken
        // from the front until none is left.
        cad.ClearOperationShapes();
        while (!cad.Shapes.isEmpty())
            cad.FastDeleteShape(0);
        TBaseShape *kept = box(5);
        // Drops the step of the kept box, so that the insertion below is the single step on the
        // stack and the undo cannot reach the kept one.
        cad.UndoRedoStack().Clear();
        // The model is a loose template that dies with the round. The source is the copy made from
        // it, put at index 0 and thereby moving the kept box to index 1.
        std::unique_ptr<TBaseShape> model(cad.NewShape(soRectangle));
        model->AddPoint(MyPoint(0, 0));
        model->AddPoint(MyPoint(1, 1));
        TBaseShape *source = cad.InsertCopyAtIndex(model.get(), 0);
        // The source is copied twice with the kept box in between, so clearing that stopped at the
        // first match, or that cleared the whole list, would show.
        cad.AddOperationShape(source);
        cad.AddOperationShape(kept);
        cad.AddOperationShape(source);
        cad.LastOperationMarkShape = source;
        way.Free(cad, source);
        // The kept box must be the one shape left while all three copies stay. Both sizes are
        // asserted because the lines below read by index.
        ASSERT_EQ(cad.Shapes.size(), 1);
        ASSERT_EQ(cad.OperationShapes.size(), 3);
        EXPECT_EQ(cad.OperationShapes[0]->RefShape, nullptr);
        EXPECT_EQ(cad.OperationShapes[1]->RefShape, kept);
        EXPECT_EQ(cad.OperationShapes[2]->RefShape, nullptr);
        EXPECT_EQ(cad.LastOperationMarkShape, nullptr);
    }
    // The copies of the last round still exist here, and copy 1 still names the kept box. Clear
    // frees that box but leaves the list of copies alone, so index 1 can still be read.
    cad.Clear();
    EXPECT_EQ(cad.OperationShapes[1]->RefShape, nullptr) << "a Clear frees every source";
    cad.ClearOperationShapes();
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
}

// Every GUID of the plan, parts included.
void collectGUIDs(const TBaseShape *AShape, QStringList &AOut)
{
    // The shape's own GUID comes first, then its parts, depth first. Shapes inside shapes are
    // reached by recursion; a kind without a branch below adds just its own GUID, so a new
    // composite kind needs a branch here or its parts go unchecked.
    AOut << AShape->FGUID;
    if (const auto *set = dynamic_cast<const TWallSet *>(AShape)) {
        // Walls are added here directly rather than by recursion, each followed by the doors and
        // windows standing on it.
        for (const TWall *w : set->Walls) {
            AOut << w->FGUID;
            for (const TBaseShape *o : w->ShapesOnWall)
                collectGUIDs(o, AOut);
        }
    } else if (const auto *g = dynamic_cast<const TGroupedObject *>(AShape)) {
        for (const TBaseShape *c : g->Childs())
            collectGUIDs(c, AOut);
    } else if (const auto *c = dynamic_cast<const TContainerObject *>(AShape)) {
        // A container may have no outline, so the pointer is tested before the recursion reads it.
        if (c->ContainerShape())
            collectGUIDs(c->ContainerShape(), AOut);
        for (const TBaseShape *k : c->Childs())
            collectGUIDs(k, AOut);
    } else if (const auto *h = dynamic_cast<const THatch *>(AShape)) {
        for (const TArrMyShapes &path : h->Paths())
            for (const TBaseShape *p : path)
                collectGUIDs(p, AOut);
    }
}

// Keeps duplicates on purpose: callers compare the size before and after removeDuplicates to find
// a GUID used twice.
QStringList planGUIDs(const TZokCad &ACad)
{
    QStringList out;
    for (const TBaseShape *s : ACad.Shapes)
        collectGUIDs(s, out);
    return out;
}

// A container of two boxes, a fill object of one box path, a wall set with a door and a group.
void fillClipboard(TZokCad &ACad)
{
    // Makes a box that is not in the plan, so whoever receives it becomes its owner.
    auto boxShape = [&](float x) {
        TBaseShape *b = ACad.NewShape(soRectangle);
        b->AddPoint(MyPoint(x, 0));
        b->AddPoint(MyPoint(x + 1, 1));
        return b;
    };
    auto *container = dynamic_cast<TContainerObject *>(ACad.NewShape(soContainer));
    // The outline is freed when this function returns while the container lives on, so
    // AssignContainerShape has to take a copy. The boxes below are handed over instead and must
    // not be deleted here.
    std::unique_ptr<TBaseShape> outline(boxShape(0));
    container->AssignContainerShape(outline.get());
    container->AddShape(boxShape(0));
    container->AddShape(boxShape(2));
    ACad.ClipboardShapes << container;
    auto *hatch = dynamic_cast<THatch *>(ACad.NewShape(soHatch));
    // The path has to exist before the box is added, as the box goes into it.
    hatch->AddPath();
    hatch->AddShape(boxShape(4));
    ACad.ClipboardShapes << hatch;
    TWallSet *set = AddWallSet(ACad, { MyPoint(0, 5), MyPoint(6, 5) });
    auto *door = dynamic_cast<TDoor *>(ACad.NewShape(soDoor));
    door->AddPoint(MyPoint(1, 5));
    door->AddPoint(MyPoint(2, 5));
    // The wall keeps a copy of the door, which is why the original is deleted right after.
    set->Walls[0]->AddShapeOnWall(door);
    delete door;
    // AddWallSet has put the set into the plan. It is taken out without being freed, or the plan
    // and the clipboard would both hold the same shape and the count of eight below would be
    // wrong.
    ACad.Shapes.removeAll(set);
    ACad.ClipboardShapes << set;
    auto *group = dynamic_cast<TGroupedObject *>(ACad.NewShape(soGroup));
    group->AddShape(boxShape(8));
    ACad.ClipboardShapes << group;
}

TEST_F(OperationShapes, PastesTwiceLeaveNoGUIDTwice)
{
    fillClipboard(cad);
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("EG"), QString());
    cad.ActiveLayerGUID = layer->GUID;
    // Noted before the first paste, to prove later that the insertion gave new GUIDs to parts as
    // well as to the shapes themselves.
    QStringList clipboardGUIDs;
    for (const TBaseShape *s : std::as_const(cad.ClipboardShapes))
        collectGUIDs(s, clipboardGUIDs);
    // From here on the stack holds nothing but the pastes, so its count can be compared with 2.
    cad.UndoRedoStack().Clear();
    int counts = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++counts; };
    for (int paste = 0; paste < 2; ++paste) {
        // Creating copies appends to the list, so without this the second round would hold eight
        // copies instead of four.
        cad.ClearOperationShapes();
        cad.CreateOperationShapes(omPasteShapesFromClipboard);
        ASSERT_EQ(cad.OperationShapes.size(), 4);
        // Reset just before the insertion, so that four inserted shapes must lead to a single
        // notification and earlier ones do not count.
        counts = 0;
        cad.InsertOperationShapes(nullptr);
        EXPECT_EQ(counts, 1);
        EXPECT_EQ(cad.OperationShapes.size(), 4) << "the copies stay for the next paste";
    }
    ASSERT_EQ(cad.Shapes.size(), 8);
    // Parts count too: the clipboard's container alone stands for four GUIDs, its own, its
    // outline's and those of its two boxes.
    QStringList all = planGUIDs(cad);
    const qsizetype total = all.size();
    all.removeDuplicates();
    EXPECT_EQ(all.size(), total) << "no GUID twice in the plan";
    for (const QString &g : std::as_const(clipboardGUIDs))
        EXPECT_FALSE(all.contains(g)) << "nor one of the clipboard's";
    for (const TBaseShape *s : std::as_const(cad.Shapes)) {
        EXPECT_EQ(s->FLayer, layer->GUID);
        EXPECT_FALSE(s->Selected());
    }
    EXPECT_FALSE(cad.FShapesCountEventMutex || cad.FSelectionEventMutex || cad.FDocumentModifiedMutex);
    // One step per paste, one element per shape.
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 2);
    // The last entry is the newest step, the second paste. Its elements 0 to 3 therefore belong to
    // the shapes at 4 to 7, as the first paste took 0 to 3.
    const TUndoRedoStackEntry &step = cad.UndoRedoStack().UndoList().back();
    EXPECT_EQ(step.Caption, cad.GetLangText(QStringLiteral("objekteinfuegen"), {}));
    ASSERT_EQ(step.Elements.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(step.Elements.Actions[std::size_t(i)].ActionID, uaPASTE);
        EXPECT_EQ(step.Elements.FGUIDS[std::size_t(i)], cad.Shapes[4 + i]->FGUID);
    }

    // Both containers dissolved, one undone: it comes back with its own parts, in its place.
    auto *first = dynamic_cast<TContainerObject *>(cad.Shapes[0]);
    auto *second = dynamic_cast<TContainerObject *>(cad.Shapes[4]);
    ASSERT_TRUE(first && second);
    // GUIDs are noted as strings because the container's pointer is of no use once it is
    // dissolved.
    const QString firstGUID = first->FGUID;
    QStringList firstParts;
    for (const TBaseShape *k : first->Childs())
        firstParts << k->FGUID;
    // The first container is dissolved last, so the undo brings back that one while the second
    // stays dissolved. Both come from one clipboard shape; if the pastes shared GUIDs, the parts
    // of one could be taken for those of the other.
    cad.DissolveContainer(second);
    cad.DissolveContainer(first);
    cad.UndoLastAction();
    const auto *rebuilt = dynamic_cast<const TContainerObject *>(cad.Shapes[0]);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->FGUID, firstGUID);
    QStringList rebuiltParts;
    for (const TBaseShape *k : rebuilt->Childs())
        rebuiltParts << k->FGUID;
    EXPECT_EQ(rebuiltParts, firstParts);

    // A deleted active layer: the copies keep their own.
    const QString goneLayer = layer->GUID;
    cad.DeleteLayer(layer);
    // Names a layer that no longer exists. The GUID was copied beforehand because the layer
    // pointer must not be read after the deletion.
    cad.ActiveLayerGUID = goneLayer;
    // The four copies of the second paste are still in the list; number 1, the hatch, gets a layer
    // that differs from the others.
    cad.OperationShapes[1]->FLayer = QStringLiteral("{OWN}");
    cad.InsertOperationShapes(nullptr);
    EXPECT_EQ(cad.Shapes.last()->FLayer, cad.OperationShapes.last()->FLayer);
    // Four shapes were appended, so copy i stands at size - 4 + i, and copy 1 at size - 3.
    EXPECT_EQ(cad.Shapes[cad.Shapes.size() - 3]->FLayer, QStringLiteral("{OWN}"));
    // qDeleteAll frees the shapes but leaves their pointers in the list, hence the clear after it.
    qDeleteAll(cad.ClipboardShapes);
    cad.ClipboardShapes.clear();
}

// Each inserted copy is reported with the new shape as the Sender, once it is in the plan
// (or the group) and recorded; a group inserted into a group hands its children over and is
// gone, so it is reported as null.
TEST_F(OperationShapes, EachInsertionIsReportedWithTheNewShape)
{
    TBaseShape *a = box(0);
    TArrMyShapes parts { box(2), box(3) };
    // Group returns the GUID of the new group, so the shape itself has to be looked up.
    auto *g = dynamic_cast<TGroupedObject *>(cad.GetShapeByGUID(cad.Group(parts, QString(), 0)));
    ASSERT_NE(g, nullptr);
    for (const bool intoGroup : { false, true }) {
        SCOPED_TRACE(intoGroup ? "into a group" : "into the plan");
        cad.ClearOperationShapes();
        cad.AddOperationShape(a);
        cad.AddOperationShape(g);
        // The target group stays outside the plan and is owned here. In the first round it is
        // null, which makes InsertOperationShapes insert into the plan.
        std::unique_ptr<TGroupedObject> target(
            intoGroup ? dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup)) : nullptr);
        QList<TBaseShape *> senders;
        cad.OnInsertFromOperationShape = [&](TObject *Sender) {
            // A failed ASSERT inside the handler leaves the handler, not the test; the size check
            // after the insertion still runs.
            const auto *sender = dynamic_cast<const TZokCad::TInsertedShapeSender *>(Sender);
            ASSERT_NE(sender, nullptr) << "the Sender names the shape";
            senders << sender->Shape;
            // Null stands for a group that was dissolved into the target, so there is no shape to
            // look up in the holder or the undo step.
            if (!sender->Shape)
                return;
            const TArrMyShapes &holder = target ? target->Childs() : cad.Shapes;
            EXPECT_TRUE(holder.contains(sender->Shape)) << "already inserted";
            // Read during the report, the last GUID of the newest step must be this shape's: each
            // copy is recorded before it is reported, not all of them at the end.
            EXPECT_EQ(cad.UndoRedoStack().UndoList().back().Elements.FGUIDS.back(),
                sender->Shape->FGUID)
                << "and recorded";
        };
        // Taken before the insertion, so the two new shapes are found at count and count + 1.
        const qsizetype count = cad.Shapes.size();
        cad.InsertOperationShapes(target.get());
        // The handler refers to locals of this round, so it must be removed before they go out of
        // scope.
        cad.OnInsertFromOperationShape = nullptr;
        ASSERT_EQ(senders.size(), 2);
        if (intoGroup) {
            EXPECT_EQ(senders[0], target->Childs()[0]);
            EXPECT_EQ(senders[1], nullptr) << "the group handed its children over";
            // One copy of the box and the two children handed over by the group's copy make three.
            EXPECT_EQ(target->Childs().size(), 3);
        } else {
            EXPECT_EQ(senders[0], cad.Shapes[count]);
            EXPECT_EQ(senders[1], cad.Shapes[count + 1]);
            EXPECT_NE(dynamic_cast<TGroupedObject *>(senders[1]), nullptr);
        }
    }
    cad.ClearOperationShapes();
}

// Which shapes each mode copies, and the block a move spans.
TEST_F(OperationShapes, ModesCopyTheirShapes)
{
    TBaseShape *a = box(0);
    TBaseShape *b = box(3);
    TLayer *l1 = cad.AddLayer(cad.Layers, QStringLiteral("A"), QString());
    TLayer *l2 = cad.AddLayer(cad.Layers, QStringLiteral("B"), QString());
    a->FLayer = l1->GUID;
    b->FLayer = l2->GUID;
    TBaseShape *onA = box(6);
    onA->FLayer = l1->GUID;
    TArrMyShapes parts { box(10), box(12) };
    const QString groupGUID = cad.Group(parts, QString(), 0);
    auto *group = dynamic_cast<TGroupedObject *>(cad.GetShapeByGUID(groupGUID));
    ASSERT_NE(group, nullptr);
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 8), MyPoint(5, 8), MyPoint(5, 12) });
    auto *door = dynamic_cast<TDoor *>(cad.NewShape(soDoor));
    door->AddPoint(MyPoint(1, 8));
    door->AddPoint(MyPoint(2, 8));
    set->Walls[0]->AddShapeOnWall(door);
    delete door;
    // The wall's own copy of the door, the one that can be selected and that a copy's RefShape
    // names.
    TBaseShape *onWall = set->Walls[0]->ShapesOnWall[0];
    // Layers were assigned directly above, so the visibility that the layer move goes by has to be
    // worked out before the modes run.
    cad.DoPreCalc_VisibilityAndModifiableCheck();

    // Select marks the shapes just before the copies are made; Sources lists the expected RefShape
    // of each copy, in list order. The table holds pointers, so it has to come after the shapes it
    // names.
    const struct
    {
        const char *Name;
        TOperationMode Mode;
        std::function<void()> Select;
        QList<const TBaseShape *> Sources;
    } cases[] = {
        { "move: the selection", omMoveShape, [&] { a->SetSelected(true); }, { a } },
        { "move: a wall set with a selected wall", omMoveShape,
            [&] { set->Walls[1]->SetSelected(true); }, { set } },
        { "layer move: the layer's visible shapes", omMoveShapeLayer,
            [&] { a->SetSelected(true); }, { a, onA } },
        { "vertex: a group with selected points in two children", omMoveVertex,
            [&] {
                // Childs() gives read access, hence the cast. One marked point in each of two
                // children must give two copies, both naming the group and not the child.
                const_cast<TBaseShape *>(group->Childs()[0])->Points[0].Selected = true;
                const_cast<TBaseShape *>(group->Childs()[1])->Points[1].Selected = true;
            },
            { group, group } },
        { "vertex: the wall, not the set", omMoveVertex,
            [&] { set->Walls[0]->Points[1].Selected = true; }, { set->Walls[0] } },
        { "object on a wall", omMoveObjectOnWall, [&] { onWall->SetSelected(true); }, { onWall } },
        { "clone: the selection, nothing of other layers", omCloneObject,
            [&] { b->SetSelected(true); }, { b } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts without marks. Point marks are cleared by hand at each level, in plan
        // shapes, group children and walls, or those of a vertex case would add copies to the
        // cases after it.
        cad.DeselectAll();
        for (TBaseShape *s : std::as_const(cad.Shapes)) {
            for (TMyPoint &p : s->Points)
                p.Selected = false;
            if (auto *g = dynamic_cast<TGroupedObject *>(s))
                for (TBaseShape *k : g->Childs())
                    for (TMyPoint &p : k->Points)
                        p.Selected = false;
        }
        for (TWall *w : std::as_const(set->Walls))
            for (TMyPoint &p : w->Points)
                p.Selected = false;
        // The door sits inside a wall, so its selection is taken back directly.
        onWall->SetSelected(false);
        cad.ClearOperationShapes();
        c.Select();
        cad.CreateOperationShapes(c.Mode);
        QList<const TBaseShape *> sources;
        for (const TBaseShape *copy : std::as_const(cad.OperationShapes))
            sources << copy->RefShape;
        EXPECT_EQ(sources, c.Sources);
    }
    // Set by the vertex case and read after the loop, so the later cases must leave it in place.
    EXPECT_EQ(group->Childs()[0]->FTemp, 1) << "marked for the vertex drag";

    // Twice without emptying: two copies of each.
    cad.DeselectAll();
    cad.ClearOperationShapes();
    a->SetSelected(true);
    cad.CreateOperationShapes(omMoveShape);
    cad.CreateOperationShapes(omMoveShape);
    EXPECT_EQ(cad.OperationShapes.size(), 2);
}

// The block of (0, 0)-(2, 2) and (1, -1)-(3, 1) is (0, -1)-(3, 2): each corner axis by axis
// (the corners carry the shapes' pen margin).
TEST_F(OperationShapes, TheBlockHoldsEveryCopy)
{
    // Both boxes stay owned here. The stencil list merely borrows them and is emptied without
    // deleting.
    std::unique_ptr<TBaseShape> p(cad.NewShape(soRectangle)), q(cad.NewShape(soRectangle));
    p->AddPoint(MyPoint(0, 0));
    p->AddPoint(MyPoint(2, 2));
    q->AddPoint(MyPoint(1, -1));
    q->AddPoint(MyPoint(3, 1));
    cad.StencilShapes << p.get() << q.get();
    cad.CreateOperationShapes(omPasteFromStencil);
    cad.StencilShapes.clear();
    ASSERT_EQ(cad.OperationShapes.size(), 2);
    // The distance by which the box's corner lies outside its point at 0: a left edge at -0.05
    // would give 0.05 and a block from (-0.05, -1.05) to (3.05, 2.05). Left and bottom come from
    // p, top and right from q, so no corner of the block is a corner of either shape.
    const float margin = 0 - p->GetTopLeft().X;
    EXPECT_FLOAT_EQ(cad.moveInitPtTopLeft.X, 0 - margin);
    EXPECT_FLOAT_EQ(cad.moveInitPtTopLeft.Y, -1 - margin);
    EXPECT_FLOAT_EQ(cad.moveInitPtBottomRight.X, 3 + margin);
    EXPECT_FLOAT_EQ(cad.moveInitPtBottomRight.Y, 2 + margin);
}

// A plan file of n lines for the references to load.
void writeLines(const QString &AFile, int ALines)
{
    // A separate plan, so the one under test is not touched. Line i runs from x = 2 to 4 at y = 2
    // + i; calling this again with the same name replaces the file's content.
    TZokCad plan { &platform::canvas::ConverterScreenDensity() };
    plan.SetRatio(100);
    for (int i = 0; i < ALines; ++i)
        plan.AddShape(soPolyLine, { MyPoint(2, 2 + float(i)), MyPoint(4, 2 + float(i)) });
    plan.SaveToFileRAW(AFile);
}

// The reference itself or the one a group or container holds directly: its loaded lines, -1
// when it was never loaded, -2 for a shape without one.
int referenceLines(const TBaseShape *AShape)
{
    const TBaseShape *ref = AShape;
    // value(0) gives null for an empty list, and the cast below passes null on, so an empty group
    // counts as a shape without a reference.
    if (const auto *g = dynamic_cast<const TGroupedObject *>(AShape))
        ref = g->Childs().value(0);
    else if (const auto *c = dynamic_cast<const TContainerObject *>(AShape))
        ref = c->Childs().value(0);
    const auto *x = dynamic_cast<const TXRefObject *>(ref);
    // A loaded reference without lines gives 0, which keeps it apart from -1 for one never loaded.
    return !x ? -2 : x->Loaded() ? int(x->Childs().size()) : -1;
}

// Pastes copy the shared clipboard's shapes when there is one, else the control's own; only
// those get their references refreshed: an unloaded one is loaded, one held by a group or a
// container is loaded again, a loaded top-level one keeps what it had.
TEST_F(OperationShapes, PasteCopiesTheClipboardsShapes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ref.zokcad"));
    writeLines(file, 2);
    // Naming the file does not load it; RefreshXREF does. With ALoad false the reference therefore
    // stays at -1.
    auto reference = [&](bool ALoad) {
        auto *x = dynamic_cast<TXRefObject *>(cad.NewShape(soXRef));
        for (const TMyPoint &p : { MyPoint(5, 5), MyPoint(15, 5), MyPoint(15, 15), MyPoint(5, 15) })
            x->AddPoint(p);
        x->SetReferenceFile(file);
        if (ALoad)
            x->RefreshXREF(false);
        return x;
    };
    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    // The reference goes in first because referenceLines looks at the first child.
    group->AddShape(reference(true));
    group->AddShape(cad.NewShape(soRectangle));
    auto *container = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    container->AddShape(reference(true));
    TBaseShape *plain = cad.NewShape(soRectangle);
    plain->AddPoint(MyPoint(0, 0));
    plain->AddPoint(MyPoint(1, 1));
    cad.ClipboardShapes = { reference(false), reference(true), group, container, plain };
    TZokCadClipboard shared;
    shared.AddShape(reference(false));
    shared.AddShape(cad.NewShape(soRectangle));
    // The file changes after the loads: a reload shows three lines.
    writeLines(file, 3);

    // The file had two lines at the first load and has three now, so 3 means loaded during the
    // paste, 2 kept from before and -1 untouched. The own clipboard's five results follow its
    // list: unloaded, loaded, in the group, in the container, plain box.
    const struct
    {
        const char *Plan;
        TZokCadClipboard *Shared;
        const TArrMyShapes &Sources;
        QList<int> Lines; // per copy, in list order
    } cases[] = {
        { "shared clipboard: its shapes, nothing refreshed", &shared, shared.ClipboardShapes,
            { -1, -2 } },
        { "own clipboard: references refreshed", nullptr, cad.ClipboardShapes, { 3, 2, 3, 3, -2 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Plan);
        cad.ClearOperationShapes();
        cad.Clipboard = c.Shared;
        cad.CreateOperationShapes(omPasteShapesFromClipboard);
        ASSERT_EQ(cad.OperationShapes.size(), c.Sources.size());
        QList<int> lines;
        for (qsizetype i = 0; i < c.Sources.size(); ++i) {
            const TBaseShape *copy = cad.OperationShapes[i];
            EXPECT_EQ(copy->RefShape, c.Sources[i]);
            // A copy carries its source's GUID at this stage; a new one is given on insertion.
            EXPECT_EQ(copy->FGUID, c.Sources[i]->FGUID);
            EXPECT_EQ(ShapeTypeOf(copy), ShapeTypeOf(c.Sources[i]));
            lines << referenceLines(copy);
        }
        EXPECT_EQ(lines, c.Lines);
    }
    EXPECT_EQ(referenceLines(cad.ClipboardShapes[0]), 3) << "the source is loaded too";
    // The plan outlives the local clipboard, so its pointer to it is taken back before the test
    // ends.
    cad.Clipboard = nullptr;
    cad.ClearOperationShapes();
    qDeleteAll(cad.ClipboardShapes);
    cad.ClipboardShapes.clear();
    qDeleteAll(shared.ClipboardShapes);
    shared.ClipboardShapes.clear();
}

// A wall object paste copies the doors and windows of the shared clipboard, else the
// control's own; the first copy becomes the object to place, its centre at (0, 0). Nothing
// to paste leaves the object to place as it was.
TEST_F(OperationShapes, WallObjectPasteCopiesAndPlacesTheFirst)
{
    // Makes a loose object of width 1 at y = 5, owned by the list it is put into.
    auto object = [&](TShapeObject AType, float x) {
        TBaseShape *o = cad.NewShape(AType);
        o->AddPoint(MyPoint(x, 5));
        o->AddPoint(MyPoint(x + 1, 5));
        return o;
    };
    cad.ClipboardWallShapes = { object(soDoor, 1), object(soWindow, 3) };
    TZokCadClipboard shared, empty;
    shared.AddWallShape(object(soWindow, 6));
    shared.AddShape(object(soDoor, 8)); // not a wall object of the clipboard

    // In the last case a shared clipboard is set but empty. No copies are expected although the
    // plan's own list holds two objects, so an empty shared clipboard does not fall back to that
    // list.
    const struct
    {
        const char *Plan;
        TZokCadClipboard *Shared;
        const TArrMyShapes &Sources;
    } cases[] = {
        { "own wall objects", nullptr, cad.ClipboardWallShapes },
        { "the shared clipboard's wall objects", &shared, shared.ClipboardWallObjects },
        { "a shared clipboard without any", &empty, empty.ClipboardWallObjects },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Plan);
        cad.ClearOperationShapes();
        cad.Clipboard = c.Shared;
        // Compared by address in the empty case, where the object placed by the case before must
        // still be there.
        const TBaseShape *before = cad.FNextWallObject;
        cad.CreateOperationShapes(omPasteShapesFromClipboardWallObject);
        ASSERT_EQ(cad.OperationShapes.size(), c.Sources.size());
        for (qsizetype i = 0; i < c.Sources.size(); ++i) {
            EXPECT_EQ(cad.OperationShapes[i]->RefShape, c.Sources[i]);
            EXPECT_EQ(ShapeTypeOf(cad.OperationShapes[i]), ShapeTypeOf(c.Sources[i]));
        }
        if (c.Sources.isEmpty()) {
            EXPECT_EQ(cad.FNextWallObject, before);
            continue;
        }
        const TBaseShape *next = cad.FNextWallObject;
        ASSERT_NE(next, nullptr);
        EXPECT_NE(next, cad.OperationShapes.first()) << "a copy of its own";
        EXPECT_EQ(next->FGUID, c.Sources.first()->FGUID);
        EXPECT_EQ(ShapeTypeOf(next), ShapeTypeOf(c.Sources.first()));
        // The door from (1, 5) to (2, 5) has its middle at (1.5, 5), so the object to place must
        // have been moved, not just copied.
        EXPECT_EQ(next->GetCenterPoint().X, 0);
        EXPECT_EQ(next->GetCenterPoint().Y, 0);
    }
    EXPECT_TRUE(cad.Shapes.isEmpty()) << "nothing enters the plan";
    cad.Clipboard = nullptr;
    cad.ClearOperationShapes();
    // The lists are visited by pointer so that clear empties the originals; iterating over copies
    // would leave freed shapes in them.
    for (TArrMyShapes *list : { &cad.ClipboardWallShapes, &shared.ClipboardWallObjects,
             &shared.ClipboardShapes }) {
        qDeleteAll(*list);
        list->clear();
    }
}

} // namespace
