// Drawings made to hurt: counts that lie, inserts that never end, values that are no
// numbers, files cut short. Each raises or skips, fast and within bounded memory.
#include "tests/platform/cadkit/CadTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace platform::cadkit;

namespace {

// Puts the name at index 3 of the list it returns; InsertsThatNeverEnd reads the first block's
// name from there, so the order of these leading groups matters.
QStringList block(const QString &name, const QStringList &entities)
{
    return QStringList { "0", "BLOCK", "2", name, "10", "0", "20", "0", "70", "0" } + entities
        + QStringList { "0", "ENDBLK" };
}

// Places the block at (1, 0). The extra pairs go last and so still belong to this INSERT, which
// lets callers add scales (41, 42) or columns, rows and spacing (70, 71, 44, 45).
QStringList insert(const QString &name, const QStringList &extra = {})
{
    return QStringList { "0", "INSERT", "2", name, "10", "1", "20", "0" } + extra;
}

const QStringList line { "0", "LINE", "10", "0", "20", "0", "11", "1", "21", "1" };

TEST(CadHostile, CountsThatLie)
{
    // Two counts far above what follows, and one below zero.
    for (const char *count : { "2000000000", "50000000", "-5" }) {
        const QString n = QLatin1String(count);
        // Each count n is followed by only a few real values: two polyline vertices, two spline
        // knots, then a hatch with one polyline path and one path holding a spline edge with a
        // single knot. The sizes expected below are those real numbers, whatever n says.
        const auto d = cadtest::load(cadtest::drawing({}, {},
            { "0", "LWPOLYLINE", "90", n, "70", "1", "10", "0", "20", "0", "10", "1", "20", "0",
                "0", "SPLINE", "70", "8", "71", "3", "72", n, "73", n, "74", n, "40", "0", "40",
                "1", "10", "0", "20", "0", "0", "HATCH", "70", "1", "91", n, "92", "2", "72", "1",
                "73", "1", "93", n, "10", "0", "20", "0", "42", "0.5", "10", "1", "20", "1", "42",
                "0", "92", "1", "93", n, "72", "4", "94", "3", "95", n, "96", n, "40", "0", "10",
                "0", "20", "0", "97", n, "98", n }));
        // ASSERT, not EXPECT, because the lines below index into the list.
        ASSERT_EQ(d->Entities.size(), 3u) << count;
        EXPECT_EQ(d->Entities[0]->Vertices.size(), 2u) << count;
        EXPECT_EQ(d->Entities[1]->Details().Knots.size(), 2u) << count;
        const TCadEntity &hatch = *d->Entities[2];
        ASSERT_EQ(hatch.Details().Paths.size(), 2u) << count;
        EXPECT_EQ(hatch.Details().Paths[0].Edges.at(0).Vertices.size(), 2u) << count;
        EXPECT_EQ(hatch.Details().Paths[1].Edges.at(0).Knots.size(), 1u) << count;
    }
}

TEST(CadHostile, InsertsThatNeverEnd)
{
    struct Case
    {
        const char *what;
        QStringList blocks;
        // Expected results of one walk: inserts skipped as cycles, inserts skipped for depth, and
        // entities handed out.
        int cycles, depth, lines;
    };
    QStringList nested;
    // N0 inserts N1 and so on down to N999, the only block with a line. Zero lines handed out
    // therefore shows that the walk stopped before the bottom.
    for (int i = 0; i < 1000; ++i)
        nested << block(QStringLiteral("N%1").arg(i),
            i < 999 ? insert(QStringLiteral("N%1").arg(i + 1)) : line);
    // A block's line is handed out once before the insert leading back is skipped: one line for
    // Self, two for A and B, with one cycle each.
    const Case cases[] = {
        { "a block inserting itself", block("Self", line + insert("Self")), 1, 0, 1 },
        { "A -> B -> A", block("A", line + insert("B")) + block("B", line + insert("A")), 1, 0, 2 },
        { "1000 nested blocks", nested, 0, 1, 0 },
    };
    for (const Case &c : cases) {
        const QString first = c.blocks[3];
        const auto d = cadtest::load(cadtest::drawing({}, c.blocks, insert(first)));
        TCadIterate params;
        const auto handed = cadtest::walk(*d, 0, &params);
        EXPECT_EQ(params.SkippedCycles, c.cycles) << c.what;
        EXPECT_EQ(params.SkippedDepth, c.depth) << c.what;
        EXPECT_EQ(int(handed.size()), c.lines) << c.what;
        // Extents must also come to an end on these drawings, and stay finite even where the walk
        // hands out nothing.
        const TFRect r = d->Extents(*d->GetLayout(0));
        EXPECT_TRUE(std::isfinite(r.Left) && std::isfinite(r.Right)) << c.what;
    }
}

TEST(CadHostile, ScalesThatMultiplyBeyondAnyNumber)
{
    // 40 blocks, each inserting the next at scale 1e10: the innermost line would stand at 1e400.
    QStringList blocks;
    for (int i = 0; i < 40; ++i)
        blocks << block(QStringLiteral("S%1").arg(i),
            i < 39 ? line + insert(QStringLiteral("S%1").arg(i + 1), { "41", "1e10", "42", "1e10" })
                   : line);
    const auto d = cadtest::load(cadtest::drawing({}, blocks, insert("S0")));
    TCadIterate params;
    const auto handed = cadtest::walk(*d, 0, &params);
    // One skip, not one for each remaining block: leaving out an insert leaves out all that is
    // nested below it.
    EXPECT_EQ(params.SkippedTransforms, 1);
    // Point1 is (1, 1), so its mapped X adds up several matrix parts; the factor 4 leaves room for
    // that sum.
    for (const auto &h : handed)
        EXPECT_LE(
            std::fabs(PtXMat(h.Entity->Point1, h.Matrix).X), 4 * limits::MaxTransformMagnitude);
    const TFRect r = d->Extents(*d->GetLayout(0));
    // Width and height are checked rather than the edges, since the difference of two finite edges
    // can itself overflow.
    EXPECT_TRUE(std::isfinite(r.Width()) && std::isfinite(r.Height()));
    const TFMatrix fit = d->FitMatrix(r, 0, 0, 10, 10);
    EXPECT_TRUE(std::isfinite(fit.EX.X) && std::isfinite(fit.E0.X) && std::isfinite(fit.E0.Y));
    // Extents too small to divide by fit as a point.
    TFRect tiny;
    tiny.Add(TFPoint { 0, 0, 0 });
    // 10 / 1e-320 would be 1e321, beyond the range of a double, so the fit has to fall back to
    // scale 1.
    tiny.Add(TFPoint { 1e-320, 1e-320, 0 });
    EXPECT_DOUBLE_EQ(d->FitMatrix(tiny, 0, 0, 10, 10).EX.X, 1);
}

TEST(CadHostile, ExpansionBeyondTheLimitRaises)
{
    // 1000 x 1000 cells of a block with ten lines: ten million entities.
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << line;
    const auto d = cadtest::load(cadtest::drawing({}, block("Ten", ten),
        insert("Ten", { "70", "1000", "71", "1000", "44", "2", "45", "2" })));
    const TFRect r = d->Extents(*d->GetLayout(0));
    // Insert at x = 1, 999 column steps of 2, and a line ending at 1 inside the cell: 2000.
    // Extents must give this without raising, though iterating the same drawing does.
    EXPECT_NEAR(r.Right, 1 + 999 * 2 + 1, 1e-9) << "extents from the corner cells";
    TCadIterate params;
    long long seen = 0;
    // The callback counts the entity and returns 0 whatever the count, so it is the limit that
    // ends the walk.
    EXPECT_THROW(d->Iterate(*d->GetLayout(0), params,
                     [&](const TCadEntity &, TCadIterate &) { return int(++seen & 0); }, {}),
        ECadLimit);
    EXPECT_LE(seen, limits::MaxWalkEntities);

    // A million by a million cells of an empty block: the cells count on their own.
    const auto empty = cadtest::load(cadtest::drawing({}, block("Empty", {}),
        insert("Empty", { "70", "1048576", "71", "1048576", "44", "1", "45", "1" })));
    // 1048576 squared is 2^40, a cell count that does not fit in 32 bits. No entity is ever handed
    // out here, so a limit on entities alone would not stop the loop.
    TCadIterate cells;
    EXPECT_THROW(cadtest::walk(*empty, 0, &cells), ECadLimit);
}

TEST(CadHostile, ValuesThatAreNoUsableNumbers)
{
    // Not a number, overflow to either infinity, and two finite values that are still too large to
    // accept.
    for (const char *value : { "nan", "1e999", "-1e999", "1e300", "1e16" }) {
        const QString v = QLatin1String(value);
        // The value stands in turn as a line's coordinate, a circle's radius and an insert's
        // scale: three skips. The good line at the end must survive them.
        const auto d = cadtest::load(cadtest::drawing({}, {},
            QStringList { "0", "LINE", "10", v, "20", "0", "11", "1", "21", "1", "0", "CIRCLE",
                "10", "0", "20", "0", "40", v, "0", "INSERT", "2", "X", "10", "0", "20", "0", "41",
                v }
                + line));
        EXPECT_EQ(d->Entities.size(), 1u) << value;
        EXPECT_EQ(d->Skipped.InvalidValues, 3) << value;
    }
}

TEST(CadHostile, DamagedTextFilesRaise)
{
    // The placeholder is swapped for 5 MB of text once the drawing's bytes are built.
    QByteArray huge = cadtest::drawing({}, {}, { "0", "TEXT", "1", "@" });
    huge.replace("@", QByteArray(5 * 1024 * 1024, 'x'));
    struct Case
    {
        const char *what;
        QByteArray bytes;
        // Text the error message must contain; null where only the raise matters.
        const char *where;
    };
    const Case cases[] = {
        { "a 5 MB value", huge, "line" },
        { "a code that is no number",
            cadtest::dxf({ "0", "SECTION", "2", "ENTITIES", "x1", "LINE" }), "line 5" },
        { "a number that is no number", cadtest::drawing({}, {}, { "0", "LINE", "10", "1,5" }),
            "line" },
        { "a code of eleven digits",
            cadtest::dxf({ "0", "SECTION", "2", "ENTITIES", "20123233990", "LINE" }), "line 5" },
        { "no end of file", cadtest::dxf({ "0", "SECTION", "2", "ENTITIES", "0", "ENDSEC" }),
            nullptr },
        { "no sections", cadtest::dxf({ "0", "LINE", "8", "0" }), "line 1" },
    };
    for (const Case &c : cases) {
        // Caught by hand because the message is checked too; an exception of another type leaves
        // the loop and fails the test.
        try {
            cadtest::load(c.bytes);
            ADD_FAILURE() << c.what << " loaded";
        } catch (const ECadFormatError &e) {
            if (c.where) {
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.where)))
                    << c.what << ": " << e.what();
            }
        }
    }
}

