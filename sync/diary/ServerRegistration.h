#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// How the diary app finds this PC's synchronisation server: the row an app database keeps in
// [syncservers]. The server's address record belongs to the network handler; the library
// hands it over through a source, so that the app storage needs no link to the network side.
namespace synchronisation {

// Where an app reaches the server (the handler's server registration record).
struct TAppSyncServerAddress
{
    // False while the server has no registration record; nothing is registered then.
    bool Exists = false;
    QString Address;
    std::int32_t StdPort = 0;
    std::int32_t SslPort = 0;
    QString SslHash;
    bool SslActivated = false;
};

// Sets where the address record comes from (nullptr removes it: no record).
void SetAppSyncServerAddressSource(std::function<TAppSyncServerAddress()> Source);
TAppSyncServerAddress AppSyncServerAddress();

// The token as the app reads it back: enciphered with the app database's instance GUID as
// pass phrase. This only hides the token from a casual look into the database; anyone with
// the database has the pass phrase too.
QString EncipherAppServerToken(const QString &Token, const QString &InstanceGuID);

} // namespace synchronisation
