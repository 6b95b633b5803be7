// The scale command against the way it was first written, over seeded plans of every shape
// kind: scaling (alone, in groups, while a replay runs, with the history switched off, the
// whole plan in its order), undoing and redoing give the same saved plan, the same steps,
// the same change count and the same modified flag.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Stair.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace plan;
using namespace plantest;

namespace {

// The command as first written: the shape scaled, its step pushed, a stair's help points
// emptied.
void scaleTheEarlierWay(
    TZokCad &cad, TBaseShape *AShape, const TMyPoint &ScalePT, double scaleX, double scaleY)
{
    // 1 / scaleX and 1 / scaleY are what the step stores, so a factor of 0 has nothing to store
    // and is refused with NaN and the infinities. The return comes before the modified flag, so a
    // refused call leaves no trace at all. The smallest denormal still passes, although its
    // inverse overflows to infinity.
    if (!AShape || !std::isfinite(scaleX) || scaleX == 0 || !std::isfinite(scaleY) || scaleY == 0)
        return;
    cad.SetDocumentModified(true);
    // The push below reads FScaleTemp as this call leaves it, so scaling has to come before the
    // push.
    AShape->Scale(ScalePT, scaleX, scaleY, AShape, &cad.GetCanvas());
    // The step holds the inverse factors, twice: as the first two parameters and again in the
    // scale entry. Scaling by 2 and -0.25 stores 0.5 and -4.
    cad.UndoRedoStack().Push(cad.GetLangText(QStringLiteral("objektskalieren"), QString()), uaSCALE,
        1 / scaleX, 1 / scaleY, 0, 0, QString(), QString(), nullptr, AShape->FGUID, AShape, 0,
        ScaleInfoEntry(AShape->FScaleTemp.X, AShape->FScaleTemp.Y, 1 / scaleX, 1 / scaleY));
    if (auto *stair = dynamic_cast<TStair *>(AShape))
        stair->HelpPoints.clear();
}

// Compares doubles by their bit pattern: a NaN then equals the same NaN, and 0.0 differs from
// -0.0, neither of which == would give. 1.0 reads as 3ff0000000000000.
QString bits(double v)
{
    return QString::number(std::bit_cast<std::uint64_t>(v), 16);
}

// The top-level shapes and the children of groups, in plan order.
QList<TBaseShape *> scalableShapes(const TZokCad &cad)
{
    // A child follows its group directly, and only one level is opened: a group inside a group is
    // listed without its own children. Callers pair the shapes of two controls by their index
    // here, so the order must depend on nothing but the plan.
    QList<TBaseShape *> shapes;
    for (TBaseShape *s : cad.Shapes) {
        shapes.append(s);
        if (const auto *group = dynamic_cast<const TGroupedObject *>(s))
            for (TBaseShape *child : group->Childs())
                shapes.append(child);
    }
    return shapes;
}

// Every field of every step of a list; a weak reference as the position of its shape among
// the scalable shapes (or -1), so that two plans read alike compare.
QString describeSteps(const TZokCad &cad, const TUndoStepList &AList)
{
    // Pointers differ between two controls even when the plans are the same, so no address may get
    // into the text.
    const QList<TBaseShape *> shapes = scalableShapes(cad);
    QStringList lines;
    for (const TUndoRedoStackEntry &step : AList) {
        // The four numeric parameters go through bits(), because rounding to decimals could hide a
        // difference in the last digit.
        lines << QStringLiteral("step %1 %2 %3 %4 %5 %6 %7 [%8] [%9]")
                     .arg(step.Caption)
                     .arg(int(step.ActionID))
                     .arg(step.GrpIndex)
                     .arg(bits(step.Param1), bits(step.Param2), bits(step.Param3),
                         bits(step.Param4), step.Param5, step.Param6);
        const TUndoRedoStackShapesArray &e = step.Elements;
        for (int i = 0; i < e.Count(); ++i) {
            const TScaleInfoEntry &c = e.CenterPts[std::size_t(i)];
            // The arrays of a step run in parallel, so one index reads the whole element. A
            // snapshot is noted only as present or absent. A weak reference that is null or points
            // outside the plan gives -1.
            lines << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8")
                         .arg(e.FGUIDS[std::size_t(i)])
                         .arg(e.Shapes[std::size_t(i)] ? 1 : 0)
                         .arg(shapes.indexOf(e.WeakRefs[std::size_t(i)]))
                         .arg(e.Indizes[std::size_t(i)])
                         .arg(bits(c.CenterX), bits(c.CenterY), bits(c.XDiff), bits(c.YDiff));
        }
        // The actions have a count of their own and are therefore listed after the elements.
        for (const TUndoElementAction &a : e.Actions)
            lines << QStringLiteral("  action %1 %2 %3 %4 %5 [%6] [%7]")
                         .arg(int(a.ActionID))
                         .arg(bits(a.Param1), bits(a.Param2), bits(a.Param3), bits(a.Param4),
                             a.Param5, a.Param6);
    }
    return lines.join(QLatin1Char('\n'));
}

// Random points of a bare shape: plain, far, huge and not-a-number coordinates.
void addRandomPoints(TBaseShape &AShape, std::mt19937 &random)
{
    // A shape may get no points at all. Of the sixteen special values four change the point, so
    // about one point in four is unusual.
    std::uniform_int_distribution<int> count(0, 6), special(0, 15);
    std::uniform_real_distribution<float> coordinate(-40, 40);
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        TMyPoint p = MyPoint(coordinate(random), coordinate(random));
        // 3.0e38 lies just under the largest float, about 3.4e38, so a factor of 2 already carries
        // it past the range.
        switch (special(random)) {
        case 0:
            p.X = 1.0e6f;
            break;
        case 1:
            p.Y = 3.0e38f;
            break;
        case 2:
            p.X = std::numeric_limits<float>::quiet_NaN();
            break;
        case 3:
            p.bulge = 0.5;
            break;
        default:
            break;
        }
        p.Moveable = i % 2 == 0;
        AShape.Points.append(p);
    }
}

