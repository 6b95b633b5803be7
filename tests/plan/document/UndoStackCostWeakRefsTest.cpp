// The undo stack counts weak references only while shapes are being freed. Two controls run
// the same seeded editing sequences, one keeping the counts up to date on every push and trim:
// after every command, undo and redo both give the same plan, the same steps and the
// same weak references, and no reference points at a shape that left the plan.
#include "tests/plan/files/PlanFileFixture.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>

#include <random>
#include <vector>

using namespace plan;
using namespace plantest;

namespace {

struct EditedPlan
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    explicit EditedPlan(bool AKeepCounts)
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 20;
        stack.SetKeepWeakRefCounts(AKeepCounts);
    }

    // The plan as text, each GUID replaced by the order in which this plan first showed
    // it, so that two plans made by the same commands compare equal.
    QString text()
    {
        static const QRegularExpression guid(QStringLiteral(
            "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
        const QString plain = describe(cad, false);
        QString out;
        qsizetype from = 0;
        for (auto it = guid.globalMatch(plain); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(plain).sliced(from, m.capturedStart() - from).toString();
            auto known = guids.constFind(m.captured());
            if (known == guids.constEnd())
                known = guids.insert(m.captured(), int(guids.size()));
            out += QLatin1Char('#') + QString::number(*known);
            from = m.capturedEnd();
        }
        return out + plain.sliced(from);
    }
    QHash<QString, int> guids;

    int position(const TBaseShape *ref) const
    {
        if (!ref)
            return -1;
        const qsizetype at = cad.Shapes.indexOf(const_cast<TBaseShape *>(ref));
        return at < 0 ? -2 : int(at);
    }
    // Each step's weak references as positions in the plan's shapes: -1 for none, -2 for a
    // shape that is not in the plan.
    std::vector<std::vector<int>> weakRefs()
    {
        std::vector<std::vector<int>> out;
        for (const TUndoStepList *list : { &stack.UndoList(), &stack.RedoList() }) {
            for (const TUndoRedoStackEntry &step : *list) {
                std::vector<int> refs;
                for (const TBaseShape *ref : step.Elements.WeakRefs)
                    refs.push_back(position(ref));
                out.push_back(std::move(refs));
            }
            out.push_back({ -3 }); // between the lists
        }
        return out;
    }
};

// One editing command, undo or redo, drawn from the generator; both runs take the same.
void step(EditedPlan &r, std::mt19937 &gen, int phase)
{
    TZokCad &cad = r.cad;
    const int n = int(cad.Shapes.size());
    auto pick = [&]() { return cad.Shapes[std::uniform_int_distribution<int>(0, n - 1)(gen)]; };
    const int what = std::uniform_int_distribution<int>(0, 99)(gen);
    // Long stretches without a deletion alternate with stretches of many.
    const int deleteShare = phase % 2 == 0 ? 0 : 30;
    if (n < 4 || what < 8) {
        const float x = float(std::uniform_int_distribution<int>(0, 50)(gen));
        cad.AddShape(soRectangle, { MyPoint(x, x / 2), MyPoint(x + 1, x / 2 + 2) });
    } else if (what < 8 + deleteShare) {
        cad.DeleteShape(cad.GetShapeID(pick()));
    } else if (what < 50) {
        const double f = std::uniform_int_distribution<int>(0, 1)(gen) ? 1.25 : 0.8;
        cad.ScaleShape(pick(), MyPoint(3, 4), f, f);
    } else if (what < 62) {
        cad.MoveShape(pick(), 1, -0.5);
    } else if (what < 70) {
        // One step of several shapes, some of them the same.
        TUndoGroupScope group(r.stack);
        for (int k = 0; k < 6; ++k)
            cad.ScaleShape(pick(), MyPoint(0, 0), 2, 0.5);
    } else if (what < 86) {
        cad.UndoLastAction();
    } else {
        cad.ReDoLastAction();
    }
}

TEST(UndoStackCostWeakRefs, CountedOnlyWhileFreeingGivesTheSameStepsAsAlwaysCounted)
{
    for (unsigned seed : { 1u, 7u, 92u }) {
        SCOPED_TRACE(seed);
        EditedPlan lazy(false), kept(true);
        std::mt19937 genLazy(seed), genKept(seed);
        for (int i = 0; i < 700; ++i) {
            const int phase = i / 120;
            step(lazy, genLazy, phase);
            step(kept, genKept, phase);
            ASSERT_EQ(lazy.stack.UndoCount(), kept.stack.UndoCount()) << "at " << i;
            ASSERT_EQ(lazy.stack.RedoCount(), kept.stack.RedoCount()) << "at " << i;
            const auto refs = lazy.weakRefs();
            ASSERT_EQ(refs, kept.weakRefs()) << "at " << i;
            for (const auto &s : refs)
                for (int ref : s)
                    ASSERT_NE(ref, -2) << "a reference to a freed shape at " << i;
            ASSERT_EQ(lazy.text(), kept.text()) << "at " << i;
        }
    }
}

// Freeing a shape after many pushes without a free still forgets its references, in the
// open step and in trimmed and dropped ones alike.
TEST(UndoStackCostWeakRefs, AFreeAfterLongStretchesForgetsEveryReference)
{
    EditedPlan r(false);
    TBaseShape *a = r.cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(1, 1) });
    TBaseShape *b = r.cad.AddShape(soRectangle, { MyPoint(2, 2), MyPoint(3, 3) });
    for (int i = 0; i < 300; ++i)
        r.cad.MoveShape(i % 2 ? a : b, 1, 0);
    {
        TUndoGroupScope group(r.stack);
        for (int i = 0; i < 500; ++i)
            r.cad.ScaleShape(i % 3 ? b : a, MyPoint(0, 0), i % 2 ? 2 : 0.5, 1);
    }
    r.cad.DeleteShape(r.cad.GetShapeID(a));
    for (const auto &s : r.weakRefs())
        for (int ref : s)
            EXPECT_NE(ref, -2);
    // Further pushes and another free after the counts were made again.
    for (int i = 0; i < 200; ++i)
        r.cad.MoveShape(b, 0, 1);
    r.cad.DeleteShape(r.cad.GetShapeID(b));
    for (const auto &s : r.weakRefs())
        for (int ref : s)
            EXPECT_NE(ref, -2);
    while (r.stack.UndoCount() > 0)
        r.cad.UndoLastAction();
}

} // namespace
