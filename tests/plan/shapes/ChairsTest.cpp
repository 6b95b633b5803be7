// Chair blocks: the row layout with slope, numbering and rotation, layouts that cannot end,
// drawing with numbers and the count label, hits, export and both stored forms.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/shapes/Chairs.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/rtl/Streams.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Builds on the drawing fixture, which supplies the plan, the recording canvas and the pixel
// helpers used in the tests below.
struct ChairsFixture : ShapeDrawFixture
{
    // A block drawn as a rectangle from corner a to corner b (P1 beside a along X).
    std::unique_ptr<TChairs> block(QPointF a, QPointF b)
    {
        std::unique_ptr<TChairs> c(dynamic_cast<TChairs *>(cad.NewShape(soChairs)));
        c->FColorIndex = 0;
        // The order of the points matters: the first two span the front edge, along which the
        // chairs of a row are set, and the rows then step towards the third and fourth. Corners
        // 0,0 and 5,3 give 0,0, then 5,0, then 5,3, then 0,3.
        for (const QPointF &p : { a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y()) })
            c->AddPoint(MyPoint(float(p.x()), float(p.y())));
        return c;
    }
    static QList<int> rowCounts(const TChairs &c)
    {
        QList<int> n;
        for (const TChairRowInfo &row : c.CHAIRrows)
            n << int(row.Chairs.size());
        return n;
    }
    // First and last caption of a row, such as "1-9". The row must not be empty.
    static QString captions(const TChairRowInfo &row)
    {
        return row.Chairs.first().Caption + QLatin1Char('-') + row.Chairs.last().Caption;
    }
};

TEST_F(ChairsFixture, FiveByThreeBlockInEveryDragDirection)
{
    std::unique_ptr<TChairs> fresh = block({ 0, 0 }, { 5, 3 });
    EXPECT_EQ(fresh->ChairsCount(), 0) << "never laid out";
    EXPECT_DOUBLE_EQ(fresh->FChairWidth, 0.5);
    EXPECT_DOUBLE_EQ(fresh->FChairRowDistance, 0.4);

    // A chair takes 0.5 of width plus 0.1 of gap, a row 0.6 of height plus 0.4 of distance, and
    // both start 0.01 inside the corner. The ninth chair starts at 0.01 + 8 * 0.6 = 4.81 and a
    // tenth would start at 5.41, beyond 5. Rows start at 0.01, 1.01 and 2.01, and a fourth would
    // start at 3.01, beyond 3.
    fresh->BuildRows();
    ASSERT_EQ(rowCounts(*fresh), (QList<int> { 9, 9, 9 }));
    EXPECT_EQ(fresh->ChairsCount(), 27);
    for (int r = 0; r < 3; ++r) {
        const TChairRowInfo &row = fresh->CHAIRrows[r];
        // Compared with a tolerance because the corner points are given as floats.
        EXPECT_NEAR(row.AZeroPoint.Y, 0.01 + r, 1e-5);
        EXPECT_NEAR(row.AFirstVis.X, 0.01, 1e-5);
        for (int k = 0; k < 9; ++k) {
            // The reference corner (back left) of chair k.
            EXPECT_NEAR(row.Chairs[k].p1.X, 0.01 + 0.6 * k, 1e-4) << r << "," << k;
            EXPECT_NEAR(row.Chairs[k].p1.Y, 0.01 + r, 1e-4);
        }
    }
    // The centre is half a chair from the reference corner: 0.01 + 0.25 along the row and 0.01 +
    // 0.3 across it.
    EXPECT_NEAR(fresh->CHAIRrows[0].Chairs[0].mp.X, 0.26, 1e-5);
    EXPECT_NEAR(fresh->CHAIRrows[0].Chairs[0].mp.Y, 0.31, 1e-5);
    // Just the reference corner has to lie inside the outline. The last chair begins at 4.81 and
    // ends at 5.31.
    EXPECT_GT(fresh->CHAIRrows[0].Chairs[8].p2.X, 5) << "the last chair reaches past the edge";

    // Drawn from any corner the rows still run into the block.
    const QList<QPair<QPointF, QPointF>> drags { { { 5, 0 }, { 0, 3 } }, { { 0, 3 }, { 5, 0 } },
        { { 5, 3 }, { 0, 0 } } };
    // The front edge and the direction of the rows turn with the drag, so a layout that always
    // stepped towards positive X and Y would leave the outline at once.
    for (const auto &d : drags) {
        std::unique_ptr<TChairs> c = block(d.first, d.second);
        c->BuildRows();
        EXPECT_EQ(rowCounts(*c), (QList<int> { 9, 9, 9 })) << d.first.x() << "," << d.first.y();
    }

    // A start outside the outline still gets its row of one chair.
    std::unique_ptr<TChairs> tiny = block({ 0, 0 }, { 0.005, 0.005 });
    // The outline is 0.005 wide, less than the inset of 0.01, so the very first chair already
    // starts outside it.
    tiny->BuildRows();
    EXPECT_EQ(rowCounts(*tiny), (QList<int> { 1 }));
}

