// Grouping, ungrouping, containers: the numbers and symbol data the children get, the undo
// step each command records (read back), the flags and locks after it, and undo and redo
// through the replay.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

using namespace plan;
using namespace plantest;

namespace {

struct Groups : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 100;
    }
    TBaseShape *box(float x, float y = 0)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 1, y + 1) });
    }
    // A group of the plan made of n boxes, as a symbol when ASymbolID is above 0.
    TGroupedObject *groupOf(int n, float x, int ASymbolID = 0)
    {
        TArrMyShapes parts;
        for (int i = 0; i < n; ++i)
            parts << box(x + float(i), 5);
        const QString guid = cad.Group(parts, QString(), ASymbolID);
        auto *g = dynamic_cast<TGroupedObject *>(cad.GetShapeByGUID(guid));
        if (g && ASymbolID > 0)
            g->FSymbolName = QStringLiteral("Symbol %1").arg(ASymbolID);
        return g;
    }
    QString text()
    {
        cad.DeselectAll();
        return describe(cad, false);
    }
    void expectFlagsClear(const char *AWhere)
    {
        SCOPED_TRACE(AWhere);
        EXPECT_FALSE(stack.Block());
        EXPECT_FALSE(cad.FShapesCountEventMutex);
        EXPECT_FALSE(cad.FSelectionEventMutex);
        EXPECT_EQ(stack.UndoGroupIndex(), 0);
    }
};

const TUndoRedoStackEntry &newest(const TUndoRedoStack &AStack)
{
    return AStack.UndoList().back();
}

// A step that took one shape out at its index (element 0, with its snapshot) and put the
// shapes AAdded in, each one element of AKind.
void expectOneOutThenIn(const TUndoRedoStackEntry &AStep, TUndoAction AKind, const QString &ACaption,
    const QString &ARemoved, int AIndex, const QStringList &AAdded)
{
    EXPECT_EQ(AStep.ActionID, AKind);
    EXPECT_EQ(AStep.Caption, ACaption);
    ASSERT_EQ(AStep.Elements.Count(), 1 + AAdded.size());
    EXPECT_EQ(AStep.Elements.Actions[0].ActionID, uaDELETESHAPE);
    EXPECT_EQ(AStep.Elements.FGUIDS[0], ARemoved);
    ASSERT_NE(AStep.Elements.Shapes[0], nullptr);
    EXPECT_EQ(AStep.Elements.Shapes[0]->FTemp, AIndex);
    for (int i = 0; i < AAdded.size(); ++i) {
        EXPECT_EQ(AStep.Elements.Actions[std::size_t(i + 1)].ActionID, AKind) << i;
        EXPECT_EQ(AStep.Elements.FGUIDS[std::size_t(i + 1)], AAdded[i]) << i;
    }
}

