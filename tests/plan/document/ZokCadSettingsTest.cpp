/*
 * Pins down the state a freshly constructed TZokCad starts in, and how its modified flag and its
 * pixel density react to the setters. Each test builds its own control, so none depends on what
 * another left behind or on the order they run in. All but one pass a density provider to the
 * constructor, which keeps the expected numbers independent of the machine's screen. The last case
 * leaves the provider out and compares with the system's own value instead.
 */
#include "plan/document/ZokCad.h"

#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace platform::canvas;

TEST(ZokCadSettings, NewControl)
{
    TZokCad cad(&ConverterScreenDensity());
    EXPECT_EQ(cad.Version, 2015);
    EXPECT_EQ(cad.MaxUndoableActions, 20);
    EXPECT_EQ(cad.Zoom(), 1.0f);
    EXPECT_EQ(cad.Ratio(), 1.0f);
    EXPECT_EQ(cad.DrawingMode(), dmAuto);
    EXPECT_EQ(cad.GetCurrentPageFormat(), A3);
    // A3 is 297 by 420 mm upright; the landscape orientation checked below is why the longer side
    // is the width here.
    EXPECT_EQ(cad.GetPageWidth(), 420);
    EXPECT_EQ(cad.GetPageHeight(), 297);
    EXPECT_EQ(cad.Orientation(), poLandscape);
    EXPECT_EQ(cad.TopLeft(), TPoint(0, 0));
    EXPECT_EQ(cad.RulerOffset, 20);
    EXPECT_EQ(cad.cRulerPoint, MyPoint(-1, -1));
    EXPECT_EQ(cad.Language(), lgGerman);
    EXPECT_EQ(cad.OperationMode(), omNothing);
    EXPECT_EQ(cad.IOBuffering, ciooBufferedRead | ciooBuferredWrite);
    EXPECT_EQ(cad.CurrentUserName, QStringLiteral("user"));
    EXPECT_EQ(cad.Color, clBtnFace);
    EXPECT_EQ(cad.WorkspaceColor(), 0xFFFFFF);
    EXPECT_EQ(cad.Layer7Color(), 0x000000);
    EXPECT_EQ(cad.FDisabledColor, 0xC0C0C0);
    EXPECT_EQ(cad.RenderQuality(), rqHigh);
    EXPECT_EQ(cad.PanningMode(), pmNone);
    EXPECT_EQ(cad.KeyboardInputMode, kimGlobal);
    EXPECT_EQ(cad.PanMouseButton, mbMiddle);
    EXPECT_DOUBLE_EQ(cad.ZoomChangeFactor, 1.25);
    // The comparison allows only a few units in the last place of a double, so a default that
    // passed through a float, such as 0.01f, would fail.
    EXPECT_DOUBLE_EQ(cad.SnapWidth, 0.01);
    EXPECT_DOUBLE_EQ(cad.ReferenceSnapeWidth, 0.1);
    EXPECT_FALSE(cad.DocumentModified());
    EXPECT_FALSE(cad.Saving());
    // Building the control must leave no undo step behind, although recording is already enabled.
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    EXPECT_TRUE(cad.UndoRedoStack().Enabled());

    EXPECT_EQ(cad.FDefaultShapePen.Color, clBlack);
    EXPECT_EQ(cad.FDefaultShapePen.Width, 1);
    EXPECT_EQ(cad.FDefaultShapePen.Style, TPenStyle::psSolid);
    EXPECT_EQ(cad.FDefaultShapeBrush.Color, clWhite);
    EXPECT_EQ(cad.FDefaultShapeBrush.Style, TBrushStyle::bsSolid);
    EXPECT_TRUE(cad.UserDefExtended.Option1);
    EXPECT_DOUBLE_EQ(cad.TitleSettings.HeightMM, 18.0);
    EXPECT_EQ(cad.TitleSettings.Location, Rect(0, 0, 0, 20));
    EXPECT_EQ(cad.TitleSettings.LocationMode, tlmPageWidth);
    EXPECT_EQ(cad.FAvgDrawingTimeCnt, 0);
}

