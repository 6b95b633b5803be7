#include "sync/devices/AppleHelperLink.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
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

// How a receiving end reads: its own reader thread, that thread with another one taking its
// place now and then as a waiting request does (ReadUntil, keeping blocks), or the owner's
// thread calling ReadAvailable when the socket is readable, with or without keeping blocks.
enum class TReading { Thread, ThreadAndWaiter, Owner, OwnerKeepingBlocks };
constexpr TReading Readings[]
    = {TReading::Thread, TReading::ThreadAndWaiter, TReading::Owner, TReading::OwnerKeepingBlocks};

const char *readingName(TReading Reading)
{
    switch (Reading) {
    case TReading::Thread:
        return "reader thread";
    case TReading::ThreadAndWaiter:
        return "reader thread and a waiter";
    case TReading::Owner:
        return "owner's thread";
    case TReading::OwnerKeepingBlocks:
        return "owner's thread keeping blocks";
    }
    return "";
}

// What one end of a socket pair received, checked against what the other end sent as it
// arrives. Every third frame is held until the end and checked again then, so that a block
// still held that the link took for a later frame shows.
struct TReceiver
{
    std::mutex Lock;
    std::condition_variable Done;
    std::vector<TFrame> Expected;
    std::size_t Count = 0;
    std::vector<QString> Faults;
    bool Closed = false;
    QString Reason;
    std::vector<std::pair<std::size_t, QByteArray>> Held;
    // The thread that plays the owner's; the link outlives the receiver.
    std::thread Owner;
    TLink *Attached = nullptr;

    ~TReceiver()
    {
        if (Owner.joinable()) {
            Attached->Close();
            Owner.join();
        }
    }

    // Starts Link's reading with this receiver's checks.
    void Listen(TLink &Link, TReading Reading = TReading::Thread)
    {
        auto onFrame = [this](TFrame &&Frame) {
            std::lock_guard lock(Lock);
            const std::size_t at = Count++;
            if (at >= Expected.size()) {
                Faults.push_back(QStringLiteral("frame %1 was never sent").arg(at));
                return;
            }
            const TFrame &want = Expected[at];
            if (Frame.Message != want.Message || Frame.Param1 != want.Param1
                || Frame.Param2 != want.Param2 || Frame.Data != want.Data)
                Faults.push_back(QStringLiteral("frame %1 differs (%2 bytes, %3 sent)")
                                     .arg(at)
                                     .arg(Frame.Data.size())
                                     .arg(want.Data.size()));
            if (at % 3 == 0)
                Held.emplace_back(at, Frame.Data);
        };
        auto onClosed = [this](const QString &Text) {
            std::lock_guard lock(Lock);
            if (Closed)
                Faults.push_back(QStringLiteral("the end was reported twice"));
            Closed = true;
            Reason = Text;
            for (const auto &[at, data] : Held)
                if (data != Expected[at].Data)
                    Faults.push_back(QStringLiteral("held frame %1 changed later").arg(at));
            Done.notify_all();
        };
        if (Reading == TReading::Thread) {
            Link.Start(onFrame, onClosed);
            return;
        }
        Attached = &Link;
        if (Reading == TReading::ThreadAndWaiter) {
            // As the helper handler reads its link.
            Link.KeepBlocks(true);
            Link.Start(onFrame, onClosed);
            // Waits of random length, now and then until a number of frames arrived.
            Owner = std::thread([this, &Link] {
                std::mt19937 random(unsigned(Expected.size()));
                for (;;) {
                    std::size_t until = 0;
                    {
                        std::lock_guard lock(Lock);
                        if (Closed)
                            return;
                        until = Count + random() % 3;
                    }
                    const auto deadline = std::chrono::steady_clock::now()
                        + std::chrono::microseconds(random() % 3000);
                    Link.ReadUntil(
                        [this, until] {
                            std::lock_guard lock(Lock);
                            return Count >= until && until > 0;
                        },
                        deadline, random() % 2 ? std::function<void()>([] {}) : std::function<void()>(), 1);
                    if (random() % 4 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
                }
            });
            return;
        }
        Link.KeepBlocks(Reading == TReading::OwnerKeepingBlocks);
        Link.Attach(onFrame, onClosed);
        Owner = std::thread([&Link] {
            for (;;) {
                pollfd wait{Link.Socket(), POLLIN, 0};
                if (::poll(&wait, 1, 1000) > 0 && !Link.ReadAvailable())
                    return;
            }
        });
    }
};

} // namespace

TEST(AppleHelperLinkTransfer, RandomMessageSequencesArriveAsSentThroughASocket)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const TReading reading = Readings[seed % std::size(Readings)];
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        TLink sender(pair[0]);
        TLink receiver(pair[1]);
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

        sender.Start({}, {});
        received.Listen(receiver, reading);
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
                << "seed " << seed << ", " << readingName(reading);
            EXPECT_TRUE(received.Faults.empty())
                << "seed " << seed << ", " << readingName(reading) << ": " << received.Faults.front().toStdString();
            EXPECT_EQ(received.Count, received.Expected.size()) << "seed " << seed << ", " << readingName(reading);
            EXPECT_EQ(received.Reason, QStringLiteral("The peer closed the helper link."))
                << "seed " << seed << ", " << readingName(reading);
        }
    }
}

