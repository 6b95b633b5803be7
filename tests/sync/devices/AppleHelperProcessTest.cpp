/*
 * Drives the Apple helper from both ends. The first tests copy a helper program into a temporary
 * folder, let the handler start it as a child process, and check commands, errors, device events
 * and the end of that process. They share a fixture that installs the event callback before
 * activating the handler and then pumps Qt events until the device shows up, and they are skipped
 * wherever a network interface other than loopback exists. The form tests at the end start no
 * process: they hand request bytes straight to the form's Answer and compare the reply byte by
 * byte.
 */
#include "applehelper/AppleSupportForm.h"
#include "platform/dialogs/DialogService.h"
#include "sync/devices/AppleHandlerDirect.h"
#include "sync/devices/AppleHelperHandler.h"
#include "tests/sync/devices/AppleTestDevice.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

using namespace synchronisation;
using namespace synchronisation::apple::helper;

namespace {

// The one app the device is expected to list; app() asks for its bundle.
const QString BundleID = QStringLiteral("de.zok.varnok");

// Expected content of the device's files: byte i is i * 7 + 3 cut to 8 bits, so it starts 3, 10,
// 17 and repeats every 256 bytes. Files of different sizes share the same beginning. At 20 MiB the
// product is still about 147 million, well inside int.
QByteArray pattern(int Size)
{
    QByteArray bytes(Size, '\0');
    for (int i = 0; i < Size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// Runs this thread's Qt events in 2 ms steps until Done holds. Done is asked before the clock, so
// a condition that already holds succeeds whatever the limit, and one that came true during the
// last step still counts.
bool pumpUntil(const std::function<bool()> &Done, int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!Done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Gone and reaped: no such process any more.
bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. A dead child that nobody
    // has waited for still exists, so ESRCH means it was reaped too. The check for pid > 0 matters
    // because kill takes 0 and negative numbers as process groups, and the handler reports 0 when
    // it has no helper.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A program folder holding one helper build under the name the handler looks for.
class HelperFolder
{
public:
    explicit HelperFolder(const QString &Build)
    {
        const QString target = dir.filePath(QStringLiteral("Pomlink"));
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(QFile::copy(Build, target)) << Build.toStdString();
        // The copy has to be executable like the build it came from, or the handler could not
        // start it.
        QFile::setPermissions(target, QFile::permissions(Build));
    }
    QString path() const { return dir.path(); }

private:
    // Removes the folder and the helper in it when destroyed, so it has to outlive the handler
    // that starts the program.
    QTemporaryDir dir;
};

// Helper programs are started only inside a private network namespace (scripts/lib/netns-run),
// where loopback is the one interface.
bool inPrivateNetwork()
{
    // Lists the interfaces of this process's own network namespace. If it cannot be read the
    // answer is no, and the tests are skipped rather than run.
    QFile devices(QStringLiteral("/proc/net/dev"));
    if (!devices.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : devices.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The two heading lines hold no colon, so indexOf gives -1 and they are passed over. An
        // interface line such as "    lo: 1234 ..." has its colon at 6, and the trimmed text
        // before it is the name.
        if (colon > 0 && line.left(colon).trimmed() != "lo")
            return false;
    }
    return true;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only that function and the test would go on.
#define REQUIRE_PRIVATE_NETWORK()                                                                  \
    if (!inPrivateNetwork())                                                                       \
    GTEST_SKIP() << "starts helper programs: run inside scripts/lib/netns-run"

QString fakeBuild()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/PomlinkFake");
}

// Holds one handler on a folder with the fake helper. Each test calls start() itself, so it can
// set the environment the helper inherits first.
class AppleHelperProcessTest : public ::testing::Test
{
protected:
    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }
    // A failed ASSERT in here leaves only start(), not the calling test, which is why tests check
    // IsActive or the bundle themselves.
    void start(TAppleHelperLimits Limits = {})
    {
        handler = std::make_unique<TAppleHandlerHelper>(folder.path(), Limits);
        ASSERT_TRUE(handler->IsReady());
        handler->SetOnConnection([this](const std::shared_ptr<IAppleDevice> &d, std::uint8_t s) {
            events.emplace_back(d, s);
        });
        // Comes after the callback is set, so that a device reported during activation is not
        // missed. The call returns once the helper has answered the handshake or the time for it
        // has run out.
        handler->SetActive(true);
    }
    // Waits for the one device before asking it for the bundle. Gives null when there is no
    // device, so callers assert the result.
    std::shared_ptr<IAppleAppBundle> app()
    {
        EXPECT_TRUE(pumpUntil([this] { return handler->GetDeviceCount() == 1; }));
        auto device = handler->GetDevice(0);
        return device ? device->GetAppBundle(BundleID) : nullptr;
    }
    void TearDown() override
    {
        // The variable belongs to the whole test process; left set, it would be inherited by the
        // helper of the next test.
        qunsetenv("ZOK_FAKE_POMLINK_HND_DELAY_MS");
        handler.reset();
    }

    // Declared before the handler and so destroyed after it: the program file stays in place as
    // long as the handler lives.
    HelperFolder folder{fakeBuild()};
    std::unique_ptr<TAppleHandlerHelper> handler;
    // Each device event with its state, in order of arrival. The pointers keep a device object
    // alive after it was detached.
    std::vector<std::pair<std::shared_ptr<IAppleDevice>, std::uint8_t>> events;
};

// A stream without a size that hands out its bytes a few thousand at a time.
class TrickleDevice : public QIODevice
{
public:
    explicit TrickleDevice(QByteArray Bytes)
        : FBytes(std::move(Bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // Adds what QIODevice has already read into its own buffer but not yet handed out; atEnd needs
    // the same sum, or the last buffered bytes would be lost.
    qint64 bytesAvailable() const override { return FBytes.size() - FAt + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return FAt >= FBytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *Data, qint64 Max) override
    {
        // At most 7919 bytes a call, whatever the reader asked for: the 3145745 bytes used below
        // take at least 398 calls, the last full one ending at 3143843. At the end n is 0 and the
        // reader learns of it through atEnd.
        const qint64 n = std::min<qint64>({Max, 7919, FBytes.size() - FAt});
        std::memcpy(Data, FBytes.constData() + FAt, std::size_t(n));
        FAt += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FBytes;
    qint64 FAt = 0;
};

// The steps build on each other: the directory is made, moved and then removed, and the file
// downloaded first is the source of the first upload.
TEST_F(AppleHelperProcessTest, StartedHelperServesEveryCommandOnItsDevice)
{
    start();
    ASSERT_TRUE(handler->IsActive());
    auto bundle = app();
    ASSERT_TRUE(bundle);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, AppleDeviceConnected);
    EXPECT_EQ(events[0].first->GetAppBundleIDs(), QStringList({BundleID}));
    EXPECT_EQ(events[0].first->GetInfo(appleDeviceName), QStringLiteral("Θέμις"));
    EXPECT_EQ(bundle->DisplayVersion(), "3.12");

    auto info = bundle->PathInfo("/Documents/sub");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->IsDirectory());
    // The path of a directory comes back with a slash at its end, although the request had none.
    EXPECT_EQ(info->FullPath(), "/Documents/sub/");
    EXPECT_TRUE(bundle->PathExists("/Documents/one"));
    EXPECT_FALSE(bundle->PathExists("/Documents/none"));
    bundle->CreateDirectory("/Documents/made");
    EXPECT_TRUE(bundle->PathExists("/Documents/made"));
    // Casting the reference throws std::bad_cast should the bundle be of another class, which
    // fails the test here.
    dynamic_cast<TAppleAppBundle &>(*bundle).MovePath("/Documents/made", "/Documents/moved");
    EXPECT_TRUE(bundle->PathChilds(0, "/Documents", false).contains("moved"));
    bundle->RemovePath("/Documents/moved");
    EXPECT_FALSE(bundle->PathExists("/Documents/moved"));

    // Real files on this side.
    QTemporaryDir local;
    const QString there = local.filePath("big.bin");
    EXPECT_TRUE(bundle->CopyFromDeviceToComputer("/Documents/big", there));
    QFile copied(there);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), pattern(20 * 1024 * 1024));
    EXPECT_TRUE(bundle->CopyFromComputerToDevice(there, "/Documents/back"));
    auto back = bundle->PathInfo("/Documents/back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Size(), 20 * 1024 * 1024);

    // Streams of 0 B, 1 B and 20 MB both ways.
    const std::pair<const char *, int> files[] = {{"zero", 0}, {"one", 1}, {"big", 20 * 1024 * 1024}};
    for (const auto &[name, size] : files) {
        QBuffer des;
        des.open(QIODevice::ReadWrite);
        EXPECT_TRUE(bundle->FileFromDeviceToComputer(QStringLiteral("/Documents/") + name, des)) << name;
        // A download leaves the target stream at its start, ready to be read, also when nothing
        // was written.
        EXPECT_EQ(des.pos(), 0) << name;
        // Compared inside EXPECT_TRUE so that a difference does not print 20 MB of bytes.
        EXPECT_TRUE(des.data() == pattern(size)) << name;
        QBuffer src;
        src.setData(pattern(size));
        src.open(QIODevice::ReadOnly);
        const QString up = QStringLiteral("/Documents/up-") + name;
        EXPECT_TRUE(bundle->FileFromComputerToDevice(up, src)) << name;
        QBuffer again;
        again.open(QIODevice::ReadWrite);
        EXPECT_TRUE(bundle->FileFromDeviceToComputer(up, again)) << name;
        EXPECT_TRUE(again.data() == pattern(size)) << name;
    }

    // An upload takes the source from where it stands, also from a stream of unknown size.
    {
        const QByteArray whole = pattern(3 * 1024 * 1024 + 17);
        QBuffer src;
        src.setData(whole);
        src.open(QIODevice::ReadOnly);
        // The first 5 bytes must stay out of the upload: 3145740 of the 3145745 arrive, which is
        // whole.mid(5).
        src.seek(5);
        ASSERT_TRUE(bundle->FileFromComputerToDevice(QStringLiteral("/Documents/up-mid"), src));
        TrickleDevice trickle(whole);
        ASSERT_TRUE(bundle->FileFromComputerToDevice(QStringLiteral("/Documents/up-trickle"), trickle));
        const std::pair<const char *, QByteArray> ups[] = {{"/Documents/up-mid", whole.mid(5)},
                                                           {"/Documents/up-trickle", whole}};
        for (const auto &[path, expected] : ups) {
            QBuffer again;
            again.open(QIODevice::ReadWrite);
            EXPECT_TRUE(bundle->FileFromDeviceToComputer(QString::fromLatin1(path), again)) << path;
            EXPECT_TRUE(again.data() == expected) << path;
        }
    }

    // The device library's error comes back with its code and text.
    try {
        bundle->RenamePath("/Documents/locked", "/Documents/open");
        ADD_FAILURE() << "no error";
    } catch (const EAppleException &e) {
        EXPECT_EQ(e.ResultCode(), 8);
        EXPECT_EQ(e.Message(), "Not Found Error");
    }

    // A detach arrives as state 2.
    ::kill(pid_t(handler->HelperProcessId()), SIGUSR2);
    // The signal is handled in the other process, so its effect arrives some time later and has to
    // be waited for.
    ASSERT_TRUE(pumpUntil([this] { return handler->GetDeviceCount() == 0; }));
    EXPECT_EQ(events.back().second, AppleDeviceDisconnected);
    ::kill(pid_t(handler->HelperProcessId()), SIGUSR1);
    // SIGUSR1 has the fake attach its device again.
    ASSERT_TRUE(pumpUntil([this] { return handler->GetDeviceCount() == 1; }));
}

TEST_F(AppleHelperProcessTest, HelperKilledDuringADownloadEndsItAtOnce)
{
    start();
    auto bundle = app();
    ASSERT_TRUE(bundle);
    // Kept now, because the handler no longer knows the number once the helper has gone.
    const pid_t pid = pid_t(handler->HelperProcessId());
    // Stopped, the helper takes the request and never answers; then it dies.
    ::kill(pid, SIGSTOP);
    // The kill comes from a second thread since the download below blocks this one.
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, SIGKILL);
    });
    QElapsedTimer timer;
    timer.start();
    QBuffer des;
    des.open(QIODevice::ReadWrite);
    // The lost helper shows as a result of false, not as an exception. The 2000 ms allowed include
    // the 300 ms before the kill.
    EXPECT_FALSE(bundle->FileFromDeviceToComputer("/Documents/big", des));
    EXPECT_LT(timer.elapsed(), 2000);
    killer.join();
    ASSERT_TRUE(pumpUntil([this] { return !handler->IsActive(); }));
    EXPECT_EQ(handler->GetDeviceCount(), 0);
    EXPECT_EQ(events.back().second, AppleDeviceDisconnected);
    EXPECT_TRUE(pumpUntil([pid] { return processGone(pid); }));
}

