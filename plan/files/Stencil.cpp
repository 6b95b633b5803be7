// Stencils: symbols of the library in shape files, inserted at a point or handed to the
// paste tool with their symbol data and size.
#include "plan/document/ZokCad.h"

#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/UndoBlockScope.h"
#include "plan/shapes/XRefObject.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

// Sets a hold for the scope and puts back what it was before.
class THeldFlag
{
public:
    // Keeping the earlier value lets holds nest: a flag that was already true stays true when the
    // inner hold ends.
    explicit THeldFlag(bool &AFlag)
        : FFlag(AFlag)
        , FBefore(AFlag)
    {
        FFlag = true;
    }
    ~THeldFlag() { FFlag = FBefore; }
    THeldFlag(const THeldFlag &) = delete;
    THeldFlag &operator=(const THeldFlag &) = delete;

private:
    bool &FFlag;
    bool FBefore;
};

} // namespace

// Replaces the stencil list with the shapes of a file. The import appends, so the old shapes must
// be freed first or they would be inserted again; a missing file leaves the list empty.
void TZokCad::readStencil(const QString &AFileName)
{
    while (!StencilShapes.isEmpty())
        freeShape(StencilShapes.takeLast());
    const TDefaultSettingsBackup backup(*this);
    ImportNewFromFile(AFileName, false, true);
}

// Stamps the symbol's name, number, legend flag and texts on each stencil shape and, for a group,
// on its direct children. For a paste it also clears the layers, refreshes external references and
// applies the default ratio option.
void TZokCad::applyStencilSymbolData(const QString &AObjName, int ASymbolID,
    bool AShowInLegende, const std::array<QString, 10> &ASP, bool AForPaste)
{
    for (TBaseShape *shape : std::as_const(StencilShapes)) {
        shape->FName = AObjName;
        shape->FSymbolID = ASymbolID;
        shape->FShowInLegende = AShowInLegende;
        shape->FSymbolName = AObjName;
        shape->F_SP = ASP;
        if (AForPaste)
            shape->FLayer.clear();
        if (auto *group = dynamic_cast<TGroupedObject *>(shape)) {
            // The group has just received ASymbolID, so this asks whether the symbol has a
            // positive number. If so, its children are numbered from 1 in their order: three
            // children get 1, 2 and 3.
            const bool numbered = group->FSymbolID > 0;
            int k = 0;
            for (TBaseShape *child : group->Childs()) {
                child->FShowInLegende = AShowInLegende;
                child->FSymbolName = AObjName;
                child->FSymbolID = ASymbolID;
                child->F_SP = ASP;
                if (AForPaste)
                    child->FLayer.clear();
                if (numbered) {
                    child->FSymbolGrpID = k + 1;
                    if (AForPaste) {
                        child->SetGrpTempID(1);
                        child->SetGrpTempIDKeepSymbols(1);
                    }
                }
                ++k;
            }
        }
        if (AForPaste) {
            if (auto *xref = dynamic_cast<TXRefObject *>(shape))
                UpdateRef(xref, false);
            if (DefaultMiscOptions.UseOptions)
                shape->SetKeepRatio(DefaultMiscOptions.KeepRatio);
        }
    }
}

