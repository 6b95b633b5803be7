// The plan file: sections, header, version rule, trailer, progress, protocol and the safe
// write.
#include "PlanFileFixture.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Fixture for reading and writing whole plan files. Its static helpers write items one at a time
// in the reader's order, so that a test can leave out, change or damage a single one.
struct PlanFile : ::testing::Test
{
    ConverterFixture f;
    // Bound to the control inside `f`, so `f` must stay declared before it.
    TZokCad &cad = *f.cad;
    QTemporaryDir dir;

    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    // A plan file built item by item: the header with the given extra items, then sections.
    static void header(TMemoryStream &s, const std::function<void(TMemoryStream &)> &items)
    {
        // This item has to come first: the loader takes the stream for a plan file by its value
        // and refuses it otherwise. The extra items belong between it and the closing pair 2998
        // and 1001.
        WriteRawValue(s, 1002, TRawVariant::LongWord(21121978));
        items(s);
        WriteRawValue(s, 2998, TRawVariant::LongWord(21121978));
        WriteRawValue(s, 1001, TRawVariant::Byte(0));
    }
    // Opens or closes a section. The value -1 sets it apart from the record items, which use the
    // shape section's IDs with the record's index as value.
    static void marker(TMemoryStream &s, int id) { WriteRawValue(s, id, TRawVariant::Int8(-1)); }
    static void item(TMemoryStream &s, int id, std::int32_t v)
    {
        WriteRawValue(s, id, TRawVariant(v));
    }

    // A plan whose layer section says Count and holds one real layer record ("einzig"), with
    // good sections after it; Rest is set to the bytes after the count item. Integer items
    // hold 32 bits in the file: a larger count comes as a floating-point item.
    static QByteArray fileWithLayerCount(std::int64_t Count, std::int64_t *Rest = nullptr)
    {
        TMemoryStream s;
        header(s, [](TMemoryStream &) {});
        TZokCad source(&platform::canvas::ConverterScreenDensity());
        source.AddLayer(source.Layers, QStringLiteral("einzig"), QString());
        source.AddShape(source.NewShape(0));
        marker(s, 3000);
        // The cast tells whether the count survives 32 bits: 5 stays 5 and is written as an
        // integer, 2^32 + 1 becomes 1 and so goes out as a double.
        WriteRawValue(s, 3002,
            Count == std::int32_t(Count) ? TRawVariant::Int64(Count) : TRawVariant(double(Count)));
        const std::int64_t afterCount = s.Data().size();
        // Exactly one record is written, whatever Count claims.
        source.Layers[0]->SaveToRaw(s, 0);
        marker(s, 3001);
        source.SaveReferenceLines(s);
        source.SaveShapes(s);
        // Rest covers the layer record, its end marker, the reference lines and the shapes. The
        // count item lies before it, so Rest doesn't depend on how that item was written.
        if (Rest)
            *Rest = s.Data().size() - afterCount;
        return s.Data();
    }

    // A complete file with chosen header items: real sections in the order in which the writer
    // puts them, closed by the trailer.
    QByteArray fileWith(const std::function<void(TMemoryStream &)> &headerItems, int shapes = 1)
    {
        TMemoryStream s;
        header(s, headerItems);
        TZokCad source(&platform::canvas::ConverterScreenDensity());
        for (int i = 0; i < shapes; ++i)
            source.AddShape(source.NewShape(0));
        source.SaveLayers(s);
        source.SaveReferenceLines(s);
        source.SaveShapes(s);
        source.SaveOrderedSymbolList(s);
        source.SaveVerifyCode(s);
        return s.Data();
    }

    bool load(const QByteArray &bytes, int *version = nullptr)
    {
        TMemoryStream s(bytes);
        // The load reports -1 for a file without a version, so -2 stands for a version that was
        // not set at all.
        int v = -2;
        const bool ok = cad.LoadFromFileRAW(s, v);
        if (version)
            *version = v;
        return ok;
    }
};