TEST_F(AppleHelperProcessTest, DeactivationEndsTheHelperWithinASecond)
{
    start();
    ASSERT_TRUE(handler->IsActive());
    ASSERT_TRUE(app());
    const qint64 pid = handler->HelperProcessId();
    QElapsedTimer timer;
    timer.start();
    handler->SetActive(false);
    EXPECT_TRUE(pumpUntil([pid] { return processGone(pid); }, 1500));
    EXPECT_LT(timer.elapsed(), 1500);
    // Exactly two events, connected and disconnected: ending the helper reports its device as
    // gone, and does so once.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].second, AppleDeviceDisconnected);
}

TEST_F(AppleHelperProcessTest, HandshakeAfterThreeSecondsOrNever)
{
    // Set before start(), because a child gets its environment when it is launched.
    qputenv("ZOK_FAKE_POMLINK_HND_DELAY_MS", "3000");
    QElapsedTimer timer;
    timer.start();
    start();
    EXPECT_TRUE(handler->IsActive());
    // 100 ms less than the delay, as slack for timing. The lower bound shows that activation
    // really waited for the handshake.
    EXPECT_GE(timer.elapsed(), 2900);
    EXPECT_LT(timer.elapsed(), 6000);
    handler.reset();

    // Never: inactive after the shortened limit, the helper ended and reaped.
    qputenv("ZOK_FAKE_POMLINK_HND_DELAY_MS", "never");
    std::vector<QString> logs;
    timer.restart();
    // The first limit, 1500 ms, is the one for the handshake; the test below allows it to end 100
    // ms early.
    handler = std::make_unique<TAppleHandlerHelper>(folder.path(), TAppleHelperLimits{1500, 60001, 300001});
    handler->SetLogSink([&logs](std::int32_t, const QString &, const QString &t) { logs.push_back(t); });
    handler->SetActive(true);
    EXPECT_FALSE(handler->IsActive());
    EXPECT_GE(timer.elapsed(), 1400);
    EXPECT_EQ(handler->HelperProcessId(), 0);
    ASSERT_EQ(logs.size(), 2u); // starting, no answer
    // The log callback refers to the local logs, while the handler belongs to the fixture and
    // would outlive it, so the handler has to go first.
    handler.reset();
}