TEST_F(ChairsFixture, SlopeAndRotationModes)
{
    std::unique_ptr<TChairs> c = block({ 0, 0 }, { 5, 3 });
    // The slope is the turn from one chair to the next and is balanced around the middle of the
    // row: with nine chairs, number five stands at 0, the first at -40 and the last at 40 degrees.
    c->FNeigung = 10;
    c->BuildRows();
    ASSERT_EQ(c->CHAIRrows[0].Chairs.size(), 9);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(c->CHAIRrows[0].Chairs[k].sangle, -40 + 10 * k, 1e-9) << k;

    // Facing the centre: every back is farther from the centre than the front.
    c->FRotationMode = 1;
    c->BuildRows();
    const TMyPoint centre = c->GetCenterPoint();
    // Distance from the middle of the edge between a and b to the centre of the block. Points p1
    // and p2 span the back of a chair, p3 and p4 its front.
    auto dist = [&](const TMyPoint &a, const TMyPoint &b) {
        return std::hypot((double(a.X) + b.X) / 2 - centre.X, (double(a.Y) + b.Y) / 2 - centre.Y);
    };
    for (const TChairRowInfo &row : c->CHAIRrows)
        for (const TSingleChairInfo &s : row.Chairs)
            EXPECT_GT(dist(s.p1, s.p2), dist(s.p3, s.p4));

    // Mode 2: all along the front edge, whatever the slope.
    c->FRotationMode = 2;
    c->BuildRows();
    for (const TChairRowInfo &row : c->CHAIRrows)
        for (const TSingleChairInfo &s : row.Chairs)
            EXPECT_DOUBLE_EQ(s.sangle, 0);
}

TEST_F(ChairsFixture, NumberingOrders)
{
    struct Case
    {
        int pos;
        QStringList rows;
    };
    // The rows are listed in layout order throughout; only the numbers move. Position 0 counts
    // from the first chair of the first row, 1 from the far end of each row, 2 backwards from the
    // last chair of the last row, and 3 from the first chair of the last row. For position 2 the
    // last row therefore reads 9-1 and the first 27-19.
    const QList<Case> cases {
        { 0, { "1-9", "10-18", "19-27" } },
        { 1, { "9-1", "18-10", "27-19" } },
        { 2, { "27-19", "18-10", "9-1" } },
        { 3, { "19-27", "10-18", "1-9" } },
    };
    std::unique_ptr<TChairs> c = block({ 0, 0 }, { 5, 3 });
    for (const Case &k : cases) {
        c->FNumberingStartPos = k.pos;
        // Captions are assigned during the layout, so each change of numbering needs a new
        // BuildRows.
        c->BuildRows();
        QStringList got;
        for (const TChairRowInfo &row : c->CHAIRrows)
            got << captions(row);
        EXPECT_EQ(got, k.rows) << k.pos;
    }
    // Back to position 0, since the loop ended with 3. The two rows before the third hold 18
    // chairs, so it starts at 101 + 18 = 119.
    c->FNumberingStartPos = 0;
    c->FNumberingStart = 101;
    c->BuildRows();
    EXPECT_EQ(captions(c->CHAIRrows[2]), QStringLiteral("119-127"));
}

