/*
 * Checks the hatch library that a new plan object comes with, and the small swatches drawn from
 * it. A pattern is a list of line families, each with an angle, a start point, an offset from line
 * to line and a dash list. The tables below fix names, order, family counts and, for some
 * patterns, the exact values, since shapes and hosts refer to patterns by index or name. The
 * drawing tests then read single pixels, whose positions follow from the swatch size and a scale
 * of 50 pixels per unit. The last test writes a sheet of the swatches for inspection by eye.
 */
#include "plan/document/HatchLibrary.h"

#include "plan/document/ZokCad.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/ScreenDensity.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QPainter>

#include <cmath>
#include <memory>

using namespace plan;
using platform::canvas::TBitmap;
using platform::canvas::TRect;

namespace {

// A fixed density keeps the results independent of the screen. The fixture passes its address to
// the plan, so it lives at namespace scope and outlasts each fixture.
const platform::canvas::FixedScreenDensity density96(96);
// Pattern lines are found by exact colour. The value differs from the black and 0x808080 of the
// frame, and a blended, antialiased pixel would not count.
constexpr int swatchPen = 0x626262;

// Constructing the plan already fills FSchraffLibrary, so the tests use it without a load call.
// Each test gets a fresh plan, and changes to the library do not leak into the next one.
struct HatchLibrary : ::testing::Test
{
    TZokCad cad { &density96 };
};

// Names and family counts by library index, as hosts and stored defaults refer to them.
const QList<std::pair<QString, int>> expectedPatterns = { { QStringLiteral("Horizontal"), 1 },
    { QStringLiteral("Horizontal (eng)"), 1 }, { QStringLiteral("Vertikal"), 1 },
    { QStringLiteral("Vertikal (eng)"), 1 }, { QStringLiteral("Diagonal absteigend"), 1 },
    { QStringLiteral("Diagonal absteigend (eng)"), 1 },
    { QStringLiteral("Diagonal aufsteigend"), 1 },
    { QStringLiteral("Diagonal aufsteigend (eng)"), 1 }, { QStringLiteral("Diagonal Gekreuzt"), 2 },
    { QStringLiteral("Diagonal Gekreuzt (eng)"), 2 }, { QStringLiteral("Gekreuzt"), 4 },
    { QStringLiteral("Fließen"), 12 }, { QStringLiteral("2 Steine"), 8 },
    { QStringLiteral("Ziegelwand"), 4 }, { QStringLiteral("Raupenblech"), 14 },
    { QStringLiteral("feiner Beton"), 13 }, { QStringLiteral("grober Beton"), 7 },
    { QStringLiteral("4 Kacheln"), 2 }, { QStringLiteral("Wand Dekoriert"), 24 },
    { QStringLiteral("Diamant"), 2 }, { QStringLiteral("Raupenblech 2"), 2 },
    { QStringLiteral("Raupenblech 3"), 8 }, { QStringLiteral("Fließen 2"), 12 },
    { QStringLiteral("Gitterzaun"), 4 }, { QStringLiteral("Ziegelwand 2"), 6 },
    { QStringLiteral("Griechische Verzierung"), 6 }, { QStringLiteral("Punktraster (eng)"), 1 },
    { QStringLiteral("Punktraster (weit)"), 1 }, { QStringLiteral("Sechseck"), 6 },
    { QStringLiteral("ungeordnetes Dach"), 23 }, { QStringLiteral("Eiche"), 38 },
    { QStringLiteral("Kiefer"), 53 }, { QStringLiteral("Holz"), 3 },
    { QStringLiteral("Birke"), 10 }, { QStringLiteral("Horizontal unterbrochen"), 1 },
    { QStringLiteral("Parkett 1"), 14 }, { QStringLiteral("Parkett 2"), 20 },
    { QStringLiteral("Parkett 3"), 15 }, { QStringLiteral("Holzvertäfelung"), 8 },
    { QStringLiteral("Pflastersteine"), 4 }, { QStringLiteral("Regentropfen"), 5 },
    { QStringLiteral("Steine"), 98 }, { QStringLiteral("Kies"), 89 },
    { QStringLiteral("Kies klein"), 80 }, { QStringLiteral("Wand Dekoriert 2"), 20 },
    { QStringLiteral("Dachziegel"), 24 }, { QStringLiteral("Überlagerte Kreuze"), 4 },
    { QStringLiteral("Dreiecke"), 3 }, { QStringLiteral("Fähnchen"), 3 },
    { QStringLiteral("Kreuze und Winkel"), 2 }, { QStringLiteral("Winkel"), 2 },
    { QStringLiteral("Kreuze"), 2 }, { QStringLiteral("2 Winkel"), 3 },
    { QStringLiteral("Diagonales Liniensegment"), 3 }, { QStringLiteral("Vertikale Ziegel"), 4 },
    { QStringLiteral("Wellen"), 5 }, { QStringLiteral("Kreuze beieinander"), 4 },
    { QStringLiteral("Stahlbeton"), 2 } };

// One row is one family, so a pattern with several families takes several rows with the same
// Index, in family order. Angle is in degrees. In Segs a negative number is a gap and 0 a dot: {
// 0, -0.5 } gives dots half a unit apart.
struct Row
{
    int Index;
    double Angle, X, Y, XOffset, YOffset;
    QList<double> Segs;
};

// The patterns users know by their exact values, family by family in drawing order.
const QList<Row> tabledFamilies = { { 0, 0, 0, 0, 0, 0.2, { 0.2 } },
    { 1, 0, 0, 0, 0, 0.1, { 0.2 } }, { 2, 90, 0, 0, 0.2, 0, { 0.2 } },
    { 3, 90, 0, 0, 0.1, 0, { 0.2 } }, { 4, 45, 0, 0, 0, 0.2, { 0.2 } },
    { 5, 45, 0, 0, 0, 0.1, { 0.2 } }, { 6, 135, 0, 0, 0, 0.2, { 0.2 } },
    { 7, 135, 0, 0, 0, 0.1, { 0.2 } }, { 8, 45, 0, 0, 0, 0.2, { 0.2 } },
    { 8, 135, 0, 0, 0, 0.2, { 0.2 } }, { 9, 45, 0, 0, 0, 0.1, { 0.2 } },
    { 9, 135, 0, 0, 0, 0.1, { 0.2 } }, { 10, 0, 0, 0, 0, 0.2, { 0.2 } },
    { 10, 90, 0, 0, 0.2, 0, { 0.2 } }, { 10, 45, 0, 0, 0, 0.2, { 0.2 } },
    { 10, 135, 0, 0, 0, 0.2, { 0.2 } },
    { 12, 0, 0, 0, 0.5, 0.5, { 0.45, -0.05, 0.2, -0.05, 0.2, -0.05 } },
    { 12, 0, 0, -0.2, 0.5, 0.5, { 0.45, -0.55 } }, { 12, 0, 0, -0.25, 0.5, 0.5, { 0.45, -0.55 } },
    { 12, 0, 0, -0.45, 0.5, 0.5, { 0.45, -0.05, 0.2, -0.05, 0.2, -0.05 } },
    { 12, -90, 0, 0, -0.5, 0.5, { 0.2, -0.05, 0.2, -0.05, 0.45, -0.05 } },
    { 12, -90, 0.45, 0, -0.5, 0.5, { 0.2, -0.05, 0.2, -0.05, 0.45, -0.05 } },
    { 12, -90, 0.7, 0, -0.5, 0.5, { 0.45, -0.55 } },
    { 12, -90, 0.75, 0, -0.5, 0.5, { 0.45, -0.55 } }, { 13, 0, 0, 0, 0.25, 0.2, { 0.47, -0.03 } },
    { 13, 0, 0, -0.17, 0.25, 0.2, { 0.47, -0.03 } }, { 13, -90, 0, 0, -0.25, 0.2, { 0.17, -0.23 } },
    { 13, -90, -0.03, 0, -0.25, 0.2, { 0.17, -0.23 } }, { 17, 0, 0, 0, 0.3, 0.1, { 0.4, -0.1 } },
    { 17, -90, 0, 0.1, -0.1, 0.3, { 0.4, -0.1 } }, { 26, 0, 0, 0, 0, 0.5, { 0, -0.5 } },
    { 27, 0, 0, 0, 0, 0.8, { 0, -1 } }, { 28, 0, 0.25, 0, 0.8660254, 0.5, { 0.5, -1.232051 } },
    { 28, 0, 0.25, -0.8660254, 0.8660254, 0.5, { 0.5, -1.232051 } },
    { 28, -60, 0.75, 0, 0, 1, { 0.5, -1.232051 } },
    { 28, -60, 0, -0.4330127, 0, 1, { 0.5, -1.232051 } },
    { 28, -120, 0.25, 0, -0.8660254, 0.5, { 0.5, -1.232051 } },
    { 28, -120, 1, -0.4330127, -0.8660254, 0.5, { 0.5, -1.232051 } },
    { 34, 0, 0, 0, 0.2, 0.1, { 0.3, -0.06, 0.2, -0.09, 0.27, -0.08 } },
    { 57, 135, 0, 0.2, 0, 0.4, { 0.2 } }, { 57, 135, 0, 0, 0, 0.4, { 0.2, -0.2 } } };

// Equal to seven significant digits, as the values are given.
void expectNear(double actual, double expected, const char *what, int index)
{
    // The tolerance is relative above 1 and absolute below: 135 may be off by 0.000135, while 0.2
    // and 0 may be off by 0.000001. Without the floor of 1, an expected 0 would allow no rounding
    // at all.
    EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::abs(expected)))
        << what << " of pattern " << index;
}

