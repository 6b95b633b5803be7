/*
 * Exercises the process-wide program log through its static functions and compares what lands on
 * disk with texts built here. Before a test the fixture closes a log that is still open, then
 * installs a scripted dialog service and a fixed clock, so time stamps are predictable and dialogs
 * are recorded instead of shown. The usual path is init, some writes, logFileAbschliessen and then
 * a read of the whole file. Log, clock and dialog service are shared by the whole process, so a
 * test that changes them has to leave them reset for the next one.
 */
#include "sync/utils/ProgramLog.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace synchronisation;
using platform::dialogs::TDialogCall;
using platform::dialogs::TScriptedDialogService;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. A missing log
// therefore shows up as a failed comparison in the caller.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Returns void because the ASSERT macros leave the function with a plain return. They end only
// this helper, so the calling test goes on after a failure here. The folder must already exist.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The build's version as the log shows it: four numbers.
QByteArray expectedVersion()
{
    QStringList parts = QStringLiteral(ZOK_PROJECT_VERSION).split(u'.');
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.join(u'.').toLatin1();
}

QByteArray programPath()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toUtf8();
}

class ProgramLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log is static, so it can still be open from earlier use in the same process. Closing
        // it first lets the init of the test open its own file.
        TLogFileDorv::logFileAbschliessen();
        dialogs = std::make_shared<TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        // 5 March 2024, 14:07:09 in the German short date and long time format.
        TLogFileDorv::setClock(
            [] { return platform::rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0); });
        ASSERT_TRUE(dir.isValid());
        // The folder "Log" does not exist yet. Tests that call init straight away also rely on
        // init creating it.
        fileName = dir.filePath(QStringLiteral("Log/Logfile_Synchronisation.txt"));
    }
    void TearDown() override
    {
        // Closing comes first because it writes the end banner, which needs the fixed clock, and
        // may report errors through the dialog service. The temporary folder is deleted later,
        // with the fixture object.
        TLogFileDorv::logFileAbschliessen();
        TLogFileDorv::setClock({});
        platform::dialogs::SetDialogService(nullptr);
    }

    std::shared_ptr<TScriptedDialogService> dialogs;
    QTemporaryDir dir;
    QString fileName;
};

const QByteArray stamp = "05.03.2024 14:07:09";

// What init appends to the file: a line of 48 dashes, the start line and the version line. The
// file header is not part of it, since that appears only in a new file.
QByteArray startBanner()
{
    return QByteArray(48, '-') + "\r\nlog info   Programmstart: " + stamp + " - " + programPath()
        + "\r\nVersion: " + expectedVersion() + "\r\n";
}

QByteArray endBanner()
{
    return "log info   Programmende: " + stamp + " - " + programPath() + "\r\n"
        + QByteArray(48, '-') + "\r\n";
}

