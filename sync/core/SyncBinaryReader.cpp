#include "sync/core/SyncBinaryReader.h"

namespace synchronisation {

TSyncBinaryReader::TSyncBinaryReader(const QString &FilePath)
    : TTaggedReader(FilePath)
{
}

TSyncBinaryReader::TSyncBinaryReader(platform::rtl::TStream *Stream)
    : TTaggedReader(Stream)
{
}

TSyncBinaryReader::TSyncBinaryReader(platform::rtl::TStream *Stream, float Version)
    : TTaggedReader(Stream, Version)
{
}

TSyncBinaryReader::TSyncBinaryReader(platform::rtl::TStream *Stream, bool CompactMode)
    : TTaggedReader(Stream)
    , FCompactMode(CompactMode)
{
}

bool TSyncBinaryReader::hasData()
{
    return CheckBlock() && Source().Remaining() > 0;
}

TNullableInteger TSyncBinaryReader::ReadNullableInt32()
{
    // Straight from memory: a flag byte, then the number when the flag is set.
    if (!CheckBlock())
        return TNullableInteger();
    if (const char *flag = Source().Take(1)) {
        if (*flag == 0)
            return TNullableInteger();
        if (const char *bytes = Source().Take(4))
            return TNullableInteger(qFromLittleEndian<std::int32_t>(bytes));
        return TNullableInteger(StreamReadInt32(Source()));
    }
    return hasData() ? StreamReadNullableInteger(Source()) : TNullableInteger();
}

TNullableDateTime TSyncBinaryReader::ReadNullableDateTime()
{
    return hasData() ? StreamReadNullableDateTime(Source()) : TNullableDateTime();
}

TNullableDateTime TSyncBinaryReader::ReadNullableTimeStamp()
{
    // Through the time stamp read of the tagged reader, which adds only the time of day on
    // the day of the stamp before.
    return hasData() ? TNullableDateTime(ReadTimeStamp()) : TNullableDateTime();
}

} // namespace synchronisation
