#pragma once

#include "SyncCompareSupport.h"
#include "SyncFakeDevices.h"

#include "platform/dialogs/DialogService.h"
#include "sync/core/AppContext.h"
#include "sync/devices/SyncDeviceHandler.h"
#include "sync/ui/SyncForm.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>

// Test messages show texts as text.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

// The synchronisation window in-process on real SQLite storages of meta rows: a product
// switch whose host storage and backup-folder storages read "Meta" tables, fake USB devices
// with their handlers, and a scripted dialog service.
namespace synctest {

// A storage whose initialisation state, load result and display name a test sets; a gate
// may hold its meta loading in the worker.
class TFormStorage : public TTestStorage
{
public:
    TFormStorage(const QString &Path, TSyncSide Side, TSyncStorageType Type, const QString &Name);
    ~TFormStorage() override;

    TSyncLoadState LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent) override;
    bool IsMyPath(const QString &Path) override { return Path == FPath; }
    bool NeedMetaLoading() override { return NeedsLoading; }
    void SetInit(TSyncInitState State) { FInitState = State; }
    // The status pass asks this for every row.
    using TTestStorage::SupportsSave;
    bool SupportsSave(TSyncTreeData *Row) override
    {
        if (OnRowStatus)
            OnRowStatus();
        return TTestStorage::SupportsSave(Row);
    }

    bool FailLoad = false;
    bool NeedsLoading = false;
    // Rows nest under any earlier row (the diary's books, reports and minutes).
    bool NestAnyType = false;
    std::atomic<int> Loads { 0 };
    // Called on the thread of the status pass for each row, when set.
    std::function<void()> OnRowStatus;
    // Set when the storage goes, so a test sees its end.
    std::shared_ptr<std::atomic<bool>> Gone = std::make_shared<std::atomic<bool>>(false);
};

// Holds a worker until the test opens it.
class TGate
{
public:
    void Wait();
    void Open();
    // True once a worker waits (serves the main thread meanwhile).
    bool WaitUntilEntered();

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FOpen = false;
    bool FEntered = false;
};

// The product switch of the tests: the host storage over the local meta file, backup
// folders over their app database file.
class TFormSwitch : public TSynContext
{
public:
    bool UsesProjectRegister() override { return false; }
    std::int32_t GetSelectRootType() override { return 500; }
    QString GetSelectRootText() override { return QStringLiteral("Alle"); }
    TSyncFullData *CreateEmptyData(std::int32_t) override { return nullptr; }
    std::unique_ptr<TSyncStorage> CreateLocalStorage() override;
    std::unique_ptr<TSyncStorage> CreateStorage(
        TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO) override;

    QString LocalPath;
    // Made storages, for the test to set their states.
    std::function<void(TFormStorage *)> OnCreated;
};

// Serves the main thread until Condition holds; false after 20 seconds.
bool ServeUntil(const std::function<bool()> &Condition);

// Folders, product, language, dialogs and device makers for a window; the window itself is
// made by the test (it starts the network handler, so these tests run in a private network
// namespace).
class FormTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Rows under one folder: the folder's GUID fixed, entries named Name1..NameN.
    static QList<TMetaRow> Rows(int Count, const QString &Name, int FirstSort = 0);
    QString MetaFile(const QString &Name, const QList<TMetaRow> &Rows);
    QString TempPath() const { return FDir.filePath(QStringLiteral("temp")); }

    // A window, shown, with the local side loaded.
    void MakeForm();
    void ShowAndLoad();
    bool WaitLoaded();
    // A storage of a kind over a meta file, listed in the window (not chosen).
    std::shared_ptr<TFormStorage> AddOther(
        const QString &Name, TSyncStorageType Type, const QList<TMetaRow> &Rows);
    void Choose(TSyncStorage *Storage);
    // The rows under the tree root as "name:status".
    QStringList TreeRows() const;
    // The rows the tree view shows, by their names, depth first.
    QStringList ShownRows() const;
    QString Message() const;

    QTemporaryDir FDir;
    TFormSwitch FSwitch;
    std::shared_ptr<platform::dialogs::TScriptedDialogService> Dialogs;
    std::unique_ptr<TSyncForm> Form;
    TFakeDeviceHandler *Apple = nullptr;
    TFakeDeviceHandler *Droid = nullptr;
    // Raised by the handler factory for that kind, when set.
    bool AppleRaises = false;
    std::shared_ptr<QList<int>> AppleEvents = std::make_shared<QList<int>>();
    std::shared_ptr<QList<int>> DroidEvents = std::make_shared<QList<int>>();

private:
    TSynContext *FOldSwitch = nullptr;
    TSyncAppDataType FOldType {};
    QString FOldData, FOldTemp;
};

// A storage that calls Hook on the run's thread as each row's transfer begins (a gate there
// holds a run halfway).
class TGatedStorage : public TFormStorage
{
public:
    using TFormStorage::TFormStorage;

    void Initiate(TSyncTreeData *Row, TSyncMetaRefs *Refs) override
    {
        ++Transfers;
        if (Hook)
            Hook();
        TFormStorage::Initiate(Row, Refs);
    }

    std::function<void()> Hook;
    std::atomic<int> Transfers { 0 };
};

} // namespace synctest
