// Typed input applied on Enter without a window: the typed text read with "," in every
// regional setting, points of the global, local and polar kinds taken by the keyboard click,
// lengths given to selected walls (and their neighbours, also round a closed chain), the
// distance of an orthogonal wall and of clones, and the scalar kind that applies nothing.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Rectangle.h"
#include "platform/rtl/RegionalSettings.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

constexpr double missing = TZokCad::KeyboardValueMissing;

struct KeyboardInput : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    struct TPointerMove
    {
        bool Horizontal;
        int Kind;
        double Value;
    };
    QList<TPointerMove> pointerMoves;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.UseObjectSnap = false;
        cad.SetClientSize(800, 600);
        cad.OnMoveCursorTo = [this](bool AHorizontal, int AKind, double AValue) {
            pointerMoves.append({ AHorizontal, AKind, AValue });
        };
    }
    void clearPlan()
    {
        while (!cad.Shapes.isEmpty())
            cad.FastDeleteShape(0);
    }
    // Typed text followed by Enter, the way the key handler hands it over.
    void enter(const QString &AText)
    {
        cad.CurrKeyInp = AText;
        cad.ApplyKeyboardInput();
    }
    static void expectAt(const TMyPoint &AGot, double X, double Y, double ATolerance = 1e-5)
    {
        EXPECT_NEAR(AGot.X, X, ATolerance);
        EXPECT_NEAR(AGot.Y, Y, ATolerance);
    }
    static double length(const TWall *AWall)
    {
        const TMyPoint &a = AWall->Points.first();
        const TMyPoint &b = AWall->Points.last();
        return std::hypot(double(b.X) - a.X, double(b.Y) - a.Y);
    }
};

// The regional settings and the locale restored after each case.
struct RegionalSettingsScope
{
    platform::rtl::TFormatSettings saved = platform::rtl::RegionalSettings();
    QLocale savedLocale;
    RegionalSettingsScope(const platform::rtl::TFormatSettings &ASettings, const QLocale &ALocale)
    {
        platform::rtl::SetRegionalSettings(ASettings);
        QLocale::setDefault(ALocale);
    }
    ~RegionalSettingsScope()
    {
        platform::rtl::SetRegionalSettings(saved);
        QLocale::setDefault(savedLocale);
    }
};

TEST_F(KeyboardInput, TheTypedTextIsReadWithACommaInEveryRegionalSetting)
{
    const struct
    {
        const char *Name;
        platform::rtl::TFormatSettings Settings;
        QLocale Locale;
    } regions[] = {
        { "German", platform::rtl::TFormatSettings::German(), QLocale(QLocale::German, QLocale::Germany) },
        { "English", platform::rtl::TFormatSettings::English(),
            QLocale(QLocale::English, QLocale::UnitedStates) },
    };
    const struct
    {
        const char *Text;
        double Value;
    } texts[] = {
        { "1,5", 1.5 },
        { "-2", -2 },
        { "-0,25", -0.25 },
        { "12", 12 },
        { " 3,0 ", 3 },
        // What the keys cannot give, or give incomplete, counts as missing.
        { "", missing },
        { "-", missing },
        { ",", missing },
        { "1,2,3", missing },
        // A wall length shown in the regional format and edited.
        { "1.5", 1.5 },
        { "1.2,5", missing },
        { "1.2.5", missing },
        { "INF", missing },
        { "NAN", missing },
    };
    for (const auto &r : regions) {
        SCOPED_TRACE(r.Name);
        const RegionalSettingsScope scope(r.Settings, r.Locale);
        for (const auto &t : texts) {
            SCOPED_TRACE(t.Text);
            EXPECT_EQ(TZokCad::KeyboardInputValue(QString::fromLatin1(t.Text)), t.Value);
        }
        // "1,5" and Enter gives a selected wall 1.5 m.
        clearPlan();
        TWallSet *set = AddWallSet(cad, { MyPoint(1, 1), MyPoint(5, 1) });
        set->Walls[0]->SetSelected(true);
        cad.CurKeyboardInputMode = 5;
        enter(QStringLiteral("1,5"));
        EXPECT_NEAR(length(set->Walls[0]), 1.5, 1e-6);
        expectAt(set->Walls[0]->Points[1], 2.5, 1);

        // A click shows the wall's length in the regional format; with its last digit taken
        // back, Enter gives the shortened length.
        clearPlan();
        set = AddWallSet(cad, { MyPoint(1, 1), MyPoint(1 + 3.14159f, 1) });
        ASSERT_TRUE(set->SelectWallByClick(MyPoint(2, 1), nullptr));
        EXPECT_EQ(cad.CurrKeyInp,
            QString::fromLatin1(r.Settings.DecimalSeparator == QLatin1Char(',') ? "3,142" : "3.142"));
        cad.DeleteKeyboardInput();
        cad.ApplyKeyboardInput();
        EXPECT_NEAR(length(set->Walls[0]), 3.14, 1e-5);
    }
}