TEST_F(HatchLibrary, HoldsTheFiftyEightPatternsInOrder)
{
    const QList<TArrSchraffur> &library = cad.FSchraffLibrary;
    // Must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(library.size(), expectedPatterns.size());
    int families = 0;
    for (qsizetype i = 0; i < library.size(); ++i) {
        EXPECT_EQ(library[i].size(), expectedPatterns[i].second)
            << expectedPatterns[i].first.toStdString();
        families += static_cast<int>(library[i].size());
        for (const TSchraffur &f : library[i]) {
            EXPECT_EQ(f.Name, expectedPatterns[i].first);
            EXPECT_EQ(f.Scale, 1.0);
            EXPECT_TRUE(f.RotateWithShape);
            EXPECT_FALSE(f.LinienSegs.isEmpty()) << f.Name.toStdString();
            EXPECT_GE(f.Angle, -341.6) << f.Name.toStdString();
            EXPECT_LE(f.Angle, 135.0) << f.Name.toStdString();
            // Adds dashes and gaps without their sign, so { 0, -0.5 } counts as 0.5. A sum of 0
            // would mean that the dash list never advances along the line.
            double period = 0;
            for (double v : f.LinienSegs) {
                EXPECT_TRUE(std::isfinite(v));
                period += std::abs(v);
            }
            EXPECT_GT(period, 0) << f.Name.toStdString() << " draws nothing";
            // Lines that coincide (or nearly) would make the pattern a single line.
            const double r = f.Angle * M_PI / 180;
            // This is the distance between neighbouring lines measured across them. At 90 degrees
            // with XOffset 0.2 it is 0.2 * 1 = 0.2; at 45 degrees with YOffset 0.2 it is about
            // 0.14. An offset purely along the line gives 0.
            EXPECT_GT(std::abs(f.XOffset * std::sin(r) + f.YOffset * std::cos(r)), 0.01)
                << f.Name.toStdString();
        }
    }
    EXPECT_EQ(families, 690);

    // Filling again gives the same patterns, not a second set.
    cad.AddNewLibSchraffur();
    // A copy is needed here, as library is a reference and shows the refilled list after the next
    // call. The comparison takes the first 58 entries only, which leaves out whatever was added
    // behind the defaults.
    const QList<TArrSchraffur> before = library;
    cad.LoadDefaultSchraffLibrary();
    EXPECT_EQ(library.size(), 58);
    EXPECT_EQ(library, before.mid(0, 58));
}

