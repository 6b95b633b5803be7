/*
 * Checks how shapes are hatched: line families with dashes and dots, coloured stripes, clipping,
 * and the reading and writing of pattern files. Patterns are given in pixels, converted to metres
 * for the shape, drawn, and then read back as the inked pixels of a row or column. Because lines
 * start from the centre of a shape's bounds, the expected positions are counted from there. The
 * clip matters as much as the ink: it must be gone after drawing, or be the container's again.
 * Degenerate patterns and shapes must come to an end without stopping what follows them.
 */
#include "ShapeDrawFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace plan;

namespace {

constexpr TColor red = 0x0000FF;
constexpr TColor green = 0x00FF00;
constexpr TColor blue = 0xFF0000;

// Adds rectangles, line families and pixel scans to the drawing fixture, so that tests can state
// patterns and results in pixels.
struct ShapeHatch : ShapeDrawFixture
{
    // A 200 x 150 pixel rectangle from (100, 100); its bounds' centre is (200, 175).
    std::unique_ptr<TBaseShape> rectangle(int left = 100, int top = 100, int w = 200, int h = 150)
    {
        auto s
            = shape({ { left, top }, { left + w, top }, { left + w, top + h }, { left, top + h } });
        s->FPen.Color = red;
        return s;
    }
    // One family, lengths in pixels of this view.
    void family(
        TBaseShape &s, double angle, double xOffset, double yOffset, const QList<double> &dashes)
    {
        // Positive lengths are dashes and negative ones gaps. A zero is kept as an exact 0.0,
        // because it stands for a dot.
        QList<double> segs;
        for (double d : dashes)
            segs.append(d == 0 ? 0.0 : metres(d));
        // The scale is 1 and the origin (0,0), so the family starts at the centre of the shape's
        // bounds.
        s.AddSchraffur(1, angle, MyPoint(0, 0), metres(xOffset), metres(yOffset), false, segs,
            QStringLiteral("t"), stUserDefined, 0);
    }
    // Lists the inked rows of one column, with both ends of the range included, so gaps and
    // spacing can be compared as a list.
    QList<int> inkedRows(int x, int from, int to) const
    {
        QList<int> rows;
        for (int y = from; y <= to; ++y)
            if (inked(x, y))
                rows << y;
        return rows;
    }
    QList<int> inkedColumns(int y, int from, int to) const
    {
        QList<int> columns;
        for (int x = from; x <= to; ++x)
            if (inked(x, y))
                columns << x;
        return columns;
    }
};

} // namespace

