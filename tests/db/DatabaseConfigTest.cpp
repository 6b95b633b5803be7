/*
 * Checks how a database configuration is built from a file path or host, validated, copied, and
 * stored in an INI section or binary stream. Each test works in its own temporary folder and
 * points an environment variable at a machine key file there, because the stored password depends
 * on that key. Other confidential fields use a scrambled form tied to the field they belong to.
 * Round trips compare whole records, while separate tests fix the stored layout and the reaction
 * to old, edited or damaged data.
 */
#include "db/DatabaseConfig.h"

#include "db/MachineProtection.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace db;

namespace {

// Unscrambling and password failures are expected to end in this one message, whatever the cause,
// and the tests compare it literally.
const QString InvalidKey = QStringLiteral("Der Schlüssel ist ungültig.");

// Every test gets its own folder and its own machine key file.
class DatabaseConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousKey = qgetenv("ZOK_MACHINE_KEY_FILE");
        hadKey = qEnvironmentVariableIsSet("ZOK_MACHINE_KEY_FILE");
        // This only names a file in the empty folder. The key itself comes into being when
        // something is first protected.
        useKey(QStringLiteral("machine.key"));
    }
    void TearDown() override
    {
        // An unset variable and one set to an empty value are different states, so each is
        // restored in its own way.
        if (hadKey)
            qputenv("ZOK_MACHINE_KEY_FILE", previousKey);
        else
            qunsetenv("ZOK_MACHINE_KEY_FILE");
    }

    // Switches the variable and creates no file. Tests switch in the middle of their run, so the
    // tested code has to look at the variable at each use; a key cached for the whole process
    // would break them.
    void useKey(const QString &name) { qputenv("ZOK_MACHINE_KEY_FILE", path(name).toUtf8()); }
    QString path(const QString &name) const { return dir.filePath(name); }

    static QByteArray readFile(const QString &file)
    {
        QFile f(file);
        // ASSERT cannot be used in a function that returns a value. After a failed open the result
        // is empty and the caller's checks go on.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    static void writeFile(const QString &file, const QByteArray &text)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The raw value of key in the file's only section.
    static QString rawValue(const QString &file, const QString &key)
    {
        for (const QByteArray &line : readFile(file).split('\n')) {
            // The split is at the first equals sign, so a value that contains further ones stays
            // whole. Trimming drops a carriage return left over from splitting at line feeds.
            const qsizetype eq = line.indexOf('=');
            if (eq > 0 && QString::fromUtf8(line.left(eq)).trimmed() == key)
                return QString::fromUtf8(line.mid(eq + 1)).trimmed();
        }
        // This differs from an empty text, so a missing key cannot be mistaken for a key without a
        // value.
        return QStringLiteral("<missing>");
    }

    // Nearly every field differs from its default, so a field lost while saving or copying shows
    // up in a comparison. The two security flags differ from each other to reveal a swap. Every
    // call builds an equal record, which lets tests compare a changed or loaded one against a new
    // call.
    static TDatabaseConfig fullConfig()
    {
        TDatabaseConfigOptions options;
        options.SecurityConnectionEncrypt = true;
        options.SecurityConnectionTrustServerCertificate = false;
        options.AdditionalParameters = QStringLiteral("MARS=Yes");
        options.SqliteDateTimeFormat = dtfDateTime;
        options.SqliteGuidFormat = guiBinary;
        TDatabaseConfig c = TDatabaseConfig::Create(dctSqlServer, options,
            QStringLiteral("Baustelle Süd"), QStringLiteral("srv01\\SQLEXPRESS,1433"),
            QStringLiteral("Jörg"), QStringLiteral("Geheim=42;€"), true);
        c.Tag = -17;
        return c;
    }

    QTemporaryDir dir;
    QByteArray previousKey;
    bool hadKey = false;
};

