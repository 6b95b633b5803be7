/*
 * Picks the configured address for each help target and converts it from UTF-8, filling in the
 * year where the target is a manual.
 */
#include "sync/ui/SyncWebTargets.h"

#include "sync/ui/SyncWebTargetsConfig.h"

namespace synchronisation {

namespace {

constexpr int English = 1033;

// Replaces each "#" in the address: with 2024, "manual-#.pdf" becomes "manual-2024.pdf". An
// address without one comes back unchanged.
QString withYear(const char *address, int YearVersion)
{
    QString url = QString::fromUtf8(address);
    return url.replace(QLatin1Char('#'), QString::number(YearVersion));
}

} // namespace

QString SyncManualUrl(int YearVersion)
{
    return withYear(SyncWebSyncManual, YearVersion);
}

QString AppManualUrl(int YearVersion, int LanguageId)
{
    return withYear(LanguageId == English ? SyncWebAppManualEn : SyncWebAppManualDe, YearVersion);
}

QString SystemDownloadUrl(int LanguageId)
{
    return QString::fromUtf8(LanguageId == English ? SyncWebSystemDownloadEn : SyncWebSystemDownloadDe);
}

QString ITunesInstallerUrl(bool Is64Bit)
{
    return QString::fromUtf8(Is64Bit ? SyncWebITunes64 : SyncWebITunes32);
}

QString VideoInstructionsUrl()
{
    return QString::fromUtf8(SyncWebVideos);
}

} // namespace synchronisation
