/*
 * Picks a short text by the gallery's name and paints it in bold on a transparent pixmap, which
 * becomes the icon.
 */
#include "checklists/ui/EditorGalleryIcons.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace checklists {

QIcon EditorGalleryGlyph(const QString &GalleryName)
{
    QString text;
    QColor ink(0x30, 0x30, 0x30);
    if (GalleryName == QLatin1String("EditTextColor"))
        text = QStringLiteral("A");
    else if (GalleryName == QLatin1String("EditBackColor"))
        text = QStringLiteral("ab");
    else if (GalleryName == QLatin1String("EditBlockColor"))
        text = QStringLiteral("\u00b6");
    else
        return QIcon();
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font(QStringLiteral("DejaVu Sans"));
    // The two letters get 9 pixels so that both fit the 16-pixel width in bold; a single sign can
    // use 12.
    font.setPixelSize(text.size() > 1 ? 9 : 12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    // the glyph keeps to the rows above the colour bar (top 13)
    painter.drawText(QRect(0, 0, 16, 13), Qt::AlignHCenter | Qt::AlignBottom, text);
    if (GalleryName == QLatin1String("EditBackColor")) {
        // a marker's tip over the letters
        painter.setPen(QPen(ink, 1));
        painter.drawLine(9, 1, 14, 1);
        painter.drawLine(14, 1, 14, 4);
    }
    // Painting has to end before the pixmap is copied into the icon, and the painter would
    // otherwise stay active until after the return expression.
    painter.end();
    return QIcon(pixmap);
}

} // namespace checklists
