// The group's stored forms: the plan-file record and the device-format record, each with the
// complete records of all children.
#include "plan/shapes/GroupedObject.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/CompoundRecords.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"

#include <memory>

namespace plan {

namespace {

using platform::rtl::TStream;

enum : std::int32_t {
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
    if (ReadItemsUpTo(AFileStream, idGroupStart, ShapeID) != TItemFound::Wanted)
        return;
    std::int64_t count = 0;
    ReadItemsUpTo(AFileStream, idGroupHeaderEnd, ShapeID, [&](std::int32_t id, const TRawVariant &v) {
        if (id == idChildCount && v.VType() != varEmpty)
            count = v.AsInt64();
        else
            AssignRawBoolean(idModifyChilds, FModifyChilds, id, v);
    });
    // The count comes from outside: the children end with the group's own end item or the
    // stream, whatever it says, so that the shapes behind the group stay the plan's.
    for (std::int64_t i = 0; i < count; ++i) {
        const TItemFound found
            = ReadItemsUpTo(AFileStream, idChildStart, i, nullptr, idGroupEnd, ShapeID);
        if (found == TItemFound::Stop)
            return;
        if (found == TItemFound::StreamEnd || IsStreamEnd(AFileStream))
            break;
        std::unique_ptr<TBaseShape> child = ReadShapeRecord(*FOwner, AFileStream, int(i), FVersion);
        // A polyline without points draws nothing and could never be picked.
        if (ShapeTypeOf(child.get()) == soPolyLine && child->Points.isEmpty())
            continue;
        CompleteReadShape(*child);
        AddShape(child.release());
    }
    ReadItemsUpTo(AFileStream, idGroupEnd, ShapeID);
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
                if (std::unique_ptr<TBaseShape> child = ReadChildBlock(*FOwner, AFile))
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
