// The plan's tagged device format: the input is both the stream and, from its first bytes,
// the walk made over it (block moves, typed reads, pictures and compressed blocks).
#include "../FuzzSupport.h"

#include "plan/core/PlanGraphics.h"
#include "plan/core/TaggedReader.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

using namespace platform::rtl;
using namespace plan;

// The bytes are split into a list of operations and the stream they act on. One reader serves the
// whole list, so each operation starts from the state the one before it left, even when that one
// threw.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    fuzzsupport::StartApplication();
    // The first byte gives the number of operations, capped by the bytes that follow it. With size
    // 10 and a first byte of 3, bytes 1 to 3 are operations and the last 6 are the stream; a first
    // byte of 200 gives 9 operations and an empty stream.
    const size_t opCount = std::min<size_t>(data[0], size - 1);
    const uint8_t *ops = data + 1;
    TMemoryStream stream(fuzzsupport::Bytes(ops + opCount, size - 1 - opCount));
    std::unique_ptr<TTaggedReader> reader;
    try {
        // Construction can already throw on a damaged start, which ends the input as handled. The
        // pointer lets the reader be built inside the try and still be used after it.
        reader = std::make_unique<TTaggedReader>(stream);
    } catch (const Exception &) {
        return 0;
    }
    for (size_t i = 0; i < opCount; ++i) {
        const uint8_t op = ops[i];
        try {
            // One byte carries the call and its arguments: the remainder by 20 picks the case, the
            // quotient (0 to 12) is the number passed on, and the top bit is the flag. So 43 calls
            // SkipTill(2, false) and 143 calls SkipTill(7, true).
            switch (op % 20) {
            case 0:
                reader->NextBlock();
                break;
            case 1:
                reader->PrevBlock();
                break;
            case 2:
                reader->PeekTag();
                break;
            case 3:
                reader->SkipTill(op / 20, op & 0x80);
                break;
            case 4:
                reader->TryNext(op / 20);
                break;
            case 5:
                for (int index : reader->AllNext(op / 20, op & 0x80))
                    (void)index;
                break;
            case 6:
                for (int index : reader->AllTill(op / 20, op & 0x80))
                    (void)index;
                break;
            case 7:
                // Reads grouped in one case share the try: when one throws, the rest of the group
                // is skipped and the walk goes on with the next operation.
                reader->ReadByte();
                reader->ReadBool();
                reader->ReadInt16();
                reader->ReadUInt16();
                break;
            case 8:
                reader->ReadInt32();
                reader->ReadUInt32();
                break;
            case 9:
                reader->ReadInt64();
                reader->ReadUInt64();
                break;
            case 10:
                reader->ReadSingle();
                reader->ReadDouble();
                break;
            case 11:
                reader->ReadDateTime();
                break;
            case 12:
                reader->ReadTimeStamp();
                break;
            case 13:
                reader->ReadString();
                break;
            case 14:
                reader->ReadTPoint();
                reader->ReadTRect();
                break;
            case 15: {
                platform::canvas::TFont font;
                reader->ReadTFont(font);
                font.Size();
                break;
            }
            case 16:
                if (const auto graphic = reader->ReadGraphic())
                    graphic->ToImage();
                break;
            case 17:
                if (const auto graphic = reader->ReadJpgOrPng())
                    graphic->ToImage();
                break;
            case 18: {
                const auto inflated = reader->ReadZiped();
                // None without a block; otherwise positioned at the end of the inflated bytes.
                FUZZ_CHECK(!inflated || inflated->Position() == inflated->Size());
                break;
            }
            default:
                reader->BlockPosition();
                break;
            }
        } catch (const Exception &) {
        }
        // Stands after the catch, so the block size must also hold after an operation that failed
        // halfway.
        FUZZ_CHECK(reader->BlockSize() >= 0);
    }
    return 0;
}
