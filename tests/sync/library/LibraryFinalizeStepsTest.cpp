// The steps of Finalize stand alone: a step that raises is logged and the others still run,
// so the handler thread, the contexts, the database and the log are gone when the host
// unloads the library. Calls the library's threads queued to the main thread run inside
// Finalize, while the log is still open, not after it has returned.

#include "LibraryFixture.h"
#include "NetworkTestFixture.h"

#include "platform/threads/MainThread.h"
#include "sync/core/AppContext.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SyncStorage.h"
#include "sync/library/LibraryFinalize.h"
#include "sync/network/SyncHandler.h"
#include "sync/utils/ProgramLog.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

using namespace synchronisation;
using librarytest::LibraryTest;

namespace {

const TSyncHostCallback NoRecord;

std::string FailingStep;

void failStep(const char *Step)
{
    if (FailingStep == Step)
        throw std::runtime_error("Freigabe verweigert");
}

// The lines of a program log's text, without empty ones at the end.
QStringList logLines(const QString &Text)
{
    QStringList lines = Text.split(QStringLiteral("\r\n"));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class LibraryFinalizeStepsTest : public LibraryTest,
                                 public ::testing::WithParamInterface<const char *>
{
protected:
    void TearDown() override
    {
        SetFinalizeStepHook(nullptr);
        FailingStep.clear();
        LibraryTest::TearDown();
    }

    void start()
    {
        writeServerDb(pellixData(), QStringLiteral("PX2022"));
        ASSERT_EQ(InitialiseV4(nullptr, syncPellixData, 2022, 1, 0, 0, &NoRecord, &NoRecord,
                      &NoRecord, 0, 1, &NoRecord, &NoRecord),
            1);
        ASSERT_TRUE(librarytest::ServeMainUntil(
            [] { return SyncHandler() && SyncHandler()->IsListenToNetwork(); }));
    }

    // A small upright picture in the data folder, for the picture component.
    QString picture()
    {
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = pellixData() + QStringLiteral("/probe.jpg");
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }
};

} // namespace

TEST_P(LibraryFinalizeStepsTest, AStepThatRaisesLeavesTheOthersDone)
{
    const std::string step = GetParam();
    const int threadsBefore = nettest::ThreadCount();
    start();
    const QString source = picture();
    const QString preview = pellixData() + QStringLiteral("/preview.jpg");
    ASSERT_NE(GetLocalDataContext(), nullptr);
    ASSERT_NE(TAppContext::SynContext, nullptr);
    ASSERT_TRUE(GetScaledPicture(source, preview, 8));

    FailingStep = step;
    SetFinalizeStepHook(&failStep);
    Finalize();
    SetFinalizeStepHook(nullptr);

    if (step != "windows") {
        EXPECT_EQ(SyncHandler(), nullptr);
        EXPECT_TRUE(nettest::Eventually([&] { return nettest::ThreadCount() <= threadsBefore; }))
            << nettest::ThreadCount() << " threads, " << threadsBefore << " before";
    }
    if (step != "checklist context") {
        EXPECT_EQ(GetLocalDataContext(), nullptr);
    }
    if (step != "context") {
        EXPECT_EQ(TAppContext::SynContext, nullptr);
    }
    if (step != "pictures") {
        EXPECT_FALSE(GetScaledPicture(source, preview, 8)) << "the picture component is gone";
    }
    const QString log = logText(pellixData());
    if (step != "log") {
        const QStringList lines = logLines(log);
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[lines.size() - 2].startsWith(QLatin1String("log info   Programmende: ")))
            << lines.mid(lines.size() - 5).join(QLatin1Char('\n')).toStdString();
    }
    // The failure of a step before the log's end is in the log.
    if (step == "run" || step == "windows" || step == "checklist context" || step == "database") {
        EXPECT_TRUE(log.contains(QStringLiteral("Finalize: %1").arg(QLatin1String(GetParam()))))
            << log.toStdString();
    }

    // A second Finalize, as the host's next unload, ends what the failed step left.
    Finalize();
    EXPECT_EQ(SyncHandler(), nullptr);
    EXPECT_EQ(TAppContext::SynContext, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EachStep, LibraryFinalizeStepsTest,
    ::testing::Values("run", "windows", "tasks", "checklist context", "database", "queued calls",
        "log", "context", "pictures"),
    [](const ::testing::TestParamInfo<const char *> &Info) {
        std::string name = Info.param;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

using LibraryFinalizeQueueTest = LibraryTest;

TEST_F(LibraryFinalizeQueueTest, CallsQueuedToTheMainThreadRunInsideFinalize)
{
    writeServerDb(pellixData(), QStringLiteral("PX2022"));
    ASSERT_EQ(InitialiseV4(nullptr, syncPellixData, 2022, 1, 0, 0, &NoRecord, &NoRecord, &NoRecord,
                  0, 1, &NoRecord, &NoRecord),
        1);
    // A thread queues a log entry to the main thread as the library's threads queue theirs,
    // and ends; the main thread serves no event before Finalize.
    static std::atomic<bool> ran { false };
    ran = false;
    std::thread worker([] {
        platform::threads::RunOnMainThread(
            [] {
                TLogFileDorv::logWriteLn(logINF, QStringLiteral("Eintrag aus der Warteschlange"));
                ran = true;
            },
            false);
    });
    worker.join();
    Finalize();

    EXPECT_TRUE(ran);
    const QStringList lines = logLines(logText(pellixData()));
    const auto entry = std::find_if(lines.begin(), lines.end(), [](const QString &Line) {
        return Line.endsWith(QLatin1String("Eintrag aus der Warteschlange"));
    });
    const auto end = std::find_if(lines.begin(), lines.end(), [](const QString &Line) {
        return Line.startsWith(QLatin1String("log info   Programmende: "));
    });
    EXPECT_NE(entry, lines.end()) << "the entry is written while the log is open";
    EXPECT_LT(entry - lines.begin(), end - lines.begin());
}
