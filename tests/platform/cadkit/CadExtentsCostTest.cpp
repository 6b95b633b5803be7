// The boxes of entities and layouts against the plain way of taking them: every flattened
// point of the entity through its object coordinate system, each corner cell of an insert.
// Seeded random drawings with polylines of all bulges, arcs, ellipses, splines, extruded
// entities, turned, scaled and mirrored inserts, arrays and nested blocks.
#include "platform/cadkit/CadDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace platform::cadkit;

namespace {

// The box as the walk over all points makes it.
class TPlainExtents
{
public:
    // Returns the box of one entity in the coordinates of its owner, and an empty box if nothing
    // counts. An insert recurses into its block first, so the inner box is in block coordinates
    // and only then goes through the insert's matrix; nested blocks repeat this from the inside
    // out.
    TFRect entity(const TCadEntity &e)
    {
        TFRect r;
        if (e.IsInsertLike() && e.Block) {
            // FOpen holds the blocks being expanded on the way down to this insert. Meeting one of
            // them again, or reaching the depth limit, ends the recursion with an empty box, and
            // the insert's attributes are left out as well.
            if (std::find(FOpen.begin(), FOpen.end(), e.Block) != FOpen.end()
                || int(FOpen.size()) >= limits::MaxInsertDepth)
                return r;
            FOpen.push_back(e.Block);
            TFRect inner;
            for (const auto &b : e.Block->Entities)
                inner.Add(entity(*b));
            // Must pair with the push above: a block left on the stack would look like a cycle to
            // the next insert of the same block and lose its box.
            FOpen.pop_back();
            // A block without any box skips the cells, but the attributes below still count.
            if (!inner.Empty) {
                // Only a plain insert is an array, and a count of 0 or less means one cell. With
                // one column the loop below visits column 0 twice, which doesn't change the union.
                const int cols = e.EntType == ceInsert ? std::max(1, e.Details().ColCount) : 1;
                const int rows = e.EntType == ceInsert ? std::max(1, e.Details().RowCount) : 1;
                // The cells move linearly: the corner cells hold the others.
                for (int c : { 0, cols - 1 })
                    for (int w : { 0, rows - 1 }) {
                        // The box is transformed, not the points inside it, so under a turn the
                        // result can be wider than the points themselves. The comparison is exact,
                        // hence the kit has to take the box in this same way.
                        const TFRect cell = TransformRect(inner, e.InsertMatrix(c, w));
                        if (usable(cell))
                            r.Add(cell);
                    }
            }
            // Attributes go in without the insert's matrix, as their points are taken to be in the
            // insert's surroundings already.
            for (const auto &a : e.Attribs)
                r.Add(entity(*a));
            return r;
        }
        // Every point goes through PtXMat, even for an entity that has no object coordinate
        // system, so the sign of a zero is the one the multiplication gives.
        const TFMatrix ocs = e.UsesOcs() ? OcsToWcsMatrix(e.Details().Extrusion) : TFMatrix {};
        auto add = [&](const TFPoint &p) { r.Add(PtXMat(p, ocs)); };
        // The flattened points come from the kit itself, so this test checks the box around them
        // and not the flattening. An entity without such points falls back to its defining points,
        // down to Point alone.
        if (!e.PolyPoints().empty()) {
            for (const TFPoint &p : e.PolyPoints())
                add(p);
            return r;
        }
        switch (e.EntType) {
        case ceLine:
            add(e.Point);
            add(e.Point1);
            break;
        case ceSolid:
            add(e.Point);
            add(e.Point1);
            add(e.Details().Point2);
            add(e.Details().Point3);
            break;
        default:
            add(e.Point);
            break;
        }
        return r;
    }

private:
    // The comparison is written as a negated "not above" so that NaN is refused too: NaN <= limit
    // is false, and so is infinity <= limit. One bad side drops the whole cell.
    static bool usable(const TFRect &r)
    {
        for (const double v : { r.Left, r.Right, r.Top, r.Bottom, r.ZMin, r.ZMax })
            if (!(std::fabs(v) <= limits::MaxTransformMagnitude))
                return false;
        return true;
    }
    // Borrowed pointers, used as a stack. It is empty again after each outermost call, so one
    // object can serve a whole layout.
    std::vector<const TCadBlock *> FOpen;
};

// Bit for bit, the sign of a zero included: the import's transformation is made from it.
void expectSame(const TFRect &expected, const TFRect &actual, const std::string &what)
{
    // A failed ASSERT leaves only this helper, not the test that called it; a caller that wants to
    // stop has to ask HasFailure().
    ASSERT_EQ(expected.Empty, actual.Empty) << what;
    if (expected.Empty)
        return;
    const double e[] = { expected.Left, expected.Top, expected.Right, expected.Bottom,
        expected.ZMin, expected.ZMax };
    const double a[]
        = { actual.Left, actual.Top, actual.Right, actual.Bottom, actual.ZMin, actual.ZMax };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(e[i], a[i]) << what << " side " << i;
        // Needed beside the comparison of values, since 0.0 == -0.0 holds.
        EXPECT_EQ(std::signbit(e[i]), std::signbit(a[i])) << what << " side " << i;
    }
}