TEST(ZokCadSettings, OnlyTheDimensionDefaultsAreInUse)
{
    TZokCad cad(&ConverterScreenDensity());
    // The failure message gives only the position in this list, counted from 0: "record 3" is
    // DefaultEscapeAreaOptions. A new options record is checked only once it is added here.
    const bool inUse[] = {
        cad.DefaultPenOptions.UseOptions,
        cad.DefaultPatternGridOptions.UseOptions,
        cad.DefaultLineArrowOptions.UseOptions,
        cad.DefaultEscapeAreaOptions.UseOptions,
        cad.DefaultEscapeRouteOptions.UseOptions,
        cad.DefaultArrowOptions.UseOptions,
        cad.DefaultBrushOptions.UseOptions,
        cad.DefaultLineWidthOptions.UseOptions,
        cad.DefaultBSPropertiesOptions.UseOptions,
        cad.DefaultLineStyleOptions.UseOptions,
        cad.DefaultSchraffurOptions.UseOptions,
        cad.DefaultGraphicObjectOptions.UseOptions,
        cad.DefaultStairwayOptions.UseOptions,
        cad.DefaultArcOptions.UseOptions,
        cad.DefaultWindowOptions.UseOptions,
        cad.DefaultDoorOptions.UseOptions,
        cad.DefaultWallOptions.UseOptions,
        cad.DefaultDirectionArrowOptions.UseOptions,
        cad.DefaultFontOptions.UseOptions,
        cad.DefaultMiscOptions.UseOptions,
        cad.DefaultFillOptions.UseOptions,
        cad.DefaultTableOptions.UseOptions,
    };
    for (size_t i = 0; i < std::size(inUse); ++i)
        EXPECT_FALSE(inUse[i]) << "record " << i;
    EXPECT_TRUE(cad.DefaultDimensionOptions.UseOptions);
    EXPECT_EQ(cad.DefaultDimensionOptions.Color, 0x808080);
    EXPECT_EQ(cad.DefaultSchraffurOptions.Index, -1);

    // A few telling values of the records.
    EXPECT_EQ(cad.DefaultPenOptions.ColorIndex, 7);
    EXPECT_EQ(cad.DefaultArrowOptions.F_SP1, QStringLiteral("Richtungsangabe"));
    // isEmpty accepts a null QString as well as an empty one, so the test does not tie the default
    // to either.
    EXPECT_TRUE(cad.DefaultArrowOptions.F_SP2.isEmpty());
    EXPECT_EQ(cad.DefaultEscapeRouteOptions.ArrowColor, 0x528100);
    EXPECT_EQ(cad.DefaultBSPropertiesOptions.Color1, clNone);
    EXPECT_EQ(cad.DefaultWindowOptions.WindowAlignMode, wamCenter);
    EXPECT_EQ(cad.DefaultDoorOptions.Style, dvwFluegel);
    EXPECT_DOUBLE_EQ(cad.DefaultWallOptions.Width, 0.365);
    EXPECT_EQ(cad.DefaultFontOptions.FontName, QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(cad.DefaultMarkerLineSettings.Diameter, 2.0);
    EXPECT_TRUE(cad.StencilSettings.KeepAspect);

    const TBackUpDefaultSettings &backup = cad.FBackUpDefaultSettings;
    // Stops the build when the struct changes size, so a flag added later cannot slip past the
    // byte loop unnoticed.
    static_assert(sizeof(TBackUpDefaultSettings) == 22, "22 flags");
    // Reading any object through unsigned char is allowed by the aliasing rules, which lets the
    // loop cover the flags without naming them.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&backup);
    for (size_t i = 0; i < sizeof backup; ++i)
        EXPECT_EQ(bytes[i], 0) << "backup flag " << i;
}

TEST(ZokCadSettings, DocumentModifiedReportsEveryAssignment)
{
    TZokCad cad(&ConverterScreenDensity());
    int events = 0;
    cad.OnModifiedDocumentChanged = [&](TObject *sender) {
        EXPECT_EQ(sender, &cad);
        ++events;
    };
    // A new control is already unmodified, yet this assignment must raise the event too; with the
    // next one that makes 2 events, not 1.
    cad.SetDocumentModified(false);
    cad.SetDocumentModified(true);
    EXPECT_TRUE(cad.DocumentModified());
    EXPECT_EQ(events, 2);
    // While this flag is set, the setter neither stores the value nor raises the event: the
    // document stays modified and the count stays at 2.
    cad.FDocumentModifiedMutex = true;
    cad.SetDocumentModified(false);
    EXPECT_TRUE(cad.DocumentModified());
    EXPECT_EQ(events, 2);
}

TEST(ZokCadSettings, DensityComesFromTheProvider)
{
    // Declared before the control, which receives its address, so that it is destroyed after it.
    const FixedScreenDensity density(144);
    TZokCad cad(&density);
    EXPECT_EQ(cad.PixelsPerInch(), 144);
    EXPECT_EQ(cad.GetCanvas().PixelsPerInch(), 144) << "the canvas measures at the same density";
    // Replacing the provider on a living control must show at once: the density goes from 144 to
    // 96.
    cad.SetScreenDensity(ConverterScreenDensity());
    EXPECT_EQ(cad.PixelsPerInch(), 96);

    // Without one the control follows the primary screen.
    TZokCad shown;
    // The screen's density differs between machines, so no fixed number can stand here.
    EXPECT_EQ(shown.PixelsPerInch(), SystemScreenDensity().PixelsPerInch());
}
