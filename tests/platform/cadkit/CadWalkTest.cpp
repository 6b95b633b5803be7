// Colours, effective layers and colours, extents, the fit and the walk with its matrix stack.
#include "tests/platform/cadkit/CadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::cadkit;

namespace {

// Red sits in the low byte, so true colour 0x123456, whose red is the high byte, has to come out
// as 0x563412.
TColor rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

TEST(CadColors, PaletteAndSpecialValues)
{
    struct Case
    {
        int index;
        TColor aci, entity;
    };
    // The two columns differ where an index is no fixed colour: AciToColor gives 0 for 7, 0, 256
    // and 257, while ColorFromAci gives a marker that is resolved later. Index -3 gives 0 in the
    // first and the green of ACI 3 in the second.
    const Case cases[] = {
        { 1, rgb(255, 0, 0), rgb(255, 0, 0) }, { 5, rgb(0, 0, 255), rgb(0, 0, 255) },
        { 7, 0, clCadForeground }, { 8, rgb(128, 128, 128), rgb(128, 128, 128) },
        { 11, rgb(255, 127, 127), rgb(255, 127, 127) },
        { 21, rgb(255, 159, 127), rgb(255, 159, 127) }, { 250, rgb(51, 51, 51), rgb(51, 51, 51) },
        { 0, 0, clCadByBlock }, { 256, 0, clCadByLayer }, { 257, 0, clCadEmpty },
        { -3, 0, rgb(0, 255, 0) }, // a layer switched off
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AciToColor(c.index), c.aci) << "index " << c.index;
        EXPECT_EQ(ColorFromAci(c.index), c.entity) << "index " << c.index;
    }
    EXPECT_EQ(ColorFromTrueColor(0x123456), rgb(0x12, 0x34, 0x56));
}

// The ezdxf drawing's blocks: B holds an insert of C (layer 0, by block) and a line on layer 0
// by block; C holds a line on Doors and a point on layer 0. B stands twice: on Doors in ACI 3,
// and on Wände by layer (ACI 1).
TEST(CadEffective, LayersAndColoursThroughTheInsertChain)
{
    const auto d = LoadCadFile(cadtest::fixtureDir() + QStringLiteral("/r2000.dxf"));
    struct Seen
    {
        QString kind, outer, layer;
        TColor color;
        int depth;
    };
    // Filled during the walk, since the layer and colour of an entity depend on the insert chain,
    // which is only in the state while the entity is handed out.
    std::vector<Seen> seen;
    TCadIterate params;
    d->Iterate(*d->GetLayout(0), params,
        [&](const TCadEntity &e, TCadIterate &state) {
            // The front of the chain is the outermost insert. Its layer tells the two B inserts
            // apart.
            const QString outer = state.Inserts.empty() ? QString() : state.Inserts.front()->Layer;
            seen.push_back({ e.EntName, outer, d->EffectiveLayer(e, state.Inserts),
                d->EffectiveColor(e, state.Inserts), int(state.Inserts.size()) });
            return 0;
        },
        {});
    // Returns the first match as a pointer into seen, good only as long as seen does not grow.
    auto find = [&](const QString &kind, const QString &outer, int depth) -> const Seen * {
        for (const Seen &s : seen)
            if (s.kind == kind && s.outer == outer && s.depth == depth)
                return &s;
        return nullptr;
    };
    struct Case
    {
        const char *what, *kind, *outer;
        int depth;
        const char *layer;
        TColor color;
    };
    const Case cases[] = {
        { "B's line by block in the ACI-3 insert", "LINE", "Doors", 1, "Doors", rgb(0, 255, 0) },
        { "B's line by block in the by-layer insert", "LINE", "Wände", 1, "Wände", rgb(255, 0, 0) },
        { "C's line on its own layer", "LINE", "Doors", 2, "Doors", rgb(0, 0, 255) },
        { "C's layer-0 point takes the layer through two inserts", "POINT", "Wände", 2, "Wände",
            rgb(255, 0, 0) },
        { "the same point in the other insert", "POINT", "Doors", 2, "Doors", rgb(0, 0, 255) },
        { "a top-level arc on layer 0 (ACI 7)", "ARC", "", 0, "0", clCadForeground },
        { "a top-level line in its own colour", "LINE", "", 0, "Hidden", rgb(255, 255, 0) },
    };
    for (const Case &c : cases) {
        const Seen *s = nullptr;
        // Several top-level entities can share kind and layer, so at depth 0 the colour is part of
        // the search and a wrong one fails the assertion below. Inside inserts the colour is left
        // out, so that a wrong one is found and shown by the comparison. With several matches the
        // last one counts.
        for (const Seen &x : seen)
            if (x.kind == QLatin1String(c.kind) && x.outer == QString::fromUtf8(c.outer)
                && x.depth == c.depth && x.layer == QString::fromUtf8(c.layer)
                && (c.depth > 0 || x.color == c.color))
                s = &x;
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(s->color, c.color) << c.what;
    }
    EXPECT_TRUE(find("ATTRIB", "Doors", 1)) << "the attribute comes with its insert";
}

