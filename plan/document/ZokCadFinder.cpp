// The recognition tools of the control: walls from drawn faces, filled areas from drawn
// outlines, and the presses of their tools.
#include "plan/document/ZokCad.h"
#include "plan/document/ZokCadFinderAreas.h"
#include "plan/document/ZokCadFinderWalls.h"
#include "plan/document/ZokCadHourGlass.h"

namespace plan {

void TZokCad::FindWallsAt(const TMyPoint &Pt, platform::canvas::TCanvas &ACanvas)
{
    const THourGlass hourGlass(*this);
    TWallFinder finder(this, Pt, &ACanvas);
    finder.Start();
}

void TZokCad::FillAreaAt(const TMyPoint &Pt, platform::canvas::TCanvas &ACanvas, bool BST)
{
    const THourGlass hourGlass(*this);
    TShapeFinder finder(this, Pt, &ACanvas, BST);
    finder.Start();
}

bool TZokCad::RecognitionPress(const TMyPoint &M)
{
    const TOperationMode mode = FOperationMode;
    if (mode != omFindWalls && mode != omFindShapes && mode != omFindShapes2)
        return false;
    if (!FBackCanvas)
        Paint();
    // The back buffer gets what the view showed, the search draws on it, and the view shows
    // the result; a control that was never painted searches on a scratch canvas.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    platform::canvas::TCanvas scratchCanvas(&scratch);
    platform::canvas::TCanvas &back = FBackCanvas ? *FBackCanvas : scratchCanvas;
    const int s = GetScrollBarSize();
    if (FBackCanvas && FCopyCanvas)
        back.BitBlt(0, 0, FWidth - s, FHeight - s, *FCopyCanvas, 0, 0);
    if (mode == omFindWalls)
        FindWallsAt(M, back);
    else
        FillAreaAt(M, back, mode == omFindShapes);
    if (FBackCanvas) {
        FCanvas.BitBlt(0, 0, FWidth - s, FHeight - s, back, 0, 0);
        // The surface's painter is not left open: the surface image goes before the canvas
        // when the control is freed.
        FCanvas.FinishPainting();
    }
    if (mode == omFindWalls) {
        if (FSetSelectingAfterCreatingShapes)
            SetOperationMode(omSelecting);
        Repaint();
    } else {
        SetOperationMode(omSelecting);
    }
    return true;
}

} // namespace plan
