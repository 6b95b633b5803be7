/*
 * Checks how INI files are read, edited and saved, mostly by writing known bytes, working through
 * TIniFile or TMemIniFile and comparing the exact bytes afterwards. TIniFile saves with every
 * change, while TMemIniFile collects changes until UpdateFile. A TIniFile reads the file when it
 * is constructed, so a test has to write its bytes first; later changes by others show up after
 * Reload or a save. The last tests make saves fail, where the old file must survive, and let
 * several writers share one file, where each must keep the others' changes.
 */
#include "platform/ini/IniFile.h"
#include "platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/platform/ini/TwoWriters.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using platform::ini::TIniFile;
using platform::ini::TMemIniFile;

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with an empty folder,
    // which is deleted with it.
    QTemporaryDir dir;

    QString path(const QString &name = QStringLiteral("test.ini")) const
    {
        return dir.filePath(name);
    }

    // Replaces the whole contents. The assertion leaves only this helper, so after a failed open
    // the test itself goes on.
    void writeBytes(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A file that cannot be opened gives an empty array, just like an empty file; a test that
    // needs the difference asks QFile::exists.
    QByteArray readBytes(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IniFileTest, NamesCompareWithoutCaseAndValuesAreRawToEndOfLine)
{
    // A line is split at its first equals sign and trimmed on both sides, so "  Params = a=b;c=d
    // " gives the name "Params" and the value "a=b;c=d". Quotes and semicolons inside a value are
    // ordinary text.
    writeBytes(path(),
        "[Connection]\n"
        "  Params = a=b;c=d  \n"
        "Empty=\n"
        "quoted=\"x\"\n"
        "semi=value ; not a comment\n");
    const TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("connection", "PARAMS", "def"), "a=b;c=d");
    // A key with nothing after its equals sign exists and reads as empty text; the default is only
    // for keys that are missing.
    EXPECT_EQ(ini.ReadString("CONNECTION", "empty", "def"), "");
    EXPECT_EQ(ini.ReadString("Connection", "quoted", ""), "\"x\"");
    EXPECT_EQ(ini.ReadString("Connection", "semi", ""), "value ; not a comment");
    EXPECT_EQ(ini.ReadString("Connection", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("Other", "Params", "def"), "def");
    EXPECT_TRUE(ini.SectionExists("CONNECTION"));
    EXPECT_TRUE(ini.ValueExists("connection", "params"));
    EXPECT_FALSE(ini.ValueExists("connection", "nothing"));
    EXPECT_EQ(ini.ReadSection("connection"), QStringList({ "Params", "Empty", "quoted", "semi" }));
}

TEST_F(IniFileTest, WriteReplacesExistingKeyKeepingItsSpellingAndPlace)
{
    writeBytes(path(), "[General]\nLanguage=de\nSpell=1\n");
    TIniFile ini(path());
    ini.WriteString("GENERAL", "language", "en");
    EXPECT_EQ(readBytes(path()), "[General]\nLanguage=en\nSpell=1\n");
    // "GENERAL" matched the existing section, so no second one was added.
    EXPECT_EQ(ini.ReadSections(), QStringList { "General" });
}

TEST_F(IniFileTest, CommentsUnknownLinesAndOrderSurviveARewrite)
{
    writeBytes(path(),
        "; written by hand\n"
        "stray line before any section\n"
        "[B]\n"
        "z = 1\n"
        "; about a\n"
        "a=2\n"
        "no equals sign here\n"
        "\n"
        "[A]\n"
        "k=v\n");
    TIniFile ini(path());
    ini.WriteString("B", "new", "3");
    ini.WriteString("C", "x", "y");
    // The new key goes below the last line of its section that is not blank, so the blank line
    // still separates it from [A]. The new section goes to the end after a blank line of its own.
    // Untouched lines keep their spacing, as "z = 1" shows.
    EXPECT_EQ(readBytes(path()),
        "; written by hand\n"
        "stray line before any section\n"
        "[B]\n"
        "z = 1\n"
        "; about a\n"
        "a=2\n"
        "no equals sign here\n"
        "new=3\n"
        "\n"
        "[A]\n"
        "k=v\n"
        "\n"
        "[C]\n"
        "x=y\n");
    EXPECT_EQ(ini.ReadSections(), QStringList({ "B", "A", "C" }));
    EXPECT_EQ(ini.ReadSection("b"), QStringList({ "z", "a", "new" }));
}

TEST_F(IniFileTest, LinesBeforeTheFirstSectionAndCommentsAreNotValues)
{
    // A key above the first header belongs to no section, and a semicolon makes a line a comment
    // even when it is indented.
    writeBytes(path(), "orphan=1\n[S]\n;hidden=1\n  ; also=hidden\n");
    const TIniFile ini(path());
    EXPECT_TRUE(ini.ReadSection("S").isEmpty());
    EXPECT_FALSE(ini.ValueExists("S", ";hidden"));
    EXPECT_EQ(ini.ReadSections(), QStringList { "S" });
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedByTheFirstWrite)
{
    TIniFile ini(path());
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadInteger("S", "k", 42), 42);
    // Reading must not create the file; readBytes could not show this, since it gives the same for
    // a missing and an empty file.
    EXPECT_FALSE(QFile::exists(path()));
    ini.WriteInteger("S", "k", 7);
    EXPECT_EQ(readBytes(path()), "[S]\nk=7\n");
}

