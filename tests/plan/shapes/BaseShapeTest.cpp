/*
 * Checks the base shape through a real plan control: construction defaults, colour and pen rules,
 * selection, layers, copying, the point list, undo and hatches. Shapes come from the control,
 * which also supplies the default options, the layers, the contrast colour and the hatch library
 * that their methods read, so a test changes the control first and then looks at the shape.
 * Results are read back from the shape, from the pen and brush left on a canvas, or from the
 * control itself. Order matters: default options must be set before the shape is built, and the
 * canvas keeps its pen and brush from one call to the next within a test.
 */
#include "plan/shapes/BaseShape.h"

#include "plan/core/GraphicOps.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <memory>

using namespace plan;
using platform::canvas::TCanvas;
using platform::canvas::TColor;
using platform::canvas::TPenStyle;

namespace {

// The control takes this by address, so it sits at namespace scope and outlives the control of
// each fixture.
const platform::canvas::FixedScreenDensity density96(96);

// A shape kind that records which setters the second construction step called, and that
// keeps its own save mode and fill ability like the real kinds do.
class TRecordingShape : public TBaseShape
{
public:
    explicit TRecordingShape(TPlanShapeHost *owner)
        : TBaseShape(owner)
    {
        FCanDrawSolidFuellung = true;
        // The base constructor has already run and left the save mode at 1, so 0 here marks a
        // value owned by this kind. The Assign test relies on the two being different.
        FDetailSaveMode = 0;
    }
    // Counts, then forwards, so the colour index is still stored. In C++ a virtual call made
    // inside the base constructor would not reach this override; a counted call therefore proves
    // that the setter ran after construction was complete.
    void SetColorIndex(int AIndex) override
    {
        ColorIndexCalls++;
        TBaseShape::SetColorIndex(AIndex);
    }
    int ColorIndexCalls = 0;
};

// googletest builds a new fixture for each test, so layers, options and library entries set on the
// control do not leak into the next one. The canvas lives as long as the test, which is why pen
// checks must follow directly on the call they are about.
struct ShapeFixture : ::testing::Test
{
    TZokCad cad { &density96 };
    TCanvas canvas;

    // Ratio 100 is the starting point for results that scale, such as the hatch test that later
    // moves to 200.
    void SetUp() override { cad.SetRatio(100); }

    // The shape is created by the control but not added to its shape list, so the caller owns it
    // and the shape count stays the same. Held as a local, it is destroyed before the control it
    // refers to.
    std::unique_ptr<TBaseShape> newShape()
    {
        return std::unique_ptr<TBaseShape>(cad.NewShape(soBaseObject));
    }
    // Returns a plain pointer to a layer that stays in the control's layer list; callers change
    // its fields but must not delete it. Shapes refer to it by GUID, not by this pointer.
    TLayer *addLayer(const QString &name = QStringLiteral("L"))
    {
        return cad.AddLayer(cad.Layers, name, QString());
    }
};

using BaseShape = ShapeFixture;

} // namespace

// The number in the name is the count of shapes already in the control. Three are added, so the
// next one is number 3; as the temporary shapes are not added, the second check sees 3 again and
// differs only in the word.
TEST_F(BaseShape, ConstructionNamesTheShapeAfterTheCountInTheControlsLanguage)
{
    for (int i = 0; i < 3; ++i)
        cad.AddShape(cad.NewShape(soBaseObject));
    cad.SetLanguage(lgGerman);
    EXPECT_EQ(newShape()->FName, QStringLiteral("Objekt 3"));
    cad.SetLanguage(lgEnglish);
    EXPECT_EQ(newShape()->FName, QStringLiteral("Object 3"));
}

