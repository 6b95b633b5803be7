// The object snap keeps the plan's candidate points between snaps: whatever the control's edit
// paths, its input handlers, a load or a paint change in between, the next snap finds what a
// search over the shapes as they are now finds, and a paint that changes nothing keeps them.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Tubular.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace plan;
using namespace plantest;

namespace {

// The snap's candidates read from the shapes at every call, in the order that decides ties:
// each shape's points and help points, the wall intersection points after every shape, its
// fill paths, a group's children with theirs.
bool searchShapesNow(const TZokCad &ACad, const TMyPoint &P, const TMyPoint &G, TMySPoint &R)
{
    const auto distance = [](const TMyPoint &a, const TMyPoint &b) {
        return double(float(
            std::min(Distance(a.X, a.Y, b.X, b.Y), double(std::numeric_limits<float>::max()))));
    };
    double best = distance(P, G);
    if (best == 0)
        best = 0.02;
    bool found = false;
    R = TMySPoint {};
    const auto visit = [&](float x, float y) {
        const double d = distance(P, MyPoint(x, y));
        if (d < best) {
            best = d;
            R = TMySPoint { x, y };
            found = true;
        }
    };
    const bool fills = ACad.ObjectSnapMode == osmIncludingHatched;
    const auto visitFills = [&](const TBaseShape *AShape) {
        if (const auto *hatch = dynamic_cast<const THatch *>(AShape); hatch && fills) {
            for (const TArrMyShapes &path : hatch->Paths())
                for (const TBaseShape *edge : path)
                    for (const TMyPoint &p : edge->Points)
                        visit(p.X, p.Y);
        }
    };
    for (const TBaseShape *shape : ACad.Shapes) {
        for (const TMyPoint &p : shape->Points)
            visit(p.X, p.Y);
        for (const TMySPoint &p : shape->HelpPoints)
            visit(p.X, p.Y);
        for (const TMyPoint &p : ACad.FWallIntersectionPoints)
            visit(p.X, p.Y);
        visitFills(shape);
        if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
            for (const TBaseShape *child : group->Childs()) {
                for (const TMyPoint &p : child->Points)
                    visit(p.X, p.Y);
                for (const TMySPoint &p : child->HelpPoints)
                    visit(p.X, p.Y);
                visitFills(child);
            }
        }
    }
    return found;
}

struct SnapIndex : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    std::mt19937 random { 97 };
    // The probes gather around this point: where the last edit put something.
    TMyPoint near = MyPoint(1, 1);

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.SetOperationMode(omSelecting);
        cad.SetClientSize(800, 600);
        cad.Paint();
        ASSERT_TRUE(cad.FPainted);
    }
    TBaseShape *line(float x, float y)
    {
        return cad.AddShape(
            soPolyLine, { MyPoint(x, y), MyPoint(x + 0.3f, y), MyPoint(x, y + 0.2f) });
    }
    QPoint px(const TMyPoint &APoint) const
    {
        const TMyPoint p = cad.DrawPointFromLogical(APoint);
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    // Probes near the last edit and anywhere, on the grid and off it; each snap of the kept
    // candidates against the search over the shapes now.
    void expectSameAsSearch(const char *AEdit)
    {
        std::uniform_real_distribution<float> offset(-0.03f, 0.03f);
        std::uniform_real_distribution<float> anywhere(-1, 7);
        for (int probe = 0; probe < 200; ++probe) {
            const TMyPoint P = probe % 3 == 0
                ? MyPoint(anywhere(random), anywhere(random))
                : MyPoint(near.X + offset(random), near.Y + offset(random));
            TMyPoint G = P;
            if (probe % 2 == 0) {
                G.X = std::round(P.X * 20) / 20;
                G.Y = std::round(P.Y * 20) / 20;
            }
            TMySPoint kept;
            TMySPoint now;
            const bool keptFound = cad.SnapToObjectPoint(P, G, kept);
            const bool nowFound = searchShapesNow(cad, P, G, now);
            ASSERT_EQ(keptFound, nowFound) << AEdit << ", probe " << probe;
            ASSERT_EQ(kept, now) << AEdit << ", probe " << probe;
        }
    }
};

