// Records received as message blocks (the helper's and the devices' messages): the tagged
// record walk of sync_tagged over a read-only stream on the block itself, which the stream
// primitives read without copying. The block is a buffer of exactly the record's size, so a
// read past its end is a sanitizer report.
#include "../SyncRecordWalk.h"

#include "sync/core/MessageStream.h"

#include <cstring>
#include <memory>

using namespace platform::rtl;
using namespace synchronisation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const size_t opCount = std::min<size_t>(data[1], size - 2);
    const uint8_t *ops = data + 2;
    const size_t recordSize = size - 2 - opCount;
    const auto block = std::make_unique<char[]>(recordSize);
    if (recordSize > 0)
        std::memcpy(block.get(), ops + opCount, recordSize);

    TMessageStream stream(block.get(), std::int64_t(recordSize));
    if (mode & 2) {
        fuzzsupport::ReadPrimitives(stream, QByteArray(block.get(), qsizetype(recordSize)));
        FUZZ_CHECK(stream.Position() >= 0 && stream.Position() <= stream.Size());
        return 0;
    }
    try {
        TSyncBinaryReader reader(&stream, bool(mode & 4));
        fuzzsupport::WalkRecord(reader, ops, opCount);
    } catch (const Exception &) {
        // The version itself is short.
    }
    try {
        stream.Write(block.get(), 1);
        fuzzsupport::Fail("a message stream took a write");
    } catch (const Exception &) {
    }
    return 0;
}
