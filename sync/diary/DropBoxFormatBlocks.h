#pragma once

#include "sync/core/SyncBinaryReader.h"
#include "sync/diary/DropBoxFormat.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <exception>

// Strict block steps shared by the data-file and the index readers of the Dropbox folder.
namespace synchronisation::dropboxformat {

[[noreturn]] void Fail(const QString &Text);

// Runs Body; any failure other than the format error becomes one, its text kept.
template <class F> void Guarded(const char *What, F &&Body)
{
    try {
        Body();
    } catch (const EDropBoxFormatException &) {
        throw;
    } catch (const std::exception &e) {
        EDropBoxFormatException error(
            QStringLiteral("%1: %2").arg(QLatin1String(What), QString::fromUtf8(e.what())));
        error.SetInnerException(std::current_exception());
        throw error;
    }
}

// After the last block: false at the clean end of the stream, the format error when bytes
// are left over that hold no whole block header.
bool EndOfBlocks(TSyncBinaryReader &Reader);
[[noreturn]] void FailBlockEnd(TSyncBinaryReader &Reader);

// Moves to the next block. False only at the clean end of the stream: bytes left over that
// hold no whole block header raise the format error.
inline bool NextBlock(TSyncBinaryReader &Reader)
{
    return Reader.NextBlock() || EndOfBlocks(Reader);
}
// The values read from the current block must lie inside it.
inline void CheckBlockEnd(TSyncBinaryReader &Reader)
{
    if (Reader.BlockNumber() < 0 || Reader.BlockPosition() > Reader.BlockSize())
        FailBlockEnd(Reader);
}
// A GUID text: empty or blank is the empty GUID, anything else must be a GUID.
QUuid ReadGuIDText(TSyncBinaryReader &Reader);
// A count of entries that take at least MinBytes each: negative counts and counts that
// the bytes left cannot hold raise the format error.
std::int32_t ReadCount(platform::rtl::TStream &Stream, std::int64_t MinBytes, const char *What);

} // namespace synchronisation::dropboxformat
