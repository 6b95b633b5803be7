// The device format of the apps and LoadFromStream, the library's conversion road.
#include "PlanFileFixture.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <thread>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Checks the tagged device format from both sides: plans are saved and their tag sequence and
// block contents compared, and hand-made, patched or foreign bytes are fed to LoadFromStream. The
// tests work on the control held by the fixture, and where a result must be free of earlier state
// they load into a second one. Blocks are addressed by the offset and size that blocksOf reports,
// so a test can overwrite a value in place without moving what follows. The static convert makes
// its own control for each call, which lets the worker threads run it without sharing one.
struct DeviceFormat : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    // A plan with one layer, two reference lines and three shapes.
    void smallPlan()
    {
        cad.AddLayer(cad.Layers, QStringLiteral("EG"), QString());
        cad.AddReferenceLine(1, true);
        cad.AddReferenceLine(2, false);
        for (int i = 0; i < 3; ++i) {
            TBaseShape *s = cad.NewShape(0);
            // The X values 0, 1 and 2 tell the shapes apart after a reload; a later test
            // recognises the survivor by X = 2.
            s->AddPoint(MyPoint(float(i), 1));
            cad.AddShape(s);
        }
    }

    static QList<int> shapeTags() { return { 1000, 10000, 10001, 10002, 10004, 10003, 1001 }; }

    // The device bytes of a plan, converted the library's way: load, then save in app mode.
    static QByteArray convert(const QByteArray &bytes)
    {
        TZokCad converter(&platform::canvas::ConverterScreenDensity());
        TMemoryStream in(bytes);
        // An empty array stands for a refused stream, so callers test for it before comparing
        // bytes; two refusals would otherwise look equal.
        if (!converter.LoadFromStream(in))
            return {};
        TMemoryStream out;
        converter.SaveTagFile(out, TTaggedOptions { 1.0f, true });
        return out.Data();
    }
};

TEST_F(DeviceFormat, BlockSequenceOfASmallPlan)
{
    smallPlan();
    const QByteArray bytes = deviceBytes(cad);
    // The lead has no block header: 4 + 2 + 4 + 4 = 14 bytes that have to be read in this order,
    // since each read moves the position on.
    TMemoryStream lead(bytes);
    EXPECT_EQ(lead.ReadInt32(), 1002);
    EXPECT_EQ(lead.ReadUInt16(), 3);
    EXPECT_EQ(lead.ReadInt32(), 21121979);
    EXPECT_EQ(lead.ReadSingle(), 1.0f);

    // One layer gives one 1102-1104 run between 1100 and 1101, two reference lines give two
    // 1202-1204 runs between 1200 and 1201. The index of a tag here is also its index in blocksOf,
    // so 1, 6 and 14 below are 1100, 1200 and 1300.
    QList<int> expected = { 1400, 1100, 1102, 1103, 1104, 1101, 1200, 1202, 1203, 1204, 1202, 1203,
        1204, 1201, 1300 };
    for (int i = 0; i < 3; ++i)
        expected += shapeTags();
    expected << 1301;
    EXPECT_EQ(tagsOf(bytes), expected);
    const QList<Block> blocks = blocksOf(bytes);
    TMemoryStream content(bytes);
    content.SetPosition(blocks[1].offset);
    EXPECT_EQ(content.ReadInt32(), 1); // layer count
    content.SetPosition(blocks[6].offset);
    EXPECT_EQ(content.ReadInt32(), 2); // line count
    content.SetPosition(blocks[14].offset);
    EXPECT_EQ(content.ReadInt32(), 3); // shape count

    QList<int> app = expected;
    // App mode leaves out the reference lines, the eight tags at indexes 6 to 13, and tag 10002 of
    // each shape. removeOne takes the first match only, hence one pass per shape.
    app.erase(app.begin() + 6, app.begin() + 14);
    for (int i = 0; i < 3; ++i)
        app.removeOne(10002);
    EXPECT_EQ(tagsOf(deviceBytes(cad, true)), app);
    EXPECT_FALSE(cad.DocumentModified());
}

TEST_F(DeviceFormat, EmptyPlanInAppModeEndsWithASizedHeader)
{
    const QByteArray bytes = deviceBytes(cad, true);
    const QList<Block> blocks = blocksOf(bytes);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].tag, 1400);
    // The size field has to reach exactly to the end of the stream, so no empty layer or shape
    // section follows the header.
    EXPECT_EQ(blocks[0].offset + blocks[0].size, bytes.size());
    EXPECT_GT(blocks[0].size, 100);
}

