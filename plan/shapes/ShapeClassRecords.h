#pragma once

#include "plan/core/RawVariant.h"
#include "plan/shapes/BaseShape.h"

#include <cstdint>
#include <functional>

namespace plan {

// The pieces every shape class's records share: the common record followed by the class's
// items and end item in the plan file, and the common part followed by one class block in
// the device format.

// Writes the common items and then the class's end item with the shape ID; the reader of
// the document skips that item while it looks for the next shape.
void SaveShapeRecordWithEnd(TBaseShape &AShape, platform::rtl::TStream &AFileStream, int ShapeID,
    int APtsSaveMode, int APtsCount, std::int32_t AEndItem);
// Reads the items after the common record up to the end item whose value is ShapeID (or the
// end of the stream), handing every other item to AItem.
void ReadClassItems(platform::rtl::TStream &AFileStream, int ShapeID, std::int32_t AEndItem,
    const std::function<void(std::int32_t, const TRawVariant &)> &AItem);
// Walks the shape's blocks up to its end block 1001: the common part goes to LoadBaseFile,
// the class block 10006 to AClassBlock; other blocks are skipped.
void LoadFileWithClassBlock(
    TBaseShape &AShape, TTaggedReader &AFile, const std::function<void()> &AClassBlock);
// Opens block ShapeTag, writes the common part with points, then block 10006 (filled by
// AClassBlock) and the end block 1001.
void SaveFileWithClassBlock(TBaseShape &AShape, TTaggedWriter &AFile, int ShapeTag,
    const std::function<void()> &AClassBlock);

// A value read from outside that is not finite leaves the field as it is.
void TakeFiniteValue(double &ATarget, double AValue);
// The real value of an item, or NaN when it holds none.
double RawItemDouble(std::int32_t AId, const TRawVariant &AValue);

} // namespace plan
