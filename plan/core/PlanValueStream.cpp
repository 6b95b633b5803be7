/*
 * Writes and reads the items of a plan: each starts with a six-byte head, a 32-bit id and a 16-bit
 * kind, and the kind alone decides the layout of the bytes behind it. The WriteRaw functions
 * produce such items; ReadRawValue reads one head, switches on its kind and delivers simple values
 * in the variant and composite ones in a TAdditionalValues record, by default the one of the
 * calling thread. A caller must take a composite value from that record before the next item of
 * the same sort replaces it. Items carry no total length, so writer and reader must agree on the
 * byte count of each kind, or whatever follows is read from the wrong place.
 */
#include "plan/core/PlanValueStream.h"

#include "plan/core/ComponentText.h"
#include "plan/core/PlanGraphics.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exception.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QtEndian>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace plan {

using platform::rtl::EReadError;
using platform::rtl::TStream;

namespace {

Q_LOGGING_CATEGORY(lcValues, "zok.plan.values")

std::atomic<TValueWriteErrorHandler> valueWriteErrorHandler { nullptr };

void reportValueWriteError(const QString &message)
{
    // Loaded once into a local, so that another thread clearing the handler between the test and
    // the call cannot leave a null pointer to be called.
    if (const TValueWriteErrorHandler handler = valueWriteErrorHandler.load())
        handler(message);
    else
        qCWarning(lcValues).noquote() << message;
}

// Byte blocks above this size are refused.
constexpr std::int64_t MaxBlockSize = std::numeric_limits<std::int32_t>::max();

void writeHeader(TStream &stream, std::int32_t id, std::uint16_t kind)
{
    stream.WriteInt32(id);
    stream.WriteUInt16(kind);
}

void writeCount(TStream &stream, qsizetype count)
{
    if (count > std::numeric_limits<std::int32_t>::max())
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("Too many entries for a plan value"));
    stream.WriteInt32(std::int32_t(count));
}

// Used for the 64-bit kinds, which the file stores in four bytes: a value that does not fit raises
// instead of losing its upper half. The id only serves the message.
std::int32_t checkedInt32(std::int64_t value, std::int32_t id)
{
    if (value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("Value of ID:%1 is outside the 32-bit range").arg(id));
    return std::int32_t(value);
}

// Reads exactly n bytes of a value. An item cut off by the end of the file raises
// EReadError: loading it would hand the previous item's value on as this one's.
bool plainRead(TStream &stream, void *buffer, std::int64_t n)
{
    if (stream.Read(buffer, n) != n)
        throw EReadError(QStringLiteral("Stream read error"));
    return true;
}

// Reads a count whose entries take at least unitSize bytes each; a count that the bytes
// left cannot hold raises EReadError. False when the count itself was cut off.
bool readCount(TStream &stream, std::int64_t unitSize, std::int32_t &count)
{
    unsigned char raw[4];
    if (!plainRead(stream, raw, 4))
        return false;
    count = qFromLittleEndian<std::int32_t>(raw);
    // The check comes before any list is allocated, so a damaged count fails here and does not ask
    // for a huge block: 1000 entries of 26 bytes with 500 bytes left are refused. The product is
    // taken in 64 bits, where it cannot wrap. A count of 0 is valid.
    if (count < 0 || std::int64_t(count) * unitSize > stream.Remaining())
        throw EReadError(QStringLiteral("Stream read error"));
    return true;
}

// A reader over bytes known to be complete.
class Cursor
{
public:
    explicit Cursor(const QByteArray &bytes)
        : FData(bytes.constData())
    {
    }
    explicit Cursor(const unsigned char *bytes)
        : FData(reinterpret_cast<const char *>(bytes))
    {
    }
    // Nothing is checked against the end, so the caller must have read enough bytes for all the
    // calls it makes. Each call moves on by the size of T, which makes the order of the calls the
    // order of the fields in the file.
    template <typename T> T get()
    {
        T value = qFromLittleEndian<T>(FData);
        FData += sizeof(T);
        return value;
    }
    // The bits are fetched as an integer, so that the byte order is put right before they are
    // taken as a floating-point value.
    float single() { return std::bit_cast<float>(get<std::uint32_t>()); }
    double dbl() { return std::bit_cast<double>(get<std::uint64_t>()); }

private:
    // Borrowed: the byte array or stack buffer has to outlive the cursor.
    const char *FData;
};

void writeUtf16(TStream &stream, const QString &text)
{
    stream.WriteUtf16String(text);
}

