// The presses of the tools that draw no shape: the lasso, arming the zoom, scale and rotate
// drags, leader lines, doors and windows put on walls, the wall edits (split, cut, corner
// extrusion and rounding), point insertion, panning, containers, the pipette, the scale by a
// known distance, the import range, multi copies, clones, the dynamic group and measuring.
// Tools that change existing shapes record their undo step before they change them.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/Wall.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcPlanToolPress, "zok.plan.toolpress", QtWarningMsg)

namespace plan {

namespace {

const TMyPoint unset = MyPoint(-1, -1);

TMySPoint sPointOf(const TMyPoint &P)
{
    TMySPoint s;
    s.X = P.X;
    s.Y = P.Y;
    return s;
}

double metres(const TMyPoint &A, const TMyPoint &B)
{
    return std::hypot(double(B.X) - A.X, double(B.Y) - A.Y);
}

// What the wall tools find under a plan point (GetWallAt).
struct TWallHit
{
    TWallSet *Set = nullptr;
    TWall *Wall = nullptr;
    TMyPoint InsertPt; // on the wall's centre line
    TMyPoint Foot; // on its reference line, where its points lie
};

QString wallStepCaption(const TZokCad &ACad)
{
    return ACad.GetLangText(QString::fromUtf8("veränderungwand"), QString());
}

} // namespace

void TZokCad::modePress(TShiftState Shift, int X, int Y, const TMyPoint &L, const TMyPoint &M)
{
    if (!createPress(Shift))
        toolPress(Shift, X, Y, L, M);
}

void TZokCad::pushWallSetStep(TWallSet &ASet)
{
    FUndoRedoStack->Push(wallStepCaption(*this), uaMODIFYWALLSET, 0, 0, 0, 0, QString(), QString(),
        &ASet, ASet.FGUID, nullptr, 0, TScaleInfoEntry());
}

void TZokCad::toolPress(TShiftState Shift, int X, int Y, const TMyPoint &L, const TMyPoint &M)
{
    const bool dbl = Shift & ssDouble;
    switch (FOperationMode) {
    case omSelectingPOLY:
        SelectPoints.append(sPointOf(FSnapPt));
        if (dbl)
            FinishSELECTINGPOLY(sPointOf(unset), Shift & ssShift);
        break;
    case omZoomInRect:
        SetOperationMode(omZoomInRectHandle);
        break;
    case omPreScale:
        SetOperationMode(omScale);
        break;
    case omPreRotate:
        SetOperationMode(omRotate);
        break;
    case omCreateMarkerLine:
        CreateMarkerLines(FSnapPt);
        ClearOperationShapes();
        SetOperationMode(omSelecting);
        Repaint();
        break;
    case omPasteShapesFromClipboardWallObject:
    case omPlaceObjectOnWall:
    case omDoor:
    case omWindow:
        placeObjectOnWallPress();
        break;
    case omSplitWall:
        splitWallPress();
        break;
    case omInsertPoint:
        insertPointPress(L);
        break;
    case omExtrudeEdge:
    case omRoundEdge:
        wallCornerPress();
        break;
    case omPanningExtern:
        if (FPanningMode != pmIntern) {
            PanningStartPt = MyPoint(float(X), float(Y));
            PanningStartTL = MyPoint(float(FTopLeft.x()), float(FTopLeft.y()));
        }
        FPanningMode = pmIntern;
        if (dbl)
            SetOperationMode(omSelecting);
        break;
    case omFindWalls:
    case omFindShapes:
    case omFindShapes2:
        RecognitionPress(M);
        break;
    case omBuildContainer: {
        TBaseShape *shape = nullptr;
        TBaseShape *child = nullptr;
        int pointIndex = -1;
        bool outlineHit = false;
        bool pointHit = false;
        GetShapeAt(M, FCanvas, shape, child, pointIndex, outlineHit, pointHit);
        if (!shape) {
            const QString text = GetLangText(QStringLiteral("nocontainerfound"), QString());
            if (ToolMessage)
                ToolMessage(text);
            else
                qCWarning(lcPlanToolPress, "%s", qUtf8Printable(text));
            SetOperationMode(omSelecting);
        } else {
            CreateContainerItem(shape);
            Repaint();
        }
        break;
    }
    case omPipette:
        SetOperationMode(omSelecting);
        if (OnPipetteColorSelected)
            OnPipetteColorSelected(this, FLastPipetteColor);
        break;
    case omSetRatioByDistance:
        if (FHilfPt1.X == -1 && FHilfPt1.Y == -1) {
            FHilfPt1 = MyPoint(moveInitPt.X, moveInitPt.Y);
        } else {
            SetOperationMode(omSelecting);
            const double d = metres(FHilfPt1, FHilfPt2);
            if (OnSetRatioByDistance)
                OnSetRatioByDistance(this, GetPixelFromMeter(d), d, Ratio(), Zoom());
            FHilfPt1 = unset;
        }
        break;
    case omImportDXFInRect:
        ImportRangeINProcess = true;
        break;
    case omMultiCopyLinear:
    case omMultiCopyMatrix:
    case omMultiCopyRadial:
        if (MultiCopyInfo.Activ == 2) {
            MultiCopyInfo.Activ = 0;
            InsertOperationShapes(nullptr);
            ClearOperationShapes();
            SetOperationMode(omSelecting);
            ShowHintMessage(QString());
        }
        if (MultiCopyInfo.Activ == 1)
            MultiCopyInfo.Activ = 2;
        break;
    case omCloneObject:
    case omCloneObjectOrtho:
        InsertOperationShapes(nullptr);
        ClearOperationShapes();
        UpdateTextAfterRatioChanged();
        SetOperationMode(omSelecting);
        Repaint();
        break;
    case omSwitchDynamicGroupMode:
        SwitchDynamicGroupMode();
        Repaint();
        break;
    case omMeasureLine:
        SelectPoints.append(sPointOf(FSnapPt));
        if (dbl)
            SetOperationMode(omSelecting);
        break;
    case omMeasureAngle:
        if (SelectPoints.size() < 2)
            SelectPoints.append(sPointOf(FSnapPt));
        else
            SetOperationMode(omSelecting);
        if (dbl)
            SetOperationMode(omSelecting);
        break;
    default:
        break;
    }
}

void TZokCad::placeObjectOnWallPress()
{
    TWallHit hit;
    GetWallAt(wrldPt, FCanvas, hit.Set, hit.Wall, hit.InsertPt, hit.Foot);
    TWall *wall = hit.Wall;
    // Without a wall the press does nothing: the release ends the door and window tools,
    // a pasted wall object waits for a wall.
    if (!wall)
        return;
    TBaseShape *object = FNextWallObject;
    if (object && wall->Points.size() >= 2) {
        const TMyPoint &start = wall->Points[0];
        const TMyPoint &end = wall->Points[1];
        // The object must fit between the press point and the wall's end.
        if (IsFartherThan(start, end, hit.Foot, object->FLaenge)) {
            object->FDistToPivot = metres(start, hit.Foot);
            object->SetSelected(false);
            object->FGUID = GetNewGUID();
            wall->AddShapeOnWall(object);
            if (FOperationMode == omPasteShapesFromClipboardWallObject) {
                wall->Deselect();
                ClearOperationShapes();
            }
        }
    }
    FCreatingShape.reset();
    SetOperationMode(omSelecting);
}

void TZokCad::splitWallPress()
{
    TWallHit hit;
    GetWallAt(FSnapPt, FCanvas, hit.Set, hit.Wall, hit.InsertPt, hit.Foot);
    if (hit.Set && hit.Wall && hit.Wall->Points.size() >= 2) {
        pushWallSetStep(*hit.Set);
        hit.Set->SplitWall(hit.Wall, metres(hit.Wall->Points[0], hit.Foot));
        hit.Set->SetSelected(true);
    }
    SetOperationMode(omSelecting);
}

void TZokCad::insertPointPress(const TMyPoint &L)
{
    TBaseShape *shape = nullptr;
    TMyPoint foot;
    int index = -1;
    GetSegmentAt(L, FCanvas, shape, foot, index);
    if (!shape || index == -1)
        return;
    PushPropertyChange(GetLangText(QStringLiteral("punkteinfuegen2"), QString()), shape);
    InsertPointAt(shape, sPointOf(foot), index);
    // The new point is selected and follows the mouse until the release.
    SetOperationMode(omMoveVertex);
}

void TZokCad::wallCornerPress()
{
    if (ExtrudeEdgeMode == 1) {
        // The set may have gone meanwhile (the host's undo): then nothing is applied.
        auto *target = dynamic_cast<TWallSet *>(GetShapeByGUID(ExtrWallSetGUID));
        if (FCreatingShape && target) {
            pushWallSetStep(*target);
            target->Assign(FCreatingShape.get());
        }
        SetOperationMode(omSelecting);
    }
    if (ExtrudeEdgeMode == 0) {
        if (ExtrWallSetGUID.isEmpty())
            SetOperationMode(omSelecting);
        else
            ExtrudeEdgeMode = 1; // the corner the moves found is fixed
    }
}

} // namespace plan
