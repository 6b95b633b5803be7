/*
 * Runs the same set of tests against a file-backed store and an in-memory one, then checks what is
 * particular to the file store. A fixture installs a store with SetRegistryStore, and the
 * TRegistry objects a test creates afterwards work on that store, so one object sees what another
 * has written. TearDown resets the store with nullptr, which keeps data from leaking into the next
 * test. The file tests also look at the raw bytes on disk, at the environment variables that
 * choose the files, and at two writers sharing one file.
 */
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/platform/ini/TwoWriters.h"

#include <functional>

using namespace platform::registry;

namespace {

// Has no leading backslash, so it is resolved from the root only while no key is open. Where one
// is open, a backslash has to be put in front.
const QString installdir = QStringLiteral("SOFTWARE\\Zok GmbH\\Installdir");
const QString wowInstalldir = QStringLiteral("SOFTWARE\\WOW6432Node\\Zok GmbH\\Installdir");

// Returns void because ASSERT_TRUE needs that. A failed open ends this helper alone, and the
// calling test runs on. There is no text mode, so "\r\n" in the data reaches the disk unchanged.
void writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the test.
QByteArray readBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    // The initialisers save the old state before the body changes the variable. A null value
    // removes the variable, while an empty but non-null string sets it to nothing.
    ScopedEnv(const char *name, const QString &value)
        : FName(name)
        , FHad(qEnvironmentVariableIsSet(name))
        , FOld(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    ~ScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // The pointer is kept without a copy, so the name must outlive the object; string literals do.
    const char *FName;
    // Tells a variable that was unset from one that was set but empty, so that the destructor
    // removes the first and restores the second.
    bool FHad;
    QByteArray FOld;
};

// Every store must behave the same towards TRegistry: the tests below run on both.
struct StoreKind
{
    const char *name;
    // Called from SetUp with the running test's own directory, so each test starts on a new store.
    std::function<std::shared_ptr<IRegistryStore>(const QTemporaryDir &)> make;
};

const StoreKind storeKinds[] = {
    { "file",
        [](const QTemporaryDir &dir) {
            // Neither "user/zok" nor the machine file exists at this point: the store has to
            // create the directories for its first write and cope with a missing machine file.
            return std::make_shared<TFileRegistryStore>(
                dir.filePath("user/zok/registry.ini"), dir.filePath("machine.ini"));
        } },
    { "memory", [](const QTemporaryDir &) { return std::make_shared<TMemoryRegistryStore>(); } },
};

class RegistryTest : public ::testing::TestWithParam<StoreKind>
{
protected:
    QTemporaryDir dir;

    void SetUp() override { SetRegistryStore(GetParam().make(dir)); }
    // Runs before the fixture's members are destroyed, so the store is replaced before dir deletes
    // the files under it.
    void TearDown() override { SetRegistryStore(nullptr); }
};

TEST_P(RegistryTest, OpenKeyCreatesOnlyWhenAskedAndKeysCompareWithoutCase)
{
    TRegistry reg(TRootKey::HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.OpenKey("Software\\Zok\\Forms", false));
    EXPECT_FALSE(reg.KeyExists("Software\\Zok\\Forms"));
    EXPECT_EQ(reg.CurrentPath(), "");

    // The leading backslash means "from the root" and does not become part of CurrentPath.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zok\\Forms", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Zok\\Forms");
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    // With the key still open, the relative paths below would be looked up under
    // Software\Zok\Forms and not be found.
    reg.CloseKey();

    EXPECT_TRUE(reg.KeyExists("SOFTWARE\\ZOK\\forms"));
    EXPECT_TRUE(reg.KeyExists("\\software\\zok")); // a parent of an existing key exists too
    // "zo" is the beginning of "zok" but not a whole path component, so comparing plain string
    // prefixes would wrongly succeed here.
    EXPECT_FALSE(reg.KeyExists("software\\zo"));
    EXPECT_TRUE(reg.OpenKey("software\\zok\\FORMS\\", false));
    // HKEY_LOCAL_MACHINE is a different tree.
    EXPECT_FALSE(TRegistry(TRootKey::HKEY_LOCAL_MACHINE).KeyExists("Software\\Zok\\Forms"));
}

TEST_P(RegistryTest, ValuesRoundTripAndNamesCompareWithoutCase)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Zok\\Forms\\Main", true));
    // The text contains " = " and an umlaut, so a file store must split the line at the first
    // equals sign and keep the encoding intact.
    reg.WriteString("Caption", "Prüfliste = 1");
    reg.WriteInteger("Left", -120);
    reg.WriteBool("Maximized", true);
    reg.WriteString("CAPTION", "Prüfliste = 2");

