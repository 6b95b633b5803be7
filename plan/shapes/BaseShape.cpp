/*
 * Builds, configures, copies and colours the part that plan objects have in common. The
 * constructor takes pen and brush defaults and an identity from the owning control; Create() then
 * applies the control's default options through virtual setters and so must run after
 * construction. At drawing time the pen and brush methods start from the shape's own values and
 * let a bound layer, paper output and the blocked state override them in that order. The layer is
 * held as a GUID and looked up again on each use, so a GUID that finds no layer makes the shape
 * fall back to its own settings.
 */
#include "plan/shapes/BaseShape.h"

#include "plan/core/GraphicOps.h"
#include "plan/shapes/Layer.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace plan {

using platform::canvas::TColor;
using platform::canvas::TPenStyle;

namespace {

// Largest plain RGB value. The colour getters and the print paths turn anything above it into
// black.
constexpr TColor maxPlainColor = 0xFFFFFF;

// Set by NewShapeForReading for the one shape it makes on this thread (plans are read on
// worker threads too).
thread_local bool identityLeftToRecords = false;

// Written in one piece: every shape a drawing import or a paste makes gets one.
QString defaultName(const TPlanShapeHost &cad, qsizetype index)
{
    // Seven characters, "Object " or, for German, "Objekt " by swapping the fifth letter. With a
    // sign and at most 19 digits the name needs 27 places, so 32 are enough.
    char16_t text[32] = { u'O', u'b', u'j', u'e', u'c', u't', u' ' };
    if (cad.Language() == lgGerman)
        text[4] = u'k';
    char16_t digits[24];
    int n = 0;
    // The magnitude as unsigned, so that the smallest value has one too.
    auto rest = index < 0 ? 0 - std::uint64_t(index) : std::uint64_t(index);
    // Digits come out lowest first and are copied back to front below: 305 is stored as 5, 0, 3
    // and appended as 3, 0, 5. The test stands at the end so that index 0 still yields one digit.
    do {
        digits[n++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    int length = 7;
    if (index < 0)
        text[length++] = u'-';
    while (n > 0)
        text[length++] = digits[--n];
    return QString(reinterpret_cast<const QChar *>(text), length);
}

} // namespace

// Sets fields directly and calls no virtual setter, because a descendant's override cannot be
// reached while its base is being constructed. Work that needs the overrides belongs in Create().
TBaseShape::TBaseShape(TPlanShapeHost *AOwner)
    : FOwner(AOwner)
{
    // Must come first: the lines below read defaults through the owner without testing it again.
    if (!FOwner)
        throw platform::rtl::EArgumentException(
            QStringLiteral("A plan object needs the plan control that holds it."));
    // The field initialisers hold the defaults; what follows depends on the control.
    FPen.Color = FOwner->FDefaultShapePen.Color;
    FPen.Mode = FOwner->FDefaultShapePen.Mode;
    FPen.Style = FOwner->FDefaultShapePen.Style;
    FPen.Width = 1;
    FBrush.Color = FOwner->FDefaultShapeBrush.Color;
    FBrush.Style = FOwner->FDefaultShapeBrush.Style;
    FCenterPoint.Moveable = true;
    FOperationMarks = std::make_unique<std::array<TOperationMark, 10>>();
    // The pointers refer into the block owned by FOperationMarks, so they stay valid exactly as
    // long as that block. Each mark's Position equals its index, 0 to 9.
    for (int i = 0; i < int(FOperationMark.size()); ++i) {
        FOperationMark[i] = &(*FOperationMarks)[i];
        FOperationMark[i]->Position = i;
    }
    // Reading the flag also clears it. The base constructor runs before a descendant's own members
    // and constructor body, so shapes made there already find it false and get their identity at
    // once.
    if (std::exchange(identityLeftToRecords, false)) {
        FGUIDPending = true;
        FNamePending = true;
        // The count is taken now, not when the name is made. With 12 shapes in the control the
        // pending name gets number 12, even if the list has grown before CompleteReadIdentity()
        // runs.
        FPendingNameIndex = int(FOwner->Shapes.size());
    } else {
        FGUID = FOwner->GetNewGUID();
        FName = defaultName(*FOwner, FOwner->Shapes.size());
    }
}

std::unique_ptr<TBaseShape> TBaseShape::NewShapeForReading(TPlanShapeHost &ACad, int AShapeType)
{
    // Only the outermost shape the control makes next defers; shapes its constructor or
    // its records make are complete at once.
    identityLeftToRecords = true;
    std::unique_ptr<TBaseShape> shape;
    try {
        shape.reset(ACad.NewShape(AShapeType));
    } catch (...) {
        // If creation fails before a base constructor has consumed the flag, it would stay set and
        // the next ordinary shape on this thread would be left without GUID and name.
        identityLeftToRecords = false;
        throw;
    }
    // Needed on the normal path too: for a type code without a class no constructor runs, so
    // nothing else has cleared the flag.
    identityLeftToRecords = false;
    return shape;
}

// Fills in only what is still pending and clears each mark as it goes, so a second call changes
// nothing. A shape made the ordinary way has no marks set and passes through untouched.
void TBaseShape::CompleteReadIdentity()
{
    if (std::exchange(FGUIDPending, false))
        FGUID = FOwner->GetNewGUID();
    if (std::exchange(FNamePending, false))
        FName = defaultName(*FOwner, FPendingNameIndex);
}

TBaseShape::~TBaseShape() = default;

// Options whose UseOptions is off leave the constructor's values alone. For pen and brush a
// non-zero colour index takes precedence over the plain colour.
void TBaseShape::Create()
{
    TPlanShapeHost &cad = *FOwner;
    if (cad.DefaultPenOptions.UseOptions) {
        if (cad.DefaultPenOptions.ColorIndex != 0)
            SetColorIndex(cad.DefaultPenOptions.ColorIndex);
        else
            SetColor(cad.DefaultPenOptions.Color, cmOBJECTDefinesColor);
    }
    if (cad.DefaultBrushOptions.UseOptions) {
        if (cad.DefaultBrushOptions.ColorIndex != 0)
            SetBrushColorIndex(cad.DefaultBrushOptions.ColorIndex);
        else
            SetBrushColor(cad.DefaultBrushOptions.Color, cmOBJECTDefinesColor);
    }
    if (cad.DefaultLineWidthOptions.UseOptions)
        FLineWidthMM = cad.DefaultLineWidthOptions.LineWidth;
    if (cad.DefaultLineStyleOptions.UseOptions)
        FPen.Style = cad.DefaultLineStyleOptions.LineStyle;
    if (cad.DefaultMiscOptions.UseOptions)
        FKeepRatio = cad.DefaultMiscOptions.KeepRatio;
    // Has to follow the colour options: SetColor and SetBrushColor above set the mode to
    // cmOBJECTDefinesColor, which would undo the layer binding made here. An active GUID that
    // finds no layer leaves the shape unbound.
    if (!cad.ActiveLayerGUID.isEmpty() && cad.GetLayerByGUID(cad.ActiveLayerGUID)) {
        FLayer = cad.ActiveLayerGUID;
        FColorMode = cmLAYERDefinesColor;
        cad.FTriggerVisibilityCheck = true;
    }
    if (cad.DefaultSchraffurOptions.UseOptions) {
        // Index 0 and up picks a library hatch and -2 the diagonal base hatch; other negative
        // values add no hatch.
        if (cad.DefaultSchraffurOptions.Index >= 0)
            SetSchraffurFromLibrary(cad.DefaultSchraffurOptions.Index);
        else if (cad.DefaultSchraffurOptions.Index == -2)
            SetBaseDiagSchraff();
    }
    // The option can only switch the fill on; when it is off, the current setting stays.
    if (cad.DefaultFillOptions.UseOptions && cad.DefaultFillOptions.SolidFuellung)
        FSolidFuellung = true;
    if (cad.DefaultLineArrowOptions.UseOptions) {
        FArrowType = cad.DefaultLineArrowOptions.ArrowArt;
        FArrowPoints = cad.DefaultLineArrowOptions.ArrowShowAt;
    }
}

// ---- Simple setters ----

void TBaseShape::SetSelected(bool AValue)
{
    // An unselectable shape ignores both selecting and deselecting, and no event is raised.
    if (!FSelectable)
        return;
    FSelected = AValue;
    // Selecting draws a new ID even if the shape was selected already, so the IDs follow the
    // latest selection calls. 0 stands for not selected.
    FSelectedID = AValue ? FOwner->GetNextSelectionID() : 0;
    // While FSelectionEventMutex is set the state still changes, but no event is raised.
    if (!FOwner->FSelectionEventMutex && FOwner->OnSelectionChanged)
        FOwner->OnSelectionChanged(FOwner);
}

void TBaseShape::SetLineWidthMM(double AValue)
{
    FLineWidthMM = AValue;
}

bool TBaseShape::GetKeepRatio() const
{
    return FKeepRatio;
}

void TBaseShape::SetKeepRatio(bool AValue)
{
    FKeepRatio = AValue;
}

// The index is reset to 0 because a positive index wins over the pen colour when drawing; a
// leftover one would hide the new colour.
void TBaseShape::SetColor(TColor AColor, TOBJColorMode AColorMode)
{
    FPen.Color = AColor;
    FColorMode = AColorMode;
    FColorIndex = 0;
}

// Leaves the plain colour and the colour mode as they are. An index of 0 or less makes drawing use
// the pen colour again.
void TBaseShape::SetColorIndex(int AIndex)
{
    FColorIndex = AIndex;
}

// Pen and brush share one colour mode, so setting the brush colour also decides whether the layer
// rules the pen. The later of the two calls wins.
void TBaseShape::SetBrushColor(TColor AColor, TOBJColorMode AColorMode)
{
    FBrush.Color = AColor;
    FColorMode = AColorMode;
    FBrushColorIndex = 0;
}

void TBaseShape::SetBrushColorIndex(int AIndex)
{
    FBrushColorIndex = AIndex;
}

// ---- Layer ----

const TLayer *TBaseShape::existingLayer() const
{
    return FOwner->GetLayerByGUID(FLayer);
}

const TLayer *TBaseShape::layerRuleLayer() const
{
    const TLayer *layer = existingLayer();
    if (layer && FColorMode == cmLAYERDefinesColor && !layer->IgnoreVisibleLayerSettings)
        return layer;
    return nullptr;
}

// Unbinds the shape only when the layer defines its colours; a shape with its own colours keeps
// its layer. If the layer ignores its settings, the shape was already drawn with its own values
// and nothing is copied.
void TBaseShape::DissolveLayer()
{
    const TLayer *layer = existingLayer();
    if (!layer || FColorMode != cmLAYERDefinesColor)
        return;
    if (!layer->IgnoreVisibleLayerSettings) {
        // The shape keeps the look the layer gave it.
        FPen.Width = layer->Pen.Width;
        FPen.Color = layer->Pen.Color;
        FBrush.Color = layer->Brush.Color;
        FBrush.Style = layer->Brush.Style;
        FColorIndex = layer->ColorIndex;
        FBrushColorIndex = layer->BrushColorIndex;
        FLineWidthMM = layer->LineWidth;
    }
    FLayer.clear();
    FColorMode = cmOBJECTDefinesColor;
}

bool TBaseShape::IsVisible() const
{
    // An existing layer decides alone, whatever the colour mode; the shape's own FVisible counts
    // only without a layer. A frozen layer hides its shapes even if it is marked visible.
    if (const TLayer *layer = existingLayer())
        return layer->Visible && !layer->Frozen;
    return FVisible;
}

bool TBaseShape::IsModifiable() const
{
    // As with visibility, the layer's lock replaces the shape's own FLocked rather than adding to
    // it.
    if (const TLayer *layer = existingLayer())
        return !layer->Locked;
    return !FLocked;
}

bool TBaseShape::IsFrozen() const
{
    const TLayer *layer = existingLayer();
    return layer && layer->Frozen;
}

// ---- Colours ----

TColor TBaseShape::layerIndexColor(int AIndex, TColor AOwnColor) const
{
    // 0 and negative indexes mean "no index". Index 7 has no fixed colour but follows the control;
    // the others come from the colour table.
    if (AIndex <= 0)
        return AOwnColor;
    return AIndex == 7 ? FOwner->Layer7Color() : AciToColor(AIndex);
}

TColor TBaseShape::GetDrawColor() const
{
    TColor c = layerIndexColor(FColorIndex, FPen.Color);
    // The layer's result replaces the shape's completely: a layer without an index gives the
    // layer's pen colour, not the shape's index colour.
    if (const TLayer *layer = layerRuleLayer())
        c = layerIndexColor(layer->ColorIndex, layer->Pen.Color);
    // No colour and other out-of-range values draw black; system colours stay.
    return c > maxPlainColor ? 0 : c;
}

TColor TBaseShape::GetBrushColor() const
{
    TColor c = layerIndexColor(FBrushColorIndex, FBrush.Color);
    if (const TLayer *layer = layerRuleLayer())
        c = layerIndexColor(layer->BrushColorIndex, layer->Brush.Color);
    return c > maxPlainColor ? 0 : c;
}

double TBaseShape::GetLineWidth() const
{
    const TLayer *layer = layerRuleLayer();
    // A layer width of 0 counts as not set and leaves the shape's own width in force.
    if (layer && layer->LineWidth > 0)
        return layer->LineWidth;
    return FLineWidthMM;
}

namespace {

// An index colour of the pen or brush: index 7 is the workspace contrast colour on screen
// and black on paper.
TColor indexColor(int AIndex, TColor ALayer7Color, bool APrint)
{
    if (AIndex == 7)
        return APrint ? 0 : ALayer7Color;
    return AciToColor(AIndex);
}

} // namespace

// Takes style, width and colour from the canvas pen as it stands, so callers must have set all
// three before. A width of 3 gives the style bits plus PS_GEOMETRIC, a width of 1 the style bits
// alone.
void TBaseShape::makeExtendedPen(platform::canvas::TCanvas &ACanvas)
{
    auto &pen = ACanvas.Pen();
    auto extPen = std::make_unique<TExtPen>();
    extPen->Style = std::uint32_t(pen.Style) | (pen.Width != 1 ? PS_GEOMETRIC : PS_COSMETIC);
    extPen->Width = pen.Width <= 0 ? 1 : pen.Width;
    extPen->Color = pen.Color;
    FPenStyle = extPen->Style;
    // The canvas draws a pen wider than one pixel as a geometric one with scaled dashes.
    pen.Width = extPen->Width;
    // Replaces and frees the pen of an earlier call; PenHandle() pointers obtained before are then
    // invalid.
    FPenHandle = std::move(extPen);
}

// Later steps override earlier ones: the shape's pen, its colour index, its width in mm, the
// layer, the print rule and last the blocked colour. Moving a step changes which setting wins.
void TBaseShape::SetPenPropertiesSettings(platform::canvas::TCanvas &ACanvas, bool APrint)
{
    auto &pen = ACanvas.Pen();
    pen.Width = FPen.Width;
    pen.Color = FPen.Color;
    pen.Style = FPen.Style;
    if (FColorIndex > 0)
        pen.Color = indexColor(FColorIndex, FOwner->Layer7Color(), APrint);
    if (FLineWidthMM > 0)
        pen.Width = FOwner->GetLineWidth(FLineWidthMM, ACanvas, APrint);
    // Stands after width and colour because the extended pen copies both from the canvas pen.
    if (pen.Style != TPenStyle::psSolid) {
        if (FOwner->FINPDFPRINTINGMODE)
            pen.Style = FPen.Style;
        else
            makeExtendedPen(ACanvas);
    }
    if (const TLayer *layer = layerRuleLayer()) {
        pen.Width = layer->Pen.Width;
        pen.Color = layer->Pen.Color;
        // Shapes under the layer rule are drawn solid, whatever style they have themselves.
        pen.Style = TPenStyle::psSolid;
        if (layer->ColorIndex > 0)
            pen.Color = indexColor(layer->ColorIndex, FOwner->Layer7Color(), APrint);
        // A layer without a width gives a pen of 1 here; the shape's own width in mm is not
        // consulted.
        pen.Width
            = layer->LineWidth > 0 ? FOwner->GetLineWidth(layer->LineWidth, ACanvas, APrint) : 1;
    }
    if (APrint && pen.Color > maxPlainColor)
        pen.Color = 0;
    // Last, so that a blocked shape shows the disabled colour over layer and print colours alike.
    if (FPreCalcContBlocked)
        pen.Color = FOwner->FDisabledColor;
}

void TBaseShape::SetPenPropertiesSettings_SELECTED(platform::canvas::TCanvas &ACanvas)
{
    auto &pen = ACanvas.Pen();
    pen.Width = FPen.Width;
    pen.Color = FOwner->SelectedShapeColor;
    pen.Style = FPen.Style;
    // Uses the effective width, so a layer's width carries over into the selected look; the width
    // set above is replaced.
    pen.Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, false);
    if (pen.Style != TPenStyle::psSolid)
        makeExtendedPen(ACanvas);
    // Tests only that the layer exists and defines the colours, so a layer that ignores its
    // settings also turns the selected shape blue and solid.
    if (existingLayer() && FColorMode == cmLAYERDefinesColor) {
        pen.Color = platform::canvas::clBlue;
        pen.Style = TPenStyle::psSolid;
    }
    if (FPreCalcContBlocked)
        pen.Color = FOwner->FDisabledColor;
}

void TBaseShape::SetBrushPropertiesSettings(platform::canvas::TCanvas &ACanvas, bool APrint)
{
    auto &brush = ACanvas.Brush();
    brush.Style = FBrush.Style;
    brush.Color = FBrush.Color;
    // Covers a brush without a colour on paper. It comes before the index and layer steps, which
    // may still put a real colour in its place.
    if (APrint && brush.Color == platform::canvas::clNone)
        brush.Color = 0;
    if (FBrushColorIndex > 0)
        brush.Color = indexColor(FBrushColorIndex, FOwner->Layer7Color(), APrint);
    if (const TLayer *layer = layerRuleLayer()) {
        brush.Style = layer->Brush.Style;
        brush.Color = layer->Brush.Color;
        if (layer->BrushColorIndex > 0)
            brush.Color = indexColor(layer->BrushColorIndex, FOwner->Layer7Color(), APrint);
    }
    if (APrint && brush.Color > maxPlainColor)
        brush.Color = 0;
    if (FPreCalcContBlocked)
        brush.Color = FOwner->FDisabledColor;
}

// ---- Copying ----

void TBaseShape::Assign(const TBaseShape *AShape)
{
    // Null or the shape itself leaves everything unchanged.
    if (!AShape || AShape == this)
        return;
    const TBaseShape &s = *AShape;
    FAngle = s.FAngle;
    FLayer = s.FLayer;
    FLocked = s.FLocked;
    // Copied as a plain field: SetSelected is not called, so no event is raised and this shape's
    // selection ID stays as it was.
    FSelected = s.FSelected;
    FSelectable = s.FSelectable;
    FShowNameWhenSelected = s.FShowNameWhenSelected;
    FName = s.FName;
    FTemp = s.FTemp;
    FScaleTemp = s.FScaleTemp;
    FGUID = s.FGUID;
    FCenterPoint = s.FCenterPoint;
    FCenterPointMode = s.FCenterPointMode;
    FCloseLastPoints = s.FCloseLastPoints;
    FLaenge = s.FLaenge;
    FVisible = s.FVisible;
    FSnapToWall = s.FSnapToWall;
    FColorMode = s.FColorMode;
    // Goes through the virtual setter, as keep-ratio does below, so that a descendant's override
    // takes part in the copy.
    SetLineWidthMM(s.FLineWidthMM);
    FPreCalcContBlocked = s.FPreCalcContBlocked;
    SetKeepRatio(s.GetKeepRatio());
    FRefPt = s.FRefPt;
    FCanRotate = s.FCanRotate;
    FArrowLengthMM = s.FArrowLengthMM;
    FArrowType = s.FArrowType;
    FArrowPoints = s.FArrowPoints;
    FPreCalcActive = s.FPreCalcActive;
    FPreCalcVisible = s.FPreCalcVisible;
    FGrpTempID = s.FGrpTempID;
    FGrpTempGUID = s.FGrpTempGUID;
    FGrpTempID_KeepSymbols_22 = s.FGrpTempID_KeepSymbols_22;
    FBrush.Color = s.FBrush.Color;
    FBrush.Style = s.FBrush.Style;
    FPen.Color = s.FPen.Color;
    FPen.Width = s.FPen.Width;
    FPen.Style = s.FPen.Style;
    FFont.Color = s.FFont.Color;
    FFont.SetHeight(s.FFont.Height());
    FFont.Name = s.FFont.Name;
    FFont.Style = s.FFont.Style;
    FDistToPivot = s.FDistToPivot;
    FColorIndex = s.FColorIndex;
    FBrushColorIndex = s.FBrushColorIndex;
    FSymbolID = s.FSymbolID;
    FShowInLegende = s.FShowInLegende;
    FSymbolName = s.FSymbolName;
    FSymbolGrpID = s.FSymbolGrpID;
    FSolidFuellung = s.FSolidFuellung;
    F_SP = s.F_SP;
    Points = s.Points;
    HelpPoints = s.HelpPoints;
    Schraffur = s.Schraffur;
}

// ---- Points ----

int TBaseShape::AddPoint(
    double aX, double aY, double ABulge, bool Moveable, bool Selectable, int APtType, int ATag)
{
    // Coordinates arrive as double but are stored as float, which holds about seven significant
    // digits: 16777217 becomes 16777216.
    TMyPoint p;
    p.X = float(aX);
    p.Y = float(aY);
    p.bulge = ABulge;
    p.Moveable = Moveable;
    p.Selected = Selectable;
    p.PTType = APtType;
    p.Tag = ATag;
    Points.append(p);
    return int(Points.size()) - 1;
}

int TBaseShape::AddPoint(const TMyPoint &APoint)
{
    // Only X and Y are taken over; bulge, flags, type and tag of the given point are dropped. The
    // qualified name bypasses a descendant's override of the virtual AddPoint.
    return TBaseShape::AddPoint(APoint.X, APoint.Y, 0, true, false, 0, 0);
}

int TBaseShape::AddPoint(double aX, double aY, double bulge)
{
    // Also calls the base version directly, so an overriding descendant does not see this point.
    return TBaseShape::AddPoint(aX, aY, bulge, false, false, 0, 0);
}

void TBaseShape::AddHelpPoint(double aX, double aY)
{
    HelpPoints.append(TMySPoint { float(aX), float(aY) });
}

int TBaseShape::SelectedPointsCount() const
{
    return int(std::count_if(
        Points.cbegin(), Points.cend(), [](const TMyPoint &p) { return p.Selected; }));
}

void TBaseShape::DeselectAllPoints()
{
    for (TMyPoint &p : Points)
        p.Selected = false;
}

void TBaseShape::RemoveLastPoint()
{
    // The first point is never removed here; an empty or one-point shape stays as it is.
    if (Points.size() < 2)
        return;
    Points.removeLast();
    // The next rubber-band segment starts from the new last point.
    if (Points.size() >= 2) {
        // Takes the point before the last one that remains: removing D from A, B, C, D leaves A,
        // B, C and sets LastClickedPoint to B. When only one point remains, LastClickedPoint is
        // not touched.
        const TMyPoint &before = Points[Points.size() - 2];
        FOwner->LastClickedPoint.X = before.X;
        FOwner->LastClickedPoint.Y = before.Y;
    }
}

// ---- Symbol defaults and undo ----

void TBaseShape::Handle_Default_BS_Properties()
{
    // Held by reference because the options are used up: UseOptions is cleared at the end, so one
    // call takes them and later calls do nothing until they are set again.
    TDefaultBSPropertiesOptions &options = FOwner->DefaultBSPropertiesOptions;
    if (!options.UseOptions)
        return;
    FSolidFuellung = true;
    FShowInLegende = options.UseInLegede;
    FSymbolName = options.Bezeichnung;
    F_SP[0] = options.Bezeichnung;
    FSymbolID = options.Symbol_ID;
    // -1 means that the colour is not given. A single colour goes to both brush and pen, and the
    // setters also clear the indexes and release the shape from the layer's colours.
    if (options.Color1 != -1) {
        SetBrushColor(options.Color1, cmOBJECTDefinesColor);
        SetColor(options.Color1, cmOBJECTDefinesColor);
    }
    if (options.Color2 != -1) {
        SetColor(options.Color1, cmOBJECTDefinesColor);
        SetBrushColor(options.Color2, cmOBJECTDefinesColor);
        if (Schraffur.isEmpty())
            Schraffur.append(TSchraffur());
        // Leaves exactly one hatch family. An existing first family is kept and converted, so it
        // retains its name and insertion point.
        Schraffur.resize(1);
        MakeColorDiagFamily(Schraffur[0]);
    }
    options.UseOptions = false;
}

void TBaseShape::PrepareChangesForUndo()
{
    FOwner->PushPropertyChange(
        FOwner->GetLangText(QStringLiteral("eigenschaft"), QString()), this);
}

// ---- Error dump ----

void TBaseShape::Dump_Error(QStringList *ALines) const
{
    if (!ALines)
        return;
    // The caller's earlier lines are discarded, not appended to.
    ALines->clear();
    ALines->append(QStringLiteral(" classname : ") + ShapeClassName(this));
    ALines->append(QStringLiteral(" fguid : ") + FGUID);
    ALines->append(QStringLiteral(" points count : ") + QString::number(Points.size()));
    if (Points.isEmpty())
        return;
    ALines->append(QStringLiteral("   points dump"));
    // A fixed format keeps the decimal comma whatever the system locale: 1.5 is written as 1,5.
    const auto format = platform::rtl::TFormatSettings::German();
    auto coordinate = [&format](float v) {
        // NaN gets a text of its own so that a broken coordinate stands out in the dump.
        return std::isnan(v) ? QStringLiteral("!NOT A NUMBER")
                             : platform::rtl::FloatToStr(double(v), format);
    };
    for (int i = 0; i < Points.size(); ++i) {
        ALines->append(QStringLiteral("    Point[%1] X=(%2)  Y=(%3)")
                           .arg(i)
                           .arg(coordinate(Points[i].X), coordinate(Points[i].Y)));
    }
}

} // namespace plan
