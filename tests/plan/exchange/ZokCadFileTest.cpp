// The exchange commands on a real plan control: own coordinates and units, the fit into a
// range, layouts, layers, colours, the settings dialog, the log sink, progress and errors.
#include "tests/plan/exchange/CadImportFixture.h"
#include "tests/platform/cadkit/CadTestSupport.h"

#include "plan/shapes/Ellipse.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Layer.h"
#include "plan/shapes/PolyLine.h"
#include "platform/cadkit/CadErrors.h"

#include <cmath>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;
using platform::cadkit::ECadFormatError;
using platform::cadkit::ECadLimit;
using platform::cadkit::ECadUnsupportedFormat;

namespace {

// The tolerance is a millionth of the expected value but not less than 1e-9: 2000 allows 0.002,
// while the 2e-6 of a nanometre drawing allows 1e-9. A fixed 1e-6 would accept half of that tiny
// value as error.
void expectPoint(const TMyPoint &p, double x, double y, const std::string &what)
{
    // Within 1e-6, relative to the size for the large and tiny values of unit tests.
    const double tx = 1e-6 * std::max({ 1e-3, std::fabs(x) }),
                 ty = 1e-6 * std::max({ 1e-3, std::fabs(y) });
    EXPECT_NEAR(p.X, x, std::max(tx, 1e-9)) << what;
    EXPECT_NEAR(p.Y, y, std::max(ty, 1e-9)) << what;
}

// A line from (1000, 2000) to (3000, 2000): its extents start at Left 1000, Top 2000.
TEST_F(CadImport, OwnCoordinatesScaleByTheDrawingUnit)
{
    struct Case
    {
        int units;
        double factor; // drawing units per metre
    };
    // The codes are those of the drawing's $INSUNITS header variable. A drawing without a unit,
    // code 0, is read as metres too. The table goes from kilometres, 0.001 units per metre, to
    // nanometres with 1e9.
    const Case cases[] = { { 4, 1000 }, { 5, 100 }, { 14, 10 }, { 7, 0.001 }, { 6, 1 }, { 0, 1 },
        { 1, 1 } /* inches: read as metres */, { 12, 1e9 }, { 13, 1e6 } };
    for (const Case &c : cases) {
        cad.Clear();
        // The view is moved away from the origin first, so that the check for (0, 0) below proves
        // the import has set it back.
        cad.SetTopLeft(5, 5);
        TRecCadFileCmd r = readRecord(write(
            QStringLiteral("u.dxf"), dxfDrawing(c.units, {}, {}, line(1000, 2000, 3000, 2000))));
        r.recDxfImpExpOpt.dbMassstab = 250;
        const auto exchange = run(r);
        const std::string what = "units " + std::to_string(c.units);
        ASSERT_EQ(cad.Shapes.size(), 1) << what;
        auto *shape = dynamic_cast<TPolyLinie *>(cad.Shapes[0]);
        ASSERT_TRUE(shape) << what;
        ASSERT_EQ(shape->Points.size(), 2) << what;
        // The left and top edge of the extents are subtracted, so the line begins at the plan's
        // origin wherever it lies in the drawing.
        expectPoint(shape->Points[0], 0, 0, what);
        // The length of 2000 units is divided by the factor: 2 m for millimetres, 2,000,000 m for
        // kilometres.
        expectPoint(shape->Points[1], 2000 / c.factor, 0, what);
        // The line has no handle group, which shows as 0 in the name.
        EXPECT_EQ(shape->FName, QStringLiteral("Linie LINE ( 0 ) ")) << what;
        EXPECT_FLOAT_EQ(cad.Ratio(), 250.0f) << what;
        EXPECT_EQ(cad.TopLeft(), TPoint(0, 0)) << what;
        EXPECT_DOUBLE_EQ(exchange->GetZeichnungsFaktor(), c.factor) << what;
    }
}

TEST_F(CadImport, DistancesUnderTheMillimetreMatrix)
{
    const auto exchange = import(dxfDrawing(4, {}, {}, line(1000, 2000, 3000, 2000)));
    // With the first argument 0 the distance comes back without its sign, with 1 the sign is kept;
    // 2000 mm are 2 m either way.
    EXPECT_FLOAT_EQ(exchange->GetDistance(0, -2000), 2.0f);
    EXPECT_FLOAT_EQ(exchange->GetDistance(1, -2000), -2.0f);
    EXPECT_FLOAT_EQ(exchange->GetDistance(1, 2000), 2.0f);
    // A float could well hold 1e-13 m, so the exact zero comes from a cut-off for tiny distances
    // and not from lack of precision.
    EXPECT_EQ(exchange->GetDistance(1, 1e-10), 0.0f);
    EXPECT_EQ(exchange->GetDistance(0, -1e-9), 0.0f);
    // The extent is the distance between two coordinates, also across zero: from -2 to 5 it is 7.
    EXPECT_DOUBLE_EQ(TZok_CadFile::GetMaxExt(2, 5), 3);
    EXPECT_DOUBLE_EQ(TZok_CadFile::GetMaxExt(-2, 5), 7);
}

// A drawing of 20 x 14 units fitted into ranges: whole-metre corners, except a side that
// would round to nothing.
TEST_F(CadImport, FitIntoTheRange)
{
    struct Case
    {
        // The range is given in plan metres by two opposite corners, while left to bottom is where
        // the drawing's box must end up.
        double x1, y1, x2, y2; // the range
        double left, top, right, bottom; // the drawing's box in the plan
    };
    // Corners on a half go to the even number: 10.5 to 10, 7.5 to 8. The second range becomes (2,
    // 4)-(12, 10); its height limits the scale to 6 / 14, so the width is 20 * 6 / 14 = 8.57,
    // centred on x = 7. In the third, 2.6 and 3.4 both round to 3, so the unrounded width 0.8 is
    // used, and the height 0.8 * 14 / 20 = 0.56 is centred on y = 4.
    const Case cases[] = {
        { 0.4, 0.6, 10.5, 7.5, 0, 1, 10, 8 }, // the integer rectangle (0, 1)-(10, 8)
        { 2.4, 3.6, 12.5, 9.5, 7 - 3 * 20 / 14.0, 4, 7 + 3 * 20 / 14.0, 10 },
        { 2.6, 3.0, 3.4, 5.0, 2.6, 4 - 0.28, 3.4, 4 + 0.28 }, // under 1 m wide: width 0.8
    };
    for (const Case &c : cases) {
        cad.Clear();
        TRecCadFileCmd r = readRecord(
            write(QStringLiteral("fit.dxf"), dxfDrawing(6, {}, {}, line(0, 0, 20, 14))));
        // The fit is a subcommand of the ordinary read; without it the two corners of the range
        // would not decide where the drawing goes.
        r.SubCommand = cafscZeichnungEinpassen;
        r.tpLowerLeftZok = { c.x1, c.y1, 0 };
        r.tpUpperRightZok = { c.x2, c.y2, 0 };
        run(r);
        const std::string what = "range " + std::to_string(c.x1) + "," + std::to_string(c.y1);
        ASSERT_EQ(cad.Shapes.size(), 1) << what;
        const TArrMyPoint &p = cad.Shapes[0]->Points;
        ASSERT_EQ(p.size(), 2) << what;
        // Y flipped: the drawing's origin is the box's bottom-left corner.
        expectPoint(p[0], c.left, c.bottom, what);
        expectPoint(p[1], c.right, c.top, what);
    }
}

// The kit's drawing with the layouts Model, "Layout1" (empty), "Plan A" and "Plan B"; the
// last two hold a line and a circle each.
TEST_F(CadImport, LayoutChoice)
{
    const QString file = cadtest::fixtureDir() + QStringLiteral("/r2000.dxf");
    struct Case
    {
        const char *name;
        int index; // iLayoutIdx
        QString enforced;
        bool dialog;
        // An empty value stands for a cancelled selector, which is different from choosing layout
        // 0.
        std::optional<int> selector; // the selector's answer
        QString layout; // imported
        bool result;
        bool asked;
    };
    // An enforced name that exists wins and suppresses the selector, even with the dialog on and
    // an answer waiting. It has to match in case; an unknown name falls back to Model. A valid
    // index also goes before the selector, while index 4, beyond the four layouts, counts as no
    // choice.
    const Case cases[] = {
        { "default", -1, {}, false, {}, "Model", false, false },
        { "enforced third", -1, "Plan A", true, 1, "Plan A", true, false },
        { "enforced unknown", -1, "Plan C", false, {}, "Model", false, false },
        { "enforced in other case", -1, "plan b", false, {}, "Model", false, false },
        { "selector", -1, {}, true, 3, "Plan B", false, true },
        { "selector cancelled", -1, {}, true, {}, "Model", false, true },
        { "by index", 3, {}, true, 0, "Plan B", false, false },
        { "index too large", 4, {}, false, {}, "Model", false, false },
    };
    for (const Case &c : cases) {
        cad.Clear();
        dialogs->Steps.clear();
        dialogs->LayoutChoice = c.selector;
        // No answer means the settings dialog is cancelled, so the drawing's own unit stays in
        // force and the selector is what the case tests.
        dialogs->SettingsUnits.reset();
        cad.DXFImportLayoutInfo.SetEnForceImport_LayoutName(c.enforced);
        // The marker shows whether the read has written the layout info: it must be replaced in
        // the cases without a valid index and survive when the layout was chosen by index.
        cad.DXFImportLayoutInfo.SetLayout(QStringLiteral("stale"));
        TRecCadFileCmd r = readRecord(file);
        r.iLayoutIdx = c.index;
        r.recDxfImpExpOpt.bDialog = c.dialog;
        r.Language = 1;
        run(r);
        const TDXFImportLayoutInfo &info = cad.DXFImportLayoutInfo;
        if (c.index < 0 || c.index > 3) {
            EXPECT_EQ(info.LayoutList(), QStringList({ "Model", "Layout1", "Plan A", "Plan B" }))
                << c.name;
            EXPECT_EQ(info.Layout(), c.layout) << c.name;
            EXPECT_EQ(info.EnForceimport_LayoutResult(), c.result) << c.name;
            EXPECT_EQ(info.EnForceImport_LayoutName(), c.enforced) << c.name;
        } else {
            EXPECT_EQ(info.Layout(), QStringLiteral("stale")) << c.name << ": not touched";
        }
        EXPECT_EQ(dialogs->Steps.contains(QStringLiteral("Selector.ShowModal")), c.asked) << c.name;
        if (c.asked) {
            EXPECT_EQ(
                dialogs->ShownLayouts, QStringList({ "Model", "Layout1", "Plan A", "Plan B" }));
            EXPECT_TRUE(dialogs->Steps.contains(QStringLiteral("Selector.SetLanguage 1")));
            EXPECT_TRUE(dialogs->Steps.contains(QStringLiteral("Selector.SetLayouts 0")));
        }
        // The layouts are told apart by their contents: the two plans have exactly two shapes,
        // Model has more than ten.
        const bool paper = c.layout != QLatin1String("Model");
        if (paper) {
            ASSERT_EQ(cad.Shapes.size(), 2) << c.name;
            EXPECT_TRUE(dynamic_cast<TPolyLinie *>(cad.Shapes[0])) << c.name;
            EXPECT_TRUE(dynamic_cast<TEllipse *>(cad.Shapes[1])) << c.name;
            // Own coordinates: the line starts at the layout's left edge, the circle 5 mm on.
            EXPECT_NEAR(cad.Shapes[0]->Points[0].X, 0, 1e-6) << c.name;
            EXPECT_NEAR(cad.Shapes[1]->Points[0].X, 0.005, 1e-6) << c.name;
        } else {
            EXPECT_GT(cad.Shapes.size(), 10) << c.name;
        }
    }
    cad.DXFImportLayoutInfo.SetEnForceImport_LayoutName(QString());
}

// Layers: names differing in case are two plan layers; a plan layer of the same name is
// taken as it is; new layers bring colour, visibility and frozen state, one undo step each.
TEST_F(CadImport, LayersBecomePlanLayers)
{
    // Made before the counts are taken, so neither the layer nor its undo step is part of the
    // differences checked below.
    TLayer *existing = cad.AddLayer(cad.Layers, QStringLiteral("Bestand"), QString());
    existing->SetColor(0x123456);
    const int layersBefore = int(cad.Layers.size());
    const int undoBefore = cad.UndoRedoStack().UndoCount();
    // Bit 1 of group 70 freezes a layer, and a negative colour number switches it off, so "Off"
    // has colour 4 but is not visible.
    const QStringList layers { "0", "LAYER", "2", "Walls", "62", "1", "70", "0", "0", "LAYER", "2",
        "walls", "62", "3", "70", "1", "0", "LAYER", "2", "Bestand", "62", "5", "70", "0", "0",
        "LAYER", "2", "Off", "62", "-4", "70", "0" };
    QStringList entities = line(0, 0, 1, 0, { "8", "Walls" });
    entities << line(0, 1, 1, 1, { "8", "walls" }) << line(0, 2, 1, 2, { "8", "Bestand" })
             << line(0, 3, 1, 3, { "8", "Unknown" });
    import(dxfDrawing(6, layers, {}, entities));

    auto layerNamed = [&](const QString &name) { return cad.GetLayerByName(name); };
    ASSERT_TRUE(layerNamed("Walls") && layerNamed("walls") && layerNamed("Off"));
    EXPECT_NE(layerNamed("Walls"), layerNamed("walls"));
    // Colours are stored with red in the lowest byte: colour number 1, red, is 0x0000FF.
    EXPECT_EQ(layerNamed("Walls")->Pen.Color, 0x0000FF);
    EXPECT_EQ(layerNamed("walls")->Pen.Color, 0x00FF00);
    EXPECT_EQ(layerNamed("walls")->Brush.Color, 0x00FF00);
    EXPECT_TRUE(layerNamed("walls")->Frozen);
    EXPECT_FALSE(layerNamed("Walls")->Frozen);
    EXPECT_FALSE(layerNamed("Off")->Visible);
    EXPECT_TRUE(layerNamed("Walls")->Visible);
    EXPECT_EQ(existing->Pen.Color, 0x123456) << "an existing layer keeps its colour";
    // Only Walls, walls and Off are new. Bestand was there, and the name Unknown, used by an
    // entity alone, does not create a layer.
    EXPECT_EQ(int(cad.Layers.size()), layersBefore + 3);
    const auto &undo = cad.UndoRedoStack().UndoList();
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), undoBefore + 3);
    for (int i = undoBefore; i < int(undo.size()); ++i)
        EXPECT_EQ(undo[std::size_t(i)].ActionID, uaCREATELAYER);

    ASSERT_EQ(cad.Shapes.size(), 4);
    // Shapes refer to their layer by its GUID, so the two names differing only in case cannot be
    // mixed up here.
    EXPECT_EQ(cad.Shapes[0]->FLayer, layerNamed("Walls")->GUID);
    EXPECT_EQ(cad.Shapes[1]->FLayer, layerNamed("walls")->GUID);
    EXPECT_EQ(cad.Shapes[2]->FLayer, existing->GUID);
    EXPECT_TRUE(cad.Shapes[3]->FLayer.isEmpty()) << "a layer not in the table";
}

