// Stairs: defaults, the walking lines of the L, U and spiral kinds, the step keys, copying,
// scaling, the bounds after a trial scaling, and both stored forms.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanValueStream.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Stair.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// The tests share one plan for each fixture, set to the ratio before the body runs. customised()
// supplies a stair with recognisable values and fieldsOf() turns a stair into one string, so that
// copying and storing can be checked with a single comparison.
struct StairData : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    void SetUp() override { cad.SetRatio(100); }

    std::unique_ptr<TStair> stair()
    {
        std::unique_ptr<TBaseShape> s(cad.NewShape(soStair));
        auto *st = dynamic_cast<TStair *>(s.get());
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one. The cast comes before the release, so the object has an owner
        // until its type is known.
        EXPECT_NE(st, nullptr);
        s.release();
        return std::unique_ptr<TStair>(st);
    }
    // A stair whose fields all differ from the defaults.
    std::unique_ptr<TStair> customised()
    {
        auto s = stair();
        s->FStufenBreite = 1.25;
        s->FStufenAuftritt = 0.28;
        s->FStufenSteigung = 0.17;
        // Deliberately not what a calculation would give, 3 m at 0.28 m being fewer than eleven
        // treads: a stored count must come back as it was written.
        s->FStufenAnzahl = 12;
        s->FPodest = true;
        s->FBanisterLeft = true;
        // Differs from the left side, so that mixing up the two when copying or storing shows.
        s->FBanisterRight = false;
        s->FBanisterWidth = 0.05;
        s->FCutAfterM = 1.4;
        s->FStairCutGestrichelt = false;
        s->AddPoint(MyPoint(1, 2));
        s->AddPoint(MyPoint(4, 2));
        return s;
    }
};

// The order is width, tread, rise, step count, landings, left and right banister, banister width,
// cut, dashed. The literals in the tests depend on it. Points and the two user step fields are not
// included and have to be checked separately.
QString fieldsOf(const TStair &s)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
        .arg(s.FStufenBreite)
        .arg(s.FStufenAuftritt)
        .arg(s.FStufenSteigung)
        .arg(s.FStufenAnzahl)
        .arg(s.FPodest)
        .arg(s.FBanisterLeft)
        .arg(s.FBanisterRight)
        .arg(s.FBanisterWidth)
        .arg(s.FCutAfterM)
        .arg(s.FStairCutGestrichelt);
}

TEST_F(StairData, DefaultsAndTheFactoryRow)
{
    auto s = stair();
    // Reads as width 1, tread 0.3, rise 0.2, no steps, no landings, no banisters, banister width
    // 0.1, no cut and dashed after a cut.
    EXPECT_EQ(fieldsOf(*s), QStringLiteral("1 0.3 0.2 0 0 0 0 0.1 0 1"));
    EXPECT_EQ(s->FUserCountSteps, 0);
    EXPECT_FALSE(s->FUserUserCountSteps);
    EXPECT_EQ(s->DetailSaveMode(), 1);
    EXPECT_EQ(cad.GetShapeType(s.get()), soStair);
}

