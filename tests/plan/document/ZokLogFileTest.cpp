// The plan editor's error dump: its file, header and lines, the exception block of a drawing
// failure and the one emergency copy of the plan.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokLogFile.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace plan;
using namespace plantest;

namespace {

// A shape kind named as the walls are, to see the class name in the exception line.
class TWall : public TBaseShape
{
public:
    using TBaseShape::TBaseShape;
};

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The dump's lines (CR LF ends required) as text.
QStringList dumpLines(const QString &path)
{
    // An empty or unreadable dump fails the first check but does not stop the test. The function
    // then returns an empty list, so callers assert the number of lines before they index into it.
    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // A bare LF would be counted on the left but not on the right.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "every line ends with CR LF";
    QStringList lines = platform::rtl::Cp1252ToString(bytes).split(QStringLiteral("\r\n"));
    // The text ends with CR LF, so the split leaves one empty piece behind the last line.
    lines.removeLast();
    return lines;
}

// "y/m/d h:n:s:ms [plan] >text" with every number free of leading zeros.
QRegularExpression linePattern(const QString &plan, const QString &text)
{
    // Accepts 0 or a number that starts with 1 to 9: a time such as 9:5:0:12 matches, 09:05:00:012
    // does not.
    const QString n = QStringLiteral("(0|[1-9][0-9]*)");
    const QString stamp = QStringLiteral("[1-9][0-9]{3}/") + n + QLatin1Char('/') + n
        + QLatin1Char(' ') + n + QLatin1Char(':') + n + QLatin1Char(':') + n + QLatin1Char(':') + n;
    // Plan name and text are escaped and the pattern is anchored at both ends, so the whole line
    // has to match literally apart from its time stamp.
    return QRegularExpression(QLatin1Char('^') + stamp + QStringLiteral(" \\[")
        + QRegularExpression::escape(plan) + QStringLiteral("\\] >")
        + QRegularExpression::escape(text) + QLatin1Char('$'));
}

// Gives each test a plan with its own log and an empty temporary folder to write into, which is
// deleted along with the fixture. Tests point the log at the folder themselves through
// SetErrorDumpFile, because some of them need the state before that call.
struct ErrorDump : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QTemporaryDir dir;

    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    TZokLogFile &log() { return cad.LogFile(); }

    // Where the emergency copy goes: beside the dump, under its name.
    QString backupPath()
    {
        // Cuts off ".txt", so the log must already have its file name. ErrorDump_1.txt would
        // become ErrorDump_1.zokcad.
        QString name = log().FullFileName();
        name.chop(4);
        return name + QStringLiteral(".zokcad");
    }

    // Hidden and system files are listed too, so that a stray file cannot escape the counts in the
    // tests.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Runs the log's failure handling and returns the message of what it raised.
    QString handle(const QString &message, const TBaseShape *shape)
    {
        // Handle_DrawEx is expected to end by raising. If it returns normally, the test is marked
        // as failed and the caller gets an empty message.
        try {
            log().Handle_DrawEx(platform::rtl::Exception(message), shape);
        } catch (const platform::rtl::Exception &e) {
            return e.Message();
        }
        ADD_FAILURE() << "Handle_DrawEx did not raise";
        return QString();
    }
};

TEST_F(ErrorDump, MissingFolderLeavesTheLogDisabledAndWritesNothing)
{
    const QString missing = dir.filePath(QStringLiteral("gone"));
    cad.SetErrorDumpFile(missing, QStringLiteral("Plan EG"));
    EXPECT_FALSE(log().Enabled());
    EXPECT_TRUE(log().FullFileName().isEmpty());
    // Logging while disabled must neither create the folder nor leave a file elsewhere in the
    // temporary one.
    log().Log(QStringLiteral("text"));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());

    // An existing folder afterwards enables it; a missing one then keeps that file.
    cad.SetErrorDumpFile(dir.path(), QStringLiteral("Plan EG"));
    const QString file = log().FullFileName();
    cad.SetErrorDumpFile(missing, QStringLiteral("Plan OG"));
    EXPECT_TRUE(log().Enabled());
    EXPECT_EQ(log().FullFileName(), file);
}

