// The control's two quick menus: the ring of drawing tools and the tree of commands, drawn
// into the workspace bitmap over a copy of the last rendered plan and copied to the surface
// in one block, so that hovering never renders the plan again.
#include "plan/document/QuickMenu.h"
#include "plan/document/QuickMenu2.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/PixelCopy.h"
#include "platform/rtl/MathUtils.h"

#include <algorithm>

namespace plan {

using platform::canvas::CopyPixelBoxes;
using platform::canvas::CopyPixelRect;
using platform::canvas::TCanvas;

namespace {

// The buttons of the ring in their order: tool, picture, caption key, German caption.
struct TRingButton
{
    TOperationMode Mode;
    const char16_t *Picture;
    const char16_t *Key;
    const char16_t *German;
};
constexpr TRingButton ringButtons[] = {
    { omPolyLine, u"PolyLine", u"polylinie", u"Poly-Linie" },
    { omPolygon, u"Polygon", u"polygon", u"Polygon" },
    { omRectangle, u"Rectangle", u"rechteck", u"Rechteck" },
    { omCircle, u"Kreis", u"kreis", u"Kreis" },
    { omEllipse, u"Ellipse", u"ellipse", u"Ellipse" },
    { omPolyangle, u"Neck", u"Neck", u"N-Eck" },
    { omArc, u"Bogen", u"bogen", u"Bogen" },
    { omBezier, u"Bezier", u"bezier", u"Bezierkurve" },
    { omTubular, u"Schlauch", u"schlauch", u"Schlauch" },
    { omTextObject, u"Text", u"text", u"Text" },
    { omGraphic, u"Image", u"grafik", u"Grafik" },
};

} // namespace

TQuickMenu *TZokCad::newRingQuickMenu(TZokCad *ACad)
{
    // The language table is filled after the members: the captions start German.
    auto menu = std::make_unique<TQuickMenu>(ACad);
    for (const TRingButton &b : ringButtons)
        menu->Add(b.Mode, QString::fromUtf16(b.Picture), QString::fromUtf16(b.German));
    return menu.release();
}

TQuickMenu2 *TZokCad::newTreeQuickMenu(TZokCad *ACad)
{
    auto menu = std::make_unique<TQuickMenu2>(ACad);
    menu->Initialize();
    return menu.release();
}

void TZokCad::TQuickMenuDeleter::operator()(TQuickMenu *AMenu) const
{
    delete AMenu;
}

void TZokCad::TQuickMenu2Deleter::operator()(TQuickMenu2 *AMenu) const
{
    delete AMenu;
}

void TZokCad::SetLanguage(TZokLanguagesSet Value)
{
    TPlanViewGeometry::SetLanguage(Value);
    QList<TQuickMenuEntry> &entries = FQuickMenu->Entries();
    if (entries.size() <= 10)
        return;
    for (std::size_t i = 0; i < std::size(ringButtons); ++i)
        entries[qsizetype(i)].FText = GetLangText(QString::fromUtf16(ringButtons[i].Key), QString());
}

void TZokCad::CopyCanvasToWorkspaceBack()
{
    const QSize size = FWorkSpaceBackSize.expandedTo(QSize(1, 1));
    if (FWorkSpaceBack.size() != size) {
        if (FWorkSpaceCanvas)
            FWorkSpaceCanvas->FinishPainting();
        FWorkSpaceBack = QImage(size, QImage::Format_RGB32);
        FWorkSpaceBack.fill(QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF)));
        FMoveFrameWorkspaceValid = false;
    }
    if (!FWorkSpaceCanvas)
        FWorkSpaceCanvas = std::make_unique<TCanvas>();
    if (FWorkSpaceCanvas->Image() != &FWorkSpaceBack) {
        FWorkSpaceCanvas->SetImage(&FWorkSpaceBack);
        FMoveFrameWorkspaceValid = false;
    }
    FWorkSpaceCanvas->SetPixelsPerInch(PixelsPerInch());
    FWorkSpaceCanvas->FinishPainting();
    if (FCopyCanvas)
        FCopyCanvas->FinishPainting();
    // Outside what the workspace's canvas drew since the last restore, the workspace still
    // holds the paint copy, unless the copy was painted again (its key changes with every
    // write) or the workspace is new: then the whole copy goes.
    const QList<QRect> drawn = FWorkSpaceCanvas->DrawnBands();
    FWorkSpaceCanvas->ResetDrawnBounds();
    if (FCanvasCopyImage.format() != FWorkSpaceBack.format()) {
        FMoveFrameWorkspaceValid = false;
        FMoveFrameRestored = { FWorkSpaceBack.rect() };
        return;
    }
    const qint64 key = FCanvasCopyImage.cacheKey();
    if (WholeBufferMoveFrames || !FMoveFrameWorkspaceValid || key != FMoveFrameCopyKey) {
        CopyPixelRect(FWorkSpaceBack, FCanvasCopyImage, 0, 0, size.width(), size.height());
        FMoveFrameRestored = { FWorkSpaceBack.rect() };
        FMoveFrameWorkspaceValid = true;
        FMoveFrameCopyKey = key;
        return;
    }
    CopyPixelBoxes(FWorkSpaceBack, FCanvasCopyImage, drawn, FWorkSpaceBack.rect());
    FMoveFrameRestored << drawn;
    // Restores without a showing between them (rare): a long list goes as the whole area.
    if (FMoveFrameRestored.size() > 2 * TCanvas::DrawnBandLimit)
        FMoveFrameRestored = { FWorkSpaceBack.rect() };
}

