// The container's stored forms: the plan-file record and the device-format record, each with
// the outline's and the children's complete records.
#include "plan/shapes/ContainerObject.h"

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

// These ids are stored in plan files, so changing a value makes existing records unreadable. Their
// order in a record is not numeric: 29006 is written between 29002 and 29003.
enum : std::int32_t {
    idChildStart = 4000,
    idContainerStart = 29000,
    idContainerEnd = 29001,
    idChildCount = 29002,
    idHeaderEnd = 29003,
    idOutlineEnd = 29004,
    idChildrenStart = 29005,
    idDrawContainer = 29006,
};

// Stored tags as well. LoadFile acts on four of them and stops at 1001; a block with another tag
// is passed over.
enum : std::int32_t {
    tagChild = 1000,
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagContainerData = 10006,
    tagOutline = 20000,
};

} // namespace

// The markers carry ShapeID as their value because LoadFromRaw searches for id and value together.
// Its reads follow this order of sections, so both methods must change together.
void TContainerObject::SaveToRaw(
    TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idContainerStart, TRawVariant(std::int32_t(ShapeID)));
    WriteRawValue(AFileStream, idChildCount, TRawVariant::Int64(FChilds.size()));
    WriteRawValue(AFileStream, idDrawContainer, TRawVariant(FDrawContainer));
    WriteRawValue(AFileStream, idHeaderEnd, TRawVariant(std::int32_t(ShapeID)));
    if (FContainer) {
        FContainer->SaveToRaw(AFileStream, ShapeID, FDetailSaveMode, 0);
    } else {
        // The reader expects an outline record here: an empty plain shape stands in.
        std::unique_ptr<TBaseShape> empty(FOwner->NewShape(soBaseObject));
        // Cleared so that no starting point of a new shape is stored as an outline. After loading,
        // the container holds this shape without points instead of null, which still means no
        // outline.
        empty->Points.clear();
        empty->SaveToRaw(AFileStream, ShapeID, FDetailSaveMode, 0);
    }
    WriteRawValue(AFileStream, idOutlineEnd, TRawVariant(std::int32_t(ShapeID)));
    WriteRawValue(AFileStream, idChildrenStart, TRawVariant(std::int32_t(ShapeID)));
    for (qsizetype i = 0; i < FChilds.size(); ++i) {
        // The index serves twice: as the value of the child's start item and as the ShapeID of its
        // record. The reader passes the same number for both.
        WriteRawValue(AFileStream, idChildStart, TRawVariant(std::int32_t(i)));
        FChilds[i]->SaveToRaw(AFileStream, int(i), FDetailSaveMode, 0);
    }
    WriteRawValue(AFileStream, idContainerEnd, TRawVariant(std::int32_t(ShapeID)));
}

// Reads the sections in the order SaveToRaw writes them and returns early when one is absent,
// keeping what was read so far. Children are appended to the list, whereas LoadFile replaces it.
void TContainerObject::LoadFromRaw(TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    if (ReadItemsUpTo(AFileStream, idContainerStart, ShapeID) != TItemFound::Wanted)
        return;
    // Stays 0 when the count item is absent or empty, and then no child is read.
    std::int64_t count = 0;
    ReadItemsUpTo(AFileStream, idHeaderEnd, ShapeID, [&](std::int32_t id, const TRawVariant &v) {
        if (id == idChildCount && v.VType() != varEmpty)
            count = v.AsInt64();
        else
            AssignRawBoolean(idDrawContainer, FDrawContainer, id, v);
    });
    if (IsStreamEnd(AFileStream))
        return;
    // Held here until complete, so an exception on the way frees the new outline and leaves the
    // old one in place.
    std::unique_ptr<TBaseShape> outline = ReadShapeRecord(*FOwner, AFileStream, ShapeID, FVersion);
    CompleteReadShape(*outline);
    delete FContainer;
    FContainer = outline.release();
    // The end item serves as a stop, so a record without a children section does not send the
    // search into whatever follows the container.
    const TItemFound children
        = ReadItemsUpTo(AFileStream, idChildrenStart, ShapeID, nullptr, idContainerEnd, ShapeID);
    if (children != TItemFound::Wanted)
        return;
    // The count comes from outside: the children end with the container's own end item or
    // the stream, whatever it says.
    for (std::int64_t i = 0; i < count; ++i) {
        // With a count of 5 but three stored children, the search for index 3 meets 29001 and
        // stops there. With a count of 2, the loop ends early and the last read below runs on to
        // 29001.
        const TItemFound found
            = ReadItemsUpTo(AFileStream, idChildStart, i, nullptr, idContainerEnd, ShapeID);
        if (found == TItemFound::Stop)
            return;
        // A start item can also be the last thing in the stream, with no child record behind it.
        if (found == TItemFound::StreamEnd || IsStreamEnd(AFileStream))
            return;
        std::unique_ptr<TBaseShape> child = ReadShapeRecord(*FOwner, AFileStream, int(i), FVersion);
        CompleteReadShape(*child);
        AddShape(child.release());
    }
    ReadItemsUpTo(AFileStream, idContainerEnd, ShapeID);
}

void TContainerObject::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, true);
    AFile.AddBlock(tagContainerData);
    AFile.WriteInt32(std::int32_t(FChilds.size()));
    AFile.WriteBool(FDrawContainer);
    if (FContainer) {
        FContainer->SaveFile(AFile, tagOutline);
    } else {
        std::unique_ptr<TBaseShape> empty(FOwner->NewShape(soBaseObject));
        empty->Points.clear();
        empty->SaveFile(AFile, tagOutline);
    }
    for (TBaseShape *child : std::as_const(FChilds))
        child->SaveFile(AFile, tagChild);
    AFile.AddBlock(tagShapeEnd);
}

// Children and outline are collected in locals and adopted only after the loop, so a failed read
// leaves the old ones in place. The common part and FDrawContainer are overwritten as their blocks
// arrive.
void TContainerObject::LoadFile(TTaggedReader &AFile)
{
    // The stored count is not trusted to size the list: the container holds the children
    // that are there, in their order; a later outline block replaces an earlier one.
    TArrMyShapes read;
    std::unique_ptr<TBaseShape> outline;
    try {
        while (AFile.NextBlock()) {
            const std::int32_t tag = AFile.BlockTag();
            if (tag == tagShapeEnd)
                break;
            if (tag == tagCommonStart) {
                LoadBaseFile(AFile);
            } else if (tag == tagContainerData) {
                // Read only to move on to the flag stored behind the count.
                AFile.ReadInt32();
                FDrawContainer = AFile.ReadBool();
            } else if (tag == tagOutline) {
                if (std::unique_ptr<TBaseShape> shape = ReadChildBlock(*FOwner, AFile))
                    outline = std::move(shape);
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
    // Without an outline block the container keeps the outline it had, while its children are
    // replaced in any case.
    if (outline) {
        delete FContainer;
        FContainer = outline.release();
    }
}

} // namespace plan
