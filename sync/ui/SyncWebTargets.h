#pragma once

#include <QString>

namespace synchronisation {

// The web pages the inline help opens, as the build configured them. A "#" in the manuals'
// addresses stands for the host's year version.

// ID 2: the manual of the synchronisation in the desktop application.
QString SyncManualUrl(int YearVersion);
// ID 3: the manual of the mobile app; English for language id 1033, else German.
QString AppManualUrl(int YearVersion, int LanguageId);
// ID 5: the operating-system vendor's download page; English for 1033, else German.
QString SystemDownloadUrl(int LanguageId);
// ID 6: the iTunes installer page for this build's word size.
QString ITunesInstallerUrl(bool Is64Bit);
// ID 1500: the video instructions.
QString VideoInstructionsUrl();

} // namespace synchronisation
