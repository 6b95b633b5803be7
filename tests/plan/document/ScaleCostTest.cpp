// The scale command's cheap paths: the step caption it keeps between pushes, and the point
// list a shape writes once detached.
#include "tests/plan/files/PlanFileFixture.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace plantest;

namespace {

struct ScaleCost : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    void SetUp() override { cad.SetRatio(100); }
    TBaseShape *line()
    {
        return cad.AddShape(soPolyLine, { MyPoint(1, 2), MyPoint(3, 4), MyPoint(-5, 6) });
    }
};

TEST_F(ScaleCost, CaptionFollowsTheLanguage)
{
    TBaseShape *shape = line();
    const TMyPoint pivot = MyPoint(0, 0);
    cad.ScaleShape(shape, pivot, 2, 2);
    EXPECT_EQ(stack.GetLastUndoCaption(), QStringLiteral("Objekt skalieren"));
    cad.SetLanguage(lgEnglish);
    cad.ScaleShape(shape, pivot, 2, 2);
    EXPECT_EQ(stack.GetLastUndoCaption(), QStringLiteral("Scale Object"));
    cad.MirrorShape(shape, pivot, true, false);
    EXPECT_EQ(stack.GetLastUndoCaption(), QStringLiteral("Scale Object"));
    cad.SetLanguage(lgGerman);
    cad.MirrorShape(shape, pivot, true, false);
    EXPECT_EQ(stack.GetLastUndoCaption(), QStringLiteral("Objekt skalieren"));
}

// A copy made by assignment shares its point list with the shape it came from until one of
// them writes: scaling either, from itself or from the other, changes only the one scaled.
TEST_F(ScaleCost, SharedPointListsStayApart)
{
    const QList<TMyPoint> start { MyPoint(1, 2), MyPoint(3, 4), MyPoint(-5, 6) };
    const auto coords = [](const QList<TMyPoint> &APoints) {
        QList<float> c;
        for (const TMyPoint &p : APoints)
            c << p.X << p.Y;
        return c;
    };
    const QList<float> doubled { 2, 4, 6, 8, -10, 12 };
    struct Case
    {
        const char *name;
        bool fromOther;
        bool scaleCopy;
    };
    const Case cases[] = {
        { "the copy from itself", false, true },
        { "the copy from the original", true, true },
        { "the original from itself", false, false },
        { "the original from the copy", true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBaseShape original(&cad);
        original.Points = start;
        TBaseShape copy(&cad);
        copy.Points = original.Points;
        TBaseShape &scaled = c.scaleCopy ? copy : original;
        TBaseShape &other = c.scaleCopy ? original : copy;
        scaled.Scale(MyPoint(0, 0), 2, 2, c.fromOther ? &other : nullptr, nullptr);
        EXPECT_EQ(coords(scaled.Points), doubled);
        EXPECT_EQ(coords(other.Points), coords(start));
    }
    // A copy with fewer points scales only as many and keeps the rest.
    TBaseShape shorter(&cad);
    shorter.Points = { MyPoint(1, 1) };
    TBaseShape longer(&cad);
    longer.Points = start;
    longer.Scale(MyPoint(0, 0), 3, 3, &shorter, nullptr);
    EXPECT_EQ(coords(longer.Points), (QList<float> { 3, 3, 3, 4, -5, 6 }));
    // No points: nothing to write.
    TBaseShape empty(&cad);
    empty.Scale(MyPoint(0, 0), 3, 3, nullptr, nullptr);
    EXPECT_TRUE(empty.Points.isEmpty());
}

} // namespace
