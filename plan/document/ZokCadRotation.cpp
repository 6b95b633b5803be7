// Turning shapes: a shape to an absolute angle, and the whole selection about its centre with
// texts, direction signs and emergency-exit signs kept readable.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/Arrow.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/TextObject.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace plan {

// Turns shapes while keeping the parts that must be read upright. SetAngle swaps one shape's angle
// for another and records the difference as one undo step. PlanRotate first notes the exit signs,
// turns the selected shapes about the centre of their common box, then turns texts and direction
// signs back by the opposite angle about pivots measured after the turn. On request a last stage
// reworks the exit signs: the arrow outline is turned on its own and the sign's parts may change
// sides. The order matters because later stages read the coordinates that earlier ones have left
// in the shapes.
void TZokCad::SetAngle(TBaseShape *AShape, const TMyPoint &ScalePT, double NewAngle)
{
    if (!AShape)
        return;
    SetDocumentModified(true);
    const double a = AShape->FAngle;
    AShape->Rotate(ScalePT, -a, AShape, &GetCanvas());
    AShape->Rotate(ScalePT, NewAngle, AShape, &GetCanvas());
    FUndoRedoStack->Push(GetLangText(QStringLiteral("objektrotieren"), QString()), uaROTATE,
        NewAngle - a, 0, 0, 0, QString(), QString(), nullptr, AShape->FGUID, nullptr, 0,
        ScaleInfoEntry(AShape->FScaleTemp.X, AShape->FScaleTemp.Y, 0, 0));
}

namespace {

constexpr int exitSignLeft = 1031; // arrow outline of 11 points
constexpr int exitSignRight = 1028; // arrow outline of 34 points

bool isExitSign(int ASymbolID)
{
    return ASymbolID == exitSignLeft || ASymbolID == exitSignRight;
}

// A shape that keeps its reading direction when the plan turns (arrows and escape shapes
// turn with the plan whatever their name).
bool isDirectionSign(const TBaseShape *AShape)
{
    if (dynamic_cast<const TArrow *>(AShape) || dynamic_cast<const TEscapeArea *>(AShape)
        || dynamic_cast<const TEscapeRoute *>(AShape))
        return false;
    // The whole name must match, in upper or lower case; a longer name that merely contains the
    // word is no direction sign.
    return AShape->FSymbolName.toLower() == QLatin1String("richtungsangabe");
}

// A bounding box grown shape by shape.
struct TBox
{
    // The edges start inverted so that the first shape added replaces all four of them.
    double Left = std::numeric_limits<double>::max();
    double Top = std::numeric_limits<double>::max();
    double Right = std::numeric_limits<double>::lowest();
    double Bottom = std::numeric_limits<double>::lowest();

