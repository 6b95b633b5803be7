// The preview of the multi-copy tools: copies of every selected shape along the drag line
// (linear), in a square of rows and columns (matrix) or on a circle about the end point
// (radial), kept in OperationShapes and moved, never recorded as undo steps.
#include "plan/core/GeometricOps.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/UndoBlockScope.h"

#include <QHash>

namespace plan {

namespace {

TMyPoint offsetPoint(const TMyPoint &P, double dx, double dy)
{
    TMyPoint r = P;
    r.X = float(double(P.X) + dx);
    r.Y = float(double(P.Y) + dy);
    return r;
}

} // namespace

// Can be called again on every change of the drag line: existing copies are found by GUID and
// FTemp and moved, missing ones are created. It never removes surplus copies, so a caller that
// lowers the count must clear OperationShapes first.
void TZokCad::UpdateMultiCopyPreview()
{
    // Every caller is covered: the copies' moves never reach the history.
    const TUndoBlockScope block(*this);
    const TMultiCopyInfo &info = MultiCopyInfo;
    const double dx = double(info.EndPt.X) - info.StartPt.X;
    const double dy = double(info.EndPt.Y) - info.StartPt.Y;
    const float a = PointDistance(info.StartPt, info.EndPt);
    const int n = info.Count;
    if (n < 1)
        return;

    // The copies by the GUID of their shape, each at its index. The copies of one shape
    // stand together, so the GUID is hashed once per run of them.
    QHash<QString, QList<TBaseShape *>> copies;
    const QString *runKey = nullptr;
    QList<TBaseShape *> *run = nullptr;
    for (TBaseShape *op : std::as_const(OperationShapes)) {
        // FTemp is the copy's index in its shape's target list, so a negative value cannot belong
        // to a copy.
        if (op->FTemp < 0)
            continue;
        if (!runKey || *runKey != op->FGUID) {
            runKey = &op->FGUID;
            run = &copies[op->FGUID];
        }
        // Gaps are filled with null and count as missing copies later. If two copies share an
        // index, the first one keeps it.
        if (run->size() <= op->FTemp)
            run->resize(op->FTemp + 1, nullptr);
        if (!(*run)[op->FTemp])
            (*run)[op->FTemp] = op;
    }

    QList<TMyPoint> targets;
    const TArrMyShapes selected = [this] {
        TArrMyShapes result;
        for (TBaseShape *shape : std::as_const(Shapes))
            if (shape->Selected())
                result.append(shape);
        return result;
    }();
    for (TBaseShape *source : selected) {
        const TMyPoint T = source->GetTopLeft();
        targets.clear();
        switch (info.Mode) {
        case 1:
            // Starts at one full step, as k = 0 without the + 1 would cover the original. With dx
            // = 10 and n = 3 the copies stand at 10, 20 and 30.
            for (int k = 0; k < n; ++k)
                targets.append(offsetPoint(T, (k + 1) * dx, (k + 1) * dy));
            break;
        case 2:
            targets.reserve(qsizetype(n) * n);
            for (int k = 0; k < n; ++k) {
                // Each R lies on the drag line, and n targets run from it at right angles, spaced
                // by the length of that line. The first, j = 0, is R itself, so a count of 3 gives
                // 9 copies per shape.
                const TMyPoint R = offsetPoint(T, (k + 1) * dx, (k + 1) * dy);
                double cx = 0, cy = 0;
                RotatePoint(double(R.X) + dx, double(R.Y) + dy, R.X, R.Y, -90, cx, cy);
                const TMyPoint column = MyPoint(float(cx), float(cy));
                for (int j = 0; j < n; ++j)
                    targets.append(PointAlongLine(R, column, float(j) * a));
            }
            break;
        case 3: {
            // Dividing by n + 1 leaves the original its own place on the circle: 3 copies stand at
            // 90, 180 and 270 degrees. The start point is what turns about the end point; ox and
            // oy then restore the shape's offset from it, so shapes are shifted but not turned.
            const double step = 360.0 / (n + 1);
            const double ox = double(T.X) - info.StartPt.X;
            const double oy = double(T.Y) - info.StartPt.Y;
            for (int k = 1; k <= n; ++k) {
                double rx = 0, ry = 0;
                RotatePoint(info.StartPt.X, info.StartPt.Y, info.EndPt.X, info.EndPt.Y, k * step,
                    rx, ry);
                targets.append(MyPoint(float(rx + ox), float(ry + oy)));
            }
            break;
        }
        default:
            break;
        }

        QList<TBaseShape *> &own = copies[source->FGUID];
        for (int k = 0; k < targets.size(); ++k) {
            TBaseShape *copy = k < own.size() ? own[k] : nullptr;
            if (!copy) {
                showHint(QStringLiteral(
                    "Drücken Sie [+] oder [-], um die Anzahl der Objekte zu bestimmen."));
                std::unique_ptr<TBaseShape> created(NewShape(ShapeTypeOf(source)));
                if (!created)
                    break;
                created->Assign(source);
                // Set after Assign, so these values hold whatever it takes over. The next call
                // finds the copy again by them.
                created->FTemp = k;
                created->FGUID = source->FGUID;
                created->SetSelected(false);
                copy = created.get();
                // Ownership passes to OperationShapes; the plain pointer is taken beforehand
                // because created is empty after release.
                OperationShapes.append(created.release());
                if (own.size() <= k)
                    own.resize(k + 1, nullptr);
                own[k] = copy;
            }
            const TMyPoint now = copy->GetTopLeft();
            // Moves by the difference from the present place, so repeated calls do not add up:
            // target 30 and present 20 give 10.
            MoveShape(copy, double(targets[k].X) - now.X, double(targets[k].Y) - now.Y);
        }
    }
}

bool TZokCad::MultiCopyCountKey(std::uint16_t AKey)
{
    const TOperationMode mode = FOperationMode;
    if (mode != omMultiCopyLinear && mode != omMultiCopyMatrix && mode != omMultiCopyRadial)
        return false;
    switch (AKey) {
    case 107:
    case 187:
        ++MultiCopyInfo.Count;
        break;
    case 109:
    case 189:
        // The count never falls below 1, so the preview does not run into its early return.
        MultiCopyInfo.Count = std::max(MultiCopyInfo.Count - 1, 1);
        break;
    default:
        return false;
    }
    // Needed because the update only adds or moves copies: going from 3 to 2 in the matrix would
    // leave five of the nine behind.
    ClearOperationShapes();
    UpdateMultiCopyPreview();
    Repaint();
    return true;
}

} // namespace plan