TEST(CadEffective, UnresolvedByBlockIsTheForegroundColour)
{
    // Four lines in file order: by block on Red, on a layer the table lacks, by layer on Red, and
    // by layer on Odd, whose own colour is 256, by layer again. Only the third leads to a real
    // colour.
    const auto d
        = cadtest::load(cadtest::drawing({ "0", "LAYER", "2", "Red", "62", "1", "70", "0", "0",
                                             "LAYER", "2", "Odd", "62", "256", "70", "0" },
            {},
            { "0", "LINE", "8", "Red", "62", "0", "10", "0", "20", "0", "11", "1", "21", "1", "0",
                "LINE", "8", "Missing", "10", "0", "20", "0", "11", "1", "21", "1", "0", "LINE",
                "8", "Red", "10", "0", "20", "0", "11", "1", "21", "1", "0", "LINE", "8", "Odd",
                "10", "0", "20", "0", "11", "1", "21", "1" }));
    const auto &e = d->Entities;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(d->EffectiveColor(*e[3], {}), clCadForeground) << "a layer written by layer";
    EXPECT_EQ(d->EffectiveColor(*e[0], {}), clCadForeground) << "by block at the top";
    EXPECT_EQ(d->EffectiveColor(*e[1], {}), clCadForeground) << "a layer not in the table";
    EXPECT_EQ(d->EffectiveColor(*e[2], {}), rgb(255, 0, 0)) << "by layer";
}

// A block with a line from (0, 0) to (1, 0), inserted at (10, 20) turned 90 degrees and scaled
// 2 x 3 about base point (1, 0), then again mirrored by the extrusion (0, 0, -1).
QByteArray insertDrawing(const QStringList &extra = {})
{
    return cadtest::drawing({},
        { "0", "BLOCK", "2", "Blk", "10", "1", "20", "0", "30", "0", "70", "0", "0", "LINE", "8",
            "0", "10", "0", "20", "0", "11", "1", "21", "0", "0", "ENDBLK" },
        QStringList { "0", "INSERT", "2", "Blk", "10", "10", "20", "20", "41", "2", "42", "3", "50",
            "90", "0", "INSERT", "2", "Blk", "10", "5", "20", "0", "210", "0", "220", "0", "230",
            "-1" }
            + extra);
}

// Both inserts are checked through world coordinates: the matrix in the state must already hold
// base point, scale, turn, insertion point and extrusion when the block's line is handed out.
TEST(CadIterate, MatrixStackInsertAndAngle)
{
    const auto d = cadtest::load(insertDrawing());
    std::vector<std::pair<TFPoint, TFPoint>> lines;
    std::vector<double> angles;
    std::vector<const TCadEntity *> inserts;
    int finished = 0;
    TCadIterate params;
    d->Iterate(
        *d->GetLayout(0), params,
        [&](const TCadEntity &e, TCadIterate &state) {
            lines.push_back({ PtXMat(e.Point, state.Matrix), PtXMat(e.Point1, state.Matrix) });
            angles.push_back(state.Angle);
            inserts.push_back(state.Insert);
            return 0;
        },
        [&](const TCadEntity &e, TCadIterate &) {
            // Counts in the second callback, which gets each insert once its contents are done;
            // the first callback sees just the two lines.
            finished += e.EntType == ceInsert;
            return 0;
        });
    ASSERT_EQ(lines.size(), 2u);
    // (0,0) - base (1,0) = (-1,0), scaled (-2,0), turned (0,-2), moved (10,18).
    EXPECT_NEAR(lines[0].first.X, 10, 1e-12);
    EXPECT_NEAR(lines[0].first.Y, 18, 1e-12);
    // The line's end is the block's base point, (1,0) - (1,0) = (0,0), so scale and turn leave it
    // alone and it lands on the insertion point (10,20).
    EXPECT_NEAR(lines[0].second.X, 10, 1e-12);
    EXPECT_NEAR(lines[0].second.Y, 20, 1e-12);
    EXPECT_NEAR(angles[0], 90, 1e-12);
    // Mirrored: object X runs along world -X.
    EXPECT_NEAR(lines[1].first.X, -4, 1e-12);
    // The second insert stands at (5,0) in its own system. The start (0,0) becomes -1 + 5 = 4 and
    // the end 0 + 5 = 5, and the mirroring turns these into -4 and -5.
    EXPECT_NEAR(lines[1].second.X, -5, 1e-12);
    // 180 and -180 are the same direction, so the sign is left open.
    EXPECT_NEAR(std::fabs(angles[1]), 180, 1e-12);
    EXPECT_EQ(inserts[0], d->Entities[0].get());
    EXPECT_EQ(inserts[1], d->Entities[1].get());
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(params.Insert, nullptr) << "restored after the walk";
    EXPECT_EQ(params.Handed, 2);
}

