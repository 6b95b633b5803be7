/*
 * Forwards the control's DXF import and export calls to one process-wide hook that does the actual
 * work. The forwarding methods look the hook up anew on each call and throw a message in the
 * control's language if none is set, so one has to be installed first. Finishing an import into a
 * picked rectangle also happens here: the range is put in order, the import runs, and a failure is
 * shown or logged instead of reaching the caller.
 */
#include "plan/document/ZokCadCadExchange.h"

#include "plan/document/ZokCad.h"
#include "platform/rtl/Exception.h"

#include <QMutex>

#include <utility>

namespace plan {

namespace {

QMutex hookMutex;
std::shared_ptr<TCadExchangeHook> installedHook;

// The hook, or the error of a control whose process set none up.
std::shared_ptr<TCadExchangeHook> requireHook(const TZokCad &ACad)
{
    std::shared_ptr<TCadExchangeHook> hook = CadExchangeHook();
    if (!hook)
        throw platform::rtl::Exception(ACad.Language() == lgEnglish
                ? QStringLiteral("The CAD import and export are not available.")
                : QStringLiteral("Der CAD-Import und -Export sind nicht verfügbar."));
    return hook;
}

} // namespace

void SetCadExchangeHook(std::shared_ptr<TCadExchangeHook> AHook)
{
    const QMutexLocker lock(&hookMutex);
    // If this drops the last reference to the previous hook, its destructor runs under the lock
    // and must not call back into these two functions.
    installedHook = std::move(AHook);
}

std::shared_ptr<TCadExchangeHook> CadExchangeHook()
{
    const QMutexLocker lock(&hookMutex);
    // The copy keeps the hook alive for the caller even if another thread replaces it meanwhile.
    return installedHook;
}

void TZokCad::ImportFromDXF(const QString &AFileName, const TMyPoint &ALowerLeft,
    const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF, bool AShowDialog,
    bool AMakeGroup, bool AEnhancedGraphics)
{
    requireHook(*this)->ImportFromDXF(*this, AFileName, ALowerLeft, AUpperRight, AIntoRange,
        AImportFromPDF, AShowDialog, AMakeGroup, AEnhancedGraphics);
}

void TZokCad::ImportFromDXF(const QString &AFileName, const TMyPoint &ALowerLeft,
    const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF)
{
    ImportFromDXF(AFileName, ALowerLeft, AUpperRight, AIntoRange, AImportFromPDF, true, true, false);
}

void TZokCad::ImportFromDXF(
    const QString &AFileName, const exchange::TRecCadFileCmd *AImportRecordData)
{
    requireHook(*this)->ImportFromDXF(*this, AFileName, AImportRecordData);
}

void TZokCad::ImportIntoRange()
{
    requireHook(*this)->ImportIntoRange(*this);
}

void TZokCad::ExportIntoDXF(const QString &AFileName, int ADWGVersion)
{
    requireHook(*this)->ExportIntoDXF(*this, AFileName, ADWGVersion);
}

void TZokCad::FinishImportDXFInRect()
{
    SetOperationMode(omSelecting);
    // By reference, so the swaps reorder ImportRange itself before the hook receives the control.
    TMyRect &r = ImportRange;
    if (r.Top > r.Bottom)
        std::swap(r.Top, r.Bottom);
    if (r.Left > r.Right)
        std::swap(r.Left, r.Right);
    // A drag from (50, 80) to (10, 20) is now 40 wide and 60 high and is imported; a click without
    // a drag has no area and is skipped.
    if (r.Top != -1 && r.Right - r.Left > 0 && r.Bottom - r.Top > 0) {
        try {
            ImportIntoRange();
        } catch (const std::exception &e) {
            const auto *own = dynamic_cast<const platform::rtl::Exception *>(&e);
            const QString message = own ? own->Message() : QString::fromUtf8(e.what());
            // With no hook, requireHook's own exception lands here and goes to the log.
            if (const std::shared_ptr<TCadExchangeHook> hook = CadExchangeHook())
                hook->ShowError(*this, message);
            else
                LogFile().Log(message);
        } catch (...) {
            const QString message = Language() == lgEnglish
                ? QStringLiteral("The drawing could not be imported.")
                : QStringLiteral("Die Zeichnung konnte nicht importiert werden.");
            if (const std::shared_ptr<TCadExchangeHook> hook = CadExchangeHook())
                hook->ShowError(*this, message);
            else
                LogFile().Log(message);
        }
    }
    // Neither handler rethrows, so a failed or skipped import resets the state too.
    ImportRange = TMyRect { -1, -1, -1, -1 };
    ImportRangeINProcess = false;
    FPaintMode = 1;
    Repaint();
}

} // namespace plan