// Pictures are saved through this as ordinary text items, so ReadRawValue hands them back as a
// text variant and the caller has to turn the text into a picture.
void writeTextItem(TStream &stream, std::int32_t id, const QString &text)
{
    writeHeader(stream, id, varUString);
    writeUtf16(stream, text);
}

// The units go straight into the string (no byte block in between); an empty text
// allocates nothing.
QString readUtf16Units(TStream &stream, std::int32_t count)
{
    if (count < 0 || std::int64_t(count) * 2 > stream.Remaining())
        throw EReadError(QStringLiteral("Stream read error"));
    if (count == 0)
        return QString();
    // The characters need no initial value because the read below overwrites them all. The count
    // is in UTF-16 units and not bytes: 5 units take 10 bytes.
    QString text(count, Qt::Uninitialized);
    stream.ReadBuffer(text.data(), std::int64_t(count) * 2);
    if constexpr (std::endian::native != std::endian::little)
        qFromLittleEndian<char16_t>(text.data(), count, text.data());
    return text;
}

platform::canvas::TBrushStyle brushStyle(std::int32_t ordinal)
{
    // An ordinal outside the enumeration becomes a solid brush, since a plain cast would carry an
    // undefined style into the drawing code.
    if (ordinal < 0 || ordinal > int(platform::canvas::TBrushStyle::bsDiagCross))
        return platform::canvas::TBrushStyle::bsSolid;
    return platform::canvas::TBrushStyle(ordinal);
}

float nanToZero(float value)
{
    return std::isnan(value) ? 0.0f : value;
}

void readPointList(TStream &stream, std::uint16_t kind, TAdditionalValues &add)
{
    // Bytes per point, which must match WriteRawPointArray: the full form has two singles, two
    // flag bytes, two 32-bit integers and a double, 8 + 2 + 8 + 8 = 26; the short form has the two
    // singles only, and the bulge form adds a double to them.
    const std::int64_t unit = kind == rkPointsFull ? 26 : kind == rkPointsXY ? 8 : 16;
    std::int32_t n = 0;
    if (!readCount(stream, unit, n))
        return;
    const QByteArray bytes = stream.ReadBytes(n * unit);
    Cursor c(bytes);
    // Filled as a local list and moved into the record at the end, so a read that fails leaves the
    // previous list in place.
    TArrMyPoint points(n);
    for (TMyPoint &p : points) {
        p.X = c.single();
        p.Y = c.single();
        if (kind == rkPointsFull) {
            p.Selected = c.get<std::uint8_t>() != 0;
            p.Moveable = c.get<std::uint8_t>() != 0;
            p.PTType = c.get<std::int32_t>();
            p.Tag = c.get<std::int32_t>();
            p.bulge = c.dbl();
        } else {
            // The shorter forms do not store the Moveable flag, so their points are made moveable,
            // and coordinates that are not a number become 0. The full form keeps its coordinates
            // as stored.
            p.X = nanToZero(p.X);
            p.Y = nanToZero(p.Y);
            p.Moveable = true;
            if (kind == rkPointsBulge)
                p.bulge = c.dbl();
        }
    }
    add._ptArray = std::move(points);
}

// Smallest hatch entry: name count, four doubles, two doubles, a byte and a count.
constexpr std::int64_t MinHatchEntry = 4 + 4 * 8 + 2 * 8 + 1 + 4;

void readHatchList(TStream &stream, TAdditionalValues &add)
{
    std::int32_t n = 0;
    // The minimum adds up to 57 bytes, so 10 entries need at least 570 bytes behind the count.
    // Names and line segments come on top and are checked entry by entry.
    if (!readCount(stream, MinHatchEntry, n))
        return;
    TArrSchraffur list(n);
    for (TSchraffur &s : list) {
        std::int32_t m = 0;
        if (!readCount(stream, 2, m))
            throw EReadError(QStringLiteral("Stream read error"));
        s.Name = readUtf16Units(stream, m);
        // The fields between the two variable parts have a fixed length, six doubles and one flag
        // byte, and are read in one go.
        const QByteArray fixed = stream.ReadBytes(6 * 8 + 1);
        Cursor c(fixed);
        s.Angle = c.dbl();
        s.XOffset = c.dbl();
        s.YOffset = c.dbl();
        s.Scale = c.dbl();
        // The insertion point is stored in doubles but kept in single precision.
        s.InsP.X = ToSingle(c.dbl());
        s.InsP.Y = ToSingle(c.dbl());
        s.RotateWithShape = c.get<std::uint8_t>() != 0;
        std::int32_t k = 0;
        if (!readCount(stream, 8, k))
            throw EReadError(QStringLiteral("Stream read error"));
        const QByteArray segs = stream.ReadBytes(std::int64_t(k) * 8);
        Cursor sc(segs);
        s.LinienSegs.resize(k);
        for (double &d : s.LinienSegs)
            d = sc.dbl();
    }
    add._schr = std::move(list);
}

