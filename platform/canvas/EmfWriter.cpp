/*
 * Turns what a QPainter draws into the records of an enhanced metafile. TEmfDevice hands Qt its
 * TEmfPaintEngine; Qt reports state changes to updateState, which stores them and marks pen, brush
 * and font as changed, and then calls a draw method. The draw method maps its points to device
 * pixels, lets the sync methods write the objects and modes it needs, and appends its own record.
 * Objects and modes stay in force from one record to the next, so the engine remembers what it
 * last wrote. Bytes puts a header before the collected records and an end record after them, and
 * Save writes the result to disk.
 */
#include "platform/canvas/EmfWriter.h"

#include "platform/rtl/Exception.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QSaveFile>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <limits>
#include <optional>

namespace platform::canvas {

namespace {

// Stock objects and the values of the records' fields.
constexpr quint32 NullBrush = 0x80000005;
constexpr quint32 NullPen = 0x80000008;
constexpr quint32 PsSolid = 0, PsDash = 1, PsDot = 2, PsDashDot = 3, PsDashDotDot = 4;
constexpr quint32 BsSolid = 0, BsHatched = 2;
constexpr quint32 Alternate = 1, Winding = 2;
constexpr quint32 Transparent = 1;
constexpr quint32 TaBaseline = 24;
constexpr quint32 RgnCopy = 5;
constexpr quint32 SrcCopy = 0x00CC0020;
constexpr quint32 GmCompatible = 1;
constexpr quint32 EtoNone = 0;
// Handles 1-6: two each for pen, brush and font, used in turn (an object is replaced only
// after the new one is selected).
constexpr quint32 HandleCount = 7;

// Packs a colour with red in the lowest byte and drops alpha: red 255, green 128, blue 0 gives
// 0x000080FF.
quint32 colorRef(const QColor &c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

// One record being written: type, size (filled in at the end) and little-endian fields.
class TRecord
{
public:
    // The type fills bytes 0 to 3 and the zero size bytes 4 to 7; finish writes the real size at
    // that fixed place, so nothing may come before these two fields.
    explicit TRecord(quint32 Type)
    {
        u32(Type);
        u32(0);
    }
    // The field methods return the record, so that calls can be chained in the order the format
    // lays the fields out. Nothing is aligned in between, so 16-bit fields have to come in pairs
    // if a 32-bit field follows.
    TRecord &u32(quint32 v)
    {
        const quint32 le = qToLittleEndian(v);
        FBytes.append(reinterpret_cast<const char *>(&le), 4);
        return *this;
    }
    TRecord &i32(qint32 v) { return u32(quint32(v)); }
    TRecord &i16(qint16 v)
    {
        const qint16 le = qToLittleEndian(v);
        FBytes.append(reinterpret_cast<const char *>(&le), 2);
        return *this;
    }
    TRecord &f32(float v)
    {
        // The bits are copied rather than converted, so the float takes the same byte order path
        // as an integer.
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // QRect's right and bottom are the last covered pixel, so the edges go out inclusive. A place
    // that needs exclusive edges, such as the region data in setClip, adds the 1 itself.
    TRecord &rect(const QRect &r)
    {
        return i32(r.left()).i32(r.top()).i32(r.right()).i32(r.bottom());
    }
    TRecord &bytes(const QByteArray &b)
    {
        FBytes.append(b);
        return *this;
    }
    void pad()
    {
        while (FBytes.size() % 4)
            FBytes.append('\0');
    }
    qsizetype size() const { return FBytes.size(); }
    // Pads first, so the stored size counts the padding and the next record starts at a multiple
    // of four bytes. Fields added after this call would not be counted in the size.
    QByteArray finish()
    {
        pad();
        const quint32 le = qToLittleEndian(quint32(FBytes.size()));
        std::memcpy(FBytes.data() + 4, &le, 4);
        return FBytes;
    }

private:
    QByteArray FBytes;
};

// Tells whether the compact 16-bit form of a record can hold the points; one coordinate outside
// -32768 to 32767 forces the 32-bit form for the whole record.
bool fits16(const QPolygon &points)
{
    for (const QPoint &p : points)
        if (p.x() < -32768 || p.x() > 32767 || p.y() < -32768 || p.y() > 32767)
            return false;
    return true;
}

// Maps a point and rounds it to whole device pixels. Infinite or NaN coordinates become 0, and the
// clamp to a thousand million either way keeps the rounded value inside an int.
QPoint toDevice(const QTransform &T, const QPointF &p)
{
    const QPointF d = T.map(p);
    const auto clampInt = [](double v) {
        if (!std::isfinite(v))
            return 0;
        return int(std::lround(std::clamp(v, -1e9, 1e9)));
    };
    return QPoint(clampInt(d.x()), clampInt(d.y()));
}

} // namespace

// Turns painter calls into records. Coordinates arrive untransformed and are mapped with
// the painter's combined transform.
class TEmfPaintEngine : public QPaintEngine
{
public:
    // Claiming all features makes QPainter pass on pens, brushes, transforms and clips as they are
    // instead of emulating them, which is why the draw methods have to map the points themselves.
    TEmfPaintEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override
    {
        // A new painter starts with all three objects marked as changed, so the first drawing
        // writes them again. Records, count and handles from an earlier painter are kept, and the
        // new records follow them.
        FPenDirty = FBrushDirty = FFontDirty = true;
        FTransform = QTransform();
        setActive(true);
        return true;
    }
    bool end() override
    {
        setActive(false);
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &State) override
    {
        const QPaintEngine::DirtyFlags flags = State.state();
        // The transform has to be taken over before the clip cases below, because they map the
        // region or path with FTransform.
        if (flags & DirtyTransform)
            FTransform = State.transform();
        if (flags & DirtyPen) {
            // Only remembered here: the record is written by syncPen when something is drawn, so a
            // pen that is set and replaced unused leaves no trace in the file.
            FPen = State.pen();
            FPenDirty = true;
        }
        if (flags & DirtyBrush) {
            FBrush = State.brush();
            FBrushDirty = true;
        }
        if (flags & DirtyFont) {
            FFont = State.font();
            FFontDirty = true;
        }
        if (flags & DirtyClipEnabled && !State.isClipEnabled())
            setClip(std::nullopt);
        if (flags & DirtyClipRegion)
            applyClip(State.clipOperation(), FTransform.map(State.clipRegion()));
        if (flags & DirtyClipPath) {
            // The clip path is mapped, flattened to one polygon and rounded to whole pixels,
            // because the clip is kept as a QRegion that later clips can be intersected with.
            const QPainterPath path = FTransform.map(State.clipPath());
            applyClip(State.clipOperation(),
                QRegion(path.toFillPolygon().toPolygon(), path.fillRule()));
        }
    }

    void drawPixmap(const QRectF &Target, const QPixmap &Pixmap, const QRectF &Source) override
    {
        drawImage(Target, Pixmap.toImage(), Source, Qt::AutoColor);
    }

    void drawImage(const QRectF &Target, const QImage &Image, const QRectF &Source,
        Qt::ImageConversionFlags) override
    {
        if (Image.isNull() || Target.isEmpty())
            return;
        // Cuts out the used part, widened to whole pixels, so the record holds only that part and
        // can state 0, 0 as its source origin.
        QImage part = Image.copy(Source.toAlignedRect());
        QRect dest;
        if (FTransform.type() <= QTransform::TxScale) {
            // QRect counts its right and bottom pixel as inside, hence the step back by one: a
            // target from 10 to 20 gives left 10, right 19 and width 10.
            dest = QRect(toDevice(FTransform, Target.topLeft()),
                toDevice(FTransform, Target.bottomRight()) - QPoint(1, 1))
                       .normalized();
        } else {
            // A turned picture goes as the axis-aligned picture that shows it.
            const QRectF bounds = FTransform.mapRect(Target);
            dest = bounds.toAlignedRect();
            // The turned picture is drawn into an image the size of its bounding box. The corners
            // it does not cover stay transparent until they are flattened below.
            QImage turned(dest.size(), QImage::Format_ARGB32_Premultiplied);
            turned.fill(Qt::transparent);
            QPainter painter(&turned);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The translation comes after the transform, so the box's top left device pixel lands
            // on 0, 0 of the image.
            painter.setTransform(FTransform * QTransform::fromTranslate(-dest.left(), -dest.top()));
            painter.drawImage(Target, part);
            painter.end();
            part = turned;
        }
        if (dest.isEmpty())
            return;
        // The format keeps no alpha in a plain bitmap: transparent parts show white.
        QImage flat(part.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, part);
        }
        const int w = flat.width();
        const int h = flat.height();
        QByteArray bits;
        bits.reserve(qsizetype(w) * h * 4);
        // A positive bitmap height means that the last row is stored first. With four bytes a
        // pixel the rows need no padding of their own.
        for (int y = h - 1; y >= 0; --y)
            bits.append(reinterpret_cast<const char *>(flat.constScanLine(y)), qsizetype(w) * 4);
        TRecord r(EMR_STRETCHDIBITS);
        const quint32 headerBytes = 40;
        // Bytes before the bitmap header: 8 for type and size, 16 for the bounds and 14 fields of
        // 4. The pixels follow the 40-byte header at 120. A field added to the record would move
        // both offsets.
        const quint32 offBmi = 80;
        r.rect(dest)
            .i32(dest.left())
            .i32(dest.top())
            .i32(0)
            .i32(0)
            .i32(w)
            .i32(h)
            .u32(offBmi)
            .u32(headerBytes)
            .u32(offBmi + headerBytes)
            .u32(quint32(bits.size()))
            .u32(0)
            .u32(SrcCopy)
            .i32(dest.width())
            .i32(dest.height());
        // BITMAPINFOHEADER: 32 bits a pixel, uncompressed, bottom-up.
        r.u32(headerBytes).i32(w).i32(h).i16(1).i16(32).u32(0).u32(quint32(bits.size())).i32(0).i32(0).u32(0).u32(0);
        r.bytes(bits);
        add(r, dest);
    }

    void drawPolygon(const QPointF *Points, int Count, PolygonDrawMode Mode) override
    {
        if (Count < 2)
            return;
        QPolygon device(Count);
        for (int i = 0; i < Count; ++i)
            device[i] = toDevice(FTransform, Points[i]);
        // An open line has no inside, so brush and fill mode are left pending for a later figure
        // that needs them.
        if (Mode == PolylineMode) {
            syncPen();
            polyRecord(EMR_POLYLINE16, EMR_POLYLINE, device);
            return;
        }
        syncPen();
        syncBrush();
        syncFillMode(Mode == WindingMode ? Winding : Alternate);
        polyRecord(EMR_POLYGON16, EMR_POLYGON, device);
    }
    void drawPolygon(const QPoint *Points, int Count, PolygonDrawMode Mode) override
    {
        // Converted to floating point so that integer points take the same mapping and rounding as
        // the others.
        QList<QPointF> points(Count);
        for (int i = 0; i < Count; ++i)
            points[i] = Points[i];
        drawPolygon(points.constData(), Count, Mode);
    }

    void drawPath(const QPainterPath &Path) override
    {
        if (Path.isEmpty())
            return;
        const QList<QPolygonF> polygons = Path.toSubpathPolygons();
        bool curves = false;
        // One curve anywhere sends the whole path through the path records, since a poly-polygon
        // can hold only straight edges.
        for (int i = 0; i < Path.elementCount() && !curves; ++i)
            curves = Path.elementAt(i).isCurveTo();
        const bool fill = FBrush.style() != Qt::NoBrush;
        const bool stroke = FPen.style() != Qt::NoPen;
        // Pen, brush and fill mode are written before the path begins, so that no object or mode
        // record falls between the begin and end records of the path.
        syncPen();
        syncBrush();
        syncFillMode(Path.fillRule() == Qt::WindingFill ? Winding : Alternate);
        // Straight figures that are all closed and filled go as one poly-polygon.
        if (!curves && fill && !stroke) {
            QList<QPolygon> figures;
            for (const QPolygonF &polygon : polygons)
                if (polygon.size() > 2)
                    figures << mapPolygon(polygon);
            if (!figures.isEmpty()) {
                polyPolygon(figures);
                return;
            }
        }
        FRecords.append(TRecord(EMR_BEGINPATH).finish());
        ++FCount;
        QRect bounds;
        int i = 0;
        const int n = Path.elementCount();
        while (i < n) {
            const QPainterPath::Element start = Path.elementAt(i);
            // Each turn of the outer loop takes one subpath: its start point, then runs of curves
            // or lines up to the next move.
            const QPoint first = toDevice(FTransform, start);
            TRecord move(EMR_MOVETOEX);
            move.i32(first.x()).i32(first.y());
            add(move, QRect(first, first));
            bounds |= QRect(first, first);
            QPoint last = first;
            ++i;
            while (i < n && !Path.elementAt(i).isMoveTo()) {
                QPolygon run;
                const bool curve = Path.elementAt(i).isCurveTo();
                if (curve) {
                    // Qt stores a cubic curve as three elements, two control points and the end
                    // point, so a run grows by three points at a time. Two curves in a row make
                    // one record with six points.
                    while (i + 2 < n && Path.elementAt(i).isCurveTo()) {
                        run << toDevice(FTransform, Path.elementAt(i))
                            << toDevice(FTransform, Path.elementAt(i + 1))
                            << toDevice(FTransform, Path.elementAt(i + 2));
                        i += 3;
                    }
                    if (run.isEmpty()) {
                        ++i;
                        continue;
                    }
                } else {
                    while (i < n && Path.elementAt(i).isLineTo())
                        run << toDevice(FTransform, Path.elementAt(i++));
                }
                // These records go on from the current position, so the run leaves out its start
                // point. The move record or the run before it has set that position.
                polyRecord(curve ? EMR_POLYBEZIERTO16 : EMR_POLYLINETO16,
                    curve ? EMR_POLYBEZIERTO : EMR_POLYLINETO, run);
                bounds |= run.boundingRect();
                last = run.last();
            }
            if (last == first && fill) {
                FRecords.append(TRecord(EMR_CLOSEFIGURE).finish());
                ++FCount;
            }
        }
        FRecords.append(TRecord(EMR_ENDPATH).finish());
        ++FCount;
        // The path is painted by one record chosen from the brush and pen styles; with a brush and
        // no pen, for example, it is only filled.
        const quint32 kind = fill && stroke ? EMR_STROKEANDFILLPATH
            : fill                          ? EMR_FILLPATH
                                            : EMR_STROKEPATH;
        TRecord paint(kind);
        paint.rect(bounds);
        add(paint, bounds);
    }

    void drawTextItem(const QPointF &Position, const QTextItem &Item) override
    {
        const QString text = Item.text();
        if (text.isEmpty())
            return;
        const QFont font = Item.font();
        // The root of the determinant is the mean scale of the transform. Doubling both axes gives
        // 2, and so does stretching a single axis by four.
        const double scale = std::sqrt(std::abs(FTransform.determinant()));
        const double angle = std::atan2(FTransform.m12(), FTransform.m11()) * 180 / M_PI;
        // The format counts tenths of a degree counter-clockwise, while Qt's angle grows clockwise
        // with y pointing down. A painter turned by 90 degrees therefore gives -900.
        const int escapement = int(std::lround(-angle * 10));
        const double pixelSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
        // A negative height asks for the character height rather than the cell height. A 12 pixel
        // font at scale 2 gives -24, and the size never drops below one pixel.
        const int height = -std::max(1, int(std::lround(pixelSize * scale)));
        syncTextFont(font, height, escapement);
        // Qt draws text in the pen's colour, so it is taken from the stored pen without creating a
        // pen object.
        syncTextColor(FPen.color());
        const QPoint at = toDevice(FTransform, Position);
        const QFontMetricsF metrics(font);
        QList<qint32> advances;
        // One advance for each UTF-16 unit, scaled and rounded by itself. A reader places the
        // characters by these values, not by the metrics of the font it finds.
        for (const QChar c : text)
            advances << qint32(std::lround(metrics.horizontalAdvance(c) * scale));
        const qint32 width = std::accumulate(advances.begin(), advances.end(), qint32(0));
        const QRect bounds(at.x(), at.y() + height, std::max(width, 1), -height);
        QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        while (utf16.size() % 4)
            utf16.append('\0');
        // Bytes before the string, counted from the start of the record. The advances follow the
        // padded text: three characters take 6 bytes, padded to 8, so they start at 84.
        const quint32 offString = 76;
        const quint32 offDx = offString + quint32(utf16.size());
        TRecord r(EMR_EXTTEXTOUTW);
        r.rect(bounds).u32(GmCompatible).f32(1).f32(1);
        r.i32(at.x()).i32(at.y()).u32(quint32(text.size())).u32(offString).u32(EtoNone);
        // An empty QRect at the origin has -1 as right and bottom, so this writes 0, 0, -1, -1.
        r.rect(QRect(0, 0, 0, 0) /* no clip rectangle */).u32(offDx);
        r.bytes(utf16);
        for (qint32 a : advances)
            r.i32(a);
        add(r, bounds);
    }

    QByteArray Records() const { return FRecords; }
    quint32 Count() const { return FCount; }
    QRect Bounds() const { return FBounds; }

private:
    // Appends a record that has a place in the picture and widens the picture's bounds by it; an
    // invalid rectangle leaves them alone. Object and mode records are appended directly and have
    // to be counted by hand.
    void add(TRecord &Record, const QRect &Bounds)
    {
        FRecords.append(Record.finish());
        ++FCount;
        if (Bounds.isValid())
            FBounds |= Bounds;
    }

    QPolygon mapPolygon(const QPolygonF &Polygon) const
    {
        QPolygon device(Polygon.size());
        for (int i = 0; i < Polygon.size(); ++i)
            device[i] = toDevice(FTransform, Polygon[i]);
        return device;
    }

    // Writes the bounds, the point count and then the points, as the record types passed in here
    // share this layout. Small is used when all points fit 16 bits, Large otherwise.
    void polyRecord(quint32 Small, quint32 Large, const QPolygon &Points)
    {
        const QRect bounds = Points.boundingRect();
        const bool small = fits16(Points);
        TRecord r(small ? Small : Large);
        r.rect(bounds).u32(quint32(Points.size()));
        for (const QPoint &p : Points) {
            if (small)
                r.i16(qint16(p.x())).i16(qint16(p.y()));
            else
                r.i32(p.x()).i32(p.y());
        }
        add(r, bounds);
    }

    // The format wants the point count of each figure before the first point, hence the separate
    // passes. Two triangles give 2 figures, 6 points in total, the counts 3 and 3, then the
    // points. One figure beyond 16 bits makes all of them 32-bit.
    void polyPolygon(const QList<QPolygon> &Figures)
    {
        QRect bounds;
        quint32 total = 0;
        bool small = true;
        for (const QPolygon &f : Figures) {
            bounds |= f.boundingRect();
            total += quint32(f.size());
            small = small && fits16(f);
        }
        TRecord r(small ? EMR_POLYPOLYGON16 : EMR_POLYPOLYGON);
        r.rect(bounds).u32(quint32(Figures.size())).u32(total);
        for (const QPolygon &f : Figures)
            r.u32(quint32(f.size()));
        for (const QPolygon &f : Figures)
            for (const QPoint &p : f) {
                if (small)
                    r.i16(qint16(p.x())).i16(qint16(p.y()));
                else
                    r.i32(p.x()).i32(p.y());
            }
        add(r, bounds);
    }

    // Makes the object at one of its two handles, selects it and deletes the one it replaces.
    void replaceObject(quint32 &Current, quint32 First, TRecord &Create)
    {
        // With First 1 the handles run 1, 2, 1 and so on, and an empty Current starts at First.
        // The caller has already put the handle into Create by the same rule, so the two must be
        // changed together.
        const quint32 next = Current == First ? First + 1 : First;
        FRecords.append(Create.finish());
        ++FCount;
        select(next);
        deleteObject(Current);
        Current = next;
    }
    // Deletes the object at Handle (0: none) and forgets it.
    void deleteObject(quint32 &Handle)
    {
        if (Handle == 0)
            return;
        TRecord del(EMR_DELETEOBJECT);
        del.u32(Handle);
        FRecords.append(del.finish());
        ++FCount;
        Handle = 0;
    }
    void select(quint32 Handle)
    {
        TRecord r(EMR_SELECTOBJECT);
        r.u32(Handle);
        FRecords.append(r.finish());
        ++FCount;
    }

    void syncPen()
    {
        if (!FPenDirty)
            return;
        FPenDirty = false;
        // With no pen the stock null pen is selected first, so the own pen is no longer in use
        // when it is deleted. The handle goes back to 0 and the next pen starts at 1 again.
        if (FPen.style() == Qt::NoPen) {
            select(NullPen);
            deleteObject(FPenHandle);
            return;
        }
        quint32 style = PsSolid;
        switch (FPen.style()) {
        case Qt::DashLine:
            style = PsDash;
            break;
        case Qt::DotLine:
            style = PsDot;
            break;
        case Qt::DashDotLine:
            style = PsDashDot;
            break;
        case Qt::DashDotDotLine:
            style = PsDashDotDot;
            break;
        case Qt::CustomDashLine: {
            // The format's pens have no free patterns, so the nearest fixed style is chosen by the
            // number of entries. Dash, gap, dot, gap has four and becomes dash-dot; a pair becomes
            // a dash if its first entry is at least 2, else a dot.
            const QList<qreal> dashes = FPen.dashPattern();
            style = dashes.size() >= 6 ? PsDashDotDot
                : dashes.size() >= 4   ? PsDashDot
                : !dashes.isEmpty() && dashes.first() >= 2 ? PsDash
                                                           : PsDot;
            break;
        }
        default:
            break;
        }
        const double scale = std::sqrt(std::abs(FTransform.determinant()));
        // Width 0 stands for a one pixel line at any scale and is kept for cosmetic pens. Other
        // pens are scaled and get at least one pixel: 1.5 at scale 2 gives 3.
        const int width = FPen.isCosmetic() || FPen.widthF() == 0
            ? 0
            : std::max(1, int(std::lround(FPen.widthF() * scale)));
        const quint32 handle = FPenHandle == 1 ? 2 : 1;
        TRecord create(EMR_CREATEPEN);
        // The width is stored as a point, of which only x counts; the 0 after it is the y.
        create.u32(handle).u32(style).i32(width).i32(0).u32(colorRef(FPen.color()));
        replaceObject(FPenHandle, 1, create);
    }

    void syncBrush()
    {
        if (!FBrushDirty)
            return;
        FBrushDirty = false;
        if (FBrush.style() == Qt::NoBrush) {
            select(NullBrush);
            deleteObject(FBrushHandle);
            return;
        }
        quint32 style = BsSolid;
        quint32 hatch = 0;
        switch (FBrush.style()) {
        case Qt::HorPattern:
            style = BsHatched, hatch = 0;
            break;
        case Qt::VerPattern:
            style = BsHatched, hatch = 1;
            break;
        case Qt::FDiagPattern:
            style = BsHatched, hatch = 2;
            break;
        case Qt::BDiagPattern:
            style = BsHatched, hatch = 3;
            break;
        case Qt::CrossPattern:
            style = BsHatched, hatch = 4;
            break;
        case Qt::DiagCrossPattern:
            style = BsHatched, hatch = 5;
            break;
        // Styles without a hatch of their own, such as gradients and textures, go as a solid brush
        // in the brush's colour.
        default:
            break;
        }
        const quint32 handle = FBrushHandle == 3 ? 4 : 3;
        TRecord create(EMR_CREATEBRUSHINDIRECT);
        create.u32(handle).u32(style).u32(colorRef(FBrush.color())).u32(hatch);
        replaceObject(FBrushHandle, 3, create);
    }

    void syncFillMode(quint32 Mode)
    {
        // FFillMode starts at 0, which is neither of the two modes, so the first filled figure
        // writes the record in any case.
        if (FFillMode == Mode)
            return;
        FFillMode = Mode;
        TRecord r(EMR_SETPOLYFILLMODE);
        r.u32(Mode);
        FRecords.append(r.finish());
        ++FCount;
    }

    void syncTextFont(const QFont &Font, int Height, int Escapement)
    {
        // The record's name field has 32 UTF-16 units; cutting at 31 leaves room for the closing
        // zero.
        const QString face = Font.family().left(31);
        const int weight = Font.bold() ? 700 : 400;
        // Height and escapement are compared as well as the font, because a new transform changes
        // them without marking the font as changed.
        if (!FFontDirty && FFontHandle != 0 && FTextHeight == Height && FTextEscapement == Escapement
            && FTextFace == face && FTextWeight == weight && FTextItalic == Font.italic()
            && FTextUnderline == Font.underline() && FTextStrike == Font.strikeOut())
            return;
        FFontDirty = false;
        FTextHeight = Height;
        FTextEscapement = Escapement;
        FTextFace = face;
        FTextWeight = weight;
        FTextItalic = Font.italic();
        FTextUnderline = Font.underline();
        FTextStrike = Font.strikeOut();
        const quint32 handle = FFontHandle == 5 ? 6 : 5;
        TRecord create(EMR_EXTCREATEFONTINDIRECTW);
        // The second escapement fills the orientation field, so the characters turn together with
        // their baseline.
        create.u32(handle).i32(Height).i32(0).i32(Escapement).i32(Escapement).i32(weight);
        // Italic, underline, strike-out, character set (1: default), output, clip, quality,
        // pitch and family, each one byte.
        QByteArray flags(8, '\0');
        flags[0] = char(FTextItalic);
        flags[1] = char(FTextUnderline);
        flags[2] = char(FTextStrike);
        flags[3] = char(1);
        create.bytes(flags);
        QByteArray name(64, '\0');
        std::memcpy(name.data(), face.utf16(), size_t(face.size()) * 2);
        create.bytes(name);
        replaceObject(FFontHandle, 5, create);
        // Transparent background and baseline alignment stay in force once set, so they are
        // written with the first font only. Baseline alignment matches the position Qt passes for
        // a text.
        if (!FTextModesSet) {
            FTextModesSet = true;
            TRecord mode(EMR_SETBKMODE);
            mode.u32(Transparent);
            FRecords.append(mode.finish());
            TRecord align(EMR_SETTEXTALIGN);
            align.u32(TaBaseline);
            FRecords.append(align.finish());
            FCount += 2;
        }
    }

    void syncTextColor(const QColor &Color)
    {
        const quint32 ref = colorRef(Color);
        // The flag is needed because black packs to 0, the starting value of FTextColor; without
        // it a first black text would seem to have its colour already.
        if (FTextColorSet && FTextColor == ref)
            return;
        FTextColorSet = true;
        FTextColor = ref;
        TRecord r(EMR_SETTEXTCOLOR);
        r.u32(ref);
        FRecords.append(r.finish());
        ++FCount;
    }

    // Works out the whole resulting clip, since setClip replaces the old one. Intersecting while
    // no clip is set simply takes the new region.
    void applyClip(Qt::ClipOperation Operation, const QRegion &Region)
    {
        if (Operation == Qt::NoClip)
            setClip(std::nullopt);
        else if (Operation == Qt::IntersectClip && FClip)
            setClip(FClip->intersected(Region));
        else
            setClip(Region);
    }

    void setClip(const std::optional<QRegion> &Region)
    {
        if (Region == FClip)
            return;
        FClip = Region;
        TRecord r(EMR_EXTSELECTCLIPRGN);
        if (!Region) {
            // A copy with no region data removes the clip.
            r.u32(0).u32(RgnCopy);
        } else {
            const int rects = Region->rectCount();
            const QRect bound = Region->boundingRect();
            // Region data is a 32-byte header and 16 bytes for each rectangle, so two rectangles
            // give 64.
            r.u32(quint32(32 + 16 * rects)).u32(RgnCopy);
            r.u32(32).u32(1).u32(quint32(rects)).u32(quint32(16 * rects));
            // The format's rectangles exclude their right and bottom edge while QRect includes
            // them, hence the added 1.
            r.i32(bound.left()).i32(bound.top()).i32(bound.right() + 1).i32(bound.bottom() + 1);
            for (const QRect &rect : *Region)
                r.i32(rect.left()).i32(rect.top()).i32(rect.right() + 1).i32(rect.bottom() + 1);
        }
        FRecords.append(r.finish());
        ++FCount;
        if (Region) {
            // The same clip as a path too, for readers that take clip paths but not regions.
            FRecords.append(TRecord(EMR_BEGINPATH).finish());
            for (const QRect &rect : *Region) {
                QPolygon box(QRect(rect.left(), rect.top(), rect.width() + 1, rect.height() + 1), true);
                box.removeLast();
                TRecord move(EMR_MOVETOEX);
                move.i32(box.first().x()).i32(box.first().y());
                FRecords.append(move.finish());
                TRecord lines(EMR_POLYLINETO16);
                // Three points are enough after the move to the first corner; the close record
                // draws the fourth side.
                lines.rect(box.boundingRect()).u32(3);
                for (int i = 1; i < 4; ++i)
                    lines.i16(qint16(box[i].x())).i16(qint16(box[i].y()));
                FRecords.append(lines.finish());
                FRecords.append(TRecord(EMR_CLOSEFIGURE).finish());
                FCount += 3;
            }
            FRecords.append(TRecord(EMR_ENDPATH).finish());
            TRecord select(EMR_SELECTCLIPPATH);
            select.u32(RgnCopy);
            FRecords.append(select.finish());
            FCount += 3;
        }
    }

    QTransform FTransform;
    QPen FPen;
    QBrush FBrush;
    QFont FFont;
    bool FPenDirty = true;
    bool FBrushDirty = true;
    bool FFontDirty = true;
    quint32 FPenHandle = 0;
    quint32 FBrushHandle = 0;
    quint32 FFontHandle = 0;
    quint32 FFillMode = 0;
    int FTextHeight = 0;
    int FTextEscapement = 0;
    QString FTextFace;
    int FTextWeight = 0;
    bool FTextItalic = false;
    bool FTextUnderline = false;
    bool FTextStrike = false;
    bool FTextModesSet = false;
    bool FTextColorSet = false;
    quint32 FTextColor = 0;
    // No value means no clip at all; an empty region is a clip that hides everything.
    std::optional<QRegion> FClip;
    QByteArray FRecords;
    // Goes up by one for each record appended to FRecords, because the header states the number of
    // records.
    quint32 FCount = 0;
    QRect FBounds;
};

TEmfDevice::TEmfDevice(const QSize &SizePixels, const QSize &FrameHundredthsMM, int DotsPerInch)
    : FSize(SizePixels)
    , FFrame(FrameHundredthsMM)
    , FDpi(DotsPerInch > 0 ? DotsPerInch : 96)
    , FEngine(std::make_unique<TEmfPaintEngine>())
{
}

// Defined here, where TEmfPaintEngine is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
TEmfDevice::~TEmfDevice() = default;

QPaintEngine *TEmfDevice::paintEngine() const
{
    return FEngine.get();
}

int TEmfDevice::metric(PaintDeviceMetric Metric) const
{
    switch (Metric) {
    case PdmWidth:
        return FSize.width();
    case PdmHeight:
        return FSize.height();
    case PdmWidthMM:
        // The frame is in hundredths of a millimetre and Qt asks for whole millimetres, so the
        // rest is cut off.
        return FFrame.width() / 100;
    case PdmHeightMM:
        return FFrame.height() / 100;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return FDpi;
    case PdmNumColors:
        return std::numeric_limits<int>::max();
    case PdmDepth:
        return 32;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

QByteArray TEmfDevice::Bytes() const
{
    // Reads the engine's state without changing it, so the bytes can be taken between drawings and
    // drawing can go on afterwards.
    const QByteArray records = FEngine->Records();
    // The picture is the frame from the origin, and whatever was drawn beyond it.
    const QRect bounds = FEngine->Bounds() | QRect(QPoint(0, 0), FSize);
    TRecord end(EMR_EOF);
    // No palette entries, the offset where they would start, and the record's own size again: 8
    // bytes of type and size plus these three fields make 20.
    end.u32(0).u32(16).u32(20);
    const QByteArray eof = end.finish();

    // The header: bounds in device units, frame in hundredths of a millimetre, the reference
    // device at the drawing's resolution.
    const int deviceW = std::max(1, int(std::lround(FFrame.width() / 2540.0 * FDpi)));
    // An inch has 2540 hundredths of a millimetre, so a height of 29700 at 96 dots per inch gives
    // 1123 pixels. At least 1 keeps the device size from being zero.
    const int deviceH = std::max(1, int(std::lround(FFrame.height() / 2540.0 * FDpi)));
    // Two names, each ended by a zero, and one more zero to close the list: 11 characters, or 22
    // bytes.
    const QString description = QStringLiteral("Plan") + QChar(0) + QStringLiteral("Page")
        + QChar(0) + QChar(0);
    QByteArray text(reinterpret_cast<const char *>(description.utf16()), description.size() * 2);
    // Size of the fixed part, and so the offset of the description. It must match the fields
    // written below, including type and size.
    const quint32 headerSize = 108;
    TRecord header(EMR_HEADER);
    header.rect(bounds).i32(0).i32(0).i32(FFrame.width()).i32(FFrame.height());
    header.u32(0x464D4520).u32(0x10000);
    // The header states the length of the whole file, so the padding that finish adds to the text
    // is worked out beforehand: 22 bytes count as 24.
    const qsizetype total = headerSize + ((text.size() + 3) / 4) * 4 + records.size() + eof.size();
    // The 2 stands for the header and the end record, which the engine does not count. The handle
    // count includes the reserved handle 0.
    header.u32(quint32(total)).u32(FEngine->Count() + 2).i16(qint16(HandleCount)).i16(0);
    header.u32(quint32(description.size())).u32(headerSize).u32(0);
    header.i32(deviceW).i32(deviceH).i32(FFrame.width() / 100).i32(FFrame.height() / 100);
    header.u32(0).u32(0).u32(0);
    // The reference device's size again in micrometres; a hundredth of a millimetre is 10 of them.
    header.i32(FFrame.width() * 10).i32(FFrame.height() * 10);
    header.bytes(text);
    return header.finish() + records + eof;
}

void TEmfDevice::Save(const QString &FileName) const
{
    const QByteArray bytes = Bytes();
    QSaveFile file(FileName);
    // The order matters: commit puts the new file in place and is reached only after the file was
    // opened and all bytes were accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw rtl::EFCreateError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
}

} // namespace platform::canvas