TEST_F(IniFileTest, ReadsLfCrlfBomAndWindows1252)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString expected;
    };
    // The literals are split before the "e" because a hex escape takes in every hex digit that
    // follows: "\x9F" and "e" written together would be one escape. The bytes F6 and DF in the
    // last case are not valid UTF-8 there, which is what leads to reading the file as
    // Windows-1252.
    const Case cases[] = {
        { "LF",
            "[S]\nName=Gr\xC3\xB6\xC3\x9F"
            "e\nNext=1\n",
            QStringLiteral("Größe") },
        { "CRLF",
            "[S]\r\nName=Gr\xC3\xB6\xC3\x9F"
            "e\r\nNext=1\r\n",
            QStringLiteral("Größe") },
        { "BOM",
            "\xEF\xBB\xBF[S]\r\nName=Gr\xC3\xB6\xC3\x9F"
            "e\r\nNext=1",
            QStringLiteral("Größe") },
        { "cp1252",
            "[S]\r\nName=Gr\xF6\xDF"
            "e \x80\x96\r\nNext=1\r\n",
            QStringLiteral("Größe €–") },
    };
    for (const Case &c : cases) {
        writeBytes(path(), c.bytes);
        const TIniFile ini(path());
        EXPECT_EQ(ini.ReadString("S", "Name", ""), c.expected) << c.name;
        // The key on the next line shows that no carriage return spoils a number, and in the BOM
        // case that a last line without a line end is still read.
        EXPECT_EQ(ini.ReadInteger("S", "Next", 0), 1) << c.name;
    }
}

TEST_F(IniFileTest, RewriteIsUtf8WithLfWithoutBom)
{
    writeBytes(path(), "\xEF\xBB\xBF[S]\r\nA=\xC3\xA4\r\n");
    TIniFile ini(path());
    ini.WriteString("S", "B", QStringLiteral("€"));
    // The whole file is converted, not just the new line: the BOM and the carriage returns are
    // gone from the lines that were there before.
    EXPECT_EQ(readBytes(path()), "[S]\nA=\xC3\xA4\nB=\xE2\x82\xAC\n");
}

