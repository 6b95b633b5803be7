// Plan texts: the layout per character, the plan scale rule, drawing as calls and ink, the
// hit tests and the update of all texts after a scale change.
#include "ShapeDrawFixture.h"

#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/TextLayoutSupport.h"
#include "plan/shapes/TextObject.h"
#include "platform/rtl/DateTime.h"

#include <QFontMetrics>

#include <cmath>
#include <limits>

using namespace plan;

namespace {

// Serves both as a size and as an origin scale. It is unequal to itself, so a result that should
// stay NaN is tested with std::isnan.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Lays out texts and checks them through their points. A glyph owns five consecutive points, where
// P0 is its start, P1 and P2 are opposite corners of its box and P3 is the top right. One further
// point at the end of the list is the insertion point of the whole text.
struct TextObjectTest : ShapeDrawFixture
{
    // A text laid out by ReBuild at the pixel (px, py), made at the control's scale.
    TTextObject *text(const QString &s, double px = 60, double py = 100, double size = 6)
    {
        auto *t = dynamic_cast<TTextObject *>(cad.NewShape(soText));
        t->FColorIndex = 0;
        t->FText = s;
        t->FSizeinMM = size;
        // With the origin scale equal to the current one, the first ReBuild leaves the size as
        // given. Tests of the scale rule change this field afterwards.
        t->FOriginRatio = cad.Ratio();
        // ReBuild lays the text out from the last point, so the insertion point has to be there
        // before it runs.
        t->AddPoint(at(px, py).X, at(px, py).Y, 0.0);
        cad.AddShape(t);
        t->ReBuild();
        return t;
    }
    // The measuring font of a size in millimetres and its divisor at the control's zoom.
    QFontMetrics measuring(double size, double &g) const
    {
        // Measuring at 10 times the size, or 100 times below 1 mm, keeps digits that a whole pixel
        // height would lose. The divisor g takes the factor out again together with the zoom.
        const double c = size < 1 ? 100 : 10;
        g = c / cad.Zoom();
        QFont f(QStringLiteral("Arial"));
        // For 6 mm: 6 * 72 / 25.4 * 10 is about 170.08 points, times 96 / 72 about 226.77, cut to
        // 226 pixels. Divided by g = 10 at zoom 1 this stands for 22.6 pixels.
        f.setPixelSize(std::abs(int(std::trunc(-(size * 72 / 25.4 * c) * 96 / 72))));
        f.setStyleStrategy(QFont::NoAntialias);
        return QFontMetrics(f);
    }
    // Two glyphs need 5 * 2 + 1 = 11 points, and the second glyph starts at point 5. Drawing and
    // hit checks here index the points by this rule, so operations that move or rebuild a text
    // must keep it.
    static void expectInvariant(const TTextObject &t, const char *when)
    {
        EXPECT_EQ(t.Points.size(), 5 * t.TextInfo.Glyphs.size() + 1) << when;
        for (int i = 0; i < t.TextInfo.Glyphs.size(); ++i)
            EXPECT_EQ(t.TextInfo.Glyphs[i].APtIndex, 5 * i) << when;
    }
};

TEST_F(TextObjectTest, CharactersGetFivePointsSpacesOnlyAdvance)
{
    const TTextObject &t = *text(QStringLiteral("A B"));
    // Three characters give only two glyphs: the space gets no entry and no points, and shows only
    // as the distance between A and B.
    ASSERT_EQ(t.TextInfo.Glyphs.size(), 2);
    EXPECT_EQ(t.Points.size(), 11);
    EXPECT_EQ(t.TextInfo.Glyphs[0].Char, QLatin1Char('A'));
    EXPECT_EQ(t.TextInfo.Glyphs[1].Char, QLatin1Char('B'));
    EXPECT_EQ(t.TextInfo.Glyphs[1].APtIndex, 5);
    double g = 0;
    const QFontMetrics fm = measuring(6, g);
    // B starts one space width after the end of A (P3 of A is its top-right).
    EXPECT_NEAR(
        t.Points[5].X - t.Points[3].X, metres(fm.horizontalAdvance(QLatin1Char(' ')) / g), 1e-5);
    EXPECT_NEAR(
        t.Points[3].X - t.Points[0].X, metres(fm.horizontalAdvance(QLatin1Char('A')) / g), 1e-5);
    // The insertion point is the last point and P0 of the first glyph.
    EXPECT_EQ(t.Points.last().X, at(60, 100).X);
    EXPECT_NEAR(t.Points[0].X, at(60, 100).X, 1e-5);
    EXPECT_NEAR(t.Points[0].Y, at(60, 100).Y, 1e-5);
    // Neither the glyph points nor the insertion point may come out selected or moveable, because
    // all of them belong to the layout.
    for (const TMyPoint &p : t.Points) {
        EXPECT_FALSE(p.Selected);
        EXPECT_FALSE(p.Moveable);
    }
}

TEST_F(TextObjectTest, LinesSplitAtCrLfOnlyAndAlignByOrientation)
{
    double g = 0;
    const QFontMetrics fm = measuring(6, g);
    const double shortW = metres(fm.horizontalAdvance(QStringLiteral("ab")) / g);
    const double longW = metres(fm.horizontalAdvance(QStringLiteral("abcd")) / g);
    struct Case
    {
        int orientation;
        double offset; // of the short first line, in units of the width difference
    };
    // The short line is moved by a share of the width difference: none for 0, all of it for 1,
    // half for 2. The values 7 and -1 are outside that range and must lay out like 0.
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 0.5 }, { 7, 0 }, { -1, 0 } };
    for (const Case &c : cases) {
        TTextObject *t = text(QStringLiteral("ab\r\nabcd"));
        t->FOrientation = c.orientation;
        t->ReBuild();
        ASSERT_EQ(t->TextInfo.Glyphs.size(), 6);
        // The line break itself gives no glyph, so glyph 2 is the first letter of the second line
        // and its P0 is point 10.
        EXPECT_EQ(t->TextInfo.Glyphs[2].ATextLine, 1);
        const float x0 = t->Points.last().X;
        EXPECT_NEAR(t->Points[10].X, x0, 1e-5) << "the longer line starts at the insertion point";
        EXPECT_NEAR(t->Points[0].X, x0 + c.offset * (longW - shortW), 1e-5) << c.orientation;
        EXPECT_GT(t->Points[10].Y, t->Points[0].Y) << "the second line lies below";
    }
    for (const QString &s : { QStringLiteral("ab\ncd"), QStringLiteral("ab\rcd") }) {
        const TTextObject &t = *text(s);
        for (const TTFGlyph &glyph : t.TextInfo.Glyphs)
            EXPECT_EQ(glyph.ATextLine, 0) << "a lone CR or LF does not split";
    }
}

