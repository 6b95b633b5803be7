/*
 * Checks how the program finds its folders through the registry and Regpath.ini, how it opens or
 * creates its SQLite database, and the helpers for thumbnails and contrast colours.
 * InitDataFolders and OpenDatabase leave their results in globals such as DataPath, FormSaver,
 * ChecklistDatabase and ContentMinor. The fixtures therefore put in a registry and a dialog
 * service of their own and clear up with FinalizeChecklistDatabase. ChecklistOpenTest builds on
 * the folder fixture but sets ProgramPath and DataPath directly, the two paths OpenDatabase works
 * from. The thumbnail and colour tests need no fixture.
 */
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ChecklistSchema.h"

#include "db/DatabaseConfig.h"
#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"
#include "db/FormSaver.h"

#include "platform/dialogs/DialogService.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Paths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace checklists;
using platform::dialogs::TDialogCall;
using platform::dialogs::TMessageKind;
using platform::dialogs::TScriptedDialogService;
using platform::registry::TMemoryRegistryStore;
using platform::registry::TRootKey;

namespace {

const QString InstallKey = QStringLiteral("SOFTWARE\\Zok GmbH\\Installdir");
const QString CommonKey = QStringLiteral("SOFTWARE\\Zok GmbH\\Common");
// WOW6432Node is where 64-bit Windows keeps the machine-wide software values of 32-bit programs.
const QString InstallKey32 = QStringLiteral("SOFTWARE\\WOW6432Node\\Zok GmbH\\Installdir");
const QString CommonKey32 = QStringLiteral("SOFTWARE\\WOW6432Node\\Zok GmbH\\Common");

// Compared as a whole with the text of the message box, so the wording, the \r breaks and the
// order of the two languages must agree to the letter.
const QString DataFolderMessage = QStringLiteral(
    "The program was not installed correctly and the data folder can not be found. Therefore "
    "the program is now terminated.\r\rDas Program wurde nicht richtig installiert und der "
    "Daten-Orner wurde nicht gefunden, daher wird das Programm jetzt beendet.");
const QString TempFolderMessage = QStringLiteral(
    "The folder for temporary files could not be created. Therefore the program is now "
    "terminated. Please check the access rights on the data directory,\r\rDer Ordner für "
    "temporäre Dateien konnte nicht erstellt werden, daher wird das Programm jetzt beendet. "
    "Bitte überprüfen Sie die Zugriffsrechte auf den Daten-Ordner.");

// A program folder, a data folder and a second folder in a temporary place, the registry in
// memory and a dialog service that records the message boxes.
class ChecklistFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        FProgram = FRoot.filePath(QStringLiteral("Program"));
        FData = FRoot.filePath(QStringLiteral("Daten"));
        FOther = FRoot.filePath(QStringLiteral("Other"));
        for (const QString &dir : { FProgram, FData, FOther })
            ASSERT_TRUE(QDir().mkpath(dir));
        FRegistry = std::make_shared<TMemoryRegistryStore>();
        // The store and the dialog service are global. Without these two the tests would depend on
        // the registry of the machine, and a message box would wait for someone to close it.
        platform::registry::SetRegistryStore(FRegistry);
        FDialogs = std::make_shared<TScriptedDialogService>();
        platform::dialogs::SetDialogService(FDialogs);
    }

    void TearDown() override
    {
        // Closes the database while its folder still exists; FRoot removes the folder when the
        // fixture is destroyed, which is after TearDown. The two calls below then take the
        // fixture's registry and dialog service out of the globals.
        FinalizeChecklistDatabase();
        platform::registry::SetRegistryStore(nullptr);
        platform::dialogs::SetDialogService(nullptr);
    }

    // "$PROG", "$DATA" and "$OTHER" stand for the three folders, "$UPPERPROG" for the
    // program folder in upper case.
    QString expand(QString text) const
    {
        // No placeholder is contained in another, as each has its own letters right after the "$",
        // so the order of the replacements does not matter.
        text.replace(QStringLiteral("$UPPERPROG"), FProgram.toUpper());
        text.replace(QStringLiteral("$PROG"), FProgram);
        text.replace(QStringLiteral("$DATA"), FData);
        text.replace(QStringLiteral("$OTHER"), FOther);
        return text;
    }

    void setValue(const QString &key, const QString &name, const QString &value)
    {
        // Placeholders are replaced before writing, so the registry holds real paths of this run.
        FRegistry->WriteValue(TRootKey::HKEY_LOCAL_MACHINE, key, name, expand(value));
    }

    void writeRegPath(const QString &name)
    {
        // The name written here is looked up in the Installdir key. If a value of that name
        // exists, it holds the data folder itself; otherwise the search goes on as if there were
        // no Regpath.ini.
        platform::ini::TIniFile(FProgram + QStringLiteral("/Regpath.ini"))
            .WriteString(QStringLiteral("Registry"), QStringLiteral("Key"), name);
    }

    QList<TDialogCall> messages() const { return FDialogs->Calls(); }

    QTemporaryDir FRoot;
    QString FProgram;
    QString FData;
    QString FOther;
    std::shared_ptr<TMemoryRegistryStore> FRegistry;
    std::shared_ptr<TScriptedDialogService> FDialogs;
};

