/*
 * Puts typed values into a stream as blocks whose sizes are filled in afterwards. AddBlock writes
 * a tag and a size of 0, the typed writes report their bytes to added, which sums them in
 * FBlockSze, and EndBlock goes back to FBlockPos to store the sum. Bytes written to FStream
 * directly are not counted, so code that does this has to call added itself. Order and width of
 * the fields have to match what TTaggedReader reads.
 */
#include "plan/core/TaggedWriter.h"

#include "plan/core/PlanGraphics.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <limits>

namespace plan {

using platform::rtl::TStream;

namespace {

Q_LOGGING_CATEGORY(lcTagged, "zok.plan.tagged")

std::uint8_t graphicKind(const TGraphic *graphic)
{
    // An empty graphic counts as none, so ReadGraphic gives nullptr for it.
    if (!graphic || graphic->Empty())
        return tgNone;
    if (dynamic_cast<const TJPEGImage *>(graphic))
        return tgJPEG;
    if (dynamic_cast<const TPngImage *>(graphic))
        return tgPNG;
    if (dynamic_cast<const TMetafile *>(graphic))
        return tgMetafile;
    if (dynamic_cast<const TBitmapGraphic *>(graphic))
        return tgBitmap;
    return tgNone;
}

} // namespace

TTaggedWriter::TTaggedWriter(float version)
    : FOwnedStream(std::make_unique<platform::rtl::TMemoryStream>())
    , FStream(FOwnedStream.get())
    , FVersion(version)
{
    // Goes straight to the stream: the class's own WriteSingle would open a block with tag 0 and
    // count the version as its content.
    FStream->WriteSingle(version);
}

TTaggedWriter::TTaggedWriter(float version, TStream &stream)
    : FStream(&stream)
    , FVersion(version)
{
    FStream->WriteSingle(version);
}

// Defaulted here because the header only declares TStream, and destroying FOwnedStream needs the
// full type.
TTaggedWriter::~TTaggedWriter() = default;

void TTaggedWriter::AddBlock(std::int32_t tag)
{
    // An empty block needs no second visit, as its size field already holds 0.
    if (FBlockSze > 0)
        EndBlock();
    FStream->WriteInt32(tag);
    // This is the place of the size field, not of the content. In the writer's own stream the
    // version takes bytes 0 to 3 and the first tag 4 to 7, so FBlockPos is 8 and the content
    // starts at 12.
    FBlockPos = FStream->Position();
    FBlockTag = tag;
    FBlockSze = 0;
    FStream->WriteInt32(0);
}

void TTaggedWriter::EndBlock()
{
    if (FBlockPos >= 0) {
        const std::int64_t at = FStream->Position();
        FStream->SetPosition(FBlockPos);
        FStream->WriteInt32(FBlockSze);
        FStream->SetPosition(at);
    }
    // Zero keeps AddBlock from ending the same block again. FBlockPos still points at it, so
    // AddBlock has to come before more values.
    FBlockSze = 0;
}

void TTaggedWriter::ensureBlock()
{
    if (FBlockPos < 0)
        AddBlock(0);
}

void TTaggedWriter::added(std::int64_t bytes)
{
    // Subtracting from the limit keeps the test from overflowing: with 2147483640 bytes counted, 7
    // more pass and 8 raise.
    if (bytes > std::int64_t(std::numeric_limits<std::int32_t>::max()) - FBlockSze)
        throw platform::rtl::EWriteError(QStringLiteral("Block content above 2 GiB"));
    FBlockSze += std::int32_t(bytes);
}

void TTaggedWriter::WriteByte(std::uint8_t value)
{
    ensureBlock();
    FStream->WriteByte(value);
    added(1);
}

void TTaggedWriter::WriteInt16(std::int16_t value)
{
    ensureBlock();
    FStream->WriteInt16(value);
    added(2);
}

void TTaggedWriter::WriteUInt16(std::uint16_t value)
{
    ensureBlock();
    FStream->WriteUInt16(value);
    added(2);
}

void TTaggedWriter::WriteInt32(std::int32_t value)
{
    ensureBlock();
    FStream->WriteInt32(value);
    added(4);
}

void TTaggedWriter::WriteUInt32(std::uint32_t value)
{
    ensureBlock();
    FStream->WriteUInt32(value);
    added(4);
}

void TTaggedWriter::WriteInt64(std::int64_t value)
{
    ensureBlock();
    FStream->WriteInt64(value);
    added(8);
}

void TTaggedWriter::WriteUInt64(std::uint64_t value)
{
    ensureBlock();
    FStream->WriteUInt64(value);
    added(8);
}

void TTaggedWriter::WriteSingle(float value)
{
    ensureBlock();
    FStream->WriteSingle(value);
    added(4);
}

void TTaggedWriter::WriteDouble(double value)
{
    ensureBlock();
    FStream->WriteDouble(value);
    added(8);
}

void TTaggedWriter::WriteBool(bool value)
{
    WriteByte(value ? 1 : 0);
}

void TTaggedWriter::WriteDateTime(platform::rtl::TDateTime value)
{
    WriteDouble(value);
}

void TTaggedWriter::WriteTimeStamp(platform::rtl::TDateTime value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    platform::rtl::DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    WriteUInt16(std::uint16_t(year));
    WriteByte(std::uint8_t(month));
    WriteByte(std::uint8_t(day));
    WriteByte(std::uint8_t(hour));
    WriteByte(std::uint8_t(minute));
    WriteByte(std::uint8_t(second));
}

void TTaggedWriter::WriteString(const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    // The 4 leaves room in the block for the count itself.
    if (bytes.size() > std::numeric_limits<std::int32_t>::max() - 4)
        throw platform::rtl::EWriteError(QStringLiteral("Block content above 2 GiB"));
    WriteInt32(std::int32_t(bytes.size()));
    ensureBlock();
    added(bytes.size());
    FStream->WriteBytes(bytes);
}

void TTaggedWriter::WriteTPoint(const QPoint &value)
{
    WriteInt32(value.x());
    WriteInt32(value.y());
}

void TTaggedWriter::WriteTRect(const platform::canvas::TRect &value)
{
    WriteInt32(value.Left);
    WriteInt32(value.Top);
    WriteInt32(value.Right);
    WriteInt32(value.Bottom);
}

void TTaggedWriter::WriteTFont(const platform::canvas::TFont &value)
{
    WriteString(value.Name);
    WriteInt32(value.Size());
    WriteInt32(value.Color);
    WriteBool(value.Style & platform::canvas::fsBold);
    WriteBool(value.Style & platform::canvas::fsItalic);
    WriteBool(value.Style & platform::canvas::fsUnderline);
}

template <typename Payload> void TTaggedWriter::writeSized(std::uint8_t kind, Payload write)
{
    WriteByte(kind);
    const std::int64_t placeholder = FStream->Position();
    // These eight bytes are counted here; the payload, which goes straight to FStream, is counted
    // in fill. A payload of 100 bytes adds 1 + 8 + 100 = 109 to the block.
    WriteInt64(0);
    const std::int64_t start = FStream->Position();
    auto fill = [&] {
        const std::int64_t end = FStream->Position();
        FStream->SetPosition(placeholder);
        FStream->WriteInt64(end - start);
        FStream->SetPosition(end);
        added(end - start);
    };
    try {
        write();
    } catch (...) {
        // What was written before the exception stays in the stream, so the length and the block
        // size have to cover it, or a reader would look for the next block in the wrong place.
        fill();
        throw;
    }
    fill();
}

void TTaggedWriter::WriteGraphic(const TGraphic *graphic, TCompressionLevel level)
{
    const std::uint8_t kind = graphicKind(graphic);
    if (kind == tgNone) {
        WriteByte(tgNone);
        WriteInt64(0);
        return;
    }
    writeSized(kind, [&] { ZCompressTo(*FStream, graphic->SaveToBytes(), level); });
}

void TTaggedWriter::WriteJpgOrPng(const TGraphic *graphic)
{
    if (!graphic || graphic->Empty()) {
        WriteByte(tgNone);
        WriteInt64(0);
        return;
    }
    // A graphic of a class that graphicKind does not know gives tgNone here and, not being empty,
    // is converted to PNG below.
    const std::uint8_t kind = graphicKind(graphic);
    if (kind == tgJPEG || kind == tgPNG) {
        writeSized(kind, [&] { FStream->WriteBytes(graphic->SaveToBytes()); });
        return;
    }
    if (kind == tgMetafile)
        qCWarning(lcTagged) << "A metafile cannot be drawn here; it goes out as a blank"
                            << graphic->Width() << "x" << graphic->Height() << "PNG picture";
    TPngImage png;
    png.Assign(*graphic);
    writeSized(tgPNG, [&] { FStream->WriteBytes(png.SaveToBytes()); });
}

void TTaggedWriter::WriteZiped(TStream &source, TCompressionLevel level)
{
    source.SetPosition(0);
    // Compressed in memory first, so the length is known and needs no placeholder.
    const QByteArray compressed = ZCompress(source.ReadBytes(source.Size()), level);
    WriteInt64(compressed.size());
    ensureBlock();
    // Counted before the write, so content above the limit raises before any compressed byte goes
    // out.
    added(compressed.size());
    FStream->WriteBytes(compressed);
}

} // namespace plan