TEST_F(TextObjectTest, AutoFieldsAreReplacedWithTheGivenFormats)
{
    cad.DocumentTitle = QStringLiteral("Halle 3");
    cad.FBasePath = QStringLiteral("/plans/");
    cad.FBaseFile = QStringLiteral("a.zok");
    // A fixed day keeps the test independent of the clock. Its day and month differ, so a swapped
    // order in either format would show.
    const platform::rtl::TDateTime day = platform::rtl::EncodeDate(2026, 3, 9);
    struct Case
    {
        QString text;
        platform::rtl::TFormatSettings format;
        QString expected;
    };
    // Field names are matched without regard to case, and text around them stays as it is. The
    // last case puts two fields side by side with nothing between them, so one replacement must
    // not swallow the next.
    const Case cases[] = {
        { QStringLiteral("<datum>|<DATUM>"), platform::rtl::TFormatSettings::German(),
            QStringLiteral("09.03.2026|09.03.2026") },
        { QStringLiteral("<Datum>"), platform::rtl::TFormatSettings::English(),
            QStringLiteral("03/09/2026") },
        { QStringLiteral("M 1:<Maßstab>"), platform::rtl::TFormatSettings::German(),
            QStringLiteral("M 1:100") },
        { QStringLiteral("<dokument> <PFAD><datei>"), platform::rtl::TFormatSettings::German(),
            QStringLiteral("Halle 3 /plans/a.zok") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplaceTextAutoFields(c.text, cad, day, c.format), c.expected)
            << qPrintable(c.text);
    // A scale that is not whole shows that the number follows the given format too: German writes
    // it with a comma.
    cad.SetRatio(12.5);
    EXPECT_EQ(ReplaceTextAutoFields(
                  QStringLiteral("<Maßstab>"), cad, day, platform::rtl::TFormatSettings::German()),
        QStringLiteral("12,5"));
    // The scale goes back to 100 because the layout below expects exactly three digits.
    cad.SetRatio(100);

    const TTextObject &t = *text(QStringLiteral("<Maßstab>"));
    ASSERT_EQ(t.TextInfo.Glyphs.size(), 3);
    QString digits;
    for (const TTFGlyph &glyph : t.TextInfo.Glyphs)
        digits += glyph.Char;
    EXPECT_EQ(digits, QStringLiteral("100"));
    // Only the glyphs carry the replaced text. The field stays in FText, so a later rebuild can
    // fill in a new value.
    EXPECT_EQ(t.FText, QStringLiteral("<Maßstab>"));
}

TEST_F(TextObjectTest, RebuildAppliesTheScaleRuleOnlyWithAUsableOriginRatio)
{
    struct Case
    {
        bool ignore;
        double origin;
        double size;
        double originAfter;
    };
    // At scale 100 an origin of 50 turns 6 mm into 6 * 50 / 100 = 3 mm, and the origin then
    // becomes 100 so the next rebuild does not shrink it again. With the flag off, or an origin
    // that is zero, negative, NaN or infinite, both values stay untouched.
    const Case cases[] = {
        { true, 50, 3.0, 100 },
        { false, 50, 6.0, 50 },
        { true, 100, 6.0, 100 },
        // A damaged origin scale would shrink or blow up the text for good.
        { true, 0, 6.0, 0 },
        { true, -50, 6.0, -50 },
        { true, nan, 6.0, nan },
        { true, HUGE_VAL, 6.0, HUGE_VAL },
    };
    for (const Case &c : cases) {
        TTextObject *t = text(QStringLiteral("AB"));
        t->FIgnoreRatio = c.ignore;
        t->FOriginRatio = c.origin;
        t->FSizeinMM = 6.0;
        t->ReBuild();
        EXPECT_DOUBLE_EQ(t->FSizeinMM, c.size) << c.origin;
        if (std::isnan(c.originAfter)) {
            EXPECT_TRUE(std::isnan(t->FOriginRatio));
        } else {
            EXPECT_EQ(t->FOriginRatio, c.originAfter) << c.origin;
        }
        expectInvariant(*t, "after the rebuild");
        EXPECT_EQ(t->TextInfo.Glyphs.size(), 2) << c.origin;
    }
    TTextObject *t = text(QStringLiteral("AB"));
    t->FOriginRatio = 50;
    const TArrMyPoint before = t->Points;
    // While this flag is set, ReBuild must do nothing. A rebuild would show twice: three glyphs
    // need 16 points instead of 11, and the origin of 50 could halve the size.
    cad.BlockRebuildFonts = true;
    t->FText = QStringLiteral("ABC");
    t->ReBuild();
    EXPECT_EQ(t->FSizeinMM, 6.0);
    EXPECT_EQ(t->Points.size(), before.size());
    cad.BlockRebuildFonts = false;
}

TEST_F(TextObjectTest, SizesThatAreNotPositiveLayOutOnlyTheInsertionPointAndDrawNothing)
{
    // NaN is in the list because it is neither above nor below zero: a check written as size <= 0
    // would let it through.
    for (double size : { 0.0, -3.0, nan, -HUGE_VAL }) {
        TTextObject *t = text(QStringLiteral("AB"), 60, 100, size);
        EXPECT_EQ(t->Points.size(), 1) << size;
        EXPECT_TRUE(t->TextInfo.Glyphs.isEmpty()) << size;
        EXPECT_EQ(t->Points[0].X, at(60, 100).X);
        clear();
        t->Draw(canvas, false, false, false, false, false, false);
        EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("TextOut")).isEmpty()) << size;
        EXPECT_EQ(inkedCount(QRect(0, 0, 400, 300)), 0) << size;
        TBaseShape *hit = nullptr;
        // The click is exactly on the one remaining point, so a text without glyphs cannot be hit
        // even there.
        EXPECT_FALSE(t->IsClicked(at(60, 100), &canvas, hit, 4)) << size;
    }
}

