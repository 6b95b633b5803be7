/*
 * Moves typed values, counted strings and raw blocks to and from a byte sequence held in memory or
 * in a file. The typed calls end in ReadBuffer and WriteBuffer, which turn a short transfer by the
 * virtual Read or Write into an exception. Numbers are stored little-endian whatever the host, and
 * strings follow a 32-bit count that is checked against the bytes left before memory is taken.
 * Both stream kinds resolve seeks through one shared function. Values carry no type mark, so they
 * must be read in the order and widths in which they were written.
 */
#include "platform/rtl/Streams.h"

#include "platform/rtl/Exception.h"

#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace platform::rtl {

namespace {

[[noreturn]] void throwReadError()
{
    throw EReadError(QStringLiteral("Stream read error"));
}

[[noreturn]] void throwWriteError()
{
    throw EWriteError(QStringLiteral("Stream write error"));
}

[[noreturn]] void throwInvalidPosition()
{
    throw EStreamError(QStringLiteral("Invalid stream position"));
}

// The buffer is filled completely or ReadBuffer throws, so a half-read number is never converted.
// The bytes 34 12 read as a 16-bit value give 0x1234 on any host.
template <typename T> T readLittleEndian(TStream &stream)
{
    unsigned char bytes[sizeof(T)];
    stream.ReadBuffer(bytes, sizeof(T));
    return qFromLittleEndian<T>(bytes);
}

template <typename T> void writeLittleEndian(TStream &stream, T value)
{
    unsigned char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    stream.WriteBuffer(bytes, sizeof(T));
}

// Reads a 32-bit count and checks that count * unitSize bytes are left.
std::int64_t readCount(TStream &stream, std::int64_t unitSize)
{
    const std::int32_t count = stream.ReadInt32();
    // The count is widened to 64 bits before the multiplication, since 0x7FFFFFFF units of 2 bytes
    // would overflow 32 bits. With 9 bytes left, a count of 5 two-byte units needs 10 and is
    // refused.
    if (count < 0 || std::int64_t(count) * unitSize > stream.Remaining())
        throwReadError();
    return count;
}

void writeCount(TStream &stream, qsizetype count)
{
    // The count is stored as a signed 32-bit number, so a larger one could not be read back. The
    // check comes before the first byte goes out, so a refused text leaves the stream as it was.
    if (count > std::numeric_limits<std::int32_t>::max())
        throw EWriteError(QStringLiteral("Text too long for a stream"));
    stream.WriteInt32(std::int32_t(count));
}

// Turns an offset and its origin into an absolute position. From position 10, an offset of -10
// with soCurrent gives 0, while -11 raises EStreamError. A target past the end is accepted; size
// serves only as the base for soEnd.
std::int64_t seekTarget(
    std::int64_t offset, TSeekOrigin origin, std::int64_t position, std::int64_t size)
{
    std::int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning:
        base = 0;
        break;
    case TSeekOrigin::soCurrent:
        base = position;
        break;
    case TSeekOrigin::soEnd:
        base = size;
        break;
    }
    // Overflow is tested by subtraction, because the signed sum itself would be undefined. A
    // negative offset needs no such test, as base is at least 0.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset)
        || base + offset < 0)
        throwInvalidPosition();
    return base + offset;
}

} // namespace

// --- TStream ---

std::int64_t TStream::Remaining() const
{
    return std::max<std::int64_t>(0, Size() - Position());
}

void TStream::ReadBuffer(void *buffer, std::int64_t count)
{
    // With a zero count Read is not called, so buffer may then be null. A short read throws after
    // Read has already moved the position, and nothing moves it back.
    if (count < 0 || (count > 0 && Read(buffer, count) != count))
        throwReadError();
}

void TStream::WriteBuffer(const void *buffer, std::int64_t count)
{
    // Bytes that went out before a short write was noticed stay in the stream.
    if (count < 0 || (count > 0 && Write(buffer, count) != count))
        throwWriteError();
}

QByteArray TStream::ReadBytes(std::int64_t count)
{
    if (count < 0 || count > Remaining())
        throwReadError();
    // The array can stay uninitialized because ReadBuffer either fills all of it or throws, and
    // then it is not returned.
    QByteArray bytes(count, Qt::Uninitialized);
    ReadBuffer(bytes.data(), count);
    return bytes;
}

void TStream::WriteBytes(const QByteArray &bytes)
{
    WriteBuffer(bytes.constData(), bytes.size());
}

std::uint8_t TStream::ReadByte()
{
    std::uint8_t value = 0;
    // Going through ReadBuffer makes the end of the stream an exception, so a returned 0 is a real
    // zero byte.
    ReadBuffer(&value, 1);
    return value;
}

std::int8_t TStream::ReadInt8()
{
    // The bit pattern is kept: 0xFF becomes -1.
    return std::int8_t(ReadByte());
}

std::uint16_t TStream::ReadUInt16()
{
    return readLittleEndian<std::uint16_t>(*this);
}