// Lines end with the effective colour of their own; circles keep what the colour rules give.
TEST_F(CadImport, ColoursAndModes)
{
    using platform::cadkit::clCadByBlock;
    using platform::cadkit::clCadByLayer;
    using platform::cadkit::clCadForeground;
    const QStringList layers { "0", "LAYER", "2", "Red", "62", "1", "70", "0" };
    // Both entities of the block lie on layer 0 with colour 0, by block, so layer and colour have
    // to come from the insert.
    const QStringList blocks { "0", "BLOCK", "2", "B", "8", "0", "10", "0", "20", "0", "70", "0",
        "0", "LINE", "8", "0", "62", "0", "10", "0", "20", "0", "11", "1", "21", "0", "0", "CIRCLE",
        "8", "0", "62", "0", "10", "0", "20", "0", "40", "1", "0", "ENDBLK" };
    QStringList entities;
    entities << line(0, 0, 1, 0, { "8", "Red" }) // by layer
             << line(0, 1, 1, 1, { "8", "Red", "62", "0" }) // by block, top level
             << line(0, 2, 1, 2, { "8", "Red", "62", "7" }) // the foreground colour
             << line(0, 3, 1, 3, { "8", "Red", "62", "5", "420", "1193046" }) // true colour
             << QStringList { "0", "INSERT", "8", "Red", "62", "3", "2", "B", "10", "5", "20", "5" }
             << QStringList { "0", "CIRCLE", "8", "Red", "10", "0", "20", "9", "40", "1" };
    import(dxfDrawing(6, layers, blocks, entities));
    struct Case
    {
        const char *what;
        TColor pen;
        TOBJColorMode mode;
        std::optional<TColor> brush;
    };
    // The cases follow the shapes in the plan: six entities make seven, since the insert brings a
    // line and a circle. The true colour 1193046 is 0x123456 and is stored with red and blue
    // exchanged as 0x563412; it wins over colour number 5. The circles keep the marks by block and
    // by layer instead of a resolved colour.
    const Case cases[] = {
        { "line by layer", 0x0000FF, cmOBJECTDefinesColor, {} },
        { "line by block at the top", clCadForeground, cmOBJECTDefinesColor, {} },
        { "line in ACI 7", clCadForeground, cmOBJECTDefinesColor, clCadForeground },
        { "line in a true colour", 0x563412, cmOBJECTDefinesColor, 0x563412 },
        { "line by block in an insert of ACI 3", 0x00FF00, cmOBJECTDefinesColor, {} },
        { "circle by block in the insert", clCadByBlock, cmOBJECTDefinesColor, {} },
        { "circle by layer", clCadByLayer, cmLAYERDefinesColor, {} },
    };
    ASSERT_EQ(cad.Shapes.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const TBaseShape *s = cad.Shapes[qsizetype(i)];
        EXPECT_EQ(s->FPen.Color, c.pen) << c.what;
        EXPECT_EQ(s->FColorMode, c.mode) << c.what;
        // The brush is compared just in the two cases that name one; for the others the test makes
        // no statement about it.
        if (c.brush) {
            EXPECT_EQ(s->FBrush.Color, *c.brush) << c.what;
        }
        EXPECT_EQ(s->FLayer, cad.GetLayerByName("Red")->GUID)
            << c.what << ": layer 0 in the insert";
    }
}

