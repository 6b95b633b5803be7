/*
 * Paints the windows' pictures with QPainter instead of loading image files. The logos share one
 * routine and differ in colour, letter and name; the two phones share another that branches on the
 * maker. Each call draws a new pixmap, which needs a running QGuiApplication.
 */
#include "sync/ui/SyncPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace synchronisation {

namespace {

QPixmap logo(const QColor &colour, const QString &mark, const QString &name)
{
    QPixmap picture(300, 40);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(70, 2, 36, 36), 6, 6);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(70, 2, 36, 36), Qt::AlignCenter, mark);
    painter.setPen(colour.darker(130));
    // The painter holds its own copy of the font, so the new size needs a second setFont.
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(QRectF(114, 0, 186, 40), Qt::AlignVCenter | Qt::AlignLeft, name);
    return picture;
}

// A phone seen from the front: body, screen and the maker's features.
QPixmap phone(bool apple)
{
    QPixmap picture(345, 300);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(112, 10, 120, 240);
    painter.setPen(QPen(QColor(60, 60, 60), 3));
    painter.setBrush(apple ? QColor(230, 230, 235) : QColor(45, 45, 50));
    painter.drawRoundedRect(body, apple ? 18 : 10, apple ? 18 : 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 150, 210));
    // The Apple screen ends 40 above the body's bottom to leave room for the button: the screen
    // stops at y = 210, the button covers 220 to 240 and the body ends at 250.
    painter.drawRect(body.adjusted(8, 26, -8, apple ? -40 : -26));
    painter.setBrush(QColor(60, 60, 60));
    if (apple)
        painter.drawEllipse(QPointF(body.center().x(), body.bottom() - 20), 10, 10);
    else
        painter.drawRoundedRect(QRectF(body.center().x() - 18, body.top() + 10, 36, 5), 2, 2);
    // The cable towards the computer.
    painter.setPen(QPen(QColor(80, 80, 80), 5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable(QPointF(body.center().x(), body.bottom()));
    cable.cubicTo(QPointF(body.center().x(), 290), QPointF(60, 260), QPointF(30, 290));
    // Without this the painter would close the open curve and fill it with the last brush.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cable);
    return picture;
}

} // namespace

QPixmap DefaultLogo()
{
    return logo(QColor(110, 110, 110), QStringLiteral("S"), QStringLiteral("Synchronisation"));
}

QPixmap LogoVK()
{
    return logo(QColor(0, 110, 170), QStringLiteral("V"), QStringLiteral("Varnok"));
}

QPixmap LogoPX()
{
    return logo(QColor(200, 90, 20), QStringLiteral("P"), QStringLiteral("Pellix"));
}

QPixmap ImgDroid()
{
    return phone(false);
}

QPixmap ImgApple()
{
    return phone(true);
}

QPixmap HelpPicture(const QString &caption)
{
    QPixmap picture(420, 150);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QColor(150, 150, 150));
    painter.setBrush(QColor(240, 240, 240));
    // The outline is one pixel wider and higher than its rectangle, so the rectangle shrinks by
    // one to keep the right and bottom edges inside the picture.
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    painter.setBrush(QColor(0, 110, 170));
    painter.drawRect(QRect(0, 0, picture.width() - 1, 20));
    painter.setPen(Qt::white);
    painter.drawText(QRect(6, 0, picture.width() - 12, 20), Qt::AlignVCenter, caption);
    return picture;
}

} // namespace synchronisation