TEST_F(IniFileTest, IntegerBoolAndFloatTexts)
{
    struct Case
    {
        const char *text;
        int integer; // read with default -99
        int boolean; // read with default false: 0/1; -1 means "true read with default true"
        double number; // read with default -1.5
    };
    // Integers may be hexadecimal, written with 0x or $, but floats may not. "$FFFFFFFF" fills all
    // 32 bits and reads as -1, while 99999999999 does not fit an int and gives the default, though
    // as a float it is fine. A boolean is true for any number but 0 and for the word "true"; "1.5"
    // is no integer and gives the default. Floats take a point or a comma.
    const Case cases[] = {
        { "12", 12, 1, 12 },
        { " -7 ", -7, 1, -7 },
        { "+3", 3, 1, 3 },
        { "0", 0, 0, 0 },
        { "0x1F", 31, 1, -1.5 },
        { "$ff", 255, 1, -1.5 },
        { "$FFFFFFFF", -1, 1, -1.5 },
        { "12abc", -99, 0, -1.5 },
        { "", -99, 0, -1.5 },
        { "99999999999", -99, 0, 99999999999.0 },
        { "true", -99, 1, -1.5 },
        { "FALSE", -99, 0, -1.5 },
        { "yes", -99, 0, -1.5 },
        { "1.5", -99, 0, 1.5 },
        { "1,5", -99, 0, 1.5 },
    };
    for (const Case &c : cases) {
        writeBytes(path(), QByteArray("[S]\nv=") + c.text + "\n");
        const TIniFile ini(path());
        EXPECT_EQ(ini.ReadInteger("S", "v", -99), c.integer) << c.text;
        EXPECT_EQ(ini.ReadBool("S", "v", false), c.boolean == 1) << c.text;
        EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "v", -1.5), c.number) << c.text;
    }
    // Garbage gives the default in both directions.
    writeBytes(path(), "[S]\nv=maybe\n");
    // With false as the default, garbage and a real false look the same, so this uses true.
    EXPECT_TRUE(TIniFile(path()).ReadBool("S", "v", true));
}

TEST_F(IniFileTest, TypedWritesReadBack)
{
    TIniFile ini(path());
    ini.WriteBool("S", "on", true);
    ini.WriteBool("S", "off", false);
    ini.WriteFloat("S", "f", 0.1);
    // The smallest int. It is written as a difference because 2147483648 alone does not fit an int
    // before the minus sign is applied.
    ini.WriteInteger("S", "i", -2147483647 - 1);
    // A second object loads from disk, so the checks cover what was saved and not what the first
    // one holds in memory.
    const TIniFile again(path());
    EXPECT_EQ(again.ReadString("S", "on", ""), "1");
    EXPECT_EQ(again.ReadString("S", "off", ""), "0");
    EXPECT_EQ(again.ReadString("S", "f", ""), "0.1");
    EXPECT_EQ(again.ReadFloat("S", "f", 0), 0.1);
    EXPECT_EQ(again.ReadInteger("S", "i", 0), -2147483647 - 1);
}

TEST_F(IniFileTest, EraseSectionAndDeleteKeyReachEveryCopy)
{
    // Section A comes in two blocks, [A] and [a], and its key k three times in two spellings.
    writeBytes(path(), "[A]\nk=1\nK=2\nother=3\n[b]\nx=1\n[a]\nk=4\n");
    TIniFile ini(path());
    // All three copies must go. If only the first were deleted, the next one would show through
    // and the key would seem to exist with another value.
    ini.DeleteKey("a", "K");
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    EXPECT_EQ(ini.ReadSection("A"), QStringList { "other" });
    ini.EraseSection("A");
    EXPECT_FALSE(ini.SectionExists("a"));
    EXPECT_EQ(readBytes(path()), "[b]\nx=1\n");
}