TEST_F(HatchLibrary, KeepsTheKnownPatternsValueForValue)
{
    // Counts the rows seen so far per pattern; a missing key starts at 0. The two rows of pattern
    // 8 are thus compared with its families 0 and 1.
    QMap<int, int> next;
    for (const Row &row : tabledFamilies) {
        const int family = next[row.Index]++;
        const TArrSchraffur &pattern = cad.FSchraffLibrary.at(row.Index);
        // Guards the index access below, so a pattern with too few families fails cleanly.
        ASSERT_LT(family, pattern.size()) << row.Index;
        const TSchraffur &f = pattern[family];
        expectNear(f.Angle, row.Angle, "Angle", row.Index);
        expectNear(f.InsP.X, row.X, "InsP.X", row.Index);
        expectNear(f.InsP.Y, row.Y, "InsP.Y", row.Index);
        expectNear(f.XOffset, row.XOffset, "XOffset", row.Index);
        expectNear(f.YOffset, row.YOffset, "YOffset", row.Index);
        ASSERT_EQ(f.LinienSegs.size(), row.Segs.size()) << row.Index;
        for (qsizetype i = 0; i < row.Segs.size(); ++i)
            expectNear(f.LinienSegs[i], row.Segs[i], "dash", row.Index);
    }
    // Catches the opposite case, a pattern with more families than the table has rows. Pattern 10,
    // with four rows, must have exactly four.
    for (auto it = next.cbegin(); it != next.cend(); ++it)
        EXPECT_EQ(cad.FSchraffLibrary.at(it.key()).size(), it.value()) << it.key();
}

