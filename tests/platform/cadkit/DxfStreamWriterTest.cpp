// Entities handed to the stream writer one by one give the very bytes the whole drawing's
// writer gives, over seeded random drawings: every kind, kinds and entities it leaves out,
// layers whose names differ only in case, styles only MTexts name, pictures and extras. Each
// entity is spoilt right after it was handed over (and mended only for the whole drawing's
// writer), as the export reuses its record, and the header and styles change between the
// first entity and the end, as the export sets them last.
#include "platform/cadkit/DxfWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string_view>
#include <vector>

using namespace platform::cadkit;

namespace {

struct TRandomDrawing
{
    TCadDrawing Drawing;
    std::vector<TDxfEntityExtras> Extras; // by place

    explicit TRandomDrawing(unsigned ASeed)
    {
        std::mt19937 rng(ASeed);
        auto real = [&](double lo, double hi) {
            return std::uniform_real_distribution<double>(lo, hi)(rng);
        };
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        for (const char *name : { "Wand", "WAND", "Tür", "", "a|b" }) {
            TCadLayer l;
            l.Name = QString::fromUtf8(name);
            l.Color = TColor(rng() & 0xFFFFFF);
            l.Visible = pick(4) != 0;
            d().Layers.push_back(l);
        }
        d().Styles.push_back({ QStringLiteral("Arial_10"), 0, QStringLiteral("Arial") });
        const TCadEntities kinds[] = { ceLine, ceLWPolyline, cePolyline, ceCircle, ceEllipse,
            ceSpline, ceMText, ceHatch, ceImageEnt, ceArc, cePoint };
        const int count = 200 + pick(200);
        for (int i = 0; i < count; ++i) {
            d().Entities.push_back(d().NewEntity());
            TCadEntity &e = *d().Entities.back();
            e.EntType = kinds[pick(int(std::size(kinds)))];
            e.Layer = d().Layers[std::size_t(pick(5))].Name;
            e.Color = pick(3) == 0 ? clCadByLayer : TColor(rng() & 0xFFFFFF);
            e.PaperSpace = pick(40) == 0;
            e.Point = { real(-1e3, 1e3), real(-1e3, 1e3), 0 };
            e.Point1 = { real(-5, 5), real(-5, 5), 0 };
            e.Radius = real(0, 9);
            e.EditDetails().Ratio = real(0.1, 1);
            e.EditDetails().EndParam = real(0, 6.2);
            const int vertices = pick(6);
            for (int k = 0; k < vertices; ++k)
                e.Vertices.push_back(
                    { { real(-9, 9), real(-9, 9), 0 }, pick(3) ? 0 : real(-1, 1), 0 });
            e.Flags = pick(2);
            if (e.EntType == ceSpline) {
                const int controls = 4 + pick(3);
                for (int k = 0; k < controls; ++k)
                    e.EditDetails().Controls.push_back({ real(-9, 9), real(-9, 9), 0 });
                // Now and then a knot too few: the writer leaves that spline out.
                const int knots = controls + 4 - (pick(5) == 0 ? 1 : 0);
                for (int k = 0; k < knots; ++k)
                    e.EditDetails().Knots.push_back(k);
            }
            if (e.EntType == ceMText) {
                e.Text = QStringLiteral("Raum %1\nZeile").arg(i);
                e.Style = QStringLiteral("Style_%1").arg(pick(4));
                e.Height = real(0.1, 1);
            }
            if (e.EntType == ceHatch && pick(6) != 0) {
                TCadEdge poly;
                poly.Kind = TCadEdge::Polyline;
                poly.Closed = true;
                for (int k = 0; k < 3 + pick(3); ++k)
                    poly.Vertices.push_back({ real(-9, 9), real(-9, 9), 0 });
                e.EditDetails().Paths.push_back({ 7, { poly } });
                e.EditDetails().SolidFill = pick(2) == 0;
            }
            if (e.EntType == ceImageEnt) {
                e.EditDetails().Point3 = { double(1 + pick(64)), double(1 + pick(64)), 0 };
                e.EditDetails().ImageFile = QStringLiteral("Bild_%1.png").arg(pick(3));
            }
            TDxfEntityExtras x;
            if (pick(2))
                x.LineWeightMM = real(0, 2);
            if (e.EntType == ceHatch && pick(2))
                x.PatternLines = { { 45, {}, { -0.001, 0.001, 0 }, { 0.5, -0.25 } } };
            Extras.push_back(x);
        }
        d().HeadVarStruct.InsUnits = 6;
    }
    TCadDrawing &d() { return Drawing; }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(DxfStreamWriter, GivesTheWholeDrawingsBytes)
{
    QTemporaryDir dir;
    for (const unsigned seed : { 1u, 2u, 3u, 17u, 99u, 2024u }) {
        SCOPED_TRACE(seed);
        TRandomDrawing r(seed);
        TCadDrawing &d = r.d();
        const QString streamed = dir.filePath(QStringLiteral("streamed.dxf"));
        const QString whole = dir.filePath(QStringLiteral("whole.dxf"));
        // The header and the MText styles are only complete at the end.
        const THeadVarStruct header = d.HeadVarStruct;
        d.HeadVarStruct = {};
        struct TSaved
        {
            QString File, Style;
            TFPoint Size;
        };
        std::vector<TSaved> saved;
        {
            TDxfStreamWriter stream(d, streamed);
            for (std::size_t i = 0; i < d.Entities.size(); ++i) {
                TCadEntity &e = *d.Entities[i];
                saved.push_back({ e.Details().ImageFile, e.Style, e.Details().Point3 });
                // Every other entity without extras at all: none and the default are alike.
                const TDxfEntityExtras &x = r.Extras[i];
                stream.Add(
                    e, i % 2 || x.LineWeightMM >= 0 || !x.PatternLines.empty() ? &x : nullptr);
                e.EditDetails().ImageFile = QStringLiteral("spoilt");
                e.EditDetails().Point3 = { -1, -1, -1 };
                e.Style = QStringLiteral("Spoilt");
                if (i == d.Entities.size() / 2)
                    d.Styles.push_back({ QStringLiteral("Spät"), 0.5, QStringLiteral("Courier") });
            }
            d.HeadVarStruct = header;
            d.HeadVarStruct.ExtMin = { -1e3, -1e3, 0 };
            d.HeadVarStruct.ExtMax = { 1e3, 1e3, 0 };
            stream.Finish();
        }
        for (std::size_t i = 0; i < d.Entities.size(); ++i) {
            d.Entities[i]->EditDetails().ImageFile = saved[i].File;
            d.Entities[i]->Style = saved[i].Style;
            d.Entities[i]->EditDetails().Point3 = saved[i].Size;
        }
        TDxfWriter writer(d);
        writer.SetExtrasByPlace(r.Extras);
        writer.SaveToFile(whole);
        const QByteArray expected = readAll(whole);
        ASSERT_GT(expected.size(), 1000);
        EXPECT_TRUE(readAll(streamed) == expected);
    }
}

// A writer dropped before Finish leaves no file behind (its temporary file goes too), and a
// target in a folder that is not there raises at once.
TEST(DxfStreamWriter, NothingIsLeftBeforeFinishAndAMissingFolderRaises)
{
    QTemporaryDir dir;
    TRandomDrawing r(5);
    const QString path = dir.filePath(QStringLiteral("plan.dxf"));
    {
        TDxfStreamWriter stream(r.d(), path);
        for (const TCadEntityPtr &e : r.d().Entities)
            stream.Add(*e, nullptr);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    const QString blocked = dir.filePath(QStringLiteral("missing/plan.dxf"));
    EXPECT_THROW(TDxfStreamWriter(r.d(), blocked), ECadError);
    EXPECT_FALSE(QFile::exists(blocked));
}

// The writer keeps the texts of values written lately: every coordinate still reads as the
// shortest form of its own value, over values that repeat, differ in their last bit, share
// slots and span the magnitudes.
TEST(DxfWriterNumbers, RepeatedValuesKeepTheirOwnText)
{
    std::mt19937_64 rng(7);
    std::vector<double> pool;
    for (int i = 0; i < 3000; ++i) {
        const double magnitude = std::pow(10.0, double(int(rng() % 40)) - 20);
        double v = std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude;
        if (i % 7 == 0)
            v = double(std::int64_t(rng() % 2000000) - 1000000);
        pool.push_back(v);
        pool.push_back(std::nextafter(v, 1e300));
    }
    pool.insert(pool.end(), { 0.0, -0.0, 1e5, -1e5, 99999.0, 1e300, -2.5e-308, 0.1, 1.0 / 3 });
    TCadDrawing d;
    std::vector<double> written;
    for (int i = 0; i < 20000; ++i) {
        d.Entities.push_back(d.NewEntity());
        TCadEntity &e = *d.Entities.back();
        e.EntType = ceLine;
        auto value = [&] {
            written.push_back(pool[std::size_t(rng() % pool.size())]);
            return written.back();
        };
        e.Point.X = value();
        e.Point.Y = value();
        e.Point.Z = value();
        e.Point1.X = value();
        e.Point1.Y = value();
        e.Point1.Z = value();
    }
    const QByteArray bytes = TDxfWriter(d).Write();
    const QList<QByteArray> lines = bytes.split('\n');
    std::size_t next = 0;
    bool inLine = false;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const int code = lines[i].trimmed().toInt();
        if (code == 0)
            inLine = lines[i + 1] == "LINE";
        if (!inLine || !((code >= 10 && code <= 31) && code % 10 <= 1))
            continue;
        ASSERT_LT(next, written.size());
        const double v = written[next++] == 0 ? 0.0 : written[next - 1];
        char expected[40];
        char *end = std::to_chars(expected, expected + 32, v).ptr;
        if (std::string_view(expected, std::size_t(end - expected)).find_first_of(".e")
            == std::string_view::npos) {
            *end++ = '.';
            *end++ = '0';
        }
        ASSERT_EQ(lines[i + 1].toStdString(), std::string(expected, std::size_t(end - expected)))
            << "value " << next - 1;
    }
    EXPECT_EQ(next, written.size());
}

} // namespace