TEST_F(Groups, GroupNumbersChildrenByTheirFormerGroup)
{
    TGroupedObject *g1 = groupOf(2, 0);
    TBaseShape *s = box(10);
    s->SetGrpTempIDKeepSymbols(7);
    TBaseShape *t = box(12);
    const QString g1GUID = g1->FGUID, sGUID = s->FGUID, tGUID = t->FGUID;
    stack.Clear();
    int counts = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++counts; };
    const QString guid = cad.Group({ g1, s, nullptr, t }, QString(), 0);
    expectFlagsClear("after Group");
    EXPECT_EQ(counts, 1);
    auto *g = dynamic_cast<TGroupedObject *>(cad.GetShapeByGUID(guid));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(cad.Shapes.size(), 1) << "the sources left the plan";
    ASSERT_EQ(g->Childs().size(), 4);
    const TArrMyShapes &c = g->Childs();
    // a and b from g1 share 1, s (kept number 7) gets 2, t (kept number 0) 3.
    const int want[][2] = { { 1, 1 }, { 1, 1 }, { 2, 0 }, { 3, 0 } };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c[i]->GrpTempID(), want[i][0]) << i;
        EXPECT_EQ(c[i]->GrpTempIDKeepSymbols(), want[i][1]) << i;
        EXPECT_EQ(c[i]->GrpTempGUID(), guid) << i;
        EXPECT_FALSE(c[i]->Selected());
    }
    EXPECT_EQ(c[2]->FGUID, sGUID) << "copies keep their GUIDs";
    EXPECT_FALSE(g->ModifyChilds());
    EXPECT_EQ(g->GrpTempID(), 0);
    // One step: each source's deletion (last entry first, at its list index, with its
    // snapshot), then the new group.
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackEntry &step = newest(stack);
    EXPECT_EQ(step.ActionID, uaCREATEGROUP);
    EXPECT_EQ(step.Caption, cad.GetLangText(QStringLiteral("objektgruppieren"), {}));
    const struct
    {
        TUndoAction Kind;
        QString GUID;
        int Index;
    } records[] = { { uaDELETESHAPE, tGUID, 2 }, { uaDELETESHAPE, sGUID, 1 },
        { uaDELETESHAPE, g1GUID, 0 }, { uaCREATEGROUP, guid, 0 } };
    ASSERT_EQ(step.Elements.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto k = std::size_t(i);
        EXPECT_EQ(step.Elements.Actions[k].ActionID, records[i].Kind) << i;
        EXPECT_EQ(step.Elements.FGUIDS[k], records[i].GUID) << i;
        EXPECT_EQ(step.Elements.Actions[k].Param1, records[i].Index) << i;
        if (records[i].Kind == uaDELETESHAPE) {
            ASSERT_NE(step.Elements.Shapes[k], nullptr) << i;
            EXPECT_EQ(step.Elements.Shapes[k]->FGUID, records[i].GUID) << i;
            EXPECT_EQ(step.Elements.Shapes[k]->FTemp, records[i].Index) << i;
        } else {
            EXPECT_EQ(step.Elements.Shapes[k], nullptr);
        }
    }

    // A forced GUID, a symbol number; Group leaves block and locks as it found them.
    stack.SetBlock(true);
    cad.FSelectionEventMutex = true;
    TBaseShape *u = box(20);
    const QString forced = cad.Group({ u }, QStringLiteral("{FORCED}"), 42);
    EXPECT_EQ(forced, QStringLiteral("{FORCED}"));
    ASSERT_NE(cad.GetShapeByGUID(forced), nullptr);
    EXPECT_EQ(cad.GetShapeByGUID(forced)->FSymbolID, 42);
    EXPECT_TRUE(stack.Block());
    EXPECT_TRUE(cad.FSelectionEventMutex);
    EXPECT_FALSE(cad.FShapesCountEventMutex);
    EXPECT_EQ(stack.UndoCount(), 1) << "blocked: nothing recorded";
}

TEST_F(Groups, GroupingSymbolsKeepsTheirDataAndNumbersThePartsWithinEach)
{
    TGroupedObject *a = groupOf(3, 0, 5);
    TGroupedObject *b = groupOf(2, 10, 6);
    a->FShowInLegende = true;
    const QString guid = cad.Group({ a, b }, QString(), 0);
    auto *g = dynamic_cast<TGroupedObject *>(cad.GetShapeByGUID(guid));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Childs().size(), 5);
    const int symbol[] = { 5, 5, 5, 6, 6 }, part[] = { 1, 2, 3, 1, 2 }, number[] = { 1, 1, 1, 2, 2 };
    for (int i = 0; i < 5; ++i) {
        const TBaseShape *c = g->Childs()[i];
        EXPECT_EQ(c->FSymbolID, symbol[i]) << i;
        EXPECT_EQ(c->FSymbolGrpID, part[i]) << i;
        EXPECT_EQ(c->GrpTempID(), number[i]) << i;
        EXPECT_EQ(c->FSymbolName, QStringLiteral("Symbol %1").arg(symbol[i])) << i;
        EXPECT_EQ(c->FShowInLegende, i < 3) << i;
    }
}

TEST_F(Groups, GroupSelectedGroupsAnyNumberOfShapes)
{
    TBaseShape *a = box(0);
    box(2);
    TBaseShape *note = cad.AddShape(soNoteObject, { MyPoint(5, 5) });
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    a->SetSelected(true);
    if (note) {
        note->SetSelected(true);
    }
    stack.Clear();
    const QString guid = cad.GroupSelected();
    auto *g = dynamic_cast<TGroupedObject *>(cad.GetShapeByGUID(guid));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Childs().size(), 1) << "the note is left out";
    if (note) {
        EXPECT_FALSE(note->Selected());
    }
    // Nothing selected: an empty group, recorded.
    cad.DeselectAll();
    const QString empty = cad.GroupSelected();
    auto *e = dynamic_cast<TGroupedObject *>(cad.GetShapeByGUID(empty));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Childs().isEmpty());
    EXPECT_EQ(stack.UndoCount(), 2);
}

