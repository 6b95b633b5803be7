#pragma once

#include "sync/network/HttpClient.h"

namespace synchronisation {

// The server client's connection settings as the installation sets them; each starts from
// an environment variable when that is set, else from the HTTP layer's default:
//   ZOK_SYNC_SERVER_CA_FILE             the certificate authorities (PEM) trusted for HTTPS
//                                       instead of the system's store
//   ZOK_SYNC_SERVER_CONNECT_TIMEOUT_MS  time-out of the connection, milliseconds
//   ZOK_SYNC_SERVER_READ_TIMEOUT_MS     time-out of each read and write, milliseconds
// A time-out that is not a whole number from 1 to 600000 keeps its default.
THttpSettings ServerHttpSettings();

} // namespace synchronisation
