/*
 * Turns the build's macros into the settings a client gets when its creator passes none, as
 * Defaults() is the default argument of the TSyncDropBox constructor and of CreateByCode. Each
 * macro has its own guard, so a build can set one and leave the others.
 */
#include "sync/devices/SyncDropBoxSettings.h"

// The build writes these from its cache variables (sync/devices/CMakeLists.txt); a build of
// these sources elsewhere gets the placeholders.
#ifndef ZOK_DROPBOX_API_URL
#define ZOK_DROPBOX_API_URL "https://api.dropbox.example.com"
#endif
#ifndef ZOK_DROPBOX_CONTENT_URL
#define ZOK_DROPBOX_CONTENT_URL "https://content.dropbox.example.com"
#endif
#ifndef ZOK_DROPBOX_TOKEN_URL
#define ZOK_DROPBOX_TOKEN_URL "https://api.dropbox.example.com/oauth2/token"
#endif
#ifndef ZOK_DROPBOX_AUTHORIZE_URL
#define ZOK_DROPBOX_AUTHORIZE_URL "https://www.dropbox.example.com/oauth2/authorize"
#endif
#ifndef ZOK_DROPBOX_APP_KEY
#define ZOK_DROPBOX_APP_KEY ""
#endif
#ifndef ZOK_DROPBOX_CA_FILE
#define ZOK_DROPBOX_CA_FILE ""
#endif
#ifndef ZOK_DROPBOX_TIMEOUT_MS
// In milliseconds, so 100 seconds; the one value sets both the connect and the read limit.
#define ZOK_DROPBOX_TIMEOUT_MS 100000
#endif

namespace synchronisation {

TSyncDropBoxSettings TSyncDropBoxSettings::Defaults()
{
    TSyncDropBoxSettings settings;
    // QStringLiteral needs a string literal, so a build must define these macros with their
    // quotation marks.
    settings.ApiUrl = QStringLiteral(ZOK_DROPBOX_API_URL);
    settings.ContentUrl = QStringLiteral(ZOK_DROPBOX_CONTENT_URL);
    settings.TokenUrl = QStringLiteral(ZOK_DROPBOX_TOKEN_URL);
    settings.AuthorizeUrl = QStringLiteral(ZOK_DROPBOX_AUTHORIZE_URL);
    settings.AppKey = QStringLiteral(ZOK_DROPBOX_APP_KEY);
    settings.CaFile = QStringLiteral(ZOK_DROPBOX_CA_FILE);
    settings.ConnectTimeoutMs = ZOK_DROPBOX_TIMEOUT_MS;
    settings.ReadTimeoutMs = ZOK_DROPBOX_TIMEOUT_MS;
    return settings;
}

} // namespace synchronisation