TEST_F(ProgramLogTest, WritesEveryKindOfEntryByteForByte)
{
    TLogFileDorv::init(fileName);
    EXPECT_EQ(TLogFileDorv::getLogLevel(), logINF);
    // Raising the level writes an entry of its own, the "App: ... DebugLevel = 4" line in the
    // expected text, where 4 is the value of logDEBUG.
    ASSERT_TRUE(TLogFileDorv::setLogLevel(logDEBUG));
    EXPECT_EQ(TLogFileDorv::getLogLevel(), logDEBUG);

    EXPECT_TRUE(TLogFileDorv::logWriteLn(logCRIT, QStringLiteral("a")));
    EXPECT_TRUE(TLogFileDorv::logWriteLn(logERR, QStringLiteral("b")));
    EXPECT_TRUE(TLogFileDorv::logWriteLn(logWARN, QStringLiteral("c")));
    EXPECT_TRUE(TLogFileDorv::logWriteLn(logINF, QStringLiteral("Größe 5 €")));
    EXPECT_TRUE(TLogFileDorv::logWriteLn(logDEBUG, QStringLiteral("e")));
    // A value outside the named levels still passes the filter and gets the same dashes as a debug
    // entry instead of a label.
    EXPECT_TRUE(TLogFileDorv::logWriteLn(TLogLevel(-1), QStringLiteral("f")));

    // An exception carrying two inner ones; the middle one has a stack trace.
    platform::rtl::EConvertError middle(QStringLiteral("middle"));
    // make_exception_ptr copies its argument, so the stack trace and the inner exception must be
    // set on middle before it is wrapped into outer.
    middle.SetStackTrace(QStringLiteral("at one\r\nat two"));
    middle.SetInnerException(std::make_exception_ptr(std::runtime_error("innermost")));
    platform::rtl::EInOutError outer(QStringLiteral("outer"));
    outer.SetInnerException(std::make_exception_ptr(middle));
    EXPECT_TRUE(TLogFileDorv::logWriteEx(logERR, outer, QStringLiteral("Caption")));
    // Without stack trace and inner exception: exactly one line.
    EXPECT_TRUE(TLogFileDorv::logWriteEx(logWARN, std::logic_error("plain")));

    // This entry carries neither stamp nor label; it is set off by an empty line before and after
    // it.
    EXPECT_TRUE(TLogFileDorv::formatWriteLn(QStringLiteral("formatted")));
    // The end banner is written only on closing, so the file is read after this call.
    TLogFileDorv::logFileAbschliessen();

    // Entry texts are stored in the Windows ANSI code page: "ö", "ß" and "€" become the single
    // bytes F6, DF and 80. The literal is split after \xDF because the following "e" would
    // otherwise be read as another hex digit of the escape.
    const QByteArray expected = "Logdatei - Logfile_Synchronisation.txt\r\n" + QByteArray(59, '-')
        + "\r\n\r\n" + startBanner() + "\r\nlog info   App: "
        + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8()
        + " -- Arbeite mit DebugLevel = 4\r\n\r\n" + "  " + stamp + " - Kritisch: a\r\n" + "  "
        + stamp + " -   Fehler: b\r\n" + "  " + stamp + " -  Warnung: c\r\n" + "  " + stamp
        + " -     Info: Gr\xF6\xDF"
          "e 5 \x80\r\n"
        + "  " + stamp + " -  -------: e\r\n" + "  " + stamp + " -  -------: f\r\n" + "  " + stamp
        + " -   Fehler: Caption - outer (EInOutError)\r\n"
        + "                    ->  INNER : middle (EConvertError)\r\n" + "at one\r\nat two\r\n"
        + "                    ->  INNER : innermost (runtime_error)\r\n" + "  " + stamp
        + " -  Warnung: plain (logic_error)\r\n" + "\r\nformatted\r\n\r\n" + endBanner();
    EXPECT_EQ(readAll(fileName), expected);
    EXPECT_TRUE(dialogs->Calls().isEmpty());
}

// The time stamps are in the process-wide regional settings: with English ones the entry
// carries the English date.
TEST_F(ProgramLogTest, TimeStampsFollowTheProcessWideRegionalSettings)
{
    // The settings belong to the whole process and are put back by hand below. Only EXPECT checks
    // stand in between, so a failed one does not skip the restore.
    const platform::rtl::TFormatSettings saved = platform::rtl::RegionalSettings();
    platform::rtl::SetRegionalSettings(platform::rtl::TFormatSettings::English());
    TLogFileDorv::init(fileName);
    EXPECT_TRUE(TLogFileDorv::logWriteLn(logCRIT, QStringLiteral("a")));
    TLogFileDorv::logFileAbschliessen();
    platform::rtl::SetRegionalSettings(saved);
    const QByteArray written = readAll(fileName);
    // The fixed clock still says 5 March; English settings put the month first, hence 03/05/2024.
    EXPECT_TRUE(written.contains("  03/05/2024 14:07:09 - Kritisch: a\r\n")) << written.constData();
    EXPECT_FALSE(written.contains(stamp)) << written.constData();
}

