// Direction arrows: the head from the last segment, drawing with the head in the figure,
// hits on the centre line only, export, scaling and the stored forms.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanValueStream.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/Bitmap.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Builds direction arrows through the shape factory and checks the whole path from points and
// width to head, drawing, hit test, export and stored bytes. The head has no stored points of its
// own: it follows from the last segment and the width, so drawing, export and bounds all depend on
// those two. The first fixture keeps its arrows outside the plan and compares numbers and bytes,
// while the second adds one to the plan and reads pixels and recorded canvas calls. Width defaults
// are taken when an arrow is created, so plan options have to be set before the factory call.
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();

struct DirectionArrows : ::testing::Test
{
    ConverterFixture f;
    // A reference into the fixture above, so `f` has to stay declared first: members are
    // initialised in order of declaration.
    TZokCad &cad = *f.cad;
    void SetUp() override { cad.SetRatio(100); }

    // The caller owns the arrow, and it is never added to the plan. An empty list gives an arrow
    // with nothing but its defaults, which the width check below uses.
    std::unique_ptr<TDirectionArrow> arrow(const TArrMyPoint &points)
    {
        std::unique_ptr<TDirectionArrow> a(dynamic_cast<TDirectionArrow *>(cad.NewShape(soDirectionArrow)));
        for (const TMyPoint &p : points)
            a->AddPoint(p);
        return a;
    }
};

TEST_F(DirectionArrows, HeadFollowsTheLastSegment)
{
    struct Case
    {
        const char *what;
        TArrMyPoint points;
        TArrMyPoint head;
    };
    // With the default width of 0.2 the corners lie 1.5 widths = 0.3 beside the last point and the
    // tip 0.3 ahead of it. The order is corner, tip, corner, and it turns with the segment:
    // heading right the first corner is above at y = -0.3, heading down it is on the right at x =
    // 4.3. A single point has no direction and so no head.
    const Case cases[] = {
        { "horizontal", { MyPoint(0, 0), MyPoint(4, 0) }, { MyPoint(4, -0.3f), MyPoint(4.3f, 0), MyPoint(4, 0.3f) } },
        { "bent downwards", { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 2) },
            { MyPoint(4.3f, 2), MyPoint(4, 2.3f), MyPoint(3.7f, 2) } },
        { "one point", { MyPoint(1, 1) }, {} },
    };
    for (const Case &c : cases) {
        const TArrMyPoint head = arrow(c.points)->HeadPoints();
        // Stops the test on a different size, because the loop indexes both lists together.
        ASSERT_EQ(head.size(), c.head.size()) << c.what;
        for (qsizetype i = 0; i < head.size(); ++i) {
            EXPECT_NEAR(head[i].X, c.head[i].X, 1e-5) << c.what << i;
            EXPECT_NEAR(head[i].Y, c.head[i].Y, 1e-5) << c.what << i;
        }
    }
}

