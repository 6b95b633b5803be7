// The common record of every plan object in the plan file (items 3998 and 4003-4050) and
// in the device format (blocks 10000-10005).
#include "plan/shapes/BaseShape.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/rtl/Exception.h"

#include <cmath>

namespace plan {

namespace {

using platform::canvas::TBrushStyle;
using platform::canvas::TPenStyle;
using platform::rtl::TStream;

// These numbers are stored in plan files, so an existing one must keep its meaning. The ten F_SP
// texts occupy two ranges, 4034 to 4039 and 4046 to 4049, because 4040 to 4045 belong to other
// items.
enum : std::int32_t {
    idShapeType = 3998,
    idShapeEnd = 4001,
    idLayer = 4003,
    idAngle = 4004,
    idLocked = 4005,
    idSelected = 4007,
    idSelectable = 4008,
    idGUID = 4009,
    idShowName = 4010,
    idName = 4011,
    idVisible = 4012,
    idDistToPivot = 4013,
    idLaenge = 4014,
    idBrush = 4015,
    idPen = 4016,
    idFont = 4017,
    idColorIndex = 4018,
    idCenterPointMode = 4019,
    idCenterPoint = 4020,
    idCloseLastPoints = 4021,
    idSnapToWall = 4022,
    idPoints = 4023,
    idColorMode = 4024,
    idLineWidthMM = 4025,
    idBrushColorIndex = 4026,
    idSymbolID = 4027,
    idShowInLegende = 4028,
    idSymbolGrpID = 4029,
    idSymbolName = 4030,
    idSchraffur = 4031,
    idKeepRatio = 4032,
    idGrpTempID = 4033,
    idLanguage1 = 4034, // .. 4039
    idSolidFuellung = 4040,
    idGrpTempGUID = 4041,
    idPenStyle = 4042,
    idArrowType = 4043,
    idArrowPoints = 4044,
    idArrowLength = 4045,
    idLanguage7 = 4046, // .. 4049
    idGrpTempIDKeepSymbols = 4050,
};

// Two end tags for two levels: 10003 ends the common part and returns from LoadBaseFile, 1001 ends
// the object and returns from LoadFile.
enum : std::int32_t {
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagStyle = 10001,
    tagIdentity = 10002,
    tagCommonEnd = 10003,
    tagPoints = 10004,
    tagHatch = 10005,
};

// Bytes of one point in each detail mode of the device format, and of the smallest hatch
// entry (six doubles, the flag and an empty dash count).
constexpr std::int64_t devicePointSize[] = { 26, 8, 16 };
// Mode 0 has two singles, two flags, two integers and the bulge: 8 + 2 + 8 + 8 = 26. Mode 1 keeps
// the singles only, 8, and mode 2 adds the bulge, 16. A hatch entry needs at least 48 + 1 + 4 =
// 53. These sizes must change together with the fields SaveBaseFile writes, or checkedCount judges
// wrongly.
constexpr std::int64_t deviceHatchEntrySize = 6 * 8 + 1 + 4;

// This and the three helpers below fix the value's type by their parameter before the variant is
// built. An enum such as FCenterPointMode therefore goes out as a 32-bit integer, whatever its own
// width.
void writeInt(TStream &stream, std::int32_t id, std::int32_t value)
{
    WriteRawValue(stream, id, TRawVariant(value));
}

void writeText(TStream &stream, std::int32_t id, const QString &value)
{
    WriteRawValue(stream, id, TRawVariant(value));
}

void writeFlag(TStream &stream, std::int32_t id, bool value)
{
    WriteRawValue(stream, id, TRawVariant(value));
}

void writeReal(TStream &stream, std::int32_t id, double value)
{
    WriteRawValue(stream, id, TRawVariant(value));
}

// A stored number that is not finite would poison every later computation: the field keeps
// what it held.
void assignFinite(
    std::int32_t expectedId, double &target, std::int32_t id, const TRawVariant &value)
{
    // Reads into a copy, so the field is not touched until the number has passed the check. The
    // copy starts with the field's value, so an assignment that changes nothing writes the old
    // value back.
    double read = target;
    AssignRawDouble(expectedId, read, id, value);
    if (std::isfinite(read))
        target = read;
}

void assignFinite(std::int32_t expectedId, float &target, std::int32_t id, const TRawVariant &value)
{
    // The check is made on the single, the form in which the field will hold the number.
    float read = target;
    AssignRawSingle(expectedId, read, id, value);
    if (std::isfinite(read))
        target = read;
}

// The device format's counterpart to assignFinite: the caller has already read the number, so the
// read position moves on whether or not the value is kept.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Device coordinates that are not finite become 0.
float deviceCoordinate(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

TPenStyle penStyleOf(std::int32_t ordinal)
{
    // The range is tested before the cast, so a stored -1 or an ordinal past the last style
    // becomes solid instead of an enum value no drawing code knows.
    return ordinal >= 0 && ordinal <= std::int32_t(TPenStyle::psAlternate) ? TPenStyle(ordinal)
                                                                           : TPenStyle::psSolid;
}

TBrushStyle brushStyleOf(std::int32_t ordinal)
{
    return ordinal >= 0 && ordinal <= std::int32_t(TBrushStyle::bsDiagCross) ? TBrushStyle(ordinal)
                                                                             : TBrushStyle::bsSolid;
}

// A count of records of at least minSize bytes each that must fit into what the block holds.
std::int32_t checkedCount(TTaggedReader &reader, std::int32_t count, std::int64_t minSize)
{
    // The count itself has been read by now, so this is what remains for the records. The product
    // is formed in 64 bits: 2,000,000,000 points of 26 bytes would overflow 32. With 60 bytes
    // left, 2 such points (52) pass and 3 (78) throw. Callers reserve memory only after this
    // check.
    const std::int64_t left = std::int64_t(reader.BlockSize()) - reader.BlockPosition();
    if (count < 0 || std::int64_t(count) * minSize > left)
        throw platform::rtl::EReadError(QStringLiteral("Count %1 beyond the bytes of block %2")
                                            .arg(count)
                                            .arg(reader.BlockTag()));
    return count;
}

// For points stored without their flags: they become moveable, and the remaining fields keep the
// defaults of TMyPoint. The centre point of the device format is built here too.
TMyPoint freePoint(float x, float y, double bulge)
{
    TMyPoint p;
    p.X = deviceCoordinate(x);
    p.Y = deviceCoordinate(y);
    p.Moveable = true;
    p.bulge = finiteOr(bulge, 0.0);
    return p;
}

} // namespace

// ---- Plan file ----

void TBaseShape::SaveToRaw(TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    const TPlanShapeHost &cad = *FOwner;
    // LoadFromRaw has no case for this item and passes over it; the type does not change an object
    // that already exists.
    WriteRawValue(
        AFileStream, idShapeType, TRawVariant::Word(ShapeObjectToWord(cad.GetShapeType(this))));
    writeText(AFileStream, idLayer, FLayer);
    // Several items are written only when they differ from a usual value. LoadFromRaw leaves a
    // field alone when its item is absent, so such an omission relies on the loading object
    // starting with that same value: an absent 4012 means visible only if FVisible begins as true.
    if (FAngle != 0)
        writeReal(AFileStream, idAngle, FAngle);
    if (FLocked)
        writeFlag(AFileStream, idLocked, true);
    writeText(AFileStream, idGUID, FGUID);
    if (!FName.isEmpty())
        writeText(AFileStream, idName, FName);
    writeFlag(AFileStream, idShowName, FShowNameWhenSelected);
    if (FSelected)
        writeFlag(AFileStream, idSelected, true);
    if (!FSelectable)
        writeFlag(AFileStream, idSelectable, false);
    writeInt(AFileStream, idCenterPointMode, FCenterPointMode);
    WriteRawMyPoint(AFileStream, idCenterPoint, FCenterPoint);
    writeFlag(AFileStream, idCloseLastPoints, FCloseLastPoints);
    writeFlag(AFileStream, idSnapToWall, FSnapToWall);
    if (!FVisible)
        writeFlag(AFileStream, idVisible, false);
    if (FDistToPivot > 0)
        writeReal(AFileStream, idDistToPivot, FDistToPivot);
    if (FLaenge > 0)
        writeReal(AFileStream, idLaenge, FLaenge);
    // Compared with the host's defaults, so an object drawn in the default brush stores none. Pen
    // and font follow the same rule.
    if (BrushDiffers(FBrush, cad.FDefaultShapeBrush))
        WriteRawBrush(AFileStream, idBrush, FBrush);
    if (PenDiffers(FPen, cad.FDefaultShapePen))
        WriteRawPen(AFileStream, idPen, FPen);
    if (FontDiffers(FFont, cad.FDefaultShapeFont))
        WriteRawFont(AFileStream, idFont, FFont);
    writeInt(AFileStream, idColorIndex, FColorIndex);
    writeInt(AFileStream, idBrushColorIndex, FBrushColorIndex);
    writeInt(AFileStream, idSymbolID, FSymbolID);
    writeFlag(AFileStream, idShowInLegende, FShowInLegende);
    if (FSymbolGrpID > 0)
        writeInt(AFileStream, idSymbolGrpID, FSymbolGrpID);
    if (!FSymbolName.isEmpty())
        writeText(AFileStream, idSymbolName, FSymbolName);
    if (!Schraffur.isEmpty())
        WriteRawSchraffur(AFileStream, idSchraffur, Schraffur);
    // An APtsCount of -1 asks for a record without points; other counts are handed on to the point
    // writer.
    if (!Points.isEmpty() && APtsCount != -1)
        WriteRawPointArray(AFileStream, idPoints, Points, APtsSaveMode, APtsCount);
    writeInt(AFileStream, idColorMode, FColorMode);
    if (FLineWidthMM > 0)
        writeReal(AFileStream, idLineWidthMM, FLineWidthMM);
    // Stores what the getter reports, not the field; loading puts the result into FKeepRatio.
    writeFlag(AFileStream, idKeepRatio, GetKeepRatio());
    writeInt(AFileStream, idGrpTempID, FGrpTempID);
    // Entry i goes to 4034 + i, so entry 5 ends the first range at 4039. The second loop continues
    // with entry 6 at 4046 and ends with entry 9 at 4049. Empty texts are left out.
    for (int i = 0; i < 6; ++i) {
        if (!F_SP[i].isEmpty())
            writeText(AFileStream, idLanguage1 + i, F_SP[i]);
    }
    for (int i = 6; i < 10; ++i) {
        if (!F_SP[i].isEmpty())
            writeText(AFileStream, idLanguage7 + i - 6, F_SP[i]);
    }
    if (FSolidFuellung)
        writeFlag(AFileStream, idSolidFuellung, true);
    writeText(AFileStream, idGrpTempGUID, FGrpTempGUID);
    // The dash style has its own item because loading ignores the one inside the pen item. A solid
    // pen needs none, as a missing 4042 is read as solid.
    if (FPen.Style != TPenStyle::psSolid)
        writeInt(AFileStream, idPenStyle, std::int32_t(FPen.Style));
    // The three arrow values go out together as soon as one differs from 0, 1 and 2.5. The
    // comparison with 2.5 is exact, which is sound because 2.5 has an exact binary form.
    if (FArrowType != 0 || FArrowPoints != 1 || FArrowLengthMM != 2.5) {
        writeInt(AFileStream, idArrowType, FArrowType);
        writeInt(AFileStream, idArrowPoints, FArrowPoints);
        writeReal(AFileStream, idArrowLength, FArrowLengthMM);
    }
    writeInt(AFileStream, idGrpTempIDKeepSymbols, FGrpTempID_KeepSymbols_22);
    // Must stay the last item: loading stops at it, so anything written behind it would not reach
    // this object.
    writeInt(AFileStream, idShapeEnd, ShapeID);
}

void TBaseShape::LoadFromRaw(TStream &AFileStream, int ShapeID, int)
{
    TAdditionalValues &additional = AdditionalValues();
    std::int32_t penStyle = 0;
    std::int32_t id = -1;
    TRawVariant value;
    // Items may come in any order, since each is recognised by its number. Reading stops at the
    // matching end item or at the end of the stream.
    while (!IsStreamEnd(AFileStream)) {
        ReadRawValue(AFileStream, id, value, additional);
        // The end item counts only with this object's number; one with another number falls
        // through the switch without effect. The empty check comes first so that AsInteger is not
        // asked for a value that is not there.
        if (id == idShapeEnd && value.VType() != varEmpty && value.AsInteger() == ShapeID)
            break;
        switch (id) {
        case idLayer:
            // The id is passed twice, as the expected and the found number. The case label has
            // already matched them, so they agree here.
            AssignRawString(id, FLayer, id, value);
            break;
        case idGUID:
            AssignRawString(id, FGUID, id, value);
            // A stored GUID settles the question, so it is no longer pending. The name below and
            // the identity block of the device format do the same.
            FGUIDPending = false;
            break;
        case idName:
            AssignRawString(id, FName, id, value);
            FNamePending = false;
            break;
        case idSymbolName:
            AssignRawString(id, FSymbolName, id, value);
            break;
        case idGrpTempGUID:
            AssignRawString(id, FGrpTempGUID, id, value);
            break;
        case idAngle:
            // The real-number fields go through assignFinite, so an infinite or undefined number
            // in the record leaves the current value in place.
            assignFinite(id, FAngle, id, value);
            break;
        case idLocked:
            AssignRawBoolean(id, FLocked, id, value);
            break;
        case idSelected:
            AssignRawBoolean(id, FSelected, id, value);
            break;
        case idSelectable:
            AssignRawBoolean(id, FSelectable, id, value);
            break;
        case idShowName:
            AssignRawBoolean(id, FShowNameWhenSelected, id, value);
            break;
        case idVisible:
            AssignRawBoolean(id, FVisible, id, value);
            break;
        case idCloseLastPoints:
            AssignRawBoolean(id, FCloseLastPoints, id, value);
            break;
        case idSnapToWall:
            AssignRawBoolean(id, FSnapToWall, id, value);
            break;
        case idShowInLegende:
            AssignRawBoolean(id, FShowInLegende, id, value);
            break;
        case idKeepRatio:
            AssignRawBoolean(id, FKeepRatio, id, value);
            break;
        case idSolidFuellung:
            AssignRawBoolean(id, FSolidFuellung, id, value);
            break;
        case idDistToPivot:
            assignFinite(id, FDistToPivot, id, value);
            break;
        case idLaenge:
            assignFinite(id, FLaenge, id, value);
            break;
        case idLineWidthMM:
            assignFinite(id, FLineWidthMM, id, value);
            break;
        case idArrowLength:
            assignFinite(id, FArrowLengthMM, id, value);
            break;
        case idBrush:
            // Brush, pen, font, points, centre point and hatch are assigned without the variant,
            // as these items do not travel in it.
            AssignRawBrush(id, FBrush, id);
            break;
        case idPen:
            AssignRawPen(id, FPen, id);
            break;
        case idFont:
            AssignRawFont(id, FFont, id);
            break;
        case idColorIndex:
            AssignRawInteger(id, FColorIndex, id, value);
            break;
        case idBrushColorIndex:
            AssignRawInteger(id, FBrushColorIndex, id, value);
            break;
        case idSymbolID:
            AssignRawInteger(id, FSymbolID, id, value);
            break;
        case idSymbolGrpID:
            AssignRawInteger(id, FSymbolGrpID, id, value);
            break;
        case idGrpTempID:
            AssignRawInteger(id, FGrpTempID, id, value);
            break;
        case idArrowType:
            AssignRawInteger(id, FArrowType, id, value);
            break;
        case idArrowPoints:
            AssignRawInteger(id, FArrowPoints, id, value);
            break;
        case idGrpTempIDKeepSymbols:
            AssignRawInteger(id, FGrpTempID_KeepSymbols_22, id, value);
            break;
        case idCenterPointMode:
            AssignRawEnum(id, FCenterPointMode, id, value);
            break;
        case idCenterPoint:
            AssignRawMyPoint(id, FCenterPoint, id);
            break;
        case idPoints:
            AssignRawPointArray(id, Points, id);
            break;
        case idColorMode:
            AssignRawEnum(id, FColorMode, id, value);
            break;
        case idSchraffur:
            AssignRawSchraffur(id, Schraffur, id);
            break;
        case idPenStyle:
            // Kept aside until the loop has ended, because a pen item read later could otherwise
            // replace the style. So the order of 4016 and 4042 in the record does not matter.
            AssignRawInteger(id, penStyle, id, value);
            break;
        default:
            // Maps both ranges back to F_SP: 4036 gives entry 2 and 4047 gives 6 + 4047 - 4046 =
            // 7. The upper bounds keep the index within the ten texts; other numbers are skipped.
            if (id >= idLanguage1 && id < idLanguage1 + 6)
                AssignRawString(id, F_SP[id - idLanguage1], id, value);
            else if (id >= idLanguage7 && id < idLanguage7 + 4)
                AssignRawString(id, F_SP[6 + id - idLanguage7], id, value);
            break;
        }
    }
    // The pen item does not decide the dash style: a record without 4042 is drawn solid.
    FPen.Style = penStyleOf(penStyle);
}

// ---- Device format ----

void TBaseShape::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    // The object's own block must be open before SaveBaseFile, which writes the type word into the
    // block it finds open.
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, true);
    AFile.AddBlock(tagShapeEnd);
}