TEST_F(PlanFile, EmptyPlanWritesEverySectionAndReadsBack)
{
    cad.SetRatio(50);
    const QByteArray bytes = planFileBytes(cad);
    // The order is that of the file: header up to 1001, layers, reference lines, shapes, symbol
    // order and the trailer 2999. An empty section still has its start, count and end. A new item
    // in the writer has to be added here in its place.
    const QList<int> expected = { 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1013, 1014,
        1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029,
        1030, 1031, 1032, 1034, 2998, 1001, 3000, 3002, 3001, 25000, 25002, 25001, 4000, 4002, 4001,
        4090, 1035, 4091, 2999 };
    EXPECT_EQ(itemIds(bytes), expected);

    ConverterFixture g;
    // Differs from the 50 in the file, so the ratio checked below can't be a leftover.
    g.cad->SetRatio(7);
    TMemoryStream s(bytes);
    EXPECT_TRUE(g.cad->LoadFromFileRAW(s));
    EXPECT_TRUE(g.cad->Shapes.isEmpty());
    EXPECT_TRUE(g.cad->Layers.isEmpty());
    EXPECT_EQ(g.cad->Ratio(), 50.0f);
    EXPECT_FALSE(g.cad->DocumentModified());
}

TEST_F(PlanFile, FileRoundTripGivesTheSameDocument)
{
    fillPlan(cad, 25);
    cad.SetZoom(2.5f);
    cad.FrameSettings.FrameLeftMM = 12.5;
    cad.TitleSettings.Location = platform::canvas::TRect { 1, 2, 300, 40 };
    cad.SelectedShapeColor = 0x00FF00;
    cad.SaveToFileRAW(path("plan.zokcad"));
    // A successful save clears the modified flag.
    EXPECT_FALSE(cad.DocumentModified());
    // Nothing of the temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    ConverterFixture g;
    int version = 0;
    ASSERT_TRUE(g.cad->LoadFromFileRAW(path("plan.zokcad"), version));
    // The test sets no version itself; 2015 is what the fixture's control writes.
    EXPECT_EQ(version, 2015);
    // Comparing as std::string lets a failed check print readable text.
    EXPECT_EQ(describe(*g.cad, false).toStdString(), describe(cad, false).toStdString());
    EXPECT_EQ(g.cad->FBaseFile, path("plan.zokcad"));
    // The base path keeps its closing slash.
    EXPECT_EQ(g.cad->FBasePath, dir.path() + QLatin1Char('/'));
    // The empty polylines of the plan (code 1 without points) are not among them.
    EXPECT_TRUE(g.messages().isEmpty());
}

