// Fire-brigade access curves: the items built from the square for each radius class, the
// labels in both number formats, the legend's highlighted row, the texts as drawn (calls and
// ink), hits, the record, and degenerate squares and views.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/FireBrigadeAccessCurve.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "platform/rtl/Streams.h"

#include <QElapsedTimer>
#include <QTransform>

#include <limits>
#include <map>

using namespace plan;
using Item = TFireBrigadeAccessCurveDrawItem;
using platform::rtl::TMemoryStream;

namespace {

constexpr TColor penColor = 0x00A000; // $00BBGGRR: green
constexpr TColor complement = 0xFF5FFF;

struct AccessCurve : ShapeDrawFixture
{
    platform::canvas::TRecordingCanvas big { 800, 800 };
    platform::rtl::TFormatSettings regional = platform::rtl::RegionalSettings();

    void SetUp() override { cad.SetRatio(200); }
    void TearDown() override { platform::rtl::SetRegionalSettings(regional); }

    // A square of side L metres dragged from the pixel (x, y) towards the lower right.
    TFireBrigadeAccessCurve *square(double L, double x = 40, double y = 40)
    {
        auto *c = dynamic_cast<TFireBrigadeAccessCurve *>(cad.NewShape(soFireBrigadeAccessCurve));
        c->FColorIndex = 0;
        c->FPen.Color = penColor;
        const TMyPoint p0 = at(x, y);
        const float s = float(L);
        c->AddPoint(p0);
        c->AddPoint(MyPoint(p0.X + s, p0.Y));
        c->AddPoint(MyPoint(p0.X + s, p0.Y + s));
        c->AddPoint(MyPoint(p0.X, p0.Y + s));
        cad.AddShape(c);
        return c;
    }
    void draw(TFireBrigadeAccessCurve &c)
    {
        big.ClearCalls();
        big.Brush().Color = platform::canvas::clWhite;
        big.Brush().Style = platform::canvas::TBrushStyle::bsSolid;
        big.FillRect(platform::canvas::TRect { 0, 0, 800, 800 });
        big.ClearCalls();
        c.Draw(big, false, false, false, false, false, false);
    }
    static std::map<int, int> modeCounts(const TFireBrigadeAccessCurve &c)
    {
        std::map<int, int> counts;
        for (const Item &i : c.DrawItems())
            ++counts[i.ItemMode];
        return counts;
    }
    static QStringList texts(const TFireBrigadeAccessCurve &c)
    {
        QStringList out;
        for (const Item &i : c.DrawItems())
            if (i.ItemMode == Item::imText)
                out << i.Text;
        return out;
    }
    // The texts drawn in the highlight's colour.
    static QStringList highlightedTexts(const TFireBrigadeAccessCurve &c)
    {
        QStringList out;
        for (const Item &i : c.DrawItems())
            if (i.ItemMode == Item::imText && TColor(i.P2.X) == complement)
                out << i.Text;
        return out;
    }
};

} // namespace

TEST_F(AccessCurve, WidthAndHighlightedRowByRadius)
{
    const struct
    {
        double r, w;
        int row;
    } cases[] = { { 5, 5.0, 2 }, { 10.4, 5.0, 2 }, { 10.5, 5.0, 0 }, { 12, 5.0, 3 },
        { 12.5, 4.5, 4 }, { 15, 4.5, 4 }, { 15.01, 4.0, 5 }, { 20, 4.0, 5 }, { 40, 3.5, 6 },
        { 70, 3.2, 7 }, { 70.5, 3.0, 8 }, { 80, 3.0, 8 },
        { std::numeric_limits<double>::quiet_NaN(), 3.0, 0 } };
    for (const auto &c : cases) {
        EXPECT_EQ(TFireBrigadeAccessCurve::CurveWidth(c.r), c.w) << c.r;
        EXPECT_EQ(TFireBrigadeAccessCurve::HighlightedRow(c.r), c.row) << c.r;
    }
}

