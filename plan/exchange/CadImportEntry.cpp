/*
 * Runs the plan control's CAD commands and offers them to the controls as one hook. ImportFromDXF
 * fills a command record and gives it to a TZok_CadFile that lives only for that command, while
 * TImportScope holds the count event back. ExportIntoDXF takes the same way through the record
 * form, and ImportIntoRange picks the route by the chosen file's suffix. InstallCadExchange wraps
 * these functions in a TCadExchange, through which the controls reach them.
 */
#include "plan/exchange/CadImportEntry.h"

#include "plan/document/ZokCad.h"
#include "plan/document/ZokCadCadExchange.h"
#include "plan/exchange/Zok_CadFile.h"
#include "plan/files/PlanFileDialogs.h"
#include "plan/shapes/DimensionRoom.h"
#include "platform/dialogs/DialogService.h"

#include <QFileInfo>

namespace plan::exchange {

namespace {

// The count event held back for the duration of an import, then fired once.
class TImportScope
{
public:
    // The guard is a flag and not a counter, so scopes on one control must not be nested: the end
    // of the inner one would release the outer hold.
    explicit TImportScope(TZokCad &ACad)
        : FCad(ACad)
    {
        FCad.FShapesCountEventMutex = true;
    }
    // Covers the way out by exception, where Finish is not reached: the hold ends but no event
    // fires. After Finish it only repeats the reset.
    ~TImportScope() { FCad.FShapesCountEventMutex = false; }
    TImportScope(const TImportScope &) = delete;
    TImportScope &operator=(const TImportScope &) = delete;

    void Finish()
    {
        // The hold ends before the handler runs, so the handler sees the control in its normal
        // state.
        FCad.FShapesCountEventMutex = false;
        if (FCad.OnShapesCountChanged)
            FCad.OnShapesCountChanged(&FCad);
        FCad.FTriggerVisibilityCheck = true;
    }

private:
    TZokCad &FCad;
};

} // namespace

void ImportFromDXF(TZokCad &ACad, const QString &AFileName, const TMyPoint &ALowerLeft,
    const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF, bool AShowDialog,
    bool AMakeGroup, bool AEnhancedGraphics)
{
    ACad.DXFImportLayoutInfo.Clear();
    TImportScope scope(ACad);
    {
        // This block ends before Finish on purpose: the default settings are restored first, then
        // the exchange goes, and only then does the count handler run.
        TZok_CadFile exchange(&ACad);
        TRecCadFileCmd r;
        r.iVers = 0;
        r.dwgVersion = 0;
        r.Cmd = cafcReadfile2ZokCad;
        r.SubCommand = cafscZeichnungEinpassen;
        r.Language = ACad.Language();
        r.sDxfFile = AFileName;
        r.iLayoutIdx = -1;
        r.zokCadRef = &ACad;
        r.tpLowerLeftZok = { ALowerLeft.X, ALowerLeft.Y, 0 };
        r.tpUpperRightZok = { AUpperRight.X, AUpperRight.Y, 0 };
        TRecDxfImpExpOpt &o = r.recDxfImpExpOpt;
        o = TRecDxfImpExpOpt();
        o.bImportIntoRect = AIntoRange;
        o.bImportFromPDF = AImportFromPDF;
        o.bMakeGroup = AMakeGroup;
        o.bDialog = AShowDialog;
        o.iImpVariante = 0;
        o.sgInsUnits = iuMeters;
        o.dbMassstab = ACad.Ratio();
        o.iZokExpAciBlack = 39;
        o.iZokExpAciWhite = 9;
        o.clZokExpDxfBlack = 4902;
        o.clZokExpDxfWhite = 0;
        r.EnhancedGraphicsGDI = AEnhancedGraphics;
        const TDefaultSettingsBackup defaults(ACad);
        exchange.DoCadFileCmd(r);
    }
    scope.Finish();
}

void ImportFromDXF(TZokCad &ACad, const QString &AFileName, const TMyPoint &ALowerLeft,
    const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF)
{
    ImportFromDXF(
        ACad, AFileName, ALowerLeft, AUpperRight, AIntoRange, AImportFromPDF, true, true, false);
}

void ImportFromDXF(TZokCad &ACad, const QString &, const TRecCadFileCmd *AImportRecordData)
{
    if (!AImportRecordData)
        return;
    // Only the record is copied; the result lists it points to are still the caller's and take
    // what the read returns.
    TRecCadFileCmd r = *AImportRecordData;
    r.zokCadRef = &ACad;
    TImportScope scope(ACad);
    {
        TZok_CadFile exchange(&ACad);
        exchange.DoCadFileCmd(r);
    }
    scope.Finish();
}

void ImportIntoRange(TZokCad &ACad, const TMyRect &AImportRange, const TPlanFileMerge &AMerge)
{
    QString file = SelectImportFile();
    if (file.isEmpty())
        return;
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0
        && ACad.OnGetDXFConvertedFileFromPDF) {
        // The handler answers through converted; an empty name or a missing file leaves the chosen
        // file in place. The suffix is asked again below because the file may have changed here.
        QString converted;
        ACad.OnGetDXFConvertedFileFromPDF(&ACad, file, converted);
        if (!converted.isEmpty() && QFileInfo::exists(converted))
            file = converted;
    }
    // Despite the names, the first corner carries left and top and the second right and bottom, as
    // the record's target corners expect.
    const TMyPoint lowerLeft = MyPoint(float(AImportRange.Left), float(AImportRange.Top));
    const TMyPoint upperRight = MyPoint(float(AImportRange.Right), float(AImportRange.Bottom));
    if (QFileInfo(file).suffix().compare(QLatin1String("zokcad"), Qt::CaseInsensitive) == 0) {
        if (ACad.Version >= 2018 && AMerge)
            AMerge(ACad, file, lowerLeft, upperRight, true, true);
        // A plan file ends here in any case, so one that is not merged does not reach the CAD
        // import.
        return;
    }
    if (QFileInfo::exists(file))
        ImportFromDXF(ACad, file, lowerLeft, upperRight, true, false);
}