TEST(CadIterate, MultipleInsertCellsAndAttributes)
{
    // Group 70 gives 3 columns and 71 gives 2 rows, 5 apart in X (44) and 7 apart in Y (45). Group
    // 66 announces the attributes that follow up to SEQEND.
    const auto d = cadtest::load(cadtest::drawing({},
        { "0", "BLOCK", "2", "Blk", "10", "0", "20", "0", "70", "2", "0", "POINT", "10", "0", "20",
            "0", "0", "ENDBLK" },
        { "0", "INSERT", "66", "1", "2", "Blk", "10", "100", "20", "0", "70", "3", "71", "2", "44",
            "5", "45", "7", "50", "0", "0", "ATTRIB", "10", "1", "20", "2", "40", "1", "1", "Wert",
            "2", "TAG", "0", "SEQEND" }));
    std::vector<TFPoint> points;
    QStringList attribs;
    TCadIterate params;
    d->Iterate(*d->GetLayout(0), params,
        [&](const TCadEntity &e, TCadIterate &state) {
            if (e.EntType == cePoint)
                points.push_back(PtXMat(e.Point, state.Matrix));
            else if (e.EntType == ceAttrib)
                attribs << e.Text + QStringLiteral("@%1").arg(PtXMat(e.Point, state.Matrix).X);
            return 0;
        },
        {});
    ASSERT_EQ(points.size(), 6u);
    // 3 x 2 cells give six points, and the last is in the last column and row: X = 100 + 2 * 5 =
    // 110, Y = 0 + 1 * 7 = 7.
    EXPECT_DOUBLE_EQ(points[5].X, 110);
    EXPECT_DOUBLE_EQ(points[5].Y, 7);
    // One entry in the list also shows that the attribute is not repeated for the six cells, and X
    // stays 1, without the insert's 100.
    EXPECT_EQ(attribs, QStringList { "Wert@1" }) << "attributes stand where they are stored";
}

TEST(CadExtents, BlocksExpandedAndTheFit)
{
    const auto d = cadtest::load(insertDrawing());
    const TFRect r = d->Extents(*d->GetLayout(0));
    // The first insert spans (10,18) to (10,20), the mirrored one (-4,0) to (-5,0); together X
    // runs from -5 to 10 and Y from 0 to 20.
    EXPECT_NEAR(r.Left, -5, 1e-12);
    EXPECT_NEAR(r.Right, 10, 1e-12);
    EXPECT_NEAR(r.Bottom, 0, 1e-12);
    EXPECT_NEAR(r.Top, 20, 1e-12);

    // Extents 15 x 20 into a 10 x 10 rectangle: scale 0.5, Y flipped, centre on centre.
    const TFMatrix m = d->FitMatrix(r, 0, 0, 10, 10);
    const TFPoint topLeft = PtXMat({ r.Left, r.Top, 0 }, m);
    const TFPoint centre = PtXMat({ 2.5, 10, 0 }, m);
    // The width of 15 shrinks to 7.5, which leaves (10 - 7.5) / 2 = 1.25 free on each side; the
    // height of 20 fills all 10, so the top edge lies at 0.
    EXPECT_NEAR(topLeft.X, 1.25, 1e-12);
    EXPECT_NEAR(topLeft.Y, 0, 1e-12);
    EXPECT_NEAR(centre.X, 5, 1e-12);
    EXPECT_NEAR(centre.Y, 5, 1e-12);

    // A walk from the draw matrix lands the drawing in the rectangle.
    d->DrawMatrix = m;
    // The walk starts from these parameters, so each handed matrix already includes the fit and
    // takes block coordinates straight into the rectangle.
    TCadIterate drawn = d->DrawParams();
    for (const auto &h : cadtest::walk(*d, 0, &drawn))
        for (const TFPoint &p :
            { PtXMat(h.Entity->Point, h.Matrix), PtXMat(h.Entity->Point1, h.Matrix) }) {
            EXPECT_GE(p.X, -1e-12);
            EXPECT_LE(p.X, 10 + 1e-12);
            EXPECT_GE(p.Y, -1e-12);
            EXPECT_LE(p.Y, 10 + 1e-12);
        }

    // Zero-size extents keep scale 1 about their centre.
    TFRect point;
    // A single point has neither width nor height, so there is no ratio to take a scale from.
    point.Add(TFPoint { 3, 4, 0 });
    const TFMatrix p = d->FitMatrix(point, 0, 0, 10, 10);
    EXPECT_DOUBLE_EQ(p.EX.X, 1);
    EXPECT_DOUBLE_EQ(PtXMat({ 3, 4, 0 }, p).X, 5);
    // With Y flipped, one unit up in the drawing is one unit less in the rectangle: the centre is
    // at 5, so this point is at 4.
    EXPECT_DOUBLE_EQ(PtXMat({ 3, 5, 0 }, p).Y, 4);
}

