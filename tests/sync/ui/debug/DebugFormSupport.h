#pragma once

#include "platform/dialogs/DialogService.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncTypes.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "sync/ui/DebugForm.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// The developer window as its tests use it: German texts, a scripted dialog service, the
// program log open in a folder of the test run, and a fixed clock for the log rows.
namespace debugtest {

class DebugFormTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The program log's file ("Logfile_Synchronisation.txt") as text.
    static QString ProgramLog();
    static QString ProgramLogPath();
    // The texts of the messages the dialog service was asked to show.
    QStringList Messages() const;
    // The tree's rows, one line a row: depth, image, time and text.
    QStringList Rows() const;

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs
        = std::make_shared<platform::dialogs::TScriptedDialogService>();
    std::unique_ptr<synchronisation::TDebugForm> form;
    QTemporaryDir dir;
};

// An app database in a backup folder whose device-log fetch can be made to fail or to wait,
// and whose upload can be made to raise.
class BackupStorage : public synchronisation::TSyncSQLiteStoragePX
{
public:
    explicit BackupStorage(const QString &Path)
        : TSyncSQLiteStoragePX(
            std::make_unique<synchronisation::TSyncHddIOHandler>(Path, QStringLiteral("Backup")),
            synchronisation::syncBackup, false)
    {
    }
    void DebugLog(synchronisation::TSyncLogCallback Callback) override
    {
        Started = true;
        while (Hold)
            std::this_thread::yield();
        if (Fail)
            throw synchronisation::ESyncException(
                QStringLiteral("Das Gerät ist nicht mehr verbunden."));
        TSyncSQLiteStoragePX::DebugLog(std::move(Callback));
    }
    bool UploadDatabase(const QString &FilePath) override
    {
        if (FailUpload)
            throw synchronisation::ESyncException(QStringLiteral("Kein Platz auf dem Gerät."));
        return TSyncSQLiteStoragePX::UploadDatabase(FilePath);
    }
    std::atomic<bool> Fail { false };
    std::atomic<bool> Hold { false };
    std::atomic<bool> Started { false };
    bool FailUpload = false;
};

// 2026-12-19 05:30:15, the clock of the tests.
double FixedNow();

} // namespace debugtest