TEST_F(Groups, UngroupReleasesTheChildrenAsOneStep)
{
    TGroupedObject *g = groupOf(3, 0);
    box(10)->SetGrpTempID(4);
    const QStringList childGUIDs
        = { g->Childs()[0]->FGUID, g->Childs()[1]->FGUID, g->Childs()[2]->FGUID };
    const QString groupGUID = g->FGUID;
    stack.Clear();
    int counts = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++counts; };
    cad.Ungroup(g, false);
    expectFlagsClear("after Ungroup");
    EXPECT_EQ(counts, 1);
    ASSERT_EQ(cad.Shapes.size(), 4);
    EXPECT_EQ(cad.GetShapeByGUID(groupGUID), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cad.Shapes[1 + i]->FGUID, childGUIDs[i]) << "at the end, in child order";
        EXPECT_EQ(cad.Shapes[1 + i]->GrpTempID(), 1 + 4) << "moved past the plan's largest number";
    }
    // One step: the group's deletion at its index first, then one element per child.
    ASSERT_EQ(stack.UndoCount(), 1);
    expectOneOutThenIn(newest(stack), uaDETACHGROUP,
        cad.GetLangText(QStringLiteral("gruppeauflösen"), {}), groupGUID, 0, childGUIDs);
}

// Stored sub-group numbers may be any Int32: moving them past the largest saturates.
TEST_F(Groups, UngroupNumbersSaturate)
{
    TGroupedObject *g = groupOf(2, 0);
    const_cast<TBaseShape *>(g->Childs()[0])->SetGrpTempID(std::numeric_limits<int>::max() - 1);
    const_cast<TBaseShape *>(g->Childs()[0])->SetGrpTempIDKeepSymbols(std::numeric_limits<int>::max());
    box(10)->SetGrpTempID(std::numeric_limits<int>::max() - 5);
    cad.Ungroup(g, false);
    ASSERT_EQ(cad.Shapes.size(), 3);
    EXPECT_EQ(cad.Shapes[1]->GrpTempID(), std::numeric_limits<int>::max());
    EXPECT_EQ(cad.Shapes[1]->GrpTempIDKeepSymbols(), std::numeric_limits<int>::max());
    EXPECT_EQ(cad.Shapes[2]->GrpTempID(), std::numeric_limits<int>::max() - 4);
    EXPECT_EQ(cad.Shapes[0]->GrpTempID(), std::numeric_limits<int>::max() - 5);
}

TEST_F(Groups, SymbolsStayGroupsWhenTheControlKeepsThem)
{
    cad.KeepSymbolsAsGroups = true;
    TGroupedObject *symbol = groupOf(2, 0, 3);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    symbol->SetSelected(true);
    cad.UngroupSelected(false);
    EXPECT_EQ(cad.Shapes.size(), 1) << "a kept symbol is not ungrouped";
    cad.UngroupSelectedSymbols();
    EXPECT_EQ(cad.Shapes.size(), 2) << "but is when forced";
    expectFlagsClear("after UngroupSelected");

    // A group of two three-part symbols, a one-part symbol and two parts of one key with
    // different symbols.
    while (!cad.Shapes.isEmpty())
        cad.FastDeleteShape(0);
    TGroupedObject *s1 = groupOf(3, 0, 5);
    TGroupedObject *s2 = groupOf(3, 10, 6);
    TGroupedObject *single = groupOf(1, 20, 7);
    const QString outer = cad.Group({ s1, s2, single }, QString(), 0);
    auto *g = dynamic_cast<TGroupedObject *>(cad.GetShapeByGUID(outer));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Childs().size(), 7);
    stack.Clear();
    cad.Ungroup(g, false);
    ASSERT_EQ(cad.Shapes.size(), 3) << "two symbol groups and the single part";
    int groups = 0, singles = 0;
    for (const TBaseShape *s : std::as_const(cad.Shapes)) {
        if (const auto *sg = dynamic_cast<const TGroupedObject *>(s)) {
            ++groups;
            EXPECT_EQ(sg->Childs().size(), 3);
            EXPECT_TRUE(sg->FSymbolID == 5 || sg->FSymbolID == 6);
        } else {
            ++singles;
        }
    }
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(singles, 1);
    // One step: the group's deletion, then the single part and each sub-group one element;
    // the sub-groups' own groupings record nothing.
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackEntry &step = newest(stack);
    ASSERT_EQ(step.Elements.Count(), 4);
    EXPECT_EQ(step.Elements.Actions[0].ActionID, uaDELETESHAPE);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(step.Elements.Actions[i].ActionID, uaDETACHGROUP);
    expectFlagsClear("after Ungroup with symbols kept");

    // Undone: the six parts and the single come back in their group, not twelve.
    cad.UndoLastAction();
    ASSERT_EQ(cad.Shapes.size(), 1);
    auto *again = dynamic_cast<TGroupedObject *>(cad.Shapes[0]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->FGUID, outer);
    EXPECT_EQ(again->Childs().size(), 7);
    cad.ReDoLastAction();
    EXPECT_EQ(cad.Shapes.size(), 3);
    EXPECT_EQ(stack.UndoCount(), 1) << "the redone ungrouping is one step";

    // Two members of one key with different symbols: a sub-group of symbol 0.
    while (!cad.Shapes.isEmpty())
        cad.FastDeleteShape(0);
    TGroupedObject *mixed = groupOf(2, 0, 8);
    const QString wrap = cad.Group({ mixed }, QString(), 0);
    auto *wrapper = dynamic_cast<TGroupedObject *>(cad.GetShapeByGUID(wrap));
    ASSERT_NE(wrapper, nullptr);
    const_cast<TBaseShape *>(wrapper->Childs()[1])->FSymbolID = 9;
    cad.Ungroup(wrapper, false);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.Shapes[0]->FSymbolID, 0);
}