TEST(CadExtents, EmptyLayoutWalksNothing)
{
    const auto d = cadtest::load(cadtest::drawing({}, {}, {}));
    // A file with no entities still gets a model layout and one paper layout.
    ASSERT_EQ(d->LayoutsCount(), 2);
    EXPECT_TRUE(d->Extents(*d->GetLayout(0)).Empty);
    EXPECT_TRUE(cadtest::walk(*d).empty());
    EXPECT_EQ(d->GetLayout(1)->Name, QStringLiteral("Layout1"));
}

TEST(CadGeometry, FlattenedCurves)
{
    // A bulge of 1 is a half circle: from (0,0) to (2,0) counterclockwise through (1,-1).
    std::vector<TFPoint> half { { 0, 0, 0 } };
    AppendBulgeSegment(half, { 0, 0, 0 }, { 2, 0, 0 }, 1);
    bool low = false;
    for (const TFPoint &p : half) {
        EXPECT_NEAR(std::hypot(p.X - 1, p.Y), 1, 1e-12);
        // The radius check alone would also pass for the upper half or for the bare end points;
        // one flattened point has to be the lowest, (1,-1).
        low |= std::fabs(p.Y + 1) < 1e-12;
    }
    EXPECT_TRUE(low);
    // A negative bulge turns the other way.
    std::vector<TFPoint> other;
    AppendBulgeSegment(other, { 0, 0, 0 }, { 2, 0, 0 }, -1);
    // The middle point of the list lies near the top of the arc at (1,1), so 0.5 is enough to tell
    // the upper half from the lower.
    EXPECT_GT(other[other.size() / 2].Y, 0.5);
    // A clamped cubic runs through its end control points.
    const auto s = SplinePoints(
        3, { 0, 0, 0, 0, 1, 1, 1, 1 }, { { 0, 0, 0 }, { 1, 2, 0 }, { 3, 2, 0 }, { 4, 0, 0 } }, {});
    ASSERT_EQ(s.size(), 9u);
    EXPECT_DOUBLE_EQ(s.back().X, 4);
    // The fifth of nine points is at parameter 0.5, where the inner control points weigh 3/8 each:
    // 2 * 3/8 + 2 * 3/8 = 1.5.
    EXPECT_NEAR(s[4].Y, 1.5, 1e-12);
    // Degree 3 with one control point would need 1 + 3 + 1 = 5 knots. Two are given, and the
    // answer is an empty list.
    EXPECT_TRUE(SplinePoints(3, { 0, 1 }, { { 0, 0, 0 } }, {}).empty()) << "knots that do not fit";
    // The arbitrary-axis rule: (0, 0, -1) mirrors X.
    EXPECT_DOUBLE_EQ(PtXMat({ 1, 2, 0 }, OcsToWcsMatrix({ 0, 0, -1 })).X, -1);
    // For this normal the rule gives the X axis (-1,0,0) and the Y axis (0,1,0), so Y keeps its
    // value.
    EXPECT_DOUBLE_EQ(PtXMat({ 1, 2, 0 }, OcsToWcsMatrix({ 0, 0, -1 })).Y, 2);
}

} // namespace