TEST_F(TextObjectTest, InvariantHoldsAfterScaleRotateAndAssign)
{
    TTextObject *t = text(QStringLiteral("Ab c\r\nxyz"));
    expectInvariant(*t, "layout");
    EXPECT_EQ(t->TextInfo.Glyphs.size(), 6);
    std::unique_ptr<TBaseShape> copy(cad.NewShape(soText));
    // The copy is taken before any change. It serves as the unchanged original for Scale, and its
    // own layout is checked at the end.
    copy->Assign(t);
    t->Scale(t->Points.last(), 2, 3, copy.get(), nullptr);
    expectInvariant(*t, "scale");
    // With factors 2 and 3 the size becomes 6 * 2 = 12 mm; following Y would give 18.
    EXPECT_DOUBLE_EQ(t->FSizeinMM, 12.0) << "the size follows the X factor";
    t->Rotate(t->Points.last(), 30, nullptr, nullptr);
    expectInvariant(*t, "rotate");
    EXPECT_FLOAT_EQ(t->FAngle, 30);
    t->ReBuild();
    expectInvariant(*t, "rebuild");
    // The rebuild makes all glyph points anew from the text, so the rotation survives only because
    // it is kept as an angle and applied again.
    EXPECT_FLOAT_EQ(t->FAngle, 30) << "the rebuild keeps the angle";
    auto &c = dynamic_cast<TTextObject &>(*copy);
    expectInvariant(c, "assign");
    EXPECT_EQ(c.FText, t->FText);
}

