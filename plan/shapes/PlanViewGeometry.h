#pragma once

#include "plan/core/MyPoint.h"
#include "plan/shapes/ZokCadSettings.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Graphics.h"
#include "platform/canvas/ScreenDensity.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace plan {

// The plan control's settings, default options and view geometry: what a shape reads while
// it is made, drawn and hit-tested. Converts between plan metres, paper millimetres and view
// pixels; the control derives from it and changes the geometry (zoom, ratio, scroll
// position, client size), so the conversions stay plain inline reads of these fields.
class TPlanViewGeometry
{
public:
    // density: where the conversions read the pixels per inch; never null, outlives this.
    explicit TPlanViewGeometry(const platform::canvas::ScreenDensity *density)
        : FDensity(density)
    {
    }
    TPlanViewGeometry(const TPlanViewGeometry &) = delete;
    TPlanViewGeometry &operator=(const TPlanViewGeometry &) = delete;

    // ---- Settings with their values after creation ----
    int Version = 2015;
    TIOBufferOptionsSet IOBuffering = ciooBufferedRead | ciooBuferredWrite;
    std::uint8_t MeasureUnit = 0;
    QString CurrentUserName = QStringLiteral("user");
    double ZoomChangeFactor = 1.25;
    TColor Color = platform::canvas::clBtnFace;
    TColor RulerColor = 0xE9E9E9;
    TColor MajorGridLineColor = 0xE9E9E9;
    TColor MinorGridLineColor = 0xF7F7F7;
    TColor SelectedShapeColor = 0xFF0000;
    TColor ReferenceLineColor = 0x40FF00;
    bool ShowRuler = true;
    bool ShowReferenceLines = true;
    bool ShowDynamicReferenceLines = false;
    bool ShowGrid = true;
    bool UseGrid = true;
    bool UseObjectSnap = true;
    TObjectSnapMode ObjectSnapMode = osmDefault;
    double SnapWidth = 0.01; // metres
    double ReferenceSnapeWidth = 0.1; // metres at zoom 1
    bool ShowCrossHair = true;
    bool ShowCenterPoint = true;
    bool DrawOperationMode = true;
    TKeyboardInputMode KeyboardInputMode = kimGlobal;
    TMouseButton PanMouseButton = mbMiddle;
    bool DirectionKeyScrolling = false;
    bool CanDeleteShapes = true;
    bool CanModifyPoints = true;
    bool UseCutCopyInsertShortCuts = true;
    bool RequireKeyDownWhenMovingObjects = false;
    bool TextObjectSelectedCharClick = true;
    bool ScaleProportional = false;
    bool ScaleWalls = false;
    bool ScaleDirectionArrow = false;
    bool ScaleEscapeRoutes = false;
    bool ScaleObjectsOnWalls = false;
    bool KeepSymbolsAsGroups = false;
    bool EnhancedWallCreationMode = false;
    bool WallModeCreationShowHinweis = true;
    bool DrawTransparentWallsWhenModifyWalls = false;
    bool DrawTransparentWallsWhenClicked = false;
    bool EscapeRouteSendBackAfterCreate = true;
    bool StoreLastAction = true;
    bool UseDynamicGroup = false;
    bool EnableDynamicGroupSwitching = false;
    bool DynamicGroupProportionalScaling = true;
    bool AutoBemassung = false;
    bool RatioForLineWidth = false; // pen widths follow the scale ratio as well
    bool BlockRebuildFonts = false;
    bool EnableOption1 = false;
    bool FEATURE_IMPORT_FROM_EXCEL = false;
    bool VerifySave = true;
    int MaxUndoableActions = 20;
    int Accuracy = 2;
    std::uint8_t QuickMenuType = 0;
    bool DrawOrder_ByLayer = false;
    bool DrawDocumentFrame = false;
    bool DrawDocumentTitle = false;
    bool DrawTitelAfterShapes = false;
    bool ShowFormatInfoOnDocumnet = true;
    bool ShowTitleOnDocument = false;
    QString DocumentTitle;
    QString PrintWatermarkDiag;
    QString PrintWatermarkLeft;
    QString DisplayMessage;
    QString ActiveLayerGUID;

    // ---- Fixed fields, default drawing attributes and default-option records ----
    int RulerOffset = 20; // pixels of the rulers at the left and top; the page starts there
    TColor FDisabledColor = 0xC0C0C0;
    bool FSetSelectingAfterCreatingShapes = true;
    std::uint8_t FDetailSaveMode = 0;
    platform::canvas::TPen FDefaultShapePen;
    platform::canvas::TBrush FDefaultShapeBrush;
    platform::canvas::TFont FDefaultShapeFont;

    TDefaultPenOptions DefaultPenOptions;
    TDefaultPatternGridOptions DefaultPatternGridOptions;
    TDefaultLineArrowOptions DefaultLineArrowOptions;
    TStencilSettings StencilSettings;
    TDefaultEscapeAreaOptions DefaultEscapeAreaOptions;
    TDefaultEscapeRouteOptions DefaultEscapeRouteOptions;
    TDefaultArrowOptions DefaultArrowOptions;
    TDefaultBrushOptions DefaultBrushOptions;
    TDefaultLineWidthOptions DefaultLineWidthOptions;
    TDefaultBSPropertiesOptions DefaultBSPropertiesOptions;
    TDefaultLineStyleOptions DefaultLineStyleOptions;
    TDefaultSchraffurOptions DefaultSchraffurOptions;
    TDefaultGraphicObjectOptions DefaultGraphicObjectOptions;
    TDefaultStairwayOptions DefaultStairwayOptions;
    TDefaultDimensionOptions DefaultDimensionOptions;
    TDefaultArcOptions DefaultArcOptions;
    TDefaultWindowOptions DefaultWindowOptions;
    TDefaultDoorOptions DefaultDoorOptions;
    TDefaultWallOptions DefaultWallOptions;
    TDefaultDirectionArrowOptions DefaultDirectionArrowOptions;
    TDefaultMarkerLineSettings DefaultMarkerLineSettings;
    TDefaultFontOptions DefaultFontOptions;
    TDefaultMiscOptions DefaultMiscOptions;
    TDefaultFillOptions DefaultFillOptions;
    TDefaultTableOptions DefaultTableOptions;
    TFrameSettings FrameSettings;
    TTitleSettings TitleSettings;
    TUserDefinedExtendedOptions UserDefExtended;
    TPerformanceInformation PerformanceInformation;
    TBackUpDefaultSettings FBackUpDefaultSettings;
    double FAvgDrawingTimeSum = 0;
    int FAvgDrawingTimeCnt = 0;

