/*
 * Adds nullable values to the tagged writer; the integer carries a flag byte, while the date forms
 * pass the plain value on to the base writer.
 */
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
    // Room for the longest form, a flag byte and a 4-byte number; Commit then takes only the count
    // NullableIntegerBytes returns, so a shorter null form leaves no gap.
    unsigned char *bytes = Reserve(5);
    Commit(NullableIntegerBytes(Value, bytes));
}

void TSyncBinaryWriter::WriteNullableDateTime(const TNullableDateTime &Value)
{
    // The same bytes as StreamWriteNullableDateTime.
    WriteDouble(Value.GetValue());
}

void TSyncBinaryWriter::WriteNullableTimeStamp(const TNullableDateTime &Value)
{
    // The same bytes as StreamWriteNullableTimeStamp.
    WriteTimeStamp(Value.GetValue(), true);
}

} // namespace synchronisation