TEST_F(ShapeHatch, LineFamiliesAreAnchoredAtTheCentreAndDashedInPhase)
{
    // Solid lines 20 pixels apart through the centre row 175, cut to the shape.
    auto s = rectangle();
    family(*s, 0, 0, 20, { 30 });
    s->DrawSchraffur(canvas, false, nullptr);
    // Rows are 175 plus or minus multiples of 20. Of these, 95 and 255 fall outside the shape's
    // rows 100 to 249.
    EXPECT_EQ(inkedRows(150, 90, 260), (QList<int> { 115, 135, 155, 175, 195, 215, 235 }));
    // The shape covers columns 100 to 299, so a solid line inks exactly 200 pixels.
    EXPECT_EQ(inkedColumns(175, 90, 310).size(), 200) << "cut at the shape's edges";
    EXPECT_FALSE(canvas.ClipRegion().has_value()) << "the clip is lifted afterwards";

    // Dashes of 30 with gaps of 10, from the centre forwards and backwards.
    clear();
    s->ClearSchraffur();
    family(*s, 0, 0, 20, { 30, -10 });
    s->DrawSchraffur(canvas, false, nullptr);
    // Forwards a dash covers 200 to 229 and a gap 230 to 239. Backwards the gap comes first, and
    // then a dash runs from 190 towards 160; a line leaves out its end pixel, so 190 has ink and
    // 160 has none.
    struct Probe
    {
        int X;
        bool Ink;
    };
    for (const Probe p : { Probe { 200, true }, Probe { 229, true }, Probe { 230, false },
             Probe { 239, false }, Probe { 240, true }, Probe { 199, false }, Probe { 191, false },
             Probe { 190, true }, Probe { 161, true }, Probe { 160, false } })
        EXPECT_EQ(inked(p.X, 175), p.Ink) << p.X;

    // Dots every 10 pixels: single pixels.
    clear();
    s->ClearSchraffur();
    family(*s, 0, 0, 20, { 0, -10 });
    s->DrawSchraffur(canvas, false, nullptr);
    // From the centre at 200 a dot follows every 10 pixels both ways. The row below must stay
    // blank, so a dot is one pixel high.
    EXPECT_EQ(inkedColumns(175, 165, 235), (QList<int> { 170, 180, 190, 200, 210, 220, 230 }));
    EXPECT_FALSE(inked(200, 176));

    // No dashes, or only zeros scaled to nothing: nothing at all.
    for (const QList<double> &dashes : { QList<double> {}, QList<double> { 30 } }) {
        clear();
        s->ClearSchraffur();
        family(*s, 0, 0, 20, dashes);
        // The second case has a proper dash of 30 that the scale reduces to nothing; it must end
        // like the empty list and not loop on zero steps.
        if (!dashes.isEmpty())
            s->Schraffur[0].Scale = 0;
        s->DrawSchraffur(canvas, false, nullptr);
        EXPECT_EQ(inkedCount(QRect(100, 100, 200, 150)), 0);
    }
}

TEST_F(ShapeHatch, TwoShapesShowTheSameBondAroundTheirOwnCentres)
{
    // Both rectangles have the same size, with centres at (100,85) and (290,215). The comparison
    // below uses these as its origins.
    auto a = rectangle(40, 40, 120, 90);
    auto b = rectangle(230, 170, 120, 90);
    for (TBaseShape *s : { a.get(), b.get() }) {
        // The X offset of 15 shifts each line's dashes against its neighbour's, so a wrong phase
        // would show as differing pixels.
        family(*s, 0, 15, 20, { 30, -10 });
        family(*s, 90, 20, 0, { 20, -20 });
        // An origin 5 pixels apart from the first family's.
        s->Schraffur[1].InsP = MyPoint(float(metres(5)), float(metres(5)));
        s->DrawSchraffur(canvas, false, nullptr);
    }
    int differences = 0, ink = 0;
    // Offsets of up to 59 and 44 pixels stay within the 120 by 90 rectangles and keep off their
    // outer edges.
    for (int dy = -44; dy <= 44; ++dy)
        for (int dx = -59; dx <= 59; ++dx) {
            ink += inked(100 + dx, 85 + dy) ? 1 : 0;
            differences += inked(100 + dx, 85 + dy) != inked(290 + dx, 215 + dy) ? 1 : 0;
        }
    // Two empty shapes would also show no differences, so enough ink is required first.
    EXPECT_GT(ink, 500);
    EXPECT_EQ(differences, 0);
    screenshot(QStringLiteral("shape-hatch-bond.png"));
}