// Only the platform's own exceptions are turned into text; another type passes through and fails
// the test. The marker for a missing exception cannot match an expected message.
template <class F> QString messageOf(F &&f)
{
    try {
        f();
    } catch (const platform::rtl::Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace

TEST_F(DatabaseConfigTest, FromFileDerivesTypeFolderAndName)
{
    struct Case
    {
        int fileType;
        const char *path;
        TDatabaseConfigType type;
        const char *host;
        const char *name;
    };
    // The extension matters only for file type 1, without regard to case: .accdb gives one Access
    // type, anything else in the table the other, even a name without extension. Type codes 0 and
    // 7 give dctNone, but the path is still split. A bare file name leaves the host empty.
    const Case cases[] = {
        { 1, "/data/projects/Daten.ACCDB", dctAccessAccdb, "/data/projects", "Daten.ACCDB" },
        { 1, "/data/projects/Daten.accdb", dctAccessAccdb, "/data/projects", "Daten.accdb" },
        { 1, "/data/projects/alt.mdb", dctAccessMdb, "/data/projects", "alt.mdb" },
        { 1, "/data/projects/ohne", dctAccessMdb, "/data/projects", "ohne" },
        { 2, "/data/Data.db3", dctSqlite, "/data", "Data.db3" },
        { 2, "Data.db3", dctSqlite, "", "Data.db3" },
        { 0, "/data/Data.db3", dctNone, "/data", "Data.db3" },
        { 7, "/data/Data.db3", dctNone, "/data", "Data.db3" },
    };
    for (const Case &c : cases) {
        const TDatabaseConfig config = TDatabaseConfig::FromFile(TDatabaseFileType(c.fileType),
            QString::fromUtf8(c.path), QStringLiteral("user"), QStringLiteral("pw"));
        SCOPED_TRACE(c.path);
        EXPECT_EQ(config.DatabaseType, c.type);
        EXPECT_EQ(config.HostName, QString::fromUtf8(c.host));
        EXPECT_EQ(config.DatabaseName, QString::fromUtf8(c.name));
        EXPECT_EQ(config.Username, QStringLiteral("user"));
        EXPECT_EQ(config.Password, QStringLiteral("pw"));
        EXPECT_FALSE(config.OSAuthentication);
        EXPECT_EQ(config.Options, TDatabaseConfigOptions::Empty());
    }
}

// An empty path is refused here although IsValidPathText accepts an empty text, so that function
// alone would not be enough for this check.
TEST_F(DatabaseConfigTest, FromFileRefusesEmptyOrInvalidPaths)
{
    for (const char *bad : { "", "/data/a*b.db3", "/data/a|b.db3", "/data/\"x\".db3",
             "/data/a\tb.db3", "/data/<x>.db3" }) {
        EXPECT_THROW(TDatabaseConfig::FromFile(dftSqlite, QString::fromUtf8(bad)),
            platform::rtl::EArgumentException)
            << bad;
    }
}

// Host type codes without a mapping, here 0 and 9, give dctNone and raise nothing, and the other
// values are taken over all the same. The port stays part of the host text.
TEST_F(DatabaseConfigTest, FromHostMapsHostTypes)
{
    const std::pair<int, TDatabaseConfigType> cases[] = {
        { 1, dctSqlServerNoMaintenance },
        { 2, dctMySqlShrinkable },
        { 3, dctMySql },
        { 4, dctOracle },
        { 9, dctNone },
        { 0, dctNone },
    };
    TDatabaseConfigOptions options;
    options.SecurityConnectionEncrypt = true;
    for (const auto &[hostType, type] : cases) {
        const TDatabaseConfig c = TDatabaseConfig::FromHost(TDatabaseHostType(hostType), options,
            QStringLiteral("db.local:3307"), QStringLiteral("zok"), QStringLiteral("u"),
            QStringLiteral("p"), true);
        EXPECT_EQ(c.DatabaseType, type) << "host type " << hostType;
        EXPECT_EQ(c.HostName, QStringLiteral("db.local:3307"));
        EXPECT_EQ(c.DatabaseName, QStringLiteral("zok"));
        EXPECT_TRUE(c.OSAuthentication);
        EXPECT_TRUE(c.Options.SecurityConnectionEncrypt);
    }
}

TEST_F(DatabaseConfigTest, ClientServerTypes)
{
    // Runs through the whole byte range, so codes without a named type must also answer, and
    // answer false. Sqlite, stored as 3, is not a client/server type.
    for (int code = 0; code <= 255; ++code) {
        const bool expected = code == 1 || code == 4 || code == 5 || code == 6 || code == 7;
        EXPECT_EQ(IsClientServerType(TDatabaseConfigType(code)), expected) << code;
    }
}

TEST_F(DatabaseConfigTest, OptionsDefaultsAndOptionSet)
{
    // The title is set first because a cleared record takes its application name from it. It is
    // process-wide and therefore reset at the end of the test.
    platform::dialogs::SetApplicationTitle(QStringLiteral("Pellix Test"));
    TDatabaseConfigOptions o;
    o.SecurityConnectionEncrypt = true;
    o.AdditionalParameters = QStringLiteral("x=1");
    o.SqliteDateTimeFormat = dtfString;
    o.SqliteGuidFormat = guiBinary;
    o.ApplicationName = QStringLiteral("other");
    o.Clear();
    EXPECT_FALSE(o.SecurityConnectionEncrypt);
    EXPECT_FALSE(o.SecurityConnectionTrustServerCertificate);
    EXPECT_TRUE(o.AdditionalParameters.isEmpty());
    EXPECT_EQ(o.SqliteDateTimeFormat, dtfBinary);
    EXPECT_EQ(o.SqliteGuidFormat, guiString);
    EXPECT_EQ(o.ApplicationName, QStringLiteral("Pellix Test"));
    EXPECT_EQ(o, TDatabaseConfigOptions::Empty());

    const TDatabaseConfigOptionSet sets[] = {
        {},
        { dboSecurityConnectionEncrypt },
        { dboSecurityConnectionTrustServerCertificate },
        { dboSecurityConnectionEncrypt, dboSecurityConnectionTrustServerCertificate },
    };
    for (const TDatabaseConfigOptionSet &set : sets) {
        TDatabaseConfigOptions x;
        // Copying from an option set replaces the whole record: the set carries only the flags,
        // and everything else goes back to its default.
        x.AdditionalParameters = QStringLiteral("dropped by CopyFrom");
        x.CopyFrom(set);
        EXPECT_TRUE(x.AdditionalParameters.isEmpty());
        EXPECT_EQ(x.SecurityConnectionEncrypt, set.Contains(dboSecurityConnectionEncrypt));
        EXPECT_EQ(x.AsOptionSet(), set) << int(set.Bits());
    }
    // The numeric value of the set is fixed here, so reordering the options would fail this line.
    EXPECT_EQ(TDatabaseConfigOptionSet({ dboSecurityConnectionTrustServerCertificate }).Bits(), 2);
    platform::dialogs::SetApplicationTitle(QString());
}

TEST_F(DatabaseConfigTest, CopyFromReplacesHostAndDatabaseOnlyWhenGiven)
{
    TDatabaseConfig original = fullConfig();
    // The modified host is set on the source to show that it does not travel with a copy: the
    // target gets the real host and an empty override.
    original.ModifiedHost = QStringLiteral("10.0.0.9");
    original.UseModifiedHost = true;

    TDatabaseConfig copy;
    copy.CopyFrom(original, QString(), QString());
    EXPECT_EQ(copy.HostName, original.HostName);
    EXPECT_EQ(copy.DatabaseName, original.DatabaseName);
    EXPECT_TRUE(copy.ModifiedHost.isEmpty());
    EXPECT_FALSE(copy.UseModifiedHost);
    EXPECT_EQ(copy.Tag, original.Tag);
    EXPECT_EQ(copy.Options, original.Options);
    EXPECT_EQ(copy.Password, original.Password);

    // Source and target are the same record. An implementation that cleared the target before
    // reading the source would lose the user name checked below.
    copy.CopyFrom(copy, QStringLiteral("other-host"), QStringLiteral("otherdb"));
    EXPECT_EQ(copy.HostName, QStringLiteral("other-host"));
    EXPECT_EQ(copy.DatabaseName, QStringLiteral("otherdb"));
    EXPECT_EQ(copy.Username, original.Username);
}

TEST_F(DatabaseConfigTest, LoadOfMissingFileOrTypeReturnsFalse)
{
    TDatabaseConfig c = fullConfig();
    EXPECT_FALSE(c.Load(path("absent.ini"), QStringLiteral("PX2022")));
    // The file is looked for before the record is cleared, so a missing file changes nothing. Once
    // the file exists, the record is cleared even if the section turns out to be unusable.
    EXPECT_EQ(c, fullConfig()) << "a missing file leaves the record untouched";

    // DatabaseType decides whether a section counts. The host and tag present in this one must not
    // be taken over, nor may the type from the neighbouring section be used.
    writeFile(path("s.ini"), "[PX2022]\nHostname=/data\nTag=5\n[Other]\nDatabaseType=3\n");
    EXPECT_FALSE(c.Load(path("s.ini"), QStringLiteral("PX2022")));
    EXPECT_EQ(c, TDatabaseConfig()) << "a section without DatabaseType leaves a cleared record";
    EXPECT_FALSE(c.Load(path("s.ini"), QStringLiteral("Nothing")));
    EXPECT_EQ(c.DatabaseType, dctNone);
}

TEST_F(DatabaseConfigTest, SaveLoadRoundTrip)
{
    TDatabaseConfig sqlite = TDatabaseConfig::FromFile(dftSqlite, QStringLiteral("/d/Data.db3"));
    sqlite.Options.SqliteDateTimeFormat = dtfString;
    TDatabaseConfig noSecrets = TDatabaseConfig::FromHost(
        dhtMySql, QStringLiteral("h"), QString(), QString(), QString(), false);
    // The flags are the reverse of those in fullConfig, so between the two records each flag is
    // stored once as true and once as false. The tag is the largest signed 32-bit value.
    TDatabaseConfig trust = fullConfig();
    trust.Options.SecurityConnectionTrustServerCertificate = true;
    trust.Options.SecurityConnectionEncrypt = false;
    trust.Options.SqliteDateTimeFormat = dtfBinary;
    trust.Options.SqliteGuidFormat = guiString;
    trust.Tag = 2147483647;
    const TDatabaseConfig configs[] = { fullConfig(), sqlite, noSecrets, trust };

    int i = 0;
    for (const TDatabaseConfig &saved : configs) {
        const QString section = QStringLiteral("S%1").arg(i++);
        ASSERT_TRUE(saved.Save(path("serverdb.ini"), section, 0));
        TDatabaseConfig loaded;
        // The application name is not part of the file. This preset must be overwritten by the
        // default, so that no old value survives a load.
        loaded.Options.ApplicationName = QStringLiteral("not stored");
        ASSERT_TRUE(loaded.Load(path("serverdb.ini"), section));
        EXPECT_EQ(loaded.Options.ApplicationName, TDatabaseConfigOptions::DefaultApplicationName());
        EXPECT_EQ(loaded, saved) << section.toStdString();
    }
}

// In the file the override takes the place of the host, so after loading it is the ordinary host
// and the original one is gone. The stream form behaves differently and keeps the real host.
TEST_F(DatabaseConfigTest, SaveWritesModifiedHostInsteadOfHost)
{
    TDatabaseConfig c = fullConfig();
    c.ModifiedHost = QStringLiteral("192.168.1.20,1433");
    c.UseModifiedHost = true;
    ASSERT_TRUE(c.Save(path("serverdb.ini"), QStringLiteral("PX2022"), 0));
    TDatabaseConfig loaded;
    ASSERT_TRUE(loaded.Load(path("serverdb.ini"), QStringLiteral("PX2022")));
    EXPECT_EQ(loaded.HostName, QStringLiteral("192.168.1.20,1433"));
    EXPECT_TRUE(loaded.ModifiedHost.isEmpty());
    EXPECT_FALSE(loaded.UseModifiedHost);
}

TEST_F(DatabaseConfigTest, FileHoldsNoSecretInClearText)
{
    const TDatabaseConfig c = fullConfig();
    ASSERT_TRUE(c.Save(path("serverdb.ini"), QStringLiteral("PX2022"), 0));
    const QString text = QString::fromUtf8(readFile(path("serverdb.ini")));
    // Fragments are searched as well as whole values, so a form that hid only part of a text would
    // be noticed. The host is not in the list because it is stored in plain text.
    for (const QString &secret : { c.Username, c.Password, c.DatabaseName,
             c.Options.AdditionalParameters, QStringLiteral("Geheim"), QStringLiteral("MARS") })
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();

    // Keys in their fixed order with their plain values.
    const QStringList keys = { "DatabaseType", "Hostname", "Username", "Password", "DatabaseName",
        "OSAuthentication", "SecurityConnectionEncrypt", "SecurityConnectionTrustServerCertificate",
        "AdditionalParameters", "SqliteDateTimeFormat", "SqliteGuidFormat", "Tag" };
    qsizetype last = -1;
    for (const QString &key : keys) {
        // The line break in front and the equals sign behind make sure that a whole key is found.
        // A missing key gives -1, which is never greater than the previous position, so it fails
        // just like a wrong order.
        const qsizetype at = text.indexOf(QLatin1Char('\n') + key + QLatin1Char('='));
        EXPECT_GT(at, last) << key.toStdString();
        last = at;
    }
    // These numbers are the file format: type 1, date format 3 and GUID format 2 must keep their
    // meaning, or existing files would be read differently.
    EXPECT_EQ(rawValue(path("serverdb.ini"), "DatabaseType"), "1");
    EXPECT_EQ(rawValue(path("serverdb.ini"), "Hostname"), c.HostName);
    EXPECT_EQ(rawValue(path("serverdb.ini"), "OSAuthentication"), "1");
    EXPECT_EQ(rawValue(path("serverdb.ini"), "SecurityConnectionTrustServerCertificate"), "0");
    EXPECT_EQ(rawValue(path("serverdb.ini"), "SqliteDateTimeFormat"), "3");
    EXPECT_EQ(rawValue(path("serverdb.ini"), "SqliteGuidFormat"), "2");
    EXPECT_EQ(rawValue(path("serverdb.ini"), "Tag"), "-17");
    // The password has its own marker, because it is protected with the machine key and not merely
    // scrambled like the other fields.
    EXPECT_TRUE(rawValue(path("serverdb.ini"), "Password").startsWith("~P1:"));
}

TEST_F(DatabaseConfigTest, ScrambledFormHasFixedShapeAndVaries)
{
    // The form consists of a marker and characters that have no meaning in an INI line: no equals
    // sign, semicolon or white space.
    const QRegularExpression alphabet(QStringLiteral("^~Z[A-Za-z0-9._-]*$"));
    for (const QString &value : { QString(), QStringLiteral("sa"), QStringLiteral("Müller €"),
             QString(300, QLatin1Char('x')) }) {
        const QString a
            = ScrambleConfigValue(value, TConfigField::Username, TScrambleDirection::Scramble);
        const QString b
            = ScrambleConfigValue(value, TConfigField::Username, TScrambleDirection::Scramble);
        // Each character of the value adds two to the length, on top of a fixed part. An empty
        // text gives 2 + 2 * 25 = 52 characters, "sa" gives 56 and the 300-character text 652. The
        // euro sign counts as one character because it fits the single-byte code page.
        EXPECT_EQ(a.size(), 2 + 2 * (4 + 20 + 1 + value.size())) << value.toStdString();
        EXPECT_TRUE(alphabet.match(a).hasMatch()) << a.toStdString();
        EXPECT_NE(a, b) << "random key bytes give a new text each time";
        EXPECT_EQ(
            ScrambleConfigValue(a, TConfigField::Username, TScrambleDirection::Unscramble), value);
        EXPECT_EQ(
            ScrambleConfigValue(b, TConfigField::Username, TScrambleDirection::Unscramble), value);
    }
    // Characters outside the single-byte code page are lost.
    const QString lost = ScrambleConfigValue(
        QStringLiteral("Łódź"), TConfigField::DatabaseName, TScrambleDirection::Scramble);
    // Two letters come back as question marks, while the accented o survives. No error is raised,
    // so the change shows only when the value is read back.
    EXPECT_EQ(ScrambleConfigValue(lost, TConfigField::DatabaseName, TScrambleDirection::Unscramble),
        QStringLiteral("?ód?"));
}

TEST_F(DatabaseConfigTest, UnscramblingFailuresAreInvalidKey)
{
    const QString good = ScrambleConfigValue(
        QStringLiteral("sa"), TConfigField::Username, TScrambleDirection::Scramble);
    QString damaged = good;
    // The replacement depends on the character found, so it differs from the original whatever the
    // random bytes produced.
    damaged[10] = damaged[10] == QLatin1Char('P') ? QLatin1Char('5') : QLatin1Char('P');
    // The valid form of "sa" has 56 characters, and even an empty text needs 52, so the one cut to
    // 20 cannot be complete. The last entry is intact but was made for another field, which shows
    // that a value cannot be moved from one key to another.
    const QString cases[] = {
        QStringLiteral("sa"), // clear text
        QStringLiteral("~Z"), // marker only
        good.left(20), // cut short: check tag incomplete
        damaged, // check tag or text changed
        ScrambleConfigValue(QStringLiteral("sa"), TConfigField::DatabaseName,
            TScrambleDirection::Scramble), // other field's tag
    };
    for (const QString &stored : cases) {
        EXPECT_EQ(messageOf([&] {
            ScrambleConfigValue(stored, TConfigField::Username, TScrambleDirection::Unscramble);
        }),
            InvalidKey)
            << stored.toStdString();
    }
}

TEST_F(DatabaseConfigTest, HandEditedValuesInTheFile)
{
    const QString user = ScrambleConfigValue(
        QStringLiteral("anna"), TConfigField::Username, TScrambleDirection::Scramble);
    const QString dbName = ScrambleConfigValue(
        QStringLiteral("zok"), TConfigField::DatabaseName, TScrambleDirection::Scramble);
    // The password is scrambled here like any other field, without the machine key. Load still has
    // to accept this form, while a clear-text password is refused.
    const QString legacyPassword = ScrambleConfigValue(
        QStringLiteral("alt"), TConfigField::Password, TScrambleDirection::Scramble);
    struct Case
    {
        const char *name;
        QString body;
        QString error; // empty: loads
        QString username;
        QString password;
    };
    const Case cases[] = {
        { "empty user name", "Username=\nDatabaseName=" + dbName, {}, {}, {} },
        { "no user name key", "DatabaseName=" + dbName, {}, {}, {} },
        { "empty password", "Username=" + user + "\nPassword=", {}, "anna", {} },
        { "password of an earlier version", "Password=" + legacyPassword, {}, {}, "alt" },
        { "password in clear text", "Password=alt", InvalidKey, {}, {} },
        { "user name and database name swapped", "Username=" + dbName + "\nDatabaseName=" + user,
            InvalidKey, {}, {} },
        { "clear-text user name", "Username=anna", InvalidKey, {}, {} },
        { "broken protected password", "Password=~P1:AAAA", InvalidKey, {}, {} },
        { "protected password not Base64", "Password=~P1:***", InvalidKey, {}, {} },
    };
    for (const Case &c : cases) {
        // The section is written in upper case and loaded in lower case below, so section names
        // must match without regard to case.
        writeFile(path("hand.ini"), ("[PX2022]\nDatabaseType=1\n" + c.body + "\n").toUtf8());
        TDatabaseConfig loaded;
        QString error;
        try {
            EXPECT_TRUE(loaded.Load(path("hand.ini"), QStringLiteral("px2022")));
        } catch (const platform::rtl::Exception &e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error) << c.name;
        // Fields are compared only for rows that should load. After a refusal the content of the
        // record is not specified here.
        if (c.error.isEmpty()) {
            EXPECT_EQ(loaded.Username, c.username) << c.name;
            EXPECT_EQ(loaded.Password, c.password) << c.name;
        }
    }
}

TEST_F(DatabaseConfigTest, StoredCodesAreMappedBack)
{
    struct Case
    {
        const char *lines;
        TDatabaseConfigType type;
        TDatabaseTimeFormat time;
        TDatabaseGUIDFormat guid;
        bool encrypt;
    };
    // Only the low byte of the type counts: 259 is 256 + 3 and gives Sqlite, and -1 has the low
    // byte 255 and gives dctNone. 200 has no name but is kept as it is. Missing or unknown formats
    // fall back to the defaults, and a flag is true for any value other than 0, such as 5 or -1.
    const Case cases[] = {
        { "DatabaseType=3\nSqliteDateTimeFormat=0\nSqliteGuidFormat=0", dctSqlite, dtfBinary,
            guiString, false },
        { "DatabaseType=3", dctSqlite, dtfBinary, guiString, false },
        { "DatabaseType=3\nSqliteDateTimeFormat=2\nSqliteGuidFormat=2", dctSqlite, dtfString,
            guiBinary, false },
        { "DatabaseType=3\nSqliteDateTimeFormat=3\nSqliteGuidFormat=7", dctSqlite, dtfDateTime,
            guiString, false },
        { "DatabaseType=3\nSqliteDateTimeFormat=9\nSqliteGuidFormat=1", dctSqlite, dtfBinary,
            guiString, false },
        { "DatabaseType=259\nSecurityConnectionEncrypt=5", dctSqlite, dtfBinary, guiString, true },
        { "DatabaseType=-1\nSecurityConnectionEncrypt=-1", dctNone, dtfBinary, guiString, true },
        { "DatabaseType=200", TDatabaseConfigType(200), dtfBinary, guiString, false },
    };
    for (const Case &c : cases) {
        writeFile(path("codes.ini"), QByteArray("[S]\n") + c.lines + "\n");
        TDatabaseConfig loaded;
        ASSERT_TRUE(loaded.Load(path("codes.ini"), QStringLiteral("S"))) << c.lines;
        EXPECT_EQ(loaded.DatabaseType, c.type) << c.lines;
        EXPECT_EQ(loaded.Options.SqliteDateTimeFormat, c.time) << c.lines;
        EXPECT_EQ(loaded.Options.SqliteGuidFormat, c.guid) << c.lines;
        EXPECT_EQ(loaded.Options.SecurityConnectionEncrypt, c.encrypt) << c.lines;
    }
}

TEST_F(DatabaseConfigTest, PasswordIsBoundToTheMachineKey)
{
    const TDatabaseConfig c = fullConfig();
    ASSERT_TRUE(c.Save(path("serverdb.ini"), QStringLiteral("PX2022"), 0));

    const QFileInfo key(path("machine.key"));
    ASSERT_TRUE(key.exists()) << "the key is made on first use";
    // The key file holds exactly 32 bytes.
    EXPECT_EQ(key.size(), 32);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(key.filePath()).constData(), &st), 0);
    // The mask removes the file type bits. What remains must allow reading and writing for the
    // owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TDatabaseConfig sameMachine;
    ASSERT_TRUE(sameMachine.Load(path("serverdb.ini"), QStringLiteral("PX2022")));
    EXPECT_EQ(sameMachine.Password, c.Password);

    useKey(QStringLiteral("other-machine.key"));
    // Without this call the second key file would not exist, and the next check would test a
    // missing key where it means a wrong one.
    ProtectForMachine("makes the other key"); // the other machine has a key of its own
    TDatabaseConfig otherMachine;
    EXPECT_EQ(messageOf([&] { otherMachine.Load(path("serverdb.ini"), QStringLiteral("PX2022")); }),
        InvalidKey);

    // Here the key file is missing altogether. Loading reports the same message and must not
    // create a key, since a new one could never open the stored password.
    useKey(QStringLiteral("no-key-here.key"));
    EXPECT_EQ(messageOf([&] { otherMachine.Load(path("serverdb.ini"), QStringLiteral("PX2022")); }),
        InvalidKey);
    EXPECT_FALSE(QFileInfo::exists(path("no-key-here.key"))) << "reading never makes a key";
}

