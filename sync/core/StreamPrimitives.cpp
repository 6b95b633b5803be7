#include "sync/core/StreamPrimitives.h"

#include "platform/rtl/Exception.h"
#include "sync/core/MessageStream.h"
#include "sync/utils/SyncUtiles.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace synchronisation {

using platform::rtl::TMemoryStream;
using platform::rtl::TSeekOrigin;

namespace {

constexpr std::int16_t NullTimeStampYear = -32768;
constexpr std::int64_t CopyBufferSize = 1048576;
constexpr std::int64_t MSecsPerDay = 86400000;
// The days a date-time may lie on (0000-12-31 .. 10000-01-02, as days since 1899-12-30);
// values outside raise in the calendar conversion.
constexpr double FirstDay = -693594;
constexpr double LastDay = 2958467;
// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t BaseDayFrom1970 = -25569;

// One little-endian number in a single read.
template <typename T> T readFixed(TStreamSource Source)
{
    if (const char *bytes = Source.Take(sizeof(T)))
        return qFromLittleEndian<T>(bytes);
    unsigned char bytes[sizeof(T)];
    Source.Stream().ReadBuffer(bytes, sizeof(T));
    return qFromLittleEndian<T>(bytes);
}

template <typename T> void writeFixed(TStream &Stream, T Value)
{
    unsigned char bytes[sizeof(T)];
    qToLittleEndian<T>(Value, bytes);
    Stream.WriteBuffer(bytes, sizeof(T));
}

// A 32-bit count that must fit in the bytes left; 0 or less counts as empty.
std::int32_t readCount(TStreamSource Source)
{
    const std::int32_t count = readFixed<std::int32_t>(Source);
    if (count > Source.Remaining())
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

// std::llround for values below 2^52 in magnitude, where the distance from the integer
// part is exact.
std::int64_t roundHalfAway(double Value)
{
    std::int64_t whole = std::int64_t(Value);
    const double rest = Value - double(whole);
    if (rest >= 0.5)
        ++whole;
    else if (rest <= -0.5)
        --whole;
    return whole;
}

// --- calendar arithmetic (proleptic Gregorian, as the runtime's calendar) ---

struct CivilDate
{
    int year, month, day;
};

// Days since 1899-12-30 into a date; the calendar has no year 0, so 1 BC is year -1.
CivilDate civilFromDays(std::int64_t days)
{
    // Counted in 400-year eras from 0000-03-01; every day handled here lies after it, and
    // the counts fit in 32 bits.
    const std::uint32_t z = std::uint32_t(days + BaseDayFrom1970 + 719468);
    const std::uint32_t era = z / 146097;
    const std::uint32_t dayOfEra = z - era * 146097;
    const std::uint32_t yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::uint32_t shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 is March
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    int year = int(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
    if (year <= 0)
        --year;
    return { year, month, day };
}

bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days before the first of each month (and of the next year) in a year that is no leap year.
constexpr std::uint16_t DaysBeforeMonth[13]
    = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 };
// 1899-12-30 counted in days from 0001-01-01 (day 1).
constexpr std::int64_t DaysBeforeBase = 693594;

// The value of a stored time stamp of a year from 1900 on, as platform::rtl::EncodeDateTime
// gives it; parts that form no date or time are left to it, so that it raises its own error.
TDateTime timeStampValue(int year, const std::uint8_t *parts)
{
    const unsigned month = parts[0], day = parts[1], hour = parts[2], min = parts[3],
                   sec = parts[4];
    const bool leap = month >= 2 && isLeapYear(year);
    if (year > 9999 || month - 1 >= 12 || hour >= 24 || min >= 60 || sec >= 60 || day == 0
        || day > unsigned(DaysBeforeMonth[month] - DaysBeforeMonth[month - 1])
                + (month == 2 && leap ? 1 : 0))
        return platform::rtl::EncodeDateTime(
            year, int(month), int(day), int(hour), int(min), int(sec), 0);
    const std::uint32_t y = std::uint32_t(year - 1);
    const std::uint32_t days = y * 365 + y / 4 - y / 100 + y / 400 + DaysBeforeMonth[month - 1]
        + (month > 2 && leap ? 1 : 0) + day;
    const double time
        = double(((std::int64_t(hour) * 60 + min) * 60 + sec) * 1000) / double(MSecsPerDay);
    return double(std::int64_t(days) - DaysBeforeBase) + time;
}

// --- UTF-8 ---

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Decodes well-formed UTF-8 into Out (room for Count units) and returns the units written;
// -1 for anything QString::fromUtf8 treats by rules of its own: malformed bytes, a byte
// order mark, noncharacters.
qsizetype decodeUtf8(const unsigned char *In, qsizetype Count, char16_t *Out)
{
    char16_t *const first = Out;
    const unsigned char *const end = In + Count;
    while (In < end) {
#ifdef __SSE2__
        // Plain ASCII 16 bytes at a time: all 16 are widened (Out has room for as many units
        // as bytes are left) and the position moves past the ASCII ones.
        const __m128i zero = _mm_setzero_si128();
        bool afterAscii = false;
        while (end - In >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(In));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(Out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + 8), _mm_unpackhi_epi8(bytes, zero));
            const unsigned high = unsigned(_mm_movemask_epi8(bytes));
            const int ascii = high == 0 ? 16 : std::countr_zero(high);
            In += ascii;
            Out += ascii;
            afterAscii = ascii == 16;
            if (!afterAscii)
                break;
        }
        // A short ASCII end after 16 ASCII bytes: the last 16 bytes again, overlapping
        // bytes whose units are known.
        if (afterAscii && In < end) {
            const unsigned char *tail = end - 16;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tail));
            if (_mm_movemask_epi8(bytes) == 0) {
                char16_t *at = Out - (In - tail);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(
                    reinterpret_cast<__m128i *>(at + 8), _mm_unpackhi_epi8(bytes, zero));
                Out += end - In;
                break;
            }
        }