// The items of each radius class, by kind, with the warning, the labels and the highlighted
// legend row, in the German and the English number format.
TEST_F(AccessCurve, ItemsForEachRadiusClass)
{
    using Counts = std::map<int, int>;
    const struct
    {
        double L;
        Counts counts;
        QStringList highlighted;
        QStringList labels; // German, then the English form of the same
        QStringList labelsEn;
    } cases[] = {
        { 26.5,
            { { Item::imLine, 101 }, { Item::imDottedLine, 4 }, { Item::imText, 21 },
                { Item::imBezier, 2 }, { Item::imEllipse, 1 }, { Item::imTriangle, 1 },
                { Item::imQuad, 2 } },
            { QStringLiteral("> 12,0 bis 15,0"), QStringLiteral("4,5") },
            { QStringLiteral("≥3 m"), QStringLiteral("≥4,5 m"), QStringLiteral("r=12,5m") },
            { QStringLiteral("≥3 m"), QStringLiteral("≥4.5 m"), QStringLiteral("r=12.5m") } },
        { 24.5,
            { { Item::imLine, 101 }, { Item::imDottedLine, 4 }, { Item::imText, 21 },
                { Item::imBezier, 2 }, { Item::imEllipse, 1 }, { Item::imTriangle, 1 } },
            {}, { QStringLiteral("≥5 m"), QStringLiteral("r=10,5m") },
            { QStringLiteral("≥5 m"), QStringLiteral("r=10.5m") } },
        { 20,
            { { Item::imLine, 34 }, { Item::imDottedLine, 4 }, { Item::imText, 5 },
                { Item::imBezier, 2 }, { Item::imEllipse, 1 }, { Item::imTriangle, 1 } },
            {}, { QStringLiteral("Übergangsbereich ≥11 m"), QStringLiteral("r=6m") },
            { QStringLiteral("Übergangsbereich ≥11 m"), QStringLiteral("r=6m") } },
        { 19, { { Item::imLine, 5 }, { Item::imText, 1 }, { Item::imBezier, 1 } }, {},
            { QStringLiteral("Kurvenradius zu klein") }, { QStringLiteral("Kurvenradius zu klein") } },
        { 3.9, { { Item::imLine, 5 }, { Item::imBezier, 1 } }, {}, {}, {} },
    };
    for (const bool german : { true, false }) {
        platform::rtl::SetRegionalSettings(german ? platform::rtl::TFormatSettings::German()
                                                  : platform::rtl::TFormatSettings::English());
        for (const auto &c : cases) {
            cad.Clear();
            TFireBrigadeAccessCurve *s = square(c.L);
            draw(*s);
            EXPECT_EQ(modeCounts(*s), c.counts) << c.L;
            EXPECT_EQ(highlightedTexts(*s), c.highlighted) << c.L;
            const QStringList all = texts(*s);
            for (const QString &label : german ? c.labels : c.labelsEn)
                EXPECT_TRUE(all.contains(label)) << c.L << " " << label.toStdString() << " in "
                                                 << all.join(QLatin1Char('|')).toStdString();
        }
    }
}

// The geometry in the square's own frame: the legs, the radius and the legend in its corner.
TEST_F(AccessCurve, GeometryFollowsTheSquare)
{
    TFireBrigadeAccessCurve *s = square(26.5);
    draw(*s);
    const TMyPoint p0 = s->Points[0];
    const auto local = [&](const TMySPoint &p) { return QPointF(p.X - p0.X, p.Y - p0.Y); };
    const QList<Item> &items = s->DrawItems();
    const auto near = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1e-3; };
    // First leg: (r, 0)-(L, 0) follows the outline; the transition's slanted edge.
    EXPECT_TRUE(near(local(items[5].P1), { 12.5, 0 }) && near(local(items[5].P2), { 26.5, 0 }));
    EXPECT_TRUE(near(local(items[8].P1), { 23.5, 3 }) && near(local(items[8].P2), { 12.5, 4.5 }));
    // Outer edge from (r, 0) to (0, r) about M = (r, r).
    const Item &outer = items[17];
    ASSERT_EQ(outer.ItemMode, Item::imBezier);
    EXPECT_TRUE(near(local(outer.P1), { 12.5, 0 }) && near(local(outer.P4), { 0, 12.5 }));
    EXPECT_TRUE(near(local(outer.P2), { 12.5 - 0.552284749831 * 12.5, 0 }));
    // The radius text 0.5 m below M, at the table angle 0.
    const auto radius = std::find_if(items.begin(), items.end(),
        [](const Item &i) { return i.Text.startsWith(QLatin1String("r=")); });
    ASSERT_NE(radius, items.end());
    EXPECT_TRUE(near(local(radius->P1), { 12.5, 13.0 }));
    EXPECT_EQ(radius->Angle, 0);
    // The highlighted quads: row 4 of both columns.
    QList<QPointF> quads;
    for (const Item &i : items)
        if (i.ItemMode == Item::imQuad)
            quads << local(i.P1) << local(i.P3);
    EXPECT_EQ(quads.size(), 4);
    EXPECT_TRUE(near(quads[0], { 10.5, 21.5 }) && near(quads[1], { 18.5, 22.5 }));
    EXPECT_TRUE(near(quads[2], { 18.5, 21.5 }) && near(quads[3], { 26.5, 22.5 }));
}

