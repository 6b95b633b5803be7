#pragma once

#include "plan/core/RawVariant.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::rtl {
class TStream;
}

namespace plan {

class TBaseShape;
class TPlanShapeHost;
class TTaggedReader;

// What a search through the items of a compound shape's record met first.
enum class TItemFound { StreamEnd, Wanted, Stop };

// Reads items until one with AId carries AValue (Wanted), or, when AStopId is not 0, one
// with AStopId carries AStopValue (Stop: the record's own end item), or the stream ends.
// Every other item goes to AItem when given.
TItemFound ReadItemsUpTo(platform::rtl::TStream &AStream, std::int32_t AId, std::int64_t AValue,
    const std::function<void(std::int32_t, const TRawVariant &)> &AItem = nullptr,
    std::int32_t AStopId = 0, std::int64_t AStopValue = 0);

// The shape whose record starts at the stream's position: one item is read, and when it is
// the type item 3998 its word names the kind (a plain shape otherwise, or for a kind without
// a class); the shape reads its own record with AShapeID, inside the control's nesting
// limit. Its identity is completed.
std::unique_ptr<TBaseShape> ReadShapeRecord(
    TPlanShapeHost &ACad, platform::rtl::TStream &AStream, int AShapeID, int FVersion);

// What no record of a shape holds and its readers rebuild: the smooth outline of a curved
// polygon.
void CompleteReadShape(TBaseShape &AShape);

// Device format: the shape of a block 1000 (or 20000) that the reader stands on, null for a
// kind without a class, whose blocks up to its end block are then passed over.
std::unique_ptr<TBaseShape> ReadChildBlock(TPlanShapeHost &ACad, TTaggedReader &AFile);

} // namespace plan
