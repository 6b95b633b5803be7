/*
 * Stores a layer as a run of numbered items between an opening and a closing item that both carry
 * the layer's number, and reads such a run back. Loading works in two phases: a search for the
 * opening item, which puts the stream back if it fails, then a loop that offers each item to the
 * fields by its id. Within a record the fields are therefore found by id and not by position.
 */
#include "plan/shapes/Layer.h"

#include "plan/core/PlanValueStream.h"
#include "plan/shapes/PlanShapeHost.h"

namespace plan {

namespace {

// These numbers are written into the file, so changing one makes LoadFromRaw miss that item in
// existing records.
enum : std::int32_t {
    idLayerOpen = 3000,
    idLayerClose = 3001,
    idName = 3003,
    idGUID = 3004,
    idVisible = 3005,
    idLocked = 3006,
    idFrozen = 3007,
    idPen = 3008,
    idBrush = 3009,
    idColorIndex = 3010,
    idBrushColorIndex = 3011,
    idLineWidth = 3012,
    idIgnoreSettings = 3013,
};

// Whether an item carries this integer; a value of another kind (a damaged file) does not.
bool carries(const TRawVariant &value, std::int32_t expected)
{
    try {
        return value.AsInteger() == expected;
    } catch (const platform::rtl::Exception &) {
        // Counting this as no match lets the caller's loop go on to the next item instead of
        // ending the load.
        return false;
    }
}

} // namespace

TLayer::TLayer(TPlanShapeHost *AOwner)
    : FOwner(AOwner)
{
    if (FOwner)
        GUID = FOwner->GetNewGUID();
}

void TLayer::SetColor(platform::canvas::TColor AColor)
{
    Pen.Color = AColor;
    Brush.Color = AColor;
    ColorIndex = 0;
}

void TLayer::SaveToRaw(platform::rtl::TStream &AFileStream, int LayerID) const
{
    WriteRawValue(AFileStream, idLayerOpen, TRawVariant(std::int32_t(LayerID)));
    WriteRawValue(AFileStream, idName, TRawVariant(Name));
    WriteRawValue(AFileStream, idGUID, TRawVariant(GUID));
    WriteRawValue(AFileStream, idVisible, TRawVariant(Visible));
    WriteRawValue(AFileStream, idLocked, TRawVariant(Locked));
    WriteRawValue(AFileStream, idFrozen, TRawVariant(Frozen));
    WriteRawPen(AFileStream, idPen, Pen);
    WriteRawBrush(AFileStream, idBrush, Brush);
    WriteRawValue(AFileStream, idColorIndex, TRawVariant(std::int32_t(ColorIndex)));
    WriteRawValue(AFileStream, idBrushColorIndex, TRawVariant(std::int32_t(BrushColorIndex)));
    WriteRawValue(AFileStream, idLineWidth, TRawVariant(LineWidth));
    WriteRawValue(AFileStream, idIgnoreSettings, TRawVariant(IgnoreVisibleLayerSettings));
    // The closing item repeats the number because the loader ends a record only at a matching one.
    WriteRawValue(AFileStream, idLayerClose, TRawVariant(std::int32_t(LayerID)));
}

bool TLayer::LoadFromRaw(platform::rtl::TStream &AFileStream, int LayerID)
{
    TAdditionalValues &additional = AdditionalValues();
    const std::int64_t start = AFileStream.Position();
    std::int32_t id = -1;
    TRawVariant value;

    // A missing record must not consume the shapes that follow the layer section.
    bool found = false;
    while (!IsStreamEnd(AFileStream)) {
        ReadRawValue(AFileStream, id, value, additional);
        if (id == idLayerOpen && carries(value, LayerID)) {
            found = true;
            break;
        }
        // The closing item of another layer carries that layer's number and does not stop the
        // search. Looking for layer 2, the loop passes 3000 (1) to 3001 (1) and ends at 3000 (2).
        if (id == idLayerClose && carries(value, -1))
            break;
    }
    if (!found) {
        AFileStream.SetPosition(start);
        return false;
    }

    // Fields without an item in the record keep their earlier values, and a stream that ends
    // before the closing item still counts as a found record.
    while (!IsStreamEnd(AFileStream)) {
        ReadRawValue(AFileStream, id, value, additional);
        if (id == idLayerClose && carries(value, LayerID))
            break;
        AssignRawString(idName, Name, id, value);
        AssignRawString(idGUID, GUID, id, value);
        AssignRawBoolean(idVisible, Visible, id, value);
        AssignRawBoolean(idLocked, Locked, id, value);
        AssignRawBoolean(idFrozen, Frozen, id, value);
        AssignRawPen(idPen, Pen, id);
        AssignRawBrush(idBrush, Brush, id);
        AssignRawInteger(idColorIndex, ColorIndex, id, value);
        AssignRawInteger(idBrushColorIndex, BrushColorIndex, id, value);
        AssignRawDouble(idLineWidth, LineWidth, id, value);
        AssignRawBoolean(idIgnoreSettings, IgnoreVisibleLayerSettings, id, value);
    }
    return true;
}

} // namespace plan
