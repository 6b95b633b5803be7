/*
 * Checks the library's end of the link to the helper program at three levels: the frame codec
 * alone, a handler talking over a socket pair, and the listening socket with its check of who
 * connects. In the handler tests the test plays the helper by hand: a second thread reads a
 * request, compares its bytes and sends a prepared answer while the calling thread blocks in the
 * device or bundle call. Reports that come without a request are handled on the main thread, so
 * tests that send them over the socket spin the event loop before looking at the result. One
 * exchange runs at a time in the fixture, and its thread must be joined before the next one
 * starts.
 */
#include "sync/devices/AppleHelperHandler.h"
#include "sync/devices/AppleHelperLink.h"
#include "sync/utils/SyncLog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

using namespace synchronisation;
using namespace synchronisation::apple::helper;

namespace {

// Little-endian bytes written by hand, as the far end of the link writes them.
struct Bytes
{
    // Each method appends here and returns the object, so the order of calls in an expression is
    // the order of the bytes on the link.
    QByteArray b;
    Bytes &u8(std::uint8_t v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes &i32(std::int32_t v)
    {
        // Converted first, so the four copied bytes come out the same on a big-endian host: 1000
        // becomes E8 03 00 00.
        const auto le = qToLittleEndian(v);
        b.append(reinterpret_cast<const char *>(&le), 4);
        return *this;
    }
    Bytes &u32(std::uint32_t v)
    {
        const auto le = qToLittleEndian(v);
        b.append(reinterpret_cast<const char *>(&le), 4);
        return *this;
    }
    Bytes &i64(std::int64_t v)
    {
        const auto le = qToLittleEndian(v);
        b.append(reinterpret_cast<const char *>(&le), 8);
        return *this;
    }
    Bytes &str(const QString &s)
    {
        // The count in front is of UTF-8 bytes, not of characters: "ä" goes out as 02 00 00 00 C3
        // A4. Counting the QString instead would give 1 and shift whatever follows.
        const QByteArray utf8 = s.toUtf8();
        i32(std::int32_t(utf8.size()));
        b.append(utf8);
        return *this;
    }
    // Appends without a length. It fits content that runs to the end of its frame, where the
    // frame's own size already tells how long it is.
    Bytes &raw(const QByteArray &r)
    {
        b.append(r);
        return *this;
    }
    // The 20 bytes that start a request: 4 for the command, 8 for the device reference, 8 for the
    // bundle reference. A bundle reference of 0 marks a request made on the device itself.
    Bytes &head(std::int32_t command, std::int64_t device, std::int64_t bundle)
    {
        return i32(command).i64(device).i64(bundle);
    }
};

TEST(AppleHelperFrames, FramesAreWrittenAsIdThenParametersOrSizedBytes)
{
    // Hnd and End are plain frames of a fixed 20 bytes (4 + 8 + 8) and carry no size. The other
    // three kinds have an 8-byte head, id and size, and then that many bytes.
    EXPECT_EQ(EncodeFrame(TFrame{TMessage::Hnd, 7, -1, {}}), Bytes().i32(2).i64(7).i64(-1).b);
    EXPECT_EQ(EncodeFrame(TFrame{TMessage::End, 0, 0, {}}), Bytes().i32(1).i64(0).i64(0).b);
    EXPECT_EQ(EncodeFrame(TFrame{TMessage::Get, 0, 0, "abc"}), Bytes().i32(4).u32(3).raw("abc").b);
    // Empty data still sends its size of 0; without it the reader would take the next frame's id
    // for the size.
    EXPECT_EQ(EncodeFrame(TFrame{TMessage::Con, 0, 0, {}}), Bytes().i32(0).u32(0).b);
    EXPECT_EQ(EncodeFrame(TFrame{TMessage::Log, 0, 0, "x"}), Bytes().i32(3).u32(1).raw("x").b);
}

TEST(AppleHelperFrames, ReaderCutsFramesFedOneByteAtATime)
{
    // A large frame is collected in its own block: it spans many pieces and is followed by
    // further frames in the same piece.
    const QByteArray large(70000, 'L');
    // The frames take 308, 20, 8, 70008 and 20 bytes, 70364 in all. Sized and plain kinds
    // alternate, so a wrong length for one of them would spoil the reading of the next.
    const QByteArray stream = EncodeFrame(TFrame{TMessage::Get, 0, 0, QByteArray(300, 'q')})
                            + EncodeFrame(TFrame{TMessage::Hnd, 42, 42, {}})
                            + EncodeFrame(TFrame{TMessage::Con, 0, 0, {}})
                            + EncodeFrame(TFrame{TMessage::Log, 0, 0, large})
                            + EncodeFrame(TFrame{TMessage::End, 1, 2, {}});
    // The argument is the largest size a frame may announce, so it has to lie above the 70000
    // bytes of the large one.
    TFrameReader reader(100000);
    std::vector<TFrame> frames;
    for (char c : stream) {
        reader.Feed(&c, 1);
        TFrame frame;
        // Next hands out one frame per call and has to be asked until it wants more bytes, since a
        // single Feed can complete several frames.
        while (reader.Next(frame) == TFrameReader::TStatus::Frame)
            frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].Message, TMessage::Get);
    EXPECT_EQ(frames[0].Data, QByteArray(300, 'q'));
    EXPECT_EQ(frames[1].Message, TMessage::Hnd);
    EXPECT_EQ(frames[1].Param1, 42);
    EXPECT_EQ(frames[2].Message, TMessage::Con);
    EXPECT_TRUE(frames[2].Data.isEmpty());
    EXPECT_EQ(frames[3].Message, TMessage::Log);
    EXPECT_TRUE(frames[3].Data == large);
    EXPECT_EQ(frames[4].Param2, 2);
    // Nothing may be left over: each fed byte has gone into one of the five frames.
    EXPECT_EQ(reader.Pending(), 0);