TEST_F(KeyboardInput, TypedPointsAreClickedAtOneCoordinatePerEnter)
{
    const struct
    {
        const char *Name;
        int Kind;
        TMyPoint LastPress;
        const char *First;
        const char *Second;
        TMyPoint AfterFirst; // FMouseKeyPt after the first Enter
        TMyPoint Clicked;
    } cases[] = {
        { "global", 1, MyPoint(7, 7), "3", "2", MyPoint(3, 0.5f), MyPoint(3, 2) },
        { "global with fractions", 1, MyPoint(7, 7), "3,25", "0,5", MyPoint(3.25f, 0.5f),
            MyPoint(3.25f, 0.5f) },
        { "local: 1 m to the right", 2, MyPoint(4, 5), "1", "0", MyPoint(5, 0.5f), MyPoint(5, 5) },
        { "local, backwards", 2, MyPoint(4, 5), "-1,5", "-2", MyPoint(2.5f, 0.5f),
            MyPoint(2.5f, 3) },
        // The plan's Y axis points down: 90 degrees turn a distance to the right downwards.
        { "polar 90", 3, MyPoint(4, 5), "2", "90", MyPoint(6, 5), MyPoint(4, 7) },
        { "polar -90", 3, MyPoint(4, 5), "2", "-90", MyPoint(6, 5), MyPoint(4, 3) },
        { "polar 180", 3, MyPoint(4, 5), "2", "180", MyPoint(6, 5), MyPoint(2, 5) },
        // Outside the page the pointer stays; the click takes the point it had.
        { "global beyond the page", 1, MyPoint(7, 7), "99999", "2", MyPoint(0.5f, 0.5f),
            MyPoint(0.5f, 2) },
        { "global below zero", 1, MyPoint(7, 7), "-3", "-2", MyPoint(0.5f, 0.5f),
            MyPoint(0.5f, 0.5f) },
        // A first value that is no number moves nothing; the second still clicks.
        { "global, first missing", 1, MyPoint(7, 7), "-", "2", MyPoint(0.5f, 0.5f),
            MyPoint(0.5f, 2) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        cad.SetOperationMode(omPolyLine);
        cad.CurKeyboardInputMode = c.Kind;
        cad.LastClickedPoint = c.LastPress;
        cad.FMouseKeyPt = MyPoint(0.5f, 0.5f);
        enter(QString::fromLatin1(c.First));
        expectAt(cad.FMouseKeyPt, c.AfterFirst.X, c.AfterFirst.Y);
        EXPECT_EQ(cad.KeyInpX, QString::fromLatin1(c.First));
        EXPECT_TRUE(cad.CurrKeyInp.isEmpty());
        // No click yet.
        expectAt(cad.LastClickedPoint, c.LastPress.X, c.LastPress.Y);
        enter(QString::fromLatin1(c.Second));
        expectAt(cad.FMouseKeyPt, c.Clicked.X, c.Clicked.Y);
        // The press took the point.
        expectAt(cad.LastClickedPoint, c.Clicked.X, c.Clicked.Y);
        expectAt(cad.FSnapPt, c.Clicked.X, c.Clicked.Y);
        EXPECT_TRUE(cad.KeyInpX.isEmpty());
        EXPECT_TRUE(cad.KeyInpY.isEmpty());
        // The kind stays for the next point.
        EXPECT_EQ(cad.CurKeyboardInputMode, c.Kind);
    }
}

TEST_F(KeyboardInput, ThePointerMovesGoToTheViewWithTheKind)
{
    cad.SetOperationMode(omPolyLine);
    cad.CurKeyboardInputMode = 3;
    cad.LastClickedPoint = MyPoint(4, 5);
    enter(QStringLiteral("2"));
    enter(QStringLiteral("90"));
    ASSERT_EQ(pointerMoves.size(), 4);
    EXPECT_TRUE(pointerMoves[0].Horizontal);
    EXPECT_DOUBLE_EQ(pointerMoves[0].Value, 6);
    EXPECT_FALSE(pointerMoves[1].Horizontal);
    EXPECT_DOUBLE_EQ(pointerMoves[1].Value, 5);
    EXPECT_NEAR(pointerMoves[2].Value, 4, 1e-9);
    EXPECT_NEAR(pointerMoves[3].Value, 7, 1e-9);
    for (const auto &m : pointerMoves)
        EXPECT_EQ(m.Kind, 3);
    // A coordinate off the page and the kind 0 reach no pointer.
    pointerMoves.clear();
    cad.MoveCursorToX(1, -0.01);
    cad.MoveCursorToY(1, cad.GetPageDimensionInMeter().Y + 0.01);
    cad.MoveCursorToX(0, 1);
    EXPECT_TRUE(pointerMoves.isEmpty());
}

TEST_F(KeyboardInput, ASecondValueThatIsNoNumberIsTypedAgain)
{
    cad.SetOperationMode(omPolyLine);
    cad.CurKeyboardInputMode = 1;
    cad.LastClickedPoint = MyPoint(7, 7);
    enter(QStringLiteral("3"));
    enter(QStringLiteral("-"));
    // Nothing was clicked; the first value stays and the second box is empty again.
    expectAt(cad.LastClickedPoint, 7, 7);
    EXPECT_EQ(cad.KeyInpX, QStringLiteral("3"));
    EXPECT_TRUE(cad.KeyInpY.isEmpty());
    enter(QStringLiteral("2"));
    expectAt(cad.LastClickedPoint, 3, 2);
}

TEST_F(KeyboardInput, ScalarInputAppliesNothing)
{
    cad.SetOperationMode(omPolyLine);
    cad.CurKeyboardInputMode = 4;
    cad.LastClickedPoint = MyPoint(7, 7);
    cad.FMouseKeyPt = MyPoint(1, 1);
    enter(QStringLiteral("12"));
    EXPECT_EQ(cad.CurrKeyInp, QStringLiteral("12"));
    EXPECT_TRUE(cad.KeyInpX.isEmpty());
    EXPECT_EQ(cad.CurKeyboardInputMode, 4);
    expectAt(cad.LastClickedPoint, 7, 7);
    EXPECT_TRUE(pointerMoves.isEmpty());
}

struct SelectedWallLength : KeyboardInput
{
    // An open chain of two walls and a closed square of four.
    QList<TMyPoint> open { MyPoint(1, 1), MyPoint(5, 1), MyPoint(5, 4) };
    QList<TMyPoint> square { MyPoint(1, 6), MyPoint(5, 6), MyPoint(5, 10), MyPoint(1, 10),
        MyPoint(1, 6) };

    static QList<QList<TMyPoint>> wallPoints(const TWallSet *ASet)
    {
        QList<QList<TMyPoint>> result;
        for (const TWall *w : ASet->Walls)
            result.append({ w->Points.first(), w->Points.last() });
        return result;
    }
    static void expectWalls(const TWallSet *ASet, const QList<QList<TMyPoint>> &AExpected)
    {
        ASSERT_EQ(ASet->Walls.size(), AExpected.size());
        for (qsizetype i = 0; i < AExpected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "wall " << i);
            expectAt(ASet->Walls[i]->Points.first(), AExpected[i][0].X, AExpected[i][0].Y);
            expectAt(ASet->Walls[i]->Points.last(), AExpected[i][1].X, AExpected[i][1].Y);
        }
    }
};

