/*
 * Keeps registry-like keys and values in ini files or in memory and gives access to them through a
 * cursor with a current key. Each key is a flat section named by its root and full path, so
 * parents and children are related only by name prefixes. TRegistry resolves a key against its
 * current path and passes the call to the process-wide store from RegistryStore, which is a file
 * store unless SetRegistryStore put another in place. The file store reads its ini files anew on
 * each call, lays the user file over the machine file and writes to the user file only. Each store
 * guards its content with its own mutex.
 */
#include "platform/registry/Registry.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace platform::registry {

namespace {

// Key paths and value names differ by more than case or are the same, as in the Windows registry.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "\SOFTWARE\\Zok GmbH\" -> "SOFTWARE\Zok GmbH".
QString normalizeKey(const QString &key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// The section (or map entry) that holds a key: its path with the root in front.
QString sectionName(TRootKey root, const QString &key)
{
    const QString path = normalizeKey(key);
    // An empty path stands for the root itself, whose values sit in a section that bears just the
    // root's name.
    return path.isEmpty() ? RootKeyName(root) : RootKeyName(root) + QLatin1Char('\\') + path;
}

// A key exists when it is the root, when it has a section of its own, or when a key below it
// has one (as a registry key exists when it has subkeys).
bool keyExistsIn(const QStringList &sections, TRootKey root, const QString &key)
{
    const QString name = sectionName(root, key);
    // A root exists even in an empty store.
    if (sameName(name, RootKeyName(root)))
        return true;
    // The backslash keeps siblings apart: a section "HKEY_CURRENT_USER\Software\Zok\App" makes
    // "Software\Zok" exist, but "HKEY_CURRENT_USER\Software\Zokker" does not.
    const QString below = name + QLatin1Char('\\');
    for (const QString &section : sections)
        if (sameName(section, name) || section.startsWith(below, Qt::CaseInsensitive))
            return true;
    return false;
}

// Picks the sections that DeleteKey removes in both stores: the key's own and those of its
// subkeys.
bool isKeyOrBelow(const QString &section, const QString &name)
{
    return sameName(section, name)
        || section.startsWith(name + QLatin1Char('\\'), Qt::CaseInsensitive);
}

// Guards only the pointer below, not the content of the store it points to.
std::mutex storeMutex;
std::shared_ptr<IRegistryStore> currentStore;

} // namespace

QString RootKeyName(TRootKey root)
{
    switch (root) {
    case TRootKey::HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    case TRootKey::HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    }
    return QString();
}

// ---- TFileRegistryStore ----

struct TFileRegistryStore::Private
{
    QString userFile;
    QString machineFile;
    // Mutable because the const readers lock it as well. It orders the threads that use this store
    // object, not other processes.
    mutable std::mutex mutex;

    bool usesMachineFile(TRootKey root) const
    {
        // An empty machineFile switches the machine layer off; HKEY_CURRENT_USER does not use it
        // in any case.
        return root == TRootKey::HKEY_LOCAL_MACHINE && !machineFile.isEmpty();
    }