TEST_F(TextObjectTest, RoundedSizeGoesHalfAwayFromZero)
{
    const struct
    {
        // Sizes are rounded to hundredths. The negative case moves to -1.01, further from zero, as
        // its positive counterpart would.
        double size, rounded;
    } cases[] = { { 6.004, 6.0 }, { 6.006, 6.01 }, { 2.5, 2.5 }, { -1.006, -1.01 } };
    for (const auto &c : cases) {
        TTextObject t(&cad);
        t.FSizeinMM = c.size;
        EXPECT_DOUBLE_EQ(t.GetRoundedSize(), c.rounded) << c.size;
    }
}

TEST_F(TextObjectTest, DrawingWritesEachCharacterAtItsBoxAndInksIt)
{
    TTextObject *t = text(QStringLiteral("Hg\r\nWM"), 60, 100);
    clear();
    t->Draw(canvas, false, false, false, false, false, false);
    const auto calls = canvas.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(calls.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // Point 5 * i + 1 is P1, the top left of glyph i, and the character is written exactly at
        // that pixel.
        const TPoint p1 = MyPointToPoint(cad.DrawPointFromLogical(t->Points[5 * i + 1]));
        EXPECT_EQ(calls[i].Args, QList<int>({ p1.x(), p1.y() })) << i;
        EXPECT_EQ(calls[i].Text, QString(t->TextInfo.Glyphs[i].Char));
        EXPECT_EQ(calls[i].Escapement, 0);
        // 6 mm at 96 pixels per inch is 6 * 96 / 25.4, about 22.68, cut to 22. The negative sign
        // is the platform's way to give a character height instead of a cell height.
        EXPECT_EQ(calls[i].FontHeight, -22) << "6 mm at zoom 1";
    }
    // Ink only within one pixel of the glyph boxes, and in every box.
    QRegion boxes;
    for (int i = 0; i < 4; ++i) {
        const TPoint a = MyPointToPoint(cad.DrawPointFromLogical(t->Points[5 * i + 1]));
        const TPoint b = MyPointToPoint(cad.DrawPointFromLogical(t->Points[5 * i + 2]));
        // P1 and P2 span the box. One extra pixel around it allows for the edges having been
        // turned into whole pixels.
        const QRect box(QPoint(a.x() - 1, a.y() - 1), QPoint(b.x() + 1, b.y() + 1));
        EXPECT_GT(inkedCount(box), 0) << i;
        boxes += box;
    }
    int outside = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x)
            outside += inked(x, y) && !boxes.contains(QPoint(x, y)) ? 1 : 0;
    }
    EXPECT_EQ(outside, 0) << "inked pixels outside the glyph boxes";

    // Paint mode 1 together with the third flag set makes Draw leave the characters out.
    cad.FPaintMode = 1;
    clear();
    t->Draw(canvas, false, false, true, false, false, false);
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("TextOut")).isEmpty()) << "quick paints";
    cad.FPaintMode = 0;
}