// One state of the registry and what InitDataFolders makes of it. The registry values and dataPath
// may hold the placeholders of expand; updatePath is compared as it stands.
struct FolderCase
{
    const char *name;
    const char *regPathKey; // nullptr: no Regpath.ini
    QList<QPair<QString, QString>> install; // values of the 64-bit Installdir key
    QList<QPair<QString, QString>> install32; // values of the WOW6432Node Installdir key
    bool result;
    const char *dataPath;
    const char *updatePath;
};

TEST_F(ChecklistFoldersTest, FindsTheDataFolderThroughRegistryAndRegpath)
{
    // Without a usable Regpath.ini, the program values are compared with the program folder,
    // ignoring letter case and a trailing delimiter, and the matching "_Daten" value gives the
    // data folder. In the second case both pairs match and the "_CS" pair wins, so $DATA is taken
    // and not $OTHER. A data folder that does not exist still ends up in DataPath, though the
    // result is false. Update is read even when the search fails, from the 64-bit key first and
    // then from the 32-bit one.
    const FolderCase cases[] = {
        { "program folder in other letter case, no trailing delimiter", nullptr,
            { { "Pellix2022", "$UPPERPROG" }, { "Pellix2022_Daten", "$DATA" } }, {}, true, "$DATA",
            "" },
        { "the client/server value wins", nullptr,
            { { "Pellix2022", "$PROG/" }, { "Pellix2022_Daten", "$OTHER" },
                { "Pellix2022_CS", "$PROG" }, { "Pellix2022_CS_Daten", "$DATA" } },
            {}, true, "$DATA", "" },
        { "Regpath.ini names an existing value", "Eigene",
            { { "Eigene", "$DATA" }, { "Pellix2022", "$OTHER" }, { "Pellix2022_Daten", "$OTHER" } },
            {}, true, "$DATA", "" },
        { "Regpath.ini names a missing value", "Fehlt",
            { { "Pellix2022", "$PROG" }, { "Pellix2022_Daten", "$DATA" } }, {}, true, "$DATA", "" },
        { "no value holds the program folder", nullptr,
            { { "Pellix2022", "$OTHER" }, { "Pellix2022_Daten", "$DATA" },
                { "Update", "/opt/update" } },
            {}, false, "", "/opt/update" },
        { "empty program value", nullptr, { { "Pellix2022", "" }, { "Pellix2022_Daten", "$DATA" } },
            {}, false, "", "" },
        { "data folder value missing", nullptr, { { "Pellix2022", "$PROG" } }, {}, false, "", "" },
        { "data folder does not exist", nullptr,
            { { "Pellix2022", "$PROG" }, { "Pellix2022_Daten", "$DATA/fehlt" } }, {}, false,
            "$DATA/fehlt", "" },
        { "update only in the 32-bit key, data never from there", nullptr,
            { { "Pellix2022", "$PROG" }, { "Pellix2022_Daten", "$DATA" } },
            { { "Update", "/opt/update32" }, { "Pellix2022_Daten", "$OTHER" } }, true, "$DATA",
            "/opt/update32" },
        { "64-bit update wins", nullptr,
            { { "Pellix2022", "$PROG" }, { "Pellix2022_Daten", "$DATA" },
                { "Update", "/opt/update" } },
            { { "Update", "/opt/update32" } }, true, "$DATA", "/opt/update" },
        { "nothing but the 32-bit key", nullptr, {},
            { { "Pellix2022", "$PROG" }, { "Pellix2022_Daten", "$DATA" } }, false, "", "" },
    };
    for (const FolderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty registry, no recorded messages, no Regpath.ini and no
        // Temp folder. A Temp folder found afterwards was therefore made in this round.
        FRegistry = std::make_shared<TMemoryRegistryStore>();
        platform::registry::SetRegistryStore(FRegistry);
        FDialogs->ClearCalls();
        QFile::remove(FProgram + QStringLiteral("/Regpath.ini"));
        QDir(FData + QStringLiteral("/Temp")).removeRecursively();
        if (c.regPathKey)
            writeRegPath(QLatin1String(c.regPathKey));
        for (const auto &[name, value] : c.install)
            setValue(InstallKey, name, value);
        for (const auto &[name, value] : c.install32)
            setValue(InstallKey32, name, value);

        EXPECT_EQ(InitDataFolders(FProgram), c.result);
        // ProgramPath always gets its trailing delimiter, also when the search fails, while
        // DataPath is kept as the registry has it.
        EXPECT_EQ(ProgramPath, FProgram + QLatin1Char('/'));
        EXPECT_EQ(DataPath, expand(QLatin1String(c.dataPath)));
        EXPECT_EQ(UpdatePath, QLatin1String(c.updatePath));
        if (c.result) {
            EXPECT_TRUE(QFileInfo(FData + QStringLiteral("/Temp")).isDir());
            EXPECT_EQ(TempPath, FData + QStringLiteral("/Temp"));
            EXPECT_EQ(ConfigFile, FData + QStringLiteral("/Configs.ini"));
            // No archive folder is registered: backups go under the data folder.
            EXPECT_EQ(ArchivePath, FData + QStringLiteral("/Archiv"));
            EXPECT_NE(FormSaver, nullptr);
            EXPECT_TRUE(messages().isEmpty());
        } else {
            // Some of the earlier cases succeeded, so this also shows that a failing call clears
            // the form saver and the archive path that a former call had set.
            EXPECT_EQ(FormSaver, nullptr);
            EXPECT_EQ(ArchivePath, QString());
            // One failure shows exactly one message box.
            ASSERT_EQ(messages().size(), 1);
            EXPECT_EQ(messages()[0].text, DataFolderMessage);
            EXPECT_EQ(messages()[0].kind, TMessageKind::Error);
            EXPECT_EQ(messages()[0].caption, platform::dialogs::ApplicationTitle());
        }
    }
}