    void add(const TBaseShape *AShape)
    {
        const TMyPoint tl = AShape->GetTopLeft();
        const TMyPoint rb = AShape->GetRightBottom();
        Left = std::min(Left, double(tl.X));
        Top = std::min(Top, double(tl.Y));
        Right = std::max(Right, double(rb.X));
        Bottom = std::max(Bottom, double(rb.Y));
    }
    // Left stays above Right only while nothing has been added. A box of no width, such as that of
    // a vertical line, has Left equal to Right and is not empty.
    bool empty() const { return Left > Right; }
    TMyPoint centre() const { return MyPoint(float((Left + Right) / 2), float((Top + Bottom) / 2)); }
};

TMyPoint centreOf(const TBaseShape *AShape)
{
    TBox box;
    box.add(AShape);
    return box.centre();
}

// One emergency-exit sign: its parts in the order found and what the adjustment learns.
struct TSymbolAutoReplaceElement
{
    // Only compared as part of the sign's identity, never followed; null for shapes that lie
    // directly in the plan.
    const TBaseShape *Parent = nullptr;
    // The order matters: findArrow reads the parts at index 2 and 3 of the right-hand sign.
    TArrMyShapes Shapes;
    int SymbolID = 0;
    int GrpTempID = 0;
    TMyPoint pCenter = MyPoint(-1, -1);
    TMyPoint pArrowTo = MyPoint(-1, -1);
    TMyPoint pArrowCtr = MyPoint(-1, -1);
    // A value of directionClass, or 0 as long as no arrow outline has been found; 0 also rules out
    // the exchange of the halves.
    std::uint8_t aDirection = 0;
    // The distance by which the halves move when they change places; 0 means it could not be
    // measured, and then they stay.
    double SegMWidth = 0;
    std::uint8_t op_Flip = 0;
    std::uint8_t op_Rotate = 0;
    double op_RotValue = 0;
};

// Parts belong to the same sign when symbol, temporary group number and parent all agree. The
// parent keeps signs apart that carry equal numbers in two different groups.
void collectSign(std::vector<TSymbolAutoReplaceElement> &AElements, TBaseShape *AShape,
    const TBaseShape *AParent)
{
    if (!isExitSign(AShape->FSymbolID))
        return;
    for (TSymbolAutoReplaceElement &e : AElements) {
        if (e.SymbolID == AShape->FSymbolID && e.GrpTempID == AShape->GrpTempID()
            && e.Parent == AParent) {
            e.Shapes << AShape;
            return;
        }
    }
    TSymbolAutoReplaceElement e;
    e.Parent = AParent;
    e.Shapes << AShape;
    e.SymbolID = AShape->FSymbolID;
    e.GrpTempID = AShape->GrpTempID();
    AElements.push_back(std::move(e));
}

// The class of the arrow's direction: 4 down, 3 left, 2 up, else 1 (right).
std::uint8_t directionClass(const TMyPoint &AFrom, const TMyPoint &ATo)
{
    // An angle of 90 gives 4 and one of 180 gives 3. Angles below 45 and from 315 up, such as 10
    // or 350, pass all three tests and end as 1.
    const double a = std::trunc(LineAngle(AFrom.X, AFrom.Y, ATo.X, ATo.Y));
    if (a >= 45 && a < 135)
        return 4;
    if (a >= 135 && a < 225)
        return 3;
    if (a >= 225 && a < 315)
        return 2;
    return 1;
}

std::uint8_t flipFor(std::uint8_t ADirection, bool AOddFlips)
{
    // Direction 3 with AOddFlips true gives 1 and direction 2 gives 0; with AOddFlips false the
    // answers swap. Direction 0 counts as not odd.
    const bool odd = ADirection == 1 || ADirection == 3;
    return (odd == AOddFlips) ? 1 : 0;
}

// The points of every path outline moved horizontally.
void shiftHatch(THatch &AHatch, double ADX)
{
    for (const TArrMyShapes &path : AHatch.Paths())
        for (TBaseShape *outline : path)
            for (TMyPoint &p : outline->Points)
                p.X = float(double(p.X) + ADX);
}

// Must run after the plan turn and the turning back, since it measures the direction from the
// points as they lie now. If several outlines match, the last one decides.
void findArrow(TSymbolAutoReplaceElement &E)
{
    // The arrow is recognised by its point count alone. The tip's index is below that count, so
    // Points[tip] exists once the size test has passed.
    const int wanted = E.SymbolID == exitSignLeft ? 11 : 34;
    const int tip = E.SymbolID == exitSignLeft ? 4 : 12;
    for (const TBaseShape *part : std::as_const(E.Shapes)) {
        const auto *hatch = dynamic_cast<const THatch *>(part);
        if (!hatch)
            continue;
        for (const TArrMyShapes &path : hatch->Paths()) {
            for (const TBaseShape *outline : path) {
                if (outline->Points.size() != wanted)
                    continue;
                E.pArrowTo = outline->Points[tip];
                const TArrMyShapes &first = hatch->Paths().first();
                // The middle of the hatch's first outline serves as the arrow's tail for the
                // direction and later as the pivot of its turn.
                if (!first.isEmpty())
                    E.pArrowCtr = first.first()->GetCenterPoint();
                E.aDirection = directionClass(E.pArrowCtr, E.pArrowTo);
                if (E.SymbolID == exitSignLeft) {
                    // The left edges of the first outlines of the first two hatches whose
                    // first outline is a polyline.
                    QList<double> lefts;
                    for (const TBaseShape *other : std::as_const(E.Shapes)) {
                        const auto *h = dynamic_cast<const THatch *>(other);
                        if (!h || h->Paths().isEmpty() || h->Paths().first().isEmpty())
                            continue;
                        const TBaseShape *o = h->Paths().first().first();
                        if (!dynamic_cast<const TPolyLinie *>(o))
                            continue;
                        lefts << double(o->GetTopLeft().X);
                        if (lefts.size() == 2)
                            break;
                    }
                    E.SegMWidth = lefts.size() == 2 ? std::abs(lefts[1] - lefts[0]) : 0;
                } else {
                    E.SegMWidth = E.Shapes.size() >= 4 ? std::abs(double(E.Shapes[3]->GetTopLeft().X)
                                                              - double(E.Shapes[2]->GetTopLeft().X))
                                                       : 0;
                }
            }
        }
    }
}

// Expects the normalised angle from PlanRotate. Without an arrow outline no point matches the
// count and aDirection stays 0, so the sign is left unchanged.
void adjustExitSign(TSymbolAutoReplaceElement &E, double A)
{
    TBox box;
    for (const TBaseShape *part : std::as_const(E.Shapes))
        box.add(part);
    // Taken before any part moves, so the later left or right test compares every part with the
    // same centre.
    E.pCenter = box.centre();
    findArrow(E);
    E.op_RotValue = A;
    E.op_Rotate = 0;
    // At -90 the arrow turns and the halves swap if it points left or right; at 90 they swap if it
    // points up or down; at 180 they swap for either. An angle of 30 falls in no band and changes
    // nothing.
    if (A >= -135 && A <= -45) {
        E.op_Rotate = 1;
        E.op_Flip = flipFor(E.aDirection, true);
    } else if (A > 45 && A < 135) {
        E.op_Rotate = 1;
        E.op_Flip = flipFor(E.aDirection, false);
    } else if (A >= 135 && A <= 225) {
        E.op_Rotate = 1;
        E.op_Flip = 1;
    }
    if (E.op_Rotate == 1) {
        const int wanted = E.SymbolID == exitSignLeft ? 11 : 34;
        for (TBaseShape *part : std::as_const(E.Shapes)) {
            auto *hatch = dynamic_cast<THatch *>(part);
            if (!hatch)
                continue;
            for (const TArrMyShapes &path : hatch->Paths()) {
                for (TBaseShape *outline : path) {
                    if (outline->Points.size() != wanted)
                        continue;
                    for (TMyPoint &p : outline->Points) {
                        double x = 0, y = 0;
                        RotatePoint(p.X, p.Y, E.pArrowCtr.X, E.pArrowCtr.Y, A, x, y);
                        p.X = float(x);
                        p.Y = float(y);
                    }
                    // Only the first matching outline of a path is turned; the next path is still
                    // searched.
                    break;
                }
            }
        }
    }
    if (E.op_Flip == 1 && E.aDirection != 0 && E.SegMWidth > 0) {
        // The halves change places: parts left of the sign's centre move right.
        for (TBaseShape *part : std::as_const(E.Shapes)) {
            auto *hatch = dynamic_cast<THatch *>(part);
            auto *polygon = dynamic_cast<TPolygon *>(part);
            if (!hatch && !polygon)
                continue;
            // With the sign's centre at 10 and a width of 4, a part centred at 8 moves to 12 and
            // one at 12 moves to 8. A part exactly on the centre moves left.
            const double dx = double(E.pCenter.X) > double(centreOf(part).X) ? E.SegMWidth
                                                                              : -E.SegMWidth;
            if (hatch) {
                shiftHatch(*hatch, dx);
            } else {
                for (TMyPoint &p : polygon->Points)
                    p.X = float(double(p.X) + dx);
            }
        }
    }
}

} // namespace