std::int16_t TStream::ReadInt16()
{
    return readLittleEndian<std::int16_t>(*this);
}

std::uint32_t TStream::ReadUInt32()
{
    return readLittleEndian<std::uint32_t>(*this);
}

std::int32_t TStream::ReadInt32()
{
    return readLittleEndian<std::int32_t>(*this);
}

std::uint64_t TStream::ReadUInt64()
{
    return readLittleEndian<std::uint64_t>(*this);
}

std::int64_t TStream::ReadInt64()
{
    return readLittleEndian<std::int64_t>(*this);
}

float TStream::ReadSingle()
{
    // The bits pass through the integer unchanged, which gives floats the same byte order as the
    // other numbers: 1.0f is 0x3F800000 and lies in the stream as 00 00 80 3F.
    return std::bit_cast<float>(ReadUInt32());
}

double TStream::ReadDouble()
{
    return std::bit_cast<double>(ReadUInt64());
}

bool TStream::ReadBoolean()
{
    return ReadByte() != 0;
}

void TStream::WriteByte(std::uint8_t value)
{
    WriteBuffer(&value, 1);
}

void TStream::WriteInt8(std::int8_t value)
{
    WriteByte(std::uint8_t(value));
}

void TStream::WriteUInt16(std::uint16_t value)
{
    writeLittleEndian(*this, value);
}

void TStream::WriteInt16(std::int16_t value)
{
    writeLittleEndian(*this, value);
}

void TStream::WriteUInt32(std::uint32_t value)
{
    writeLittleEndian(*this, value);
}

void TStream::WriteInt32(std::int32_t value)
{
    writeLittleEndian(*this, value);
}

void TStream::WriteUInt64(std::uint64_t value)
{
    writeLittleEndian(*this, value);
}

void TStream::WriteInt64(std::int64_t value)
{
    writeLittleEndian(*this, value);
}

void TStream::WriteSingle(float value)
{
    WriteUInt32(std::bit_cast<std::uint32_t>(value));
}

void TStream::WriteDouble(double value)
{
    WriteUInt64(std::bit_cast<std::uint64_t>(value));
}

void TStream::WriteBoolean(bool value)
{
    WriteByte(value ? 1 : 0);
}

QString TStream::ReadUtf8String()
{
    // The count is in bytes, not characters: "ä" is stored as the count 2 and the bytes C3 A4.
    // Invalid UTF-8 becomes replacement characters and raises no error.
    return QString::fromUtf8(ReadBytes(readCount(*this, 1)));
}

void TStream::WriteUtf8String(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    writeCount(*this, bytes.size());
    WriteBytes(bytes);
}

QString TStream::ReadUtf16String()
{
    // The count is in UTF-16 units, so a character that needs a surrogate pair counts as 2.
    // readCount has already compared count * 2 with the bytes left.
    const std::int64_t count = readCount(*this, 2);
    const QByteArray bytes = ReadBytes(count * 2);
    QString text(count, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), count, text.data());
    return text;
}

void TStream::WriteUtf16String(const QString &text)
{
    writeCount(*this, text.size());
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.constData(), text.size(), bytes.data());
    WriteBytes(bytes);
}

std::int64_t TStream::CopyFrom(TStream &source, std::int64_t count)
{
    // Zero asks for everything, so a caller whose computed count may be 0 has to skip the call
    // itself. An empty source gives 0 again and the loop does not run.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Checked first so that nothing is written when the source is too short.
    if (count < 0 || count > source.Remaining())
        throwReadError();
    // The buffer never exceeds one chunk, however long the copy: 150000 bytes go over as 65536,
    // 65536 and 18928.
    constexpr std::int64_t ChunkSize = 64 * 1024;
    QByteArray chunk(std::min(count, ChunkSize), Qt::Uninitialized);
    for (std::int64_t left = count; left > 0;) {
        const std::int64_t n = std::min(left, ChunkSize);
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.constData(), n);
        left -= n;
    }
    return count;
}

// --- TMemoryStream ---

TMemoryStream::TMemoryStream(QByteArray data)
    : FData(std::move(data))
{
}