TEST_F(DirectionArrows, DefaultsScalingAndExport)
{
    auto a = arrow({ MyPoint(0, 0), MyPoint(2, 0), MyPoint(4, 0) });
    EXPECT_EQ(a->FBreite, 0.2);
    EXPECT_EQ(a->GetBrushColor(), 0x00CA00u);
    EXPECT_EQ(a->GetDrawColor(), 0x00CA00u);
    EXPECT_TRUE(a->FSolidFuellung);
    EXPECT_EQ(a->DetailSaveMode(), 0);
    cad.DefaultDirectionArrowOptions = { true, 0.5 };
    EXPECT_EQ(arrow({})->FBreite, 0.5);
    // Switched off again so that the arrows of the scaling cases start at 0.2, not 0.5.
    cad.DefaultDirectionArrowOptions.UseOptions = false;

    struct Scaling
    {
        bool scaleArrows;
        double fx, fy, breite;
    };
    // The width grows by the mean of both factors: 2 and 1 give 0.2 * 1.5 = 0.3. Without the
    // plan's switch it stays 0.2 whatever the factors.
    for (const Scaling &s : { Scaling { false, 2, 2, 0.2 }, Scaling { true, 2, 2, 0.4 }, Scaling { true, 2, 1, 0.3 } }) {
        cad.ScaleDirectionArrow = s.scaleArrows;
        auto scaled = arrow({ MyPoint(0, 0), MyPoint(4, 0) });
        auto original = arrow({ MyPoint(0, 0), MyPoint(4, 0) });
        scaled->Scale(MyPoint(0, 0), s.fx, s.fy, original.get(), nullptr);
        EXPECT_NEAR(scaled->FBreite, s.breite, 1e-12) << s.fx << "," << s.fy;
    }
    cad.ScaleDirectionArrow = false;

    a->CreateExportItems();
    const QList<TExportItem> &items = cad.ExportUtil.ExportItems;
    // Three points make two segments with two side lines each, hence four.
    ASSERT_EQ(items.size(), 7) << "four side lines, two end lines, the filled band with its head";
    ASSERT_EQ(items[6].ItemType, epMultiFillPoly);
    EXPECT_EQ(items[6].MultiPoints.size(), 10);
    // The three points of the first side take indices 0 to 2 and a head corner index 3, so the tip
    // follows at 4, at 4 + 0.3.
    EXPECT_NEAR(items[6].MultiPoints[4].X, 4.3, 1e-5) << "the tip after the first side and A1";
    a->Points.resize(1);
    // The list still holds the seven items from before, so finding it empty shows that an export
    // replaces the old items even when it adds none.
    a->CreateExportItems();
    EXPECT_TRUE(cad.ExportUtil.ExportItems.isEmpty());
}

TEST_F(DirectionArrows, StoredFormsKeepTheLengthLabelInThePlanFileOnly)
{
    auto a = arrow({ MyPoint(0, 0), MyPoint(4, 0) });
    a->FBreite = 0.35;
    a->FShowLaenge = true;
    TMemoryStream common;
    // The qualified call bypasses the override and writes the common part alone, so the arrow's
    // own bytes can be compared as a tail behind it.
    a->TBaseShape::SaveToRaw(common, 9, a->DetailSaveMode(), 0);
    TMemoryStream out;
    a->SaveToRaw(out, 9, a->DetailSaveMode(), 0);
    // Each value is an id, a type code and the data: 5 precedes a double, 11 a single byte, 3 a
    // 32-bit integer. The last entry repeats the 9 passed to SaveToRaw.
    TMemoryStream tail;
    tail.WriteInt32(80002);
    tail.WriteUInt16(5);
    tail.WriteDouble(0.35);
    tail.WriteInt32(80003);
    tail.WriteUInt16(11);
    tail.WriteByte(1);
    tail.WriteInt32(80001);
    tail.WriteUInt16(3);
    tail.WriteInt32(9);
    EXPECT_EQ(out.Data(), common.Data() + tail.Data());
    out.SetPosition(0);
    CreateAdditionalValues();
    std::unique_ptr<TBaseShape> back(cad.NewShape(soDirectionArrow));
    back->LoadFromRaw(out, 9, 2015);
    EXPECT_EQ(dynamic_cast<TDirectionArrow &>(*back).FBreite, 0.35);
    EXPECT_TRUE(dynamic_cast<TDirectionArrow &>(*back).FShowLaenge);

    // Block offsets count from the start of this padded array, so the slice has to be cut from it
    // and not from the bare record.
    const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(*a, false);
    QByteArray block;
    for (const plantest::Block &b : blocksOf(bytes))
        if (b.tag == 10006)
            block = bytes.mid(b.offset, b.size);
    // The block is the width alone, eight bytes. The label flag set above has no place in it and
    // therefore reads back as false.
    TMemoryStream expected;
    expected.WriteDouble(0.35);
    EXPECT_EQ(block, expected.Data());
    const auto read = readDeviceRecord(cad, deviceRecord(*a, false));
    ASSERT_TRUE(dynamic_cast<TDirectionArrow *>(read.get()));
    EXPECT_EQ(dynamic_cast<TDirectionArrow &>(*read).FBreite, 0.35);
    EXPECT_FALSE(dynamic_cast<TDirectionArrow &>(*read).FShowLaenge) << "the device format's default";
}