TEST_F(ShapeHatch, ColourStripesCycleThroughTheirClasses)
{
    auto s = rectangle();
    s->FBrush.Color = blue;
    s->SetBaseDiagSchraff();
    // Horizontal stripes of 10 pixels, from Top - d = 0 on.
    s->Schraffur[0].Angle = 0;
    // A stripe is a fifth of YOffset: 50 pixels give stripes of 10. With two classes, row 125 is
    // in stripe 12, even and so line colour, and row 115 is in stripe 11, the fill colour.
    s->Schraffur[0].YOffset = metres(50);
    s->DrawSchraffur(canvas, false, nullptr);
    EXPECT_EQ(pixel(150, 125), red) << "line colour";
    EXPECT_FALSE(inked(150, 115)) << "fill colour left out without solid fill";

    clear();
    s->FSolidFuellung = true;
    // For stripes this list holds further colours, not dash lengths: 255 is 0x0000FF, red, and
    // 65280 is 0x00FF00, green.
    s->Schraffur[0].LinienSegs = { 255, 65280 };
    s->DrawSchraffur(canvas, false, nullptr);
    // Classes of 40 rows: line, fill, red, green; row 100 starts the third.
    EXPECT_EQ(pixel(150, 105), 0x0000FF);
    // The row divided by 10, modulo 4, gives the class: row 115 is stripe 11, class 3, green; row
    // 125 is stripe 12, class 0, the line colour; row 135 is class 1, the fill.
    EXPECT_EQ(pixel(150, 115), green);
    EXPECT_EQ(pixel(150, 125), red);
    EXPECT_EQ(pixel(150, 135), blue);
    EXPECT_EQ(pixel(150, 145), 0x0000FF);
    EXPECT_FALSE(inked(150, 255)) << "cut at the shape";

    // Stripes of 0.002 m or less draw nothing.
    clear();
    // A fifth of 0.01 is 0.002 m, exactly the limit, so the limit itself already draws nothing.
    s->Schraffur[0].YOffset = 0.01;
    s->DrawSchraffur(canvas, false, nullptr);
    EXPECT_EQ(inkedCount(QRect(100, 100, 200, 150)), 0);
}

TEST_F(ShapeHatch, ParentRegionPdfModeAndContainerRegion)
{
    auto s = rectangle();
    family(*s, 0, 0, 20, { 30 });
    // Covers x up to 199 only, which cuts the shape at half its width.
    const auto left = platform::canvas::TRegion::CreateRectRgn(0, 0, 200, 300);
    s->DrawSchraffur(canvas, false, &left);
    EXPECT_TRUE(inked(150, 175));
    EXPECT_FALSE(inked(250, 175));

    clear();
    cad.FINPDFPRINTINGMODE = true;
    s->DrawSchraffur(canvas, false, nullptr);
    const QStringList lines = canvas.Lines();
    const qsizetype zero = lines.indexOf("LineTo(0,0)");
    // Makes sure the line was found and has an entry before it, as the next check reads zero - 1.
    ASSERT_GE(zero, 1);
    EXPECT_EQ(lines[zero - 1], "MoveTo(0,0)");
    // If no clip was ever selected, indexOf gives -1 and this check fails too.
    EXPECT_LT(zero, lines.indexOf(QRegularExpression("^SelectClipRgn.*")))
        << "the zero-length line comes before the clip";
    // The plan is shared by the rest of this test, so the mode is switched off again.
    cad.FINPDFPRINTINGMODE = false;

    // A shape inside a container is cut to it as well, and the container's clip stays.
    class TContained : public TBaseShape
    {
    public:
        using TBaseShape::TBaseShape;
        // Opens up a member that only derived classes can reach. Just the pointer is kept, so the
        // region has to exist while the shape draws.
        void SetContainer(const platform::canvas::TRegion *r) { FContainerRegion = r; }
    };
    TContained contained(&cad);
    contained.Points = s->Points;
    contained.Schraffur = s->Schraffur;
    // Ends at row 170, between the hatch rows 155 and 175, so the first shows and the second is
    // cut off.
    const auto top = platform::canvas::TRegion::CreateRectRgn(0, 0, 400, 170);
    contained.SetContainer(&top);
    clear();
    contained.DrawSchraffur(canvas, false, nullptr);
    EXPECT_TRUE(inked(150, 155));
    EXPECT_FALSE(inked(150, 175));
    ASSERT_TRUE(canvas.ClipRegion().has_value());
    // The clip left behind is the whole container, not its overlap with the shape.
    EXPECT_EQ(canvas.ClipRegion()->BoundingBox(), (platform::canvas::TRect { 0, 0, 400, 170 }));
}

