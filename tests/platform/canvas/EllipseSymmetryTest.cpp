// Ellipses drawn with a wide pen (the plan's snap circle uses width 3) look the same mirrored
// top to bottom and left to right: no pixel sticks out on one side only.
#include "platform/canvas/Bitmap.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

using namespace platform::canvas;

namespace {

constexpr int Margin = 3;

struct Case
{
    int Width, Height, PenWidth;
    bool Filled;
};

// The ellipse of the case in a white picture with Margin pixels around its box.
QImage drawEllipse(const Case &c)
{
    TBitmap bitmap(c.Width + 2 * Margin, c.Height + 2 * Margin);
    TCanvas &canvas = bitmap.Canvas();
    canvas.Pen().Color = clBlack;
    canvas.Pen().Width = c.PenWidth;
    canvas.Brush().Color = clRed;
    canvas.Brush().Style = c.Filled ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
    canvas.Ellipse(Margin, Margin, Margin + c.Width, Margin + c.Height);
    return bitmap.Image().convertToFormat(QImage::Format_RGB32);
}

QString dump(const QImage &image)
{
    QString text;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            text += pixel == qRgb(255, 255, 255)
                ? QLatin1Char('.')
                : (pixel == qRgb(0, 0, 0) ? QLatin1Char('#') : QLatin1Char('o'));
        }
        text += QLatin1Char('\n');
    }
    return text;
}

const Case cases[] = {
    { 6, 6, 3, false },
    { 7, 7, 3, false },
    { 8, 8, 3, false },
    { 9, 9, 3, false },
    { 10, 10, 3, false },
    { 11, 11, 3, false },
    { 12, 12, 3, false },
    { 13, 13, 3, false },
    { 16, 16, 3, false },
    { 17, 17, 3, false },
    { 21, 21, 3, false },
    { 24, 14, 3, false },
    { 15, 26, 3, false },
    { 32, 32, 3, false },
    { 11, 11, 3, true },
    { 16, 12, 3, true },
    { 11, 11, 5, false },
    { 14, 14, 2, false },
};

} // namespace

TEST(EllipseSymmetry, WidePenEllipsesMatchTheirMirrorImages)
{
    for (const Case &c : cases) {
        const QImage image = drawEllipse(c);
        // The box's pixels run from Margin to Margin + size - 1: pixel x mirrors to
        // 2 * Margin + size - 1 - x.
        const int w = image.width(), h = image.height();
        int differences = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb pixel = image.pixel(x, y);
                const int mx = 2 * Margin + c.Width - 1 - x;
                const int my = 2 * Margin + c.Height - 1 - y;
                if (mx >= 0 && mx < w && pixel != image.pixel(mx, y))
                    ++differences;
                if (my >= 0 && my < h && pixel != image.pixel(x, my))
                    ++differences;
            }
        }
        EXPECT_EQ(differences, 0) << c.Width << "x" << c.Height << " pen " << c.PenWidth
                                  << (c.Filled ? " filled" : "") << "\n"
                                  << qPrintable(dump(image));
        // The ring stays within a pen's half width of its box.
        const int reach = c.PenWidth / 2;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool outside = x < Margin - reach || y < Margin - reach
                    || x > Margin + c.Width - 1 + reach || y > Margin + c.Height - 1 + reach;
                if (outside) {
                    EXPECT_EQ(image.pixel(x, y), qRgb(255, 255, 255))
                        << c.Width << "x" << c.Height << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(EllipseSymmetry, SnapCirclesPicture)
{
    // A row of snap circles of growing size, enlarged, for a look at the rings.
    QImage sheet(8 * 40 * 4, 8 * 40, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 0;
    for (int size : { 9, 11, 16, 21, 32 }) {
        const QImage image = drawEllipse({ size, size, 3, false });
        painter.drawImage(x, 0, image.scaled(image.width() * 8, image.height() * 8));
        x += (image.width() + 2) * 8;
    }
    painter.end();
    EXPECT_TRUE(sheet.save(
        QDir(testsupport::artifactsDir(QStringLiteral("canvas"))).filePath("snap-circles.png")));
}