TEST_F(PlanFile, TrailerIsTheLastTenBytes)
{
    fillPlan(cad, 3);
    cad.SaveToFileRAW(path("t.zokcad"));
    QFile file(path("t.zokcad"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Ten bytes are one whole item: 4 for the ID, 2 for the type and 4 for the value, read in this
    // order below.
    TMemoryStream tail(bytes.right(10));
    EXPECT_EQ(tail.ReadInt32(), 2999);
    EXPECT_EQ(tail.ReadUInt16(), 3);
    // The same number as in the first item of the file. If the write stopped early, it would be
    // missing here.
    EXPECT_EQ(tail.ReadInt32(), 21121978);
    EXPECT_TRUE(cad.CheckVerifyFileFlag(path("t.zokcad")));

    QFile shortFile(path("short.zokcad"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    // One byte less than the trailer needs, so the check has to answer false and not read before
    // the start of the file.
    shortFile.write(bytes.right(9));
    // Closing flushes the bytes; the QFile is still alive while the check opens the same path.
    shortFile.close();
    EXPECT_FALSE(cad.CheckVerifyFileFlag(path("short.zokcad")));
    EXPECT_FALSE(cad.CheckVerifyFileFlag(path("missing.zokcad")));
}

TEST_F(PlanFile, ProgressEveryFivePercent)
{
    struct Case
    {
        int shapes;
        // The numbers fit a step of 5 percent of the shapes, with halves rounded to the even
        // number. 30 shapes give 1.5, so 2, and 15 events; 50 give 2.5, so 2, and 25 events; 70
        // give 3.5, so 4, and 17 events. For 10 shapes the step rounds to 0 and each shape
        // reports.
        int events;
    };
    const Case cases[] = { { 10, 10 }, { 30, 15 }, { 50, 25 }, { 70, 17 } };
    for (const Case &c : cases) {
        ConverterFixture source;
        for (int i = 0; i < c.shapes; ++i)
            source.cad->AddShape(source.cad->NewShape(0));
        ProgressLog saved;
        // The handler must be in place before planFileBytes, since the events come during the
        // save.
        recordProgress(*source.cad, false, saved);
        const QByteArray bytes = planFileBytes(*source.cad);
        EXPECT_EQ(saved.running.size(), c.events) << c.shapes << " shapes saved";

        ConverterFixture target;
        ProgressLog loaded;
        recordProgress(*target.cad, true, loaded);
        TMemoryStream s(bytes);
        ASSERT_TRUE(target.cad->LoadFromFileRAW(s));
        EXPECT_EQ(loaded.running.size(), c.events) << c.shapes << " shapes loaded";
        // The start and the end are reported once each, however many shapes are loaded between
        // them.
        EXPECT_EQ(loaded.stages, (QList<int> { psStarting, psEnding }));
        EXPECT_EQ(target.cad->Shapes.size(), c.shapes);
    }
}

TEST_F(PlanFile, VersionRule)
{
    struct Case
    {
        int fileVersion; // 0: no item 1034
        int controlVersion;
        bool opens;
    };
    // A plan is refused when its version is higher than the control's. A control version of -1
    // switches the rule off, and a file without item 1034 opens in either case.
    const Case cases[] = { { 2020, 2015, false }, { 2020, -1, true }, { 2020, 2020, true },
        { 2020, 2030, true }, { 0, 2015, true }, { 0, -1, true } };
    for (const Case &c : cases) {
        ConverterFixture g;
        g.cad->Version = c.controlVersion;
        g.cad->TitleSettings.Text = QStringLiteral("vorher");
        const QByteArray bytes = fileWith([&](TMemoryStream &s) {
            if (c.fileVersion)
                item(s, 1034, c.fileVersion);
            // The title follows the version in the header. A loader that applied items as it read
            // them would have changed the title before it could refuse the plan.
            WriteRawValue(s, 1020, TRawVariant(QStringLiteral("neu")));
        });
        TMemoryStream stream(bytes);
        int v = 0;
        EXPECT_EQ(g.cad->LoadFromFileRAW(stream, v), c.opens) << c.fileVersion << c.controlVersion;
        // The version is reported for a refused plan too, and -1 stands for a file that has none.
        EXPECT_EQ(v, c.fileVersion ? c.fileVersion : -1);
        EXPECT_EQ(g.cad->Shapes.size(), c.opens ? 1 : 0);
        // A refused plan leaves the header as it was.
        EXPECT_EQ(
            g.cad->TitleSettings.Text, c.opens ? QStringLiteral("neu") : QStringLiteral("vorher"));
        if (c.opens) {
            EXPECT_TRUE(g.messages().isEmpty());
        } else {
            ASSERT_EQ(g.messages().size(), 1);
            EXPECT_EQ(g.messages()[0],
                QStringLiteral("Der Plan wurde mit der neueren "
                               "Programmversion 2020 erstellt und kann "
                               "daher nicht geöffnet werden."));
        }
    }
}

TEST_F(PlanFile, ZoomAndRatioFromTheHeader)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double zoom;
        double ratio;
        float expectZoom;
        float expectRatio;
    };
    // The control starts at zoom 3 and ratio 200; what is not a usable number keeps them.
    const Case cases[] = { { 0, 100, 1.0f, 100 }, { 120, 100, 50.0f, 100 }, { 0.004, 1, 1.0f, 1 },
        { 2, 0, 2.0f, 200 }, { nan, nan, 3.0f, 200 }, { inf, -5, 3.0f, 200 },
        { -inf, inf, 3.0f, 200 }, { 1e300, 1e300, 50.0f, 200 } };
    for (const Case &c : cases) {
        ConverterFixture g;
        // Zoom and ratio are set before the load, because the rejected values are expected to
        // leave exactly these.
        g.cad->SetZoom(3);
        g.cad->SetRatio(200);
        const QByteArray bytes = fileWith([&](TMemoryStream &s) {
            WriteRawValue(s, 1005, TRawVariant(c.zoom));
            WriteRawValue(s, 1006, TRawVariant(c.ratio));
        });
        TMemoryStream stream(bytes);
        ASSERT_TRUE(g.cad->LoadFromFileRAW(stream));
        EXPECT_EQ(g.cad->Zoom(), c.expectZoom) << c.zoom;
        EXPECT_EQ(g.cad->Ratio(), c.expectRatio) << c.ratio;
        // The conversion to pixels must still give a finite number, whatever the header held.
        EXPECT_TRUE(std::isfinite(g.cad->GetPixelFromMeter(1.0)));
    }
}

TEST_F(PlanFile, ScrollPositionFromTheHeaderStaysWhereTheViewCanScroll)
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    struct Case
    {
        TPoint stored;
        TPoint expect;
    };
    // Each coordinate is limited by itself to 0 up to 2^28: (7, lowest) becomes (7, 0) and keeps
    // its x, while the highest x becomes 268435456 and leaves y at 5.
    const Case cases[] = { { TPoint(120, 80), TPoint(120, 80) }, { TPoint(0, 0), TPoint(0, 0) },
        { TPoint(lowest, -20), TPoint(0, 0) }, { TPoint(highest, 5), TPoint(1 << 28, 5) },
        { TPoint(7, lowest), TPoint(7, 0) } };
    for (const Case &c : cases) {
        ConverterFixture g;
        const QByteArray bytes
            = fileWith([&](TMemoryStream &s) { WriteRawPoint(s, 1007, c.stored); });
        TMemoryStream stream(bytes);
        ASSERT_TRUE(g.cad->LoadFromFileRAW(stream));
        EXPECT_EQ(g.cad->TopLeft(), c.expect) << c.stored.x() << "," << c.stored.y();
        // The apps' device form draws the wall overlaps from the scroll position.
        addWallShapes(*g.cad);
        TMemoryStream device;
        g.cad->SaveTagFile(device, TTaggedOptions { 1.0f, true });
        EXPECT_GT(device.Size(), 14);
    }
}

TEST_F(PlanFile, UnknownFirstItemChangesNothing)
{
    fillPlan(cad, 2);
    // Taken before the load, to show that a refused file leaves the open document as it was.
    const QString before = describe(cad, false);
    TMemoryStream s;
    // The ID is the right one and just the value is wrong, so looking at the ID alone would not be
    // enough.
    WriteRawValue(s, 1002, TRawVariant(std::int32_t(12345)));
    WriteRawValue(s, 1020, TRawVariant(QStringLiteral("fremd")));
    // A good plan follows the foreign items. A loader that skipped ahead to the first item it
    // knows would load it.
    const QByteArray other = s.Data() + planFileBytes(cad);
    EXPECT_FALSE(load(other));
    EXPECT_EQ(describe(cad, false), before);
    EXPECT_EQ(f.messages(), QStringList { QStringLiteral("Unbekanntes Dateiformat.") });

    cad.SetPreviewLoadingMode(true);
    EXPECT_FALSE(load(other));
    // Still the one message from the first attempt: in preview mode the load fails without a
    // dialog.
    EXPECT_EQ(f.messages().size(), 1);
}

TEST_F(PlanFile, SaveWhileSavingWritesNothing)
{
    int nestedEvents = 0;
    bool inside = false;
    cad.OnSavingProcess = [&](TObject *, TProgressStage stage, std::uint8_t, bool,
                              const platform::canvas::TRect &, const QString &) {
        // An event that arrives while `inside` is set can only come from a nested save, which must
        // not get as far as reporting progress.
        if (inside) {
            ++nestedEvents;
            return;
        }
        // The nested saves are tried just at the start event, while the outer save is under way.
        if (stage == psStarting) {
            inside = true;
            cad.SaveToFileRAW(path("nested.zokcad"));
            cad.SaveTagFile(path("nested.dev"));
            TMemoryStream m;
            cad.SaveTagFile(m);
            // The save to a stream has no file whose absence could be checked, so the stream has
            // to stay empty.
            EXPECT_EQ(m.Size(), 0);
            inside = false;
        }
    };
    cad.SaveToFileRAW(path("outer.zokcad"));
    EXPECT_TRUE(QFile::exists(path("outer.zokcad")));
    EXPECT_FALSE(QFile::exists(path("nested.zokcad")));
    EXPECT_FALSE(QFile::exists(path("nested.dev")));
    EXPECT_EQ(nestedEvents, 0);
}

TEST_F(PlanFile, EmptyShapesAreDroppedAndUnknownKindsBecomeBaseShapes)
{
    TMemoryStream s;
    header(s, [](TMemoryStream &) {});
    TZokCad empty(&platform::canvas::ConverterScreenDensity());
    empty.SaveLayers(s);
    empty.SaveReferenceLines(s);
    marker(s, 4000);
    WriteRawValue(s, 4002, TRawVariant::Int64(4));
    // The kind codes of the four records: 1 is a polyline, and 32 and 40 are kinds the reader
    // doesn't know. The first and the last differ only in their points.
    const std::uint16_t words[] = { 1, 32, 40, 1 };
    for (int j = 0; j < 4; ++j) {
        // A record is framed by the section's own IDs 4000 and 4001, with its index as value where
        // the section's markers have -1.
        item(s, 4000, j);
        WriteRawValue(s, 3998, TRawVariant::Word(words[j]));
        WriteRawValue(s, 4011, TRawVariant(QStringLiteral("s%1").arg(j)));
        // Just the last record gets points. The first polyline stays empty and is dropped, so
        // three of the four records remain.
        if (j == 3)
            WriteRawPointArray(s, 4023, TArrMyPoint(2), 1);
        item(s, 4001, j);
    }
    marker(s, 4001);
    ASSERT_TRUE(load(s.Data()));
    ASSERT_EQ(cad.Shapes.size(), 3);
    // The dropped record was the first, so index 0 now holds the second one, "s1".
    EXPECT_EQ(cad.Shapes[0]->FName, QStringLiteral("s1"));
    EXPECT_EQ(ShapeTypeOf(cad.Shapes[0]), soBaseObject);
    EXPECT_EQ(ShapeTypeOf(cad.Shapes[1]), soBaseObject);
    EXPECT_EQ(ShapeTypeOf(cad.Shapes[2]), soPolyLine);
}

// Read shapes take GUID and name from their records; a record without them gives what a new
// shape has: a fresh GUID and the default name numbered by the shapes before it. An empty
// name in the record stays empty.
TEST_F(PlanFile, ShapesWithoutGuidOrNameGetTheNewShapeDefaults)
{
    TMemoryStream s;
    header(s, [](TMemoryStream &) {});
    TZokCad empty(&platform::canvas::ConverterScreenDensity());
    empty.SaveLayers(s);
    empty.SaveReferenceLines(s);
    marker(s, 4000);
    WriteRawValue(s, 4002, TRawVariant::Int64(3));
    const QString given = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    for (int j = 0; j < 3; ++j) {
        item(s, 4000, j);
        WriteRawValue(s, 3998, TRawVariant::Word(0));
        // Only the middle record has a GUID and a name, and that name is empty. The reader has to
        // tell an empty name from a missing one.
        if (j == 1) {
            WriteRawValue(s, 4009, TRawVariant(given));
            WriteRawValue(s, 4011, TRawVariant(QString()));
        }
        item(s, 4001, j);
    }
    marker(s, 4001);
    ASSERT_TRUE(load(s.Data()));
    ASSERT_EQ(cad.Shapes.size(), 3);
    // The default name depends on the control's language, so the expected word does too.
    const QString word
        = cad.Language() == lgGerman ? QStringLiteral("Objekt ") : QStringLiteral("Object ");
    EXPECT_EQ(cad.Shapes[0]->FName, word + QLatin1Char('0'));
    EXPECT_EQ(cad.Shapes[1]->FName, QString());
    EXPECT_EQ(cad.Shapes[1]->FGUID, given);
    // The number counts the shapes before this one, including the one with the empty name, so the
    // third shape gets 2 and not 1.
    EXPECT_EQ(cad.Shapes[2]->FName, word + QLatin1Char('2'));
    // A GUID in text form has 36 characters, and the two braces make 38.
    EXPECT_EQ(cad.Shapes[0]->FGUID.size(), 38);
    EXPECT_EQ(cad.Shapes[2]->FGUID.size(), 38);
    EXPECT_NE(cad.Shapes[0]->FGUID, cad.Shapes[2]->FGUID);
    // A shape made after the read is complete at once.
    std::unique_ptr<TBaseShape> made(cad.NewShape(0));
    EXPECT_EQ(made->FGUID.size(), 38);
    // The new shape has not been added to the plan, which holds three shapes, so its number is 3.
    EXPECT_EQ(made->FName, word + QLatin1Char('3'));
}

TEST_F(PlanFile, ReferenceLinesAndOlderFilesWithoutThem)
{
    TMemoryStream s;
    header(s, [](TMemoryStream &) {});
    TZokCad layers(&platform::canvas::ConverterScreenDensity());
    layers.AddLayer(layers.Layers, QStringLiteral("A"), QString());
    layers.SaveLayers(s);
    // The length of the file up to the end of the layers; the older file below is cut off here.
    const qint64 afterLayers = s.Position();
    marker(s, 25000);
    WriteRawValue(s, 25002, TRawVariant::Int64(3));
    const double values[] = { 1.5, 2.5, -1 };
    for (int i = 0; i < 3; ++i) {
        item(s, 25003, i);
        WriteRawValue(s, 25005, TRawVariant(values[i]));
        // The third record has the value -1 and no item 25006. Three records are announced and
        // just the first two come back.
        if (i < 2)
            WriteRawValue(s, 25006, TRawVariant::Byte(std::uint8_t(i)));
        item(s, 25004, i);
    }
    marker(s, 25001);
    // The shape section has a stream of its own, so it can follow either the reference lines or,
    // for the older file, the layers directly.
    TMemoryStream shapes;
    layers.AddShape(layers.NewShape(0));
    layers.SaveShapes(shapes);

    ASSERT_TRUE(load(s.Data() + shapes.Data()));
    ASSERT_EQ(cad.ReferenceLines.size(), 2);
    EXPECT_EQ(cad.ReferenceLines[0].Value, 1.5);
    EXPECT_EQ(cad.ReferenceLines[0].RTyp, 0);
    EXPECT_EQ(cad.ReferenceLines[1].RTyp, 1);
    EXPECT_EQ(cad.Shapes.size(), 1);

    // A file from before reference lines: the shapes after the layers still load.
    ConverterFixture g;
    TMemoryStream older(s.Data().left(afterLayers) + shapes.Data());
    ASSERT_TRUE(g.cad->LoadFromFileRAW(older));
    EXPECT_EQ(g.cad->Layers.size(), 1);
    EXPECT_TRUE(g.cad->ReferenceLines.isEmpty());
    EXPECT_EQ(g.cad->Shapes.size(), 1);
}

TEST_F(PlanFile, SectionCountsAreCheckedAgainstTheFile)
{
    struct Case
    {
        const char *name;
        int startId;
        int countId;
        std::int64_t count;
    };
    const Case cases[]
        = { { "layers", 3000, 3002, 2000000000 }, { "reference lines", 25000, 25002, 100000000 },
              { "shapes", 4000, 4002, 300000000 }, { "negative", 3000, 3002, -3 } };
    for (const Case &c : cases) {
        ConverterFixture g;
        // With one flag switched on, options left off by the failed load would show in the
        // comparison.
        g.cad->DefaultPenOptions.UseOptions = true;
        const QString flags = defaultFlags(*g.cad);
        TMemoryStream s;
        header(s, [](TMemoryStream &) {});
        // The sections before the damaged one, so that its scan finds it.
        TZokCad empty(&platform::canvas::ConverterScreenDensity());
        if (c.startId != 3000)
            empty.SaveLayers(s);
        if (c.startId == 4000)
            empty.SaveReferenceLines(s);
        marker(s, c.startId);
        WriteRawValue(s, c.countId, TRawVariant::Int64(c.count));
        // About 200 bytes follow the count, far too few for the records it claims. The negative
        // count has to raise as well and not pass as an empty section.
        TMemoryStream stream(s.Data() + QByteArray(200, '\0'));
        EXPECT_THROW(g.cad->LoadFromFileRAW(stream), platform::rtl::EReadError) << c.name;
        // The load raises in the middle of reading, and the user's options must be back all the
        // same.
        EXPECT_EQ(defaultFlags(*g.cad), flags) << c.name;
    }
}

TEST_F(PlanFile, LayerCountWithoutRecordsAddsNoLayers)
{
    // The file claims five layers and holds one. Five records could fit into the bytes that
    // follow, so the count is accepted, but the four that aren't there must not become empty
    // layers.
    ASSERT_TRUE(load(fileWithLayerCount(5)));
    ASSERT_EQ(cad.Layers.size(), 1);
    EXPECT_EQ(cad.Layers[0]->Name, QStringLiteral("einzig"));
    EXPECT_EQ(cad.Shapes.size(), 1);
}

TEST_F(PlanFile, LayerCountsBeyondTheRestRaiseEvenWhenTheyTruncateToRealRecords)
{
    std::int64_t rest = 0;
    // This call just measures the bytes after the count item, from which the limits below are
    // worked out.
    fileWithLayerCount(1, &rest);
    ASSERT_GT(rest, 10);
    struct Case
    {
        const char *name;
        std::int64_t count;
        bool loads;
    };
    // The limit is one record for every 10 bytes after the count, rounded down: with 1234 bytes,
    // 123 records would load and 124 would raise. The first case would pass as a single layer if
    // it were cut to 32 bits before the check.
    const Case cases[] = {
        { "2^32 + 1, one layer once cut to 32 bits", (std::int64_t(1) << 32) + 1, false },
        { "one record more than the rest can hold", rest / 10 + 1, false },
        { "as many records as the rest can hold", rest / 10, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t sameRest = 0;
        const QByteArray bytes = fileWithLayerCount(c.count, &sameRest);
        // The limits were computed from the first file, so they hold only if this one has the same
        // number of bytes after its count.
        ASSERT_EQ(sameRest, rest);
        TZokCad target(&platform::canvas::ConverterScreenDensity());
        TMemoryStream stream(bytes);
        if (!c.loads) {
            EXPECT_THROW(target.LoadFromFileRAW(stream), platform::rtl::EReadError);
            continue;
        }
        // Declared outside the macro, so the result can be checked after the call that must not
        // raise.
        bool loaded = false;
        EXPECT_NO_THROW(loaded = target.LoadFromFileRAW(stream));
        EXPECT_TRUE(loaded);
        ASSERT_EQ(target.Layers.size(), 1);
        EXPECT_EQ(target.Layers[0]->Name, QStringLiteral("einzig"));
    }
}

TEST_F(PlanFile, ProtocolFileOnlyWhenAsked)
{
    fillPlan(cad, 3);
    // The second argument is the path of the protocol; without it no protocol is written, as the
    // end of the test shows.
    cad.SaveToFileRAW(path("p.zokcad"), path("p.log"));
    QFile log(path("p.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines
        = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 13);
    EXPECT_EQ(lines[0], QStringLiteral(">>>>>>>>LOG START"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" >>>> filestream create start")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" >>>> filestream create finished")));
    int shapeLines = 0;
    for (const QString &line : lines)
        shapeLines += line.contains(QStringLiteral(">>>> shapes #"));
    EXPECT_EQ(shapeLines, 3);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" >>>> shapes save end")));

    log.close();
    // The first log has to go, or the check below would find it and not a new one.
    QFile::remove(path("p.log"));
    cad.SaveToFileRAW(path("p.zokcad"));
    EXPECT_FALSE(QFile::exists(path("p.log")));
}