TEST_F(DeviceFormat, HeaderBlockFromItsLayout)
{
    TMemoryStream b;
    b.WriteInt32(1002);
    b.WriteUInt16(3);
    b.WriteInt32(21121979);
    b.WriteSingle(1.0f);
    // The header goes into a stream of its own because its length has to be written ahead of it,
    // after tag 1400. Its values carry no tags, so only their order and width identify them.
    TMemoryStream h;
    h.WriteSingle(2.0f); // Zoom
    h.WriteSingle(250.0f); // Ratio
    h.WriteInt32(297);
    h.WriteInt32(210);
    h.WriteInt32(0x202020); // WorkspaceColor
    h.WriteBoolean(true); // DrawDocumentTitle
    h.WriteUtf8String(QStringLiteral("Obergeschoss"));
    h.WriteUtf8String(QStringLiteral("Tahoma"));
    h.WriteInt32(11);
    h.WriteInt32(0xFF);
    // Of the three flags only the middle one is set, which has to come back as exactly fsItalic.
    h.WriteBoolean(false);
    h.WriteBoolean(true);
    h.WriteBoolean(false);
    h.WriteDouble(14); // HeightMM
    h.WriteByte(2); // centred
    h.WriteByte(1);
    for (int v : { 5, 6, 290, 26 })
        h.WriteInt32(v);
    h.WriteByte(1); // user-defined location
    h.WriteBoolean(true); // DrawDocumentFrame
    h.WriteInt32(0x00FF00);
    for (double v : { 30.0, 10.0, 11.0, 12.0 }) // top, right, bottom, left
        h.WriteDouble(v);
    h.WriteInt32(40); // TopLeft
    h.WriteInt32(50);
    h.WriteDouble(0.05); // SnapWidth
    h.WriteDouble(0.2); // ReferenceSnapeWidth
    h.WriteBoolean(false); // Option1
    h.WriteInt32(0x111111);
    h.WriteInt32(0x222222);
    h.WriteInt32(0x333333);
    b.WriteInt32(1400);
    b.WriteInt32(std::int32_t(h.Size()));
    b.WriteBytes(h.Data());

    TMemoryStream in(b.Data());
    ASSERT_TRUE(cad.LoadFromStream(in));
    const TPlanHeader r = cad.HeaderValues();
    EXPECT_EQ(r.Zoom, 2.0f);
    EXPECT_EQ(r.Ratio, 250.0f);
    EXPECT_EQ(r.PageWidth, 297);
    EXPECT_EQ(cad.WorkspaceColor(), 0x202020u);
    EXPECT_EQ(r.TitleSettings.Text, QStringLiteral("Obergeschoss"));
    EXPECT_EQ(r.TitleSettings.Font.Name, QStringLiteral("Tahoma"));
    EXPECT_EQ(r.TitleSettings.Font.Style, platform::canvas::fsItalic);
    EXPECT_EQ(r.TitleSettings.HAlignment, taCenter);
    EXPECT_EQ(r.TitleSettings.Location, (platform::canvas::TRect { 5, 6, 290, 26 }));
    EXPECT_EQ(r.TitleSettings.LocationMode, tlmUserDefinedLocation);
    EXPECT_EQ(r.FrameSettings.FrameRightMM, 10.0);
    EXPECT_EQ(r.FrameSettings.FrameLeftMM, 12.0);
    EXPECT_EQ(r.TopLeft, TPoint(40, 50));
    EXPECT_EQ(r.ReferenceSnapeWidth, 0.2);
    EXPECT_FALSE(r.Option1);
    EXPECT_EQ(r.SelectedShapeColor, 0x333333u);

    // Written back, the header block has these bytes again.
    TMemoryStream out;
    cad.SaveTagFile(out);
    const QList<Block> blocks = blocksOf(out.Data());
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(out.Data().mid(blocks[0].offset, blocks[0].size).toHex(), h.Data().toHex());
}

// NaN, infinity, zero and negative values fall back to 1, while finite positive zooms are clamped:
// 1e9 becomes 400000 and 0.001 becomes 0.01. The ratio of 10 passes unchanged.
TEST_F(DeviceFormat, UnusableZoomAndRatioCountAsMissing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float zoom;
        float ratio;
        float expectZoom;
        float expectRatio;
    };
    // After LoadFromStream the values start from those of a new control (1 and 1).
    const Case cases[] = { { nan, nan, 1, 1 }, { 0, 0, 1, 1 }, { -2, -3, 1, 1 }, { inf, inf, 1, 1 },
        { 1e9f, 10, 400000, 10 }, { 0.001f, 10, 0.01f, 10 } };
    for (const Case &c : cases) {
        TZokCad source(&platform::canvas::ConverterScreenDensity());
        TMemoryStream out;
        source.SaveTagFile(out);
        QByteArray bytes = out.Data();
        const QList<Block> blocks = blocksOf(bytes);
        TMemoryStream patch(bytes);
        // Zoom and Ratio are the first two singles of the header, so eight bytes are overwritten
        // in place and the block size stays right.
        patch.SetPosition(blocks[0].offset);
        patch.WriteSingle(c.zoom);
        patch.WriteSingle(c.ratio);
        TMemoryStream in(patch.Data());
        ASSERT_TRUE(cad.LoadFromStream(in));
        EXPECT_FLOAT_EQ(cad.Zoom(), c.expectZoom) << c.zoom;
        EXPECT_EQ(cad.Ratio(), c.expectRatio) << c.ratio;
    }
}