    // Every write goes through a fresh read of the file, so that values written by other
    // processes since the last call survive.
    template <typename Change> void changeUserFile(Change &&apply)
    {
        const QString folder = QFileInfo(userFile).absolutePath();
        // The ini file's folder may not exist before the first write; mkpath also succeeds when it
        // is already there.
        if (!QDir().mkpath(folder))
            throw platform::rtl::EWriteError(
                QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
        platform::ini::TMemIniFile ini(userFile);
        // The change reports whether it altered anything; on false the file is not rewritten.
        if (apply(ini))
            ini.UpdateFile();
    }
};

TFileRegistryStore::TFileRegistryStore()
    : TFileRegistryStore(DefaultUserFile(), DefaultMachineFile())
{
}

// Only remembers the paths. The files are read by the later calls, so changes made to them in
// between are seen.
TFileRegistryStore::TFileRegistryStore(const QString &userFile, const QString &machineFile)
    : d(std::make_unique<Private>())
{
    d->userFile = userFile;
    d->machineFile = machineFile;
}

TFileRegistryStore::~TFileRegistryStore() = default;

// The first variable that is set and not empty decides: ZOK_REGISTRY_FILE names the file itself,
// XDG_CONFIG_HOME only the folder above "zok". With neither, a home of "/home/user" gives
// "/home/user/.config/zok/registry.ini".
QString TFileRegistryStore::DefaultUserFile()
{
    const QString file = qEnvironmentVariable("ZOK_REGISTRY_FILE");
    if (!file.isEmpty())
        return file;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/zok/registry.ini");
}

// An empty variable means the default path here; only an empty machineFile given to the
// constructor turns the machine layer off.
QString TFileRegistryStore::DefaultMachineFile()
{
    const QString file = qEnvironmentVariable("ZOK_MACHINE_REGISTRY_FILE");
    return file.isEmpty() ? QStringLiteral("/etc/zok/registry.ini") : file;
}

QString TFileRegistryStore::UserFile() const
{
    return d->userFile;
}

QString TFileRegistryStore::MachineFile() const
{
    return d->machineFile;
}

std::optional<QString> TFileRegistryStore::ReadValue(
    TRootKey root, const QString &key, const QString &name) const
{
    std::lock_guard lock(d->mutex);
    const QString section = sectionName(root, key);
    const platform::ini::TMemIniFile user(d->userFile);
    // Existence is asked first, so that a stored empty text is told apart from a missing value. A
    // value in the user file hides the machine file's value of the same name.
    if (user.ValueExists(section, name))
        return user.ReadString(section, name, QString());
    if (d->usesMachineFile(root)) {
        const platform::ini::TMemIniFile machine(d->machineFile);
        if (machine.ValueExists(section, name))
            return machine.ReadString(section, name, QString());
    }
    return std::nullopt;
}

// Values under HKEY_LOCAL_MACHINE land in the user file too, and ReadValue finds them there before
// it looks at the machine file.
void TFileRegistryStore::WriteValue(
    TRootKey root, const QString &key, const QString &name, const QString &value)
{
    std::lock_guard lock(d->mutex);
    d->changeUserFile([&](platform::ini::TIniFile &ini) {
        ini.WriteString(sectionName(root, key), name, value);
        return true;
    });
}

bool TFileRegistryStore::KeyExists(TRootKey root, const QString &key) const
{
    std::lock_guard lock(d->mutex);
    if (keyExistsIn(platform::ini::TMemIniFile(d->userFile).ReadSections(), root, key))
        return true;
    return d->usesMachineFile(root)
        && keyExistsIn(platform::ini::TMemIniFile(d->machineFile).ReadSections(), root, key);
}

void TFileRegistryStore::CreateKey(TRootKey root, const QString &key)
{
    std::lock_guard lock(d->mutex);
    d->changeUserFile([&](platform::ini::TIniFile &ini) {
        const QString section = sectionName(root, key);
        // Looks for the section itself in the user file. A key known only from the machine file or
        // from its subkeys therefore still gets a section of its own.
        if (ini.SectionExists(section))
            return false;
        // An ini file has no call for an empty section: add one value and take it away again,
        // which leaves the header.
        const QString placeholder = QStringLiteral("placeholder");
        ini.WriteString(section, placeholder, QString());
        ini.DeleteKey(section, placeholder);
        return true;
    });
}

QStringList TFileRegistryStore::ValueNames(TRootKey root, const QString &key) const
{
    std::lock_guard lock(d->mutex);
    const QString section = sectionName(root, key);
    QStringList names = platform::ini::TMemIniFile(d->userFile).ReadSection(section);
    // User names come first, then the machine names not yet listed: "Path" in the user file with
    // "PATH" and "Lang" in the machine file gives "Path", "Lang".
    if (d->usesMachineFile(root))
        for (const QString &name : platform::ini::TMemIniFile(d->machineFile).ReadSection(section))
            if (!names.contains(name, Qt::CaseInsensitive))
                names.append(name);
    return names;
}

// Reaches the user file only. A value that exists just in the machine file gives false, and one
// that was hidden by the deleted value becomes readable again.
bool TFileRegistryStore::DeleteValue(TRootKey root, const QString &key, const QString &name)
{
    std::lock_guard lock(d->mutex);
    bool found = false;
    d->changeUserFile([&](platform::ini::TIniFile &ini) {
        const QString section = sectionName(root, key);
        found = ini.ValueExists(section, name);
        if (found)
            ini.DeleteKey(section, name);
        return found;
    });
    return found;
}

// Subkeys must go as well, because a remaining section below the key would make KeyExists find it
// again. An empty key removes all of the root's sections from the user file. As in DeleteValue,
// the machine file stays as it is.
bool TFileRegistryStore::DeleteKey(TRootKey root, const QString &key)
{
    std::lock_guard lock(d->mutex);
    bool found = false;
    d->changeUserFile([&](platform::ini::TIniFile &ini) {
        const QString name = sectionName(root, key);
        for (const QString &section : ini.ReadSections())
            if (isKeyOrBelow(section, name)) {
                ini.EraseSection(section);
                found = true;
            }
        return found;
    });
    return found;
}

// ---- TMemoryRegistryStore ----

struct TMemoryRegistryStore::Private
{
    // A key with its full section name; its values keep the order in which they were first
    // written.
    struct Key
    {
        QString section;
        QList<std::pair<QString, QString>> values;
    };
    QList<Key> keys;
    mutable std::mutex mutex;

