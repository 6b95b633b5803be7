/*
 * Draws the small pictures of the comparison tree with painter paths, without image files. A state
 * index chooses a shape in drawState; all but 21 are painted once into a pixmap and scaled to the
 * target, while 21 is drawn afresh at the target's size. Node images are built from the index
 * alone, as a folder or a sheet. The shape functions fit themselves into the rectangle given and
 * leave the painter's pen and brush changed, so a painter that belongs to a caller must be saved
 * around them.
 */
#include "sync/ui/SyncTreeImages.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace synchronisation {

namespace {

const QColor Blue(0x1e, 0x6f, 0xc8);
const QColor Green(0x2e, 0x9b, 0x3a);
const QColor Yellow(0xf2, 0xc2, 0x1b);
const QColor Red(0xd0, 0x31, 0x2d);
const QColor Orange(0xe8, 0x84, 0x1a);
const QColor Grey(0x80, 0x80, 0x80);

void tick(QPainter &p, const QRectF &r)
{
    QPen pen(Green, r.width() / 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // drawPath would otherwise fill the open path with whatever brush was set before.
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.12, r.top() + r.height() * 0.55);
    path.lineTo(r.left() + r.width() * 0.40, r.top() + r.height() * 0.82);
    path.lineTo(r.left() + r.width() * 0.90, r.top() + r.height() * 0.18);
    p.drawPath(path);
}

// From top to bottom: the handle, the lid, and a body that narrows downwards, with three white
// lines on it.
void bin(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(Blue.darker(130), 1));
    p.setBrush(Blue);
    const double w = r.width();
    const double h = r.height();
    p.drawRect(QRectF(r.left() + w * 0.1, r.top() + h * 0.12, w * 0.8, h * 0.12));
    p.drawRect(QRectF(r.left() + w * 0.38, r.top(), w * 0.24, h * 0.12));
    QPainterPath body;
    body.moveTo(r.left() + w * 0.18, r.top() + h * 0.28);
    body.lineTo(r.left() + w * 0.82, r.top() + h * 0.28);
    body.lineTo(r.left() + w * 0.74, r.bottom());
    body.lineTo(r.left() + w * 0.26, r.bottom());
    body.closeSubpath();
    p.drawPath(body);
    p.setPen(QPen(Qt::white, 1));
    for (double x : { 0.38, 0.5, 0.62 })
        p.drawLine(QPointF(r.left() + w * x, r.top() + h * 0.4),
            QPointF(r.left() + w * x, r.bottom() - h * 0.12));
}

void triangle(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(Yellow.darker(150), 1));
    p.setBrush(Yellow);
    p.drawPath(path);
    // The stroke of the exclamation mark grows with the picture but never gets thinner than 1.
    p.setPen(QPen(Qt::black, std::max(1.0, r.width() / 9.0)));
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.35),
        QPointF(r.center().x(), r.top() + r.height() * 0.68));
    p.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.84));
}

// The spout ends in a slant: its right edge reaches the bottom and its left edge stops 12 percent
// above.
void funnel(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    const double w = r.width();
    const double h = r.height();
    path.moveTo(r.left(), r.top() + h * 0.05);
    path.lineTo(r.right(), r.top() + h * 0.05);
    path.lineTo(r.left() + w * 0.6, r.top() + h * 0.5);
    path.lineTo(r.left() + w * 0.6, r.bottom());
    path.lineTo(r.left() + w * 0.4, r.bottom() - h * 0.12);
    path.lineTo(r.left() + w * 0.4, r.top() + h * 0.5);
    path.closeSubpath();
    p.setPen(QPen(Blue.darker(130), 1));
    p.setBrush(Blue);
    p.drawPath(path);
}

void bubble(QPainter &p, const QRectF &r)
{
    // The vector picture: drawn at the size asked for.
    const double w = r.width();
    const double h = r.height();
    QPainterPath path;
    path.addRoundedRect(QRectF(r.left(), r.top(), w, h * 0.78), w * 0.22, h * 0.22);
    QPainterPath tail;
    tail.moveTo(r.left() + w * 0.22, r.top() + h * 0.7);
    tail.lineTo(r.left() + w * 0.18, r.bottom());
    tail.lineTo(r.left() + w * 0.48, r.top() + h * 0.7);
    tail.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    // United into one outline: the tail overlaps the body between 0.7 and 0.78 of the height, and
    // as two subpaths of one path the overlap would stay unfilled under Qt's default odd-even
    // rule.
    p.drawPath(path.united(tail));
    QFont font = p.font();
    font.setBold(true);
    // A height of 15 gives 9 pixels. The minimum matters for tiny targets, as Qt refuses a pixel
    // size of zero.
    font.setPixelSize(std::max(6, int(h * 0.62)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(r.left(), r.top(), w, h * 0.78), Qt::AlignCenter, QStringLiteral("?"));
}

void cross(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, std::max(1.5, r.width() / 8.0)));
    // The cross keeps to the inner 40 percent of the disc: a width of 15 loses 4.5 on each side
    // and leaves 6.
    const QRectF in
        = r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
    p.drawLine(in.topLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomLeft());
}

// The same disc as in cross, with an exclamation mark made of a line and a point in the same pen.
void mark(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, std::max(1.5, r.width() / 8.0)));
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.22),
        QPointF(r.center().x(), r.top() + r.height() * 0.6));
    p.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.78));
}