// Computes the expected colour for the numbers 10 to 249. The tens choose the hue in steps of 15
// degrees, the last digit the rest: digit / 2 picks one of five brightness values, and an odd
// digit halves the saturation.
TColor hsvAci(int index)
{
    static const int values[] = { 255, 204, 153, 127, 76 };
    const int k = index / 10, j = index % 10;
    // h counts in sixths of the colour circle, so its whole part selects the case below. Number 11
    // gives h = 0, v = 255, s = 0.5, hence c = 127.5, x = 0 and m = 127.5.
    const double h = (k - 1) * 15 / 60.0, v = values[j / 2], s = j % 2 ? 0.5 : 1;
    const double c = v * s, x = c * (1 - std::fabs(std::fmod(h, 2) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    // The sums are cut off, not rounded, and red goes into the lowest byte. For number 11 this
    // gives red 255 and green and blue 127, that is 0x7F7FFF.
    return int(r + m) | int(g + m) << 8 | int(b + m) << 16;
}

TEST(ColIdx2Rgb, ThePaletteFromZeroTo256)
{
    const TZok_DxfHelpClass help;
    const TColor fixed[]
        = { 0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0, 0x808080, 0xC0C0C0 };
    // The greys belong to the numbers 250 to 255; multiplying by 0x010101 copies the value into
    // all three colour bytes.
    const int greys[] = { 51, 91, 132, 173, 214, 255 };
    for (int i = 0; i <= 256; ++i) {
        TColor expected = 0;
        if (i < 10)
            expected = fixed[i];
        else if (i < 250)
            expected = hsvAci(i);
        else if (i < 256)
            expected = greys[i - 250] * 0x010101;
        EXPECT_EQ(help.ColIdx2Rgb(i), expected) << "index " << i;
    }
    // These literals do not depend on hsvAci, so a mistake made alike in the helper and in the
    // palette would still show. Below the range, as at 256, the result is 0.
    EXPECT_EQ(help.ColIdx2Rgb(11), 0x7F7FFF);
    EXPECT_EQ(help.ColIdx2Rgb(250), 0x333333);
    EXPECT_EQ(help.ColIdx2Rgb(-1), 0);
}

// The settings dialog changes the drawing's unit only when confirmed.
TEST_F(CadImport, SettingsDialog)
{
    struct Case
    {
        const char *what;
        std::optional<TsgInsUnits> answer;
        double end; // plan X of the line's end
    };
    // The line is 2000 units long. Confirmed as millimetres it is 2 m, as nanometres 2e-6 m; after
    // a cancel the file's metres stay and it is 2000 m.
    const Case cases[] = { { "millimetres", iuMillimeters, 2 },
        { "nanometres", iuNanometers, 2e-6 }, { "cancelled", std::nullopt, 2000 } };
    for (const Case &c : cases) {
        cad.Clear();
        dialogs->Steps.clear();
        dialogs->SettingsUnits = c.answer;
        TRecCadFileCmd r = readRecord(
            write(QStringLiteral("d.dxf"), dxfDrawing(6, {}, {}, line(0, 0, 2000, 0))));
        r.recDxfImpExpOpt.bDialog = true;
        r.Language = 1;
        const auto exchange = run(r);
        // The layout selector follows: the kit's drawings have a paper layout besides Model.
        const QStringList settingsSteps = dialogs->Steps.mid(0, c.answer ? 7 : 6);
        EXPECT_EQ(settingsSteps,
            QStringList({ "NewImportSettingsDialog", "SetLanguage 1", "InitComboBoxValues",
                "SetDialogMode 1", "SetImportValues", "ShowModal" })
                + (c.answer ? QStringList { "GetImportValues" } : QStringList {}))
            << c.what;
        EXPECT_EQ(dialogs->ShownUnits, iuMeters) << c.what << ": the drawing's unit is shown";
        ASSERT_EQ(cad.Shapes.size(), 1) << c.what;
        expectPoint(cad.Shapes[0]->Points[1], c.end, 0, c.what);
        EXPECT_EQ(exchange->m_sgCadImage->HeadVarStruct.InsUnits, c.answer ? int(*c.answer) : 6)
            << c.what;
    }
}

TEST_F(CadImport, NothingIsAskedWithoutDialog)
{
    // Answers are laid ready so that a dialog opened by mistake would run through and be caught in
    // the recorded steps.
    dialogs->SettingsUnits = iuMillimeters;
    dialogs->LayoutChoice = 1;
    TRecCadFileCmd r = readRecord(cadtest::fixtureDir() + QStringLiteral("/r2000.dxf"));
    r.recDxfImpExpOpt.bMakeGroup = true;
    run(r);
    EXPECT_TRUE(dialogs->Steps.isEmpty()) << dialogs->Steps.join(", ").toStdString();
    EXPECT_TRUE(service->Calls().isEmpty());
    EXPECT_EQ(cad.DXFImportLayoutInfo.Layout(), QStringLiteral("Model"));
    ASSERT_EQ(cad.Shapes.size(), 1) << "one group";
    EXPECT_TRUE(dynamic_cast<TGroupedObject *>(cad.Shapes[0]));
}

// The file chooser when the record names no file; cancelling reads nothing.
TEST_F(CadImport, FileChooser)
{
    const QString file
        = write(QStringLiteral("chosen.DXF"), dxfDrawing(6, {}, {}, line(0, 0, 1, 0)));
    // Only one path is queued: the first read takes it, the second finds none, which counts as
    // cancelling.
    service->AddPath(file);
    run(readRecord(QString()));
    run(readRecord(QString()));
    const auto calls = service->Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].operation, platform::dialogs::TDialogCall::ChooseOpenFile);
    EXPECT_EQ(calls[0].filter,
        QStringLiteral("All (*.dxf;*.dwg;*.plt)|*.dxf;*.dwg;*.plt|AutoCAD DXF|*.dxf|"
                       "AutoCAD DWG|*.dwg|HPGL2|*.plt"));
    EXPECT_EQ(calls[0].filterIndex, 1);
    EXPECT_EQ(cad.Shapes.size(), 1) << "the capital extension is read; the cancel reads nothing";
}

