// Turning shapes: the absolute angle of one shape, and the whole selection with its texts,
// direction signs and emergency-exit signs (arrows turned, halves swapped), as one undo step.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/TextObject.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

TMyPoint turned(const TMyPoint &P, const TMyPoint &C, double A)
{
    double x = 0, y = 0;
    RotatePoint(P.X, P.Y, C.X, C.Y, A, x, y);
    return MyPoint(float(x), float(y));
}

TMyPoint middle(const TBaseShape *S)
{
    const TMyPoint tl = S->GetTopLeft(), rb = S->GetRightBottom();
    return MyPoint((tl.X + rb.X) / 2, (tl.Y + rb.Y) / 2);
}

#define EXPECT_NEAR_POINT(a, b, tol)                                                             \
    do {                                                                                         \
        EXPECT_NEAR((a).X, (b).X, tol);                                                          \
        EXPECT_NEAR((a).Y, (b).Y, tol);                                                          \
    } while (0)

// Every point of the plan, down into groups and fill paths, in a fixed order.
void collectPoints(const TBaseShape *S, QList<TMyPoint> &AOut)
{
    AOut << S->Points;
    if (const auto *g = dynamic_cast<const TGroupedObject *>(S))
        for (const TBaseShape *c : g->Childs())
            collectPoints(c, AOut);
    if (const auto *h = dynamic_cast<const THatch *>(S))
        for (const TArrMyShapes &path : h->Paths())
            for (const TBaseShape *o : path)
                collectPoints(o, AOut);
}

QList<TMyPoint> allPoints(const TZokCad &ACad)
{
    QList<TMyPoint> points;
    for (const TBaseShape *s : ACad.Shapes)
        collectPoints(s, points);
    return points;
}

void expectSamePoints(const QList<TMyPoint> &A, const QList<TMyPoint> &B, double ATol)
{
    ASSERT_EQ(A.size(), B.size());
    for (qsizetype i = 0; i < A.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR_POINT(A[i], B[i], ATol);
    }
}

struct Rotation : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 100;
    }
    TBaseShape *make(TShapeObject AType, const QList<TMyPoint> &APoints)
    {
        TBaseShape *s = cad.NewShape(AType);
        for (const TMyPoint &p : APoints)
            s->AddPoint(p);
        return s;
    }
    static QList<TMyPoint> rect(float x1, float y1, float x2, float y2)
    {
        return { MyPoint(x1, y1), MyPoint(x2, y1), MyPoint(x2, y2), MyPoint(x1, y2), MyPoint(x1, y1) };
    }
    // An outline of n points around (cx, cy) whose point ATip points in direction ADir.
    static QList<TMyPoint> arrow(int n, int ATip, float cx, float cy, double ADir)
    {
        QList<TMyPoint> p;
        for (int i = 0; i < n; ++i) {
            const double a = (ADir + (i - ATip) * 360.0 / n) * M_PI / 180;
            const double r = i == ATip ? 0.4 : 0.25;
            p << MyPoint(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)));
        }
        return p;
    }
    // A fill object whose first path holds the outlines.
    THatch *hatch(const QList<QList<TMyPoint>> &AOutlines)
    {
        auto *h = dynamic_cast<THatch *>(cad.NewShape(soHatch));
        h->AddPath();
        for (const QList<TMyPoint> &o : AOutlines)
            h->AddShape(make(soPolyLine, o));
        return h;
    }
    TTextObject *text(float x, float y)
    {
        auto *t = dynamic_cast<TTextObject *>(cad.NewShape(soText));
        t->FText = QStringLiteral("Flur");
        t->FSizeinMM = 6;
        t->FOriginRatio = cad.Ratio();
        t->AddPoint(MyPoint(x, y));
        t->ReBuild();
        return t;
    }
    static void asSign(TBaseShape *S, int AID, int AGrp, const QString &AName = QStringLiteral("Notausgang"))
    {
        S->FSymbolID = AID;
        S->SetGrpTempID(AGrp);
        S->FSymbolName = AName;
    }
    void selectAll()
    {
        for (TBaseShape *s : cad.Shapes)
            s->SetSelected(true);
        cad.DoPreCalc_VisibilityAndModifiableCheck();
    }
    TMyPoint selectionCentre() const
    {
        float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
        for (const TBaseShape *s : cad.Shapes) {
            if (!s->Selected())
                continue;
            l = std::min(l, s->GetTopLeft().X);
            t = std::min(t, s->GetTopLeft().Y);
            r = std::max(r, s->GetRightBottom().X);
            b = std::max(b, s->GetRightBottom().Y);
        }
        return MyPoint((l + r) / 2, (t + b) / 2);
    }
};

