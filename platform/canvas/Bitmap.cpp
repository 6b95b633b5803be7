/*
 * Resizes a bitmap by assigning a new image to FImage, the member its canvas keeps pointing at.
 */
#include "platform/canvas/Bitmap.h"

#include <QPainter>

namespace platform::canvas {

TBitmap::TBitmap()
    : FCanvas(&FImage)
{
}

TBitmap::TBitmap(int width, int height)
    : FCanvas(&FImage)
{
    SetSize(width, height);
}

void TBitmap::SetSize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == Width() && height == Height())
        return;
    // The canvas's painter may still be open on FImage and must end before the image is replaced.
    FCanvas.FinishPainting();
    QImage image;
    // With either side 0 the image stays null, so 5 by 0 reads back as 0 by 0.
    if (width > 0 && height > 0) {
        image = QImage(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        if (!FImage.isNull()) {
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, FImage);
        }
    }
    FImage = image;
}

} // namespace platform::canvas
