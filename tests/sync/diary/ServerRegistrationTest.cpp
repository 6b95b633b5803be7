// This PC's synchronisation server registered in a diary app database over a backup folder:
// the state the window asks first, the row written and uploaded with its token enciphered by
// the app database's instance GUID, and a failed upload that leaves no registered copy.
#include "VarnokAppDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/Encryption.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/ServerRegistration.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

const QString ServerGuIDText = QStringLiteral("3f2a9c1e-5b7d-4e8f-a1b2-c3d4e5f60718");
const QString Token = QStringLiteral("c#6d0f3a2e-9b41-4c77-8e15-2a9f4b7c1d03");

class Lines : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return true; }
    void Log(TSyncLogLevel, const QString &Caption, const QString &Text) override
    {
        lines << Caption + QLatin1Char(' ') + Text;
    }
    void LogEx(TSyncLogLevel, const QString &Caption, const std::exception &Ex,
        const QString &Text) override
    {
        lines << Caption + QLatin1Char(' ') + Text + QLatin1Char(' ') + QString::fromUtf8(Ex.what());
    }
    QStringList lines;
};

// An app database of a version in a backup folder, the storage over it after a meta load,
// and this PC's server as the network handler would give it.
struct Registration
{
    explicit Registration(int Version, bool Columns = true)
    {
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path();
        CreateAppDatabase(dbs, Version);
        if (Version >= 16 && Columns) {
            for (const char *column : { "addr TEXT", "stdPort INTEGER", "sslPort INTEGER",
                     "sslHash TEXT", "sslUse INTEGER", "rights INTEGER", "flags INTEGER",
                     "year INTEGER", "syncSpan TEXT", "expanded INTEGER" })
                AppSql(dbs,
                    QStringLiteral("ALTER TABLE [syncservers] ADD COLUMN ") + QLatin1String(column));
        }
        SetSyncLogSink(log);
        TSyncSQLiteStorageVK::SetServerGuIDSource([] { return ServerGuIDText; });
        SetAppSyncServerAddressSource([] {
            TAppSyncServerAddress address;
            address.Exists = true;
            address.Address = QStringLiteral("pc1.baustelle.test");
            address.StdPort = 8270;
            address.SslPort = 8271;
            address.SslHash = QStringLiteral("ab12cd");
            address.SslActivated = true;
            return address;
        });
        storage = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
    }
    ~Registration()
    {
        storage.reset();
        SetSyncLogSink(nullptr);
        TSyncSQLiteStorageVK::SetServerGuIDSource(nullptr);
        SetAppSyncServerAddressSource(nullptr);
        TAppContext::TempPath = oldTemp;
    }
    void load()
    {
        root.reset(TSyncMetaItem::CreateRoot(storage.get()));
        ASSERT_EQ(storage->LoadMeta(false, root.get()), lsLoaded);
    }
    // The device's own database (not the copy).
    QStringList deviceRows(const QString &Sql)
    {
        TSQLite3Database db;
        db.Open(dbs.AppPath());
        std::unique_ptr<TSQLite3Statement> s(db.Prepare(Sql));
        QStringList rows;
        while (s->NextRow()) {
            QStringList columns;
            for (int i = 0; i < s->ColumnCount(); ++i)
                columns << s->ColumnAsText(i);
            rows << columns.join(QLatin1Char('|'));
        }
        return rows;
    }
    // The device database a little later than the copy (the app changed it meanwhile).
    void touchDevice()
    {
        QFile file(dbs.AppPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(
            QFileInfo(file).lastModified().addSecs(60), QFileDevice::FileModificationTime));
    }

    YearScope year { 2022 };
    QTemporaryDir temp;
    QString oldTemp;
    VarnokTestDatabases dbs;
    std::shared_ptr<Lines> log = std::make_shared<Lines>();
    std::unique_ptr<TSyncSQLiteStorageVK> storage;
    std::unique_ptr<TSyncMetaItem> root;
};

} // namespace

// What the window hears before it registers: not supported up to version 15 and before the
// version is known, a refresh after the app changed its database, an error without the
// device database, and whether this PC's row is there.
TEST(ServerRegistration, TheStateFollowsVersionCopyAndRow)
{
    {
        Registration r(16);
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSNotSupported) << "no copy yet";
    }
    {
        Registration r(15);
        r.load();
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSNotSupported);
    }
    {
        Registration r(16);
        r.load();
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSOk);
        r.storage->LiteContext()->FInstanceGuID.clear();
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSNotSupported);
    }
    {
        Registration r(26);
        AddAppRow(r.dbs, QStringLiteral("syncservers"), { { "guID", ServerGuIDText } });
        r.load();
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSAlredyRegistred);
        EXPECT_FALSE(r.storage->IsLocalCopyOpen()) << "opened for the count, closed again";
        r.touchDevice();
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSRefresh);
        QFile::remove(r.dbs.AppPath());
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSError);
    }
}

