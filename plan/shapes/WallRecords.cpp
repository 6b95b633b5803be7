// The stored forms of wall sets and walls: in the plan file the set's items, then per wall a
// child marker and the wall's own record with its doors and windows; in the device format
// the set's blocks with the walls' blocks nested inside.
#include "plan/core/PlanValueStream.h"
#include "plan/core/RawVariant.h"
#include "plan/core/RecordCanvas.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/ShapeReadNesting.h"
#include "plan/shapes/Wall.h"

#include <cmath>

namespace plan {

namespace {

enum : std::int32_t {
    idShapeType = 3998,
    idChild = 4000,
    idWallStart = 20000,
    idWallValuesEnd = 20001,
    idWallEnd = 20002,
    idWallObjectCount = 20003,
    idWallDicke = 20004,
    idSetStart = 21000,
    idSetValuesEnd = 21001,
    idSetEnd = 21002,
    idSetWallCount = 21003,
    idSetDicke = 21004,
    idSetBrush = 21005,
    idSetInputMode = 21006,
};

enum : std::int32_t {
    tagShape = 1000,
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagClassData = 10006,
    tagOverlapStart = 90000,
    tagOverlapPolygons = 90001,
};

struct TRawItem
{
    std::int32_t Id = -1;
    TRawVariant Value;
};

TRawItem readItem(platform::rtl::TStream &AStream)
{
    TRawItem item;
    ReadRawValue(AStream, item.Id, item.Value, AdditionalValues());
    return item;
}

bool isItem(const TRawItem &AItem, std::int32_t AId, int AValue)
{
    return AItem.Id == AId && AItem.Value.VType() != varEmpty && AItem.Value.AsInteger() == AValue;
}

// Reads up to and including the item AId with the value AValue; false when the stream ends
// first.
bool readUntil(platform::rtl::TStream &AStream, std::int32_t AId, int AValue)
{
    while (!IsStreamEnd(AStream)) {
        if (isItem(readItem(AStream), AId, AValue))
            return true;
    }
    return false;
}

// Reads up to and including the child marker AIndex. False when the stream ends first or
// when the record's own end item (AEnd with the value AEndValue) comes first: the record has
// fewer children than it announced, and AEnded tells that its end has been read.
bool readUntilChild(platform::rtl::TStream &AStream, int AIndex, std::int32_t AEnd,
    int AEndValue, bool &AEnded)
{
    while (!IsStreamEnd(AStream)) {
        const TRawItem item = readItem(AStream);
        if (isItem(item, idChild, AIndex))
            return true;
        if (isItem(item, AEnd, AEndValue)) {
            AEnded = true;
            return false;
        }
    }
    return false;
}

// Items up to the end item AEnd with the value AValue, each handed to AItem.
void readValuesUntil(platform::rtl::TStream &AStream, std::int32_t AEnd, int AValue,
    const std::function<void(const TRawItem &)> &AItem)
{
    while (!IsStreamEnd(AStream)) {
        const TRawItem item = readItem(AStream);
        if (isItem(item, AEnd, AValue))
            return;
        AItem(item);
    }
}

// Child number AIndex of a record: its marker, its type item and its own record. Null when
// the stream ends before the marker or the record's end item (AEnd = AEndValue, then
// AEnded is set) comes first; a kind without a class reads as a plain shape.
// APreviousCode is the code of the previous child, used when the type item is missing.
std::unique_ptr<TBaseShape> readChild(TPlanShapeHost &ACad, platform::rtl::TStream &AStream,
    int AIndex, int FVersion, std::uint16_t &APreviousCode, std::int32_t AEnd, int AEndValue,
    bool &AEnded)
{
    if (!readUntilChild(AStream, AIndex, AEnd, AEndValue, AEnded) || IsStreamEnd(AStream))
        return nullptr;
    const TRawItem type = readItem(AStream);
    if (type.Id == idShapeType)
        APreviousCode = std::uint16_t(type.Value.AsInteger());
    std::unique_ptr<TBaseShape> child
        = TBaseShape::NewShapeForReading(ACad, ShapeWordToShapeObject(APreviousCode));
    if (!child)
        child = TBaseShape::NewShapeForReading(ACad, soBaseObject);
    {
        TShapeReadNesting nesting(ACad.FShapeReadDepth);
        child->LoadFromRaw(AStream, AIndex, FVersion);
    }
    child->CompleteReadIdentity();
    return child;
}

// Passes over the blocks of a nested shape that has no class here, up to its end block.
void skipShapeBlocks(TTaggedReader &AFile)
{
    int depth = 1;
    while (AFile.NextBlock()) {
        if (AFile.BlockTag() == tagShape)
            ++depth;
        else if (AFile.BlockTag() == tagShapeEnd && --depth == 0)
            return;
    }
}

// The nested shape of a block 1000, or null for a kind without a class (its blocks skipped).
std::unique_ptr<TBaseShape> readNestedShape(TBaseShape &AOwner, TTaggedReader &AFile)
{
    std::unique_ptr<TBaseShape> shape = AOwner.LoadShapeFromFile(AFile);
    if (!shape)
        skipShapeBlocks(AFile);
    return shape;
}

// The device form of a wall or a set: the common blocks, block 10006 with the number of
// children and a thickness, the children's own blocks, the end block.
// AAfterChildren, when given, writes its blocks between the children and the end block.
template <typename TChild>
void saveWithChildren(TBaseShape &AShape, TTaggedWriter &AFile, int ShapeTag,
    const QList<TChild *> &AChildren, double AThickness,
    const std::function<void()> &AAfterChildren = {})
{
    AFile.AddBlock(ShapeTag);
    AShape.SaveBaseFile(AFile, true);
    AFile.AddBlock(tagClassData);
    AFile.WriteInt32(std::int32_t(AChildren.size()));
    AFile.WriteDouble(AThickness);
    for (TChild *child : AChildren)
        child->SaveFile(AFile, tagShape);
    if (AAfterChildren)
        AAfterChildren();
    AFile.AddBlock(tagShapeEnd);
}

// Puts the control's zoom back however the recording ends.
class TZoomRestore
{
public:
    explicit TZoomRestore(TPlanShapeHost &AHost)
        : FHost(AHost)
        , FZoom(AHost.Zoom())
    {
    }
    ~TZoomRestore() { FHost.SetRecordingZoom(FZoom); }
    TZoomRestore(const TZoomRestore &) = delete;
    TZoomRestore &operator=(const TZoomRestore &) = delete;

private:
    TPlanShapeHost &FHost;
    float FZoom;
};

// Reads that form back: each nested shape goes to AChild in order. The count of block 10006
// only announces the nested blocks, so it sizes nothing.
void loadWithChildren(TBaseShape &AShape, TTaggedReader &AFile, double &AThickness,
    const std::function<void(std::unique_ptr<TBaseShape>)> &AChild)
{
    while (AFile.NextBlock()) {
        switch (AFile.BlockTag()) {
        case tagShape:
            if (std::unique_ptr<TBaseShape> child = readNestedShape(AShape, AFile))
                AChild(std::move(child));
            break;
        case tagShapeEnd:
            return;
        case tagCommonStart:
            AShape.LoadBaseFile(AFile);
            break;
        case tagClassData:
            AFile.ReadInt32();
            TakeFiniteValue(AThickness, AFile.ReadDouble());
            break;
        default:
            break;
        }
    }
}

} // namespace

// ---- TWall

void TWall::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idWallStart, TRawVariant(std::int32_t(ShapeID)));
    WriteRawValue(AFileStream, idWallObjectCount, TRawVariant::Int64(ShapesOnWall.size()));
    WriteRawValue(AFileStream, idWallDicke, TRawVariant(FDicke));
    WriteRawValue(AFileStream, idWallValuesEnd, TRawVariant(std::int32_t(ShapeID)));
    for (qsizetype i = 0; i < ShapesOnWall.size(); ++i) {
        WriteRawValue(AFileStream, idChild, TRawVariant(std::int32_t(i)));
        ShapesOnWall[i]->SaveToRaw(AFileStream, int(i), FDetailSaveMode, 0);
    }
    WriteRawValue(AFileStream, idWallEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TWall::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    qint64 count = 0;
    if (readUntil(AFileStream, idWallStart, ShapeID)) {
        readValuesUntil(AFileStream, idWallValuesEnd, ShapeID, [&](const TRawItem &item) {
            if (item.Id == idWallObjectCount)
                count = item.Value.AsInt64();
            else if (item.Id == idWallDicke)
                TakeFiniteValue(FDicke, RawItemDouble(item.Id, item.Value));
        });
    }
    ClearShapesOnWall();
    std::uint16_t code = 0;
    // A count beyond the objects stored stops at the wall's end item (or the stream's end),
    // so that the items after the wall are never taken for its objects.
    bool ended = false;
    for (qint64 i = 0; i < count && !IsStreamEnd(AFileStream); ++i) {
        std::unique_ptr<TBaseShape> object
            = readChild(*FOwner, AFileStream, int(i), FVersion, code, idWallEnd, ShapeID, ended);
        if (!object)
            break;
        // Walls keep only doors and windows; any other kind is read past and dropped.
        if (IsObjectOnWallKind(object.get()))
            ShapesOnWall.append(object.release());
    }
    if (!ended)
        readUntil(AFileStream, idWallEnd, ShapeID);
}