TEST_F(SelectedWallLength, TheWallAndItsNeighbourFollowTheTypedLength)
{
    using W = QList<QList<TMyPoint>>;
    const struct
    {
        const char *Name;
        bool Closed;
        int Wall;
        const char *Text;
        W Expected;
    } cases[] = {
        { "longer, the next wall's start follows", false, 0, "6",
            { { MyPoint(1, 1), MyPoint(7, 1) }, { MyPoint(7, 1), MyPoint(5, 4) } } },
        { "shorter", false, 0, "2,5",
            { { MyPoint(1, 1), MyPoint(3.5f, 1) }, { MyPoint(3.5f, 1), MyPoint(5, 4) } } },
        // A negative length keeps the end and drags the previous wall's end.
        { "-2 from the end", false, 1, "-2",
            { { MyPoint(1, 1), MyPoint(5, 2) }, { MyPoint(5, 2), MyPoint(5, 4) } } },
        // The ends of an open chain do not meet: nothing else moves.
        { "last wall of an open chain", false, 1, "5",
            { { MyPoint(1, 1), MyPoint(5, 1) }, { MyPoint(5, 1), MyPoint(5, 6) } } },
        { "first wall of an open chain, from its end", false, 0, "-3",
            { { MyPoint(2, 1), MyPoint(5, 1) }, { MyPoint(5, 1), MyPoint(5, 4) } } },
        // Round a closed chain the last wall's end is the first wall's start, and back.
        { "last wall of a closed chain", true, 3, "2",
            { { MyPoint(1, 8), MyPoint(5, 6) }, { MyPoint(5, 6), MyPoint(5, 10) },
                { MyPoint(5, 10), MyPoint(1, 10) }, { MyPoint(1, 10), MyPoint(1, 8) } } },
        { "first wall of a closed chain, from its end", true, 0, "-1",
            { { MyPoint(4, 6), MyPoint(5, 6) }, { MyPoint(5, 6), MyPoint(5, 10) },
                { MyPoint(5, 10), MyPoint(1, 10) }, { MyPoint(1, 10), MyPoint(4, 6) } } },
        // 0 records the step and changes nothing.
        { "zero", true, 1, "0",
            { { MyPoint(1, 6), MyPoint(5, 6) }, { MyPoint(5, 6), MyPoint(5, 10) },
                { MyPoint(5, 10), MyPoint(1, 10) }, { MyPoint(1, 10), MyPoint(1, 6) } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        clearPlan();
        cad.UndoRedoStack().Clear();
        TWallSet *set = AddWallSet(cad, c.Closed ? square : open);
        const W before = wallPoints(set);
        set->Walls[c.Wall]->SetSelected(true);
        cad.SetOperationMode(omSelecting);
        cad.CurKeyboardInputMode = 5;
        enter(QString::fromLatin1(c.Text));
        expectWalls(set, c.Expected);
        ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
        const TUndoRedoStackEntry &step = cad.UndoRedoStack().UndoList().back();
        EXPECT_EQ(step.ActionID, uaMODIFYWALLSET);
        EXPECT_EQ(step.Caption, QString::fromUtf8("Veränderung Wand"));
        EXPECT_EQ(cad.CurKeyboardInputMode, 0);
        EXPECT_TRUE(cad.KeyInpX.isEmpty());
        // The step puts the chain back as it was.
        cad.UndoLastAction();
        auto *restored = dynamic_cast<TWallSet *>(cad.GetShapeByGUID(set->FGUID));
        ASSERT_NE(restored, nullptr);
        expectWalls(restored, before);
    }
}

TEST_F(SelectedWallLength, EverySelectedWallGetsItsOwnStep)
{
    TWallSet *a = AddWallSet(cad, open);
    TWallSet *b = AddWallSet(cad, square);
    a->Walls[1]->SetSelected(true);
    b->Walls[0]->SetSelected(true);
    b->Walls[2]->SetSelected(true);
    cad.UndoRedoStack().Clear();
    cad.SetOperationMode(omSelecting);
    cad.CurKeyboardInputMode = 5;
    enter(QStringLiteral("1"));
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 3);
    for (const TWall *w : { a->Walls[1], b->Walls[0], b->Walls[2] })
        EXPECT_NEAR(length(w), 1, 1e-6);
    // The unselected walls between them only had their ends dragged along.
    expectAt(b->Walls[1]->Points.first(), 2, 6);
    expectAt(b->Walls[3]->Points.first(), 4, 10);
}

TEST_F(SelectedWallLength, WithoutASelectedWallOrANumberNothingChanges)
{
    TWallSet *set = AddWallSet(cad, open);
    const auto before = wallPoints(set);
    cad.UndoRedoStack().Clear();
    cad.SetOperationMode(omSelecting);
    // No wall selected: the input stays active for another try.
    cad.CurKeyboardInputMode = 5;
    enter(QStringLiteral("3"));
    EXPECT_EQ(cad.CurKeyboardInputMode, 5);
    // A length that is no number, with a wall selected.
    set->Walls[0]->SetSelected(true);
    enter(QStringLiteral("-"));
    enter(QString());
    expectWalls(set, before);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    EXPECT_EQ(cad.CurKeyboardInputMode, 5);
}

TEST_F(KeyboardInput, TheWallBeingDrawnGetsExactlyTheTypedLength)
{
    cad.UseGrid = false;
    cad.EnhancedWallCreationMode = true;
    cad.Paint();
    const auto at = [this](float x, float y) {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    };
    cad.SetOperationMode(omWall);
    ASSERT_EQ(cad.CurKeyboardInputMode, 5);
    // No wall yet: the length only empties the input.
    enter(QStringLiteral("4"));
    auto *set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->Walls.isEmpty());
    EXPECT_TRUE(cad.KeyInpX.isEmpty());
    // The first corner, then the mouse gives the direction.
    const QPoint s = at(2, 3);
    cad.MouseMove(0, s.x(), s.y());
    cad.MouseDown(mbLeft, ssLeft, s.x(), s.y());
    cad.MouseUp(mbLeft, 0, s.x(), s.y());
    const QPoint m = at(3, 4);
    cad.MouseMove(0, m.x(), m.y());
    ASSERT_EQ(set->Walls.size(), 1);
    ASSERT_EQ(set->Walls[0]->Points.size(), 2);
    const TMyPoint S = set->Walls[0]->Points[0];
    const TMyPoint band = set->Walls[0]->Points[1];
    enter(QStringLiteral("2,5"));
    set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->Walls.size(), 2);
    const TMyPoint Q = set->Walls[0]->Points[1];
    EXPECT_NEAR(std::hypot(double(Q.X) - S.X, double(Q.Y) - S.Y), 2.5, 1e-5);
    EXPECT_NEAR(std::atan2(double(Q.Y) - S.Y, double(Q.X) - S.X),
        std::atan2(double(band.Y) - S.Y, double(band.X) - S.X), 1e-5);
    EXPECT_EQ(set->Walls[1]->Points[0].X, Q.X);
    EXPECT_EQ(set->Walls[1]->Points[0].Y, Q.Y);
    // Without a view the pointer stays; the click took the typed point all the same.
    expectAt(cad.FMouseKeyPt, Q.X, Q.Y);
    EXPECT_EQ(cad.CurKeyboardInputMode, 5);
    EXPECT_TRUE(cad.KeyInpX.isEmpty());
    EXPECT_TRUE(cad.CurrKeyInp.isEmpty());
}

