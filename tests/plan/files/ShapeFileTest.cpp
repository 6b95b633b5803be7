// Shape files: writing the selection or any shape list, the safe write, and reading shape
// and plan files into the plan or the stencil list, damaged ones too.
#include "PlanFileFixture.h"

#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeReadNesting.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file, so a test that
// compares contents must first make sure that the expected bytes are not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void and leaves just this helper when it fails. The
// destructor of QFile flushes and closes on return, so a following import finds the bytes on disk.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct ShapeFile : ::testing::Test
{
    // Must stay declared before cad: members are initialised in declaration order, and cad binds
    // to the plan this fixture owns.
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QTemporaryDir dir;
    int countEvents = 0;

    void SetUp() override
    {
        cad.OnShapesCountChanged = [this](TObject *) { ++countEvents; };
    }

    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    TBaseShape *rect(float x1, float y1, float x2, float y2)
    {
        return cad.AddShape(soRectangle, { MyPoint(x1, y1), MyPoint(x2, y2) });
    }

    // A read blocks undo, mutes the count event and raises the read depth while it runs. All three
    // must be back at rest afterwards, whether the read succeeded or raised.
    void expectReleased()
    {
        EXPECT_FALSE(cad.UndoBlocked());
        EXPECT_FALSE(cad.FShapesCountEventMutex);
        EXPECT_EQ(cad.FShapeReadDepth, 0);
    }
};

// Writes an item whose value is just an Int8 of -1. Id 4000 appears in two roles: as a marker it
// opens the shape section, and with an Int32 index it comes before each record. Id 4001 closes the
// section.
void marker(TMemoryStream &s, int id)
{
    WriteRawValue(s, id, TRawVariant::Int8(-1));
}

TEST_F(ShapeFile, TheSelectionWithoutLayersIsExactlyTheShapeSection)
{
    TBaseShape *a = rect(0, 0, 2, 1);
    rect(5, 5, 6, 6);
    TBaseShape *c = cad.AddShape(soEllipse, { MyPoint(1, 1), MyPoint(3, 2) });
    a->FName = QStringLiteral("first");

    // Nothing selected: no file.
    cad.SaveSelectedShapesToFile(path("none.zokshp"), false);
    EXPECT_FALSE(QFile::exists(path("none.zokshp")));

    a->SetSelected(true);
    c->SetSelected(true);
    cad.SaveSelectedShapesToFile(path("two.zokshp"), false);
    // The expected bytes are built item by item, so a change of order or of integer width in the
    // writer fails here. Records are numbered by their place in the file: c is the third shape of
    // the plan but gets index 1, because the unselected rectangle is not counted.
    TMemoryStream expected;
    marker(expected, 4000);
    WriteRawValue(expected, 4002, TRawVariant::Int64(2));
    WriteRawValue(expected, 4000, TRawVariant(std::int32_t(0)));
    a->SaveToRaw(expected, 0, a->DetailSaveMode(), 0);
    WriteRawValue(expected, 4000, TRawVariant(std::int32_t(1)));
    c->SaveToRaw(expected, 1, c->DetailSaveMode(), 0);
    marker(expected, 4001);
    EXPECT_EQ(readAll(path("two.zokshp")), expected.Data());

    // With layers the document's layer section comes first.
    cad.AddLayer(cad.Layers, QStringLiteral("eins"), QString());
    // The selection is unchanged since the first save, so the shape section must come out byte for
    // byte as before and the expected stream can be reused behind the layers.
    cad.SaveSelectedShapesToFile(path("layers.zokshp"), true);
    TMemoryStream layers;
    cad.SaveLayers(layers);
    EXPECT_EQ(readAll(path("layers.zokshp")), layers.Data() + expected.Data());
}

