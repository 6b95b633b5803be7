#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/MessageStream.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <memory>

// The byte layout of every single value in the library's binary formats: little-endian
// integers, IEEE floats, date-times as days since 1899-12-30, 7-byte time stamps, GUIDs in
// their memory layout, and counted UTF-8 texts, byte arrays and stream contents.
//
// Readers read at the stream's position and raise platform::rtl::EReadError when the stream
// ends before the value is complete; a count is checked against the bytes left before
// anything is allocated. Writers write at the position and return the bytes written.
namespace synchronisation {

using platform::rtl::TDateTime;
using platform::rtl::TStream;

// The stream values are read from. Made from a stream (implicitly) it reads through the
// stream's own calls. Made by Direct from a stream held in memory - exactly a
// platform::rtl::TMemoryStream or a TMessageStream - it takes the bytes straight out of
// memory and moves the stream's position past them. The stream stays the only holder of
// the position, so the stream may be used directly between reads; a read that falls short
// goes through the stream's own calls and fails exactly as they do.
class TStreamSource
{
public:
    TStreamSource(TStream &Stream)
        : FStream(&Stream)
    {
    }
    // Decides once how the stream is read.
    static TStreamSource Direct(TStream &Stream);

    TStream &Stream() const { return *FStream; }
    // Exactly Count bytes or platform::rtl::EReadError, as TStream::ReadBuffer.
    void Read(void *Buffer, std::int64_t Count) const;
    // The next Count bytes in memory, the position moved past them; null (nothing moved)
    // when the stream is not read directly or fewer than Count bytes are left.
    const char *Take(std::int64_t Count) const;
    // As Take, without moving the position.
    const char *Look(std::int64_t Count) const;
    std::int64_t Position() const;
    std::int64_t Size() const;
    std::int64_t Remaining() const;
    void Seek(std::int64_t Position) const;

private:
    enum class TKind : std::uint8_t { Calls, Memory, Message };

    platform::rtl::TMemoryStream *memory() const
    {
        return static_cast<platform::rtl::TMemoryStream *>(FStream);
    }
    TMessageStream *message() const { return static_cast<TMessageStream *>(FStream); }