// Steps that would never end, outlines beyond the centimetre range and layouts past the item
// limit lay out nothing, quickly.
TEST_F(ChairsFixture, DegenerateLayoutsEndInTime)
{
    struct Case
    {
        const char *name;
        // Width, gap, height and row distance. Width plus gap is the step along a row, height plus
        // row distance the step across, and either sum can be zero or negative although the single
        // values look harmless.
        double w, d, h, r;
        QPointF a, b;
        // Whether at least one chair is expected.
        bool some;
    };
    // A block 5 by 3 in size but 1e6 away from the origin must still get chairs. Floats near 1e6
    // are 0.0625 apart, so its exact count is not checked. The block 1e6 wide would need well over
    // a million chairs in each row and is refused by the item limit.
    const QList<Case> cases {
        { "step along 0", 0.5, -0.5, 0.6, 0.4, { 0, 0 }, { 5, 3 }, false },
        { "step along -1", 0.5, -1.5, 0.6, 0.4, { 0, 0 }, { 5, 3 }, false },
        { "step along 1e-9", 1e-9, 0, 0.6, 0.4, { 0, 0 }, { 5, 3 }, false },
        { "step across 0", 0.5, 0.1, 0.6, -0.6, { 0, 0 }, { 5, 3 }, false },
        { "step across 1e-9", 0.5, 0.1, 1e-9, 0, { 0, 0 }, { 5, 3 }, false },
        { "NaN width", nan, 0.1, 0.6, 0.4, { 0, 0 }, { 5, 3 }, false },
        { "infinite row distance", 0.5, 0.1, 0.6, inf, { 0, 0 }, { 5, 3 }, false },
        { "front edge of no length", 0.5, 0.1, 0.6, 0.4, { 2, 0 }, { 2, 3 }, false },
        { "block at 1e6 m", 0.5, 0.1, 0.6, 0.4, { 1e6, 1e6 }, { 1e6 + 5, 1e6 + 3 }, true },
        { "block 1e6 m wide", 0.5, 0.1, 0.6, 0.4, { 0, 0 }, { 1e6, 1e6 }, false },
        { "outline at 1e30 m", 0.5, 0.1, 0.6, 0.4, { 1e30, 0 }, { 2e30, 3 }, false },
    };
    for (const Case &k : cases) {
        std::unique_ptr<TChairs> c = block(k.a, k.b);
        c->FChairWidth = k.w;
        c->FChairDistance = k.d;
        c->FChairHeight = k.h;
        c->FChairRowDistance = k.r;
        // The clock runs over layout, drawing and hit test together, as a loop without end could
        // sit in any of them. A steady clock is not moved by changes of the system time.
        const auto start = std::chrono::steady_clock::now();
        c->BuildRows();
        clear();
        c->Draw(canvas, true, true, false, false, false, false);
        TBaseShape *hit = nullptr;
        c->IsClicked(at(100, 100), &canvas, hit, 4);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << k.name;
        EXPECT_EQ(c->ChairsCount() > 0, k.some) << k.name;
        EXPECT_LE(c->ChairsCount(), MaxChairLayoutItems) << k.name;
    }
    // Fewer than four points: no layout.
    std::unique_ptr<TChairs> c(dynamic_cast<TChairs *>(cad.NewShape(soChairs)));
    // Built without the helper, which would add all four corners.
    c->AddPoint(MyPoint(0, 0));
    c->AddPoint(MyPoint(5, 0));
    c->BuildRows();
    EXPECT_EQ(c->ChairsCount(), 0);
}