TEST_F(HatchLibrary, ShapesFindTheirPatternByItsExactName)
{
    // The shape is never added to the plan, so the test owns it; it is destroyed before the plan
    // in the fixture.
    std::unique_ptr<TBaseShape> s(cad.NewShape(soBaseObject));
    s->SetSchraffurFromLibrary(10);
    EXPECT_EQ(s->Schraffur.size(), 4);
    EXPECT_EQ(s->GetSchraffurLibIndex(), 10);
    // The choice includes names with ß and umlauts, and "Fließen" (11), which is also the
    // beginning of "Fließen 2" (22), so a comparison by prefix or with damaged characters could
    // give a wrong index.
    for (int index : { 11, 38, 46, 48, 15, 29 }) {
        s->SetSchraffurFromLibrary(index);
        EXPECT_EQ(s->GetSchraffurLibIndex(), index) << s->Schraffur.first().Name.toStdString();
    }
}

// Rows (or columns) of the swatch that carry the pattern's pen.
QList<int> inkedRows(const TBitmap &b, int column)
{
    QList<int> rows;
    // Leaves out two pixels at the top and bottom, where the frame is drawn. In a swatch 60 pixels
    // high with lines every 10, that gives the rows 10, 20, 30, 40 and 50.
    for (int y = 2; y < b.Height() - 2; ++y)
        if (b.Canvas().Pixel(column, y) == swatchPen)
            rows.append(y);
    return rows;
}

// The result is one shorter than the input and empty for fewer than two values. A loop over it
// would then check nothing, hence the size check before its use.
QList<int> differences(const QList<int> &v)
{
    QList<int> d;
    for (qsizetype i = 1; i < v.size(); ++i)
        d.append(v[i] - v[i - 1]);
    return d;
}

TEST_F(HatchLibrary, SwatchesDrawAtFiftyPixelsPerUnitAtMost)
{
    struct Case
    {
        int Index;
        int Spacing; // pixels between the lines
    };
    // The spacings are the line offsets times 50: 0.2 gives 10 pixels, 0.1 gives 5 and 0.5 gives
    // 25.
    for (const Case c : { Case { 0, 10 }, Case { 1, 5 }, Case { 26, 25 } }) {
        TBitmap b(80, 60);
        b.Canvas().Brush().Color = 0xFFFFFF;
        b.Canvas().FillRect(TRect { 0, 0, 80, 60 });
        cad.DrawSchraffurToCanvas(cad.FSchraffLibrary[c.Index], b.Canvas(), TRect { 0, 0, 80, 60 });
        // Frames: grey inside, black outside.
        EXPECT_EQ(b.Canvas().Pixel(0, 0), 0);
        // The right and bottom of the rectangle are exclusive, so the last framed pixel of an 80
        // by 60 area is (79, 59).
        EXPECT_EQ(b.Canvas().Pixel(79, 59), 0);
        EXPECT_EQ(b.Canvas().Pixel(1, 30), 0x808080);
        EXPECT_EQ(b.Canvas().Pixel(78, 30), 0x808080);
        // The centre of the double-size area (80, 60) lies on line 0, so rows sit at 60 - k d.
        int column = 40;
        // Dots sit only in every 25th column, counted back from x = 80: 55, 30 and 5. Column 40
        // would find none.
        if (c.Index == 26)
            column = 80 - 2 * 25; // a dot column of "Punktraster (eng)"
        const QList<int> rows = inkedRows(b, column);
        ASSERT_GE(rows.size(), 2) << c.Index;
        for (int d : differences(rows))
            EXPECT_EQ(d, c.Spacing) << c.Index;
        // Checks the phase as well as the spacing. For pattern 26 the rows are 35 and 10, and 10 %
        // 25 equals 60 % 25.
        EXPECT_EQ(rows.first() % c.Spacing, 60 % c.Spacing) << c.Index;
    }
    // The dots of "Punktraster (eng)" are single pixels 25 pixels apart along each line too.
    TBitmap b(80, 60);
    cad.DrawSchraffurToCanvas(cad.FSchraffLibrary[26], b.Canvas(), TRect { 0, 0, 80, 60 });
    // The dots are at x = 80 - 50 = 30 and 80 - 25 = 55, in the row y = 60 - 25 = 35.
    EXPECT_EQ(b.Canvas().Pixel(30, 35), swatchPen);
    EXPECT_EQ(b.Canvas().Pixel(55, 35), swatchPen);
    EXPECT_NE(b.Canvas().Pixel(31, 35), swatchPen);
    EXPECT_NE(b.Canvas().Pixel(30, 36), swatchPen);
}

