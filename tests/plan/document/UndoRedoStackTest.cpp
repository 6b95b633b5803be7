/*
 * Drives the undo and redo stack on its own, with a recording owner in place of the control. A
 * push goes to the undo list, or to the redo list while an undo runs; the owner supplies the
 * limit, makes and frees the shape snapshots and is told of changes. The tests read the two lists,
 * the owner's event count and its map of living snapshots to check trimming, grouping, routing and
 * ownership. The last test runs the same stack inside a real control.
 */
#include "plan/document/UndoRedoStack.h"
#include "plan/document/ZokCad.h"

#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace plan;

namespace {

// Stands in for a plan shape: the stack only passes shapes on, it never looks inside.
struct FakeShape
{
    // Copied into each snapshot, so a test can tell which shape a snapshot came from.
    int Id = 0;
};

// The result may only be handed on and cast back. Reading it as a TBaseShape would be undefined,
// so these tests hold only while the stack leaves shapes unopened.
TBaseShape *asShape(FakeShape &shape)
{
    return reinterpret_cast<TBaseShape *>(&shape);
}

// An owner that makes numbered snapshots and keeps track of which are alive.
struct RecordingOwner : TUndoRedoStackOwner
{
    // Read through GetMaxUndoableActions, so a test can change it between pushes.
    int Limit = 20;
    int Events = 0;
    TUndoRedoStack *LastSender = nullptr;
    struct Snapshot
    {
        int SourceId;
        bool SizedPoints;
        int Temp;
    };
    // Keyed by the address of the snapshot. An entry lives from NewUndoSnapshot to
    // FreeUndoSnapshot, so an empty map means that every snapshot was given back.
    std::map<const FakeShape *, Snapshot> Alive;
    bool FailNextCopy = false;

    int GetMaxUndoableActions() const override { return Limit; }
    TBaseShape *NewUndoSnapshot(TBaseShape *shape, bool sizePointsFirst, int temp) override
    {
        // Throws before anything is allocated or entered in Alive. The flag is not reset here, so
        // copies keep failing until the test clears it.
        if (FailNextCopy)
            throw std::runtime_error("copy failed");
        auto *copy = new FakeShape { reinterpret_cast<FakeShape *>(shape)->Id };
        Alive[copy] = { copy->Id, sizePointsFirst, temp };
        return asShape(*copy);
    }
    void FreeUndoSnapshot(TBaseShape *snapshot) noexcept override
    {
        // The entry goes first, while the pointer that is its key is still valid.
        auto *fake = reinterpret_cast<FakeShape *>(snapshot);
        Alive.erase(fake);
        delete fake;
    }
    void UndoRedoStackChanged(TUndoRedoStack *sender) override
    {
        LastSender = sender;
        ++Events;
    }
};

struct UndoRedoStack : ::testing::Test
{
    // Declared before the stack that gets its address, so it is built first and still exists when
    // the stack is destroyed.
    RecordingOwner owner;
    TUndoRedoStack stack { &owner };

    // Only what the tests vary is a parameter. param4 is among them because the snapshot's temp
    // value is taken from it.
    void push(const QString &caption, TUndoAction action = uaMOVESHAPE, TBaseShape *shape = nullptr,
        double param4 = 0)
    {
        stack.Push(caption, action, 1, 2, 3, param4, QStringLiteral("p5"), QStringLiteral("p6"),
            shape, QStringLiteral("{guid}"), nullptr, 0, TScaleInfoEntry {});
    }
};

} // namespace

// A limit below 2 counts as 2, and one step more is kept: 0, 1 and -5 all end at 3 steps, 20 at
// 21. Two pushes at limit 2 stay below that and lose nothing.
TEST_F(UndoRedoStack, LimitKeepsOneStepMoreThanItSays)
{
    struct Case
    {
        int limit;
        int pushes;
        int steps;
    };
    const Case cases[]
        = { { 0, 10, 3 }, { 1, 10, 3 }, { 2, 2, 2 }, { 20, 25, 21 }, { 20, 21, 21 }, { -5, 4, 3 } };
    for (const Case &c : cases) {
        // Each case starts from an empty list, or steps kept under the previous limit would be
        // counted.
        stack.Clear();
        owner.Limit = c.limit;
        for (int i = 0; i < c.pushes; ++i)
            push(QString::number(i));
        // Captions are the push numbers. After 25 pushes with 21 steps left, the newest is "24"
        // and the oldest "4".
        EXPECT_EQ(stack.UndoCount(), c.steps)
            << "limit " << c.limit << ", " << c.pushes << " pushes";
        EXPECT_EQ(stack.GetLastUndoCaption(), QString::number(c.pushes - 1));
        EXPECT_EQ(stack.UndoList().front().Caption, QString::number(c.pushes - c.steps))
            << "the oldest steps went";
    }
}

