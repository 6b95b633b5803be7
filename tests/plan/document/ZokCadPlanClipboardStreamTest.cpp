// The system clipboard's stream of plan shapes: the bytes a copy puts there, the paste of
// them into another control, and the reader's answer to damaged or hostile payloads (any
// program can offer the private format).
#include "tests/plan/clipboard/PlanShapesText.h"
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanValueStream.h"
#include "plan/document/SystemClipboard.h"
#include "plan/document/ZokCadClipboard.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/Wall.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <limits>

using namespace plan;
using namespace plantest;

namespace {

// One plan item as the file format lays it out: Int32 ID, UInt16 type, the value.
QByteArray item(std::int32_t AId, std::uint16_t AType, const QByteArray &AValue)
{
    QByteArray out(6, '\0');
    qToLittleEndian(AId, out.data());
    qToLittleEndian(AType, out.data() + 4);
    return out + AValue;
}
QByteArray int8Item(std::int32_t AId, std::int8_t AValue)
{
    return item(AId, 16, QByteArray(1, char(AValue)));
}
QByteArray int32Item(std::int32_t AId, std::int32_t AValue)
{
    QByteArray v(4, '\0');
    qToLittleEndian(AValue, v.data());
    return item(AId, 3, v);
}
QByteArray longWordItem(std::int32_t AId, std::uint32_t AValue)
{
    QByteArray v(4, '\0');
    qToLittleEndian(AValue, v.data());
    return item(AId, 19, v);
}
QByteArray wordItem(std::int32_t AId, std::uint16_t AValue)
{
    QByteArray v(2, '\0');
    qToLittleEndian(AValue, v.data());
    return item(AId, 18, v);
}

QByteArray recordOf(TBaseShape &AShape, int AIndex)
{
    platform::rtl::TMemoryStream s;
    AShape.SaveToRaw(s, AIndex, 0, 0);
    return s.Data();
}

// A stream of the given records with a count item of its own.
QByteArray streamOf(const QList<QByteArray> &ARecords, const QByteArray &ACount)
{
    QByteArray out = int8Item(4000, -1) + ACount;
    for (int i = 0; i < ARecords.size(); ++i)
        out += int32Item(4000, i) + ARecords[i] + int32Item(4001, i);
    return out + int8Item(4001, -1);
}

QByteArray systemClipboardBytes()
{
    QByteArray bytes;
    qsizetype size = 0;
    systemclipboard::Data(
        systemclipboard::ZokFormatMimeType(), TZokCad::MaxClipboardStreamBytes, bytes, size);
    return bytes;
}

struct ClipboardStream : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    ConverterFixture g;
    TZokCad &other = *g.cad;

    void SetUp() override
    {
        cad.SetRatio(100);
        other.SetRatio(100);
    }
    TBaseShape *rect(TZokCad &ACad, float x, float y)
    {
        return ACad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 1, y + 2) });
    }
    TBaseShape *door(TZokCad &ACad, TWallSet *&ASet)
    {
        ASet = AddWallSet(ACad, { MyPoint(0, 0), MyPoint(4, 0) });
        std::unique_ptr<TBaseShape> model(ACad.NewShape(soDoor));
        model->AddPoint(MyPoint(0, 0));
        model->AddPoint(MyPoint(1, 0));
        model->FDistToPivot = 1;
        model->FLaenge = 1;
        ASet->Walls[0]->AddShapeOnWall(model.get());
        ACad.DoPreCalc_VisibilityAndModifiableCheck();
        return ASet->Walls[0]->ShapesOnWall.first();
    }
    // The records of a rectangle, a polyline and a door, written by their own classes.
    QByteArray rectRecord(int AIndex)
    {
        std::unique_ptr<TBaseShape> s(other.NewShape(soRectangle));
        s->AddPoint(MyPoint(1, 1));
        s->AddPoint(MyPoint(2, 3));
        return recordOf(*s, AIndex);
    }
    QByteArray polylineRecord(int AIndex)
    {
        std::unique_ptr<TBaseShape> s(other.NewShape(soPolyLine));
        s->AddPoint(MyPoint(0, 0));
        s->AddPoint(MyPoint(5, 1));
        s->AddPoint(MyPoint(2, 4));
        return recordOf(*s, AIndex);
    }
    QByteArray doorRecord(int AIndex)
    {
        std::unique_ptr<TBaseShape> s(other.NewShape(soDoor));
        s->AddPoint(MyPoint(0, 0));
        s->AddPoint(MyPoint(1, 0));
        s->FLaenge = 1;
        return recordOf(*s, AIndex);
    }
};