TEST_F(Rotation, SetAngleTurnsToTheAbsoluteAngleAndRecordsTheDifference)
{
    TBaseShape *s = cad.AddShape(soPolyLine, { MyPoint(0, 0), MyPoint(2, 0) });
    const TMyPoint pivot = MyPoint(1, 1);
    s->Rotate(pivot, 30, s, &cad.GetCanvas());
    stack.Clear();
    cad.SetDocumentModified(false);
    cad.SetAngle(s, pivot, 45);
    EXPECT_TRUE(cad.DocumentModified());
    EXPECT_FLOAT_EQ(s->FAngle, 45);
    EXPECT_NEAR_POINT(s->Points[1], turned(MyPoint(2, 0), pivot, 45), 1e-5);
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackEntry &step = stack.UndoList().back();
    EXPECT_EQ(step.ActionID, uaROTATE);
    EXPECT_EQ(step.Caption, cad.GetLangText(QStringLiteral("objektrotieren"), {}));
    EXPECT_DOUBLE_EQ(step.Param1, 15);
    EXPECT_EQ(step.Param2, 0);
    ASSERT_EQ(step.Elements.Count(), 1);
    EXPECT_EQ(step.Elements.FGUIDS[0], s->FGUID);
    EXPECT_DOUBLE_EQ(step.Elements.CenterPts[0].CenterX, pivot.X);
    EXPECT_DOUBLE_EQ(step.Elements.CenterPts[0].CenterY, pivot.Y);
    cad.UndoLastAction();
    EXPECT_NEAR(s->FAngle, 30, 1e-4);
    EXPECT_NEAR_POINT(s->Points[1], turned(MyPoint(2, 0), pivot, 30), 1e-5);
}

// The line turns about the selection's centre; the text moves with it and reads as before.
TEST_F(Rotation, ALineTurnsAndATextKeepsItsReadingDirection)
{
    TBaseShape *line = cad.AddShape(soPolyLine, { MyPoint(0, 0), MyPoint(4, 0) });
    TTextObject *t = text(1, 3);
    cad.AddShape(t);
    const QList<TMyPoint> linePoints = line->Points;
    const QList<TMyPoint> textPoints = t->Points;
    const TMyPoint textCentre = middle(t);
    selectAll();
    const TMyPoint C = selectionCentre();
    stack.Clear();

    cad.PlanRotate(90, false);
    ASSERT_EQ(stack.UndoCount(), 1) << "one step";
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR_POINT(line->Points[i], turned(linePoints[i], C, 90), 1e-4);
    EXPECT_NEAR(t->FAngle, 0, 1e-4);
    const TMyPoint moved = turned(textCentre, C, 90);
    const float dx = moved.X - textCentre.X, dy = moved.Y - textCentre.Y;
    ASSERT_EQ(t->Points.size(), textPoints.size());
    for (qsizetype i = 0; i < textPoints.size(); ++i)
        EXPECT_NEAR_POINT(t->Points[i], MyPoint(textPoints[i].X + dx, textPoints[i].Y + dy), 1e-4);
    EXPECT_TRUE(line->Selected() && t->Selected()) << "the shapes stay selected";
}

TEST_F(Rotation, AnEmptySelectionChangesAndRecordsNothing)
{
    cad.AddShape(soPolyLine, { MyPoint(0, 0), MyPoint(4, 0) });
    TBaseShape *hidden = cad.AddShape(soPolyLine, { MyPoint(0, 1), MyPoint(4, 1) });
    hidden->SetSelected(true);
    hidden->FVisible = false;
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    const QList<TMyPoint> before = allPoints(cad);
    stack.Clear();
    cad.PlanRotate(90, true);
    EXPECT_EQ(stack.UndoCount(), 0);
    expectSamePoints(allPoints(cad), before, 0);
}

