#include "sync/core/StreamPrimitives.h"

#include "platform/rtl/Exception.h"
#include "sync/utils/SyncUtiles.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace synchronisation {

using platform::rtl::TMemoryStream;

namespace {

constexpr std::int16_t NullTimeStampYear = -32768;
constexpr std::int64_t CopyBufferSize = 1048576;

// One little-endian number in a single stream call.
template <typename T> T readFixed(TStream &Stream)
{
    unsigned char bytes[sizeof(T)];
    Stream.ReadBuffer(bytes, sizeof(T));
    return qFromLittleEndian<T>(bytes);
}

template <typename T> void writeFixed(TStream &Stream, T Value)
{
    unsigned char bytes[sizeof(T)];
    qToLittleEndian<T>(Value, bytes);
    Stream.WriteBuffer(bytes, sizeof(T));
}

// A 32-bit count that must fit in the bytes left; 0 or less counts as empty.
std::int32_t readCount(TStream &Stream)
{
    const std::int32_t count = readFixed<std::int32_t>(Stream);
    if (count > Stream.Remaining())
        throw platform::rtl::EReadError(QStringLiteral("Stream read error"));
    return count;
}

int writeCount(TStream &Stream, qsizetype count)
{
    if (count > std::numeric_limits<std::int32_t>::max())
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("The size of the data to write is to large."));
    writeFixed(Stream, std::int32_t(count));
    return 4;
}

template <typename T> T bytesTo(const QByteArray &Bytes)
{
    if (Bytes.size() < qsizetype(sizeof(T)))
        throw platform::rtl::EArgumentException(
            QStringLiteral("%1 bytes are too few for a value of %2 bytes")
                .arg(Bytes.size())
                .arg(sizeof(T)));
    return qFromLittleEndian<T>(Bytes.constData());
}

} // namespace

std::uint8_t StreamReadByte(TStream &Stream)
{
    return Stream.ReadByte();
}

std::int16_t StreamReadInt16(TStream &Stream)
{
    return readFixed<std::int16_t>(Stream);
}

std::uint16_t StreamReadUInt16(TStream &Stream)
{
    return readFixed<std::uint16_t>(Stream);
}

std::int32_t StreamReadInt32(TStream &Stream)
{
    return readFixed<std::int32_t>(Stream);
}

std::uint32_t StreamReadUInt32(TStream &Stream)
{
    return readFixed<std::uint32_t>(Stream);
}

std::int64_t StreamReadInt64(TStream &Stream)
{
    return readFixed<std::int64_t>(Stream);
}

std::uint64_t StreamReadUInt64(TStream &Stream)
{
    return readFixed<std::uint64_t>(Stream);
}

float StreamReadSingle(TStream &Stream)
{
    return std::bit_cast<float>(readFixed<std::uint32_t>(Stream));
}

double StreamReadDouble(TStream &Stream)
{
    return std::bit_cast<double>(readFixed<std::uint64_t>(Stream));
}

bool StreamReadBool(TStream &Stream)
{
    return Stream.ReadByte() != 0;
}

TDateTime StreamReadDateTime(TStream &Stream)
{
    const double value = StreamReadDouble(Stream);
    return value < 0 ? 0 : value;
}

TDateTime StreamReadTimeStamp(TStream &Stream)
{
    const std::int16_t year = readFixed<std::int16_t>(Stream);
    if (year == NullTimeStampYear)
        return 0;
    std::uint8_t parts[5];
    Stream.ReadBuffer(parts, sizeof parts);
    if (year <= 1899)
        return 0;
    return platform::rtl::EncodeDateTime(year, parts[0], parts[1], parts[2], parts[3], parts[4], 0);
}

