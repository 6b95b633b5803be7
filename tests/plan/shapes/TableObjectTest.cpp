// Table blocks: tables in rows with centred chairs on one or both long sides, layouts that
// cannot end, drawing, hits, export and both stored forms with the apps' tables and chairs.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/TableObject.h"
#include "platform/rtl/Streams.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// NaN compares unequal to every number, itself included, so a loop condition or limit check that
// uses it comes out false. One of the degenerate cases uses it as a chair width.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Builds table blocks and counts what their last layout left in TableRows and CHAIRrows. The
// counts say nothing about later field changes until the rows are laid out again.
struct TableFixture : ShapeDrawFixture
{
    // Takes two opposite corners and adds all four in order around the rectangle: (0, 0) and (6,
    // 8) give (0, 0), (6, 0), (6, 8), (0, 8). The caller owns the shape, which is not added to the
    // control here.
    std::unique_ptr<TTableObject> block(QPointF a, QPointF b)
    {
        std::unique_ptr<TTableObject> t(dynamic_cast<TTableObject *>(cad.NewShape(soTable)));
        t->FColorIndex = 0;
        for (const QPointF &p : { a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y()) })
            t->AddPoint(MyPoint(float(p.x()), float(p.y())));
        return t;
    }
    static int tables(const TTableObject &t)
    {
        int n = 0;
        for (const TTableRowInfo &r : t.TableRows)
            n += int(r.Tables.size());
        return n;
    }
    static int chairs(const TTableObject &t)
    {
        int n = 0;
        for (const TChairRowInfo &r : t.CHAIRrows)
            n += int(r.Chairs.size());
        return n;
    }
};

TEST_F(TableFixture, RowsAndChairsInBothStyles)
{
    std::unique_ptr<TTableObject> t = block({ 0, 0 }, { 6, 8 });
    t->BuildRows();
    ASSERT_GE(t->TableRows.size(), 2);
    EXPECT_NEAR(t->TableRows[0].AZeroPoint.Y, 0.81, 1e-5);
    // The rows start 4.11 - 0.81 = 3.3 m apart, which equals a 0.8 m table height plus a 2.5 m row
    // distance.
    EXPECT_NEAR(t->TableRows[1].AZeroPoint.Y, 4.11, 1e-5);
    ASSERT_EQ(t->CHAIRrows.size(), t->TableRows.size());
    EXPECT_EQ(chairs(*t), 4 * tables(*t));

    // The first table's front chairs: backs 0.8 m (0.2 + chair depth) above the table, 0.3 m
    // in from its ends, 0.7 m apart; the back chairs mirrored below.
    const TSingleChairInfo &table = t->TableRows[0].Tables[0];
    // With chairs on both sides the list runs in pairs, front then back, along the table. Index 2
    // is therefore the second front chair, not the third chair of one side.
    const TSingleChairInfo &front = t->CHAIRrows[0].Chairs[0];
    const TSingleChairInfo &back = t->CHAIRrows[0].Chairs[1];
    const TSingleChairInfo &front2 = t->CHAIRrows[0].Chairs[2];
    EXPECT_NEAR(front.p1.X, table.p1.X + 0.3, 1e-4);
    EXPECT_NEAR(front.p1.Y, table.p1.Y - 0.8, 1e-4);
    EXPECT_NEAR(front.p4.Y, table.p1.Y - 0.2, 1e-4) << "faces the table";
    EXPECT_NEAR(front2.p1.X - front.p1.X, 0.7, 1e-4);
    // Two 0.5 m chairs with a 0.2 m gap take 1.2 m of a 1.8 m table. The remaining 0.6 m is split
    // into 0.3 m at each end, and a third chair would need 1.9 m.
    EXPECT_NEAR(front2.p2.X, table.p2.X - 0.3, 1e-4);
    EXPECT_NEAR(back.p1.Y, table.p4.Y + 0.8, 1e-4);
    EXPECT_NEAR(back.p4.Y, table.p4.Y + 0.2, 1e-4) << "faces the table";

    t->FViewStyle = tvwParlamentarisch;
    // A second layout has to replace the rows of the first. If it appended to them, the old four
    // chairs per table would still be counted and the ratio of two would fail.
    t->BuildRows();
    EXPECT_EQ(chairs(*t), 2 * tables(*t));

    t->FTableWidth = 0.4; // narrower than a chair
    t->BuildRows();
    // Tables must still be there, otherwise the chair count of zero below would hold for an empty
    // block as well.
    EXPECT_GT(tables(*t), 0);
    EXPECT_EQ(chairs(*t), 0);

    // A new block takes the style and row distance of the control's table options.
    cad.DefaultTableOptions.UseOptions = true;
    cad.DefaultTableOptions.ViewStyle = tvwParlamentarisch;
    cad.DefaultTableOptions.TableRowDistance = 1.25;
    // The options are set before this call because they are taken over at creation; no layout runs
    // before the two fields are compared.
    std::unique_ptr<TTableObject> styled = block({ 0, 0 }, { 6, 8 });
    EXPECT_EQ(styled->FViewStyle, tvwParlamentarisch);
    EXPECT_DOUBLE_EQ(styled->FTableRowDistance, 1.25);
}