TEST_F(DatabaseConfigTest, MachineProtectionRoundTripAndTampering)
{
    // Covers an empty text, a single byte and a longer run, since even an empty plain text must
    // give a sealed form that can be checked.
    for (const QByteArray &plain : { QByteArray(), QByteArray("x"), QByteArray(1000, 'z') }) {
        const QByteArray sealed = ProtectForMachine(plain);
        EXPECT_NE(sealed, ProtectForMachine(plain)) << "a fresh nonce every time";
        EXPECT_EQ(UnprotectForMachine(sealed), plain);
        for (qsizetype at : { qsizetype(0), sealed.size() / 2, sealed.size() - 1 }) {
            QByteArray tampered = sealed;
            // Flipping the lowest bit guarantees a different byte. The first, middle and last
            // positions show that the whole sealed form is covered, not just its text.
            tampered[at] = char(tampered[at] ^ 0x01);
            EXPECT_THROW(UnprotectForMachine(tampered), platform::rtl::Exception) << at;
        }
        EXPECT_THROW(UnprotectForMachine(sealed.left(10)), platform::rtl::Exception);
    }
    // The file holds 9 bytes where a key has 32. An existing key of the wrong length raises an
    // error and is neither extended nor replaced.
    writeFile(path("short.key"), "too short");
    useKey(QStringLiteral("short.key"));
    EXPECT_THROW(ProtectForMachine("x"), platform::rtl::Exception);
}