TEST(AppleHelperShippedTest, ShippedHelperAnswersUnknownDevicesWithMinus1002)
{
    REQUIRE_PRIVATE_NETWORK();
    HelperFolder folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Pomlink"));
    TAppleHandlerHelper handler(folder.path());
    handler.SetActive(true);
    ASSERT_TRUE(handler.IsActive());
    TAppleService unknown;
    // A number that no device was given, so the error must come back across the link with its code
    // and function.
    unknown.DeviceRef = 12345;
    try {
        handler.PathExists(unknown, "/x");
        ADD_FAILURE() << "no error";
    } catch (const EAppleException &e) {
        EXPECT_EQ(e.ResultCode(), -1002);
        EXPECT_EQ(e.FailedFunction(), afUnknown);
    }
}

// Needs no private network, as there is no program in the folder to start.
TEST(AppleHelperMissingTest, HandlerWithoutHelperFileIsNotReadyAndLogsBothTexts)
{
    QTemporaryDir empty;
    TAppleHandlerHelper handler(empty.path());
    EXPECT_FALSE(handler.IsReady());
    std::vector<std::pair<QString, QString>> logs;
    handler.SetLogSink([&logs](std::int32_t, const QString &c, const QString &t) { logs.emplace_back(c, t); });
    handler.SetActive(true);
    EXPECT_FALSE(handler.IsActive());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].first, "TAppleHandlerHelper Helper nicht gefunden.");
}

