// Entity details beyond points: the object of an OLE frame, the boundary paths of a polygon,
// the plane and the columns of an MText and where a dimension's block stands. The group
// sequences follow what ezdxf writes for the same entities.
#include "tests/platform/cadkit/CadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::cadkit;

namespace {

// A binary drawing of entity groups: strings, doubles (codes 10-59), 16-bit integers (60-79)
// and byte chunks (310).
struct BinaryGroup
{
    // Picks the encoding of the value: the code's range decides whether Text or Real is written,
    // and the other field is ignored.
    int Code;
    QByteArray Text;
    // Holds integer values too, so a 16-bit group is written as { 70, {}, 2 } with an empty Text
    // in between.
    double Real = 0;
};

// Builds a binary DXF of a single ENTITIES section. A group is a two-byte code followed by a value
// whose form depends on the code's range, with no type mark in the stream, so writer and loader
// must agree on the ranges. Doubles and integers are copied straight from memory, which gives the
// file's little-endian order on a little-endian host.
QByteArray binaryEntities(const std::vector<BinaryGroup> &groups)
{
    // The length is given because the sentinel ends in a zero byte that belongs to it: 18 letters
    // and spaces, CR, LF, 0x1A and 0 make 22. Without it QByteArray would stop before the zero.
    QByteArray out("AutoCAD Binary DXF\r\n\x1a\0", 22);
    // Low byte first: code 310 is 0x0136 and goes out as 36 01.
    auto code = [&](int c) { out.append(char(c & 0xFF)).append(char(c >> 8)); };
    // The zero byte ends the string, so a value written this way must not contain one itself.
    auto string = [&](int c, const QByteArray &s) {
        code(c);
        out.append(s).append('\0');
    };
    string(0, "SECTION");
    string(2, "ENTITIES");
    for (const BinaryGroup &g : groups) {
        if (g.Code >= 10 && g.Code <= 59) {
            code(g.Code);
            out.append(reinterpret_cast<const char *>(&g.Real), 8);
        } else if (g.Code >= 60 && g.Code <= 79) {
            code(g.Code);
            const qint16 v = qint16(g.Real);
            out.append(reinterpret_cast<const char *>(&v), 2);
        } else if (g.Code == 310) {
            // The chunk's size goes into one byte, so a chunk can hold at most 255 bytes. Unlike
            // strings, chunks may contain zero bytes.
            code(g.Code);
            out.append(char(g.Text.size())).append(g.Text);
        } else {
            // Whatever lies outside the ranges above becomes a string, handles (5) and layer names
            // (8) included. A 32-bit integer code such as 90 would end up here as well; the binary
            // frame below has no such group.
            string(g.Code, g.Text);
        }
    }
    string(0, "ENDSEC");
    string(0, "EOF");
    return out;
}

// The explicit length keeps the zero byte and the byte after it; a plain literal would end after
// eight bytes.
const QByteArray oleBytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\xFF", 10);

// Loads the same frame once from text and once from binary and holds both to the same values, so
// the hex and the raw reading of the object's bytes cannot drift apart.
TEST(CadEntityDetails, OleFrameKeepsItsEmbeddedObject)
{
    // The object is split into two 310 chunks, the second in lower-case hex: the loader has to
    // join them in file order and accept both cases.
    const QStringList frame { "0", "OLE2FRAME", "5", "40", "8", "Pics", "100", "AcDbOle2Frame",
        "70", "2", "3", "Paintbrush Picture", "10", "1", "20", "9", "30", "0", "11", "7", "21", "2",
        "31", "0", "71", "2", "72", "0", "90", "10", "310", "D0CF11E0A1", "310", "b11ae100ff", "1",
        "OLE" };
    const auto text = cadtest::load(cadtest::drawing({}, {}, frame));
    const auto binary = cadtest::load(binaryEntities({ { 0, "OLE2FRAME" }, { 5, "40" },
        { 8, "Pics" }, { 70, {}, 2 }, { 3, "Paintbrush Picture" }, { 10, {}, 1 }, { 20, {}, 9 },
        { 30, {}, 0 }, { 11, {}, 7 }, { 21, {}, 2 }, { 31, {}, 0 }, { 71, {}, 2 }, { 72, {}, 0 },
        { 310, oleBytes.left(5) }, { 310, oleBytes.mid(5) }, { 1, "OLE" } }));
    for (const auto *d : { text.get(), binary.get() }) {
        ASSERT_EQ(d->Entities.size(), 1u);
        const TCadEntity &e = *d->Entities[0];
        EXPECT_EQ(e.EntType, ceOle2Frame);
        // Handles are hexadecimal text: "40" is 0x40, not forty.
        EXPECT_EQ(e.Handle, 0x40u);
        ASSERT_TRUE(e.Details().OleObject);
        EXPECT_EQ(e.Details().OleObject->Data, oleBytes);
        EXPECT_EQ(e.Details().OleObject->Version, 2);
        EXPECT_EQ(e.Details().OleObject->ObjectType, 2);
        EXPECT_EQ(e.Details().OleObject->TileMode, 0);
        EXPECT_EQ(e.Details().OleObject->Aspect, 1);
        EXPECT_EQ(e.Details().OleObject->TypeName, QStringLiteral("Paintbrush Picture"));
        EXPECT_DOUBLE_EQ(e.Point.Y, 9);
        EXPECT_DOUBLE_EQ(e.Point1.X, 7);
        // The frame's corners are (1, 9) and (7, 2). Top is the larger Y, since Y grows upwards in
        // a drawing.
        const TFRect box = d->Extents(*d->GetLayout(0));
        EXPECT_DOUBLE_EQ(box.Left, 1);
        EXPECT_DOUBLE_EQ(box.Top, 9);
    }
    // Chunks that are no hex digits skip their frame, not the file.
    const QStringList line { "0", "LINE", "10", "0", "20", "0", "11", "1", "21", "1" };
    // An odd number of digits, letters beyond F, and a blank between the digits.
    for (const char *chunk : { "D0CF1", "D0XX", "D0 CF" }) {
        QStringList damaged = frame;
        // Only the first chunk is replaced, in a copy of the frame; the second stays valid. The
        // line after the frame shows that loading goes on with the next entity.
        damaged[damaged.indexOf("D0CF11E0A1")] = chunk;
        const auto d = cadtest::load(cadtest::drawing({}, {}, damaged + line));
        ASSERT_EQ(d->Entities.size(), 1u) << chunk;
        EXPECT_EQ(d->Entities[0]->EntType, ceLine) << chunk;
        EXPECT_EQ(d->Skipped.InvalidValues, 1) << chunk;
    }
}

TEST(CadEntityDetails, PolygonBoundaryPaths)
{
    // The polyline path as ezdxf writes a polygon's (closed flag before the bulge flag), then
    // an edge path with a line and an arc, then the polygon's fill groups.
    const auto d = cadtest::load(cadtest::drawing({}, {},
        { "0", "MPOLYGON", "5", "2F", "8", "0", "62", "3", "100", "AcDbMPolygon", "70", "1", "10",
            "0.0", "20", "0.0", "30", "2.5", "210", "0.0", "220", "0.0", "230", "1.0", "2", "SOLID",
            "71", "1", "91", "2", "92", "3", "73", "1", "72", "1", "93", "3", "10", "0.0", "20",
            "0.0", "42", "0.5", "10", "10.0", "20", "0.0", "42", "0.0", "10", "10.0", "20", "10.0",
            "42", "0.0", "92", "1", "93", "2", "72", "1", "10", "20", "20", "0", "11", "30", "21",
            "0", "72", "2", "10", "30", "20", "5", "40", "5", "50", "-90", "51", "90", "73", "1",
            "76", "1", "63", "4", "11", "0.0", "21", "0.0", "99", "0", "450", "0" }));
    ASSERT_EQ(d->Entities.size(), 1u);
    const TCadEntity &e = *d->Entities[0];
    EXPECT_EQ(e.EntType, ceMPolygon);
    EXPECT_TRUE(e.Details().SolidFill);
    // The polygon has no group 78, unlike the hatches of the next test, which expect true here.
    EXPECT_FALSE(e.Details().HasPatternData);
    ASSERT_EQ(e.Details().Paths.size(), 2u);
    ASSERT_EQ(e.Details().Paths[0].Edges.size(), 1u);
    // A polyline path becomes a single edge that carries all its vertices, whereas an edge path
    // gets one entry for its line and one for its arc.
    const TCadEdge &poly = e.Details().Paths[0].Edges[0];
    EXPECT_EQ(poly.Kind, TCadEdge::Polyline);
    EXPECT_TRUE(poly.Closed);
    ASSERT_EQ(poly.Vertices.size(), 3u);
    EXPECT_DOUBLE_EQ(poly.Vertices[2].Y, 10);
    // Bulges run parallel to Vertices: 0.5 stands at the first vertex and bends the side from (0,
    // 0) to (10, 0).
    EXPECT_EQ(poly.Bulges, (std::vector<double> { 0.5, 0, 0 }));
    ASSERT_EQ(e.Details().Paths[1].Edges.size(), 2u);
    EXPECT_EQ(e.Details().Paths[1].Edges[0].Kind, TCadEdge::Line);
    EXPECT_DOUBLE_EQ(e.Details().Paths[1].Edges[0].End.X, 30);
    const TCadEdge &arc = e.Details().Paths[1].Edges[1];
    EXPECT_EQ(arc.Kind, TCadEdge::Arc);
    EXPECT_DOUBLE_EQ(arc.Radius, 5);
    EXPECT_DOUBLE_EQ(arc.StartAngle, -90);
    // Group 73 means counter-clockwise inside an arc edge but closed in the polyline path, so its
    // reading depends on the kind of path.
    EXPECT_TRUE(arc.CounterClockWise);
    // The paths span the extents, at the polygon's elevation.
    const TFRect box = d->Extents(*d->GetLayout(0));
    // The arc about (30, 5) with radius 5 runs from -90 to 90 degrees and passes angle 0, so it
    // reaches X = 35, beyond both of its end points at X = 30.
    EXPECT_DOUBLE_EQ(box.Right, 35);
    EXPECT_DOUBLE_EQ(box.Top, 10);
    EXPECT_DOUBLE_EQ(box.ZMax, 2.5);
}

// The groups after a hatch's boundary paths are read as those before them: here the pattern
// flag follows the last path at once, and a second hatch follows the first.
TEST(CadEntityDetails, HatchGroupsAfterThePathsAreRead)
{
    // Group 72 is 0 here, so the vertices come without bulges (42) and the three points follow
    // each other directly. The list is loaded twice in a row with the same handle, and both
    // hatches must be kept.
    const QStringList hatch { "0", "HATCH", "5", "30", "8", "0", "10", "0.0", "20", "0.0", "30",
        "1.5", "2", "ANSI31", "70", "0", "71", "0", "91", "1", "92", "2", "72", "0", "73", "1",
        "93", "3", "10", "0.0", "20", "0.0", "10", "4.0", "20", "0.0", "10", "4.0", "20", "3.0",
        "78", "1", "53", "45.0" };
    const auto d = cadtest::load(cadtest::drawing({}, {}, hatch + hatch));
    ASSERT_EQ(d->Entities.size(), 2u);
    for (const auto &e : d->Entities) {
        EXPECT_EQ(e->EntType, ceHatch);
        EXPECT_TRUE(e->Details().HasPatternData);
        EXPECT_FALSE(e->Details().SolidFill);
        EXPECT_EQ(e->Details().PatternName, QStringLiteral("ANSI31"));
        EXPECT_DOUBLE_EQ(e->Point.Z, 1.5);
        ASSERT_EQ(e->Details().Paths.size(), 1u);
        ASSERT_EQ(e->Details().Paths[0].Edges.size(), 1u);
        EXPECT_EQ(e->Details().Paths[0].Edges[0].Vertices.size(), 3u);
    }
}

// One line of text as drawn, used both for what the drawing hands out and for what a test expects.
struct Placed
{
    QString Text;
    TFPoint At; // the line's anchor in world coordinates
};

// Collects the text lines in the order the walk hands them out. The anchor is stored relative to
// the matrix that comes with the entity, so it is taken through that matrix to get world
// coordinates.
std::vector<Placed> placedTexts(const TCadDrawing &d)
{
    std::vector<Placed> out;
    // Empty lines are dropped: the linked MText of the R2000 columns below has no text and must
    // not count as a line.
    for (const auto &h : cadtest::walk(d))
        if (h.Entity->EntType == ceText && !h.Entity->Text.isEmpty())
            out.push_back({ h.Entity->Text, PtXMat(h.Entity->Point, h.Matrix) });
    return out;
}

// Compares in order, so a line in the right place but at the wrong index fails. The size check
// guards the indexing below; as an ASSERT it leaves only this helper, and the calling test goes
// on.
void expectPlaced(
    const std::vector<Placed> &seen, const std::vector<Placed> &expected, const std::string &what)
{
    ASSERT_EQ(seen.size(), expected.size()) << what;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].Text, expected[i].Text) << what << " line " << i;
        EXPECT_NEAR(seen[i].At.X, expected[i].At.X, 1e-9) << what << " line " << i;
        EXPECT_NEAR(seen[i].At.Y, expected[i].At.Y, 1e-9) << what << " line " << i;
        EXPECT_NEAR(seen[i].At.Z, expected[i].At.Z, 1e-9) << what << " line " << i;
    }
}

