// Feedback while the mouse moves over the view: the mouse position marked in the rulers, the
// hot handle of a selected door or window, and the reference line under the mouse.
#include "plan/document/ZokCad.h"

#include "plan/core/GraphicOps.h"
#include "plan/shapes/Wall.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <cmath>
#include <memory>
#include <utility>

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;
using platform::canvas::TPenStyle;

namespace {

constexpr TColor rulerMarkColor = 0xFF0000;
constexpr TColor hotWallObjectMarkColor = 0x4080FF;
// The strips under a mark: from 20 pixels before it to 70 after it.
constexpr int stripBefore = 20;
// Only these strips are put back later, so whatever a mark paints beyond them would stay on the
// ruler.
constexpr int stripLength = 90;

QString rulerText(double AValue)
{
    return platform::rtl::FloatToStrF(AValue, platform::rtl::TFloatFormat::ffNumber, 4, 3,
               platform::rtl::RegionalSettings())
        + QStringLiteral(" m");
}

} // namespace

// Keeps the ruler pixels around a coming mark so that restoreRulerStrip can remove it. Each ruler
// has its own buffer, made on first use; the horizontal one uses only AX, the vertical one only
// AY.
void TZokCad::saveRulerStrip(TCanvas &ASource, bool AHorizontal, int AX, int AY)
{
    QImage &image = AHorizontal ? FRulerSaveImage : FRulerSaveImage2;
    std::unique_ptr<TCanvas> &canvas = AHorizontal ? FRulerSave : FRulerSave2;
    const QSize size = AHorizontal ? QSize(stripLength, RulerOffset) : QSize(RulerOffset, stripLength);
    if (!canvas)
        canvas = std::make_unique<TCanvas>();
    // The buffer is rebuilt when RulerOffset changes. At least one pixel each way keeps the image
    // from being null when the ruler has no width.
    if (image.size() != size.expandedTo(QSize(1, 1))) {
        // Painting on the old image must end before that image is replaced.
        canvas->FinishPainting();
        image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        image.fill(Qt::white);
        canvas->SetImage(&image);
    }
    if (AHorizontal)
        canvas->BitBlt(0, 0, stripLength, RulerOffset, ASource, AX - stripBefore, 0);
    else
        canvas->BitBlt(0, 0, RulerOffset, stripLength, ASource, 0, AY - stripBefore);
}

// Needs the position the strip was saved with: a strip saved for AX 100 was taken from x 80 and
// goes back there. Before the first save there is nothing to restore.
void TZokCad::restoreRulerStrip(TCanvas &ATarget, bool AHorizontal, int AX, int AY)
{
    const std::unique_ptr<TCanvas> &canvas = AHorizontal ? FRulerSave : FRulerSave2;
    if (!canvas)
        return;
    if (AHorizontal)
        ATarget.BitBlt(AX - stripBefore, 0, stripLength, RulerOffset, *canvas, 0, 0);
    else
        ATarget.BitBlt(0, AY - stripBefore, RulerOffset, stripLength, *canvas, 0, 0);
}

// Moves the marks to FRulerMarkX, FRulerMarkY in a fixed order: put back the pixels under the old
// marks, save those under the new ones, then paint. If saving came first, a strip overlapping the
// old mark could pick it up and bring it back on the next move.
void TZokCad::DrawRulerMarks(TCanvas &ACanvas)
{
    if (!FPainted || !ShowRuler)
        return;
    // A coordinate of -1 means no marks have been drawn that need removing.
    if (cRulerPoint.X != -1 && cRulerPoint.Y != -1) {
        const int oldX = int(std::trunc(cRulerPoint.X));
        const int oldY = int(std::trunc(cRulerPoint.Y));
        restoreRulerStrip(ACanvas, true, oldX, oldY);
        restoreRulerStrip(ACanvas, false, oldX, oldY);
    }
    ACanvas.Pen().Style = TPenStyle::psSolid;
    ACanvas.Pen().Width = 1;
    ACanvas.Pen().Color = rulerMarkColor;
    ACanvas.Brush().Style = TBrushStyle::bsSolid;
    ACanvas.Brush().Color = RulerColor;
    ACanvas.Font().Name = QStringLiteral("Arial");
    ACanvas.Font().Color = rulerMarkColor;
    ACanvas.Font().Style = 0;
    ACanvas.Font().Escapement = 0;
    ACanvas.Font().SetSize(FontSizeAt96Dpi(7));

    const TMyPoint pixel = DrawPointFromLogical(MyPoint(float(FRulerMarkX), float(FRulerMarkY)));
    const int X = int(std::trunc(pixel.X));
    const int Y = int(std::trunc(pixel.Y));
    // Whole pixels are kept, so the next call restores exactly where this one saves.
    cRulerPoint = MyPoint(float(X), float(Y));
    // Without a canvas of its own the control draws into its back bitmap.
    TCanvas &source = FDRAWMODE_WITHOUTCANVAS && FBackCanvas ? *FBackCanvas : ACanvas;
    saveRulerStrip(source, true, X, Y);
    saveRulerStrip(source, false, X, Y);

    // A position before the end of the ruler gets no mark on this axis. Its strip has been saved
    // all the same, so the next restore just puts back unchanged pixels.
    if (X >= RulerOffset) {
        ACanvas.MoveTo(X, 0);
        ACanvas.LineTo(X, RulerOffset);
        const QString text = rulerText(FRulerMarkX);
        const QSize extent = ACanvas.TextExtent(text);
        ACanvas.TextOut(X + 3, 1, text);
        // With a filled brush the frame would paint over the text just written.
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        ACanvas.Rectangle(X + 1, 0, X + 3 + extent.width() + 2, 1 + extent.height() + 1);
        ACanvas.Brush().Style = TBrushStyle::bsSolid;
    }
    if (Y >= RulerOffset) {
        ACanvas.MoveTo(0, Y);
        ACanvas.LineTo(RulerOffset, Y);
        const QString text = rulerText(FRulerMarkY);
        // Measured while the font is still level, so width is the length along the text and
        // becomes the height once it is turned.
        const QSize extent = ACanvas.TextExtent(text);
        // Turned by 90 degrees the text reads upwards and covers (1, Y + 3) to
        // (1 + height, Y + 3 + width).
        ACanvas.FillRect(platform::canvas::Rect(1, Y + 3, 1 + extent.height(), Y + 3 + extent.width()));
        // Escapement counts tenths of a degree.
        ACanvas.Font().Escapement = 900;
        // The turned text starts at its lower end: with Y 100 and a width of 40 it begins at 143
        // and runs up to 103.
        ACanvas.TextOut(1, Y + extent.width() + 3, text);
        ACanvas.Font().Escapement = 0;
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        ACanvas.Rectangle(0, Y + 1, 1 + extent.height() + 1, Y + 3 + extent.width() + 2);
        ACanvas.Brush().Style = TBrushStyle::bsSolid;
    }
}