// A plan of every kind: the fixtures' shapes with their settings, and one bare shape of each
// code with random points.
void buildPlan(TZokCad &cad, std::mt19937 &random)
{
    // The assertion in the loop below leaves only this function. The caller carries on with the
    // plan as far as it was built, and the recorded failure ends the test at its first HasFailure
    // check.
    cad.SetRatio(100);
    std::uniform_real_distribution<float> offset(-100, 100);
    addBasicShapes(cad, offset(random), offset(random));
    addAnnotationShapes(cad, offset(random), offset(random));
    addNoteShapes(cad, offset(random), offset(random));
    addWallShapes(cad, offset(random), offset(random));
    addGroupShapes(cad, offset(random), offset(random));
    const TShapeObject codes[] = { soBaseObject, soPolyLine, soEllipse, soRectangle, soPolyangle,
        soArc, soTubular, soBezier, soPolygon, soText, soStair, soDimension, soDimRoom, soEscape,
        soArrow, soPatternGrid, soChairs, soTable, soFence, soDirectionArrow, soEscapeRoute,
        soScaleRuler, soCurvedPolygon, soRevisionCloud, soFireBrigadeAccessCurve };
    for (TShapeObject code : codes) {
        // The points are set before AddShape, so the plan receives the shape complete.
        TBaseShape *s = cad.NewShape(code);
        ASSERT_NE(s, nullptr) << int(code);
        addRandomPoints(*s, random);
        cad.AddShape(s);
    }
}

// Two controls holding the same plan read from the same bytes: one scaled by the command,
// the other the earlier way.
struct Twin
{
    // Both controls take the address of this member while they are built, so it must be declared
    // before them; it is then also destroyed after them.
    platform::canvas::FixedScreenDensity density { 96 };
    TZokCad cad { &density };
    TZokCad reference { &density };

    // Help points are not stored: every shape gets the same ones on both sides.
    Twin(const QByteArray &bytes, std::mt19937 &random)
    {
        // Each control reads through a stream of its own, so the second read starts at the first
        // byte too.
        for (TZokCad *c : { &cad, &reference }) {
            platform::rtl::TMemoryStream stream(bytes);
            EXPECT_TRUE(c->LoadFromStream(stream));
        }
        const QList<TBaseShape *> shapes = scalableShapes(cad);
        const QList<TBaseShape *> referenceShapes = scalableShapes(reference);
        std::uniform_int_distribution<int> count(0, 3);
        std::uniform_real_distribution<float> coordinate(-50, 50);
        // The shorter list sets the end, so unequal plans cannot be read out of bounds here;
        // expectAlike reports the difference afterwards.
        for (qsizetype i = 0; i < shapes.size() && i < referenceShapes.size(); ++i) {
            for (int n = count(random); n > 0; --n) {
                // Drawn once and given to both sides. Drawing per side would make the help points
                // differ before anything is scaled.
                const float x = coordinate(random), y = coordinate(random);
                shapes[i]->AddHelpPoint(x, y);
                referenceShapes[i]->AddHelpPoint(x, y);
            }
        }
    }

