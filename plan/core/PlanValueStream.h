#pragma once

#include "plan/core/CompressText.h"
#include "plan/core/MyPoint.h"
#include "plan/core/RawVariant.h"

#include "platform/canvas/Graphics.h"
#include "platform/rtl/Streams.h"

#include <QImage>

#include <memory>
#include <type_traits>

namespace plan {

class TGraphic;

using TArrIntList = QList<std::int32_t>;

// Type codes of the structured values.
enum TRawStructKind : std::uint16_t {
    rkPoint = 2000,
    rkBrush = 2001,
    rkPen = 2002,
    rkFont = 2003,
    rkRect = 2004,
    rkMyPoint = 2005,
    rkPointsFull = 2006,
    rkPointsXY = 2007,
    rkHatch = 2008,
    rkPointsBulge = 2009,
    rkBlock = 2010,
    rkBlock2 = 2011,
    rkIntList = 2012,
};

// The structured values of the item just read. Each thread that reads plans has its own
// record (AdditionalValues()); a structured item overwrites its field, and the point and
// hatch lists are emptied when a target takes them.
struct TAdditionalValues
{
    TPoint _point;
    platform::canvas::TRect _rect;
    platform::canvas::TBrush _brush;
    platform::canvas::TPen _pen;
    platform::canvas::TFont _font;
    TMyPoint _mypoint;
    TArrMyPoint _ptArray;
    TArrSchraffur _schr;
    platform::rtl::TMemoryStream _mStream;
    TArrIntList _intArray;
};

// This thread's record.
TAdditionalValues &AdditionalValues();
// Fresh brush, pen, font and byte block in this thread's record; called before every plan
// read so that nothing of an earlier plan carries over.
void CreateAdditionalValues();

// --- writers: Int32 ID, UInt16 type code, value ---

// Receives the message of a value that cannot be written (see WriteRawValue). The plan files
// install the one that shows it on the desktop; without one the message goes to the log.
// May be called on any thread.
using TValueWriteErrorHandler = void (*)(const QString &AMessage);
void SetValueWriteErrorHandler(TValueWriteErrorHandler AHandler);

// A simple value by its own kind. A kind that carries no value bytes is written as ID and
// code only, after the message "Error saving value ID:..." through the handler above.
// Int64 and UInt64 values outside the 32-bit range raise EArgumentOutOfRangeException
// before anything is written.
void WriteRawValue(platform::rtl::TStream &stream, std::int32_t id, const TRawVariant &value);
void WriteRawPoint(platform::rtl::TStream &stream, std::int32_t id, const TPoint &value);
void WriteRawBrush(
    platform::rtl::TStream &stream, std::int32_t id, const platform::canvas::TBrush &value);
// Colour, width (low 16 bits) and style.
void WriteRawPen(
    platform::rtl::TStream &stream, std::int32_t id, const platform::canvas::TPen &value);
// Name, size, colour, bold, italic, underline (strike-out is not kept).
void WriteRawFont(
    platform::rtl::TStream &stream, std::int32_t id, const platform::canvas::TFont &value);
void WriteRawRect(
    platform::rtl::TStream &stream, std::int32_t id, const platform::canvas::TRect &value);
void WriteRawMyPoint(platform::rtl::TStream &stream, std::int32_t id, const TMyPoint &value);
// mode 0: every field (2006), 1: X and Y (2007), 2: X, Y and bulge (2009). count <= 0 writes
// the whole list, else its first count points; a larger count or another mode raises
// EArgumentOutOfRangeException.
void WriteRawPointArray(platform::rtl::TStream &stream, std::int32_t id, const TArrMyPoint &value,
    int mode, int count = 0);
void WriteRawSchraffur(platform::rtl::TStream &stream, std::int32_t id, const TArrSchraffur &value);
void WriteRawIntList(platform::rtl::TStream &stream, std::int32_t id, const TArrIntList &value);
// The graphic as compressed component text (compressed empty text for none).
void WriteRawGraphic(platform::rtl::TStream &stream, std::int32_t id, const TGraphic *graphic);
// The image encoded as the MIME type says, as compressed text. A type without an encoder
// here (GIF, or TIFF without its plugin) is stored as PNG; a null image as empty text.
void WriteRawGdiPlusImage(
    platform::rtl::TStream &stream, std::int32_t id, const QImage &image, const QString &mimeType);

// --- reader ---

// Reads one item: its ID and, for a simple kind, its value into value; a structured kind
// goes into additional and leaves value as it was; an unlisted kind reads nothing more.
// At the end of the stream id becomes -1 and the value keeps what it held. An item cut off
// by the end (a partial head or value) raises EReadError, as do a count or length beyond the
// bytes left and a byte block above 2 GiB.
void ReadRawValue(platform::rtl::TStream &stream, std::int32_t &id, TRawVariant &value,
    TAdditionalValues &additional);
void ReadRawValue(platform::rtl::TStream &stream, std::int32_t &id, TRawVariant &value);
bool IsStreamEnd(const platform::rtl::TStream &stream);

// --- assign routines: each does nothing unless id equals expectedId ---

void AssignRawInteger(
    std::int32_t expectedId, std::int32_t &target, std::int32_t id, const TRawVariant &value);
void AssignRawSmallInt(
    std::int32_t expectedId, std::int16_t &target, std::int32_t id, const TRawVariant &value);
void AssignRawSingle(
    std::int32_t expectedId, float &target, std::int32_t id, const TRawVariant &value);
void AssignRawDouble(
    std::int32_t expectedId, double &target, std::int32_t id, const TRawVariant &value);
void AssignRawBoolean(
    std::int32_t expectedId, bool &target, std::int32_t id, const TRawVariant &value);
void AssignRawColor(std::int32_t expectedId, platform::canvas::TColor &target, std::int32_t id,
    const TRawVariant &value);
void AssignRawString(
    std::int32_t expectedId, QString &target, std::int32_t id, const TRawVariant &value);

// One-byte enumerations (alignments, colour modes, view styles, ...): the low byte of the
// value as the ordinal.
template <typename E>
void AssignRawEnum(std::int32_t expectedId, E &target, std::int32_t id, const TRawVariant &value)
{
    static_assert(
        std::is_same_v<std::underlying_type_t<E>, std::uint8_t>, "one-byte enumerations only");
    if (expectedId == id)
        target = static_cast<E>(static_cast<std::uint8_t>(value.AsInteger() & 0xFF));
}

// The structured values come from this thread's record.
void AssignRawPoint(std::int32_t expectedId, TPoint &target, std::int32_t id);
void AssignRawRect(std::int32_t expectedId, platform::canvas::TRect &target, std::int32_t id);
void AssignRawBrush(std::int32_t expectedId, platform::canvas::TBrush &target, std::int32_t id);
void AssignRawPen(std::int32_t expectedId, platform::canvas::TPen &target, std::int32_t id);
void AssignRawFont(std::int32_t expectedId, platform::canvas::TFont &target, std::int32_t id);
// X and Y; the point is unselected, moveable and straight.
void AssignRawMyPoint(std::int32_t expectedId, TMyPoint &target, std::int32_t id);
// Every field; a coordinate that is NaN or infinite becomes 1.0. The record's list is emptied.
void AssignRawPointArray(std::int32_t expectedId, TArrMyPoint &target, std::int32_t id);
// The record's hatch list, which is then emptied.
void AssignRawSchraffur(std::int32_t expectedId, TArrSchraffur &target, std::int32_t id);
void AssignRawIntList(std::int32_t expectedId, TArrIntList &target, std::int32_t id);

// The picture of compressed component text. A graphic already in target takes the picture;
// otherwise target gets a new graphic of the picture's class. When taking fails, target is
// left empty; empty text (a picture written as none) empties it too. Damaged compressed
// data raises EZDecompressionError, a damaged component text EParserError or
// EInvalidGraphic.
void AssignRawGraphic(std::int32_t expectedId, std::unique_ptr<TGraphic> &target, std::int32_t id,
    const TRawVariant &value);
// The same for uncompressed component text; the WIC class is not known here and nothing is
// caught.
void AssignRawGraphicText(std::int32_t expectedId, std::unique_ptr<TGraphic> &target,
    std::int32_t id, const TRawVariant &value);
// The picture of the record's byte block: a zlib-compressed picture file recognised by its
// content. Any failure leaves target as it was.
void AssignRawGraphicStream(
    std::int32_t expectedId, std::unique_ptr<TGraphic> &target, std::int32_t id);
// An image from compressed encoded bytes.
void AssignRawGdiPlusImage(
    std::int32_t expectedId, QImage &target, std::int32_t id, const TRawVariant &value);

// --- comparisons used to store only what differs from the plan's defaults ---

bool FontDiffers(const platform::canvas::TFont &a, const platform::canvas::TFont &b);
bool PenDiffers(const platform::canvas::TPen &a, const platform::canvas::TPen &b);
bool BrushDiffers(const platform::canvas::TBrush &a, const platform::canvas::TBrush &b);

} // namespace plan
