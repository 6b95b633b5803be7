/*
 * Paints the tree's icons with QPainter and keeps them in a cache. StruktureIcon looks the index
 * up and calls draw on a miss; draw picks colours and shape by index and uses drawFolder and
 * drawSheet for the shapes that several icons share. The pixmaps and the unlocked cache tie it to
 * the GUI thread.
 */
#include "checklists/ui/StruktureIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace checklists {

namespace {

constexpr int IconSize = 16;

// The .5 coordinates put the one pixel wide pen on whole pixels, which keeps straight edges sharp
// under antialiasing.
void drawFolder(QPainter &p, const QColor &color, bool open)
{
    p.setPen(color.darker(150));
    p.setBrush(color);
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
    if (open) {
        // The lighter, slanted front is painted over the closed folder, so it has to come last.
        p.setBrush(color.lighter(130));
        QPainterPath lid;
        lid.moveTo(3.5, 7.5);
        lid.lineTo(15.5, 7.5);
        lid.lineTo(13.5, 13.5);
        lid.lineTo(1.5, 13.5);
        lid.closeSubpath();
        p.drawPath(lid);
    }
}

void drawSheet(QPainter &p, const QColor &color, const QColor &mark)
{
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.setBrush(color);
    p.drawRect(QRectF(3.5, 1.5, 10, 13));
    p.setPen(QPen(mark, 1.4));
    // Gives three lines, at y = 5, 8 and 11.
    for (int y = 5; y <= 11; y += 3)
        p.drawLine(QPointF(5.5, y), QPointF(11.5, y));
}

QPixmap draw(int index)
{
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 1:
    case 2:
        drawFolder(p, QColor(0xf2, 0xc8, 0x5b), index == 2);
        break;
    case 9:
    case 10:
        drawFolder(p, QColor(0x9c, 0xc7, 0x6a), index == 10);
        break;
    case 3:
        p.setPen(QColor(0x2b, 0x55, 0x8f));
        p.setBrush(QColor(0x5b, 0x8f, 0xd6));
        p.drawRect(QRectF(1.5, 4.5, 13, 10));
        p.setBrush(QColor(0x2b, 0x55, 0x8f));
        p.drawRect(QRectF(5.5, 1.5, 5, 3));
        break;
    case 4:
        drawSheet(p, QColor(0xdd, 0xe9, 0xff), QColor(0x3a, 0x6e, 0xc0));
        break;
    case 5:
        drawSheet(p, Qt::white, QColor(0x2f, 0x9e, 0x44));
        break;
    case 6:
        drawSheet(p, QColor(0xfb, 0xf3, 0xdb), QColor(0xc0, 0x7a, 0x10));
        break;
    case 7:
        drawSheet(p, QColor(0xee, 0xee, 0xee), QColor(0x80, 0x80, 0x80));
        break;
    default:
        // A null pixmap tells StruktureIcon that the index has no picture.
        return QPixmap();
    }
    return pixmap;
}

} // namespace

QIcon StruktureIcon(int ImageIndex)
{
    static QHash<int, QIcon> icons;
    auto it = icons.find(ImageIndex);
    if (it == icons.end()) {
        const QPixmap pixmap = draw(ImageIndex);
        // Unknown indexes are stored too, as empty icons, so that draw runs once per index.
        it = icons.insert(ImageIndex, pixmap.isNull() ? QIcon() : QIcon(pixmap));
    }
    return it.value();
}

} // namespace checklists
