// The tokens of stored Dropbox accounts at rest: the installation's key file (made 0600 once,
// refused when it is a link, open to others, of another owner or of the wrong size) and the
// protected values (fresh nonce, bound to the account's user and e-mail text; plain values
// still read).
#include "DropBoxFormatFixture.h"

#include "db/DatabaseHandler.h"
#include "sync/core/AccountSecret.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncTypes.h"
#include "sync/core/SyncValues.h"
#include "sync/network/SyncSettingsTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace synchronisation;

namespace {

// Built from the class's own file name constant, so the tests inspect and spoil the very file that
// Open reads.
QString keyPath(const QTemporaryDir &Dir)
{
    return Dir.filePath(QLatin1String(TAccountSecret::KeyFileName));
}

} // namespace

TEST(DropBoxAccountSecret, TheKeyFileIsMadeOnceWithOwnerRightsOnly)
{
    QTemporaryDir dir;
    std::unique_ptr<TAccountSecret> first = TAccountSecret::Open(dir.path());
    struct stat info {};
    // lstat looks at the directory entry itself; with stat a link would report the mode and size
    // of its target.
    ASSERT_EQ(::lstat(QFile::encodeName(keyPath(dir)).constData(), &info), 0);
    // The mask drops the file type bits, leaving the permissions alone to compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // The second opening reads the same key.
    std::unique_ptr<TAccountSecret> second = TAccountSecret::Open(dir.path());
    // Protecting with one object and restoring with the other works only if both hold the same
    // key, so this would fail if the second Open had made a new one.
    const QString stored = first->Protect(QStringLiteral("sl.token"), 0, QStringLiteral("a@b.de"));
    EXPECT_EQ(second->Restore(stored, 0, QStringLiteral("a@b.de")), QStringLiteral("sl.token"));
}