TEST_F(TextObjectTest, RotatedTextTurnsEachCharacterByItsEscapement)
{
    TTextObject *t = text(QStringLiteral("Rotated\r\ntext 2"), 120, 80);
    t->FAngle = 30;
    t->ReBuild();
    clear();
    t->Draw(canvas, false, false, false, false, false, false);
    const auto calls = canvas.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(calls.size(), t->TextInfo.Glyphs.size());
    for (int i = 0; i < calls.size(); ++i) {
        const TPoint p1 = MyPointToPoint(cad.DrawPointFromLogical(t->Points[5 * i + 1]));
        EXPECT_EQ(calls[i].Args, QList<int>({ p1.x(), p1.y() })) << i;
        // Escapement counts tenths of a degree and runs against the sense of FAngle, so 30 degrees
        // become -300. The positions come from the rotated points, one call per character.
        EXPECT_EQ(calls[i].Escapement, -300);
    }
    EXPECT_EQ(canvas.Font().Escapement, 0) << "the previous font is back";
    EXPECT_GT(inkedCount(QRect(0, 0, 400, 300)), 100);
    screenshot(QStringLiteral("text-rotated-multiline.png"));
}

TEST_F(TextObjectTest, HitTestsTheRectangleForSmallTextsAndTheGlyphOutlineForLargeOnes)
{
    TTextObject *large = text(QStringLiteral("I I"), 60, 100);
    TBaseShape *hit = nullptr;
    // The stem of the first I is inked; between the two letters nothing is.
    const TPoint a = MyPointToPoint(cad.DrawPointFromLogical(large->Points[1]));
    const TPoint b = MyPointToPoint(cad.DrawPointFromLogical(large->Points[2]));
    clear();
    large->Draw(canvas, false, false, false, false, false, false);
    QPoint ink(-1, -1);
    // Looks for the first inked pixel in the box of the first I. The break leaves only the inner
    // loop; the condition on ink.x() ends the outer one.
    for (int y = a.y(); y < b.y() && ink.x() < 0; ++y)
        for (int x = a.x(); x < b.x(); ++x)
            if (inked(x, y)) {
                ink = QPoint(x, y);
                break;
            }
    ASSERT_GE(ink.x(), 0);
    EXPECT_TRUE(large->IsClicked(at(ink.x(), ink.y()), &canvas, hit, 4));
    EXPECT_EQ(hit, large);
    const TPoint gap = MyPointToPoint(cad.DrawPointFromLogical(large->Points[3]));
    // The point lies two pixels right of the first letter's box and at half its height, so it is
    // inside the bounds of the whole text but on no letter.
    EXPECT_FALSE(large->IsClicked(at(gap.x() + 2, (a.y() + b.y()) / 2.0), &canvas, hit, 4));
    EXPECT_EQ(hit, nullptr);

    // Small: the bounds rectangle, unless the size is 0.002 mm or less.
    TTextObject *small = text(QStringLiteral("I I"), 60, 200, 3);
    const TPoint s = MyPointToPoint(cad.DrawPointFromLogical(small->Points[3]));
    EXPECT_TRUE(small->IsClicked(at(s.x() + 1, s.y() + 2), &canvas, hit, 4)) << "between glyphs";
    // Only the size changes and no rebuild follows, so the same point over the same rectangle is
    // now refused because of the size alone.
    small->FSizeinMM = 0.002;
    EXPECT_FALSE(small->IsClicked(at(s.x() + 1, s.y() + 2), &canvas, hit, 4));
}