// The row reaches the device with every column; the token is not in it as text and the
// instance GUID deciphers it back; the next question says registered. Neither the token nor
// the enciphered one is logged.
TEST(ServerRegistration, TheRowIsUploadedWithTheTokenEnciphered)
{
    Registration r(31);
    r.load();
    ASSERT_EQ(r.storage->ServerRegistrationState(), syncSRSOk);
    ASSERT_TRUE(r.storage->ServerRegistration(Token, QStringLiteral("m2"), 7, 1));
    EXPECT_FALSE(r.storage->IsLocalCopyOpen());

    const QStringList rows = r.deviceRows(QStringLiteral(
        "SELECT guID, name, addr, stdPort, sslPort, sslHash, sslUse, rights, flags, year, "
        "syncSpan, expanded FROM syncservers"));
    EXPECT_EQ(rows,
        QStringList { ServerGuIDText
            + QStringLiteral("|Sync-Server|pc1.baustelle.test|8270|8271|ab12cd|1|7|1|2022|m2|1") });
    const QStringList tokens = r.deviceRows(QStringLiteral("SELECT token FROM syncservers"));
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_FALSE(tokens[0].contains(Token.mid(2)));
    TEncryption cipher(QStringLiteral("varnok-test"));
    EXPECT_EQ(cipher.Decrypt(tokens[0]), Token);
    TEncryption wrong(QStringLiteral("another-instance"));
    EXPECT_NE(wrong.Decrypt(tokens[0]), Token);

    EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSAlredyRegistred)
        << "the upload brought the copy's time up to the device's";
    for (const QString &line : r.log->lines) {
        EXPECT_FALSE(line.contains(Token.mid(2))) << line.toStdString();
        EXPECT_FALSE(line.contains(tokens[0])) << line.toStdString();
    }
}

// An upload that fails leaves the device without the row and no copy that holds it: the next
// question needs a fresh copy, and a registration after it works. A table without the
// registration's columns fails before anything is written.
TEST(ServerRegistration, AFailedRegistrationLeavesNoRegisteredCopy)
{
    {
        Registration r(26);
        r.load();
        // The upload cannot write its file: a folder has its name.
        ASSERT_TRUE(QDir(r.dbs.Folder()).mkpath(QStringLiteral("SynData.db3/x")));
        EXPECT_FALSE(r.storage->ServerRegistration(Token, QStringLiteral("m2"), 7, 1));
        EXPECT_TRUE(r.deviceRows(QStringLiteral("SELECT guID FROM syncservers")).isEmpty());
        EXPECT_TRUE(r.storage->GetDatabasePath().isEmpty()) << "the copy holding the row is gone";
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSRefresh);

        QDir(QDir(r.dbs.Folder()).filePath(QStringLiteral("SynData.db3"))).removeRecursively();
        r.load();
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSOk);
        EXPECT_TRUE(r.storage->ServerRegistration(Token, QStringLiteral("m2"), 7, 1));
        EXPECT_EQ(r.deviceRows(QStringLiteral("SELECT guID FROM syncservers")),
            QStringList { ServerGuIDText });
    }
    {
        Registration r(26, false);
        r.load();
        EXPECT_FALSE(r.storage->ServerRegistration(Token, QStringLiteral("m2"), 7, 1));
        EXPECT_FALSE(r.storage->IsLocalCopyOpen());
        EXPECT_TRUE(r.deviceRows(QStringLiteral("SELECT guID FROM syncservers")).isEmpty());
        EXPECT_EQ(r.storage->ServerRegistrationState(), syncSRSOk) << "the copy is still usable";
    }
    {
        // Without the handler's registration record nothing is written.
        Registration r(26);
        SetAppSyncServerAddressSource(nullptr);
        r.load();
        EXPECT_FALSE(r.storage->ServerRegistration(Token, QStringLiteral("m2"), 7, 1));
        EXPECT_TRUE(r.deviceRows(QStringLiteral("SELECT guID FROM syncservers")).isEmpty());
    }
}