TEST_F(DatabaseConfigTest, LineBreakInAdditionalParametersIsRefused)
{
    // A lone carriage return, a lone line feed, the pair of both and the Unicode line separator
    // all count as line breaks.
    for (const char16_t *text : { u"A=1\r\nPassword=x", u"A=1\nB=2", u"A=1\r", u"A\u2028B" }) {
        TDatabaseConfig c = fullConfig();
        c.Options.AdditionalParameters = QString::fromUtf16(text);
        EXPECT_THROW(c.Options.CheckAdditionalParameters(), platform::rtl::EArgumentException);
        // The retry count is 3, yet the argument error comes through and no file appears, so the
        // text is checked before the first write.
        EXPECT_THROW(
            c.Save(path("lb.ini"), QStringLiteral("S"), 3), platform::rtl::EArgumentException);
        EXPECT_FALSE(QFileInfo::exists(path("lb.ini"))) << "nothing is written";
        platform::rtl::TMemoryStream stream;
        EXPECT_THROW(c.Save(stream), platform::rtl::EArgumentException);

        // A file that carries such a value is refused as well (the stored form holds
        // single-byte characters only, so U+2028 cannot be stored).
        if (QString::fromUtf16(text).contains(QChar(0x2028)))
            continue;
        const QString scrambled = ScrambleConfigValue(QString::fromUtf16(text),
            TConfigField::AdditionalParameters, TScrambleDirection::Scramble);
        writeFile(path("lb2.ini"),
            ("[S]\nDatabaseType=1\nAdditionalParameters=" + scrambled + "\n").toUtf8());
        TDatabaseConfig loaded;
        EXPECT_THROW(
            loaded.Load(path("lb2.ini"), QStringLiteral("S")), platform::rtl::EArgumentException);
    }
    // Built by hand, since Save refuses such a text: the type, four empty texts for host, user,
    // password and database, three false flags, then a text of 3 bytes with a line feed in the
    // middle. The stream ends there, so the error has to come from the text and not from a later
    // field.
    platform::rtl::TMemoryStream crafted;
    crafted.WriteInt32(1);
    for (int i = 0; i < 4; ++i)
        crafted.WriteInt32(0);
    for (int i = 0; i < 3; ++i)
        crafted.WriteByte(0);
    crafted.WriteInt32(3);
    crafted.WriteBytes("A\nB");
    crafted.SetPosition(0);
    TDatabaseConfig fromStream;
    EXPECT_THROW(fromStream.Load(crafted), platform::rtl::EArgumentException);

    TDatabaseConfigOptions fine;
    fine.AdditionalParameters = QStringLiteral("  MultiSubnetFailover=Yes  ");
    EXPECT_NO_THROW(fine.CheckAdditionalParameters());
}

