/*
 * Frames the records of a shape class for two storage forms. For the plan file it writes the
 * common items closed by an end item that carries the shape ID, and hands the items read before
 * such an end item to a callback. For the device format it nests the common part and a class block
 * between the shape's opening tag and its end block. Two small helpers keep unusable numbers out
 * of the fields.
 */
#include "plan/shapes/ShapeClassRecords.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"

#include <cmath>
#include <limits>

namespace plan {

namespace {

enum : std::int32_t {
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagClassData = 10006,
};

} // namespace

void SaveShapeRecordWithEnd(TBaseShape &AShape, platform::rtl::TStream &AFileStream, int ShapeID,
    int APtsSaveMode, int APtsCount, std::int32_t AEndItem)
{
    // The qualified call bypasses virtual dispatch: an override of SaveToRaw that uses this helper
    // would otherwise call itself without end.
    AShape.TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, AEndItem, TRawVariant(std::int32_t(ShapeID)));
}

void ReadClassItems(platform::rtl::TStream &AFileStream, int ShapeID, std::int32_t AEndItem,
    const std::function<void(std::int32_t, const TRawVariant &)> &AItem)
{
    TAdditionalValues &additional = AdditionalValues();
    while (!IsStreamEnd(AFileStream)) {
        std::int32_t id = -1;
        TRawVariant value;
        ReadRawValue(AFileStream, id, value, additional);
        // An item with the end id but no value, or with another shape's ID, does not end the
        // record; it goes to AItem.
        if (id == AEndItem && value.VType() != varEmpty && value.AsInteger() == ShapeID)
            break;
        AItem(id, value);
    }
}

void LoadFileWithClassBlock(
    TBaseShape &AShape, TTaggedReader &AFile, const std::function<void()> &AClassBlock)
{
    while (AFile.NextBlock()) {
        const std::int32_t tag = AFile.BlockTag();
        if (tag == tagShapeEnd)
            break;
        if (tag == tagCommonStart)
            AShape.LoadBaseFile(AFile);
        else if (tag == tagClassData)
            AClassBlock();
    }
}

void SaveFileWithClassBlock(TBaseShape &AShape, TTaggedWriter &AFile, int ShapeTag,
    const std::function<void()> &AClassBlock)
{
    AFile.AddBlock(ShapeTag);
    AShape.SaveBaseFile(AFile, true);
    AFile.AddBlock(tagClassData);
    AClassBlock();
    AFile.AddBlock(tagShapeEnd);
}

void TakeFiniteValue(double &ATarget, double AValue)
{
    if (std::isfinite(AValue))
        ATarget = AValue;
}

double RawItemDouble(std::int32_t AId, const TRawVariant &AValue)
{
    // NaN stays when the item assigns nothing, so passing the result to TakeFiniteValue leaves the
    // field unchanged.
    double result = std::numeric_limits<double>::quiet_NaN();
    AssignRawDouble(AId, result, AId, AValue);
    return result;
}

} // namespace plan