TsgDWGVersion DwgVersionOf(int ADWGVersion)
{
    switch (ADWGVersion) {
    case 2:
        return acR2010;
    case 4:
        return acR2000;
    default:
        return acR2004;
    }
}

void ExportIntoDXF(TZokCad &ACad, const QString &AFileName, int ADWGVersion)
{
    // The control is not set here because the record form puts it into its copy; Cmd turns the
    // shared import path into an export.
    TRecCadFileCmd r;
    r.iVers = 1;
    r.iFlag1 = 6;
    r.Cmd = cafcZokCad2DxfFile;
    r.SubCommand = cafscNull;
    r.sDxfFile = AFileName;
    TRecDxfImpExpOpt &o = r.recDxfImpExpOpt;
    o = TRecDxfImpExpOpt();
    o.bDialog = false;
    o.sgInsUnits = iuMeters;
    o.dbMassstab = ACad.Ratio();
    o.iZokExpAciBlack = 0;
    o.iZokExpAciWhite = 0;
    o.clZokExpDxfBlack = 0;
    o.clZokExpDxfWhite = 0;
    r.iLayoutIdx = -1;
    r.dwgVersion = DwgVersionOf(ADWGVersion);
    ImportFromDXF(ACad, AFileName, &r);
}

namespace {

// The hook through which the plan controls reach this exchange.
class TCadExchange : public TCadExchangeHook
{
public:
    explicit TCadExchange(TPlanFileMerge AMerge)
        : FMerge(std::move(AMerge))
    {
    }

    void ImportFromDXF(TZokCad &ACad, const QString &AFileName, const TMyPoint &ALowerLeft,
        const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF, bool AShowDialog,
        bool AMakeGroup, bool AEnhancedGraphics) override
    {
        // The qualifier is needed: inside the class the plain name finds the members of the same
        // name, which hide the free functions.
        exchange::ImportFromDXF(ACad, AFileName, ALowerLeft, AUpperRight, AIntoRange,
            AImportFromPDF, AShowDialog, AMakeGroup, AEnhancedGraphics);
    }
    void ImportFromDXF(
        TZokCad &ACad, const QString &AFileName, const TRecCadFileCmd *AImportRecordData) override
    {
        exchange::ImportFromDXF(ACad, AFileName, AImportRecordData);
    }
    void ImportIntoRange(TZokCad &ACad) override
    {
        exchange::ImportIntoRange(ACad, ACad.ImportRange, FMerge);
    }
    void ExportIntoDXF(TZokCad &ACad, const QString &AFileName, int ADWGVersion) override
    {
        exchange::ExportIntoDXF(ACad, AFileName, ADWGVersion);
    }
    void ShowError(TZokCad &, const QString &AMessage) override
    {
        platform::dialogs::DialogService()->ShowMessage(
            AMessage, QString(), platform::dialogs::TMessageKind::Error);
    }

private:
    TPlanFileMerge FMerge;
};

} // namespace

// The merge is settled before the hook is made, so a range import that comes through the hook is
// never without one.
void InstallCadExchange(TPlanFileMerge AMerge)
{
    // Without a merge of the caller's own, plan files are merged by the plan-file reader.
    if (!AMerge)
        AMerge = [](TZokCad &ACad, const QString &AFileName, const TMyPoint &ALowerLeft,
                     const TMyPoint &AUpperRight, bool AIntoRange, bool AMakeGroup) {
            ACad.ImportFromZOKCAD(AFileName, ALowerLeft, AUpperRight, AIntoRange, AMakeGroup);
        };
    SetCadExchangeHook(std::make_shared<TCadExchange>(std::move(AMerge)));
}

} // namespace plan::exchange