TEST_F(TableFixture, DegenerateLayoutsEndInTime)
{
    struct Case
    {
        const char *name;
        double cw, cd, tw, td, th, tr;
        QPointF b;
    };
    // A step is size plus distance, so a negative distance can cancel it: 0.5 - 0.5 = 0 for
    // chairs, 1.8 - 1.8 = 0 for tables, 0.8 - 0.8 = 0 for rows. The last case has ordinary steps,
    // but 1e6 m at 2.1 m per table and 3.3 m per row would mean over 1e11 tables.
    const QList<Case> cases {
        { "chair step 0", 0.5, -0.5, 1.8, 0.3, 0.8, 2.5, { 6, 8 } },
        { "chair step -1", 0.5, -1.5, 1.8, 0.3, 0.8, 2.5, { 6, 8 } },
        { "chair step 1e-9", 1e-9, 0, 1.8, 0.3, 0.8, 2.5, { 6, 8 } },
        { "table step 0", 0.5, 0.2, 1.8, -1.8, 0.8, 2.5, { 6, 8 } },
        { "table step 1e-9", 0.5, 0.2, 1e-9, 0, 0.8, 2.5, { 6, 8 } },
        { "row step 0", 0.5, 0.2, 1.8, 0.3, 0.8, -0.8, { 6, 8 } },
        { "NaN chair", nan, 0.2, 1.8, 0.3, 0.8, 2.5, { 6, 8 } },
        { "block 1e6 m wide", 0.5, 0.2, 1.8, 0.3, 0.8, 2.5, { 1e6, 1e6 } },
    };
    for (const Case &k : cases) {
        std::unique_ptr<TTableObject> t = block({ 0, 0 }, k.b);
        t->FChairWidth = k.cw;
        t->FChairDistance = k.cd;
        t->FTableWidth = k.tw;
        t->FTableDistance = k.td;
        t->FTableHeight = k.th;
        t->FTableRowDistance = k.tr;
        const auto start = std::chrono::steady_clock::now();
        clear();
        t->Draw(canvas, false, false, false, false, false, false);
        // Writing for the apps is inside the timed span too, so both drawing and saving have to
        // come to an end with these values.
        deviceRecord(*t, true);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << k.name;
        // Even the huge block with its ordinary chair steps must end up with no chairs at all, not
        // with a list cut off at the limit. Tables may remain, up to the limit checked next.
        EXPECT_EQ(chairs(*t), 0) << k.name;
        EXPECT_LE(tables(*t), MaxChairLayoutItems) << k.name;
    }
}

