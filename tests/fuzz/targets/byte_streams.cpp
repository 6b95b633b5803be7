// The little-endian byte streams under the stream formats: the input is both the data and,
// from its first bytes, the sequence of reads made on it.
#include "../FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

using namespace platform::rtl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t opCount = std::min<size_t>(data[0], size - 1);
    const uint8_t *ops = data + 1;
    TMemoryStream stream(fuzzsupport::Bytes(data + 1 + opCount, size - 1 - opCount));
    TMemoryStream copy;
    for (size_t i = 0; i < opCount; ++i) {
        try {
            switch (ops[i] % 12) {
            case 0:
                stream.ReadByte();
                break;
            case 1:
                stream.ReadInt32();
                break;
            case 2:
                stream.ReadInt64();
                break;
            case 3:
                stream.ReadDouble();
                break;
            case 4:
                stream.ReadUtf8String();
                break;
            case 5:
                stream.ReadUtf16String();
                break;
            case 6:
                stream.ReadBytes(stream.ReadInt32());
                break;
            case 7:
                stream.Seek(stream.ReadInt64(), TSeekOrigin(ops[i] / 12 % 3));
                break;
            case 8:
                copy.CopyFrom(stream, stream.ReadInt32());
                break;
            case 9:
                // Writing at a position taken from the data stays within the stream's limit.
                copy.Seek(stream.ReadInt64(), TSeekOrigin::soBeginning);
                copy.WriteUtf8String(QStringLiteral("Prüfung"));
                break;
            case 10:
                // The size is the caller's choice; readers bound it by the bytes they have.
                copy.SetSize(stream.ReadUInt16());
                break;
            default:
                stream.ReadSingle();
                stream.ReadBoolean();
                break;
            }
        } catch (const Exception &) {
        }
        FUZZ_CHECK(copy.Size() <= TMemoryStream::MaxSize);
    }
    return 0;
}