TEST_F(StairData, LAndUWalkingLinesInsideTheRectangle)
{
    struct Case
    {
        bool u;
        double width;
        TArrMyPoint expected;
    };
    // The line keeps half the width from the sides of the 3 by 2 rectangle: at width 1 it goes up
    // at x = 0.5 and turns at y = 2 - 0.5 = 1.5. The L then runs out to the edge at x = 3, while
    // the U turns again at 3 - 0.5 = 2.5 and returns to y = 0. At width 0.8 the distance is 0.4.
    const Case cases[] = {
        { false, 1, { MyPoint(0.5, 0), MyPoint(0.5, 1.5), MyPoint(3, 1.5) } },
        { true, 1, { MyPoint(0.5, 0), MyPoint(0.5, 1.5), MyPoint(2.5, 1.5), MyPoint(2.5, 0) } },
        { true, 0.8,
            { MyPoint(0.4f, 0), MyPoint(0.4f, 1.6f), MyPoint(2.6f, 1.6f), MyPoint(2.6f, 0) } },
    };
    for (const Case &c : cases) {
        auto s = stair();
        s->FStufenBreite = c.width;
        s->AddPoint(MyPoint(9, 9)); // replaced
        if (c.u)
            s->ConstructUTypeFromRect(MyPoint(0, 0), MyPoint(3, 2));
        else
            s->ConstructLTypeFromRect(MyPoint(0, 0), MyPoint(3, 2));
        ASSERT_EQ(s->Points.size(), c.expected.size()) << "U " << c.u;
        for (qsizetype i = 0; i < s->Points.size(); ++i) {
            EXPECT_FLOAT_EQ(s->Points[i].X, c.expected[i].X) << "U " << c.u << " point " << i;
            EXPECT_FLOAT_EQ(s->Points[i].Y, c.expected[i].Y) << "U " << c.u << " point " << i;
            // The constructed points come out movable, selected and without an arc.
            EXPECT_TRUE(s->Points[i].Moveable);
            EXPECT_TRUE(s->Points[i].Selected);
            EXPECT_EQ(s->Points[i].bulge, 0);
        }
    }
}

TEST_F(StairData, SpiralCountsSweepAndRadius)
{
    const TMyPoint C = MyPoint(5, 5);
    struct Case
    {
        const char *what;
        TMyPoint start, end;
        double tread;
        qsizetype points; // of the walking line
        double lastAngle; // direction of the last point from the centre, degrees (atan2)
    };
    const double nan = std::nan("");
    // The chords are the arc length divided by the tread, cut to a whole number, and the points
    // are one more. At 1 m, half a turn is 3.14 / 0.3, so 10 chords; a quarter is 1.57 / 0.3, so
    // 5; a full turn is 6.28 / 0.3, so 20. At 0.28 m, half a turn is 0.88 / 0.3, so 2, while at
    // 0.27 m no line is made at all.
    const Case cases[] = {
        { "0.27 m from the centre", MyPoint(5.27f, 5), MyPoint(4, 5), 0.3, 0, 0 },
        { "0.28 m, half a turn", MyPoint(5.28f, 5), MyPoint(4, 5), 0.3, 3, 180 },
        { "1 m, half a turn", MyPoint(6, 5), MyPoint(4, 5), 0.3, 11, 180 },
        { "1 m, a quarter towards -Y", MyPoint(6, 5), MyPoint(5, 3), 0.3, 6, -90 },
        { "end in the direction of the start: a full turn", MyPoint(6, 5), MyPoint(8, 5), 0.3, 21,
            0 },
        { "tread 0: the start only", MyPoint(6, 5), MyPoint(4, 5), 0, 1, 0 },
        { "negative tread", MyPoint(6, 5), MyPoint(4, 5), -0.3, 1, 0 },
        { "NaN tread", MyPoint(6, 5), MyPoint(4, 5), nan, 1, 0 },
        { "tiny tread stops at the limit", MyPoint(6, 5), MyPoint(4, 5), 1e-12, MaxStairSteps + 1,
            180 },
    };
    for (const Case &c : cases) {
        auto s = stair();
        s->FStufenAuftritt = c.tread;
        s->ConstructFromSpiral(C, c.start, c.end);
        ASSERT_EQ(s->Points.size(), c.points) << c.what;
        // Nothing was constructed, so there is no first or last point to look at.
        if (c.points == 0)
            continue;
        EXPECT_EQ(s->Points.first().X, c.start.X) << c.what << ": begins at the start";
        EXPECT_EQ(s->Points.first().Y, c.start.Y) << c.what;
        // The step count is the number of chords, thus 0 when only the start point was made.
        EXPECT_EQ(s->FUserCountSteps, int(c.points) - 1) << c.what;
        const TMyPoint last = s->Points.last();
        // The radius comes from the start alone. In several cases the end lies at another
        // distance, 2 m or 3 m, and the line must still stay on the circle of the start.
        const double r = std::hypot(double(c.start.X) - C.X, double(c.start.Y) - C.Y);
        EXPECT_NEAR(std::hypot(double(last.X) - C.X, double(last.Y) - C.Y), r, 1e-4) << c.what;
        double angle = std::atan2(double(last.Y) - C.Y, double(last.X) - C.X) * 180 / M_PI;
        // atan2 returns -180 to 180 degrees, and rounding can put half a turn on either side of
        // the seam: -179.999 becomes 180.001 and compares as near 180.
        if (c.lastAngle == 180 && angle < 0)
            angle += 360;
        EXPECT_NEAR(angle, c.lastAngle, 0.01) << c.what;
        // Every chord as long as the others: each point turned by the same angle.
        for (qsizetype i = 2; i < s->Points.size(); ++i) {
            // The first chord is the measure for all later ones; a remainder put into the last
            // chord would show here.
            const double d0
                = std::hypot(s->Points[1].X - s->Points[0].X, s->Points[1].Y - s->Points[0].Y);
            const double di = std::hypot(
                s->Points[i].X - s->Points[i - 1].X, s->Points[i].Y - s->Points[i - 1].Y);
            ASSERT_NEAR(di, d0, 1e-4) << c.what << " chord " << i;
        }
    }
}

