// The lasso selects, numbers and frames its shapes in one pass over the plan: what it leaves
// must be what a deselection, a test of each shape and a frame over the selection give.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/NoteObject.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plan;
using namespace plantest;

namespace {

// Holds copies of the group's frame values, so the lasso's result outlives the recalculation it is
// compared with.
struct Frame
{
    QList<TMyPoint> Points;
    int Count = 0;
    bool CanRotate = false;
};

Frame frameOf(const TZokDynamicGroup &AGroup)
{
    return Frame { AGroup.Points, AGroup.FObjectCount, AGroup.FCanRotate };
}

// Coordinates must match exactly, not within a tolerance. The size check is an ASSERT because the
// loop indexes both lists; it ends this helper only, not the calling test.
void expectSameFrame(const Frame &AGot, const Frame &AWant)
{
    EXPECT_EQ(AGot.Count, AWant.Count);
    EXPECT_EQ(AGot.CanRotate, AWant.CanRotate);
    ASSERT_EQ(AGot.Points.size(), AWant.Points.size());
    for (qsizetype i = 0; i < AGot.Points.size(); ++i) {
        EXPECT_EQ(AGot.Points[i].X, AWant.Points[i].X) << i;
        EXPECT_EQ(AGot.Points[i].Y, AWant.Points[i].Y) << i;
    }
}

// The shapes join the plan in the order inA, outside, fixed, note, inactive, group, inB, and the
// expected selections in the test follow that same order.
struct LassoPass : ::testing::Test
{
    ConverterFixture f;
    // Refers into f, so f has to be declared first.
    TZokCad &cad = *f.cad;
    // inside: wholly in the lasso (0, 0)-(10, 10); outside: right of it.
    TBaseShape *inA = nullptr, *inB = nullptr, *outside = nullptr, *fixed = nullptr;
    TBaseShape *note = nullptr, *inactive = nullptr;
    TGroupedObject *group = nullptr;

    void SetUp() override
    {
        cad.SetRatio(100);
        inA = cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(2, 3) });
        outside = cad.AddShape(soRectangle, { MyPoint(20, 1), MyPoint(24, 2) });
        // Cannot be selected or deselected by the tools: it keeps its flag either way.
        fixed = cad.AddShape(soRectangle, { MyPoint(30, -4), MyPoint(31, -3) });
        note = cad.NewShape(soNoteObject);
        note->AddPoint(MyPoint(40, 40));
        note->AddPoint(MyPoint(41, 41));
        cad.AddShape(note);
        inactive = cad.AddShape(soRectangle, { MyPoint(6, 6), MyPoint(7, 7) });
        // The shape lies inside the lasso at (6, 6)-(7, 7), yet with this flag off it is missing
        // from the expected selections.
        inactive->FPreCalcActive = false;
        group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
        for (const float x : { 3.0f, 5.0f }) {
            TBaseShape *child = cad.NewShape(soRectangle);
            child->AddPoint(MyPoint(x, 8));
            child->AddPoint(MyPoint(x + 1, 9));
            group->AddShape(child);
        }
        // With rotation off for the group, inA and inB, the three shapes the lasso takes, the
        // frame can rotate only when some further shape is framed with them.
        group->FCanRotate = false;
        cad.AddShape(group);
        inB = cad.AddShape(soRectangle, { MyPoint(8, 2), MyPoint(9, 5) });
        inA->FCanRotate = false;
        inB->FCanRotate = false;
    }

    void lasso(bool AShift)
    {
        cad.SetOperationMode(omSelectingPOLY);
        // Three corners are laid down beforehand; the finishing call brings the fourth, (0, 10),
        // and closes the square.
        cad.SelectPoints = { TMySPoint { 0, 0 }, TMySPoint { 10, 0 }, TMySPoint { 10, 10 } };
        cad.FinishSELECTINGPOLY(TMySPoint { 0, 10 }, AShift);
    }
};

TEST_F(LassoPass, SelectionNumbersAndFrameAsAFrameOverTheSelectionGives)
{
    struct Case
    {
        const char *name;
        bool shift;
        // Run before the lasso: the selection it starts from.
        std::function<void(LassoPass &)> before;
        // The deselection's event handler (only without Shift is there one).
        std::function<void(LassoPass &)> onDeselected;
        QList<const TBaseShape *> selected;
        bool rotates;
    };
    const auto selectOutside = [](LassoPass &t) { t.outside->SetSelected(true); };
    // Selected first and made unselectable afterwards, so that the deselection inside the lasso
    // meets a selected shape it has to leave alone.
    const auto fixedSelected = [](LassoPass &t) {
        t.fixed->SetSelected(true);
        t.fixed->FSelectable = false;
    };
    const Case cases[] = {
        { "plain", false, nullptr, nullptr, { inA, group, inB }, false },
        { "an earlier selection goes", false, selectOutside, nullptr, { inA, group, inB },
            false },
        { "Shift keeps the earlier selection", true, selectOutside, nullptr,
            { inA, outside, group, inB }, true },
        { "Shift and a selected note, which the frame leaves out", true,
            [](LassoPass &t) { t.note->SetSelected(true); }, nullptr, { inA, note, group, inB },
            false },
        { "a shape that stays selected is framed", false, fixedSelected, nullptr,
            { inA, fixed, group, inB }, true },
        { "a shape the deselection's handler selects is framed", false, nullptr,
            [](LassoPass &t) { t.outside->SetSelected(true); }, { inA, outside, group, inB },
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cad.OnSelectionChanged = nullptr;
        cad.DeselectAll();
        // DeselectAll leaves a shape that is not selectable as it is, so fixed is made selectable
        // and cleared by hand; otherwise one case's selection would leak into the next.
        fixed->FSelectable = true;
        fixed->SetSelected(false);
        if (c.before)
            c.before(*this);
        bool deselectionSeen = false;
        // Only the first event of a lasso without Shift stands for the deselection. The flag is
        // set before the callback runs, so an event raised from within the callback is ignored.
        cad.OnSelectionChanged = [&](TObject *) {
            if (deselectionSeen || c.shift)
                return;
            deselectionSeen = true;
            if (c.onDeselected)
                c.onDeselected(*this);
        };
        lasso(c.shift);
        // The handler refers to locals of this iteration and must be gone before they are.
        cad.OnSelectionChanged = nullptr;

        QList<const TBaseShape *> selected;
        for (const TBaseShape *s : std::as_const(cad.Shapes))
            if (s->Selected())
                selected << s;
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(cad.DynamicGroup().FCanRotate, c.rotates);
        if (!c.shift && !c.onDeselected) {
            // Numbered from 1 on in the plan's order, as after a deselection (a group's
            // children take their numbers before it).
            int last = 0;
            for (const TBaseShape *s : std::as_const(cad.Shapes)) {
                if (!s->Selected() || s == fixed)
                    continue;
                EXPECT_GT(s->SelectedID(), last);
                // The group's two children may use up two numbers, so a step is at most 3: after
                // inA with 1, the group has at most 4.
                EXPECT_LE(s->SelectedID(), last + 3);
                last = s->SelectedID();
            }
            EXPECT_EQ(inA->SelectedID(), 1);
        }
        // Copied before UpdateFromSelection overwrites the group with the reference result.
        const Frame got = frameOf(cad.DynamicGroup());
        // Two empty frames would compare equal and prove nothing.
        ASSERT_GT(got.Count, 0);
        cad.DynamicGroup().UpdateFromSelection();
        expectSameFrame(got, frameOf(cad.DynamicGroup()));
    }
}

} // namespace