// A direction sign of two top-level parts turns back about their common centre, so the parts
// stay side by side; a lone direction sign turns back about its own centre.
TEST_F(Rotation, DirectionSignPartsTurnBackAsOneUnit)
{
    TBaseShape *a = make(soPolygon, rect(0, 0, 1, 1));
    TBaseShape *b = make(soPolygon, rect(1, 0, 2, 1));
    TBaseShape *lone = make(soPolygon, rect(0, 3, 2, 4));
    for (TBaseShape *s : { a, b })
        asSign(s, 1031, 2, QStringLiteral("Richtungsangabe"));
    asSign(lone, 77, 0, QStringLiteral("richtungsangabe"));
    for (TBaseShape *s : { a, b, lone })
        cad.AddShape(s);
    cad.AddShape(soPolyLine, { MyPoint(-6, -6), MyPoint(-5, -6) });
    selectAll();
    const TMyPoint C = selectionCentre();
    const TMyPoint pair = MyPoint(1, 0.5f), loneCentre = middle(lone);
    cad.PlanRotate(90, false);
    const TMyPoint pairAfter = turned(pair, C, 90);
    EXPECT_NEAR_POINT(middle(a), MyPoint(pairAfter.X - 0.5f, pairAfter.Y), 1e-4);
    EXPECT_NEAR_POINT(middle(b), MyPoint(pairAfter.X + 0.5f, pairAfter.Y), 1e-4);
    EXPECT_NEAR(a->GetRightBottom().X - a->GetTopLeft().X, b->GetRightBottom().X - b->GetTopLeft().X, 1e-4);
    EXPECT_NEAR_POINT(middle(lone), turned(loneCentre, C, 90), 1e-4);
    EXPECT_NEAR(lone->Points[1].Y, lone->Points[0].Y, 1e-4) << "reads horizontally again";
}

// An exit sign 1031: two fill objects side by side, the left one with an arrow outline of
// 11 points (tip at index 4) behind its frame. The plan turns about the sign's centre; the
// arrow is then turned by the normalised angle and the halves swapped where the rules ask.
struct ExitSignCase
{
    double Angle;
    double ArrowDirection; // plan degrees before the turn
    double ArrowTurn; // expected turn of the arrow about its centre, 0 for none
    bool Swap;
};

TEST_F(Rotation, ExitSignArrowAndHalvesFollowTheAngle)
{
    const ExitSignCase cases[] = {
        { 180, 0, 180, true },
        { 300, 270, -60, true }, // -60: class 3 after the turn swaps
        { 300, 0, -60, false }, // class 2 does not
        { 60, 0, 60, true }, // class 4 swaps for positive quarter turns
        { -200, 0, 160, true }, // the negative band as the same turn written positively
        { 250, 0, 0, false }, // above 225: as the plain turn left it
        { 20, 0, 0, false },
    };
    for (const bool inGroup : { false, true }) {
        for (const ExitSignCase &k : cases) {
            SCOPED_TRACE(QStringLiteral("angle %1 direction %2 %3")
                             .arg(k.Angle)
                             .arg(k.ArrowDirection)
                             .arg(inGroup ? "in a group" : "top level")
                             .toStdString());
            cad.Clear();
            const QList<TMyPoint> arrowPts = arrow(11, 4, 0.5f, 0.5f, k.ArrowDirection);
            THatch *left = hatch({ rect(0, 0, 1, 1), arrowPts });
            THatch *right = hatch({ rect(1, 0, 2, 1) });
            asSign(left, 1031, 4);
            asSign(right, 1031, 4);
            if (inGroup) {
                auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
                g->AddShape(left);
                g->AddShape(right);
                cad.AddShape(g);
            } else {
                cad.AddShape(left);
                cad.AddShape(right);
            }
            selectAll();
            const TMyPoint C = selectionCentre();
            const TMyPoint tip0 = arrowPts[4];
            cad.PlanRotate(k.Angle, true);

            const TMyPoint K1 = turned(MyPoint(0.5f, 0.5f), C, k.Angle);
            TMyPoint tip = turned(tip0, C, k.Angle);
            if (k.ArrowTurn != 0)
                tip = turned(tip, K1, k.ArrowTurn);
            // The swap width is the distance of the halves' left edges after the turn.
            const TMyPoint K2 = turned(MyPoint(1.5f, 0.5f), C, k.Angle);
            const float width = std::abs(K2.X - K1.X);
            const float shift = k.Swap ? (C.X > K1.X ? width : -width) : 0.0f;
            const TBaseShape *arrowOutline = left->Paths()[0][1];
            EXPECT_NEAR_POINT(arrowOutline->Points[4], MyPoint(tip.X + shift, tip.Y), 1e-4);
            EXPECT_NEAR_POINT(middle(left->Paths()[0][0]), MyPoint(K1.X + shift, K1.Y), 1e-4);
            EXPECT_NEAR_POINT(middle(right->Paths()[0][0]), MyPoint(K2.X - shift, K2.Y), 1e-4);
        }
    }
}