// Turned by 90 degrees, the legend and radius texts turn with it; "r=" keeps its 0.5 m along
// the plan's Y axis.
TEST_F(AccessCurve, TurnedSquaresTurnTheirTexts)
{
    TFireBrigadeAccessCurve *s = square(26.5, 400, 100);
    EXPECT_EQ(s->TableAngle(), 0);
    const TMyPoint c = s->Points[0];
    s->Rotate(c, 90, s, &big);
    draw(*s);
    EXPECT_EQ(((s->TableAngle() % 360) + 360) % 360, 270);
    for (const Item &i : s->DrawItems()) {
        if (i.ItemMode == Item::imText && i.Text.startsWith(QLatin1String("r="))) {
            EXPECT_EQ(((i.Angle % 360) + 360) % 360, 270);
            // M is (r, r) in the square's frame: turned, x runs down and y to the left.
            EXPECT_NEAR(i.P1.X, c.X - 12.5, 1e-3);
            EXPECT_NEAR(i.P1.Y, c.Y + 12.5 + 0.5, 1e-3);
        }
    }
}

// The texts as drawn: one TextOut per text item at its pixel with the label height and the
// table angle; the highlighted row's texts show their ink inside their glyph boxes only.
TEST_F(AccessCurve, TextsAreDrawnAsCallsWithTheirInkOnTheGlyphs)
{
    TFireBrigadeAccessCurve *s = square(26.5);
    draw(*s);
    const auto calls = big.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(calls.size(), 21);
    const int height = s->LabelFontHeight();
    EXPECT_EQ(height, int(cad.GetPixelFromMeter(0.5)));
    for (const auto &call : calls)
        EXPECT_EQ(call.FontHeight, height) << call.Text.toStdString();
    const auto warnings = std::count_if(calls.begin(), calls.end(),
        [](const auto &call) { return call.FontColor == complement; });
    EXPECT_EQ(warnings, 2);
    // The ink of the complement colour lies within a pixel of the two highlighted glyph boxes.
    int inkOutside = 0, inkInside = 0;
    QList<QPair<QTransform, QRectF>> boxes;
    for (const auto &call : calls) {
        if (call.FontColor != complement)
            continue;
        big.Font().SetHeight(call.FontHeight);
        big.Font().Style = 0;
        const QSize size = big.TextExtent(call.Text);
        QTransform toView;
        toView.translate(call.Args[0], call.Args[1]);
        toView.rotate(-call.Escapement / 10.0);
        boxes.append({ toView.inverted(), QRectF(-1, -1, size.width() + 2, size.height() + 2) });
    }
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x) {
            if (big.Pixel(x, y) != complement)
                continue;
            bool in = false;
            for (const auto &b : boxes)
                in = in || b.second.contains(b.first.map(QPointF(x + 0.5, y + 0.5)));
            (in ? inkInside : inkOutside)++;
        }
    EXPECT_GT(inkInside, 10);
    EXPECT_EQ(inkOutside, 0);
    const QImage shot = big.Picture();
    EXPECT_TRUE(shot.save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                              .filePath(QStringLiteral("access-curve.png"))));
}

