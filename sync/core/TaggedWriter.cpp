#include "sync/core/TaggedWriter.h"

#include "platform/rtl/Exception.h"
#include "sync/core/StreamPrimitives.h"

#include <QDebug>
#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstdio>
#include <exception>
#include <limits>

namespace synchronisation {

using platform::rtl::TFileMode;
using platform::rtl::TFileStream;
using platform::rtl::TMemoryStream;
using platform::rtl::TSeekOrigin;
using platform::rtl::TStream;

TTaggedWriter::TTaggedWriter()
    : FOwnsStream(true)
    , FStream(new TMemoryStream)
{
}

TTaggedWriter::TTaggedWriter(float Version)
    : FOwnsStream(true)
    , FStream(new TMemoryStream)
    , FVersion(Version)
{
    writeVersion();
}

TTaggedWriter::TTaggedWriter(float Version, const QString &FilePath)
    : FOwnsStream(true)
    , FVersion(Version)
    , FTargetPath(FilePath)
    , FUncaughtOnCreate(std::uncaught_exceptions())
{
    // The old file stays untouched until the new one is complete.
    QTemporaryFile temp(FilePath + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw platform::rtl::EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FilePath, temp.errorString()));
    FTempPath = temp.fileName();
    temp.close();
    try {
        FStream = new TFileStream(FTempPath, TFileMode::fmCreate);
        writeVersion();
    } catch (...) {
        delete FStream;
        QFile::remove(FTempPath);
        throw;
    }
}

TTaggedWriter::TTaggedWriter(float Version, TStream *Stream)
    : FStream(Stream)
    , FVersion(Version)
{
    writeVersion();
}

TTaggedWriter::TTaggedWriter(TStream *Stream)
    : FStream(Stream)
{
}

TTaggedWriter::~TTaggedWriter()
{
    if (FOwnsStream)
        delete FStream;
    if (FTempPath.isEmpty())
        return;
    // Freed while an exception unwinds: the file is incomplete, keep the old one.
    if (std::uncaught_exceptions() > FUncaughtOnCreate) {
        QFile::remove(FTempPath);
        return;
    }
    if (std::rename(
            QFile::encodeName(FTempPath).constData(), QFile::encodeName(FTargetPath).constData())
        != 0) {
        qWarning("Tagged stream: could not replace \"%s\"", qPrintable(FTargetPath));
        QFile::remove(FTempPath);
    }
}

void TTaggedWriter::writeVersion()
{
    FStream->WriteSingle(FVersion);
}

void TTaggedWriter::AddBlock(std::int32_t Tag)
{
    if (FBlockPos >= 0 && FBlockSze != 0)
        EndBlock();
    // Tag and a placeholder size of 0, patched by EndBlock.
    unsigned char header[8] = {};
    qToLittleEndian<std::int32_t>(Tag, header);
    FBlockPos = FStream->Position() + 4;
    FStream->WriteBuffer(header, sizeof header);
    FBlockTag = Tag;
    FBlockSze = 0;
}

void TTaggedWriter::EndBlock()
{
    if (FBlockPos < 0)
        return;
    const std::int64_t position = FStream->Position();
    FStream->Seek(FBlockPos, TSeekOrigin::soBeginning);
    FStream->WriteInt32(FBlockSze);
    FStream->Seek(position, TSeekOrigin::soBeginning);
    FBlockSze = 0;
    // The block is closed: a further value must not be counted into a size that the next
    // AddBlock would write over this block's size.
    FBlockPos = -1;
}

void TTaggedWriter::CheckBlock()
{
    if (FBlockPos < 0)
        AddBlock(0);
}

void TTaggedWriter::AddToBlock(std::int64_t Count)
{
    if (Count > std::numeric_limits<std::int32_t>::max() - std::int64_t(FBlockSze))
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("The block is too large for a tagged stream."));
    FBlockSze += std::int32_t(Count);
}

void TTaggedWriter::WriteByte(std::uint8_t Value)
{
    CheckBlock();
    AddToBlock(StreamWriteByte(*FStream, Value));
}

void TTaggedWriter::WriteInt16(std::int16_t Value)
{
    CheckBlock();
    AddToBlock(StreamWriteInt16(*FStream, Value));
}

void TTaggedWriter::WriteInt32(std::int32_t Value)
{
    CheckBlock();
    AddToBlock(StreamWriteInt32(*FStream, Value));
}

void TTaggedWriter::WriteInt64(std::int64_t Value)
{
    CheckBlock();
    AddToBlock(StreamWriteInt64(*FStream, Value));
}

void TTaggedWriter::WriteUInt16(std::uint16_t Value)
{
    CheckBlock();
    AddToBlock(StreamWriteUInt16(*FStream, Value));
}

void TTaggedWriter::WriteUInt32(std::uint32_t Value)
{
    CheckBlock();
    AddToBlock(StreamWriteUInt32(*FStream, Value));
}

void TTaggedWriter::WriteUInt64(std::uint64_t Value)
{
    CheckBlock();
    AddToBlock(StreamWriteUInt64(*FStream, Value));
}

void TTaggedWriter::WriteSingle(float Value)
{
    CheckBlock();
    AddToBlock(StreamWriteSingle(*FStream, Value));
}

void TTaggedWriter::WriteDouble(double Value)
{
    CheckBlock();
    AddToBlock(StreamWriteDouble(*FStream, Value));
}

void TTaggedWriter::WriteBool(bool Value)
{
    CheckBlock();
    AddToBlock(StreamWriteBool(*FStream, Value));
}

void TTaggedWriter::WriteDateTime(platform::rtl::TDateTime Value)
{
    CheckBlock();
    AddToBlock(StreamWriteDateTime(*FStream, Value));
}

void TTaggedWriter::WriteTimeStamp(platform::rtl::TDateTime Value, bool AllowNull)
{
    CheckBlock();
    AddToBlock(StreamWriteTimeStamp(*FStream, Value, AllowNull));
}

void TTaggedWriter::WriteGuID(const QUuid &Value)
{
    CheckBlock();
    AddToBlock(StreamWriteGuID(*FStream, Value));
}

void TTaggedWriter::WriteGuID(const QString &Value)
{
    CheckBlock();
    AddToBlock(StreamWriteGuIDText(*FStream, Value));
}

void TTaggedWriter::WriteBytes(const QByteArray &Value)
{
    CheckBlock();
    AddToBlock(StreamWriteBytes(*FStream, Value));
}

void TTaggedWriter::WriteString(const QString &Value)
{
    CheckBlock();
    AddToBlock(StreamWriteString(*FStream, Value));
}

void TTaggedWriter::WriteStream(TStream &Source)
{
    CheckBlock();
    // Checked before anything is written, so a source too large for the block leaves the
    // stream as it was (one above 2147483647 bytes raises its own error when written).
    const std::int64_t rest = Source.Remaining();
    if (rest <= std::numeric_limits<std::int32_t>::max()
        && 4 + rest > std::numeric_limits<std::int32_t>::max() - std::int64_t(FBlockSze))
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("The block is too large for a tagged stream."));
    AddToBlock(StreamWriteStream(*FStream, Source));
}

} // namespace synchronisation