// A symbol group made while the control keeps symbols as groups is taken back by the undo
// like any other grouping: its parts come back where they were.
TEST_F(Groups, UndoOfAKeptSymbolGroupPutsThePartsBack)
{
    cad.KeepSymbolsAsGroups = true;
    TArrMyShapes parts { box(0), box(2) };
    box(4);
    stack.Clear();
    const QByteArray before = planFileBytes(cad);
    const QString guid = cad.Group(parts, QString(), 4);
    const QByteArray grouped = planFileBytes(cad);
    cad.UndoLastAction();
    EXPECT_EQ(planFileBytes(cad), before);
    EXPECT_EQ(cad.GetShapeByGUID(guid), nullptr);
    cad.ReDoLastAction();
    EXPECT_EQ(planFileBytes(cad), grouped);
    cad.KeepSymbolsAsGroups = false;
}

// What undoing a grouping records: the group's deletion (its snapshot at its index), then
// one element per source put back, as the ungrouping it amounts to.
TEST_F(Groups, TheUndoOfAGroupingRecordsWhatItPutBack)
{
    box(0);
    TBaseShape *a = box(2);
    box(3);
    TBaseShape *b = box(4);
    const QStringList sources { a->FGUID, b->FGUID };
    stack.Clear();
    const QString guid = cad.Group({ a, b }, QString(), 0);
    cad.UndoLastAction();
    ASSERT_EQ(stack.RedoCount(), 1);
    // The group stood last, at 2.
    expectOneOutThenIn(stack.RedoList().back(), uaDETACHGROUP,
        cad.GetLangText(QStringLiteral("gruppeauflösen"), {}), guid, 2, sources);
    EXPECT_EQ(cad.Shapes[1]->FGUID, sources[0]);
    EXPECT_EQ(cad.Shapes[3]->FGUID, sources[1]);
}