TEST_F(DirectionArrows, DegenerateArrowsDrawAndHitQuietly)
{
    platform::canvas::TBitmap picture { 400, 300 };
    // In turn: no segment, a segment of zero length, one of a tenth of a millimetre, one far
    // beyond any canvas, and a NaN in the middle of the chain.
    const QList<TArrMyPoint> shapes { { MyPoint(1, 1) }, { MyPoint(1, 1), MyPoint(1, 1) },
        { MyPoint(1, 1), MyPoint(1.0001f, 1) }, { MyPoint(0, 0), MyPoint(1e30f, 0) },
        { MyPoint(1, 1), MyPoint(fnan, 2), MyPoint(2, 2) } };
    // The width as a plan file holds it: written with the value, read into a new arrow.
    struct Width
    {
        double stored, read;
    };
    // Only the NaN width is replaced by the default on reading; zero, negative and huge widths
    // arrive unchanged, so drawing has to cope with them.
    for (const Width w : { Width { 0.2, 0.2 }, Width { 0.0, 0.0 }, Width { -1.0, -1.0 },
             Width { std::nan(""), 0.2 }, Width { 1e6, 1e6 } }) {
        for (const TArrMyPoint &points : shapes) {
            auto written = arrow(points);
            written->FBreite = w.stored;
            written->FShowLaenge = true;
            TMemoryStream file;
            written->SaveToRaw(file, 3, written->DetailSaveMode(), 0);
            file.SetPosition(0);
            CreateAdditionalValues();
            std::unique_ptr<TBaseShape> read(cad.NewShape(soDirectionArrow));
            read->LoadFromRaw(file, 3, 2015);
            auto &a = dynamic_cast<TDirectionArrow &>(*read);
            EXPECT_EQ(a.FBreite, w.read) << w.stored;
            ASSERT_EQ(a.Points.size(), points.size());
            a.SetSelected(true);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_NO_THROW(a.Draw(picture.Canvas(), true, true, false, false, false, false));
            EXPECT_NO_THROW(a.Draw(picture.Canvas(), false, false, false, true, false, false));
            EXPECT_NO_THROW(a.DrawSolidFuellung(picture.Canvas(), false, false));
            EXPECT_NO_THROW(a.DrawWhileCreating(picture.Canvas(), 0));
            EXPECT_NO_THROW(a.CreateExportItems());
            for (const TMyPoint &click : { MyPoint(1, 1), MyPoint(1e6f, 1e6f), MyPoint(fnan, 1) }) {
                TBaseShape *clicked = nullptr;
                EXPECT_NO_THROW(a.IsClicked(click, &picture.Canvas(), clicked, 8));
            }
            // A path left open would swallow the lines of whatever is drawn next on the same
            // canvas.
            EXPECT_FALSE(picture.Canvas().InPath());
            // Bounds have to stay finite even for the chain with the NaN point.
            const TMyPoint tl = a.GetTopLeft(), rb = a.GetRightBottom();
            EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(tl.Y) && std::isfinite(rb.X)
                && std::isfinite(rb.Y))
                << w.stored << " " << points.size();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << w.stored;
        }
    }
    // Problems reported as a message instead of an exception fail the test here.
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join(QLatin1Char('\n')).toStdString();
}

struct DirectionArrowDraw : ShapeDrawFixture
{
};

