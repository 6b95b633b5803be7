// Escape routes: the arrow placement along the route and its limits, the band with its
// arrows in pixels and hits, the options, the stored forms and the export.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/shapes/Arrow.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/Bitmap.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Checks TEscapeRoute by placement, robustness, storage and pixels. PlaceArrows walks the route
// and fills PlacedArrows, from which drawing, hit test and export take their arrows. Spacing and
// arrow length are millimetres turned into plan metres through the canvas and the current zoom, so
// expected positions are computed by that same path, and a test that changes the zoom changes them
// too. The first fixture keeps its routes outside the plan and mostly looks at values; the second
// puts shapes into the plan and looks at what they paint.
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

// The fixture f has to stay declared before cad, which refers to the plan f owns. The bitmap
// serves as a canvas to measure and draw on; its pixels are not read.
struct EscapeRoutes : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    platform::canvas::TBitmap picture { 400, 300 };
    void SetUp() override { cad.SetRatio(100); }

    // The route belongs to the returned pointer and is not added to the plan, so it must not be
    // passed to AddShape as well. An empty list gives a route with its default settings, which is
    // enough for measuring.
    std::unique_ptr<TEscapeRoute> route(const TArrMyPoint &points)
    {
        std::unique_ptr<TEscapeRoute> r(dynamic_cast<TEscapeRoute *>(cad.NewShape(soEscapeRoute)));
        for (const TMyPoint &p : points)
            r->AddPoint(p);
        return r;
    }
    // The spacing as the view gives it (screen).
    double spacing(const TEscapeRoute &r)
    {
        // The millimetres go through the font size to pixels and from there to metres. Font
        // heights can be negative by Windows convention, hence the absolute value.
        return cad.GetMeterFromPixel(
            std::abs(double(cad.GetFontSize(r.FArrowDistMM, picture.Canvas(), false))));
    }
    double length(const TEscapeRoute &r)
    {
        // The same conversion for the arrow length, so both follow zoom and ratio alike.
        return cad.GetMeterFromPixel(
            std::abs(double(cad.GetFontSize(r.FArrowWidthMM, picture.Canvas(), false))));
    }
};

TEST_F(EscapeRoutes, ArrowsEveryDAlongTheRouteAcrossCorners)
{
    // A route without points is enough here, as only its default spacing and arrow length are
    // read.
    auto probe = route({});
    const double D = spacing(*probe), W = length(*probe);
    ASSERT_GT(D, 0);
    struct Case
    {
        const char *what;
        TArrMyPoint points;
        // Segments count from 1: segment n runs from points[n - 1] to points[n].
        QList<QPair<int, double>> centres; // segment and distance from its start
    };
    const float d = float(D);
    // The distance left over at a corner is carried on. With legs of 1.2 D and 1.6 D the first
    // arrow sits at D, 0.2 D remain, and the second sits 0.8 D into the second leg; a third would
    // need 1.8 D there. No length is a whole multiple of D, so float rounding cannot change a
    // count.
    const Case cases[] = {
        { "straight, 3.5 D", { MyPoint(0, 0), MyPoint(3.5f * d, 0) }, { { 1, D }, { 1, 2 * D }, { 1, 3 * D } } },
        { "1.2 D then 1.6 D", { MyPoint(0, 0), MyPoint(1.2f * d, 0), MyPoint(1.2f * d, 1.6f * d) },
            { { 1, D }, { 2, 0.8 * D } } },
        { "shorter than D", { MyPoint(0, 0), MyPoint(0.9f * d, 0) }, {} },
        { "one point", { MyPoint(0, 0) }, {} },
    };
    for (const Case &c : cases) {
        auto r = route(c.points);
        r->PlaceArrows(picture.Canvas(), false);
        const auto &placed = r->PlacedArrows();
        ASSERT_EQ(placed.size(), c.centres.size()) << c.what;
        for (qsizetype i = 0; i < placed.size(); ++i) {
            const TMyPoint &a = c.points[c.centres[i].first - 1], &b = c.points[c.centres[i].first];
            const double len = PointDistance(a, b);
            // The expected distance as a fraction of the segment, used to interpolate between its
            // two ends.
            const double t = c.centres[i].second / len;
            EXPECT_NEAR(placed[i].ZeroPoint.X, a.X + (b.X - a.X) * t, 1e-4) << c.what << i;
            EXPECT_NEAR(placed[i].ZeroPoint.Y, a.Y + (b.Y - a.Y) * t, 1e-4) << c.what << i;
            // Start and end each lie half an arrow length from the centre, so the spacing is
            // measured between centres, not between tips.
            EXPECT_NEAR(PointDistance(placed[i].PtStart, placed[i].ZeroPoint), W / 2, 1e-4);
            EXPECT_NEAR(PointDistance(placed[i].PtEnde, placed[i].ZeroPoint), W / 2, 1e-4);
        }
    }
}