TEST_F(ChecklistFoldersTest, TempFolderThatCannotBeMadeGivesTheSecondMessage)
{
    setValue(InstallKey, QStringLiteral("Pellix2022"), QStringLiteral("$PROG"));
    setValue(InstallKey, QStringLiteral("Pellix2022_Daten"), QStringLiteral("$DATA"));
    // A file where the folder should be.
    QFile blocker(FData + QStringLiteral("/Temp"));
    // Creating the file is enough: no folder can be made under a name that a file already has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_FALSE(InitDataFolders(FProgram));
    // The data folder was found before the Temp folder failed, so DataPath is set although the
    // call returns false and no form saver exists.
    EXPECT_EQ(DataPath, FData);
    EXPECT_EQ(FormSaver, nullptr);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, TempFolderMessage);
    EXPECT_EQ(messages()[0].kind, TMessageKind::Error);
}

TEST_F(ChecklistFoldersTest, CommonAndArchiveFoldersFallBackToTheThirtyTwoBitKey)
{
    setValue(InstallKey, QStringLiteral("Pellix2022"), QStringLiteral("$PROG"));
    setValue(InstallKey, QStringLiteral("Pellix2022_Daten"), QStringLiteral("$DATA"));
    setValue(CommonKey, QStringLiteral("Common"), QStringLiteral("/opt/zok/common"));
    setValue(CommonKey32, QStringLiteral("Common"), QStringLiteral("/opt/zok32/common"));
    // The archive is registered in the 32-bit key alone while Common is in both, which shows that
    // the fallback is decided for each value and not for the key as a whole. The result gets a
    // subfolder, with a single delimiter whether or not the value ends in one.
    setValue(CommonKey32, QStringLiteral("Archiv"), QStringLiteral("/srv/archiv/"));

    ASSERT_TRUE(InitDataFolders(FProgram));
    EXPECT_EQ(CommonPath, QStringLiteral("/opt/zok/common"));
    EXPECT_EQ(ArchivePath, QStringLiteral("/srv/archiv/Pellix2022"));

    setValue(CommonKey, QStringLiteral("Archiv"), QStringLiteral("/srv/main"));
    // A second call reads the registry afresh, and now the 64-bit value comes before the 32-bit
    // one.
    ASSERT_TRUE(InitDataFolders(FProgram));
    EXPECT_EQ(ArchivePath, QStringLiteral("/srv/main/Pellix2022"));
}