TEST_F(ShapeFile, WithoutLayersACopyCarriesItsLayersColours)
{
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("rot"), QString());
    layer->Pen.Color = 0x0000FF;
    layer->Brush.Color = 0x00FF00;
    layer->LineWidth = 0.9;
    TBaseShape *r = rect(0, 0, 1, 1);
    r->FLayer = layer->GUID;
    r->FColorMode = cmLAYERDefinesColor;
    r->SetSelected(true);
    // The pass without layers runs first on purpose: if that save changed the plan's shape instead
    // of a copy, the second pass would find no layer on it.
    for (const bool withLayers : { false, true }) {
        SCOPED_TRACE(withLayers);
        const QString file = path(withLayers ? "with.zokshp" : "without.zokshp");
        cad.SaveSelectedShapesToFile(file, withLayers);
        // A fresh plan for each pass, so that Shapes[0] is the shape just read and no layer of the
        // first plan can supply the colours.
        ConverterFixture other;
        other.cad->ImportNewFromFile(file, false, false);
        ASSERT_EQ(other.cad->Shapes.size(), 1);
        const TBaseShape *read = other.cad->Shapes[0];
        if (withLayers) {
            EXPECT_EQ(read->FLayer, layer->GUID);
            EXPECT_EQ(read->FColorMode, cmLAYERDefinesColor);
        } else {
            // A file without layers cannot resolve a layer GUID, so the layer's pen and brush
            // colours are written into the shape itself and its colour mode changes from layer to
            // object.
            EXPECT_TRUE(read->FLayer.isEmpty());
            EXPECT_EQ(read->FColorMode, cmOBJECTDefinesColor);
            EXPECT_EQ(read->FPen.Color, 0x0000FFu);
            EXPECT_EQ(read->GetBrushColor(), 0x00FF00u);
        }
        // The plan's shape is left as it was.
        EXPECT_EQ(r->FLayer, layer->GUID);
    }
}