TEST_F(EscapeRoutes, SpacingOfTwoAndAHalfMetresFromTheView)
{
    // 75 font pixels of 18.75 mm make 100 screen pixels, which this zoom turns into 2.5 m.
    cad.SetZoom(float(100.0 * 100 / (2.5 * 96 / 0.0254)));
    // The zoom above is about 1.058: at 1:100 and 96 dpi 2.5 m are 94.49 pixels, and 100 are
    // wanted. The route is 3 + 4 = 7 m long, so arrows fit at 2.5 m and 5 m, the second 2 m up the
    // second leg; 7.5 m is past the end.
    auto r = route({ MyPoint(0, 0), MyPoint(3, 0), MyPoint(3, 4) });
    r->FArrowDistMM = 18.75;
    const double D = spacing(*r);
    EXPECT_NEAR(D, 2.5, 1e-6);
    r->PlaceArrows(picture.Canvas(), false);
    // An assertion that ends the test, since the next lines index both arrows.
    ASSERT_EQ(r->PlacedArrows().size(), 2);
    EXPECT_NEAR(r->PlacedArrows()[0].ZeroPoint.X, 2.5, 1e-5);
    EXPECT_NEAR(r->PlacedArrows()[1].ZeroPoint.Y, 2.0, 1e-5);
}

TEST_F(EscapeRoutes, SpacingsThatGiveNoCountPlaceNoArrowsAndKeepTheirValue)
{
    struct Case
    {
        const char *what;
        double distMM;
        bool print;
        TArrMyPoint points;
        float zoom;
    };
    const TArrMyPoint ten { MyPoint(0, 0), MyPoint(10, 0) };
    // Spacings of zero, below zero, near zero and NaN, then lengths and zooms that push the count
    // up, then points that are no numbers. 1e30 fits into a float but its square does not, so a
    // length computed in float would become infinite.
    const Case cases[] = {
        { "0 when printing", 0, true, ten, 1 },
        { "-1", -1, false, ten, 1 },
        { "NaN", std::nan(""), false, ten, 1 },
        { "1e-6 when printing", 1e-6, true, ten, 1 },
        { "a segment of 1e30 m", 25, false, { MyPoint(0, 0), MyPoint(1e30f, 0) }, 1 },
        { "zoom 400000", 25, false, { MyPoint(0, 0), MyPoint(1e6f, 0) }, 400000 },
        { "NaN and infinite points", 25, false, { MyPoint(0, 0), MyPoint(fnan, 1), MyPoint(finf, 2) }, 1 },
    };
    for (const Case &c : cases) {
        cad.SetZoom(c.zoom);
        auto r = route(c.points);
        r->FArrowDistMM = c.distMM;
        // One time limit covers placing, drawing, export and hit test together, so an almost
        // endless loop in any of them fails the case.
        const auto start = std::chrono::steady_clock::now();
        r->PlaceArrows(picture.Canvas(), c.print);
        // The cap bounds memory and time when the route is very long or the spacing very small.
        EXPECT_LE(r->PlacedArrows().size(), MaxEscapeRouteArrows) << c.what;
        EXPECT_NO_THROW(r->Draw(picture.Canvas(), true, true, false, c.print, false, false)) << c.what;
        EXPECT_NO_THROW(r->CreateExportItems()) << c.what;
        TBaseShape *clicked = nullptr;
        EXPECT_NO_THROW(r->IsClicked(MyPoint(1, 0), &picture.Canvas(), clicked, 0)) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        // NaN is not equal to itself and needs its own check. Either way the field keeps what was
        // set: placement may work with another spacing but must not write it back.
        if (std::isnan(c.distMM))
            EXPECT_TRUE(std::isnan(r->FArrowDistMM));
        else
            EXPECT_EQ(r->FArrowDistMM, c.distMM) << c.what;
    }
    // The plan is shared by the rest of the test, so the zoom of the last case is undone.
    cad.SetZoom(1);
    // A zero arrow length (possible when printing) has no outline: nothing drawn for it.
    auto zero = route(ten);
    zero->FArrowWidthMM = 0;
    platform::canvas::TRecordingCanvas recording { 400, 300 };
    zero->DrawArrows(recording, true);
    // The arrows are still placed, because placement depends on the spacing; only their outline is
    // left out.
    EXPECT_FALSE(zero->PlacedArrows().isEmpty());
    EXPECT_TRUE(recording.CallsNamed(QStringLiteral("Polygon")).isEmpty());
    EXPECT_TRUE(f.messages().isEmpty());
}