TEST_F(CadImport, LogSinkGetsEveryEntityWithBitTwo)
{
    // The point in the middle makes no shape, so the circle is the third log entry but the second
    // shape of the plan.
    QStringList entities = line(0, 0, 1, 0, { "5", "2A" });
    entities << QStringList { "0", "POINT", "10", "0", "20", "0" }
             << QStringList { "0", "CIRCLE", "5", "2B", "10", "0", "20", "0", "40", "1" };
    const QByteArray dxf = dxfDrawing(6, {}, {}, entities);
    struct Seen
    {
        std::uint32_t msg;
        std::uintptr_t wParam;
        QString text, shape;
    };
    // Bit 2 alone decides about the sink: 2 and 3 report, 1 and 0 stay silent.
    for (const int bits : { 2, 3, 1, 0 }) {
        cad.Clear();
        std::vector<Seen> seen;
        TRecCadFileCmd r = readRecord(write(QStringLiteral("log.dxf"), dxf));
        r.iCmdErrLog = bits;
        r.hwndMsg = [&](std::uint32_t msg, std::uintptr_t wParam, const TInfoListItem &item) {
            seen.push_back({ msg, wParam, item.m_sText1, item.m_sShapeID });
        };
        run(r);
        if (!(bits & 2)) {
            EXPECT_TRUE(seen.empty()) << "bits " << bits;
            continue;
        }
        ASSERT_EQ(seen.size(), 3u) << "bits " << bits;
        const QString names[] = { "LINE", "POINT", "CIRCLE" };
        const int kinds[]
            = { platform::cadkit::ceLine, platform::cadkit::cePoint, platform::cadkit::ceCircle };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(seen[std::size_t(i)].msg, 0x4901u);
            EXPECT_EQ(seen[std::size_t(i)].wParam, 1u);
            // The entry holds the kit's number for the kind of entity and the name from the
            // drawing.
            EXPECT_EQ(seen[std::size_t(i)].text,
                QStringLiteral("ET: %1, Name: %2").arg(kinds[i]).arg(names[i]));
        }
        // The log is sent after the entity was turned into a shape, as it already carries the
        // shape's GUID.
        EXPECT_EQ(seen[0].shape, cad.Shapes[0]->FGUID);
        EXPECT_TRUE(seen[1].shape.isEmpty()) << "points make no shape";
        EXPECT_EQ(seen[2].shape, cad.Shapes[1]->FGUID);
    }
}

