// The stored forms of wall sets: the plan-file items of a set with its walls and an opening,
// the device blocks, both ways, and records that end early or announce too much.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

struct WallRecords : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override { cad.SetRatio(100); }

    TWallSet &generated()
    {
        addWallShapes(cad);
        return dynamic_cast<TWallSet &>(*cad.Shapes.last());
    }
    QByteArray raw(TBaseShape &s, int id = 12)
    {
        TMemoryStream out;
        s.SaveToRaw(out, id, s.DetailSaveMode(), 0);
        return out.Data();
    }
    std::unique_ptr<TWallSet> load(
        const QByteArray &bytes, int version = 2020, int id = 12, qint64 *left = nullptr)
    {
        CreateAdditionalValues();
        TMemoryStream in(bytes);
        // The reader of the document has taken the type item.
        std::int32_t typeId = 0;
        TRawVariant type;
        ReadRawValue(in, typeId, type);
        std::unique_ptr<TWallSet> s(dynamic_cast<TWallSet *>(cad.NewShape(soWallset)));
        s->LoadFromRaw(in, id, version);
        if (left)
            *left = in.Size() - in.Position();
        return s;
    }
    static QString fields(const TWallSet &s)
    {
        QStringList f;
        f << QString::number(s.FDickeToUse) << QString::number(int(s.FWallInputMode))
          << QString::number(s.FBrush.Color);
        for (const TWall *w : s.Walls) {
            QString wall
                = QStringLiteral("[%1 %2 %3").arg(w->FDicke).arg(w->FGUID).arg(w->FSolidFuellung);
            for (const TMyPoint &p : w->Points)
                wall += QStringLiteral(" (%1 %2)").arg(p.X).arg(p.Y);
            for (const TBaseShape *o : w->ShapesOnWall)
                wall += QStringLiteral(" {%1 %2}").arg(o->FDistToPivot).arg(o->FLaenge);
            f << wall + QLatin1Char(']');
        }
        return f.join(QLatin1Char(' '));
    }
};

// The items that frame a set, its walls and the opening, in order.
TEST_F(WallRecords, PlanFileItemsInOrder)
{
    TWallSet &s = generated();
    QList<int> framing;
    for (int id : itemIds(raw(s))) {
        if (id == 3998 || id == 4000 || (id >= 20000 && id <= 20004)
            || (id >= 21000 && id <= 21006))
            framing << id;
    }
    const QList<int> wall { 4000, 3998, 20000, 20003, 20004, 20001 };
    QList<int> expected { 3998, 21000, 21003, 21004, 21005, 21006, 21001 };
    expected << wall << 20002;
    expected << wall << 4000 << 3998 << 20002;
    expected << wall << 20002 << 21002;
    EXPECT_EQ(framing, expected);
}

TEST_F(WallRecords, PlanFileBothWays)
{
    TWallSet &s = generated();
    s.FBrush.Color = 0x123456;
    s.Walls[0]->FSolidFuellung = true;
    const QByteArray after = [] {
        TMemoryStream m;
        WriteRawValue(m, 4000, TRawVariant(std::int32_t(13)));
        return m.Data();
    }();
    qint64 left = 0;
    const auto back = load(raw(s) + after, 2020, 12, &left);
    EXPECT_EQ(fields(*back), fields(s));
    EXPECT_EQ(left, after.size()) << "the next shape's items stay in the stream";
    for (const TWall *w : back->Walls)
        EXPECT_EQ(w->FParent, back.get());

    // Files of version 2 to 2019 never give a wall its own solid fill.
    for (const auto &[version, fill] :
        { std::pair { 2019, false }, { 2, false }, { 1, true }, { 0, true }, { 2020, true } })
        EXPECT_EQ(load(raw(s), version)->Walls[0]->FSolidFuellung, fill) << version;
}

TEST_F(WallRecords, InputModeOutsideTheRangeReadsAsCentreLine)
{
    TWallSet &s = generated();
    const QByteArray bytes = raw(s);
    EXPECT_EQ(load(bytes)->FWallInputMode, TMakeParLinesInputMode::imLowerLine);
    // The mode item's value 2 becomes 7.
    QByteArray damaged = bytes;
    const QByteArray modeItem
        = QByteArray::fromHex("0e5200000300") + QByteArray::fromHex("02000000");
    const qsizetype at = damaged.indexOf(modeItem);
    ASSERT_GE(at, 0);
    damaged[at + 6] = 7;
    EXPECT_EQ(load(damaged)->FWallInputMode, TMakeParLinesInputMode::imCenterLine);
    EXPECT_EQ(load(damaged)->Walls.size(), 3);
}

