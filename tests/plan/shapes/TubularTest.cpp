// Tubes: the band's outlines, drawing, hits and export, their stored forms, and tubes at
// their limits.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanValueStream.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Tubular.h"
#include "platform/canvas/Bitmap.h"

#include <QTransform>

#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

// Tubes are built from view pixels so that expected ink can be stated in pixels, while the shape
// stores metres; at() and metres() convert. The canvas keeps both a list of calls and a picture,
// so a text can be checked as a call and as ink.
struct TubularDraw : ShapeDrawFixture
{
    // A tube through the view pixels, width in pixels, owned by the control.
    TTubular *tube(const QList<QPoint> &pixels, double widthPx, bool filled)
    {
        auto *t = dynamic_cast<TTubular *>(cad.NewShape(soTubular));
        t->FColorIndex = 0;
        t->FBrushColorIndex = 0;
        t->FBrush.Color = 0x0000FF;
        // FBreite is in metres and is the full width, not the half: a 20 pixel tube gets its sides
        // 10 pixels to either side of its centre line.
        t->FBreite = metres(widthPx);
        t->FSolidFuellung = filled;
        for (const QPoint &p : pixels)
            t->AddPoint(at(p.x(), p.y()));
        cad.AddShape(t);
        return t;
    }
    // The recorded texts in that ink colour: each shows ink, and no pixel of that colour
    // within the area lies more than a pixel away from a text's (turned) glyph box. The box
    // is measured in the recorded font height of the default face.
    void expectInkWithinGlyphs(
        const QList<platform::canvas::TRecordingCanvas::Call> &texts, plan::TColor ink, const QRect &area)
    {
        ASSERT_FALSE(texts.isEmpty());
        struct Glyphs
        {
            QTransform toText;
            QRectF box;
            int ink = 0;
        };
        QList<Glyphs> glyphs;
        for (const auto &t : texts) {
            // TextExtent measures with the font currently set, so name, style and height are set
            // for each text first. The canvas keeps this font afterwards, so a caller that wants
            // to measure with the font left by a draw must do so before calling this helper.
            canvas.Font().Name = QStringLiteral("Arial");
            canvas.Font().Style = 0;
            canvas.Font().SetHeight(t.FontHeight);
            const QSize size = canvas.TextExtent(t.Text);
            QTransform toView;
            // QTransform applies the later call first: a point is turned about the text's origin,
            // then moved to Args[0], Args[1]. Escapement counts tenths of a degree
            // counter-clockwise, while Qt's positive angle turns clockwise with y pointing down,
            // hence the minus. At 900 the text point (10, 0) becomes (0, -10), so the text runs
            // upwards.
            toView.translate(t.Args[0], t.Args[1]);
            toView.rotate(-t.Escapement / 10.0);
            glyphs.append({ toView.inverted(), QRectF(-1, -1, size.width() + 2, size.height() + 2) });
        }
        int outside = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                if (pixel(x, y) != ink)
                    continue;
                bool near = false;
                // The pixel's centre is tested, hence + 0.5. There is no break after a match:
                // where two boxes overlap, the pixel counts for both texts, so neither is reported
                // as having no ink merely because it comes later in the list.
                for (Glyphs &g : glyphs)
                    if (g.box.contains(g.toText.map(QPointF(x + 0.5, y + 0.5)))) {
                        ++g.ink;
                        near = true;
                    }
                outside += near ? 0 : 1;
            }
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            EXPECT_GT(glyphs[i].ink, 0) << "no ink for '" << texts[i].Text.toStdString() << "'";
        EXPECT_EQ(outside, 0) << "ink more than a pixel from every glyph box";
    }
    QList<platform::canvas::TRecordingCanvas::Call> textsIn(plan::TColor fontColor) const
    {
        auto out = canvas.CallsNamed(QStringLiteral("TextOut"));
        out.removeIf([fontColor](const auto &call) { return call.FontColor != fontColor; });
        return out;
    }
    // As the control paints a shape: its fill first, then the shape.
    void paint(TBaseShape &s)
    {
        clear();
        s.DrawSolidFuellung(canvas, false, false);
        s.Draw(canvas, false, false, false, false, false, false);
    }
};

