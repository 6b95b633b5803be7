/*
 * Draws, exports, copies and stores a door or gate that stands between two points of a wall. Draw
 * and CreateExportItems pass their lines through a TOpeningPainter, built with the canvas for
 * drawing and with null for export, so leafSymbol holds one geometry for both. That geometry is
 * worked out anew on each call from Points, FLaenge, FWandDicke and FHoehe, and nothing is cached.
 * The save and load methods form two pairs that must change together: the plan file marks each
 * value with an id, while the device block relies on the order of its values alone.
 */
#include "plan/shapes/Door.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/AnnotationSupport.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <cmath>

namespace plan {

namespace {

// These numbers are written into plan files, so a changed or reused value would make stored doors
// load wrongly. The end item has the lowest number although it is written last.
enum : std::int32_t {
    idDoorEnd = 11001,
    idRichtung = 11002,
    idMirrored = 11003,
    idHoehe = 11004,
    idDrawSturz = 11005,
    idDrawSchwelle = 11006,
    idViewStyle = 11007,
    idDrawBlatt = 11008,
};

// Angles are in degrees. The callers rely on opposite signs at opposite ends giving the same side
// of the wall: P1 turned by -90 about P0 and P0 turned by 90 about P1 land side by side.
TMyPoint rot(const TMyPoint &P, const TMyPoint &C, double AAngle)
{
    return TurnedPoint(P, C, AAngle);
}

TMyPoint reflected(const TMyPoint &A, const TMyPoint &B)
{
    // A turned half round about B: 2B - A.
    return rot(A, B, 180);
}

} // namespace

TDoor::TDoor(TPlanShapeHost *AOwner)
    : TObjectOnWall(AOwner)
{
    // Create sets these two again after the base's Create has run, so they hold on both ways of
    // setting up a door.
    FDetailSaveMode = 1;
    FCanDrawSolidFuellung = true;
}

void TDoor::Create()
{
    TBaseShape::Create();
    FDoorViewStyle = dvwFluegel;
    FRichtung = true;
    FMirrored = false;
    FWandDicke = 0;
    FHoehe = 2.0;
    FDrawSturz = true;
    FDrawSchwelle = true;
    FDrawBlatt = true;
    FDetailSaveMode = 1;
    FCanDrawSolidFuellung = true;
}

void TDoor::Assign(const TBaseShape *AShape)
{
    // The base copies the common part first. A shape that is not a door then leaves the door's own
    // fields as they were.
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TDoor *>(AShape);
    if (!other || other == this)
        return;
    FDoorViewStyle = other->FDoorViewStyle;
    FRichtung = other->FRichtung;
    FMirrored = other->FMirrored;
    FWandDicke = other->FWandDicke;
    FHoehe = other->FHoehe;
    FDrawSturz = other->FDrawSturz;
    FDrawSchwelle = other->FDrawSchwelle;
    FDrawBlatt = other->FDrawBlatt;
}

// The sliding leaf: the line from A to B with its arrow at A, and the leaf 2t/3 wide on the
// line from B to B's mirror of A.
void TDoor::slidingLeaf(TOpeningPainter &APainter, const TMyPoint &A, const TMyPoint &B)
{
    const double t = FWandDicke;
    APainter.Line(A, B);
    APainter.ArrowHead(A, B);
    // C lies as far beyond B as A lies before it, so the leaf is as long as the line. With A at 0
    // and B at 1 on an axis, the leaf covers 1 to 2, clear of the opening.
    const TMyPoint C = reflected(A, B);
    const TMyPoint bPlus = PerpendicularOf(C, B, t / 3, true);
    const TMyPoint bMinus = PerpendicularOf(C, B, t / 3, false);
    // The side flag is swapped against the two lines above because the direction now runs from B
    // to C instead of from C to B. With equal flags, plus and minus would change sides and the
    // long edges would cross.
    const TMyPoint cPlus = PerpendicularOf(B, C, t / 3, false);
    const TMyPoint cMinus = PerpendicularOf(B, C, t / 3, true);
    APainter.Line(cPlus, bPlus);
    APainter.Line(bPlus, bMinus);
    APainter.Line(cMinus, bMinus);
    APainter.Line(cPlus, cMinus);
}

void TDoor::foldingDoor(TOpeningPainter &APainter)
{
    const TOpeningFrame f(Points[0], Points[1]);
    APainter.Line(f.P0, f.P1);
    if (FRichtung)
        APainter.ArrowHead(f.P1, f.P0);
    else
        APainter.ArrowHead(f.P0, f.P1);
    const double steps = FLaenge / 0.2;
    // A NaN would pass through the clamp unchanged, and converting it to int is undefined. The
    // line and its arrow are already drawn at this point.
    if (!std::isfinite(steps))
        return;
    int k = int(std::clamp(std::trunc(steps), 0.0, double(MaxFoldingSteps)));
    // An odd k makes k + 1 even, so the last zigzag point is an undisplaced one and the zigzag
    // ends on the door line. A width of 0.9 gives 4.5, cut to 4 and raised to 5: six steps of 0.1,
    // reaching 0.6 from S. The cap of 1000 becomes 1001 in the same way.
    if (k % 2 == 0)
        k += 1;
    const TMyPoint S = FRichtung ? f.P0 : f.P1;
    const TMyPoint E = FRichtung ? f.P1 : f.P0;
    TArrMyPoint list { S };
    for (int i = 1; i <= k + 1; ++i)
        list.append(PointAlongLine(S, E, float(0.1 * i)));
    // The zigzag starts on the opening side and changes side at every odd point.
    bool right = !FRichtung;
    TMyPoint previous = list[0];
    for (qsizetype i = 1; i < list.size(); ++i) {
        TMyPoint next = list[i];
        if (i % 2 == 1) {
            // The length is measured between the undisplaced points, so it is one step of 0.1 and
            // the strokes run at 45 degrees. From S they pass 0.1 along and 0.1 aside, 0.2 on the
            // line, 0.3 along and 0.1 to the other side, then 0.4 on the line.
            const double length = Distance(list[i - 1].X, list[i - 1].Y, list[i].X, list[i].Y);
            next = PerpendicularOf(list[i - 1], list[i], length, right);
            right = !right;
        }
        APainter.Line(previous, next);
        previous = next;
    }
}

void TDoor::leafSymbol(TOpeningPainter &APainter)
{
    if (Points.size() < 2)
        return;
    const TOpeningFrame f(Points[0], Points[1]);
    const TMyPoint &P0 = f.P0, &P1 = f.P1, &M = f.M;
    const double t = FWandDicke;
    // A leaf from the hinge to AFrom turned by AAngle, its arc drawn back from the open leaf
    // (leaf) or out from the closed position (halfLeaf).
    auto leaf = [&](const TMyPoint &AHinge, const TMyPoint &AFrom, double AAngle) {
        const TMyPoint L = rot(AFrom, AHinge, AAngle);
        APainter.Line(AHinge, L);
        // The opposite angle brings the arc from the open leaf's end back to AFrom. It is the same
        // curve that halfLeaf draws starting from AFrom.
        APainter.Arc(L, AHinge, -AAngle);
    };
    auto halfLeaf = [&](const TMyPoint &AHinge, const TMyPoint &AFrom, double AAngle) {
        APainter.Line(AHinge, rot(AFrom, AHinge, AAngle));
        APainter.Arc(AFrom, AHinge, AAngle);
    };
    switch (FDoorViewStyle) {
    case dvwFluegel:
        // The hinge changes ends and the angle changes sign with it, so the leaf opens to the same
        // side of the wall in both directions.
        if (!FRichtung)
            leaf(P0, P1, -90);
        else
            leaf(P1, P0, 90);
        break;
    case dvwFluegelDoppelt:
        // Each leaf reaches from its own end to the midpoint, and the opposite signs open both to
        // the same side. FRichtung has no effect on this style.
        halfLeaf(P0, M, -90);
        halfLeaf(P1, M, 90);
        break;
    case dvwFluegelDoppeltGegen: {
        // One angle for both hinges opens the two leaves to opposite sides of the wall. FRichtung
        // chooses which leaf goes to which side.
        const double a = FRichtung ? 90 : -90;
        halfLeaf(P0, M, a);
        halfLeaf(P1, M, a);
        break;
    }
    case dvwPendel:
        // The same leaf is drawn with both signs, giving a quarter arc on each side of the wall.
        if (!FRichtung) {
            leaf(P0, P1, -90);
            leaf(P0, P1, 90);
        } else {
            leaf(P1, P0, 90);
            leaf(P1, P0, -90);
        }
        break;
    case dvwPendelDoppelt:
        halfLeaf(P0, M, -90);
        halfLeaf(P1, M, 90);
        halfLeaf(P0, M, 90);
        halfLeaf(P1, M, -90);
        break;
    case dvwDreh:
        // A full circle about the midpoint through both ends, crossed by two diameters. The end
        // points of each diameter are 180 degrees apart, from -45 to 135 and from 45 to 225.
        APainter.Arc(P0, M, 360, 50);
        APainter.Line(rot(P0, M, -45), rot(P0, M, 135));
        APainter.Line(rot(P0, M, 45), rot(P0, M, 225));
        break;
    case dvwSchiebe:
        // The first point gets the arrow and the leaf lies beyond the second, so FRichtung true
        // points at P0 and puts the leaf past P1.
        if (FRichtung)
            slidingLeaf(APainter, f.AtP0(t), f.AtP1(t));
        else
            slidingLeaf(APainter, f.AtP1(t), f.AtP0(t));
        break;
    case dvwFalt:
        foldingDoor(APainter);
        break;
    case dvwRollTor: {
        if (!APainter.Drawing())
            break;
        const double dx = double(P1.X) - P0.X, dy = double(P1.Y) - P0.Y;
        const double len = std::hypot(dx, dy);
        // The unit vector from P0 to P1. For two equal points it stays zero instead of dividing by
        // zero, and the boxes below then collapse to lines.
        const double ux = len > 0 ? dx / len : 0, uy = len > 0 ? dy / len : 0;
        auto along = [&](const TMyPoint &P, double d) {
            return MyPoint(float(P.X + ux * d), float(P.Y + uy * d));
        };
        const TMyPoint a1 = f.AtP1(t / 2), b1 = f.AtP1(t);
        // A box from t/2 to t off the door line, reaching t beyond P1. The one at P0 uses -t to
        // reach outwards as well.
        APainter.Quad(a1, b1, along(b1, t), along(a1, t), false);
        const TMyPoint a0 = f.AtP0(t / 2), b0 = f.AtP0(t);
        APainter.Quad(a0, b0, along(b0, -t), along(a0, -t), false);
        APainter.Line(b1, along(b0, -t));
        break;
    }
    case dvwSchwingTor: {
        if (!APainter.Drawing())
            break;
        const double h = FHoehe;
        // Takes a point h from P1 towards P0 and turns it square to the wall, so the gate appears
        // laid flat, as deep as it is high. For an opening 3 wide and 2.0 high, the outline is a 3
        // by 2 rectangle on one side. Draw repeats this calculation for its dotted lines, so both
        // places must agree.
        const TMyPoint X1 = rot(PointAlongLine(P1, P0, float(h)), P1, 90);
        const TMyPoint X0 = rot(PointAlongLine(P0, P1, float(h)), P0, -90);
        APainter.Line(P1, X1);
        APainter.Line(P0, X0);
        APainter.Line(X1, X0);
        break;
    }
    case dvwSchiebeDoppelt: {
        const TMyPoint E1 = f.AtP0(t), E2 = f.AtP1(t);
        const TMyPoint F = PerpendicularOf(P0, M, t, false);
        // Both leaves have their arrows at F in the middle. Mirroring F about each end puts one
        // leaf beyond E1 and the other beyond E2.
        slidingLeaf(APainter, F, E1);
        slidingLeaf(APainter, F, E2);
        break;
    }
    }
}

void TDoor::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool,
    bool AQuickDraw, bool APrint, bool, bool)
{
    drawFramed(ACanvas, AQuickDraw, APrint, [&] {
        TOpeningPainter painter(*FOwner, &ACanvas);
        if (FDrawBlatt) {
            leafSymbol(painter);
            if (FDoorViewStyle == dvwSchwingTor && Points.size() >= 2) {
                // The gate's swing: dotted lines from the midpoint to the leaf's upper edge.
                const TOpeningFrame f(Points[0], Points[1]);
                const TMyPoint X1 = rot(PointAlongLine(f.P1, f.P0, float(FHoehe)), f.P1, 90);
                const TMyPoint X0 = rot(PointAlongLine(f.P0, f.P1, float(FHoehe)), f.P0, -90);
                // A reference, so the changes below act on the canvas's own pen and must be undone
                // from the saved copy.
                platform::canvas::TPen &pen = ACanvas.Pen();
                const platform::canvas::TPen saved = pen;
                pen.Style = platform::canvas::TPenStyle::psDot;
                pen.Width = 2;
                painter.Line(f.M, X1);
                painter.Line(f.M, X0);
                pen = saved;
                // The saved pen may have had another style. The threshold and lintel lines that
                // follow are drawn solid after this symbol in any case.
                pen.Style = platform::canvas::TPenStyle::psSolid;
            }
        }
        // Leaves only the lambda, so drawFramed still finishes its work. leafSymbol accepts more
        // than two points, but the parts below need exactly two.
        if (Points.size() != 2)
            return;
        const TOpeningFrame f(Points[0], Points[1]);
        const double t = FWandDicke;
        if (FOwner->AutoBemassung) {
            const platform::canvas::TFont font = ACanvas.Font();
            SetOpeningLabelFont(*FOwner, ACanvas, APrint);
            // Times 100 turns metres into centimetres, so a height of 2.0 is labelled 200. The
            // width goes through AccuracyText instead.
            const QString height
                = platform::rtl::FloatToStr(FHoehe * 100, platform::rtl::RegionalSettings());
            const QString width = AccuracyText(*FOwner, FLaenge * 100);
            DrawOpeningSizeLabel(*FOwner, ACanvas, f.P0, f.P1, FLaenge, 1.0, height, width);
            ACanvas.Font() = font;
        }
        const bool fill = FSolidFuellung || (ADrawSelectedFrame && FOwner->Version > 2017);
        // Painted before the threshold and lintel lines so that they stay visible on top. A
        // selected door is also filled when the host's Version is above 2017, even without
        // FSolidFuellung.
        if (fill && FDoorViewStyle != dvwFalt) {
            SetBrushPropertiesSettings(ACanvas, true);
            // The corners go round the rectangle in order; swapping the last two would fill a bow
            // tie.
            painter.Quad(f.AtP1(t / 2), f.AtP0(t / 2), f.AtP0(-t / 2), f.AtP1(-t / 2), true);
            ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
        }
        if (FDrawSchwelle)
            painter.Line(f.P0, f.P1);
        if (FDrawSturz) {
            painter.Line(f.AtP1(t / 2), f.AtP0(t / 2));
            painter.Line(f.AtP0(-t / 2), f.AtP1(-t / 2));
        }
    });
}