void hourglass(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    // The outline crosses itself in the middle, so one closed path gives both halves of the glass.
    path.moveTo(r.left() + r.width() * 0.2, r.top());
    path.lineTo(r.right() - r.width() * 0.2, r.top());
    path.lineTo(r.left() + r.width() * 0.2, r.bottom());
    path.lineTo(r.right() - r.width() * 0.2, r.bottom());
    path.closeSubpath();
    p.setPen(QPen(Grey, 1));
    p.setBrush(Grey.lighter(150));
    p.drawPath(path);
}

// The numbers are a contract with the callers: the tree delegate passes 8, 17, 18, 19, 20 and 21
// directly, so a picture must keep its index.
void drawState(QPainter &p, const QRectF &r, int index)
{
    switch (index) {
    case 0:
        hourglass(p, r);
        break;
    // Draws nothing, so this image stays transparent instead of getting the dot of the default
    // case.
    case 1:
        break;
    case 8:
        triangle(p, r);
        break;
    case 12:
        cross(p, r, Red);
        break;
    case 13:
        mark(p, r, Orange);
        break;
    case 17:
        bin(p, r);
        break;
    case 18:
        funnel(p, r);
        break;
    case 19:
        tick(p, r);
        break;
    case 20:
        // In a square of 15 the tick takes 11.25 at the top left and the bin 8.25 by 9 from 6.75,
        // 6. The bin comes second and covers the tick where they meet.
        tick(p, QRectF(r.left(), r.top(), r.width() * 0.75, r.height() * 0.75));
        bin(p,
            QRectF(r.left() + r.width() * 0.45, r.top() + r.height() * 0.4, r.width() * 0.55,
                r.height() * 0.6));
        break;
    case 21:
        bubble(p, r);
        break;
    default:
        // An index without a picture of its own still shows, as a small grey dot.
        p.setPen(Qt::NoPen);
        p.setBrush(Grey);
        p.drawEllipse(
            r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3));
        break;
    }
}

// The 16 x 16 images, drawn once; 21 is drawn at the target's size each time.
const QPixmap &statePixmap(int index)
{
    // Filled on the first call, which must come after the application object exists because
    // QPixmap needs it. C++ runs the initialiser of a local static once.
    static const std::array<QPixmap, TreeStateImageCount> pixmaps = [] {
        std::array<QPixmap, TreeStateImageCount> list;
        for (int i = 0; i < TreeStateImageCount; ++i) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // The half pixel inset keeps outlines one pixel wide inside the pixmap.
            drawState(p, QRectF(0.5, 0.5, 15, 15), i);
            list[i] = pixmap;
        }
        return list;
    }();
    // Not checked here: the index must lie from 0 to TreeStateImageCount - 1, which
    // DrawTreeStateImage ensures.
    return pixmaps[index];
}

} // namespace

void DrawTreeStateImage(QPainter &Painter, const QRect &Target, int Index)
{
    // Callers may pass -1 for no image, and an empty target draws nothing.
    if (Index < 0 || Index >= TreeStateImageCount || Target.isEmpty())
        return;
    if (Index == 21) {
        // drawState changes the pen, the brush and the font of this painter, which is the
        // caller's.
        Painter.save();
        Painter.setRenderHint(QPainter::Antialiasing);
        drawState(Painter, QRectF(Target).adjusted(0.5, 0.5, -0.5, -0.5), Index);
        Painter.restore();
        return;
    }
    Painter.save();
    // The target is often not 16 pixels wide, for example 18 for a status icon in a row 20 high,
    // so the pixmap is scaled smoothly.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawPixmap(Target, statePixmap(Index));
    Painter.restore();
}

// The hue is the index times 47 modulo 360, which keeps it in range: index 3 gives 141 and a
// sheet, index 8 gives 376, so 16, and a folder. Neighbouring indexes therefore differ clearly in
// colour.
void DrawTreeNodeImage(QPainter &Painter, const QRect &Target, int Index)
{
    if (Index < 0 || Target.isEmpty())
        return;
    // A folder for even indexes, a sheet for odd ones, tinted by the index.
    const QColor tint = QColor::fromHsv((Index * 47) % 360, 110, 215);
    // A target of 16 by 16 leaves 13 by 11.
    const QRectF r = QRectF(Target).adjusted(1.5, 2.5, -1.5, -2.5);
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(tint.darker(160), 1));
    Painter.setBrush(tint);
    if (Index % 2 == 0) {
        QPainterPath path;
        // The left part of the top edge lies 2 pixels higher than the right part and forms the
        // folder's tab.
        path.moveTo(r.left(), r.top() + 2);
        path.lineTo(r.left() + r.width() * 0.4, r.top() + 2);
        path.lineTo(r.left() + r.width() * 0.5, r.top() + 4);
        path.lineTo(r.right(), r.top() + 4);
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        Painter.drawPath(path);
    } else {
        // The sheet itself is white; the tint shows only in its outline and lines.
        Painter.setBrush(Qt::white);
        Painter.drawRect(r.adjusted(r.width() * 0.12, -1, -r.width() * 0.12, 1));
        Painter.setPen(QPen(tint.darker(130), 1));
        // For a target of 16 by 16 at 0, 0 the lines lie at 5, 8 and 11; the next, 14, would pass
        // the limit of 12.5.
        for (double y = r.top() + 2.5; y < r.bottom() - 1; y += 3)
            Painter.drawLine(
                QPointF(r.left() + r.width() * 0.25, y), QPointF(r.right() - r.width() * 0.25, y));
    }
    Painter.restore();
}

} // namespace synchronisation
