/*
 * Builds the server client's connection settings from the process environment, read afresh on each
 * call and laid over the defaults of a new THttpSettings.
 */
#include "sync/ui/ServerHttpSettings.h"

#include <QtGlobal>

namespace synchronisation {

namespace {

// toInt clears ok for empty or unset text, so " 5000 " gives 5000 while "0" and "30s" give
// Default.
int timeoutFrom(const char *Name, int Default)
{
    bool ok = false;
    const int value = qEnvironmentVariable(Name).trimmed().toInt(&ok);
    return ok && value >= 1 && value <= 600000 ? value : Default;
}

} // namespace

THttpSettings ServerHttpSettings()
{
    THttpSettings settings;
    settings.CaFile = qEnvironmentVariable("ZOK_SYNC_SERVER_CA_FILE").trimmed();
    settings.ConnectTimeoutMs
        = timeoutFrom("ZOK_SYNC_SERVER_CONNECT_TIMEOUT_MS", settings.ConnectTimeoutMs);
    settings.ReadTimeoutMs = timeoutFrom("ZOK_SYNC_SERVER_READ_TIMEOUT_MS", settings.ReadTimeoutMs);
    settings.WriteTimeoutMs
        = timeoutFrom("ZOK_SYNC_SERVER_READ_TIMEOUT_MS", settings.WriteTimeoutMs);
    return settings;
}

} // namespace synchronisation