TEST_F(TableFixture, DrawsTablesAndChairsAndHitsThem)
{
    const TMyPoint a = at(20, 20), b = at(380, 280);
    for (TTableViewStyle style : { tvwBlock, tvwParlamentarisch }) {
        std::unique_ptr<TTableObject> t = block({ a.X, a.Y }, { b.X, b.Y });
        t->FViewStyle = style;
        clear();
        t->Draw(canvas, false, false, false, false, false, false);
        screenshot(QStringLiteral("table-style-%1.png").arg(int(style)));
        ASSERT_GT(tables(*t), 0);
        int checked = 0;
        for (const auto *rows : { &t->CHAIRrows }) {
            for (const TChairRowInfo &row : *rows) {
                for (const TSingleChairInfo &s : row.Chairs) {
                    for (const TMyPoint *p : { &s.p1, &s.p2, &s.p3, &s.p4 }) {
                        const QPointF px = ViewPixel(cad, *p);
                        const int x = PixelCoordinate(px.x()), y = PixelCoordinate(px.y());
                        // Chairs may reach past the 400 x 300 image, where there is no pixel to
                        // look at, so only corners inside it are checked and counted.
                        if (x >= 0 && x < 400 && y >= 0 && y < 300) {
                            EXPECT_TRUE(inked(x, y)) << x << "," << y;
                            ++checked;
                        }
                    }
                }
            }
        }
        // More than 8 corners means that more than two chairs were looked at, so the loop cannot
        // pass by skipping nearly everything.
        EXPECT_GT(checked, 8);
        const TSingleChairInfo &table = t->TableRows[0].Tables[0];
        const QPointF centre = ViewPixel(cad, table.mp);
        EXPECT_FALSE(inked(PixelCoordinate(centre.x()), PixelCoordinate(centre.y())));

        TBaseShape *hit = nullptr;
        const TSingleChairInfo &chair = t->CHAIRrows[0].Chairs[0];
        EXPECT_TRUE(t->IsClicked(
            MyPoint((chair.p1.X + chair.p2.X) / 2, chair.p1.Y), &canvas, hit, 2));
        EXPECT_EQ(hit, t.get());
        EXPECT_TRUE(t->IsClicked(MyPoint(table.mp.X, table.p4.Y), &canvas, hit, 2))
            << "a table edge";
        // The block is not filled at this point, so the middle of a table is a miss. The miss must
        // also clear the shape that the previous hit left in the variable.
        EXPECT_FALSE(t->IsClicked(table.mp, &canvas, hit, 2));
        EXPECT_EQ(hit, nullptr);

        // Per table four edges, per chair four edges and the backrest; fills when filled.
        t->FSolidFuellung = true;
        t->CreateExportItems();
        // The fill adds one item to each table and chair. One table with four chairs gives 5 + 4 *
        // 6 = 29 items, and with two chairs 5 + 2 * 6 = 17.
        EXPECT_EQ(cad.ExportUtil.ExportItems.size(), tables(*t) * 5 + chairs(*t) * 6);
    }
}

struct TableRecords : TableFixture
{
    // Brings a second control, so records are read back into a control other than the one that
    // made the block.
    ConverterFixture f;
};

