/*
 * Paints the built-in marker picture and hands it out as one shared bitmap. The first call of
 * NotePinIcon draws into a QImage and transfers that to a canvas bitmap; later calls return the
 * same pointer.
 */
#include "plan/shapes/NotePinIcon.h"

#include "platform/canvas/Bitmap.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace plan {

namespace {

constexpr int iconSize = 32;

QImage drawIcon()
{
    // The format has no transparency and new pixels are uninitialised, so the fill has to cover
    // the whole square.
    QImage image(iconSize, iconSize, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0xF4, 0xB0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The card's edge and its folded corner.
    p.setPen(QPen(QColor(0xB8, 0x96, 0x10), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset centres the 1 pixel pen on the outermost pixels: the edges run at 0.5
    // and 31.5.
    p.drawRect(QRectF(0.5, 0.5, iconSize - 1, iconSize - 1));
    QPainterPath fold;
    fold.moveTo(iconSize - 9.5, iconSize - 0.5);
    fold.lineTo(iconSize - 0.5, iconSize - 9.5);
    fold.lineTo(iconSize - 9.5, iconSize - 9.5);
    fold.closeSubpath();
    p.setBrush(QColor(0xE6, 0xCF, 0x6A));
    p.drawPath(fold);
    // Three lines of writing.
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
    for (const int y : { 17, 21, 25 })
        p.drawLine(QPointF(6, y), QPointF(y == 25 ? 19 : 26, y));
    // The pin: needle, then the head with its highlight.
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
    p.drawLine(QPointF(16, 9), QPointF(16, 14));
    p.setPen(QPen(QColor(0x8C, 0x0A, 0x0A), 1));
    p.setBrush(QColor(0xD8, 0x20, 0x20));
    p.drawEllipse(QPointF(16, 8), 5.5, 5.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xB0, 0xB0));
    p.drawEllipse(QPointF(14.3, 6.3), 1.6, 1.6);
    // Painting ends before the image is returned, while the painter still exists.
    p.end();
    return image;
}

} // namespace

std::shared_ptr<const platform::canvas::TBitmap> NotePinIcon()
{
    // A static local is initialised once, even when several threads make the first call together.
    static const std::shared_ptr<const platform::canvas::TBitmap> icon = [] {
        auto bitmap = std::make_shared<platform::canvas::TBitmap>(iconSize, iconSize);
        bitmap->Canvas().StretchDrawPicture(
            platform::canvas::Rect(0, 0, iconSize, iconSize), drawIcon());
        bitmap->Canvas().FinishPainting();
        return std::shared_ptr<const platform::canvas::TBitmap>(std::move(bitmap));
    }();
    return icon;
}

} // namespace plan