    // The same stream in pieces of 4099 bytes.
    TFrameReader pieces(100000);
    std::vector<TFrame> again;
    // The first piece holds three whole frames and the start of the large one. The last begins at
    // byte 69683 and holds the large frame's final 661 bytes and all of End, so the reader has to
    // split it at the right place.
    for (qsizetype at = 0; at < stream.size(); at += 4099) {
        const QByteArray piece = stream.mid(at, 4099);
        pieces.Feed(piece.constData(), std::size_t(piece.size()));
        TFrame frame;
        while (pieces.Next(frame) == TFrameReader::TStatus::Frame)
            again.push_back(frame);
    }
    ASSERT_EQ(again.size(), 5u);
    EXPECT_TRUE(again[3].Data == large);
    EXPECT_EQ(again[4].Message, TMessage::End);
}

TEST(AppleHelperFrames, LargeFramesReceivedStraightIntoTheirBlockComeOutWhole)
{
    // Random streams of small and large frames, taken the way the link's reader takes them:
    // into the open large frame's room while there is one, else in pieces through Feed.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // The seed fixes the whole run, both the frames and the pieces, so the number printed by a
        // failing check is enough to repeat it.
        std::mt19937 random(seed);
        std::vector<TFrame> sent;
        QByteArray stream;
        const int count = 1 + int(random() % 8);
        for (int i = 0; i < count; ++i) {
            TFrame frame;
            // Two of the four values fall to the default branch, so about half of the frames are
            // large and they often follow each other directly.
            switch (random() % 4) {
            case 0:
                frame = TFrame{TMessage::Hnd, std::int64_t(random()), -1, {}};
                break;
            case 1:
                frame = TFrame{TMessage::Log, 0, 0, QByteArray(int(random() % 300), char('a' + i))};
                break;
            default: {
                // Sizes from 65537 to 465536 bytes. With pieces of at most 200000 bytes, many of
                // these bodies need several rounds.
                QByteArray data(65537 + int(random() % 400000), '\0');
                // A random byte at every 4093rd place among zeros is enough to show a body that
                // was put together in the wrong order or shifted, without drawing a number for
                // each byte.
                for (qsizetype at = 0; at < data.size(); at += 4093)
                    data[at] = char(random());
                frame = TFrame{random() % 2 ? TMessage::Get : TMessage::Con, 0, 0, data};
                break;
            }
            }
            sent.push_back(frame);
            stream += EncodeFrame(frame);
        }
        TFrameReader reader(0x7FFFFFFF);
        std::vector<TFrame> got;
        qsizetype at = 0;
        while (at < stream.size()) {
            const std::size_t piece = 1 + random() % 200000;
            std::size_t room = 0;
            // A non-null pointer means a large frame is open and its next bytes may be written
            // straight into its block, without the copy Feed makes. In all other states the bytes
            // have to go through Feed, which also reads the heads.
            if (char *body = reader.BodyRoom(room)) {
                // The smallest of three: the room keeps the write inside the block, the piece
                // imitates a receive that returns less than asked for, and the rest of the stream
                // keeps the read inside its source.
                const std::size_t n = std::min<std::size_t>({room, piece, std::size_t(stream.size() - at)});
                std::memcpy(body, stream.constData() + at, n);
                // The reader can't see the copy, so it has to be told how much of the room was
                // really filled.
                reader.BodyWritten(n);
                at += qsizetype(n);
            } else {
                const std::size_t n = std::min<std::size_t>(piece, std::size_t(stream.size() - at));
                reader.Feed(stream.constData() + at, n);
                at += qsizetype(n);
            }
            TFrame frame;
            // Asked after both ways of delivery, because a body completed through BodyWritten also
            // comes out of Next.
            while (reader.Next(frame) == TFrameReader::TStatus::Frame)
                got.push_back(frame);
        }
        ASSERT_EQ(got.size(), sent.size()) << "seed " << seed;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(got[i].Message, sent[i].Message) << "seed " << seed << " frame " << i;
            EXPECT_EQ(got[i].Param1, sent[i].Param1) << "seed " << seed << " frame " << i;
            EXPECT_TRUE(got[i].Data == sent[i].Data) << "seed " << seed << " frame " << i;
        }
        EXPECT_EQ(reader.Pending(), 0) << "seed " << seed;
    }
}

TEST(AppleHelperFrames, AnAnnouncedSizeGetsRoomOnlyAsItsBytesArrive)
{
    // A peer announcing nearly 2 GiB gets room in steps no larger than what already came.
    TFrameReader reader(0x7FFFFFFF);
    // The announced size lies just under the reader's limit, so the head is accepted and only the
    // growth of the block is under test.
    const QByteArray head = Bytes().i32(0).u32(0x7FFFFFF0).b + QByteArray(70000, 'x');
    reader.Feed(head.constData(), std::size_t(head.size()));
    TFrame frame;
    ASSERT_EQ(reader.Next(frame), TFrameReader::TStatus::NeedMore);
    // Counts body bytes alone, without the 8 of the head. The comparison with Pending below relies
    // on that.
    std::int64_t arrived = 70000;
    for (int step = 0; step < 6; ++step) {
        std::size_t room = 0;
        char *body = reader.BodyRoom(room);
        ASSERT_NE(body, nullptr);
        // The bound follows what has been received, so a peer must really send bytes before the
        // reader sets aside more memory. The announced size alone gets it at most one step.
        EXPECT_LE(std::int64_t(room), std::max<std::int64_t>(arrived, LinkBodyStep)) << step;
        // Only a part arrives; what did not is not counted.
        const std::size_t part = room / 3;
        std::memset(body, 'y', part);
        reader.BodyWritten(part);
        arrived += std::int64_t(part);
        EXPECT_EQ(reader.Pending(), arrived) << step;
    }
    EXPECT_EQ(reader.Next(frame), TFrameReader::TStatus::NeedMore);
    // Outside an open frame there is no room.
    TFrameReader idle(1024);
    // Starts at 7 so that the check for 0 proves BodyRoom wrote to it; a caller must not be left
    // with an old room beside a null pointer.
    std::size_t room = 7;
    EXPECT_EQ(idle.BodyRoom(room), nullptr);
    EXPECT_EQ(room, 0u);
}