TEST_F(TubularDraw, OpenAndClosedBandsWithAndWithoutFill)
{
    struct Case
    {
        const char *what;
        QList<QPoint> points;
        bool filled;
        QList<QPoint> ink;   // pixels that must be inked
        QList<QPoint> blank; // pixels that must stay white
    };
    // A 20 px band along y = 100 from x = 50 to 250: sides on y = 90 and 110.
    const QList<QPoint> open { { 50, 100 }, { 150, 100 }, { 250, 100 } };
    // A closed square ring, centre line 100..200, band 20 px: outer 90..210, inner 110..190.
    const QList<QPoint> ring { { 100, 100 }, { 200, 100 }, { 200, 200 }, { 100, 200 }, { 100, 100 } };
    // With a half width of 10 pixels the open band closes its ends at x = 50 and x = 250, so (50,
    // 100) and (250, 100) show ink although they lie on the centre line. The ring has no such
    // ends; its upper side gives ink at y = 90 and 110, and (150, 150) lies in the hole, which
    // stays white even when filled.
    const Case cases[] = {
        { "open, outline only", open, false, { { 150, 90 }, { 150, 110 }, { 50, 100 }, { 250, 100 } },
            { { 150, 100 }, { 150, 80 }, { 150, 120 } } },
        { "open, filled", open, true, { { 150, 90 }, { 150, 100 }, { 100, 105 } },
            { { 150, 80 }, { 40, 100 } } },
        { "ring, outline only", ring, false, { { 150, 90 }, { 150, 110 }, { 90, 150 }, { 210, 150 } },
            { { 150, 100 }, { 150, 150 } } },
        // The fill covers the ring between the outlines only.
        { "ring, filled", ring, true, { { 150, 100 }, { 100, 150 }, { 205, 150 } },
            { { 150, 150 }, { 150, 80 } } },
    };
    for (const Case &c : cases) {
        TTubular &t = *tube(c.points, 20, c.filled);
        paint(t);
        for (const QPoint &p : c.ink)
            EXPECT_TRUE(inked(p.x(), p.y())) << c.what << " at " << p.x() << "," << p.y();
        for (const QPoint &p : c.blank)
            EXPECT_FALSE(inked(p.x(), p.y())) << c.what << " at " << p.x() << "," << p.y();
        screenshot(QStringLiteral("tubular-%1.png").arg(&c - cases));
        // The plan owns the tube since AddShape, so it has to leave the plan before it is deleted;
        // the other way round, the plan would keep a dangling pointer to it.
        cad.Shapes.removeOne(&t);
        delete &t;
    }
}

TEST_F(TubularDraw, HalfWidthInWholePixelsAndRepeatedPixelsCountOnce)
{
    // (50.2, 100.2) falls on the same pixel as (50, 100), and the last point repeats the third, so
    // four points leave two. Kept has as many entries as there are remaining pixels.
    TArrMyPoint points { at(50, 100), at(50.2, 100.2), at(150, 100), at(150, 100) };
    const TTubularBand band = BuildTubularBand(cad, points, metres(21), true);
    EXPECT_EQ(band.HalfWidth, 10) << "10.5 px rounds to the even neighbour";
    ASSERT_EQ(band.Pixels.size(), 2);
    EXPECT_EQ(band.Kept.size(), 2);
    EXPECT_EQ(band.Pixels[1], QPoint(150, 100));
    ASSERT_EQ(band.PixelO1.size(), 2);
    // O1 lies on the left of the direction of travel on the screen: above a line to the right.
    EXPECT_FLOAT_EQ(band.PixelO1[0].Y, 90);
    EXPECT_FLOAT_EQ(band.PixelO2[0].Y, 110);
    // The outline in metres uses the unrounded half width of 10.5 pixels, while the pixel outlines
    // above use 10. The two must not be derived from each other: metres taken from the pixel
    // outline would be half a pixel off here.
    EXPECT_NEAR(band.MetreO1[0].Y, at(0, 100).Y - metres(10.5), 1e-5);
}