TEST_F(ChecklistFoldersTest, FormLayoutHooksNeverRaise)
{
    QWidget form;
    // The object name becomes the section under which the form's size is stored, as the last check
    // reads it.
    form.setObjectName(QStringLiteral("TTestForm"));
    form.resize(321, 234);
    // No form saver at all.
    EXPECT_NO_THROW(LoadFormLayout(&form));
    EXPECT_NO_THROW(SaveFormLayout(&form));

    // A layout file that cannot be written: a folder of that name.
    ASSERT_TRUE(QDir().mkpath(FData + QStringLiteral("/Layout.ini")));
    FormSaver = std::make_unique<db::TFormSaver>(FData + QStringLiteral("/Layout.ini"), db::stIni);
    EXPECT_NO_THROW(SaveFormLayout(&form));
    EXPECT_NO_THROW(LoadFormLayout(&form));

    // A working one stores the window.
    FormSaver = std::make_unique<db::TFormSaver>(FData + QStringLiteral("/Other.ini"), db::stIni);
    SaveFormLayout(&form);
    // Read through a separate TIniFile while the form saver still exists, so the width must have
    // reached the file by the end of SaveFormLayout. The default 0 would show a missing value.
    EXPECT_EQ(platform::ini::TIniFile(FData + QStringLiteral("/Other.ini"))
                  .ReadInteger(QStringLiteral("TTestForm"), QStringLiteral("Width"), 0),
        321);
}

// ---- opening the database ------------------------------------------------------------------

class ChecklistOpenTest : public ChecklistFoldersTest
{
protected:
    void SetUp() override
    {
        ChecklistFoldersTest::SetUp();
        ProgramPath = FProgram + QLatin1Char('/');
        DataPath = FData;
    }

    QString dataFile(const QString &name) const { return FData + QLatin1Char('/') + name; }

    QStringList masterNames(const QString &type)
    {
        // Leaves out SQLite's own objects, such as automatic indexes, whose names begin with
        // "sqlite". The sorting lets the callers compare with a fixed list.
        QStringList names;
        db::TDatabaseQuery *q = ChecklistDatabase->OpenSQL(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type=:p1 AND name NOT LIKE "
                           "'sqlite%' ORDER BY name"),
            { type });
        for (; !q->Eof(); q->Next())
            names << q->FieldAsString(0, QString());
        q->Close();
        return names;
    }

    // A database file with only a DatabaseMeta table holding the given keys.
    void writeMetaOnlyDatabase(const QString &file, const QList<QPair<QString, QString>> &meta)
    {
        auto handler = db::TDatabaseHandler::FromFile(db::dftSqlite, file);
        // With no table but this one in the file, a look for the others after OpenDatabase tells
        // whether it created them.
        handler->ExecSQL(DatabaseMetaTableStatement());
        for (const auto &[name, value] : meta)
            SetDatabaseMeta(*handler, name, value);
    }
};