// A drawing made wholly from its seed: a model layout, six blocks and 400 entities. All values
// come from one generator, so adding, removing or moving a single draw changes everything made
// after it for every seed.
class TRandomDrawing
{
public:
    explicit TRandomDrawing(unsigned seed)
        : FRandom(seed)
    {
        // The layout comes first because add() writes through FLayout. The raw pointer stays good
        // after the move, as only the ownership moves and not the object.
        auto layout = std::make_unique<TCadLayout>();
        layout->Name = QStringLiteral("Model");
        layout->IsModel = true;
        FLayout = layout.get();
        Drawing.Layouts.push_back(std::move(layout));
        // Blocks of plain entities, then blocks that insert earlier ones.
        for (int b = 0; b < 6; ++b) {
            auto block = std::make_unique<TCadBlock>();
            block->Name = QStringLiteral("B%1").arg(b);
            block->BasePoint = { real(-3, 3), real(-3, 3), b % 2 ? real(-1, 1) : 0 };
            const int count = 1 + int(FRandom() % 5);
            for (int i = 0; i < count; ++i)
                block->Entities.push_back(b >= 3 && i == 0 ? insert(Blocks) : plain());
            // Registered only when its entities are complete, so a block can insert earlier blocks
            // but never itself. The longest chain is B5, B4, B3 and one of B0 to B2, which keeps
            // these drawings free of cycles.
            Blocks.push_back(block.get());
            Drawing.Blocks.push_back(std::move(block));
        }
        for (int i = 0; i < 400; ++i)
            add(i % 4 == 0 ? insert(Blocks) : plain());
    }

    TCadDrawing Drawing;
    std::vector<const TCadBlock *> Blocks;
    const TCadLayout &layout() const { return *FLayout; }

private:
    double real(double from, double to)
    {
        return std::uniform_real_distribution<double>(from, to)(FRandom);
    }
    // The braces matter for repeatable drawings: a braced list is evaluated from left to right,
    // while the order of function arguments is left open.
    TFPoint point(double span = 50) { return { real(-span, span), real(-span, span), 0 }; }

    // The layout only refers to the entity and the drawing owns it, so the pointer must be taken
    // before the move.
    void add(TCadEntityPtr e)
    {
        FLayout->Entities.push_back(e.get());
        Drawing.Entities.push_back(std::move(e));
    }

    // Half of the draws give the plain Z axis. The others give the mirrored axis, a free direction
    // that is not of unit length, and one that is tilted only slightly from Z.
    TFPoint extrusion()
    {
        switch (FRandom() % 6) {
        case 0:
            return { 0, 0, -1 };
        case 1:
            return { real(-1, 1), real(-1, 1), real(-1, 1) };
        case 2:
            return { 0.001, 0.002, 1 };
        default:
            return { 0, 0, 1 };
        }
    }

    // A bulge is the tangent of a quarter of the arc's angle: 1 is a half circle, 1.5 about 225
    // degrees and 30 about 352. The sign gives the direction, and values near 1e-11 are arcs that
    // are all but straight.
    double bulge()
    {
        switch (FRandom() % 8) {
        case 0:
            return 0;
        case 1:
            return real(-1e-11, 1e-11);
        case 2:
            return real(-30, 30); // almost a full turn
        case 3:
            return FRandom() % 2 ? 1 : -1; // half circles
        default:
            return real(-1.5, 1.5);
        }
    }

