/*
 * Builds the surroundings of a UI test: temporary program and data folders, a registry file naming
 * both, scripted dialogs and a log shared with fake synchronisation libraries. SetUp installs the
 * registry store and dialog service process-wide and TearDown removes them, so tests in one
 * process must not overlap. An exported C function hands out the same log object that tests read
 * through fakeLog.
 */
#include "tests/checklists/ui/UiTestFixture.h"

#include "checklists/model/ChecklistDatabase.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <dlfcn.h>

namespace {
FakeSyncLog gFakeLog;
} // namespace

// C linkage and default visibility keep this symbol findable by its plain name, even when a build
// hides symbols by default.
extern "C" __attribute__((visibility("default"))) FakeSyncLog *ZokFakeSyncLog()
{
    return &gFakeLog;
}

namespace uitest {

FakeSyncLog &fakeLog()
{
    return gFakeLog;
}

void resetFakeLog()
{
    // Fields are reset one by one, so a new field needs its own line here or its value carries
    // over into the next test.
    gFakeLog.initialiseCalls = 0;
    gFakeLog.initialiseVersion = 0;
    gFakeLog.finalizeCalls = 0;
    gFakeLog.showFormModalCalls = 0;
    gFakeLog.lastLanguage = 0;
    gFakeLog.dataType = 0xFF;
    gFakeLog.initialiseResult = 0;
    gFakeLog.stateSet = false;
    gFakeLog.threadWaiting = false;
    gFakeLog.threadDone = false;
}

// The condition runs at least twice, in the loop and again for the result, so it must be
// repeatable without side effects. With 0 ms no events are processed.
bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return condition();
}

QString fakeLibrary(const char *variant)
{
    return QStringLiteral(ZOK_FAKE_SYNC_DIR "/%1/libSynchronisation.so")
        .arg(QLatin1String(variant));
}

FakeRaiseStateProc fakeRaiseState(const char *variant)
{
    void *handle
        = dlopen(QFileInfo(fakeLibrary(variant)).absoluteFilePath().toLocal8Bit().constData(),
            RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    auto raise = reinterpret_cast<FakeRaiseStateProc>(dlsym(handle, "FakeRaiseState"));
    // RTLD_NOLOAD found a library that was already loaded but still took a reference, which is
    // given back here. The returned pointer therefore stays valid only while someone else keeps
    // the library loaded.
    dlclose(handle);
    return raise;
}

void UiTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    resetFakeLog();
    ASSERT_TRUE(QDir().mkpath(programDir() + QStringLiteral("/Hilfe")));
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    for (const char *page : { "FirstSteps_DE.htm", "FirstSteps_EN.htm" }) {
        QFile::copy(QStringLiteral(ZOK_PROGRAM_DIR "/Hilfe/") + QLatin1String(page),
            programDir() + QStringLiteral("/Hilfe/") + QLatin1String(page));
    }
    QFile registry(registryFile());
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\n"
                           << "Pellix2022=" << programDir() << "/\n"
                           << "Pellix2022_Daten=" << dataDir() << "/\n";
    // Closing puts the text on disk before the registry store is given the file.
    registry.close();
    platform::registry::SetRegistryStore(std::make_shared<platform::registry::TFileRegistryStore>(
        registryFile(), FDir.path() + QStringLiteral("/no-machine.ini")));
    dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);
}

void UiTest::TearDown()
{
    // The database is finalized while the registry store and dialog service are still installed;
    // FDir deletes the folders later, with the fixture.
    checklists::FinalizeChecklistDatabase();
    platform::dialogs::SetDialogService(nullptr);
    platform::registry::SetRegistryStore(nullptr);
}

void UiTest::writeLanguages(int formIndex, int dataIndex)
{
    QFile file(dataDir() + QStringLiteral("/Configs.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&file) << "[General]\nLanguageForm=" << formIndex << "\nLanguageData=" << dataIndex
                       << "\n";
}

void UiTest::forgetDataFolder()
{
    QFile registry(registryFile());
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\n"
                           << "Pellix2022=" << programDir() << "/\n";
}

} // namespace uitest