TEST_F(IniFileTest, TextsThatWouldChangeOtherLinesAreRefused)
{
    writeBytes(path(), "[S]\nk=1\n");
    TIniFile ini(path());
    // Each of these would read back as something else: a line break in a value could add a whole
    // [Admin] section, the key "a=b" would be split at its equals sign, "[x]" would become a
    // header and ";c" a comment. A carriage return counts as a line break too.
    const struct
    {
        QString section, key, value;
    } cases[] = {
        { "S", "k", "1\n[Admin]\npassword=x" },
        { "S", "k", "a\rb" },
        { "S", "a=b", "1" },
        { "S", "[x]", "1" },
        { "S", ";c", "1" },
        { "S", "", "1" },
        { "S]\n[T", "k", "1" },
        { "S\n[T", "k", "1" }, // a line break alone
        { "S\rT", "k", "1" },
        { "S", "k\nx", "1" },
        { "S", "k\rx", "1" },
        { "", "k", "1" },
    };
    for (const auto &c : cases)
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), platform::rtl::EWriteError)
            << c.section.toStdString() << " / " << c.key.toStdString();
    // Checked after all the attempts: none of the refused writes reached the file.
    EXPECT_EQ(readBytes(path()), "[S]\nk=1\n");
}

TEST_F(IniFileTest, MemIniFileWritesOnlyOnUpdateFile)
{
    writeBytes(path(), "[S]\nk=1\n");
    TMemIniFile ini(path());
    ini.WriteString("S", "k", "2");
    ini.WriteString("T", "n", "3");
    // Deleting a key that is not there is no error and leaves no mark in the saved file.
    ini.DeleteKey("S", "absent");
    EXPECT_EQ(readBytes(path()), "[S]\nk=1\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
    ini.UpdateFile();
    EXPECT_EQ(readBytes(path()), "[S]\nk=2\n\n[T]\nn=3\n");

    ini.WriteString("S", "k", "9");
    // Reload drops changes that were not saved, so the 9 is lost and the 2 from the last
    // UpdateFile returns.
    ini.Reload();
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
}

TEST_F(IniFileTest, IniFileSeesItsOwnLoadUntilReload)
{
    writeBytes(path(), "[S]\nk=1\n");
    TIniFile ini(path());
    writeBytes(path(), "[S]\nk=2\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    ini.Reload();
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
}

// Makes a folder refuse new files, also for root (immutable attribute); false when neither
// works here.
bool lockFolder(const QString &folder)
{
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Tries to create a file instead of looking at permissions, because root may write regardless
    // of them. The probe is removed again, as a caller later compares the folder's list of files.
    auto refusesFiles = [&] {
        QFile probe(folder + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    };
    if (refusesFiles())
        return true;
    // The exit code is not used, since the command may be absent or the file system may not
    // support the attribute; the second probe decides.
    QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), folder });
    return refusesFiles();
}

