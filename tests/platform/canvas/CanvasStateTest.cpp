#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>

using namespace platform::canvas;

namespace {

// One drawing call with every pen, brush and font value it could read set beforehand, so
// that it draws the same on a fresh canvas as on one that drew something else before.
struct Step
{
    const char *Name;
    std::function<void(TCanvas &)> Draw;
};

void setPen(TCanvas &c, TColor color, int width, TPenStyle style = TPenStyle::psSolid,
    TPenMode mode = TPenMode::pmCopy)
{
    c.Pen().Color = color;
    c.Pen().Width = width;
    c.Pen().Style = style;
    c.Pen().Mode = mode;
}

void setBrush(TCanvas &c, TColor color, TBrushStyle style)
{
    c.Brush().Color = color;
    c.Brush().Style = style;
}

const QList<QPoint> triangle { QPoint(5, 5), QPoint(50, 10), QPoint(20, 45) };

const QList<Step> &steps()
{
    static const QList<Step> all {
        { "wide polygon, solid brush",
            [](TCanvas &c) {
                setPen(c, clRed, 3);
                setBrush(c, clLime, TBrushStyle::bsSolid);
                c.Polygon(triangle);
            } },
        { "the same polygon in other colours",
            [](TCanvas &c) {
                setPen(c, clBlue, 3);
                setBrush(c, clFuchsia, TBrushStyle::bsSolid);
                c.Polygon(triangle);
            } },
        { "thin polygon, clear brush, not-xor pen",
            [](TCanvas &c) {
                setPen(c, clBlack, 1, TPenStyle::psSolid, TPenMode::pmNotXor);
                setBrush(c, clYellow, TBrushStyle::bsClear);
                c.Polygon({ QPoint(10, 30), QPoint(55, 35), QPoint(30, 58) });
            } },
        { "Bezier with a solid brush set",
            [](TCanvas &c) {
                setPen(c, clBlue, 1);
                setBrush(c, clYellow, TBrushStyle::bsSolid);
                c.PolyBezier({ QPoint(2, 50), QPoint(10, 2), QPoint(40, 2), QPoint(58, 50) });
            } },
        { "arc with a solid brush set",
            [](TCanvas &c) {
                setPen(c, clBlack, 2);
                setBrush(c, clBlue, TBrushStyle::bsSolid);
                c.Arc(8, 8, 52, 52, 52, 30, 8, 30);
            } },
        { "filled rectangle, dashed pen",
            [](TCanvas &c) {
                setPen(c, clGreen, 1, TPenStyle::psDash);
                setBrush(c, clAqua, TBrushStyle::bsSolid);
                c.Rectangle(12, 14, 48, 40);
            } },
        { "rectangle in a pattern brush",
            [](TCanvas &c) {
                setPen(c, clMaroon, 2);
                setBrush(c, clNavy, TBrushStyle::bsDiagCross);
                c.Rectangle(4, 20, 40, 56);
            } },
        { "filled box with a wide pen set",
            [](TCanvas &c) {
                setPen(c, clGreen, 5);
                setBrush(c, clRed, TBrushStyle::bsSolid);
                c.FillRect(Rect(20, 20, 40, 30));
            } },
        { "ellipse, cross brush",
            [](TCanvas &c) {
                setPen(c, TColor(0x800080), 1);
                setBrush(c, TColor(0x008080), TBrushStyle::bsCross);
                c.Ellipse(6, 6, 54, 40);
            } },
        { "filled path with a wide pen set",
            [](TCanvas &c) {
                setPen(c, clRed, 4);
                setBrush(c, TColor(0x808000), TBrushStyle::bsSolid);
                c.BeginPath();
                c.Polygon({ QPoint(30, 2), QPoint(58, 40), QPoint(2, 40) });
                c.EndPath();
                c.FillPath();
            } },
        { "stroked path with a solid brush set",
            [](TCanvas &c) {
                setPen(c, clNavy, 2);
                setBrush(c, clYellow, TBrushStyle::bsSolid);
                c.BeginPath();
                c.Polygon({ QPoint(30, 2), QPoint(58, 40), QPoint(2, 40) });
                c.EndPath();
                c.StrokePath();
            } },
        { "wide polyline with a solid brush set",
            [](TCanvas &c) {
                setPen(c, TColor(0x008080), 4);
                setBrush(c, clRed, TBrushStyle::bsSolid);
                c.Polyline({ QPoint(4, 56), QPoint(30, 20), QPoint(56, 56) });
            } },
        { "region filled with a pen set",
            [](TCanvas &c) {
                setPen(c, clBlack, 3);
                setBrush(c, clGray, TBrushStyle::bsSolid);
                c.FillRgn(TRegion::CreateRectRgn(30, 30, 58, 58));
            } },
        { "turned text on a solid background",
            [](TCanvas &c) {
                setPen(c, clRed, 2);
                setBrush(c, clWhite, TBrushStyle::bsSolid);
                c.Font().SetHeight(-12);
                c.Font().Escapement = 450;
                c.Font().Color = clBlack;
                c.TextOut(10, 50, QStringLiteral("Ab"));
                c.Font().Escapement = 0;
            } },
    };
    return all;
}

QImage blank()
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

// The canvas keeps its painter, pen and brush between calls: no call may draw with what the
// one before left behind. Every pair of calls on one canvas gives the pixels of the second
// call drawn by a fresh canvas over the first one's picture.
TEST(CanvasState, NoCallDrawsWithWhatThePreviousCallLeft)
{
    for (const Step &first : steps()) {
        for (const Step &second : steps()) {
            QImage together = blank();
            {
                TCanvas canvas(&together);
                first.Draw(canvas);
                second.Draw(canvas);
            }
            QImage apart = blank();
            {
                TCanvas canvas(&apart);
                first.Draw(canvas);
            }
            {
                TCanvas canvas(&apart);
                second.Draw(canvas);
            }
            EXPECT_EQ(together, apart) << first.Name << ", then " << second.Name;
        }
    }
}

namespace {

// A clip set after a text lies where it is given: the text's placing of the painter is gone
// before the clip is applied.
TEST(CanvasState, AClipSetAfterATextIsNotMovedByIt)
{
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    canvas.Font().Color = clBlack;
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.TextOut(60, 60, QStringLiteral("x"));
    const TRegion clip = TRegion::CreateRectRgn(20, 20, 40, 40);
    canvas.SelectClipRgn(&clip);
    canvas.Brush().Color = 0x0000FF;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.FillRect(TRect { 0, 0, 120, 120 });
    canvas.SelectClipRgn(nullptr);
    canvas.FinishPainting();
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::red)) << "inside the clip";
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(90, 90), QColor(Qt::white)) << "the clip moved by the text";
}

} // namespace