// Without the request the signs stay as the plain turn leaves them.
TEST_F(Rotation, ExitSignsUnchangedWithoutTheRequest)
{
    const QList<TMyPoint> arrowPts = arrow(11, 4, 0.5f, 0.5f, 0);
    THatch *left = hatch({ rect(0, 0, 1, 1), arrowPts });
    THatch *right = hatch({ rect(1, 0, 2, 1) });
    asSign(left, 1031, 4);
    asSign(right, 1031, 4);
    cad.AddShape(left);
    cad.AddShape(right);
    selectAll();
    const TMyPoint C = selectionCentre();
    cad.PlanRotate(180, false);
    EXPECT_NEAR_POINT(left->Paths()[0][1]->Points[4], turned(arrowPts[4], C, 180), 1e-4);
}

// A 1028 sign of four parts: the arrow outline of 34 points (tip at index 12) in the first,
// the swap width from the left edges of the parts 2 and 3. Turned by 180 degrees it looks as
// before: the arrow points the same way and every part is back in its place.
TEST_F(Rotation, ExitSign1028TurnedHalfwayLooksAsBefore)
{
    for (const bool inGroup : { false, true }) {
        SCOPED_TRACE(inGroup ? "in a group" : "top level");
        cad.Clear();
        const QList<TMyPoint> arrowPts = arrow(34, 12, 0.5f, 0.5f, 0);
        THatch *h0 = hatch({ rect(0, 0, 1, 1), arrowPts });
        THatch *h1 = hatch({ rect(1, 0, 2, 1) });
        TBaseShape *p2 = make(soPolygon, rect(0, 0.25f, 1, 0.75f));
        TBaseShape *p3 = make(soPolygon, rect(1, 0.25f, 2, 0.75f));
        const TArrMyShapes parts { h0, h1, p2, p3 };
        QList<TMyPoint> centres;
        auto *g = inGroup ? dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup)) : nullptr;
        for (TBaseShape *s : parts) {
            asSign(s, 1028, 9);
            centres << middle(s);
            if (g)
                g->AddShape(s);
            else
                cad.AddShape(s);
        }
        if (g)
            cad.AddShape(g);
        selectAll();
        cad.PlanRotate(180, true);
        EXPECT_NEAR_POINT(h0->Paths()[0][1]->Points[12], arrowPts[12], 1e-4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR_POINT(middle(parts[i]), centres[i], 1e-4);
        }
    }
}

// Undo gives every point back, redo the turned plan; the whole turn is one step.
TEST_F(Rotation, UndoAndRedoOfTheWholeTurn)
{
    cad.AddShape(soPolyLine, { MyPoint(0, 0), MyPoint(4, 1) });
    cad.AddShape(text(1, 3));
    auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    g->AddShape(text(5, 5));
    g->AddShape(make(soPolygon, rect(5, 6, 6, 7)));
    cad.AddShape(g);
    THatch *left = hatch({ rect(8, 0, 9, 1), arrow(11, 4, 8.5f, 0.5f, 0) });
    THatch *right = hatch({ rect(9, 0, 10, 1) });
    asSign(left, 1031, 4);
    asSign(right, 1031, 4);
    cad.AddShape(left);
    cad.AddShape(right);
    cad.AddShape(soPolyLine, { MyPoint(20, 20), MyPoint(21, 20) }); // not selected
    selectAll();
    cad.Shapes.last()->SetSelected(false);
    stack.Clear();
    const QList<TMyPoint> before = allPoints(cad);

    cad.PlanRotate(180, true);
    ASSERT_EQ(stack.UndoCount(), 1);
    const QList<TMyPoint> after = allPoints(cad);
    cad.UndoLastAction();
    EXPECT_EQ(stack.UndoCount(), 0);
    expectSamePoints(allPoints(cad), before, 1e-5);
    cad.ReDoLastAction();
    EXPECT_EQ(stack.UndoCount(), 1);
    expectSamePoints(allPoints(cad), after, 1e-5);
}

} // namespace
