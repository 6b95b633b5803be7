#pragma once

#include "platform/canvas/Graphics.h"

#include <QString>

#include <cstdint>

namespace plan {

using platform::canvas::TColor;

// Choices of the plan control's settings; the values are stored where plans keep them.
enum TIOBufferOption : std::uint8_t { ciooBufferedRead = 1, ciooBuferredWrite = 2 };
using TIOBufferOptionsSet = std::uint8_t; // or-ed TIOBufferOption
enum TPrinterOrientation : std::uint8_t { poPortrait = 0, poLandscape = 1 };
enum TObjectSnapMode : std::uint8_t { osmDefault = 0, osmIncludingHatched = 1 };
enum TKeyboardInputMode : std::uint8_t {
    kimNone = 0,
    kimGlobal = 1,
    kimLocal = 2,
    kimPolar = 3,
    kimScalar = 4,
};
enum TMouseButton : std::uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TDrawingMode : std::uint8_t { dmQuality = 0, dmPerformance = 1, dmAuto = 2 };
enum TRenderQuality : std::uint8_t { rqHigh = 0, rqLow = 1 };
// How zoom changes treat the scroll position.
enum TPanningMode : std::uint8_t { pmNone = 0, pmIntern = 1, pmExtern = 2 };
// Paper formats; psUnknown has no size.
enum TPageStyle : std::uint8_t {
    A0 = 0,
    A1 = 1,
    A2 = 2,
    A3 = 3,
    A4 = 4,
    psUnknown = 5,
    psLetter = 6,
    ps40x50 = 7,
    ps40x60 = 8,
    ps40x80 = 9,
    ps50x60 = 10,
    ps60x80 = 11,
};
enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TVerticalAlignment : std::uint8_t {
    taAlignTop = 0,
    taAlignBottom = 1,
    taVerticalCenter = 2,
};
enum TTitleLocationMode : std::uint8_t { tlmPageWidth = 0, tlmUserDefinedLocation = 1 };
enum TWindowAlignMode : std::uint8_t { wamUpper = 0, wamLower = 1, wamCenter = 2, wamUser = 3 };
enum TDoorViewStyle : std::uint8_t {
    dvwFluegel = 0,
    dvwFluegelDoppelt = 1,
    dvwFluegelDoppeltGegen = 2,
    dvwPendel = 3,
    dvwPendelDoppelt = 4,
    dvwDreh = 5,
    dvwSchiebe = 6,
    dvwFalt = 7,
    dvwRollTor = 8,
    dvwSchwingTor = 9,
    dvwSchiebeDoppelt = 10,
};
enum TTableViewStyle : std::uint8_t { tvwBlock = 0, tvwParlamentarisch = 1 };
// The languages of the plan control's texts; the value is the entry's language id.
enum TZokLanguagesSet : std::uint8_t { lgGerman = 0, lgEnglish = 1 };

// Default options that new shapes take while a record's UseOptions is set; the values are
// those of a new control. Lengths are plan metres unless the name says millimetres.
struct TDefaultPenOptions
{
    bool UseOptions = false;
    TColor Color = 0x000000;
    int ColorIndex = 7;
    double Width = 0.0;
};

struct TDefaultPatternGridOptions
{
    bool UseOptions = false;
    double RasterX = 2.5;
    double RasterY = 2.5;
    bool DrawLocal = false;
};

struct TDefaultLineArrowOptions
{
    bool UseOptions = false;
    int ArrowArt = 0;
    int ArrowShowAt = 1;
};

struct TStencilSettings
{
    double WidthMM = 10.0;
    double HeighMM = 10.0;
    bool KeepAspect = true;
};

struct TDefaultEscapeAreaOptions
{
    bool UseOptions = false;
    TColor FillColor = 0xAACFAF;
    QString Name;
    int SymbolID = 0;
    QString F_SP1, F_SP2, F_SP3, F_SP4, F_SP5, F_SP6, F_SP7, F_SP8, F_SP9, F_SP10;
    bool ShowInLegende = false;
};

struct TDefaultEscapeRouteOptions
{
    bool UseOptions = false;
    double ArrowLen = 8.0;
    double ArrowDist = 25.0;
    TColor FillColor = 0xAACFAF;
    TColor ArrowColor = 0x528100;
    QString Name;
    int SymbolID = 0;
    QString F_SP1, F_SP2, F_SP3, F_SP4, F_SP5, F_SP6, F_SP7, F_SP8, F_SP9, F_SP10;
    bool ShowInLegende = false;
};

// F_SP1 takes the direction text of the control's language when the control is made.
struct TDefaultArrowOptions
{
    bool UseOptions = false;
    TColor BrushColor = 0x528100;
    TColor PenColor = 0x528100;
    QString Name;
    int ArrowType = 0;
    int SymbolID = 0;
    bool ShowInLegende = false;
    QString F_SP1, F_SP2, F_SP3, F_SP4, F_SP5, F_SP6, F_SP7, F_SP8, F_SP9, F_SP10;
};

struct TDefaultBrushOptions
{
    bool UseOptions = false;
    TColor Color = 0xFFFFFF;
    int ColorIndex = 0;
};

struct TDefaultLineWidthOptions
{
    bool UseOptions = false;
    double LineWidth = 0.0;
};

struct TDefaultBSPropertiesOptions
{
    bool UseOptions = false;
    int Symbol_ID = 0;
    QString Bezeichnung;
    TColor Color1 = platform::canvas::clNone;
    TColor Color2 = platform::canvas::clNone;
    bool UseInLegede = false;
};

struct TDefaultLineStyleOptions
{
    bool UseOptions = false;
    platform::canvas::TPenStyle LineStyle = platform::canvas::TPenStyle::psSolid;
};

// Index -1: no pattern; -2: the coloured diagonal hatch; 0 or more: a library pattern.
struct TDefaultSchraffurOptions
{
    bool UseOptions = false;
    int Index = -1;
};

struct TDefaultGraphicObjectOptions
{
    bool UseOptions = false;
    bool TransparentAndunrotateable = false;
};

struct TDefaultStairwayOptions
{
    bool UseOptions = false;
    double Breite = 1.0;
    double Auftritt = 0.3;
    double Steigung = 0.2;
    bool Podest = false;
    bool BanisterLeft = false;
    bool BanisterRight = false;
    double BanisterWidth = 0.1;
};

// The one record in use in a new control: dimensions are grey.
struct TDefaultDimensionOptions
{
    bool UseOptions = true;
    TColor Color = 0x808080;
};

struct TDefaultArcOptions
{
    bool UseOptions = false;
    bool DrawFromMittelpunkt = false;
};

struct TDefaultWindowOptions
{
    bool UseOptions = false;
    double Breite = 1.0;
    double Hoehe = 1.25;
    double BRH = 0.75;
    double RahmenDicke = 0.05;
    double AbstandInnen = 0.0;
    TWindowAlignMode WindowAlignMode = wamCenter;
    bool Mirrored = false;
};

struct TDefaultDoorOptions
{
    bool UseOptions = false;
    double Breite = 1.0;
    double Hoehe = 2.2;
    TDoorViewStyle Style = dvwFluegel;
    bool Richtung = false;
    bool Mirrored = false;
};

struct TDefaultWallOptions
{
    bool UseOptions = false;
    double Width = 0.365;
    TColor Color = 0xC0C0C0;
};

struct TDefaultDirectionArrowOptions
{
    bool UseOptions = false;
    double Width = 0.2;
};

struct TDefaultMarkerLineSettings
{
    int ColorArt = 0;
    double LineWidth = 0.5;
    double Diameter = 2.0;
};

struct TDefaultFontOptions
{
    bool UseOptions = false;
    QString FontName = QStringLiteral("Arial");
    double FontHeightMM = 3.0;
};

struct TDefaultMiscOptions
{
    bool UseOptions = false;
    bool KeepRatio = false;
};

struct TDefaultFillOptions
{
    bool UseOptions = false;
    bool SolidFuellung = false;
};

struct TDefaultTableOptions
{
    bool UseOptions = false;
    TTableViewStyle ViewStyle = tvwBlock;
    double TableRowDistance = 2.5;
};

// The page frame, in paper millimetres.
struct TFrameSettings
{
    TColor BackGroundColor = 0x000000;
    double FrameTopMM = 0.0;
    double FrameRightMM = 0.0;
    double FrameLeftMM = 0.0;
    double FrameBottomMM = 0.0;
};

// The page title; Location is in paper millimetres.
struct TTitleSettings
{
    QString Text;
    platform::canvas::TFont Font;
    double HeightMM = 18.0;
    TAlignment HAlignment = taLeftJustify;
    TVerticalAlignment VAlignment = taAlignTop;
    platform::canvas::TRect Location { 0, 0, 0, 20 };
    TTitleLocationMode LocationMode = tlmPageWidth;
};

struct TUserDefinedExtendedOptions
{
    bool Option1 = true;
};

// Drawing times in milliseconds and counts, summed while Enabled is set.
struct TPerformanceInformation
{
    bool Enabled = false;
    double THatch_RTime = 0;
    int THatch_RCount = 0;
    double TText_RTime = 0;
    int TText_RCount = 0;
    double TPolyLine_RTime = 0;
    int TPolyLine_RCount = 0;
};

// The UseOptions flags saved while a plan file is read, one per record of the same name.
struct TBackUpDefaultSettings
{
    bool bu_DefaultPenOptions = false;
    bool bu_DefaultEscapeAreaOptions = false;
    bool bu_DefaultArrowOptions = false;
    bool bu_DefaultBrushOptions = false;
    bool bu_DefaultLineWidthOptions = false;
    bool bu_DefaultSchraffurOptions = false;
    bool bu_DefaultStairwayOptions = false;
    bool bu_DefaultWindowOptions = false;
    bool bu_DefaultDoorOptions = false;
    bool bu_DefaultWallOptions = false;
    bool bu_DefaultFontOptions = false;
    bool bu_DefaultPatternGridOptions = false;
    bool bu_DefaultDimensionOptions = false;
    bool bu_DefaultFillOptions = false;
    bool bu_DefaultLineArrowOptions = false;
    bool bu_DefaultEscapeRouteOptions = false;
    bool bu_DefaultDirectionArrowOptions = false;
    bool bu_DefaultImageOptions = false; // DefaultGraphicObjectOptions
    bool bu_DefaultMiscOptions = false;
    bool bu_DefaultArcOptions = false;
    bool bu_DefaultLineStyleOptions = false;
    bool bu_DefaultBSPropertiesOptions = false;
};

} // namespace plan