// Unlike inkedRows this scans the whole bitmap; the frame has other colours and does not add to
// the count.
int inkedPixels(const TBitmap &b)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += b.Canvas().Pixel(x, y) == swatchPen;
    return n;
}

TEST_F(HatchLibrary, SwatchesOfDegenerateFamiliesEnd)
{
    const TSchraffur horizontal = cad.FSchraffLibrary[0].first();
    TBitmap b(60, 40);
    cad.DrawSchraffurToCanvas({}, b.Canvas(), TRect { 0, 0, 60, 40 });
    EXPECT_EQ(b.Canvas().Pixel(0, 0), 0xFFFFFF) << "an empty pattern paints no frame either";

    // Both offsets zero, or a displacement along the lines: every line lies on the first,
    // which is drawn once (the walk over the lines would never leave the swatch).
    for (auto [xOffset, yOffset] : { std::pair { 0.0, 0.0 }, std::pair { 0.3, 0.0 } }) {
        // An offset of (0.3, 0) on a horizontal line only shifts the dashes along it, so it is as
        // degenerate as no offset at all.
        TSchraffur same = horizontal;
        same.XOffset = xOffset;
        same.YOffset = yOffset;
        TBitmap one(60, 40);
        cad.DrawSchraffurToCanvas({ same }, one.Canvas(), TRect { 0, 0, 60, 40 });
        // The first line passes through the corner (60, 40) of a swatch whose last row is 39, so
        // nothing of it is visible.
        EXPECT_EQ(inkedRows(one, 30), (QList<int> {})) << "line 0 runs through y = 40";
        EXPECT_EQ(inkedPixels(one), 0);
        TBitmap big(60, 100);
        // With the area's centre inside the swatch, the one line shows.
        cad.DrawSchraffurToCanvas({ same }, big.Canvas(), TRect { 0, 0, 60, 30 });
        // A rectangle 30 pixels high puts the line at y = 30, which exists on this taller bitmap.
        // Row 40, where a spacing of 10 would place the next line, must stay white.
        EXPECT_EQ(big.Canvas().Pixel(30, 30), swatchPen);
        EXPECT_EQ(big.Canvas().Pixel(30, 40), 0xFFFFFF);
    }

    // Offsets and dashes of 1e-9 from a file: that family draws nothing, the next one draws.
    TSchraffur tinyOffset = horizontal;
    // At 50 pixels per unit the 40 rows span 0.8 units, so steps of 1e-9 would need about 800
    // million lines. The tiny dashes cause the same trouble along a single line.
    tinyOffset.YOffset = 1e-9;
    TSchraffur tinyDash = horizontal;
    tinyDash.LinienSegs = { 1e-9, -1e-9 };
    TSchraffur vertical = cad.FSchraffLibrary[2].first();
    TBitmap tiny(60, 40);
    // The two degenerate families stand between good ones, so the last family shows whether
    // drawing goes on after them.
    cad.DrawSchraffurToCanvas(
        { horizontal, tinyOffset, tinyDash, vertical }, tiny.Canvas(), TRect { 0, 0, 60, 40 });
    // "Horizontal" sets 50 pixels per unit: horizontal and vertical lines 10 pixels apart.
    EXPECT_EQ(inkedRows(tiny, 35).size(), 3);
    // Row 15 lies between two horizontal lines, so ink at x = 60 - 30 = 30 can only come from the
    // vertical family.
    EXPECT_EQ(tiny.Canvas().Pixel(30, 15), swatchPen) << "the vertical family still draws";
    EXPECT_EQ(tiny.Canvas().Pixel(31, 15), 0xFFFFFF);
}

