// Large drawings fill the entity pool's mapped blocks, whose pages are made ready ahead of the
// records. Built without the sanitizers, as the program is (their builds keep the plain heap):
// every record of a seeded drawing must read what was written, also with drawings alive side by
// side and gone in between, and with pages that come one by one (no huge pages).
#include "platform/cadkit/CadBlockResource.h"
#include "platform/cadkit/CadDrawing.h"

#include <gtest/gtest.h>

#include <random>

#include <linux/perf_event.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace platform::cadkit;

namespace {

void pair(QByteArray &out, int code, const QByteArray &value)
{
    out += QByteArray::number(code) + '\n' + value + '\n';
}

QByteArray number(double v)
{
    return QByteArray::number(v, 'g', 17);
}

struct Written
{
    TCadEntities Kind;
    double X, Y, Size;
    int Layer;
};

// Lines, arcs and LW polylines with their values kept beside the bytes.
QByteArray seededDrawing(unsigned seed, int entities, std::vector<Written> &written)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(-5000, 5000), size(0.5, 40);
    QByteArray d;
    pair(d, 0, "SECTION");
    pair(d, 2, "ENTITIES");
    written.clear();
    for (int i = 0; i < entities; ++i) {
        const Written w { TCadEntities(0), coord(rng), coord(rng), size(rng), int(rng() % 7) };
        const QByteArray layer = "Schicht " + QByteArray::number(w.Layer);
        switch (rng() % 3) {
        case 0:
            written.push_back({ ceLine, w.X, w.Y, w.Size, w.Layer });
            pair(d, 0, "LINE");
            pair(d, 8, layer);
            pair(d, 10, number(w.X));
            pair(d, 20, number(w.Y));
            pair(d, 11, number(w.X + w.Size));
            pair(d, 21, number(w.Y));
            break;
        case 1:
            written.push_back({ ceArc, w.X, w.Y, w.Size, w.Layer });
            pair(d, 0, "ARC");
            pair(d, 8, layer);
            pair(d, 10, number(w.X));
            pair(d, 20, number(w.Y));
            pair(d, 40, number(w.Size));
            pair(d, 50, "0");
            pair(d, 51, "90");
            break;
        default:
            written.push_back({ ceLWPolyline, w.X, w.Y, w.Size, w.Layer });
            pair(d, 0, "LWPOLYLINE");
            pair(d, 8, layer);
            pair(d, 70, "1");
            for (int k = 0; k < 3; ++k) {
                pair(d, 10, number(w.X + k * w.Size));
                pair(d, 20, number(w.Y));
            }
            break;
        }
    }
    pair(d, 0, "ENDSEC");
    pair(d, 0, "EOF");
    return d;
}

void expectRead(const TCadDrawing &d, const std::vector<Written> &written, unsigned seed)
{
    ASSERT_EQ(d.Entities.size(), written.size()) << seed;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const TCadEntity &e = *d.Entities[i];
        const Written &w = written[i];
        ASSERT_EQ(e.EntType, w.Kind) << seed << '/' << i;
        ASSERT_EQ(e.Layer, QStringLiteral("Schicht %1").arg(w.Layer)) << seed << '/' << i;
        // Fields of a fresh record: nothing left from memory used before.
        ASSERT_EQ(e.Handle, 0u) << seed << '/' << i;
        ASSERT_EQ(e.Details().Extrusion.Z, 1) << seed << '/' << i;
        ASSERT_EQ(e.Scale.X, 1) << seed << '/' << i;
        ASSERT_TRUE(e.Text.isNull() && e.BlockName.isNull() && e.Details().Knots.empty()) << seed;
        switch (w.Kind) {
        case ceLine:
            ASSERT_EQ(e.Point.X, w.X) << seed << '/' << i;
            ASSERT_EQ(e.Point1.X, w.X + w.Size) << seed << '/' << i;
            ASSERT_TRUE(e.Vertices.empty()) << seed << '/' << i;
            break;
        case ceArc:
            ASSERT_EQ(e.Point.Y, w.Y) << seed << '/' << i;
            ASSERT_EQ(e.Radius, w.Size) << seed << '/' << i;
            ASSERT_EQ(e.EndAngle, 90) << seed << '/' << i;
            break;
        default:
            ASSERT_EQ(e.Vertices.size(), 3u) << seed << '/' << i;
            ASSERT_EQ(e.Vertices[2].Point.X, w.X + 2 * w.Size) << seed << '/' << i;
            ASSERT_EQ(e.Flags, 1) << seed << '/' << i;
            break;
        }
    }
}