TEST_F(ChairsFixture, DrawsChairsNumbersAndTheCountLabel)
{
    // 1:100 at 96 dpi: a block of 8 x 6 m fills most of the canvas.
    const TMyPoint a = at(20, 20), b = at(20 + 8 * cad.GetPixelFromMeter(1), 260);
    std::unique_ptr<TChairs> c = block({ a.X, a.Y }, { b.X, b.Y });
    c->FNeigung = 4;
    c->FNumbering = true;
    c->SetSelected(true);
    clear();
    c->Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("chairs-slope.png"));
    // Draw has laid the chairs out itself; there is no BuildRows before it. The check also keeps
    // the loops below from passing on an empty layout.
    ASSERT_GT(c->ChairsCount(), 20);
    for (const TChairRowInfo &row : c->CHAIRrows) {
        for (const TSingleChairInfo &s : row.Chairs) {
            for (const TMyPoint *p : { &s.p1, &s.p2, &s.p3, &s.p4 }) {
                const QPointF px = ViewPixel(cad, *p);
                const int x = PixelCoordinate(px.x()), y = PixelCoordinate(px.y());
                // Corners off the 400 by 300 canvas are passed over, because the last chair of a
                // row may reach beyond the outline.
                if (x >= 0 && x < 400 && y >= 0 && y < 300) {
                    EXPECT_TRUE(inked(x, y)) << x << "," << y;
                }
            }
        }
    }
    // Every number once, centred in its chair's pixel box; then the label.
    const auto texts = canvas.CallsNamed(QStringLiteral("TextOut"));
    // The list is searched for whole texts, so the count inside the label cannot stand in for the
    // number of the last chair.
    QStringList numbers;
    for (const auto &t : texts)
        numbers << t.Text;
    EXPECT_TRUE(numbers.contains(QStringLiteral("1")));
    EXPECT_TRUE(numbers.contains(QString::number(c->ChairsCount())));
    const QString label = QString::number(c->ChairsCount()) + QStringLiteral(" Stühle");
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
        [&](const auto &t) { return t.Text.contains(label); }))
        << canvas.Lines().join(QLatin1Char('\n')).toStdString();
    const TSingleChairInfo &first = c->CHAIRrows[0].Chairs[0];
    const QPointF m = ViewPixel(cad, first.mp);
    const auto one = std::find_if(
        texts.begin(), texts.end(), [](const auto &t) { return t.Text == QLatin1String("1"); });
    // Ends the test if the number was not drawn, before the iterator is dereferenced.
    ASSERT_NE(one, texts.end());
    const QSize size = canvas.TextExtent(QStringLiteral("1"));
    // The first two arguments are the left and top of the text, so half its size is added to reach
    // the middle. Two pixels are allowed for rounding.
    EXPECT_NEAR(one->Args[0] + size.width() / 2.0, m.x(), 2);
    EXPECT_NEAR(one->Args[1] + size.height() / 2.0, m.y(), 2);
    // The number's glyphs are ink inside its text box.
    EXPECT_GT(inkedCount(QRect(one->Args[0], one->Args[1], size.width(), size.height())), 3);

    // Rotation modes: all corners are ink.
    for (int mode : { 1, 2 }) {
        c->FRotationMode = mode;
        clear();
        c->Draw(canvas, false, false, false, true, false, false);
        screenshot(QStringLiteral("chairs-rotation-%1.png").arg(mode));
        // One corner is sampled for each mode. It is read after Draw, because drawing lays the
        // chairs out again for the new mode.
        const QPointF p = ViewPixel(cad, c->CHAIRrows[1].Chairs[2].p3);
        EXPECT_TRUE(inked(PixelCoordinate(p.x()), PixelCoordinate(p.y()))) << mode;
    }
}

TEST_F(ChairsFixture, HitsOutlinesAndBackrestsOnly)
{
    std::unique_ptr<TChairs> c = block(
        { at(20, 20).X, at(20, 20).Y }, { at(380, 280).X, at(380, 280).Y });
    c->BuildRows();
    const TSingleChairInfo &s = c->CHAIRrows[0].Chairs[0];
    TBaseShape *hit = nullptr;
    // The middle of the back edge, where an outline must be hit. The slope is 0 in this test, so
    // the chairs lie parallel to the axes and plain sums of coordinates are enough.
    const TMyPoint edge = MyPoint((s.p1.X + s.p2.X) / 2, (s.p1.Y + s.p2.Y) / 2);
    EXPECT_TRUE(c->IsClicked(edge, &canvas, hit, 2));
    EXPECT_EQ(hit, c.get());
    const TMyPoint rest = MyPoint(s.mp.X, s.p1.Y + 0.05f);
    EXPECT_TRUE(c->IsClicked(rest, &canvas, hit, 1)) << "the backrest";
    // Halfway between back edge and centre, which is 0.15 in front of the edge for a chair 0.6
    // deep and so clear of the backrest at about 0.05.
    const TMyPoint inside = MyPoint(s.mp.X, float((s.mp.Y + s.p1.Y) / 2));
    EXPECT_FALSE(c->IsClicked(inside, &canvas, hit, 1));
    // The variable still held the block from the hit before, so this shows that a miss sets it
    // back to null.
    EXPECT_EQ(hit, nullptr);

    // The export: per chair four edges and the backrest, plus the fill when filled.
    c->FSolidFuellung = true;
    c->CreateExportItems();
    // Four edges, the backrest and the fill make six items for each chair, so 27 chairs would give
    // 162.
    EXPECT_EQ(cad.ExportUtil.ExportItems.size(), qsizetype(c->ChairsCount()) * 6);
}

// Adds a second plan for reading, so that shapes are written from one plan and restored in
// another.
struct ChairsRecords : ChairsFixture
{
    ConverterFixture f;
};