TEST_F(SnapIndex, EditsOfEveryKindBetweenSnapsGiveWhatTheShapesHoldNow)
{
    for (int i = 0; i < 30; ++i)
        line(float(i % 6) * 0.8f, float(i / 6) * 0.9f);
    TWallSet *walls
        = AddWallSet(cad, { MyPoint(0.5f, 5.5f), MyPoint(4.5f, 5.5f), MyPoint(4.5f, 6.5f) });
    cad.FWallIntersectionPoints = { MyPoint(2.05f, 2.05f) };

    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    TBaseShape *child = cad.NewShape(soPolyLine);
    child->AddPoint(MyPoint(4.5f, 4.5f));
    group->AddShape(child);
    cad.AddShape(group);

    auto *hatch = dynamic_cast<THatch *>(cad.NewShape(soHatch));
    hatch->AddPath();
    TBaseShape *edge = cad.NewShape(soPolyLine);
    edge->AddPoint(MyPoint(5, 1));
    hatch->AddShape(edge);
    cad.AddShape(hatch);
    cad.Paint();

    expectSameAsSearch("first snap");

    QByteArray saved;
    struct Edit
    {
        const char *Name;
        std::function<TMyPoint()> Apply;
    };
    const Edit edits[] = {
        { "a shape moved",
            [&] {
                cad.MoveShape(cad.Shapes.at(7), 0.25, -0.1);
                return cad.Shapes.at(7)->Points.at(0);
            } },
        { "a shape added", [&] { return line(2.9f, 3.1f)->Points.at(2); } },
        { "a shape deleted",
            [&] {
                const TMyPoint gone = cad.Shapes.at(5)->Points.at(0);
                cad.DeleteShape(cad.Shapes.at(5)->FGUID);
                return gone;
            } },
        { "the delete undone",
            [&] {
                cad.UndoLastAction();
                return cad.Shapes.last()->Points.at(0);
            } },
        { "the undo redone",
            [&] {
                const TMyPoint gone = cad.Shapes.last()->Points.at(0);
                cad.ReDoLastAction();
                return gone;
            } },
        { "a shape pasted",
            [&] {
                cad.DeselectAll();
                cad.Shapes.at(2)->SetSelected(true);
                cad.CopySelectedShapesToClipboard();
                cad.PasteShapesFromClipboard(1, 0.35, 0.15);
                cad.DeselectAll();
                return cad.Shapes.last()->Points.at(1);
            } },
        { "a vertex dragged",
            [&] {
                TBaseShape *s = cad.Shapes.at(9);
                s->Points[1].Selected = true;
                cad.SetOperationMode(omMoveVertex);
                cad.ClearOperationShapes();
                cad.CreateOperationShapes(omMoveVertex);
                cad.MoveVertices(0.2, 0.1);
                // Snaps during the drag: the working copies are no candidates.
                near = s->Points.at(1);
                expectSameAsSearch("during the vertex drag");
                cad.SyncOperationShapeSelection();
                cad.RecordDragUndo();
                cad.ClearOperationShapes();
                cad.SetOperationMode(omSelecting);
                return s->Points.at(1);
            } },
        { "a shape dragged with the mouse",
            [&] {
                cad.DeselectAll();
                TBaseShape *s = cad.Shapes.at(13);
                const TMyPoint from = s->Points.at(0);
                const TMyPoint middle = MyPoint(from.X + 0.1f, from.Y);
                const QPoint a = px(middle);
                cad.MouseMove(0, a.x(), a.y());
                cad.MouseDown(mbLeft, ssLeft, a.x(), a.y());
                const QPoint b = px(MyPoint(middle.X + 0.4f, middle.Y + 0.3f));
                cad.MouseMove(ssLeft, (a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
                cad.MouseMove(ssLeft, b.x(), b.y());
                cad.MouseUp(mbLeft, 0, b.x(), b.y());
                EXPECT_NE(s->Points.at(0), from) << "the drag moved the shape";
                cad.DeselectAll();
                cad.SetOperationMode(omSelecting);
                return s->Points.at(0);
            } },
        { "a wall's length typed",
            [&] {
                cad.DeselectAll();
                walls->Walls[0]->SetSelected(true);
                const TMyPoint before = walls->Walls[0]->Points.last();
                cad.CurKeyboardInputMode = 5;
                cad.CurrKeyInp = QStringLiteral("3");
                std::uint16_t key = TZokCad::VK_RETURN;
                cad.KeyDown(key, 0);
                EXPECT_NE(walls->Walls[0]->Points.last(), before) << "the typed length applies";
                cad.DeselectAll();
                return walls->Points.isEmpty() ? before : walls->Points.last();
            } },
        { "fill paths snapped",
            [&] {
                cad.ObjectSnapMode = osmIncludingHatched;
                return MyPoint(5, 1);
            } },
        { "a fill edge written straight and noted",
            [&] {
                edge->Points[0].X = 5.2f;
                cad.NotePlanChanged();
                return edge->Points.at(0);
            } },
        { "fill paths left again",
            [&] {
                cad.ObjectSnapMode = osmDefault;
                return MyPoint(5.2f, 1);
            } },
        { "an intersection point added",
            [&] {
                cad.FWallIntersectionPoints.append(MyPoint(1.65f, 0.05f));
                return MyPoint(1.65f, 0.05f);
            } },
        { "the plan saved, changed and loaded again",
            [&] {
                saved = planFileBytes(cad);
                cad.MoveShape(cad.Shapes.at(3), 1, 1);
                platform::rtl::TMemoryStream in(saved);
                EXPECT_TRUE(cad.LoadFromStream(in));
                cad.Paint();
                return cad.Shapes.at(3)->Points.at(0);
            } },
    };
    for (const Edit &e : edits) {
        near = e.Apply();
        expectSameAsSearch(e.Name);
    }
}

// A band's offset lines are its help points, made while it is drawn: the snap before the
// first paint has none of them, the one after has them all.
TEST_F(SnapIndex, APaintThatMakesHelpPointsIsSeenByTheNextSnap)
{
    for (int i = 0; i < 10; ++i)
        line(float(i) * 0.5f, 0);
    TBaseShape *band = cad.AddShape(soTubular, { MyPoint(1, 3), MyPoint(4, 3), MyPoint(4, 5) });
    ASSERT_NE(band, nullptr);
    band->HelpPoints.clear();
    expectSameAsSearch("before the paint");

    cad.Paint();
    ASSERT_FALSE(band->HelpPoints.isEmpty()) << "the paint made the band's help points";
    for (const TMySPoint &p : std::as_const(band->HelpPoints)) {
        near = MyPoint(p.X, p.Y);
        expectSameAsSearch("after the paint");
    }
}

// Drawing what the candidates already hold keeps the count, so a snap after a paint reads
// nothing again; a paint that changes a candidate moves it.
TEST_F(SnapIndex, APaintKeepsTheCountUnlessItChangedACandidate)
{
    for (int i = 0; i < 40; ++i)
        line(float(i % 8) * 0.7f, float(i / 8) * 0.6f);
    AddWallSet(cad, { MyPoint(0, 4), MyPoint(3, 4), MyPoint(3, 6) });
    auto *band
        = dynamic_cast<TTubular *>(cad.AddShape(soTubular, { MyPoint(1, 7), MyPoint(4, 7) }));
    ASSERT_NE(band, nullptr);
    cad.Paint();
    // The first snap after a change searches the shapes, the second keeps their candidates.
    TMySPoint r;
    cad.SnapToObjectPoint(MyPoint(1, 1), MyPoint(1, 1), r);
    cad.SnapToObjectPoint(MyPoint(1, 1), MyPoint(1, 1), r);

    for (int paint = 0; paint < 3; ++paint) {
        const std::uint64_t count = cad.PlanChangeCount();
        cad.Paint();
        EXPECT_EQ(cad.PlanChangeCount(), count) << "paint " << paint;
        cad.SnapToObjectPoint(MyPoint(1, 1), MyPoint(1, 1), r);
    }

    // The band's width goes into its help points at the next paint.
    band->SetBreite(band->Breite() * 2);
    const std::uint64_t count = cad.PlanChangeCount();
    cad.Paint();
    EXPECT_NE(cad.PlanChangeCount(), count);
    near = MyPoint(band->HelpPoints.at(0).X, band->HelpPoints.at(0).Y);
    expectSameAsSearch("the band widened");
}

// A plan emptied and drawn again with as many shapes, at the same places in memory or not,
// is read anew.
TEST_F(SnapIndex, PlanClearedAndDrawnAgain)
{
    std::uniform_real_distribution<float> coordinate(0, 5);
    for (int round = 0; round < 10; ++round) {
        cad.Clear();
        for (int i = 0; i < 25; ++i)
            line(coordinate(random), coordinate(random));
        near = cad.Shapes.at(round)->Points.at(1);
        expectSameAsSearch("a new plan");
    }
    cad.Clear();
    TMySPoint r;
    EXPECT_FALSE(cad.SnapToObjectPoint(MyPoint(1, 1), MyPoint(1, 1), r));
}

} // namespace