TEST(AppleHelperFrames, HostileFramesEndTheStreamWithoutAllocating)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // True for bytes that can't begin a valid frame, false for those that are merely
        // incomplete and could still be completed.
        bool error;
    };
    // Read as a signed number 0xFFFFFFFF is -1 and would pass a plain "larger than the limit"
    // check, so it stands beside 0x7FFFFFFF. The cut cases stop after 3 of 4 id bytes, 3 of 100
    // data bytes and 12 of 20 plain bytes.
    const Case cases[] = {
        {"size 0x7FFFFFFF", Bytes().i32(4).u32(0x7FFFFFFF).b, true},
        {"size 0xFFFFFFFF", Bytes().i32(0).u32(0xFFFFFFFF).b, true},
        {"id -1", Bytes().i32(-1).u32(0).b, true},
        {"id past the table", Bytes().i32(6).u32(0).b, true},
        {"SET never travels", Bytes().i32(5).i64(0).i64(0).b, true},
        {"cut head", Bytes().i32(4).b.left(3), false},
        {"cut data", Bytes().i32(4).u32(100).raw("abc").b, false},
        {"cut plain", Bytes().i32(2).i64(1).b, false},
    };
    for (const Case &c : cases) {
        // With a limit of 1024 the announced 100 bytes are acceptable and both huge sizes are not.
        TFrameReader reader(1024);
        reader.Feed(c.bytes.constData(), std::size_t(c.bytes.size()));
        TFrame frame;
        const auto status = reader.Next(frame);
        EXPECT_EQ(status, c.error ? TFrameReader::TStatus::Error : TFrameReader::TStatus::NeedMore)
            << c.name;
        if (c.error) {
            EXPECT_FALSE(reader.Error().isEmpty()) << c.name;
            // Broken for good: more bytes change nothing.
            const QByteArray more = EncodeFrame(TFrame{TMessage::Hnd, 1, 1, {}});
            // After a bad head there is no telling where the next frame would begin, so even a
            // well-formed Hnd must not bring the reader back.
            reader.Feed(more.constData(), std::size_t(more.size()));
            EXPECT_EQ(reader.Next(frame), TFrameReader::TStatus::Error) << c.name;
        }
    }
}

// The far end of a link in the test: frames go out as written, requests come in as frames.
class ScriptedPeer
{
public:
    // Takes over the socket and closes it in the destructor.
    explicit ScriptedPeer(int socket)
        : FSocket(socket)
    {
    }
    ~ScriptedPeer() { ::close(FSocket); }

    void send(const QByteArray &bytes) const
    {
        // MSG_NOSIGNAL turns a write to a closed link into an error return; the default SIGPIPE
        // would end the whole test program. A failed ASSERT leaves this method only, and the
        // calling test goes on.
        ASSERT_EQ(::send(FSocket, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL),
                  bytes.size());
    }
    void send(const TFrame &frame) const { send(EncodeFrame(frame)); }
    // The next frame, or a frame with End and Param1 -1 when the link ended.
    TFrame receive()
    {
        TFrame frame;
        char buffer[65536];
        // The reader is asked before the socket, because an earlier recv may already have brought
        // the next frame. Going to recv first could block forever with the frame in hand.
        while (FReader.Next(frame) != TFrameReader::TStatus::Frame) {
            const ssize_t got = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (got <= 0)
                return TFrame{TMessage::End, -1, 0, {}};
            FReader.Feed(buffer, std::size_t(got));
        }
        return frame;
    }
    // Ends both directions but keeps the descriptor open until the destructor, so its number can't
    // be given to another file in the meantime.
    void shutdown() const { ::shutdown(FSocket, SHUT_RDWR); }

private:
    int FSocket;
    // Kept between calls, since bytes behind one frame belong to the next. The high limit lets an
    // upload of more than 3 MiB arrive as a single frame.
    TFrameReader FReader{0x7FFFFFFF};
};