TEST(CadHostile, EveryTruncationRaises)
{
    const QByteArray whole = cadtest::drawing(
        { "0", "LAYER", "2", "A", "62", "1", "70", "0" }, block("B", line), insert("B") + line);
    // The uncut file has to load, or the raises below would prove nothing about the cuts.
    ASSERT_NO_THROW(cadtest::load(whole));
    // Starts at 0, so an empty file must raise as well.
    for (int n = 0; n < whole.size(); ++n) {
        const QByteArray cut = whole.left(n);
        // Cutting only the last line end leaves a whole file.
        if (n >= whole.size() - 1)
            continue;
        EXPECT_THROW(cadtest::load(cut), ECadFormatError) << "cut at " << n;
    }
}

// Binary groups: two-byte codes, values by the code's type.
QByteArray binary(const std::vector<std::pair<int, QVariant>> &groups)
{
    // The length is given because the signature ends in a zero byte, which a plain C string would
    // lose: 18 letters and spaces, CR, LF, 0x1A and 0 make 22.
    QByteArray out("AutoCAD Binary DXF\r\n\x1a\0", 22);
    for (const auto &[code, value] : groups) {
        out.append(char(code & 0xFF)).append(char(code >> 8));
        // The C++ type of the value picks the width: 1.0 is written as eight bytes, 1 as two, so a
        // coordinate in the groups must be spelled as a double.
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            out.append(reinterpret_cast<const char *>(&d), 8);
        } else if (value.typeId() == QMetaType::Int) {
            const qint16 i = qint16(value.toInt());
            out.append(reinterpret_cast<const char *>(&i), 2);
        } else {
            out.append(value.toByteArray()).append('\0');
        }
    }
    return out;
}