void TWall::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    saveWithChildren(*this, AFile, ShapeTag, ShapesOnWall, FDicke);
}

void TWall::LoadFile(TTaggedReader &AFile)
{
    ClearShapesOnWall();
    loadWithChildren(*this, AFile, FDicke,
        [this](std::unique_ptr<TBaseShape> object) {
            if (IsObjectOnWallKind(object.get()))
                ShapesOnWall.append(object.release());
        });
}

// ---- TWallSet

void TWallSet::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idSetStart, TRawVariant(std::int32_t(ShapeID)));
    WriteRawValue(AFileStream, idSetWallCount, TRawVariant::Int64(Walls.size()));
    WriteRawValue(AFileStream, idSetDicke, TRawVariant(FDickeToUse));
    WriteRawBrush(AFileStream, idSetBrush, FBrush);
    WriteRawValue(AFileStream, idSetInputMode, TRawVariant(std::int32_t(FWallInputMode)));
    WriteRawValue(AFileStream, idSetValuesEnd, TRawVariant(std::int32_t(ShapeID)));
    for (qsizetype i = 0; i < Walls.size(); ++i) {
        WriteRawValue(AFileStream, idChild, TRawVariant(std::int32_t(i)));
        Walls[i]->SaveToRaw(AFileStream, int(i), FDetailSaveMode, 0);
    }
    WriteRawValue(AFileStream, idSetEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TWallSet::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    qint64 count = 0;
    std::int32_t mode = 0;
    if (readUntil(AFileStream, idSetStart, ShapeID)) {
        readValuesUntil(AFileStream, idSetValuesEnd, ShapeID, [&](const TRawItem &item) {
            switch (item.Id) {
            case idSetWallCount:
                count = item.Value.AsInt64();
                break;
            case idSetDicke:
                TakeFiniteValue(FDickeToUse, RawItemDouble(item.Id, item.Value));
                break;
            case idSetBrush:
                AssignRawBrush(idSetBrush, FBrush, item.Id);
                break;
            case idSetInputMode:
                AssignRawInteger(idSetInputMode, mode, item.Id, item.Value);
                break;
            default:
                break;
            }
        });
    }
    FWallInputMode = mode >= 0 && mode <= 2 ? TMakeParLinesInputMode(mode)
                                            : TMakeParLinesInputMode::imCenterLine;
    ClearWalls();
    std::uint16_t code = 0;
    // As for a wall's objects: the set's end item ends an overstated count.
    bool ended = false;
    for (qint64 i = 0; i < count && !IsStreamEnd(AFileStream); ++i) {
        std::unique_ptr<TBaseShape> child
            = readChild(*FOwner, AFileStream, int(i), FVersion, code, idSetEnd, ShapeID, ended);
        if (!child)
            break;
        // Only walls join the chain; anything else in its place has been read past.
        auto *wall = dynamic_cast<TWall *>(child.get());
        if (!wall)
            continue;
        if (FVersion > 1 && FVersion < 2020)
            wall->FSolidFuellung = false;
        child.release();
        AddWall(wall, false);
    }
    if (!ended)
        readUntil(AFileStream, idSetEnd, ShapeID);
}