TEST_F(ChecklistOpenTest, NewDataFolderGetsSettingsAndAFreshDatabase)
{
    // The data folder has neither settings nor a database and the program folder has no template,
    // so OpenDatabase must make both files itself.
    OpenDatabase();
    ASSERT_NE(ChecklistDatabase, nullptr);

    // serverdb.ini [PX2022]: a SQLite file in the data folder with dates stored as text.
    platform::ini::TIniFile ini(dataFile(QStringLiteral("serverdb.ini")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("PX2022")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("PX2022"), QStringLiteral("SqliteDateTimeFormat")));
    db::TDatabaseConfig config;
    ASSERT_TRUE(config.Load(dataFile(QStringLiteral("serverdb.ini")), QStringLiteral("PX2022")));
    EXPECT_EQ(config.DatabaseType, db::dctSqlite);
    EXPECT_EQ(config.Options.SqliteDateTimeFormat, db::dtfString);
    EXPECT_EQ(config.Options.SqliteGuidFormat, db::guiString);
    // HostName holds the folder and DatabaseName the file name. ExtractFilePath keeps the trailing
    // delimiter, so HostName gets one for the comparison.
    EXPECT_EQ(platform::rtl::ExtractFilePath(dataFile(QStringLiteral("Data.db3"))),
        platform::rtl::IncludeTrailingPathDelimiter(config.HostName));
    EXPECT_EQ(config.DatabaseName, QStringLiteral("Data.db3"));

    EXPECT_EQ(masterNames(QStringLiteral("table")),
        QStringList({ "Checklists", "DatabaseMeta", "Headers", "Images", "Strukture", "Tables",
            "Values" }));
    EXPECT_EQ(masterNames(QStringLiteral("trigger")),
        QStringList({ "AutoGenerateGUIDOnChecklists", "AutoGenerateGUIDOnImages",
            "AutoGenerateGUIDOnStrukture", "AutoGenerateGUIDOnValues" }));
    EXPECT_EQ(GetDatabaseMeta(*ChecklistDatabase, QStringLiteral("version")), QStringLiteral("1"));
    // A fresh database has no content version. It counts as 2022 step 0, which is older than the
    // content the program expects.
    EXPECT_TRUE(ContentOutdated);
    EXPECT_EQ(ContentMajor, 2022);
    EXPECT_EQ(ContentMinor, 0);

    // New rows get their GUID from the triggers.
    ChecklistDatabase->ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([Text]) VALUES ('x')"));
    ChecklistDatabase->ExecSQL(QStringLiteral("INSERT INTO [Values] ([Data]) VALUES ('y')"));
    // The 4 at the start of the third group and the 8, 9, a or b at the start of the fourth are
    // the marks of a random GUID (version 4).
    const QRegularExpression guid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    for (const char *table : { "Strukture", "Values" }) {
        const QString text = ChecklistDatabase->CalcString(
            QStringLiteral("SELECT [UniqueID] FROM [%1]").arg(QLatin1String(table)));
        EXPECT_TRUE(guid.match(text).hasMatch()) << table << ": " << text.toStdString();
    }
    // The two test rows go, so that the copy left below has empty tables.
    ChecklistDatabase->ExecSQL(QStringLiteral("DELETE FROM [Strukture]"));
    ChecklistDatabase->ExecSQL(QStringLiteral("DELETE FROM [Values]"));

    // Leave the new database where a person can open it with sqlite3.
    FinalizeChecklistDatabase();
    const QString artifact
        = testsupport::artifactsDir(QStringLiteral("model")) + QStringLiteral("/Data.db3");
    // QFile::copy does not overwrite, so the copy of an earlier run must go first.
    QFile::remove(artifact);
    EXPECT_TRUE(QFile::copy(dataFile(QStringLiteral("Data.db3")), artifact));
}

TEST_F(ChecklistOpenTest, OpeningAgainKeepsTheDatabase)
{
    OpenDatabase();
    ChecklistDatabase->ExecSQL(
        QStringLiteral("INSERT INTO [Strukture] ([Text]) VALUES ('bleibt')"));
    // OpenDatabase reads the content version from the keys mayor and minor.
    SetDatabaseMeta(*ChecklistDatabase, QStringLiteral("mayor"), QStringLiteral("2022"));
    SetDatabaseMeta(*ChecklistDatabase, QStringLiteral("minor"), QStringLiteral("5"));
    // Drops the connection but leaves ProgramPath and DataPath as they are for the second
    // OpenDatabase.
    ChecklistDatabase.reset();

    OpenDatabase();
    EXPECT_EQ(ChecklistDatabase->CalcString(QStringLiteral("SELECT [Text] FROM [Strukture]")),
        QStringLiteral("bleibt"));
    EXPECT_FALSE(ContentOutdated);
    EXPECT_EQ(ContentMajor, 2022);
    EXPECT_EQ(ContentMinor, 5);
}

TEST_F(ChecklistOpenTest, ServerSettingsAreRefused)
{
    const auto config = db::TDatabaseConfig::FromHost(db::dhtSqlServer, QStringLiteral("srv"),
        QStringLiteral("Pellix"), QStringLiteral("sa"), QStringLiteral("geheim"), false);
    config.Save(dataFile(QStringLiteral("serverdb.ini")), QStringLiteral("PX2022"), 1);
    // Caught by hand and not with EXPECT_THROW, because the message is compared too.
    try {
        OpenDatabase();
        FAIL() << "server settings were accepted";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("CS NOT IMPLEMENTED!"));
    }
    // The refusal comes before any SQLite file is made.
    EXPECT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("Data.db3"))));
}

