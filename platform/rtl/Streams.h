#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace platform::rtl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A seekable sequence of bytes. Subclasses give the raw Read/Write/Seek; the typed
// helpers here read and write numbers little-endian. Every counted read checks its count
// against the bytes left before it allocates anything.
class TStream
{
public:
    virtual ~TStream() = default;
    TStream(const TStream &) = delete;
    TStream &operator=(const TStream &) = delete;

    // Raw access: Read and Write move the position and return how many bytes they moved
    // (Read gives fewer at the end of the stream). Seek returns the new position; a
    // position before the start raises EStreamError.
    virtual std::int64_t Read(void *buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void *buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size() const = 0;
    virtual void SetSize(std::int64_t newSize) = 0;
    virtual std::int64_t Position() const = 0;

    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    // Bytes between the position and the end (0 when the position is past the end).
    std::int64_t Remaining() const;

    // Exactly count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void *buffer, std::int64_t count);
    void WriteBuffer(const void *buffer, std::int64_t count);

    // count bytes; a negative count or one beyond the bytes left raises EReadError
    // before anything is allocated.
    QByteArray ReadBytes(std::int64_t count);
    void WriteBytes(const QByteArray &bytes);

    std::uint8_t ReadByte();
    std::int8_t ReadInt8();
    std::uint16_t ReadUInt16();
    std::int16_t ReadInt16();
    std::uint32_t ReadUInt32();
    std::int32_t ReadInt32();
    std::uint64_t ReadUInt64();
    std::int64_t ReadInt64();
    float ReadSingle();
    double ReadDouble();
    // One byte; any non-zero byte is true.
    bool ReadBoolean();

    void WriteByte(std::uint8_t value);
    void WriteInt8(std::int8_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteInt16(std::int16_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt32(std::int32_t value);
    void WriteUInt64(std::uint64_t value);
    void WriteInt64(std::int64_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    // One byte, 1 for true.
    void WriteBoolean(bool value);

    // A 32-bit byte count followed by that many UTF-8 bytes.
    QString ReadUtf8String();
    void WriteUtf8String(const QString &text);
    // A 32-bit count of UTF-16 code units followed by them, little-endian.
    QString ReadUtf16String();
    void WriteUtf16String(const QString &text);

    // Copies count bytes from source's position into this stream; count 0 copies the whole
    // of source from its start. A short source raises EReadError. Returns the bytes copied.
    std::int64_t CopyFrom(TStream &source, std::int64_t count);

protected:
    TStream() = default;
};

// A stream over bytes in memory. Writing past the end grows it; a gap left by seeking past
// the end is filled with zeros. Like a read, a write is bounded by what the stream holds: it
// may start at most MaxGap bytes beyond the end, so a position taken from outside data cannot
// make it reserve any amount of memory. Seeking there alone is allowed. The stream never
// grows beyond MaxSize (also not by SetSize). Both raise EWriteError before allocating.
class TMemoryStream : public TStream
{
public:
    // The largest byte count of the stream formats (a 32-bit signed count).
    static constexpr std::int64_t MaxSize = 0x7FFFFFFF;
    static constexpr std::int64_t MaxGap = 64 * 1024;

    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray data);

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override { return FData.size(); }
    void SetSize(std::int64_t newSize) override;
    std::int64_t Position() const override { return FPosition; }

    const QByteArray &Data() const { return FData; }
    // The next count bytes of the contents with the position moved past them, for readers
    // that take values straight out of memory; null, with nothing moved, when count is
    // negative or fewer than count bytes are left. The bytes stay valid until the stream
    // is written to, resized or loaded.
    const char *Take(std::int64_t count)
    {
        if (count < 0 || count > FData.size() - FPosition)
            return nullptr;
        const char *bytes = FData.constData() + FPosition;
        FPosition += count;
        return bytes;
    }
    // Empties the stream and rewinds it.
    void Clear();

    // Replace the contents with the whole of a stream or file (position 0 afterwards).
    void LoadFromStream(TStream &source);
    void LoadFromFile(const QString &fileName);
    // Write the whole contents (regardless of the position); the file is replaced only
    // after the write succeeded.
    void SaveToStream(TStream &target) const;
    void SaveToFile(const QString &fileName) const;

private:
    void checkGrowth(std::int64_t newSize) const;

    QByteArray FData;
    std::int64_t FPosition = 0;
};

enum class TFileMode {
    fmCreate, // create or truncate, read and write
    fmOpenRead, // existing file, read only
    fmOpenWrite, // existing file, write only
    fmOpenReadWrite // existing file, read and write
};

// A stream over a file on disk. Failing to open raises EFOpenError (EFCreateError for
// fmCreate) with the file name and the system's reason; read and write failures raise
// EReadError and EWriteError.
class TFileStream : public TStream
{
public:
    TFileStream(const QString &fileName, TFileMode mode);
    ~TFileStream() override;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override;
    void SetSize(std::int64_t newSize) override;
    std::int64_t Position() const override;

    const QString &FileName() const { return FFileName; }
    // Writes buffered data to disk; raises EWriteError on failure.
    void Flush();

private:
    QString FFileName;
    QFile FFile;
    bool FWriteOnly = false;
};

} // namespace platform::rtl