TEST_F(ErrorDump, FileIsNamedAfterTheTimeOfInitializeWithoutLeadingZeros)
{
    // The folder is given with a closing slash here, while filePath below builds the expected path
    // from the folder without one.
    cad.SetErrorDumpFile(dir.path() + QLatin1Char('/'), QStringLiteral("Plan EG"));
    ASSERT_TRUE(log().Enabled());
    int y, m, d, h, n, s, ms;
    // The expected name comes from the time the log itself noted. Reading the clock again could
    // already give the next second. The milliseconds are decoded but are not part of the name.
    platform::rtl::DecodeDateTime(log().InitTime(), y, m, d, h, n, s, ms);
    const QString expected = QStringLiteral("ErrorDump_%1_%2_%3_%4_%5_%6.txt")
                                 .arg(y)
                                 .arg(m)
                                 .arg(d)
                                 .arg(h)
                                 .arg(n)
                                 .arg(s);
    EXPECT_EQ(log().FullFileName(), QDir(dir.path()).filePath(expected))
        << "one separator between folder and name";
    // The year must be followed by exactly five numbers. This guards the expected name itself
    // against leading zeros.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^ErrorDump_[1-9][0-9]{3}(_(0|[1-9][0-9]*)){5}\\.txt$"))
            .match(expected)
            .hasMatch());
}

TEST_F(ErrorDump, FirstLineWritesTheHeaderAndLaterLinesOnlyAppend)
{
    fillPlan(cad, 3);
    cad.SetRatio(100);
    cad.SetZoom(1.25f);
    cad.Version = 2019;
    cad.SetErrorDumpFile(dir.path(), QStringLiteral("Plan EG"));
    log().Log(QStringLiteral("erste Zeile äß"));
    QStringList lines = dumpLines(log().FullFileName());
    // Eighteen header lines and the logged one.
    ASSERT_EQ(lines.size(), 19) << lines.join(QLatin1Char('\n')).toStdString();

    QString lastOperation;
    cad.GetLastOperation(lastOperation);
    // The values follow from the settings above: ratio 100 is written as "1 zu 100" and zoom 1.25
    // as 125 percent. The object count and the operation names are asked from the plan, so they do
    // not depend on what fillPlan creates.
    const QStringList header = {
        QStringLiteral("ZOK CAD ERROR DUMP --------------------------------------------------"),
        platform::rtl::DateTimeToStr(log().InitTime(), platform::rtl::RegionalSettings()),
        QString(),
        QStringLiteral("Memory:"),
        QStringLiteral("<memory>"),
        QString(),
        QStringLiteral("Global settings:"),
        QStringLiteral("    Version : 2019"),
        QStringLiteral("    Plan : Plan EG"),
        QStringLiteral("    Anzahl der Objekte : %1").arg(cad.CountAllShapes()),
        QStringLiteral("    Maßstab : 1 zu 100"),
        QStringLiteral("    Zoom : 125 Prozent"),
        QStringLiteral("    AVG Draw Time : (empty)"),
        QStringLiteral("    Operation Mode : ") + cad.OperationModeToString(cad.OperationMode()),
        QStringLiteral("    Last Operation Mode : ") + lastOperation,
        QString(),
        QString(50, QLatin1Char('-')),
        QString(),
    };
    for (int i = 0; i < header.size(); ++i) {
        // The memory line holds figures of the running machine, so its entry here is a placeholder
        // and the pattern below checks it instead.
        if (i == 4)
            continue;
        EXPECT_EQ(lines[i].toStdString(), header[i].toStdString()) << "header line " << i + 1;
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^    Free virtual memory :[0-9]+ MB / von "
                                                  "Total virtual memory :[1-9][0-9]* MB$"))
                    .match(lines[4])
                    .hasMatch())
        << lines[4].toStdString();
    EXPECT_TRUE(linePattern(QStringLiteral("Plan EG"), QStringLiteral("erste Zeile äß"))
                    .match(lines[18])
                    .hasMatch())
        << lines[18].toStdString();
    // The file is in Windows-1252: one byte for each of ä, ß.
    EXPECT_TRUE(fileBytes(log().FullFileName()).contains("erste Zeile \xE4\xDF\r\n"));

    log().Log(QStringLiteral("zweite"));
    lines = dumpLines(log().FullFileName());
    // One line more than before, so the second call added nothing but its own text.
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines.count(header[0]), 1) << "no second header";
    EXPECT_TRUE(linePattern(QStringLiteral("Plan EG"), QStringLiteral("zweite"))
                    .match(lines[19])
                    .hasMatch());
}