void readFont(TStream &stream, TAdditionalValues &add)
{
    std::int32_t n = 0;
    if (!readCount(stream, 2, n))
        return;
    const QString name = readUtf16Units(stream, n);
    // Size, colour and three style flags. The record's font is touched only after these bytes have
    // arrived, so an item that is cut off does not leave a half-changed font.
    unsigned char rest[4 + 4 + 3];
    plainRead(stream, rest, sizeof rest);
    Cursor c(rest);
    platform::canvas::TFont &font = add._font;
    font.Name = name;
    font.SetSize(c.get<std::int32_t>());
    font.Color = c.get<std::int32_t>();
    platform::canvas::TFontStyles style = 0;
    if (c.get<std::uint8_t>())
        style |= platform::canvas::fsBold;
    if (c.get<std::uint8_t>())
        style |= platform::canvas::fsItalic;
    if (c.get<std::uint8_t>())
        style |= platform::canvas::fsUnderline;
    font.Style = style;
}

void readBlock(TStream &stream, TAdditionalValues &add)
{
    unsigned char raw[8];
    if (!plainRead(stream, raw, 8))
        return;
    const std::int64_t length = qFromLittleEndian<std::int64_t>(raw);
    // All three limits are tested before Clear, so a refused length leaves the former block in the
    // record.
    if (length < 0 || length > MaxBlockSize || length > stream.Remaining())
        throw EReadError(QStringLiteral("Stream read error"));
    add._mStream.Clear();
    add._mStream.CopyFrom(stream, length);
}

} // namespace

// --- the record ---

TAdditionalValues &AdditionalValues()
{
    // One record per thread, so plans read on different threads do not overwrite each other's
    // values. The reference is meant for the calling thread and ends with it.
    thread_local TAdditionalValues values;
    return values;
}

void CreateAdditionalValues()
{
    // Only the brush, pen, font and byte block are reset; the point, the rectangle and the lists
    // keep what the last read left in them.
    TAdditionalValues &values = AdditionalValues();
    values._brush = platform::canvas::TBrush();
    values._pen = platform::canvas::TPen();
    values._font = platform::canvas::TFont();
    values._mStream.Clear();
}

// --- writers ---

void SetValueWriteErrorHandler(TValueWriteErrorHandler AHandler)
{
    valueWriteErrorHandler.store(AHandler);
}

void WriteRawValue(TStream &stream, std::int32_t id, const TRawVariant &value)
{
    const std::uint16_t kind = value.VType();
    switch (kind) {
    case varSmallint:
        writeHeader(stream, id, kind);
        stream.WriteInt16(std::int16_t(value.IntValue()));
        return;
    // All three take four bytes, the Word too, and come back as a signed 32-bit integer: a
    // LongWord of 4294967295 is read as -1 with the same bits.
    case varInteger:
    case varWord:
    case varLongWord:
        // A LongWord keeps its 32 bits.
        writeHeader(stream, id, kind);
        stream.WriteInt32(std::int32_t(std::uint32_t(value.IntValue())));
        return;
    case varInt64:
    // The kind is kept although only four bytes follow. A UInt64 with its top bit set looks
    // negative here, the largest one like -1, and would pass the range check; passing the Int64
    // maximum instead makes the check raise.
    case varUInt64: {
        // A UInt64 beyond the Int64 range holds a negative bit pattern.
        if (kind == varUInt64 && value.IntValue() < 0)
            checkedInt32(std::numeric_limits<std::int64_t>::max(), id);
        // Checked before the head is written, so a refused value leaves no half item in the
        // stream.
        const std::int32_t v = checkedInt32(value.IntValue(), id);
        writeHeader(stream, id, kind);
        stream.WriteInt32(v);
        return;
    }
    case varSingle:
        writeHeader(stream, id, kind);
        stream.WriteSingle(ToSingle(value.FloatValue()));
        return;
    // A date keeps its kind in the file, but the reader returns it as a plain double.
    case varDouble:
    case varDate:
        writeHeader(stream, id, kind);
        stream.WriteDouble(value.FloatValue());
        return;
    // The underlying 64-bit integer is written as it is, so the amount does not pass through
    // floating point.
    case varCurrency:
        writeHeader(stream, id, kind);
        stream.WriteInt64(value.IntValue());
        return;
    // The kind differs, but the text is written as UTF-16 in all three cases, and the reader
    // treats them alike.
    case varOleStr:
    case varString:
    case varUString:
        writeHeader(stream, id, kind);
        writeUtf16(stream, value.TextValue());
        return;
    case varBoolean:
        writeHeader(stream, id, kind);
        stream.WriteByte(value.IntValue() ? 1 : 0);
        return;
    case varShortInt:
        writeHeader(stream, id, kind);
        stream.WriteInt8(std::int8_t(value.IntValue()));
        return;
    case varByte:
        writeHeader(stream, id, kind);
        stream.WriteByte(std::uint8_t(value.IntValue()));
        return;
    // The head goes out without value bytes, which is what the reader's default branch expects, so
    // the items behind it stay readable. The loss is reported and does not stop the saving.
    default:
        writeHeader(stream, id, kind);
        reportValueWriteError(
            QStringLiteral("Error saving value ID:%1  variant type :%2").arg(id).arg(kind));
        return;
    }
}

