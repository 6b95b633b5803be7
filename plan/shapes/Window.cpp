/*
 * Draws, exports and stores a window in a wall. Drawing and export both take their geometry from
 * FrameLines, which turns the two end points, the wall thickness and the align mode into two wall
 * lines and two frame lines. The stored forms come in pairs that must stay in step: the raw items
 * are matched by their ids, while the class block has no ids and depends on the order of its
 * values.
 */
#include "plan/shapes/Window.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/AnnotationSupport.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

// These numbers are written into the plan file, so changing one would leave the items of existing
// files unrecognised.
enum : std::int32_t {
    idWindowEnd = 10001,
    idMirrored = 10002,
    idHoehe = 10003,
    idBRH = 10004,
    idRahmenDicke = 10005,
    idAbstandInnen = 10006,
    idAlignMode = 10007,
};

} // namespace

TWindow::TWindow(TPlanShapeHost *AOwner)
    : TObjectOnWall(AOwner)
{
    FDetailSaveMode = 1;
    FHoehe = 1.5;
}

void TWindow::Create()
{
    // The base runs first, so that the window's own defaults stand over anything it sets. Lengths
    // are in metres: the labels multiply them by 100, and the wall thickness is converted with
    // GetPixelFromMeter.
    TBaseShape::Create();
    FMirrored = false;
    FWandDicke = 0;
    FHoehe = 1.5;
    FBRH = 0.75;
    FRahmenDicke = 0.05;
    FAbstandInnen = 0;
    FWindowAlignMode = wamCenter;
    FDetailSaveMode = 1;
}

void TWindow::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TWindow *>(AShape);
    // A shape of another kind passes on only what the base class copies.
    if (!other || other == this)
        return;
    FMirrored = other->FMirrored;
    FWandDicke = other->FWandDicke;
    FHoehe = other->FHoehe;
    FBRH = other->FBRH;
    FRahmenDicke = other->FRahmenDicke;
    FAbstandInnen = other->FAbstandInnen;
    FWindowAlignMode = other->FWindowAlignMode;
}

// Needs at least two points, which both callers check first. The A line lies half the wall
// thickness to one side of the points and the B line half to the other; the G and H lines are the
// two edges of the frame, measured from B towards A.
TWindow::TFrameLines TWindow::FrameLines() const
{
    TFrameLines r;
    const TOpeningFrame f(Points[0], Points[1]);
    const double t = FWandDicke, fr = FRahmenDicke;
    r.A0 = f.AtP0(t / 2);
    r.A1 = f.AtP1(t / 2);
    r.B0 = f.AtP0(-t / 2);
    r.B1 = f.AtP1(-t / 2);
    // The centred position is the starting value. With a wall of 0.3 and a frame of 0.05 it gives
    // 0.125, so the frame runs from 0.125 to 0.175 and leaves 0.125 on either side. An align mode
    // that matches no case keeps it.
    double d = t / 2 - fr / 2;
    switch (FWindowAlignMode) {
    case wamUser:
        d = FAbstandInnen;
        break;
    case wamLower:
        d = 0;
        break;
    case wamUpper:
        // With the same numbers this gives 0.25, so the far edge of the frame falls on the A line
        // at 0.3.
        d = t - fr;
        break;
    case wamCenter:
        break;
    }
    // Neither edge may pass the A line. A user distance of 0.28 in a wall of 0.3 puts H at 0.28
    // and G at 0.3 instead of 0.33.
    const double e1 = std::min(d + fr, t), e0 = std::min(d, t);
    r.G0 = PointAlongLine(r.B0, r.A0, float(e1));
    r.G1 = PointAlongLine(r.B1, r.A1, float(e1));
    r.H0 = PointAlongLine(r.B0, r.A0, float(e0));
    r.H1 = PointAlongLine(r.B1, r.A1, float(e0));
    return r;
}

