// Typed input on Enter: coordinates (global, local to the last press, polar), the length of
// the wall being drawn or of the selected walls, and the distance of an orthogonal wall or of
// clones. Points are taken by moving the pointer to them and sending the keyboard click, a
// press at (-1, -1) that stands for FMouseKeyPt.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/Wall.h"
#include "platform/rtl/FloatFormat.h"

#include <cmath>

namespace plan {

namespace {

bool samePlace(const TMyPoint &A, const TMyPoint &B)
{
    return A.X == B.X && A.Y == B.Y;
}

void placeAt(TMyPoint &APoint, const TMyPoint &AAt)
{
    APoint.X = AAt.X;
    APoint.Y = AAt.Y;
}

} // namespace

double TZokCad::KeyboardInputValue(const QString &AText)
{
    // The keys give "," for both decimal keys, so the text is read with "," whatever the
    // regional settings say. A clicked wall's length is shown in the regional format and may
    // be edited before Enter, so a "." in a text without "," is its decimal point too.
    platform::rtl::TFormatSettings typed;
    typed.DecimalSeparator = QLatin1Char(',');
    typed.ThousandSeparator = QChar();
    QString text = AText.trimmed();
    if (!text.contains(QLatin1Char(',')))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    double value = 0;
    if (text.isEmpty() || !platform::rtl::TryStrToFloat(text, value, typed)
        || !std::isfinite(value))
        return KeyboardValueMissing;
    return value;
}

void TZokCad::MoveCursorToX(int AKind, double AValue)
{
    if (AKind <= 0 || !(AValue >= 0 && AValue <= GetPageDimensionInMeter().X))
        return;
    FMouseKeyPt.X = float(AValue);
    if (OnMoveCursorTo)
        OnMoveCursorTo(true, AKind, AValue);
}

void TZokCad::MoveCursorToY(int AKind, double AValue)
{
    if (AKind <= 0 || !(AValue >= 0 && AValue <= GetPageDimensionInMeter().Y))
        return;
    FMouseKeyPt.Y = float(AValue);
    if (OnMoveCursorTo)
        OnMoveCursorTo(false, AKind, AValue);
}

void TZokCad::keyboardClick()
{
    MouseDown(mbLeft, 0, -1, -1);
}

void TZokCad::ApplyKeyboardInput()
{
    const int kind = CurKeyboardInputMode;
    const auto emptyInput = [this] {
        CurrKeyInp.clear();
        KeyInpX.clear();
        KeyInpY.clear();
    };
    const bool drawingWalls = FOperationMode == omWall || FOperationMode == omCreateOrthoWall;

    switch (kind) {
    case 1:
    case 2:
    case 3: {
        if (KeyInpX.isEmpty())
            KeyInpX = CurrKeyInp;
        else if (KeyInpY.isEmpty())
            KeyInpY = CurrKeyInp;
        CurrKeyInp.clear();
        const double x = KeyboardInputValue(KeyInpX);
        const double y = KeyboardInputValue(KeyInpY);
        const bool xGiven = x != KeyboardValueMissing;
        const bool yGiven = y != KeyboardValueMissing;
        const double cx = kind == 1 ? 0 : LastClickedPoint.X;
        const double cy = kind == 1 ? 0 : LastClickedPoint.Y;
        if (!KeyInpX.isEmpty() && KeyInpY.isEmpty()) {
            if (xGiven) {
                MoveCursorToX(kind, cx + x);
                // A distance goes to the right of the last press first.
                if (kind == 3)
                    MoveCursorToY(kind, cy);
            }
        } else if (!KeyInpX.isEmpty()) {
            if (yGiven) {
                if (kind == 3) {
                    // Turned about the last press; a missing distance lands off the page.
                    double px = 0;
                    double py = 0;
                    RotatePoint(cx + x, cy, cx, cy, y, px, py);
                    MoveCursorToX(kind, px);
                    MoveCursorToY(kind, py);
                } else {
                    MoveCursorToY(kind, cy + y);
                }
                KeyInpX.clear();
                KeyInpY.clear();
                keyboardClick();
            } else {
                // A second value that is no number is typed again.
                KeyInpY.clear();
            }
        }
        break;
    }
    case 5: {
        KeyInpX = CurrKeyInp;
        CurrKeyInp.clear();
        KeyInpY.clear();
        const double L = KeyboardInputValue(KeyInpX);
        if (drawingWalls) {
            auto *set = dynamic_cast<TWallSet *>(FCreatingShape.get());
            if (L != KeyboardValueMissing && set && !set->Walls.isEmpty()
                && set->Walls.last()->Points.size() == 2) {
                const qsizetype n = set->Walls.size();
                const TArrMyPoint &last = set->Walls.last()->Points;
                const TMyPoint Q = PointAlongLine(last.at(0), last.at(1), float(L));
                MoveCursorToX(5, Q.X);
                MoveCursorToY(5, Q.Y);
                keyboardClick();
                // The click may have finished the set; only the one still drawn is corrected.
                set = dynamic_cast<TWallSet *>(FCreatingShape.get());
                if (set && set->Walls.size() > n) {
                    TArrMyPoint &before = set->Walls[set->Walls.size() - 2]->Points;
                    TArrMyPoint &now = set->Walls.last()->Points;
                    if (!before.isEmpty())
                        placeAt(before.last(), Q);
                    if (!now.isEmpty())
                        placeAt(now.first(), Q);
                }
            }
            emptyInput();
            Repaint();
        } else if (L != KeyboardValueMissing) {
            applyLengthToSelectedWalls(L);
        }
        break;
    }
    case 6: {
        KeyInpX = CurrKeyInp;
        CurrKeyInp.clear();
        KeyInpY.clear();
        const double typed = KeyboardInputValue(KeyInpX);
        if (!KeyInpX.isEmpty())
            FKeybInputDist = typed == KeyboardValueMissing ? 0 : typed;
        // A missing value places nothing.
        if (typed != KeyboardValueMissing) {
            if (drawingWalls) {
                const double d = FKeybInputDist + GetDefaultWallThickness() / 2;
                if (d > 0 && FCreatingShape && OrthoWallRef2.X != -1 && OrthoWallRef2.Y != -1) {
                    const TMyPoint Q = PointAlongLine(OrthoWallRef2, OrthoWallRef3, float(d));
                    MoveCursorToX(6, Q.X);
                    MoveCursorToY(6, Q.Y);
                    keyboardClick();
                }
            } else if (FOperationMode == omCloneObject || FOperationMode == omCloneObjectOrtho) {
                // The copies are made as the mouse preview makes them, when no move did yet.
                if (OperationShapes.isEmpty())
                    CreateOperationShapes(omCloneObject);
                TMySPoint towards;
                towards.X = FSnapPt.X;
                towards.Y = FSnapPt.Y;
                platform::canvas::TCanvas offscreen;
                PreviewOffsetClones(offscreen, towards, FKeybInputDist);
                InsertOperationShapes(nullptr);
                ClearOperationShapes();
                UpdateTextAfterRatioChanged();
                SetOperationMode(omSelecting);
                FKeybInputDist = 0;
            }
        }
        CurKeyboardInputMode = 0;
        emptyInput();
        Repaint();
        break;
    }
    default:
        // Scalar input keeps its text; what it stands for is still open.
        break;
    }

    if (CurKeyboardInputMode != 0 && FPainted && FCopyCanvas && !FCanvasCopyImage.isNull()) {
        CopyCanvasToWorkspaceBack();
        DrawKeyboardInput(*FWorkSpaceCanvas, CurKeyboardInputMode);
        CopyWorkspaceToScreen();
    }
}

void TZokCad::applyLengthToSelectedWalls(double ALength)
{
    const QString caption = GetLangText(QString::fromUtf8("veränderungwand"), QString());
    bool any = false;
    for (TBaseShape *shape : std::as_const(Shapes)) {
        auto *set = dynamic_cast<TWallSet *>(shape);
        if (!set)
            continue;
        const QList<TWall *> &walls = set->Walls;
        const qsizetype n = walls.size();
        for (qsizetype i = 0; i < n; ++i) {
            TWall *wall = walls.at(i);
            if (!wall->Selected())
                continue;
            any = true;
            FUndoRedoStack->Push(caption, uaMODIFYWALLSET, 0, 0, 0, 0, QString(), QString(), set,
                set->FGUID, nullptr, 0, TScaleInfoEntry());
            TArrMyPoint &p = wall->Points;
            if (p.size() < 2 || ALength == 0)
                continue;
            if (ALength > 0) {
                // The start stays; the wall that continues from the old end follows.
                const TMyPoint oldEnd = p.last();
                const TMyPoint Q = PointAlongLine(p.first(), oldEnd, float(ALength));
                placeAt(p.last(), Q);
                TWall *next = nullptr;
                if (i + 1 < n)
                    next = walls.at(i + 1);
                else if (n > 1)
                    next = walls.at(0);
                if (next && !next->Points.isEmpty() && samePlace(next->Points.first(), oldEnd))
                    placeAt(next->Points.first(), Q);
            } else {
                // The end stays; the wall that leads into the old start follows.
                const TMyPoint oldStart = p.first();
                const TMyPoint Q = PointAlongLine(p.last(), oldStart, float(-ALength));
                placeAt(p.first(), Q);
                TWall *previous = nullptr;
                if (i > 0)
                    previous = walls.at(i - 1);
                else if (n > 1)
                    previous = walls.at(n - 1);
                if (previous && !previous->Points.isEmpty()
                    && samePlace(previous->Points.last(), oldStart))
                    placeAt(previous->Points.last(), Q);
            }
        }
    }
    // Without a selected wall the input stays active for another try.
    if (!any)
        return;
    SetDocumentModified(true);
    CurKeyboardInputMode = 0;
    CurrKeyInp.clear();
    KeyInpX.clear();
    KeyInpY.clear();
    Repaint();
}

} // namespace plan