// ---- the helper's form in this process ----

TEST(AppleSupportFormTest, StartedByHandShowsTheMessageAndEnds)
{
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);
    bool made = false;
    applehelper::TAppleSupportForm form({}, [&made] {
        made = true;
        return std::unique_ptr<TAppleHandler>();
    }, {});
    EXPECT_FALSE(form.FormCreate());
    // The service is shared by the whole process, so it is taken back before an ASSERT below can
    // leave the test.
    platform::dialogs::SetDialogService(nullptr);
    EXPECT_FALSE(made);
    EXPECT_EQ(form.Handler(), nullptr);
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_TRUE(dialogs->Calls()[0].text.startsWith("Diese Anwendung wird vom Varnok verwendet"));
}

// Builds requests and answers in the link's layout: numbers in little-endian order, texts as a
// 32-bit length and then UTF-8. For example i32(2001) gives D1 07 00 00, and str("/x") gives 02 00
// 00 00 2F 78.
struct Bytes
{
    QByteArray b;
    Bytes &u8(std::uint8_t v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes &i32(std::int32_t v)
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
        const QByteArray utf8 = s.toUtf8();
        // The length counts UTF-8 bytes, not characters: "Θέμις" has 5 characters but is sent with
        // length 10.
        i32(std::int32_t(utf8.size()));
        b.append(utf8);
        return *this;
    }
};