TEST_F(StairData, StepKeysFixTheCountWithinTheirLimits)
{
    auto s = stair();
    // Starts one above the lower limit: the first key press reaches 4 and the second has no
    // effect.
    s->FUserCountSteps = 5;
    s->DecStepCount();
    EXPECT_EQ(s->FUserCountSteps, 4);
    s->DecStepCount();
    EXPECT_EQ(s->FUserCountSteps, 4);
    // With this flag set the construction takes FUserCountSteps as it is instead of working it out
    // from the tread.
    EXPECT_TRUE(s->FUserUserCountSteps);
    s->IncStepCount();
    EXPECT_EQ(s->FUserCountSteps, 5);
    // The fixed count holds whatever the radius.
    for (float radius : { 1.0f, 3.0f, 0.5f }) {
        s->ConstructFromSpiral(MyPoint(0, 0), MyPoint(radius, 0), MyPoint(-1, 0));
        // Five chords and so six points each time. Worked out from the tread of 0.3 m, half a turn
        // at radius 3 would have 31 chords.
        EXPECT_EQ(s->Points.size(), 6) << radius;
    }
    // Three times as many presses as steps allowed, so the count must stop at the limit and not
    // merely approach it.
    for (int i = 0; i < 3 * MaxStairSteps; ++i)
        s->IncStepCount();
    EXPECT_EQ(s->FUserCountSteps, MaxStairSteps);
    s->ConstructFromSpiral(MyPoint(0, 0), MyPoint(1, 0), MyPoint(-1, 0));
    EXPECT_EQ(s->Points.size(), MaxStairSteps + 1);
}

TEST_F(StairData, AssignCopiesEveryFieldAndScaleFollowsScaleWalls)
{
    auto source = customised();
    // Set apart from customised() and checked apart from fieldsOf(), which leaves both user fields
    // out.
    source->FUserCountSteps = 9;
    source->FUserUserCountSteps = true;
    auto copy = stair();
    copy->Assign(source.get());
    EXPECT_EQ(fieldsOf(*copy), fieldsOf(*source));
    EXPECT_EQ(copy->FUserCountSteps, 9);
    EXPECT_TRUE(copy->FUserUserCountSteps);
    EXPECT_EQ(copy->Points, source->Points);

    for (bool scaleWalls : { false, true }) {
        cad.ScaleWalls = scaleWalls;
        auto s = stair();
        s->Assign(source.get());
        // Factors 2 in X and 1 in Y, with the unscaled original as the source of the values. The
        // point at x = 4 moves to 8.
        s->Scale(MyPoint(0, 0), 2, 1, source.get(), nullptr);
        EXPECT_FLOAT_EQ(s->Points[1].X, 8) << "the points move either way";
        // Lengths have no direction, so they take the mean of both factors, (2 + 1) / 2 = 1.5, and
        // only when ScaleWalls is set.
        const double m = scaleWalls ? 1.5 : 1;
        EXPECT_DOUBLE_EQ(s->FStufenBreite, 1.25 * m) << scaleWalls;
        EXPECT_DOUBLE_EQ(s->FStufenAuftritt, 0.28 * m) << scaleWalls;
        EXPECT_DOUBLE_EQ(s->FCutAfterM, 1.4 * m) << scaleWalls;
        EXPECT_DOUBLE_EQ(s->FBanisterWidth, 0.05 * m) << scaleWalls;
        EXPECT_DOUBLE_EQ(s->FStufenSteigung, 0.17) << "the rise is never scaled";
        // Repeated from the same original: no accumulation.
        s->Scale(MyPoint(0, 0), 2, 1, source.get(), nullptr);
        EXPECT_DOUBLE_EQ(s->FStufenBreite, 1.25 * m) << scaleWalls;
    }
    cad.ScaleWalls = false;
    auto s = stair();
    // Called directly, it applies the factor although ScaleWalls is off. Width, tread and banister
    // width double, the rise stays 0.2 and a cut of 0 stays 0.
    s->ScaleValues(2);
    EXPECT_EQ(fieldsOf(*s), QStringLiteral("2 0.6 0.2 0 0 0 0 0.2 0 1"));
}