void TBaseShape::LoadFile(TTaggedReader &AFile)
{
    // Blocks with other tags are passed over. LoadBaseFile reads on through its own end tag, so
    // this loop resumes behind the common part.
    while (AFile.NextBlock()) {
        if (AFile.BlockTag() == tagShapeEnd)
            break;
        if (AFile.BlockTag() == tagCommonStart)
            LoadBaseFile(AFile);
    }
}

void TBaseShape::SaveBaseFile(TTaggedWriter &AFile, bool AWithPoints)
{
    AFile.WriteUInt16(ShapeObjectToWord(FOwner->GetShapeType(this)));
    AFile.AddBlock(tagCommonStart);

    // The fields of a block carry no numbers; only their order and width identify them.
    // LoadBaseFile must read them in exactly this sequence, so a field added, removed or widened
    // here has to change there too.
    AFile.AddBlock(tagStyle);
    AFile.WriteString(FLayer);
    AFile.WriteBool(FVisible);
    AFile.WriteSingle(FAngle);
    AFile.WriteByte(FCenterPointMode);
    AFile.WriteSingle(FCenterPoint.X);
    AFile.WriteSingle(FCenterPoint.Y);
    AFile.WriteBool(FCloseLastPoints);
    AFile.WriteByte(FColorMode);
    AFile.WriteInt32(std::int32_t(FBrush.Color));
    AFile.WriteInt32(std::int32_t(FBrush.Style));
    AFile.WriteInt32(std::int32_t(FPen.Color));
    AFile.WriteInt16(std::int16_t(FPen.Width));
    // This is FPenStyle, a field separate from FPen.Style, which this format does not carry.
    AFile.WriteInt32(std::int32_t(FPenStyle));
    AFile.WriteTFont(FFont);
    AFile.WriteInt32(FColorIndex);
    AFile.WriteInt32(FBrushColorIndex);
    AFile.WriteBool(FSolidFuellung);
    // Narrowed to a single, so a width of 0.35 comes back as about 0.34999999. The plan file keeps
    // the full double.
    AFile.WriteSingle(float(FLineWidthMM));
    AFile.WriteInt32(FArrowType);
    AFile.WriteInt32(FArrowPoints);
    AFile.WriteDouble(FArrowLengthMM);
    AFile.WriteDouble(FDistToPivot);
    AFile.WriteDouble(FLaenge);

    // In app mode the block is missing altogether, and loading then leaves GUID, name, symbol
    // data, selection flags and texts as they are.
    if (!AFile.Options().FAppMode) {
        AFile.AddBlock(tagIdentity);
        AFile.WriteString(FGUID);
        AFile.WriteString(FName);
        AFile.WriteInt32(FSymbolID);
        AFile.WriteBool(FShowInLegende);
        AFile.WriteInt32(FSymbolGrpID);
        AFile.WriteString(FSymbolName);
        AFile.WriteInt32(FGrpTempID);
        AFile.WriteString(FGrpTempGUID);
        AFile.WriteBool(FLocked);
        AFile.WriteBool(FSelected);
        AFile.WriteBool(FSelectable);
        AFile.WriteBool(FShowNameWhenSelected);
        AFile.WriteBool(FSnapToWall);
        AFile.WriteBool(GetKeepRatio());
        // Six is part of the layout: loading reads exactly six strings at this place, so empty
        // ones are written as well.
        for (int i = 0; i < 6; ++i)
            AFile.WriteString(F_SP[i]);
    }

    // An empty list writes no block, which loading takes as no change to its points.
    if (AWithPoints && !Points.isEmpty()) {
        AFile.AddBlock(tagPoints);
        // The mode comes first because it decides how long each point is. Three points in mode 2
        // make a block of 1 + 4 + 3 * 16 = 53 bytes.
        AFile.WriteByte(FDetailSaveMode);
        AFile.WriteInt32(std::int32_t(Points.size()));
        for (const TMyPoint &p : Points) {
            AFile.WriteSingle(p.X);
            AFile.WriteSingle(p.Y);
            if (FDetailSaveMode == 0) {
                AFile.WriteBool(p.Selected);
                AFile.WriteBool(p.Moveable);
                AFile.WriteInt32(p.PTType);
                AFile.WriteInt32(p.Tag);
            }
            if (FDetailSaveMode == 0 || FDetailSaveMode == 2)
                AFile.WriteDouble(p.bulge);
        }
    }

    if (!Schraffur.isEmpty()) {
        AFile.AddBlock(tagHatch);
        // One name, taken from the first entry, stands for the whole pattern; loading gives it to
        // each entry.
        AFile.WriteString(Schraffur.first().Name);
        AFile.WriteInt32(std::int32_t(Schraffur.size()));
        for (const TSchraffur &entry : Schraffur) {
            AFile.WriteDouble(entry.Angle);
            AFile.WriteDouble(entry.Scale);
            AFile.WriteDouble(entry.XOffset);
            AFile.WriteDouble(entry.YOffset);
            AFile.WriteDouble(entry.InsP.X);
            AFile.WriteDouble(entry.InsP.Y);
            AFile.WriteBool(entry.RotateWithShape);
            // The number of dashes varies, so it precedes them: an entry with two dashes takes 53
            // + 16 = 69 bytes.
            AFile.WriteInt32(std::int32_t(entry.LinienSegs.size()));
            for (double segment : entry.LinienSegs)
                AFile.WriteDouble(segment);
        }
    }

    AFile.AddBlock(tagCommonEnd);
}