TEST_F(KeyboardInput, TheOrthogonalWallGoesToTheDistancePlusHalfTheThickness)
{
    const double half = cad.GetDefaultWallThickness() / 2;
    const struct
    {
        const char *Name;
        const char *Text;
        TMyPoint Ref2;
        bool Placed;
        double Along; // from Ref2 towards Ref3 (downwards)
    } cases[] = {
        { "typed distance", "1,5", MyPoint(2, 2), true, 1.5 + half },
        { "zero: the face on the reference", "0", MyPoint(2, 2), true, half },
        { "no number", "-", MyPoint(2, 2), false, 0 },
        { "nothing typed", "", MyPoint(2, 2), false, 0 },
        { "no reference yet", "1", MyPoint(-1, -1), false, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        cad.SetOperationMode(omCreateOrthoWall);
        ASSERT_EQ(cad.CurKeyboardInputMode, 6);
        cad.OrthoWallRef2 = c.Ref2;
        cad.OrthoWallRef3 = MyPoint(2, 9);
        cad.FMouseKeyPt = MyPoint(0.5f, 0.5f);
        cad.LastClickedPoint = MyPoint(0.5f, 0.5f);
        enter(QString::fromLatin1(c.Text));
        if (c.Placed) {
            expectAt(cad.FMouseKeyPt, 2, 2 + c.Along);
            expectAt(cad.LastClickedPoint, 2, 2 + c.Along);
        } else {
            expectAt(cad.FMouseKeyPt, 0.5, 0.5);
            expectAt(cad.LastClickedPoint, 0.5, 0.5);
        }
        // One application ends the distance input.
        EXPECT_EQ(cad.CurKeyboardInputMode, 0);
        EXPECT_TRUE(cad.KeyInpX.isEmpty());
    }
}

TEST_F(KeyboardInput, ClonesAreInsertedAtTheTypedDistanceAsOneStep)
{
    for (const TOperationMode mode : { omCloneObject, omCloneObjectOrtho }) {
        SCOPED_TRACE(int(mode));
        clearPlan();
        TBaseShape *a = cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(3, 2) });
        TBaseShape *b = cad.AddShape(soRectangle, { MyPoint(1, 4), MyPoint(2, 6) });
        a->SetSelected(true);
        b->SetSelected(true);
        cad.UndoRedoStack().Clear();
        cad.SetOperationMode(mode);
        ASSERT_EQ(cad.CurKeyboardInputMode, 6);
        // The mouse lies to the right of the first selected shape's centre.
        cad.FSnapPt = MyPoint(20, 1.5f);
        enter(QStringLiteral("3,5"));
        ASSERT_EQ(cad.Shapes.size(), 4);
        expectAt(cad.GetShape(2)->GetCenterPoint(), 2 + 3.5, 1.5, 1e-4);
        expectAt(cad.GetShape(3)->GetCenterPoint(), 1.5 + 3.5, 5, 1e-4);
        // The sources stay.
        expectAt(a->GetCenterPoint(), 2, 1.5);
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
        EXPECT_EQ(cad.UndoRedoStack().UndoList().back().ActionID, uaPASTE);
        EXPECT_TRUE(cad.OperationShapes.isEmpty());
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        EXPECT_EQ(cad.FKeybInputDist, 0);
        EXPECT_EQ(cad.CurKeyboardInputMode, 0);
        cad.UndoLastAction();
        EXPECT_EQ(cad.Shapes.size(), 2);
    }
}

TEST_F(KeyboardInput, ClonesWithADistanceThatIsNoNumberAreNotInserted)
{
    TBaseShape *a = cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(3, 2) });
    a->SetSelected(true);
    cad.UndoRedoStack().Clear();
    cad.SetOperationMode(omCloneObject);
    cad.FSnapPt = MyPoint(20, 1.5f);
    enter(QStringLiteral("-"));
    EXPECT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    EXPECT_EQ(cad.FKeybInputDist, 0);
    EXPECT_EQ(cad.CurKeyboardInputMode, 0);
}

} // namespace