QUuid StreamReadGuID(TStream &Stream)
{
    unsigned char bytes[16];
    Stream.ReadBuffer(bytes, sizeof bytes);
    return QUuid(qFromLittleEndian<std::uint32_t>(bytes),
        qFromLittleEndian<std::uint16_t>(bytes + 4), qFromLittleEndian<std::uint16_t>(bytes + 6),
        bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

QString StreamReadString(TStream &Stream)
{
    const std::int32_t count = readCount(Stream);
    if (count <= 0)
        return QString();
    // Short texts, the common case, go through a buffer on the stack.
    QVarLengthArray<char, 256> bytes(count);
    Stream.ReadBuffer(bytes.data(), count);
    return QString::fromUtf8(bytes.constData(), count);
}

std::unique_ptr<TMemoryStream> StreamReadStream(TStream &Stream)
{
    const std::int32_t count = readCount(Stream);
    if (count <= 0)
        return std::make_unique<TMemoryStream>();
    return std::make_unique<TMemoryStream>(Stream.ReadBytes(count));
}

int StreamWriteByte(TStream &Stream, std::uint8_t Value)
{
    Stream.WriteByte(Value);
    return 1;
}

int StreamWriteInt16(TStream &Stream, std::int16_t Value)
{
    writeFixed(Stream, Value);
    return 2;
}

int StreamWriteUInt16(TStream &Stream, std::uint16_t Value)
{
    writeFixed(Stream, Value);
    return 2;
}

int StreamWriteInt32(TStream &Stream, std::int32_t Value)
{
    writeFixed(Stream, Value);
    return 4;
}

int StreamWriteUInt32(TStream &Stream, std::uint32_t Value)
{
    writeFixed(Stream, Value);
    return 4;
}

int StreamWriteInt64(TStream &Stream, std::int64_t Value)
{
    writeFixed(Stream, Value);
    return 8;
}

int StreamWriteUInt64(TStream &Stream, std::uint64_t Value)
{
    writeFixed(Stream, Value);
    return 8;
}

int StreamWriteSingle(TStream &Stream, float Value)
{
    writeFixed(Stream, std::bit_cast<std::uint32_t>(Value));
    return 4;
}

int StreamWriteDouble(TStream &Stream, double Value)
{
    writeFixed(Stream, std::bit_cast<std::uint64_t>(Value));
    return 8;
}

int StreamWriteBool(TStream &Stream, bool Value)
{
    Stream.WriteByte(Value ? 1 : 0);
    return 1;
}

int StreamWriteDateTime(TStream &Stream, TDateTime Value)
{
    writeFixed(Stream, std::bit_cast<std::uint64_t>(Value));
    return 8;
}

int StreamWriteTimeStamp(TStream &Stream, TDateTime Value, bool AllowNull)
{
    if (AllowNull && Value == 0) {
        Stream.WriteInt16(NullTimeStampYear);
        return 2;
    }
    int year, month, day, hour, min, sec, msec;
    platform::rtl::DecodeDateTime(Value, year, month, day, hour, min, sec, msec);
    unsigned char bytes[7];
    qToLittleEndian<std::int16_t>(std::int16_t(year), bytes);
    bytes[2] = std::uint8_t(month);
    bytes[3] = std::uint8_t(day);
    bytes[4] = std::uint8_t(hour);
    bytes[5] = std::uint8_t(min);
    bytes[6] = std::uint8_t(sec);
    Stream.WriteBuffer(bytes, sizeof bytes);
    return 7;
}

int StreamWriteGuID(TStream &Stream, const QUuid &Value)
{
    unsigned char bytes[16];
    qToLittleEndian<std::uint32_t>(Value.data1, bytes);
    qToLittleEndian<std::uint16_t>(Value.data2, bytes + 4);
    qToLittleEndian<std::uint16_t>(Value.data3, bytes + 6);
    std::memcpy(bytes + 8, Value.data4, 8);
    Stream.WriteBuffer(bytes, sizeof bytes);
    return 16;
}

int StreamWriteGuIDText(TStream &Stream, const QString &Value)
{
    return StreamWriteGuID(Stream, Value.isEmpty() ? QUuid() : TextToGuID(Value));
}

std::int64_t StreamWriteBytes(TStream &Stream, const QByteArray &Value)
{
    // Short arrays, the common case, go out with their count in one write.
    constexpr qsizetype ShortLength = 252;
    if (Value.size() <= ShortLength) {
        unsigned char bytes[4 + ShortLength];
        qToLittleEndian<std::int32_t>(std::int32_t(Value.size()), bytes);
        std::memcpy(bytes + 4, Value.constData(), std::size_t(Value.size()));
        Stream.WriteBuffer(bytes, 4 + Value.size());
    } else {
        writeCount(Stream, Value.size());
        Stream.WriteBytes(Value);
    }
    return 4 + std::int64_t(Value.size());
}

std::int64_t StreamWriteString(TStream &Stream, const QString &Value)
{
    return StreamWriteBytes(Stream, Value.toUtf8());
}

std::int64_t StreamWriteStream(TStream &Stream, TStream &Source)
{
    const std::int64_t count = Source.Remaining();
    if (count > std::numeric_limits<std::int32_t>::max())
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("The size of the Stream-Data to write is to large."));
    Stream.WriteInt32(std::int32_t(count));
    if (count > 0) {
        QByteArray buffer(std::min(count, CopyBufferSize), Qt::Uninitialized);
        for (std::int64_t left = count; left > 0;) {
            const std::int64_t n = std::min(left, CopyBufferSize);
            Source.ReadBuffer(buffer.data(), n);
            Stream.WriteBuffer(buffer.constData(), n);
            left -= n;
        }
    }
    return 4 + count;
}

std::int16_t BytesToInt16(const QByteArray &Bytes)
{
    return bytesTo<std::int16_t>(Bytes);
}

std::int32_t BytesToInt32(const QByteArray &Bytes)
{
    return bytesTo<std::int32_t>(Bytes);
}

std::int64_t BytesToInt64(const QByteArray &Bytes)
{
    return bytesTo<std::int64_t>(Bytes);
}

float BytesToSingle(const QByteArray &Bytes)
{
    return std::bit_cast<float>(bytesTo<std::uint32_t>(Bytes));
}

double BytesToDouble(const QByteArray &Bytes)
{
    return std::bit_cast<double>(bytesTo<std::uint64_t>(Bytes));
}

QUuid BytesToGuID(const QByteArray &Bytes)
{
    if (Bytes.size() < 16)
        return QUuid();
    platform::rtl::TMemoryStream stream(Bytes.left(16));
    return StreamReadGuID(stream);
}

} // namespace synchronisation