std::int64_t TMemoryStream::Read(void *buffer, std::int64_t count)
{
    // Negative when the position lies past the end, which then reads like the end of the stream.
    const std::int64_t available = FData.size() - FPosition;
    if (count <= 0 || available <= 0)
        return 0;
    const std::int64_t n = std::min(count, available);
    std::memcpy(buffer, FData.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

// Checked before anything is allocated, so a position or size taken from outside data
// cannot make the stream reserve any amount of memory.
void TMemoryStream::checkGrowth(std::int64_t newSize) const
{
    if (newSize > MaxSize)
        throw EWriteError(QStringLiteral("Out of memory while expanding memory stream"));
}

std::int64_t TMemoryStream::Write(const void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // With 10 bytes held, a write may start at 65546 but not at 65547.
    if (FPosition > FData.size() + MaxGap)
        throw EWriteError(QStringLiteral("Stream write error: position %1 lies too far beyond "
                                         "the end of the stream (%2 bytes)")
                              .arg(FPosition)
                              .arg(FData.size()));
    // Comparing with the space left avoids adding a huge count to the position, which could
    // overflow. The argument MaxSize + 1 makes checkGrowth throw in every case.
    if (FPosition > MaxSize || count > MaxSize - FPosition)
        checkGrowth(MaxSize + 1);
    const std::int64_t end = FPosition + count;
    // With 10 bytes held, writing 3 at position 15 grows the data to 18 and leaves bytes 10 to 14
    // zero. A write that ends inside the data does not shorten it.
    if (end > FData.size())
        FData.resize(end, '\0');
    // The pointer is fetched after the resize, which may move the bytes.
    std::memcpy(FData.data() + FPosition, buffer, size_t(count));
    FPosition = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    FPosition = seekTarget(offset, origin, FPosition, FData.size());
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t newSize)
{
    if (newSize < 0)
        throwInvalidPosition();
    // MaxGap does not apply here: an explicit size may grow the stream by more than a write could,
    // up to MaxSize.
    checkGrowth(newSize);
    FData.resize(newSize, '\0');
    FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream &source)
{
    source.SetPosition(0);
    // The old contents are replaced only once the read has succeeded; if it throws, they and the
    // position stay as they were.
    FData = source.ReadBytes(source.Size());
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const QString &fileName)
{
    TFileStream file(fileName, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream &target) const
{
    target.WriteBuffer(FData.constData(), FData.size());
}

void TMemoryStream::SaveToFile(const QString &fileName) const
{
    // QSaveFile writes to a temporary file and puts it in place on commit. Leaving by an exception
    // before that discards it, so an existing file keeps its old contents.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    if (file.write(FData) != FData.size() || !file.commit())
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

// --- TFileStream ---

TFileStream::TFileStream(const QString &fileName, TFileMode mode)
    : FFileName(fileName)
    , FFile(fileName)
{
    QIODevice::OpenMode openMode;
    switch (mode) {
    case TFileMode::fmCreate:
        openMode = QIODevice::ReadWrite | QIODevice::Truncate;
        break;
    case TFileMode::fmOpenRead:
        openMode = QIODevice::ReadOnly;
        break;
    case TFileMode::fmOpenWrite:
        // QFile truncates a file opened write-only; the stream refuses reads itself.
        openMode = QIODevice::ReadWrite | QIODevice::ExistingOnly;
        FWriteOnly = true;
        break;
    case TFileMode::fmOpenReadWrite:
        // ExistingOnly makes a missing file an error; ReadWrite alone would create it.
        openMode = QIODevice::ReadWrite | QIODevice::ExistingOnly;
        break;
    }
    if (!FFile.open(openMode)) {
        if (mode == TFileMode::fmCreate)
            throw EFCreateError(
                QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, FFile.errorString()));
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, FFile.errorString()));
    }
}

TFileStream::~TFileStream() = default;

std::int64_t TFileStream::Read(void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    if (FWriteOnly)
        throw EReadError(
            QStringLiteral("Cannot read file \"%1\". It is open for writing only.").arg(FFileName));
    // Fewer bytes than asked for, down to 0 at the end of the file, are a normal result; only a
    // negative one is a failure.
    const qint64 n = FFile.read(static_cast<char *>(buffer), count);
    if (n < 0)
        throw EReadError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(FFileName, FFile.errorString()));
    return n;
}

std::int64_t TFileStream::Write(const void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // QFile buffers writes, so a failure such as a full disk may show up only in Flush or a later
    // call.
    const qint64 n = FFile.write(static_cast<const char *>(buffer), count);
    if (n < 0)
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FFile.errorString()));
    return n;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t target = seekTarget(offset, origin, FFile.pos(), FFile.size());
    if (!FFile.seek(target))
        throw EStreamError(
            QStringLiteral("Cannot seek in file \"%1\". %2").arg(FFileName, FFile.errorString()));
    return target;
}

std::int64_t TFileStream::Size() const
{
    return FFile.size();
}

void TFileStream::SetSize(std::int64_t newSize)
{
    if (newSize < 0)
        throwInvalidPosition();
    // The position is noted first because the resize may move it. From position 100, a new size of
    // 40 puts it at 40, while a new size of 200 leaves it at 100.
    const std::int64_t position = FFile.pos();
    if (!FFile.flush() || !FFile.resize(newSize))
        throw EWriteError(QStringLiteral("Cannot change the size of file \"%1\". %2")
                              .arg(FFileName, FFile.errorString()));
    FFile.seek(std::min(position, newSize));
}

std::int64_t TFileStream::Position() const
{
    return FFile.pos();
}

void TFileStream::Flush()
{
    if (!FFile.flush())
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FFile.errorString()));
}

} // namespace platform::rtl
