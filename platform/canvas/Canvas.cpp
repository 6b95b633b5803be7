#include "platform/canvas/Canvas.h"

#include "platform/canvas/Bitmap.h"
#include "platform/canvas/CosmeticPen.h"
#include "platform/canvas/FontGeneration.h"
#include "platform/canvas/PixelCopy.h"
#include "platform/canvas/TextShapes.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform::canvas {

namespace {

// The pixels of a width by height image that the box at (x, y) of size w by h (neither
// negative) reaches: its aligned rectangle (the rows and columns it touches) cut to the image,
// as QRectF(x, y, w, h).toAlignedRect().intersected(image rect) gives it. Cut to the image
// first, the ends convert to whole pixels without the library's rounding calls.
inline QRect alignedOnImage(double x, double y, double w, double h, int width, int height)
{
    const double x0 = std::max(x, 0.0), x1 = std::min(x + w, double(width));
    const double y0 = std::max(y, 0.0), y1 = std::min(y + h, double(height));
    if (!(x0 <= x1 && y0 <= y1))
        return QRect();
    const auto up = [](double v) {
        const int i = int(v);
        return i < v ? i + 1 : i;
    };
    const int left = int(x0), right = up(x1), top = int(y0), bottom = up(y1);
    if (left >= right || top >= bottom)
        return QRect();
    return QRect(left, top, right - left, bottom - top);
}

// The boxes of a filled polygon's strips of AStrip rows: a filled pixel has an edge on its
// row to the left and one to the right, so each strip's fill lies between the leftmost and
// the rightmost point of the edges within the strip. Each box has AReach around it (the
// pen along the edges).
// Only the strips over the rows of AImage are made, and the boxes are cut to it.
QList<QRectF> polygonStrips(const QPoint *APoints, qsizetype ACount, int AStrip, double AReach,
    const QRect &AImage)
{
    QList<QRectF> boxes;
    if (ACount < 2)
        return boxes;
    int top = APoints[0].y(), bottom = top;
    for (qsizetype i = 1; i < ACount; ++i) {
        top = std::min(top, APoints[i].y());
        bottom = std::max(bottom, APoints[i].y());
    }
    const int margin = AStrip + int(std::ceil(AReach)) + 1;
    top = std::max(top, AImage.top() - margin);
    bottom = std::min(bottom, AImage.bottom() + margin);
    if (bottom < top)
        return boxes;
    const qsizetype strips = (qsizetype(bottom) - top) / AStrip + 1;
    std::vector<double> left(std::size_t(strips), std::numeric_limits<double>::infinity());
    std::vector<double> right(std::size_t(strips), -std::numeric_limits<double>::infinity());
    for (qsizetype i = 0; i < ACount; ++i) {
        const QPoint a = APoints[i], b = APoints[(i + 1) % ACount];
        const double ax = a.x(), ay = a.y(), bx = b.x(), by = b.y();
        const double y0 = std::min(ay, by), y1 = std::max(ay, by);
        if (y1 < top || y0 > bottom)
            continue;
        const qsizetype s0 = std::max(qsizetype(0), qsizetype(std::floor((y0 - top) / AStrip)));
        const qsizetype s1 = std::min(strips - 1, qsizetype((y1 - top) / AStrip));
        for (qsizetype k = s0; k <= s1; ++k) {
            // The edge's piece within the strip's rows.
            const double t0 = std::max(y0, double(top + k * AStrip));
            const double t1 = std::min(y1, double(top + (k + 1) * AStrip));
            double x0 = ax, x1 = bx;
            if (by != ay) {
                x0 = ax + (t0 - ay) * (bx - ax) / (by - ay);
                x1 = ax + (t1 - ay) * (bx - ax) / (by - ay);
            }
            left[std::size_t(k)] = std::min({ left[std::size_t(k)], x0, x1 });
            right[std::size_t(k)] = std::max({ right[std::size_t(k)], x0, x1 });
        }
    }
    for (qsizetype k = 0; k < strips; ++k) {
        if (left[std::size_t(k)] > right[std::size_t(k)])
            continue;
        const double y0 = top + k * AStrip, y1 = std::min(double(bottom), y0 + AStrip);
        const double x0 = std::max(left[std::size_t(k)] - AReach, double(AImage.left()));
        const double x1 = std::min(right[std::size_t(k)] + AReach + 1, double(AImage.right() + 1));
        if (x0 < x1)
            boxes.append(QRectF(QPointF(x0, y0 - AReach), QPointF(x1, y1 + AReach + 1)));
    }
    return boxes;
}


// A text's glyphs in one font as shaped for one line, with that line's ascent. Labels are
// written again at every mouse move (lengths, hints, coordinates): shaping them each time
// cost more than drawing their glyphs, so the runs are kept per thread for the texts seen
// last. Null for texts that the plain drawing call must lay out itself (control characters,
// underlined or struck-out fonts).
struct TTextGlyphs
{
    QList<QGlyphRun> Runs;
    qreal LineAscent = 0;
};

const TTextGlyphs *glyphsOfText(const QFont &AFont, const QString &AText)
{
    if (AFont.underline() || AFont.strikeOut() || AText.isEmpty())
        return nullptr;
    for (const QChar c : AText)
        if (c.unicode() < 0x20 || c == QChar(0x7F) || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            return nullptr;
    constexpr qsizetype maxTexts = 1024;
    thread_local QHash<QString, TTextGlyphs> cache;
    const int size = AFont.pixelSize();
    const int style = int(AFont.bold()) | int(AFont.italic()) << 1
        | int(AFont.styleStrategy()) << 4 | int(AFont.hintingPreference()) << 20;
    QString key = AFont.family();
    key.reserve(key.size() + AText.size() + 6);
    key += QChar(0);
    key += QChar(char16_t(size >> 16));
    key += QChar(char16_t(size));
    key += QChar(char16_t(style >> 16));
    key += QChar(char16_t(style));
    key += AText;
    auto it = cache.find(key);
    if (it != cache.end())
        return &*it;
    if (cache.size() >= maxTexts)
        cache.clear();
    QTextLayout layout(AText, AFont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    TTextGlyphs glyphs;
    if (line.isValid()) {
        glyphs.Runs = layout.glyphRuns();
        glyphs.LineAscent = line.ascent();
    }
    return &*cache.insert(key, std::move(glyphs));
}

QPainter::CompositionMode compositionFor(TPenMode mode)
{
    switch (mode) {
    case TPenMode::pmBlack:
        return QPainter::RasterOp_ClearDestination;
    case TPenMode::pmWhite:
        return QPainter::RasterOp_SetDestination;
    case TPenMode::pmNot:
        return QPainter::RasterOp_NotDestination;
    case TPenMode::pmNotCopy:
        return QPainter::RasterOp_NotSource;
    case TPenMode::pmMergePenNot:
        return QPainter::RasterOp_SourceOrNotDestination;
    case TPenMode::pmMaskPenNot:
        return QPainter::RasterOp_SourceAndNotDestination;
    case TPenMode::pmMergeNotPen:
        return QPainter::RasterOp_NotSourceOrDestination;
    case TPenMode::pmMaskNotPen:
        return QPainter::RasterOp_NotSourceAndDestination;
    case TPenMode::pmMerge:
        return QPainter::RasterOp_SourceOrDestination;
    case TPenMode::pmNotMerge:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case TPenMode::pmMask:
        return QPainter::RasterOp_SourceAndDestination;
    case TPenMode::pmNotMask:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case TPenMode::pmXor:
        return QPainter::RasterOp_SourceXorDestination;
    case TPenMode::pmNotXor:
        return QPainter::RasterOp_NotSourceXorDestination;
    case TPenMode::pmCopy:
    case TPenMode::pmNop:
        break;
    }
    return QPainter::CompositionMode_SourceOver;
}

Qt::BrushStyle qtBrushStyle(TBrushStyle style)
{
    switch (style) {
    case TBrushStyle::bsSolid:
        return Qt::SolidPattern;
    case TBrushStyle::bsClear:
        return Qt::NoBrush;
    case TBrushStyle::bsHorizontal:
        return Qt::HorPattern;
    case TBrushStyle::bsVertical:
        return Qt::VerPattern;
    case TBrushStyle::bsFDiagonal:
        return Qt::FDiagPattern;
    case TBrushStyle::bsBDiagonal:
        return Qt::BDiagPattern;
    case TBrushStyle::bsCross:
        return Qt::CrossPattern;
    case TBrushStyle::bsDiagCross:
        return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

// Dash patterns in pixels for the one-pixel pen and in pen widths for wider pens.
QList<qreal> dashPattern(TPenStyle style, bool cosmetic)
{
    if (cosmetic) {
        const TPixelDashes dashes = PixelDashes(style);
        return QList<qreal>(dashes.Lengths, dashes.Lengths + dashes.Count);
    }
    switch (style) {
    case TPenStyle::psDash:
        return { 3, 1 };
    case TPenStyle::psDot:
        return { 1, 1 };
    case TPenStyle::psDashDot:
        return { 3, 1, 1, 1 };
    case TPenStyle::psDashDotDot:
        return { 3, 1, 1, 1, 1, 1 };
    case TPenStyle::psAlternate:
        return { 1, 1 };
    default:
        return {};
    }
}

// Parametric angle (degrees, counterclockwise on the screen) of the box's ellipse point
// that lies on the ray from the centre through (x, y).
double ellipseAngle(const QRectF &box, double x, double y)
{
    const double a = box.width() / 2, b = box.height() / 2;
    const double dx = x - box.center().x(), dy = y - box.center().y();
    if (a <= 0 || b <= 0)
        return 0;
    return std::atan2(-dy / b, dx / a) * 180.0 / M_PI;
}

// The drawn box of a shape: the right and bottom edge outside, and for an inside-frame
// pen shrunk so that the pen stays inside.
QRectF strokeBox(int left, int top, int right, int bottom, const TPen &pen)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    QRectF box(left, top, right - left - 1, bottom - top - 1);
    if (pen.Style == TPenStyle::psInsideFrame && pen.Width > 1) {
        const double inset = (pen.Width - 1) / 2.0;
        box.adjust(inset, inset, -inset, -inset);
    }
    return box;
}

// The ellipse of Box (pixel centres on its edge are on the curve) drawn with a solid pen
// PenWidth wide, row by row within Bounds: a pixel belongs to the ring when its centre lies
// between the ellipses half a pen wider and half a pen narrower (on the outer one counts,
// on the inner one too), to the inside (Brush, when given) when strictly within the narrower
// one. Each decision depends only on the distance from the centre, so the four quarters are
// mirror images; Qt's stroker left a pixel sticking out at the bottom of the snap circle.
void drawWideEllipse(QPainter &painter, const QRectF &Box, int PenWidth, const QColor &Pen,
    const QBrush *Brush, const QRect &Bounds)
{
    const double half = PenWidth / 2.0;
    const double cx = Box.center().x(), cy = Box.center().y();
    // Twice the centre: a whole number, so mirrored pixels are n - x and m - y.
    const int n = int(std::lround(2 * cx)), m = int(std::lround(2 * cy));
    const double outerA = Box.width() / 2 + half, outerB = Box.height() / 2 + half;
    const double innerA = Box.width() / 2 - half, innerB = Box.height() / 2 - half;
    const int top = int(std::ceil(cy - outerB));
    const int first = std::max(top, Bounds.top());
    const int last = std::min(m - top, Bounds.bottom());
    const auto span = [&](int y, int from, int to, const QBrush &fill) {
        from = std::max(from, Bounds.left());
        to = std::min(to, Bounds.right());
        if (from <= to)
            painter.fillRect(QRect(from, y, to - from + 1, 1), fill);
    };
    const QBrush pen(Pen);
    for (int y = first; y <= last; ++y) {
        // The upper half decides, the lower row mirrors it exactly.
        const double dy = std::abs(y - cy);
        const double outer = 1 - (dy * dy) / (outerB * outerB);
        if (outer < 0)
            continue;
        const int x0 = int(std::ceil(cx - outerA * std::sqrt(outer)));
        const double inner = innerA > 0 && innerB > 0 ? 1 - (dy * dy) / (innerB * innerB) : -1.0;
        const int h0 = inner > 0 ? int(std::floor(cx - innerA * std::sqrt(inner))) + 1 : n;
        if (h0 > n - h0) {
            span(y, x0, n - x0, pen);
        } else {
            span(y, x0, h0 - 1, pen);
            span(y, n - h0 + 1, n - x0, pen);
            if (Brush)
                span(y, h0, n - h0, *Brush);
        }
    }
}

QRectF pathBox(int left, int top, int right, int bottom)
{
    return QRectF(QPointF(std::min(left, right), std::min(top, bottom)),
        QPointF(std::max(left, right), std::max(top, bottom)));
}

} // namespace

TCanvas::TCanvas(QImage *target)
    : FImage(target)
    , FPixelsPerInch(ScreenPixelsPerInch())
{
    FFont.SetPixelsPerInch(FPixelsPerInch);
}

TCanvas::~TCanvas()
{
    FinishPainting();
}

void TCanvas::SetPixelsPerInch(int ppi)
{
    if (ppi <= 0)
        return;
    FPixelsPerInch = ppi;
    FFont.SetPixelsPerInch(ppi);
}

void TCanvas::SetImage(QImage *image)
{
    FinishPainting();
    FImage = image;
    FDevice = nullptr;
    FClipPixelsSize = QSize(-1, -1);
}

void TCanvas::SetDevice(QPaintDevice *device)
{
    FinishPainting();
    FImage = nullptr;
    FDevice = device;
    FClipPixelsSize = QSize(-1, -1);
}

void TCanvas::SetDeviceWindow(const QRect &window, const QRect &viewport)
{
    FinishPainting();
    FDeviceWindow = window;
    FDeviceViewport = viewport;
    FClipPixelsSize = QSize(-1, -1);
}

QPaintDevice *TCanvas::target() const
{
    if (FImage)
        return FImage->isNull() ? nullptr : FImage;
    return FDevice;
}

QRect TCanvas::targetRect() const
{
    if (FImage)
        return FImage->rect();
    if (!FDevice)
        return QRect();
    if (FDeviceWindow.isValid())
        return FDeviceWindow;
    return QRect(0, 0, FDevice->width(), FDevice->height());
}

QSize TCanvas::ImageSize() const
{
    return targetRect().size();
}

void TCanvas::FinishPainting() const
{
    if (FPainter && FPainter->isActive())
        FPainter->end();
}

bool TCanvas::BeginPainting()
{
    return beginRaster() != nullptr;
}

const QRegion &TCanvas::clipPixels() const
{
    const QRect area = targetRect();
    const QSize size = area.size();
    if (FClipPixelsSize != size) {
        FClipPixels = FClip ? FClip->ToQRegion(area) : QRegion();
        FClipPixelsSize = size;
        FClipRows.reset();
    }
    return FClipPixels;
}

const TClipRows &TCanvas::clipRows() const
{
    const QRegion &pixels = clipPixels();
    if (!FClipRows)
        FClipRows = std::make_unique<TClipRows>(pixels);
    return *FClipRows;
}

QPainter *TCanvas::beginRaster()
{
    QPaintDevice *const surface = target();
    if (!surface)
        return nullptr;
    // One painter stays open over the drawing calls: beginning one costs more than most
    // of the small shapes a plan draws.
    if (!FPainter)
        FPainter = std::make_unique<QPainter>();
    QPainter *painter = FPainter.get();
    if (!painter->isActive()) {
        if (!painter->begin(surface))
            return nullptr;
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setRenderHint(QPainter::TextAntialiasing, false);
        if (!FImage && FDeviceWindow.isValid()) {
            painter->setWindow(FDeviceWindow);
            painter->setViewport(FDeviceViewport);
        }
        FPainterClipSet = false;
    }
    // The transform a text call left goes first: the clip is given in the surface's pixels.
    if (!painter->worldTransform().isIdentity())
        painter->resetTransform();
    if (!FPainterClipSet) {
        if (!FClip) {
            painter->setClipping(false);
        } else if (FImage) {
            painter->setClipRegion(clipPixels());
        } else {
            // On a device the clip stays a shape: it is drawn at the device's resolution.
            QPainterPath path;
            path.addRegion(clipPixels());
            painter->setClipPath(path);
        }
        FPainterClipSet = true;
    }
    // Pen and brush stay as the last call left them: each drawing call sets the two it
    // draws with, and setting an unchanged pen again costs the painter nothing.
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return painter;
}

QPainter *TCanvas::beginPaint()
{
    if (FPen.Mode == TPenMode::pmNop)
        return nullptr;
    QPainter *painter = beginRaster();
    if (painter)
        painter->setCompositionMode(compositionFor(FPen.Mode));
    return painter;
}

void TCanvas::applyPen(QPainter &painter) const
{
    if (FPen.Style == TPenStyle::psClear) {
        painter.setPen(Qt::NoPen);
        return;
    }
    // The Qt pen is built again only when the canvas's pen changed since the last call.
    if (!FQtPenValid || FQtPenColor != FPen.Color || FQtPenWidth != FPen.Width
        || FQtPenStyle != FPen.Style) {
        FQtPen = qtPen();
        FQtPenColor = FPen.Color;
        FQtPenWidth = FPen.Width;
        FQtPenStyle = FPen.Style;
        FQtPenValid = true;
    }
    painter.setPen(FQtPen);
}

QPen TCanvas::qtPen() const
{
    const bool cosmetic = FPen.Width <= 1;
    QPen pen(ToQColor(FPen.Color));
    pen.setWidth(cosmetic ? 0 : FPen.Width);
    const QList<qreal> dashes = dashPattern(FPen.Style, cosmetic);
    if (!dashes.isEmpty()) {
        pen.setDashPattern(dashes);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else if (cosmetic) {
        pen.setCapStyle(Qt::FlatCap); // a line leaves out its end pixel
    } else {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
}

void TCanvas::applyBrush(QPainter &painter) const
{
    if (FBrush.Style == TBrushStyle::bsClear) {
        painter.setBrush(Qt::NoBrush);
        return;
    }
    if (!FQtBrushValid || FQtBrushColor != FBrush.Color || FQtBrushStyle != FBrush.Style) {
        FQtBrush = QBrush(ToQColor(FBrush.Color), qtBrushStyle(FBrush.Style));
        FQtBrushColor = FBrush.Color;
        FQtBrushStyle = FBrush.Style;
        FQtBrushValid = true;
    }
    painter.setBrush(FQtBrush);
}

void TCanvas::addToPath(const QPainterPath &figure, bool continueFigure)
{
    for (int i = 0; i < figure.elementCount(); ++i) {
        const QPainterPath::Element e = figure.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (continueFigure && i == 0 && !FPath.isEmpty()
                && !(FPath.last().Type & PT_CLOSEFIGURE))
                break;
            FPath.append({ QPointF(e.x, e.y), PT_MOVETO });
            break;
        case QPainterPath::LineToElement:
            FPath.append({ QPointF(e.x, e.y), PT_LINETO });
            break;
        case QPainterPath::CurveToElement:
        case QPainterPath::CurveToDataElement:
            FPath.append({ QPointF(e.x, e.y), PT_BEZIERTO });
            break;
        }
    }
}

QPainterPath TCanvas::recordedPath() const
{
    QPainterPath path;
    path.setFillRule(FFillMode == TFillMode::fmWinding ? Qt::WindingFill : Qt::OddEvenFill);
    for (int i = 0; i < FPath.size(); ++i) {
        const PathPoint &p = FPath[i];
        const int kind = p.Type & ~PT_CLOSEFIGURE;
        if (kind == PT_MOVETO) {
            path.moveTo(p.P);
        } else if (kind == PT_LINETO) {
            path.lineTo(p.P);
        } else if (i + 2 < FPath.size()) {
            path.cubicTo(p.P, FPath[i + 1].P, FPath[i + 2].P);
            i += 2;
        }
        if (FPath[i].Type & PT_CLOSEFIGURE)
            path.closeSubpath();
    }
    return path;
}

bool TCanvas::drawsCosmeticLines() const
{
    return FPen.Width <= 1 && FPen.Style != TPenStyle::psClear && FImage && !FImage->isNull()
        && FImage->depth() == 32 && FPen.Mode != TPenMode::pmNop;
}

void TCanvas::noteDrawn(const QRectF &ABox, bool APen)
{
    if (!FImage)
        return;
    const double reach = APen ? std::max(1, FPen.Width) + 2.0 : 1.0;
    const QRectF box = ABox.normalized().adjusted(-reach, -reach, reach, reach);
    const QRectF seen = box.intersected(QRectF(FImage->rect()));
    if (seen.isEmpty() || !std::isfinite(seen.width()) || !std::isfinite(seen.height()))
        return;
    const QRect r = seen.toAlignedRect().intersected(FImage->rect());
    FDrawn |= r;
    noteTiles(r);
    noteBand(r);
}

void TCanvas::noteDrawn(const QPoint *APoints, qsizetype ACount)
{
    if (!FImage || ACount <= 0)
        return;
    int x0 = APoints[0].x(), x1 = x0, y0 = APoints[0].y(), y1 = y0;
    for (qsizetype i = 1; i < ACount; ++i) {
        x0 = std::min(x0, APoints[i].x());
        x1 = std::max(x1, APoints[i].x());
        y0 = std::min(y0, APoints[i].y());
        y1 = std::max(y1, APoints[i].y());
    }
    noteDrawn(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
}

namespace {

// How far across its main direction a piece of a one-pixel line goes: a box of more rows
// holds a few more pixels, but each box costs a record and its own row steps in the copy.
constexpr double onePixelPieceAcross = 16;

} // namespace

void TCanvas::noteLines(const QPoint *APoints, qsizetype ACount, bool AOnePixel)
{
    if (!FImage || ACount <= 0)
        return;
    if (ACount == 1) {
        noteDrawn(APoints, 1);
        return;
    }
    const double reach = std::max(1, FPen.Width) + 2.0;
    const QRectF area = QRectF(FImage->rect()).adjusted(-reach, -reach, reach, reach);
    const double step = DrawnTileSize / 2.0;
    for (qsizetype i = 0; i + 1 < ACount; ++i) {
        // The segment clipped to the image (and the pen's reach around it).
        double ax = APoints[i].x(), ay = APoints[i].y();
        double bx = APoints[i + 1].x(), by = APoints[i + 1].y();
        double t0 = 0, t1 = 1;
        const double dx = bx - ax, dy = by - ay;
        const double p[4] = { -dx, dx, -dy, dy };
        const double q[4] = { ax - area.left(), area.right() - ax, ay - area.top(),
            area.bottom() - ay };
        bool outside = false;
        for (int k = 0; k < 4 && !outside; ++k) {
            if (p[k] == 0) {
                outside = q[k] < 0;
                continue;
            }
            const double t = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            outside = t0 > t1;
        }
        if (outside)
            continue;
        const double sx = ax + t0 * dx, sy = ay + t0 * dy;
        const double ex = ax + t1 * dx, ey = ay + t1 * dy;
        const double length = std::hypot(ex - sx, ey - sy);
        const int samples = int(std::ceil(length / step));
        const double half = reach + step / 2 + 1;
        for (int k = 0; k <= samples; ++k) {
            const double f = samples == 0 ? 0 : double(k) / samples;
            const double x = sx + f * (ex - sx), y = sy + f * (ey - sy);
            const QRect r = QRectF(x - half, y - half, 2 * half, 2 * half)
                                .toAlignedRect()
                                .intersected(FImage->rect());
            if (r.isEmpty())
                continue;
            FDrawn |= r;
            noteTiles(r);
        }
        // The fine record: pieces whose extent across the main direction is about the
        // pen's reach, each boxed with the reach around it (a horizontal or vertical line is
        // one box). A one-pixel line's pixel is its point rounded: one pixel around will do,
        // and its pieces go longer, so that a long slanted line leaves fewer boxes to copy.
        if (FDrawnBandsFull)
            continue;
        const double across = std::min(std::abs(ex - sx), std::abs(ey - sy));
        const double pieceAcross = AOnePixel ? onePixelPieceAcross : std::max(2.0, 2 * reach);
        const int pieces = std::max(1, int(std::ceil(across / pieceAcross)));
        const double around = AOnePixel ? 1.0 : reach;
        const int width = FImage->width(), height = FImage->height();
        for (int k = 0; k < pieces; ++k) {
            const double f0 = double(k) / pieces, f1 = double(k + 1) / pieces;
            const double x0 = sx + f0 * (ex - sx), y0 = sy + f0 * (ey - sy);
            const double x1 = sx + f1 * (ex - sx), y1 = sy + f1 * (ey - sy);
            const double left = std::min(x0, x1) - around, top = std::min(y0, y1) - around;
            noteBand(alignedOnImage(left, top, std::max(x0, x1) + around + 1 - left,
                std::max(y0, y1) + around + 1 - top, width, height));
        }
    }
}

void TCanvas::noteJoins(const QPoint *APoints, qsizetype ACount)
{
    // A mitred join (wide dashed pens) reaches out of the corner by up to twice the pen's
    // width (the painter's miter limit).
    if (!FImage || FPen.Width <= 1 || ACount < 3)
        return;
    const double reach = 2.0 * FPen.Width + 2;
    for (qsizetype i = 0; i < ACount; ++i)
        noteDrawn(QRectF(APoints[i].x() - reach, APoints[i].y() - reach, 2 * reach + 1,
                      2 * reach + 1),
            false);
}

void TCanvas::noteBand(const QRect &ARect)
{
    if (FDrawnBandsFull || ARect.isEmpty())
        return;
    if (FDrawnBands.size() >= DrawnBandLimit) {
        FDrawnBandsFull = true;
        FDrawnBands.clear();
        return;
    }
    // A box the same as the last one (a mark drawn twice, a text and its frame) is kept once
    // (the boxes kept are never empty).
    if (!FDrawnBands.isEmpty()) {
        const QRect &last = FDrawnBands.constLast();
        if (last.left() <= ARect.left() && ARect.right() <= last.right()
            && last.top() <= ARect.top() && ARect.bottom() <= last.bottom())
            return;
    }
    FDrawnBands.append(ARect);
}

void TCanvas::noteTiles(const QRect &ARect)
{
    if (!FImage || ARect.isEmpty())
        return;
    const int columns = (FImage->width() + DrawnTileSize - 1) / DrawnTileSize;
    const int rows = (FImage->height() + DrawnTileSize - 1) / DrawnTileSize;
    if (FDrawnTilesFor != FImage->size()) {
        FDrawnTiles.assign(std::size_t(columns) * std::size_t(rows), 0);
        FDrawnTilesFor = FImage->size();
        FDrawnBands.clear();
        FDrawnBandsFull = false;
    }
    const int c0 = ARect.left() / DrawnTileSize, c1 = ARect.right() / DrawnTileSize;
    const int r0 = ARect.top() / DrawnTileSize, r1 = ARect.bottom() / DrawnTileSize;
    for (int r = r0; r <= r1 && r < rows; ++r)
        std::fill_n(FDrawnTiles.begin() + std::ptrdiff_t(r) * columns + c0,
            std::min(c1, columns - 1) - c0 + 1, std::uint8_t(1));
}

QList<QRect> TCanvas::DrawnAreas() const
{
    QList<QRect> areas;
    if (!FImage || FDrawn.isEmpty() || FDrawnTilesFor != FImage->size())
        return areas;
    const int columns = (FImage->width() + DrawnTileSize - 1) / DrawnTileSize;
    const int rows = (FImage->height() + DrawnTileSize - 1) / DrawnTileSize;
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t *row = FDrawnTiles.data() + std::ptrdiff_t(r) * columns;
        for (int c = 0; c < columns;) {
            if (!row[c]) {
                ++c;
                continue;
            }
            int e = c;
            while (e < columns && row[e])
                ++e;
            areas.append(QRect(c * DrawnTileSize, r * DrawnTileSize, (e - c) * DrawnTileSize,
                DrawnTileSize)
                    .intersected(FImage->rect()));
            c = e;
        }
    }
    return areas;
}

namespace {

// The tiles marked (each 0 or 1), eight at a time: the bytes of a word add up in its top byte.
qint64 countDrawnTiles(const std::vector<std::uint8_t> &ATiles)
{
    qint64 marked = 0;
    std::size_t i = 0;
    for (; i + 8 <= ATiles.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, ATiles.data() + i, 8);
        marked += qint64((word * 0x0101010101010101ull) >> 56);
    }
    for (; i < ATiles.size(); ++i)
        marked += ATiles[i];
    return marked;
}

} // namespace

QList<QRect> TCanvas::DrawnBands() const
{
    if (!FImage || FDrawn.isEmpty() || FDrawnTilesFor != FImage->size())
        return {};
    if (FDrawnBandsFull)
        return DrawnAreas();
    qint64 bandPixels = 0;
    for (const QRect &r : FDrawnBands)
        bandPixels += qint64(r.width()) * r.height();
    const qint64 tilePixels = countDrawnTiles(FDrawnTiles) * qint64(DrawnTileSize) * DrawnTileSize;
    if (bandPixels > tilePixels)
        return DrawnAreas();
    return FDrawnBands;
}

void TCanvas::ResetDrawnBounds()
{
    FDrawn = QRect();
    std::fill(FDrawnTiles.begin(), FDrawnTiles.end(), std::uint8_t(0));
    FDrawnBands.clear();
    FDrawnBandsFull = false;
}

void TCanvas::cosmeticPolyline(const QPoint *points, qsizetype count)
{
    noteLines(points, count, true);
    TCosmeticPen pen(*FImage, FPen.Color, FPen.Mode, FPen.Style, FClip ? &clipRows() : nullptr);
    pen.Polyline(points, count);
}

void TCanvas::MoveTo(int x, int y)
{
    FPenPos = QPoint(x, y);
    if (FInPath)
        FPath.append({ QPointF(x, y), PT_MOVETO });
}

void TCanvas::LineTo(int x, int y)
{
    const QPoint from = FPenPos;
    FPenPos = QPoint(x, y);
    if (FInPath) {
        QPainterPath figure(from);
        figure.lineTo(x, y);
        addToPath(figure, true);
        return;
    }
    if (drawsCosmeticLines()) {
        const QPoint segment[] = { from, FPenPos };
        cosmeticPolyline(segment, 2);
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    const QPoint segment[] = { from, FPenPos };
    noteLines(segment, 2);
    applyPen(*painter);
    painter->drawLine(from, FPenPos);
}

void TCanvas::PolylineTo(const QList<QPoint> &points)
{
    if (points.isEmpty())
        return;
    // One buffer serves every call: a plan draws many short polylines.
    FPolylineTo.clear();
    FPolylineTo.reserve(points.size() + 1);
    FPolylineTo << FPenPos << points;
    FPenPos = points.last();
    strokePolyline(FPolylineTo, true);
}

void TCanvas::Polyline(const QList<QPoint> &points)
{
    if (points.size() < 2)
        return;
    strokePolyline(points, false);
}

void TCanvas::strokePolyline(const QList<QPoint> &points, bool continueFigure)
{
    if (FInPath) {
        QPainterPath figure(points.first());
        for (int i = 1; i < points.size(); ++i)
            figure.lineTo(points[i]);
        addToPath(figure, continueFigure);
        return;
    }
    if (drawsCosmeticLines()) {
        cosmeticPolyline(points.constData(), points.size());
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    noteLines(points.constData(), points.size());
    noteJoins(points.constData(), points.size());
    applyPen(*painter);
    painter->drawPolyline(points.constData(), int(points.size()));
}

void TCanvas::Polygon(const QList<QPoint> &points)
{
    if (points.size() < 2)
        return;
    if (FInPath) {
        QPainterPath figure(points.first());
        for (int i = 1; i < points.size(); ++i)
            figure.lineTo(points[i]);
        addToPath(figure, false);
        FPath.last().Type |= PT_CLOSEFIGURE;
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    if (FBrush.Style == TBrushStyle::bsClear) {
        // Without a fill only the outline is drawn: the record follows its sides.
        QList<QPoint> outline = points;
        outline.append(points.first());
        noteLines(outline.constData(), outline.size());
    } else if (FImage) {
        // The bounds and tiles take the whole box; the fine record the polygon's strips.
        const QRect box = QPolygon(points).boundingRect();
        const double reach = std::max(1, FPen.Width) + 2.0;
        const QRectF seen = QRectF(QPointF(box.left(), box.top()), QPointF(box.right(), box.bottom()))
                                .adjusted(-reach, -reach, reach, reach)
                                .intersected(QRectF(FImage->rect()));
        if (!seen.isEmpty()) {
            const QRect r = seen.toAlignedRect().intersected(FImage->rect());
            FDrawn |= r;
            noteTiles(r);
            for (const QRectF &strip : polygonStrips(points.constData(), points.size(), 16, reach, FImage->rect()))
                noteBand(strip.toAlignedRect().intersected(FImage->rect()));
        }
    }
    if (points.size() >= 3)
        noteJoins(points.constData(), points.size());
    applyPen(*painter);
    applyBrush(*painter);
    painter->drawPolygon(points.constData(), int(points.size()),
        FFillMode == TFillMode::fmWinding ? Qt::WindingFill : Qt::OddEvenFill);
}

void TCanvas::PolyBezier(const QList<QPoint> &points)
{
    if (points.size() < 4)
        return;
    QPainterPath figure(points.first());
    for (int i = 1; i + 2 < points.size(); i += 3)
        figure.cubicTo(points[i], points[i + 1], points[i + 2]);
    if (FInPath) {
        addToPath(figure, false);
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    noteDrawn(figure.boundingRect());
    applyPen(*painter);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(figure);
}

void TCanvas::PolyBezierTo(const QList<QPoint> &points)
{
    if (points.size() < 3)
        return;
    QPainterPath figure(FPenPos);
    int i = 0;
    for (; i + 2 < points.size(); i += 3)
        figure.cubicTo(points[i], points[i + 1], points[i + 2]);
    FPenPos = points[i - 1];
    if (FInPath) {
        addToPath(figure, true);
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    noteDrawn(figure.boundingRect());
    applyPen(*painter);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(figure);
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    if (!FImage || !FImage->valid(x, y))
        return;
    if (FClip && !FClip->PtInRegion(x, y))
        return;
    FDrawn |= QRect(x, y, 1, 1);
    noteTiles(QRect(x, y, 1, 1));
    FImage->setPixel(x, y, ToQColor(color).rgb());
}

TColor TCanvas::Pixel(int x, int y) const
{
    if (!FImage || !FImage->valid(x, y))
        return -1;
    FinishPainting();
    const QRgb rgb = FImage->pixel(x, y);
    return FromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (FInPath) {
        QPainterPath figure;
        figure.addPolygon(QPolygonF(pathBox(left, top, right, bottom)));
        addToPath(figure, false);
        FPath.last().Type |= PT_CLOSEFIGURE;
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    const QRectF box = strokeBox(left, top, right, bottom, FPen);
    noteDrawn(box);
    if (FBrush.Style != TBrushStyle::bsClear) {
        // The brush fills only inside the pen, so that a combining pen mode (not-xor for
        // rubber bands) meets every pixel once and the border stays visible.
        QRectF inside = pathBox(left, top, right, bottom);
        if (FPen.Style != TPenStyle::psClear) {
            const double half = std::max(1, FPen.Width) / 2;
            inside = QRectF(QPointF(box.left() + half + 1, box.top() + half + 1),
                QPointF(box.right() - half, box.bottom() - half));
        }
        if (inside.width() > 0 && inside.height() > 0) {
            painter->setPen(Qt::NoPen);
            applyBrush(*painter);
            painter->drawRect(inside);
        }
    }
    // The painter is left with the tools the stroke would leave it.
    painter->setBrush(Qt::NoBrush);
    applyPen(*painter);
    if (FImage && FImage->depth() == 32 && outlineAsFills(*painter, box))
        return;
    painter->drawRect(box);
}

bool TCanvas::outlineAsFills(QPainter &painter, const QRectF &box) const
{
    // A solid one-pixel frame of at least two by two pixels, whole on an unclipped image,
    // covers its edge rows and columns as the stroked outline does, at a fraction of the
    // stroker's cost. Cut by the image's edge or a clip the stroker leaves out other pixels.
    if (FClip || FPen.Style != TPenStyle::psSolid || FPen.Width > 1
        || FPen.Mode != TPenMode::pmCopy || box.width() < 1 || box.height() < 1
        || !QRectF(FImage->rect()).adjusted(0, 0, -1, -1).contains(box))
        return false;
    const int left = int(box.left());
    const int top = int(box.top());
    const int right = int(box.right());
    const int bottom = int(box.bottom());
    const QColor color = ToQColor(FPen.Color);
    painter.fillRect(QRect(QPoint(left, top), QPoint(right, top)), color);
    painter.fillRect(QRect(QPoint(left, bottom), QPoint(right, bottom)), color);
    painter.fillRect(QRect(QPoint(left, top + 1), QPoint(left, bottom - 1)), color);
    painter.fillRect(QRect(QPoint(right, top + 1), QPoint(right, bottom - 1)), color);
    return true;
}

void TCanvas::Ellipse(int left, int top, int right, int bottom)
{
    if (FInPath) {
        QPainterPath figure;
        figure.addEllipse(pathBox(left, top, right, bottom));
        addToPath(figure, false);
        FPath.last().Type |= PT_CLOSEFIGURE;
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    const QRectF box = strokeBox(left, top, right, bottom, FPen);
    noteDrawn(box);
    const bool solid = FPen.Style == TPenStyle::psSolid || FPen.Style == TPenStyle::psInsideFrame;
    if (solid && FPen.Width > 1 && box.width() >= 0 && box.height() >= 0) {
        const QBrush brush(ToQColor(FBrush.Color), qtBrushStyle(FBrush.Style));
        drawWideEllipse(*painter, box, FPen.Width, ToQColor(FPen.Color),
            FBrush.Style == TBrushStyle::bsClear ? nullptr : &brush,
            targetRect());
        return;
    }
    applyPen(*painter);
    applyBrush(*painter);
    painter->drawEllipse(box);
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH)
{
    if (FInPath) {
        QPainterPath figure;
        figure.addRoundedRect(pathBox(left, top, right, bottom), cornerW / 2.0, cornerH / 2.0);
        addToPath(figure, false);
        FPath.last().Type |= PT_CLOSEFIGURE;
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    noteDrawn(strokeBox(left, top, right, bottom, FPen));
    applyPen(*painter);
    applyBrush(*painter);
    painter->drawRoundedRect(
        strokeBox(left, top, right, bottom, FPen), cornerW / 2.0, cornerH / 2.0);
}

void TCanvas::Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    const QRectF box
        = FInPath ? pathBox(left, top, right, bottom) : strokeBox(left, top, right, bottom, FPen);
    const double start = ellipseAngle(box, x3, y3);
    double sweep = ellipseAngle(box, x4, y4) - start;
    while (sweep <= 0)
        sweep += 360;
    QPainterPath figure;
    figure.arcMoveTo(box, start);
    figure.arcTo(box, start, sweep);
    if (FInPath) {
        addToPath(figure, false);
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    noteDrawn(figure.boundingRect());
    applyPen(*painter);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(figure);
}

void TCanvas::FillRect(const TRect &r)
{
    if (FBrush.Style == TBrushStyle::bsClear || r.IsEmpty())
        return;
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    noteDrawn(QRectF(r.ToQRect()), false);
    painter->setPen(Qt::NoPen);
    applyBrush(*painter);
    painter->drawRect(r.ToQRect());
}

QFont TCanvas::ToQFont() const
{
    // Drawing code sets the font's fields before each text, mostly to what they were: the
    // font built last goes again while its name, height and styles are the same and the
    // application's fonts did not change.
    const unsigned generation = FontDatabaseGeneration();
    if (FQtFontValid && FQtFontHeight == FFont.Height() && FQtFontStyle == FFont.Style
        && FQtFontName == FFont.Name && FQtFontGeneration == generation)
        return FQtFont;
    QFont font(FFont.Name);
    font.setPixelSize(std::max(1, std::abs(FFont.Height())));
    font.setBold(FFont.Style & fsBold);
    font.setItalic(FFont.Style & fsItalic);
    font.setUnderline(FFont.Style & fsUnderline);
    font.setStrikeOut(FFont.Style & fsStrikeOut);
    font.setStyleStrategy(QFont::NoAntialias);
    FQtFont = font;
    FQtFontName = FFont.Name;
    FQtFontHeight = FFont.Height();
    FQtFontStyle = FFont.Style;
    FQtFontGeneration = generation;
    FQtFontValid = true;
    return font;
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    const QFont font = ToQFont();
    // The cache's entry may go with the next text; the measures are copied.
    const TTextShape shape = ShapeOfText(font, text);
    FPenPos = QPoint(x + shape.Width, y);
    const double angle = -FFont.Escapement / 10.0;
    if (FInPath) {
        QTransform turn;
        turn.translate(x, y);
        turn.rotate(angle);
        addToPath(turn.map(OutlineOfText(font, text)), false);
        return;
    }
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    {
        // The text's box turned about its corner; glyphs may reach out of their advances by
        // a part of their height.
        const double reach = shape.Height / 2.0 + 2;
        const QRectF box = QRectF(0, 0, shape.Width, shape.Height).adjusted(-reach, -reach, reach, reach);
        QTransform turn;
        turn.translate(x, y);
        turn.rotate(angle);
        noteDrawn(angle == 0 ? box.translated(x, y) : turn.mapRect(box), false);
    }
    painter->translate(x, y);
    painter->rotate(angle);
    if (FBrush.Style != TBrushStyle::bsClear)
        painter->fillRect(QRect(0, 0, shape.Width, shape.Height), ToQColor(FBrush.Color));
    painter->setFont(font);
    painter->setPen(ToQColor(FFont.Color));
    if (const TTextGlyphs *glyphs = FImage ? glyphsOfText(font, text) : nullptr) {
        // The same glyphs at the same places as the plain call, without shaping again.
        const QPointF baseline(0, shape.Ascent - glyphs->LineAscent);
        for (const QGlyphRun &run : glyphs->Runs)
            painter->drawGlyphRun(baseline, run);
        return;
    }
    painter->drawText(QPoint(0, shape.Ascent), text);
}

void TCanvas::TextRect(const TRect &r, const QString &text, unsigned flags)
{
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    int align = (flags & tfCenter) ? Qt::AlignHCenter
        : (flags & tfRight)        ? Qt::AlignRight
                                   : Qt::AlignLeft;
    align |= (flags & tfVerticalCenter) ? Qt::AlignVCenter
        : (flags & tfBottom)            ? Qt::AlignBottom
                                        : Qt::AlignTop;
    if (!(flags & tfSingleLine))
        align |= Qt::TextWordWrap;
    noteDrawn(QRectF(r.ToQRect()), false);
    const QFont font = ToQFont();
    painter->setFont(font);
    painter->setClipRect(r.ToQRect(), FClip ? Qt::IntersectClip : Qt::ReplaceClip);
    FPainterClipSet = false; // the next call sets the canvas's own clip again
    if (FBrush.Style != TBrushStyle::bsClear) {
        const QRect box = painter->boundingRect(r.ToQRect(), align, text);
        painter->fillRect(box, ToQColor(FBrush.Color));
    }
    painter->setPen(ToQColor(FFont.Color));
    painter->drawText(r.ToQRect(), align, text);
}

int TCanvas::TextWidth(const QString &text) const
{
    return ShapeOfText(ToQFont(), text).Width;
}

int TCanvas::TextHeight(const QString &text) const
{
    Q_UNUSED(text);
    return QFontMetrics(ToQFont()).height();
}

QSize TCanvas::TextExtent(const QString &text) const
{
    // The kept shape holds the width and the height the metrics give (TextWidth, TextHeight).
    const TTextShape &shape = ShapeOfText(ToQFont(), text);
    return QSize(shape.Width, shape.Height);
}

TTextMetric TCanvas::GetTextMetrics() const
{
    const QFont font = ToQFont();
    const QFontMetrics m(font);
    TTextMetric tm;
    tm.tmAscent = m.ascent();
    tm.tmDescent = m.descent();
    tm.tmHeight = m.ascent() + m.descent();
    tm.tmInternalLeading = std::max(0, tm.tmHeight - font.pixelSize());
    tm.tmExternalLeading = std::max(0, m.leading());
    tm.tmAveCharWidth = m.averageCharWidth();
    tm.tmMaxCharWidth = m.maxWidth();
    return tm;
}

void TCanvas::BeginPath()
{
    FPath.clear();
    FInPath = true;
    FPathEnded = false;
}

void TCanvas::EndPath()
{
    if (!FInPath)
        return;
    FInPath = false;
    FPathEnded = true;
}

void TCanvas::CloseFigure()
{
    if (FInPath && !FPath.isEmpty())
        FPath.last().Type |= PT_CLOSEFIGURE;
}

void TCanvas::AbortPath()
{
    FPath.clear();
    FInPath = false;
    FPathEnded = false;
}

void TCanvas::FillPath()
{
    if (!FPathEnded)
        return;
    QPainterPath path = recordedPath();
    path.closeSubpath();
    TCanvas::AbortPath();
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    noteDrawn(path.boundingRect(), false);
    painter->setPen(Qt::NoPen);
    applyBrush(*painter);
    painter->drawPath(path);
}

void TCanvas::StrokePath()
{
    if (!FPathEnded)
        return;
    const QPainterPath path = recordedPath();
    TCanvas::AbortPath();
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    noteDrawn(path.boundingRect());
    applyPen(*painter);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

void TCanvas::StrokeAndFillPath()
{
    if (!FPathEnded)
        return;
    QPainterPath path = recordedPath();
    TCanvas::AbortPath();
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    noteDrawn(path.boundingRect());
    painter->setPen(Qt::NoPen);
    applyBrush(*painter);
    QPainterPath closed = path;
    closed.closeSubpath();
    painter->drawPath(closed);
    painter->setBrush(Qt::NoBrush);
    applyPen(*painter);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

void TCanvas::FlattenPath()
{
    if (!FPathEnded && !FInPath)
        return;
    QList<PathPoint> flat;
    int i = 0;
    while (i < FPath.size()) {
        // One figure: from its move to the next move.
        int end = i + 1;
        while (end < FPath.size() && (FPath[end].Type & ~PT_CLOSEFIGURE) != PT_MOVETO)
            ++end;
        const bool closed = FPath[end - 1].Type & PT_CLOSEFIGURE;
        bool curved = false;
        for (int k = i; k < end; ++k)
            curved = curved || (FPath[k].Type & ~PT_CLOSEFIGURE) == PT_BEZIERTO;
        if (!curved) {
            for (int k = i; k < end; ++k)
                flat.append(FPath[k]);
        } else {
            QPainterPath figure(FPath[i].P);
            for (int k = i + 1; k < end; ++k) {
                const bool bezier = (FPath[k].Type & ~PT_CLOSEFIGURE) == PT_BEZIERTO;
                if (bezier && k + 2 < end) {
                    figure.cubicTo(FPath[k].P, FPath[k + 1].P, FPath[k + 2].P);
                    k += 2;
                } else {
                    figure.lineTo(FPath[k].P);
                }
            }
            const QList<QPolygonF> polygons = figure.toSubpathPolygons();
            for (const QPolygonF &polygon : polygons) {
                for (int k = 0; k < polygon.size(); ++k)
                    flat.append({ polygon[k], std::uint8_t(k == 0 ? PT_MOVETO : PT_LINETO) });
            }
            if (closed && !flat.isEmpty())
                flat.last().Type |= PT_CLOSEFIGURE;
        }
        i = end;
    }
    FPath = flat;
}

int TCanvas::GetPath(QList<QPoint> &points, QList<std::uint8_t> &types) const
{
    points.clear();
    types.clear();
    if (!FPathEnded)
        return -1;
    for (const PathPoint &p : FPath) {
        points.append(p.P.toPoint());
        types.append(p.Type);
    }
    return int(points.size());
}

TRegion TCanvas::PathToRegion()
{
    if (!FPathEnded)
        return TRegion();
    TCanvas::FlattenPath();
    // All figures as one polygon: each figure is closed back to its own start, and after it
    // the outline returns to the first figure's start, so the connecting edges run there and
    // back and cancel out under both fill modes.
    QPolygon polygon;
    QPoint anchor;
    for (int i = 0; i < FPath.size(); ++i) {
        const QPoint p = FPath[i].P.toPoint();
        const bool move = (FPath[i].Type & ~PT_CLOSEFIGURE) == PT_MOVETO;
        if (move && i == 0)
            anchor = p;
        else if (move)
            polygon << anchor;
        polygon << p;
        const bool figureEnds
            = i + 1 == FPath.size() || (FPath[i + 1].Type & ~PT_CLOSEFIGURE) == PT_MOVETO;
        if (figureEnds) {
            int start = i;
            while (start > 0 && (FPath[start].Type & ~PT_CLOSEFIGURE) != PT_MOVETO)
                --start;
            polygon << FPath[start].P.toPoint();
        }
    }
    TCanvas::AbortPath();
    return TRegion::CreatePolygonRgn(polygon, FFillMode);
}

void TCanvas::SelectClipRgn(const TRegion *region)
{
    if (region)
        FClip = *region;
    else
        FClip.reset();
    FClipPixelsSize = QSize(-1, -1);
    FPainterClipSet = false;
}

void TCanvas::FillRgn(const TRegion &region)
{
    QPainter *const painter = beginPaint();
    if (!painter)
        return;
    // Only the region's pixels on the image are worked out, however large it is.
    QRegion pixels = region.ToQRegion(targetRect());
    if (FClip)
        pixels = pixels.intersected(clipPixels());
    if (FImage) {
        painter->setClipRegion(pixels);
    } else {
        QPainterPath path;
        path.addRegion(pixels);
        painter->setClipPath(path);
    }
    FPainterClipSet = false;
    noteDrawn(QRectF(pixels.boundingRect()), false);
    painter->setPen(Qt::NoPen);
    applyBrush(*painter);
    painter->drawRect(pixels.boundingRect());
}

void TCanvas::copyPlainBlock(const QImage &ASource, const QRect &ATarget, QPoint AFrom)
{
    // Only the part of the source rectangle that lies on the source image is copied, within
    // the image and the clip.
    const QRect wanted(AFrom, ATarget.size());
    const QRect part = wanted.intersected(ASource.rect());
    if (part.isEmpty())
        return;
    const QPoint shift = AFrom - ATarget.topLeft();
    const QRect onto = part.translated(-shift).intersected(FImage->rect());
    const auto copyOnto = [&](const QRect &r) {
        const QRect t = r.intersected(onto);
        if (!t.isEmpty())
            CopyPixelRect(*FImage, ASource, t.translated(shift), t.topLeft());
    };
    if (!FClip) {
        copyOnto(onto);
        return;
    }
    for (const QRect &r : clipPixels())
        copyOnto(r);
}

void TCanvas::BitBlt(
    int x, int y, int width, int height, const TCanvas &source, int sx, int sy, TCopyMode mode)
{
    if (!target() || width <= 0 || height <= 0)
        return;
    // The source's own painter ends before its pixels are copied.
    source.FinishPainting();
    const QImage *src = source.FImage;
    const QRect target(x, y, width, height);
    if (mode == TCopyMode::cmSrcCopy && src && !src->isNull() && src != FImage && FImage
        && FImage->format() == QImage::Format_RGB32 && src->format() == QImage::Format_RGB32) {
        noteDrawn(QRectF(target), false);
        copyPlainBlock(*src, target, QPoint(sx, sy));
        return;
    }
    QPainter *const painter = beginRaster();
    if (!painter)
        return;
    noteDrawn(QRectF(target), false);
    switch (mode) {
    case TCopyMode::cmBlackness:
        painter->fillRect(target, Qt::black);
        return;
    case TCopyMode::cmWhiteness:
        painter->fillRect(target, Qt::white);
        return;
    case TCopyMode::cmDstInvert:
        painter->setCompositionMode(QPainter::RasterOp_NotDestination);
        painter->fillRect(target, Qt::black);
        return;
    default:
        break;
    }
    if (!src || src->isNull())
        return;
    // Only the part of the source rectangle that lies on the source image is copied.
    const QRect wanted(sx, sy, width, height);
    const QRect part = wanted.intersected(src->rect());
    if (part.isEmpty())
        return;
    // Onto its own image the part goes as a copy (the painter is on the image then); from
    // another image it is drawn straight from there.
    const bool ontoItself = src == FImage;
    const QImage block = ontoItself ? src->copy(part) : QImage();
    switch (mode) {
    case TCopyMode::cmSrcPaint:
        painter->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case TCopyMode::cmSrcAnd:
        painter->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case TCopyMode::cmSrcInvert:
        painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case TCopyMode::cmNotSrcCopy:
        painter->setCompositionMode(QPainter::RasterOp_NotSource);
        break;
    default:
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        break;
    }
    const QPoint at(x + part.x() - sx, y + part.y() - sy);
    if (ontoItself)
        painter->drawImage(at, block);
    else
        painter->drawImage(at, *src, part);
}

void TCanvas::Draw(int x, int y, const TBitmap &bitmap)
{
    TCanvas::BitBlt(x, y, bitmap.Width(), bitmap.Height(), bitmap.Canvas(), 0, 0);
}

void TCanvas::StretchDraw(const TRect &r, const TBitmap &bitmap)
{
    if (!target() || r.IsEmpty() || bitmap.Image().isNull())
        return;
    // The bitmap's painter has ended (Image()); drawn onto itself, it goes as a copy.
    const QImage source = &bitmap.Canvas() == this ? bitmap.Image().copy() : bitmap.Image();
    QPainter *const painter = beginRaster();
    if (!painter)
        return;
    noteDrawn(QRectF(r.ToQRect()), false);
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(r.ToQRect(), source);
}

void TCanvas::StretchDrawPicture(const TRect &r, const QImage &picture)
{
    if (!target() || r.IsEmpty() || picture.isNull())
        return;
    QPainter *const painter = beginRaster();
    if (!painter)
        return;
    noteDrawn(QRectF(r.ToQRect()), false);
    painter->drawImage(r.ToQRect(), picture);
}

namespace {

// The rasteriser's coordinates stay well inside its fixed-point range below this.
constexpr double MaxRasterCoordinate = double(1 << 22);

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

void TCanvas::PlgBlt(
    const QPointF &d0, const QPointF &d1, const QPointF &d3, const QImage &picture, bool smooth)
{
    if (!target() || picture.isNull() || !finitePoint(d0) || !finitePoint(d1)
        || !finitePoint(d3))
        return;
    const double w = picture.width();
    const double h = picture.height();
    const QTransform toCanvas((d1.x() - d0.x()) / w, (d1.y() - d0.y()) / w, (d3.x() - d0.x()) / h,
        (d3.y() - d0.y()) / h, d0.x(), d0.y());
    // The parallelogram's area in pixels: below a millionth of one nothing shows.
    const double area = std::abs(toCanvas.determinant()) * w * h;
    if (!std::isfinite(area) || area < 1e-6)
        return;
    bool invertible = false;
    const QTransform toPicture = toCanvas.inverted(&invertible);
    if (!invertible)
        return;
    const QRectF canvasRect(targetRect());
    // The part of the picture that lands on the image, a pixel wider for the interpolation.
    const QRectF seen = toPicture.mapRect(canvasRect).intersected(QRectF(0, 0, w, h));
    if (seen.isEmpty())
        return;
    const QRect part = seen.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(picture.rect());
    const QRectF partOnCanvas = toCanvas.mapRect(QRectF(part));
    QPainter *const painter = beginRaster();
    if (!painter)
        return;
    noteDrawn(partOnCanvas.intersected(canvasRect), false);
    const bool inRange = std::abs(partOnCanvas.left()) < MaxRasterCoordinate
        && std::abs(partOnCanvas.right()) < MaxRasterCoordinate
        && std::abs(partOnCanvas.top()) < MaxRasterCoordinate
        && std::abs(partOnCanvas.bottom()) < MaxRasterCoordinate;
    if (inRange) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter->setTransform(toCanvas);
        painter->drawImage(QPointF(part.topLeft()), picture, QRectF(part));
        painter->resetTransform();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        return;
    }
    // A picture pixel larger than the rasteriser's range: every image pixel inside the
    // parallelogram takes the picture pixel under its centre (at this size interpolation
    // would change nothing that shows).
    const QRect target = partOnCanvas.intersected(canvasRect).toAlignedRect().intersected(
        targetRect());
    if (target.isEmpty())
        return;
    const QImage source = picture.copy(part).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage patch(target.size(), QImage::Format_ARGB32_Premultiplied);
    patch.fill(Qt::transparent);
    for (int y = 0; y < target.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(patch.scanLine(y));
        for (int x = 0; x < target.width(); ++x) {
            const QPointF p = toPicture.map(QPointF(target.left() + x + 0.5, target.top() + y + 0.5));
            const double sx = std::floor(p.x()) - part.left();
            const double sy = std::floor(p.y()) - part.top();
            if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h || sx < 0 || sy < 0
                || sx >= source.width() || sy >= source.height())
                continue;
            line[x] = source.pixel(int(sx), int(sy));
        }
    }
    painter->drawImage(target.topLeft(), patch);
}

} // namespace platform::canvas