// Scales the whole stencil into a box whose corner is (0, 0). A non-zero AUseDefHeight fixes the
// height, and the width follows from the stencil's proportions; zero takes both sides from
// StencilSettings.
void TZokCad::sizeStencil(double AUseDefHeight, bool ANegativeInMetres)
{
    if (StencilShapes.isEmpty())
        return;
    platform::canvas::TCanvas &canvas = GetCanvas();
    double w = 0;
    double h = 0;
    if (AUseDefHeight != 0) {
        // With ANegativeInMetres, -2 means a height of 2 taken as it is. Other values, and
        // negative ones without the flag, are converted from a line width at zoom 100.
        if (ANegativeInMetres && AUseDefHeight < 0)
            h = std::abs(AUseDefHeight);
        else
            h = GetMeterFromPixelFZ(GetLineWidthFZ(AUseDefHeight, canvas, 100), 100);
        // The common box of all shapes starts from the first one, which is why an empty list has
        // to return early.
        TMyPoint tl = StencilShapes.first()->GetTopLeft();
        TMyPoint rb = StencilShapes.first()->GetRightBottom();
        for (const TBaseShape *shape : std::as_const(StencilShapes)) {
            const TMyPoint a = shape->GetTopLeft();
            const TMyPoint b = shape->GetRightBottom();
            tl.X = std::min(tl.X, a.X);
            tl.Y = std::min(tl.Y, a.Y);
            rb.X = std::max(rb.X, b.X);
            rb.Y = std::max(rb.Y, b.Y);
        }
        const double boxWidth = double(rb.X) - tl.X;
        const double boxHeight = double(rb.Y) - tl.Y;
        // A box 4 wide and 2 high with h = 3 gives w = 4 / 2 * 3 = 6. A stencil without height,
        // such as a level line, would divide by zero and gets a square box instead.
        w = boxHeight != 0 ? boxWidth / boxHeight * h : h;
    } else {
        // The width comes from the height setting and the height from the width setting.
        w = GetMeterFromPixel(GetLineWidth(StencilSettings.HeighMM, canvas, false));
        h = GetMeterFromPixel(GetLineWidth(StencilSettings.WidthMM, canvas, false));
    }
    ScaleInto(StencilShapes, 0, 0, w, h, StencilSettings.KeepAspect);
}

// Reads, stamps and sizes the stencil, then moves it to the insert point and inserts it by way of
// the operation shapes, into the given group if there is one.
void TZokCad::ImportShapeFromStencil(const QString &AFileName, const QString &AObjName,
    const TMyPoint &AInsertPoint, int ASymbolID, bool AShowInLegende, double AUseDefHeight,
    const std::array<QString, 10> &ASP, TGroupedObject *AInsertIntoGrpShape)
{
    {
        // The inner block ends this hold before the event below is considered, so the insertion is
        // reported once at the end and not for single shapes.
        const THeldFlag countHold(FShapesCountEventMutex);
        readStencil(AFileName);
        applyStencilSymbolData(AObjName, ASymbolID, AShowInLegende, ASP, false);
        {
            // Sizing is only preparation and stays out of undo; the block ends before the
            // insertion.
            const TUndoBlockScope undoBlock(*this);
            sizeStencil(AUseDefHeight, true);
        }
        for (int i = int(StencilShapes.size()) - 1; i >= 0; --i)
            StencilShapes[i]->SetSelected(false);
        if (!StencilShapes.isEmpty()) {
            try {
                for (TBaseShape *shape : std::as_const(StencilShapes))
                    AddOperationShape(shape);
                // The stencil lies in a box from (0, 0): its top-left lands on the point.
                MoveShapesRelative(AInsertPoint.X, AInsertPoint.Y, OperationShapes, false);
                InsertOperationShapes(AInsertIntoGrpShape);
            } catch (...) {
                // The operation shapes are cleared on both ways out, so a failed insertion leaves
                // none behind for the next operation.
                ClearOperationShapes();
                throw;
            }
            ClearOperationShapes();
        }
    }
    // The flag has its earlier value again here; if a caller held it, the event stays silent and
    // is left to that caller.
    if (!FShapesCountEventMutex && OnShapesCountChanged)
        OnShapesCountChanged(this);
}

// Prepares the stencil like ImportShapeFromStencil but inserts nothing itself: it switches to the
// paste mode and creates the operation shapes for it.
void TZokCad::PasteShapeFromStencil(const QString &AFileName, const QString &AObjName,
    int ASymbolID, bool AShowInLegende, double AUseDefHeight, const std::array<QString, 10> &ASP)
{
    const THeldFlag countHold(FShapesCountEventMutex);
    const THeldFlag selectionHold(FSelectionEventMutex);
    // Operation shapes of an earlier action go before readStencil frees the stencil they may stem
    // from.
    ClearOperationShapes();
    readStencil(AFileName);
    applyStencilSymbolData(AObjName, ASymbolID, AShowInLegende, ASP, true);
    {
        const TUndoBlockScope undoBlock(*this);
        // Without the flag a negative height is not read as metres here, unlike in the direct
        // insertion.
        sizeStencil(AUseDefHeight, false);
    }
    for (TBaseShape *shape : std::as_const(StencilShapes))
        shape->SetSelected(false);
    SetOperationMode(omPasteFromStencil);
    CreateOperationShapes(omPasteFromStencil);
}

} // namespace plan