TEST_F(ErrorDump, AverageDrawingTimeUsesTheProgramsNumberFormat)
{
    struct Case
    {
        double sum;
        int count;
        const char *line;
    };
    // A count of 0 has no average and is written as empty. 10 / 4 gives 2.5, written with a
    // decimal comma, and 7 / 7 gives 1 without any decimals.
    const Case cases[] = {
        { 0, 0, "    AVG Draw Time : (empty)" },
        { 10, 4, "    AVG Draw Time : 2,5 ms" },
        { 7, 7, "    AVG Draw Time : 1 ms" },
    };
    int i = 0;
    for (const Case &c : cases) {
        QTemporaryDir own;
        cad.FAvgDrawingTimeSum = c.sum;
        cad.FAvgDrawingTimeCnt = c.count;
        cad.SetErrorDumpFile(own.path(), QStringLiteral("P"));
        log().Log(QStringLiteral("x"));
        const QStringList lines = dumpLines(log().FullFileName());
        ASSERT_GT(lines.size(), 12);
        EXPECT_EQ(lines[12].toStdString(), c.line) << "case " << i;
        ++i;
    }
}

TEST_F(ErrorDump, LogWithoutPlanControlLeavesOutThePlanDetails)
{
    // A log can exist without a plan. The fixture's own log stays out of this test, which is why
    // the handle helper is not used here.
    TZokLogFile bare(nullptr);
    bare.Initialize(dir.path(), QStringLiteral("Plan EG"));
    bare.Log(QStringLiteral("x"));
    const QStringList lines = dumpLines(bare.FullFileName());
    // The eight lines from Version to Last Operation Mode drop out of the eighteen header lines;
    // the ten that remain and the logged one make eleven.
    ASSERT_EQ(lines.size(), 11) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[6], QStringLiteral("Global settings:"));
    EXPECT_EQ(lines[7], QString());
    EXPECT_EQ(lines[8], QString(50, QLatin1Char('-')));
    // No plan control, no copy of a plan.
    EXPECT_THROW(bare.Handle_DrawEx(platform::rtl::Exception(QStringLiteral("x")), nullptr),
        platform::rtl::Exception);
    // The dump is the only file, although a failure was handled.
    EXPECT_EQ(filesIn(dir.path()).size(), 1);
}

TEST_F(ErrorDump, FileErrorsAreSwallowed)
{
    QTemporaryDir own;
    cad.SetErrorDumpFile(own.path(), QStringLiteral("P"));
    const QString file = log().FullFileName();
    // The folder disappears after the log was enabled, so the log still has a file name but can no
    // longer write to it.
    ASSERT_TRUE(own.remove());
    EXPECT_NO_THROW(log().Log(QStringLiteral("lost")));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The copy fails as well; the failure is still reported, with its own message.
    EXPECT_EQ(handle(QStringLiteral("boom"), nullptr), QStringLiteral("boom"));
    // Set although no copy could be written: the flag stands for the one attempt, not for a file
    // on disk.
    EXPECT_TRUE(log().BackUpSaved());
}

TEST_F(ErrorDump, DrawingExceptionWritesItsBlockAndRaisesTheMessageAgain)
{
    cad.SetErrorDumpFile(dir.path(), QStringLiteral("Plan EG"));
    // The wall is not added to the plan. It is only passed as the shape that failed while drawing.
    TWall wall(&cad);
    wall.AddPoint(MyPoint(1, 2));
    EXPECT_EQ(handle(QStringLiteral("x"), &wall), QStringLiteral("x"));

    // Skips the eighteen header lines, which come first because the failure is the first thing
    // logged.
    const QStringList lines = dumpLines(log().FullFileName()).mid(18);
    QStringList texts;
    // Keeps what follows the first "] >", so the time stamps do not enter the comparison.
    for (const QString &line : lines)
        texts << line.mid(line.indexOf(QStringLiteral("] >")) + 3);
    QStringList dump;
    wall.Dump_Error(&dump);
    // The block is an empty line, a rule, the exception line, the shape's own dump and a closing
    // rule. No marker is set yet, so the exception line ends directly after "Marker=", which
    // follows the class name without a space.
    const QStringList expected = QStringList { QString(), QString(77, QLatin1Char('-')),
        QStringLiteral("EXCEPTION ON DRAWING :x ON OBJECT TWallMarker=") }
        + dump + QStringList { QString(77, QLatin1Char('-')) };
    EXPECT_EQ(texts.join(QLatin1Char('\n')).toStdString(),
        expected.join(QLatin1Char('\n')).toStdString());

    // The regular polygon is named by its class as well.
    const std::unique_ptr<TBaseShape> polygon(cad.NewShape(soPolyangle));
    handle(QStringLiteral("x"), polygon.get());
    // The file already holds the wall's block, so the line is searched for by its text instead of
    // by its position.
    EXPECT_EQ(dumpLines(log().FullFileName())
                  .filter(QStringLiteral("] >EXCEPTION ON DRAWING :x ON OBJECT TPolyAngleMarker="))
                  .size(),
        1);

    // A marker follows its label directly; without an object there is no dump.
    log().FMarker = QStringLiteral("M7");
    handle(QStringLiteral("y"), nullptr);
    EXPECT_TRUE(dumpLines(log().FullFileName())
                    .filter(QStringLiteral("EXCEPTION ON DRAWING :y ON OBJECT Marker=M7"))
                    .size()
        == 1);
}

