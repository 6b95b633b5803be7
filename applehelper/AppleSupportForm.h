#pragma once

#include "sync/devices/AppleHandler.h"
#include "sync/devices/AppleHelperLink.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// The helper program's one object: it connects to the library's link, runs the direct Apple
// handler in this process, reports its devices and serves the library's requests on the main
// thread. It is never shown; its status lines are kept in Memo1, the newest first.
namespace applehelper {

class TAppleSupportForm : public QObject
{
public:
    using THandlerMaker = std::function<std::unique_ptr<synchronisation::TAppleHandler>()>;

    // Arguments without the program name; the first is the link's socket path. Quit ends the
    // program (called on the main thread).
    TAppleSupportForm(QStringList Arguments, THandlerMaker MakeHandler, std::function<void()> Quit);
    ~TAppleSupportForm() override;

    // False when the program has nothing to serve and ends: no argument (after the message),
    // or a link that cannot be made.
    bool FormCreate();
    void FormDestroy();

    const QStringList &Memo1() const { return FMemo; }
    synchronisation::TAppleHandler *Handler() const { return FHandler.get(); }

    // The answer to one request; empty for a command outside the table.
    QByteArray Answer(const QByteArray &Request);
    // The handler's connection event; sends the device report.
    void OnDeviceConnection(const std::shared_ptr<synchronisation::IAppleDevice> &Device,
                            std::uint8_t State);

    // The text shown when the program is started by hand.
    static QString StandaloneText();

private:
    // The answer in pieces that go out as one frame; none for a command outside the table.
    QByteArrayList answerPieces(const QByteArray &Request);
    void addLine(const QString &Line);
    void onFrame(synchronisation::apple::helper::TFrame &&Frame);
    void readLink();
    void checkOwner();

    QStringList FArguments;
    THandlerMaker FMakeHandler;
    std::function<void()> FQuit;
    QStringList FMemo;
    pid_t FParent = 0;
    std::unique_ptr<synchronisation::apple::helper::TLink> FLink;
    std::unique_ptr<QSocketNotifier> FLinkNotifier;
    std::unique_ptr<synchronisation::TAppleHandler> FHandler;
    QTimer FCloseTimer;
    bool FDestroyed = false;

    std::mutex FDevicesLock;
    std::map<std::uint64_t, std::shared_ptr<synchronisation::IAppleDevice>> FDevices;
};

// The program: makes the form, runs the event loop, ends. MakeHandler gives the direct kind.
int RunPomlink(int argc, char **argv, TAppleSupportForm::THandlerMaker MakeHandler);

} // namespace applehelper