TEST_F(DatabaseConfigTest, SaveRetriesFailedAttempts)
{
    // The folder of the file is a plain file, so every attempt fails.
    writeFile(path("blocked"), "not a folder");
    const QString target = path("blocked/serverdb.ini");
    // With 0 retries the failure is reported to the caller as an exception and not as a false
    // result.
    EXPECT_THROW(fullConfig().Save(target, QStringLiteral("S"), 0), platform::rtl::Exception);

    // The obstacle goes away while Save waits between its attempts.
    std::thread unblock([this] {
        // Long enough for the first attempt to fail. The retries and the waits between them must
        // then last beyond these 50 ms, or the save below fails.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QFile::remove(path("blocked"));
        QDir().mkpath(path("blocked"));
    });
    bool saved = false;
    EXPECT_NO_THROW(saved = fullConfig().Save(target, QStringLiteral("S"), 10));
    // The thread must be joined before it goes out of scope, because destroying a joinable thread
    // ends the program. EXPECT_NO_THROW above catches an exception from Save, so this line is
    // reached even then.
    unblock.join();
    EXPECT_TRUE(saved);
    TDatabaseConfig loaded;
    ASSERT_TRUE(loaded.Load(target, QStringLiteral("S")));
    EXPECT_EQ(loaded, fullConfig());
}

