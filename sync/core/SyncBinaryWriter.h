#pragma once

#include "sync/core/Nullables.h"
#include "sync/core/TaggedWriter.h"

namespace synchronisation {

// The tagged writer of full records: adds the compact-mode switch the record classes ask
// for and the stream forms of nullable values.
class TSyncBinaryWriter : public TTaggedWriter
{
public:
    explicit TSyncBinaryWriter(float Version);
    TSyncBinaryWriter(float Version, const QString &FilePath);
    TSyncBinaryWriter(float Version, platform::rtl::TStream *Stream);
    // The caller's stream, not owned; the version header is 0.0 whatever Version is.
    TSyncBinaryWriter(float Version, platform::rtl::TStream *Stream, bool CompactMode);

    void WriteNullableInt32(const TNullableInteger &Value);
    void WriteNullableDateTime(const TNullableDateTime &Value);
    void WriteNullableTimeStamp(const TNullableDateTime &Value);

    bool CompactMode() const { return FCompactMode; }

private:
    bool FCompactMode = false;
};

} // namespace synchronisation