// The stream of one shape and of one door, each against the bytes the format gives; with a
// shape and a door selected only the shape goes into the stream, while the own lists hold both.
TEST_F(ClipboardStream, CopyWritesTheRecordsOfTheShapesOrElseOfTheDoors)
{
    TWallSet *set = nullptr;
    TBaseShape *d = door(cad, set);
    TBaseShape *box = rect(cad, 3, 4);
    const struct
    {
        const char *Name;
        bool Box, Door;
        int Shapes, Doors;
        TShapeObject Recorded;
    } rows[] = {
        { "one shape", true, false, 1, 0, soRectangle },
        { "one door", false, true, 0, 1, soDoor },
        { "a shape and a door", true, true, 1, 1, soRectangle },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        cad.DeselectAll();
        box->SetSelected(row.Box);
        d->SetSelected(row.Door);
        cad.CopySelectedShapesToClipboard2();
        ASSERT_EQ(cad.ClipboardShapes.size(), row.Shapes);
        ASSERT_EQ(cad.ClipboardWallShapes.size(), row.Doors);
        TBaseShape *recorded
            = row.Shapes ? cad.ClipboardShapes.first() : cad.ClipboardWallShapes.first();
        ASSERT_EQ(cad.GetShapeType(recorded), row.Recorded);
        const QByteArray expected = int8Item(4000, -1) + int32Item(4002, 1) + int32Item(4000, 0)
            + recordOf(*recorded, 0) + int32Item(4001, 0) + int8Item(4001, -1);
        EXPECT_EQ(cad.ClpStream.Data().toHex(), expected.toHex());
        EXPECT_EQ(systemClipboardBytes().toHex(), expected.toHex());
        EXPECT_EQ(expected.left(17), int8Item(4000, -1) + int32Item(4002, 1))
            << "a 7-byte start and a 10-byte count";
    }

    // Copying nothing leaves the system clipboard as it was.
    const QByteArray before = systemClipboardBytes();
    cad.DeselectAll();
    cad.CopySelectedShapesToClipboard2();
    EXPECT_EQ(cad.ClipboardShapesCount(true), 0);
    EXPECT_EQ(systemClipboardBytes(), before);
}