TEST_F(ShapeFile, AFailedWriteKeepsTheOldFile)
{
    for (int i = 0; i < 3; ++i)
        rect(i, 0, i + 1, 1);
    cad.SaveShapesToFile(cad.Shapes, path("keep.zokshp"), false);
    const QByteArray before = readAll(path("keep.zokshp"));
    ASSERT_FALSE(before.isEmpty());
    // Brings the plan to 403 shapes, enough to take the new file past the 1024 bytes the child may
    // write.
    for (int i = 0; i < 400; ++i)
        rect(i, 2, i + 1, 3);
    for (int buffered = 0; buffered < 2; ++buffered) {
        // Set before the fork so that the child inherits it. The old file has to survive with
        // unbuffered and with buffered writing, where the error may surface at a different moment.
        cad.IOBuffering = buffered ? (ciooBufferedRead | ciooBuferredWrite) : 0;
        // The size limit is set in a child process because it holds for the whole process, and an
        // ordinary process cannot raise a lowered hard limit again. The parent can then still read
        // and write freely.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process. Ignored, it lets the write call fail with
            // an error, which the save can turn into an exception.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit { 1024, 1024 };
            setrlimit(RLIMIT_FSIZE, &limit);
            int code = 0;
            try {
                cad.SaveShapesToFile(cad.Shapes, path("keep.zokshp"), true);
            } catch (const platform::rtl::Exception &) {
                code = 3;
            } catch (...) {
                code = 4;
            }
            // Leaves without running destructors or returning into the test runner. Otherwise the
            // child's copy of dir would delete the directory the parent is about to check, and the
            // remaining tests would run twice. Code 0 means no exception, 3 the expected type, 4
            // some other.
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed write raises";
        EXPECT_EQ(readAll(path("keep.zokshp")), before);
        // Hidden files are listed too, so a temporary file left by the failed save counts even
        // under a dot name. The one entry allowed is keep.zokshp.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST_F(ShapeFile, ReadsIntoThePlanOrTheStencilListWithNewGUIDs)
{
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    addBasicShapes(source);
    addGroupShapes(source, 10, 0);
    const QString file = path("shapes.zokshp");
    source.SaveShapesToFile(source.Shapes, file, true);
    QSet<QString> fileGUIDs;
    for (const TBaseShape *s : std::as_const(source.Shapes))
        fileGUIDs.insert(s->FGUID);

    // A missing file does nothing.
    cad.ImportNewFromFile(path("missing.zokshp"), false, false);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_EQ(countEvents, 0);

    const int n = int(source.Shapes.size());
    // The same file is read twice to show that a second read appends and again makes new GUIDs.
    // With n shapes in the file, shape n + 2 of the plan must match source shape 2, hence i % n
    // below.
    cad.ImportNewFromFile(file, false, false);
    cad.ImportNewFromFile(file, false, false);
    ASSERT_EQ(cad.Shapes.size(), 2 * n);
    // One event for each read, however many shapes it brought in.
    EXPECT_EQ(countEvents, 2);
    EXPECT_TRUE(cad.Layers.isEmpty()) << "the file's layer section is passed over";
    QSet<QString> read;
    for (int i = 0; i < cad.Shapes.size(); ++i) {
        EXPECT_EQ(ShapeTypeOf(cad.Shapes[i]), ShapeTypeOf(source.Shapes[i % n])) << i;
        EXPECT_FALSE(fileGUIDs.contains(cad.Shapes[i]->FGUID)) << i;
        read.insert(cad.Shapes[i]->FGUID);
    }
    // A set drops duplicates, so a size of 2 * n proves the GUIDs differ within one read and
    // between the two.
    EXPECT_EQ(read.size(), 2 * n);
    // Importing shapes records no undo step.
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);

    // The last argument sends the shapes to StencilShapes and leaves the plan's own list alone.
    cad.ImportNewFromFile(file, false, true);
    EXPECT_EQ(cad.StencilShapes.size(), n);
    EXPECT_EQ(cad.Shapes.size(), 2 * n);
    EXPECT_EQ(countEvents, 2) << "a stencil read fires no count event";
    expectReleased();
}

TEST_F(ShapeFile, APlanFileReadsAsAShapeFile)
{
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    fillPlan(source, 5);
    const QString file = path("plan.zokcad");
    source.SaveToFileRAW(file);
    // Taken before the import: a plan file holds more than shapes, and the view and the other
    // lists of the reading plan must not take anything from it.
    const float zoom = cad.Zoom();
    cad.ImportNewFromFile(file, false, false);
    ASSERT_EQ(cad.Shapes.size(), source.Shapes.size());
    for (int i = 0; i < cad.Shapes.size(); ++i)
        EXPECT_EQ(cad.Shapes[i]->FName, source.Shapes[i]->FName) << i;
    EXPECT_TRUE(cad.Layers.isEmpty());
    EXPECT_TRUE(cad.ReferenceLines.isEmpty());
    EXPECT_EQ(cad.Zoom(), zoom);
}

// ---- Damaged shape files ----

// A shape section whose count item claims Count records, with one rectangle record.
// One rectangle's record with the index.
void rectRecord(TMemoryStream &s, int index, const QString &name)
{
    // The rectangle lives in a plan of its own, so the plan under test stays untouched. Just the
    // record body is written; the caller puts the 4000 item with the same index in front.
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    TBaseShape *r = source.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(1, 1) });
    r->FName = name;
    r->SaveToRaw(s, index, r->DetailSaveMode(), 0);
}

// A shape section whose count item claims Count records, with one rectangle record.
QByteArray shapeFileWithCount(const TRawVariant &count)
{
    // The section is left without its 4001 end marker, so after the single record the reader meets
    // the end of the stream while the count still promises more.
    TMemoryStream s;
    marker(s, 4000);
    WriteRawValue(s, 4002, count);
    WriteRawValue(s, 4000, TRawVariant(std::int32_t(0)));
    rectRecord(s, 0, QString());
    return s.Data();
}

