// What copies and pastes of many shapes spend on single shapes: the curved polygon's further
// smoothing passes give exactly what repeated BuildCurvedPoints over the bare points gives,
// references stay below the block size for which the heap tidies its free lists, and the
// clipboard read makes room for its shapes at once, within what the stream can hold.
#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/XRefObject.h"
#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace plan;

namespace {

// The passes as they were: each one smooths a fresh list of the bare points.
TArrMyPoint iteratedTheEarlierWay(TArrMyPoint APoints, int n)
{
    for (int pass = 0; pass < n; ++pass) {
        TArrMyPoint source(APoints.size());
        for (qsizetype i = 0; i < APoints.size(); ++i) {
            source[i].X = APoints[i].X;
            source[i].Y = APoints[i].Y;
        }
        BuildCurvedPoints(source, APoints);
    }
    return APoints;
}

// Equal to the bit, NaN included.
bool samePoint(const TMyPoint &a, const TMyPoint &b)
{
    return std::bit_cast<std::uint32_t>(a.X) == std::bit_cast<std::uint32_t>(b.X)
        && std::bit_cast<std::uint32_t>(a.Y) == std::bit_cast<std::uint32_t>(b.Y)
        && a.Selected == b.Selected && a.Moveable == b.Moveable && a.PTType == b.PTType
        && a.Tag == b.Tag && std::bit_cast<std::uint64_t>(a.bulge) == std::bit_cast<std::uint64_t>(b.bulge);
}

} // namespace

// Seeded outlines of 0 to 9 points with marks, repeated points (where a halfway point is its
// start), far, infinite and NaN coordinates, smoothed 0 to 3 times, also after Construct.
TEST(ClipboardCostShapes, SmoothingPassesMatchRepeatedCornerCutting)
{
    std::mt19937 random(20261220);
    std::uniform_real_distribution<float> coordinate(-50, 50);
    std::uniform_int_distribution<int> count(0, 9), special(0, 19), passes(0, 3);
    const platform::canvas::FixedScreenDensity density(96);
    TZokCad cad(&density);
    TCurvedPolygon curved(&cad);
    int compared = 0;
    for (int seed = 0; seed < 400; ++seed) {
        SCOPED_TRACE(seed);
        TArrMyPoint points(count(random));
        for (qsizetype i = 0; i < points.size(); ++i) {
            TMyPoint &p = points[i];
            switch (special(random)) {
            case 0:
                p.X = std::numeric_limits<float>::quiet_NaN();
                break;
            case 1:
                p.Y = std::numeric_limits<float>::infinity();
                break;
            case 2:
                p.X = 3.0e38f;
                break;
            case 3:
            case 4:
                if (i > 0)
                    p = points[i - 1];
                break;
            default:
                p.X = coordinate(random);
                p.Y = coordinate(random);
                break;
            }
            p.Selected = seed % 2 == 0;
            p.PTType = int(i) + 1;
            p.Tag = seed;
            p.bulge = 0.25 * double(i);
        }
        const int n = passes(random);
        const bool constructed = seed % 3 == 0;
        if (constructed) {
            curved.Points = points;
            curved.Construct();
            points = curved.DPoints;
        }
        curved.DPoints = points;
        // The outline may be shared with another shape's, as after Assign.
        const TArrMyPoint shared = curved.DPoints;
        curved.Iterate(n);
        const TArrMyPoint expected = iteratedTheEarlierWay(points, n);
        ASSERT_EQ(curved.DPoints.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(samePoint(curved.DPoints[i], expected[i])) << "point " << i;
        ASSERT_EQ(shared.size(), points.size());
        for (qsizetype i = 0; i < points.size(); ++i)
            ASSERT_TRUE(samePoint(shared[i], points[i])) << "the shared outline is left alone";
        ++compared;
    }
    EXPECT_EQ(compared, 400);
}

// glibc's heap sorts blocks of 1024 bytes and more into its large lists, and merges every
// freed small block before each such allocation: a paste of thousands of references then
// spends much of its time there.
TEST(ClipboardCostShapes, ReferencesAreSmallHeapBlocks)
{
    constexpr std::size_t header = sizeof(std::size_t);
    const std::size_t block = (sizeof(TXRefObject) + header + 15) / 16 * 16;
    EXPECT_LT(block, 1024u);
}

// The read makes room for the announced records up front, but never more than the stream's
// bytes could hold: a count of 2^31 - 1 before three records reserves next to nothing.
TEST(ClipboardCostShapes, AnnouncedCountReservesOnlyWhatTheStreamCanHold)
{
    const platform::canvas::FixedScreenDensity density(96);
    TZokCad cad(&density);
    TArrMyShapes shapes;
    for (int k = 0; k < 3; ++k) {
        TBaseShape *s = cad.NewShape(soRectangle);
        for (const TMyPoint &p : { MyPoint(k, 0), MyPoint(k + 1, 0), MyPoint(k + 1, 1), MyPoint(k, 1) })
            s->AddPoint(p);
        shapes.append(s);
    }
    platform::rtl::TMemoryStream written;
    cad.WriteClipboardStream(written, shapes);
    qDeleteAll(shapes);
    const auto countItem = [](std::int32_t ACount) {
        platform::rtl::TMemoryStream item;
        WriteRawValue(item, 4002, TRawVariant(ACount));
        return item.Data();
    };
    for (const std::int32_t count : { 3, std::numeric_limits<std::int32_t>::max() }) {
        SCOPED_TRACE(count);
        QByteArray bytes = written.Data();
        const qsizetype at = bytes.indexOf(countItem(3));
        ASSERT_GT(at, 0);
        bytes.replace(at, countItem(3).size(), countItem(count));
        qDeleteAll(cad.ClipboardShapes);
        cad.ClipboardShapes = TArrMyShapes();
        platform::rtl::TMemoryStream stream(bytes);
        EXPECT_EQ(cad.CreateOperationShapesFromStream(stream), omPasteShapesFromClipboard);
        EXPECT_EQ(cad.ClipboardShapes.size(), 3);
        EXPECT_LE(cad.ClipboardShapes.capacity(), 3 + bytes.size() / 256);
    }
    qDeleteAll(cad.ClipboardShapes);
    cad.ClipboardShapes.clear();
}