TEST_F(EscapeRoutes, WidthsFromAFileBoundAndHitQuietly)
{
    // The width as a plan file holds it: written with the value, read into a new route.
    struct Case
    {
        // The width written to the file and the one expected after reading.
        double stored, read;
    };
    // A single point, two equal points, a route with a corner, and two points 0.1 mm apart. The
    // first two have no direction, so nothing may divide by their length.
    const QList<TArrMyPoint> shapes { { MyPoint(1, 1) }, { MyPoint(1, 1), MyPoint(1, 1) },
        { MyPoint(0, 0), MyPoint(5, 0), MyPoint(5, 4) }, { MyPoint(1, 1), MyPoint(1.0001f, 1) } };
    // Only NaN is replaced on reading, by the default width of 1. Zero, negative and huge widths
    // come back as stored, so everything below has to cope with them.
    for (const Case c : { Case { 0, 0 }, Case { -1, -1 }, Case { std::nan(""), 1.0 }, Case { 1e6, 1e6 } }) {
        for (const TArrMyPoint &points : shapes) {
            auto written = route(points);
            written->FBreite = c.stored;
            TMemoryStream file;
            written->SaveToRaw(file, 4, written->DetailSaveMode(), 0);
            // Writing leaves the position at the end, so it goes back to the start for reading.
            file.SetPosition(0);
            // Sets up the table of additional values before a raw record is read, as this file
            // does ahead of each LoadFromRaw.
            CreateAdditionalValues();
            std::unique_ptr<TBaseShape> read(cad.NewShape(soEscapeRoute));
            read->LoadFromRaw(file, 4, 2015);
            auto &r = dynamic_cast<TEscapeRoute &>(*read);
            EXPECT_EQ(r.FBreite, c.read) << c.stored;
            ASSERT_EQ(r.Points.size(), points.size());
            // Selected, so that drawing also goes through the label with length and width.
            r.SetSelected(true);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_NO_THROW(r.Draw(picture.Canvas(), true, true, false, false, false, false)) << c.stored;
            // The fifth flag means printing, so each shape is drawn for the screen and for the
            // printer.
            EXPECT_NO_THROW(r.Draw(picture.Canvas(), false, false, false, true, false, false)) << c.stored;
            // Runs the preview in each creation state from 0 to 3, whatever the number of points.
            for (std::uint8_t state = 0; state < 4; ++state) {
                r.FCreationMode = state;
                EXPECT_NO_THROW(r.DrawWhileCreating(picture.Canvas(), 0)) << c.stored;
            }
            EXPECT_NO_THROW(r.CreateExportItems()) << c.stored;
            // A click near the route, one far away and one that is no position at all.
            for (const TMyPoint &click : { MyPoint(2, 0), MyPoint(1e6f, 1e6f), MyPoint(fnan, 1) }) {
                TBaseShape *clicked = nullptr;
                EXPECT_NO_THROW(r.IsClicked(click, &picture.Canvas(), clicked, 8)) << c.stored;
            }
            // Drawing inside an open path is collected instead of painted, so a path left open
            // would swallow whatever is drawn next.
            EXPECT_FALSE(picture.Canvas().InPath());
            const TMyPoint tl = r.GetTopLeft(), rb = r.GetRightBottom();
            // Bounds that are infinite or NaN would spread to any extent computed from them, so
            // they must be finite even for equal points and a width of 1e6.
            EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(tl.Y) && std::isfinite(rb.X)
                && std::isfinite(rb.Y))
                << c.stored << " " << points.size();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.stored;
        }
    }
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(EscapeRoutes, DefaultsOptionsEditingAndScaling)
{
    // The last leg is 0.5 m and the default band 1 m wide, which makes the last point too near.
    auto r = route({ MyPoint(0, 0), MyPoint(5, 0), MyPoint(5, 0.5f) });
    EXPECT_EQ(r->FBreite, 1.0);
    EXPECT_EQ(r->FArrowWidthMM, 8.0);
    EXPECT_EQ(r->FArrowDistMM, 25.0);
    EXPECT_EQ(r->FArrowColor, 0x528100u);
    EXPECT_EQ(r->GetBrushColor(), 0xAACFAFu);
    EXPECT_TRUE(r->FSolidFuellung);
    EXPECT_EQ(r->FLastRefPt, MyPoint(-1, -1));
    r->RemoveLastPointIfToNear();
    EXPECT_EQ(r->Points.size(), 2) << "0.5 m from its predecessor, narrower than the band";
    // The remaining points are 5 m apart, so a second call removes nothing.
    r->RemoveLastPointIfToNear();
    EXPECT_EQ(r->Points.size(), 2);

    auto &o = cad.DefaultEscapeRouteOptions;
    // The options are taken over when a route is created, and only while this switch is on. That
    // is why the route is made between switching it on and off.
    o.UseOptions = true;
    o.FillColor = 0x0000AA;
    o.ArrowColor = 0x00AA00;
    o.ArrowLen = 4;
    o.ArrowDist = 10;
    o.Name = QStringLiteral("Fluchtweg");
    o.SymbolID = 5;
    auto withOptions = route({});
    // Switched off before the checks, because the routes made for scaling further down expect the
    // built-in defaults.
    o.UseOptions = false;
    EXPECT_EQ(withOptions->GetBrushColor(), 0x0000AAu);
    EXPECT_EQ(withOptions->FArrowColor, 0x00AA00u);
    EXPECT_EQ(withOptions->FArrowWidthMM, 4);
    EXPECT_EQ(withOptions->FArrowDistMM, 10);
    EXPECT_EQ(withOptions->FSymbolID, 5);

    // Assign copies the creation state, although a stored record does not carry it.
    r->FCreationMode = 1;
    std::unique_ptr<TBaseShape> copy(cad.NewShape(soEscapeRoute));
    copy->Assign(r.get());
    EXPECT_EQ(dynamic_cast<TEscapeRoute &>(*copy).FCreationMode, 1);

    for (const bool scaleRoutes : { false, true }) {
        cad.ScaleEscapeRoutes = scaleRoutes;
        auto s = route({ MyPoint(0, 0), MyPoint(4, 0) });
        auto original = route({ MyPoint(0, 0), MyPoint(4, 0) });
        // The factors are 2 across and 4 down. The points take each factor on its own axis, so 4
        // becomes 8, while width, arrow length and spacing take the mean, 3: 1 becomes 3, 8
        // becomes 24 and 25 becomes 75. With the setting off only the points change.
        s->Scale(MyPoint(0, 0), 2, 4, original.get(), nullptr);
        EXPECT_FLOAT_EQ(s->Points[1].X, 8);
        EXPECT_EQ(s->FBreite, scaleRoutes ? 3.0 : 1.0);
        EXPECT_EQ(s->FArrowWidthMM, scaleRoutes ? 24.0 : 8.0);
        EXPECT_EQ(s->FArrowDistMM, scaleRoutes ? 75.0 : 25.0);
    }
    cad.ScaleEscapeRoutes = false;
}