void TZokCad::PlanRotate(double Angle, bool AReplaceNotausgang)
{
    platform::canvas::TCanvas *canvas = &GetCanvas();
    TBox selection;
    for (const TBaseShape *s : std::as_const(Shapes))
        if (s->Selected() && s->FPreCalcActive)
            selection.add(s);
    if (!selection.empty()) {
        const TMyPoint C = selection.centre();
        const TUndoGroupScope undoGroup(*FUndoRedoStack);

        // The exit signs among the selection, before anything moves.
        std::vector<TSymbolAutoReplaceElement> signs;
        // Collected up front as plain pointers, so the shapes must outlive this call; their
        // geometry is read only in adjustExitSign.
        for (TBaseShape *s : std::as_const(Shapes)) {
            if (!s->Selected())
                continue;
            if (const auto *group = dynamic_cast<const TGroupedObject *>(s)) {
                for (TBaseShape *child : group->Childs())
                    if (child->GrpTempID() > 0 && child->FSymbolID > 0)
                        collectSign(signs, child, group);
            } else {
                collectSign(signs, s, nullptr);
            }
        }

        for (TBaseShape *s : std::as_const(Shapes)) {
            if (!s->Selected() || !s->FPreCalcActive)
                continue;
            // The state has to be noted before Rotate changes it; shapes that turn back below are
            // noted again before their second turn.
            s->PrepareChangesForUndo();
            s->Rotate(C, Angle, s, canvas);
        }

        // The centres about which the parts of one sign turn back together.
        QHash<QString, TMyPoint> centres;
        {
            // Measured after the turn, so each centre is where the sign has landed. Turning by
            // Angle and then back by -Angle about one shared pivot amounts to a pure shift, the
            // same for all parts, so the sign keeps its layout. Separate pivots would pull the
            // parts apart.
            QHash<QPair<int, int>, TBox> boxes;
            for (const TBaseShape *s : std::as_const(Shapes))
                if (s->FSymbolID > 0)
                    boxes[qMakePair(s->FSymbolID, s->GrpTempID())].add(s);
            for (const TBaseShape *s : std::as_const(Shapes))
                if (!dynamic_cast<const TGroupedObject *>(s) && s->GrpTempID() > 0
                    && isExitSign(s->FSymbolID))
                    centres.insert(s->FGUID, boxes.value(qMakePair(s->FSymbolID, s->GrpTempID())).centre());
        }
        for (const TBaseShape *s : std::as_const(Shapes)) {
            const auto *group = dynamic_cast<const TGroupedObject *>(s);
            // A group that is itself a symbol is not opened; it turns back below as a whole if it
            // is a direction sign.
            if (!group || !s->Selected() || !s->FPreCalcActive || s->FSymbolID != 0)
                continue;
            // Inside a group the temporary GUID joins the number in the key, and every child adds
            // to its box, whatever its kind.
            QHash<QPair<QString, int>, TBox> boxes;
            for (const TBaseShape *child : group->Childs())
                boxes[qMakePair(child->GrpTempGUID(), child->GrpTempID())].add(child);
            for (const TBaseShape *child : group->Childs())
                if (!child->GrpTempGUID().isEmpty() && child->GrpTempID() > 0
                    && child->FSymbolID > 0)
                    centres.insert(child->FGUID,
                        boxes.value(qMakePair(child->GrpTempGUID(), child->GrpTempID())).centre());
        }

        // Texts and direction signs turn back to their reading direction.
        for (TBaseShape *s : std::as_const(Shapes)) {
            if (!s->Selected() || !s->FPreCalcActive)
                continue;
            if (s->FSymbolID > 0 && isDirectionSign(s)) {
                TMyPoint pivot = centreOf(s);
                // Loose parts share a pivot only if they belong to an exit sign; other direction
                // signs turn about their own box.
                if (isExitSign(s->FSymbolID) && centres.contains(s->FGUID))
                    pivot = centres.value(s->FGUID);
                s->PrepareChangesForUndo();
                s->Rotate(pivot, -Angle, s, canvas);
            } else if (dynamic_cast<TTextObject *>(s) && s->FSymbolID == 0) {
                s->PrepareChangesForUndo();
                s->Rotate(centreOf(s), -Angle, s, canvas);
            } else if (const auto *group = dynamic_cast<const TGroupedObject *>(s);
                       group && s->FSymbolID == 0) {
                // The group's record covers its children.
                for (TBaseShape *child : group->Childs()) {
                    // A text has no partners to stay aligned with, so its own centre is enough as
                    // pivot and it keeps its place.
                    if (dynamic_cast<TTextObject *>(child) && child->FSymbolID == 0) {
                        child->Rotate(centreOf(child), -Angle, child, canvas);
                    } else if (child->FSymbolID >= 1 && isDirectionSign(child)) {
                        const TMyPoint pivot = centres.contains(child->FGUID)
                            ? centres.value(child->FGUID)
                            : centreOf(child);
                        child->Rotate(pivot, -Angle, child, canvas);
                    }
                }
            }
        }

        if (AReplaceNotausgang) {
            // One normalised angle for all signs; the negative band below -135 counts as the
            // same turn written positively.
            double A = Angle;
            // 300 becomes -60 and -300 becomes 60. The next test lifts -200 to 160, so that it
            // meets the half-turn band of adjustExitSign.
            if (A >= 270)
                A -= 360;
            else if (A <= -270)
                A += 360;
            if (A < -135)
                A += 360;
            for (TSymbolAutoReplaceElement &e : signs)
                adjustExitSign(e, A);
        }
    }
    // Runs even when nothing was selected, and after the undo group's scope has ended.
    UpdateDynamicGroup();
}

} // namespace plan