// These values hold when no default option is switched on. Other tests build on them, above all on
// colour index 7, which is drawn in the contrast colour and not in the pen's own.
TEST_F(BaseShape, ConstructionDefaultsAndGuidForm)
{
    auto s = newShape();
    EXPECT_EQ(s->FColorIndex, 7);
    EXPECT_EQ(s->FBrushColorIndex, 0);
    EXPECT_EQ(s->FArrowLengthMM, 2.5);
    EXPECT_EQ(s->FArrowPoints, 1);
    EXPECT_EQ(s->DetailSaveMode(), 1);
    EXPECT_TRUE(s->FCenterPoint.Moveable);
    EXPECT_EQ(s->FPen.Width, 1);
    EXPECT_EQ(s->FColorMode, cmOBJECTDefinesColor);
    // Braces and upper-case hex digits are part of the expected form: 8-4-4-4-12 digits.
    // Lower-case letters would fail the match.
    static const QRegularExpression guidForm(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    EXPECT_TRUE(guidForm.match(s->FGUID).hasMatch()) << s->FGUID.toStdString();
    EXPECT_NE(s->FGUID, newShape()->FGUID);
    // A shape without an owner must be refused in the constructor, since the name and the defaults
    // are taken from the control.
    EXPECT_THROW(TBaseShape(nullptr), platform::rtl::EArgumentException);
}

// NewShapeObject works in two steps: it constructs the object, then applies the control's default
// options through the virtual setters. Were the options applied in the base constructor, the
// recording override would count 0 calls.
TEST_F(BaseShape, DefaultOptionsGoThroughTheOverriddenSetters)
{
    TLayer *layer = addLayer();
    cad.ActiveLayerGUID = layer->GUID;
    cad.DefaultPenOptions.UseOptions = true;
    cad.DefaultPenOptions.ColorIndex = 3;
    cad.DefaultBrushOptions.UseOptions = true;
    // Brush index 0 leaves the choice to the explicit colour on the next line, so red is expected
    // in the brush afterwards.
    cad.DefaultBrushOptions.ColorIndex = 0;
    cad.DefaultBrushOptions.Color = platform::canvas::clRed;
    cad.DefaultLineWidthOptions.UseOptions = true;
    cad.DefaultLineWidthOptions.LineWidth = 0.35;
    cad.DefaultLineStyleOptions.UseOptions = true;
    cad.DefaultLineStyleOptions.LineStyle = TPenStyle::psDot;
    cad.DefaultMiscOptions.UseOptions = true;
    cad.DefaultMiscOptions.KeepRatio = true;
    cad.DefaultSchraffurOptions.UseOptions = true;
    // -2 is not a place in the library but the diagonal hatch in the shape's colour, the same
    // value GetSchraffurLibIndex reports after SetBaseDiagSchraff.
    cad.DefaultSchraffurOptions.Index = -2;
    cad.DefaultFillOptions.UseOptions = true;
    cad.DefaultFillOptions.SolidFuellung = true;
    cad.DefaultLineArrowOptions.UseOptions = true;
    cad.DefaultLineArrowOptions.ArrowArt = 3;
    cad.DefaultLineArrowOptions.ArrowShowAt = 2;
    // Cleared beforehand so that finding it true afterwards shows that the construction step set
    // it.
    cad.FTriggerVisibilityCheck = false;

    std::unique_ptr<TRecordingShape> s(NewShapeObject<TRecordingShape>(&cad));
    // Exactly one call: a second would mean that the option is applied twice, none that the setter
    // was bypassed.
    EXPECT_EQ(s->ColorIndexCalls, 1);
    EXPECT_EQ(s->FColorIndex, 3);
    EXPECT_EQ(s->FBrush.Color, platform::canvas::clRed);
    EXPECT_EQ(s->LineWidthMM(), 0.35);
    EXPECT_EQ(s->FPen.Style, TPenStyle::psDot);
    EXPECT_TRUE(s->KeepRatio());
    EXPECT_EQ(s->FLayer, layer->GUID);
    // The brush option set the object mode; the active layer comes after it.
    EXPECT_EQ(s->FColorMode, cmLAYERDefinesColor);
    EXPECT_TRUE(cad.FTriggerVisibilityCheck);
    EXPECT_TRUE(s->HasColorDiagSchraffur());
    EXPECT_TRUE(s->FSolidFuellung);
    // Type 3 and position 2 differ from each other, so swapped fields would show, and 2 also
    // differs from the default of 1.
    EXPECT_EQ(s->FArrowType, 3);
    EXPECT_EQ(s->FArrowPoints, 2);
}

// Pins which source decides a shape's colour: its own index, its pen or brush colour, or the
// layer. The layer counts only when the shape is in layer mode and the layer does not ignore its
// settings.
TEST_F(BaseShape, DrawAndBrushColourRules)
{
    cad.SetWorkspaceColor(0x000000); // the contrast colour of index 7 becomes white
    const TColor layer7 = cad.Layer7Color();
    ASSERT_EQ(layer7, 0xFFFFFF);
    TLayer *layer = addLayer();
    layer->ColorIndex = 1;
    layer->BrushColorIndex = 7;
    // This overload takes an extra flag, here true, that makes the layer ignore its own settings.
    // Its index 5 must therefore never turn up as a drawing colour.
    TLayer *ignoring = cad.AddLayer(cad.Layers, QStringLiteral("I"), true, QString());
    ignoring->ColorIndex = 5;

    // One row sets the shape's index, pen colour, layer and mode, and names the colour that must
    // come out.
    struct Case
    {
        const char *name;
        int colorIndex;
        TColor penColor;
        TLayer *layer;
        TOBJColorMode mode;
        TColor draw;
    };
    // 0x123456 serves as a marker: it comes out only where neither an index nor the layer decides.
    // In the first row index 7 beats it and gives white; in the second, index 0 lets it through;
    // in the layer row, the layer's index 1 replaces it.
    const Case cases[] = {
        { "index 7 is the workspace contrast colour", 7, 0x123456, nullptr, cmOBJECTDefinesColor,
            layer7 },
        { "index 0 takes the pen colour", 0, 0x123456, nullptr, cmOBJECTDefinesColor, 0x123456 },
        { "index 3 is its ACI colour", 3, 0x123456, nullptr, cmOBJECTDefinesColor, AciToColor(3) },
        { "no colour draws black", 0, platform::canvas::clNone, nullptr, cmOBJECTDefinesColor, 0 },
        { "system colours pass", 0, platform::canvas::clBtnFace, nullptr, cmOBJECTDefinesColor,
            platform::canvas::clBtnFace },
        { "the layer rule takes the layer's index", 0, 0x123456, layer, cmLAYERDefinesColor,
            AciToColor(1) },
        { "a layer in object mode changes nothing", 0, 0x123456, layer, cmOBJECTDefinesColor,
            0x123456 },
        { "a layer that ignores its settings changes nothing", 0, 0x123456, ignoring,
            cmLAYERDefinesColor, 0x123456 },
    };
    for (const Case &c : cases) {
        auto s = newShape();
        // The fields are written directly because SetColor would reset the index, and the rows
        // need both values side by side.
        s->FPen.Color = c.penColor;
        s->FColorIndex = c.colorIndex;
        // An empty GUID means that the shape is on no layer.
        s->FLayer = c.layer ? c.layer->GUID : QString();
        s->FColorMode = c.mode;
        EXPECT_EQ(s->GetDrawColor(), c.draw) << c.name;
    }

    auto s = newShape();
    s->FLayer = layer->GUID;
    s->FColorMode = cmLAYERDefinesColor;
    EXPECT_EQ(s->GetBrushColor(), layer7) << "layer fill index 7";
    layer->BrushColorIndex = 1;
    layer->ColorIndex = 7;
    EXPECT_EQ(s->GetBrushColor(), AciToColor(1));
    EXPECT_EQ(s->GetDrawColor(), layer7);

    // SetColor after SetColorIndex resets the index.
    auto t = newShape();
    t->SetColorIndex(3);
    t->SetColor(platform::canvas::clRed, cmOBJECTDefinesColor);
    EXPECT_EQ(t->FColorIndex, 0);
    EXPECT_EQ(t->GetDrawColor(), platform::canvas::clRed);
}

// The second argument chooses paper (true) or screen (false). Index 7 is white on the black
// workspace, but on paper it must turn black to be seen.
TEST_F(BaseShape, PenSetUpOnScreenInPrintAndBlocked)
{
    cad.SetWorkspaceColor(0x000000);
    auto s = newShape();
    s->SetPenPropertiesSettings(canvas, false);
    EXPECT_EQ(canvas.Pen().Color, 0xFFFFFF) << "index 7 on screen";
    s->SetPenPropertiesSettings(canvas, true);
    EXPECT_EQ(canvas.Pen().Color, 0) << "index 7 on paper";

    // Index 0 brings the pen's own colour into play; with index 7 still set, the next two checks
    // would not reach it.
    s->FColorIndex = 0;
    s->FPen.Color = platform::canvas::clNone;
    s->SetPenPropertiesSettings(canvas, true);
    EXPECT_EQ(canvas.Pen().Color, 0) << "no colour on paper";
    s->FPen.Color = platform::canvas::clBtnFace;
    s->SetPenPropertiesSettings(canvas, true);
    EXPECT_EQ(canvas.Pen().Color, platform::canvas::clBtnFace) << "system colours pass";

    // Blocking outranks the other colour sources: the pen still holds a system colour, yet both
    // pen and brush come out in the control's disabled colour.
    s->FPreCalcContBlocked = true;
    s->SetPenPropertiesSettings(canvas, false);
    EXPECT_EQ(canvas.Pen().Color, cad.FDisabledColor);
    s->SetBrushPropertiesSettings(canvas, false);
    EXPECT_EQ(canvas.Brush().Color, cad.FDisabledColor);

    // The layer rule: solid pen of the layer, its width, index 7 black on paper.
    TLayer *layer = addLayer();
    layer->ColorIndex = 7;
    // Layer and shape get different styles, dash and dot, so that the solid result can come from
    // neither of them.
    layer->Pen.Style = TPenStyle::psDash;
    auto onLayer = newShape();
    onLayer->FLayer = layer->GUID;
    onLayer->FColorMode = cmLAYERDefinesColor;
    onLayer->FPen.Style = TPenStyle::psDot;
    onLayer->SetPenPropertiesSettings(canvas, true);
    EXPECT_EQ(canvas.Pen().Color, 0);
    EXPECT_EQ(canvas.Pen().Style, TPenStyle::psSolid);
    EXPECT_EQ(canvas.Pen().Width, 1);
    // Until here the layer has no line width and the pen is 1 wide. From now on the width is
    // derived from 0.5 for this canvas and output, so the expected value is computed by the same
    // control function and not written as a number.
    layer->LineWidth = 0.5;
    onLayer->SetPenPropertiesSettings(canvas, false);
    EXPECT_EQ(canvas.Pen().Width, cad.GetLineWidth(0.5, canvas, false));
    EXPECT_EQ(canvas.Pen().Color, 0xFFFFFF);
}

// Dashed lines get a separate pen whose bits are the Windows style number, 1 to 4, plus
// PS_GEOMETRIC for wide lines. For example, a dot pen of width 1 gives 2, and of width 3 gives 2 |
// PS_GEOMETRIC, because a cosmetic Windows pen can only be 1 wide.
TEST_F(BaseShape, ExtendedPenStylePerDashStyleAndWidth)
{
    struct Case
    {
        TPenStyle style;
        int width;
        std::uint32_t bits;
    };
    const Case cases[] = {
        { TPenStyle::psDash, 1, 1 },
        { TPenStyle::psDot, 1, 2 },
        { TPenStyle::psDashDot, 1, 3 },
        { TPenStyle::psDashDotDot, 1, 4 },
        { TPenStyle::psDash, 3, 1 | PS_GEOMETRIC },
        { TPenStyle::psDot, 3, 2 | PS_GEOMETRIC },
        { TPenStyle::psDashDot, 3, 3 | PS_GEOMETRIC },
        { TPenStyle::psDashDotDot, 3, 4 | PS_GEOMETRIC },
    };
    for (const Case &c : cases) {
        auto s = newShape();
        s->FPen.Style = c.style;
        s->FPen.Width = c.width;
        s->SetPenPropertiesSettings(canvas, false);
        EXPECT_EQ(s->PenStyleBits(), c.bits) << int(c.style) << " width " << c.width;
        // Stops the test on a null handle, as the next line dereferences it.
        ASSERT_NE(s->PenHandle(), nullptr);
        EXPECT_EQ(s->PenHandle()->Width, c.width);
        // The canvas pen carries the plain style as well, next to the extended pen.
        EXPECT_EQ(canvas.Pen().Style, c.style);
    }
    // A solid line needs no extended pen: the handle stays null and the bits 0.
    auto solid = newShape();
    solid->SetPenPropertiesSettings(canvas, false);
    EXPECT_EQ(solid->PenHandle(), nullptr);
    EXPECT_EQ(solid->PenStyleBits(), 0u);

    // In this mode a dashed line gets no extended pen even though its style asks for one; the dash
    // travels only in the style of the canvas pen. The flag must be set before the pen is set up.
    cad.FINPDFPRINTINGMODE = true;
    auto pdf = newShape();
    pdf->FPen.Style = TPenStyle::psDash;
    pdf->SetPenPropertiesSettings(canvas, true);
    EXPECT_EQ(pdf->PenHandle(), nullptr);
    EXPECT_EQ(canvas.Pen().Style, TPenStyle::psDash);
}

// On paper a brush without colour becomes black, while on screen it stays without colour. The
// first two calls use the brush's own colour, because the brush index starts at 0; index 7 then
// also prints black.
TEST_F(BaseShape, BrushSetUpForPrinting)
{
    auto s = newShape();
    s->FBrush.Color = platform::canvas::clNone;
    s->SetBrushPropertiesSettings(canvas, true);
    EXPECT_EQ(canvas.Brush().Color, 0);
    s->SetBrushPropertiesSettings(canvas, false);
    EXPECT_EQ(canvas.Brush().Color, platform::canvas::clNone);
    s->FBrushColorIndex = 7;
    s->SetBrushPropertiesSettings(canvas, true);
    EXPECT_EQ(canvas.Brush().Color, 0);
}

// Setting a selection is an event even when nothing changes: selecting a selected shape fires
// again and hands out a new positive id. Deselecting puts the id back to 0.
TEST_F(BaseShape, SelectionFiresOnEveryCallWithNewIds)
{
    int fired = 0;
    cad.OnSelectionChanged = [&](TObject *sender) {
        EXPECT_EQ(sender, &cad);
        ++fired;
    };
    auto s = newShape();
    s->SetSelected(true);
    const int first = s->SelectedID();
    s->SetSelected(true);
    EXPECT_EQ(fired, 2);
    EXPECT_NE(first, s->SelectedID());
    EXPECT_GT(first, 0);
    s->SetSelected(false);
    EXPECT_EQ(s->SelectedID(), 0);

    cad.FSelectionEventMutex = true;
    s->SetSelected(true);
    // Three events so far: two selections and one deselection. The call made under the mutex adds
    // none, but it does select the shape.
    EXPECT_EQ(fired, 3);
    cad.FSelectionEventMutex = false;

    // A shape that is not selectable ignores the setter in both directions, so the selection made
    // under the mutex stays in place.
    s->FSelectable = false;
    s->SetSelected(false);
    EXPECT_TRUE(s->Selected());
}

// Once a shape is on an existing layer, the lock of the layer replaces its own; the two are not
// combined. A locked shape on an unlocked layer can be changed, an unlocked one on a locked layer
// cannot.
TEST_F(BaseShape, StateAgainstTheLayer)
{
    TLayer *layer = addLayer();
    auto s = newShape();
    s->FLocked = true;
    EXPECT_FALSE(s->IsModifiable()) << "locked, no layer";
    s->FLayer = layer->GUID;
    EXPECT_TRUE(s->IsModifiable()) << "locked shape on an unlocked layer";
    s->FLocked = false;
    layer->Locked = true;
    EXPECT_FALSE(s->IsModifiable()) << "unlocked shape on a locked layer";
    layer->Frozen = true;
    EXPECT_FALSE(s->IsVisible());
    EXPECT_TRUE(s->IsFrozen());
    // A GUID that matches no layer counts as no layer: the frozen state of the old one is gone and
    // the shape's own visible flag decides again.
    s->FLayer = QStringLiteral("{no such layer}");
    s->FVisible = false;
    EXPECT_FALSE(s->IsVisible());
    EXPECT_FALSE(s->IsFrozen());
}

// Dissolving copies the layer's look into the shape, then clears the layer and switches to object
// mode. The layer values all differ from the shape defaults, so a field that was not copied would
// show.
TEST_F(BaseShape, DissolveLayerKeepsTheLook)
{
    TLayer *layer = addLayer();
    layer->Pen.Color = 0x112233;
    layer->Pen.Width = 4;
    layer->Brush.Color = 0x445566;
    layer->ColorIndex = 5;
    layer->BrushColorIndex = 6;
    layer->LineWidth = 0.7;

    auto objectMode = newShape();
    objectMode->FLayer = layer->GUID;
    objectMode->DissolveLayer();
    EXPECT_EQ(objectMode->FLayer, layer->GUID) << "object mode changes nothing";
    EXPECT_EQ(objectMode->FColorIndex, 7);

    auto s = newShape();
    s->FLayer = layer->GUID;
    s->FColorMode = cmLAYERDefinesColor;
    // Taken while the layer still decides, here from its index 5; the same colour must come out
    // afterwards from the shape's own fields.
    const TColor before = s->GetDrawColor();
    s->DissolveLayer();
    EXPECT_TRUE(s->FLayer.isEmpty());
    EXPECT_EQ(s->FColorMode, cmOBJECTDefinesColor);
    EXPECT_EQ(s->GetDrawColor(), before);
    EXPECT_EQ(s->FBrushColorIndex, 6);
    EXPECT_EQ(s->LineWidthMM(), 0.7);
    // Pen width 4 and line width 0.7 are two separate settings of the layer, and both must be
    // carried over.
    EXPECT_EQ(s->FPen.Width, 4);
}

// Assign takes over the GUID as well, so source and copy are the same shape by identity though
// they are two objects. What belongs to the kind, its save mode and its fill ability, stays with
// the target.
TEST_F(BaseShape, AssignCopiesIdentityAndPointsButKeepsTheKindsOwnSettings)
{
    auto source = newShape();
    source->AddPoint(1, 2, 0.5, true, true, 3, 4);
    source->AddHelpPoint(7, 8);
    source->SetBaseDiagSchraff();
    source->FName = QStringLiteral("Wand A");
    source->F_SP[9] = QStringLiteral("zehn");
    source->SetLineWidthMM(0.25);
    source->FPen.Style = TPenStyle::psDash;

    std::unique_ptr<TRecordingShape> target(NewShapeObject<TRecordingShape>(&cad));
    target->Assign(source.get());
    EXPECT_EQ(target->FGUID, source->FGUID);
    EXPECT_EQ(target->Points, source->Points);
    EXPECT_EQ(target->HelpPoints, source->HelpPoints);
    EXPECT_EQ(target->Schraffur, source->Schraffur);
    EXPECT_EQ(target->FName, source->FName);
    EXPECT_EQ(target->F_SP[9], QStringLiteral("zehn"));
    EXPECT_EQ(target->LineWidthMM(), 0.25);
    EXPECT_EQ(target->FPen.Style, TPenStyle::psDash);
    // The source has 1 here, so 0 proves that the target's own value survived.
    EXPECT_EQ(target->DetailSaveMode(), 0);
    EXPECT_TRUE(target->CanDrawSolidFuellung());
}

// AddPoint returns the index of the new point. The long form takes x, y, bulge, moveable,
// selected, type and tag, in that order; two neighbouring booleans are easy to swap, hence false
// and true. The point form yields a moveable point, the form with x, y and bulge one that is not.
TEST_F(BaseShape, AddPointFormsAndPointList)
{
    auto s = newShape();
    EXPECT_EQ(s->AddPoint(1, 2, 0.5, false, true, 9, 11), 0);
    EXPECT_TRUE(s->Points[0].Selected) << "the fifth argument selects the point";
    EXPECT_FALSE(s->Points[0].Moveable);
    EXPECT_EQ(s->Points[0].PTType, 9);
    EXPECT_EQ(s->Points[0].Tag, 11);
    EXPECT_EQ(s->AddPoint(MyPoint(3, 4)), 1);
    EXPECT_TRUE(s->Points[1].Moveable);
    EXPECT_FALSE(s->Points[1].Selected);
    EXPECT_EQ(s->AddPoint(5.0, 6.0, 0.25), 2);
    EXPECT_FALSE(s->Points[2].Moveable);
    EXPECT_EQ(s->Points[2].bulge, 0.25);
    EXPECT_EQ(s->SelectedPointsCount(), 1);
    s->DeselectAllPoints();
    EXPECT_EQ(s->SelectedPointsCount(), 0);
}

TEST_F(BaseShape, RemoveLastPointMovesTheRubberBandStart)
{
    // A marker position that no point of the test has.
    cad.LastClickedPoint = MyPoint(-5, -5);
    auto one = newShape();
    one->AddPoint(MyPoint(1, 1));
    // The only point of a shape cannot be removed this way; the call leaves the list as it is.
    one->RemoveLastPoint();
    EXPECT_EQ(one->Points.size(), 1);

    auto s = newShape();
    s->AddPoint(MyPoint(1, 1));
    s->AddPoint(MyPoint(2, 2));
    s->AddPoint(MyPoint(3, 3));
    // Removing (3,3) leaves (1,1) and (2,2). The rubber band then starts at the point before the
    // last one left, so the last clicked point becomes (1,1).
    s->RemoveLastPoint();
    ASSERT_EQ(s->Points.size(), 2);
    EXPECT_EQ(cad.LastClickedPoint.X, 1);
    EXPECT_EQ(cad.LastClickedPoint.Y, 1);
    s->RemoveLastPoint();
    EXPECT_EQ(s->Points.size(), 1);
    EXPECT_EQ(cad.LastClickedPoint.X, 1) << "fewer than two left: unchanged";
}

// A null list is accepted and ignored. A given list is cleared first, so "old" must not survive,
// and the point dump is added only when there are points.
TEST_F(BaseShape, DumpErrorLines)
{
    auto s = newShape();
    s->Dump_Error(nullptr);
    QStringList lines { QStringLiteral("old") };
    s->Dump_Error(&lines);
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral(" classname : TBaseShape"),
            QStringLiteral(" fguid : ") + s->FGUID, QStringLiteral(" points count : 0") }));
    s->AddPoint(1.5, std::numeric_limits<double>::quiet_NaN(), 0);
    // Coordinates are held in single precision, so 1e20 comes back as the nearest float,
    // 1.00000002004088E20 at 15 digits. The decimal comma belongs to the expected format.
    s->AddPoint(-2, 1e20, 0);
    s->Dump_Error(&lines);
    // The first two lines, class name and GUID, were checked above and are skipped.
    EXPECT_EQ(lines.mid(2),
        (QStringList { QStringLiteral(" points count : 2"), QStringLiteral("   points dump"),
            QStringLiteral("    Point[0] X=(1,5)  Y=(!NOT A NUMBER)"),
            QStringLiteral("    Point[1] X=(-2)  Y=(1,00000002004088E20)") }));
}