void TZokCad::CopyWorkspaceToScreen()
{
    const QSize size(std::max(FWidth, 1), std::max(FHeight, 1));
    if (FSurfaceImage.size() != size) {
        FCanvas.FinishPainting();
        FSurfaceImage = QImage(size, QImage::Format_RGB32);
        FCanvas.SetImage(&FSurfaceImage);
        FMoveFrameSurfaceValid = false;
    }
    if (FWorkSpaceCanvas)
        FWorkSpaceCanvas->FinishPainting();
    FCanvas.FinishPainting();
    if (FWorkSpaceBack.format() != FSurfaceImage.format())
        return;
    const int s = GetScrollBarSize();
    // The surface needs what was restored and what was drawn on the workspace since it was
    // last shown, and what was drawn on the surface itself since (a paint, a mark on the
    // surface); a new surface image (its key's upper half) takes the whole drawing area.
    QList<QRect> changed = FMoveFrameRestored;
    changed << FCanvas.DrawnBands();
    if (FWorkSpaceCanvas)
        changed << FWorkSpaceCanvas->DrawnBands();
    changed << FMoveFrameOnSurface;
    FMoveFrameRestored.clear();
    FMoveFrameOnSurface.clear();
    FCanvas.ResetDrawnBounds();
    if (WholeBufferMoveFrames || !FMoveFrameSurfaceValid
        || (FSurfaceImage.cacheKey() >> 32) != FMoveFrameSurfaceKey) {
        CopyPixelRect(
            FSurfaceImage, FWorkSpaceBack, RulerOffset, RulerOffset, FWidth - s, FHeight - s);
    } else {
        // What was restored is mostly drawn again at the same place: a box that repeats
        // another goes once.
        const QRect area(QPoint(RulerOffset, RulerOffset), QPoint(FWidth - s - 1, FHeight - s - 1));
        CopyPixelBoxes(FSurfaceImage, FWorkSpaceBack, changed, area);
    }
    FMoveFrameSurfaceKey = FSurfaceImage.cacheKey() >> 32;
    FMoveFrameSurfaceValid = true;
    // The view shows the surface as it is now, without painting the plan.
    SurfaceChanged = true;
}