TEST_F(Groups, ContainersFromTheSelection)
{
    // A rectangle drawn from its top-right corner: P1 and P3 swap.
    TBaseShape *outline = cad.AddShape(soRectangle,
        { MyPoint(4, 0), MyPoint(0, 0), MyPoint(0, 3), MyPoint(4, 3) });
    ASSERT_EQ(outline->Points.size(), 4);
    stack.Clear();
    cad.CreateContainerItem(outline);
    EXPECT_EQ(cad.Shapes.size(), 1) << "nothing selected: nothing built";
    EXPECT_EQ(stack.UndoCount(), 0);
    expectFlagsClear("after an empty container");
    EXPECT_EQ(outline->Points[1].X, 4);
    EXPECT_EQ(outline->Points[1].Y, 3);
    EXPECT_EQ(outline->Points[3].X, 0);

    TBaseShape *a = box(1, 1);
    TBaseShape *b = box(2, 1);
    auto *inner = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    cad.AddShape(inner);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    for (TBaseShape *s : { a, b, static_cast<TBaseShape *>(inner), outline })
        s->SetSelected(true);
    const QStringList partGUIDs = { a->FGUID, b->FGUID };
    ASSERT_TRUE(a->Selected() && b->Selected());
    stack.SetBlock(true);
    cad.FShapesCountEventMutex = true;
    cad.CreateContainerItem(outline);
    expectFlagsClear("after CreateContainerItem");
    ASSERT_EQ(cad.Shapes.size(), 2) << "the inner container and the new one";
    EXPECT_EQ(cad.Shapes[0], inner);
    EXPECT_FALSE(inner->Selected()) << "never nested, deselected";
    auto *c = dynamic_cast<TContainerObject *>(cad.Shapes[1]);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Childs().size(), 2);
    EXPECT_EQ(c->Childs()[0]->FGUID, partGUIDs[0]);
    ASSERT_NE(c->ContainerShape(), nullptr);
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackEntry &step = newest(stack);
    EXPECT_EQ(step.ActionID, uaCREATECONTAINER);
    EXPECT_EQ(step.Caption, cad.GetLangText(QStringLiteral("contcreate"), {}));
    const QString containerGUID = c->FGUID;

    // The step: the deletions of b, a (from the last) and the outline, then the container.
    ASSERT_EQ(step.Elements.Count(), 4);
    EXPECT_EQ(step.Elements.FGUIDS[0], partGUIDs[1]);
    EXPECT_EQ(step.Elements.FGUIDS[1], partGUIDs[0]);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(step.Elements.Actions[i].ActionID, uaDELETESHAPE) << i;
    EXPECT_EQ(step.Elements.Actions[3].ActionID, uaCREATECONTAINER);
    EXPECT_EQ(step.Elements.FGUIDS[3], containerGUID);

    // Undo removes the container and puts outline and parts back where they were; redo
    // brings the container back with its GUID.
    cad.UndoLastAction();
    ASSERT_EQ(cad.Shapes.size(), 4);
    EXPECT_EQ(cad.GetShapeByGUID(containerGUID), nullptr);
    EXPECT_EQ(cad.Shapes[1]->FGUID, partGUIDs[0]);
    EXPECT_EQ(cad.Shapes[2]->FGUID, partGUIDs[1]);
    EXPECT_EQ(cad.Shapes[3], inner);
    ASSERT_EQ(stack.RedoCount(), 1);
    const TUndoRedoStackEntry &reverse = stack.RedoList().back();
    EXPECT_EQ(reverse.ActionID, uaDISSOLVECONTAINER);
    EXPECT_EQ(reverse.Elements.Count(), 4) << "the container's deletion, then outline and parts";
    cad.ReDoLastAction();
    ASSERT_EQ(cad.Shapes.size(), 2);
    EXPECT_EQ(cad.Shapes[1]->FGUID, containerGUID);
    EXPECT_EQ(stack.UndoCount(), 1) << "one step";
    expectFlagsClear("after the redo");
}

TEST_F(Groups, DissolvingContainers)
{
    auto *c = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    std::unique_ptr<TBaseShape> rect(cad.NewShape(soRectangle));
    rect->AddPoint(MyPoint(0, 0));
    rect->AddPoint(MyPoint(5, 5));
    c->AssignContainerShape(rect.get());
    QStringList childGUIDs;
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<TBaseShape> child(cad.NewShape(soRectangle));
        child->AddPoint(MyPoint(float(i), 1));
        child->AddPoint(MyPoint(float(i) + 0.5f, 2));
        childGUIDs << child->FGUID;
        c->AddShape(child.release());
    }
    cad.AddShape(c);
    const QString containerGUID = c->FGUID, containerName = c->FName;
    const QString before = text();
    stack.Clear();
    int counts = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++counts; };
    cad.DissolveContainer(c);
    expectFlagsClear("after DissolveContainer");
    EXPECT_GE(counts, 1);
    ASSERT_EQ(cad.Shapes.size(), 4) << "outline, then the children";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cad.Shapes[1 + i]->FGUID, childGUIDs[i]);
    // One step: the container's deletion at its index, then one element per child with the
    // loose outline's snapshot.
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackEntry &step = newest(stack);
    ASSERT_EQ(step.Elements.Count(), 4);
    EXPECT_EQ(step.Elements.Actions[0].ActionID, uaDELETESHAPE);
    EXPECT_EQ(step.Elements.FGUIDS[0], containerGUID);
    for (int i = 0; i < 3; ++i) {
        const auto k = std::size_t(i + 1);
        EXPECT_EQ(step.Elements.Actions[k].ActionID, uaDISSOLVECONTAINER);
        EXPECT_EQ(step.Elements.FGUIDS[k], childGUIDs[i]);
        ASSERT_NE(step.Elements.Shapes[k], nullptr);
        EXPECT_EQ(step.Elements.Shapes[k]->FGUID, cad.Shapes[0]->FGUID);
    }
    cad.UndoLastAction();
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(text(), before);
    EXPECT_EQ(cad.Shapes[0]->FGUID, containerGUID);
    EXPECT_EQ(cad.Shapes[0]->FName, containerName);
    cad.ReDoLastAction();
    EXPECT_EQ(stack.UndoCount(), 1) << "the redone dissolving is one step";

    // A container without children leaves its outline and records nothing; an open
    // container blocks dissolving.
    while (!cad.Shapes.isEmpty())
        cad.FastDeleteShape(0);
    auto *emptyOne = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    emptyOne->AssignContainerShape(rect.get());
    cad.AddShape(emptyOne);
    stack.Clear();
    cad.FActiveContainer = emptyOne;
    cad.DissolveContainer(emptyOne);
    EXPECT_EQ(cad.Shapes.size(), 1);
    cad.FActiveContainer = nullptr;
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    emptyOne->SetSelected(true);
    cad.DissolveSelectedContainer();
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.GetShapeType(cad.Shapes[0]), soRectangle);
    EXPECT_EQ(stack.UndoCount(), 0);
    expectFlagsClear("after DissolveSelectedContainer");
}

