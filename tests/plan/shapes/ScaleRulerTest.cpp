// Scale rulers: sections in one and two rows, labels, the limit of sections, pixels, the
// region and the hit test.
#include "ShapeDrawFixture.h"

#include "plan/shapes/ScaleRuler.h"
#include "plan/shapes/ShapeFactory.h"

#include <cmath>

using namespace plan;

namespace {

// Builds scale rulers in the plan control, draws them on the recording canvas and checks the
// sections, the recorded calls, the pixels and the hits. ruler() hands each shape to the control
// and no test removes it, so several rulers pile up there. They don't disturb each other, because
// draw() wipes the canvas and its calls and then paints just the ruler it is given. labels() and
// fills() turn the outcome into text lists and strings that a table of cases can compare.
struct ScaleRulerTest : ShapeDrawFixture
{
    // A band from (x, y), length metres long and 0.5 m high.
    TScaleRuler *ruler(float length, double distance, bool twoRows, float x = 0.5f, float y = 1)
    {
        auto *r = dynamic_cast<TScaleRuler *>(cad.NewShape(soScaleRuler));
        r->FColorIndex = 0;
        r->FScaleDistance = distance;
        r->FDoubleDrawMode = twoRows;
        // The corners run round the band, along its length first and then across it; the
        // three-point shape in the last test shows what happens without such a band.
        for (const TMyPoint &p : { MyPoint(x, y), MyPoint(x + length, y),
                 MyPoint(x + length, y + 0.5f), MyPoint(x, y + 0.5f) })
            r->AddPoint(p);
        cad.AddShape(r);
        return r;
    }
    void draw(TScaleRuler &r)
    {
        clear();
        r.Draw(canvas, false, false, false, false, false, false);
    }
    QStringList labels() const
    {
        QStringList texts;
        for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut")))
            texts << call.Text;
        return texts;
    }
    // One letter per section in list order, F for filled and W for white, so three sections
    // starting black read "FWF".
    static QString fills(const QList<TScaleRuler::TSection> &sections)
    {
        QString s;
        for (const auto &section : sections)
            s += section.Filled ? QLatin1Char('F') : QLatin1Char('W');
        return s;
    }
};

TEST_F(ScaleRulerTest, SectionsAndLabels)
{
    struct Case
    {
        const char *what;
        float length;
        double distance;
        bool twoRows;
        QString fills;
        QStringList labels;
    };
    const QStringList tenMetres { QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("4"),
        QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("10 m") };
    // 10 m in steps of 2 m gives five sections and six labels, the unit on the last alone. Two
    // rows read FWFWF and then WFWFW. 7 m holds three whole sections, so the labels end at 6 m;
    // 3.9 m holds just one, and the row stays empty.
    const Case cases[] = {
        { "one row", 10, 2, false, QStringLiteral("FWFWF"), tenMetres },
        { "two rows as a chessboard", 10, 2, true, QStringLiteral("FWFWFWFWFW"), tenMetres },
        { "one whole section only", 3.9f, 2, false, QString(), { QStringLiteral("0") } },
        { "a remainder stays empty", 7, 2, false, QStringLiteral("FWF"),
            { QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("4"),
                QStringLiteral("6 m") } },
        { "section length 0", 10, 0, true, QString(), { QStringLiteral("0") } },
        // Billions of sections are never built: the row stays empty, the labels stop at "0".
        { "section length 1e-9", 10, 1e-9, true, QString(), { QStringLiteral("0") } },
        { "negative section length", 10, -2, false, QString(), { QStringLiteral("0") } },
        { "at the limit", 10, 10.0 / MaxScaleRulerSections, false,
            QString(MaxScaleRulerSections / 2, QLatin1Char('x')), {} },
    };
    for (const Case &c : cases) {
        TScaleRuler &r = *ruler(c.length, c.distance, c.twoRows);
        draw(r);
        const auto sections = r.BuildSections();
        // An empty label list marks the case at the limit: just the number of sections is
        // compared, and its fills string is not used.
        if (c.labels.isEmpty()) {
            EXPECT_EQ(sections.size(), MaxScaleRulerSections) << c.what;
            continue;
        }
        EXPECT_EQ(fills(sections), c.fills) << c.what;
        EXPECT_EQ(labels(), c.labels) << c.what;
        // One polygon per section, hence none at all for an empty row.
        EXPECT_EQ(canvas.CallsNamed(QStringLiteral("Polygon")).size(), sections.size()) << c.what;
        EXPECT_EQ(r.FScaleDistance, c.distance) << "the stored value stays";
    }
    TScaleRuler &quiet = *ruler(10, 2, false);
    quiet.FDrawLabels = false;
    draw(quiet);
    EXPECT_TRUE(labels().isEmpty());
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("Polygon")).size(), 5);
}

