/*
 * Draws icons from vector shapes on demand, so each size is painted afresh instead of being scaled
 * from an image. RibbonIcon wraps a glyph in an icon engine; when Qt asks the engine to paint, it
 * maps the drawing box onto the target rectangle and calls draw, which picks the shapes. The shape
 * helpers leave their pen and brush set in the painter, so code that follows one must choose its
 * own colours, and later shapes cover earlier ones.
 */
#include "checklists/ui/RibbonIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace checklists {

namespace {

const QColor Blue(0x2f, 0x6d, 0xb5);
const QColor Green(0x3a, 0x9a, 0x4a);
const QColor Red(0xc8, 0x3c, 0x32);
const QColor Amber(0xe8, 0xb0, 0x3a);
const QColor Grey(0x70, 0x70, 0x70);
const QColor Paper(0xfd, 0xfd, 0xfd);

// Everything is drawn in a 32 x 32 box and scaled to the requested size.
void sheet(QPainter &p, const QColor &lines)
{
    p.setPen(QPen(Grey, 1.2));
    p.setBrush(Paper);
    p.drawRect(QRectF(7.5, 3.5, 18, 25));
    p.setPen(QPen(lines, 2));
    // Four lines, at y = 10, 14, 18 and 22, on a sheet that spans 3.5 to 28.5.
    for (int y = 10; y <= 22; y += 4)
        p.drawLine(QPointF(11, y), QPointF(22, y));
}

void folder(QPainter &p)
{
    p.setPen(QPen(Amber.darker(140), 1.2));
    p.setBrush(Amber);
    p.drawRect(QRectF(3.5, 9.5, 25, 17));
    // The tab ends at y = 9.5, exactly where the body starts, so the two share an edge.
    p.drawRect(QRectF(3.5, 6.5, 10, 3));
}

void plus(QPainter &p, const QPointF &centre)
{
    // The disc reaches 7 units from its centre, which limits where it may go: at (23, 23) it ends
    // at 30 of 32.
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    p.drawEllipse(centre, 7, 7);
    p.setPen(QPen(Qt::white, 2.4));
    p.drawLine(centre - QPointF(4, 0), centre + QPointF(4, 0));
    p.drawLine(centre - QPointF(0, 4), centre + QPointF(0, 4));
}

void pencil(QPainter &p)
{
    QPainterPath path;
    path.moveTo(10, 26);
    path.lineTo(12, 20);
    path.lineTo(25, 7);
    path.lineTo(29, 11);
    path.lineTo(16, 24);
    path.closeSubpath();
    p.setPen(QPen(Grey, 1));
    p.setBrush(Amber);
    p.drawPath(path);
}

void arrow(QPainter &p, bool up)
{
    QPainterPath path;
    // Y grows downwards, so up puts the tip at 5 and the shaft's end at 27, and down swaps them.
    // The head's base stays at 16, the middle, which lets one outline serve both directions.
    const double tip = up ? 5 : 27;
    const double base = up ? 16 : 16;
    path.moveTo(16, tip);
    path.lineTo(27, base);
    path.lineTo(20, base);
    path.lineTo(20, up ? 27 : 5);
    path.lineTo(12, up ? 27 : 5);
    path.lineTo(12, base);
    path.lineTo(5, base);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    p.drawPath(path);
}

void circleLetter(QPainter &p, const QColor &color, const QString &letter)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(4, 4, 24, 24));
    QFont font;
    // A pixel size is measured in the painter's units, so the letter scales with its circle; a
    // point size would also depend on the device's resolution.
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, letter);
}