TEST_F(PlanFile, FailedWriteKeepsTheOldPlan)
{
    // The old plan, then a save in a child process whose file size limit stops the write.
    fillPlan(cad, 3);
    cad.SaveToFileRAW(path("keep.zokcad"));
    QFile file(path("keep.zokcad"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The old plan must be longer than the 1024 bytes the child may write, so that a file
    // overwritten in part can't pass for the old one.
    ASSERT_GT(before.size(), 2000);
    for (int buffered = 0; buffered < 2; ++buffered) {
        // Buffered writing may notice the failure later than direct writing, for instance when the
        // buffer is flushed, so both ways are tried.
        cad.IOBuffering = buffered ? (ciooBufferedRead | ciooBuferredWrite) : 0;
        fillPlan(cad, 200);
        // The size limit holds for a whole process, so it is set in a child and the test program
        // itself can go on writing.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default the signal for exceeding the limit ends the process. Once it is ignored,
            // the write call fails with an error that the save can turn into an exception.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit { 1024, 1024 };
            setrlimit(RLIMIT_FSIZE, &limit);
            // Exit codes: 0 if the save went through, 3 for the expected exception with the plan
            // still modified and no save in progress, 5 for that exception with a wrong state, 4
            // for an exception of another type.
            int code = 0;
            try {
                cad.SaveToFileRAW(path("keep.zokcad"));
            } catch (const platform::rtl::Exception &) {
                // The plan that was not saved still counts as modified.
                code = cad.DocumentModified() && !cad.Saving() ? 3 : 5;
            } catch (...) {
                code = 4;
            }
            // _exit runs no destructors. A normal return would let the child's copy of the fixture
            // delete the temporary directory that the parent still uses.
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Fails if a signal ended the child, in which case there is no exit code to read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed write raises and leaves the plan modified";
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
        // Just the old plan is left: the failed save has removed its temporary file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST_F(PlanFile, DefaultOptionsAreOffWhileShapesLoadAndComeBack)
{
    setAllDefaultFlags(cad, true);
    // One flag differs from the rest, so putting the options back must restore each one and not
    // set them all on.
    cad.DefaultArcOptions.UseOptions = false;
    const QString user = defaultFlags(cad);
    QString during;
    cad.OnLoadingProcess = [&](TObject *, TProgressStage stage, std::uint8_t, bool,
                               const platform::canvas::TRect &, const QString &) {
        // The flags are read during the running events, while shapes are being read; the last
        // reading is kept.
        if (stage == psRunning)
            during = defaultFlags(cad);
    };
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    source.AddShape(source.NewShape(0));
    ASSERT_TRUE(load(planFileBytes(source)));
    EXPECT_EQ(during, QString(22, QLatin1Char('0')));
    EXPECT_EQ(defaultFlags(cad), user);

    // Nested pairs: only the outermost saves and restores the user's flags.
    cad.BackUpDefaultSettings();
    EXPECT_EQ(defaultFlags(cad), QString(22, QLatin1Char('0')));
    cad.BackUpDefaultSettings();
    cad.RestoreDefaultSettings();
    // The inner pair has ended but the outer one is still open, so the flags stay off.
    EXPECT_EQ(defaultFlags(cad), QString(22, QLatin1Char('0')));
    cad.RestoreDefaultSettings();
    EXPECT_EQ(defaultFlags(cad), user);

    // A read that fails still gives them back.
    TMemoryStream damaged(planFileBytes(source).left(200) + QByteArray("\x01\x02\x03", 3));
    {
        // The load's own pair now lies inside this one. If the failed load closed a level too
        // many, the flags would be back too early at the check inside the block; if it left one
        // open, they would still be off after the block.
        TDefaultSettingsBackup outer(cad);
        try {
            cad.LoadFromFileRAW(damaged);
        } catch (const platform::rtl::Exception &) {
        }
        EXPECT_EQ(defaultFlags(cad), QString(22, QLatin1Char('0')));
    }
    EXPECT_EQ(defaultFlags(cad), user);
}

TEST_F(PlanFile, ReferenceReadTakesAnyVersionWithoutProgress)
{
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    // Higher than the 2015 of the reading control. An ordinary load would refuse this plan, while
    // the reference read takes it.
    source.Version = 2040;
    TLayer *hidden = source.AddLayer(source.Layers, QStringLiteral("aus"), QString());
    hidden->Visible = false;
    TLayer *shown = source.AddLayer(source.Layers, QStringLiteral("an"), QString());
    shown->Pen.Color = 0x0000AA;
    shown->LineWidth = 0.7;
    source.SetRatio(100);
    for (int i = 0; i < 3; ++i) {
        TBaseShape *s = source.NewShape(0);
        // Shape 0 is on the hidden layer and gets dropped. Shape 1 has its own colours and keeps
        // its layer's GUID. Shape 2 takes its look from the layer, so it gets the width 0.7 and
        // loses the reference.
        s->FLayer = i == 0 ? hidden->GUID : shown->GUID;
        s->FColorMode = i == 2 ? cmLAYERDefinesColor : cmOBJECTDefinesColor;
        source.AddShape(s);
    }
    int events = 0;
    cad.OnLoadingProcess = [&](TObject *, TProgressStage, std::uint8_t, bool,
                               const platform::canvas::TRect &, const QString &) { ++events; };
    TMemoryStream s(planFileBytes(source));
    TMyPoint page;
    // LoadFromFileRaw differs from LoadFromFileRAW just in the case of its last letters. It takes
    // a layer list and returns the page dimension, and it adds to the shapes already there.
    ASSERT_TRUE(cad.LoadFromFileRaw(cad.Layers, s, page));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(cad._impLayers.isEmpty());
    // 420 x 297 mm at 1:100 in metres; the test sets just the ratio, the page size is the
    // control's own.
    EXPECT_FLOAT_EQ(page.X, 42.0f);
    EXPECT_FLOAT_EQ(page.Y, 29.7f);
    ASSERT_EQ(cad.Shapes.size(), 2);
    EXPECT_EQ(cad.Shapes[0]->FLayer, shown->GUID);
    EXPECT_TRUE(cad.Shapes[1]->FLayer.isEmpty());
    EXPECT_EQ(cad.Shapes[1]->LineWidthMM(), 0.7);
    // No events came, yet the user's handler is still in place after the read.
    EXPECT_TRUE(cad.OnLoadingProcess != nullptr);

    // A referenced file that is no plan file adds nothing and reports it.
    TMemoryStream other(QByteArray(40, 'z') + planFileBytes(source));
    // The stream starts with 40 foreign bytes. The plan behind them must not be searched for, so
    // the two shapes from before remain the only ones.
    EXPECT_FALSE(cad.LoadFromFileRaw(cad.Layers, other, page));
    EXPECT_EQ(cad.Shapes.size(), 2);
    EXPECT_TRUE(cad._impLayers.isEmpty());
}

} // namespace