// A record cut short or announcing more walls than it holds reads what is there and stops
// at the end of the stream.
TEST_F(WallRecords, ShortAndOverstatedRecords)
{
    TWallSet &s = generated();
    const QByteArray bytes = raw(s);
    for (qsizetype n = 0; n <= bytes.size(); n += 7) {
        CreateAdditionalValues();
        TMemoryStream in(bytes.left(n));
        std::unique_ptr<TWallSet> back(dynamic_cast<TWallSet *>(cad.NewShape(soWallset)));
        try {
            back->LoadFromRaw(in, 12, 2020);
        } catch (const platform::rtl::Exception &) {
        }
        EXPECT_LE(back->Walls.size(), 3);
    }
    // 21003 announcing two billion walls.
    QByteArray many = bytes;
    const QByteArray countItem
        = QByteArray::fromHex("0b5200001400") + QByteArray::fromHex("03000000");
    const qsizetype at = many.indexOf(countItem);
    ASSERT_GE(at, 0);
    many.replace(at + 6, 4, QByteArray::fromHex("ffffff7f"));
    EXPECT_EQ(load(many)->Walls.size(), 3);
}

// Counts above what a set or a wall holds end at the record's own end item: the shapes
// after it in the plan file all load, and no wall takes a later wall's door.
TEST_F(WallRecords, OverstatedCountsEndAtTheirOwnRecord)
{
    const auto countItem = [](int id, int value) {
        TMemoryStream m;
        WriteRawValue(m, id, TRawVariant::Int64(value));
        return m.Data();
    };
    struct Case
    {
        const char *name;
        int walls;
        int id; // the count item made larger
        int stored;
    };
    for (const Case &c : { Case { "set", 1, 21003, 1 }, Case { "wall", 3, 20003, 0 } }) {
        TZokCad source(&platform::canvas::ConverterScreenDensity());
        source.SetRatio(100);
        addWallShapes(source);
        auto &set = dynamic_cast<TWallSet &>(*source.Shapes.at(0));
        while (set.Walls.size() > c.walls)
            delete set.Walls.takeLast();
        source.AddShape(soPolyLine, { MyPoint(0, 0), MyPoint(1, 1) });
        source.AddShape(soPolyLine, { MyPoint(2, 2), MyPoint(3, 1), MyPoint(4, 2) });
        const QString expected = fields(set);

        QByteArray bytes = planFileBytes(source);
        const QByteArray item = countItem(c.id, c.stored);
        const qsizetype at = bytes.indexOf(item);
        ASSERT_GE(at, 0) << c.name;
        bytes.replace(at, item.size(), countItem(c.id, 3));
        ConverterFixture g;
        {
            TMemoryStream stream(bytes);
            ASSERT_TRUE(g.cad->LoadFromFileRAW(stream)) << c.name;
        }
        const TArrMyShapes &shapes = g.cad->Shapes;
        EXPECT_EQ(shapes.size(), 3) << c.name << ": every later shape loads";
        if (shapes.size() != 3)
            continue;
        EXPECT_EQ(fields(dynamic_cast<TWallSet &>(*shapes.at(0))), expected) << c.name;
        EXPECT_EQ(shapes.at(1)->Points.size(), 2) << c.name;
        EXPECT_EQ(shapes.at(2)->Points.size(), 3) << c.name;
    }
}

TEST_F(WallRecords, DeviceBlocksBothWays)
{
    TWallSet &s = generated();
    const QByteArray record = deviceRecord(s, false);
    QList<int> tags = tagsOf(QByteArray(10, '\0') + record);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 1000), 5) << "set, three walls, the opening";
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 1001), 5);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 10002), 5);
    EXPECT_EQ(tags.count(90000), 0);
    const auto back = readDeviceRecord(cad, record);
    auto *set = dynamic_cast<TWallSet *>(back.get());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(fields(*set).section(QLatin1Char(' '), 0, 0), QStringLiteral("0.3"));
    EXPECT_EQ(fields(*set).section(QLatin1Char(' '), 3), fields(s).section(QLatin1Char(' '), 3));
    for (const TWall *w : set->Walls)
        EXPECT_EQ(w->FParent, set) << "walls read back know their set";

    const QList<int> appTags = tagsOf(QByteArray(10, '\0') + deviceRecord(s, true));
    EXPECT_EQ(appTags.count(10002), 0) << "app mode leaves out the identity blocks";
}