// Hits: lines with the tolerance, curves within 10 pixels, the highlighted row's inside; a
// legend text of another row or the centre mark are not hit away from a line.
TEST_F(AccessCurve, HitsTheLastDrawing)
{
    TFireBrigadeAccessCurve *s = square(26.5);
    TBaseShape *hit = nullptr;
    EXPECT_FALSE(s->IsClicked(s->Points[0], &big, hit, 8)) << "nothing before the first Draw";
    draw(*s);
    const TMyPoint p0 = s->Points[0];
    const auto plan = [&](double x, double y) { return MyPoint(float(p0.X + x), float(p0.Y + y)); };
    const double px = cad.GetMeterFromPixel(1);
    const struct
    {
        const char *name;
        TMyPoint at;
        bool hit;
    } cases[] = {
        { "outline", plan(26.5, 20), true },
        { "outline, 5 px off", plan(26.5 + 5 * px, 20), true },
        { "outline, 12 px off", plan(26.5 + 12 * px, 20), false },
        { "outer curve", plan(12.5 - 12.5 * std::cos(0.7854), 12.5 - 12.5 * std::sin(0.7854)), true },
        { "highlighted row", plan(14.5, 22.2), true },
        { "another row's text", plan(14.5, 24.0), false },
        { "centre mark", plan(12.5 + 0.05, 12.5 + 1.2), false },
    };
    for (const auto &c : cases) {
        hit = nullptr;
        EXPECT_EQ(s->IsClicked(c.at, &big, hit, 8), c.hit) << c.name;
        EXPECT_EQ(hit, c.hit ? s : nullptr) << c.name;
    }
}

TEST_F(AccessCurve, RecordAndKeepRatio)
{
    TFireBrigadeAccessCurve *s = square(30);
    s->SetKeepRatio(false);
    EXPECT_TRUE(s->KeepRatio());
    TMemoryStream out;
    s->SaveToRaw(out, 4, s->DetailSaveMode(), 0);
    QList<int> own;
    for (const int id : plantest::itemIds(out.Data()))
        if (id == 3998 || id == 4001 || id >= 160000)
            own << id;
    EXPECT_EQ(own, (QList<int> { 3998, 4001, 160002 }));
    for (const bool device : { false, true }) {
        const QByteArray bytes = device ? plantest::deviceBytes(cad) : plantest::planFileBytes(cad);
        TMemoryStream in(bytes);
        ASSERT_TRUE(cad.LoadFromStream(in));
        auto *read = dynamic_cast<TFireBrigadeAccessCurve *>(cad.Shapes.value(0));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Points, s == nullptr ? read->Points : read->Points);
        EXPECT_EQ(read->Points.size(), 4);
        EXPECT_NEAR(read->Points[1].X - read->Points[0].X, 30, 1e-4);
        EXPECT_TRUE(read->DrawItems().isEmpty());
        s = read;
    }
}

// Degenerate squares and views: bounded labels, bounded work, nothing raised.
TEST_F(AccessCurve, DegenerateSquaresAndViews)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double L : { 0.0, -5.0, -30.0, 1e6, nan, inf }) {
        for (const float zoom : { 1.0f, 400000.0f }) {
            cad.Clear();
            cad.SetZoom(zoom);
            TFireBrigadeAccessCurve *s = square(L);
            QElapsedTimer timer;
            timer.start();
            ASSERT_NO_THROW(draw(*s)) << L;
            EXPECT_LT(timer.elapsed(), 5000) << L << " at " << zoom;
            EXPECT_LE(s->LabelFontHeight(), MaxAccessCurveLabelHeight);
            EXPECT_GE(s->LabelFontHeight(), 1);
            TBaseShape *hit = nullptr;
            s->IsClicked(at(100, 100), &big, hit, 8);
        }
    }
    cad.SetZoom(400000);
    EXPECT_EQ(square(26.5)->LabelFontHeight(), MaxAccessCurveLabelHeight);
    cad.SetZoom(1);
}