TEST(DropBoxAccountSecret, KeyFilesThatAreNotTheInstallationsOwnAreRefused)
{
    // Each case starts from a good key file and spoils one property of it, so that a refusal can
    // be put down to that property.
    const struct
    {
        const char *Name;
        std::function<void(const QString &Key, const QString &Folder)> Spoil;
    } cases[] = {
        { "open to others", [](const QString &Key, const QString &) {
             ::chmod(QFile::encodeName(Key).constData(), 0644);
         } },
        { "open to the group", [](const QString &Key, const QString &) {
             ::chmod(QFile::encodeName(Key).constData(), 0640);
         } },
        { "a link", [](const QString &Key, const QString &Folder) {
             // The moved file keeps its size, mode and owner, which leaves the link in its old
             // place as the one thing to object to.
             const QString target = QDir(Folder).filePath(QStringLiteral("elsewhere.key"));
             QFile::rename(Key, target);
             QFile::link(target, Key);
         } },
        { "a folder", [](const QString &Key, const QString &) {
             // The file has to go first, because mkdir fails where a file of that name exists.
             QFile::remove(Key);
             QDir().mkdir(Key);
         } },
        { "too short", [](const QString &Key, const QString &) {
             // Truncating an existing file leaves its mode alone, so it is still 0600 and just the
             // size is wrong: 10 bytes where 32 are expected.
             QFile file(Key);
             file.open(QIODevice::WriteOnly | QIODevice::Truncate);
             file.write("0123456789");
         } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        // Makes the good key file; the returned object is dropped at once, and the Open below has
        // to judge the file as spoiled.
        TAccountSecret::Open(dir.path());
        c.Spoil(keyPath(dir), dir.path());
        EXPECT_THROW(TAccountSecret::Open(dir.path()), EAccountSecretError);
    }
    // Giving a file to another owner takes root rights, so without them this case is left out and
    // the test still passes.
    if (::geteuid() == 0) {
        QTemporaryDir dir;
        TAccountSecret::Open(dir.path());
        ASSERT_EQ(::chown(QFile::encodeName(keyPath(dir)).constData(), 12345, 12345), 0);
        EXPECT_THROW(TAccountSecret::Open(dir.path()), EAccountSecretError) << "another owner";
    }
}

TEST(DropBoxAccountSecret, ProtectedValuesOpenOnlyForTheirAccountAndKey)
{
    // Keys handed over directly must have 32 bytes, the size of the key file; no folder is
    // involved in this test.
    const TAccountSecret secret(QByteArray(32, 'k'));
    const TAccountSecret other(QByteArray(32, 'x'));
    const QString token = QStringLiteral("sl.Bx-very-secret");
    const QString email = QStringLiteral("test@example.com");
    // Same key, token, user and e-mail for both values, so any difference between them comes from
    // the nonce.
    const QString a = secret.Protect(token, 3, email);
    const QString b = secret.Protect(token, 3, email);
    EXPECT_TRUE(TAccountSecret::IsProtected(a));
    EXPECT_NE(a, b) << "a fresh nonce each time";
    EXPECT_FALSE(a.contains(token));
    EXPECT_EQ(secret.Restore(a, 3, email), token);
    EXPECT_EQ(secret.Restore(token, 3, email), token) << "a plain value reads as it is";
    // Key, user number and e-mail text must each match; these three lines change one of them at a
    // time.
    EXPECT_THROW(secret.Restore(a, 0, email), EAccountSecretError);
    EXPECT_THROW(secret.Restore(a, 3, QStringLiteral("other@example.com")), EAccountSecretError);
    EXPECT_THROW(other.Restore(a, 3, email), EAccountSecretError);
    QString damaged = a;
    // The swap guarantees a real change: an 'A' becomes 'B' and any other character becomes 'A'.
    // Writing a fixed letter could leave the value as it was.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
    EXPECT_THROW(secret.Restore(damaged, 3, email), EAccountSecretError);
    // A value with the prefix but without usable content behind it has to throw; it must not fall
    // through as plain text the way an unprefixed token does.
    EXPECT_THROW(secret.Restore(QStringLiteral("zokp1:%%%"), 3, email), EAccountSecretError);
    EXPECT_THROW(secret.Restore(QStringLiteral("zokp1:AAAA"), 3, email), EAccountSecretError);
    EXPECT_THROW(TAccountSecret(QByteArray(16, 'k')), EAccountSecretError);
}

TEST(DropBoxAccountSecret, AnAccountsTokensAreProtectedInItsValues)
{
    const TAccountSecret secret(QByteArray(32, 'k'));
    TSyncValues values;
    values.AddOrSetValue(QStringLiteral("token"), QStringLiteral("sl.access"));
    values.AddOrSetValue(QStringLiteral("refresh"), QStringLiteral("refresh-secret"));
    // The e-mail has to be among the values, since ProtectAccountValues is given no other source
    // for the text the tokens are bound to.
    values.AddOrSetValue(QStringLiteral("email"), QStringLiteral("test@example.com"));
    values.AddOrSetValue(QStringLiteral("name"), QStringLiteral("Büro"));
    ProtectAccountValues(values, secret, 7);
    const QString row = values.Encode();
    EXPECT_FALSE(row.contains(QStringLiteral("sl.access")));
    EXPECT_FALSE(row.contains(QStringLiteral("refresh-secret")));
    EXPECT_EQ(values.AsString(QStringLiteral("name"), QString()), QStringLiteral("Büro"));
    // Protecting again leaves protected values alone.
    const QString once = values.AsString(QStringLiteral("token"), QString());
    // Protecting takes a fresh nonce, so a second wrapping would change the text; an equal text
    // shows that the value was skipped.
    ProtectAccountValues(values, secret, 7);
    EXPECT_EQ(values.AsString(QStringLiteral("token"), QString()), once);

    TSyncValues loaded;
    loaded.Decode(row);
    // The failing attempt works on a copy, which keeps the decoded values intact for the
    // successful one below.
    TSyncValues wrong = loaded;
    // False stands for a value that did not open. Both tokens then stay protected, so a caller
    // does not meet a half-restored account.
    EXPECT_FALSE(RestoreAccountValues(wrong, TAccountSecret(QByteArray(32, 'x')), 7));
    EXPECT_EQ(wrong.Encode(), row) << "nothing changes when a value does not open";
    ASSERT_TRUE(RestoreAccountValues(loaded, secret, 7));
    EXPECT_EQ(loaded.AsString(QStringLiteral("token"), QString()), QStringLiteral("sl.access"));
    EXPECT_EQ(loaded.AsString(QStringLiteral("refresh"), QString()), QStringLiteral("refresh-secret"));
}

namespace {

// A host database with [Synchronisation] and the installation's key in a data folder.
struct StoredAccounts
{
    // The secret folder is a global setting, so the key used by AccountSecretOfInstallation and by
    // the table comes from this object's folder while it lives.
    StoredAccounts()
    {
        database = db::TDatabaseHandler::FromFile(db::dftSqlite,
            db::TDatabaseConfigOptions::Empty(), dir.filePath(QStringLiteral("Host.db3")));
        table = std::make_unique<TSyncSettingsTable>(database.get());
        table->EnsureTable();
        SetAccountSecretFolder(dir.path());
    }
    // Resets the global setting while the folder still exists; otherwise a later test could be
    // pointed at a removed directory.
    ~StoredAccounts() { SetAccountSecretFolder(QString()); }
    // Encodes the token just as passed in, so a test decides itself whether the row holds a plain
    // value, a protected one or one bound to another user.
    void add(std::int32_t User, const QString &Token, const QString &Email)
    {
        TSyncValues values;
        values.AddOrSetValue(QStringLiteral("token"), Token);
        values.AddOrSetValue(QStringLiteral("email"), Email);
        values.AddOrSetValue(QStringLiteral("name"), QStringLiteral("Box %1").arg(User));
        table->InsertRow(syncRowAccount, User, values.Encode());
    }
    // Reads the account in memory, not the row; the index follows the order in which LoadAccounts
    // brought the accounts in.
    QString token(int Index) const
    {
        return table->Accounts().at(std::size_t(Index))->Infos().AsString(QStringLiteral("token"), QString());
    }
    // Goes to the database past the settings table, so the tests see the stored text before
    // anything restores it.
    QString rows() const
    {
        QStringList all;
        db::TDatabaseQuery *query = database->OpenSQL(
            QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type]=2 ORDER BY [ID]"), {});
        for (; !query->Eof(); query->Next())
            all << query->FieldAsString(0, QString());
        query->Close();
        return all.join(u'\n');
    }

    // Members are destroyed in reverse order: the table goes before the database it points to, and
    // the folder last, after the database file in it is closed.
    QTemporaryDir dir;
    std::unique_ptr<db::TDatabaseHandler> database;
    std::unique_ptr<TSyncSettingsTable> table;
};

} // namespace

TEST(DropBoxAccountSecret, TheAccountLoaderRestoresProtectedTokensAndKeepsPlainOnes)
{
    dropboxtest::LogScope log;
    StoredAccounts accounts;
    std::shared_ptr<const TAccountSecret> secret = AccountSecretOfInstallation();
    ASSERT_NE(secret, nullptr);
    const QString email = QStringLiteral("test@example.com");
    accounts.add(0, secret->Protect(QStringLiteral("sl.shared"), 0, email), email);
    accounts.add(0, QStringLiteral("sl.plain"), email);
    // Protected by another installation: stays protected, so the storage asks to sign in.
    accounts.add(0, TAccountSecret(QByteArray(32, 'x')).Protect(QStringLiteral("sl.foreign"), 0, email), email);
    // Protected for user 5 but stored as user 0's row: bound to its user, it does not open.
    accounts.add(0, secret->Protect(QStringLiteral("sl.moved"), 5, email), email);
    accounts.add(4, secret->Protect(QStringLiteral("sl.mine"), 4, email), email);
    accounts.table->LoadAccounts(0);
    // Adds to the accounts already loaded: four rows of user 0 take the indexes 0 to 3 and the row
    // of user 4 takes index 4.
    accounts.table->LoadAccounts(4);
    ASSERT_EQ(accounts.table->Accounts().size(), 5u);
    EXPECT_EQ(accounts.token(0), QStringLiteral("sl.shared"));
    EXPECT_EQ(accounts.token(1), QStringLiteral("sl.plain"));
    EXPECT_TRUE(TAccountSecret::IsProtected(accounts.token(2)));
    EXPECT_TRUE(TAccountSecret::IsProtected(accounts.token(3)));
    EXPECT_EQ(accounts.token(4), QStringLiteral("sl.mine"));
    const QString logged = log.Sink->Entries.join(u'\n');
    // One message each for the foreign and the moved token; the plain one raises none.
    EXPECT_EQ(logged.count(QStringLiteral("has to sign in again")), 2);
    for (const QString &secretText : { QStringLiteral("sl."), email })
        EXPECT_FALSE(logged.contains(secretText)) << secretText.toStdString();
    // Loading restores the token in memory and leaves the row protected.
    EXPECT_FALSE(accounts.rows().contains(QStringLiteral("sl.shared")));
}

TEST(DropBoxAccountSecret, WithoutAUsableKeyProtectedTokensStayProtected)
{
    dropboxtest::LogScope log;
    StoredAccounts accounts;
    // This key is not the installation's, but the key is refused before that could matter; the
    // value must come through unchanged.
    const QString stored = TAccountSecret(QByteArray(32, 'k')).Protect(QStringLiteral("sl.t"), 0, QString());
    accounts.add(0, stored, QString());
    accounts.add(0, QStringLiteral("sl.plain"), QString());
    // The key file open to others is refused.
    ASSERT_NE(AccountSecretOfInstallation(), nullptr);
    ::chmod(QFile::encodeName(keyPath(accounts.dir)).constData(), 0644);
    // Leaving the folder and setting it again makes the next call open the key file afresh; the
    // secret was already obtained above, before the mode changed.
    SetAccountSecretFolder(QString());
    SetAccountSecretFolder(accounts.dir.path());
    QString error;
    EXPECT_EQ(AccountSecretOfInstallation(&error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("group or others")));
    accounts.table->LoadAccounts(0);
    ASSERT_EQ(accounts.table->Accounts().size(), 2u);
    EXPECT_EQ(accounts.token(0), stored);
    EXPECT_EQ(accounts.token(1), QStringLiteral("sl.plain"));
    EXPECT_TRUE(log.Sink->Entries.join(u'\n').contains(QStringLiteral("group or others")));
}

TEST(DropBoxAccountSecret, SavedAccountsHoldTheirTokensProtected)
{
    dropboxtest::LogScope log;
    StoredAccounts accounts;
    accounts.add(0, QStringLiteral("sl.plain"), QStringLiteral("test@example.com"));
    accounts.table->LoadAccounts(0);
    ASSERT_EQ(accounts.table->Accounts().size(), 1u);
    TSyncAccountInfo *account = accounts.table->Accounts().at(0);
    // Set in memory alone; the row gets it with Save.
    account->Infos().AddOrSetValue(QStringLiteral("refresh"), QStringLiteral("sl.refresh"));
    account->Save();
    // The row holds both tokens protected; the account in memory keeps them usable.
    const QString row = accounts.rows();
    // Both tokens start with "sl.", so this one search covers them.
    EXPECT_FALSE(row.contains(QStringLiteral("sl.")));
    TSyncValues stored;
    stored.Decode(row);
    EXPECT_TRUE(TAccountSecret::IsProtected(stored.AsString(QStringLiteral("token"), QString())));
    EXPECT_TRUE(TAccountSecret::IsProtected(stored.AsString(QStringLiteral("refresh"), QString())));
    // Save protects what it writes and leaves the account's own values plain, so the running
    // program can go on using them.
    EXPECT_EQ(accounts.token(0), QStringLiteral("sl.plain"));
    // A second table on the same database starts without accounts, so its values must come from
    // the saved row.
    TSyncSettingsTable again(accounts.database.get());
    again.LoadAccounts(0);
    ASSERT_EQ(again.Accounts().size(), 1u);
    EXPECT_EQ(again.Accounts().at(0)->Infos().AsString(QStringLiteral("refresh"), QString()),
        QStringLiteral("sl.refresh"));

    // Without the installation's key nothing is written.
    SetAccountSecretFolder(QString());
    account->Infos().AddOrSetValue(QStringLiteral("token"), QStringLiteral("sl.newer"));
    EXPECT_THROW(account->Save(), EAccountSecretError);
    // The nonce would change the text on any rewrite, so an equal row shows that Save threw before
    // it wrote.
    EXPECT_EQ(accounts.rows(), row);
}
