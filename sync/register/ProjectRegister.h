#pragma once

#include "sync/register/DorvHandler.h"

#include <QString>

#include <cstdint>

namespace synchronisation {

// The construction diary's project register for the running library: created at start-up
// (after the folders are known), kept until the library is finalised. The handler is read
// from every thread afterwards; it does not change in between.

// Creates the register when the product uses one and none exists yet: the host-backed one
// when the host passed at least one of its two callbacks, else the standard one on the
// register module, into which the built-in register is registered first when no other
// register library is there. Exceptions of the creation pass to the caller.
void AttachProjectRegister(bool UsesProjectRegister, const TDorvMethod &DorvProjektNummer,
    const TDorvMethod &DorvProjektCreate, const QString &DorvPath, const QString &DataPath,
    int32_t YearVersion, bool IsClientServer);
// Frees the register; a later Attach creates a new one.
void DetachProjectRegister();
// Null when the product has no register.
TDorvHandler *ProjectRegister();
// "None", "Host-Application" or "Synchronisation", for the start-up log line "Dorv-Handle: ".
QString ProjectRegisterKind();

} // namespace synchronisation