// In app mode a set that overlaps a set below it records the overlap after its walls, at
// zoom 1 in view pixels without the scrolling, whatever the view's zoom; the zoom stays.
TEST_F(WallRecords, AppModeRecordsTheOverlapWithTheSetsBelow)
{
    const double k = cad.GetPixelFromMeter(1); // pixels per metre at zoom 1
    const auto addSet = [this](QPointF a, QPointF b) {
        auto *s = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
        auto *w = dynamic_cast<TWall *>(cad.NewShape(soWall));
        w->FDicke = 0.3;
        w->AddPoint(MyPoint(float(a.x()), float(a.y())));
        w->AddPoint(MyPoint(float(b.x()), float(b.y())));
        s->AddWall(w, false);
        cad.AddShape(s);
        return s;
    };
    TWallSet *below = addSet({ 0, 5 }, { 6, 5 });
    TWallSet *above = addSet({ 3, 2 }, { 3, 8 });
    TWallSet *apart = addSet({ 10, 2 }, { 10, 8 });
    cad.SetZoom(2.5f);

    const QList<int> oneWall { 1000, 10000, 10001, 10003, 10006, 1000, 10000, 10001, 10004,
        10003, 10006, 1001 };
    struct Case
    {
        const char *name;
        TWallSet *set;
        bool app;
        bool overlap;
    };
    for (const Case &c : { Case { "above, app", above, true, true },
             Case { "above, plain", above, false, false }, Case { "below, app", below, true, false },
             Case { "apart, app", apart, true, false } }) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(*c.set, c.app);
        QList<int> expected = oneWall;
        if (!c.app) {
            expected.insert(3, 10002);
            expected.insert(9, 10002);
        }
        if (c.overlap)
            expected << 90000 << 90001;
        expected << 1001;
        EXPECT_EQ(tagsOf(bytes), expected);
        EXPECT_EQ(cad.Zoom(), 2.5f);
    }

    // The polygon: the square where the two walls cross, in pixels at zoom 1 to a hundredth.
    const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(*above, true);
    const QList<Block> blocks = blocksOf(bytes);
    const auto block = std::find_if(
        blocks.cbegin(), blocks.cend(), [](const Block &b) { return b.tag == 90001; });
    ASSERT_NE(block, blocks.cend());
    TMemoryStream in(bytes.mid(block->offset, block->size));
    EXPECT_EQ(in.ReadInt16(), 1);
    ASSERT_EQ(in.ReadInt32(), 1) << "one polygon";
    EXPECT_EQ(in.ReadInt16(), 3);
    const std::int32_t n = in.ReadInt32();
    ASSERT_GE(n, 4);
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (std::int32_t i = 0; i < n; ++i) {
        const double x = in.ReadSingle();
        const double y = in.ReadSingle();
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_NEAR(left, 2.85 * k, 0.02);
    EXPECT_NEAR(right, 3.15 * k, 0.02);
    EXPECT_NEAR(top, 4.85 * k, 0.02);
    EXPECT_NEAR(bottom, 5.15 * k, 0.02);

    // A write that fails while the polygons go out leaves the view's zoom as it was.
    struct TFailingStream : TMemoryStream
    {
        std::int64_t limit = 0;
        std::int64_t Write(const void *buffer, std::int64_t count) override
        {
            if (Position() + count > limit)
                throw platform::rtl::EWriteError(QStringLiteral("full"));
            return TMemoryStream::Write(buffer, count);
        }
    };
    TFailingStream failing;
    failing.limit = bytes.size() - 10 - 12; // inside the last polygon's points
    {
        TTaggedWriter writer(1.0f, failing);
        writer.SetOptions(TTaggedOptions { 1.0f, true });
        EXPECT_THROW(above->SaveFile(writer, 1000), platform::rtl::EWriteError);
    }
    EXPECT_EQ(cad.Zoom(), 2.5f);

    // Reading the record back skips the polygons.
    const auto back = readDeviceRecord(cad, deviceRecord(*above, true));
    auto *set = dynamic_cast<TWallSet *>(back.get());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->Walls.size(), 1);
    EXPECT_EQ(set->Walls[0]->FDicke, 0.3);
}

// A plan with a wall set through the plan file and the device format.
TEST_F(WallRecords, PlanThroughBothFormats)
{
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    source.SetRatio(100);
    addWallShapes(source, 1, 2);
    const QString expected = fields(dynamic_cast<TWallSet &>(*source.Shapes.at(0)));
    {
        TMemoryStream stream(planFileBytes(source));
        ASSERT_TRUE(cad.LoadFromFileRAW(stream));
    }
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(fields(dynamic_cast<TWallSet &>(*cad.Shapes.at(0))), expected);
    ConverterFixture g;
    {
        TMemoryStream stream(deviceBytes(source));
        ASSERT_TRUE(g.cad->LoadFromStream(stream));
    }
    ASSERT_EQ(g.cad->Shapes.size(), 1);
    const QString device = fields(dynamic_cast<TWallSet &>(*g.cad->Shapes.at(0)));
    EXPECT_EQ(device.section(QLatin1Char(' '), 3), expected.section(QLatin1Char(' '), 3));
}

} // namespace