// Looks for an operation mark under APoint among the selected objects on walls. Each candidate is
// copied into FTempDrawObject and fitted to its wall, and the marks of that copy are tested. The
// first hit is painted hot and ends the search; without a hit AShape is null, AMark is -1 and
// ARect is left as it came in.
void TZokCad::CheckWallObjectMarkHover(
    const TMyPoint &APoint, TBaseShape *&AShape, int &AMark, platform::canvas::TRect &ARect)
{
    AShape = nullptr;
    AMark = -1;
    if (Shapes.isEmpty())
        return;
    // The scratch copy goes on every way out.
    struct TScratch
    {
        TPlanShapeHost &Host;
        // The pointer is cleared before the object is deleted, so the host never holds a dangling
        // one.
        ~TScratch() { delete std::exchange(Host.FTempDrawObject, nullptr); }
    } scratch { *this };
    for (TBaseShape *shape : std::as_const(Shapes)) {
        auto *set = dynamic_cast<TWallSet *>(shape);
        if (!set || !set->FPreCalcActive)
            continue;
        for (TWall *wall : std::as_const(set->Walls)) {
            for (TBaseShape *object : std::as_const(wall->ShapesOnWall)) {
                if (!object->Selected())
                    continue;
                // Where the object sits, moved across the wall for a set drawn along a face.
                TMyPoint insertPt;
                // A wall needs both ends before a position along it can be worked out.
                if (wall->Points.size() < 2)
                    continue;
                wall->ObjectInsertPoint(*object, insertPt);
                // The copy made for the previous candidate is released before the pointer is used
                // again.
                delete std::exchange(FTempDrawObject, nullptr);
                FTempDrawObject = NewShape(GetShapeType(object));
                if (!FTempDrawObject)
                    continue;
                FTempDrawObject->Assign(object);
                {
                    // Fitting the scratch copy changes nothing of the document.
                    const bool heldModified = std::exchange(FDocumentModifiedMutex, true);
                    // Puts back the value found on entry rather than false, so a hold set by a
                    // caller outlasts this block.
                    struct TRestore
                    {
                        bool &Flag;
                        bool Value;
                        ~TRestore() { Flag = Value; }
                    } restore { FDocumentModifiedMutex, heldModified };
                    wall->PrepareObjectForWall(insertPt, FTempDrawObject, false);
                }
                // Tested again because the pointer was handed to the wall for fitting; without a
                // copy there are no marks to check.
                if (!FTempDrawObject)
                    continue;
                // Comes after the fitting, so the marks belong to the copy in its final place.
                FTempDrawObject->InitOperationMarks();
                platform::canvas::TRect hot {};
                const int mark = FTempDrawObject->CheckMouseIfOverOpMark(APoint, hot);
                if (mark == -1)
                    continue;
                TCanvas &surface = GetCanvas();
                surface.Brush().Style = TBrushStyle::bsSolid;
                surface.Pen().Style = TPenStyle::psSolid;
                surface.Pen().Width = 1;
                FTempDrawObject->DrawHotOperationMark(surface, mark, hotWallObjectMarkColor);
                // The caller gets the object of the document, since the copy is deleted on return.
                AShape = object;
                AMark = mark;
                ARect = hot;
                return;
            }
        }
    }
}

// Compares in rounded pixels, so the catch range is the same at every zoom: a line at pixel 100 is
// hit from 98 to 102. The first matching line in the list wins, and -1 means none is near.
int TZokCad::GetReferenceLineAt(const TMyPoint &APoint) const
{
    const TMyPoint p = DrawPointFromLogical(APoint);
    const int px = roundPixel(p.X);
    const int py = roundPixel(p.Y);
    for (qsizetype i = 0; i < ReferenceLines.size(); ++i) {
        const TReferenceLine &line = ReferenceLines[i];
        // Only the coordinate across the line matters; the 0 passed for the other one is not used
        // in the comparison.
        if (line.RTyp != 0) {
            const int ly = roundPixel(DrawPointFromLogical(MyPoint(0, float(line.Value))).Y);
            if (std::abs(ly - py) <= 2)
                return int(i);
        } else {
            const int lx = roundPixel(DrawPointFromLogical(MyPoint(float(line.Value), 0)).X);
            if (std::abs(lx - px) <= 2)
                return int(i);
        }
    }
    return -1;
}

} // namespace plan