TEST_F(HatchLibrary, ColouredDiagonalSwatch)
{
    TBitmap b(40, 30);
    cad.DrawCOLDIAGSchraffurToCanvas(b.Canvas(), TRect { 0, 0, 40, 30 });
    EXPECT_EQ(b.Canvas().Pixel(0, 0), 0);
    EXPECT_EQ(b.Canvas().Pixel(1, 1), 0x808080);
    int red = 0;
    // Colours keep red in the low byte, which makes 0x000091 a dark red. The loop skips the frame
    // and covers 36 columns.
    for (int x = 2; x < 38; ++x)
        red += b.Canvas().Pixel(x, 15) == 0x000091;
    // Three full periods of 10 pixels fit into 36 columns wherever the stripes begin, and each
    // holds 4 red pixels, so 12 is the least possible count.
    EXPECT_GE(red, 12) << "4-pixel stripes every 10 pixels";

    TBitmap flat(40, 10);
    flat.Canvas().Brush().Color = 0x00FF00;
    flat.Canvas().FillRect(TRect { 0, 0, 40, 10 });
    // The rectangle is empty but the bitmap is not, so stripes drawn in spite of the height 0
    // would show up in row 3.
    cad.DrawCOLDIAGSchraffurToCanvas(flat.Canvas(), TRect { 0, 0, 40, 0 });
    for (int x = 0; x < 40; ++x)
        EXPECT_NE(flat.Canvas().Pixel(x, 3), 0x000091) << "no stripes at height 0";
}

// All patterns side by side with their names, to be looked at.
TEST_F(HatchLibrary, SwatchSheet)
{
    constexpr int w = 96, h = 64, label = 14, columns = 6;
    // Rounds up for one cell more than the library has: 58 patterns and the coloured swatch are 59
    // cells, and (58 + 6) / 6 gives 10 rows of 6.
    const int rows = static_cast<int>((cad.FSchraffLibrary.size() + columns) / columns);
    QImage sheet(columns * (w + 8), rows * (h + label + 8), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    // Runs one step past the library on purpose; that last pass draws the coloured diagonal
    // swatch. Access to the library by i therefore needs the check against its size in the body.
    for (qsizetype i = 0; i <= cad.FSchraffLibrary.size(); ++i) {
        TBitmap swatch(w, h);
        swatch.Canvas().Brush().Color = 0xFFFFFF;
        swatch.Canvas().FillRect(TRect { 0, 0, w, h });
        QString name = QStringLiteral("farbig diagonal");
        if (i < cad.FSchraffLibrary.size()) {
            cad.DrawSchraffurToCanvas(
                cad.FSchraffLibrary[i], swatch.Canvas(), TRect { 0, 0, w, h });
            name = QStringLiteral("%1 %2").arg(i).arg(cad.FSchraffLibrary[i].first().Name);
        } else {
            cad.DrawCOLDIAGSchraffurToCanvas(swatch.Canvas(), TRect { 0, 0, w, h });
        }
        swatch.Canvas().FinishPainting();
        // A cell is 104 by 86 pixels with a margin of 4. Cell 7 is in column 1 and row 1, so it
        // starts at x = 108, y = 90.
        const int x = static_cast<int>(i % columns) * (w + 8) + 4;
        const int y = static_cast<int>(i / columns) * (h + label + 8) + 4;
        // QPainter takes y as the baseline of the text, so the name ends up inside the 14-pixel
        // strip above the swatch.
        painter.drawText(x, y + label - 4, name);
        painter.drawImage(x, y + label, swatch.Image());
        // The coloured swatch is left out, as its stripes do not use the pen colour that
        // inkedPixels counts.
        if (i < cad.FSchraffLibrary.size()) {
            EXPECT_GT(inkedPixels(swatch), 0) << name.toStdString();
        }
    }
    // Ends painting on the sheet before it is scaled and saved.
    painter.end();
    // Doubled in size for easier viewing. The result of save is checked too, so a target that
    // cannot be written fails the test.
    EXPECT_TRUE(sheet.scaled(sheet.width() * 2, sheet.height() * 2)
                    .save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                              .filePath(QStringLiteral("hatch-swatches.png"))));
}

} // namespace