TEST_F(UndoRedoStack, TrimmedStepsFreeTheirSnapshots)
{
    FakeShape shapes[25];
    for (int i = 0; i < 25; ++i) {
        shapes[i].Id = i;
        // The fourth parameter is 7.9 + i: shape 4 passes 11.9 and its snapshot must get 11.
        push(QString::number(i), uaDELETESHAPE, asShape(shapes[i]), 7.9 + i);
    }
    ASSERT_EQ(stack.UndoCount(), 21);
    EXPECT_EQ(owner.Alive.size(), 21u);
    for (const auto &[copy, snapshot] : owner.Alive) {
        EXPECT_GE(snapshot.SourceId, 4) << "snapshots of the four oldest steps are freed";
        EXPECT_TRUE(snapshot.SizedPoints);
        EXPECT_EQ(snapshot.Temp, 7 + snapshot.SourceId) << "the list position, truncated";
    }
    // Each step here owns one snapshot, so removing a step must free exactly one, and Clear the
    // other twenty.
    stack.DeleteLastUndoEntry();
    EXPECT_EQ(owner.Alive.size(), 20u);
    stack.Clear();
    EXPECT_TRUE(owner.Alive.empty());
}

TEST_F(UndoRedoStack, SnapshotOfAPushWhileUndoRuns)
{
    FakeShape shape { 3 };
    stack.SetUndoRunning(true);
    // NaN has no integer value to truncate to; the temp value must come out as 0.
    push(QStringLiteral("redo step"), uaCREATESHAPE, asShape(shape), std::nan(""));
    ASSERT_EQ(stack.RedoCount(), 1);
    ASSERT_EQ(owner.Alive.size(), 1u);
    EXPECT_FALSE(owner.Alive.begin()->second.SizedPoints) << "only undo copies are sized first";
    EXPECT_EQ(owner.Alive.begin()->second.Temp, 0);

    // A failing copy records nothing.
    owner.FailNextCopy = true;
    // The copy has to be made before the step is recorded and reported: after the exception the
    // list, its last step and the event count are all unchanged.
    const int events = owner.Events;
    EXPECT_THROW(push(QStringLiteral("lost"), uaCREATESHAPE, asShape(shape)), std::runtime_error);
    EXPECT_EQ(stack.RedoCount(), 1);
    EXPECT_EQ(stack.RedoList().back().Elements.Count(), 1);
    EXPECT_EQ(owner.Events, events);
}

TEST_F(UndoRedoStack, GroupsMergeIntoOneStep)
{
    push(QStringLiteral("before"));
    stack.BeginUndoGroup();
    // Taken after Begin and compared after End, so the three events also show that closing a group
    // reports nothing.
    const int eventsBefore = owner.Events;
    push(QStringLiteral("first"), uaMOVESHAPE);
    push(QStringLiteral("second"), uaROTATE);
    push(QStringLiteral("third"), uaSCALE);
    stack.EndUndoGroup();
    EXPECT_EQ(owner.Events - eventsBefore, 3) << "one event per push";
    EXPECT_EQ(owner.LastSender, &stack);

    ASSERT_EQ(stack.UndoCount(), 2);
    // This reference is used only until the next push, which may change the list under it.
    const TUndoRedoStackEntry &step = stack.UndoList().back();
    // The merged step shows the caption and action of its last push, while the elements of all
    // three are kept.
    EXPECT_EQ(step.Caption, QStringLiteral("third"));
    EXPECT_EQ(step.ActionID, uaSCALE);
    EXPECT_NE(step.GrpIndex, 0);
    EXPECT_EQ(step.Param1, 1);
    EXPECT_EQ(step.Param5, QStringLiteral("p5"));
    EXPECT_EQ(step.Elements.Count(), 3);
    EXPECT_EQ(step.Elements.Shapes.size(), 3u);
    EXPECT_EQ(step.Elements.Shapes[0], nullptr) << "a push without a shape keeps a nil snapshot";
    EXPECT_EQ(step.Elements.WeakRefs.size(), 3u);
    EXPECT_EQ(step.Elements.CenterPts.size(), 3u);

    push(QStringLiteral("after"));
    push(QStringLiteral("after 2"));
    EXPECT_EQ(stack.UndoCount(), 4) << "after the group every push is a step of its own";
    EXPECT_EQ(stack.UndoList().back().GrpIndex, 0);
}