#endif
        while (In < end && *In < 0x80)
            *Out++ = *In++;
        if (In == end)
            break;
        const unsigned char lead = *In;
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (end - In < 2 || !isContinuation(In[1]))
                return -1;
            *Out++ = char16_t(((lead & 0x1F) << 6) | (In[1] & 0x3F));
            In += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            if (end - In < 3 || !isContinuation(In[1]) || !isContinuation(In[2]))
                return -1;
            const char16_t unit
                = char16_t(((lead & 0x0F) << 12) | ((In[1] & 0x3F) << 6) | (In[2] & 0x3F));
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFEFF
                || (unit >= 0xFDD0 && unit <= 0xFDEF) || unit >= 0xFFFE)
                return -1;
            *Out++ = unit;
            In += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            if (end - In < 4 || !isContinuation(In[1]) || !isContinuation(In[2])
                || !isContinuation(In[3]))
                return -1;
            const char32_t point = char32_t(((lead & 0x07) << 18) | ((In[1] & 0x3F) << 12)
                | ((In[2] & 0x3F) << 6) | (In[3] & 0x3F));
            if (point < 0x10000 || point > 0x10FFFF || (point & 0xFFFE) == 0xFFFE)
                return -1;
            *Out++ = char16_t(0xD800 + ((point - 0x10000) >> 10));
            *Out++ = char16_t(0xDC00 + ((point - 0x10000) & 0x3FF));
            In += 4;
        } else {
            return -1;
        }
    }
    return Out - first;
}

QString textFromUtf8(const char *Bytes, qsizetype Count)
{
    // At most one UTF-16 unit per byte: decoded straight into the text, which is then cut
    // to the units written.
    QString text(Count, Qt::Uninitialized);
    const qsizetype units = decodeUtf8(reinterpret_cast<const unsigned char *>(Bytes), Count,
        reinterpret_cast<char16_t *>(text.data()));
    if (units < 0)
        return QString::fromUtf8(Bytes, Count);
    text.truncate(units);
    return text;
}

} // namespace

// --- TStreamSource ---

TStreamSource TStreamSource::Direct(TStream &Stream)
{
    // Only the exact classes: a subclass may give its reads a meaning of its own.
    TStreamSource source(Stream);
    const std::type_info &type = typeid(Stream);
    if (type == typeid(TMemoryStream))
        source.FKind = TKind::Memory;
    else if (type == typeid(TMessageStream))
        source.FKind = TKind::Message;
    return source;
}

void TStreamSource::Seek(std::int64_t Position) const
{
    switch (FKind) {
    case TKind::Memory:
        memory()->TMemoryStream::Seek(Position, TSeekOrigin::soBeginning);
        return;
    case TKind::Message:
        message()->TMessageStream::Seek(Position, TSeekOrigin::soBeginning);
        return;
    case TKind::Calls:
        break;
    }
    FStream->Seek(Position, TSeekOrigin::soBeginning);
}

// --- readers ---