// The trial scaling measures the stair with its outlines, which grow with the mean of both
// factors when ScaleWalls is set: widening a stair of width 1 by 1 m takes a factor of 3
// across its walking line.
TEST_F(StairData, EmpiricScaleMeasuresTheDrawnWidth)
{
    cad.ScaleWalls = true;
    struct Case
    {
        bool horizontal; // Get_Empiric_ScaleX on a vertical stair, else ScaleY on a horizontal one
        double cut;
    };
    const Case cases[] = { { true, 0 }, { true, 1.4 }, { false, 0 }, { false, 1.4 } };
    for (const Case &c : cases) {
        auto s = stair();
        s->FCutAfterM = c.cut;
        s->AddPoint(MyPoint(0, 0));
        s->AddPoint(c.horizontal ? MyPoint(0, 3) : MyPoint(3, 0));
        // The width enters the dimension through the help points, so they must be calculated
        // before it is read; the two points of the walking line have no extent across it.
        s->RefreshHelpPoints();
        const TMyPoint dim = s->GetDimension();
        const double across = c.horizontal ? dim.X : dim.Y;
        // The dimension includes the pen width on both sides, which is taken off to leave the
        // plain width of 1 m.
        EXPECT_NEAR(across - s->GetPenWidthOffset() * 2, 1.0, 1e-4)
            << "cut " << c.cut << ": the help points span the width";
        // Asks for 1 m more across. The width grows by the mean of the wanted factor and 1, so 2 =
        // (f + 1) / 2 gives f = 3.
        const double factor = c.horizontal ? s->Get_Empiric_ScaleX(across + 1, MyPoint(0, 0))
                                           : s->Get_Empiric_ScaleY(across + 1, MyPoint(0, 0));
        EXPECT_NEAR(factor, 3, 0.01) << "horizontal " << c.horizontal << " cut " << c.cut;
    }
}

// The items after the common record, as written by the value stream.
QByteArray stairItems(const TStair &s, int shapeId)
{
    TMemoryStream tail;
    // Every item starts with a four-byte number and a two-byte type, followed by its value.
    auto header = [&](std::int32_t id, std::uint16_t type) {
        tail.WriteInt32(id);
        tail.WriteUInt16(type);
    };
    // Type 5 goes with a double, 3 with a 32-bit integer and 11 with a single byte. The comparison
    // is byte for byte, so order and types must match the writer exactly.
    header(9003, 5);
    tail.WriteDouble(s.FStufenBreite);
    header(9004, 5);
    tail.WriteDouble(s.FStufenAuftritt);
    header(9005, 3);
    tail.WriteInt32(s.FStufenAnzahl);
    header(9006, 11);
    tail.WriteByte(s.FPodest);
    header(9007, 5);
    tail.WriteDouble(s.FStufenSteigung);
    header(9008, 11);
    tail.WriteByte(s.FBanisterLeft);
    header(9009, 11);
    tail.WriteByte(s.FBanisterRight);
    header(9010, 5);
    tail.WriteDouble(s.FBanisterWidth);
    header(9012, 11);
    tail.WriteByte(s.FStairCutGestrichelt);
    header(9013, 5);
    tail.WriteDouble(s.FCutAfterM);
    // The end item comes last and carries the shape's id, by which the reader knows its own end.
    // It takes 4 + 2 + 4 = 10 bytes, the number the tests cut off.
    header(9001, 3);
    tail.WriteInt32(shapeId);
    return tail.Data();
}