TEST_F(ChecklistOpenTest, TemplateIsCopiedAndItsVersionsDecide)
{
    // The data folder has no database yet, so OpenDatabase copies the one in the program folder's
    // Daten folder and goes on with that.
    ASSERT_TRUE(QDir().mkpath(FProgram + QStringLiteral("/Daten")));
    writeMetaOnlyDatabase(FProgram + QStringLiteral("/Daten/Data.db3"),
        { { "version", "1" }, { "mayor", "2022" }, { "minor", "5" } });

    OpenDatabase();
    EXPECT_TRUE(QFileInfo::exists(dataFile(QStringLiteral("Data.db3"))));
    // Version 1 already: no table is created.
    EXPECT_FALSE(ChecklistDatabase->TableExists(QStringLiteral("Strukture")));
    EXPECT_FALSE(ContentOutdated);
    EXPECT_EQ(ContentMajor, 2022);
    EXPECT_EQ(ContentMinor, 5);
}

TEST_F(ChecklistOpenTest, ContentVersionCheck)
{
    struct Case
    {
        const char *major;
        const char *minor;
        bool outdated;
        int expectMajor;
        int expectMinor;
    };
    // The content must be at least 2022 step 5. The year decides first: 2021 step 9 is outdated
    // despite the higher step, and 2023 step 0 is not. Within 2022, step 4 is outdated and step 5
    // is not. With neither key the version counts as 2022 step 0.
    const Case cases[] = {
        { "", "", true, 2022, 0 }, { "2022", "5", false, 2022, 5 }, { "2022", "4", true, 2022, 4 },
        { "2021", "9", true, 2021, 9 },
        { "2023", "0", false, 2023, 0 }, // a newer year is newer, whatever its step
        { "2023", "7", false, 2023, 7 },
        { "2022", "x", false, 2022, -1 }, // not a number: not outdated, minor as before
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.major) + "/" + c.minor);
        // Ends the round before and then sets the paths anew. Each case has a folder of its own,
        // v1, v2 and so on, so no database of an earlier case is opened.
        FinalizeChecklistDatabase();
        ProgramPath = FProgram + QLatin1Char('/');
        DataPath = FData + QStringLiteral("/v%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(DataPath));
        QList<QPair<QString, QString>> meta = { { "version", "1" } };
        // An empty text means that the key is not written at all, which differs from a key with an
        // unusable value.
        if (*c.major)
            meta.append({ "mayor", QLatin1String(c.major) });
        if (*c.minor)
            meta.append({ "minor", QLatin1String(c.minor) });
        writeMetaOnlyDatabase(DataPath + QStringLiteral("/Data.db3"), meta);
        // A mark to recognise an untouched value: for the minor "x" nothing is assigned, so -1 is
        // still there after opening.
        ContentMinor = -1;

        OpenDatabase();
        EXPECT_EQ(ContentOutdated, c.outdated);
        EXPECT_EQ(ContentMajor, c.expectMajor);
        EXPECT_EQ(ContentMinor, c.expectMinor);
    }
}

TEST_F(ChecklistOpenTest, VersionThatIsNoNumberRaises)
{
    // There is a DatabaseMeta table but no version key, so the schema version is not a number.
    // Unlike a bad minor, which is passed over, this stops the opening.
    writeMetaOnlyDatabase(dataFile(QStringLiteral("Data.db3")), { { "mayor", "2022" } });
    EXPECT_THROW(OpenDatabase(), platform::rtl::EConvertError);
    // The existing file stays.
    EXPECT_TRUE(QFileInfo::exists(dataFile(QStringLiteral("Data.db3"))));
}

TEST_F(ChecklistOpenTest, FailedTableCreationLeavesNoHalfMadeFile)
{
    // A folder in place of SQLite's journal makes the first write fail.
    ASSERT_TRUE(QDir().mkpath(dataFile(QStringLiteral("Data.db3-journal"))));
    // SQLite keeps its rollback journal in a file named after the database with "-journal" added.
    // The folder of that name blocks it, so creating the tables fails after the opening has begun.
    EXPECT_ANY_THROW(OpenDatabase());
    // The file did not exist before this call, so the failed call has to remove it; otherwise the
    // next start would find a database without its tables.
    EXPECT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("Data.db3"))));
    EXPECT_EQ(ChecklistDatabase, nullptr);
    // The settings file is complete and stays; the next start succeeds.
    EXPECT_TRUE(QFileInfo::exists(dataFile(QStringLiteral("serverdb.ini"))));
    // With the obstacle gone, the next call uses the settings file already there and makes a
    // complete database.
    ASSERT_TRUE(QDir(dataFile(QStringLiteral("Data.db3-journal"))).removeRecursively());
    OpenDatabase();
    EXPECT_TRUE(ChecklistDatabase->TableExists(QStringLiteral("Strukture")));
}