TEST_F(ErrorDump, TwoFailuresWriteTwoBlocksButOneBackupThatThePlanReaderReads)
{
    fillPlan(cad, 6);
    cad.SetDocumentModified(true);
    cad.SetErrorDumpFile(dir.path(), QStringLiteral("Plan EG"));
    TWall wall(&cad);
    handle(QStringLiteral("first"), &wall);
    const QString backup = backupPath();
    ASSERT_TRUE(QFileInfo::exists(backup));
    // Changes the plan between the two failures, so that a copy written a second time would differ
    // from the first.
    cad.AddShape(cad.NewShape(0));
    handle(QStringLiteral("second"), &wall);

    const QStringList lines = dumpLines(log().FullFileName());
    EXPECT_EQ(lines.filter(QStringLiteral("EXCEPTION ON DRAWING :")).size(), 2);
    // One dump and one copy of the plan.
    EXPECT_EQ(filesIn(dir.path()).size(), 2)
        << filesIn(dir.path()).join(QLatin1Char(' ')).toStdString();

    // The copy holds the plan as it was at the first failure: the shape added since is not
    // in it.
    cad.FastDeleteShape(int(cad.Shapes.size()) - 1);
    // A second plan reads the copy, so nothing in the comparison can come from the plan that wrote
    // it.
    TZokCad reader(&platform::canvas::ConverterScreenDensity());
    ASSERT_TRUE(reader.LoadFromFileRAW(backup));
    EXPECT_EQ(describe(reader, false).toStdString(), describe(cad, false).toStdString());
}

TEST_F(ErrorDump, BackupKeepsThePlanModifiedAndTheDrawingLockAsItWas)
{
    fillPlan(cad, 2);
    cad.SetDocumentModified(true);
    int modifiedEvents = 0;
    // Connected after the plan was marked as modified, so that this change is not counted.
    cad.OnModifiedDocumentChanged = [&](TObject *) { ++modifiedEvents; };
    cad.SetErrorDumpFile(dir.path(), QStringLiteral("P"));
    // Locks the drawing before the failure. The copy must not release the lock, since the caller's
    // update is still going on.
    cad.BeginUpdate();
    handle(QStringLiteral("x"), nullptr);
    // Makes sure that the backup was really attempted. Otherwise the checks below would pass
    // simply because nothing had happened.
    ASSERT_TRUE(log().BackUpSaved());
    EXPECT_TRUE(QFileInfo::exists(backupPath()));
    EXPECT_TRUE(cad.DocumentModified()) << "an emergency copy is no save of the plan";
    EXPECT_EQ(modifiedEvents, 0);
    EXPECT_TRUE(cad.FLockDrawing);
    EXPECT_FALSE(cad.FDocumentModifiedMutex);
}

// Before Initialize the dump has no name, and a copy would land as ".zokcad" in whatever
// folder the program runs in.
TEST_F(ErrorDump, NoBackupWhileTheLogIsDisabled)
{
    fillPlan(cad, 2);
    const QString before = QDir::currentPath();
    // The current folder is the place where a copy without a name would land, so it is moved to
    // the empty temporary folder. It belongs to the whole process and is set back before the
    // results are checked.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Without a log the failure must still reach the caller with its own message.
    EXPECT_EQ(handle(QStringLiteral("early"), nullptr), QStringLiteral("early"));
    const QStringList written = filesIn(dir.path());
    QDir::setCurrent(before);
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(log().BackUpSaved());

    // The one copy is kept for a failure once the log has its folder.
    QTemporaryDir dumps;
    // Now the log has a folder and a name. The copy appears here only if the early failure did not
    // use up the single attempt.
    cad.SetErrorDumpFile(dumps.path(), QStringLiteral("P"));
    handle(QStringLiteral("later"), nullptr);
    EXPECT_TRUE(QFileInfo::exists(backupPath()));
}

} // namespace