// Spins the main thread's event loop until Done or the limit.
bool pumpUntil(const std::function<bool()> &Done, int limitMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is looked at before the clock, so one that already holds returns true without
    // running any event.
    while (!Done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents();
        // Gives the other threads time to run and keeps the wait from using a full processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A handler over a socket pair with one device (reference 5, apps "com.a" and "com.b").
class AppleHelperLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // The program path leads nowhere because no process is started: AttachLink below hands the
        // handler a ready socket instead.
        handler = std::make_unique<TAppleHandlerHelper>(QStringLiteral("/nonexistent"), limits);
        // Set before the link is attached, so that the connect event of the first device is
        // recorded too. A call without a device is stored with reference 0.
        handler->SetOnConnection([this](const std::shared_ptr<IAppleDevice> &d, std::uint8_t s) {
            events.emplace_back(d ? d->Reference() : 0, s);
        });
        handler->AttachLink(pair[0]);
        peer = std::make_unique<ScriptedPeer>(pair[1]);
        peer->send(TFrame{TMessage::Hnd, 99, 99, {}});
        peer->send(TFrame{TMessage::Con, 0, 0, connectReport(5, {"com.a", "com.b"})});
        // The report has to cross the socket and be handled by the event loop before a device
        // exists. If it does not come, the failed ASSERT keeps the test body from running.
        ASSERT_TRUE(pumpUntil([this] { return handler->GetDeviceCount() == 1; }));
        device = std::dynamic_pointer_cast<TAppleDevice>(handler->GetDevice(0));
        ASSERT_TRUE(device);
    }
    void TearDown() override
    {
        // A test that left early through an ASSERT may still have its thread running. It uses the
        // peer, and destroying a std::thread that was not joined ends the program, so the join
        // comes first.
        if (helper.joinable())
            helper.join();
        device.reset();
        handler.reset();
    }

    static QByteArray connectReport(std::int64_t ref, const QStringList &apps)
    {
        Bytes b;
        // Byte 0 says "connected"; then come the reference and five texts in fixed order: device
        // id, name, class, product type and system version. The app count and that many app ids
        // follow.
        b.u8(0).i64(ref).str("udid-1").str("Phone").str("iPhone").str("iPhone9,1").str("15.1");
        b.i32(std::int32_t(apps.size()));
        for (const QString &a : apps)
            b.str(a);
        return b.b;
    }

    // Answers the next request with Answer after checking its bytes.
    void answerNext(QByteArray expectedRequest, QByteArray answer)
    {
        // Started before the request is made, because the request blocks its caller until the
        // answer is there. Both arrays are captured by value since the thread outlives this call.
        // Assigning to a thread not yet joined would end the program, hence finish() between two
        // exchanges.
        helper = std::thread([this, expectedRequest, answer] {
            const TFrame request = peer->receive();
            received = request.Data;
            EXPECT_EQ(request.Message, TMessage::Get);
            // Compared as hex so that a mismatch prints readable bytes.
            EXPECT_EQ(request.Data.toHex(), expectedRequest.toHex());
            // A null answer means the request is read and left unanswered, which the time limit
            // test uses.
            if (!answer.isNull())
                peer->send(TFrame{TMessage::Get, 0, 0, answer});
        });
    }
    void finish()
    {
        if (helper.joinable())
            helper.join();
    }

    std::shared_ptr<TAppleAppBundle> bundle()
    {
        // The request names the device only, as the bundle has no reference yet. The answer
        // repeats the command, then has a success byte, the reference 17 that later requests
        // carry, nine texts and two flag bytes.
        answerNext(Bytes().head(1000, 5, 0).str("com.a").b,
                   Bytes()
                       .i32(1000)
                       .u8(1)
                       .i64(17)
                       .str("com.a")
                       .str("A")
                       .str("App A")
                       .str("12")
                       .str("3.4")
                       .str("/icon")
                       .str("/app")
                       .str("/data")
                       .str("User")
                       .u8(1)
                       .u8(0)
                       .b);
        auto b = std::dynamic_pointer_cast<TAppleAppBundle>(device->GetAppBundle("com.a"));
        // Joined before returning, so the caller can prepare its own exchange at once.
        finish();
        return b;
    }

    // Short limits keep the tests that run into one quick. Request is in milliseconds, as its
    // comparison with an elapsed time shows.
    TAppleHelperLimits limits{2000, 1500, 1500};
    std::unique_ptr<TAppleHandlerHelper> handler;
    std::unique_ptr<ScriptedPeer> peer;
    std::shared_ptr<TAppleDevice> device;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> events;
    std::thread helper;
    QByteArray received;
};

TEST_F(AppleHelperLinkTest, ConnectReportMakesADeviceWithItsTextsAndApps)
{
    EXPECT_EQ(device->Reference(), 5u);
    EXPECT_EQ(device->DeviceID(), "udid-1");
    EXPECT_EQ(device->GetInfo(appleDeviceName), "Phone");
    EXPECT_EQ(device->GetInfo(appleDeviceClass), "iPhone");
    EXPECT_EQ(device->GetInfo(appleProductType), "iPhone9,1");
    EXPECT_EQ(device->GetInfo(appleProductVersion), "15.1");
    // The report has no text for this key, and the result is an empty text rather than an error.
    EXPECT_EQ(device->GetInfo(appleRefID), "");
    EXPECT_EQ(device->GetAppBundleIDs(), QStringList({"com.a", "com.b"}));
    EXPECT_EQ(device->GetEnumerator().size(), 2u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(std::uint64_t(5), AppleDeviceConnected));
}

TEST_F(AppleHelperLinkTest, ReportsForKnownOrUnknownOrMalformedChangeNothing)
{
    // The first two reports are well formed but have nothing to change, and they log nothing. The
    // other six break off or give counts their bytes can't hold, and each must leave one log line
    // and no half-built device.
    const QByteArray reports[] = {
        connectReport(5, {"x"}),                     // already known
        Bytes().u8(2).i64(77).b,                     // unknown disconnect
        Bytes().u8(0).i64(8).str("id").b,            // cut after one text
        Bytes().u8(0).i64(9).str("a").str("b").str("c").str("d").str("e").i32(-1).b,
        Bytes().u8(0).i64(10).str("a").str("b").str("c").str("d").str("e").i32(0x7FFFFFFF).b,
        Bytes().u8(0).i64(11).str("a").str("b").str("c").str("d").str("e").i32(2).str("x").b,
        Bytes().u8(0).i64(12).i32(0x7FFFFFFF).b,    // text count past the end
        Bytes().u8(0).b,                             // no reference
    };
    std::vector<QString> logs;
    handler->SetLogSink([&logs](std::int32_t, const QString &, const QString &t) { logs.push_back(t); });
    // Handed over directly, without the socket, so the results can be checked right after the loop
    // with no event loop run.
    for (const QByteArray &r : reports)
        handler->ProcessDeviceMessage(r);
    EXPECT_EQ(handler->GetDeviceCount(), 1);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(logs.size(), 6u); // the six malformed reports
    // A disconnect of a known device: its own handler first, then the event.
    bool own = false;
    device->SetDisconnectEventHandler([&own](const std::shared_ptr<IAppleDevice> &) { own = true; });
    // A disconnect report is byte 2 and the reference alone. The fixture's own pointer keeps the
    // device object alive after the handler has dropped it.
    handler->ProcessDeviceMessage(Bytes().u8(2).i64(5).b);
    EXPECT_TRUE(own);
    EXPECT_EQ(handler->GetDeviceCount(), 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].second, AppleDeviceDisconnected);
}