void TDoor::CreateExportItems()
{
    // Comes before anything here reads Points or FRichtung, so the symbol and the wall lines use
    // the same state.
    exchangeIfMirrored();
    TOpeningPainter painter(*FOwner, nullptr);
    // These two gate styles export no leaf, only their threshold and lintel lines. The fill and
    // the size label belong to Draw alone.
    if (FDrawBlatt && FDoorViewStyle != dvwRollTor && FDoorViewStyle != dvwSchwingTor)
        leafSymbol(painter);
    if (Points.size() != 2)
        return;
    const TOpeningFrame f(Points[0], Points[1]);
    const double t = FWandDicke;
    if (FDrawSchwelle)
        painter.Line(f.P0, f.P1);
    if (FDrawSturz) {
        painter.Line(f.AtP1(t / 2), f.AtP0(t / 2));
        painter.Line(f.AtP0(-t / 2), f.AtP1(-t / 2));
    }
}

void TDoor::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    // FWandDicke is not among the door's own items. The end item must stay last, since the loader
    // reads class items up to it.
    WriteRawValue(AFileStream, idRichtung, TRawVariant(FRichtung));
    WriteRawValue(AFileStream, idMirrored, TRawVariant(FMirrored));
    WriteRawValue(AFileStream, idHoehe, TRawVariant(FHoehe));
    WriteRawValue(AFileStream, idDrawSturz, TRawVariant(FDrawSturz));
    WriteRawValue(AFileStream, idDrawSchwelle, TRawVariant(FDrawSchwelle));
    WriteRawValue(AFileStream, idViewStyle, TRawVariant(std::int32_t(FDoorViewStyle)));
    WriteRawValue(AFileStream, idDrawBlatt, TRawVariant(FDrawBlatt));
    WriteRawValue(AFileStream, idDoorEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TDoor::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Each item is offered to every field and taken by the one with its id, so the order of items
    // in the file does not matter.
    ReadClassItems(AFileStream, ShapeID, idDoorEnd, [&](std::int32_t id, const TRawVariant &v) {
        AssignRawBoolean(idRichtung, FRichtung, id, v);
        AssignRawBoolean(idMirrored, FMirrored, id, v);
        if (id == idHoehe)
            TakeFiniteValue(FHoehe, RawItemDouble(id, v));
        AssignRawBoolean(idDrawSturz, FDrawSturz, id, v);
        AssignRawBoolean(idDrawSchwelle, FDrawSchwelle, id, v);
        AssignRawEnum(idViewStyle, FDoorViewStyle, id, v);
        AssignRawBoolean(idDrawBlatt, FDrawBlatt, id, v);
    });
}

void TDoor::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] {
        // No ids are stored here: the order and width of these values are the format, four
        // booleans, one byte and one double. FDrawBlatt is not in the block; the plan file carries
        // it.
        AFile.WriteBool(FRichtung);
        AFile.WriteBool(FMirrored);
        AFile.WriteBool(FDrawSturz);
        AFile.WriteBool(FDrawSchwelle);
        AFile.WriteByte(std::uint8_t(FDoorViewStyle));
        AFile.WriteDouble(FHoehe);
    });
}

void TDoor::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        // Must read in exactly the order and types that SaveFile writes, or each later value is
        // taken from the wrong bytes.
        FRichtung = AFile.ReadBool();
        FMirrored = AFile.ReadBool();
        FDrawSturz = AFile.ReadBool();
        FDrawSchwelle = AFile.ReadBool();
        FDoorViewStyle = TDoorViewStyle(AFile.ReadByte());
        TakeFiniteValue(FHoehe, AFile.ReadDouble());
    });
}

} // namespace plan
