#pragma once

#include "sync/core/Nullables.h"
#include "sync/core/TaggedReader.h"

namespace synchronisation {

// The tagged reader of full records: adds the compact-mode switch and the nullable values.
// A nullable read where no data is left (no block at all, or the end of the stream) gives
// an empty value instead of an error, so that records of older writers read.
class TSyncBinaryReader : public TTaggedReader
{
public:
    explicit TSyncBinaryReader(const QString &FilePath);
    explicit TSyncBinaryReader(platform::rtl::TStream *Stream);
    TSyncBinaryReader(platform::rtl::TStream *Stream, float Version);
    // The version is read from the next 4 bytes.
    TSyncBinaryReader(platform::rtl::TStream *Stream, bool CompactMode);

    TNullableInteger ReadNullableInt32();
    TNullableDateTime ReadNullableDateTime();
    TNullableDateTime ReadNullableTimeStamp();

    bool CompactMode() const { return FCompactMode; }

private:
    // True when a block is current and a value may follow.
    bool hasData();

    bool FCompactMode = false;
};

} // namespace synchronisation