TEST_F(AppleHelperLinkTest, LogReportsReachTheLogAndMalformedOnesAreDropped)
{
    std::vector<std::tuple<std::int32_t, QString, QString>> logs;
    handler->SetLogSink([&logs](std::int32_t l, const QString &c, const QString &t) { logs.emplace_back(l, c, t); });
    peer->send(TFrame{TMessage::Log, 0, 0, Bytes().i32(3).str("hello").b});
    ASSERT_TRUE(pumpUntil([&logs] { return !logs.empty(); }));
    EXPECT_EQ(logs[0], std::make_tuple(3, QString("Apple-Helfer-Anwendung"), QString("hello")));
    // The text announces 1000 bytes and none follow. Instead of the text a line of level 2 reaches
    // the sink.
    handler->ProcessLogMessage(Bytes().i32(3).i32(1000).b);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(std::get<0>(logs[1]), 2);
}

TEST_F(AppleHelperLinkTest, WithoutItsOwnSinkTheHandlerLogsToTheLibrarysLog)
{
    struct Recording : ISyncLogSink
    {
        // While this is false, debug lines are held back before they reach Log, so only one of the
        // two reports below leaves a line.
        bool DebugLogging() const override { return false; }
        void Log(TSyncLogLevel Level, const QString &Caption, const QString &Text) override
        {
            lines.push_back(QStringLiteral("%1 %2 %3").arg(int(Level)).arg(Caption, Text));
        }
        void LogEx(TSyncLogLevel, const QString &, const std::exception &, const QString &) override {}
        std::vector<QString> lines;
    };
    auto sink = std::make_shared<Recording>();
    SetSyncLogSink(sink);
    handler->ProcessLogMessage(Bytes().i32(2).str("from the helper").b);
    handler->ProcessLogMessage(Bytes().i32(99).str("level out of range").b);
    // The sink is shared by the whole process, so it is taken out before the checks; a failed
    // ASSERT would otherwise leave it in place for later tests.
    SetSyncLogSink(nullptr);
    ASSERT_EQ(sink->lines.size(), 1u); // level 4 (debug) is filtered while debug logging is off
    EXPECT_EQ(sink->lines[0], "2 Apple-Helfer-Anwendung from the helper");
}

TEST_F(AppleHelperLinkTest, UnlistedBundleSendsNothingAndListedOneSendsCommand1000)
{
    // No peer thread is running here. Had a request gone out, the exchange in bundle() would read
    // it first and its byte comparison would fail.
    EXPECT_EQ(device->GetAppBundle("com.zzz"), nullptr);
    auto b = bundle();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Reference(), 17u);
    EXPECT_EQ(b->BundleID(), "com.a");
    EXPECT_EQ(b->BundleName(), "A");
    EXPECT_EQ(b->DisplayName(), "App A");
    EXPECT_EQ(b->BundleVersion(), "12");
    EXPECT_EQ(b->DisplayVersion(), "3.4");
    // Major and minor are read from the display version "3.4", not from the bundle version "12".
    EXPECT_EQ(b->Version().FMajor, 3);
    EXPECT_EQ(b->Version().FMinor, 4);
    EXPECT_EQ(b->IconPath(), "/icon");
    EXPECT_EQ(b->AppPath(), "/app");
    EXPECT_EQ(b->Path(), "/data");
    EXPECT_EQ(b->ApplicationType(), "User");
    EXPECT_TRUE(b->IsAppTypeUser());
    EXPECT_FALSE(b->FileSharingEnabled());
    EXPECT_EQ(b->Device(), device);
}