TEST_F(TextObjectTest, PlacedTextsFollowTheirBlockPosition)
{
    const TMyPoint ins = at(200, 150);
    struct Case
    {
        int horz, vert;
    };
    for (const Case c : { Case { 0, 0 }, Case { 2, 1 }, Case { 1, 2 } }) {
        TTextObject t(&cad);
        t.InsertTextAt(&canvas, ins, c.horz, c.vert, QStringLiteral("Arial"), 0, 0.7,
            QStringLiteral("Paste"), 0, true);
        ASSERT_EQ(t.TextInfo.Glyphs.size(), 5);
        expectInvariant(t, "insert");
        EXPECT_EQ(t.FOriginRatio, cad.Ratio());
        EXPECT_GT(t.FSizeinMM, 0);
        TArrMyPoint boxes = t.Points;
        // The last point is the insertion point, not a corner of a glyph, so it is taken out
        // before the bounds of the boxes are measured.
        boxes.removeLast();
        TBaseShape probe(&cad);
        probe.Points = boxes;
        const TMyPoint tl = probe.GetTopLeft(), rb = probe.GetRightBottom();
        // The given position is the left edge for 0, the middle for 1 and the right edge for 2. In
        // all three cases the stored insertion point ends up at the left edge, as checked below.
        const double expectedX = c.horz == 2 ? rb.X : c.horz == 1 ? (tl.X + rb.X) / 2 : tl.X;
        EXPECT_NEAR(expectedX, ins.X, 1e-4) << c.horz;
        if (c.vert == 1) {
            EXPECT_NEAR(rb.Y, ins.Y, 1e-4);
        }
        EXPECT_NEAR(t.Points.last().X, tl.X, 1e-4) << "the insertion point at the left";
    }
    TTextObject none(&cad);
    none.InsertTextAt(
        nullptr, ins, 0, 0, QStringLiteral("NoSuchFont"), 0, 0, QStringLiteral("x"), 0, true);
    // Without a canvas nothing is laid out and not even the insertion point is added, yet the font
    // name is already taken over.
    EXPECT_TRUE(none.Points.isEmpty());
    EXPECT_EQ(none.FFont.Name, QStringLiteral("NoSuchFont"));
}

TEST_F(TextObjectTest, ScaleChangeRebuildsTheTopLevelTexts)
{
    TTextObject *a = text(QStringLiteral("A"));
    TTextObject *b = text(QStringLiteral("BB"), 60, 200);
    a->FOriginRatio = b->FOriginRatio = 100;
    // A shape that is no text lies among the texts, so the update has to pass over it.
    add(shape({ QPoint(0, 0), QPoint(10, 10) }));
    const float widthBefore = b->Points[3].X - b->Points[0].X;
    cad.SetRatio(200);
    cad.UpdateTextAfterRatioChanged();
    // 6 mm made at scale 100 become 6 * 100 / 200 = 3 mm at scale 200.
    EXPECT_DOUBLE_EQ(a->FSizeinMM, 3.0);
    EXPECT_DOUBLE_EQ(b->FSizeinMM, 3.0);
    EXPECT_EQ(b->FOriginRatio, 200);
    expectInvariant(*b, "after the scale change");
    // Half the paper size at twice the scale: the same size in the plan.
    EXPECT_NEAR(b->Points[3].X - b->Points[0].X, widthBefore, widthBefore * 0.05);
}

