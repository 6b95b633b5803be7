#include "applehelper/AppleSupportForm.h"
#include "sync/devices/AppleHandlerDirect.h"
#include "tests/sync/devices/AppleTestDevice.h"

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <csignal>

// The helper program over the in-memory device library, for tests that start it as the
// library does. One phone with the product's app is attached at start; SIGUSR2 detaches it,
// SIGUSR1 attaches it again. ZOK_FAKE_POMLINK_HND_DELAY_MS delays the start (and with it
// HND); "never" never starts serving. The app's documents hold "zero" (0 B), "one" (1 B),
// "big" (20 MB) and "two" (2 MB) of the pattern byte i = i * 7 + 3; renaming "locked" fails
// with code 8.
namespace {

std::atomic<int> attachRequests = 0;
std::atomic<int> detachRequests = 0;

QByteArray pattern(int Size)
{
    QByteArray bytes(Size, '\0');
    for (int i = 0; i < Size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGUSR1, [](int) { ++attachRequests; });
    std::signal(SIGUSR2, [](int) { ++detachRequests; });
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    AppleTestDevice phone;
    phone.Documents().AddFile(QStringLiteral("/Documents/zero"), QByteArray());
    phone.Documents().AddFile(QStringLiteral("/Documents/one"), pattern(1));
    phone.Documents().AddFile(QStringLiteral("/Documents/big"), pattern(20 * 1024 * 1024));
    phone.Documents().AddFile(QStringLiteral("/Documents/two"), pattern(2 * 1024 * 1024));
    phone.Documents().AddFolder(QStringLiteral("/Documents/sub"));
    // Renaming "locked" always fails as a missing path.
    phone.Api->FailCall(testsupport::FakeAppleCall::Rename, 8, -1, "/Documents/locked");
    phone.Api->Attach(phone.Phone);

    auto api = phone.Api;
    applehelper::TAppleSupportForm form(
        arguments,
        [api] { return std::make_unique<synchronisation::apple::direct::TAppleHandlerDirect>(api); },
        [] { QCoreApplication::quit(); });

    QTimer signalPoll;
    QObject::connect(&signalPoll, &QTimer::timeout, [&phone] {
        for (; detachRequests > 0; --detachRequests)
            phone.Api->Detach(phone.Phone);
        for (; attachRequests > 0; --attachRequests)
            phone.Api->Attach(phone.Phone);
    });
    signalPoll.start(20);

    const QString delay = qEnvironmentVariable("ZOK_FAKE_POMLINK_HND_DELAY_MS");
    if (delay != QLatin1String("never")) {
        // A precise timer: a coarse one may fire up to 5 % early.
        QTimer::singleShot(delay.toInt(), Qt::PreciseTimer, [&form] {
            if (!form.FormCreate())
                QCoreApplication::quit();
        });
    }
    const int result = QApplication::exec();
    form.FormDestroy();
    return result;
}
