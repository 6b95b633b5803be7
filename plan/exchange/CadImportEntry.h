#pragma once

#include "plan/core/MyPoint.h"
#include "plan/exchange/DxfDefs.h"

#include <QString>

#include <functional>

namespace plan {
class TZokCad;
struct TMyRect;
} // namespace plan

namespace plan::exchange {

// The plan control's CAD imports. Each runs one command on a TZok_CadFile of its own; the
// control's count event guard (and, in the full form, its default options) are restored on
// every way out, also when the exchange raises; then the count event fires and the control
// checks visibility again.

// The full form: fits the drawing into the rectangle ALowerLeft-AUpperRight (whole metres)
// at the control's scale, after the layout information was cleared.
void ImportFromDXF(TZokCad &ACad, const QString &AFileName, const TMyPoint &ALowerLeft,
    const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF, bool AShowDialog,
    bool AMakeGroup, bool AEnhancedGraphics);
// The same with the dialog and one group.
void ImportFromDXF(TZokCad &ACad, const QString &AFileName, const TMyPoint &ALowerLeft,
    const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF);
// Runs a copy of the caller's record on this control; AFileName is not used.
void ImportFromDXF(
    TZokCad &ACad, const QString &AFileName, const TRecCadFileCmd *AImportRecordData);

// The merge of a plan file into the range (file, the two corners, into range, as a group).
using TPlanFileMerge = std::function<void(TZokCad &ACad, const QString &AFileName,
    const TMyPoint &ALowerLeft, const TMyPoint &AUpperRight, bool AIntoRange, bool AMakeGroup)>;

// "Insert into range": asks for a file with the plan files' import chooser. A PDF goes
// through the host's conversion event (its DXF is taken when it exists); a plan file is
// merged by AMerge from plan version 2018 on (nothing without a merge); any other existing
// file is imported into the range with the settings dialog as one group. A cancelled
// chooser changes nothing.
void ImportIntoRange(TZokCad &ACad, const TMyRect &AImportRange, const TPlanFileMerge &AMerge = {});

// The export of the plan into a CAD drawing through the record form: a DXF file, or a DWG
// file for the extension ".dwg" in any case (refused). ADWGVersion 2 asks for R2010, 4 for
// R2000, any other value for R2004.
void ExportIntoDXF(TZokCad &ACad, const QString &AFileName, int ADWGVersion);
// The DWG version that ExportIntoDXF puts into its record.
TsgDWGVersion DwgVersionOf(int ADWGVersion);

// Makes this exchange the plan controls' CAD exchange hook for the process; the range import
// merges plan files through AMerge (none: the plan-file reader merges them). Whoever makes a
// control with a window calls it, with InstallCadExchangeDialogs.
void InstallCadExchange(TPlanFileMerge AMerge = {});

} // namespace plan::exchange
