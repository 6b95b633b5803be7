// The chair block's stored forms: the parameters in the plan file and the device format, and
// for the apps the laid-out chairs.
#include "plan/shapes/Chairs.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/CompoundRecords.h"

namespace plan {

namespace {

using platform::rtl::TStream;

// The end id has the lowest number but is written last, so a reader must look for it by value and
// cannot rely on ascending ids.
enum : std::int32_t {
    idChairsEnd = 50001,
    idChairWidth = 50002,
    idChairHeight = 50003,
    idChairDistance = 50004,
    idChairRowDistance = 50005,
    idNeigung = 50006,
    idNumbering = 50007,
    idNumberingStart = 50008,
    idNumberingStartPos = 50009,
    idRotationMode = 50010,
};

enum : std::int32_t {
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagChairsData = 10006,
    tagAppLayout = 90000,
    tagAppChair = 90001,
};

} // namespace

// The items carry their own ids, so a reader finds each value by id; only the end item has a fixed
// place, after all the others.
void TChairs::SaveToRaw(TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idChairWidth, TRawVariant(FChairWidth));
    WriteRawValue(AFileStream, idChairHeight, TRawVariant(FChairHeight));
    WriteRawValue(AFileStream, idChairDistance, TRawVariant(FChairDistance));
    WriteRawValue(AFileStream, idChairRowDistance, TRawVariant(FChairRowDistance));
    WriteRawValue(AFileStream, idNeigung, TRawVariant(FNeigung));
    WriteRawValue(AFileStream, idNumbering, TRawVariant(FNumbering));
    WriteRawValue(AFileStream, idNumberingStart, TRawVariant(FNumberingStart));
    WriteRawValue(AFileStream, idNumberingStartPos, TRawVariant(FNumberingStartPos));
    WriteRawValue(AFileStream, idRotationMode, TRawVariant(FRotationMode));
    // The end item carries the ShapeID because ReadItemsUpTo stops only when id and value both
    // match. With ShapeID 7, an item 50001 that holds 8 does not end this record. An item written
    // after this one would be left in the stream for whoever reads next.
    WriteRawValue(AFileStream, idChairsEnd, TRawVariant(std::int32_t(ShapeID)));
}

// The base part is read first, as it was written first. After that, each item is offered to all
// nine assign calls and its id picks the field, so the order of the items does not matter and a
// parameter without an item keeps the value it had.
void TChairs::LoadFromRaw(TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // No stop id is given, so the reading ends at the matching end item or at the end of the
    // stream; the values met until then stay assigned in both cases.
    ReadItemsUpTo(AFileStream, idChairsEnd, ShapeID, [this](std::int32_t id, const TRawVariant &v) {
        AssignRawDouble(idChairWidth, FChairWidth, id, v);
        AssignRawDouble(idChairHeight, FChairHeight, id, v);
        AssignRawDouble(idChairDistance, FChairDistance, id, v);
        AssignRawDouble(idChairRowDistance, FChairRowDistance, id, v);
        AssignRawDouble(idNeigung, FNeigung, id, v);
        AssignRawBoolean(idNumbering, FNumbering, id, v);
        AssignRawInteger(idNumberingStart, FNumberingStart, id, v);
        AssignRawInteger(idNumberingStartPos, FNumberingStartPos, id, v);
        AssignRawInteger(idRotationMode, FRotationMode, id, v);
    });
}

void TChairs::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, true);
    // These nine values have no ids of their own: five doubles, one bool and three integers are
    // told apart by position alone. A change of order or type here needs the same change in
    // LoadFile.
    AFile.AddBlock(tagChairsData);
    AFile.WriteDouble(FChairWidth);
    AFile.WriteDouble(FChairHeight);
    AFile.WriteDouble(FChairDistance);
    AFile.WriteDouble(FChairRowDistance);
    AFile.WriteDouble(FNeigung);
    AFile.WriteBool(FNumbering);
    AFile.WriteInt32(FNumberingStart);
    AFile.WriteInt32(FNumberingStartPos);
    AFile.WriteInt32(FRotationMode);
    if (AFile.Options().FAppMode) {
        // The layout is derived data, so it is rebuilt here to match the parameters just written.
        // This replaces CHAIRrows even though the call only saves.
        BuildRows();
        AFile.AddBlock(tagAppLayout);
        // Row borders are not stored: three rows of four chairs give twelve chair blocks in one
        // run. An empty layout leaves block 90000 with no chair blocks after it.
        for (const TChairRowInfo &row : std::as_const(CHAIRrows)) {
            for (const TSingleChairInfo &c : row.Chairs) {
                AFile.AddBlock(tagAppChair);
                AFile.WriteSingle(c.mp.X);
                AFile.WriteSingle(c.mp.Y);
                AFile.WriteDouble(c.sangle);
                // The caption has no flag in its own block; a reader has to know FNumbering from
                // block 10006 to tell whether a string follows the angle.
                if (FNumbering)
                    AFile.WriteString(c.Caption);
            }
        }
    }
    AFile.AddBlock(tagShapeEnd);
}

// Blocks are handled by tag until the shape's end block or the end of the blocks. Others, such as
// the laid-out chairs of 90000 and 90001, match no branch and are passed over, because BuildRows
// can make the chairs again from the parameters.
void TChairs::LoadFile(TTaggedReader &AFile)
{
    while (AFile.NextBlock()) {
        const std::int32_t tag = AFile.BlockTag();
        if (tag == tagShapeEnd)
            break;
        if (tag == tagCommonStart) {
            LoadBaseFile(AFile);
        } else if (tag == tagChairsData) {
            // The reads follow the write order of SaveFile exactly, since nothing in the block
            // names a value.
            FChairWidth = AFile.ReadDouble();
            FChairHeight = AFile.ReadDouble();
            FChairDistance = AFile.ReadDouble();
            FChairRowDistance = AFile.ReadDouble();
            FNeigung = AFile.ReadDouble();
            FNumbering = AFile.ReadBool();
            FNumberingStart = AFile.ReadInt32();
            FNumberingStartPos = AFile.ReadInt32();
            FRotationMode = AFile.ReadInt32();
        }
    }
}

} // namespace plan