TEST_F(CadImport, LoadingReportsProgressWhenAssigned)
{
    QList<plan::TProgressStage> stages;
    cad.OnLoadingProcess = [&](TObject *sender, plan::TProgressStage stage, std::uint8_t percent,
                               bool, const platform::canvas::TRect &, const QString &) {
        EXPECT_EQ(sender, &cad);
        EXPECT_LE(percent, 100);
        stages << stage;
    };
    import(dxfDrawing(6, {}, {}, line(0, 0, 1, 0)));
    // Only the first and last stage are fixed; how many reports come between them is left open.
    ASSERT_GE(stages.size(), 2);
    EXPECT_EQ(stages.first(), plan::psStarting);
    EXPECT_EQ(stages.last(), plan::psEnding);
}

TEST_F(CadImport, DamagedDrawingRaisesBeforeAnyShape)
{
    QByteArray dxf
        = dxfDrawing(6, { "0", "LAYER", "2", "L", "62", "1", "70", "0" }, {}, line(0, 0, 1, 0));
    // Keeps the bytes up to 20 after the start of the word ENTITIES, 12 of them behind the word,
    // so the layer table before it is whole and the damage lies in the first entity.
    dxf.chop(dxf.size() - dxf.indexOf("ENTITIES") - 20); // cut inside the line
    EXPECT_THROW(import(dxf), ECadFormatError);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    // Layer L was complete in the file, yet it is not created: the drawing is read as a whole
    // before the plan is changed.
    EXPECT_TRUE(cad.Layers.isEmpty());
}

