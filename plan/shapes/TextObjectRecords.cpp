// The text's transforms, copy and stored forms.
#include "plan/shapes/TextObject.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/ShapeClassRecords.h"

#include <cmath>

namespace plan {

namespace {

// These numbers are stored in plan files and must not change. idTextEnd closes the text's items,
// and LoadFromRaw hands it to ReadClassItems for that reason.
enum : std::int32_t {
    idTextEnd = 8001,
    idText = 8002,
    idSize = 8003,
    idOrientation = 8004,
    idInsertionX = 8005,
    idInsertionY = 8006,
    idIgnoreRatio = 8007,
    idOriginRatio = 8008,
};

} // namespace

// The new size comes from the original's size, not the current one, so repeated calls with the
// same original do not add up: from 6 mm, factors 1.5 and then 2 give 9 and 12 mm, not 18. Without
// an original text the size stays as it is.
void TTextObject::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
    if (const auto *original = dynamic_cast<const TTextObject *>(AOriginalShape))
        FSizeinMM = original->FSizeinMM * scaleFX;
}

// Glyphs hold indexes into Points, not coordinates, so they stay right as long as the points keep
// their number and order.
void TTextObject::Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
    platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Rotate(CP, Angle, AOriginalShape, ACanvas);
}

void TTextObject::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TTextObject *>(AShape);
    // A shape of another type hands over only the common part.
    if (!other || other == this)
        return;
    FText = other->FText;
    FSizeinMM = other->FSizeinMM;
    FOrientation = other->FOrientation;
    FIgnoreRatio = other->FIgnoreRatio;
    FOriginRatio = other->FOriginRatio;
    // The glyph indexes mean something only with the source's Points, which this method leaves to
    // the base class.
    TextInfo.Glyphs = other->TextInfo.Glyphs;
    FReadInsertion = other->FReadInsertion;
    FHasReadInsertion = other->FHasReadInsertion;
}

void TTextObject::SaveToRaw(platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, -1);
    WriteRawValue(AFileStream, idText, TRawVariant(FText));
    WriteRawValue(AFileStream, idSize, TRawVariant(FSizeinMM));
    WriteRawValue(AFileStream, idOrientation, TRawVariant(std::int32_t(FOrientation)));
    WriteRawValue(AFileStream, idIgnoreRatio, TRawVariant(FIgnoreRatio));
    WriteRawValue(AFileStream, idOriginRatio, TRawVariant(FOriginRatio));
    if (!Points.isEmpty()) {
        WriteRawValue(AFileStream, idInsertionX, TRawVariant(double(Points.last().X)));
        WriteRawValue(AFileStream, idInsertionY, TRawVariant(double(Points.last().Y)));
    }
    WriteRawValue(AFileStream, idTextEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TTextObject::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Whether the insertion point came is told by flags, not by a value: -1 is a place.
    double x = 0, y = 0;
    bool hasX = false, hasY = false;
    // Items are told apart by id, so their order does not matter, unknown ids are passed over, and
    // a property whose item is absent is not touched here.
    ReadClassItems(AFileStream, ShapeID, idTextEnd, [&](std::int32_t id, const TRawVariant &v) {
        switch (id) {
        case idText:
            AssignRawString(id, FText, id, v);
            break;
        case idSize:
            TakeFiniteValue(FSizeinMM, RawItemDouble(id, v));
            break;
        case idOrientation:
            AssignRawInteger(id, FOrientation, id, v);
            break;
        case idIgnoreRatio:
            AssignRawBoolean(id, FIgnoreRatio, id, v);
            break;
        case idOriginRatio:
            TakeFiniteValue(FOriginRatio, RawItemDouble(id, v));
            break;
        case idInsertionX:
        case idInsertionY: {
            const double value = RawItemDouble(id, v);
            if (std::isfinite(value)) {
                (id == idInsertionX ? x : y) = value;
                (id == idInsertionX ? hasX : hasY) = true;
            }
            break;
        }
        default:
            break;
        }
    });
    if (hasX && hasY) {
        FReadInsertion = MyPoint(float(x), float(y));
        FHasReadInsertion = true;
    }
    // Points that are already there take precedence, as appending would change which point is the
    // last.
    if (Points.isEmpty() && hasX && hasY)
        appendInsertionPoint(x, y);
    // Comes last, as the layout needs all the properties. The scale rule applies too: with
    // FIgnoreRatio set, 6 mm stored with origin ratio 50 becomes 3 mm in a plan at ratio 100.
    ReBuild();
}

void TTextObject::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    // The block needs an insertion point also from a text without points: the one last
    // read, else (0, 0).
    const TMyPoint ins = insertionPoint();
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, false);
    AFile.AddBlock(10006);
    // The fields carry no ids, so LoadFile must read them in exactly this order and with the same
    // types.
    AFile.WriteString(FText);
    AFile.WriteBool(FIgnoreRatio);
    AFile.WriteDouble(FOriginRatio);
    AFile.WriteDouble(FSizeinMM);
    AFile.WriteSingle(ins.X);
    AFile.WriteSingle(ins.Y);
    AFile.WriteInt32(FOrientation);
    AFile.AddBlock(1001);
}

void TTextObject::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        FText = AFile.ReadString();
        FIgnoreRatio = AFile.ReadBool();
        TakeFiniteValue(FOriginRatio, AFile.ReadDouble());
        TakeFiniteValue(FSizeinMM, AFile.ReadDouble());
        const float x = AFile.ReadSingle();
        const float y = AFile.ReadSingle();
        // Read before the coordinates are judged, so that unusable ones do not leave the reader in
        // the middle of the block.
        FOrientation = AFile.ReadInt32();
        if (std::isfinite(x) && std::isfinite(y)) {
            FReadInsertion = MyPoint(x, y);
            FHasReadInsertion = true;
            // Appended even after other points, because ReBuild takes the last point as the
            // insertion point and replaces the rest.
            appendInsertionPoint(x, y);
        }
        ReBuild();
    });
}

} // namespace plan