// Applying the symbol defaults uses them up: the option is switched off afterwards, so a later
// shape does not get the same symbol again.
TEST_F(BaseShape, DefaultSymbolPropertiesApplyOnce)
{
    cad.DefaultBSPropertiesOptions.UseOptions = true;
    cad.DefaultBSPropertiesOptions.Bezeichnung = QStringLiteral("Feuerlöscher");
    cad.DefaultBSPropertiesOptions.Symbol_ID = 42;
    cad.DefaultBSPropertiesOptions.Color1 = 0x0000FF;
    cad.DefaultBSPropertiesOptions.Color2 = 0x00FF00;
    auto s = newShape();
    s->AddSchraffur(1, 0, MyPoint(0, 0), 0, 0.1, false, {}, QStringLiteral("A"), stUserDefined, 0);
    // Two hatches go in, and one diagonal hatch in the shape's colour must remain, under the name
    // of the first.
    s->AddSchraffur(1, 90, MyPoint(0, 0), 0, 0.1, false, {}, QStringLiteral("B"), stUserDefined, 0);
    s->Handle_Default_BS_Properties();
    EXPECT_TRUE(s->FSolidFuellung);
    EXPECT_EQ(s->FSymbolID, 42);
    EXPECT_EQ(s->F_SP[0], QStringLiteral("Feuerlöscher"));
    EXPECT_EQ(s->FPen.Color, 0x0000FF);
    EXPECT_EQ(s->FBrush.Color, 0x00FF00);
    ASSERT_EQ(s->Schraffur.size(), 1);
    EXPECT_EQ(s->Schraffur[0].Name, QStringLiteral("A")) << "the name stays";
    EXPECT_TRUE(s->HasColorDiagSchraffur());
    EXPECT_FALSE(cad.DefaultBSPropertiesOptions.UseOptions);
}