TEST(CadHostile, DamagedBinaryFiles)
{
    const QByteArray whole = binary({ { 0, "SECTION" }, { 2, "ENTITIES" }, { 0, "LINE" },
        { 8, "0" }, { 10, 1.0 }, { 20, 2.0 }, { 30, 0.0 }, { 11, 3.0 }, { 21, 4.0 }, { 31, 0.0 },
        { 62, 3 }, { 0, "ENDSEC" }, { 0, "EOF" } });
    const auto d = cadtest::load(whole);
    ASSERT_EQ(d->Entities.size(), 1u);
    EXPECT_DOUBLE_EQ(d->Entities[0]->Point1.Y, 4);
    EXPECT_EQ(d->Entities[0]->Color, AciToColor(3));
    // Cuts begin right after the 22-byte signature. The shortest one tried at the end leaves "EO";
    // the cut that would drop just the closing zero byte is left out.
    for (int n = 22; n < whole.size() - 1; ++n)
        EXPECT_THROW(cadtest::load(whole.left(n)), ECadFormatError) << "cut at " << n;
    // Every single byte changed: raises or loads, never more.
    for (int i = 22; i < whole.size(); ++i) {
        QByteArray damaged = whole;
        // XOR with a value other than zero changes the byte in every case.
        damaged[i] = char(damaged[i] ^ 0xA5);
        try {
            cadtest::load(damaged);
        } catch (const ECadError &) {
        }
    }
    // A string without its end.
    QByteArray open = whole.left(whole.indexOf("EOF"));
    open += QByteArray(1000, 'x');
    EXPECT_THROW(cadtest::load(open), ECadFormatError);
}

} // namespace