TEST_F(DeviceFormat, ConvertedStreamsCarryTheDeviceMagic)
{
    smallPlan();
    const QByteArray device = convert(planFileBytes(cad));
    ASSERT_FALSE(device.isEmpty());
    TMemoryStream m(device);
    m.SetPosition(6);
    EXPECT_EQ(m.ReadInt32(), 21121979);
    // Converting the converted stream again gives the same bytes.
    EXPECT_EQ(convert(device), device);
}

TEST_F(DeviceFormat, BothFormatsLoadTheSameDocument)
{
    fillPlan(cad, 40);
    cad.SetZoom(1.5f);
    cad.FrameSettings.FrameTopMM = 9;
    for (TBaseShape *s : cad.Shapes)
        s->F_SP[8].clear(); // Language 7-10 are not part of the device format
    const QByteArray plan = planFileBytes(cad);
    const QByteArray device = deviceBytes(cad);

    ConverterFixture a;
    TMemoryStream planIn(plan);
    ASSERT_TRUE(a.cad->LoadFromStream(planIn));
    ConverterFixture b;
    TMemoryStream deviceIn(device);
    ASSERT_TRUE(b.cad->LoadFromStream(deviceIn));
    EXPECT_EQ(describe(*a.cad, true).toStdString(), describe(cad, true).toStdString());
    // Compared with the first load, which was just matched with the source, so all three
    // descriptions agree.
    EXPECT_EQ(describe(*b.cad, true).toStdString(), describe(*a.cad, true).toStdString());
    EXPECT_EQ(a.cad->FOrderedSymbolList, cad.FOrderedSymbolList);
    EXPECT_FALSE(b.cad->DocumentModified());
}

TEST_F(DeviceFormat, ShapesWithoutClassOrContentAreSkipped)
{
    smallPlan();
    cad.Shapes[1]->Points.clear();
    cad.FastDeleteShape(0);
    TBaseShape *line = cad.NewShape(soPolyLine); // an empty polyline
    cad.AddShape(line);
    QByteArray bytes = deviceBytes(cad);
    // The first shape's type code becomes 32, a code without a class.
    const QList<Block> blocks = blocksOf(bytes);
    int first = -1;
    for (int i = 0; i < blocks.size(); ++i) {
        if (blocks[i].tag == 1000 && first < 0)
            first = i;
    }
    ASSERT_GE(first, 0);
    // Changes a single byte at the start of the content, leaving the lengths and so the later
    // blocks where they were.
    bytes[blocks[first].offset] = char(32);
    ConverterFixture g;
    TMemoryStream in(bytes);
    ASSERT_TRUE(g.cad->LoadFromStream(in));
    ASSERT_EQ(g.cad->Shapes.size(), 1);
    EXPECT_EQ(g.cad->Shapes[0]->Points.size(), 1);
    EXPECT_EQ(g.cad->Shapes[0]->Points[0].X, 2.0f);
}

TEST_F(DeviceFormat, ProgressOfTenShapes)
{
    for (int i = 0; i < 10; ++i)
        cad.AddShape(cad.NewShape(0));
    const QByteArray bytes = deviceBytes(cad);
    ConverterFixture g;
    ProgressLog progress;
    recordProgress(*g.cad, true, progress);
    const QList<int> &percents = progress.running;
    TMemoryStream in(bytes);
    ASSERT_TRUE(g.cad->LoadFromStream(in));
    // With ten shapes announced and ten read, each adds 100 / 10 = 10 percent.
    EXPECT_EQ(percents, (QList<int> { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100 }));
}

