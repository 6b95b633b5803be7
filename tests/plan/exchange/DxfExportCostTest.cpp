// The export's bytes stay what they were while the way to them changes: a generated plan of
// every basic kind in turn (the benchmark's plan, smaller) and a plan with every row of the
// dispatch, groups, odd layer names, a title and two pictures are exported, and the SHA-256
// of each file is compared with the one the earlier export made of the same plans. A fault
// in the order of handles, tables, extents or entities changes the hash.
#include "tests/plan/exchange/CadImportFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "bench/plan/BasicShapeKinds.h"

#include "plan/core/PlanGraphics.h"
#include "plan/exchange/CadImportEntry.h"
#include "plan/exchange/DxfExport.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/Tubular.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QImage>

#include <random>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;

namespace {

// Encodes a single-colour picture to PNG in memory, so the plan's pictures need no files beside
// the test.
QByteArray pngBytes(int w, int h, Qt::GlobalColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the encoded picture is there as soon as save
    // returns; it has to be open for writing first.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Hashes the whole file at once and returns lower-case hex, the form of the expected strings
// below. The open check is an EXPECT because an ASSERT can't be used in a function that returns a
// value; a file that didn't open therefore fails here and again at the hash comparison.
std::string sha256Of(const QString &file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

// Holds two ways to the same file: exportTo runs the exporter in one call, exportWhole drives its
// parts by hand. The tests compare the first with stored hashes and with the second.
class DxfExportBytes : public CadImport
{
protected:
    // Gives the shape its points and layer before it goes into the plan, and returns it so the
    // caller can still set what only its own class has. Without a layer, FLayer stays as NewShape
    // left it.
    TBaseShape *add(TShapeObject code, const TArrMyPoint &points, const TLayer *layer = nullptr)
    {
        TBaseShape *s = cad.NewShape(code);
        for (const TMyPoint &p : points)
            s->AddPoint(p);
        if (layer)
            s->FLayer = layer->GUID;
        cad.AddShape(s);
        return s;
    }

    // Every row of the dispatch with groups, awkward layers, a title and two pictures.
    void dispatchPlan()
    {
        // The names cover outer blanks with a dot and an empty name; the third layer is switched
        // off but still gets a shape below.
        TLayer *aLayer = cad.AddLayer(cad.Layers, QStringLiteral(" a.b "), QString());
        TLayer *emptyLayer = cad.AddLayer(cad.Layers, QStringLiteral(""), QString());
        TLayer *hidden = cad.AddLayer(cad.Layers, QStringLiteral("Verdeckt"), QString());
        hidden->Visible = false;
        TLayer *groupLayer = cad.AddLayer(cad.Layers, QStringLiteral("Gruppe"), QString());
        plantest::addBasicShapes(cad);
        plantest::addAnnotationShapes(cad);
        plantest::addWallShapes(cad);
        plantest::addGroupShapes(cad, 30, 0);
        // The counter goes up at each group met, so only the first group passes the test. It and
        // its children land on different layers.
        int groups = 0;
        for (TBaseShape *s : cad.Shapes)
            if (auto *g = dynamic_cast<TGroupedObject *>(s); g && groups++ == 0) {
                g->FLayer = groupLayer->GUID;
                for (TBaseShape *child : g->Childs())
                    child->FLayer = aLayer->GUID;
            }
        add(soPolyLine, { MyPoint(10, 10), MyPoint(12, 10), MyPoint(12, 11) }, aLayer);
        add(soPolyLine, { MyPoint(10, 12), MyPoint(11, 12) }, emptyLayer);
        add(soPolyLine, { MyPoint(10, 14), MyPoint(11, 15) }, hidden);
        auto *tube = dynamic_cast<TTubular *>(add(soTubular, { MyPoint(14, 0), MyPoint(18, 0), MyPoint(18, 3) }));
        tube->SetBreite(0.4);
        tube->FSolidFuellung = true;
        add(soEscapeRoute, { MyPoint(14, 5), MyPoint(18, 5) });
        add(soEscape, { MyPoint(14, 7), MyPoint(16, 7), MyPoint(16, 9) });
        add(soArrow, { MyPoint(14, 11), MyPoint(18, 11) });
        add(soDirectionArrow, { MyPoint(14, 13), MyPoint(18, 13), MyPoint(18, 15) });
        add(soChairs, { MyPoint(20, 0), MyPoint(24, 0), MyPoint(24, 2), MyPoint(20, 2) });
        add(soTable, { MyPoint(20, 4), MyPoint(26, 4), MyPoint(26, 8), MyPoint(20, 8) });
        add(soPatternGrid, { MyPoint(20, 10), MyPoint(24, 10), MyPoint(24, 13), MyPoint(20, 13) });
        add(soStair, { MyPoint(20, 15), MyPoint(24, 15), MyPoint(24, 17), MyPoint(20, 17) });
        // One point is enough here: the outline comes from the radii and the number of sides, so
        // Construct runs after all three are set.
        auto *hexagon = dynamic_cast<TPolyAngle *>(add(soPolyangle, { MyPoint(27, 1) }));
        hexagon->SetRadiusX(1);
        hexagon->SetRadiusY(1);
        hexagon->SetSides(6);
        hexagon->Construct();
        // The hatch is filled before it joins the plan: a path first, then the polygon as its
        // edge. The polygon goes to the hatch alone and isn't added to the plan as a shape of its
        // own.
        auto *fill = dynamic_cast<THatch *>(cad.NewShape(soHatch));
        fill->AddPath();
        TBaseShape *edge = cad.NewShape(soPolygon);
        for (const TMyPoint &p : { MyPoint(27, 5), MyPoint(29, 5), MyPoint(29, 7), MyPoint(27, 7) })
            edge->AddPoint(p);
        fill->AddShape(edge);
        cad.AddShape(fill);
        add(soFence, { MyPoint(27, 10), MyPoint(29, 10) });
        // Each frame is 2 wide and 1 high, the proportion of the 4 by 2 pixel picture. They span x
        // 30 to 32 and 33 to 35, so they don't touch.
        for (const auto &[x, colour] : { std::pair { 30.0f, Qt::red }, std::pair { 33.0f, Qt::blue } }) {
            auto *g = dynamic_cast<TGraphicObject *>(add(soGraphic,
                { MyPoint(x, 14), MyPoint(x + 2, 14), MyPoint(x + 2, 15), MyPoint(x, 15) }));
            auto graphic = std::make_unique<TPngImage>();
            graphic->LoadFromBytes(pngBytes(4, 2, colour));
            g->SetGraphic(std::move(graphic));
        }
        cad.DrawDocumentTitle = true;
        cad.TitleSettings.Text = QStringLiteral("Titel");
        cad.TitleSettings.Font.Color = 0x00FF00;
    }

    // The export as ExportIntoDXF runs it, with the pictures' date fixed.
    QString exportTo(const QString &name, TZokCad *APlan = nullptr)
    {
        const QString file = dir.filePath(name);
        TRecCadFileCmd r;
        r.zokCadRef = APlan ? APlan : &cad;
        r.sDxfFile = file;
        r.recDxfImpExpOpt.bDialog = false;
        r.recDxfImpExpOpt.sgInsUnits = iuMeters;
        TZokCADExport exporter(r);
        // Has to be set before the export runs, or the bytes would depend on the day of the test.
        // exportWhole uses the same date.
        exporter.Today = QDate(2026, 3, 14);
        exporter.ExportDxf();
        return file;
    }

    // The same export step by step through the exporter's parts, every entity kept in the
    // drawing until the whole drawing is written at the end.
    QString exportWhole(const QString &name, TZokCad &APlan)
    {
        const QString file = dir.filePath(name);
        TRecCadFileCmd r;
        r.zokCadRef = &APlan;
        r.sDxfFile = file;
        TZokCADExport exporter(r);
        exporter.Today = QDate(2026, 3, 14);
        // The order matters: the drawing referred to below is fetched only after CreateCADFile,
        // and the title is added before the shapes, which fixes the order of the entities.
        exporter.Shapes2List();
        exporter.CreateCADFile();
        exporter.AddLayers();
        platform::cadkit::TCadDrawing &d = *exporter.Drawing();
        d.HeadVarStruct.InsUnits = iuMeters;
        APlan.ExportTitle();
        exporter.AddExportTitle();
        for (const auto &[line, shape] : exporter.ShapeList())
            exporter.ExportShape(shape);
        // Taken once title and shapes are all in the drawing, so the header covers them all. An
        // empty extent leaves the header's values untouched.
        const platform::cadkit::TFRect ext = d.Extents(*d.Layouts.front());
        if (!ext.Empty) {
            d.HeadVarStruct.ExtMin = { ext.Left, ext.Bottom, 0 };
            d.HeadVarStruct.ExtMax = { ext.Right, ext.Top, 0 };
        }
        exporter.DoExport();
        return file;
    }
};

TEST_F(DxfExportBytes, GeneratedPlanOfEveryBasicKind)
{
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("EG"), QString());
    cad.SetRatio(100);
    // Places the shapes in rows of 50 by remainder and integer division: i = 123 goes to x 23, y
    // 2. Odd numbers go on the layer, even ones get an empty layer id.
    for (int i = 0; i < 40 * planbench::BasicKindCount; ++i) {
        planbench::addBasicShape(cad, i, float(i % 50), float(i / 50));
        cad.Shapes.last()->FLayer = i % 2 ? layer->GUID : QString();
    }
    const QString file = exportTo(QStringLiteral("generated.dxf"));
    EXPECT_EQ(sha256Of(file), "12a365495a3626fda7027a74468aecbed4e36727172da872067c20dc70668dc0");
}

TEST_F(DxfExportBytes, PlanWithEveryDispatchRow)
{
    dispatchPlan();
    const QString file = exportTo(QStringLiteral("dispatch.dxf"));
    EXPECT_EQ(sha256Of(file), "33a815216d8fcf7ea1c019a58b473d04f97f5cd962d6cf0057ec1e8c47a0560d");
}

// Seeded random plans of every generated kind on random layers: the export that writes each
// entity as it is made gives the bytes of the drawing kept whole.
TEST_F(DxfExportBytes, WrittenAsMadeEqualsKeptWhole)
{
    // Both exports write a plan.dxf, so each needs its own folder; the two paths differ in nothing
    // else.
    QDir(dir.path()).mkpath(QStringLiteral("made"));
    QDir(dir.path()).mkpath(QStringLiteral("whole"));
    for (const unsigned seed : { 3u, 11u, 42u, 1234u }) {
        SCOPED_TRACE(seed);
        TZokCad plan(&density);
        std::mt19937 rng(seed);
        // The null entry leaves a shape's layer as it was made. Two names differ only in case, and
        // the last has outer blanks, a semicolon and an umlaut.
        const TLayer *layers[] = { nullptr, plan.AddLayer(plan.Layers, QStringLiteral("EG"), QString()),
            plan.AddLayer(plan.Layers, QStringLiteral("eg"), QString()),
            plan.AddLayer(plan.Layers, QStringLiteral(" Keller; Süd "), QString()) };
        // Gives 60 to 119 shapes.
        const int shapes = 60 + int(rng() % 60);
        for (int i = 0; i < shapes; ++i) {
            // Coordinates run from 0 to 39.99 in hundredths, so a draw of 1234 gives 12.34.
            // Separate declarations fix that x is drawn before y; as two arguments of one call
            // their order would be unspecified, and a seed could give different plans.
            const float x = float(rng() % 4000) / 100, y = float(rng() % 4000) / 100;
            switch (rng() % 3) {
            case 0:
                planbench::addShapeOfKind(plan, int(rng() % planbench::BasicKindCount), i, x, y);
                break;
            case 1:
                planbench::addStairOfKind(plan, int(rng() % planbench::StairKindCount), i, x, y);
                break;
            default:
                planbench::addFurnishingOfKind(plan, int(rng() % planbench::FurnishingKindCount), i, x, y);
                break;
            }
            if (const TLayer *l = layers[rng() % std::size(layers)])
                plan.Shapes.last()->FLayer = l->GUID;
        }
        const QString made = exportTo(QStringLiteral("made/plan.dxf"), &plan);
        const QString whole = exportWhole(QStringLiteral("whole/plan.dxf"), plan);
        QFile a(made), b(whole);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        const QByteArray bytes = b.readAll();
        // Keeps two empty or nearly empty files from passing as equal.
        ASSERT_GT(bytes.size(), 10000);
        // Compared inside EXPECT_TRUE so that a failure doesn't print both files.
        EXPECT_TRUE(a.readAll() == bytes);
    }
}

} // namespace
