#pragma once

#include "platform/dialogs/DialogService.h"
#include "tests/checklists/ui/FakeSyncLog.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace uitest {

// The log the fake libraries write into; reset by every fixture.
FakeSyncLog &fakeLog();
void resetFakeLog();

// Processes events until the condition holds or the time (ms) is up; the condition's value.
bool waitFor(const std::function<bool()> &condition, int milliseconds);

// Path of a fake library variant ("complete", "no_finalize", ...).
QString fakeLibrary(const char *variant);
// The loaded fake library's entry that raises a state notice from a thread of its own; none
// while the variant is not loaded.
FakeRaiseStateProc fakeRaiseState(const char *variant);

// A fresh program folder (with the first-steps pages), an empty data folder, a registry file
// that names both, a scripted dialog service and a reset fake-library log.
class UiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "Configs.ini" with the two language indexes (0 German, 1 English).
    void writeLanguages(int formIndex, int dataIndex);
    // Leaves the data folder out of the registry, so that discovery fails.
    void forgetDataFolder();

    QString programDir() const { return FDir.path() + QStringLiteral("/program"); }
    QString dataDir() const { return FDir.path() + QStringLiteral("/data"); }
    QString registryFile() const { return FDir.path() + QStringLiteral("/registry.ini"); }

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;

private:
    QTemporaryDir FDir;
};

} // namespace uitest
