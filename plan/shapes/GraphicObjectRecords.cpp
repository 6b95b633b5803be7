// The picture shape's records: the picture as compressed component text in the plan file,
// as a picture block in the device format.
#include "plan/shapes/GraphicObject.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/ShapeClassRecords.h"

namespace plan {

namespace {

// Stores the picture shape in two formats, as items with an id in the plan file and as tagged
// blocks in the device format. In both, the common shape data comes first, then the picture if
// there is one, then an end mark. The loaders choose by id or tag and accept more picture forms
// than one save writes, so a number changed here must change for saving and loading alike.
enum : std::int32_t {
    idGraphicEnd = 24000,
    idGraphicText = 24004,
    idGraphic = 24005,
    idTransparentAndunrotateable = 24006,
    idGraphicStream = 24007,
};

enum : std::int32_t {
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagGraphic = 10007,
    tagJpgOrPng = 10008,
};

} // namespace

void TGraphicObject::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    // The common items must come first because LoadFromRaw lets the base read its part before it
    // looks for the items of this class.
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    if (FGraphic)
        WriteRawGraphic(AFileStream, idGraphic, FGraphic.get());
    WriteRawValue(AFileStream, idTransparentAndunrotateable, TRawVariant(FTransparentAndunrotateable));
    // The closing item carries the shape ID, and LoadFromRaw hands the same ID and end id to
    // ReadClassItems.
    WriteRawValue(AFileStream, idGraphicEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TGraphicObject::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Runs once per item. Each helper gets the item's id next to the one it handles, so the order
    // of the calls does not matter.
    ReadClassItems(AFileStream, ShapeID, idGraphicEnd, [&](std::int32_t id, const TRawVariant &v) {
        AssignRawGraphicText(idGraphicText, FGraphic, id, v);
        AssignRawGraphic(idGraphic, FGraphic, id, v);
        AssignRawGraphicStream(idGraphicStream, FGraphic, id);
        AssignRawBoolean(idTransparentAndunrotateable, FTransparentAndunrotateable, id, v);
    });
}

void TGraphicObject::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, true);
    if (FGraphic) {
        // The mode decides which single picture block is written. LoadFile does not look at the
        // mode and recognises both by their tags.
        if (AFile.Options().FAppMode) {
            AFile.AddBlock(tagJpgOrPng);
            AFile.WriteJpgOrPng(FGraphic.get());
        } else {
            AFile.AddBlock(tagGraphic);
            AFile.WriteGraphic(FGraphic.get(), TCompressionLevel::clDefault);
        }
    }
    AFile.AddBlock(tagShapeEnd);
}

void TGraphicObject::LoadFile(TTaggedReader &AFile)
{
    // Ends at the end block or when the reader has no more blocks. Blocks with other tags are
    // passed over, and if a second picture block follows, it replaces the first picture.
    while (AFile.NextBlock()) {
        const std::int32_t tag = AFile.BlockTag();
        if (tag == tagShapeEnd)
            break;
        if (tag == tagCommonStart)
            LoadBaseFile(AFile);
        else if (tag == tagGraphic)
            FGraphic = AFile.ReadGraphic();
        else if (tag == tagJpgOrPng)
            FGraphic = AFile.ReadJpgOrPng();
    }
}

} // namespace plan