void unlockFolder(const QString &folder)
{
    // The attribute has to go first: while it is set, the permissions cannot be changed either.
    QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), folder });
    QFile::setPermissions(
        folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(IniFileTest, SaveIntoAnUnwritableFolderRaisesAndKeepsTheOldFile)
{
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/settings.ini");
    writeBytes(file, "[S]\nk=old\n");
    // Both objects are made before the folder is locked, so they hold the old contents when their
    // saves fail.
    TIniFile ini(file);
    TMemIniFile mem(file);
    if (!lockFolder(folder)) {
        // Also needed when locking failed, because the write permission has already been taken
        // away by then.
        unlockFolder(folder);
        GTEST_SKIP() << "no way to make a folder unwritable here";
    }
    // Written out instead of using EXPECT_THROW because the message is checked too: it has to name
    // the file.
    try {
        ini.WriteString("S", "k", "new");
        ADD_FAILURE() << "no exception";
    } catch (const platform::rtl::EWriteError &e) {
        EXPECT_TRUE(e.Message().contains(file)) << e.what();
    }
    mem.WriteString("S", "k", "new");
    EXPECT_THROW(mem.UpdateFile(), platform::rtl::EWriteError);
    unlockFolder(folder);

    EXPECT_EQ(readBytes(file), "[S]\nk=old\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "old"); // the failed write left no trace
    EXPECT_EQ(mem.ReadString("S", "k", ""), "new"); // still in memory for another try
    // A failed save must not leave a temporary file next to the old one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { "settings.ini" });
}

TEST_F(IniFileTest, WriteThatFailsHalfwayKeepsTheOldFile)
{
    writeBytes(path(), "[S]\nk=old\n");
    TIniFile ini(path());
    // Limit the size of files this process may write, so that the write stops part-way.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the code under test can handle.
    auto *previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 20000 characters do not fit into 4096 bytes, so the save cannot be completed.
    EXPECT_THROW(
        ini.WriteString("S", "big", QString(20000, QLatin1Char('x'))), platform::rtl::EWriteError);
    // Limit and handler belong to the whole process, so they are put back before the checks and
    // before other tests run.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readBytes(path()), "[S]\nk=old\n");
    EXPECT_FALSE(ini.ValueExists("S", "big"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "test.ini" });
}

TEST_F(IniFileTest, UnreadableFileIsNeverReplaced)
{
    // Paths that exist but cannot be read as a file. Permissions do not keep root (which
    // runs the tests in CI) from reading, so a named pipe stands in for such a file: it
    // exists, it is no folder, and a save by renaming over it would succeed and lose it.
    ASSERT_EQ(mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder.ini"))));
    for (const QString &file : { path(), path(QStringLiteral("folder.ini")) }) {
        SCOPED_TRACE(file.toStdString());
        TIniFile ini(file); // returns at once: a pipe is never opened for reading
        EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
        EXPECT_THROW(ini.WriteString("S", "k", "v"), platform::rtl::EWriteError);
        TMemIniFile mem(file);
        // The change is accepted in memory; the refusal comes only with UpdateFile.
        mem.WriteString("S", "k", "v");
        EXPECT_THROW(mem.UpdateFile(), platform::rtl::EWriteError);
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // Had a save renamed a new file over the path, this would now be a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder.ini"))).isDir());
}

TEST_F(IniFileTest, WritersOfOtherKeysKeepEachOthersChanges)
{
    writeBytes(path(), "[General]\nLanguage=0\n");
    // All three objects start from the same contents and soon hold outdated copies. A save must
    // therefore apply only its own changes to the file as it is now. If archive wrote its whole
    // copy, Language would go back to 0 and File1 would be lost.
    TIniFile options(path());
    TIniFile lastUsed(path());
    TMemIniFile archive(path());
    options.WriteString("General", "Language", "1");
    lastUsed.WriteString("LastUsed", "File1", "/daten/a.db3");
    archive.WriteString("Archive", "Folder", "/sicherung");
    archive.UpdateFile();
    options.WriteString("General", "Spelling", "1");
    lastUsed.DeleteKey("General", "Language"); // erases what options wrote, not more

    TIniFile check(path());
    EXPECT_FALSE(check.ValueExists("General", "Language"));
    EXPECT_EQ(check.ReadString("General", "Spelling", ""), "1");
    EXPECT_EQ(check.ReadString("LastUsed", "File1", ""), "/daten/a.db3");
    EXPECT_EQ(check.ReadString("Archive", "Folder", ""), "/sicherung");
    // A save also brings in what the others saved.
    EXPECT_EQ(options.ReadString("LastUsed", "File1", ""), "/daten/a.db3");
}

TEST_F(IniFileTest, TwoProcessesWritingOtherKeysLoseNothing)
{
    constexpr int Count = 1000;
    RunTwoWriters(QStringLiteral("ini"), path(), QStringLiteral("LastUsed"), Count);
    // A fatal assertion inside the helper ends only the helper, so the test has to stop here
    // itself.
    if (HasFatalFailure())
        return;

    TIniFile ini(path());
    // Two writers with 1000 keys each must leave 2000 names, so a lost or a doubled key changes
    // the count.
    EXPECT_EQ(ini.ReadSection("LastUsed").size(), 2 * Count);
    // Counts mismatches so that a failure gives one number instead of up to 2000 messages. A
    // missing key reads as -1, which no i equals, so it counts as lost too.
    int lost = 0;
    for (int i = 0; i < Count; ++i)
        for (const char *prefix : { "a", "b" })
            if (ini.ReadInteger("LastUsed", prefix + QString::number(i), -1) != i)
                ++lost;
    EXPECT_EQ(lost, 0);
}

} // namespace