    // One line for each shape, empty if it has no help points, so a point that landed on the
    // neighbouring shape shows up as a difference. The coordinates are compared as the bits of
    // 32-bit floats.
    static QString helpPoints(const TZokCad &ACad)
    {
        QStringList lines;
        for (const TBaseShape *s : scalableShapes(ACad)) {
            QStringList points;
            for (const TMySPoint &p : s->HelpPoints)
                points << QString::number(std::bit_cast<std::uint32_t>(p.X), 16)
                       << QString::number(std::bit_cast<std::uint32_t>(p.Y), 16);
            lines << points.join(QLatin1Char(' '));
        }
        return lines.join(QLatin1Char('\n'));
    }

    // Uses only non-fatal checks, so one stage reports all its differences together. Help points
    // need a check of their own because the saved bytes do not contain them.
    void expectAlike(const char *AStage)
    {
        SCOPED_TRACE(AStage);
        EXPECT_EQ(planFileBytes(cad), planFileBytes(reference));
        EXPECT_EQ(describe(cad, false), describe(reference, false));
        EXPECT_EQ(helpPoints(cad), helpPoints(reference));
        EXPECT_EQ(describeSteps(cad, cad.UndoRedoStack().UndoList()),
            describeSteps(reference, reference.UndoRedoStack().UndoList()));
        EXPECT_EQ(describeSteps(cad, cad.UndoRedoStack().RedoList()),
            describeSteps(reference, reference.UndoRedoStack().RedoList()));
        EXPECT_EQ(cad.PlanChangeCount(), reference.PlanChangeCount());
        EXPECT_EQ(cad.DocumentModified(), reference.DocumentModified());
    }
};

// Draws from 0 to 28: the values 0 to 13 pick one of the fourteen awkward factors, the other
// fifteen a number between -3 and 3. Both zeros, NaN and the two infinities are factors the
// command must refuse without any effect, so they belong in the mix.
double randomFactor(std::mt19937 &random)
{
    const double awkward[] = { 1, -1, 2, 0.5, -0.25, 1e-30, -1e30, 1e300, 0, -0.0,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min() };
    std::uniform_int_distribution<int> pick(0, int(std::size(awkward)) * 2);
    const int k = pick(random);
    if (k < int(std::size(awkward)))
        return awkward[k];
    return std::uniform_real_distribution<double>(-3, 3)(random);
}

// One pivot in ten lies far outside the plan, where floats have few digits left for the fraction,
// one is the origin, and eight are ordinary points.
TMyPoint randomPivot(std::mt19937 &random)
{
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> coordinate(-50, 50);
    switch (kind(random)) {
    case 0:
        return MyPoint(1.0e6f, -1.0e6f);
    case 1:
        return MyPoint(0, 0);
    default:
        return MyPoint(coordinate(random), coordinate(random));
    }
}

} // namespace