// Copy in one control, paste in another through the (offscreen) system clipboard: the second
// plan, placed at the same spot, equals the first but for GUIDs. A shared clipboard of the
// second control is left as it was, and a door alone pastes as a wall object.
TEST_F(ClipboardStream, PasteInAnotherControlGivesTheSameShapes)
{
    addBasicShapes(cad);
    addAnnotationShapes(cad);
    for (TBaseShape *s : cad.Shapes)
        s->SetSelected(true);
    cad.CopySelectedShapesToClipboard2();
    ASSERT_TRUE(other.ClipboardHasZokFormat());

    TZokCadClipboard shared;
    std::unique_ptr<TBaseShape> kept(other.NewShape(soEllipse));
    TBaseShape *keptShape = kept.get();
    shared.AddShape(kept.release());
    other.Clipboard = &shared;
    other.PasteShapesFromClipboard2();
    EXPECT_EQ(other.OperationMode(), omPasteShapesFromClipboard);
    ASSERT_EQ(other.ClipboardShapes.size(), cad.Shapes.size());
    ASSERT_EQ(other.OperationShapes.size(), cad.Shapes.size());
    ASSERT_EQ(shared.ClipboardShapes.size(), 1);
    EXPECT_EQ(shared.ClipboardShapes.first(), keptShape) << "the shared clipboard is untouched";
    EXPECT_EQ(other.Clipboard, &shared);
    for (int i = 0; i < cad.Shapes.size(); ++i) {
        EXPECT_NE(other.ClipboardShapes[i]->FGUID, cad.Shapes[i]->FGUID) << "a new GUID";
        EXPECT_EQ(other.ClipboardShapes[i]->RefShape, nullptr);
    }

    // Placed back at the originals' corner and inserted: the same plan.
    other.MoveShapesRelative(cad.FPasteOffset.X, cad.FPasteOffset.Y, other.OperationShapes, false);
    other.InsertOperationShapes(nullptr);
    other.ClearOperationShapes();
    other.Clipboard = nullptr;
    cad.DeselectAll();
    EXPECT_EQ(pastedShapesText(other).toStdString(), pastedShapesText(cad).toStdString());

    TWallSet *set = nullptr;
    TBaseShape *d = door(cad, set);
    cad.DeselectAll();
    d->SetSelected(true);
    cad.CopySelectedShapesToClipboard2();
    other.SetOperationMode(omSelecting);
    other.PasteShapesFromClipboard2();
    EXPECT_EQ(other.OperationMode(), omPasteShapesFromClipboardWallObject);
    EXPECT_TRUE(other.ClipboardShapes.isEmpty()) << "the own lists are refilled";
    ASSERT_EQ(other.ClipboardWallShapes.size(), 1);
    EXPECT_EQ(other.GetShapeType(other.ClipboardWallShapes[0]), soDoor);
    other.ClearOperationShapes();
}

