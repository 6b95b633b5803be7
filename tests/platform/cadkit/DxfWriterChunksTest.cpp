// The DXF writer's file output goes out in chunks: the file holds exactly the bytes of the
// drawing written in memory (the handle seed in the header included, which is only known at
// the end), whatever the size, and a write that fails half-way keeps the old file.
#include "platform/cadkit/DxfWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unordered_map>
#include <vector>

using namespace platform::cadkit;

namespace {

// A drawing of lines on a few layers, texts with umlauts and pictures; a polyline with
// AVertices vertices stands in the middle (one entity larger than a chunk when it is large).
void fill(TCadDrawing &d, int ALines, int AVertices)
{
    for (int i = 0; i < 4; ++i) {
        TCadLayer l;
        l.Name = QStringLiteral("Geschoss %1").arg(i);
        d.Layers.push_back(l);
    }
    auto add = [&](TCadEntities AKind, int i) -> TCadEntity & {
        d.Entities.push_back(d.NewEntity());
        TCadEntity &e = *d.Entities.back();
        e.EntType = AKind;
        e.Layer = QStringLiteral("Geschoss %1").arg(i % 4);
        e.Color = i % 3 ? TColor(0x102030 + i) : clCadByLayer;
        return e;
    };
    for (int i = 0; i < ALines; ++i) {
        TCadEntity &l = add(ceLine, i);
        l.Point = { i * 0.125, -i * 1.5, 0 };
        l.Point1 = { i * 0.125 + 3, -i * 1.5 + 0.1, 0 };
        if (i % 97 == 0) {
            TCadEntity &t = add(ceMText, i);
            t.Point = l.Point;
            t.Text = QStringLiteral("Flur %1\nTür öffnet nach außen").arg(i);
            t.Height = 0.25;
        }
        if (i % 5001 == 0) {
            TCadEntity &img = add(ceImageEnt, i);
            img.Point = l.Point;
            img.Point1 = { 0.5, 0, 0 };
            img.EditDetails().Point2 = { 0, 0.5, 0 };
            img.EditDetails().Point3 = { 8, 4, 0 };
            img.EditDetails().ImageFile = QStringLiteral("Bild_%1.png").arg(i);
        }
        if (i == ALines / 2 && AVertices > 0) {
            TCadEntity &p = add(cePolyline, i);
            for (int k = 0; k < AVertices; ++k)
                p.Vertices.push_back({ { k * 0.01, (k % 7) * 0.3, 0 }, k % 2 ? 0.25 : 0, 0 });
        }
    }
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DxfWriterChunks, FileHoldsTheBytesWrittenInMemory)
{
    // Nothing, less than a chunk, many chunks, and one entity of several chunks.
    const struct
    {
        int Lines, Vertices;
    } cases[] = { { 0, 0 }, { 3, 4 }, { 40000, 0 }, { 200, 150000 } };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        TCadDrawing d;
        fill(d, c.Lines, c.Vertices);
        TDxfWriter w(d);
        const QByteArray memory = w.Write();
        const QString file = dir.filePath(QStringLiteral("plan.dxf"));
        w.SaveToFile(file);
        const QByteArray saved = readAll(file);
        EXPECT_EQ(saved.size(), memory.size()) << c.Lines << ' ' << c.Vertices;
        EXPECT_TRUE(saved == memory) << c.Lines << ' ' << c.Vertices;
        // The seed names the next free handle, in the header at the very start.
        const qsizetype seed = memory.indexOf("$HANDSEED\n  5\n");
        ASSERT_GT(seed, 0);
        EXPECT_NE(memory.mid(seed + 14, 16), QByteArray(16, '0'));
    }
}

// Extras given by the entity's place write the same bytes as extras given by the entity; an
// entity's own extras win over its place's, and places past the list's end have none.
TEST(DxfWriterChunks, ExtrasByPlaceWriteAsExtrasByEntity)
{
    TCadDrawing d;
    fill(d, 300, 0);
    for (int i = 0; i < 3; ++i) {
        d.Entities.push_back(d.NewEntity());
        TCadEntity &h = *d.Entities.back();
        h.EntType = ceHatch;
        h.EditDetails().SolidFill = true;
        TCadEdge poly;
        poly.Kind = TCadEdge::Polyline;
        poly.Closed = true;
        poly.Vertices = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, -2, 0 } };
        h.EditDetails().Paths.push_back({ 7, { poly } });
    }
    const std::size_t n = d.Entities.size();
    std::unordered_map<const TCadEntity *, TDxfEntityExtras> byEntity;
    std::vector<TDxfEntityExtras> byPlace(n - 2); // the last two have none
    for (std::size_t i = 0; i + 2 < n; ++i) {
        TDxfEntityExtras x;
        x.LineWeightMM = i % 4 ? 0.05 * double(i % 9) : -1;
        if (d.Entities[i]->EntType == ceHatch)
            x.PatternLines = { { 45, {}, { -0.001, 0.001, 0 }, {} } };
        byEntity[d.Entities[i].get()] = x;
        byPlace[i] = x;
    }
    TDxfWriter a(d), b(d);
    a.SetExtras(byEntity);
    b.SetExtrasByPlace(byPlace);
    EXPECT_TRUE(a.Write() == b.Write());
    // The entity's own extras first.
    const TCadEntity *first = d.Entities.front().get();
    a.SetExtras(first, { 2.0, {} });
    b.SetExtras(first, { 2.0, {} });
    EXPECT_TRUE(a.Write() == b.Write());
    EXPECT_TRUE(b.Write().contains("370\n200\n"));
}

TEST(DxfWriterChunks, WriteFailingHalfWayKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plan.dxf"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old drawing\n");
    }
    TCadDrawing d;
    fill(d, 60000, 0);
    TDxfWriter w(d);
    ASSERT_GT(w.Write().size(), 6 << 20);

    // Files may grow to 3 MB only: the temporary file fills up after a few chunks.
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 3 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        w.SaveToFile(file);
    } catch (const ECadError &) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(readAll(file), QByteArray("old drawing\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "plan.dxf" }));
}

} // namespace
