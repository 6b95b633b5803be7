#pragma once

#include "db/DatabaseValues.h"

#include <QString>

#include <cstdint>

// The checklist product's SQL: one text per statement ID and action, in the host form
// (":pN" markers, except the partial updates) and the app form ("?N" markers).
namespace synchronisation {

// The statement's text; empty when the side has no such statement. A host full update
// (1301, 2301, 3301, 3302) writes creation time and references only with AlwaysApplyParent.
QString PellixStatementText(
    std::int32_t ID, db::TDatabaseAction Action, bool Device, bool AlwaysApplyParent);
// The host text with every ":pN" marker written "?N".
QString ToDeviceMarkers(const QString &HostSql);

} // namespace synchronisation