    TCadEntityPtr plain()
    {
        TCadEntityPtr e = Drawing.NewEntity();
        // Set on every kind of entity; whether it has an effect is left to UsesOcs().
        e->EditDetails().Extrusion = extrusion();
        switch (FRandom() % 9) {
        case 0:
            e->EntType = ceLine;
            e->Point = point();
            e->Point1 = point();
            break;
        case 1:
        case 2: {
            e->EntType = FRandom() % 3 ? ceLWPolyline : cePolyline;
            e->Flags = int(FRandom() % 2);
            // From 0 to 6 vertices, so empty polylines and single points occur too.
            const int n = int(FRandom() % 7);
            // Heights differ only in 3D polylines.
            const double z = real(-5, 5);
            for (int i = 0; i < n; ++i) {
                TCadVertex v;
                v.Point = point(20);
                v.Point.Z = e->EntType == cePolyline && FRandom() % 2 ? real(-5, 5) : z;
                if (FRandom() % 5 == 0 && i > 0)
                    v.Point = e->Vertices.back().Point; // a zero chord
                v.Bulge = bulge();
                e->Vertices.push_back(v);
            }
            if (e->EntType == cePolyline && FRandom() % 3 == 0)
                e->Flags |= 8;
            break;
        }
        case 3:
            e->EntType = FRandom() % 2 ? ceArc : ceCircle;
            e->Point = point();
            e->Point.Z = real(-2, 2);
            e->Radius = real(0.01, 30);
            // Angles reach two turns either way and the end may lie below the start.
            e->StartAngle = real(-720, 720);
            e->EndAngle = real(-720, 720);
            break;
        case 4:
            e->EntType = ceEllipse;
            e->Point = point();
            e->Point1 = { real(-10, 10), real(-10, 10), 0 };
            e->EditDetails().Ratio = real(0.05, 1);
            e->EditDetails().StartParam = real(-7, 7);
            e->EditDetails().EndParam = real(-7, 7);
            break;
        case 5: {
            e->EntType = ceSpline;
            e->EditDetails().Degree = 3;
            const int n = 4 + int(FRandom() % 4);
            for (int i = 0; i < n; ++i)
                e->EditDetails().Controls.push_back(point(20));
            // A clamped knot vector with controls + degree + 1 values. For n = 6 it is 0 0 0 0 1 2
            // 3 3 3 3, so the curve begins and ends on its outer control points.
            for (int i = 0; i < n + 4; ++i)
                e->EditDetails().Knots.push_back(std::clamp(double(i - 3), 0.0, double(n - 3)));
            break;
        }
        case 6:
            e->EntType = ceSolid;
            e->Point = point();
            e->Point1 = point();
            e->EditDetails().Point2 = point();
            e->EditDetails().Point3 = point();
            break;
        default:
            e->EntType = ceText;
            e->Point = point();
            break;
        }
        return e;
    }

    // The list must not be empty, because the index is taken modulo its size. The constructor
    // keeps to this by using plain entities alone in the first three blocks.
    TCadEntityPtr insert(const std::vector<const TCadBlock *> &blocks)
    {
        TCadEntityPtr e = Drawing.NewEntity();
        e->EntType = ceInsert;
        e->Block = blocks[FRandom() % blocks.size()];
        e->Point = point();
        e->EditDetails().Extrusion = FRandom() % 4 ? TFPoint { 0, 0, 1 } : extrusion();
        e->Rotation = FRandom() % 3 ? real(-360, 360) : 90.0 * int(FRandom() % 4);
        // X and Y may be negative, which mirrors the block; Z stays positive.
        e->Scale = { real(-3, 3), real(-3, 3), real(0.5, 2) };
        // A spacing may be negative, so the last cell can lie to the left of or below the first.
        // That is why the plain way takes the corner cells at both ends.
        if (FRandom() % 4 == 0) {
            e->EditDetails().ColCount = 1 + int(FRandom() % 3);
            e->EditDetails().RowCount = 1 + int(FRandom() % 3);
            e->EditDetails().ColSpacing = real(-5, 5);
            e->EditDetails().RowSpacing = real(-5, 5);
        }
        return e;
    }

    std::mt19937 FRandom;
    TCadLayout *FLayout = nullptr;
};

TEST(CadExtentsCost, BoxesMatchEveryFlattenedPointOverSeededDrawings)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        TRandomDrawing d(seed);
        TPlainExtents plain;
        TFRect all;
        for (const TCadEntity *e : d.layout().Entities) {
            const TFRect expected = plain.entity(*e);
            expectSame(expected, d.Drawing.EntityExtents(*e),
                "seed " + std::to_string(seed) + " kind " + std::to_string(int(e->EntType)));
            all.Add(expected);
        }
        expectSame(all, d.Drawing.Extents(d.layout()), "layout of seed " + std::to_string(seed));
        // Stops at the first seed that differs, so the messages of one drawing aren't buried under
        // those of the next.
        if (testing::Test::HasFailure())
            return;
    }
}

