// The exporter remembers what it found out about each shape class and makes the shape list's
// lines only when they are asked for. Shapes of every class the plan files know, groups and
// containers among them, are exported in seeded random orders by one exporter (each class
// looked up once, subclasses met before and after their base classes) and by a fresh exporter
// per shape (every class looked up anew): the entities made for each shape are the same. The
// shape list gives the lines of the shapes listed so far however it is asked in between.
#include "tests/plan/exchange/CadImportFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokCad.h"
#include "plan/exchange/DxfExport.h"

#include <algorithm>
#include <random>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;
using platform::cadkit::TCadEntity;

namespace {

class DxfExportDispatch : public CadImport
{
protected:
    void SetUp() override
    {
        CadImport::SetUp();
        layer = cad.AddLayer(cad.Layers, QStringLiteral("EG"), QString());
        plantest::addBasicShapes(cad);
        plantest::addAnnotationShapes(cad, 20, 0);
        plantest::addWallShapes(cad, 0, 20);
        plantest::addGroupShapes(cad, 20, 20);
        for (qsizetype i = 0; i < cad.Shapes.size(); i += 2)
            cad.Shapes[i]->FLayer = layer->GUID;
        cad.SetRatio(100);
    }

    TRecCadFileCmd record()
    {
        TRecCadFileCmd r;
        r.zokCadRef = &cad;
        r.sDxfFile = dir.filePath(QStringLiteral("plan.dxf"));
        return r;
    }

    // What the exporter made of its shapes since AFrom: kinds, layers, colours and geometry.
    static QStringList entitiesOf(const TZokCADExport &AExporter, std::size_t AFrom)
    {
        QStringList out;
        const auto &all = AExporter.Drawing()->Entities;
        for (std::size_t i = AFrom; i < all.size(); ++i) {
            const TCadEntity &e = *all[i];
            QString line = QStringLiteral("%1 %2 %3 %4 (%5 %6) (%7 %8) r%9 %10 %11")
                               .arg(int(e.EntType))
                               .arg(e.Layer)
                               .arg(e.Color)
                               .arg(e.Flags)
                               .arg(e.Point.X)
                               .arg(e.Point.Y)
                               .arg(e.Point1.X)
                               .arg(e.Point1.Y)
                               .arg(e.Radius)
                               .arg(e.Text)
                               .arg(e.Style);
            for (const auto &v : e.Vertices)
                line += QStringLiteral(" v%1,%2,%3").arg(v.Point.X).arg(v.Point.Y).arg(v.Bulge);
            for (const auto &p : e.Details().Controls)
                line += QStringLiteral(" c%1,%2").arg(p.X).arg(p.Y);
            for (const auto &path : e.Details().Paths)
                line += QStringLiteral(" p%1/%2").arg(path.Flags).arg(path.Edges.size());
            out << line;
        }
        return out;
    }

    TLayer *layer = nullptr;
};

TEST_F(DxfExportDispatch, ClassesLookedUpOnceConvertAsLookedUpAnew)
{
    TZokCADExport lister(record());
    lister.Shapes2List();
    std::vector<TBaseShape *> shapes;
    for (const auto &[line, shape] : lister.ShapeList())
        shapes.push_back(shape);
    ASSERT_GT(shapes.size(), 20u);
    for (const unsigned seed : { 1u, 5u, 77u }) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::shuffle(shapes.begin(), shapes.end(), rng);
        TZokCADExport one(record());
        one.Shapes2List();
        ASSERT_TRUE(one.CreateCADFile());
        one.AddLayers();
        for (TBaseShape *shape : shapes) {
            SCOPED_TRACE(shape->FName.toStdString());
            const std::size_t before = one.Drawing()->Entities.size();
            const bool matched = one.ExportShape(shape);
            TZokCADExport fresh(record());
            fresh.Shapes2List();
            ASSERT_TRUE(fresh.CreateCADFile());
            fresh.AddLayers();
            EXPECT_EQ(fresh.ExportShape(shape), matched);
            EXPECT_EQ(entitiesOf(one, before), entitiesOf(fresh, 0));
        }
    }
}

TEST_F(DxfExportDispatch, ShapeListLinesFollowTheListing)
{
    TZokCADExport exporter(record());
    exporter.Shapes2List();
    const auto first = exporter.ShapeList();
    ASSERT_FALSE(first.isEmpty());
    const qsizetype n = first.size();
    EXPECT_TRUE(first.front().first.startsWith(QStringLiteral("1: (EG) ")))
        << first.front().first.toStdString();
    EXPECT_TRUE(first.back().first.startsWith(QStringLiteral("%1: (").arg(n)));

    // One more listed after the lines were asked for: the list grows by its line alone.
    TBaseShape *extra = cad.Shapes.front();
    exporter.FilleSrcShapList(extra);
    exporter.FilleSrcShapList(extra);
    const auto grown = exporter.ShapeList();
    ASSERT_EQ(grown.size(), n + 2);
    EXPECT_EQ(grown.mid(0, n), first);
    EXPECT_EQ(grown[n].first, QStringLiteral("%1").arg(n + 1) + first.front().first.mid(1));
    EXPECT_EQ(grown[n + 1].first, QStringLiteral("%1").arg(n + 2) + first.front().first.mid(1));
    EXPECT_EQ(grown[n + 1].second, extra);

    // Listed anew: the lines of the first listing, none left over.
    exporter.Shapes2List();
    EXPECT_EQ(exporter.ShapeList(), first);
}

} // namespace