TEST(CadEntityDetails, MTextStandsInThePlaneOfItsExtrusion)
{
    // The expected distance between lines of text of height 1 is 5/3; c30 is the cosine of 30
    // degrees.
    const double lh = 5.0 / 3.0, c30 = std::sqrt(3.0) / 2;
    struct Case
    {
        const char *what;
        QStringList groups;
        // The expected direction of the text in world coordinates.
        TFPoint xAxis;
        // Line B stands lh below A along the frame's own downward axis. For the extrusion (0, 0,
        // -1) the plane's X axis is (-1, 0, 0); turned by 30 degrees it becomes (-c30, 0.5, 0),
        // and the up axis, extrusion cross direction, is (0.5, c30, 0). B therefore lies at about
        // (9.17, 3.56).
        std::vector<Placed> lines;
    };
    // Attachment 1 is top left, so A's anchor is the insertion point itself in all the cases; \P
    // begins the second line.
    const QStringList head { "0", "MTEXT", "5", "60", "10", "10", "20", "5", "30", "0", "40", "1",
        "71", "1", "1", "A\\PB" };
    // Expected places as ezdxf's frame of the MText (origin, text direction, extrusion) gives
    // them.
    const Case cases[] = {
        { "mirrored and turned 30 degrees",
            head + QStringList { "210", "0", "220", "0", "230", "-1", "50", "30" },
            { -c30, 0.5, 0 },
            { { "A", { 10, 5, 0 } }, { "B", { 10 - lh * 0.5, 5 - lh * c30, 0 } } } },
        { "standing in the Y-Z plane", head + QStringList { "210", "1", "220", "0", "230", "0" },
            { 0, 1, 0 }, { { "A", { 10, 5, 0 } }, { "B", { 10, 5, -lh } } } },
        { "a direction wins over the rotation",
            head + QStringList { "11", "0", "21", "1", "31", "0", "50", "45" }, { 0, 1, 0 },
            { { "A", { 10, 5, 0 } }, { "B", { 10 + lh, 5, 0 } } } },
    };
    for (const Case &c : cases) {
        const auto d = cadtest::load(cadtest::drawing({}, {}, c.groups));
        ASSERT_EQ(d->Entities.size(), 1u) << c.what;
        const TCadEntity &m = *d->Entities[0];
        // Point1 has to hold the resolved direction even where the file gives a rotation or
        // nothing but an extrusion instead of group 11.
        EXPECT_NEAR(m.Point1.X, c.xAxis.X, 1e-12) << c.what;
        EXPECT_NEAR(m.Point1.Y, c.xAxis.Y, 1e-12) << c.what;
        const TFMatrix frame = m.InsertMatrix();
        EXPECT_NEAR(frame.EX.X, c.xAxis.X, 1e-12) << c.what;
        EXPECT_NEAR(frame.EX.Y, c.xAxis.Y, 1e-12) << c.what;
        EXPECT_NEAR(frame.EX.Z, c.xAxis.Z, 1e-12) << c.what;
        expectPlaced(placedTexts(*d), c.lines, c.what);
    }
}

