#include "sync/core/SyncBinaryWriter.h"

namespace synchronisation {

TSyncBinaryWriter::TSyncBinaryWriter(float Version)
    : TTaggedWriter(Version)
{
}

TSyncBinaryWriter::TSyncBinaryWriter(float Version, const QString &FilePath)
    : TTaggedWriter(Version, FilePath)
{
}

TSyncBinaryWriter::TSyncBinaryWriter(float Version, platform::rtl::TStream *Stream)
    : TTaggedWriter(Version, Stream)
{
}

TSyncBinaryWriter::TSyncBinaryWriter(
    float /*Version*/, platform::rtl::TStream *Stream, bool CompactMode)
    : TTaggedWriter(0.0f, Stream)
    , FCompactMode(CompactMode)
{
}

void TSyncBinaryWriter::WriteNullableInt32(const TNullableInteger &Value)
{
    CheckBlock();
    AddToBlock(StreamWriteNullableInteger(*Stream(), Value));
}

void TSyncBinaryWriter::WriteNullableDateTime(const TNullableDateTime &Value)
{
    CheckBlock();
    AddToBlock(StreamWriteNullableDateTime(*Stream(), Value));
}

void TSyncBinaryWriter::WriteNullableTimeStamp(const TNullableDateTime &Value)
{
    CheckBlock();
    AddToBlock(StreamWriteNullableTimeStamp(*Stream(), Value));
}

} // namespace synchronisation