TEST_F(TableRecords, PlanFileItemsAndRoundTrips)
{
    std::unique_ptr<TTableObject> t = block({ 0, 0 }, { 6, 8 });
    // These fields are changed before saving, so one missing from the record would come back with
    // the reader's own value and fail the comparison.
    t->FChairWidth = 0.45;
    t->FTableHeight = 0.9;
    t->FNeigung = 2;
    t->FViewStyle = tvwParlamentarisch;
    TMemoryStream s;
    t->SaveToRaw(s, 3, t->DetailSaveMode(), 0);
    QList<int> own;
    for (int id : itemIds(s.Data()))
        if (id >= 60000 && id < 61000)
            own << id;
    // The list is compared in written order, so 60001 has to come last, after 60002 to 60010.
    EXPECT_EQ(own, (QList<int> { 60002, 60003, 60004, 60005, 60006, 60007, 60008, 60009, 60010,
                       60001 }));
    // Compares exactly, without a tolerance, because saving must not round sizes or points. Colour
    // is not part of the comparison.
    auto same = [](const TTableObject &a, const TTableObject &b) {
        return a.FChairWidth == b.FChairWidth && a.FChairHeight == b.FChairHeight
            && a.FChairDistance == b.FChairDistance && a.FTableWidth == b.FTableWidth
            && a.FTableHeight == b.FTableHeight && a.FTableDistance == b.FTableDistance
            && a.FTableRowDistance == b.FTableRowDistance && a.FNeigung == b.FNeigung
            && a.FViewStyle == b.FViewStyle && a.Points == b.Points;
    };
    {
        TMemoryStream in(s.Data());
        std::int32_t id = -1;
        TRawVariant v;
        // The first item is consumed here, before LoadFromRaw, which continues from the item after
        // it.
        ReadRawValue(in, id, v, AdditionalValues());
        TTableObject back(f.cad.get());
        back.LoadFromRaw(in, 3, 1);
        EXPECT_TRUE(same(back, *t));
    }
    for (bool app : { false, true }) {
        std::unique_ptr<TBaseShape> device = readDeviceRecord(*f.cad, deviceRecord(*t, app));
        ASSERT_NE(dynamic_cast<TTableObject *>(device.get()), nullptr);
        EXPECT_TRUE(same(*dynamic_cast<TTableObject *>(device.get()), *t)) << app;
    }
}

// For the apps: every table (kind 1, centre and angle), then every chair (kind 2, centre and
// the direction of its back).
TEST_F(TableRecords, AppModeWritesTablesThenChairs)
{
    for (TTableViewStyle style : { tvwBlock, tvwParlamentarisch }) {
        std::unique_ptr<TTableObject> t = block({ 0, 0 }, { 6, 8 });
        t->FViewStyle = style;
        const QByteArray bytes = deviceRecord(*t, true);
        TMemoryStream stream(bytes);
        TTaggedReader r(stream);
        QString kinds;
        QList<QPair<TMyPoint, double>> items;
        while (r.NextBlock()) {
            if (r.BlockTag() != 90001)
                continue;
            kinds += QString::number(r.ReadByte());
            // Separate declarations fix the reading order x, then y. As two arguments of one call
            // the reads could happen in either order.
            const float x = r.ReadSingle(), y = r.ReadSingle();
            items.append({ MyPoint(x, y), r.ReadDouble() });
            EXPECT_EQ(r.BlockPosition(), r.BlockSize());
        }
        const int n = tables(*t), c = chairs(*t);
        ASSERT_GT(n, 0);
        // The string shows order and number at once: two tables with four chairs each must read 11
        // followed by eight 2s.
        EXPECT_EQ(kinds, QString(n, QLatin1Char('1')) + QString(c, QLatin1Char('2')));
        EXPECT_EQ(c, n * (style == tvwBlock ? 4 : 2));
        const TSingleChairInfo &table = t->TableRows[0].Tables[0];
        EXPECT_EQ(items[0].first, table.mp);
        // The first chair is item n, right after the n tables. Its centre is the midpoint of the
        // diagonal from p1 to p3.
        const TSingleChairInfo &chair = t->CHAIRrows[0].Chairs[0];
        EXPECT_NEAR(items[n].first.X, (chair.p1.X + chair.p3.X) / 2, 1e-4);
        EXPECT_NEAR(items[n].first.Y, (chair.p1.Y + chair.p3.Y) / 2, 1e-4);
        EXPECT_NEAR(items[n].second, 0, 1e-9) << "the front chair's back runs along +X";
        if (style == tvwBlock) {
            // Item n + 1 is the mirrored back chair, and its angle is expected to be 0 as well, so
            // the angle alone does not tell the two sides apart.
            EXPECT_NEAR(items[n + 1].second, 0, 1e-9);
        }
    }
}

} // namespace