// The canvas keeps the Qt font it built last: after any change of the font's fields (set one
// by one, to the same or a new value, or through the density), ToQFont gives what building the
// font afresh gives, kept here as the reference, and texts measure with it.
TEST(CanvasState, TheKeptQtFontFollowsEveryChangeOfTheFontOverSeededChanges)
{
    const auto fresh = [](const TFont &AFont) {
        QFont font(AFont.Name);
        font.setPixelSize(std::max(1, std::abs(AFont.Height())));
        font.setBold(AFont.Style & fsBold);
        font.setItalic(AFont.Style & fsItalic);
        font.setUnderline(AFont.Style & fsUnderline);
        font.setStrikeOut(AFont.Style & fsStrikeOut);
        font.setStyleStrategy(QFont::NoAntialias);
        return font;
    };
    const QString names[] = { QStringLiteral("Arial"), QStringLiteral("Courier New"),
        QStringLiteral("Arial "), QString() };
    std::mt19937 random(20261221);
    const auto pick = [&random](int ALow, int AHigh) {
        return std::uniform_int_distribution<int>(ALow, AHigh)(random);
    };
    QImage image = blank();
    TCanvas canvas(&image);
    for (int round = 0; round < 600; ++round) {
        TFont &font = canvas.Font();
        switch (pick(0, 6)) {
        case 0: font.Name = names[pick(0, 3)]; break;
        case 1: font.SetSize(pick(-3, 30)); break;
        case 2: font.SetHeight(pick(-40, 40)); break;
        case 3: canvas.SetPixelsPerInch(pick(0, 1) ? 96 : 144); break;
        case 4: font.Style = TFontStyles(pick(0, 15)); break;
        case 5: font.Style ^= TFontStyles(1 << pick(0, 3)); break;
        default: font.Color = TColor(pick(0, 0xFFFFFF)); break;
        }
        // Now and then a text between, which builds the font too.
        if (pick(0, 3) == 0)
            canvas.TextOut(5, 5, QStringLiteral("12,5 m"));
        const QFont kept = canvas.ToQFont();
        const QFont expected = fresh(canvas.Font());
        ASSERT_EQ(kept, expected) << "round " << round << ": " << kept.toString().toStdString()
                                  << " against " << expected.toString().toStdString();
        ASSERT_EQ(kept.styleStrategy(), expected.styleStrategy()) << "round " << round;
        ASSERT_EQ(canvas.TextWidth(QStringLiteral("Wg|")),
            QFontMetrics(expected).horizontalAdvance(QStringLiteral("Wg|")))
            << "round " << round;
    }
}

// A font file added or removed may change the face a kept font stands for: the next text
// builds its font again.
TEST(CanvasState, TheKeptQtFontIsBuiltAgainAfterTheApplicationsFontsChange)
{
    QImage image = blank();
    TCanvas canvas(&image);
    canvas.Font().Name = QStringLiteral("DejaVu Sans");
    canvas.Font().SetHeight(-21);
    const QFont first = canvas.ToQFont();
    ASSERT_TRUE(canvas.ToQFont().isCopyOf(first));
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_GE(id, 0);
    const QFont afterAdding = canvas.ToQFont();
    EXPECT_FALSE(afterAdding.isCopyOf(first));
    EXPECT_EQ(afterAdding, first);
    EXPECT_TRUE(canvas.ToQFont().isCopyOf(afterAdding));
    QFontDatabase::removeApplicationFont(id);
    EXPECT_FALSE(canvas.ToQFont().isCopyOf(afterAdding));
}