// Long arcs that pass quarter turns right at their ends or between two samples, in all four
// quadrants and both ways, with the heights of a 3D polyline running along.
TEST(CadExtentsCost, BulgeArcsAtQuarterTurns)
{
    TCadDrawing d;
    struct Case
    {
        TFPoint a, b;
        double bulge;
    };
    // With a chord c and a bulge b the radius is c(1 + b²) / 4|b|. For the falling arc, 0.001 and
    // 1e6 give about 250, so two points that nearly touch span a box about 500 wide, which the end
    // points alone would never show.
    const Case cases[] = {
        { { 1, 0, 0 }, { -1, 0, 0 }, 1 }, // half circle through (0, 1): the top is a sample
        { { 1, 0, 0 }, { -1, 0, 0 }, -1 },
        { { 0, 1, 0 }, { 0, -1, 0 }, 1 },
        { { 1, 0, 0 }, { 0, 1, 0 }, std::tan(M_PI / 8) }, // a quarter from turn to turn
        { { 1, 0, 2 }, { 1, 0.001, -3 }, 1e6 }, // almost a full circle, falling
        { { 3, 4, 0 }, { -4, 3, 0 }, 0.75 },
        { { 1e6, 1e6, 0 }, { 1e6 + 1e-6, 1e6, 0 }, 0.9 }, // tiny against its place
        { { -2, -7, 1 }, { 5, 1, 1 }, -2.5 },
    };
    for (const Case &c : cases)
        for (const TCadEntities kind : { ceLWPolyline, cePolyline }) {
            TCadEntityPtr e = d.NewEntity();
            e->EntType = kind;
            // The bulge sits on the vertex where its segment starts. The polyline is left open, so
            // the last vertex needs none.
            e->Vertices = { { c.a, c.bulge, 0 }, { c.b, 0, 0 } };
            TPlainExtents plain;
            expectSame(plain.entity(*e), d.EntityExtents(*e),
                "bulge " + std::to_string(c.bulge) + " kind " + std::to_string(int(kind)));
        }
}

} // namespace

// Zeros of either sign come out as the transformation makes them: a negative zero is a zero.
TEST(CadExtentsCost, NegativeZerosAsTheTransformationGivesThem)
{
    TCadDrawing d;
    // Adding a positive zero to a negative one gives a positive zero. A shortcut that copies the
    // coordinates instead of multiplying them would keep the minus and fail on the sign.
    const TFPoint zero { -0.0, -0.0, -0.0 };
    std::vector<TCadEntityPtr> entities;
    for (const TCadEntities kind : { ceLine, ceText, ceLWPolyline, cePolyline, ceArc }) {
        TCadEntityPtr e = d.NewEntity();
        e->EntType = kind;
        e->Point = zero;
        e->Point1 = zero;
        e->Radius = -0.0;
        e->Vertices = { { zero, 0, 0 }, { { -0.0, -1, -0.0 }, 0, 0 } };
        TPlainExtents plain;
        expectSame(plain.entity(*e), d.EntityExtents(*e), "kind " + std::to_string(int(kind)));
    }
}

// Finite values can still sum past the doubles: a hatch arc with its centre and radius near
// the largest double has no box of its own, and the layout's box stays that of the rest,
// whichever entity comes first.
TEST(CadExtentsCost, PointsBeyondTheDoublesStayOutOfTheBox)
{
    // Both orders are needed: a bad value could spoil a box that is already filled as well as one
    // that is still empty.
    for (const bool hatchFirst : { true, false }) {
        TCadDrawing d;
        TCadLayout model;
        model.IsModel = true;
        TCadEntityPtr hatch = d.NewEntity();
        hatch->EntType = ceHatch;
        TCadEdge arc;
        arc.Kind = TCadEdge::Arc;
        arc.Centre = { 1e308, 1e308, 0 };
        // Centre plus radius is 2.5e308, past the largest double of about 1.8e308, and becomes
        // infinite, while centre minus radius stays finite at -0.5e308.
        arc.Radius = 1.5e308;
        TCadBoundaryPath path;
        path.Edges.push_back(arc);
        hatch->EditDetails().Paths.push_back(path);
        TCadEntityPtr line = d.NewEntity();
        line->EntType = ceLine;
        line->Point = { 1, 2, 0 };
        line->Point1 = { 5, 7, 0 };
        const TFRect alone = d.EntityExtents(*hatch);
        // Either outcome is accepted here, no box at all or a finite one.
        EXPECT_TRUE(alone.Empty
            || (std::isfinite(alone.Left) && std::isfinite(alone.Top) && std::isfinite(alone.Right)
                && std::isfinite(alone.Bottom)));
        if (hatchFirst) {
            model.Entities.push_back(hatch.get());
            model.Entities.push_back(line.get());
        } else {
            model.Entities.push_back(line.get());
            model.Entities.push_back(hatch.get());
        }
        const TFRect box = d.Extents(model);
        ASSERT_FALSE(box.Empty) << hatchFirst;
        EXPECT_TRUE(std::isfinite(box.Left) && std::isfinite(box.Right) && std::isfinite(box.Top)
            && std::isfinite(box.Bottom))
            << hatchFirst;
        // Bounds instead of exact values, since finite points of the hatch may widen the box; the
        // line from (1, 2) to (5, 7) must lie inside in any case.
        EXPECT_LE(box.Left, 1);
        EXPECT_GE(box.Top, 7);
    }
}
