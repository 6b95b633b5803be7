/*
 * Turns Windows metafiles (WMF, placeable WMF and EMF) into SVG text and draws that text into an
 * image. MetafileKind picks the format from the leading bytes, checkWmf or checkEmf walks the
 * records and builds a corrected copy, and only that copy goes to libwmf or emf2svg. The SVG that
 * comes back is searched for outside references before RenderMetafile paints it with Qt. Failure
 * is an empty array or a null image, with the reason put in Error when the caller passes one. The
 * byte helpers check no ranges, so their callers test sizes first.
 */
#include "platform/pictures/Metafiles.h"

#include "platform/pictures/PictureFiles.h"

#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}
#include <emf2svg.h>

namespace platform::pictures {

namespace {

constexpr quint32 PlaceableKey = 0x9AC6CDD7u;
constexpr quint32 EmfSignature = 0x464D4520u; // " EMF"
constexpr qsizetype PlaceableSize = 22;
constexpr qsizetype WmfHeaderSize = 18;
constexpr qsizetype EmfMinHeaderSize = 88;
// The longer side of the SVG canvas: enough for the readers' coordinates to keep detail, the
// drawing scales to any picture size.
constexpr int SvgSide = 1000;
// The longest side of a frame in the metafile's units that is taken as real.
constexpr qint64 MaxFrameSide = qint64(1) << 24;

// Little-endian on any machine; at + 1 must lie inside b. Going through uchar keeps bytes above
// 0x7F from being sign-extended: D7 CD gives 0xCDD7.
quint16 u16(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

qint16 i16(const QByteArray &b, qsizetype at)
{
    return qint16(u16(b, at));
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

qint32 i32(const QByteArray &b, qsizetype at)
{
    return qint32(u32(b, at));
}

void put16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray &b, qsizetype at, quint32 v)
{
    put16(b, at, quint16(v & 0xFFFF));
    put16(b, at + 2, quint16(v >> 16));
}

bool isWmfHeaderAt(const QByteArray &b, qsizetype at)
{
    if (b.size() - at < WmfHeaderSize)
        return false;
    // words is the header's own length in 16-bit words: 9 for the 18 bytes of WmfHeaderSize.
    const quint16 type = u16(b, at), words = u16(b, at + 2), version = u16(b, at + 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

void fail(QString *Error, const QString &text)
{
    if (Error)
        *Error = text;
}

// A WMF checked record by record and rewritten for libwmf: a placeable header first (the
// file's own, or one made from the window records so that the picture keeps its frame), the
// header's sizes and object count as the records are, nothing after the end record.
struct WmfFile
{
    QByteArray Bytes;
    // Stays false when a plain WMF sets no usable window extent; wmfToSvg then keeps the bounds
    // that libwmf finds by scanning.
    bool HasFrame = false;
    QRectF Frame; // in points
};

// One walk over the records finds the end record, the largest record, the number of object-making
// records and the first window origin and extent; the frame and the rewritten file are built from
// these. out is written only when no check can fail any more.
bool checkWmf(const QByteArray &in, WmfFile &out, QString *Error)
{
    const bool placeable = in.size() >= PlaceableSize && u32(in, 0) == PlaceableKey;
    const qsizetype start = placeable ? PlaceableSize : 0;
    if (!isWmfHeaderAt(in, start)) {
        fail(Error, QStringLiteral("no WMF header"));
        return false;
    }
    qsizetype pos = start + WmfHeaderSize, end = -1;
    quint32 maxRecord = 0;
    quint32 creates = 0;
    bool hasOrigin = false, hasExtent = false;
    qint16 originX = 0, originY = 0, extentX = 0, extentY = 0;
    // A record starts with a 32-bit length in words and a 16-bit function number, six bytes in
    // all.
    while (in.size() - pos >= 6) {
        const quint32 words = u32(in, pos);
        const quint16 function = u16(in, pos + 4);
        // Three words are the record's own header. A length of 0 would also keep pos where it is
        // and the loop would never end.
        if (words < 3) {
            fail(Error, QStringLiteral("WMF record shorter than its header"));
            return false;
        }
        // Widened before doubling: 0x80000000 words would wrap to 0 bytes in 32 bits and pass the
        // next test.
        const qint64 bytes = qint64(words) * 2;
        if (bytes > in.size() - pos) {
            fail(Error, QStringLiteral("WMF record beyond the end of the file"));
            return false;
        }
        maxRecord = std::max(maxRecord, words);
        switch (function) {
        case 0x0000: // META_EOF
            end = pos + bytes;
            break;
        case 0x020B: // META_SETWINDOWORG: y, x
            if (!hasOrigin && bytes >= 10) {
                originY = i16(in, pos + 6);
                originX = i16(in, pos + 8);
                hasOrigin = true;
            }
            break;
        case 0x020C: // META_SETWINDOWEXT: y, x
            if (!hasExtent && bytes >= 10) {
                extentY = i16(in, pos + 6);
                extentX = i16(in, pos + 8);
                // A zero extent gives no frame, so a later record may still supply one.
                hasExtent = extentX != 0 && extentY != 0;
            }
            break;
        case 0x00F7: // the records that make an object
        case 0x01F9:
        case 0x0142:
        case 0x02FA:
        case 0x02FB:
        case 0x02FC:
        case 0x06FF:
            ++creates;
            break;
        default:
            break;
        }
        // The break inside the switch leaves only the switch, so the loop is ended here, with end
        // just behind the end record.
        if (end >= 0)
            break;
        pos += bytes;
    }
    if (end < 0) {
        fail(Error, QStringLiteral("WMF without its end record"));
        return false;
    }

    QByteArray header;
    // Used when the file names no scale of its own: 1440 units to the inch make each unit a
    // twentieth of a point.
    int inch = 1440;
    QRect frame;
    if (placeable) {
        header = in.left(PlaceableSize);
        inch = u16(in, 14);
        frame = QRect(QPoint(i16(in, 6), i16(in, 8)), QPoint(i16(in, 10), i16(in, 12)));
    } else if (hasExtent) {
        header = QByteArray(PlaceableSize, '\0');
        put32(header, 0, PlaceableKey);
        const int x1 = originX, y1 = originY;
        // The header holds signed 16-bit corners, so the far one is clamped: origin 30000 with
        // extent 5000 ends at 32767 instead of wrapping to a negative number.
        const int x2 = std::clamp(x1 + int(extentX), -32768, 32767);
        const int y2 = std::clamp(y1 + int(extentY), -32768, 32767);
        // A negative extent runs the axis backwards, so the corners are put in order: origin 0
        // with extent -1440 gives left -1440 and right 0.
        put16(header, 6, quint16(qint16(std::min(x1, x2))));
        put16(header, 8, quint16(qint16(std::min(y1, y2))));
        put16(header, 10, quint16(qint16(std::max(x1, x2))));
        put16(header, 12, quint16(qint16(std::max(y1, y2))));
        put16(header, 14, quint16(inch));
        // The checksum is the XOR of the header's first ten 16-bit words, so every other field has
        // to be in place before it.
        quint16 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum ^= u16(header, i);
        put16(header, 20, sum);
        frame = QRect(
            QPoint(i16(header, 6), i16(header, 8)), QPoint(i16(header, 10), i16(header, 12)));
    }
    if (!header.isEmpty()) {
        // the frame's corners are exclusive on the right and bottom
        const qint64 w = qint64(frame.right()) - frame.left(),
                     h = qint64(frame.bottom()) - frame.top();
        // An inch of 0 would divide by zero below; equal or swapped corners leave no area to draw.
        if (inch <= 0 || w <= 0 || h <= 0) {
            fail(Error, QStringLiteral("WMF without a frame"));
            return false;
        }
        // the reader places the window's origin at 0, 0
        const double points = 72.0 / inch;
        // With origin 100, extent 1440 and inch 1440 the frame runs from 100 to 1540; taking the
        // origin off gives left 0, and 0.05 points per unit gives a width of 72 points.
        const int left = frame.left() - (hasOrigin ? originX : 0);
        const int top = frame.top() - (hasOrigin ? originY : 0);
        out.Frame = QRectF(left * points, top * points, w * points, h * points);
        out.HasFrame = true;
    }

    QByteArray body = in.mid(start, end - start);
    put32(body, 6, quint32((end - start) / 2));
    // The object count is only ever raised: a header that declares 2 objects in a file that makes
    // 5 gets 5, one that declares 8 keeps 8. Deletions are not subtracted.
    put16(body, 10,
        quint16(std::clamp<quint32>(std::max<quint32>(u16(body, 10), creates), 0, 0xFFFF)));
    put32(body, 12, maxRecord);
    out.Bytes = header + body;
    return true;
}

// An EMF checked record by record: the header record with its signature and a frame, every
// record inside the file, the end record last. The copy handed on ends at the end record,
// its header carries the sizes as they are and no description, palette or pixel format.
bool checkEmf(const QByteArray &in, QByteArray &out, QSizeF &frame, QString *Error)
{
    if (in.size() < EmfMinHeaderSize || u32(in, 0) != 1 || u32(in, 40) != EmfSignature) {
        fail(Error, QStringLiteral("no EMF header"));
        return false;
    }
    const quint32 headerSize = u32(in, 4);
    if (headerSize < EmfMinHeaderSize || headerSize % 4 != 0 || headerSize > quint64(in.size())) {
        fail(Error, QStringLiteral("EMF header of a wrong size"));
        return false;
    }
    // Subtracting in 64 bits cannot overflow even for corners at both ends of the 32-bit range;
    // such a side is then refused as longer than MaxFrameSide.
    const qint64 w = qint64(i32(in, 16)) - i32(in, 8), h = qint64(i32(in, 20)) - i32(in, 12);
    if (w <= 0 || h <= 0 || w > MaxFrameSide || h > MaxFrameSide) {
        fail(Error, QStringLiteral("EMF without a frame"));
        return false;
    }
    qsizetype pos = headerSize, end = -1;
    // Starts at 1 for the header record, which the loop does not visit.
    quint32 records = 1;
    while (in.size() - pos >= 8) {
        const quint32 type = u32(in, pos), size = u32(in, pos + 4);
        // Type and size alone take 8 bytes, and a size of 0 would hold the loop on the same record
        // for ever.
        if (size < 8 || size % 4 != 0) {
            fail(Error, QStringLiteral("EMF record of a wrong size"));
            return false;
        }
        if (size > quint64(in.size() - pos)) {
            fail(Error, QStringLiteral("EMF record beyond the end of the file"));
            return false;
        }
        if (type == 1) {
            fail(Error, QStringLiteral("EMF with a second header"));
            return false;
        }
        ++records;
        pos += size;
        if (type == 14) { // EMR_EOF
            end = pos;
            break;
        }
    }
    if (end < 0) {
        fail(Error, QStringLiteral("EMF without its end record"));
        return false;
    }
    out = in.left(end);
    put32(out, 48, quint32(end));
    put32(out, 52, records);
    put32(out, 60, 0); // description length
    put32(out, 64, 0); // description offset
    put32(out, 68, 0); // palette entries
    // In an 88-byte header, offset 88 is already the next record, which must not be overwritten.
    if (headerSize >= 100) {
        put32(out, 88, 0); // pixel format size
        put32(out, 92, 0); // pixel format offset
    }
    frame = QSizeF(double(w), double(h));
    return true;
}

// Scales the longer side to SvgSide and the other in proportion, rounded to the nearest: 2000 by
// 500 gives 1000 by 250. A thin frame such as 3000 by 1 would round to 0 and is raised to 1. The
// longer side must be above zero, which the callers' checks ensure.
QSize svgSize(QSizeF frame)
{
    const double longer = std::max(frame.width(), frame.height());
    return QSize(std::max(1, int(frame.width() / longer * SvgSide + 0.5)),
        std::max(1, int(frame.height() / longer * SvgSide + 0.5)));
}

// libwmf allocates through these: every block carries its size in front, and the total stays
// under the picture allocation limit.
struct AllocationBudget
{
    // The sizes asked for by the live blocks, without their headers. It never exceeds Limit, so
    // Limit - Used cannot wrap.
    size_t Used = 0;
    size_t Limit = size_t(PictureAllocationLimitMB) * 1024 * 1024;
};

// At least the strictest alignment, so that the memory behind the header is aligned for any type,
// as malloc's own is.
constexpr size_t BlockHeader
    = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);

void *budgetMalloc(void *context, size_t size)
{
    auto *budget = static_cast<AllocationBudget *>(context);
    // The first test keeps the total within the budget, the second keeps size + BlockHeader from
    // wrapping on a huge request.
    if (size > budget->Limit - budget->Used || size > budget->Limit - BlockHeader)
        return nullptr;
    auto *block = static_cast<char *>(std::malloc(size + BlockHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->Used += size;
    return block + BlockHeader;
}

// Takes only memory from budgetMalloc or budgetRealloc, since it steps back BlockHeader bytes to
// find the size to give back.
void budgetFree(void *context, void *memory)
{
    if (!memory)
        return;
    auto *budget = static_cast<AllocationBudget *>(context);
    char *block = static_cast<char *>(memory) - BlockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    budget->Used -= size;
    std::free(block);
}

// Only growth is tested against the budget: going from 100 to 300 bytes needs 200 left. On failure
// the old block stays valid and charged, as with realloc.
void *budgetRealloc(void *context, void *memory, size_t size)
{
    if (!memory)
        return budgetMalloc(context, size);
    auto *budget = static_cast<AllocationBudget *>(context);
    char *block = static_cast<char *>(memory) - BlockHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old
        && (size - old > budget->Limit - budget->Used || size > budget->Limit - BlockHeader))
        return nullptr;
    auto *grown = static_cast<char *>(std::realloc(block, size + BlockHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->Used = budget->Used - old + size;
    return grown + BlockHeader;
}

QByteArray wmfToSvg(const WmfFile &file, QString *Error)
{
    // Declared before destroy, so it still exists when wmf_api_destroy frees its blocks through
    // the callbacks on the way out.
    AllocationBudget budget;
    wmfAPI_Options options {};
    options.context = &budget;
    options.malloc = budgetMalloc;
    options.realloc = budgetRealloc;
    options.free = budgetFree;
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL
        | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI *api = nullptr;
    // Ends the reader on every return. It holds a reference to the pointer and so sees the value
    // that wmf_api_create stores later.
    struct Destroy
    {
        wmfAPI *&api;
        ~Destroy()
        {
            if (api)
                wmf_api_destroy(api);
        }
    } destroy { api };
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        fail(Error, QStringLiteral("the WMF reader could not start"));
        return {};
    }
    // libwmf reads from memory it does not change
    QByteArray bytes = file.Bytes;
    auto *data = reinterpret_cast<unsigned char *>(bytes.data());
    wmfD_Rect bounds {};
    if (wmf_mem_open(api, data, long(bytes.size())) != wmf_E_None
        || wmf_scan(api, 0, &bounds) != wmf_E_None || api->err != wmf_E_None) {
        fail(Error, QStringLiteral("damaged WMF"));
        return {};
    }
    // The file's own frame wins over the scanned bounds, which keeps the margins around the
    // drawing.
    if (file.HasFrame) {
        bounds.TL = { float(file.Frame.left()), float(file.Frame.top()) };
        bounds.BR = { float(file.Frame.right()), float(file.Frame.bottom()) };
    }
    const double w = double(bounds.BR.x) - bounds.TL.x, h = double(bounds.BR.y) - bounds.TL.y;
    // Written as negations so that a NaN is refused too.
    if (!(w > 0) || !(h > 0)) {
        fail(Error, QStringLiteral("WMF without a frame"));
        return {};
    }
    const QSize size = svgSize(QSizeF(w, h));
    wmf_svg_t *svg = WMF_SVG_GetData(api);
    svg->out = wmf_stream_create(api, nullptr);
    if (!svg->out) {
        fail(Error, QStringLiteral("the WMF reader ran out of memory"));
        return {};
    }
    static char description[] = "metafile";
    svg->Description = description;
    svg->bbox = bounds;
    svg->width = unsigned(size.width());
    svg->height = unsigned(size.height());
    svg->flags |= WMF_SVG_INLINE_IMAGES;
    const wmf_error_t played = wmf_play(api, 0, &bounds);
    char *text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, svg->out, &text, &length);
    svg->out = nullptr;
    QByteArray result;
    if (played == wmf_E_None && api->err == wmf_E_None && text
        && qsizetype(length) <= MaxMetafileSvgBytes)
        result = QByteArray(text, qsizetype(length)); // the text stays the reader's, freed with it
    if (result.isEmpty())
        fail(Error,
            played == wmf_E_InsMem || api->err == wmf_E_InsMem
                ? QStringLiteral("the WMF picture needs too much memory")
                : QStringLiteral("damaged WMF"));
    return result;
}

// bytes is taken by value because emf2svg gets a writable buffer.
QByteArray emfToSvg(QByteArray bytes, QSizeF frame, QString *Error)
{
    const QSize size = svgSize(frame);
    static char noNamespace[] = "";
    generatorOptions options {};
    options.nameSpace = noNamespace;
    options.svgDelimiter = true;
    options.emfplus = false;
    options.imgWidth = size.width();
    options.imgHeight = size.height();
    char *text = nullptr;
    size_t length = 0;
    const int done = emf2svg(bytes.data(), size_t(bytes.size()), &text, &length, &options);
    QByteArray result;
    if (done == 1 && text && length <= size_t(MaxMetafileSvgBytes))
        result = QByteArray(text, qsizetype(length));
    // The converter's text is the caller's to free, and it is already copied; a null pointer does
    // no harm here.
    std::free(text);
    if (result.isEmpty())
        fail(Error, QStringLiteral("damaged EMF"));
    return result;
}

// The readers' SVG may refer only to pictures it carries itself, never to files.
bool refersOutside(const QByteArray &svg)
{
    qsizetype at = 0;
    // Finds xlink:href as well. Blanks, '=' and one quote are skipped to reach the value: one
    // starting with data: or # stays inside the drawing, while a.png makes the whole SVG count as
    // referring outside.
    while ((at = svg.indexOf("href", at)) >= 0) {
        at += 4;
        qsizetype i = at;
        while (i < svg.size() && (svg[i] == ' ' || svg[i] == '='))
            ++i;
        if (i < svg.size() && (svg[i] == '"' || svg[i] == '\''))
            ++i;
        const QByteArray rest = svg.mid(i, 5);
        if (!rest.startsWith("data:") && !rest.startsWith("#"))
            return true;
    }
    return false;
}

} // namespace

TMetafileKind MetafileKind(const QByteArray &Bytes)
{
    // The two formats cannot be mistaken for each other: a 32-bit 1 at the start would read as a
    // WMF header of length 0, which isWmfHeaderAt refuses.
    if (Bytes.size() >= EmfMinHeaderSize && u32(Bytes, 0) == 1 && u32(Bytes, 40) == EmfSignature)
        return TMetafileKind::Emf;
    if (Bytes.size() >= PlaceableSize && u32(Bytes, 0) == PlaceableKey)
        return isWmfHeaderAt(Bytes, PlaceableSize) ? TMetafileKind::PlaceableWmf
                                                   : TMetafileKind::None;
    return isWmfHeaderAt(Bytes, 0) ? TMetafileKind::Wmf : TMetafileKind::None;
}

QByteArray MetafileToSvg(const QByteArray &Bytes, QString *Error)
{
    if (Bytes.size() > MaxMetafileBytes) {
        fail(Error, QStringLiteral("metafile too large"));
        return {};
    }
    QByteArray svg;
    switch (MetafileKind(Bytes)) {
    case TMetafileKind::None:
        fail(Error, QStringLiteral("no metafile"));
        return {};
    case TMetafileKind::Emf: {
        QByteArray checked;
        QSizeF frame;
        if (!checkEmf(Bytes, checked, frame, Error))
            return {};
        svg = emfToSvg(std::move(checked), frame, Error);
        break;
    }
    case TMetafileKind::Wmf:
    case TMetafileKind::PlaceableWmf: {
        WmfFile file;
        if (!checkWmf(Bytes, file, Error))
            return {};
        svg = wmfToSvg(file, Error);
        break;
    }
    }
    // An empty svg skips this test, as the reader has already put its reason in Error.
    if (!svg.isEmpty() && refersOutside(svg)) {
        fail(Error, QStringLiteral("metafile refers to outside files"));
        return {};
    }
    return svg;
}

// The drawing is stretched to fill Size, so keeping the metafile's proportions is up to the
// caller.
QImage RenderMetafile(const QByteArray &Bytes, QSize Size, QString *Error)
{
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass.
    if (Size.isEmpty() || qint64(Size.width()) * Size.height() > MaxPicturePixels) {
        fail(Error, QStringLiteral("picture size out of range"));
        return {};
    }
    const QByteArray svg = MetafileToSvg(Bytes, Error);
    if (svg.isEmpty())
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        fail(Error, QStringLiteral("the metafile's drawing could not be read"));
        return {};
    }
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        fail(Error, QStringLiteral("picture size out of range"));
        return {};
    }
    // A new QImage has undefined pixels; without this, the places the drawing leaves bare would
    // show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(Size)));
    painter.end();
    return image;
}

} // namespace platform::pictures