TEST_F(AppleHelperLinkTest, EveryCommandsRequestAndAnswerBytes)
{
    auto b = bundle();
    ASSERT_TRUE(b);
    // Bool-valued commands: the request as written and the answer's value.
    struct Case
    {
        const char *name;
        QByteArray request;
        QByteArray answer;
        std::function<bool()> call;
        bool expected;
    };
    // Each answer is the repeated command, a success byte and a value byte. Success 1 with value
    // 0, as for 3002, makes the call return false without raising an error. The calls without a
    // result return a fixed true, so for them it is the request bytes that count.
    const Case cases[] = {
        {"2001 on the device", Bytes().head(2001, 5, 0).str("/a").b, Bytes().i32(2001).u8(1).u8(1).b,
         [&] { return device->PathExists("/a"); }, true},
        {"2001 on the bundle", Bytes().head(2001, 5, 17).str("/b").b, Bytes().i32(2001).u8(1).u8(0).b,
         [&] { return b->PathExists("/b"); }, false},
        {"2003", Bytes().head(2003, 5, 17).str("/d").b, Bytes().i32(2003).u8(1).u8(1).b,
         [&] { b->CreateDirectory("/d"); return true; }, true},
        {"2004", Bytes().head(2004, 5, 17).str("/o").str("/n").b, Bytes().i32(2004).u8(1).u8(1).b,
         [&] { b->MovePath("/o", "/n"); return true; }, true},
        {"2005", Bytes().head(2005, 5, 17).str("/r").b, Bytes().i32(2005).u8(1).u8(1).b,
         [&] { b->RemovePath("/r"); return true; }, true},
        {"3001", Bytes().head(3001, 5, 17).str("/s").str("/tmp/l").b, Bytes().i32(3001).u8(1).u8(1).b,
         [&] { return b->CopyFromDeviceToComputer("/s", "/tmp/l"); }, true},
        {"3002", Bytes().head(3002, 5, 17).str("/tmp/l").str("/s").b, Bytes().i32(3002).u8(1).u8(0).b,
         [&] { return b->CopyFromComputerToDevice("/tmp/l", "/s"); }, false},
    };
    for (const Case &c : cases) {
        answerNext(c.request, c.answer);
        EXPECT_EQ(c.call(), c.expected) << c.name;
        finish();
    }

    // 2000: a folder's path gets its "/", once; a zero time travels as its null form.
    answerNext(Bytes().head(2000, 5, 17).str("/Documents").b,
               Bytes().i32(2000).u8(1).str("/Documents").u8(1).u8(0).u8(1).raw(QByteArray::fromHex("0080"))
                   .raw(QByteArray::fromHex("e6070c130a1e00")).i64(4096).i64(8).b);
    // Three flag bytes follow the path, then the change and the create time, the size and the
    // blocks. The null time takes two bytes and the other one seven, so a wrong length for either
    // would spoil the size and blocks behind them.
    auto info = b->PathInfo("/Documents");
    finish();
    ASSERT_TRUE(info);
    // The answer has no slash at its end; it is added on this side because the path is a folder.
    EXPECT_EQ(info->FullPath(), "/Documents/");
    EXPECT_TRUE(info->IsDirectory());
    EXPECT_FALSE(info->IsFile());
    EXPECT_TRUE(info->Exists());
    EXPECT_EQ(info->ChangeTime(), 0.0);
    EXPECT_GT(info->CreateTime(), 0.0);
    EXPECT_EQ(info->Size(), 4096);
    EXPECT_EQ(info->Blocks(), 8);
    answerNext(Bytes().head(2000, 5, 0).str("/x/").b,
               Bytes().i32(2000).u8(1).str("/x/").u8(1).u8(0).u8(1).raw(QByteArray::fromHex("0080"))
                   .raw(QByteArray::fromHex("0080")).i64(0).i64(0).b);
    info = device->PathInfo("/x/");
    finish();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->FullPath(), "/x/");

    // 2002: kind, path, hidden flag; the list in order.
    answerNext(Bytes().head(2002, 5, 17).u8(3).str("/").u8(1).b,
               Bytes().i32(2002).u8(1).i32(2).str("a").str("b").b);
    EXPECT_EQ(b->PathChilds(3, "/", true), QStringList({"a", "b"}));
    finish();

    // 3003 and 3004 with 0 B, 1 B and 3 MiB (more than one piece).
    for (const int size : {0, 1, 3 * 1048576 + 5}) {
        QByteArray content(size, '\0');
        for (int i = 0; i < size; ++i)
            content[i] = char(i * 7);
        QBuffer des;
        des.open(QIODevice::ReadWrite);
        // The content follows the value byte without a length of its own and runs to the end of
        // the frame, so 0 bytes are a valid, empty file.
        answerNext(Bytes().head(3003, 5, 17).str("/f").b, Bytes().i32(3003).u8(1).u8(1).raw(content).b);
        EXPECT_TRUE(b->FileFromDeviceToComputer("/f", des)) << size;
        finish();
        // The target is wound back after the download, so the caller can read it from the start
        // without seeking.
        EXPECT_EQ(des.pos(), 0) << size;
        EXPECT_EQ(des.data(), content) << size;

        QBuffer src;
        src.setData(content);
        src.open(QIODevice::ReadOnly);
        // The upload is one frame too: for the largest size 20 bytes of head, 6 for the path and
        // 3145733 of content, 3145759 in all.
        answerNext(Bytes().head(3004, 5, 17).str("/g").raw(content).b, Bytes().i32(3004).u8(1).u8(1).b);
        EXPECT_TRUE(b->FileFromComputerToDevice("/g", src)) << size;
        finish();
    }
    // An upload whose source is already at its end carries no content.
    QBuffer atEnd;
    atEnd.setData("abc");
    atEnd.open(QIODevice::ReadOnly);
    // An upload starts at the source's current position. Position 3 of "abc" leaves nothing to
    // send, so the request ends behind the path and still succeeds.
    atEnd.seek(3);
    answerNext(Bytes().head(3004, 5, 17).str("/h").b, Bytes().i32(3004).u8(1).u8(1).b);
    EXPECT_TRUE(b->FileFromComputerToDevice("/h", atEnd));
    finish();
}

