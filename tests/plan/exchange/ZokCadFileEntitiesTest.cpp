// The basic entity kinds into plan shapes: points, names, radii, texts and the messages the
// import shows on its way.
#include "tests/plan/exchange/CadImportFixture.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/TextObject.h"
#include "platform/cadkit/CadGeometry.h"

#include <cmath>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;

namespace {

// Puts the group 0 that opens an entity in front of its other groups; the groups have to come as
// code and value in turn.
QStringList entity(const QString &kind, const QStringList &groups)
{
    return QStringList { "0", kind } << groups;
}

// A frame line from (0, 0) to (10, 10) fixes the extents: drawing (x, y) lands at (x, 10 - y).
QStringList framed(const QStringList &entities)
{
    // The frame comes first so that its shape is the first in the plan, which importFramed relies
    // on when it drops one.
    return line(0, 0, 10, 10, { "8", "Frame" }) + entities;
}

// The shapes after the frame line.
QList<TBaseShape *> importFramed(CadImport &, TZokCad &cad)
{
    QList<TBaseShape *> out = cad.Shapes;
    // removeFirst must not be called on an empty list, which is what an import without any shape
    // would leave.
    if (!out.isEmpty())
        out.removeFirst();
    return out;
}

// The list is passed in the place of the layer records, so it first closes that table with ENDTAB
// and then opens the STYLE table, whose own end it leaves to the surrounding drawing. "Free" has
// the height 0, meaning none is fixed, and "Fixed" has 0.4.
const QStringList styleTable { "0", "ENDTAB", "0", "TABLE", "2", "STYLE", "0", "STYLE", "2", "Free",
    "70", "0", "40", "0", "3", "DejaVu Sans", "0", "STYLE", "2", "Fixed", "70", "0", "40", "0.4",
    "3", "DejaVu Sans" };

class CadEntities : public CadImport
{
protected:
    // Unit code 6 is metres, so the numbers in the entities are plan metres. The shapes are
    // returned in drawing order without the frame, and the plan must be cleared by the caller
    // between two reads.
    QList<TBaseShape *> read(
        const QStringList &entities, const QStringList &blocks = {}, int units = 6)
    {
        import(dxfDrawing(units, styleTable, blocks, framed(entities)));
        return importFramed(*this, cad);
    }
};

TEST_F(CadEntities, Texts)
{
    struct Case
    {
        const char *what;
        QStringList groups;
        std::optional<QString> text; // nullopt: nothing is made
    };
    // A text of blanks alone makes no shape, while blanks around other characters are kept. %%252,
    // %%223 and %%196 become ü, ß and Ä, \U+2593 becomes ², and %%246 is expected to come through
    // as written.
    const Case cases[] = {
        { "blanks only", { "10", "1", "20", "1", "40", "0.5", "1", "   " }, std::nullopt },
        { "blanks kept", { "10", "1", "20", "1", "40", "0.5", "1", " Raum 1 " }, " Raum 1 " },
        { "special codes",
            { "10", "1", "20", "1", "40", "0.5", "1", "Gr%%252n %%223 m\\U+2593 %%246 %%196" },
            "Grün ß m² %%246 Ä" },
    };
    for (const Case &c : cases) {
        cad.Clear();
        const auto shapes = read(entity("TEXT", c.groups));
        if (!c.text) {
            EXPECT_TRUE(shapes.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(shapes.size(), 1) << c.what;
        auto *t = dynamic_cast<TTextObject *>(shapes[0]);
        ASSERT_TRUE(t) << c.what;
        EXPECT_EQ(t->FText, *c.text) << c.what;
        EXPECT_EQ(t->FName, QStringLiteral("DxfText TEXT")) << c.what;
        // A text that was laid out has points; TextSizes shows the opposite case, a text of size 0
        // without any.
        EXPECT_FALSE(t->Points.isEmpty()) << c.what;
    }
}

// Height 0 without a style lays out nothing (size 0); with a style of no fixed height the text
// is 0.65 m, as one 0.5 m high; a fixed height of 0.4 gives 0.52 m, as one 0.4 m high.
TEST_F(CadEntities, TextSizes)
{
    QStringList entities;
    // The order matters, as the checks below go by index: 0 has no usable style, 1 and 2 must
    // agree, and so must 3 and 4. Text 2 shows that a height of its own wins over the style's
    // fixed 0.4.
    for (const QStringList &g : { QStringList { "40", "0", "7", "None" },
             QStringList { "40", "0", "7", "Free" }, QStringList { "40", "0.5", "7", "Fixed" },
             QStringList { "40", "0", "7", "Fixed" }, QStringList { "40", "0.4", "7", "Free" } })
        entities << entity("TEXT", QStringList { "10", "1", "20", "1", "1", "Maß" } + g);
    const auto shapes = read(entities);
    ASSERT_EQ(shapes.size(), 5);
    auto size = [&](int i) { return dynamic_cast<TTextObject *>(shapes[i])->FSizeinMM; };
    EXPECT_TRUE(shapes[0]->Points.isEmpty());
    EXPECT_GT(size(1), 0);
    // Both pairs follow the same factor: 0.5 * 1.3 = 0.65 and 0.4 * 1.3 = 0.52.
    EXPECT_DOUBLE_EQ(size(1), size(2));
    EXPECT_DOUBLE_EQ(size(3), size(4));
    EXPECT_LT(size(3), size(1));
}

// An MText of three lines is one text object of three lines, named after its first line; its
// direction turns it in every quadrant.
TEST_F(CadEntities, MTextLinesAndDirections)
{
    struct Case
    {
        double dx, dy;
        float angle; // the text object's FAngle
    };
    // The plan angle is the drawing angle with its sign turned, because Y points the other way. It
    // runs on through the full circle: direction (0, -1) is 270 degrees and gives -270, not 90.
    const Case cases[]
        = { { 1, 0, 0 }, { 0, 1, -90 }, { -1, 0, -180 }, { 0, -1, -270 }, { -1, 1, -135 } };
    for (const Case &c : cases) {
        cad.Clear();
        // \P separates the lines in the drawing; in the plan's text each one becomes a carriage
        // return and line feed. Groups 11 and 21 hold the direction vector, which need not have
        // length 1, as (-1, 1) shows.
        const auto shapes = read(entity("MTEXT",
            { "10", "2", "20", "3", "40", "0.5", "1", "Eins\\PZwei\\PDrei", "11",
                QString::number(c.dx), "21", QString::number(c.dy) }));
        const std::string what = "direction " + std::to_string(c.dx) + "," + std::to_string(c.dy);
        ASSERT_EQ(shapes.size(), 1) << what;
        auto *t = dynamic_cast<TTextObject *>(shapes[0]);
        ASSERT_TRUE(t) << what;
        EXPECT_EQ(t->FText, QStringLiteral("Eins\r\nZwei\r\nDrei")) << what;
        EXPECT_EQ(t->FName, QStringLiteral("DxfText TEXT")) << what;
        // The entity names no colour, yet the text ends with black as a colour of its own and does
        // not take the layer's.
        EXPECT_EQ(t->FPen.Color, 0) << what;
        EXPECT_EQ(t->FColorMode, cmOBJECTDefinesColor) << what;
        EXPECT_NEAR(t->FAngle, c.angle, 1e-3) << what;
    }
}

// A text without a rotation of its own turns with its insert; one with a rotation keeps it.
TEST_F(CadEntities, TextRotation)
{
    // The text in the block has no group 50, so the insert's 90 degrees are all the rotation it
    // can get.
    const QStringList blocks { "0", "BLOCK", "2", "T", "8", "0", "10", "0", "20", "0", "70", "0",
        "0", "TEXT", "8", "0", "10", "0", "20", "0", "40", "0.5", "1", "im Block", "0", "ENDBLK" };
    QStringList entities = entity("INSERT", { "2", "T", "10", "5", "20", "5", "50", "90" });
    entities << entity("TEXT", { "10", "1", "20", "1", "40", "0.5", "50", "30", "1", "schräg" });
    const auto shapes = read(entities, blocks);
    ASSERT_EQ(shapes.size(), 2);
    // Counterclockwise angles in the drawing become negative in the plan: 90 from the insert and
    // 30 from the text's own group 50.
    EXPECT_NEAR(shapes[0]->FAngle, -90, 1e-3);
    EXPECT_NEAR(shapes[1]->FAngle, -30, 1e-3);
}

TEST_F(CadEntities, Polylines)
{
    struct Case
    {
        const char *what;
        QStringList entity;
        QList<TMyPoint> points; // empty: nothing is made
    };
    // Builds an expected point in plan coordinates, that is after the flip y -> 10 - y of the
    // framed drawing.
    auto pt = [](float x, float y, double bulge = 0) {
        TMyPoint p = MyPoint(x, y);
        p.bulge = bulge;
        return p;
    };
    // Writes the older form of a polyline: a header with its flags in group 70, one VERTEX entity
    // per point and a closing SEQEND, without which the reader could not tell where the vertices
    // end.
    auto polyline = [](int flags, const QList<QPointF> &vertices) {
        QStringList l
            = entity("POLYLINE", { "66", "1", "70", QString::number(flags), "10", "0", "20", "0" });
        for (const QPointF &v : vertices)
            l << entity("VERTEX", { "10", QString::number(v.x()), "20", QString::number(v.y()) });
        return l << "0"
                 << "SEQEND";
    };
    // Flag 1 closes the polyline by repeating the first point with its bulge, so three vertices
    // give four points. The bulge 0.5 becomes -0.5, as the flip of Y turns an arc to the other
    // side. Flags 16 and 64 mark meshes, which make no shape, and an LWPOLYLINE with flag 16 is
    // left out in the same way.
    const Case cases[] = {
        { "closed LW polyline",
            entity("LWPOLYLINE",
                { "90", "3", "70", "1", "10", "1", "20", "1", "42", "0.5", "10", "3", "20", "1",
                    "10", "3", "20", "4" }),
            { pt(1, 9, -0.5), pt(3, 9), pt(3, 6), pt(1, 9, -0.5) } },
        { "open LW polyline",
            entity(
                "LWPOLYLINE", { "90", "2", "70", "0", "10", "1", "20", "1", "10", "2", "20", "2" }),
            { pt(1, 9), pt(2, 8) } },
        { "closed polyline", polyline(1, { { 1, 1 }, { 3, 1 }, { 3, 4 } }),
            { pt(1, 9), pt(3, 9), pt(3, 6), pt(1, 9) } },
        { "polygon mesh", polyline(16, { { 1, 1 }, { 3, 1 }, { 3, 4 }, { 1, 4 } }), {} },
        { "polyface mesh", polyline(64, { { 1, 1 }, { 3, 1 }, { 3, 4 } }), {} },
        { "LW polyline mesh flag",
            entity("LWPOLYLINE",
                { "90", "2", "70", "16", "10", "1", "20", "1", "10", "2", "20", "2" }),
            {} },
    };
    for (const Case &c : cases) {
        cad.Clear();
        const auto shapes = read(c.entity);
        if (c.points.isEmpty()) {
            EXPECT_TRUE(shapes.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(shapes.size(), 1) << c.what;
        ASSERT_TRUE(dynamic_cast<TPolyLinie *>(shapes[0])) << c.what;
        const TArrMyPoint &p = shapes[0]->Points;
        ASSERT_EQ(p.size(), c.points.size()) << c.what;
        for (qsizetype i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(p[i].X, c.points[i].X, 1e-6) << c.what << " point " << i;
            EXPECT_NEAR(p[i].Y, c.points[i].Y, 1e-6) << c.what << " point " << i;
            EXPECT_DOUBLE_EQ(p[i].bulge, c.points[i].bulge) << c.what << " point " << i;
            // Polyline points can be moved one by one, unlike the points of an arc, which
            // ArcsAndEllipses expects to be fixed.
            EXPECT_TRUE(p[i].Moveable) << c.what;
        }
    }
}

TEST_F(CadEntities, ArcsAndEllipses)
{
    // Arcs give their angles in degrees, but the start and end of an ellipse, groups 41 and 42,
    // are parameters in radians.
    const double deg = 3.141592653589793 / 180;
    // The shapes are checked by index in this order. The two ellipses ending at 359.6 and 359.4
    // degrees enclose the limit from which a sweep counts as a full ellipse.
    const auto shapes
        = read(entity("ARC", { "10", "5", "20", "5", "40", "2", "50", "0", "51", "360" })
            + entity("ARC", { "10", "5", "20", "5", "40", "2", "50", "30", "51", "150" })
            + entity("ELLIPSE",
                { "10", "5", "20", "5", "11", "2", "21", "0", "40", "0.5", "41", "0", "42",
                    QString::number(359.6 * deg, 'g', 17) })
            + entity("ELLIPSE",
                { "10", "5", "20", "5", "11", "2", "21", "0", "40", "0.5", "41", "0", "42",
                    QString::number(359.4 * deg, 'g', 17) })
            // Turned by 90 degrees: the plan ellipse stays axis-parallel.
            + entity("ELLIPSE",
                { "10", "3", "20", "4", "11", "0", "21", "5", "40", "0.3", "41", "0", "42",
                    QString::number(2 * 3.141592653589793, 'g', 17) })
            // Extruded: the centre goes through the arbitrary-axis rule (x turns to -x).
            + entity("ELLIPSE",
                { "10", "3", "20", "4", "11", "1", "21", "0", "40", "0.5", "41", "0", "42",
                    QString::number(2 * 3.141592653589793, 'g', 17), "210", "0", "220", "0", "230",
                    "-1" }));
    ASSERT_EQ(shapes.size(), 6);

    auto *full = dynamic_cast<TArc *>(shapes[0]);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->FName, QStringLiteral("Arc ARC"));
    EXPECT_TRUE(full->FDrawAsPolyLine);
    EXPECT_DOUBLE_EQ(full->FRadiusX, 2);
    EXPECT_EQ(full->FPen.Width, 1);
    // The expected points come from the kit's own subdivision with the same centre, radius and
    // angles. The full circle's last point would repeat the first and is dropped, so the plan
    // shape has one point less; the open arc below keeps all of its points.
    const auto expected = platform::cadkit::ArcPoints({ 5, 5, 0 }, 2, 0, 360);
    ASSERT_EQ(full->Points.size(), qsizetype(expected.size()) - 1) << "the closing point goes";
    for (qsizetype i = 2; i < full->Points.size(); ++i)
        EXPECT_FALSE(
            full->Points[i].X == full->Points[0].X && full->Points[i].Y == full->Points[0].Y);
    EXPECT_FALSE(full->Points[0].Moveable);
    auto *part = dynamic_cast<TArc *>(shapes[1]);
    ASSERT_TRUE(part);
    const auto partPoints = platform::cadkit::ArcPoints({ 5, 5, 0 }, 2, 30, 150);
    ASSERT_EQ(part->Points.size(), qsizetype(partPoints.size()));
    // The arc ends at 150 degrees: x = 5 + 2 * cos 150° = 3.268 and y = 10 - (5 + 1) = 4 after the
    // flip.
    EXPECT_NEAR(part->Points.last().X, 5 + 2 * std::cos(150 * deg), 1e-6);
    EXPECT_NEAR(part->Points.last().Y, 10 - (5 + 2 * std::sin(150 * deg)), 1e-6);

    auto *almost = dynamic_cast<TEllipse *>(shapes[2]);
    ASSERT_TRUE(almost) << "359.6 degrees count as full";
    EXPECT_EQ(almost->FName, QStringLiteral("Ellipse ELLIPSE"));
    // Group 11/21 is the end of the major axis relative to the centre, here of length 2, and group
    // 40 the ratio of the axes: 2 * 0.5 = 1 for the other radius.
    EXPECT_DOUBLE_EQ(almost->FRadiusX, 2);
    EXPECT_DOUBLE_EQ(almost->FRadiusY, 1);
    auto *arc = dynamic_cast<TArc *>(shapes[3]);
    ASSERT_TRUE(arc) << "359.4 degrees are an arc";
    EXPECT_EQ(arc->FName, QStringLiteral("Elliptic Arc ELLIPSE"));
    EXPECT_DOUBLE_EQ(arc->FRadiusY, 2) << "without the ratio";
    EXPECT_GT(arc->Points.size(), 10);

    auto *turned = dynamic_cast<TEllipse *>(shapes[4]);
    ASSERT_TRUE(turned);
    // A full ellipse is kept as its centre point and two radii, so a single point is right here;
    // (3, 4) in the drawing is (3, 6) in the plan.
    ASSERT_EQ(turned->Points.size(), 1);
    EXPECT_NEAR(turned->Points[0].X, 3, 1e-6);
    EXPECT_NEAR(turned->Points[0].Y, 6, 1e-6);
    // The major axis (0, 5) stands upright, but its length 5 goes into FRadiusX and 5 * 0.3 = 1.5
    // into FRadiusY.
    EXPECT_DOUBLE_EQ(turned->FRadiusX, 5);
    EXPECT_DOUBLE_EQ(turned->FRadiusY, 1.5);
    auto *extruded = dynamic_cast<TEllipse *>(shapes[5]);
    ASSERT_TRUE(extruded);
    // For the extrusion direction (0, 0, -1) the rule yields the x axis (-1, 0, 0) and leaves y as
    // it is, so the centre (3, 4) becomes (-3, 4) and then (-3, 6) in the plan.
    EXPECT_NEAR(extruded->Points[0].X, -3, 1e-6);
    EXPECT_NEAR(extruded->Points[0].Y, 6, 1e-6);
}

// A circle of radius 2 in a block inserted with scale 1.5 keeps its radius 3 however the
// insert is turned.
TEST_F(CadEntities, CirclesInTurnedInsertsKeepTheirRadius)
{
    // The circle's centre lies at (1, 0), off the block's base point, so turning the insert moves
    // the centre while the radius must stay.
    const QStringList blocks { "0", "BLOCK", "2", "C", "8", "0", "10", "0", "20", "0", "70", "0",
        "0", "CIRCLE", "8", "0", "10", "1", "20", "0", "40", "2", "0", "ENDBLK" };
    for (const double angle : { 0.0, 30.0, 90.0 }) {
        cad.Clear();
        const auto shapes = read(entity("INSERT",
                                     { "2", "C", "10", "5", "20", "5", "41", "1.5", "42", "1.5",
                                         "50", QString::number(angle) }),
            blocks);
        ASSERT_EQ(shapes.size(), 1) << angle;
        auto *circle = dynamic_cast<TEllipse *>(shapes[0]);
        ASSERT_TRUE(circle) << angle;
        EXPECT_NEAR(circle->FRadiusX, 3, 1e-9) << angle;
        EXPECT_NEAR(circle->FRadiusY, 3, 1e-9) << angle;
        // The centre circles the insertion point at 1 * 1.5: x is 6.5 at 0 degrees, about 6.299 at
        // 30 and 5 at 90.
        EXPECT_NEAR(circle->Points[0].X, 5 + 1.5 * std::cos(angle * 3.141592653589793 / 180), 1e-5);
        EXPECT_TRUE(circle->FName.startsWith(QStringLiteral("Kreis "))) << angle;
    }
}

TEST_F(CadEntities, LinesInABlockAndSolids)
{
    // The handle 3F is 63 in decimal. Both inserts read the same line entity, so both shapes carry
    // its number and have equal names.
    const QStringList blocks { "0", "BLOCK", "2", "L", "8", "0", "10", "0", "20", "0", "70", "0",
        "0", "LINE", "5", "3F", "8", "0", "10", "0", "20", "0", "11", "1", "21", "0", "0",
        "ENDBLK" };
    const auto shapes = read(entity("INSERT", { "2", "L", "10", "2", "20", "2" })
            + entity("INSERT", { "2", "L", "10", "6", "20", "3" })
            + entity("SOLID",
                { "5", "40", "10", "0", "20", "0", "11", "1", "21", "0", "12", "0", "22", "1", "13",
                    "1", "23", "1" }),
        blocks);
    ASSERT_EQ(shapes.size(), 3);
    EXPECT_EQ(shapes[0]->FName, QStringLiteral("Linie LINE ( 63 ) "));
    EXPECT_EQ(shapes[1]->FName, shapes[0]->FName);
    EXPECT_NEAR(shapes[0]->Points[0].X, 2, 1e-6);
    EXPECT_NEAR(shapes[0]->Points[0].Y, 8, 1e-6);
    // The insert at (6, 3) moves the line's end (1, 0) to (7, 3), which is (7, 7) in the plan.
    EXPECT_NEAR(shapes[1]->Points[1].X, 7, 1e-6);
    EXPECT_NEAR(shapes[1]->Points[1].Y, 7, 1e-6);

    auto *solid = dynamic_cast<TPolygon *>(shapes[2]);
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->FName, QStringLiteral("Solid SOLID (64)"));
    EXPECT_EQ(solid->FPen.Width, 1);
    // A SOLID lists its corners in zigzag, with the third and fourth swapped against the outline.
    // Groups 10 to 13 hold (0,0), (1,0), (0,1), (1,1); the polygon must go round as (0,0), (1,0),
    // (1,1), (0,1), or its sides would cross.
    const float square[][2] = { { 0, 10 }, { 1, 10 }, { 1, 9 }, { 0, 9 } };
    ASSERT_EQ(solid->Points.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(solid->Points[i].X, square[i][0], 1e-6) << i;
        EXPECT_NEAR(solid->Points[i].Y, square[i][1], 1e-6) << i;
        EXPECT_TRUE(solid->Points[i].Moveable) << i;
    }
}

// One message per occurrence: each line and circle with the empty colour once, a solid twice
// (line and fill colour), a polyline with polyface indexes once.
TEST_F(CadEntities, MessagesPerOccurrence)
{
    const QStringList empty { "62", "257" };
    QStringList entities = line(0, 0, 1, 0, empty) + line(0, 1, 1, 1, empty);
    entities << entity("SOLID",
        empty
            + QStringList { "10", "0", "20", "0", "11", "1", "21", "0", "12", "0", "22", "1", "13",
                "1", "23", "1" })
             << entity("POLYLINE", { "66", "1", "70", "0", "10", "0", "20", "0" })
             << entity("VERTEX", { "10", "1", "20", "1", "71", "1" })
             << entity("VERTEX", { "10", "2", "20", "1" }) << QStringList { "0", "SEQEND" };
    const auto shapes = read(entities);
    // The messages come in drawing order: one for each line, two for the solid, then the one for
    // the polyline, whose first vertex carries the index group 71. The frame line has no colour
    // group and adds none.
    EXPECT_EQ(messages(),
        QStringList({ "clEmpty", "clEmpty", "clEmpty", "clEmpty", "PolyFaceVertexIndexes" }));
    ASSERT_EQ(shapes.size(), 4);
    EXPECT_EQ(shapes[0]->FPen.Color, platform::cadkit::clCadEmpty);
}

} // namespace

namespace {

using platform::cadkit::TCadBlock;
using platform::cadkit::TCadDrawing;
using platform::cadkit::TCadEntity;
using platform::cadkit::TCadLayout;

// MTexts the kit's reader never makes (no block, an empty block, a block with a line among
// its texts), built by hand: the messages of the scan, one per MText it passes, and of the
// joined lines.
TEST_F(CadImport, MTextsWithoutLines)
{
    auto drawing = std::make_unique<TCadDrawing>();
    // The reference stays valid when the drawing is moved into the exchange below, since moving a
    // unique_ptr changes the owner and not the object's address.
    TCadDrawing &d = *drawing;
    // kinds lists the entities of the MText's block. An empty list makes a block without entities,
    // and the single value ceEntity is used as a mark for no block at all.
    auto mtext = [&](std::uint64_t handle, const QList<platform::cadkit::TCadEntities> &kinds) {
        auto e = d.NewEntity();
        e->EntType = platform::cadkit::ceMText;
        e->EntName = QStringLiteral("MTEXT");
        e->Handle = handle;
        if (kinds.size() == 1 && kinds[0] == platform::cadkit::ceEntity) {
            // no block at all
        } else {
            d.Blocks.push_back(std::make_unique<TCadBlock>());
            for (int i = 0; i < kinds.size(); ++i) {
                auto line = d.NewEntity();
                line->EntType = kinds[i];
                line->EntName = QStringLiteral("TEXT");
                // Lines get handles derived from their MText, 30, 31 and 32 for MText 3, so none
                // of them coincides with the handles 1 to 4 of the MTexts.
                line->Handle = handle * 10 + std::uint64_t(i);
                line->Text = QStringLiteral("Zeile %1").arg(i);
                line->Height = 1;
                d.Blocks.back()->Entities.push_back(std::move(line));
            }
            // The MText only points to the block; the drawing owns it, so it has to be in d.Blocks
            // before the pointer is taken.
            e->Block = d.Blocks.back().get();
        }
        d.Entities.push_back(std::move(e));
    };
    using platform::cadkit::ceEntity;
    using platform::cadkit::ceLine;
    using platform::cadkit::ceText;
    mtext(1, { ceEntity }); // "3"
    mtext(2, {}); // "2"
    mtext(3, { ceText, ceLine, ceText }); // "Kein ceText!!!"
    mtext(4, { ceEntity }); // after the match: not passed by its lines
    // The layout holds plain pointers to entities that d.Entities owns, so it is filled once all
    // MTexts are made.
    auto layout = std::make_unique<TCadLayout>();
    layout->Name = QStringLiteral("Model");
    for (const auto &e : d.Entities)
        layout->Entities.push_back(e.get());
    d.Layouts.push_back(std::move(layout));

    TZok_CadFile exchange(&cad);
    // These three steps prepare by hand what the walk needs: the drawing, the layout to be read,
    // and the matrix from drawing to plan coordinates.
    exchange.m_sgCadImage = std::move(drawing);
    exchange.m_sgDXFCurrentLayoutRef = d.GetLayout(0);
    exchange.SetConverterMatrix();
    d.Iterate(*d.GetLayout(0), exchange.FCADParams,
        [&](const TCadEntity &e, platform::cadkit::TCadIterate &) {
            return exchange.ReadCADEntities(e);
        },
        {});
    // The first line of MText 3 finds it, passing 1 and 2; it stands for the MText and leaves
    // out the line entity, which is imported as a line. Its last line is no MText's first
    // line: the scan passes every MText without lines.
    EXPECT_EQ(messages(), QStringList({ "3", "2", "Kein ceText!!!", "3", "2", "3" }));
    ASSERT_EQ(cad.Shapes.size(), 2);
    auto *text = dynamic_cast<TTextObject *>(cad.Shapes[0]);
    ASSERT_TRUE(text);
    // Zeile 2 is part of this text already and makes no shape of its own, so the plan holds just
    // the joined text and the line.
    EXPECT_EQ(text->FText, QStringLiteral("Zeile 0\r\nZeile 2"));
    EXPECT_TRUE(dynamic_cast<TPolyLinie *>(cad.Shapes[1]));
    // The handle is noted once, though two text lines of the MText were visited.
    EXPECT_EQ(exchange.m_hlMTexts, std::vector<std::int64_t>({ 3 }));
}

} // namespace