// Families that would never end or never finish: both offsets 0 draw their one line once;
// offsets or dashes of 1e-9 (from a file) draw nothing; the families after them still draw.
TEST_F(ShapeHatch, DegenerateFamiliesEndAndTheNextFamilyDraws)
{
    auto s = rectangle();
    family(*s, 0, 0, 0, { 30 });
    // A walk that never ends shows as the test program's time-out.
    s->DrawSchraffur(canvas, false, nullptr);
    // The line through the centre appears once: with no offset every further line would fall on
    // the same place.
    EXPECT_EQ(inkedRows(150, 90, 260), (QList<int> { 175 }));

    // Case 0 has lines almost without spacing, case 1 has dashes almost without length, and case 2
    // has two tiny offsets.
    for (int which = 0; which < 3; ++which) {
        clear();
        s->ClearSchraffur();
        family(*s, 0, 0, 20, { 30 });
        // Only valid until the next family() call, which appends to the same list and may move its
        // elements.
        TSchraffur &f = s->Schraffur[0];
        if (which == 0)
            f.YOffset = 1e-9;
        if (which == 1)
            f.LinienSegs = { 1e-9, -1e-9 };
        if (which == 2)
            f.XOffset = f.YOffset = 1e-9;
        family(*s, 90, 20, 0, { 30 });
        s->DrawSchraffur(canvas, false, nullptr);
        // Column 150 lies between the vertical lines at 140 and 160, so ink found here could only
        // come from the first family.
        EXPECT_TRUE(inkedRows(150, 90, 260).isEmpty()) << which;
        EXPECT_EQ(inkedColumns(130, 90, 310),
            (QList<int> { 100, 120, 140, 160, 180, 200, 220, 240, 260, 280 }))
            << "the vertical family still draws, case " << which;
    }
}