// When the host raises in the middle of a command (here on the modified notice), the block
// flag and the locks end as each command leaves them: Group as it found them, the container
// and ungrouping commands cleared; the undo group is closed.
TEST_F(Groups, FlagsAndLocksEndAsTheCommandsSayAlsoWhenTheHostRaises)
{
    const struct
    {
        const char *Name;
        bool LocksBefore; // block and both locks set before the command
        std::function<void(Groups &)> Run;
        bool WantSet; // the flags after it
    } cases[] = {
        { "Group, locks set before", true,
            [](Groups &t) { t.cad.Group({ t.cad.Shapes[0] }, QString(), 0); }, true },
        { "Group, locks clear before", false,
            [](Groups &t) { t.cad.Group({ t.cad.Shapes[0] }, QString(), 0); }, false },
        { "Ungroup", true,
            [](Groups &t) {
                t.cad.Ungroup(dynamic_cast<TGroupedObject *>(t.cad.Shapes[1]), false);
            },
            false },
        { "CreateContainerItem", true,
            [](Groups &t) { t.cad.CreateContainerItem(t.cad.Shapes[0]); }, false },
        { "CreateContainerItem from a list", true,
            [](Groups &t) { t.cad.CreateContainerItem(t.cad.Shapes[0], { t.cad.Shapes[2] }); },
            false },
        { "DissolveContainer", false,
            [](Groups &t) {
                t.cad.DissolveContainer(dynamic_cast<TContainerObject *>(t.cad.Shapes[3]));
            },
            false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        cad.OnModifiedDocumentChanged = nullptr;
        while (!cad.Shapes.isEmpty())
            cad.FastDeleteShape(0);
        box(0, 0);
        TArrMyShapes parts { box(2), box(4) };
        cad.Group(parts, QString(), 0);
        box(6)->SetSelected(true);
        auto *container = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
        container->AssignContainerShape(cad.Shapes[0]);
        std::unique_ptr<TBaseShape> child(cad.NewShape(soRectangle));
        child->AddPoint(MyPoint(0, 0));
        child->AddPoint(MyPoint(1, 1));
        container->AddShape(child.release());
        cad.AddShape(container);
        ASSERT_EQ(cad.Shapes.size(), 4);
        stack.Clear();
        cad.SetDocumentModified(false);
        stack.SetBlock(c.LocksBefore);
        cad.FShapesCountEventMutex = c.LocksBefore;
        cad.FSelectionEventMutex = c.LocksBefore;
        cad.OnModifiedDocumentChanged = [](TObject *) { throw std::runtime_error("host failed"); };
        EXPECT_THROW(c.Run(*this), std::runtime_error);
        cad.OnModifiedDocumentChanged = nullptr;
        EXPECT_EQ(stack.Block(), c.WantSet);
        EXPECT_EQ(cad.FShapesCountEventMutex, c.WantSet);
        EXPECT_EQ(cad.FSelectionEventMutex, c.WantSet);
        EXPECT_EQ(stack.UndoGroupIndex(), 0);
        stack.SetBlock(false);
        cad.FShapesCountEventMutex = cad.FSelectionEventMutex = false;
    }
}

} // namespace
