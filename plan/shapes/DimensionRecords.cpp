// The dimension's copy and stored forms.
#include "plan/shapes/Dimension.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/ShapeClassRecords.h"

namespace plan {

namespace {

// These numbers are stored in plan files, so changing or reusing one makes existing files load
// wrongly. The end item has the lowest number but is written last.
enum : std::int32_t {
    idDimensionEnd = 26001,
    idUeberstand = 26002,
    idLaenge = 26003,
    idLaenge2 = 26004,
    idHelpLineDist = 26005,
    idCaption = 26006,
    idAutoCaption = 26007,
    idFontSizeMM = 26008,
};

} // namespace

// The base part is copied from whatever shape is passed; the dimension's own fields follow when
// the source is a TDimension too. The canvas and the print and export flags are not copied, as
// they belong to a build in progress.
void TDimension::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TDimension *>(AShape);
    // Self-assignment has to stop here: clearing DimPoints below would otherwise empty the very
    // list that the loop reads.
    if (!other || other == this)
        return;
    DimPoints.clear();
    for (const TDimensionMP &m : other->DimPoints)
        AddMP(m.mp, m.LP);
    FUeberstand = other->FUeberstand;
    FLaenge = other->FLaenge;
    FLaenge2 = other->FLaenge2;
    FHelpLineDist = other->FHelpLineDist;
    FAutoCaption = other->FAutoCaption;
    FCaption = other->FCaption;
    FFontSizeMM = other->FFontSizeMM;
}

void TDimension::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idUeberstand, TRawVariant(FUeberstand));
    WriteRawValue(AFileStream, idLaenge, TRawVariant(FLaenge));
    WriteRawValue(AFileStream, idLaenge2, TRawVariant(FLaenge2));
    WriteRawValue(AFileStream, idHelpLineDist, TRawVariant(FHelpLineDist));
    WriteRawValue(AFileStream, idCaption, TRawVariant(FCaption));
    WriteRawValue(AFileStream, idAutoCaption, TRawVariant(FAutoCaption));
    WriteRawValue(AFileStream, idFontSizeMM, TRawVariant(FFontSizeMM));
    // The end item has to stay last, because LoadFromRaw hands its id and the shape ID to
    // ReadClassItems to mark where this class's items finish.
    WriteRawValue(AFileStream, idDimensionEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TDimension::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Values are matched by id and not by position, so the items may come in another order, and a
    // field whose item is absent keeps the value it had before loading.
    ReadClassItems(
        AFileStream, ShapeID, idDimensionEnd, [&](std::int32_t id, const TRawVariant &v) {
            switch (id) {
            case idUeberstand:
                TakeFiniteValue(FUeberstand, RawItemDouble(id, v));
                break;
            case idLaenge:
                TakeFiniteValue(FLaenge, RawItemDouble(id, v));
                break;
            case idLaenge2:
                TakeFiniteValue(FLaenge2, RawItemDouble(id, v));
                break;
            case idHelpLineDist:
                TakeFiniteValue(FHelpLineDist, RawItemDouble(id, v));
                break;
            case idCaption:
                AssignRawString(id, FCaption, id, v);
                break;
            case idAutoCaption:
                AssignRawBoolean(id, FAutoCaption, id, v);
                break;
            case idFontSizeMM:
                TakeFiniteValue(FFontSizeMM, RawItemDouble(id, v));
                break;
            // An id without a case here changes no field.
            default:
                break;
            }
        });
}

// The values carry no ids in this block, so their order and types are the format: four doubles, a
// bool, a string. LoadFile must read exactly the same sequence. The flag comes before the caption
// here, the reverse of SaveToRaw.
void TDimension::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] {
        AFile.WriteDouble(FUeberstand);
        AFile.WriteDouble(FLaenge);
        AFile.WriteDouble(FLaenge2);
        AFile.WriteDouble(FHelpLineDist);
        AFile.WriteBool(FAutoCaption);
        AFile.WriteString(FCaption);
    });
}

// FFontSizeMM is not part of the block and keeps its value from before the call.
void TDimension::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        TakeFiniteValue(FUeberstand, AFile.ReadDouble());
        TakeFiniteValue(FLaenge, AFile.ReadDouble());
        TakeFiniteValue(FLaenge2, AFile.ReadDouble());
        TakeFiniteValue(FHelpLineDist, AFile.ReadDouble());
        FAutoCaption = AFile.ReadBool();
        FCaption = AFile.ReadString();
    });
}

} // namespace plan