std::uint8_t StreamReadByte(TStreamSource Source)
{
    return readFixed<std::uint8_t>(Source);
}

std::int16_t StreamReadInt16(TStreamSource Source)
{
    return readFixed<std::int16_t>(Source);
}

std::uint16_t StreamReadUInt16(TStreamSource Source)
{
    return readFixed<std::uint16_t>(Source);
}

std::int32_t StreamReadInt32(TStreamSource Source)
{
    return readFixed<std::int32_t>(Source);
}

std::uint32_t StreamReadUInt32(TStreamSource Source)
{
    return readFixed<std::uint32_t>(Source);
}

std::int64_t StreamReadInt64(TStreamSource Source)
{
    return readFixed<std::int64_t>(Source);
}

std::uint64_t StreamReadUInt64(TStreamSource Source)
{
    return readFixed<std::uint64_t>(Source);
}

float StreamReadSingle(TStreamSource Source)
{
    return std::bit_cast<float>(readFixed<std::uint32_t>(Source));
}

double StreamReadDouble(TStreamSource Source)
{
    return std::bit_cast<double>(readFixed<std::uint64_t>(Source));
}

bool StreamReadBool(TStreamSource Source)
{
    return readFixed<std::uint8_t>(Source) != 0;
}

TDateTime StreamReadDateTime(TStreamSource Source)
{
    const double value = StreamReadDouble(Source);
    return value < 0 ? 0 : value;
}

TDateTime StreamReadTimeStamp(TStreamSource Source)
{
    // Straight from memory when all the bytes it needs are there.
    if (const char *bytes = Source.Look(2)) {
        const std::int16_t year = qFromLittleEndian<std::int16_t>(bytes);
        if (year == NullTimeStampYear) {
            Source.Take(2);
            return 0;
        }
        if ((bytes = Source.Take(7)))
            return year <= 1899
                ? 0
                : timeStampValue(year, reinterpret_cast<const std::uint8_t *>(bytes) + 2);
    }
    const std::int16_t year = readFixed<std::int16_t>(Source);
    if (year == NullTimeStampYear)
        return 0;
    std::uint8_t parts[5];
    Source.Read(parts, sizeof parts);
    if (year <= 1899)
        return 0;
    return timeStampValue(year, parts);
}