// With 20 steps in the list, the first push of a group makes 21. The second trims the oldest step
// and joins the group, which leaves 20, not the 21 that single pushes reach.
TEST_F(UndoRedoStack, BackToBackGroupsStayApart)
{
    for (int group = 0; group < 50; ++group) {
        stack.BeginUndoGroup();
        push(QStringLiteral("a"));
        push(QStringLiteral("b"));
        stack.EndUndoGroup();
    }
    // Every push trims, also one that joins a group's step: the list holds the limit.
    EXPECT_EQ(stack.UndoCount(), 20);
    for (const TUndoRedoStackEntry &step : stack.UndoList())
        EXPECT_EQ(step.Elements.Count(), 2);

    // Redo groups take numbers that no undo group had.
    stack.BeginReDoGroup();
    // A number other than 0 means that a group is open. Sharing one with an undo step could merge
    // steps that do not belong together.
    EXPECT_NE(stack.RedoGroupIndex(), 0);
    EXPECT_NE(stack.RedoGroupIndex(), stack.UndoList().back().GrpIndex);
    stack.EndReDoGroup();
    EXPECT_EQ(stack.RedoGroupIndex(), 0);
}

TEST_F(UndoRedoStack, NestedGroupsJoinTheOuterStep)
{
    {
        TUndoGroupScope outer(stack);
        push(QStringLiteral("cut wall"), uaCUTWALL);
        {
            // A command that runs another command inside its own group.
            TUndoGroupScope inner(stack);
            push(QStringLiteral("inner 1"), uaMODIFYWALLSET);
            push(QStringLiteral("inner 2"), uaMODIFYWALLSET);
        }
        push(QStringLiteral("cut wall done"), uaCUTWALL);
        EXPECT_NE(stack.UndoGroupIndex(), 0) << "the inner end leaves the outer group open";
    }
    // Two pushes of the outer group and two of the inner one give a single step with four
    // elements, captioned by the last push.
    EXPECT_EQ(stack.UndoGroupIndex(), 0);
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(stack.UndoList().back().Elements.Count(), 4);
    EXPECT_EQ(stack.GetLastUndoCaption(), QStringLiteral("cut wall done"));

    // The scope closes its group when the command fails half-way.
    try {
        // The exception unwinds the scope, whose destructor ends the group. "half" remains as a
        // step and "next" gets its own: 1 + 1 + 1 = 3.
        TUndoGroupScope failing(stack);
        push(QStringLiteral("half"));
        throw std::runtime_error("command failed");
    } catch (const std::runtime_error &) {
    }
    push(QStringLiteral("next"));
    EXPECT_EQ(stack.UndoCount(), 3);
    EXPECT_EQ(stack.UndoList().back().GrpIndex, 0);

    // An End without a Begin closes nothing that is open elsewhere, and Clear resets the depth.
    stack.EndUndoGroup();
    // Two Begins leave a depth of two. If Clear kept it, "x" and "y" would join one step, and the
    // single Begin and End further down would not bring the index back to 0.
    stack.BeginUndoGroup();
    stack.BeginUndoGroup();
    stack.Clear();
    EXPECT_EQ(stack.UndoGroupIndex(), 0);
    push(QStringLiteral("x"));
    push(QStringLiteral("y"));
    EXPECT_EQ(stack.UndoCount(), 2);
    stack.BeginUndoGroup();
    stack.EndUndoGroup();
    EXPECT_EQ(stack.UndoGroupIndex(), 0);
}

TEST_F(UndoRedoStack, RoutingAndRedoHistory)
{
    push(QStringLiteral("one"));
    push(QStringLiteral("two"));

    // An undo replay records its reverse on the redo list, in one group.
    stack.SetUndoRunning(true);
    stack.BeginReDoGroup();
    push(QStringLiteral("reverse a"));
    push(QStringLiteral("reverse b"));
    stack.EndReDoGroup();
    // The replay itself removes the step it has undone; here "two" goes and "one" stays.
    stack.DeleteLastUndoEntry();
    stack.SetUndoRunning(false);
    EXPECT_EQ(stack.UndoCount(), 1);
    ASSERT_EQ(stack.RedoCount(), 1);
    EXPECT_EQ(stack.RedoList().back().Elements.Count(), 2);
    EXPECT_EQ(stack.GetLastRedoCaption(), QStringLiteral("reverse b"));

    // ASetItemAsUndo sends a push to the undo list even during an undo, as a new user step.
    stack.SetUndoRunning(true);
    stack.Push(QStringLiteral("forced"), uaCHANGERATIO, 0, 0, 0, 0, {}, {}, nullptr, {}, nullptr, 0,
        {}, true);
    push(QStringLiteral("reverse again"));
    stack.SetUndoRunning(false);
    EXPECT_EQ(stack.UndoCount(), 2);
    EXPECT_EQ(stack.GetLastUndoCaption(), QStringLiteral("forced"));
    // One step and not two: the forced push discarded "reverse b" before "reverse again" arrived.
    ASSERT_EQ(stack.RedoCount(), 1);
    EXPECT_EQ(stack.GetLastRedoCaption(), QStringLiteral("reverse again"));

    // A redo replay's pushes go to the undo list and keep the redo history.
    stack.SetRedoRunning(true);
    push(QStringLiteral("redone"));
    stack.SetRedoRunning(false);
    EXPECT_EQ(stack.UndoCount(), 3);
    EXPECT_EQ(stack.RedoCount(), 1);

    // A new user step discards it.
    push(QStringLiteral("new"));
    EXPECT_EQ(stack.RedoCount(), 0);
    EXPECT_TRUE(stack.GetLastRedoCaption().isEmpty());
}

