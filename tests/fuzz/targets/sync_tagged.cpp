// The tagged block streams of the synchronisation records: the input is both the record and,
// from its first bytes, the walk made over it (block moves, typed reads, nullable reads).
// Half the inputs are read straight from memory, the other half through the stream's calls.
#include "../SyncRecordWalk.h"

using namespace platform::rtl;
using namespace synchronisation;

namespace {

// Not exactly a memory stream, so every read goes through the stream's own calls.
class TCallsStream : public TMemoryStream
{
public:
    using TMemoryStream::TMemoryStream;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const size_t opCount = std::min<size_t>(data[1], size - 2);
    const uint8_t *ops = data + 2;
    const QByteArray record = fuzzsupport::Bytes(ops + opCount, size - 2 - opCount);

    std::unique_ptr<TMemoryStream> stream;
    if (mode & 1)
        stream = std::make_unique<TCallsStream>(record);
    else
        stream = std::make_unique<TMemoryStream>(record);

    if (mode & 2) {
        fuzzsupport::ReadPrimitives(*stream, record);
        return 0;
    }
    try {
        TSyncBinaryReader reader(stream.get(), bool(mode & 4));
        fuzzsupport::WalkRecord(reader, ops, opCount);
    } catch (const Exception &) {
        // The version itself is short.
    }
    return 0;
}