TEST(CadEntityDetails, MTextColumns)
{
    const double lh = 5.0 / 3.0;
    // Dynamic columns 10 wide with a gutter of 2 and the heights 1.7 and 5 (one line fits into
    // the first, the rest goes to the second), and static columns of height 4 with a column
    // break, first as R2018 writes them (an embedded object), then as R2000 does (extended
    // data; the second static column is a linked MText of its own).
    const QStringList r2018 { "0", "MTEXT", "5", "30", "100", "AcDbMText", "10", "0.0", "20", "0.0",
        "30", "0.0", "40", "1.0", "41", "10.0", "46", "0.0", "71", "1", "1", "eins\\Pzwei\\Pdrei",
        "101", "Embedded Object", "70", "1", "10", "1.0", "20", "0.0", "30", "0.0", "11", "0.0",
        "21", "0.0", "31", "0.0", "40", "10.0", "41", "0.0", "42", "22.0", "43", "5", "71", "2",
        "72", "2", "44", "10.0", "45", "2.0", "73", "0", "74", "0", "46", "1.7", "46", "5", "0",
        "MTEXT", "5", "31", "100", "AcDbMText", "10", "0.0", "20", "20.0", "30", "0.0", "40", "2.5",
        "41", "10.0", "46", "4.0", "71", "1", "1", "a\\Nb", "101", "Embedded Object", "70", "1",
        "10", "1.0", "20", "0.0", "30", "0.0", "11", "0.0", "21", "20.0", "31", "0.0", "40", "10.0",
        "41", "4.0", "42", "22.0", "43", "4.0", "71", "1", "72", "2", "44", "10.0", "45", "2.0",
        "73", "0", "74", "0" };
    // Here the column data are key and value pairs: a 1070 names the field (75 the type, 76 the
    // count, 48 the width, 49 the gutter) and the next group holds its value. Key 50 is followed
    // by the number of heights and then by the heights.
    const QStringList r2000 { "0", "MTEXT", "5", "2F", "100", "AcDbMText", "10", "0.0", "20", "0.0",
        "30", "0.0", "40", "1.0", "41", "10.0", "71", "1", "1", "eins\\Pzwei\\Pdrei", "1001",
        "ACAD", "1000", "ACAD_MTEXT_COLUMN_INFO_BEGIN", "1070", "75", "1070", "2", "1070", "79",
        "1070", "0", "1070", "76", "1070", "2", "1070", "78", "1070", "0", "1070", "48", "1040",
        "10.0", "1070", "49", "1040", "2.0", "1070", "50", "1070", "2", "1040", "1.7", "1040",
        "5.0", "1000", "ACAD_MTEXT_COLUMN_INFO_END", "1000", "ACAD_MTEXT_COLUMNS_BEGIN", "1070",
        "47", "1070", "2", "1005", "30", "1000", "ACAD_MTEXT_COLUMNS_END", "0", "MTEXT", "5", "30",
        "100", "AcDbMText", "10", "12.0", "20", "0.0", "30", "0.0", "40", "1.0", "41", "10.0", "71",
        "1", "1", "", "0", "MTEXT", "5", "31", "100", "AcDbMText", "10", "0.0", "20", "20.0", "30",
        "0.0", "40", "2.5", "41", "10.0", "71", "1", "1", "a\\N", "1001", "ACAD", "1000",
        "ACAD_MTEXT_COLUMN_INFO_BEGIN", "1070", "75", "1070", "1", "1070", "79", "1070", "0",
        "1070", "76", "1070", "2", "1070", "78", "1070", "0", "1070", "48", "1040", "10.0", "1070",
        "49", "1040", "2.0", "1000", "ACAD_MTEXT_COLUMN_INFO_END", "1000",
        "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN", "1070", "46", "1040", "4.0", "1000",
        "ACAD_MTEXT_DEFINED_HEIGHT_END", "0", "MTEXT", "5", "32", "100", "AcDbMText", "10", "12.0",
        "20", "20.0", "30", "0.0", "40", "2.5", "41", "10.0", "71", "1", "1", "b" };
    // The second column starts at 10 + 2 = 12. A height of 1.7 holds one line of 5/3 but not two,
    // so "zwei" moves to the top of the second column and "drei" stands one line below it.
    const std::vector<Placed> expected { { "eins", { 0, 0, 0 } }, { "zwei", { 12, 0, 0 } },
        { "drei", { 12, -lh, 0 } }, { "a", { 0, 20, 0 } }, { "b", { 12, 20, 0 } } };
    // Both ways of writing the columns are held to the same places and the same column values.
    for (const auto &[what, groups, version] :
        { std::tuple { "R2018", r2018, "AC1032" }, std::tuple { "R2000", r2000, "AC1015" } }) {
        const auto d
            = cadtest::load(cadtest::drawing({}, {}, groups, QString::fromLatin1(version)));
        const TCadEntity &first = *d->Entities[0];
        ASSERT_TRUE(first.Details().Columns) << what;
        EXPECT_EQ(first.Details().Columns->Type, TCadMTextColumns::Dynamic) << what;
        EXPECT_EQ(first.Details().Columns->Count, 2) << what;
        EXPECT_DOUBLE_EQ(first.Details().Columns->Gutter, 2) << what;
        EXPECT_EQ(first.Details().Columns->Heights, (std::vector<double> { 1.7, 5 })) << what;
        expectPlaced(placedTexts(*d), expected, what);
    }

    // Columns made as needed (no count), a centred attachment across the columns used, and a
    // column break in a text without columns, which only joins.
    const QStringList autoColumns { "0", "MTEXT", "5", "40", "10", "0", "20", "0", "40", "1", "71",
        "2", "1", "1\\P2\\P3\\P4\\P5", "101", "Embedded Object", "71", "2", "72", "0", "44", "10",
        "45", "2", "41", "3.4", "73", "1" };
    const auto d = cadtest::load(cadtest::drawing({}, {},
        autoColumns
            + QStringList {
                "0", "MTEXT", "5", "41", "10", "0", "20", "50", "40", "1", "1", "a\\Nb" }));
    // Three columns of 10 with gutters of 2 are 34 wide: centred, the first starts at -17 and
    // its lines' centres stand at -12.
    expectPlaced(placedTexts(*d),
        { { "1", { -12, 0, 0 } }, { "2", { -12, -lh, 0 } }, { "3", { 0, 0, 0 } },
            { "4", { 0, -lh, 0 } }, { "5", { 12, 0, 0 } }, { "ab", { 0, 50, 0 } } },
        "made as needed");
}