    TRegistry other;
    ASSERT_TRUE(other.OpenKeyReadOnly("SOFTWARE\\zok\\forms\\main"));
    EXPECT_TRUE(other.ValueExists("caption"));
    EXPECT_EQ(other.ReadString("caption"), "Prüfliste = 2");
    EXPECT_EQ(other.ReadInteger("LEFT"), -120);
    EXPECT_TRUE(other.ReadBool("maximized"));
    // Writing "CAPTION" replaced the value but kept the spelling and the place of the first write,
    // so there are three names and not four.
    EXPECT_EQ(other.GetValueNames(), QStringList({ "Caption", "Left", "Maximized" }));

    EXPECT_TRUE(reg.DeleteValue("left"));
    EXPECT_FALSE(reg.DeleteValue("left"));
    // The other object had the key open before the deletion and must still notice it, so values
    // may not be cached per object.
    EXPECT_FALSE(other.ValueExists("Left"));
}

TEST_P(RegistryTest, MissingOrMistypedValuesRaise)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Zok", true));
    reg.WriteString("Name", "not a number");
    EXPECT_FALSE(reg.ValueExists("Width"));
    EXPECT_THROW(reg.ReadString("Width"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Width"), ERegistryException);
    EXPECT_THROW(reg.ReadBool("Width"), ERegistryException);
    // A value that exists but is no number raises as well; it does not quietly read as 0.
    EXPECT_THROW(reg.ReadInteger("Name"), ERegistryException);
}

TEST_P(RegistryTest, ReadOnlyKeysRefuseWrites)
{
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\Zok", true));
    writer.WriteString("Kept", "1");

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Zok"));
    EXPECT_THROW(reg.WriteString("New", "x"), ERegistryException);
    EXPECT_THROW(reg.WriteInteger("Kept", 2), ERegistryException);
    // Unlike the write methods, DeleteValue reports the refusal through its result and does not
    // throw.
    EXPECT_FALSE(reg.DeleteValue("Kept"));
    EXPECT_EQ(reg.ReadString("Kept"), "1");
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Nothing"));

    // A registry opened read-only creates nothing and writes nothing, whatever key it opens.
    TRegistry readOnly(TRootKey::HKEY_CURRENT_USER, true);
    // The object's read-only mode outranks the create flag.
    EXPECT_FALSE(readOnly.OpenKey("Software\\Created", true));
    EXPECT_FALSE(readOnly.KeyExists("Software\\Created"));
    ASSERT_TRUE(readOnly.OpenKey("Software\\Zok", false));
    EXPECT_THROW(readOnly.WriteBool("Kept", false), ERegistryException);
    EXPECT_EQ(readOnly.ReadString("Kept"), "1");
}

TEST_P(RegistryTest, RelativeAndAbsoluteKeyPaths)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Zok", true));
    ASSERT_TRUE(reg.OpenKey("Forms", true)); // below the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\Zok\\Forms");
    reg.WriteString("v", "1");
    ASSERT_TRUE(reg.OpenKey("\\Software", false)); // from the root
    EXPECT_EQ(reg.CurrentPath(), "Software");
    // KeyExists resolves relative paths against the open key too: this asks for
    // Software\Zok\Forms.
    EXPECT_TRUE(reg.KeyExists("Zok\\Forms"));
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.CurrentPath(), "Software"); // a failed open keeps the open key
}