// Plays the same random operations on both controls of a twin and compares them after each one.
// Every random value is drawn once and used for both sides; an extra draw for one of them would
// make the comparison meaningless.
TEST(ScaleStep, CommandMatchesTheEarlierWayOverSeededPlans)
{
    // The fixed seed repeats the sequence, so the plan and round named by the traces can be run
    // again.
    std::mt19937 random(20261220);
    int scaled = 0;
    for (int plan = 0; plan < 30; ++plan) {
        SCOPED_TRACE(plan);
        QByteArray bytes;
        {
            // Only the saved bytes leave this block. Both controls thus start from what a file can
            // hold, not from the state of the control that built the plan.
            ConverterFixture f;
            buildPlan(*f.cad, random);
            bytes = planFileBytes(*f.cad);
        }
        Twin twin(bytes, random);
        // Settles that the twins start equal, so a later difference comes from an operation and
        // not from loading.
        twin.expectAlike("read");
        std::uniform_int_distribution<int> limit(2, 25);
        // The limit must be the same on both sides, as it decides which old steps are dropped. The
        // low values make that happen within sixteen rounds.
        twin.cad.MaxUndoableActions = twin.reference.MaxUndoableActions = limit(random);
        std::uniform_int_distribution<int> operation(0, 10);
        for (int round = 0; round < 16; ++round) {
            SCOPED_TRACE(round);
            // Fetched anew each round, so no shape pointer is kept across an undo or a redo.
            const QList<TBaseShape *> shapes = scalableShapes(twin.cad);
            const QList<TBaseShape *> referenceShapes = scalableShapes(twin.reference);
            // Equal sizes let one index stand for the same shape on both sides.
            ASSERT_EQ(shapes.size(), referenceShapes.size());
            std::uniform_int_distribution<int> which(0, int(shapes.size()) - 1);
            // Refused factors are counted in scaled too. At least one call in three uses the same
            // factor for both axes.
            const auto scaleBoth = [&] {
                const int k = which(random);
                const TMyPoint pivot = randomPivot(random);
                const double fx = randomFactor(random);
                const double fy = random() % 3 == 0 ? fx : randomFactor(random);
                twin.cad.ScaleShape(shapes[k], pivot, fx, fy);
                scaleTheEarlierWay(twin.reference, referenceShapes[k], pivot, fx, fy);
                ++scaled;
            };
            const int op = operation(random);
            if (op <= 3) {
                scaleBoth();
                twin.expectAlike("one shape");
            } else if (op == 4) {
                // Several shapes in one step.
                twin.cad.UndoRedoStack().BeginUndoGroup();
                twin.reference.UndoRedoStack().BeginUndoGroup();
                for (int i = 0; i < 4; ++i)
                    scaleBoth();
                twin.cad.UndoRedoStack().EndUndoGroup();
                twin.reference.UndoRedoStack().EndUndoGroup();
                twin.expectAlike("a group");
            } else if (op == 5) {
                // As a replay does: the step goes to the redo list.
                twin.cad.UndoRedoStack().SetUndoRunning(true);
                twin.reference.UndoRedoStack().SetUndoRunning(true);
                scaleBoth();
                // The flag is reset before the comparison; left on, the steps of later rounds
                // would go to the redo list as well.
                twin.cad.UndoRedoStack().SetUndoRunning(false);
                twin.reference.UndoRedoStack().SetUndoRunning(false);
                twin.expectAlike("while an undo runs");
            } else if (op == 6) {
                // The shape changes but no step records it, so later undos start from a state the
                // history does not know. Both sides must still agree then.
                for (TZokCad *c : { &twin.cad, &twin.reference })
                    c->UndoRedoStack().SetEnabled(false);
                scaleBoth();
                for (TZokCad *c : { &twin.cad, &twin.reference })
                    c->UndoRedoStack().SetEnabled(true);
                twin.expectAlike("history switched off");
            } else if (op <= 8) {
                // This can be drawn with nothing to undo, for instance in the first round; that
                // case has to come out alike as well.
                twin.cad.UndoLastAction();
                twin.reference.UndoLastAction();
                twin.expectAlike("undo");
            } else if (op == 9) {
                twin.cad.ReDoLastAction();
                twin.reference.ReDoLastAction();
                twin.expectAlike("redo");
            } else {
                // The whole plan in its order, as one step, and once more without one.
                const TMyPoint pivot = randomPivot(random);
                // The second axis gets the inverse: 2 scales by 2 and 0.5. With 0 or an infinity
                // one of the two factors is always refused, so the pass changes nothing.
                const double f = randomFactor(random);
                // The second pass scales the result of the first, so a factor of 2 ends as 4 and
                // 0.25. It pushes one step per shape and can run into the limit.
                for (const bool grouped : { true, false }) {
                    for (TZokCad *c : { &twin.cad, &twin.reference })
                        if (grouped)
                            c->UndoRedoStack().BeginUndoGroup();
                    // Copies, so the loop follows the order the plan had before the pass. They
                    // hold the top-level shapes only; a group is scaled as a whole.
                    const TArrMyShapes planShapes = twin.cad.Shapes;
                    const TArrMyShapes referencePlanShapes = twin.reference.Shapes;
                    for (qsizetype i = 0; i < planShapes.size(); ++i) {
                        twin.cad.ScaleShape(planShapes[i], pivot, f, 1 / f);
                        scaleTheEarlierWay(twin.reference, referencePlanShapes[i], pivot, f, 1 / f);
                    }
                    for (TZokCad *c : { &twin.cad, &twin.reference })
                        if (grouped)
                            c->UndoRedoStack().EndUndoGroup();
                    twin.expectAlike(grouped ? "the plan in one step" : "the plan shape by shape");
                }
            }
            // Once the twins differ, further rounds would only repeat the difference, so the test
            // stops at the first one.
            if (HasFailure())
                return;
        }
        // Everything back, then forward again.
        while (twin.cad.UndoRedoStack().UndoCount() > 0) {
            // The count of the one control drives both, so they get equally many undos; steps left
            // over in the reference show in the comparison below. The loop ends only if each undo
            // takes a step off the list.
            twin.cad.UndoLastAction();
            twin.reference.UndoLastAction();
        }
        // Compared with the reference, not with the plan as loaded: dropped steps and scaling
        // without history keep the loaded state from coming back.
        twin.expectAlike("all undone");
        while (twin.cad.UndoRedoStack().RedoCount() > 0) {
            twin.cad.ReDoLastAction();
            twin.reference.ReDoLastAction();
        }
        twin.expectAlike("all redone");
    }
    // Guards against a test that passes because it hardly scaled. Of eleven operations four scale
    // once, one scales four times and two scale once more, which makes about 436 calls in 480
    // rounds; whole-plan passes are not counted.
    EXPECT_GT(scaled, 300);
}