    TStream *FStream;
    TKind FKind = TKind::Calls;
};

// Values are read per call: the direct forms are kept inline. The stream classes are
// called by their qualified names, which the exact-class check in Direct allows.
inline std::int64_t TStreamSource::Position() const
{
    switch (FKind) {
    case TKind::Memory:
        return memory()->platform::rtl::TMemoryStream::Position();
    case TKind::Message:
        return message()->TMessageStream::Position();
    case TKind::Calls:
        break;
    }
    return FStream->Position();
}

inline std::int64_t TStreamSource::Size() const
{
    switch (FKind) {
    case TKind::Memory:
        return memory()->Data().size();
    case TKind::Message:
        return message()->TMessageStream::Size();
    case TKind::Calls:
        break;
    }
    return FStream->Size();
}

inline std::int64_t TStreamSource::Remaining() const
{
    const std::int64_t rest = Size() - Position();
    return rest > 0 ? rest : 0;
}

inline const char *TStreamSource::Look(std::int64_t Count) const
{
    std::int64_t position, size;
    const char *data;
    switch (FKind) {
    case TKind::Memory:
        position = memory()->platform::rtl::TMemoryStream::Position();
        size = memory()->Data().size();
        data = memory()->Data().constData();
        break;
    case TKind::Message:
        position = message()->TMessageStream::Position();
        size = message()->TMessageStream::Size();
        data = message()->Data();
        break;
    default:
        return nullptr;
    }
    if (Count < 0 || Count > size - position)
        return nullptr;
    return data + position;
}

inline const char *TStreamSource::Take(std::int64_t Count) const
{
    switch (FKind) {
    case TKind::Memory:
        return memory()->Take(Count);
    case TKind::Message:
        return message()->Take(Count);
    case TKind::Calls:
        break;
    }
    return nullptr;
}

inline void TStreamSource::Read(void *Buffer, std::int64_t Count) const
{
    if (const char *bytes = Take(Count))
        std::memcpy(Buffer, bytes, std::size_t(Count));
    else
        FStream->ReadBuffer(Buffer, Count);
}

std::uint8_t StreamReadByte(TStreamSource Source);
std::int16_t StreamReadInt16(TStreamSource Source);
std::uint16_t StreamReadUInt16(TStreamSource Source);
std::int32_t StreamReadInt32(TStreamSource Source);
std::uint32_t StreamReadUInt32(TStreamSource Source);
std::int64_t StreamReadInt64(TStreamSource Source);
std::uint64_t StreamReadUInt64(TStreamSource Source);
float StreamReadSingle(TStreamSource Source);
double StreamReadDouble(TStreamSource Source);
// Any non-zero byte is true.
bool StreamReadBool(TStreamSource Source);
// A negative day count gives 0.
TDateTime StreamReadDateTime(TStreamSource Source);
// The null form (year -32768, 2 bytes) and years up to 1899 give 0; calendar parts that
// form no date or time raise platform::rtl::EConvertError after all 7 bytes were read.
TDateTime StreamReadTimeStamp(TStreamSource Source);
QUuid StreamReadGuID(TStreamSource Source);
// A count of 0 or less gives an empty text and consumes only the count.
QString StreamReadString(TStreamSource Source);
// A new memory stream holding the counted bytes, positioned at 0; a count of 0 or less
// gives an empty stream.
std::unique_ptr<platform::rtl::TMemoryStream> StreamReadStream(TStreamSource Source);

int StreamWriteByte(TStream &Stream, std::uint8_t Value);
int StreamWriteInt16(TStream &Stream, std::int16_t Value);
int StreamWriteUInt16(TStream &Stream, std::uint16_t Value);
int StreamWriteInt32(TStream &Stream, std::int32_t Value);
int StreamWriteUInt32(TStream &Stream, std::uint32_t Value);
int StreamWriteInt64(TStream &Stream, std::int64_t Value);
int StreamWriteUInt64(TStream &Stream, std::uint64_t Value);
int StreamWriteSingle(TStream &Stream, float Value);
int StreamWriteDouble(TStream &Stream, double Value);
int StreamWriteBool(TStream &Stream, bool Value);
int StreamWriteDateTime(TStream &Stream, TDateTime Value);
// With AllowNull a value of exactly 0 writes the null form (2 bytes); anything else writes
// year, month, day, hour, minute and second (7 bytes, milliseconds dropped).
int StreamWriteTimeStamp(TStream &Stream, TDateTime Value, bool AllowNull);
int StreamWriteGuID(TStream &Stream, const QUuid &Value);
// Braces are optional; an empty text writes the empty GUID. Any other text that is no GUID
// raises platform::rtl::EConvertError before anything is written.
int StreamWriteGuIDText(TStream &Stream, const QString &Value);
std::int64_t StreamWriteBytes(TStream &Stream, const QByteArray &Value);
std::int64_t StreamWriteString(TStream &Stream, const QString &Value);
// The rest of Source (position to end) as count and bytes. More than 2147483647 bytes raise
// platform::rtl::EArgumentOutOfRangeException before anything is written.
std::int64_t StreamWriteStream(TStream &Stream, TStream &Source);

// The byte forms behind the writers above, for writers that collect bytes themselves.
// A time stamp into 2 or 7 bytes (the count is returned); a value outside the supported
// dates raises platform::rtl::EConvertError before anything is filled.
int TimeStampBytes(TDateTime Value, bool AllowNull, unsigned char *Bytes);
// 16 bytes.
inline void GuIDBytes(const QUuid &Value, unsigned char *Bytes)
{
    qToLittleEndian<std::uint32_t>(Value.data1, Bytes);
    qToLittleEndian<std::uint16_t>(Value.data2, Bytes + 4);
    qToLittleEndian<std::uint16_t>(Value.data3, Bytes + 6);
    std::memcpy(Bytes + 8, Value.data4, 8);
}
// The UTF-8 form of Value into Bytes, which has room for 3 bytes per UTF-16 unit; the
// count written, or -1 (Bytes undefined) when Value holds a surrogate without its partner,
// which QString::toUtf8 converts by its own rules.
qsizetype Utf8Bytes(const QString &Value, char *Bytes);

// The first bytes of an array, little-endian. A shorter array than the value's width raises
// platform::rtl::EArgumentException.
std::int16_t BytesToInt16(const QByteArray &Bytes);
std::int32_t BytesToInt32(const QByteArray &Bytes);
std::int64_t BytesToInt64(const QByteArray &Bytes);
float BytesToSingle(const QByteArray &Bytes);
double BytesToDouble(const QByteArray &Bytes);
// Fewer than 16 bytes give the empty GUID.
QUuid BytesToGuID(const QByteArray &Bytes);

} // namespace synchronisation