void TBaseShape::LoadBaseFile(TTaggedReader &AFile)
{
    // Expects that the caller has just reached block 10000. The blocks inside are chosen by tag,
    // so their order is free and an unknown one is skipped.
    while (AFile.NextBlock()) {
        const std::int32_t tag = AFile.BlockTag();
        if (tag == tagCommonEnd)
            break;
        if (tag == tagStyle) {
            FLayer = AFile.ReadString();
            FVisible = AFile.ReadBool();
            const float angle = AFile.ReadSingle();
            if (std::isfinite(angle))
                FAngle = angle;
            // Any byte other than the one for manual means centred, so an unexpected value cannot
            // become an invalid enum. The colour mode below is treated alike.
            FCenterPointMode = AFile.ReadByte() == cpmManual ? cpmManual : cpmCentered;
            // Read in two statements because C++ does not fix the order in which call arguments
            // are evaluated; reading inside the call could swap X and Y. The point coordinates
            // further down are read this way for the same reason.
            const float cx = AFile.ReadSingle();
            const float cy = AFile.ReadSingle();
            FCenterPoint = freePoint(cx, cy, 0);
            FCloseLastPoints = AFile.ReadBool();
            FColorMode = AFile.ReadByte() == cmLAYERDefinesColor ? cmLAYERDefinesColor
                                                                 : cmOBJECTDefinesColor;
            FBrush.Color = platform::canvas::TColor(AFile.ReadInt32());
            FBrush.Style = brushStyleOf(AFile.ReadInt32());
            FPen.Color = platform::canvas::TColor(AFile.ReadInt32());
            FPen.Width = AFile.ReadInt16();
            // With no dash style in this format, the pen is reset to solid; otherwise the style
            // the object had before loading would remain.
            FPen.Style = TPenStyle::psSolid;
            FPenStyle = std::uint32_t(AFile.ReadInt32());
            AFile.ReadTFont(FFont);
            FColorIndex = AFile.ReadInt32();
            FBrushColorIndex = AFile.ReadInt32();
            FSolidFuellung = AFile.ReadBool();
            FLineWidthMM = finiteOr(AFile.ReadSingle(), FLineWidthMM);
            // Type and end selection are taken unchecked. Drawing copes with that: arrowHead
            // returns no shape for an unknown type, and forEachArrowEnd ignores a selection
            // outside 0 to 2.
            FArrowType = AFile.ReadInt32();
            FArrowPoints = AFile.ReadInt32();
            FArrowLengthMM = finiteOr(AFile.ReadDouble(), FArrowLengthMM);
            FDistToPivot = finiteOr(AFile.ReadDouble(), FDistToPivot);
            FLaenge = finiteOr(AFile.ReadDouble(), FLaenge);
        } else if (tag == tagIdentity) {
            FGUID = AFile.ReadString();
            FGUIDPending = false;
            FName = AFile.ReadString();
            FNamePending = false;
            FSymbolID = AFile.ReadInt32();
            FShowInLegende = AFile.ReadBool();
            FSymbolGrpID = AFile.ReadInt32();
            FSymbolName = AFile.ReadString();
            FGrpTempID = AFile.ReadInt32();
            FGrpTempGUID = AFile.ReadString();
            FLocked = AFile.ReadBool();
            FSelected = AFile.ReadBool();
            FSelectable = AFile.ReadBool();
            FShowNameWhenSelected = AFile.ReadBool();
            FSnapToWall = AFile.ReadBool();
            FKeepRatio = AFile.ReadBool();
            for (int i = 0; i < 6; ++i)
                F_SP[i] = AFile.ReadString();
        } else if (tag == tagPoints) {
            const std::uint8_t mode = AFile.ReadByte();
            // Must come before the size lookup, since the table has entries for modes 0 to 2 only.
            if (mode > 2)
                throw platform::rtl::EReadError(
                    QStringLiteral("Unknown point detail mode %1").arg(mode));
            const std::int32_t n = checkedCount(AFile, AFile.ReadInt32(), devicePointSize[mode]);
            // Filled on the side and moved in at the end: if a read throws halfway, the object
            // keeps its former points. Fields from blocks read earlier stay changed.
            TArrMyPoint points;
            points.reserve(n);
            for (std::int32_t i = 0; i < n; ++i) {
                const float x = AFile.ReadSingle();
                const float y = AFile.ReadSingle();
                if (mode == 0) {
                    // Mode 0 restores the stored flags, so freePoint, which makes each point
                    // moveable, is not used here.
                    TMyPoint p;
                    p.X = deviceCoordinate(x);
                    p.Y = deviceCoordinate(y);
                    p.Selected = AFile.ReadBool();
                    p.Moveable = AFile.ReadBool();
                    p.PTType = AFile.ReadInt32();
                    p.Tag = AFile.ReadInt32();
                    p.bulge = finiteOr(AFile.ReadDouble(), 0.0);
                    points.append(p);
                } else {
                    // Only mode 2 has a bulge to read. Reading one in mode 1 would eat the next
                    // point's coordinates.
                    points.append(freePoint(x, y, mode == 2 ? AFile.ReadDouble() : 0.0));
                }
            }
            Points = std::move(points);
        } else if (tag == tagHatch) {
            const QString name = AFile.ReadString();
            // Checked against the smallest entry, one without dashes: with 100 bytes left a count
            // of 1 passes and 2 (106) throws. The limit is a lower bound, so the dashes get their
            // own check below.
            const std::int32_t n = checkedCount(AFile, AFile.ReadInt32(), deviceHatchEntrySize);
            TArrSchraffur hatch;
            hatch.reserve(n);
            for (std::int32_t i = 0; i < n; ++i) {
                TSchraffur entry;
                entry.Name = name;
                entry.Angle = AFile.ReadDouble();
                entry.Scale = AFile.ReadDouble();
                entry.XOffset = AFile.ReadDouble();
                entry.YOffset = AFile.ReadDouble();
                // The insertion point is stored as doubles but held as singles, hence the
                // conversion.
                entry.InsP.X = ToSingle(AFile.ReadDouble());
                entry.InsP.Y = ToSingle(AFile.ReadDouble());
                entry.RotateWithShape = AFile.ReadBool();
                // Each dash is a double of 8 bytes; the count is tested against what the block
                // still holds after the fields read so far.
                const std::int32_t k = checkedCount(AFile, AFile.ReadInt32(), 8);
                entry.LinienSegs.reserve(k);
                for (std::int32_t s = 0; s < k; ++s)
                    entry.LinienSegs.append(AFile.ReadDouble());
                hatch.append(entry);
            }
            // Replaces the former hatch only after all entries have been read, as with the points.
            Schraffur = std::move(hatch);
        }
    }
}

std::unique_ptr<TBaseShape> TBaseShape::LoadShapeFromFile(TTaggedReader &AReader)
{
    // Only forwards to the host; the new object belongs to the caller through the returned
    // unique_ptr.
    return FOwner->LoadShapeFromFile(AReader);
}

} // namespace plan