TEST_F(ProgramLogTest, RotatesOnlyAboveTwoMebibytes)
{
    // The limit is 2 * 1024 * 1024 = 2097152 bytes. A file of exactly that size is continued, one
    // byte more moves it to ".sav".
    const struct
    {
        qint64 size;
        bool rotated;
    } cases[] = { { 2097152, false }, { 2097153, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        // writeFile creates no folders, and here the old log must exist before init runs.
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        const QByteArray old(c.size, 'x');
        writeFile(fileName, old);
        writeFile(fileName + ".sav", "older generation");

        TLogFileDorv::init(fileName);
        TLogFileDorv::logFileAbschliessen();

        const QByteArray now = readAll(fileName);
        // After a rotation the old content replaces the earlier ".sav", and the new file starts
        // with the header. Without one, the banners are appended directly to the old bytes and no
        // second header is written.
        if (c.rotated) {
            EXPECT_EQ(readAll(fileName + ".sav"), old);
            EXPECT_EQ(now,
                "Logdatei - Logfile_Synchronisation.txt\r\n" + QByteArray(59, '-') + "\r\n\r\n"
                    + startBanner() + endBanner());
        } else {
            EXPECT_EQ(readAll(fileName + ".sav"), "older generation");
            EXPECT_EQ(now, old + startBanner() + endBanner());
        }
        QFile::remove(fileName);
        QFile::remove(fileName + ".sav");
    }
}

TEST_F(ProgramLogTest, OpensOncePerModule)
{
    // Without an open log, changes and entries are refused with false rather than an exception,
    // and the level reads as logINF.
    EXPECT_FALSE(TLogFileDorv::setLogLevel(logDEBUG)); // before init
    EXPECT_EQ(TLogFileDorv::getLogLevel(), logINF);
    EXPECT_FALSE(TLogFileDorv::logWriteLn(logCRIT, QStringLiteral("nowhere")));

    TLogFileDorv::init(fileName);
    const QByteArray afterFirst = readAll(fileName);
    // Paths are compared without regard to case. Were the upper-case spelling taken for another
    // file, init would raise as it does for the second log below.
    TLogFileDorv::init(fileName.toUpper()); // the same file by another spelling: nothing new
    EXPECT_EQ(readAll(fileName), afterFirst);

    const QString other = dir.filePath(QStringLiteral("other.txt"));
    try {
        TLogFileDorv::init(other);
        FAIL() << "a second log was opened";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Unerlaubter Versuch, eine weitere Logdatei unter \"%1\" zu erstellen.")
                .arg(other));
    }
    // The refusal comes before anything is created on disk, and the first log stays usable.
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_TRUE(TLogFileDorv::logWriteLn(logINF, QStringLiteral("still here")));
    // The entry can be read while the log is still open, so it does not wait in a buffer until
    // closing.
    EXPECT_TRUE(readAll(fileName).endsWith(" -     Info: still here\r\n"));

    // Below the level nothing is written.
    const QByteArray before = readAll(fileName);
    // False also means "filtered out": at logINF a debug entry is dropped without touching the
    // file.
    EXPECT_FALSE(TLogFileDorv::logWriteLn(logDEBUG, QStringLiteral("hidden")));
    EXPECT_FALSE(TLogFileDorv::logWriteEx(logDEBUG, std::runtime_error("hidden")));
    EXPECT_EQ(readAll(fileName), before);

    // After closing, a later init opens the log again (on any file).
    TLogFileDorv::logFileAbschliessen();
    TLogFileDorv::init(other);
    EXPECT_TRUE(TLogFileDorv::logWriteLn(logINF, QStringLiteral("x")));
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(ProgramLogTest, OpeningFailureIsShownRaisedAndRemembered)
{
    // The log's folder is a file, so the log cannot be created.
    writeFile(dir.filePath(QStringLiteral("Log")), "in the way");
    // The first failure is reported twice, by a dialog to the user and by an exception to the
    // caller.
    EXPECT_THROW(TLogFileDorv::init(fileName), platform::rtl::Exception);
    const QList<TDialogCall> calls = dialogs->Calls();
    // An ASSERT, because calls[0] is read next and must exist.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].text.startsWith(QStringLiteral(
        "Aufgrund folgenden Problems konnte kein Zugriff auf die Logdatei hergestellt "
        "werden:\n\r")))
        << calls[0].text.toStdString();

    EXPECT_FALSE(TLogFileDorv::logWriteLn(logCRIT, QStringLiteral("lost")));
    EXPECT_FALSE(TLogFileDorv::setLogLevel(logDEBUG));
    try {
        // A second init does not try the file again. It raises a different message, which names
        // the log file.
        TLogFileDorv::init(fileName);
        FAIL() << "a failed log was opened again";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(
            e.Message(), QStringLiteral("Kein Zugriff auf Logdatei \"%1\" möglich").arg(fileName));
    }
}