    // The pointer leads into the keys list and holds only until that list changes, so callers use
    // it at once and under the mutex.
    Key *find(const QString &section)
    {
        for (Key &key : keys)
            if (sameName(key.section, section))
                return &key;
        return nullptr;
    }

    const Key *find(const QString &section) const
    {
        // Shares the one search loop; casting const away is harmless because find changes nothing.
        return const_cast<Private *>(this)->find(section);
    }

    // A new entry goes to the end of the list. The reference obeys the same limit as find's
    // pointer.
    Key &findOrCreate(const QString &section)
    {
        if (Key *key = find(section))
            return *key;
        keys.append(Key { section, {} });
        return keys.last();
    }

    // The same kind of name list that the ini files give, so that keyExistsIn serves both stores.
    QStringList sections() const
    {
        QStringList names;
        for (const Key &key : keys)
            names.append(key.section);
        return names;
    }
};

TMemoryRegistryStore::TMemoryRegistryStore()
    : d(std::make_unique<Private>())
{
}

TMemoryRegistryStore::~TMemoryRegistryStore() = default;

std::optional<QString> TMemoryRegistryStore::ReadValue(
    TRootKey root, const QString &key, const QString &name) const
{
    std::lock_guard lock(d->mutex);
    if (const Private::Key *k = d->find(sectionName(root, key)))
        for (const auto &[valueName, value] : k->values)
            if (sameName(valueName, name))
                return value;
    return std::nullopt;
}

void TMemoryRegistryStore::WriteValue(
    TRootKey root, const QString &key, const QString &name, const QString &value)
{
    std::lock_guard lock(d->mutex);
    Private::Key &k = d->findOrCreate(sectionName(root, key));
    // The name keeps the case of its first write: "PATH" written after "Path" replaces the value
    // but is still listed as "Path".
    for (auto &[valueName, stored] : k.values)
        if (sameName(valueName, name)) {
            stored = value;
            return;
        }
    k.values.append({ name, value });
}

bool TMemoryRegistryStore::KeyExists(TRootKey root, const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return keyExistsIn(d->sections(), root, key);
}

void TMemoryRegistryStore::CreateKey(TRootKey root, const QString &key)
{
    std::lock_guard lock(d->mutex);
    // An existing key is left alone with its values.
    d->findOrCreate(sectionName(root, key));
}

QStringList TMemoryRegistryStore::ValueNames(TRootKey root, const QString &key) const
{
    std::lock_guard lock(d->mutex);
    QStringList names;
    if (const Private::Key *k = d->find(sectionName(root, key)))
        for (const auto &value : k->values)
            names.append(value.first);
    return names;
}

bool TMemoryRegistryStore::DeleteValue(TRootKey root, const QString &key, const QString &name)
{
    std::lock_guard lock(d->mutex);
    Private::Key *k = d->find(sectionName(root, key));
    // The number of removed values turns into the result, and a missing key gives false. The key
    // stays even when its last value goes.
    return k && k->values.removeIf([&](const auto &value) { return sameName(value.first, name); });
}

bool TMemoryRegistryStore::DeleteKey(TRootKey root, const QString &key)
{
    std::lock_guard lock(d->mutex);
    const QString name = sectionName(root, key);
    return d->keys.removeIf([&](const Private::Key &k) { return isKeyOrBelow(k.section, name); })
        > 0;
}

// ---- the process-wide store ----

void SetRegistryStore(std::shared_ptr<IRegistryStore> store)
{
    // A null store brings the default back: the next RegistryStore call makes a new file store,
    // which takes its paths from the environment at that moment.
    std::lock_guard lock(storeMutex);
    currentStore = std::move(store);
}

std::shared_ptr<IRegistryStore> RegistryStore()
{
    std::lock_guard lock(storeMutex);
    if (!currentStore)
        currentStore = std::make_shared<TFileRegistryStore>();
    // Callers get shared ownership, so a store replaced during a call lives until that call is
    // done with it.
    return currentStore;
}

// ---- TRegistry ----

TRegistry::TRegistry(TRootKey root, bool readOnly)
    : FRootKey(root)
    , FReadOnly(readOnly)
{
}

// A leading backslash makes the key count from the root; otherwise it continues the current path.
// With "Software\Zok" open, "App" gives "Software\Zok\App", "\App" gives "App", and an empty key
// gives "Software\Zok" again.
QString TRegistry::resolve(const QString &key) const
{
    const QString path = normalizeKey(key);
    if (key.startsWith(QLatin1Char('\\')) || !FKeyOpen || FCurrentPath.isEmpty())
        return path;
    return path.isEmpty() ? FCurrentPath : FCurrentPath + QLatin1Char('\\') + path;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = resolve(key);
    // Held for both calls, so that the check and the creation reach the same store even if it is
    // replaced in between.
    const auto store = RegistryStore();
    if (!store->KeyExists(FRootKey, path)) {
        // Leaving here keeps the previously opened key as the current one.
        if (!canCreate || FReadOnly)
            return false;
        store->CreateKey(FRootKey, path);
    }
    FKeyOpen = true;
    // Set anew on each opening, so that the mark of an earlier OpenKeyReadOnly does not carry
    // over.
    FKeyReadOnly = FReadOnly;
    FCurrentPath = path;
    return true;
}

// Does not create the key, and forbids writing even when the TRegistry itself was made writable.
bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    const QString path = resolve(key);
    if (!RegistryStore()->KeyExists(FRootKey, path))
        return false;
    FKeyOpen = true;
    FKeyReadOnly = true;
    FCurrentPath = path;
    return true;
}

// With the path empty, later reads and writes by name go to the root key's own values.
void TRegistry::CloseKey()
{
    FKeyOpen = false;
    FKeyReadOnly = false;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const QString &key) const
{
    return RegistryStore()->KeyExists(FRootKey, resolve(key));
}

std::optional<QString> TRegistry::value(const QString &name) const
{
    return RegistryStore()->ReadValue(FRootKey, FCurrentPath, name);
}

bool TRegistry::ValueExists(const QString &name) const
{
    return value(name).has_value();
}

QString TRegistry::ReadString(const QString &name) const
{
    const auto text = value(name);
    if (!text)
        throw ERegistryException(QStringLiteral("Registry value '%1' not found in '%2'")
                                     .arg(name, sectionName(FRootKey, FCurrentPath)));
    return *text;
}

int TRegistry::ReadInteger(const QString &name) const
{
    bool ok = false;
    // Decimal text only, with spaces around it allowed: " 42 " gives 42, while an empty text,
    // "0x10" or "3000000000", which exceeds an int, throws. A missing value has already thrown in
    // ReadString.
    const int number = ReadString(name).trimmed().toInt(&ok);
    if (!ok)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return number;
}

bool TRegistry::ReadBool(const QString &name) const
{
    // Any number but 0 counts as true, also 2 or -1; the word "true" is no number and throws.
    return ReadInteger(name) != 0;
}

void TRegistry::checkWritable(const QString &name) const
{
    // While a key is open its own mark decides, otherwise the one given at construction.
    if (FKeyOpen ? FKeyReadOnly : FReadOnly)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': the key '%2' is "
                                                "open read-only")
                                     .arg(name, sectionName(FRootKey, FCurrentPath)));
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    // WriteInteger and WriteBool end up here as well, so this one check covers all three.
    checkWritable(name);
    RegistryStore()->WriteValue(FRootKey, FCurrentPath, name, value);
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    WriteString(name, QString::number(value));
}

void TRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

bool TRegistry::DeleteValue(const QString &name)
{
    // The same condition as in checkWritable, but answered with false instead of an exception.
    if (FKeyOpen ? FKeyReadOnly : FReadOnly)
        return false;
    return RegistryStore()->DeleteValue(FRootKey, FCurrentPath, name);
}

QStringList TRegistry::GetValueNames() const
{
    return RegistryStore()->ValueNames(FRootKey, FCurrentPath);
}

// Normalised and without the root's name; empty when no key is open or the root itself is.
QString TRegistry::CurrentPath() const
{
    return FCurrentPath;
}

} // namespace platform::registry
