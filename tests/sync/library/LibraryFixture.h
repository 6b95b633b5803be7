#pragma once

#include "platform/dialogs/DialogService.h"
#include "sync/library/LibraryState.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

// The library's exports, compiled into the test program.
extern "C" {
std::uint8_t Initialise(void *AppHandle, std::int32_t Year, std::int32_t UserID,
    std::int32_t PreviewSize, std::uint8_t IsClientServer,
    const synchronisation::TSyncHostCallback *OnDataCreate,
    const synchronisation::TSyncHostCallback *OnDataChange,
    const synchronisation::TSyncHostCallback *OnStateChange);
std::uint8_t InitialiseV2(void *AppHandle, std::int32_t Year, std::int32_t UserID,
    std::int32_t PreviewSize, std::uint8_t IsClientServer,
    const synchronisation::TSyncHostCallback *OnDataCreate,
    const synchronisation::TSyncHostCallback *OnDataChange,
    const synchronisation::TSyncHostCallback *OnStateChange, std::uint8_t UserLoginEnabled,
    std::uint8_t HasPermissionEditAllData);
std::uint8_t InitialiseV4(void *AppHandle, std::uint8_t DataType, std::int32_t Year,
    std::int32_t UserID, std::int32_t PreviewSize, std::uint8_t IsClientServer,
    const synchronisation::TSyncHostCallback *OnDataCreate,
    const synchronisation::TSyncHostCallback *OnDataChange,
    const synchronisation::TSyncHostCallback *OnStateChange, std::uint8_t UserLoginEnabled,
    std::uint8_t HasPermissionEditAllData,
    const synchronisation::TSyncHostCallback *DorvProjektNummer,
    const synchronisation::TSyncHostCallback *DorvProjektCreate);
void Finalize();
void CreateCallback(std::int32_t Length, const char16_t *Text);
std::int32_t ShowFormModal(std::int32_t LanguageID);
}

namespace librarytest {

// Leaves out the variables that make this a remote session.
void ClearRemoteSession();

// Serves the main thread's events until Condition holds; false after 20 seconds.
bool ServeMainUntil(const std::function<bool()> &Condition);

// A program folder, a data folder per product, a registry file that names them (also as
// ZOK_REGISTRY_FILE) and a scripted dialog service. TearDown finalises the library. The
// library's network handler starts with it, so it runs only in a private network namespace.
class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString programDir() const { return FDir.path() + QStringLiteral("/program"); }
    QString pellixData() const { return FDir.path() + QStringLiteral("/pellix"); }
    QString varnokData() const { return FDir.path() + QStringLiteral("/varnok"); }
    // A "serverdb.ini" in Folder whose section names the SQLite file Data.db3 beside it.
    void writeServerDb(const QString &Folder, const QString &Section);
    // The entries of the program log in Folder as "<level word>: <entry>".
    static QStringList logEntries(const QString &Folder);
    static QString logText(const QString &Folder);
    QList<platform::dialogs::TDialogCall> messages() const;

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;

private:
    QTemporaryDir FDir;
    QByteArray FOldRegistry;
};

} // namespace librarytest