void WriteRawPoint(TStream &stream, std::int32_t id, const TPoint &value)
{
    writeHeader(stream, id, rkPoint);
    stream.WriteInt32(value.x());
    stream.WriteInt32(value.y());
}

void WriteRawBrush(TStream &stream, std::int32_t id, const platform::canvas::TBrush &value)
{
    writeHeader(stream, id, rkBrush);
    stream.WriteInt32(value.Color);
    stream.WriteInt32(std::int32_t(value.Style));
}

void WriteRawPen(TStream &stream, std::int32_t id, const platform::canvas::TPen &value)
{
    writeHeader(stream, id, rkPen);
    stream.WriteInt32(value.Color);
    // Only the low 16 bits are stored and the reader takes them as signed, so widths from 0 to
    // 32767 come back unchanged.
    stream.WriteInt16(std::int16_t(std::uint16_t(value.Width & 0xFFFF)));
    // The reader does not apply the style, but it counts these four bytes in the 10 it reads for a
    // pen, so they must stay.
    stream.WriteInt32(std::int32_t(value.Style));
}

void WriteRawFont(TStream &stream, std::int32_t id, const platform::canvas::TFont &value)
{
    writeHeader(stream, id, rkFont);
    writeUtf16(stream, value.Name);
    stream.WriteInt32(value.Size());
    stream.WriteInt32(value.Color);
    // One byte per flag, in the order in which readFont puts the style set together again.
    stream.WriteBoolean(value.Style & platform::canvas::fsBold);
    stream.WriteBoolean(value.Style & platform::canvas::fsItalic);
    stream.WriteBoolean(value.Style & platform::canvas::fsUnderline);
}

void WriteRawRect(TStream &stream, std::int32_t id, const platform::canvas::TRect &value)
{
    writeHeader(stream, id, rkRect);
    stream.WriteInt32(value.Left);
    stream.WriteInt32(value.Top);
    stream.WriteInt32(value.Right);
    stream.WriteInt32(value.Bottom);
}

void WriteRawMyPoint(TStream &stream, std::int32_t id, const TMyPoint &value)
{
    writeHeader(stream, id, rkMyPoint);
    stream.WriteSingle(value.X);
    stream.WriteSingle(value.Y);
}

void WriteRawPointArray(
    TStream &stream, std::int32_t id, const TArrMyPoint &value, int mode, int count)
{
    // Both arguments are checked before the head is written. The mode doubles as the index into
    // kinds below, so its range has to match that table.
    if (mode < 0 || mode > 2)
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("Unknown point save mode %1").arg(mode));
    if (count > value.size())
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("%1 points asked of a list of %2").arg(count).arg(value.size()));
    // A count of 0 or less means the whole list, a positive one the first points only: 4 of a list
    // of 10 writes points 0 to 3.
    const qsizetype n = count <= 0 ? value.size() : count;
    const std::uint16_t kinds[] = { rkPointsFull, rkPointsXY, rkPointsBulge };
    writeHeader(stream, id, kinds[mode]);
    writeCount(stream, n);
    for (qsizetype i = 0; i < n; ++i) {
        const TMyPoint &p = value[i];
        stream.WriteSingle(p.X);
        stream.WriteSingle(p.Y);
        // These conditions give the three layouts that readPointList expects. Mode 1 drops the
        // bulge along with the flags, and mode 2 keeps the bulge without them.
        if (mode == 0) {
            stream.WriteBoolean(p.Selected);
            stream.WriteBoolean(p.Moveable);
            stream.WriteInt32(p.PTType);
            stream.WriteInt32(p.Tag);
        }
        if (mode != 1)
            stream.WriteDouble(p.bulge);
    }
}

