// The room label's copy and stored forms.
#include "plan/shapes/DimensionRoom.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/ShapeClassRecords.h"

namespace plan {

namespace {

// These numbers are stored in plan files and must keep their meaning. The end number closes the
// group and is written after the others.
enum : std::int32_t {
    idRoomEnd = 27001,
    idLabel = 27002,
    idSublabel = 27003,
    idSubLabelArea = 27004,
    idTextSize = 27005,
    idFuellung = 27006,
    idDrawBorder = 27007,
};

} // namespace

// Copies the fields that this class declares; inherited ones such as the fill flag are not set
// here. A source of another type, or the object itself, ends the copy after the base call.
void TDimensionRoom::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TDimensionRoom *>(AShape);
    if (!other || other == this)
        return;
    FLabel = other->FLabel;
    FSubLabel = other->FSubLabel;
    FSubLabelArea = other->FSubLabelArea;
    FTextSize = other->FTextSize;
    FDrawBorder = other->FDrawBorder;
}

// The area text is not stored, just the flag that asks for it, so a loaded room computes it from
// its points.
void TDimensionRoom::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idLabel, TRawVariant(FLabel));
    WriteRawValue(AFileStream, idSublabel, TRawVariant(FSubLabel));
    WriteRawValue(AFileStream, idSubLabelArea, TRawVariant(FSubLabelArea));
    WriteRawValue(AFileStream, idTextSize, TRawVariant(FTextSize));
    // The fill flag is inherited but stored among this class's items, so LoadFromRaw has to take
    // it from here.
    WriteRawValue(AFileStream, idFuellung, TRawVariant(FSolidFuellung));
    WriteRawValue(AFileStream, idDrawBorder, TRawVariant(FDrawBorder));
    // Must stay the last item, since loading uses this id with the shape ID as the end of the
    // group.
    WriteRawValue(AFileStream, idRoomEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TDimensionRoom::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Each value finds its field by id, so order does not matter, absent items leave their fields
    // unchanged and unlisted ids are passed over.
    ReadClassItems(AFileStream, ShapeID, idRoomEnd, [&](std::int32_t id, const TRawVariant &v) {
        switch (id) {
        case idLabel:
            AssignRawString(id, FLabel, id, v);
            break;
        case idSublabel:
            AssignRawString(id, FSubLabel, id, v);
            break;
        case idSubLabelArea:
            AssignRawBoolean(id, FSubLabelArea, id, v);
            break;
        case idTextSize:
            TakeFiniteValue(FTextSize, RawItemDouble(id, v));
            break;
        case idFuellung:
            AssignRawBoolean(id, FSolidFuellung, id, v);
            break;
        case idDrawBorder:
            AssignRawBoolean(id, FDrawBorder, id, v);
            break;
        default:
            break;
        }
    });
}

// The block holds bare values without ids, so LoadFile must read them in this order. The area flag
// precedes the free text here, while SaveToRaw writes it after.
void TDimensionRoom::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] {
        AFile.WriteString(FLabel);
        AFile.WriteBool(FSubLabelArea);
        AFile.WriteString(FSubLabel);
        AFile.WriteDouble(FTextSize);
        AFile.WriteBool(FSolidFuellung);
    });
}

// FDrawBorder is not in the block and stays as it was before loading.
void TDimensionRoom::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        FLabel = AFile.ReadString();
        FSubLabelArea = AFile.ReadBool();
        FSubLabel = AFile.ReadString();
        TakeFiniteValue(FTextSize, AFile.ReadDouble());
        FSolidFuellung = AFile.ReadBool();
    });
}

} // namespace plan