void TZokCad::DrawQuickMenuHover(int aX, int aY)
{
    TQuickMenu &ring = *FQuickMenu;
    if (!ring.Visible())
        return;
    QList<TQuickMenuEntry> &entries = ring.Entries();
    for (int i = 0; i < entries.size(); ++i) {
        if (!ring.isMouseOver(i, aX, aY))
            continue;
        for (TQuickMenuEntry &e : entries)
            e.Hot = false;
        entries[i].Hot = true;
        break;
    }
    if (!FWorkSpaceCanvas)
        CopyCanvasToWorkspaceBack();
    ring.Draw(*FWorkSpaceCanvas);
}

bool TZokCad::QuickMenuClick(int aX, int aY)
{
    TQuickMenu &ring = *FQuickMenu;
    if (QuickMenuType != 0 || !ring.Visible())
        return false;
    bool consumed = false;
    QList<TQuickMenuEntry> &entries = ring.Entries();
    for (int i = 0; i < entries.size(); ++i) {
        if (!ring.isMouseOver(i, aX, aY))
            continue;
        for (TQuickMenuEntry &e : entries)
            e.Selected = false;
        entries[i].Selected = true;
        ring.SetVisible(false);
        SetOperationMode(entries[i].OperationMode);
        consumed = true;
        break;
    }
    CopyCanvasToWorkspaceBack();
    ring.Draw(*FWorkSpaceCanvas);
    CopyWorkspaceToScreen();
    return consumed;
}

void TZokCad::SwitchQuickMenu()
{
    if (QuickMenuType == 0) {
        TQuickMenu &ring = *FQuickMenu;
        const bool wasVisible = ring.Visible();
        ring.SetVisible(!wasVisible);
        if (wasVisible) {
            Repaint();
            return;
        }
        const TMyPoint p = DrawPointFromLogical(FSnapPt);
        ring.SetCenterPoint(QPoint(int(platform::rtl::Round(std::clamp(double(p.X), -1e9, 1e9))),
            int(platform::rtl::Round(std::clamp(double(p.Y), -1e9, 1e9)))));
        CopyCanvasToWorkspaceBack();
        DrawQuickMenuHover(-1, -1);
        CopyWorkspaceToScreen();
    } else if (QuickMenuType == 1) {
        TQuickMenu2 &tree = *FQuickMenu2;
        const bool wasVisible = tree.Visible();
        tree.SetVisible(!wasVisible);
        QuickMenuVisible = !wasVisible;
        if (wasVisible) {
            tree.Elements().CollapseAll();
            Repaint();
            return;
        }
        CopyCanvasToWorkspaceBack();
        DrawQuickMenu2(*FWorkSpaceCanvas, -1, -1);
        CopyWorkspaceToScreen();
    }
}

void TZokCad::DrawQuickMenu2(TCanvas &ACanvas, int X, int Y)
{
    TQuickMenu2 &tree = *FQuickMenu2;
    if (!tree.Visible())
        return;
    tree.Elements().CalculatePositions(ACanvas, QPoint(tree.PositionX, tree.PositionY), true, 0);
    tree.MousePosX = X;
    tree.MousePosY = Y;
    tree.Draw(ACanvas);
}

void TZokCad::DrawQuickMenu2(TCanvas &ACanvas)
{
    DrawQuickMenu2(ACanvas, FQuickMenu2->MousePosX, FQuickMenu2->MousePosY);
}

void TZokCad::drawQuickMenusAfterPaint()
{
    if (QuickMenuType == 0 && FQuickMenu->Visible()) {
        CopyCanvasToWorkspaceBack();
        FQuickMenu->Draw(*FWorkSpaceCanvas);
        CopyWorkspaceToScreen();
    } else if (QuickMenuType == 1 && FQuickMenu2->Visible()) {
        CopyCanvasToWorkspaceBack();
        DrawQuickMenu2(*FWorkSpaceCanvas);
        CopyWorkspaceToScreen();
    }
}

} // namespace plan
