// Registering the chosen device with the synchronisation server: a new device row in the host
// table [Synchronisation], then the device's own registration; a row whose registration fails
// in any way is taken back.
#include "sync/ui/SyncForm.h"

#include "db/DatabaseHandler.h"
#include "platform/dialogs/DialogService.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncValues.h"
#include "sync/network/SyncSettingsTable.h"

#include <QUuid>

namespace synchronisation {

namespace {

using platform::dialogs::TMessageKind;

void showRegistration(TSyncTextKey Text, TMessageKind Kind)
{
    platform::dialogs::DialogService()->ShowMessage(
        SyncText(Text), SyncText(sSetupSyncServer), Kind);
}

// A type-300 row for a new device; its ID, 0 when none was made.
std::int64_t insertDeviceRow(db::TDatabaseHandler &Database, const QString &Key)
{
    TSyncValues values;
    values.AddOrSetValue(QStringLiteral("key"), Key);
    values.AddOrSetValue(QStringLiteral("rht"), QStringLiteral("7"));
    values.AddOrSetValue(QStringLiteral("bts"), QStringLiteral("0"));
    values.AddOrSetValue(QStringLiteral("cap"),
        QStringLiteral("Gerät ") + QString::number(CountRegisteredDevices(Database) + 1));
    values.AddOrSetValue(QStringLiteral("crt"), QString());
    values.AddOrSetValue(QStringLiteral("mdt"), QStringLiteral("0"));
    return Database.ExecSQL(
        QStringLiteral("INSERT INTO [Synchronisation] ([Value], [USER], [Type]) "
                       "VALUES (:pVal, :pUser, 300)"),
        { values.Encode(), TAppContext::UserID }, db::erInsertedID);
}

} // namespace

void TSyncForm::btnServerRegClick()
{
    if (!TAppContext::IsClientServer)
        return;
    TSyncStorage *other = FStorages->CurrentOtherStorage();
    switch (other ? other->ServerRegistrationState() : syncSRSNotSupported) {
    case syncSRSAlredyRegistred:
        showRegistration(sServerRegAlready, TMessageKind::Information);
        return;
    case syncSRSRefresh:
        showRegistration(sServerRegRefreshFirst, TMessageKind::Warning);
        return;
    case syncSRSError:
        showRegistration(sServerRegFailed, TMessageKind::Error);
        return;
    case syncSRSOk:
        break;
    default:
        showRegistration(sServerRegNotSupported, TMessageKind::Warning);
        return;
    }
    auto *context = dynamic_cast<TSyncLocalContext *>(GetLocalDataContext());
    if (!context || !context->FMain)
        return;
    db::TDatabaseHandler &database = *context->FMain;
    // The key comes from the system's random source and is never logged.
    const QString key
        = QStringLiteral("c#") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const std::int64_t id = insertDeviceRow(database, key);
    if (id <= 0)
        return;
    bool registered = false;
    try {
        registered = other->ServerRegistration(key, QStringLiteral("m2"), 7, 1);
    } catch (...) {
        registered = false;
    }
    if (registered) {
        showRegistration(sServerRegDone, TMessageKind::Information);
        return;
    }
    database.ExecSQL(
        QStringLiteral("DELETE FROM [Synchronisation] WHERE [Type]=:pTyp AND [ID]=:pID"),
        { 300, QVariant::fromValue<qlonglong>(id) });
    showRegistration(sServerRegFailed, TMessageKind::Error);
}

} // namespace synchronisation