TEST_F(ScaleRulerTest, TwoRowsStartWhiteBelow)
{
    TScaleRuler &r = *ruler(6, 2, true);
    const auto sections = r.BuildSections();
    // 6 m in steps of 2 m makes three sections per row, so index 3 opens the lower row. The
    // assertion stops the test before a shorter list is indexed.
    ASSERT_EQ(sections.size(), 6);
    EXPECT_EQ(sections[3].Corners[0].Y, 1.25f) << "the lower row starts at the middle";
    EXPECT_TRUE(sections[0].Filled);
    EXPECT_FALSE(sections[3].Filled);
}

// Sections drawn by hand: outline in the pen, then the quadrilateral in black or white.
TEST_F(ScaleRulerTest, RulerPixelsInOneAndTwoRows)
{
    for (bool twoRows : { false, true }) {
        TScaleRuler &r = *ruler(8, 2, twoRows, 0.5f, 1);
        // The expected picture holds no text, so the labels must be off.
        r.FDrawLabels = false;
        draw(r);
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        platform::canvas::TCanvas expected(&image);
        auto px = [&](double x, double y) {
            return QPoint(MyPointToPoint(cad.DrawPointFromLogical(MyPoint(float(x), float(y)))));
        };
        const QList<std::pair<double, double>> rows = twoRows
            ? QList<std::pair<double, double>> { { 1.0, 1.25 }, { 1.25, 1.5 } }
            : QList<std::pair<double, double>> { { 1.0, 1.5 } };
        for (qsizetype row = 0; row < rows.size(); ++row) {
            for (int k = 0; k < 4; ++k) {
                // The sections start at 0.5, 2.5, 4.5 and 6.5 m; the last ends at 8.5 m, the end
                // of the 8 m band.
                const double x0 = 0.5 + 2 * k, x1 = x0 + 2;
                const QList<QPoint> q { px(x0, rows[row].first), px(x1, rows[row].first),
                    px(x1, rows[row].second), px(x0, rows[row].second) };
                expected.MoveTo(q[0].x(), q[0].y());
                for (int i = 1; i < 4; ++i)
                    expected.LineTo(q[i].x(), q[i].y());
                expected.LineTo(q[0].x(), q[0].y());
                // Row 0 starts black (0 + 0 is even), row 1 white (0 + 1 is odd).
                expected.Brush().Color = (k + row) % 2 == 0 ? 0x000000 : 0xFFFFFF;
                expected.Polygon(q);
            }
        }
        // The canvas paints into image through a pointer, so painting has to end before image is
        // compared.
        expected.FinishPainting();
        EXPECT_EQ(canvas.Picture(), image) << "two rows " << twoRows;
    }
    TScaleRuler &shown = *ruler(8, 2, true, 0.5f, 1);
    draw(shown);
    TScaleRuler &single = *ruler(8, 2, false, 0.5f, 3.5f);
    // Drawn without draw(), which would wipe the ruler above; both are to appear in the
    // screenshot.
    single.Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("scale-rulers.png"));
}

TEST_F(ScaleRulerTest, RegionAndHitTests)
{
    TScaleRuler &r = *ruler(8, 2, true);
    TBaseShape *hit = nullptr;
    // The band spans y = 1 to 1.5, so this point lies inside, well off the edges, while y = 2.5 is
    // a metre below it.
    EXPECT_TRUE(r.IsClicked(MyPoint(3, 1.2f), &canvas, hit, 3));
    EXPECT_EQ(hit, &r);
    EXPECT_FALSE(r.IsClicked(MyPoint(3, 2.5f), &canvas, hit, 3));
    r.FSolidFuellung = false;
    EXPECT_FALSE(r.IsClicked(MyPoint(3, 1.2f), &canvas, hit, 3)) << "inside, outline only";
    EXPECT_TRUE(r.IsClicked(MyPoint(3, 1), &canvas, hit, 3));

    // Not a band: the outline stands for it.
    auto *odd = dynamic_cast<TScaleRuler *>(cad.NewShape(soScaleRuler));
    odd->AddPoint(MyPoint(1, 5));
    odd->AddPoint(MyPoint(4, 5));
    odd->AddPoint(MyPoint(4, 6));
    cad.AddShape(odd);
    clear();
    odd->Draw(canvas, false, false, false, false, false, false);
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("Polygon")).isEmpty());
    // The triangle's outline is about 7 m long, some 270 pixels at this scale, far above the
    // threshold.
    EXPECT_GT(inkedCount(QRect(0, 0, 400, 300)), 50);
    // At x = 3.5 the slanting side is at y = 5.83, so the click is inside the triangle and not
    // near an edge.
    EXPECT_TRUE(odd->IsClicked(MyPoint(3.5f, 5.3f), &canvas, hit, 3));
}

} // namespace