TEST_F(ShapeFile, DamagedFilesLoadOrRaiseWithTheHoldsReleased)
{
    int failures = 0;
    // Imports the bytes once into the plan and once into the stencil list. An exception of the
    // platform's type is an accepted outcome, any other type fails the test. What is checked is
    // that no hold stays behind either way.
    const auto readBytes = [&](const QByteArray &bytes, const char *what, qsizetype detail) {
        cad.Clear();
        writeFile(path("damaged.zokshp"), bytes);
        for (const bool stencil : { false, true }) {
            try {
                cad.ImportNewFromFile(path("damaged.zokshp"), false, stencil);
            } catch (const platform::rtl::Exception &) {
            }
            const bool released = !cad.UndoBlocked() && !cad.FShapesCountEventMutex
                && cad.FShapeReadDepth == 0;
            // The counter rises just when a hold is left, and reporting stops after five, since
            // one mistake could otherwise fail at nearly every length.
            if (!released && failures++ < 5)
                ADD_FAILURE() << what << " " << detail << " left a hold behind";
        }
    };

    TZokCad source(&platform::canvas::ConverterScreenDensity());
    addBasicShapes(source);
    addAnnotationShapes(source, 10, 0);
    addGroupShapes(source, 20, 0);
    addWallShapes(source, 30, 0);
    TMemoryStream whole;
    source.SaveLayers(whole);
    source.SaveShapes(whole, source.Shapes);
    const QByteArray bytes = whole.Data();
    // Runs from the empty file up to and including the undamaged one, so each possible cut is
    // tried, also those inside an item.
    for (qsizetype n = 0; n <= bytes.size(); ++n)
        readBytes(bytes.left(n), "truncation", n);

    // Counts far beyond the bytes end with the stream, allocating nothing for them.
    for (const double count : { 2147483648.0, 1099511627776.0 }) {
        // The two counts are 2^31, one more than a signed 32-bit integer holds, and 2^40. No
        // exception is caught here: the read has to end normally with the one rectangle that is
        // present.
        cad.Clear();
        writeFile(path("count.zokshp"), shapeFileWithCount(TRawVariant(count)));
        cad.ImportNewFromFile(path("count.zokshp"), false, false);
        EXPECT_EQ(cad.Shapes.size(), 1) << count;
        expectReleased();
    }

    // A type word without a class skips its record; the next shape is read.
    {
        cad.Clear();
        TMemoryStream s;
        marker(s, 4000);
        // The count includes the record to be skipped, so two announced records give one shape.
        // Its name proves that the reader found its way to the record with index 1.
        WriteRawValue(s, 4002, TRawVariant::Int64(2));
        WriteRawValue(s, 4000, TRawVariant(std::int32_t(0)));
        WriteRawValue(s, 3998, TRawVariant(std::int32_t(0x7FFF)));
        WriteRawValue(s, 4011, TRawVariant(QStringLiteral("unbekannt")));
        WriteRawValue(s, 4000, TRawVariant(std::int32_t(1)));
        rectRecord(s, 1, QStringLiteral("bekannt"));
        marker(s, 4001);
        writeFile(path("unknown.zokshp"), s.Data());
        cad.ImportNewFromFile(path("unknown.zokshp"), false, false);
        ASSERT_EQ(cad.Shapes.size(), 1);
        EXPECT_EQ(cad.Shapes[0]->FName, QStringLiteral("bekannt"));
    }

    // Groups nested beyond the limit raise the format's error.
    {
        cad.Clear();
        TGroupedObject *outer = NewShapeObject<TGroupedObject>(&cad);
        TGroupedObject *g = outer;
        // Starts at 1 because outer is the first level, which gives a chain of MaxShapeNesting + 5
        // groups. The innermost one gets a rectangle.
        for (int i = 1; i < MaxShapeNesting + 5; ++i) {
            auto *inner = NewShapeObject<TGroupedObject>(&cad);
            g->FChilds.append(inner);
            g = inner;
        }
        g->FChilds.append(cad.NewShape(soRectangle));
        cad.SaveShapesToFile({ outer }, path("deep.zokshp"), false);
        // The groups were saved from a list made for the call and never joined cad.Shapes, so the
        // test has to free them itself.
        delete outer;
        EXPECT_THROW(cad.ImportNewFromFile(path("deep.zokshp"), false, false),
            platform::rtl::EReadError);
        // The error must leave no partly read group in the plan.
        EXPECT_TRUE(cad.Shapes.isEmpty());
        expectReleased();
    }
}

} // namespace