TEST_F(ShapeHatch, PatternFilesAreReadWithAPointWhateverTheRegionalSettings)
{
    const auto regional = platform::rtl::RegionalSettings();
    // With a decimal comma in force, a reader that used the regional format would fail on numbers
    // such as 0.125.
    platform::rtl::SetRegionalSettings(platform::rtl::TFormatSettings::German());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("muster.pat"));
    {
        // The block closes the file before it is loaded, so all the text has been written by then.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The title line, the blank line and the two lines with fewer than five fields are
        // skipped, which leaves three families.
        file.write(
            "*MUSTER, ein Test\r\n45, 0, 0, 0, 0.125\r\n\r\n0, 1,2, 0.5, 0.25, 0.3, -0.1, x\r\n"
            "1,2,3\r\n1,2,3,4\r\n90, 0, 0, 0, 0.2\r\n");
    }
    auto s = rectangle();
    s->LoadSchraffurFromFile(path);
    EXPECT_EQ(platform::rtl::RegionalSettings().DecimalSeparator, QLatin1Char(','))
        << "the program's number format stays";
    ASSERT_EQ(s->Schraffur.size(), 3);
    const TSchraffur &a = s->Schraffur[0];
    // Angles change sign on reading, and so does the origin's Y, which goes from 2 to -2 below. A
    // line without dash fields gets the single length 0.5.
    EXPECT_EQ(a.Angle, -45);
    EXPECT_EQ(a.LinienSegs, (QList<double> { 0.5 }));
    EXPECT_EQ(a.Scale, 1);
    EXPECT_FALSE(a.RotateWithShape);
    EXPECT_EQ(a.Name, QStringLiteral("muster.pat"));
    // The file's offset (0, 0.125) is turned by the file's angle of 45 degrees: X is -0.125 × sin
    // 45 and Y is 0.125 × cos 45, about 0.088 each.
    EXPECT_NEAR(a.XOffset, -0.125 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(a.YOffset, 0.125 / std::sqrt(2.0), 1e-9);
    const TSchraffur &b = s->Schraffur[1];
    EXPECT_EQ(b.InsP.X, 1);
    EXPECT_EQ(b.InsP.Y, -2);
    EXPECT_NEAR(b.XOffset, 0.5, 1e-9);
    EXPECT_NEAR(b.YOffset, 0.25, 1e-9);
    EXPECT_EQ(b.LinienSegs, (QList<double> { 0.3, -0.1, 0.1 })) << "not a number: 0.1";
    const TSchraffur &c = s->Schraffur[2];
    EXPECT_EQ(c.Angle, -90);
    // Turned by 90 degrees, the offset (0, 0.2) becomes (-0.2, 0).
    EXPECT_NEAR(c.XOffset, -0.2, 1e-9);
    EXPECT_NEAR(c.YOffset, 0, 1e-9);

    // A missing file changes nothing; a bad angle raises after the families before it.
    s->LoadSchraffurFromFile(dir.filePath(QStringLiteral("fehlt.pat")));
    EXPECT_EQ(s->Schraffur.size(), 3);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text starts with a UTF-8 byte order mark, which must not spoil the first number. The
        // literal is split because the 0 would otherwise be read as part of the hex escape.
        file.write("\xEF\xBB\xBF"
                   "0, 0, 0, 0, 0.2\nabc, 0, 0, 0, 0.2\n0, 0, 0, 0, 0.3\n");
    }
    EXPECT_THROW(s->LoadSchraffurFromFile(path), platform::rtl::EConvertError);
    // The three earlier families are gone, and the one read before the bad angle stays.
    ASSERT_EQ(s->Schraffur.size(), 1);
    EXPECT_NEAR(s->Schraffur[0].XOffset, 0, 1e-9);
    EXPECT_NEAR(s->Schraffur[0].YOffset, 0.2, 1e-9) << "the first line was read";

    // Written as pattern builder calls, numbers with a point.
    s->SetSchraffurFromLibrary(0);
    s->AddSchraffur(
        2.5, 135, MyPoint(0.5, -1), 0.25, 0.75, true, { 0.5, -0.25, 0 }, "x", stUserDefined, 0);
    const QString out = dir.filePath(QStringLiteral("muster.txt"));
    s->SaveSchraffurToFile(out);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // There are exactly two lines, so loading the library pattern replaced the family read from
    // the file, while AddSchraffur appended to it. The points show that the German settings don't
    // affect writing.
    EXPECT_EQ(written.readAll().toStdString(),
        std::string("   AddToCurLibSchraffur(1,0, MyPoint(0,0), 0, 0.2, true, [0.2], 'name);\r\n"
                    "   AddToCurLibSchraffur(2.5,135, MyPoint(0.5,-1), 0.25, 0.75, true, "
                    "[0.5,-0.25,0], 'name);\r\n"));
    platform::rtl::SetRegionalSettings(regional);
}

