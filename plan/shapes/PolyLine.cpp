/*
 * Adds to the base shape only what sets an open chain of points apart: no fill, and its own end
 * item after the saved record.
 */
#include "plan/shapes/PolyLine.h"

#include "plan/shapes/ShapeClassRecords.h"

namespace plan {

namespace {

constexpr std::int32_t idPolyLineEnd = 7001;

} // namespace

TPolyLinie::TPolyLinie(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 0;
}

void TPolyLinie::Create()
{
    TBaseShape::Create();
    // Must follow the base Create, so that the shape starts unfilled whatever the base sets.
    FSolidFuellung = false;
}

void TPolyLinie::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    SaveShapeRecordWithEnd(*this, AFileStream, ShapeID, APtsSaveMode, APtsCount, idPolyLineEnd);
}

void TPolyLinie::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
}

} // namespace plan