TEST_F(TubularDraw, HitsNearTheSidesOrInsideWhenFilled)
{
    // Width 40 puts the sides at y = 80 and 120. A side catches clicks up to 8 pixels away, so the
    // centre line, 20 pixels from both, is hit only through the fill, and (150, 60), 20 pixels
    // above the upper side, is missed even when filled.
    TTubular &t = *tube({ { 50, 100 }, { 250, 100 } }, 40, false);
    struct Case
    {
        QPoint click;
        bool filled;
        bool hit;
    };
    const Case cases[] = {
        { { 150, 80 }, false, true },  // on the upper side
        { { 150, 72 }, false, true },  // 8 px from it
        { { 150, 71 }, false, false }, // 9 px
        { { 150, 100 }, false, false }, // the centre line of a wide band
        { { 150, 100 }, true, true },
        { { 150, 60 }, true, false },
    };
    for (const Case &c : cases) {
        t.FSolidFuellung = c.filled;
        TBaseShape *clicked = nullptr;
        EXPECT_EQ(t.IsClicked(at(c.click.x(), c.click.y()), &canvas, clicked, 0), c.hit)
            << c.click.x() << "," << c.click.y() << " filled " << c.filled;
        EXPECT_EQ(clicked, c.hit ? &t : nullptr);
    }
}

TEST_F(TubularDraw, SelectedBandShowsTheGreyCentreLineAndItsLength)
{
    TTubular &t = *tube({ { 50, 100 }, { 250, 100 } }, 20, false);
    t.SetSelected(true);
    clear();
    t.Draw(canvas, true, false, false, false, false, false);
    // The outline test expects (150, 100) to be white for a band of this width without fill, so
    // the grey here has to come from the selected state.
    EXPECT_EQ(pixel(150, 100), 0xC0C0C0u) << canvas.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(canvas.CallsNamed(QStringLiteral("TextOut")).isEmpty()) << "the length label";
    ASSERT_FALSE(t.HelpPoints.isEmpty());
    // One point: only its marks, no band and no label.
    TTubular &one = *tube({ { 50, 100 } }, 20, false);
    one.SetSelected(true);
    clear();
    one.Draw(canvas, true, false, false, false, false, false);
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("TextOut")).isEmpty());
    EXPECT_TRUE(one.HelpPoints.isEmpty());
}

TEST_F(TubularDraw, PreviewDrawsDimensionsCapsAndCrossLines)
{
    TTubular &t = *tube({ { 50, 100 }, { 150, 100 }, { 150, 200 } }, 20, false);
    clear();
    t.DrawWhileCreating(canvas, 0);
    EXPECT_TRUE(inked(50, 95)) << "the start cap";
    EXPECT_GE(canvas.CallsNamed(QStringLiteral("TextOut")).size(), 3) << "angle and two lengths";
    screenshot(QStringLiteral("tubular-preview.png"));
}

TEST_F(TubularDraw, LengthTextsAreCallsWithTheirInkOnTheGlyphs)
{
    // The moved vertex's label: an unselected tube shows it at the snap point, centred 50
    // pixels above, white on a grey box. 200 pixels at 1:100 are 5.29 m.
    TTubular &t = *tube({ { 50, 100 }, { 250, 100 } }, 20, false);
    cad.SetOperationMode(omMoveVertex);
    cad.FSnapPt = at(200, 160);
    clear();
    t.Draw(canvas, true, false, false, false, false, false);
    cad.SetOperationMode(omNothing);
    const auto labels = textsIn(platform::canvas::clWhite);
    ASSERT_EQ(labels.size(), 1) << canvas.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(labels[0].Text, QStringLiteral("Länge=5,29 m"));
    // The recorded position is the text's top left corner, so half the text size is taken off the
    // label's centre (200, 110), 50 pixels above the snap point. The size is measured with the
    // canvas font as the draw left it, so this must come before the helper changes the font.
    const QSize size = canvas.TextExtent(labels[0].Text);
    EXPECT_EQ(labels[0].Args.mid(0, 2), QList<int>({ 200 - size.width() / 2, 110 - size.height() / 2 }));
    const auto boxes = canvas.CallsNamed(QStringLiteral("FillRect"));
    ASSERT_FALSE(boxes.isEmpty());
    const auto &b = boxes.last().Args;
    EXPECT_EQ(pixel(b[0] + 1, b[1] + 1), platform::canvas::clGray);
    // The search is limited to the label's box because the ground outside is white too and would
    // count as ink of this colour. The box's right and bottom edges are exclusive, hence - 1 for
    // the inclusive corner that QRect takes.
    expectInkWithinGlyphs(labels, platform::canvas::clWhite, QRect(QPoint(b[0], b[1]), QPoint(b[2] - 1, b[3] - 1)));
    screenshot(QStringLiteral("tubular-vertex-label.png"));

    // The preview's two length dimensions, 25 pixels out from each side line of the last
    // segment (200 pixels each), in their own ink on the white ground.
    clear();
    t.DrawWhileCreating(canvas, 0);
    const auto dimensions = textsIn(0x9B8979);
    ASSERT_EQ(dimensions.size(), 2) << canvas.Lines().join(QLatin1Char('\n')).toStdString();
    for (const auto &d : dimensions)
        EXPECT_EQ(d.Text, QStringLiteral("5,29 m"));
    EXPECT_LT(dimensions[0].Args[1], 90 - 25) << "beyond the upper side";
    EXPECT_GT(dimensions[1].Args[1], 110 + 25) << "beyond the lower side";
    expectInkWithinGlyphs(dimensions, 0x9B8979, QRect(0, 0, 400, 300));
    screenshot(QStringLiteral("tubular-preview-dimensions.png"));
}

