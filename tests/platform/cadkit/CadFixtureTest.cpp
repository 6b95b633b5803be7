// The reader against ezdxf: drawings that ezdxf writes in four versions and in binary form,
// compared with what ezdxf itself reads back from them.
#include "tests/platform/cadkit/CadTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace platform::cadkit;

namespace {

// An entity cut down to what both sides can state. One list is made from the JSON dump and one
// from the kit's walk, and the two are then compared pair by pair.
struct Record
{
    QString Type, Handle, Layer;
    std::vector<TFPoint> Points;

    // The sort key that pairs the two lists. Coordinates are rounded to six decimals so that tiny
    // differences in the last digits don't change the order: 2.0000000004 and 2 both give 2. The
    // handle stays out, as the dump may leave it empty.
    QString key() const
    {
        QString k = Type + QLatin1Char('|') + Layer;
        for (const TFPoint &p : Points)
            k += QStringLiteral("|%1,%2,%3")
                     .arg(std::round(p.X * 1e6) / 1e6)
                     .arg(std::round(p.Y * 1e6) / 1e6)
                     .arg(std::round(p.Z * 1e6) / 1e6);
        return k;
    }
};

std::vector<Record> expectedRecords(const QJsonArray &entities)
{
    std::vector<Record> out;
    for (const QJsonValue &v : entities) {
        const QJsonObject o = v.toObject();
        Record r { o["type"].toString(), o["handle"].toString(), o["layer"].toString(), {} };
        for (const QJsonValue &p : o["points"].toArray()) {
            // Each point is an array of three numbers; Qt reads a missing element as 0.
            const QJsonArray a = p.toArray();
            r.Points.push_back({ a[0].toDouble(), a[1].toDouble(), a[2].toDouble() });
        }
        out.push_back(r);
    }
    return out;
}

// The defining points of an entity in world coordinates, as the dump takes them.
std::vector<TFPoint> definingPoints(const TCadEntity &e, const TFMatrix &walk)
{
    // The extrusion's matrix comes first in the product and the walk's matrix second, so a point
    // leaves its object system before the surrounding inserts place it. Swapping them changes the
    // result for extruded entities inside turned or moved inserts.
    const TFMatrix m = e.UsesOcs() ? MatXMat(OcsToWcsMatrix(e.Details().Extrusion), walk) : walk;
    auto at = [&](const TFPoint &p) { return PtXMat(p, m); };
    std::vector<TFPoint> out;
    // Number and order of the points are part of the comparison, so each case has to list them
    // just as the dump does.
    switch (e.EntType) {
    case ceLine:
        return { at(e.Point), at(e.Point1) };
    case cePoint:
    case ceCircle:
    case ceArc:
    case ceText:
    case ceAttrib:
    case ceImageEnt:
    case ceViewport:
        return { at(e.Point) };
    case ceSolid:
        return { at(e.Point), at(e.Point1), at(e.Details().Point2), at(e.Details().Point3) };
    case ceLWPolyline:
        // The vertices of a lightweight polyline share one height, taken from the entity's Point;
        // the other polyline below has a height at each vertex.
        for (const TCadVertex &v : e.Vertices)
            out.push_back(at({ v.Point.X, v.Point.Y, e.Point.Z }));
        return out;
    case cePolyline:
        for (const TCadVertex &v : e.Vertices)
            out.push_back(at(v.Point));
        return out;
    case ceEllipse:
        // Point1 is the axis measured from the centre, so it is transformed as a vector. Under a
        // move by (5, 0) a centre (10, 0) becomes (15, 0), but an axis (3, 0) stays (3, 0).
        return { at(e.Point), VecXMat(e.Point1, m) };
    case ceSpline:
        // Control points win; fit points are used only if there are none.
        for (const TFPoint &p :
            e.Details().Controls.empty() ? e.Details().FitPoints : e.Details().Controls)
            out.push_back(at(p));
        return out;
    case ceHatch:
        // Unlike the other cases, the boundary points are taken as stored, with neither matrix
        // applied and a height of 0. Arcs and ellipses give only their centre.
        for (const TCadBoundaryPath &path : e.Details().Paths)
            for (const TCadEdge &edge : path.Edges) {
                switch (edge.Kind) {
                case TCadEdge::Polyline:
                    for (const TFPoint &p : edge.Vertices)
                        out.push_back({ p.X, p.Y, 0 });
                    break;
                case TCadEdge::Line:
                    out.push_back({ edge.Start.X, edge.Start.Y, 0 });
                    out.push_back({ edge.End.X, edge.End.Y, 0 });
                    break;
                case TCadEdge::Arc:
                case TCadEdge::Ellipse:
                    out.push_back({ edge.Centre.X, edge.Centre.Y, 0 });
                    break;
                case TCadEdge::Spline:
                    for (const TFPoint &p : edge.Controls)
                        out.push_back({ p.X, p.Y, 0 });
                    break;
                }
            }
        return out;
    // Kinds without points here still yield a record, so their type, layer and number are compared
    // all the same.
    default:
        return out;
    }
}

// Walks a layout the way the import would, through inserts and blocks, and makes one record per
// entity handed out. The matrix in the state belongs to the current position of the walk, so the
// points must be taken inside the callback.
std::vector<Record> walkedRecords(const TCadDrawing &d, const TCadLayout &layout)
{
    std::vector<Record> out;
    // The MTexts already recorded, so that one with three lines gives one record and not three.
    std::set<const TCadEntity *> mtexts;
    TCadIterate params;
    d.Iterate(layout, params,
        [&](const TCadEntity &e, TCadIterate &state) {
            // ezdxf keeps an MText whole; the kit hands out its lines.
            if (state.Insert && state.Insert->EntType == ceMText) {
                const TCadEntity *m = state.Insert;
                if (mtexts.insert(m).second)
                    out.push_back({ QStringLiteral("MTEXT"),
                        QString::number(m->Handle, 16).toUpper(), m->Layer, { m->Point } });
                return 0;
            }
            // Handles are written as upper-case hexadecimal to match the dump: 47 becomes 2F.
            out.push_back({ e.EntName, QString::number(e.Handle, 16).toUpper(), e.Layer,
                definingPoints(e, state.Matrix) });
            return 0;
        },
        {});
    return out;
}

class CadFixture : public ::testing::TestWithParam<const char *>
{
};

// The parameter is the base name of a pair of files, the drawing and its dump. The checks go from
// the header to the layers and then to the entities of each layout, and each count is asserted
// before anything is indexed by it.
TEST_P(CadFixture, ReadsWhatEzdxfReads)
{
    const QString base = cadtest::fixtureDir() + QLatin1Char('/') + QLatin1String(GetParam());
    QFile json(base + QStringLiteral(".json"));
    // Stops here without a dump, since an unread file would give empty values to compare with.
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << "no dump for " << GetParam();
    const QJsonObject dump = QJsonDocument::fromJson(json.readAll()).object();
    const auto d = LoadCadFile(base + QStringLiteral(".dxf"));

    EXPECT_EQ(d->HeadVarStruct.AcadVer, dump["acadver"].toString());
    EXPECT_EQ(d->HeadVarStruct.InsUnits, dump["insunits"].toInt());
    EXPECT_EQ(d->HeadVarStruct.CodePage, dump["codepage"].toString());

    const QJsonArray layers = dump["layers"].toArray();
    // Layers are matched by position, so their order counts as well as their number.
    ASSERT_EQ(int(d->Layers.size()), layers.size());
    for (int i = 0; i < layers.size(); ++i) {
        const QJsonObject l = layers[i].toObject();
        const TCadLayer &mine = d->Layers[std::size_t(i)];
        EXPECT_EQ(mine.Name, l["name"].toString());
        // A DXF layer that is off has a negative colour number. The sign is dropped here because
        // the off state is compared on its own in the next check.
        EXPECT_EQ(std::abs(mine.ColorIndex), l["color"].toInt()) << mine.Name.toStdString();
        EXPECT_EQ(!mine.Visible, l["off"].toBool()) << mine.Name.toStdString();
        EXPECT_EQ(mine.Frozen, l["frozen"].toBool()) << mine.Name.toStdString();
    }
    EXPECT_TRUE(d->LayerByName(QStringLiteral("Wände"))) << "umlaut layer name";

    const QJsonArray layouts = dump["layouts"].toArray();
    ASSERT_EQ(d->LayoutsCount(), layouts.size());
    for (int li = 0; li < layouts.size(); ++li) {
        const QJsonObject lo = layouts[li].toObject();
        const TCadLayout &layout = *d->GetLayout(li);
        EXPECT_EQ(layout.Name, lo["name"].toString());
        std::vector<Record> expected = expectedRecords(lo["entities"].toArray());
        std::vector<Record> actual = walkedRecords(*d, layout);
        // The loop below indexes both lists with one counter, so it must not run on lists of
        // different length.
        ASSERT_EQ(actual.size(), expected.size()) << "layout " << layout.Name.toStdString();
        auto byKey = [](const Record &a, const Record &b) { return a.key() < b.key(); };
        // The walk and the dump need not list entities in the same order, so both are sorted by
        // the same key and then paired by index.
        std::sort(expected.begin(), expected.end(), byKey);
        std::sort(actual.begin(), actual.end(), byKey);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Record &x = expected[i], &a = actual[i];
            const std::string what = x.key().toStdString();
            EXPECT_EQ(a.Type, x.Type) << what;
            EXPECT_EQ(a.Layer, x.Layer) << what;
            // Checked only where the dump knows a handle.
            if (!x.Handle.isEmpty()) {
                EXPECT_EQ(a.Handle, x.Handle) << what;
            }
            ASSERT_EQ(a.Points.size(), x.Points.size()) << what;
            for (std::size_t k = 0; k < x.Points.size(); ++k) {
                // Far stricter than the rounding in the key: points that differ by 1e-7 may still
                // be paired, but they fail here.
                EXPECT_NEAR(a.Points[k].X, x.Points[k].X, 1e-9) << what << " point " << k;
                EXPECT_NEAR(a.Points[k].Y, x.Points[k].Y, 1e-9) << what << " point " << k;
                EXPECT_NEAR(a.Points[k].Z, x.Points[k].Z, 1e-9) << what << " point " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CadFixture,
    ::testing::Values("r12", "r2000", "r2007", "r2018", "r2000-binary", "r12-binary"),
    [](const auto &info) {
        std::string name = info.param;
        // GoogleTest allows only letters, digits and underscores in these names, so r2000-binary
        // becomes r2000_binary.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// What the comparison with ezdxf cannot see: the parts the kit keeps beyond ezdxf's dump.
TEST(CadFixtureContent, KeepsTheDetailsTheImportReads)
{
    const auto d = LoadCadFile(cadtest::fixtureDir() + QStringLiteral("/r2018.dxf"));
    const TCadLayout &model = *d->GetLayout(0);
    // Groups the model's entities by type in layout order. The indices used below therefore depend
    // on the order in which the fixture holds its entities, and at() throws for a missing one
    // instead of reading past the end.
    std::map<QString, std::vector<const TCadEntity *>> byName;
    for (const TCadEntity *e : model.Entities)
        byName[e->EntName].push_back(e);

    // The umlaut text of a UTF-8 version.
    const TCadEntity *text = byName["TEXT"].at(0);
    EXPECT_EQ(text->Text, QStringLiteral("Größe über Maß"));
    const TCadEntity *aligned = byName["TEXT"].at(1);
    EXPECT_EQ(aligned->HAlign, 1);
    EXPECT_EQ(aligned->VAlign, 2);
    EXPECT_DOUBLE_EQ(aligned->Rotation, 30);
    EXPECT_NEAR(aligned->Point1.X, 30, 1e-12);

    // The MText's block: one text per line, inline codes removed.
    const TCadEntity *mtext = byName["MTEXT"].at(0);
    ASSERT_TRUE(mtext->Block);
    QStringList lines;
    for (const auto &t : mtext->Block->Entities)
        lines << t->Text;
    EXPECT_EQ(lines, (QStringList { "Erste Zeile", "Zweite Zeile", "dritte ü Zeile" }));

    // Hatches: the five edge classes, and the pattern-data flag of a pattern fill.
    const TCadEntity *hatch = byName["HATCH"].at(0);
    // Both paths are indexed below, so their number has to be certain first.
    ASSERT_EQ(hatch->Details().Paths.size(), 2u);
    EXPECT_EQ(hatch->Details().Paths[0].Edges.at(0).Kind, TCadEdge::Polyline);
    EXPECT_EQ(hatch->Details().Paths[0].Edges[0].Bulges.size(), 4u);
    EXPECT_DOUBLE_EQ(hatch->Details().Paths[0].Edges[0].Bulges[0], 0.25);
    std::vector<int> kinds;
    for (const TCadEdge &e : hatch->Details().Paths[1].Edges)
        kinds.push_back(e.Kind);
    EXPECT_EQ(kinds,
        (std::vector<int> { TCadEdge::Line, TCadEdge::Arc, TCadEdge::Ellipse, TCadEdge::Spline }));
    EXPECT_EQ(hatch->Details().Paths[1].Edges[3].Knots.size(), 8u);
    EXPECT_DOUBLE_EQ(hatch->Details().Paths[1].Edges[2].Ratio, 0.4);
    EXPECT_FALSE(hatch->Details().HasPatternData);
    EXPECT_TRUE(byName["HATCH"].at(1)->Details().HasPatternData);

    // Splines: degree, knots, and the flattened points through the clamped ends.
    const TCadEntity *spline = byName["SPLINE"].at(0);
    EXPECT_EQ(spline->Details().Degree, 3);
    // Controls + degree + 1, which is 4 more for degree 3.
    EXPECT_EQ(spline->Details().Knots.size(), spline->Details().Controls.size() + 4);
    // Guards the calls of back(), which need a point that exists.
    ASSERT_GE(spline->PolyPoints().size(), 2u);
    EXPECT_NEAR(spline->PolyPoints().back().X, 12, 1e-9);
    EXPECT_NEAR(spline->PolyPoints().back().Y, -2, 1e-9);
    EXPECT_EQ(byName["SPLINE"].at(1)->Details().FitPoints.size(), 3u);

    // The closed LW polyline with bulges, and the image with its definition's file.
    const TCadEntity *lw = byName["LWPOLYLINE"].at(0);
    // Bit 1 marks the closed polyline; the mask leaves other flags out of the check.
    EXPECT_EQ(lw->Flags & 1, 1);
    EXPECT_DOUBLE_EQ(lw->Vertices[0].Bulge, 0.5);
    // Closing the polyline can add one point to its vertices, so 4 straight sides would give at
    // most 5. Anything above that shows that the bulges were split into points.
    EXPECT_GT(lw->PolyPoints().size(), lw->Vertices.size() + 1);
    const TCadEntity *image = byName["IMAGE"].at(0);
    EXPECT_EQ(
        image->Details().ImageFile, cadtest::fixtureDir() + QStringLiteral("/pictures/plan.png"));
    EXPECT_NEAR(image->ImageCorner2().X, 106.4, 1e-9);
    EXPECT_NEAR(image->ImageCorner2().Y, 4.8, 1e-9);

    // The multiple insert and the inserts with their scales.
    int minserts = 0;
    // Counted over all inserts instead of picked by index, so the position of the 3 by 2 array in
    // the drawing doesn't matter.
    for (const TCadEntity *e : byName["INSERT"])
        if (e->Details().ColCount == 3 && e->Details().RowCount == 2)
            ++minserts;
    EXPECT_EQ(minserts, 1);
    // The model layout at index 0 is included in the four.
    EXPECT_EQ(d->LayoutsCount(), 4);
}

} // namespace
