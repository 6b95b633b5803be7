#pragma once

#include "plan/core/MyPoint.h"

#include <QString>

#include <memory>

namespace plan::exchange {
struct TRecCadFileCmd;
}

namespace plan {

class TZokCad;

// How the plan control reaches the CAD exchange, which lies above it: the exchange installs
// one hook per process (plan::exchange::InstallCadExchange), and the control's import and
// export members forward to it. Without a hook those members raise a translated error.
class TCadExchangeHook
{
public:
    virtual ~TCadExchangeHook() = default;
    // The full import: fits the drawing into ALowerLeft-AUpperRight (see TZokCad).
    virtual void ImportFromDXF(TZokCad &ACad, const QString &AFileName,
        const TMyPoint &ALowerLeft, const TMyPoint &AUpperRight, bool AIntoRange,
        bool AImportFromPDF, bool AShowDialog, bool AMakeGroup, bool AEnhancedGraphics)
        = 0;
    // Runs a copy of the caller's record on the control.
    virtual void ImportFromDXF(TZokCad &ACad, const QString &AFileName,
        const exchange::TRecCadFileCmd *AImportRecordData)
        = 0;
    // "Insert into range" into ACad.ImportRange.
    virtual void ImportIntoRange(TZokCad &ACad) = 0;
    // Writes the plan as a CAD drawing (DXF, or DWG by the extension).
    virtual void ExportIntoDXF(TZokCad &ACad, const QString &AFileName, int ADWGVersion) = 0;
    // Shows an error of the exchange that no caller takes, such as one raised while the
    // range tool's release imports.
    virtual void ShowError(TZokCad &ACad, const QString &AMessage) = 0;
};

// The hook of this process; nullptr takes it away.
void SetCadExchangeHook(std::shared_ptr<TCadExchangeHook> AHook);
std::shared_ptr<TCadExchangeHook> CadExchangeHook();

} // namespace plan