struct TubularExport : ::testing::Test
{
    ConverterFixture f;
    // f must stay declared before cad: members are initialised in this order, and cad is bound to
    // the plan that f holds.
    TZokCad &cad = *f.cad;
    void SetUp() override { cad.SetRatio(100); }

    // Returns a copy of the plan's list, so an earlier result survives the next export. The tests
    // call this several times on one plan and compare full counts, so CreateExportItems has to
    // start a new list rather than append to the last one.
    QList<TExportItem> exported(TBaseShape &s)
    {
        s.CreateExportItems();
        return cad.ExportUtil.ExportItems;
    }
};

TEST_F(TubularExport, SideLinesEndLinesAndOneFilledPolygon)
{
    std::unique_ptr<TBaseShape> s(cad.NewShape(soTubular));
    auto &t = dynamic_cast<TTubular &>(*s);
    t.FBreite = 0.4;
    t.FSolidFuellung = true;
    for (const TMyPoint &p : { MyPoint(0, 0), MyPoint(2, 0), MyPoint(2, 2) })
        t.AddPoint(p);
    const QList<TExportItem> items = exported(t);
    // Two segments give two lines on either side, plus two end lines and one polygon: 4 + 2 + 1 =
    // 7. The polygon's own 7 points are three per side and the first one again to close it.
    ASSERT_EQ(items.size(), 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(items[i].ItemType, epLine) << i;
    EXPECT_FLOAT_EQ(items[0].P1.Y, -0.2f) << "O1 on the left of travel on the screen";
    // At the corner (2, 0) the left side turns from y = -0.2 to x = 2 + 0.2, so its two lines meet
    // at (2.2, -0.2) and the first one runs past the corner point.
    EXPECT_FLOAT_EQ(items[0].P2.X, 2.2f);
    ASSERT_EQ(items[6].ItemType, epMultiFillPoly);
    EXPECT_EQ(items[6].MultiPoints.size(), 7);
    EXPECT_EQ(items[6].MultiPoints.first(), items[6].MultiPoints.last());

    // A repeated point changes nothing.
    t.Points.insert(1, MyPoint(2, 0));
    const QList<TExportItem> again = exported(t);
    ASSERT_EQ(again.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(again[i].P1, items[i].P1);
        EXPECT_EQ(again[i].P2, items[i].P2);
        EXPECT_EQ(again[i].MultiPoints, items[i].MultiPoints);
    }

    // A closed band: two rings of four closed sides each, no end lines.
    t.Points = { MyPoint(0, 0), MyPoint(2, 0), MyPoint(2, 2), MyPoint(0, 2), MyPoint(0, 0) };
    t.FSolidFuellung = false;
    EXPECT_EQ(exported(t).size(), 8);
}

TEST_F(TubularExport, DegenerateBandsAddNothingAndOtherShapesUseATenthOfAMetre)
{
    std::unique_ptr<TBaseShape> s(cad.NewShape(soTubular));
    s->FSolidFuellung = true;
    const QList<TArrMyPoint> nothing { {}, { MyPoint(1, 1) }, { MyPoint(1, 1), MyPoint(1, 1) },
        { MyPoint(1, 1), MyPoint(1, 1), MyPoint(1, 1) } };
    for (const TArrMyPoint &points : nothing) {
        s->Points = points;
        EXPECT_TRUE(exported(*s).isEmpty()) << points.size() << " points: no empty polygon";
    }
    s->Points = { MyPoint(0, 0), MyPoint(1, 0) };
    s->FPreCalcVisible = false;
    EXPECT_TRUE(exported(*s).isEmpty());

    std::unique_ptr<TBaseShape> plain(cad.NewShape(soPolyLine));
    plain->Points = { MyPoint(0, 0), MyPoint(1, 0) };
    // For a shape that is not a tube the width falls back to 0.1 m: one segment gives sides at y =
    // -0.05 and 0.05 and two end lines, which makes 4 items.
    cad.ExportTubularObj(plain.get());
    ASSERT_EQ(cad.ExportUtil.ExportItems.size(), 4);
    EXPECT_FLOAT_EQ(cad.ExportUtil.ExportItems[0].P1.Y, -0.05f);
}

struct TubularRecords : TubularExport
{
};

TEST_F(TubularRecords, PlanFileItemsAndDeviceBlockBothWays)
{
    std::unique_ptr<TBaseShape> s(cad.NewShape(soTubular));
    auto &t = dynamic_cast<TTubular &>(*s);
    EXPECT_EQ(t.FBreite, 0.2);
    EXPECT_EQ(t.DetailSaveMode(), 1);
    EXPECT_TRUE(t.CanDrawSolidFuellung());
    t.FBreite = 0.75;
    t.AddPoint(MyPoint(1, 2));
    t.AddPoint(MyPoint(3, 4));

    TMemoryStream common;
    t.TBaseShape::SaveToRaw(common, 12, 1, 0);
    TMemoryStream out;
    t.SaveToRaw(out, 12, 1, 0);
    TMemoryStream tail;
    // An item is a 32-bit tag, a 16-bit type code and the value; 5 stands before a double and 3
    // before a 32-bit integer. The width item is thus 4 + 2 + 8 = 14 bytes long, which is what
    // mid(14) skips further down, and 13001 closes the tube's part.
    tail.WriteInt32(13002);
    tail.WriteUInt16(5);
    tail.WriteDouble(0.75);
    tail.WriteInt32(13001);
    tail.WriteUInt16(3);
    tail.WriteInt32(12);
    EXPECT_EQ(out.Data(), common.Data() + tail.Data());

    // Read back, with an unknown item between the width and the end, and NaN widths ignored.
    struct Case
    {
        const char *what;
        double stored;
        bool extra;
        double read;
    };
    // A stored NaN leaves the 0.2 that a new tube starts with. Negative and very large widths come
    // back unchanged, so drawing, hit testing and export have to cope with them; the degenerate
    // tubes below cover this.
    const Case cases[] = { { "plain", 0.75, false, 0.75 }, { "unknown item", 0.75, true, 0.75 },
        { "NaN", std::nan(""), false, 0.2 }, { "negative", -1, false, -1 }, { "1e6", 1e6, false, 1e6 } };
    for (const Case &c : cases) {
        TMemoryStream in;
        in.WriteBytes(common.Data());
        in.WriteInt32(13002);
        in.WriteUInt16(5);
        in.WriteDouble(c.stored);
        if (c.extra) {
            in.WriteInt32(13077);
            in.WriteUInt16(3);
            in.WriteInt32(5);
        }
        in.WriteBytes(tail.Data().mid(14));
        in.WriteInt32(4711); // the next record's first item stays unread
        in.SetPosition(0);
        CreateAdditionalValues();
        std::unique_ptr<TBaseShape> back(cad.NewShape(soTubular));
        back->LoadFromRaw(in, 12, 2015);
        EXPECT_EQ(dynamic_cast<TTubular &>(*back).FBreite, c.read) << c.what;
        EXPECT_EQ(back->Points.size(), 2) << c.what;
        // The extra tag takes 4 bytes, so a reader that stops right after the closing item stands
        // at Size() - 4. Reading one tag too many would swallow the start of the next record.
        EXPECT_EQ(in.Position(), in.Size() - 4) << c.what;
    }

    // Device format: block 10006 holds the width.
    const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(t, false);
    // Block offsets count from the start of the padded array, so the block is cut from bytes and
    // not from the bare record. If tag 10006 is absent, block stays empty and fails the comparison
    // with the double's 8 bytes.
    QByteArray block;
    for (const plantest::Block &b : blocksOf(bytes))
        if (b.tag == 10006)
            block = bytes.mid(b.offset, b.size);
    TMemoryStream expected;
    expected.WriteDouble(0.75);
    EXPECT_EQ(block, expected.Data());
    const auto back = readDeviceRecord(cad, deviceRecord(t, false));
    ASSERT_TRUE(dynamic_cast<TTubular *>(back.get()));
    EXPECT_EQ(dynamic_cast<TTubular &>(*back).FBreite, 0.75);
    EXPECT_EQ(back->Points, t.Points);

    std::unique_ptr<TBaseShape> copy(cad.NewShape(soTubular));
    copy->Assign(&t);
    EXPECT_EQ(dynamic_cast<TTubular &>(*copy).FBreite, 0.75);
    // Scaling moves the points but keeps the width.
    t.Scale(MyPoint(0, 0), 2, 2, &t, nullptr);
    EXPECT_EQ(t.FBreite, 0.75);
}

TEST_F(TubularRecords, DegenerateTubesDrawHitAndBoundQuietly)
{
    platform::canvas::TBitmap picture { 400, 300 };
    struct Case
    {
        const char *what;
        TArrMyPoint points;
        double breite;
        float zoom;
    };
    // The points of "all on one pixel" are 0.1 mm apart: distinct in metres but equal once rounded
    // to pixels, so dropping repeated metre points alone would not be enough.
    const Case cases[] = {
        { "one point", { MyPoint(1, 1) }, 0.2, 1 },
        { "repeated points", { MyPoint(1, 1), MyPoint(1, 1), MyPoint(2, 1), MyPoint(2, 1) }, 0.2, 1 },
        { "all on one pixel", { MyPoint(1, 1), MyPoint(1.0001f, 1), MyPoint(1, 1.0001f) }, 0.2, 1 },
        { "width 0", { MyPoint(1, 1), MyPoint(2, 1) }, 0, 1 },
        { "negative width", { MyPoint(1, 1), MyPoint(2, 1), MyPoint(2, 2) }, -1, 1 },
        { "NaN width", { MyPoint(1, 1), MyPoint(2, 1) }, std::nan(""), 1 },
        { "width 1e6", { MyPoint(1, 1), MyPoint(2, 1), MyPoint(2, 2) }, 1e6, 1 },
        { "segment of 1e30 m", { MyPoint(0, 0), MyPoint(1e30f, 0), MyPoint(1e30f, 1e30f) }, 0.2, 1 },
        { "zoom 400000", { MyPoint(1, 1), MyPoint(2, 1), MyPoint(2, 2) }, 0.2, 400000 },
        { "NaN and infinite points", { MyPoint(1, 1), MyPoint(fnan, 2), MyPoint(finf, 3), MyPoint(2, -finf) },
            0.2, 1 },
    };
    for (const Case &c : cases) {
        // The plan is shared by the cases, so the zoom is set anew in each; otherwise the 400000
        // of one case would carry over to the next.
        cad.SetZoom(c.zoom);
        std::unique_ptr<TBaseShape> s(cad.NewShape(soTubular));
        auto &t = dynamic_cast<TTubular &>(*s);
        t.Points = c.points;
        t.FBreite = c.breite;
        t.SetSelected(true);
        for (bool filled : { false, true }) {
            t.FSolidFuellung = filled;
            EXPECT_NO_THROW(t.Draw(picture.Canvas(), true, true, false, false, false, false)) << c.what;
            EXPECT_NO_THROW(t.DrawSolidFuellung(picture.Canvas(), false, false)) << c.what;
            EXPECT_NO_THROW(t.DrawWhileCreating(picture.Canvas(), 0)) << c.what;
            // A path begun on the canvas has to be ended on early exits too, since the same canvas
            // serves the later calls and cases.
            EXPECT_FALSE(picture.Canvas().InPath()) << c.what;
            for (const TMyPoint &click : { MyPoint(1, 1), MyPoint(1e6f, 1e6f), MyPoint(fnan, 1) }) {
                TBaseShape *clicked = nullptr;
                EXPECT_NO_THROW(t.IsClicked(click, &picture.Canvas(), clicked, 8)) << c.what;
            }
            EXPECT_NO_THROW(t.CreateExportItems()) << c.what;
        }
        // The bounds must stay finite even for the tube with NaN and infinite points, so such
        // coordinates cannot simply be taken into the minimum and maximum.
        const TMyPoint tl = t.GetTopLeft(), rb = t.GetRightBottom();
        EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(tl.Y) && std::isfinite(rb.X)
            && std::isfinite(rb.Y))
            << c.what;
    }
    EXPECT_TRUE(f.messages().isEmpty());
}

} // namespace