// A multiple insert of an empty block with six million cells goes beyond the walk's limit:
// the line before it stays, also in the group, and the group is closed.
TEST_F(CadImport, WalkBeyondTheLimitKeepsTheShapesRead)
{
    const QStringList blocks { "0", "BLOCK", "2", "Empty", "8", "0", "10", "0", "20", "0", "70",
        "0", "0", "ENDBLK" };
    // Groups 70 and 71 ask for 3000 columns and 2000 rows, 6,000,000 cells. The block is empty, so
    // it is the number of cells and not of shapes that reaches the limit.
    QStringList entities = line(0, 0, 1, 0);
    entities << QStringList { "0", "INSERT", "2", "Empty", "10", "0", "20", "0", "70", "3000", "71",
        "2000", "44", "1", "45", "1" }
             << line(0, 1, 1, 1);
    const QString file = write(QStringLiteral("limit.dxf"), dxfDrawing(6, {}, blocks, entities));
    for (const bool group : { false, true }) {
        cad.Clear();
        TRecCadFileCmd r = readRecord(file);
        r.recDxfImpExpOpt.bMakeGroup = group;
        auto exchange = std::make_unique<TZok_CadFile>(&cad);
        r.zokCadRef = &cad;
        EXPECT_THROW(exchange->DoCadFileCmd(r), ECadLimit);
        // One shape is the line before the insert, or the group holding it; the line after the
        // insert was not reached.
        ASSERT_EQ(cad.Shapes.size(), 1) << "group " << group;
        // A group still open after the exception would swallow the shapes added later, which the
        // AddShape call below tries out.
        EXPECT_FALSE(cad.FTempGroupObject) << "group " << group;
        if (group) {
            auto *g = dynamic_cast<TGroupedObject *>(cad.Shapes[0]);
            ASSERT_TRUE(g);
            ASSERT_EQ(g->Childs().size(), 1);
            EXPECT_TRUE(dynamic_cast<TPolyLinie *>(g->Childs()[0]));
            // The next shape lands in the plan, not in a group left open.
            cad.AddShape(soPolyLine, { MyPoint(0, 0), MyPoint(1, 1) });
            EXPECT_EQ(cad.Shapes.size(), 2);
        } else {
            EXPECT_TRUE(dynamic_cast<TPolyLinie *>(cad.Shapes[0]));
        }
    }
}

