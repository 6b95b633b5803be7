#include "platform/canvas/Bitmap.h"

#include <gtest/gtest.h>

using namespace platform::canvas;

// The canvas keeps one painter open over its drawing calls; every way the pixels leave the
// canvas (a pixel read, a copy, the image handed out, a resize) sees everything drawn so far.
TEST(CanvasPainter, PixelReadsBetweenDrawingCallsSeeEveryCall)
{
    TBitmap bitmap(40, 20);
    TCanvas &c = bitmap.Canvas();
    c.Brush().Color = clRed;
    c.Pen().Style = TPenStyle::psClear;
    for (int i = 0; i < 4; ++i) {
        c.Polygon(
            { QPoint(i * 10, 0), QPoint(i * 10 + 8, 0), QPoint(i * 10 + 8, 8), QPoint(i * 10, 8) });
        // Read straight after each call, through the canvas and through the bitmap.
        EXPECT_EQ(c.Pixel(i * 10 + 4, 4), clRed) << i;
        EXPECT_EQ(bitmap.Image().pixel(i * 10 + 4, 4), qRgb(255, 0, 0)) << i;
        if (i < 3) {
            EXPECT_EQ(c.Pixel(i * 10 + 14, 4), clWhite) << "the next square is not drawn yet";
        }
    }
    // A one-pixel line set straight into the pixels between painter calls.
    c.Pen().Style = TPenStyle::psSolid;
    c.Pen().Color = clBlue;
    c.MoveTo(0, 10);
    c.LineTo(40, 10);
    c.Brush().Color = clLime;
    c.Pen().Style = TPenStyle::psClear;
    c.Polygon({ QPoint(0, 12), QPoint(10, 12), QPoint(10, 16), QPoint(0, 16) });
    EXPECT_EQ(c.Pixel(20, 10), clBlue);
    EXPECT_EQ(c.Pixel(5, 14), clLime);

    // A copy within the canvas reads what the painter drew just before.
    c.Brush().Color = clBlack;
    c.FillRect(Rect(30, 12, 34, 16));
    c.BitBlt(20, 12, 10, 4, c, 30, 12);
    EXPECT_EQ(c.Pixel(21, 13), clBlack);

    // Handed out and resized, the picture holds everything.
    const QImage copy = bitmap.Image().copy();
    EXPECT_EQ(copy.pixel(5, 14), qRgb(0, 255, 0));
    bitmap.SetSize(50, 20);
    EXPECT_EQ(c.Pixel(5, 14), clLime);
    EXPECT_EQ(c.Pixel(45, 5), clWhite);
    c.FillRect(Rect(44, 0, 50, 4)); // drawing goes on after the resize
    EXPECT_EQ(c.Pixel(45, 2), clBlack);

    TBitmap other(10, 10);
    other.Canvas().Draw(-20, -12, bitmap);
    EXPECT_EQ(other.Canvas().Pixel(1, 1), clBlack);
    EXPECT_EQ(other.Canvas().Pixel(1, 3), clBlack);
}

// A not-xor rectangle with a solid brush fills only inside its border, so the border shows
// (the pen and the brush each combine with the picture once).
TEST(CanvasPainter, NotXorRectangleKeepsItsBorder)
{
    TBitmap bitmap(20, 20);
    TCanvas &c = bitmap.Canvas();
    c.Pen().Mode = TPenMode::pmNotXor;
    c.Pen().Color = clBlack;
    c.Brush().Color = clBlack;
    c.Rectangle(2, 2, 12, 12);
    // not-xor of black on white is black: border and inside are each painted once.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inBox = x >= 2 && x < 12 && y >= 2 && y < 12;
            EXPECT_EQ(c.Pixel(x, y), inBox ? clBlack : clWhite) << x << "," << y;
        }
    }
    // Drawn again, the rectangle takes itself away.
    c.Rectangle(2, 2, 12, 12);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(c.Pixel(x, y), clWhite) << x << "," << y;
}