void TWallSet::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    saveWithChildren(*this, AFile, ShapeTag, Walls, FDickeToUse, [this, &AFile] {
        if (AFile.Options().FAppMode)
            SaveOverlapPolygons(AFile);
    });
}

void TWallSet::SaveOverlapPolygons(TTaggedWriter &AFile)
{
    // At zoom 100 and without the scrolling, the recorded pixels divided by 100 are the plan
    // points in view pixels at zoom 1, to a hundredth.
    TZoomRestore restore(*FOwner);
    FOwner->SetRecordingZoom(100.0f);
    const TPoint topLeft = FOwner->TopLeft();
    TRecordCanvas canvas(100.0f,
        QPoint(topLeft.x() - FOwner->RulerOffset, topLeft.y() - FOwner->RulerOffset));
    DrawIntersections(canvas);
    if (canvas.ActionCount() == 0)
        return;
    AFile.AddBlock(tagOverlapStart);
    AFile.AddBlock(tagOverlapPolygons);
    AFile.WriteInt16(1);
    canvas.Write(AFile);
}

void TWallSet::LoadFile(TTaggedReader &AFile)
{
    ClearWalls();
    loadWithChildren(*this, AFile, FDickeToUse, [this](std::unique_ptr<TBaseShape> shape) {
        // The walls join through AddWall, so that they know their set.
        if (auto *wall = dynamic_cast<TWall *>(shape.get())) {
            shape.release();
            AddWall(wall, false);
        }
    });
}

} // namespace plan