TEST_P(RegistryTest, Wow6432NodeKeysAreSeparate)
{
    TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(wowInstalldir, true));
    reg.WriteString("Update", "/opt/zok/update32");

    TRegistry reader(TRootKey::HKEY_LOCAL_MACHINE, true);
    // Nothing redirects from one path to the other, so the key just written must not turn up under
    // the plain path.
    EXPECT_FALSE(reader.OpenKey(installdir, false));
    ASSERT_TRUE(reader.OpenKey(wowInstalldir, false));
    EXPECT_EQ(reader.ReadString("update"), "/opt/zok/update32");
}

// The name becomes the end of the test's name, as in
// Stores/RegistryTest.Wow6432NodeKeysAreSeparate/file, so it must consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Stores, RegistryTest, ::testing::ValuesIn(storeKinds),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the file store's own behaviour ----

class FileRegistryTest : public ::testing::Test
{
protected:
    // Must stay the first member: the two paths below are initialised from it in declaration
    // order.
    QTemporaryDir dir;
    QString userFile = dir.filePath("config/zok/registry.ini");
    QString machineFile = dir.filePath("etc/registry.ini");

    void TearDown() override { SetRegistryStore(nullptr); }
};

TEST_F(FileRegistryTest, MachineValuesFallBackToTheMachineFileNamedByTheEnvironment)
{
    QDir().mkpath(dir.filePath("etc"));
    // The "\r\n" line ends check that no carriage return sticks to a value. The HKEY_CURRENT_USER
    // section is there to be ignored at the end of the test.
    writeBytes(machineFile,
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\r\n"
        "Pellix2022=/opt/zok/pellix\r\n"
        "Update=/opt/zok/update\r\n"
        "[HKEY_CURRENT_USER\\Software\\Zok]\r\n"
        "Only=machine\r\n");
    const ScopedEnv user("ZOK_REGISTRY_FILE", userFile);
    const ScopedEnv machine("ZOK_MACHINE_REGISTRY_FILE", machineFile);
    SetRegistryStore(nullptr); // the default store reads the environment

    TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE, true);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Zok GmbH\\Installdir", false));
    EXPECT_EQ(reg.ReadString("pellix2022"), "/opt/zok/pellix");
    EXPECT_EQ(reg.GetValueNames(), QStringList({ "Pellix2022", "Update" }));

    // The user file holds the writable part of HKEY_LOCAL_MACHINE and wins over the machine file.
    TRegistry writer(TRootKey::HKEY_LOCAL_MACHINE);
    // Opens without the create flag although the user file does not exist yet; finding the key in
    // the machine file is enough.
    ASSERT_TRUE(writer.OpenKey("SOFTWARE\\Zok GmbH\\Installdir", false));
    writer.WriteString("Update", "/home/me/update");
    writer.WriteString("Common", "/home/me/common");
    EXPECT_EQ(reg.ReadString("Update"), "/home/me/update");
    // The user file's names come first in the order written, then the machine file's remaining
    // ones. "Update" is in both and is listed once.
    EXPECT_EQ(reg.GetValueNames(), QStringList({ "Update", "Common", "Pellix2022" }));
    EXPECT_EQ(readBytes(machineFile).count("/opt/zok/update"), 1); // never written

    // HKEY_CURRENT_USER never looks into the machine file.
    EXPECT_FALSE(TRegistry().KeyExists("Software\\Zok"));
    EXPECT_TRUE(QFile::exists(userFile));
}