TEST_F(StairData, PlanFileItemsBothWays)
{
    auto s = customised();
    TMemoryStream common;
    // The qualified call bypasses the override and writes only the common record, which the
    // stair's own output must begin with.
    s->TBaseShape::SaveToRaw(common, 7, 1, 0);
    TMemoryStream out;
    s->SaveToRaw(out, 7, 1, 0);
    EXPECT_EQ(out.Data(), common.Data() + stairItems(*s, 7));

    struct Case
    {
        const char *what;
        QByteArray between; // items inserted before the end item
        bool expectFields;
    };
    // Goes in ahead of the real end item. The id 99 is not the 7 being read, so this end item must
    // not stop the loop, nor may the item after it upset the reading.
    TMemoryStream foreign;
    foreign.WriteInt32(9001); // another shape's end item: reading goes on
    foreign.WriteUInt16(3);
    foreign.WriteInt32(99);
    foreign.WriteInt32(9011); // an unknown item is skipped
    foreign.WriteUInt16(3);
    foreign.WriteInt32(1);
    const Case cases[]
        = { { "plain", {}, true }, { "foreign end and unknown item", foreign.Data(), true } };
    const QByteArray items = stairItems(*s, 7);
    for (const Case &c : cases) {
        TMemoryStream in;
        in.WriteBytes(common.Data());
        // The last ten bytes are the end item, held back so that the extra items can be placed
        // before it.
        in.WriteBytes(items.left(items.size() - 10));
        in.WriteBytes(c.between);
        in.WriteBytes(items.right(10));
        in.WriteInt32(4711); // the next record stays unread
        in.SetPosition(0);
        CreateAdditionalValues();
        auto back = stair();
        back->LoadFromRaw(in, 7, 2015);
        EXPECT_EQ(fieldsOf(*back), fieldsOf(*s)) << c.what;
        EXPECT_EQ(back->Points.size(), 2) << c.what;
        // Exactly the four bytes of the trailing number are left, so the reader stopped right
        // behind its end item.
        EXPECT_EQ(in.Position(), in.Size() - 4) << c.what;
    }
    // Without its end item the loop ends at the end of the stream; stored values stay as
    // they were, a tread of 0 included.
    s->FStufenAuftritt = 0;
    TMemoryStream cut;
    cut.WriteBytes(common.Data());
    const QByteArray zero = stairItems(*s, 7);
    // Drops the end item, so that only the end of the stream can finish the loop.
    cut.WriteBytes(zero.left(zero.size() - 10));
    cut.SetPosition(0);
    auto back = stair();
    back->LoadFromRaw(cut, 7, 2015);
    // A stored 0 must not be replaced by the 0.3 of a new stair.
    EXPECT_EQ(back->FStufenAuftritt, 0);
    EXPECT_EQ(fieldsOf(*back), fieldsOf(*s));
}

