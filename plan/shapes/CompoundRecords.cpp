// The reading steps that groups, containers and their children share in both plan formats.
#include "plan/shapes/CompoundRecords.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/shapes/BaseShape.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/ShapeReadNesting.h"

namespace plan {

namespace {

constexpr std::int32_t idShapeType = 3998;
constexpr std::int32_t tagShapeEnd = 1001;

// The empty check comes before the conversion, so an item without a value does not match, even
// when 0 is expected.
bool carries(const TRawVariant &AValue, std::int64_t AExpected)
{
    return AValue.VType() != varEmpty && AValue.AsInteger() == AExpected;
}

} // namespace

// The item that ends the search is consumed and not passed to AItem, so the stream stands right
// behind it. An item with the wanted id but another value is ordinary data and goes to AItem. The
// wanted pair is tested before the stop pair.
TItemFound ReadItemsUpTo(platform::rtl::TStream &AStream, std::int32_t AId, std::int64_t AValue,
    const std::function<void(std::int32_t, const TRawVariant &)> &AItem, std::int32_t AStopId,
    std::int64_t AStopValue)
{
    TAdditionalValues &additional = AdditionalValues();
    while (!IsStreamEnd(AStream)) {
        // Both are fresh on each pass, so nothing of the previous item can be taken for part of
        // this one.
        std::int32_t id = -1;
        TRawVariant value;
        ReadRawValue(AStream, id, value, additional);
        if (id == AId && carries(value, AValue))
            return TItemFound::Wanted;
        if (AStopId != 0 && id == AStopId && carries(value, AStopValue))
            return TItemFound::Stop;
        if (AItem)
            AItem(id, value);
    }
    return TItemFound::StreamEnd;
}

std::unique_ptr<TBaseShape> ReadShapeRecord(
    TPlanShapeHost &ACad, platform::rtl::TStream &AStream, int AShapeID, int FVersion)
{
    std::int32_t id = -1;
    TRawVariant value;
    ReadRawValue(AStream, id, value, AdditionalValues());
    // Without its type item the record is read as a plain shape.
    const std::uint16_t word
        = id == idShapeType && value.VType() != varEmpty ? std::uint16_t(value.AsInteger()) : 0;
    // Only the low 16 bits of the type value choose the kind. The item just read is consumed in
    // any case, even when it was not the type item.
    std::unique_ptr<TBaseShape> shape
        = TBaseShape::NewShapeForReading(ACad, ShapeWordToShapeObject(word));
    // With a plain shape standing in, the record is still read and the caller still gets a shape.
    if (!shape)
        shape = TBaseShape::NewShapeForReading(ACad, soBaseObject);
    {
        // The braces end the nesting with the reading, also when it throws, so the identity is
        // completed outside it.
        TShapeReadNesting nesting(ACad.FShapeReadDepth);
        shape->LoadFromRaw(AStream, AShapeID, FVersion);
    }
    shape->CompleteReadIdentity();
    return shape;
}

// ReadChildBlock does this step itself; ReadShapeRecord returns its shape without it.
void CompleteReadShape(TBaseShape &AShape)
{
    if (auto *curved = dynamic_cast<TCurvedPolygon *>(&AShape))
        curved->Construct();
}

std::unique_ptr<TBaseShape> ReadChildBlock(TPlanShapeHost &ACad, TTaggedReader &AFile)
{
    std::unique_ptr<TBaseShape> child = ACad.LoadShapeFromFile(AFile);
    if (!child) {
        // A kind without a class: its blocks up to its end are not the parent's.
        while (AFile.NextBlock() && AFile.BlockTag() != tagShapeEnd) { }
        return nullptr;
    }
    CompleteReadShape(*child);
    return child;
}

} // namespace plan
