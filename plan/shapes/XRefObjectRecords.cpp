// The reference's plan-file record: the frame with the common items, the file name and the
// update switch. The loaded shapes are never stored.
#include "plan/shapes/XRefObject.h"

#include "plan/core/PlanValueStream.h"
#include "plan/shapes/CompoundRecords.h"

namespace plan {

namespace {

using platform::rtl::TStream;

enum : std::int32_t {
    idXRefStart = 140001,
    idXRefEnd = 140002,
    idReferenceFile = 140003,
    idCheckForUpdate = 140004,
};

} // namespace

void TXRefObject::SaveToRaw(TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idXRefStart, TRawVariant(std::int32_t(ShapeID)));
    WriteRawValue(AFileStream, idReferenceFile, TRawVariant(FReferenceFile));
    WriteRawValue(AFileStream, idCheckForUpdate, TRawVariant(FCheckForUpdateByFileHash));
    WriteRawValue(AFileStream, idXRefEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TXRefObject::LoadFromRaw(TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    if (ReadItemsUpTo(AFileStream, idXRefStart, ShapeID) != TItemFound::Wanted)
        return;
    ReadItemsUpTo(AFileStream, idXRefEnd, ShapeID, [&](std::int32_t id, const TRawVariant &v) {
        AssignRawString(idReferenceFile, FReferenceFile, id, v);
        AssignRawBoolean(idCheckForUpdate, FCheckForUpdateByFileHash, id, v);
    });
    // A reference read is not loaded: its first drawing loads it.
    FLoaded = false;
    FHash.clear();
    FFileNotFound = false;
}

} // namespace plan