TEST_F(AppleHelperLinkTest, FailedAndMalformedAnswersRaiseTheirErrors)
{
    auto b = bundle();
    ASSERT_TRUE(b);
    struct Case
    {
        const char *name;
        QByteArray answer;
        std::int32_t code;
        TAppleFunction function;
        QString argument;
        QString textStart;
    };
    // After a success byte of 0 there may be nothing, a text, or a text with function and code, in
    // that order: 2 gives afPathExists and 8 the result code. Where no code can be read, the error
    // carries -1000.
    const Case cases[] = {
        {"failure alone", Bytes().i32(2001).u8(0).b, -1000, afUnknown, "<unknown helper error>",
         "Helper operation failed: <unknown helper error>"},
        {"text, function, code", Bytes().i32(2001).u8(0).str("/p").i32(2).i32(8).b, 8, afPathExists,
         "/p", "Not Found Error"},
        {"text alone", Bytes().i32(2001).u8(0).str("(EFoo) bad").b, -1000, afUnknown, "(EFoo) bad",
         "Helper operation failed: (EFoo) bad"},
        {"cut value", Bytes().i32(2001).u8(1).b, -1000, afUnknown, "", "Helper operation failed: malformed"},
        {"text count -1 then cut code", Bytes().i32(2001).u8(0).i32(-1).i32(2).b, -1000, afUnknown, "",
         "Helper operation failed: malformed"},
        {"text count past the end", Bytes().i32(2001).u8(0).i32(0x7FFFFFFF).b, -1000, afUnknown, "",
         "Helper operation failed: malformed"},
    };
    for (const Case &c : cases) {
        answerNext(Bytes().head(2001, 5, 17).str("/p").b, c.answer);
        try {
            b->PathExists("/p");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EAppleException &e) {
            EXPECT_EQ(e.ResultCode(), c.code) << c.name;
            EXPECT_EQ(e.FailedFunction(), c.function) << c.name;
            // An empty argument in the table means it isn't checked, as in the cases with
            // malformed answers.
            if (!c.argument.isEmpty()) {
                EXPECT_EQ(e.FailedArgument(), c.argument) << c.name;
            }
            EXPECT_TRUE(e.Message().startsWith(c.textStart)) << c.name << ": " << e.Message().toStdString();
        }
        finish();
    }
    // A list whose count the bytes cannot hold fails its request.
    answerNext(Bytes().head(2002, 5, 17).u8(0).str("/").u8(0).b, Bytes().i32(2002).u8(1).i32(0x7FFFFFFF).b);
    // No entries follow the count of 0x7FFFFFFF, so the call has to fail on comparing it with the
    // bytes at hand instead of making room for that many texts.
    EXPECT_THROW(b->PathChilds(0, "/", false), EAppleException);
    finish();
    // A bundle answer with success false alone: -1000.
    answerNext(Bytes().head(1000, 5, 0).str("com.a").b, Bytes().i32(1000).u8(0).b);
    try {
        device->GetAppBundle("com.a");
        ADD_FAILURE() << "no error";
    } catch (const EAppleException &e) {
        EXPECT_EQ(e.ResultCode(), -1000);
    }
    finish();
}

TEST_F(AppleHelperLinkTest, UnansweredRequestEndsAfterItsLimitWithoutError)
{
    auto b = bundle();
    ASSERT_TRUE(b);
    answerNext(Bytes().head(2005, 5, 17).str("/r").b, QByteArray());
    QElapsedTimer timer;
    timer.start();
    // Running into the limit is not reported as an error, so a caller of RemovePath can't tell it
    // from success.
    EXPECT_NO_THROW(b->RemovePath("/r"));
    // The 50 ms allow for a timer that fires slightly early: with a limit of 1500 the call must
    // have lasted at least 1450.
    EXPECT_GE(timer.elapsed(), limits.Request - 50);
    finish();
    // A late answer to the given-up request is not taken for the next one.
    peer->send(TFrame{TMessage::Get, 0, 0, Bytes().i32(2005).u8(1).u8(1).b});
    answerNext(Bytes().head(2001, 5, 17).str("/q").b, Bytes().i32(2001).u8(1).u8(1).b);
    EXPECT_TRUE(b->PathExists("/q"));
    finish();
}

TEST_F(AppleHelperLinkTest, RequestInsideAWaitFailsWithMinus1000)
{
    auto b = bundle();
    ASSERT_TRUE(b);
    // Stays empty if the inner request never ran or did not fail, which keeps those cases apart
    // from a wrong code.
    std::optional<std::int32_t> nested;
    // A log report handled on the main thread during the wait starts a second request.
    handler->SetLogSink([&](std::int32_t, const QString &, const QString &) {
        // Caught inside the sink, so the inner error doesn't travel out through the outer request
        // that is still waiting.
        try {
            b->PathExists("/inner");
        } catch (const EAppleException &e) {
            nested = e.ResultCode();
        }
    });
    // Written out instead of using answerNext, because a log report has to go out between the
    // request and its answer.
    helper = std::thread([this] {
        const TFrame request = peer->receive();
        peer->send(TFrame{TMessage::Log, 0, 0, Bytes().i32(3).str("during").b});
        // Leaves time for the report to be handled while the outer request is still open; an
        // answer sent at once could end the wait first.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        peer->send(TFrame{TMessage::Get, 0, 0, Bytes().i32(2001).u8(1).u8(1).b});
    });
    EXPECT_TRUE(b->PathExists("/outer"));
    finish();
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(*nested, -1000);
}

TEST_F(AppleHelperLinkTest, RequestsFromSeveralThreadsGetTheirOwnAnswers)
{
    auto b = bundle();
    ASSERT_TRUE(b);
    constexpr int Each = 25;
    // The helper answers true exactly for the path "/t", a little later than asked.
    helper = std::thread([this] {
        // Both threads together ask 50 times, so the loop ends with the last request and finish()
        // doesn't hang.
        for (int i = 0; i < 2 * Each; ++i) {
            const TFrame request = peer->receive();
            // Compared with the length in front: the request must end in 02 00 00 00 and then
            // "/t".
            const bool yes = request.Data.endsWith(Bytes().str("/t").b);
            // The pause makes it likely that the other thread asks while this request is still
            // open.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            peer->send(TFrame{TMessage::Get, 0, 0, Bytes().i32(2001).u8(1).u8(yes ? 1 : 0).b});
        }
    });
    std::atomic<int> wrong = 0;
    // Answers name the command but not the request, and here all are for 2001. One that reached
    // the wrong thread shows up as the wrong value for its path.
    const auto ask = [&](const QString &path, bool expected) {
        for (int i = 0; i < Each; ++i)
            if (b->PathExists(path) != expected)
                ++wrong;
    };
    std::thread first(ask, QStringLiteral("/t"), true);
    std::thread second(ask, QStringLiteral("/f"), false);
    // The main thread is blocked here and runs no events, so answers to requests from other
    // threads have to arrive without its event loop.
    first.join();
    second.join();
    finish();
    EXPECT_EQ(wrong, 0);
}

