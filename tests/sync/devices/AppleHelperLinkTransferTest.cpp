#include "sync/devices/AppleHelperLink.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

using namespace synchronisation::apple::helper;

namespace {

// A data block of Size bytes whose content depends on Seed, so that bytes left over from an
// earlier block show.
QByteArray block(qsizetype Size, std::uint32_t Seed)
{
    QByteArray data(Size, Qt::Uninitialized);
    std::uint32_t value = Seed * 2654435761u + 1;
    for (qsizetype i = 0; i < Size; ++i) {
        value = value * 1103515245u + 12345u;
        data[i] = char(value >> 24);
    }
    return data;
}

qsizetype randomSize(std::mt19937 &Random)
{
    switch (Random() % 10) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
    case 3:
        return 1048576 + qsizetype(Random() % 9) - 4;
    case 4:
        return Random() % 40 == 0 ? 20 * 1024 * 1024 : 65537 + qsizetype(Random() % 3000000);
    case 5:
        return 65536 + qsizetype(Random() % 3) - 1;
    default:
        return qsizetype(Random() % 70000);
    }
}

// What one end of a socket pair received, checked against what the other end sent as it
// arrives.
struct TReceiver
{
    std::mutex Lock;
    std::condition_variable Done;
    std::vector<TFrame> Expected;
    std::size_t Count = 0;
    std::vector<QString> Faults;
    bool Closed = false;
    QString Reason;
};

} // namespace

TEST(AppleHelperLinkTransfer, RandomMessageSequencesArriveAsSentThroughASocket)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        TReceiver received;
        const int count = 1 + int(random() % 6);
        for (int i = 0; i < count; ++i) {
            if (random() % 5 == 0) {
                received.Expected.push_back(TFrame{random() % 2 ? TMessage::Hnd : TMessage::End,
                                                   std::int64_t(random()) - 99, -1, {}});
            } else {
                const TMessage message = std::array{TMessage::Get, TMessage::Con, TMessage::Log}[random() % 3];
                received.Expected.push_back(TFrame{message, 0, 0, block(randomSize(random), random())});
            }
        }
        // Now and then the stream ends inside a frame: that frame never arrives.
        const bool cut = random() % 4 == 0;
        const TFrame cutFrame{TMessage::Get, 0, 0, block(randomSize(random) + 1, random())};
        const QByteArray cutBytes = EncodeFrame(cutFrame).left(qsizetype(random() % (8 + cutFrame.Data.size())));

        TLink sender(pair[0]);
        TLink receiver(pair[1]);
        sender.Start({}, {});
        receiver.Start(
            [&received](TFrame &&Frame) {
                std::lock_guard lock(received.Lock);
                const std::size_t at = received.Count++;
                if (at >= received.Expected.size()) {
                    received.Faults.push_back(QStringLiteral("frame %1 was never sent").arg(at));
                    return;
                }
                const TFrame &want = received.Expected[at];
                if (Frame.Message != want.Message || Frame.Param1 != want.Param1
                    || Frame.Param2 != want.Param2 || Frame.Data != want.Data)
                    received.Faults.push_back(QStringLiteral("frame %1 differs (%2 bytes, %3 sent)")
                                                  .arg(at)
                                                  .arg(Frame.Data.size())
                                                  .arg(want.Data.size()));
            },
            [&received](const QString &Reason) {
                std::lock_guard lock(received.Lock);
                received.Closed = true;
                received.Reason = Reason;
                received.Done.notify_all();
            });
        for (const TFrame &frame : received.Expected)
            ASSERT_TRUE(sender.Send(frame)) << "seed " << seed;
        if (cut && !cutBytes.isEmpty()) {
            ASSERT_EQ(::send(sender.Socket(), cutBytes.constData(), std::size_t(cutBytes.size()), MSG_NOSIGNAL),
                      cutBytes.size());
        }
        ::shutdown(sender.Socket(), SHUT_WR);
        {
            std::unique_lock lock(received.Lock);
            ASSERT_TRUE(received.Done.wait_for(lock, std::chrono::seconds(30), [&] { return received.Closed; }))
                << "seed " << seed;
            EXPECT_TRUE(received.Faults.empty()) << "seed " << seed << ": " << received.Faults.front().toStdString();
            EXPECT_EQ(received.Count, received.Expected.size()) << "seed " << seed;
            EXPECT_EQ(received.Reason, QStringLiteral("The peer closed the helper link.")) << "seed " << seed;
        }
    }
}