void TWindow::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool,
    bool AQuickDraw, bool APrint, bool, bool)
{
    drawFramed(ACanvas, AQuickDraw, APrint, [&] {
        // A window read with fewer than two points draws nothing.
        if (Points.size() < 2)
            return;
        TOpeningPainter painter(*FOwner, &ACanvas);
        const TFrameLines l = FrameLines();
        painter.Line(l.A1, l.A0);
        painter.Line(l.B0, l.B1);
        if ((ADrawSelectedFrame && FOwner->Version > 2017) || FSolidFuellung) {
            SetBrushPropertiesSettings(ACanvas, true);
            painter.Quad(l.A1, l.A0, l.B0, l.B1, true);
            ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
        }
        // The frame lines follow the filled quad, which would otherwise cover them.
        painter.Line(l.G0, l.G1);
        painter.Line(l.H0, l.H1);
        if (!FOwner->AutoBemassung || Points.size() != 2)
            return;
        const platform::canvas::TFont font = ACanvas.Font();
        SetOpeningLabelFont(*FOwner, ACanvas, APrint);
        const platform::rtl::TFormatSettings &fs = platform::rtl::RegionalSettings();
        const QString height = platform::rtl::FloatToStr(FHoehe * 100, fs);
        const QString width = AccuracyText(*FOwner, FLaenge * 100);
        DrawOpeningSizeLabel(*FOwner, ACanvas, Points[0], Points[1], FLaenge, 0.75, height, width);
        // The sill height below the opening, at least half the wall away from the line.
        const QString sill = FOwner->GetLangText(QStringLiteral("brh"), QStringLiteral("BRH ="))
            + platform::rtl::FloatToStr(FBRH * 100, fs);
        const QPointF p0 = ViewPixel(*FOwner, Points[0]), p1 = ViewPixel(*FOwner, Points[1]);
        if (!InPixelBand(ACanvas, { p0, p1 }))
            return;
        const TMyPoint a = MyPoint(float(p0.x()), float(p0.y()));
        const TMyPoint b = MyPoint(float(p1.x()), float(p1.y()));
        const double hh = std::max(ACanvas.TextHeight(width) / 2.0,
            FOwner->GetPixelFromMeter(FWandDicke / 2));
        // The second call swaps the points and so reverses the direction; the flag is reversed
        // with it, so that both offsets lie on the same side of the opening.
        const TMyPoint c0 = PerpendicularOf(b, a, hh, false);
        const TMyPoint c1 = PerpendicularOf(a, b, hh, true);
        const int angle = int(std::lround(360 - PointAngle(a, b)));
        // Centres the text along the offset line: with 200 pixels between the ends and a text 60
        // wide, it starts at 70 and ends at 130.
        const TMyPoint at = PointAlongLine(c0, c1,
            float(Distance(c0.X, c0.Y, c1.X, c1.Y) / 2 - ACanvas.TextWidth(sill) / 2.0));
        TextOutRotatedReadable(
            ACanvas, int(std::lround(at.X)), int(std::lround(at.Y)), sill, angle);
        ACanvas.Font() = font;
    });
}

void TWindow::CreateExportItems()
{
    // A window read with fewer than two points exports nothing.
    if (Points.size() < 2)
        return;
    // The export follows the drawing, the mirror exchange included, so that a mirrored
    // window's frame lies on the same side in both.
    exchangeIfMirrored();
    // Taken only after the exchange, so that the lines come from the mirrored state.
    const TFrameLines l = FrameLines();
    // The painter works without a canvas here. Only the four lines are exported, without the fill,
    // the size label or the sill text.
    TOpeningPainter painter(*FOwner, nullptr);
    painter.Line(l.A1, l.A0);
    painter.Line(l.B0, l.B1);
    painter.Line(l.G0, l.G1);
    painter.Line(l.H0, l.H1);
}

void TWindow::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idMirrored, TRawVariant(FMirrored));
    WriteRawValue(AFileStream, idHoehe, TRawVariant(FHoehe));
    WriteRawValue(AFileStream, idBRH, TRawVariant(FBRH));
    WriteRawValue(AFileStream, idRahmenDicke, TRawVariant(FRahmenDicke));
    WriteRawValue(AFileStream, idAbstandInnen, TRawVariant(FAbstandInnen));
    WriteRawValue(AFileStream, idAlignMode, TRawVariant(std::int32_t(FWindowAlignMode)));
    // The end item has to come last: LoadFromRaw gives ReadClassItems this id and the same ShapeID
    // to find where the window's items stop. The wall thickness is not among the items written
    // here.
    WriteRawValue(AFileStream, idWindowEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TWindow::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Each item is assigned by its id, so the order of the items before the end item does not
    // matter. The boolean and enum helpers receive the id as well, because they are also called
    // for items that are not theirs.
    ReadClassItems(AFileStream, ShapeID, idWindowEnd, [&](std::int32_t id, const TRawVariant &v) {
        AssignRawBoolean(idMirrored, FMirrored, id, v);
        switch (id) {
        case idHoehe:
            TakeFiniteValue(FHoehe, RawItemDouble(id, v));
            break;
        case idBRH:
            TakeFiniteValue(FBRH, RawItemDouble(id, v));
            break;
        case idRahmenDicke:
            TakeFiniteValue(FRahmenDicke, RawItemDouble(id, v));
            break;
        case idAbstandInnen:
            TakeFiniteValue(FAbstandInnen, RawItemDouble(id, v));
            break;
        default:
            AssignRawEnum(idAlignMode, FWindowAlignMode, id, v);
            break;
        }
    });
}

void TWindow::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    // These values carry no ids, so LoadFile must read the same types in the same order. A value
    // added or moved on one side alone would shift all those after it.
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] {
        AFile.WriteBool(FMirrored);
        AFile.WriteDouble(FHoehe);
        AFile.WriteDouble(FBRH);
        AFile.WriteDouble(FRahmenDicke);
        AFile.WriteDouble(FAbstandInnen);
        AFile.WriteByte(std::uint8_t(FWindowAlignMode));
    });
}

void TWindow::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        FMirrored = AFile.ReadBool();
        TakeFiniteValue(FHoehe, AFile.ReadDouble());
        TakeFiniteValue(FBRH, AFile.ReadDouble());
        TakeFiniteValue(FRahmenDicke, AFile.ReadDouble());
        TakeFiniteValue(FAbstandInnen, AFile.ReadDouble());
        FWindowAlignMode = TWindowAlignMode(AFile.ReadByte());
    });
}

} // namespace plan