TEST_F(EscapeRoutes, StoredFormsBothWaysAndTheExport)
{
    auto r = route({ MyPoint(0, 0), MyPoint(3, 0), MyPoint(6, 0) });
    r->FBreite = 1.5;
    r->FArrowWidthMM = 6;
    r->FArrowDistMM = 20;
    r->FArrowColor = 0x123456;
    r->FCreationMode = 1;
    TMemoryStream common;
    // The qualified call writes just the part of the base class. Base bytes plus the tail built
    // below must equal the full output byte for byte, so a changed order, type or id shows up.
    r->TBaseShape::SaveToRaw(common, 7, r->DetailSaveMode(), 0);
    TMemoryStream out;
    r->SaveToRaw(out, 7, r->DetailSaveMode(), 0);
    TMemoryStream tail;
    // Each value is a four-byte id, a two-byte type and the data: type 5 with a double here, type
    // 3 with a 32-bit integer in the next loop. That makes 3 * 14 + 2 * 10 = 62 bytes after the
    // base part.
    for (const auto &[id, v] : { std::pair { 90002, 1.5 }, std::pair { 90003, 6.0 }, std::pair { 90004, 20.0 } }) {
        tail.WriteInt32(id);
        tail.WriteUInt16(5);
        tail.WriteDouble(v);
    }
    // Id 90001 closes the record and repeats the number 7 passed to SaveToRaw.
    for (const auto &[id, v] : { std::pair { 90005, 0x123456 }, std::pair { 90001, 7 } }) {
        tail.WriteInt32(id);
        tail.WriteUInt16(3);
        tail.WriteInt32(v);
    }
    EXPECT_EQ(out.Data(), common.Data() + tail.Data());
    out.SetPosition(0);
    CreateAdditionalValues();
    std::unique_ptr<TBaseShape> back(cad.NewShape(soEscapeRoute));
    back->LoadFromRaw(out, 7, 2015);
    auto &b = dynamic_cast<TEscapeRoute &>(*back);
    EXPECT_EQ(b.FBreite, 1.5);
    EXPECT_EQ(b.FArrowWidthMM, 6);
    EXPECT_EQ(b.FArrowDistMM, 20);
    EXPECT_EQ(b.FArrowColor, 0x123456u);
    EXPECT_EQ(b.FCreationMode, 0) << "not stored";

    // Block offsets count from the start of this padded array, so the block is cut out of it and
    // not out of the bare record.
    const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(*r, false);
    QByteArray block;
    for (const plantest::Block &bl : blocksOf(bytes))
        if (bl.tag == 10006)
            block = bytes.mid(bl.offset, bl.size);
    // The device block has neither ids nor types, only width, arrow length, spacing and colour in
    // this fixed order: 28 bytes. If the block is not found, it stays empty and the comparison
    // fails.
    TMemoryStream expected;
    expected.WriteDouble(1.5);
    expected.WriteDouble(6);
    expected.WriteDouble(20);
    expected.WriteInt32(0x123456);
    EXPECT_EQ(block, expected.Data());
    const auto read = readDeviceRecord(cad, deviceRecord(*r, false));
    ASSERT_TRUE(dynamic_cast<TEscapeRoute *>(read.get()));
    EXPECT_EQ(dynamic_cast<TEscapeRoute &>(*read).FArrowColor, 0x123456u);

    // Export: the band (six lines and the fill) and one filled arrow per placed arrow; a
    // repeated point changes nothing.
    r->CreateExportItems();
    // A copy, because the second export further down fills the list in the plan anew.
    const QList<TExportItem> items = cad.ExportUtil.ExportItems;
    // The spacing depends on the canvas, so the expected count is taken on the plan's own one and
    // not on the test bitmap.
    r->PlaceArrows(cad.GetCanvas(), false);
    const qsizetype arrows = r->PlacedArrows().size();
    ASSERT_GT(arrows, 0);
    // Items 0 to 5 are the lines, 6 is the fill and 7 the first arrow.
    ASSERT_EQ(items.size(), 7 + arrows);
    EXPECT_EQ(items[6].ItemType, epMultiFillPoly);
    EXPECT_EQ(items[7].FColor, 0x123456u);
    EXPECT_EQ(items[7].MultiPoints.size(), 10);
    // Repeats the middle point, which adds a segment of length zero. It must add no line and must
    // not disturb the spacing of the arrows.
    r->Points.insert(1, MyPoint(3, 0));
    r->CreateExportItems();
    EXPECT_EQ(cad.ExportUtil.ExportItems.size(), items.size());
}