TEST_F(DirectionArrowDraw, BentArrowFilledWithItsHeadAndHitOnTheCentreLineOnly)
{
    auto *a = dynamic_cast<TDirectionArrow *>(cad.NewShape(soDirectionArrow));
    a->FBreite = metres(20);
    a->AddPoint(at(60, 80));
    a->AddPoint(at(200, 80));
    a->AddPoint(at(200, 200));
    cad.AddShape(a);
    clear();
    // The fill is a call of its own and goes first, so that Draw puts the lines on top of it.
    a->DrawSolidFuellung(canvas, false, false);
    a->Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("direction-arrow.png"));
    EXPECT_EQ(pixel(120, 80), 0x00CA00u) << "the band";
    EXPECT_EQ(pixel(200, 215), 0x00CA00u) << "the head, pointing down the last segment";
    // The band down the last segment covers only x = 190 to 210, so ink here can come from the
    // head alone. The tip is at y = 200 + 30 = 230, five pixels short of the blank point checked
    // next.
    EXPECT_EQ(pixel(180, 201), 0x00CA00u) << "a head corner reaches 30 px to the side";
    EXPECT_FALSE(inked(200, 235)) << "beyond the tip";
    TBaseShape *clicked = nullptr;
    EXPECT_TRUE(a->IsClicked(at(120, 80), &canvas, clicked, 3));
    // Eight pixels off the centre is still within the band's half width of ten, but outside the
    // tolerance of three.
    EXPECT_FALSE(a->IsClicked(at(120, 88), &canvas, clicked, 3)) << "the band away from the centre";
    EXPECT_FALSE(a->IsClicked(at(180, 205), &canvas, clicked, 3)) << "the head";

    // The length label: with ShowLaenge also unselected and when printing, never in quick mode.
    struct Label
    {
        bool show, print, quick, drawn;
    };
    for (const Label &l : { Label { false, false, false, false }, Label { true, false, false, true },
             Label { true, true, false, true }, Label { true, false, true, false } }) {
        a->FShowLaenge = l.show;
        clear();
        a->Draw(canvas, false, false, l.quick, l.print, false, false);
        EXPECT_EQ(!canvas.CallsNamed(QStringLiteral("TextOut")).isEmpty(), l.drawn)
            << l.show << l.print << l.quick;
    }

    // On the screen the label is white on a grey box centred 50 pixels above the tip's
    // segment end; 260 pixels of centre line at 1:100 are 6.88 m.
    a->FShowLaenge = true;
    clear();
    a->Draw(canvas, false, false, false, false, false, false);
    const auto out = canvas.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(out.size(), 1) << canvas.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(out[0].Text, QStringLiteral("Länge=6,88 m"));
    const QSize size = canvas.TextExtent(out[0].Text);
    // The centre is (200, 150), fifty pixels above the last point (200, 200); half the text size
    // leads from there to the corner passed to TextOut.
    EXPECT_EQ(out[0].Args.mid(0, 2), QList<int>({ 200 - size.width() / 2, 150 - size.height() / 2 }));
    const auto boxes = canvas.CallsNamed(QStringLiteral("FillRect"));
    ASSERT_FALSE(boxes.isEmpty());
    const auto &b = boxes.last().Args;
    const QRect glyphs = QRect(out[0].Args[0], out[0].Args[1], size.width(), size.height())
                             .adjusted(-1, -1, 1, 1);
    // White pixels of the box are sorted by whether they fall in the glyph rectangle. A box filled
    // white, or text drawn off its recorded position, would show up in `outside`.
    int inside = 0, outside = 0;
    for (int y = b[1]; y < b[3]; ++y)
        for (int x = b[0]; x < b[2]; ++x)
            if (pixel(x, y) == platform::canvas::clWhite)
                (glyphs.contains(x, y) ? inside : outside)++;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0) << "white ink only within a pixel of the glyph box";
    screenshot(QStringLiteral("direction-arrow-label.png"));
}

} // namespace
