// The system-clipboard copy that writes each record while it places the copy, and the system
// paste that makes each working copy as it reads the shape, against the way they were done
// before (all copies made, then moved, then written; all shapes read, then copied) over
// seeded random selections of a plan of every kind; and the block the records are written
// into against the memory stream.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/SystemClipboard.h"
#include "plan/document/ZokCadClipboardBuffer.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <tuple>
#include <typeinfo>
#include <utility>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;
using platform::rtl::TSeekOrigin;
using platform::rtl::TStream;

namespace {

void freeAll(TArrMyShapes &AShapes)
{
    while (!AShapes.isEmpty())
        delete AShapes.takeLast();
}

QByteArray savedShapes(TZokCad &ACad, const TArrMyShapes &AShapes)
{
    TMemoryStream s;
    ACad.SaveShapes(s, AShapes);
    return s.Data();
}

QByteArray systemClipboardBytes()
{
    QByteArray bytes;
    qsizetype size = 0;
    systemclipboard::Data(
        systemclipboard::ZokFormatMimeType(), TZokCad::MaxClipboardStreamBytes, bytes, size);
    return bytes;
}

TBaseShape *addOutlined(TZokCad &ACad, TShapeObject AKind, float x, float y)
{
    TBaseShape *s = ACad.NewShape(AKind);
    s->AddPoint(MyPoint(x, y));
    s->AddPoint(MyPoint(x + 0.4f, y));
    s->AddPoint(MyPoint(x + 0.4f, y + 0.3f));
    s->AddPoint(MyPoint(x, y + 0.3f));
    s->FAngle = AKind == soXRef ? 0.0f : 15.0f;
    ACad.AddShape(s);
    return s;
}

// A plan of every kind the clipboard carries: the basic and annotation kinds, notes, a wall
// set with a door and a window on its walls, symbol groups, a container holding a group, a
// group holding a reference, references, locked shapes (their copies stay where they are)
// and the kinds that take a plain outline.
void fillEveryKind(TZokCad &ACad)
{
    addBasicShapes(ACad, 1, 2);
    addAnnotationShapes(ACad, 3, 1);
    addNoteShapes(ACad, -2, 4);
    addWallShapes(ACad, 6, -3);
    addGroupShapes(ACad, 12, 5);
    TWallSet *set = AddWallSet(ACad, { MyPoint(2, 30), MyPoint(8, 30), MyPoint(8, 34) });
    for (const auto &[kind, wall, at] : { std::tuple { soDoor, 0, 1.0f },
             std::tuple { soWindow, 0, 3.5f }, std::tuple { soDoor, 1, 1.5f } }) {
        std::unique_ptr<TBaseShape> model(ACad.NewShape(kind));
        model->AddPoint(MyPoint(0, 0));
        model->AddPoint(MyPoint(0.9f, 0));
        model->FDistToPivot = at;
        model->FLaenge = 0.9;
        set->Walls[wall]->AddShapeOnWall(model.get());
    }
    const TShapeObject outlined[] = { soTubular, soEscape, soArrow, soDirectionArrow,
        soEscapeRoute, soFence, soXRef, soFireBrigadeAccessCurve, soPolyangle };
    float x = -6;
    for (TShapeObject kind : outlined)
        addOutlined(ACad, kind, x += 0.7f, -4);

    auto *container = dynamic_cast<TContainerObject *>(ACad.NewShape(soContainer));
    std::unique_ptr<TBaseShape> outline(ACad.NewShape(soRectangle));
    for (const TMyPoint &p : { MyPoint(20, 20), MyPoint(21, 20), MyPoint(21, 21), MyPoint(20, 21) })
        outline->AddPoint(p);
    container->AssignContainerShape(outline.get());
    auto *inner = dynamic_cast<TGroupedObject *>(ACad.NewShape(soGroup));
    TBaseShape *member = ACad.NewShape(soPolygon);
    for (const TMyPoint &p : { MyPoint(20.2f, 20.2f), MyPoint(20.8f, 20.2f), MyPoint(20.5f, 20.8f) })
        member->AddPoint(p);
    inner->AddShape(member);
    container->AddShape(inner);
    ACad.AddShape(container);

    auto *withReference = dynamic_cast<TGroupedObject *>(ACad.NewShape(soGroup));
    TBaseShape *reference = ACad.NewShape(soXRef);
    for (const TMyPoint &p : { MyPoint(-3, 9), MyPoint(-2, 9), MyPoint(-2, 10), MyPoint(-3, 10) })
        reference->AddPoint(p);
    withReference->AddShape(reference);
    TBaseShape *line = ACad.NewShape(soPolyLine);
    line->AddPoint(MyPoint(-3, 11));
    line->AddPoint(MyPoint(-1, 12));
    withReference->AddShape(line);
    ACad.AddShape(withReference);

    ACad.Shapes[2]->FLocked = true;
    ACad.Shapes[9]->FLocked = true;
    ACad.DoPreCalc_VisibilityAndModifiableCheck();
}

// The doors and windows of the plan's wall sets.
TArrMyShapes wallObjects(TZokCad &ACad)
{
    TArrMyShapes out;
    for (TBaseShape *shape : ACad.Shapes)
        if (auto *set = dynamic_cast<TWallSet *>(shape))
            for (const TWall *wall : set->Walls)
                out += wall->ShapesOnWall;
    return out;
}

struct Copied
{
    QByteArray payload, shapes, objects;
    TMyPoint offset;
    QList<TMySPoint> anchors;
};

// The copy as it was done before: every copy made, then the anchors and centres taken from
// the originals, then all copies moved by one MoveShapesRelative, then the stream written.
Copied copiedTheEarlierWay(TZokCad &ACad)
{
    TArrMyShapes shapes, objects;
    const auto copyOf = [&](TBaseShape *ASource, TArrMyShapes &ATarget) {
        std::unique_ptr<TBaseShape> copy(ACad.NewShape(ACad.GetShapeType(ASource)));
        copy->Assign(ASource);
        copy->SetSelected(false);
        copy->RefShape = ASource;
        ATarget.append(copy.release());
    };
    for (TBaseShape *shape : ACad.Shapes) {
        if (shape->Selected())
            copyOf(shape, shapes);
        if (auto *set = dynamic_cast<TWallSet *>(shape))
            for (const TWall *wall : set->Walls)
                for (TBaseShape *object : wall->ShapesOnWall)
                    if (object->Selected())
                        copyOf(object, objects);
    }
    Copied out;
    out.offset = MyPoint(1000000, 1000000);
    for (TBaseShape *copy : shapes) {
        const TMyPoint tl = copy->RefShape->GetTopLeft();
        out.offset.X = std::min(out.offset.X, tl.X);
        out.offset.Y = std::min(out.offset.Y, tl.Y);
        out.anchors.append(TMySPoint { out.offset.X, out.offset.Y });
    }
    for (TBaseShape *copy : shapes) {
        const TMyPoint centre = copy->RefShape->GetCenterPoint();
        copy->FScaleTemp = TMySPoint { centre.X, centre.Y };
    }
    ACad.MoveShapesRelative(-double(out.offset.X), -double(out.offset.Y), shapes, false);
    for (TBaseShape *copy : shapes)
        copy->RefShape = nullptr;
    for (TBaseShape *copy : objects)
        copy->RefShape = nullptr;
    const TArrMyShapes &records = shapes.isEmpty() ? objects : shapes;
    if (!records.isEmpty()) {
        TMemoryStream stream;
        ACad.WriteClipboardStream(stream, records);
        out.payload = stream.Data();
    }
    out.shapes = savedShapes(ACad, shapes);
    out.objects = savedShapes(ACad, objects);
    freeAll(shapes);
    freeAll(objects);
    return out;
}

// The paste as it was done before: the whole stream read into the lists, then the working
// copies made from them by CreateOperationShapes.
void pasteTheEarlierWay(TZokCad &ACad, const QByteArray &APayload)
{
    ACad.ClearOperationShapes();
    freeAll(ACad.ClipboardShapes);
    freeAll(ACad.ClipboardWallShapes);
    TMemoryStream stream(APayload);
    const TOperationMode mode = ACad.CreateOperationShapesFromStream(stream);
    if (!ACad.ClipboardShapes.isEmpty() || !ACad.ClipboardWallShapes.isEmpty()) {
        ACad.CreateOperationShapes(mode);
        ACad.SetOperationMode(mode);
    }
    ACad.MouseMove(0, ACad.KeybInpPos.x(), ACad.KeybInpPos.y());
}

// What a paste leaves: the mode, the block, the working copies with their sources and centres,
// and the lists, saved with the read shapes' new GUIDs (which the copies share) numbered.
QString pasteState(TZokCad &ACad)
{
    QString out = QStringLiteral("mode %1 block %2,%3 %4,%5\n")
                      .arg(int(ACad.OperationMode()))
                      .arg(ACad.moveInitPtTopLeft.X)
                      .arg(ACad.moveInitPtTopLeft.Y)
                      .arg(ACad.moveInitPtBottomRight.X)
                      .arg(ACad.moveInitPtBottomRight.Y);
    const TArrMyShapes &sources = ACad.OperationMode() == omPasteShapesFromClipboardWallObject
        ? ACad.ClipboardWallShapes
        : ACad.ClipboardShapes;
    for (qsizetype k = 0; k < ACad.OperationShapes.size(); ++k) {
        TBaseShape *copy = ACad.OperationShapes[k];
        const qsizetype source = sources.indexOf(copy->RefShape);
        out += QStringLiteral("copy %1 of %2 centre %3,%4 same GUID %5\n")
                   .arg(k)
                   .arg(source)
                   .arg(copy->FScaleTemp.X)
                   .arg(copy->FScaleTemp.Y)
                   .arg(source >= 0 && copy->FGUID == sources[source]->FGUID);
    }
    const auto numbered = [](TArrMyShapes &AShapes) {
        for (qsizetype k = 0; k < AShapes.size(); ++k)
            AShapes[k]->FGUID = QStringLiteral("{shape %1}").arg(k);
    };
    numbered(ACad.ClipboardShapes);
    numbered(ACad.ClipboardWallShapes);
    numbered(ACad.OperationShapes);
    out += QString::fromLatin1(savedShapes(ACad, ACad.ClipboardShapes).toHex()) + QLatin1Char('\n');
    out += QString::fromLatin1(savedShapes(ACad, ACad.ClipboardWallShapes).toHex()) + QLatin1Char('\n');
    out += QString::fromLatin1(savedShapes(ACad, ACad.OperationShapes).toHex());
    return out;
}

struct ClipboardPayload : ::testing::Test
{
    ConverterFixture f, g, h;
    TZokCad &cad = *f.cad;
    TZokCad &pasted = *g.cad;
    TZokCad &reference = *h.cad;