TEST_F(ChairsRecords, PlanFileItemsAndRoundTrips)
{
    std::unique_ptr<TChairs> c = block({ 0, 0 }, { 5, 3 });
    c->FChairWidth = 0.45;
    c->FNeigung = 3;
    c->FNumbering = true;
    c->FNumberingStart = 7;
    c->FNumberingStartPos = 2;
    c->FRotationMode = 1;
    TMemoryStream s;
    c->SaveToRaw(s, 4, c->DetailSaveMode(), 0);
    QList<int> own;
    // Keeps the IDs from 50000 to 50999 and so drops the items of the common record. The order of
    // the rest counts too: the end item 50001 has to come last.
    for (int id : itemIds(s.Data()))
        if (id >= 50000 && id < 51000)
            own << id;
    EXPECT_EQ(own, (QList<int> { 50002, 50003, 50004, 50005, 50006, 50007, 50008, 50009, 50010,
                       50001 }));

    // Doubles are compared for exact equality, which holds because they are stored and copied
    // without any calculation.
    auto same = [](const TChairs &a, const TChairs &b) {
        return a.FChairWidth == b.FChairWidth && a.FChairHeight == b.FChairHeight
            && a.FChairDistance == b.FChairDistance && a.FChairRowDistance == b.FChairRowDistance
            && a.FNeigung == b.FNeigung && a.FNumbering == b.FNumbering
            && a.FNumberingStart == b.FNumberingStart
            && a.FNumberingStartPos == b.FNumberingStartPos && a.FRotationMode == b.FRotationMode
            && a.Points == b.Points;
    };
    {
        TMemoryStream in(s.Data());
        std::int32_t id = -1;
        TRawVariant v;
        // The first item carries the type word. It is taken off here, so LoadFromRaw starts with
        // the item after it.
        ReadRawValue(in, id, v, AdditionalValues());
        TChairs back(f.cad.get());
        back.LoadFromRaw(in, 4, 1);
        EXPECT_TRUE(same(back, *c));
    }
    std::unique_ptr<TBaseShape> device = readDeviceRecord(*f.cad, deviceRecord(*c, false));
    ASSERT_NE(dynamic_cast<TChairs *>(device.get()), nullptr);
    EXPECT_TRUE(same(*dynamic_cast<TChairs *>(device.get()), *c));
    TChairs copy(&cad);
    copy.Assign(c.get());
    EXPECT_TRUE(same(copy, *c));
}

// For the apps: block 90000, then per chair its centre, angle and, when numbered, its
// caption; the reader passes over both.
TEST_F(ChairsRecords, AppModeCarriesTheChairs)
{
    for (bool numbered : { false, true }) {
        std::unique_ptr<TChairs> c = block({ 0, 0 }, { 5, 3 });
        c->FNumbering = numbered;
        // No BuildRows comes before this, so writing in app mode has to lay out the chairs itself.
        const QByteArray bytes = deviceRecord(*c, true);
        TMemoryStream stream(bytes);
        TTaggedReader r(stream);
        QList<int> tags;
        QStringList chairs;
        // Blocks of other tags are not read at all; NextBlock moves on from wherever the reading
        // stopped.
        while (r.NextBlock()) {
            tags << r.BlockTag();
            if (r.BlockTag() == 90001) {
                // Declared one after the other so that X is sure to be read before Y. As arguments
                // of one call, the two reads could run in either order.
                const float x = r.ReadSingle(), y = r.ReadSingle();
                const double angle = r.ReadDouble();
                QString line = QStringLiteral("%1 %2 %3").arg(x).arg(y).arg(angle);
                // Captions are in the block only when numbering is on. Reading one otherwise would
                // run past the end of the chair's values.
                if (numbered)
                    line += QLatin1Char(' ') + r.ReadString();
                EXPECT_EQ(r.BlockPosition(), r.BlockSize()) << "nothing more in the block";
                chairs << line;
            }
        }
        ASSERT_EQ(chairs.size(), 27) << numbered;
        EXPECT_EQ(chairs.first(), numbered ? QStringLiteral("0.26 0.31 0 1")
                                           : QStringLiteral("0.26 0.31 0"));
        // The first chair block must follow 90000 directly. If neither were there, the sum would
        // be 0 and the right side -1, so the check would fail as well.
        EXPECT_EQ(tags.indexOf(90000) + 1, tags.indexOf(90001));
        EXPECT_EQ(tags.last(), 1001);
        std::unique_ptr<TBaseShape> back = readDeviceRecord(*f.cad, bytes);
        ASSERT_NE(back, nullptr);
        // Reading skipped the chair blocks, and the common part behind and before them must still
        // be complete.
        EXPECT_EQ(back->Points, c->Points);
        // Without app mode there are no chair blocks.
        const QByteArray plain = deviceRecord(*c, false);
        TMemoryStream plainStream(plain);
        TTaggedReader plainReader(plainStream);
        while (plainReader.NextBlock())
            EXPECT_LT(plainReader.BlockTag(), 90000);
    }
}

} // namespace