// The undo step holds a copy of the shape as it was at the call, so the method has to run before
// the properties are changed. The copy is a separate object with the same GUID and points.
TEST_F(BaseShape, PrepareChangesForUndoKeepsASnapshotWithTheSameIdentity)
{
    auto s = newShape();
    s->AddPoint(MyPoint(1, 2));
    s->PrepareChangesForUndo();
    const auto &steps = cad.UndoRedoStack().UndoList();
    // Stops here if no step was stored, since the lines below read the first one.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].ActionID, uaCHANGEPROPERTY);
    EXPECT_EQ(steps[0].Caption, cad.GetLangText(QStringLiteral("eigenschaft"), QString()));
    const TBaseShape *snapshot = steps[0].Elements.Shapes[0].get();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_NE(snapshot, s.get());
    EXPECT_EQ(snapshot->FGUID, s->FGUID);
    EXPECT_EQ(snapshot->Points, s->Points);
}

TEST_F(BaseShape, HatchFromTheLibraryGrowsWithTheRatio)
{
    // Emptied first so that the two entries added below get the indexes 0 and 1.
    cad.ClearSchraffLibrary();
    // Opens a new entry; the calls that follow add their lines to this latest one, so entry 0 has
    // two lines and entry 1 has one.
    cad.AddNewLibSchraffur();
    cad.AddToCurLibSchraffur(
        0.5, 45, MyPoint(1, 2), 0, 0.2, true, { 0.1, -0.05 }, QStringLiteral("ANSI31"));
    cad.AddToCurLibSchraffur(0.5, 135, MyPoint(0, 0), 0, 0.2, false, {}, QStringLiteral("X"));
    cad.AddNewLibSchraffur();
    cad.AddToCurLibSchraffur(1, 0, MyPoint(0, 0), 0, 0.1, false, {}, QStringLiteral("LINES"));
    // Changed after the library was filled at ratio 100. A hatch taken over now is scaled by 200 /
    // 100, so 0.5 becomes 1.0, while dash lengths and the insertion point stay as stored.
    cad.SetRatio(200);

    auto s = newShape();
    s->SetSchraffurFromLibrary(0);
    ASSERT_EQ(s->Schraffur.size(), 2);
    EXPECT_EQ(s->Schraffur[0].Scale, 1.0);
    EXPECT_EQ(s->Schraffur[0].LinienSegs, (QList<double> { 0.1, -0.05 }));
    EXPECT_EQ(s->Schraffur[0].InsP.X, 1);
    EXPECT_TRUE(s->Schraffur[0].RotateWithShape);
    EXPECT_EQ(s->GetSchraffurLibIndex(), 0);
    s->SetSchraffurFromLibrary(1);
    EXPECT_EQ(s->GetSchraffurLibIndex(), 1);
    // The library has only the indexes 0 and 1, so 2 is the first one past its end.
    s->SetSchraffurFromLibrary(2);
    EXPECT_TRUE(s->Schraffur.isEmpty()) << "an index past the library clears the hatch";
    EXPECT_EQ(s->GetSchraffurLibIndex(), -1);
    s->SetBaseDiagSchraff();
    EXPECT_EQ(s->GetSchraffurLibIndex(), -2);

    s->ClearSchraffur();
    // For a predefined hatch the last argument picks the dash pattern and the list passed in is
    // dropped: number 1 gives { 0.5 }, number 0 an unbroken line. Only the custom type keeps the
    // 9.
    s->AddSchraffur(1, 0, MyPoint(0, 0), 0, 0.1, false, { 9 }, QString(), stPredefined, 1);
    s->AddSchraffur(1, 0, MyPoint(0, 0), 0, 0.1, false, { 9 }, QString(), stPredefined, 0);
    s->AddSchraffur(1, 0, MyPoint(0, 0), 0, 0.1, false, { 9 }, QString(), stCustom, 0);
    EXPECT_EQ(s->Schraffur[0].LinienSegs, (QList<double> { 0.5 }));
    EXPECT_TRUE(s->Schraffur[1].LinienSegs.isEmpty());
    EXPECT_EQ(s->Schraffur[2].LinienSegs, (QList<double> { 9 }));
}
