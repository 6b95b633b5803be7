// The rows of the host table [Synchronisation] as the network handler reads them at its start:
// configuration, leftover working copies, devices, accounts, the server registration and the
// port. Other programs share the table, so any row may be damaged. The input is a row script:
//   byte 0: bit 0 the library runs in a remote session, bit 1 the accounts of user 7 are read too;
//   then rows of (type index, user, value length, value bytes), the type index picking one of
//   the table's row types. In a type-100 value "$T" stands for the temporary folder and "$O"
//   for a folder beside it with a file that no cleanup may delete.
// Loading never raises, the chosen port is one a listener can open, every device row is
// either listed once or left as it is, and nothing outside the temporary folder goes.
#include "../FuzzSupport.h"

#include "db/DatabaseHandler.h"
#include "sync/network/SyncPortConfig.h"
#include "sync/network/SyncSettingsTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <exception>
#include <memory>

using namespace synchronisation;

namespace {

const std::array<std::int32_t, 8> RowTypes
    = { syncRowServerGuID, syncRowAccount, syncRowDevice, syncRowConfig, syncRowPort,
          syncRowServerRegistration, syncRowDatabasePath, syncRowRegisteredDevice };
const QByteArray Canary = "a working copy of another installation";

QString root()
{
    return fuzzsupport::WorkFolder() + QStringLiteral("/settings");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzzsupport::Fail("cannot set up the folders");
}

// The temporary folder with a working copy of its own, and beside it a file the rows may name.
void setUp()
{
    QDir(root()).removeRecursively();
    if (!QDir().mkpath(root() + QStringLiteral("/tmp"))
        || !QDir().mkpath(root() + QStringLiteral("/outside")))
        fuzzsupport::Fail("cannot set up the folders");
    writeFile(root() + QStringLiteral("/tmp/Copy.db3"), "copy");
    writeFile(root() + QStringLiteral("/outside/Other.db3"), Canary);
    QFile::link(
        root() + QStringLiteral("/outside/Other.db3"), root() + QStringLiteral("/tmp/Link.db3"));
}

int rows(db::TDatabaseHandler &database, std::int32_t type)
{
    return database.CalcInt32(
        QStringLiteral("SELECT COUNT(*) FROM [Synchronisation] WHERE [Type]=:p1"), 0, { type });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    setUp();
    const QString tempFolder = root() + QStringLiteral("/tmp");
    const bool remote = data[0] & 1;
    const bool userAccounts = data[0] & 2;

    std::unique_ptr<db::TDatabaseHandler> database = db::TDatabaseHandler::FromFile(
        db::dftSqlite, db::TDatabaseConfigOptions::Empty(), root() + QStringLiteral("/Host.db3"));
    TSyncSettingsTable table(database.get());
    FUZZ_CHECK(table.EnsureTable());
    database->BeginTransaction();
    for (size_t at = 1; at + 3 <= size;) {
        const std::int32_t type = RowTypes[data[at] % RowTypes.size()];
        const std::int32_t user = std::int8_t(data[at + 1]);
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        QString value = fuzzsupport::Utf8Text(data + at + 3, length);
        at += 3 + length;
        if (type == syncRowDatabasePath) {
            value.replace(QLatin1String("$T"), tempFolder);
            value.replace(QLatin1String("$O"), root() + QStringLiteral("/outside"));
        }
        table.InsertRow(type, user, value);
    }
    database->CommitTransaction();
    const int deviceRows = rows(*database, syncRowDevice);

    try {
        table.ReadOrCreateServerGuID();
        TSyncValues configs;
        table.LoadConfigs(configs);
        table.CleanupDatabasePaths(tempFolder);
        const QStringList skipped = table.LoadDevices();
        FUZZ_CHECK(table.DeviceCount() + skipped.size() <= deviceRows);
        // Earlier devices with the same address lost their rows; skipped rows stay.
        FUZZ_CHECK(rows(*database, syncRowDevice) == table.DeviceCount() + skipped.size());
        table.LoadAccounts(0);
        if (userAccounts)
            table.LoadAccounts(7);
        table.LoadServerRegistration();
        const TSyncPortConfig &config
            = table.LoadPortConfig({ QStringLiteral("PC1"), QStringLiteral("U2"), remote }, 18279);
        FUZZ_CHECK(config.Port() >= 1 && config.Port() <= 65535);
        FUZZ_CHECK(config.DBID() != 0);
    } catch (const std::exception &ex) {
        std::fprintf(stderr, "%s\n", ex.what());
        fuzzsupport::Fail("loading the settings rows raised");
    }

    QFile canary(root() + QStringLiteral("/outside/Other.db3"));
    FUZZ_CHECK(canary.open(QIODevice::ReadOnly) && canary.readAll() == Canary);
    FUZZ_CHECK(QFileInfo(tempFolder + QStringLiteral("/Link.db3")).isSymLink());
    FUZZ_CHECK(QDir(root()).entryList(
                   QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        == QStringList(
            { QStringLiteral("Host.db3"), QStringLiteral("outside"), QStringLiteral("tmp") }));
    table.ClearDevices();
    return 0;
}