TEST_F(ChecklistOpenTest, FailedTableCreationKeepsAnExistingFile)
{
    // Version 0 makes OpenDatabase try to create the tables in a file that was there before. Such
    // a file may hold data, so it must survive the failure.
    writeMetaOnlyDatabase(dataFile(QStringLiteral("Data.db3")), { { "version", "0" } });
    // Has to come after the database was written, since those writes need the journal as well.
    ASSERT_TRUE(QDir().mkpath(dataFile(QStringLiteral("Data.db3-journal"))));
    EXPECT_ANY_THROW(OpenDatabase());
    EXPECT_TRUE(QFileInfo::exists(dataFile(QStringLiteral("Data.db3"))));
}

// ---- thumbnails and colours ------------------------------------------------------------------

TEST(ChecklistThumbnailTest, LongerSideBecomesTheSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        int width, height, size;
        const char *target;
        int expectWidth, expectHeight;
        const char *format;
    };
    // The shorter side is scaled by the same factor: 300 * 150 / 400 = 112.5 becomes 113, and 300
    // * 150 / 900 is 50. The extension picks the format in either letter case: jpg and jpeg give
    // JPEG, the others here PNG.
    const Case cases[] = {
        { 400, 300, 150, "a.png", 150, 113, "png" },
        { 300, 400, 150, "b.jpg", 113, 150, "jpg" },
        { 200, 200, 150, "a.JPEG", 150, 150, "jpg" },
        { 40, 30, 150, "a.bmp", 150, 113, "png" }, // scaled up; PNG whatever the name says
        { 900, 300, 150, "c.PNG", 150, 50, "png" },
        // 70 * 150 / 250 is exactly 42; floating point makes it 42.000000000000007.
        { 250, 70, 150, "d.png", 150, 42, "png" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        QImage image(c.width, c.height, QImage::Format_ARGB32);
        // Half transparent, so the JPEG cases start from an alpha channel which that format cannot
        // store.
        image.fill(QColor(200, 30, 30, 128));
        const QString source = dir.filePath(QStringLiteral("source.png"));
        ASSERT_TRUE(image.save(source));
        const QString target = dir.filePath(QLatin1String(c.target));
        SaveThumbnail(source, target, c.size);

        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The first bytes show the real format, which the name cannot: a.bmp holds a PNG.
        const QByteArray head = file.read(8);
        if (QByteArray(c.format) == "png")
            EXPECT_TRUE(head.startsWith("\x89PNG"));
        else
            EXPECT_TRUE(head.startsWith("\xFF\xD8\xFF"));
        // The format is given explicitly, because the extension of a.bmp does not fit its content.
        const QImage written(target, c.format);
        EXPECT_EQ(written.width(), c.expectWidth);
        EXPECT_EQ(written.height(), c.expectHeight);
    }
}

TEST(ChecklistThumbnailTest, UnreadableSourceAndTargetRaise)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("kein-bild.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture");
    file.close();
    // The exception type tells which side failed: EReadError for a source that is no picture,
    // EWriteError below for a target in a folder that does not exist and is not created. In the
    // first case no target file appears.
    EXPECT_THROW(
        SaveThumbnail(text, dir.filePath(QStringLiteral("t.png")), 150), platform::rtl::EReadError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("t.png"))));

    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString source = dir.filePath(QStringLiteral("s.png"));
    ASSERT_TRUE(image.save(source));
    EXPECT_THROW(SaveThumbnail(source, dir.filePath(QStringLiteral("fehlt/t.png")), 150),
        platform::rtl::EWriteError);
}

