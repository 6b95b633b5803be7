#pragma once

#include "plan/core/CompressText.h"

#include "platform/canvas/Graphics.h"
#include "platform/rtl/DateTime.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>

namespace platform::rtl {
class TStream;
}

namespace plan {

class TGraphic;

// Picture kinds of the device format.
enum TTaggedGraphicKind : std::uint8_t {
    tgNone = 0,
    tgMetafile = 1,
    tgBitmap = 2,
    tgJPEG = 3,
    tgPNG = 4,
};

// What a device-format stream is for; the objects that write blocks look at FAppMode.
struct TTaggedOptions
{
    float FVersion = 0;
    bool FAppMode = false;
};

// Writes the plan's device format: a version (single), then flat blocks of Int32 tag,
// Int32 size and typed content. A value written before any AddBlock opens a block with
// tag 0. The last block with content gets its size only from a following AddBlock or
// EndBlock, so every stream ends with AddBlock of an end tag. Strings are UTF-8 with a
// byte count. A block's content is limited to 2 GiB (EWriteError beyond).
class TTaggedWriter
{
public:
    // Writes into a memory stream of its own.
    explicit TTaggedWriter(float version);
    // Writes into the caller's stream from its position; the stream is not owned.
    TTaggedWriter(float version, platform::rtl::TStream &stream);
    ~TTaggedWriter();
    TTaggedWriter(const TTaggedWriter &) = delete;
    TTaggedWriter &operator=(const TTaggedWriter &) = delete;

    const TTaggedOptions &Options() const { return FOptions; }
    void SetOptions(const TTaggedOptions &options) { FOptions = options; }
    std::int32_t BlockTag() const { return FBlockTag; }
    float Version() const { return FVersion; }
    platform::rtl::TStream &Stream() const { return *FStream; }

    // Ends the open block when it has content, then starts a block with the tag.
    void AddBlock(std::int32_t tag);
    // Writes the open block's size.
    void EndBlock();

    void WriteByte(std::uint8_t value);
    void WriteInt16(std::int16_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt64(std::int64_t value);
    void WriteUInt64(std::uint64_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteBool(bool value);
    void WriteDateTime(platform::rtl::TDateTime value);
    // UInt16 year, then month, day, hour, minute, second (milliseconds dropped).
    void WriteTimeStamp(platform::rtl::TDateTime value);
    void WriteString(const QString &value);
    void WriteTPoint(const QPoint &value);
    void WriteTRect(const platform::canvas::TRect &value);
    void WriteTFont(const platform::canvas::TFont &value);
    // Kind, Int64 length, the graphic's file form as one zlib stream. Graphics of other
    // classes, and none, are written as kind 0 with length 0.
    void WriteGraphic(const TGraphic *graphic, TCompressionLevel level);
    // Kind 3 with the JPEG file or kind 4 with a PNG file, uncompressed; other graphics are
    // converted to PNG (a metafile, which cannot be drawn here, to a white PNG of its
    // size). No graphic is written as kind 0 with length 0.
    void WriteJpgOrPng(const TGraphic *graphic);
    // Int64 length, then the whole of the stream as one zlib stream.
    void WriteZiped(platform::rtl::TStream &source, TCompressionLevel level);

private:
    void ensureBlock();
    void added(std::int64_t bytes);
    // Kind, Int64 placeholder, payload from write(), placeholder filled (also when write
    // raises).
    template <typename Payload> void writeSized(std::uint8_t kind, Payload write);

    std::unique_ptr<platform::rtl::TStream> FOwnedStream;
    platform::rtl::TStream *FStream = nullptr;
    float FVersion = 0;
    std::int64_t FBlockPos = -1;
    std::int32_t FBlockSze = 0;
    std::int32_t FBlockTag = 0;
    TTaggedOptions FOptions;
};

} // namespace plan