// The line inside the block is compared after its matrix is applied, and again through the
// extents, so drawing and measuring must agree on where the block stands.
TEST(CadEntityDetails, DimensionBlockStandsAtItsInsertionPoint)
{
    // The block's base point is the origin, so the line's start lands exactly on the dimension's
    // insertion point.
    const QStringList block { "0", "BLOCK", "2", "*D1", "10", "0", "20", "0", "70", "1", "0",
        "LINE", "10", "0", "20", "0", "11", "4", "21", "0", "0", "ENDBLK" };
    struct Case
    {
        const char *what;
        QStringList extra;
        // The world X of the line's start. The insertion point is given in the dimension's own
        // plane: with the extrusion (0, 0, -1) X changes its sign and Y does not, so (5, 7)
        // becomes (-5, 7).
        double left;
    };
    // ezdxf moves the block by the insertion point in world coordinates.
    const Case cases[] = {
        { "without an insertion point", {}, 0 },
        { "moved", { "12", "5", "22", "7", "32", "0" }, 5 },
        { "moved in a mirrored plane",
            { "12", "5", "22", "7", "32", "0", "210", "0", "220", "0", "230", "-1" }, -5 },
    };
    for (const Case &c : cases) {
        const auto d = cadtest::load(cadtest::drawing({}, block,
            QStringList { "0", "DIMENSION", "5", "54", "2", "*D1", "10", "0", "20", "0" }
                + c.extra));
        // The walk hands out the block's line but not the dimension itself, hence a single entry.
        const auto handed = cadtest::walk(*d);
        ASSERT_EQ(handed.size(), 1u) << c.what;
        const TFPoint start = PtXMat(handed[0].Entity->Point, handed[0].Matrix);
        const TFPoint end = PtXMat(handed[0].Entity->Point1, handed[0].Matrix);
        const double y = c.extra.isEmpty() ? 0 : 7;
        EXPECT_DOUBLE_EQ(start.X, c.left) << c.what;
        EXPECT_DOUBLE_EQ(start.Y, y) << c.what;
        // The end lies 4 to the right in the mirrored case too, from -5 to -1: the extrusion moves
        // the block but does not mirror its content.
        EXPECT_DOUBLE_EQ(end.X, c.left + 4) << c.what;
        const TFRect box = d->Extents(*d->GetLayout(0));
        EXPECT_DOUBLE_EQ(box.Left, c.left) << c.what;
        EXPECT_DOUBLE_EQ(box.Top, y) << c.what;
    }
}

} // namespace
