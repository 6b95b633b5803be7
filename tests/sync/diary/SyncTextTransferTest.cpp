// The host's text modules into the app's [vorauswahl] of a backup folder's copy: the rows of
// each category replaced with sort 0, 1, 2 ..., the copy uploaded after success only; a device
// database changed since the copy refuses the transfer and nothing is uploaded.
#include "VarnokAppDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncTextTransfer.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// A host with text modules in two categories, an app database at version 29 and a storage whose
// copy is already loaded. Whatever a test does to the device file after construction therefore
// counts as a change made after the copy.
struct Texts
{
    Texts()
        : year(2022)
    {
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path();
        dbs.CreateHost();
        // The main database has [Rubriklisten] from its upgrade.
        const auto term = [&](int Rubrik, int Column, const char *Text, int Language, int Order) {
            dbs.Main().ExecSQL(QStringLiteral("INSERT INTO [Rubriklisten] ([RubrikKode], "
                                              "[SpaltenKode], [Begriff], [LanguageCode], "
                                              "[Reihenfolge]) VALUES (:p1, :p2, :p3, :p4, :p5)"),
                { Rubrik, Column, QString::fromUtf8(Text), Language, Order });
        };
        // The two German terms are added against their Reihenfolge, so the expected order,
        // Architekt before Bauleiter, can only come from sorting. The term with language 1033 must
        // be left out of a transfer for 1031.
        term(0, 1, "Bauleiter", 1031, 2);
        term(0, 1, "Architekt", 1031, 1);
        term(0, 1, "Architect", 1033, 1);
        term(1, 1, "sonnig", 1031, 0);
        CreateAppDatabase(dbs, 29);
        AppSql(dbs, QStringLiteral("CREATE TABLE [vorauswahl] ([value] TEXT, [typ] INTEGER, [sort] INTEGER)"));
        // One row in a category the transfer fills, which must be replaced, and one in typ 5, for
        // which the host has no terms and which must stay.
        AppSql(dbs, QStringLiteral("INSERT INTO vorauswahl VALUES ('alt', 1, 0), ('bleibt', 5, 0)"));
        dbs.AddAppBook();
        // Closed before the file time is set, so that this connection cannot touch the file
        // afterwards.
        dbs.AppContext().FDatabase->Close();
        // The device file is older than the copy the load makes.
        QFile f(dbs.AppPath());
        // ReadWrite keeps the content, while WriteOnly alone would empty the database. The file
        // has to be open for setFileTime to work.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        f.close();
        storage = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
        root.reset(TSyncMetaItem::CreateRoot(storage.get()));
        EXPECT_EQ(storage->LoadMeta(false, root.get()), lsLoaded);
    }
    ~Texts()
    {
        // As long as the storage lives, TempPath has to name this fixture's directory.
        storage.reset();
        TAppContext::TempPath = oldTemp;
    }
    // Reads the device's own file, not the copy, as typ, sort and value joined by bars. The ORDER
    // BY makes the result independent of the order of insertion.
    QStringList device()
    {
        TSQLite3Database db;
        db.Open(dbs.AppPath());
        std::unique_ptr<TSQLite3Statement> s(
            db.Prepare(QStringLiteral("SELECT typ, sort, value FROM vorauswahl ORDER BY typ, sort")));
        QStringList rows;
        while (s->NextRow())
            rows << s->ColumnAsText(0) + QLatin1Char('|') + s->ColumnAsText(1) + QLatin1Char('|')
                    + s->ColumnAsText(2);
        return rows;
    }

    YearScope year;
    QTemporaryDir temp;
    QString oldTemp;
    VarnokTestDatabases dbs;
    std::unique_ptr<TSyncSQLiteStorageVK> storage;
    std::unique_ptr<TSyncMetaItem> root;
};

} // namespace

TEST(SyncTextTransfer, CategoriesAreReplacedAndUploaded)
{
    Texts texts;
    TSyncTextTransfer transfer(*texts.storage, texts.dbs.HostContext(), 1031);
    transfer.Run();
    EXPECT_FALSE(transfer.Failed);
    // Two terms in the first category and one in the second make 3 texts in 2 categories; the term
    // in the other language is not counted.
    EXPECT_EQ(transfer.CountCat, 2);
    EXPECT_EQ(transfer.CountTxt, 3);
    // Sort counts from 0 within each category and does not take over Reihenfolge: Architekt has 1
    // there and gets 0, Bauleiter has 2 and gets 1.
    EXPECT_EQ(texts.device(), (QStringList { QStringLiteral("1|0|Architekt"),
                                  QStringLiteral("1|1|Bauleiter"), QStringLiteral("5|0|bleibt"),
                                  QStringLiteral("6|0|sonnig") }));
}

// The device database changed after the copy was made: refused, nothing uploaded.
TEST(SyncTextTransfer, AChangedDeviceDatabaseIsRefused)
{
    Texts texts;
    {
        // The inner scope closes this connection before the file time is changed below.
        TSQLite3Database db;
        db.Open(texts.dbs.AppPath());
        db.Execute(QStringLiteral("INSERT INTO vorauswahl VALUES ('neu', 2, 0)"));
    }
    QFile f(texts.dbs.AppPath());
    f.open(QIODevice::ReadWrite);
    // The insert alone may come too soon after the copy for the file times to differ clearly, so
    // the device file is set a full minute ahead.
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    TSyncTextTransfer transfer(*texts.storage, texts.dbs.HostContext(), 1031);
    transfer.Run();
    EXPECT_TRUE(transfer.Failed);
    // The copy never held 'neu', so an upload would have lost it. That it is still there beside
    // 'alt' shows that the file was not replaced.
    EXPECT_EQ(texts.device(), (QStringList { QStringLiteral("1|0|alt"), QStringLiteral("2|0|neu"),
                                  QStringLiteral("5|0|bleibt") }));
}

// A failure while writing uploads nothing.
TEST(SyncTextTransfer, AFailureUploadsNothing)
{
    Texts texts;
    texts.dbs.Main().ExecSQL(QStringLiteral("INSERT INTO [Rubriklisten] ([RubrikKode], [SpaltenKode], "
                                            "[Begriff], [LanguageCode]) VALUES (6, 1, 'x', 1031)"));
    // The copy loses its table: the first category's delete fails.
    {
        TSQLite3Database copy;
        // GetDatabasePath names the storage's working copy; the device file keeps its table, and
        // device() can still read it.
        copy.Open(texts.storage->GetDatabasePath());
        copy.Execute(QStringLiteral("DROP TABLE vorauswahl"));
    }
    TSyncTextTransfer transfer(*texts.storage, texts.dbs.HostContext(), 1031);
    // Run() reports the failure through Failed and lets no exception out, so a caller has to check
    // that flag.
    transfer.Run();
    EXPECT_TRUE(transfer.Failed);
    EXPECT_EQ(texts.device(), (QStringList { QStringLiteral("1|0|alt"), QStringLiteral("5|0|bleibt") }));
}