// Damaged and hostile payloads paste what they hold or nothing, quickly, with the default
// options back on and read errors in the plan's error log.
TEST_F(ClipboardStream, DamagedPayloadsPasteWhatTheyHold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    other.SetErrorDumpFile(dir.path(), QStringLiteral("plan"));
    ASSERT_TRUE(other.LogFile().Enabled());
    const QByteArray two = streamOf({ rectRecord(0), polylineRecord(1) }, int32Item(4002, 2));
    // Cut off inside the polyline's points (item 4023).
    const qsizetype points = two.indexOf(QByteArray::fromHex("b70f0000"), two.indexOf(int32Item(4000, 1)));
    ASSERT_GT(points, 0);
    const QByteArray truncated = two.left(points + 12);
    // The second record's type word names no kind; a third record follows.
    QByteArray unknown = rectRecord(1);
    unknown.replace(0, 8, wordItem(3998, 32));
    QByteArray unknown2 = rectRecord(2);
    unknown2.replace(0, 8, wordItem(3998, 999));
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        int Shapes, Doors;
        TOperationMode Mode;
        bool Logged;
    } rows[] = {
        { "two records", two, 2, 0, omPasteShapesFromClipboard, false },
        { "count 2^31 - 1",
            streamOf({ rectRecord(0), polylineRecord(1) },
                int32Item(4002, std::numeric_limits<std::int32_t>::max())),
            2, 0, omPasteShapesFromClipboard, false },
        // Four bytes of any integer kind read as an Int32: 2^31 is negative.
        { "count 2^31", streamOf({ rectRecord(0) }, longWordItem(4002, 1U << 31)), 0, 0,
            omPasteShapesFromClipboard, false },
        { "count -1", streamOf({ rectRecord(0) }, int32Item(4002, -1)), 0, 0,
            omPasteShapesFromClipboard, false },
        { "count as text", streamOf({ rectRecord(0) }, item(4002, 256, QByteArray(4, '\0'))), 0,
            0, omPasteShapesFromClipboard, false },
        { "no start item", two.mid(7), 0, 0, omPasteShapesFromClipboard, false },
        { "unknown type words",
            streamOf({ rectRecord(0), unknown, unknown2, polylineRecord(3) }, int32Item(4002, 4)),
            2, 0, omPasteShapesFromClipboard, false },
        { "a truncated record", truncated, 1, 0, omPasteShapesFromClipboard, true },
        { "a polyline after a door",
            streamOf({ doorRecord(0), polylineRecord(1), doorRecord(2) }, int32Item(4002, 3)), 1,
            2, omPasteShapesFromClipboardWallObject, false },
        { "an empty payload", QByteArray(), 0, 0, omPasteShapesFromClipboard, false },
        { "only the start", int8Item(4000, -1), 0, 0, omPasteShapesFromClipboard, false },
    };
    setAllDefaultFlags(other, true);
    const QString flags = defaultFlags(other);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        QFile::remove(other.LogFile().FullFileName());
        other.SetErrorDumpFile(dir.path(), QStringLiteral("plan"));
        other.ClearOperationShapes();
        qDeleteAll(other.ClipboardShapes);
        other.ClipboardShapes.clear();
        qDeleteAll(other.ClipboardWallShapes);
        other.ClipboardWallShapes.clear();
        QElapsedTimer clock;
        clock.start();
        platform::rtl::TMemoryStream stream(row.Bytes);
        const TOperationMode mode = other.CreateOperationShapesFromStream(stream);
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(mode, row.Mode);
        EXPECT_EQ(other.ClipboardShapes.size(), row.Shapes);
        EXPECT_EQ(other.ClipboardWallShapes.size(), row.Doors);
        EXPECT_EQ(defaultFlags(other), flags);
        EXPECT_EQ(QFile::exists(other.LogFile().FullFileName()), row.Logged);
        for (const TBaseShape *s : std::as_const(other.ClipboardWallShapes))
            EXPECT_TRUE(other.GetShapeType(s) == soDoor);
    }
    // After a door the polyline goes to the shapes, with its points.
    platform::rtl::TMemoryStream mixed(
        streamOf({ doorRecord(0), polylineRecord(1) }, int32Item(4002, 2)));
    other.CreateOperationShapesFromStream(mixed);
    ASSERT_EQ(other.ClipboardShapes.size(), 1);
    EXPECT_EQ(other.GetShapeType(other.ClipboardShapes[0]), soPolyLine);
    EXPECT_EQ(other.ClipboardShapes[0]->Points.size(), 3);
}

// Through the system clipboard: a payload above the limit is refused before it is read, and
// an empty one pastes nothing; both leave the mode as it was and the own lists empty.
TEST_F(ClipboardStream, OversizedAndEmptyPayloadsPasteNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    other.SetErrorDumpFile(dir.path(), QStringLiteral("plan"));
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        bool Logged;
    } rows[] = {
        { "above the limit",
            streamOf({ rectRecord(0) }, int32Item(4002, 1))
                + QByteArray(TZokCad::MaxClipboardStreamBytes, '\0'),
            true },
        { "empty", QByteArray(), false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        QFile::remove(other.LogFile().FullFileName());
        ASSERT_TRUE(systemclipboard::SetData(systemclipboard::ZokFormatMimeType(), row.Bytes));
        other.SetOperationMode(omSelecting);
        other.PasteShapesFromClipboard2();
        EXPECT_EQ(other.OperationMode(), omSelecting);
        EXPECT_TRUE(other.ClipboardShapes.isEmpty());
        EXPECT_TRUE(other.OperationShapes.isEmpty());
        EXPECT_LE(other.ClpStream.Size(), 0);
        EXPECT_EQ(QFile::exists(other.LogFile().FullFileName()), row.Logged);
    }
    ASSERT_TRUE(systemclipboard::SetData(systemclipboard::ZokFormatMimeType(), QByteArray()));
}

} // namespace