// Paints back to front and leaves pen, brush and font changed, so the caller has to save and
// restore the painter. A value without a case draws nothing.
void draw(QPainter &p, RibbonGlyph glyph)
{
    switch (glyph) {
    case RibbonGlyph::DesignMode:
        sheet(p, Blue);
        pencil(p);
        break;
    case RibbonGlyph::ProjectMode:
        folder(p);
        p.setPen(QPen(Blue.darker(130), 1));
        p.setBrush(Blue);
        p.drawRect(QRectF(9.5, 14.5, 13, 9));
        break;
    case RibbonGlyph::New:
        sheet(p, Grey);
        plus(p, QPointF(23, 23));
        break;
    case RibbonGlyph::Edit:
        sheet(p, Grey);
        pencil(p);
        break;
    case RibbonGlyph::Folder:
        folder(p);
        break;
    case RibbonGlyph::List:
        sheet(p, Blue);
        break;
    case RibbonGlyph::Open:
        folder(p);
        p.setPen(QPen(Green, 3));
        p.drawLine(QPointF(12, 18), QPointF(22, 18));
        p.drawLine(QPointF(18, 14), QPointF(22, 18));
        p.drawLine(QPointF(18, 22), QPointF(22, 18));
        break;
    case RibbonGlyph::Delete:
        p.setPen(QPen(Grey, 1.2));
        p.setBrush(QColor(0xe4, 0xe4, 0xe4));
        p.drawRect(QRectF(8.5, 9.5, 15, 19));
        p.drawRect(QRectF(6.5, 5.5, 19, 4));
        p.setPen(QPen(Red, 3));
        p.drawLine(QPointF(12, 14), QPointF(20, 24));
        p.drawLine(QPointF(20, 14), QPointF(12, 24));
        break;
    case RibbonGlyph::Save:
        p.setPen(QPen(Blue.darker(140), 1.2));
        p.setBrush(Blue);
        p.drawRoundedRect(QRectF(4.5, 4.5, 23, 23), 2, 2);
        // Only the brush changes from here on; the dark blue pen still outlines both inner
        // rectangles.
        p.setBrush(Paper);
        p.drawRect(QRectF(9.5, 4.5, 13, 9));
        p.setBrush(QColor(0xd0, 0xd8, 0xe8));
        p.drawRect(QRectF(8.5, 18.5, 15, 9));
        break;
    case RibbonGlyph::Print:
        p.setPen(QPen(Grey, 1.2));
        p.setBrush(Paper);
        p.drawRect(QRectF(9.5, 3.5, 13, 10));
        p.setBrush(QColor(0x9a, 0xa4, 0xb0));
        p.drawRoundedRect(QRectF(3.5, 12.5, 25, 11), 2, 2);
        // Drawn last so that the lower page covers the body from y = 19.5, while the body hides
        // the bottom edge of the upper page.
        p.setBrush(Paper);
        p.drawRect(QRectF(9.5, 19.5, 13, 9));
        break;
    case RibbonGlyph::Insert:
        sheet(p, Blue);
        plus(p, QPointF(23, 23));
        break;
    case RibbonGlyph::Hide:
        p.setPen(QPen(Grey, 2));
        p.setBrush(Paper);
        p.drawEllipse(QRectF(3, 9, 26, 14));
        p.setBrush(Blue);
        p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
        p.setPen(QPen(Red, 2.6));
        p.drawLine(QPointF(5, 27), QPointF(27, 5));
        break;
    case RibbonGlyph::Properties:
        sheet(p, Grey);
        circleLetter(p, Blue, QStringLiteral("i"));
        break;
    case RibbonGlyph::Up:
    case RibbonGlyph::Down:
        arrow(p, glyph == RibbonGlyph::Up);
        break;
    case RibbonGlyph::Options: {
        p.setPen(Qt::NoPen);
        p.setBrush(Grey);
        for (int i = 0; i < 8; ++i) {
            // Each tooth starts from the unrotated box; without save and restore the shifts and
            // turns would add up. The tooth lies 8 to 14 units from the centre, so the disc of
            // radius 10 drawn afterwards covers its inner end. For i = 2 the turn is 90 degrees
            // and the tooth points right.
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawRect(QRectF(-2.5, -14, 5, 6));
            p.restore();
        }
        p.drawEllipse(QPointF(16, 16), 10, 10);
        p.setBrush(Paper);
        p.drawEllipse(QPointF(16, 16), 4, 4);
        break;
    }
    case RibbonGlyph::Backup:
        p.setPen(QPen(Grey, 1.2));
        p.setBrush(QColor(0xc8, 0xcc, 0xd2));
        p.drawRoundedRect(QRectF(3.5, 14.5, 25, 12), 2, 2);
        p.setBrush(Green);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(23, 20.5), 2, 2);
        arrow(p, false);
        break;
    case RibbonGlyph::Sync: {
        p.setPen(QPen(Blue, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arcs run from 30 to 180 and from 210 to 360 degrees, leaving two gaps of 30 degrees.
        p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
        p.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Blue);
        p.drawPolygon(QPolygonF({ QPointF(26, 4), QPointF(28, 14), QPointF(19, 11) }));
        // The first arrowhead turned by half a circle about (16, 16): (26, 4) becomes (6, 28).
        // Each head sits at the start of its arc.
        p.drawPolygon(QPolygonF({ QPointF(6, 28), QPointF(4, 18), QPointF(13, 21) }));
        break;
    }
    case RibbonGlyph::Pictures:
        p.setPen(QPen(Grey, 1.2));
        p.setBrush(QColor(0xcf, 0xe6, 0xff));
        p.drawRect(QRectF(3.5, 6.5, 25, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        p.drawPolygon(QPolygonF({ QPointF(4, 26), QPointF(13, 14), QPointF(20, 22), QPointF(23, 18),
            QPointF(28, 26) }));
        p.setBrush(Amber);
        p.drawEllipse(QPointF(22, 11), 2.5, 2.5);
        break;
    case RibbonGlyph::Support:
        circleLetter(p, Green, QStringLiteral("?"));
        break;
    case RibbonGlyph::Help:
        circleLetter(p, Blue, QStringLiteral("?"));
        break;
    case RibbonGlyph::Info:
        circleLetter(p, Blue, QStringLiteral("i"));
        break;
    case RibbonGlyph::Manual:
        p.setPen(QPen(Blue.darker(140), 1.2));
        p.setBrush(Blue);
        p.drawRect(QRectF(6.5, 3.5, 19, 25));
        p.setPen(QPen(Paper, 2));
        p.drawLine(QPointF(11, 10), QPointF(21, 10));
        p.drawLine(QPointF(11, 14), QPointF(19, 14));
        break;
    }
}

class GlyphEngine : public QIconEngine
{
public:
    explicit GlyphEngine(RibbonGlyph glyph)
        : FGlyph(glyph)
    {
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter belongs to the caller, and everything changed below, including what draw
        // leaves behind, must be undone.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // Moving before scaling keeps the offset in target units. The divisor is a floating-point
        // number because 16 / 32 in integers would be 0; here it gives 0.5. A rectangle that isn't
        // square stretches the glyph.
        painter->scale(rect.width() / 32.0, rect.height() / 32.0);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        draw(*painter, FGlyph);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap result(size);
        // A new pixmap has undefined content, so without this fill the area around the shapes
        // could show garbage.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }
    // The copy gets an engine of its own, which its new owner deletes; the glyph is the only state
    // to carry over.
    QIconEngine *clone() const override { return new GlyphEngine(FGlyph); }

private:
    RibbonGlyph FGlyph;
};

} // namespace

QIcon RibbonIcon(RibbonGlyph Glyph)
{
    // QIcon takes ownership of the engine and deletes it.
    return QIcon(new GlyphEngine(Glyph));
}

} // namespace checklists