void WriteRawSchraffur(TStream &stream, std::int32_t id, const TArrSchraffur &value)
{
    writeHeader(stream, id, rkHatch);
    writeCount(stream, value.size());
    // The order and width of the fields must stay in step with readHatchList, and the smallest
    // possible entry with MinHatchEntry, or the reader's count check would refuse valid lists.
    for (const TSchraffur &s : value) {
        writeUtf16(stream, s.Name);
        stream.WriteDouble(s.Angle);
        stream.WriteDouble(s.XOffset);
        stream.WriteDouble(s.YOffset);
        stream.WriteDouble(s.Scale);
        stream.WriteDouble(s.InsP.X);
        stream.WriteDouble(s.InsP.Y);
        stream.WriteBoolean(s.RotateWithShape);
        writeCount(stream, s.LinienSegs.size());
        for (double d : s.LinienSegs)
            stream.WriteDouble(d);
    }
}

void WriteRawIntList(TStream &stream, std::int32_t id, const TArrIntList &value)
{
    writeHeader(stream, id, rkIntList);
    writeCount(stream, value.size());
    for (std::int32_t v : value)
        stream.WriteInt32(v);
}

void WriteRawGraphic(TStream &stream, std::int32_t id, const TGraphic *graphic)
{
    QString text;
    // A graphic that cannot be turned into text is saved as an empty text, so one bad picture does
    // not stop the plan from being written. Exceptions of other types still reach the caller.
    try {
        text = ComponentToText(graphic);
    } catch (const platform::rtl::Exception &) {
        text.clear();
    }
    writeTextItem(stream, id, CompressText(text, TCompressionLevel::clDefault));
}

void WriteRawGdiPlusImage(
    TStream &stream, std::int32_t id, const QImage &image, const QString &mimeType)
{
    QByteArray bytes;
    if (!image.isNull()) {
        const QList<QByteArray> formats
            = QImageWriter::imageFormatsForMimeType(mimeType.toLower().toLatin1());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // An unknown MIME type, or a format that cannot be written, falls back to PNG. The failed
        // attempt may have left bytes behind, so the array is emptied and the buffer rewound
        // first.
        if (formats.isEmpty() || !image.save(&buffer, formats.first().constData())) {
            bytes.clear();
            buffer.seek(0);
            image.save(&buffer, "PNG");
        }
    }
    // Binary data becomes text through code page 1252, so whoever reads the item must convert it
    // back the same way after decompressing. A null image still writes an item, made from an empty
    // text.
    writeTextItem(stream, id,
        CompressText(platform::rtl::Cp1252ToString(bytes), TCompressionLevel::clDefault));
}

// --- reader ---

bool IsStreamEnd(const TStream &stream)
{
    return stream.Position() >= stream.Size();
}

void ReadRawValue(TStream &stream, std::int32_t &id, TRawVariant &value)
{
    ReadRawValue(stream, id, value, AdditionalValues());
}