TEST_F(StairData, DeviceBlockCarriesNoCut)
{
    auto s = customised();
    // Not part of the device block: it is set so that the check after reading can show it back at
    // 0.
    s->FUserCountSteps = 9;
    for (bool appMode : { false, true }) {
        const QByteArray record = deviceRecord(*s, appMode);
        const QByteArray bytes = QByteArray(10, '\0') + record;
        QByteArray block;
        // The offsets refer to bytes, with its ten leading zeros, so the block must be taken from
        // there and not from record.
        for (const Block &b : blocksOf(bytes))
            if (b.tag == 10006)
                block = bytes.mid(b.offset, b.size);
        // The block is written out field by field, 39 bytes in all. The right banister comes
        // before the left one, and cut, dashing and user step count have no place in it.
        TMemoryStream expected;
        expected.WriteByte(1); // landings
        expected.WriteDouble(1.25); // width
        expected.WriteDouble(0.28); // tread
        expected.WriteDouble(0.17); // rise
        expected.WriteInt32(12); // step count
        expected.WriteDouble(0.05); // banister width
        expected.WriteByte(0); // right
        expected.WriteByte(1); // left
        EXPECT_EQ(block, expected.Data()) << "app mode " << appMode;
        EXPECT_EQ(tagsOf(bytes).last(), 1001) << "app mode " << appMode;

        const auto read = readDeviceRecord(cad, record);
        // Only a view of the object; read keeps the ownership and has to live as long as back is
        // used.
        auto *back = dynamic_cast<TStair *>(read.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(fieldsOf(*back), QStringLiteral("1.25 0.28 0.17 12 1 1 0 0.05 0 1"))
            << "no cut, dashed after a cut, as a new stair";
        EXPECT_EQ(back->FUserCountSteps, 0);
        EXPECT_EQ(back->Points.size(), 2);
        EXPECT_EQ(back->Points[1].X, 4);
    }
}

// A plan with stairs read as the converter reads it, then written for the apps and read back.
TEST_F(StairData, PlanFileThroughLoadFromStreamAndOutForTheApps)
{
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    source.SetRatio(100);
    auto first = customised();
    auto spiral = stair();
    spiral->ConstructFromSpiral(MyPoint(10, 10), MyPoint(11, 10), MyPoint(9, 10));
    spiral->FBanisterRight = true;
    // Taken now, because the stairs are handed over to the plan below and the two pointers are
    // empty afterwards.
    const QString want[] = { fieldsOf(*first), fieldsOf(*spiral) };
    // A copy for the same reason, needed at the very end of the test.
    const TArrMyPoint spiralPoints = spiral->Points;
    source.AddShape(first.release());
    source.AddShape(spiral.release());
    {
        TMemoryStream stream(planFileBytes(source));
        ASSERT_TRUE(cad.LoadFromStream(stream));
    }
    // Stops the test before at() is called with an index the plan does not have.
    ASSERT_EQ(cad.Shapes.size(), 2);
    for (int i = 0; i < 2; ++i) {
        auto *s = dynamic_cast<TStair *>(cad.Shapes.at(i));
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(fieldsOf(*s), want[i]) << i;
    }
    EXPECT_EQ(cad.Shapes.at(1)->Points.size(), spiralPoints.size());

    // A second converter reads the device form, so nothing from the first reading can be mistaken
    // for its result.
    ConverterFixture g;
    {
        TMemoryStream stream(deviceBytes(cad, true));
        ASSERT_TRUE(g.cad->LoadFromStream(stream));
    }
    ASSERT_EQ(g.cad->Shapes.size(), 2);
    auto *cutStair = dynamic_cast<TStair *>(g.cad->Shapes.at(0));
    ASSERT_NE(cutStair, nullptr);
    // The first stair loses its cut of 1.4 m and its undashed setting on the way through the
    // device form.
    EXPECT_EQ(fieldsOf(*cutStair), QStringLiteral("1.25 0.28 0.17 12 1 1 0 0.05 0 1"));
    auto *back = dynamic_cast<TStair *>(g.cad->Shapes.at(1));
    ASSERT_NE(back, nullptr);
    // The spiral was made without a cut and with the default dashing, so nothing is lost and all
    // ten fields agree.
    EXPECT_EQ(fieldsOf(*back), want[1]);
    for (qsizetype i = 0; i < spiralPoints.size(); ++i) {
        // Compared exactly, not within a tolerance: the coordinates pass through both stored forms
        // unrounded.
        EXPECT_EQ(back->Points[i].X, spiralPoints[i].X) << i;
        EXPECT_EQ(back->Points[i].Y, spiralPoints[i].Y) << i;
    }
    EXPECT_TRUE(f.messages().isEmpty());
}

} // namespace