// Adds nothing to its base. Tests of one suite must share one fixture class, so the drawing tests
// need a name of their own.
struct EscapeRouteDraw : ShapeDrawFixture
{
};

TEST_F(EscapeRouteDraw, BandWithArrowsAcrossACornerAndAHoleForEachArrow)
{
    auto *r = dynamic_cast<TEscapeRoute *>(cad.NewShape(soEscapeRoute));
    // Forty pixels expressed in metres: on the first leg the band covers y from 40 to 80, on the
    // second x from 280 to 320.
    r->FBreite = metres(40);
    r->AddPoint(at(40, 60));
    r->AddPoint(at(300, 60));
    r->AddPoint(at(300, 260));
    cad.AddShape(r);
    clear();
    r->Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("escape-route.png"));
    // Places the arrows for the same canvas, so ZeroPointDr holds their centres in pixels, while
    // ZeroPoint is in metres.
    r->PlaceArrows(canvas, false);
    ASSERT_GE(r->PlacedArrows().size(), 3);
    // The second leg runs at x = 300; the limit of 299 leaves room for rounding.
    const auto corner = std::find_if(r->PlacedArrows().cbegin(), r->PlacedArrows().cend(),
        [](const TEscapeRouteInf &a) { return a.ZeroPointDr.X > 299; });
    ASSERT_NE(corner, r->PlacedArrows().cend()) << "an arrow on the second leg";
    // Band colour beside the arrows, arrow colour at their centres.
    EXPECT_EQ(pixel(60, 75), 0xAACFAFu);
    // The first arrow's centre serves twice, as a pixel to read and as a place to click.
    const TMyPoint c = r->PlacedArrows().first().ZeroPointDr;
    EXPECT_EQ(pixel(int(c.X), int(c.Y)), 0x528100u);
    // A click on the band hits, a click in an arrow inside the band does not.
    TBaseShape *clicked = nullptr;
    EXPECT_TRUE(r->IsClicked(at(60, 75), &canvas, clicked, 0));
    EXPECT_EQ(clicked, r);
    // The arrow is a hole in the clickable band, so its centre misses although the band surrounds
    // it.
    EXPECT_FALSE(r->IsClicked(at(c.X, c.Y), &canvas, clicked, 0));
    EXPECT_FALSE(r->IsClicked(at(150, 150), &canvas, clicked, 0));

    // Selected: the label with length and width, 50 pixels above the last point.
    r->SetSelected(true);
    // Removes the first drawing, so that the label is looked for in this one only.
    clear();
    r->Draw(canvas, true, false, false, false, false, false);
    // 460 pixels of route at 1:100 are 12.17 m, 40 pixels 1.06 m.
    auto out = canvas.CallsNamed(QStringLiteral("TextOut"));
    // Other texts may be drawn as well; only the label with the length is kept.
    out.removeIf([](const auto &call) { return !call.Text.startsWith(QStringLiteral("Länge")); });
    ASSERT_EQ(out.size(), 1) << canvas.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(out[0].Text, QStringLiteral("Länge=12,17 m,   Breite1,06 m"));
    const QSize size = canvas.TextExtent(out[0].Text);
    EXPECT_EQ(out[0].Args.mid(0, 2), QList<int>({ 300 - size.width() / 2, 210 - size.height() / 2 }))
        << "centred 50 pixels above the last point";
    const auto boxes = canvas.CallsNamed(QStringLiteral("FillRect"));
    ASSERT_FALSE(boxes.isEmpty());
    // The last filled rectangle is the background of the label.
    const auto &b = boxes.last();
    const QRect glyphs = QRect(out[0].Args[0], out[0].Args[1], size.width(), size.height())
                             .adjusted(-1, -1, 1, 1);
    // The background is not white, so each white pixel in the box belongs to the text. Counting
    // those near the glyphs and those elsewhere shows both that the text is there and that nothing
    // else is.
    int inside = 0, outside = 0;
    for (int y = b.Args[1]; y < b.Args[3]; ++y)
        for (int x = b.Args[0]; x < b.Args[2]; ++x)
            if (pixel(x, y) == platform::canvas::clWhite)
                (glyphs.contains(x, y) ? inside : outside)++;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0) << "white ink only within a pixel of the glyph box";

    // The preview in the width state shows the red cross at the reference point.
    r->FCreationMode = 1;
    r->FLastRefPt = at(200, 200);
    clear();
    r->DrawWhileCreating(canvas, 0);
    // Colours are stored as blue, green, red from the high byte down, so 0x0000FF is red.
    EXPECT_EQ(pixel(200, 200), 0x0000FFu);
    screenshot(QStringLiteral("escape-route-preview.png"));
}

