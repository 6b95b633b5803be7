/*
 * Steers a record reader and the low-level stream reads through call orders that the fuzz input
 * picks, so that reads also land where no well-formed record would put them. In the first function
 * a separate byte array chooses each reader call; in the second the stream's own bytes choose the
 * next read, and short tails of a byte array are then decoded. Both take platform::rtl::Exception
 * as an ordinary refusal and carry on from wherever the failed call left the stream. Nothing is
 * rewound between steps, so the state one call leaves is the start of the next.
 */
#pragma once

// The walk the sync record targets make over a tagged record: block moves, typed and
// nullable reads chosen by the input's operation bytes, and the stream primitives alone.

#include "FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"

#include <algorithm>

namespace fuzzsupport {

using namespace platform::rtl;
using namespace synchronisation;

// The remainder of each byte by 24 picks the call, the quotient (0 to 10) serves as its small
// argument and the top bit as its flag. Byte 75 gives 75 % 24 = 3 and 75 / 24 = 3, so SkipTill(3,
// false); byte 195 gives SkipTill(8, true).
inline void WalkRecord(TSyncBinaryReader &reader, const uint8_t *ops, size_t opCount)
{
    for (size_t i = 0; i < opCount; ++i) {
        const uint8_t op = ops[i];
        try {
            switch (op % 24) {
            case 0:
                reader.NextBlock();
                break;
            case 1:
                reader.PrevBlock();
                break;
            case 2:
                reader.PeekTag();
                break;
            case 3:
                reader.SkipTill(op / 24, op & 0x80);
                break;
            case 4:
                reader.TryNext(op / 24);
                break;
            case 5: {
                int steps = 0;
                // The indices must run 0, 1, 2 without a gap, even when the enumeration ends early
                // with an exception.
                for (int index : reader.AllNext(op / 24, op & 0x80)) {
                    FUZZ_CHECK(index == steps);
                    ++steps;
                }
                break;
            }
            case 6:
                for (int index : reader.AllTill(op / 24, op & 0x80))
                    (void)index;
                break;
            case 7:
                reader.ReadByte();
                reader.ReadBool();
                break;
            case 8:
                reader.ReadInt16();
                reader.ReadUInt16();
                break;
            case 9:
                reader.ReadInt32();
                break;
            case 10:
                reader.ReadUInt32();
                break;
            case 11:
                reader.ReadInt64();
                reader.ReadUInt64();
                break;
            case 12:
                reader.ReadSingle();
                reader.ReadDouble();
                break;
            case 13:
                reader.ReadDateTime();
                break;
            case 14:
                reader.ReadTimeStamp();
                break;
            case 15:
                reader.ReadGuID();
                break;
            case 16:
                // 32 hex digits and four hyphens, without braces.
                FUZZ_CHECK(reader.ReadGuIDAsString().size() == 36);
                break;
            case 17:
                reader.ReadString();
                break;
            case 18: {
                const auto stream = reader.ReadStream();
                // Callers get the content as a stream of its own, ready to be read from its start.
                FUZZ_CHECK(stream && stream->Position() == 0);
                break;
            }
            case 19:
                reader.ReadNullableInt32();
                break;
            case 20:
                reader.ReadNullableDateTime();
                break;
            case 21:
                reader.ReadNullableTimeStamp();
                break;
            case 22:
                // Moves the stream underneath the reader to an offset from 0 to 9, so that the
                // following calls start at a place the reader did not choose.
                reader.Stream()->Seek(op / 24, TSeekOrigin::soBeginning);
                break;
            default:
                // Only remainder 23 lands here; -1 is the lowest block number accepted.
                FUZZ_CHECK(reader.BlockNumber() >= -1);
                reader.BlockPosition();
                break;
            }
        } catch (const Exception &) {
        }
        // Stands outside the try, so it also holds after a call that threw: a failed read must not
        // leave a negative size behind.
        FUZZ_CHECK(reader.BlockSize() >= 0);
    }
}

// The primitives on their own, at the stream's position, and the array forms.
inline void ReadPrimitives(TStream &stream, const QByteArray &bytes)
{
    const TStreamSource source = TStreamSource::Direct(stream);
    // The selector byte is itself consumed, so rounds move forward even when it picks no read
    // (remainders 9 to 11); 64 rounds cap the work on long input.
    for (int i = 0; i < 64 && source.Remaining() > 0; ++i) {
        try {
            switch (StreamReadByte(source) % 12) {
            case 0:
                StreamReadInt16(source);
                StreamReadUInt16(source);
                break;
            case 1:
                StreamReadInt32(source);
                StreamReadUInt32(source);
                break;
            case 2:
                StreamReadInt64(source);
                StreamReadUInt64(source);
                break;
            case 3:
                StreamReadSingle(source);
                StreamReadDouble(source);
                break;
            case 4:
                StreamReadBool(source);
                StreamReadDateTime(source);
                break;
            case 5:
                StreamReadTimeStamp(source);
                break;
            case 6:
                StreamReadGuID(source);
                break;
            case 7:
                StreamReadString(source);
                break;
            case 8:
                StreamReadStream(source);
                break;
            default:
                break;
            }
        } catch (const Exception &) {
        }
    }
    // Decodes the tails that start at offsets 0 to 23. A 10-byte array gives tails of 10 down to 1
    // bytes, so each conversion also meets input shorter than its type.
    for (qsizetype from = 0; from < std::min<qsizetype>(bytes.size(), 24); ++from) {
        const QByteArray part = bytes.mid(from);
        try {
            BytesToInt16(part);
            BytesToInt32(part);
            BytesToInt64(part);
            BytesToSingle(part);
            BytesToDouble(part);
        } catch (const Exception &) {
        }
        // Outside the try on purpose of the check: unlike the conversions above, this one has to
        // take a tail of any length without raising.
        BytesToGuID(part);
    }
}

} // namespace fuzzsupport
