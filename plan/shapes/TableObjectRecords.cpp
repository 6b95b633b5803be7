// The table block's stored forms: the parameters in the plan file and the device format, and
// for the apps the laid-out tables and chairs.
#include "plan/shapes/TableObject.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/CompoundRecords.h"

namespace plan {

namespace {

using platform::rtl::TStream;

// These ids are stored in plan files: SaveToRaw writes them and LoadFromRaw matches them, so a
// renumbered id no longer finds its value in existing files.
enum : std::int32_t {
    idTableEnd = 60001,
    idChairWidth = 60002,
    idChairHeight = 60003,
    idChairDistance = 60004,
    idTableWidth = 60005,
    idTableHeight = 60006,
    idTableDistance = 60007,
    idTableRowDistance = 60008,
    idNeigung = 60009,
    idViewStyle = 60010,
};

// Block tags of the device format. LoadFile acts on the first three; the two app tags are written
// by SaveFile and passed over on loading.
enum : std::int32_t {
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagTableData = 10006,
    tagAppLayout = 90000,
    tagAppItem = 90001,
};

constexpr std::uint8_t kindTable = 1;
constexpr std::uint8_t kindChair = 2;

// A stored ordinal; anything but the two styles keeps the current one.
void assignViewStyle(TTableViewStyle &AStyle, std::int64_t AValue)
{
    // Compared as a 64-bit number before the cast, so a large stored value cannot be cut down to a
    // valid style.
    if (AValue == tvwBlock || AValue == tvwParlamentarisch)
        AStyle = TTableViewStyle(AValue);
}

} // namespace

void TTableObject::SaveToRaw(TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idChairWidth, TRawVariant(FChairWidth));
    WriteRawValue(AFileStream, idChairHeight, TRawVariant(FChairHeight));
    WriteRawValue(AFileStream, idChairDistance, TRawVariant(FChairDistance));
    WriteRawValue(AFileStream, idTableWidth, TRawVariant(FTableWidth));
    WriteRawValue(AFileStream, idTableHeight, TRawVariant(FTableHeight));
    WriteRawValue(AFileStream, idTableDistance, TRawVariant(FTableDistance));
    WriteRawValue(AFileStream, idTableRowDistance, TRawVariant(FTableRowDistance));
    WriteRawValue(AFileStream, idNeigung, TRawVariant(FNeigung));
    WriteRawValue(AFileStream, idViewStyle, TRawVariant(std::int32_t(FViewStyle)));
    // Has to come last: LoadFromRaw reads items up to this id with the same ShapeID.
    WriteRawValue(AFileStream, idTableEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TTableObject::LoadFromRaw(TStream &AFileStream, int ShapeID, int FVersion)
{
    // The base reads its items first, in the order SaveToRaw wrote them to the stream.
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Each item is offered to every field together with the id that field expects. A parameter
    // missing from the file therefore keeps its current value, and the order of the items does not
    // matter.
    ReadItemsUpTo(AFileStream, idTableEnd, ShapeID, [this](std::int32_t id, const TRawVariant &v) {
        AssignRawDouble(idChairWidth, FChairWidth, id, v);
        AssignRawDouble(idChairHeight, FChairHeight, id, v);
        AssignRawDouble(idChairDistance, FChairDistance, id, v);
        AssignRawDouble(idTableWidth, FTableWidth, id, v);
        AssignRawDouble(idTableHeight, FTableHeight, id, v);
        AssignRawDouble(idTableDistance, FTableDistance, id, v);
        AssignRawDouble(idTableRowDistance, FTableRowDistance, id, v);
        AssignRawDouble(idNeigung, FNeigung, id, v);
        // An empty value is passed over, so the style stays as it was.
        if (id == idViewStyle && v.VType() != varEmpty)
            assignViewStyle(FViewStyle, v.AsInt64());
    });
}

void TTableObject::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, true);
    AFile.AddBlock(tagTableData);
    // The values carry no ids, so their order is the format. LoadFile reads the same eight in the
    // same order, and a change here needs the same change there.
    for (double v : { FChairWidth, FChairHeight, FChairDistance, FTableWidth, FTableHeight,
             FTableDistance, FTableRowDistance, FNeigung })
        AFile.WriteDouble(v);
    AFile.WriteByte(std::uint8_t(FViewStyle));
    if (AFile.Options().FAppMode) {
        // The parameters may have changed since the last drawing, so the layout is rebuilt before
        // it is written. If nothing can be laid out, block 90000 stands without items.
        BuildRows();
        AFile.AddBlock(tagAppLayout);
        for (const TTableRowInfo &row : std::as_const(TableRows)) {
            for (const TSingleChairInfo &t : row.Tables) {
                AFile.AddBlock(tagAppItem);
                AFile.WriteByte(kindTable);
                AFile.WriteSingle(t.mp.X);
                AFile.WriteSingle(t.mp.Y);
                AFile.WriteDouble(t.sangle);
            }
        }
        for (const TChairRowInfo &row : std::as_const(CHAIRrows)) {
            for (const TSingleChairInfo &c : row.Chairs) {
                // The centre is the middle of the diagonal from p1 to p3: a chair with p1 at (0,
                // 0) and p3 at (0.5, 0.6) gives (0.25, 0.3).
                const TMyPoint centre = PointAlongLine(c.p1, c.p3, PointDistance(c.p1, c.p3) / 2);
                AFile.AddBlock(tagAppItem);
                AFile.WriteByte(kindChair);
                AFile.WriteSingle(centre.X);
                AFile.WriteSingle(centre.Y);
                // The chair's angle is that of its back edge, from p1 to p2.
                AFile.WriteDouble(LineAngle(c.p1.X, c.p1.Y, c.p2.X, c.p2.Y));
            }
        }
    }
    AFile.AddBlock(tagShapeEnd);
}

// Goes from block to block until the end tag or the end of the blocks. Tags not handled here are
// skipped, among them the app layout, since tables and chairs are laid out again from the
// parameters.
void TTableObject::LoadFile(TTaggedReader &AFile)
{
    while (AFile.NextBlock()) {
        const std::int32_t tag = AFile.BlockTag();
        if (tag == tagShapeEnd)
            break;
        if (tag == tagCommonStart) {
            LoadBaseFile(AFile);
        } else if (tag == tagTableData) {
            // Pointers to the fields in the order SaveFile writes their values, with the style
            // byte following them.
            for (double *v : { &FChairWidth, &FChairHeight, &FChairDistance, &FTableWidth,
                     &FTableHeight, &FTableDistance, &FTableRowDistance, &FNeigung })
                *v = AFile.ReadDouble();
            assignViewStyle(FViewStyle, AFile.ReadByte());
        }
    }
}

} // namespace plan