TEST_F(CadImport, FilesThatAreNotRead)
{
    struct Case
    {
        const char *name;
        TZokLanguagesSet language;
        QString error; // empty: nothing happens
    };
    // The extension alone decides, in either case of letters, because every file holds the same
    // readable DXF text. DWG and CGM raise an error in the language of the plan, whereas PDF and
    // DXB are passed over silently.
    const Case cases[] = {
        { "plan.dwg", lgGerman, "DWG-Zeichnungen können nicht gelesen werden: " },
        { "plan.DWG", lgEnglish, "DWG drawings cannot be read: " },
        { "plan.cgm", lgGerman, "CGM-Zeichnungen können nicht gelesen werden: " },
        { "plan.cgm", lgEnglish, "CGM drawings cannot be read: " },
        { "plan.pdf", lgGerman, {} },
        { "plan.dxb", lgGerman, {} },
    };
    for (const Case &c : cases) {
        cad.SetLanguage(c.language);
        const QString file
            = write(QString::fromLatin1(c.name), dxfDrawing(6, {}, {}, line(0, 0, 1, 0)));
        if (c.error.isEmpty()) {
            EXPECT_NO_THROW(run(readRecord(file))) << c.name;
        } else {
            // Caught by hand because the message counts as well: the sentence in the plan's
            // language followed by the full path.
            try {
                run(readRecord(file));
                ADD_FAILURE() << c.name << " was read";
            } catch (const ECadUnsupportedFormat &e) {
                EXPECT_EQ(e.Message(), c.error + file) << c.name;
            }
        }
        EXPECT_TRUE(cad.Shapes.isEmpty()) << c.name;
        EXPECT_TRUE(cad.Layers.isEmpty()) << c.name;
    }
}