TEST_F(ProgramLogTest, WriteErrorsGiveFalse)
{
    TLogFileDorv::init(fileName);
    // The log file turns into a folder: every write fails.
    ASSERT_TRUE(QFile::remove(fileName));
    // On Unix a handle kept open would go on writing to the removed file, so the failures below
    // depend on the log opening its path anew for each write.
    ASSERT_TRUE(QDir().mkpath(fileName));
    EXPECT_FALSE(TLogFileDorv::logWriteLn(logCRIT, QStringLiteral("x")));
    EXPECT_FALSE(TLogFileDorv::logWriteEx(logCRIT, std::runtime_error("x")));
    // logWriteLn and logWriteEx report a failed write by their result alone, without a dialog.
    EXPECT_TRUE(dialogs->Calls().isEmpty());

    // Each of the next three calls shows one dialog, and the checks below rely on this order.
    // setLogLevel fails as well because changing the level writes an entry.
    EXPECT_FALSE(TLogFileDorv::formatWriteLn(QStringLiteral("entry")));
    EXPECT_FALSE(TLogFileDorv::setLogLevel(logWARN));
    TLogFileDorv::logFileAbschliessen();
    const QList<TDialogCall> calls = dialogs->Calls();
    ASSERT_EQ(calls.size(), 3);
    // The first two texts are compared by their beginning only, since the reason for the error
    // follows. The third has no such part and is compared whole.
    EXPECT_TRUE(
        calls[0].text.startsWith(QStringLiteral("Folgender Fehler konnte nicht in Logdatei "
                                                "geschrieben werden:\n\rentry\n\rFehlergrund: ")));
    EXPECT_TRUE(calls[1].text.startsWith(QStringLiteral(
        "Beim Versuch, das aktuelle Loglevel zu ändern, trat folgender Fehler auf:\n\r")));
    EXPECT_EQ(calls[2].text, QStringLiteral("Es trat ein Fehler beim Abschluss der Logdatei auf."));
}

TEST_F(ProgramLogTest, FourThreadsLoseNoLine)
{
    TLogFileDorv::init(fileName);
    constexpr int threads = 4;
    constexpr int lines = 10000;
    std::vector<std::thread> writers;
    // t is captured by value because the loop changes it while the threads run; lines is a
    // constant and needs no capture.
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < lines; ++i)
                TLogFileDorv::logWriteLn(logINF, QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    for (std::thread &w : writers)
        w.join();
    TLogFileDorv::logFileAbschliessen();

    const QList<QByteArray> all = readAll(fileName).split('\n');
    // Anchored at both ends, so a line torn or mixed by two threads does not match. The \r stays
    // on each line because the split is at \n only.
    const QRegularExpression entry(
        QStringLiteral("^  05\\.03\\.2024 14:07:09 -     Info: thread (\\d) line (\\d+)\\r$"));
    QSet<QString> seen;
    int entries = 0;
    for (const QByteArray &line : all) {
        const auto m = entry.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        ++entries;
        seen.insert(m.captured(1) + u'/' + m.captured(2));
    }
    // The count shows that no line is missing, the set that none appears twice in place of
    // another.
    EXPECT_EQ(entries, threads * lines);
    EXPECT_EQ(seen.size(), threads * lines);
    // Nothing else but the header, the banners and these lines.
    EXPECT_EQ(all.size() - 1, threads * lines + 3 + 3 + 2);
}

} // namespace
