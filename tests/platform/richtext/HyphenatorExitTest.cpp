#include "platform/richtext/Dictionaries.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <hyphen.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::richtext;

namespace {

const QString German = QStringLiteral("hyph_de_DE.dic");

QByteArray realDictionary()
{
    QFile file(QStringLiteral("/usr/share/hyphen/") + German);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a dictionary into a FIFO: the first Head bytes at once, then either a kilobyte
// every 50 ms (a slow disk) or nothing more until the test is done (a stalled one).
class SlowWriter
{
public:
    static constexpr qsizetype Head = 256 * 1024;

    SlowWriter(const QByteArray &fifo, const QByteArray &data, bool stall)
        : FThread([this, fifo, data, stall] { run(fifo, data, stall); })
    {
    }
    ~SlowWriter()
    {
        FDone = true;
        FThread.join();
    }

    // Waits until the head is written, so that the reader is well inside the file.
    bool waitForHead() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (FWritten < Head) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    void run(const QByteArray &fifo, const QByteArray &data, bool stall)
    {
        // a reader that goes away makes write fail instead of ending the process
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        qsizetype at = 0;
        while (!FDone && at < data.size()) {
            const qsizetype piece = at < Head ? Head - at : (stall ? 0 : 1024);
            if (piece > 0) {
                const ssize_t n
                    = ::write(fd, data.constData() + at, std::min(piece, data.size() - at));
                if (n <= 0)
                    break;
                at += n;
                FWritten = at;
            }
            if (at >= Head)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(fd);
    }

    std::atomic<bool> FDone { false };
    std::atomic<qsizetype> FWritten { 0 };
    std::thread FThread;
};

} // namespace

// The owner of the dictionaries goes away while a load reads a large dictionary from a slow
// or stalled file: it stops the load and returns soon instead of waiting for the whole file.
// The limit is generous; an unstopped load here would take forty seconds or forever.
TEST(HyphenatorExitTest, DestroyingTheOwnerStopsALoadUnderWay)
{
    const QByteArray dictionary = realDictionary();
    ASSERT_GT(dictionary.size(), 4 * SlowWriter::Head);
    struct Case
    {
        const char *name;
        bool stall;
    };
    const Case cases[] = { { "slow file", false }, { "stalled file", true } };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QByteArray fifo = QFile::encodeName(dir.filePath(German));
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
        auto owner = std::make_unique<Dictionaries>([&] { return dir.path(); });
        SlowWriter writer(fifo, dictionary, c.stall);
        owner->preload(German);
        ASSERT_TRUE(writer.waitForHead()) << c.name << ": the load never read the file";
        const auto start = std::chrono::steady_clock::now();
        owner.reset();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_LT(took.count(), 2000) << c.name << ": destruction took " << took.count() << " ms";
    }
}

// Loads that run to their end give the whole dictionary, whether started ahead of need or
// by the first lookup; a missing file gives nothing, and ending afterwards is at once.
TEST(HyphenatorExitTest, CompletedLoadsAreWhole)
{
    Dictionaries owner([] { return QStringLiteral("/usr/share/hyphen"); });
    owner.preload(German);
    const HyphenDictionary *preloaded = owner.dictionary(German);
    ASSERT_NE(preloaded, nullptr);
    const HyphenDictionary *looked = owner.dictionary(QStringLiteral("hyph_en_US.dic"));
    ASSERT_NE(looked, nullptr);
    EXPECT_EQ(owner.dictionary(German), preloaded);
    EXPECT_EQ(owner.dictionary(QStringLiteral("hyph_xx_XX.dic")), nullptr);

    // the same states as libhyphen's own loading of the file
    for (const auto &[file, loaded] : { std::pair { German, preloaded },
             std::pair { QStringLiteral("hyph_en_US.dic"), looked } }) {
        HyphenDict *reference
            = hnj_hyphen_load(QFile::encodeName(QStringLiteral("/usr/share/hyphen/") + file));
        ASSERT_NE(reference, nullptr);
        int levels = 0;
        for (const HyphenDict *a = loaded->Dict, *b = reference; a || b;
             a = a->nextlevel, b = b->nextlevel, ++levels) {
            ASSERT_TRUE(a && b) << file.toStdString() << ": levels differ";
            EXPECT_EQ(a->num_states, b->num_states) << file.toStdString() << " level " << levels;
        }
        hnj_hyphen_free(reference);
    }
}
