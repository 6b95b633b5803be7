// The fire-brigade access curve's plan-file record: the common items and the end item.
#include "plan/shapes/FireBrigadeAccessCurve.h"

#include "plan/shapes/ShapeClassRecords.h"

namespace plan {

namespace {

constexpr std::int32_t idAccessCurveEnd = 160002;

} // namespace

void TFireBrigadeAccessCurve::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    SaveShapeRecordWithEnd(*this, AFileStream, ShapeID, APtsSaveMode, APtsCount, idAccessCurveEnd);
}

void TFireBrigadeAccessCurve::LoadFromRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    ReadClassItems(AFileStream, ShapeID, idAccessCurveEnd, [](std::int32_t, const TRawVariant &) {});
}

} // namespace plan