TEST_F(DeviceFormat, WrongShapeCountKeepsProgressInRange)
{
    for (int i = 0; i < 6; ++i)
        cad.AddShape(cad.NewShape(0));
    // Six shapes are present whatever the count says: 2 would give 6 * 100 / 2 = 300 percent, and
    // 0 a division by zero, if used as it stands. The count must not decide how many shapes load
    // either; those are found by their blocks.
    for (std::int32_t count : { 0, 2, -4 }) {
        QByteArray bytes = deviceBytes(cad);
        const QList<Block> blocks = blocksOf(bytes);
        for (const Block &b : blocks) {
            if (b.tag == 1300) {
                TMemoryStream patch(bytes);
                patch.SetPosition(b.offset);
                patch.WriteInt32(count);
                bytes = patch.Data();
            }
        }
        ConverterFixture g;
        ProgressLog progress;
        recordProgress(*g.cad, true, progress);
        const QList<int> &percents = progress.running;
        TMemoryStream in(bytes);
        ASSERT_TRUE(g.cad->LoadFromStream(in));
        EXPECT_EQ(g.cad->Shapes.size(), 6) << count;
        ASSERT_FALSE(percents.isEmpty());
        for (int p : percents)
            EXPECT_LE(p, 100) << count;
        EXPECT_EQ(percents.last(), 100) << count;
    }
}

TEST_F(DeviceFormat, LoadFromStreamResultAndFreshHeader)
{
    // The plan before leaves nothing behind: a plan file without header values gets those of
    // a new control.
    fillPlan(cad, 3);
    cad.SetZoom(4);
    cad.TitleSettings.Text = QStringLiteral("vorher");
    TMemoryStream bare;
    // 21121978 marks a plan file, one less than the device magic 21121979.
    WriteRawValue(bare, 1002, TRawVariant::LongWord(21121978));
    WriteRawValue(bare, 1001, TRawVariant::Byte(0));
    TMemoryStream in(bare.Data());
    ASSERT_TRUE(cad.LoadFromStream(in));
    EXPECT_EQ(describeHeader(cad.HeaderValues()).toStdString(),
        describeHeader(TPlanHeader()).toStdString());
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_TRUE(cad.ReferenceLines.isEmpty());
    EXPECT_TRUE(cad.FOrderedSymbolList.isEmpty());

    // Neither a refused plan nor another kind of stream counts as read.
    ConverterFixture source;
    // A version the control refuses. The shape is there so that a partial load would show in the
    // emptiness check.
    source.cad->Version = 2030;
    source.cad->AddShape(source.cad->NewShape(0));
    TMemoryStream newer(planFileBytes(*source.cad));
    EXPECT_FALSE(cad.LoadFromStream(newer));
    EXPECT_TRUE(cad.Shapes.isEmpty());
    TMemoryStream other(QByteArray(64, 'x'));
    EXPECT_FALSE(cad.LoadFromStream(other));
    // Five bytes end inside the lead, so reading raises instead of returning false; callers have
    // to expect both.
    TMemoryStream tiny(QByteArray(5, '\0'));
    EXPECT_THROW(cad.LoadFromStream(tiny), platform::rtl::EReadError);
}

// The defaults exist twice, in the control and in TPlanHeader; the fresh-header test above relies
// on their agreeing.
TEST_F(DeviceFormat, NewControlHeaderMatchesTheHeaderDefaults)
{
    EXPECT_EQ(describeHeader(cad.HeaderValues()).toStdString(),
        describeHeader(TPlanHeader()).toStdString());
}

TEST_F(DeviceFormat, FileFormsWriteAndReadThroughFiles)
{
    QTemporaryDir dir;
    smallPlan();
    const QString file = dir.filePath(QStringLiteral("plan.dev"));
    cad.SaveTagFile(file);
    ConverterFixture g;
    g.cad->LoadTagFile(file);
    EXPECT_EQ(describe(*g.cad, true).toStdString(), describe(cad, true).toStdString());
    // A missing file neither raises nor clears the plan: the three shapes loaded before are still
    // there.
    g.cad->LoadTagFile(dir.filePath(QStringLiteral("missing.dev")));
    EXPECT_EQ(g.cad->Shapes.size(), 3);
}

TEST_F(DeviceFormat, ConvertersOnWorkerThreadsGiveTheMainThreadBytes)
{
    fillPlan(cad, 60);
    const QByteArray plan = planFileBytes(cad);
    const QByteArray expected = convert(plan);
    ASSERT_FALSE(expected.isEmpty());
    // One slot per worker, so the threads write without a lock; the assertions wait until both
    // have joined.
    QByteArray results[2];
    std::thread workers[2];
    for (int t = 0; t < 2; ++t)
        workers[t] = std::thread([&, t] {
            for (int round = 0; round < 5; ++round) {
                const QByteArray bytes = convert(plan);
                if (bytes != expected) {
                    // Keeps the first wrong result and stops, or a later good round would
                    // overwrite it.
                    results[t] = bytes;
                    return;
                }
                results[t] = bytes;
            }
        });
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}

} // namespace