TEST_F(FileRegistryTest, DefaultFilesFollowTheEnvironment)
{
    {
        // The variables are tried in order: ZOK_REGISTRY_FILE, then XDG_CONFIG_HOME, then
        // ~/.config. The first must therefore be unset here, and the inner scopes restore the
        // environment between the cases.
        const ScopedEnv user("ZOK_REGISTRY_FILE", QString());
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg");
        const ScopedEnv machine("ZOK_MACHINE_REGISTRY_FILE", QString());
        EXPECT_EQ(TFileRegistryStore::DefaultUserFile(), "/tmp/xdg/zok/registry.ini");
        EXPECT_EQ(TFileRegistryStore::DefaultMachineFile(), "/etc/zok/registry.ini");
    }
    {
        const ScopedEnv user("ZOK_REGISTRY_FILE", QString());
        const ScopedEnv xdg("XDG_CONFIG_HOME", QString());
        EXPECT_EQ(
            TFileRegistryStore::DefaultUserFile(), QDir::homePath() + "/.config/zok/registry.ini");
    }
    const ScopedEnv user("ZOK_REGISTRY_FILE", "/tmp/r.ini");
    EXPECT_EQ(TFileRegistryStore::DefaultUserFile(), "/tmp/r.ini");
}

TEST_F(FileRegistryTest, FileLayoutAndChangesByOthersSurvive)
{
    // The typed pointer is kept so that the test can call the store directly, beside TRegistry.
    auto store = std::make_shared<TFileRegistryStore>(userFile, machineFile);
    SetRegistryStore(store);
    TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(installdir, true));
    reg.WriteString("Pellix2022", "/opt/a");
    EXPECT_EQ(readBytes(userFile),
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\nPellix2022=/opt/a\n");

    // Another process adds a key; our next write keeps it.
    writeBytes(userFile, readBytes(userFile) + "\n[HKEY_CURRENT_USER\\Other]\nx=1\n");
    // The store has to merge this value into the file as it is now; writing out an older copy from
    // memory would drop [HKEY_CURRENT_USER\Other].
    reg.WriteString("Update", "/opt/u");
    EXPECT_EQ(store->ReadValue(TRootKey::HKEY_CURRENT_USER, "other", "X"), "1");
    // This parent key has no section of its own, yet deleting it takes the Installdir section
    // below it along.
    EXPECT_TRUE(store->DeleteKey(TRootKey::HKEY_LOCAL_MACHINE, "software\\zok gmbh"));
    // Needs the leading backslash because reg still has the key open.
    EXPECT_FALSE(reg.KeyExists("\\" + installdir));
    EXPECT_EQ(readBytes(userFile), "[HKEY_CURRENT_USER\\Other]\nx=1\n");
}

TEST_F(FileRegistryTest, TwoProcessesWritingOtherValuesLoseNothing)
{
    constexpr int Count = 1000;
    QDir().mkpath(QFileInfo(userFile).absolutePath());
    RunTwoWriters(
        QStringLiteral("registry"), userFile, QStringLiteral("Software\\Zok\\LastUsed"), Count);
    // A fatal failure in a called function returns from that function only, so the test has to
    // stop itself here.
    if (HasFatalFailure())
        return;

    TFileRegistryStore store(userFile, QString());
    const QStringList names
        = store.ValueNames(TRootKey::HKEY_CURRENT_USER, "Software\\Zok\\LastUsed");
    // The writers use the names a0 to a999 and b0 to b999, which makes 2000.
    EXPECT_EQ(names.size(), 2 * Count);
    // Counted rather than checked one by one, so that a failure gives one number and not up to
    // 2000 messages.
    int lost = 0;
    for (int i = 0; i < Count; ++i)
        for (const char *prefix : { "a", "b" })
            if (store.ReadValue(TRootKey::HKEY_CURRENT_USER, "Software\\Zok\\LastUsed",
                    prefix + QString::number(i))
                != QString::number(i))
                ++lost;
    EXPECT_EQ(lost, 0);
}

} // namespace