TEST_F(EscapeRouteDraw, EscapePlanSheet)
{
    // An escape area behind a route, a direction arrow, an arrow and a tube, painted as the
    // control paints: the fill of every shape that asks for it first, then the shape.
    auto *area = cad.NewShape(soEscape);
    area->FColorIndex = area->FBrushColorIndex = 0;
    area->FBrush.Color = 0xAAFFAA;
    for (const QPoint &p : { QPoint(20, 20), QPoint(380, 20), QPoint(380, 120), QPoint(20, 120) })
        area->AddPoint(at(p.x(), p.y()));
    // The plan keeps shapes in the order they are added and the loop below paints in that order,
    // so the area has to come first to lie behind the others.
    cad.AddShape(area);
    auto *route = dynamic_cast<TEscapeRoute *>(cad.NewShape(soEscapeRoute));
    route->FBreite = metres(30);
    for (const QPoint &p : { QPoint(40, 70), QPoint(250, 70), QPoint(250, 280) })
        route->AddPoint(at(p.x(), p.y()));
    cad.AddShape(route);
    auto *direction = dynamic_cast<TDirectionArrow *>(cad.NewShape(soDirectionArrow));
    direction->FBreite = metres(12);
    for (const QPoint &p : { QPoint(40, 200), QPoint(160, 200), QPoint(160, 270) })
        direction->AddPoint(at(p.x(), p.y()));
    cad.AddShape(direction);
    auto *arrow = dynamic_cast<TArrow *>(cad.NewShape(soArrow));
    arrow->FColorIndex = arrow->FBrushColorIndex = 0;
    arrow->FBrush.Color = 0x0000CC;
    arrow->SetArrowType(1);
    arrow->AddPoint(at(300, 240));
    arrow->AddPoint(at(380, 240));
    cad.AddShape(arrow);
    auto *tube = dynamic_cast<TTubular *>(cad.NewShape(soTubular));
    tube->FColorIndex = 0;
    tube->FBreite = metres(10);
    for (const QPoint &p : { QPoint(290, 150), QPoint(370, 150), QPoint(370, 200) })
        tube->AddPoint(at(p.x(), p.y()));
    cad.AddShape(tube);
    clear();
    for (TBaseShape *s : std::as_const(cad.Shapes)) {
        // The route is left out because its Draw already fills the band by itself, as the test
        // before this one shows.
        if (s->CanDrawSolidFuellung() && s != route)
            s->DrawSolidFuellung(canvas, false, false);
        s->Draw(canvas, false, false, false, false, false, false);
    }
    screenshot(QStringLiteral("escape-plan-sheet.png"));
    EXPECT_EQ(pixel(30, 30), 0xAAFFAAu) << "the area";
    // The route is 30 pixels wide around y = 70, so this point lies both in the band and in the
    // area, and only painting in the right order gives the band colour.
    EXPECT_EQ(pixel(45, 75), 0xAACFAFu) << "the route over the area";
    EXPECT_EQ(pixel(100, 200), 0x00CA00u) << "the direction arrow";
    EXPECT_EQ(pixel(320, 240), 0x0000CCu) << "the arrow";
}

} // namespace