TEST(AppleSupportFormTest, RequestsWithoutTargetOrResultAnswerAsTheTableSays)
{
    AppleTestDevice phone;
    phone.Documents().AddFile("/Documents/zero", QByteArray());
    auto &device = phone.Connect();
    applehelper::TAppleSupportForm form({}, {}, {});
    form.OnDeviceConnection(phone.Device, AppleDeviceConnected);
    const auto ref = std::int64_t(device.Reference());
    const auto app = phone.App();
    const auto bundleRef = std::int64_t(app->Reference());
    // A failure answer of 17 bytes: the command repeated, 0 for failed, an empty text, a 0 and the
    // code -1002.
    const QByteArray unknownTarget = Bytes().i32(2001).u8(0).str("").i32(0).i32(-1002).b;
    struct Case
    {
        const char *name;
        QByteArray request;
        QByteArray answer;
    };
    // Requests hold the command, the device, the bundle and then the parameters. Only the low 16
    // bits choose the command, but the answer repeats all of it: 0x10000 + 2001 is 67537, runs as
    // 2001 and comes back as 67537. An unknown command gets an empty answer, and a request that
    // ends too early gets the read error's text with no codes behind it.
    const Case cases[] = {
        {"device 0", Bytes().i32(2001).i64(0).i64(0).str("/x").b, unknownTarget},
        {"unknown device", Bytes().i32(2001).i64(999).i64(0).str("/x").b, unknownTarget},
        {"unknown bundle", Bytes().i32(2001).i64(ref).i64(999).str("/x").b, unknownTarget},
        {"bundle command without bundle", Bytes().i32(2005).i64(ref).i64(0).str("/x").b,
         Bytes().i32(2005).u8(0).str("").i32(0).i32(-1002).b},
        {"3004 without bundle", Bytes().i32(3004).i64(ref).i64(0).str("/x").b,
         Bytes().i32(3004).u8(0).str("").i32(0).i32(-1002).b},
        {"1000 for an app not there", Bytes().i32(1000).i64(ref).i64(0).str("no.such").b,
         Bytes().i32(1000).u8(0).b},
        {"3003 of 0 bytes", Bytes().i32(3003).i64(ref).i64(bundleRef).str("/Documents/zero").b,
         Bytes().i32(3003).u8(1).u8(1).b},
        {"high bits of the command ignored", Bytes().i32(0x10000 + 2001).i64(0).i64(0).str("/x").b,
         Bytes().i32(0x10000 + 2001).u8(0).str("").i32(0).i32(-1002).b},
        {"command outside the table", Bytes().i32(1234).i64(ref).i64(0).b, QByteArray()},
        {"cut request", Bytes().i32(2001).i64(ref).b, Bytes().i32(2001).u8(0).str("(platform::rtl::EReadError) Stream read error").b},
    };
    // Compared as hex so that a failure prints readable bytes.
    for (const Case &c : cases)
        EXPECT_EQ(form.Answer(c.request).toHex(), c.answer.toHex()) << c.name;
    // 2001 on the device itself and on the bundle.
    EXPECT_EQ(form.Answer(Bytes().i32(2001).i64(ref).i64(bundleRef).str("/Documents/zero").b).toHex(),
              Bytes().i32(2001).u8(1).u8(1).b.toHex());
}

