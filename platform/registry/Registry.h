#pragma once

#include "platform/rtl/Exception.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform::registry {

// The two registry roots the product uses.
enum class TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
QString RootKeyName(TRootKey root);

// A registry call that cannot be done: a missing value read, a write through a key opened
// read-only, a value of the wrong kind.
class ERegistryException : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// Where registry keys and values live. Key paths are given below their root without leading
// or trailing backslash ("SOFTWARE\Zok GmbH\Installdir"; empty for the root itself); key
// paths and value names compare without case. Implementations are safe to call from any
// thread.
class IRegistryStore
{
public:
    virtual ~IRegistryStore() = default;

    // The value's text, or nothing when the key or the value does not exist.
    virtual std::optional<QString> ReadValue(
        TRootKey root, const QString &key, const QString &name) const = 0;
    // Creates the key when it does not exist yet.
    virtual void WriteValue(
        TRootKey root, const QString &key, const QString &name, const QString &value)
        = 0;
    virtual bool KeyExists(TRootKey root, const QString &key) const = 0;
    virtual void CreateKey(TRootKey root, const QString &key) = 0;
    // Value names of a key in stored order; empty when the key does not exist.
    virtual QStringList ValueNames(TRootKey root, const QString &key) const = 0;
    // False when there was no such value.
    virtual bool DeleteValue(TRootKey root, const QString &key, const QString &name) = 0;
    // Deletes the key with its values and every key below it; false when it did not exist.
    virtual bool DeleteKey(TRootKey root, const QString &key) = 0;
};

// The registry kept in ini-style files: one section per key, named with its root
// ("[HKEY_LOCAL_MACHINE\SOFTWARE\Zok GmbH\Installdir]"), one "name=value" line per value.
// Everything is read from and written to the user file; for HKEY_LOCAL_MACHINE, keys and
// values missing there are also looked up in the machine file, which is never written.
// Each call re-reads the files, so changes by other processes are seen.
class TFileRegistryStore : public IRegistryStore
{
public:
    // The files named by DefaultUserFile() and DefaultMachineFile().
    TFileRegistryStore();
    TFileRegistryStore(const QString &userFile, const QString &machineFile);
    ~TFileRegistryStore() override;

    // $ZOK_REGISTRY_FILE, else $XDG_CONFIG_HOME/zok/registry.ini (XDG default ~/.config).
    static QString DefaultUserFile();
    // $ZOK_MACHINE_REGISTRY_FILE, else /etc/zok/registry.ini.
    static QString DefaultMachineFile();

    QString UserFile() const;
    QString MachineFile() const;

    std::optional<QString> ReadValue(
        TRootKey root, const QString &key, const QString &name) const override;
    void WriteValue(
        TRootKey root, const QString &key, const QString &name, const QString &value) override;
    bool KeyExists(TRootKey root, const QString &key) const override;
    void CreateKey(TRootKey root, const QString &key) override;
    QStringList ValueNames(TRootKey root, const QString &key) const override;
    bool DeleteValue(TRootKey root, const QString &key, const QString &name) override;
    bool DeleteKey(TRootKey root, const QString &key) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A registry held in memory only, for tests.
class TMemoryRegistryStore : public IRegistryStore
{
public:
    TMemoryRegistryStore();
    ~TMemoryRegistryStore() override;

    std::optional<QString> ReadValue(
        TRootKey root, const QString &key, const QString &name) const override;
    void WriteValue(
        TRootKey root, const QString &key, const QString &name, const QString &value) override;
    bool KeyExists(TRootKey root, const QString &key) const override;
    void CreateKey(TRootKey root, const QString &key) override;
    QStringList ValueNames(TRootKey root, const QString &key) const override;
    bool DeleteValue(TRootKey root, const QString &key, const QString &name) override;
    bool DeleteKey(TRootKey root, const QString &key) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The store every TRegistry of the process uses; a TFileRegistryStore on the default files
// until another one is set. Setting nullptr goes back to that default.
void SetRegistryStore(std::shared_ptr<IRegistryStore> store);
std::shared_ptr<IRegistryStore> RegistryStore();

// Access to one registry key at a time below a root, after the manner of the Windows
// registry class. A key path starting with a backslash is taken from the root; without one
// it is taken below the open key (from the root when none is open). Values are read and
// written in the open key, or in the root itself when no key is open.
class TRegistry
{
public:
    // readOnly: every key is opened read-only and nothing is ever created or written.
    explicit TRegistry(TRootKey root = TRootKey::HKEY_CURRENT_USER, bool readOnly = false);

    TRootKey RootKey() const { return FRootKey; }

    // False when the key does not exist and canCreate is false (or the registry is read-only).
    bool OpenKey(const QString &key, bool canCreate);
    // False when the key does not exist; writes through it raise ERegistryException.
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();
    bool KeyExists(const QString &key) const;
    bool ValueExists(const QString &name) const;

    // A missing value raises ERegistryException.
    QString ReadString(const QString &name) const;
    // A missing value or one that is not an integer raises ERegistryException.
    int ReadInteger(const QString &name) const;
    // ReadInteger(name) != 0.
    bool ReadBool(const QString &name) const;

    // Writes raise ERegistryException when the key is open read-only.
    void WriteString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, int value);
    void WriteBool(const QString &name, bool value);
    bool DeleteValue(const QString &name);

    QStringList GetValueNames() const;
    // The open key's path below the root, without leading backslash; empty when none is open.
    QString CurrentPath() const;

private:
    QString resolve(const QString &key) const;
    void checkWritable(const QString &name) const;
    std::optional<QString> value(const QString &name) const;

    TRootKey FRootKey;
    bool FReadOnly;
    bool FKeyOpen = false;
    bool FKeyReadOnly = false;
    QString FCurrentPath;
};

} // namespace platform::registry