// The page faults the program itself takes while run goes (pages made ready in advance are
// not among them); -1 where the system counts none.
template <typename F> long userPageFaults(F run)
{
    perf_event_attr attr {};
    attr.size = sizeof(attr);
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_PAGE_FAULTS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    const int counter = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (counter < 0)
        return -1;
    auto faults = [&] {
        long long n = 0;
        return read(counter, &n, sizeof(n)) == sizeof(n) ? long(n) : -1L;
    };
    const long before = faults();
    run();
    const long during = faults() - before;
    close(counter);
    return during;
}

void loadSeeds()
{
    // 12,000 to 30,000 records: several mapped blocks each, and the last one partly filled.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::vector<Written> first, second;
        const QByteArray a = seededDrawing(seed, 12000 + int(seed) * 4500, first);
        const QByteArray b = seededDrawing(seed + 100, 9000, second);
        {
            auto gone = LoadDxf(b);
            expectRead(*gone, second, seed + 100);
        }
        auto one = LoadDxf(a);
        auto two = LoadDxf(b);
        expectRead(*one, first, seed);
        expectRead(*two, second, seed + 100);
    }
}

TEST(CadLoadCostMapped, LargeDrawingsReadWhatWasWritten)
{
    loadSeeds();
}

// Loads a seeded drawing with small pages after the seeded loads and expects fewer page faults
// than its records' pages divided by share.
void expectFewFaults(unsigned seed, int entities, long share)
{
    // For this test's process only: its mappings get small pages.
    ASSERT_EQ(prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
    loadSeeds();
    std::vector<Written> written;
    const QByteArray bytes = seededDrawing(seed, entities, written);
    std::unique_ptr<TCadDrawing> d;
    const long during = userPageFaults([&] { d = LoadDxf(bytes); });
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    if (during < 0)
        GTEST_SKIP() << "no page fault counter here";
    expectRead(*d, written, seed);
    const long recordPages = long(sizeof(TCadEntity) * written.size() / 4096);
    EXPECT_LT(during, recordPages / share) << during << " faults, " << recordPages << " pages";
}

TEST(CadLoadCostMapped, LargeDrawingsReadWhatWasWrittenWithoutHugePages)
{
    // The records' pages are made ready by the stretch, not faulted in one by one: a load
    // faults far fewer pages than its records fill.
    expectFewFaults(7, 40000, 4);
}

TEST(CadLoadCostMapped, ALargerDrawingOnTheBlocksOfGoneOnesFaultsFewPages)
{
    // Drawings that go leave their last blocks partly used; a larger one that takes those
    // blocks goes past what they used, and the pages there are made ready as in a new block.
    // The heap has served the seeded drawings before, so that its pages come without faults.
    expectFewFaults(32, 45000, 64);
}

TEST(CadLoadCostMapped, BlocksOfGoneDrawingsServeTheNextOnesWithinTheLimit)
{
    std::vector<Written> written;
    const QByteArray bytes = seededDrawing(11, 30000, written);
    auto first = LoadDxf(bytes);
    const std::size_t before = SpareBlockBytes();
    first.reset();
    const std::size_t kept = SpareBlockBytes();
    // What one drawing of these gives back.
    const std::size_t given = kept - before;
    ASSERT_GT(given, 0u) << "a large drawing's blocks are kept when it goes";
    // The next drawings take the kept blocks, side by side with drawings on fresh blocks, and
    // every record reads what its own file holds.
    std::vector<std::unique_ptr<TCadDrawing>> alive;
    std::vector<std::vector<Written>> values;
    for (unsigned seed = 20; seed < 23; ++seed) {
        values.emplace_back();
        alive.push_back(LoadDxf(seededDrawing(seed, 30000 - int(seed) * 500, values.back())));
        if (seed == 20) {
            EXPECT_LT(SpareBlockBytes(), kept) << "the first drawing after took kept blocks";
        }
    }
    for (std::size_t i = 0; i < alive.size(); ++i)
        expectRead(*alive[i], values[i], unsigned(20 + i));
    alive.clear();
    // More drawings going at once than the limit holds keep no more than the limit.
    for (std::size_t i = 0; i < SpareBlockLimit / given + 2; ++i)
        alive.push_back(LoadDxf(bytes));
    for (const auto &d : alive)
        expectRead(*d, written, 11);
    alive.clear();
    EXPECT_GT(SpareBlockBytes(), 0u);
    EXPECT_LE(SpareBlockBytes(), SpareBlockLimit) << given << " bytes given back by one drawing";
}

} // namespace