TEST_F(CadImport, ResultListsAndOtherCommands)
{
    // The old entry must be gone after the read; with it left in place the list would have five
    // entries instead of four.
    TCadStrings layouts { { "old", 9, nullptr } }, status;
    TRecCadFileCmd r = readRecord(cadtest::fixtureDir() + QStringLiteral("/r2000.dxf"));
    r.recCadFileCmdResult.strsLayoutsRef = &layouts;
    r.recCadFileCmdResult.strsListStatRef = &status;
    run(r);
    ASSERT_EQ(layouts.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layouts[i].Index, i);
    EXPECT_EQ(layouts[3].Text, QStringLiteral("Plan B"));
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0].Text, QStringLiteral("sttInsUnits"));
    auto *s = dynamic_cast<TStatus *>(status[0].Object.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->m_stt, sttInsUnits);
    // Code 4 is millimetres, the unit of this drawing, so the status reports the unit found in the
    // file.
    EXPECT_EQ(s->m_iValue, 4);

    // A fit read fills no lists; the layout list command does nothing.
    const int shapes = int(cad.Shapes.size());
    layouts.clear();
    // The list is emptied by the test and has to stay empty. The same read adds its shapes to
    // those already there, since the plan is not cleared, so their number doubles.
    r.SubCommand = cafscZeichnungEinpassen;
    run(r);
    EXPECT_TRUE(layouts.isEmpty());
    // The command is changed while the rest of the record stays valid, so the unchanged number of
    // shapes is due to the command alone.
    r.Cmd = cafcGetLayoutList;
    EXPECT_EQ(int(cad.Shapes.size()), 2 * shapes);
    run(r);
    EXPECT_EQ(int(cad.Shapes.size()), 2 * shapes);
}

TEST(TZokCadFileRecord, Defaults)
{
    TZokCad cad;
    TZok_CadFile exchange(&cad);
    const TRecCadFileCmd &r = exchange.m_recCadFileCmd;
    EXPECT_EQ(r.iVers, 1);
    // The constructor enters its plan into the record, so the exchange has a target before any
    // command is given.
    EXPECT_EQ(r.zokCadRef, &cad);
    EXPECT_EQ(r.Cmd, cafcNull);
    // A record from the exchange itself asks the user by default; a caller who wants a silent read
    // has to switch the dialog off.
    EXPECT_TRUE(r.recDxfImpExpOpt.bDialog);
    EXPECT_EQ(r.recDxfImpExpOpt.sgInsUnits, iuMeters);
    EXPECT_EQ(r.recDxfImpExpOpt.dbMassstab, 100.0);
    EXPECT_EQ(r.recDxfImpExpOpt.iZokExpAciBlack, 9);
    EXPECT_EQ(r.recDxfImpExpOpt.iZokExpAciWhite, 249);
    EXPECT_EQ(r.recDxfImpExpOpt.clZokExpDxfBlack, 0x001326);
    EXPECT_EQ(r.recDxfImpExpOpt.clZokExpDxfWhite, 0x00FFFF);
    EXPECT_EQ(r.dwgVersion, acR2004);
    // -1 means that no layout is chosen yet, the same value the layout cases pass for "no index".
    EXPECT_EQ(exchange.m_iCurLayoutIdx, -1);
    EXPECT_TRUE(exchange.m_recDest.bOri);
    EXPECT_FALSE(exchange.m_recDest.bStretch);
}

} // namespace