TEST_F(UndoRedoStack, DisabledBlockedAndClear)
{
    const int events = owner.Events;
    stack.SetEnabled(false);
    push(QStringLiteral("dropped"));
    stack.SetEnabled(true);
    // Blocking drops a push just as disabling does, but Clear lifts only the block.
    stack.SetBlock(true);
    push(QStringLiteral("dropped"));
    EXPECT_EQ(stack.UndoCount(), 0);
    EXPECT_EQ(owner.Events, events) << "dropped pushes report nothing";
    EXPECT_TRUE(stack.GetLastUndoCaption().isEmpty());

    stack.Clear();
    EXPECT_FALSE(stack.Block());
    // Clear reports once even though both lists were empty already.
    EXPECT_EQ(owner.Events, events + 1);
    push(QStringLiteral("kept"));
    EXPECT_EQ(stack.UndoCount(), 1);

    stack.SetEnabled(false);
    stack.Clear();
    EXPECT_FALSE(stack.Enabled()) << "Clear leaves Enabled alone";

    const int before = owner.Events;
    stack.DeleteLastRedoEntry();
    EXPECT_EQ(owner.Events, before) << "deleting from an empty list reports nothing";
}

TEST_F(UndoRedoStack, WeakReferencesAreClearedForFreedShapes)
{
    FakeShape kept { 1 };
    FakeShape freed { 2 };
    // No snapshot is passed here, only the weak reference to the living shape, which the stack
    // does not own.
    stack.Push(
        QStringLiteral("move"), uaMOVESHAPE, 0, 0, 0, 0, {}, {}, nullptr, {}, asShape(kept), 0, {});
    stack.Push(QStringLiteral("move"), uaMOVESHAPE, 0, 0, 0, 0, {}, {}, nullptr, {}, asShape(freed),
        0, {});
    // Puts a reference to the same shape on the redo list, so the clearing is checked in both
    // lists.
    stack.SetUndoRunning(true);
    stack.Push(QStringLiteral("redo"), uaMOVESHAPE, 0, 0, 0, 0, {}, {}, nullptr, {}, asShape(freed),
        0, {});
    stack.SetUndoRunning(false);

    stack.ClearWeakRefsTo(asShape(freed));
    // Only references to the freed shape are cleared; the step itself stays in the list.
    EXPECT_EQ(stack.UndoList()[0].Elements.WeakRefs[0], asShape(kept));
    EXPECT_EQ(stack.UndoList()[1].Elements.WeakRefs[0], nullptr);
    EXPECT_EQ(stack.RedoList()[0].Elements.WeakRefs[0], nullptr);

    stack.ClearWeakRefs();
    EXPECT_EQ(stack.UndoList()[0].Elements.WeakRefs[0], nullptr);
}

TEST(UndoRedoStackOfControl, ReportsThroughTheControl)
{
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    TObject *sender = nullptr;
    int events = 0;
    cad.OnUndoRedoStackChanged = [&](TObject *s) {
        sender = s;
        ++events;
    };
    // The control's own limit must reach the stack: 3 keeps four steps.
    cad.MaxUndoableActions = 3;
    for (int i = 0; i < 6; ++i)
        cad.UndoRedoStack().Push(
            QString::number(i), uaCHANGERATIO, 100, 0, 0, 0, {}, {}, nullptr, {}, nullptr, 0, {});
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 4);
    // The sender is the stack, not the control that passes the event on.
    EXPECT_EQ(sender, &cad.UndoRedoStack());
    // The first four pushes fill the list; the fifth and sixth each drop one step, and a dropped
    // step is reported separately.
    EXPECT_EQ(events, 6 + 2) << "six pushes and two trimmed steps";
}
