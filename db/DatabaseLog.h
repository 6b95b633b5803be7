#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace db {

class TDatabaseHandler;

// Engine code of an open handler; every engine-dependent statement switches on it.
enum TDatabaseEngine : uint8_t {
    deAccess = 0,
    deSqlServer = 1,
    deSQLite = 2,
    deOracle = 3,
    deMariaDB = 4,
    deMySQL = 5,
    deNone = 255,
};

// How texts are stored.
enum TDatabaseTextFormat : uint8_t { sfChoose, sfUnicode, sfANSI };

// Levels of the handler's log; a message reaches the callback when its level is at or below
// the handler's level (and the handler's level is not llNone).
enum TDatabaseLogLevel : uint8_t { llNone, llNormal, llSQL, llDebug };

// The log callback of a handler (an object's method or any callable).
using TDatabaseLogEvent = std::function<void(
    TDatabaseHandler *Handler, TDatabaseLogLevel LogLevel, const QString &Message)>;

// The log procedure given when a handler is created (a plain function or any callable).
using TDatabaseLogProce = TDatabaseLogEvent;

} // namespace db
