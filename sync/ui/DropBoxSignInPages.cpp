/*
 * Supplies what the Dropbox sign-in shows: a small HTML page for the browser in German or English,
 * and a logo painted with QPainter instead of loaded from an image. The two functions share no
 * state; each builds its result from its arguments.
 */
#include "sync/ui/DropBoxSignInPages.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

namespace synchronisation {

QByteArray DropBoxSignInPage(TDropBoxSignInPage Page, bool English)
{
    QString text;
    if (Page == TDropBoxSignInPage::Continue)
        text = English ? QStringLiteral("Please continue in the Varnok software.")
                       : QStringLiteral("Bitte fahren Sie in der Varnok Software fort.");
    else if (English)
        text = QStringLiteral("Unknown Request. Please start the Login via the \"Open Dropbox "
                              "Login-Webpage in the default browser\" Button in the Varnok "
                              "software.");
    else
        text = QStringLiteral("Unbekannte Anfrage. Bitte starten Sie den Login über die "
                              "\"Dropbox Login-Webseite im Standard-Browser öffnen\" "
                              "Schaltfläche in der Varnok Software.");
    // Escaping the text before it replaces %1 turns the quotes around the button's name into
    // entities, so a changed wording cannot break the page.
    const QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Dropbox Login</title>\n"
        "<style>\nbody { color: #000000; text-decoration: none; line-height: normal; "
        "font-family: Verdana, sans-serif; font-size: 10pt; margin: 10px; }\n</style>\n"
        "</head>\n<body>\n<p style=\"text-align: center\">%1</p>\n</body>\n</html>\n")
                             .arg(text.toHtmlEscaped());
    // The encoding has to match the charset that the page declares, or the umlauts of the German
    // text would come out wrong.
    return page.toUtf8();
}

// Four rhombi as the lid and the front of an open box, and a small one below: the service's
// mark as this window draws it.
QPixmap DropBoxLogoPicture(bool Black, const QSize &Size, qreal DevicePixelRatio)
{
    QPixmap picture(Size * DevicePixelRatio);
    // The picture is allocated in device pixels but painted in logical ones: at ratio 2 a 40 x 40
    // logo has 80 x 80 pixels, while the coordinates below still end at 40.
    picture.setDevicePixelRatio(DevicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Black ? QColor(0x1e, 0x19, 0x19) : QColor(0x00, 0x61, 0xfe));
    // The drawing fills a box 10 units wide and 9 high, centred in Size. For 60 x 40 the unit is 4
    // and the origin (10, 2).
    const qreal unit = qMin(Size.width(), Size.height()) / 10.0;
    const QPointF origin((Size.width() - 10 * unit) / 2, (Size.height() - 9 * unit) / 2);
    const auto rhombus = [&](qreal cx, qreal cy) {
        QPolygonF shape;
        shape << QPointF(cx, cy - 1.4 * unit) << QPointF(cx + 2.4 * unit, cy)
              << QPointF(cx, cy + 1.4 * unit) << QPointF(cx - 2.4 * unit, cy);
        shape.translate(origin);
        painter.drawPolygon(shape);
    };
    rhombus(2.5 * unit, 1.6 * unit);
    rhombus(7.5 * unit, 1.6 * unit);
    rhombus(2.5 * unit, 4.6 * unit);
    rhombus(7.5 * unit, 4.6 * unit);
    rhombus(5.0 * unit, 7.4 * unit);
    return picture;
}

} // namespace synchronisation