    // ---- How the current drawing runs: printing to PDF, and the paint mode ----
    bool FINPDFPRINTINGMODE = false;
    int FPaintMode = 0; // 0 full quality, 1 quick

    // ---- Language of the texts ----
    TZokLanguagesSet Language() const { return FLanguage; }
    void SetLanguage(TZokLanguagesSet Value) { FLanguage = Value; }

    // ---- View geometry ----
    // The density the conversions read, on every call.
    int PixelsPerInch() const { return FDensity->PixelsPerInch(); }
    float Zoom() const { return FZoom; }
    float Ratio() const { return FRatio; }
    TPoint TopLeft() const { return FTopLeft; }

    // Plan metres to view pixels and back; only X and Y of the result are set. Results that
    // do not fit a Single saturate at its largest finite value.
    TMyPoint DrawPointFromLogical(const TMyPoint &APoint) const;
    TMyPoint DrawPointFromLogical(const TMySPoint &APoint) const;
    TMyPoint LogicalFromDrawPoint(const TMyPoint &APoint) const;
    double GetPixelFromMeter(double AMeter) const;
    double GetMeterFromPixel(double APixel) const;
    double GetMeterFromPixelFZ(double APixel, double AZoom) const;
    double GetPixelFromMeterWithoutRatio(double AMeter) const;
    double GetFontSizeFromMeterWithoutRatio(
        platform::canvas::TCanvas &ACanvas, double AMeter) const;
    double GetMilimeterFromPixel(
        double APixel, platform::canvas::TCanvas &ACanvas, bool AFlag) const;
    double GetMilimeterFromMeter(double AValue) const;
    // Integer results round halves to even and saturate at +-2^27 pixels.
    int GetPixelFromMilimeter(double AMilimeter) const;
    int GetFontSize(double AFontSizeMM, platform::canvas::TCanvas &ACanvas, bool APrint) const;
    int GetLineWidth(double ALineWidthMM, platform::canvas::TCanvas &ACanvas, bool APrint) const;
    int GetLineWidthFZ(double ALineWidthMM, platform::canvas::TCanvas &ACanvas, double AZoom) const;
    double GetZoomReferenceSnapWidth() const;

    // The control's client size in pixels (the view sets it when it is resized).
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    TColor WorkspaceColor() const { return FWorkspaceColor; }
    TColor Layer7Color() const { return FLayer7Color; }
    TColor GetWorkspaceContrastColor() const;
    // The control's canvas (metrics only until the view gives it a surface), at the current
    // density.
    platform::canvas::TCanvas &GetCanvas();

protected:
    ~TPlanViewGeometry() = default;

    // Zoom bounds of the setters and of the conversions that take a zoom.
    static constexpr float maxZoom = 400000.0f;
    static constexpr float minZoom = 0.01f;

    // A double stored as Single; values beyond its range saturate at its largest finite one.
    static float toSingle(double value)
    {
        // Written so that a value that is not a number stays one.
        constexpr double maxSingle = std::numeric_limits<float>::max();
        return float(std::max(std::min(value, maxSingle), -maxSingle));
    }
    // Rounds half to even; pixels beyond +-2^27 saturate, and a value that is not a number
    // (no pixel at all) gives 0.
    static int roundPixel(double value);

    const platform::canvas::ScreenDensity *FDensity;
    TZokLanguagesSet FLanguage = lgGerman;
    float FZoom = 1.0f;
    float FRatio = 1.0f;
    // (Ratio / Zoom) x 25.4, the divisor of the plan-to-pixel conversion; kept by the zoom
    // and ratio setters.
    double FPaperScale = 25.4;
    TPoint FTopLeft { 0, 0 };
    int FWidth = 0;
    int FHeight = 0;
    TColor FWorkspaceColor = 0xFFFFFF;
    TColor FLayer7Color = 0x000000;
    mutable platform::canvas::TCanvas FCanvas; // metrics only; conversions pass it along
};

// Inline: every point that is drawn or hit-tested goes through it. Computed in double
// precision in this order, so that pixels come out as the plans were always drawn.
inline TMyPoint TPlanViewGeometry::DrawPointFromLogical(const TMySPoint &APoint) const
{
    const double ppi = PixelsPerInch();
    TMyPoint result;
    result.X = toSingle((double(APoint.X) * 1000 * ppi) / FPaperScale - FTopLeft.x() + RulerOffset);
    result.Y = toSingle((double(APoint.Y) * 1000 * ppi) / FPaperScale - FTopLeft.y() + RulerOffset);
    return result;
}

inline TMyPoint TPlanViewGeometry::DrawPointFromLogical(const TMyPoint &APoint) const
{
    return DrawPointFromLogical(TMySPoint { APoint.X, APoint.Y });
}

} // namespace plan