// A thumbnail that cannot be written leaves an existing file as it was.
TEST(ChecklistThumbnailTest, AFailedWriteKeepsTheExistingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("t.jpg"));
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the old thumbnail");
    existing.close();
    // JPEG cannot hold a side longer than 65500 pixels.
    QImage wide(70000, 1, QImage::Format_RGB32);
    wide.fill(Qt::white);
    const QString source = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(wide.save(source));
    // The requested size equals the width, so nothing is scaled down and the 70000 pixels reach
    // the JPEG writer. PNG has room for such a width, so the source could be saved and read, and
    // the failure falls in the writing.
    EXPECT_THROW(SaveThumbnail(source, target, 70000), platform::rtl::EWriteError);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("the old thumbnail"));
    // Just the source and the old target: the failed write leaves no extra file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(ChecklistColorTest, ContrastTextColorByLuminance)
{
    struct Case
    {
        const char *name;
        int32_t color;
        double luminance;
        int32_t text;
    };
    // Colours hold blue in the high byte, then green, then red, so 0x0000FF is red. The luminance
    // is 0.2126 red + 0.7152 green + 0.0722 blue, each divided by 255. The header grey is red 219,
    // green 217 and blue 196, which makes 215.9 / 255 = 0.8467.
    const Case cases[] = {
        { "white", 0xFFFFFF, 1.0, ColorBlack },
        { "black", 0x000000, 0.0, ColorWhite },
        { "yellow", 0x00FFFF, 0.9278, ColorBlack },
        { "blue", 0xFF0000, 0.0722, ColorWhite },
        { "red", 0x0000FF, 0.2126, ColorWhite },
        { "green", 0x00FF00, 0.7152, ColorBlack },
        { "header grey", 12900827, 0.8467, ColorBlack },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Luminance(c.color), c.luminance, 0.0001);
        EXPECT_EQ(ContrastTextColor(c.color), c.text);
    }
    // No colour is treated like a light background and gets black text.
    EXPECT_EQ(ContrastTextColor(ColorNone), ColorBlack);
    // The threshold itself gives black: a grey just below and just at 0.46.
    EXPECT_EQ(ContrastTextColor(0x757575), ColorWhite); // 117/255 = 0.4588
    EXPECT_EQ(ContrastTextColor(0x767676), ColorBlack); // 118/255 = 0.4627
}

} // namespace

// Saving deletions looks rows and values up by [ItemID], loading and copying by list, fill
// and parent row: new databases get the indexes, and a database made before them gets them
// when it is opened.
TEST_F(ChecklistOpenTest, OpeningAddsTheItemIndexesToOldDatabases)
{
    // In the order masterNames returns them, which is by name.
    const QStringList expected { "IX_Checklists_FillID", "IX_Checklists_ItemID",
        "IX_Checklists_ListID", "IX_Images_FillID", "IX_Images_ParentID", "IX_Values_FillID",
        "IX_Values_ItemID", "IX_Values_ListID" };
    OpenDatabase();
    EXPECT_EQ(masterNames(QStringLiteral("index")), expected);
    // Without its indexes the database looks like one made before they were introduced.
    for (const QString &index : expected)
        ChecklistDatabase->ExecSQL(QStringLiteral("DROP INDEX [%1]").arg(index));
    EXPECT_TRUE(masterNames(QStringLiteral("index")).isEmpty());
    ChecklistDatabase.reset();
    OpenDatabase();
    EXPECT_EQ(masterNames(QStringLiteral("index")), expected);
    // The indexes come back although the version is 1 before and after, so adding them does not
    // depend on the schema version.
    EXPECT_EQ(GetDatabaseMeta(*ChecklistDatabase, QStringLiteral("version")), QStringLiteral("1"));
}

// Camera photos above Qt's default 128 MB (about 33 megapixels) still import: read whole,
// read scaled for a preview, and made into a thumbnail.
TEST(ChecklistThumbnailTest, LargeCameraPhotosAreReadAndPreviewedScaled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("kamera.jpg"));
    {
        // 48 megapixels.
        QImage photo(8000, 6000, QImage::Format_RGB32);
        // QImage gives a null image when it cannot get the memory, so a lack of memory shows up
        // here and not as a reading error.
        ASSERT_FALSE(photo.isNull());
        photo.fill(QColor(90, 120, 60));
        ASSERT_TRUE(photo.save(source, "JPG", 30));
    }
    const QImage whole = ReadPicture(source);
    EXPECT_EQ(whole.size(), QSize(8000, 6000));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QImage preview = ReadPictureData(file.readAll(), QSize(1024, 1024));
    // The size passed in is a box the picture must fit into with its proportions kept: 6000 * 1024
    // / 8000 = 768.
    EXPECT_EQ(preview.size(), QSize(1024, 768));
    const QString thumbnail = dir.filePath(QStringLiteral("kamera_ico.png"));
    // SaveThumbnail reads the source itself, so it must cope with the large photo as well; 6000 *
    // 150 / 8000 = 112.5 gives the height 113.
    SaveThumbnail(source, thumbnail, 150);
    EXPECT_EQ(QImage(thumbnail).size(), QSize(150, 113));
}