    void SetUp() override
    {
        for (TZokCad *c : { &cad, &pasted, &reference }) {
            c->SetRatio(100);
            // Shapes made with the default options take some of their settings from them.
            setAllDefaultFlags(*c, true);
            c->DefaultArcOptions.DrawFromMittelpunkt = true;
            c->DefaultFontOptions.FontName = QStringLiteral("Courier");
            c->DefaultFontOptions.FontHeightMM = 9;
            c->DefaultSchraffurOptions.Index = -2;
            c->DefaultLineArrowOptions.ArrowArt = 2;
            c->DefaultMiscOptions.KeepRatio = true;
        }
        fillEveryKind(cad);
    }
};

// Hundreds of selections, from none to all, with and without doors and windows: the bytes on
// the system clipboard, the control's lists, the offset and the anchors are those of the copy
// done the earlier way; the shapes pasted from those bytes, with their working copies, are
// those of the paste done the earlier way.
TEST_F(ClipboardPayload, CopyAndPasteMatchTheEarlierWayOverSeededSelections)
{
    const TArrMyShapes objects = wallObjects(cad);
    ASSERT_EQ(objects.size(), 4); // the opening of the three walls, two doors and a window
    std::mt19937 random(20261220);
    int written = 0, wallObjectPastes = 0;
    // Payloads read from the clipboard two and one copies ago, still held, with their bytes.
    QList<std::pair<QByteArray, QByteArray>> held;
    for (int seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        const double shapeShare = std::array { 0.0, 0.05, 0.3, 0.7, 1.0 }[seed % 5];
        const double objectShare = seed % 3 == 0 ? 0.0 : 0.5;
        std::bernoulli_distribution takesShape(shapeShare), takesObject(objectShare);
        for (TBaseShape *s : cad.Shapes)
            s->SetSelected(takesShape(random));
        for (TBaseShape *o : objects)
            o->SetSelected(takesObject(random));

        const Copied earlier = copiedTheEarlierWay(cad);
        const QByteArray before = systemClipboardBytes();
        cad.CopySelectedShapesToClipboard2();
        EXPECT_EQ(cad.ClpStream.Data(), earlier.payload);
        EXPECT_EQ(systemClipboardBytes(), earlier.payload.isEmpty() ? before : earlier.payload);
        EXPECT_EQ(cad.ClpStream.Position(), 0);
        for (const auto &[bytes, kept] : held)
            EXPECT_EQ(bytes, kept) << "a payload held from an earlier copy changed";
        const QByteArray now = systemClipboardBytes();
        held.append({ now, QByteArray(now.constData(), now.size()) });
        if (held.size() > 2)
            held.removeFirst();
        EXPECT_EQ(savedShapes(cad, cad.ClipboardShapes), earlier.shapes);
        EXPECT_EQ(savedShapes(cad, cad.ClipboardWallShapes), earlier.objects);
        EXPECT_EQ(cad.FPasteOffset.X, earlier.offset.X);
        EXPECT_EQ(cad.FPasteOffset.Y, earlier.offset.Y);
        ASSERT_EQ(cad.ClipboardShapes.size(), earlier.anchors.size());
        for (qsizetype i = 0; i < earlier.anchors.size(); ++i) {
            EXPECT_EQ(cad.ClipboardShapes[i]->FScaleTemp.X, earlier.anchors[i].X);
            EXPECT_EQ(cad.ClipboardShapes[i]->FScaleTemp.Y, earlier.anchors[i].Y);
            EXPECT_EQ(cad.ClipboardShapes[i]->RefShape, nullptr);
        }
        if (earlier.payload.isEmpty())
            continue;
        ++written;

        pasted.PasteShapesFromClipboard2();
        pasteTheEarlierWay(reference, earlier.payload);
        EXPECT_EQ(pasted.ClpStream.Data(), earlier.payload);
        if (pasted.OperationMode() == omPasteShapesFromClipboardWallObject)
            ++wallObjectPastes;
        ASSERT_EQ(pasted.OperationShapes.size(), reference.OperationShapes.size());
        EXPECT_EQ(pasteState(pasted), pasteState(reference));
    }
    // The seeds reach both kinds of stream.
    EXPECT_GT(written, 200);
    EXPECT_GT(wallObjectPastes, 0);
    EXPECT_LT(wallObjectPastes, written);
}

// A paste right after a copy in the same control reads the bytes the clipboard shares with
// the control's stream; the clipboard keeps them as they were.
TEST_F(ClipboardPayload, PasteInTheCopyingControlLeavesTheClipboardsBytes)
{
    for (TBaseShape *s : cad.Shapes)
        s->SetSelected(true);
    cad.CopySelectedShapesToClipboard2();
    const QByteArray copied = systemClipboardBytes();
    ASSERT_FALSE(copied.isEmpty());
    const QByteArray kept(copied.constData(), copied.size());
    cad.PasteShapesFromClipboard2();
    cad.PasteShapesFromClipboard2();
    EXPECT_EQ(systemClipboardBytes(), kept);
    EXPECT_EQ(cad.ClpStream.Data(), kept);
    EXPECT_EQ(cad.OperationShapes.size(), cad.Shapes.size());
}

// The block the records go into does what the memory stream does, step by step: writes at
// the end and inside, gaps left by seeking past the end (also over bytes a shrink left
// behind), sizes set up and down, reads, and the writes and seeks both refuse.
TEST(ClipboardWriteBuffer, FollowsTheMemoryStream)
{
    using TStep = std::function<void(TStream &)>;
    const auto write = [](QByteArray ABytes) {
        return [ABytes](TStream &s) { s.WriteBuffer(ABytes.constData(), ABytes.size()); };
    };
    const auto seek = [](std::int64_t AOffset, TSeekOrigin AOrigin) {
        return [=](TStream &s) { s.Seek(AOffset, AOrigin); };
    };
    const auto setSize = [](std::int64_t ASize) { return [=](TStream &s) { s.SetSize(ASize); }; };
    const auto read = [](std::int64_t ACount) {
        return [=](TStream &s) {
            QByteArray into(int(ACount), '\0');
            s.Read(into.data(), ACount);
        };
    };
    const QByteArray big(70000, 'b');
    const struct
    {
        const char *name;
        QList<TStep> steps;
    } cases[] = {
        { "appends", { write("abc"), write("defg"), write(big) } },
        { "overwrites inside and past the end", { write("abcdef"), seek(2, TSeekOrigin::soBeginning), write("XYZWV") } },
        { "a gap reads as zeros", { write("ab"), seek(10, TSeekOrigin::soCurrent), write("c") } },
        { "a gap over bytes a shrink left", { write("abcdefgh"), setSize(2), seek(6, TSeekOrigin::soBeginning), write("z") } },
        { "a size set up over bytes a shrink left", { write("abcdefgh"), setSize(3), setSize(8), seek(0, TSeekOrigin::soEnd), write("!") } },
        { "a shrink keeps the position inside", { write("abcdefgh"), setSize(4), write("Q") } },
        { "reads move the position", { write("abcdefgh"), seek(-5, TSeekOrigin::soEnd), read(3), write("R"), read(100) } },
        { "grows over several doublings", { write(big), write(big), write(big), seek(-1, TSeekOrigin::soCurrent), write(big) } },
        { "a write too far beyond the end", { write("ab"), seek(TMemoryStream::MaxGap + 3, TSeekOrigin::soBeginning), write("c") } },
        { "a write beyond the largest size", { seek(TMemoryStream::MaxSize, TSeekOrigin::soBeginning), write("c") } },
        { "a seek before the start", { write("ab"), seek(-3, TSeekOrigin::soCurrent), write("c") } },
        { "a negative size", { write("ab"), setSize(-1) } },
        { "a size beyond the largest", { setSize(TMemoryStream::MaxSize + 1) } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream memory;
        TClipboardWriteBuffer buffer;
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            QString memoryError, bufferError;
            try {
                c.steps[i](memory);
            } catch (const platform::rtl::Exception &e) {
                memoryError = QString::fromUtf8(typeid(e).name()) + QString::fromUtf8(e.what());
            }
            try {
                c.steps[i](buffer);
            } catch (const platform::rtl::Exception &e) {
                bufferError = QString::fromUtf8(typeid(e).name()) + QString::fromUtf8(e.what());
            }
            EXPECT_EQ(bufferError, memoryError);
            EXPECT_EQ(buffer.Position(), memory.Position());
            ASSERT_EQ(buffer.Size(), memory.Size());
            EXPECT_EQ(QByteArray(buffer.Bytes(), qsizetype(buffer.Size())), memory.Data());
        }
        // Cleared, the block takes new bytes from the start.
        buffer.Clear();
        buffer.WriteBuffer("new", 3);
        EXPECT_EQ(QByteArray(buffer.Bytes(), 3), QByteArray("new"));
        EXPECT_EQ(buffer.Size(), 3);
    }
}

// Hundreds of seeded runs of writes (the small items of records and longer runs), seeks
// inside and past the end, sizes set, clears, and the bytes handed out between them: the
// block follows the memory stream, and bytes handed out keep what they held while the
// stream writes on, is cleared and written again, whether or not they are still held.
TEST(ClipboardWriteBuffer, HandedOutBytesStayWhileTheStreamWritesOn)
{
    std::mt19937 random(1220);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    for (int run = 0; run < 400; ++run) {
        SCOPED_TRACE(run);
        TMemoryStream memory;
        TClipboardWriteBuffer buffer;
        QList<std::pair<QByteArray, QByteArray>> held;
        const int steps = 20 + below(200);
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(step);
            const int what = below(100);
            if (what < 70) {
                static const int sizes[] = { 1, 2, 4, 8, 3, 16, 100, 5000, 70000 };
                const int n = sizes[below(run % 4 == 0 ? 9 : 6)];
                QByteArray bytes(n, '\0');
                for (char &c : bytes)
                    c = char(random());
                memory.WriteBuffer(bytes.constData(), n);
                buffer.WriteBuffer(bytes.constData(), n);
            } else if (what < 78) {
                const std::int64_t to = below(int(memory.Size()) + 20);
                memory.SetPosition(to);
                buffer.SetPosition(to);
            } else if (what < 82) {
                const std::int64_t size = below(int(memory.Size()) + 40);
                memory.SetSize(size);
                buffer.SetSize(size);
            } else if (what < 90) {
                const QByteArray out = buffer.Data();
                EXPECT_EQ(out, memory.Data());
                held.append({ out, QByteArray(out.constData(), out.size()) });
            } else if (what < 95) {
                memory.Clear();
                buffer.Clear();
            } else if (!held.isEmpty()) {
                held.removeAt(below(int(held.size())));
            }
            ASSERT_EQ(buffer.Size(), memory.Size());
            ASSERT_EQ(buffer.Position(), memory.Position());
            ASSERT_EQ(QByteArray(buffer.Bytes(), qsizetype(buffer.Size())), memory.Data());
            for (const auto &[bytes, kept] : held)
                ASSERT_EQ(bytes, kept) << "bytes handed out changed";
        }
    }
}

} // namespace
