#include "sync/utils/ProgramLog.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace synchronisation;

namespace {

// Writers, a level switcher and a thread that closes and opens the log again, all at once.
// The thread sanitizer reports any access to the log's state that the log does not guard.
TEST(ProgramLogThreadsTest, ConcurrentUseIsGuarded)
{
    platform::dialogs::SetDialogService(
        std::make_shared<platform::dialogs::TScriptedDialogService>());
    TLogFileDorv::setClock([] { return platform::rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0); });
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("log.txt"));
    TLogFileDorv::init(fileName);

    constexpr int rounds = 300;
    std::atomic<int> written = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&written] {
            for (int i = 0; i < rounds; ++i) {
                if (TLogFileDorv::logWriteLn(logINF, QStringLiteral("line %1").arg(i)))
                    ++written;
                TLogFileDorv::logWriteEx(logERR, platform::rtl::EConvertError(QStringLiteral("x")));
            }
        });
    threads.emplace_back([] {
        for (int i = 0; i < rounds; ++i) {
            TLogFileDorv::setLogLevel(i % 2 ? logDEBUG : logINF);
            TLogFileDorv::getLogLevel();
        }
    });
    threads.emplace_back([&fileName] {
        for (int i = 0; i < rounds / 10; ++i) {
            TLogFileDorv::logFileAbschliessen();
            TLogFileDorv::init(fileName);
            TLogFileDorv::formatWriteLn(QStringLiteral("reopened"));
        }
    });
    for (std::thread &t : threads)
        t.join();
    TLogFileDorv::logFileAbschliessen();
    TLogFileDorv::setClock({});
    platform::dialogs::SetDialogService(nullptr);

    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every line reported as written is there (none while the log was closed).
    EXPECT_EQ(f.readAll().count("line "), written.load());
}

} // namespace