TEST_F(DatabaseConfigTest, StreamRoundTripAndLayout)
{
    TDatabaseConfig c = fullConfig();
    c.ModifiedHost = QStringLiteral("elsewhere");
    c.UseModifiedHost = true;
    c.Options.ApplicationName = QStringLiteral("Pellix");
    platform::rtl::TMemoryStream stream;
    stream.WriteByte(0xEE); // the form is written at the current position
    c.Save(stream);
    const QByteArray bytes = stream.Data();
    // Numbers are 32 bits with the lowest byte first, so type 1 is 01 00 00 00. The length is
    // passed explicitly because the literal contains zero bytes.
    EXPECT_EQ(bytes.mid(1, 4), QByteArray("\x01\x00\x00\x00", 4));
    const QByteArray host = c.HostName.toUtf8();
    // A text is stored as its byte count followed by UTF-8 bytes. The host here has 21 bytes, so
    // the count fits into one byte followed by three zeros, and the text begins at 1 + 4 + 4 = 9.
    EXPECT_EQ(bytes.mid(5, 4), QByteArray(1, char(host.size())) + QByteArray(3, '\0'));
    EXPECT_EQ(bytes.mid(9, host.size()), host) << "the host itself, not the modified host";
    EXPECT_FALSE(bytes.contains(c.Password.toUtf8()));
    EXPECT_TRUE(bytes.contains(QByteArray("~P1:")));
    // The application name comes last, and unlike the INI file the stream does store it: a count
    // of 6 and six letters, 10 bytes together.
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x06\x00\x00\x00Pellix", 10)));

    // Position 1 skips the extra leading byte, so loading starts at the current position too.
    // Having nothing left afterwards shows that Load reads exactly what Save wrote.
    stream.SetPosition(1);
    TDatabaseConfig loaded;
    loaded.Load(stream);
    TDatabaseConfig expected = c;
    expected.ModifiedHost.clear();
    expected.UseModifiedHost = false;
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(stream.Remaining(), 0);
}