TEST_F(AppleHelperLinkTest, ClosedLinkEndsTheWaitAtOnceAndDisconnectsEverything)
{
    auto b = bundle();
    ASSERT_TRUE(b);
    helper = std::thread([this] {
        peer->receive();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peer->shutdown();
    });
    QElapsedTimer timer;
    timer.start();
    QBuffer des;
    des.open(QIODevice::ReadWrite);
    // A link that ends during a download gives false, not an exception.
    EXPECT_FALSE(b->FileFromDeviceToComputer("/f", des));
    // Well below the fixture's limits of 1500 and 2000, so it was the closed link and not a limit
    // that ended the wait.
    EXPECT_LT(timer.elapsed(), 1000);
    finish();
    ASSERT_TRUE(pumpUntil([this] { return handler->GetDeviceCount() == 0; }));
    EXPECT_FALSE(handler->IsActive());
    ASSERT_EQ(events.size(), 2u);
    // The helper sent no disconnect report; the handler makes the event itself when the link ends.
    EXPECT_EQ(events[1], std::make_pair(std::uint64_t(5), AppleDeviceDisconnected));
}

TEST_F(AppleHelperLinkTest, OversizedFrameFromThePeerEndsTheLink)
{
    std::vector<QString> logs;
    handler->SetLogSink([&logs](std::int32_t, const QString &, const QString &t) { logs.push_back(t); });
    // The head alone is enough. The size is refused as it is read, without waiting for any data.
    peer->send(Bytes().i32(4).u32(0xFFFFFFF0u).b);
    ASSERT_TRUE(pumpUntil([this] { return handler->GetDeviceCount() == 0; }));
    EXPECT_EQ(events.back().second, AppleDeviceDisconnected);
    // End with -1 is what receive() returns when recv brings nothing more, so the handler has
    // closed its side as well.
    EXPECT_EQ(peer->receive().Param1, -1);
}

TEST(AppleHelperServer, SocketFolderIsPrivateAndGoesWithTheServer)
{
    QString error;
    auto server = TLinkServer::Create(error);
    ASSERT_TRUE(server) << error.toStdString();
    const QString folder = server->Folder();
    // In Qt's permission bits the last two hex digits stand for group and others, so 0x0077 covers
    // read, write and execute for both.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0); // nobody but the owner
    EXPECT_TRUE(QFileInfo::exists(server->SocketPath()));
    server.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(AppleHelperServer, PathTooLongForTheSocketIsAClearError)
{
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    const QString deep = QDir::tempPath() + "/" + QString(120, 'd');
    // The folder must exist, so that it is the length of the path that fails and not a missing
    // folder. On Linux a socket address holds 108 bytes, fewer than the 120 letters of this one
    // name.
    QDir().mkpath(deep);
    qputenv("XDG_RUNTIME_DIR", deep.toLocal8Bit());
    QString error;
    auto server = TLinkServer::Create(error);
    // Put back straight after the call, before any check, so the other tests don't run with the
    // long path.
    qputenv("XDG_RUNTIME_DIR", old);
    QDir(deep).removeRecursively();
    EXPECT_FALSE(server);
    EXPECT_TRUE(error.contains("too long")) << error.toStdString();
}

TEST(AppleHelperServer, OnlyTheStartedProcessOfThisUserIsAccepted)
{
    QString error;
    auto server = TLinkServer::Create(error);
    ASSERT_TRUE(server);
    const QString path = server->SocketPath();
    // A process of this user that the server did not start is refused; the expected one
    // (here the child standing for the started helper) gets through.
    const pid_t stranger = ::fork();
    // The children leave through _exit, which skips destructors. A normal return would run the
    // server's destructor in the child and remove the folder the parent still uses.
    if (stranger == 0) {
        QString e;
        const int s = ConnectToLinkServer(path, e); // its parent is the server: accepted there
        (void)s;
        ::sleep(1);
        ::_exit(0);
    }
    const pid_t expected = ::fork();
    // Waits 300 ms so that the stranger comes first and Accept has to refuse one connection before
    // it takes the right one. Exit code 3 tells the parent that the connection failed.
    if (expected == 0) {
        ::usleep(300000);
        QString e;
        const int s = ConnectToLinkServer(path, e);
        ::_exit(s >= 0 ? 0 : 3);
    }
    std::vector<QString> refused;
    // Refusing a process doesn't end the call: it reports it through the callback and goes on
    // waiting for the expected one within the 3000 ms.
    const int peer = server->Accept(expected, 3000, [&refused](const QString &t) { refused.push_back(t); });
    EXPECT_GE(peer, 0);
    EXPECT_EQ(refused.size(), 1u);
    uid_t uid;
    pid_t pid;
    // Asks the accepted socket itself who is at the other end, so the check doesn't rest on what
    // Accept returned.
    ASSERT_TRUE(LinkPeerCredentials(peer, uid, pid));
    EXPECT_EQ(pid, expected);
    ::close(peer);
    int status = 0;
    ::waitpid(expected, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::waitpid(stranger, &status, 0);
    // The server listens no more once its peer is in (the children, which held copies of its
    // socket, are gone).
    const int late = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the field is copied into the zeroed address, so the path stays
    // zero-terminated.
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    EXPECT_NE(::connect(late, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(late);
}

TEST(AppleHelperServer, HelperEndRefusesAServerThatIsNotItsParent)
{
    QString error;
    auto server = TLinkServer::Create(error);
    ASSERT_TRUE(server);
    // This process is the server and no parent of itself.
    const int socket = ConnectToLinkServer(server->SocketPath(), error);
    // The connection can be made without an Accept, since the system completes it for a listening
    // socket. The refusal therefore comes from the connecting end, which finds its own process
    // there instead of its parent.
    EXPECT_EQ(socket, -1);
    EXPECT_TRUE(error.contains("parent")) << error.toStdString();
}

} // namespace