TEST(AppleSupportFormTest, FileAnswersHoldTheSameBytesAsWhenCollectedInOneBuffer)
{
    // The old way: the head with placeholders in one buffer, the file written behind it, the
    // placeholders set afterwards.
    const auto reference = [](IAppleAppBundle &App, std::int32_t Code, const QString &Path) {
        // Six bytes of head: four for the command, one for success and one for the result.
        QByteArray bytes = Bytes().i32(Code).u8(0).u8(0).b;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        // Moves behind the head, as the download writes from where the stream stands.
        buffer.seek(bytes.size());
        const bool result = App.FileFromDeviceToComputer(Path, buffer);
        buffer.close();
        // Set even if the download failed: a broken read is a valid answer with result 0, followed
        // by the bytes that came before the break.
        bytes[4] = 1;
        bytes[5] = result ? 1 : 0;
        return bytes;
    };
    constexpr qsizetype MiB = 1024 * 1024;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        AppleTestDevice phone;
        qsizetype size = 0;
        // Sizes where block borders matter: 0 to 2 bytes, up to 2 bytes either side of 1 to 3 MiB,
        // and exact multiples of 640 KiB. Two runs in five or so take any size below 5 MiB.
        switch (random() % 5) {
        case 0:
            size = qsizetype(random() % 3);
            break;
        case 1:
            size = MiB * qsizetype(1 + random() % 3) + qsizetype(random() % 5) - 2;
            break;
        case 2:
            size = 655360 * qsizetype(1 + random() % 4);
            break;
        default:
            size = qsizetype(random() % (5 * MiB));
            break;
        }
        QByteArray content(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            content[i] = char(random());
        phone.Documents().AddFile("/Documents/f", content);
        // Reads of odd sizes, and now and then a read that fails part of the way.
        phone.Api->SetReadChunk(std::uint32_t(1 + random() % (2 * MiB)));
        // With size + 1 the break can fall anywhere from before the first byte to behind the last,
        // and an empty file does not lead to a division by zero.
        if (random() % 4 == 0)
            phone.Api->FailReadAfter(std::int64_t(random() % (size + 1)), 8);
        auto &device = phone.Connect();
        applehelper::TAppleSupportForm form({}, {}, {});
        form.OnDeviceConnection(phone.Device, AppleDeviceConnected);
        const auto app = phone.App();
        const std::int32_t code = random() % 3 == 0 ? 0x10000 + 3003 : 3003;
        const QByteArray answer = form.Answer(Bytes()
                                                  .i32(code)
                                                  .i64(std::int64_t(device.Reference()))
                                                  .i64(std::int64_t(app->Reference()))
                                                  .str("/Documents/f")
                                                  .b);
        // Reads the same file from the same device a second time, so a read set to fail has to
        // break at the same byte in both downloads for the answers to match.
        const QByteArray want = reference(*app, code, QStringLiteral("/Documents/f"));
        ASSERT_EQ(answer.size(), want.size()) << "seed " << seed;
        EXPECT_TRUE(answer == want) << "seed " << seed;
    }
}

} // namespace