void ReadRawValue(TStream &stream, std::int32_t &id, TRawVariant &value, TAdditionalValues &add)
{
    unsigned char header[6];
    const std::int64_t got = stream.Read(header, 6);
    // Nothing left at an item boundary is the regular end, and value stays as it was. Callers see
    // it by the id -1, so that number is not available as the id of an item.
    if (got == 0) {
        id = -1; // the end of the items
        return;
    }
    if (got < 6) // a head cut off by the end of the file
        throw EReadError(QStringLiteral("Stream read error"));
    id = qFromLittleEndian<std::int32_t>(header);
    const std::uint16_t kind = qFromLittleEndian<std::uint16_t>(header + 4);

    // Simple kinds of fixed size go through a buffer on the stack: a plan has millions of
    // them and a heap block per value would cost more than the read itself.
    unsigned char b[16];
    // The cursor points into b, so it is valid until the next call of fixed or the end of the
    // function. No kind may ask for more than the 16 bytes of b; the rectangle uses them all.
    auto fixed = [&](std::int64_t n) {
        plainRead(stream, b, n);
        return Cursor(b);
    };
    switch (kind) {
    case varSmallint:
        value = TRawVariant::Int16(fixed(2).get<std::int16_t>());
        return;
    // Four bytes for the 64-bit kinds as well, just as WriteRawValue stores them. The original
    // width is lost: all five come back as a 32-bit integer.
    case varInteger:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        value = TRawVariant(fixed(4).get<std::int32_t>());
        return;
    case varSingle:
        value = TRawVariant::Single(fixed(4).single());
        return;
    case varDouble:
    case varDate:
        value = TRawVariant(fixed(8).dbl());
        return;
    case varCurrency:
        value = TRawVariant::Currency(fixed(8).get<std::int64_t>());
        return;
    case varOleStr:
    case varString:
    case varUString: {
        std::int32_t n = 0;
        if (readCount(stream, 2, n))
            value = TRawVariant(readUtf16Units(stream, n));
        return;
    }
    case varBoolean:
        value = TRawVariant(fixed(1).get<std::uint8_t>() != 0);
        return;
    case varShortInt:
        value = TRawVariant::Int8(fixed(1).get<std::int8_t>());
        return;
    case varByte:
        value = TRawVariant::Byte(fixed(1).get<std::uint8_t>());
        return;
    // From here on the result goes into add, and value keeps what it held before the call.
    case rkPoint: {
        Cursor c = fixed(8);
        // Read in a statement of its own, because C++ does not fix the order in which function
        // arguments are evaluated and x must be taken before y.
        const int x = c.get<std::int32_t>();
        add._point = TPoint(x, c.get<std::int32_t>());
        return;
    }
    case rkBrush: {
        Cursor c = fixed(8);
        add._brush.Color = c.get<std::int32_t>();
        add._brush.Style = brushStyle(c.get<std::int32_t>());
        return;
    }
    case rkPen: {
        Cursor c = fixed(10);
        add._pen.Color = c.get<std::int32_t>();
        add._pen.Width = c.get<std::int16_t>();
        // The stored style is not applied: plan objects keep their pen style apart.
        add._pen.Style = platform::canvas::TPenStyle::psSolid;
        return;
    }
    case rkFont:
        readFont(stream, add);
        return;
    case rkRect: {
        Cursor c = fixed(16);
        add._rect.Left = c.get<std::int32_t>();
        add._rect.Top = c.get<std::int32_t>();
        add._rect.Right = c.get<std::int32_t>();
        add._rect.Bottom = c.get<std::int32_t>();
        return;
    }
    case rkMyPoint: {
        Cursor c = fixed(8);
        add._mypoint.X = c.single();
        add._mypoint.Y = c.single();
        return;
    }
    case rkPointsFull:
    case rkPointsXY:
    case rkPointsBulge:
        readPointList(stream, kind, add);
        return;
    case rkHatch:
        readHatchList(stream, add);
        return;
    case rkBlock:
    case rkBlock2:
        readBlock(stream, add);
        return;
    case rkIntList: {
        std::int32_t n = 0;
        if (!readCount(stream, 4, n))
            return;
        const QByteArray bytes = stream.ReadBytes(std::int64_t(n) * 4);
        Cursor c(bytes);
        TArrIntList list(n);
        for (std::int32_t &v : list)
            v = c.get<std::int32_t>();
        add._intArray = std::move(list);
        return;
    }
    // Only the head has been consumed and id is set, while value and add are unchanged. This is
    // the counterpart of the writer's default branch.
    default:
        return; // no value bytes
    }
}

bool FontDiffers(const platform::canvas::TFont &a, const platform::canvas::TFont &b)
{
    // Compares exactly the properties that WriteRawFont stores.
    return a.Name != b.Name || a.Size() != b.Size() || a.Style != b.Style || a.Color != b.Color;
}

bool PenDiffers(const platform::canvas::TPen &a, const platform::canvas::TPen &b)
{
    // The style counts here although ReadRawValue sets it to solid, so a dashed pen differs from
    // its own copy read back from a plan.
    return a.Color != b.Color || a.Style != b.Style || a.Width != b.Width;
}

bool BrushDiffers(const platform::canvas::TBrush &a, const platform::canvas::TBrush &b)
{
    return a.Color != b.Color || a.Style != b.Style;
}

} // namespace plan
