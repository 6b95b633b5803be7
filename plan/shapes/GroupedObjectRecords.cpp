// The group's stored forms: the plan-file record and the device-format record, each with the
// complete records of all children.
#include "plan/shapes/GroupedObject.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/ShapeReadNesting.h"

#include <functional>
#include <memory>

namespace plan {

namespace {

using platform::rtl::TStream;

enum : std::int32_t {
    idShapeType = 3998,
    idChildStart = 4000,
    idGroupHeaderEnd = 18999,
    idGroupStart = 19000,
    idGroupEnd = 19001,
    idChildCount = 19002,
    idModifyChilds = 19003,
};

enum : std::int32_t {
    tagChild = 1000,
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagGroupData = 10006,
};

bool carries(const TRawVariant &AValue, std::int64_t AExpected)
{
    return AValue.VType() != varEmpty && AValue.AsInteger() == AExpected;
}

// Reads items until one with the ID carries the value; false when the stream ended first.
bool readUpTo(TStream &AStream, std::int32_t AId, std::int64_t AValue,
    const std::function<void(std::int32_t, const TRawVariant &)> &AItem = nullptr)
{
    TAdditionalValues &additional = AdditionalValues();
    while (!IsStreamEnd(AStream)) {
        std::int32_t id = -1;
        TRawVariant value;
        ReadRawValue(AStream, id, value, additional);
        if (id == AId && carries(value, AValue))
            return true;
        if (AItem)
            AItem(id, value);
    }
    return false;
}

// The shapes whose outline no record holds get it rebuilt after reading.
void completeReadChild(TBaseShape &AChild)
{
    if (auto *curved = dynamic_cast<TCurvedPolygon *>(&AChild))
        curved->Construct();
}

} // namespace

void TGroupedObject::SaveToRaw(TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idGroupStart, TRawVariant(std::int32_t(ShapeID)));
    WriteRawValue(AFileStream, idChildCount, TRawVariant::Int64(FChilds.size()));
    WriteRawValue(AFileStream, idModifyChilds, TRawVariant(FModifyChilds));
    WriteRawValue(AFileStream, idGroupHeaderEnd, TRawVariant(std::int32_t(ShapeID)));
    for (qsizetype i = 0; i < FChilds.size(); ++i) {
        WriteRawValue(AFileStream, idChildStart, TRawVariant(std::int32_t(i)));
        FChilds[i]->SaveToRaw(AFileStream, int(i), FDetailSaveMode, 0);
    }
    WriteRawValue(AFileStream, idGroupEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TGroupedObject::LoadFromRaw(TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    if (!readUpTo(AFileStream, idGroupStart, ShapeID))
        return;
    std::int64_t count = 0;
    readUpTo(AFileStream, idGroupHeaderEnd, ShapeID, [&](std::int32_t id, const TRawVariant &v) {
        if (id == idChildCount && v.VType() != varEmpty)
            count = v.AsInt64();
        else
            AssignRawBoolean(idModifyChilds, FModifyChilds, id, v);
    });
    TAdditionalValues &additional = AdditionalValues();
    // The count comes from outside: the children end with the stream whatever it says.
    for (std::int64_t i = 0; i < count; ++i) {
        if (!readUpTo(AFileStream, idChildStart, i) || IsStreamEnd(AFileStream))
            break;
        std::int32_t id = -1;
        TRawVariant value;
        ReadRawValue(AFileStream, id, value, additional);
        // Without its type item the child is read as a plain shape.
        const std::uint16_t word
            = id == idShapeType && value.VType() != varEmpty ? std::uint16_t(value.AsInteger()) : 0;
        std::unique_ptr<TBaseShape> child
            = NewShapeForReading(*FOwner, ShapeWordToShapeObject(word));
        if (!child)
            child = NewShapeForReading(*FOwner, soBaseObject);
        {
            TShapeReadNesting nesting(FOwner->FShapeReadDepth);
            child->LoadFromRaw(AFileStream, int(i), FVersion);
        }
        child->CompleteReadIdentity();
        // A polyline without points draws nothing and could never be picked.
        if (ShapeTypeOf(child.get()) == soPolyLine && child->Points.isEmpty())
            continue;
        completeReadChild(*child);
        AddShape(child.release());
    }
    readUpTo(AFileStream, idGroupEnd, ShapeID);
}

void TGroupedObject::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, true);
    AFile.AddBlock(tagGroupData);
    AFile.WriteInt32(std::int32_t(FChilds.size()));
    AFile.WriteBool(FModifyChilds);
    for (TBaseShape *child : std::as_const(FChilds))
        child->SaveFile(AFile, tagChild);
    AFile.AddBlock(tagShapeEnd);
}

void TGroupedObject::LoadFile(TTaggedReader &AFile)
{
    // The stored count is not trusted to size the list: the group holds the children that
    // are there, in their order, and never an empty slot.
    TArrMyShapes read;
    try {
        while (AFile.NextBlock()) {
            const std::int32_t tag = AFile.BlockTag();
            if (tag == tagShapeEnd)
                break;
            if (tag == tagCommonStart) {
                LoadBaseFile(AFile);
            } else if (tag == tagGroupData) {
                AFile.ReadInt32();
                FModifyChilds = AFile.ReadBool();
            } else if (tag == tagChild) {
                std::unique_ptr<TBaseShape> child = LoadShapeFromFile(AFile);
                if (!child) {
                    // A kind without a class: its blocks up to its end are not the group's.
                    while (AFile.NextBlock() && AFile.BlockTag() != tagShapeEnd) { }
                    continue;
                }
                completeReadChild(*child);
                read.append(child.release());
            }
        }
    } catch (...) {
        qDeleteAll(read);
        throw;
    }
    freeChilds();
    FChilds = std::move(read);
}

} // namespace plan
