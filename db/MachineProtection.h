#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// Protection of secrets (stored passwords) for this machine: AES-256-GCM under a machine
// key of 32 random bytes that is created on first use and kept in a file readable only by
// its owner. A value protected under another key (another machine) cannot be opened.

// Where the machine key lives: $ZOK_MACHINE_KEY_FILE when set; else /etc/zok/machine.key
// when that key exists and is readable or /etc/zok is (or can be made) writable; else
// $XDG_CONFIG_HOME/zok/machine.key (XDG default ~/.config).
QString MachineKeyFilePath();

// Encrypts Plain under the machine key (created when missing). The result holds nonce,
// cipher text and authentication tag. Raises platform::rtl::Exception when the key cannot
// be read or made.
QByteArray ProtectForMachine(const QByteArray &Plain);

// Opens a value made by ProtectForMachine. Raises platform::rtl::Exception when the value
// is malformed, was protected under another key, or the key cannot be read.
QByteArray UnprotectForMachine(const QByteArray &Protected);

} // namespace db