namespace {

// Everything that arrives at Socket until the other end closes.
QByteArray readAll(int Socket)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(Socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return bytes;
        bytes.append(buffer, qsizetype(got));
    }
}

} // namespace

TEST(AppleHelperLinkTransfer, PiecesGoOutAsTheFrameOfTheirJoinedBytes)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        QByteArrayList pieces;
        // Now and then more pieces than one call of the system takes.
        const int count = random() % 20 == 0 ? 1500 + int(random() % 600) : int(random() % 12);
        for (int i = 0; i < count; ++i) {
            const qsizetype size = random() % 4 == 0 ? 0
                : count > 100                        ? qsizetype(random() % 3000)
                                                     : randomSize(random) / 2;
            pieces.append(block(size, random()));
        }
        const TMessage message = std::array{TMessage::Get, TMessage::Con, TMessage::Log}[random() % 3];
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        QByteArray arrived;
        std::thread reader([&arrived, socket = pair[1]] { arrived = readAll(socket); });
        bool sent = false;
        {
            TLink sender(pair[0]);
            sent = sender.SendPieces(message, pieces);
            ::shutdown(sender.Socket(), SHUT_WR);
            reader.join();
        }
        ::close(pair[1]);
        ASSERT_TRUE(sent) << "seed " << seed;
        const QByteArray want = EncodeFrame(TFrame{message, 0, 0, pieces.join()});
        ASSERT_EQ(arrived.size(), want.size()) << "seed " << seed;
        EXPECT_TRUE(arrived == want) << "seed " << seed;
    }
}

TEST(AppleHelperLinkTransfer, FramesCutAtEveryByteOfTheirHeadsAndInPiecesArriveWhole)
{
    // Each case sends a stream of frames in two parts, cut at one byte of a frame's head (or
    // just inside a large frame's data), with a pause between, so that the receiving end reads
    // a part of the head alone; the rest goes out in random pieces, now and then paused too.
    const std::vector<TFrame> frames = {
        TFrame{TMessage::Hnd, 41, -7, {}},
        TFrame{TMessage::Log, 0, 0, block(300, 1)},
        TFrame{TMessage::Get, 0, 0, block(65537, 2)},
        TFrame{TMessage::Con, 0, 0, block(5, 3)},
        TFrame{TMessage::Get, 0, 0, block(2 * 1024 * 1024 + 3, 4)},
        TFrame{TMessage::End, 1, 2, {}},
        TFrame{TMessage::Get, 0, 0, block(65536, 5)},
        TFrame{TMessage::Get, 0, 0, {}},
    };
    QByteArray stream;
    std::vector<qsizetype> cuts;
    for (const TFrame &frame : frames) {
        for (qsizetype at = 0; at <= 20; ++at)
            cuts.push_back(stream.size() + at);
        stream += EncodeFrame(frame);
    }
    std::erase_if(cuts, [&stream](qsizetype Cut) { return Cut > stream.size(); });
    std::mt19937 random(7);
    for (const TReading reading : Readings)
    for (const qsizetype cut : cuts) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        TLink receiver(pair[1]);
        TReceiver received;
        received.Expected = frames;
        received.Listen(receiver, reading);
        const auto sendPart = [&pair](const char *Data, qsizetype Size) {
            return ::send(pair[0], Data, std::size_t(Size), MSG_NOSIGNAL) == Size;
        };
        ASSERT_TRUE(sendPart(stream.constData(), cut)) << "cut " << cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (qsizetype at = cut; at < stream.size();) {
            const qsizetype piece
                = std::min<qsizetype>(stream.size() - at, 1 + qsizetype(random() % 300000));
            ASSERT_TRUE(sendPart(stream.constData() + at, piece)) << "cut " << cut;
            at += piece;
            if (random() % 8 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        ::shutdown(pair[0], SHUT_WR);
        {
            std::unique_lock lock(received.Lock);
            ASSERT_TRUE(received.Done.wait_for(lock, std::chrono::seconds(30), [&] { return received.Closed; }))
                << "cut " << cut << ", " << readingName(reading);
            EXPECT_TRUE(received.Faults.empty())
                << "cut " << cut << ", " << readingName(reading) << ": " << received.Faults.front().toStdString();
            EXPECT_EQ(received.Count, frames.size()) << "cut " << cut << ", " << readingName(reading);
            EXPECT_EQ(received.Reason, QStringLiteral("The peer closed the helper link."))
                << "cut " << cut << ", " << readingName(reading);
        }
        ::close(pair[0]);
    }
}