// Shapes without extent, with points that are not numbers, and a filled, hatched polygon a
// thousand kilometres out at the largest zoom: bounds stay finite and ordered, drawing and
// hit tests neither raise nor take long.
TEST_F(ShapeHatch, DegenerateShapesDrawAndHitQuickly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char *Name;
        QList<TMyPoint> Points;
        float Zoom;
    };
    // Worked out before the loop changes the zoom, so it is a fixed plan point for every case.
    const TMyPoint p = at(150, 150);
    // Around one million, neighbouring floats are 0.0625 apart, so the square with sides of 1 m
    // still has four distinct corners.
    const QList<Case> cases = {
        { "radius 0", { p, p, p, p }, 1 },
        { "NaN from a file", { p, MyPoint(nan, p.Y), at(250, 200), MyPoint(p.X, nan) }, 1 },
        { "far and deep",
            { MyPoint(1e6f, 1e6f), MyPoint(1e6f + 1, 1e6f), MyPoint(1e6f + 1, 1e6f + 1),
                MyPoint(1e6f, 1e6f + 1) },
            400000 },
        { "around the view at zoom 400000",
            { MyPoint(-1e6f, -1e6f), MyPoint(1e6f, -1e6f), MyPoint(1e6f, 1e6f),
                MyPoint(-1e6f, 1e6f) },
            400000 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        cad.SetZoom(c.Zoom);
        clear();
        // The shape starts empty and gets plan points directly, because the helper's pixel
        // positions can't express NaN or such distances.
        auto s = shape({});
        for (const TMyPoint &q : c.Points)
            s->AddPoint(q);
        // Selection, fill, arrow and hatch are all switched on, so that every drawing path meets
        // the bad points.
        s->Points[0].Selected = true;
        s->FSolidFuellung = true;
        s->FBrush.Color = green;
        s->FArrowType = 1;
        s->SetSchraffurFromLibrary(41); // "Steine"
        s->SetSelected(true);
        // Billions of lines or pixels show as the test program's time-out.
        s->DrawSolidFuellung(canvas, false, true);
        s->Draw(canvas, true, true, false, false, false, true);
        s->DrawSchraffur(canvas, false, nullptr);
        s->DrawWhileCreating(canvas, 0);
        s->CreateExportItems();
        const TMyPoint tl = s->GetTopLeft(), rb = s->GetRightBottom();
        EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(tl.Y) && std::isfinite(rb.X)
            && std::isfinite(rb.Y));
        // Equal values are allowed, as the shape with four identical points has no extent.
        EXPECT_LE(tl.X, rb.X);
        EXPECT_LE(tl.Y, rb.Y);
        TBaseShape *hit = nullptr;
        platform::canvas::TRect area;
        // The results of both hit tests are ignored; they only have to return without raising.
        s->IsClicked(p, &canvas, hit, 8);
        s->CheckMouseIfOverOpMark(p, area);
        EXPECT_FALSE(canvas.InPath());
        EXPECT_FALSE(canvas.ClipRegion().has_value());
        // Wrapping the name compares its text; comparing a plain pointer with a literal would
        // compare addresses.
        if (QByteArray(c.Name) == "around the view at zoom 400000") {
            EXPECT_EQ(pixel(200, 150), green) << "the fill covers the view";
        }
        if (QByteArray(c.Name) == "NaN from a file") {
            EXPECT_FALSE(inked(20, 20)) << "no line to the origin's pixel";
            EXPECT_FALSE(inked(0, 0));
        }
    }
}

TEST_F(ShapeHatch, ScreenshotOfHatchedShapes)
{
    const int patterns[] = { 0, 8, 12, 13, 28, 41 };
    int i = 0;
    for (int index : patterns) {
        // Three columns 130 pixels apart and two rows 140 apart: i = 4 is column 1 of row 1, at
        // (140,150).
        auto s = rectangle(10 + (i % 3) * 130, 10 + (i / 3) * 140, 120, 130);
        s->SetSchraffurFromLibrary(index);
        s->FPen.Color = 0x404040;
        s->Draw(canvas, false, false, false, false, false, false);
        s->DrawSchraffur(canvas, false, nullptr);
        ++i;
    }
    // A coarse check over the whole grid, which ends at (390,280); the look of each pattern is
    // left to the picture.
    EXPECT_GT(inkedCount(QRect(10, 10, 380, 270)), 2000);
    screenshot(QStringLiteral("shape-hatches.png"));
    clear();
    auto diag = rectangle(20, 20, 360, 260);
    diag->FSolidFuellung = true;
    diag->FBrush.Color = 0xA0E0FF;
    diag->SetBaseDiagSchraff();
    // One extra colour makes three classes: line, fill and this one.
    diag->Schraffur[0].LinienSegs = { 0x3050C0 };
    diag->DrawSchraffur(canvas, false, nullptr);
    // The outline is drawn after the stripes, so that they can't cover it.
    diag->Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("shape-hatch-colour-stripes.png"));
}