QUuid StreamReadGuID(TStreamSource Source)
{
    unsigned char bytes[16];
    Source.Read(bytes, sizeof bytes);
    return QUuid(qFromLittleEndian<std::uint32_t>(bytes),
        qFromLittleEndian<std::uint16_t>(bytes + 4), qFromLittleEndian<std::uint16_t>(bytes + 6),
        bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

QString StreamReadString(TStreamSource Source)
{
    // Straight from memory when the count is there; the text then is too, or the count
    // is refused as readCount refuses it.
    if (const char *bytes = Source.Take(4)) {
        const std::int32_t count = qFromLittleEndian<std::int32_t>(bytes);
        if (count <= 0)
            return QString();
        if ((bytes = Source.Take(count)))
            return textFromUtf8(bytes, count);
        throw platform::rtl::EReadError(QStringLiteral("Stream read error"));
    }
    const std::int32_t count = readCount(Source);
    if (count <= 0)
        return QString();
    if (const char *bytes = Source.Take(count))
        return textFromUtf8(bytes, count);
    // Short texts, the common case, go through a buffer on the stack.
    QVarLengthArray<char, 256> bytes(count);
    Source.Stream().ReadBuffer(bytes.data(), count);
    return textFromUtf8(bytes.constData(), count);
}

std::unique_ptr<TMemoryStream> StreamReadStream(TStreamSource Source)
{
    const std::int32_t count = readCount(Source);
    if (count <= 0)
        return std::make_unique<TMemoryStream>();
    if (const char *bytes = Source.Take(count))
        return std::make_unique<TMemoryStream>(QByteArray(bytes, count));
    return std::make_unique<TMemoryStream>(Source.Stream().ReadBytes(count));
}

// --- byte forms ---

int TimeStampBytes(TDateTime Value, bool AllowNull, unsigned char *Bytes)
{
    if (AllowNull && Value == 0) {
        qToLittleEndian<std::int16_t>(NullTimeStampYear, Bytes);
        return 2;
    }
    int year, month, day, hour, min, sec;
    // Not a number fails both comparisons.
    if (Value >= FirstDay && Value <= LastDay) {
        // The day is the integer part, the time of day its distance from it, both after
        // rounding to the millisecond.
        const std::int64_t total = roundHalfAway(Value * double(MSecsPerDay));
        const std::int64_t rest = total % MSecsPerDay;
        const CivilDate date = civilFromDays(total / MSecsPerDay);
        const std::uint32_t seconds = std::uint32_t(rest < 0 ? -rest : rest) / 1000;
        year = date.year;
        month = date.month;
        day = date.day;
        hour = int(seconds / 3600);
        min = int(seconds / 60 % 60);
        sec = int(seconds % 60);
    } else {
        // Raises the calendar's own error.
        int msec;
        platform::rtl::DecodeDateTime(Value, year, month, day, hour, min, sec, msec);
    }
    qToLittleEndian<std::int16_t>(std::int16_t(year), Bytes);
    Bytes[2] = std::uint8_t(month);
    Bytes[3] = std::uint8_t(day);
    Bytes[4] = std::uint8_t(hour);
    Bytes[5] = std::uint8_t(min);
    Bytes[6] = std::uint8_t(sec);
    return 7;
}

qsizetype Utf8Bytes(const QString &Value, char *Bytes)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(Value.constData());
    const char16_t *const end = in + Value.size();
    unsigned char *out = reinterpret_cast<unsigned char *>(Bytes);
    while (in < end) {
#ifdef __SSE2__
        // Plain ASCII 8 units at a time: all 8 are narrowed (Bytes has room for 3 per unit
        // left) and the position moves past the ASCII ones.
        const __m128i highBits = _mm_set1_epi16(std::int16_t(0xFF80));
        bool afterAscii = false;
        while (end - in >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            const __m128i high = _mm_and_si128(units, highBits);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
            // Two mask bits per unit; a clear bit marks a unit that is no ASCII.
            const unsigned other
                = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128()))) & 0xFFFF;
            const int ascii = other == 0 ? 8 : std::countr_zero(other) / 2;
            in += ascii;
            out += ascii;
            afterAscii = ascii == 8;
            if (!afterAscii)
                break;
        }
        // A short ASCII end after 8 ASCII units: the last 8 units again, overlapping units
        // whose bytes are known.
        if (afterAscii && in < end) {
            const char16_t *tail = end - 8;
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tail));
            const __m128i high = _mm_and_si128(units, highBits);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
                _mm_storel_epi64(
                    reinterpret_cast<__m128i *>(out - (in - tail)), _mm_packus_epi16(units, units));
                out += end - in;
                break;
            }
        }
#endif
        while (in < end && *in < 0x80)
            *out++ = std::uint8_t(*in++);
        if (in == end)
            break;
        const char16_t unit = *in++;
        if (unit < 0x800) {
            *out++ = std::uint8_t(0xC0 | (unit >> 6));
            *out++ = std::uint8_t(0x80 | (unit & 0x3F));
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            *out++ = std::uint8_t(0xE0 | (unit >> 12));
            *out++ = std::uint8_t(0x80 | ((unit >> 6) & 0x3F));
            *out++ = std::uint8_t(0x80 | (unit & 0x3F));
        } else if (unit <= 0xDBFF && in < end && *in >= 0xDC00 && *in <= 0xDFFF) {
            const char32_t point = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (*in++ - 0xDC00);
            *out++ = std::uint8_t(0xF0 | (point >> 18));
            *out++ = std::uint8_t(0x80 | ((point >> 12) & 0x3F));
            *out++ = std::uint8_t(0x80 | ((point >> 6) & 0x3F));
            *out++ = std::uint8_t(0x80 | (point & 0x3F));
        } else {
            return -1;
        }
    }
    return out - reinterpret_cast<unsigned char *>(Bytes);
}

// --- writers ---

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
    unsigned char bytes[7];
    const int count = TimeStampBytes(Value, AllowNull, bytes);
    Stream.WriteBuffer(bytes, count);
    return count;
}

int StreamWriteGuID(TStream &Stream, const QUuid &Value)
{
    unsigned char bytes[16];
    GuIDBytes(Value, bytes);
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
    // Short texts, the common case, are converted on the stack and go out with their count
    // in one write.
    constexpr qsizetype ShortLength = 84;
    if (Value.size() <= ShortLength) {
        char bytes[4 + 3 * ShortLength];
        const qsizetype count = Utf8Bytes(Value, bytes + 4);
        if (count >= 0) {
            qToLittleEndian<std::int32_t>(std::int32_t(count), bytes);
            Stream.WriteBuffer(bytes, 4 + count);
            return 4 + std::int64_t(count);
        }
    }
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