TEST_F(DatabaseConfigTest, ShortAndDamagedStreams)
{
    platform::dialogs::SetApplicationTitle(QStringLiteral("Pellix"));
    // An older writer: the six first fields only, the password as plain text.
    platform::rtl::TMemoryStream old;
    // The low byte of 259 is 3, so the type is cut to a byte here as it is in the INI file.
    old.WriteInt32(259);
    for (const char *text : { "/data", "anna", "klartext", "Data.db3" }) {
        old.WriteInt32(int32_t(strlen(text)));
        old.WriteBytes(QByteArray(text));
    }
    old.WriteByte(1);
    old.SetPosition(0);
    // The record starts out filled, so a field missing from the short stream has to be reset to
    // its default and cannot keep its old value.
    TDatabaseConfig loaded = fullConfig();
    loaded.Load(old);
    EXPECT_EQ(loaded.DatabaseType, dctSqlite);
    EXPECT_EQ(loaded.HostName, QStringLiteral("/data"));
    EXPECT_EQ(loaded.Username, QStringLiteral("anna"));
    // A stream may carry the password as plain text, whereas the INI file refuses one with the
    // invalid key message.
    EXPECT_EQ(loaded.Password, QStringLiteral("klartext"));
    EXPECT_EQ(loaded.DatabaseName, QStringLiteral("Data.db3"));
    EXPECT_TRUE(loaded.OSAuthentication);
    EXPECT_FALSE(loaded.Options.SecurityConnectionEncrypt);
    EXPECT_FALSE(loaded.Options.SecurityConnectionTrustServerCertificate);
    EXPECT_TRUE(loaded.Options.AdditionalParameters.isEmpty());
    EXPECT_EQ(loaded.Tag, 0);
    EXPECT_EQ(loaded.Options.SqliteDateTimeFormat, dtfBinary);
    EXPECT_EQ(loaded.Options.SqliteGuidFormat, guiString);
    EXPECT_EQ(loaded.Options.ApplicationName, QStringLiteral("Pellix"));

    // Counts of 0 or below are empty texts; a blank application name gives the title.
    platform::rtl::TMemoryStream blanks;
    blanks.WriteInt32(3);
    // A count below 0 is followed by no bytes at all, so the next count has to be read directly
    // after it.
    blanks.WriteInt32(-5);
    for (int i = 0; i < 3; ++i)
        blanks.WriteInt32(0);
    for (int i = 0; i < 3; ++i)
        blanks.WriteByte(0);
    blanks.WriteInt32(0);
    blanks.WriteInt32(9);
    // The two bytes are the date format and the GUID format, in that order: 2 means string for the
    // first and binary for the second.
    blanks.WriteByte(2);
    blanks.WriteByte(2);
    blanks.WriteInt32(2);
    blanks.WriteBytes("  ");
    blanks.SetPosition(0);
    loaded.Load(blanks);
    EXPECT_TRUE(loaded.HostName.isEmpty());
    EXPECT_EQ(loaded.Tag, 9);
    EXPECT_EQ(loaded.Options.SqliteDateTimeFormat, dtfString);
    EXPECT_EQ(loaded.Options.SqliteGuidFormat, guiBinary);
    EXPECT_EQ(loaded.Options.ApplicationName, QStringLiteral("Pellix"));

    // Cut inside the first fields, or a count larger than the stream.
    platform::rtl::TMemoryStream full;
    fullConfig().Save(full);
    // The first two cuts end before the 4 bytes of the type are complete. The third leaves the
    // type, the host's count and 4 of its 21 bytes. A stream may end after the first six fields,
    // but not inside them.
    for (qsizetype cut : { qsizetype(0), qsizetype(2), qsizetype(12) }) {
        platform::rtl::TMemoryStream part(full.Data().left(cut));
        EXPECT_THROW(loaded.Load(part), platform::rtl::EReadError) << cut;
    }
    platform::rtl::TMemoryStream huge;
    huge.WriteInt32(3);
    // The count promises about 2 GB that the stream does not have. It must end in a read error
    // like any other short stream, not in a failed allocation.
    huge.WriteInt32(0x7FFFFFF0);
    huge.SetPosition(0);
    EXPECT_THROW(loaded.Load(huge), platform::rtl::EReadError);

    // A protected password from another machine key.
    useKey(QStringLiteral("other.key"));
    // Saving left the position at the end, so the stream is rewound before it is read again.
    full.SetPosition(0);
    EXPECT_EQ(messageOf([&] { loaded.Load(full); }), InvalidKey);
    platform::dialogs::SetApplicationTitle(QString());
}
