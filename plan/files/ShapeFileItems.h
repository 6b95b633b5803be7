// The item reading that the merge and the shape file share: single items, scans for a
// marker, and the shared record that a read of shapes prepares and releases.
#pragma once

#include "plan/core/PlanValueStream.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace plan {
class TZokCad;
}

namespace plan::shapefile {

constexpr std::int32_t PlanMagic = 21121978;

enum : std::int32_t {
    idShapeType = 3998,
    idShapesStart = 4000,
    idShapesEnd = 4001,
    idShapeCount = 4002,
};

struct TItem
{
    std::int32_t id = -1;
    TRawVariant value;
};

TItem readItem(platform::rtl::TStream &AStream);
// Whether the item carries this integer; a value of another kind does not.
bool carries(const TRawVariant &AValue, std::int64_t AExpected);
// Reads items until one with the ID carries the value (true), or until the end marker
// (AStopId carrying -1) or the end of the stream (false).
bool scanFor(platform::rtl::TStream &AStream, std::int32_t AId, std::int64_t AValue,
    std::int32_t AStopId = 0);
// Whether the stream's first item is the plan-file magic; the position is put back. A stream
// too short for one item is no plan file.
bool startsWithPlanMagic(platform::rtl::TStream &AStream);

// The file for reading: through the read cache (ACacheSize bytes, 0 for the default) when
// the control's IOBuffering asks for it.
std::unique_ptr<platform::rtl::TStream> openForReading(
    const TZokCad &ACad, const QString &AFileName, int ACacheSize = 0);

// Pens and brushes that leave attributes out take them from the control's defaults.
void prepareAdditionalValues(const TZokCad &ACad);
void releaseAdditionalValues();

} // namespace plan::shapefile