TEST_F(TextObjectTest, DegenerateTextsStayBoundedAndHittable)
{
    struct Case
    {
        const char *what;
        QString text;
        double x, y; // plan metres of the insertion point
        double size;
        float zoom;
        int glyphs;
    };
    const Case cases[] = {
        { "empty text", QString(), 2, 2, 6, 1, 0 },
        { "at 1e6 m", QStringLiteral("far"), 1e6, 1e6, 6, 1, 3 },
        { "1e-6 mm", QStringLiteral("tiny"), 2, 2, 1e-6, 1, 4 },
        { "1e6 mm", QStringLiteral("huge"), 2, 2, 1e6, 1, 4 },
        { "zoom 400000", QStringLiteral("close"), 2, 2, 6, 400000, 5 },
    };
    for (const Case &c : cases) {
        // The zoom has to be set before the rebuild, because the measuring divisor depends on it.
        cad.SetZoom(c.zoom);
        auto *t = dynamic_cast<TTextObject *>(cad.NewShape(soText));
        t->FText = c.text;
        t->FSizeinMM = c.size;
        t->FOriginRatio = cad.Ratio();
        t->AddPoint(c.x, c.y, 0.0);
        cad.AddShape(t);
        t->ReBuild();
        EXPECT_EQ(t->TextInfo.Glyphs.size(), c.glyphs) << c.what;
        expectInvariant(*t, c.what);
        const TMyPoint tl = t->GetTopLeft(), rb = t->GetRightBottom();
        EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(tl.Y) && std::isfinite(rb.X)
            && std::isfinite(rb.Y))
            << c.what;
        // The limits are compared as float because the points hold floats; a double could differ
        // from the stored value by rounding alone.
        EXPECT_LE(tl.X, float(c.x)) << c.what;
        EXPECT_GE(rb.X, float(c.x)) << c.what;
        clear();
        t->Draw(canvas, false, false, false, false, false, false);
        TBaseShape *hit = nullptr;
        EXPECT_FALSE(t->IsClicked(MyPoint(float(c.x) - 1e3f, float(c.y)), &canvas, hit, 4))
            << c.what;
        if (c.glyphs > 0) {
            // Inside the first glyph's box.
            const TMyPoint p1 = t->Points[1], p2 = t->Points[2];
            const TMyPoint mid = MyPoint((p1.X + p2.X) / 2, (p1.Y + p2.Y) / 2);
            // For most sizes the result is left open and the call only has to return. The huge
            // text must be hit although it is not drawn, since its box still covers the point.
            t->IsClicked(mid, &canvas, hit, 4);
            if (c.size >= 1e6) {
                EXPECT_EQ(hit, t) << c.what << ": too large to draw, hit by its box";
            }
        }
        cad.SetZoom(1);
    }
}

TEST_F(TextObjectTest, SecondLayoutPreparedExportAndPlacementPreview)
{
    TTextObject *t = text(QStringLiteral("AB\r\nC"), 80, 120);
    // Position and first line are noted before the second layout, which has to start again at the
    // same place.
    const float left = t->GetTopLeft().X;
    const float firstY = t->Points.first().Y;
    t->ReBuild2();
    expectInvariant(*t, "second layout");
    EXPECT_NEAR(t->Points.first().X, left, 1e-5) << "laid out at the left of the bounds";
    EXPECT_NEAR(t->Points.first().Y, firstY, 1e-5);

    t->PrepareExport();
    EXPECT_GT(t->m_currTextMetric.tmHeight, 0);
    // PrepareExport leaves its font selected in the control's own canvas, which is why that canvas
    // is read here and not the test's.
    EXPECT_EQ(cad.GetCanvas().Font().Height(), -22) << "the drawing height of 6 mm";

    clear();
    t->DrawWhileCreating(canvas, 0);
    const auto calls = canvas.CallsNamed(QStringLiteral("TextOut"));
    // Three letters give three calls; the line break between B and C gives none.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.first().Brush.Color, 0xFF0000u);
}

} // namespace
