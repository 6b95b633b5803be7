#pragma once

#include "plan/core/PlanObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/Graphics.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::cadkit {
class TCadEntity;
}

namespace plan {
class TZokCad;
}

namespace plan::exchange {

// The commands of the CAD exchange. Only a read into the plan and the two export commands
// do anything.
enum TCadFileCmd : std::uint8_t {
    cafcNull,
    cafcGetLayoutList,
    cafcGetFileVersion,
    cafcGetHaederSectionValues,
    cafcGetDrawExtensions,
    cafcGetDrawLimits,
    cafcReadfile2List,
    cafcReadfile2ZokCad,
    cafcReadDxffile,
    cafcDrawDxffile,
    cafcZokCad2DxfFile
};

// Variants of a read: cafscZeichnungEinpassen fits the drawing into the target rectangle.
enum TCadFileSubCmd : std::uint8_t { cafscNull, cafscZeichnungEinpassen, cafscChangeLayout };

enum TStType : std::uint8_t { sttNull, sttInsUnits };

// The drawing unit codes of a DXF header ($INSUNITS).
enum TsgInsUnits : std::uint8_t {
    iuUnitless = 0,
    iuInches = 1,
    iuFeet = 2,
    iuMiles = 3,
    iuMillimeters = 4,
    iuCentimeters = 5,
    iuMeters = 6,
    iuKilometers = 7,
    iuMicroinches = 8,
    iuMils = 9,
    iuYards = 10,
    iuAngstroms = 11,
    iuNanometers = 12,
    iuMicrons = 13,
    iuDecimeters = 14,
    iuDecameters = 15,
    iuHectometers = 16,
    iuGigameters = 17,
    iuAstronomicalUnits = 18,
    iuLightYears = 19,
    iuParsecs = 20
};

// The DWG version of an export.
using TsgDWGVersion = std::uint8_t;
constexpr TsgDWGVersion acR2004 = 7;
constexpr TsgDWGVersion acR2000 = 6;
constexpr TsgDWGVersion acR2010 = 8;

struct TDxfPoint2D
{
    double X = 0;
    double Y = 0;
};

struct TDxfPoint3D
{
    double X = 0;
    double Y = 0;
    double Z = 0;
};

// One entry of a result list: a text with the number or object the list keeps beside it.
struct TCadStringItem
{
    QString Text;
    int Index = 0;
    std::shared_ptr<TObject> Object;
};
using TCadStrings = QList<TCadStringItem>;

// The lists a caller hands in for results; each may be null. The read fills only the
// layouts and the status list.
struct TRecCadFileCmdResult
{
    QString sResult;
    TCadStrings *slListRef = nullptr;
    TCadStrings *strsListStatRef = nullptr;
    TCadStrings *strsListRef = nullptr;
    TCadStrings *strsLayoutsRef = nullptr;
    TCadStrings *strsEntitiesRef = nullptr;
    TCadStrings *strsLayerRef = nullptr;
};

// The options of an import or export, with the exchange's defaults.
struct TRecDxfImpExpOpt
{
    bool bDialog = true; // ask for the settings and, with several layouts, the layout
    TsgInsUnits sgInsUnits = iuMeters; // the drawing's unit as chosen in the dialog
    double dbMassstab = 100.0; // scale denominator of the plan after the import
    int iImpVariante = 0; // 0: fit into the target; 1: drawing unit and dbMassstab
    int iZokExpAciBlack = 9;
    int iZokExpAciWhite = 249;
    platform::canvas::TColor clZokExpDxfBlack = 4902; // $001326
    platform::canvas::TColor clZokExpDxfWhite = 65535; // $00FFFF
    bool bMakeGroup = false; // all imported shapes in one group
    bool bImportIntoRect = false; // the dialog's wording only
    bool bImportFromPDF = false; // the dialog's look only
};

// One line of the exchange log.
class TInfoListItem : public TObject
{
public:
    QString m_sText1;
    int m_iLevel = 0;
    QString m_sShapeID; // GUID of the shape concerned
    TShapeObject m_stShapeType = soBaseObject;
};

// The receiver of log lines: message 0x4901, wParam 1 and the line, which it may read only
// during the call. An empty function receives nothing.
using TCadLogSink
    = std::function<void(std::uint32_t AMsg, std::uintptr_t AWParam, const TInfoListItem &AItem)>;
constexpr std::uint32_t CadLogMessage = 0x4901;

// The command record: what to do, on which plan, with which file, target and options; a new
// record holds the exchange's defaults.
struct TRecCadFileCmd
{
    int iVers = 1;
    int iFlag1 = 0; // flags of the spline import
    TCadFileCmd Cmd = cafcNull;
    TCadFileSubCmd SubCommand = cafscNull;
    TZokCad *zokCadRef = nullptr; // not owned
    QString sDxfFile;
    TDxfPoint3D tpLowerLeftZok; // left and top edge of the target, plan metres
    TDxfPoint3D tpUpperRightZok; // right and bottom edge
    TRecCadFileCmdResult recCadFileCmdResult;
    TRecDxfImpExpOpt recDxfImpExpOpt;
    int iLayoutIdx = 0; // negative or too large: the exchange chooses
    TCadLogSink hwndMsg; // receives log lines when iCmdErrLog has bit value 2
    int iCmdErrLog = 0;
    int Language = 0; // 0 German, 1 English
    TsgDWGVersion dwgVersion = acR2004;
    bool EnhancedGraphicsGDI = false;
};

// The target of a read: own coordinates (bOri) or the rectangle recDest in plan metres.
struct TDestRect
{
    struct TSides
    {
        double Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    bool bOri = true;
    bool bAutoInsert = true;
    bool bStretch = false;
    TSides recDest;
};

// A value handed to the caller in the status list.
class TStatus : public TObject
{
public:
    TStatus(TStType stt, int ival, double dbval, const QString &sval)
        : m_stt(stt)
        , m_iValue(ival)
        , m_dbValue(dbval)
        , m_sVal(sval)
    {
    }
    TStType m_stt;
    int m_iValue;
    double m_dbValue;
    QString m_sVal;
};

// An entity handle with the insert that carries the entity (filled by the leader import).
class TMerker : public TObject
{
public:
    TMerker(int Handle, const platform::cadkit::TCadEntity *ent)
        : m_Handle(Handle)
        , m_ent(ent)
    {
    }
    int m_Handle;
    const platform::cadkit::TCadEntity *m_ent; // not owned
    std::uint64_t m_Handle64 = 0; // the whole handle, which m_Handle cuts to 32 bits
};

} // namespace plan::exchange
