/*
 * Carries out device operations through a separate helper program, with framed messages over a
 * socket. SetActive starts the process, accepts its connection and waits for the Hnd frame; later
 * Con frames are queued to the main thread, where they update the device table and raise the
 * connection events. TAppleDevice and TAppleAppBundle are proxies that pass their calls to the one
 * handler, which sends a request in exchange and waits for the matching Get frame, one request at
 * a time. FAnswerLock guards the hand-over of answers, FDevicesLock the table, and FGeneration
 * tells the late closing of an old link from that of the current one.
 */
#include "sync/devices/AppleHelperHandler.h"

#include "platform/threads/MainThread.h"
#include "sync/utils/SyncLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <chrono>

namespace synchronisation::apple::helper {

namespace {

using platform::rtl::TMemoryStream;
using platform::threads::IsMainThread;
using platform::threads::QueueOnMainThread;

// The lock covers the pointer, not the object behind it: whoever uses Instance() must know that
// the handler lives long enough.
std::mutex instanceLock;
TAppleHandlerHelper *instance = nullptr;

constexpr std::int32_t LogErrors = 1;
constexpr std::int32_t LogWarnings = 2;
constexpr std::int32_t LogDebug = 4;

// Proxies may outlive the handler; their calls then end here in an EAppleException instead of a
// null pointer.
TAppleHandlerHelper &handler()
{
    TAppleHandlerHelper *helper = TAppleHandlerHelper::Instance();
    if (!helper)
        throw EAppleException::CreateHelper(QStringLiteral("no helper handler"));
    return *helper;
}

// Reads a string list whose count must fit the bytes left (each entry has its count).
QStringList readStringList(TStreamSource Source)
{
    const std::int32_t count = StreamReadInt32(Source);
    // With 42 bytes left, 42 / 4 = 10 entries are the most that pass. The test comes before
    // reserve, so a corrupt count can't ask for a huge block of memory.
    if (count < 0 || count > Source.Remaining() / 4)
        throw platform::rtl::EReadError(QStringLiteral("list count %1 does not fit the message").arg(count));
    QStringList list;
    list.reserve(count);
    for (std::int32_t i = 0; i < count; ++i)
        list.append(StreamReadString(Source));
    return list;
}

// Copies the rest of Source into Dest in pieces.
void copyRest(TMessageStream &Source, QIODevice &Dest)
{
    while (Source.Position() < Source.Size()) {
        const std::int64_t piece = std::min(TransferPiece, Source.Size() - Source.Position());
        const char *bytes = Source.Take(piece);
        // A short write counts as an error too; going on after it would leave a gap in the file.
        if (Dest.write(bytes, piece) != piece)
            throw platform::rtl::EWriteError(QStringLiteral("Cannot write the downloaded file."));
    }
}

} // namespace

// Each request opens with this head: the command in four bytes, then the device and the app
// reference in eight each. The parameters follow it, and exchange reads the command back from the
// first four bytes.
std::unique_ptr<TMemoryStream> TAppleService::GetStream(std::uint16_t Command) const
{
    auto stream = std::make_unique<TMemoryStream>();
    StreamWriteInt32(*stream, Command);
    StreamWriteInt64(*stream, std::int64_t(DeviceRef));
    StreamWriteInt64(*stream, std::int64_t(BundleRef));
    return stream;
}

// ---- proxies ----

TApplePathInfo::TApplePathInfo(TStreamSource Source)
{
    // The message carries no field names, so the reads must keep exactly this order; swapping two
    // would misread all that follows.
    FPath = StreamReadString(Source);
    FIsDirectory = StreamReadBool(Source);
    FIsFile = StreamReadBool(Source);
    FExists = StreamReadBool(Source);
    FChangeTime = StreamReadTimeStamp(Source);
    FCreateTime = StreamReadTimeStamp(Source);
    FSize = StreamReadInt64(Source);
    FBlocks = StreamReadInt64(Source);
    // "/Documents" becomes "/Documents/" for a folder, while a file's path stays as it came. This
    // keeps the promise of IApplePathInfo::FullPath.
    if (FIsDirectory && !FPath.endsWith(QLatin1Char('/')))
        FPath += QLatin1Char('/');
}

// Reads the fields in the fixed order of the message, as TApplePathInfo does. FVersion isn't sent
// but derived from the display version, not from the bundle version.
TAppleAppBundle::TAppleAppBundle(const TAppleService &Device, TStreamSource Source)
{
    FRef = std::uint64_t(StreamReadInt64(Source));
    FBundleID = StreamReadString(Source);
    FBundleName = StreamReadString(Source);
    FDisplayName = StreamReadString(Source);
    FBundleVersion = StreamReadString(Source);
    FDisplayVersion = StreamReadString(Source);
    FIconPath = StreamReadString(Source);
    FAppPath = StreamReadString(Source);
    FPath = StreamReadString(Source);
    FApplicationType = StreamReadString(Source);
    FIsAppTypeUser = StreamReadBool(Source);
    FFileSharingEnabled = StreamReadBool(Source);
    FVersion = TSyncVersion(FDisplayVersion);
    FService = Device;
    // The device's address with the app's reference put in, so requests of this proxy name the app
    // as well as the device.
    FService.BundleRef = FRef;
}

TAppleAppBundle::~TAppleAppBundle()
{
    FService = TAppleService();
}

std::shared_ptr<IApplePathInfo> TAppleAppBundle::PathInfo(const QString &Path)
{
    return handler().PathInfo(FService, Path);
}

bool TAppleAppBundle::PathExists(const QString &Path)
{
    return handler().PathExists(FService, Path);
}

QStringList TAppleAppBundle::PathChilds(std::uint8_t Kind, const QString &Path, bool IncludeHidden)
{
    return handler().PathChilds(FService, Kind, Path, IncludeHidden);
}

void TAppleAppBundle::CreateDirectory(const QString &Path)
{
    handler().CreateDirectory(FService, Path);
}

void TAppleAppBundle::RenamePath(const QString &OldPath, const QString &NewPath)
{
    handler().RenamePath(FService, OldPath, NewPath);
}

void TAppleAppBundle::RemovePath(const QString &Path)
{
    handler().RemovePath(FService, Path);
}

bool TAppleAppBundle::CopyFromDeviceToComputer(const QString &FullSrcPath, const QString &FullDesPath)
{
    return handler().CopyFromDeviceToComputer(FService, FullSrcPath, FullDesPath);
}

bool TAppleAppBundle::CopyFromComputerToDevice(const QString &FullSrcPath, const QString &FullDesPath)
{
    return handler().CopyFromComputerToDevice(FService, FullSrcPath, FullDesPath);
}

bool TAppleAppBundle::FileFromDeviceToComputer(const QString &FullSrcPath, QIODevice &DesStream)
{
    return handler().FileFromDeviceToComputer(FService, FullSrcPath, DesStream);
}

bool TAppleAppBundle::FileFromComputerToDevice(const QString &FullDesPath, QIODevice &SrcStream)
{
    return handler().FileFromComputerToDevice(FService, FullDesPath, SrcStream);
}

std::shared_ptr<IAppleDevice> TAppleAppBundle::Device() const
{
    return FService.Device.lock();
}

std::shared_ptr<TAppleDevice> TAppleDevice::Read(std::uint64_t Ref, TStreamSource Source)
{
    std::shared_ptr<TAppleDevice> device(new TAppleDevice);
    device->FRef = Ref;
    device->FDeviceID = StreamReadString(Source);
    device->FDeviceName = StreamReadString(Source);
    device->FDeviceClass = StreamReadString(Source);
    device->FProductType = StreamReadString(Source);
    device->FProductVersion = StreamReadString(Source);
    // The app list is optional: a message may end after the product version, and GetAppBundle then
    // finds no app on this device.
    if (Source.Remaining() > 0)
        device->FApps = readStringList(Source);
    return device;
}

TAppleDevice::~TAppleDevice()
{
    FApps.clear();
}

// shared_from_this needs a device already owned by a shared_ptr, as Read makes it. The cast drops
// the const of this method, because requests need a changeable device.
TAppleService TAppleDevice::Service() const
{
    TAppleService service;
    service.Device = std::const_pointer_cast<TAppleDevice>(shared_from_this());
    service.DeviceRef = FRef;
    return service;
}

void TAppleDevice::SetDisconnectEventHandler(TSyncAppleDisconnectEvent Handler)
{
    std::lock_guard lock(FLock);
    FOnDisconnect = std::move(Handler);
}

// Hands out a copy, so the handler runs outside FLock and may itself replace or clear the handler
// without blocking on it.
TSyncAppleDisconnectEvent TAppleDevice::GetDisconnectEventHandler() const
{
    std::lock_guard lock(FLock);
    return FOnDisconnect;
}

QString TAppleDevice::GetInfo(TAppleDeviceInfoTyp Info)
{
    switch (Info) {
    case appleDeviceName:
        return FDeviceName;
    case appleDeviceClass:
        return FDeviceClass;
    case appleProductType:
        return FProductType;
    case appleProductVersion:
        return FProductVersion;
    case appleDeviceID:
        return FDeviceID;
    // The reference isn't offered as text in this class, so the caller gets an empty string.
    case appleRefID:
        break;
    }
    return {};
}

// An ID missing from the list that came with the device report is answered without a request. A
// listed one costs a round trip and can still give null, when no answer comes in time.
std::shared_ptr<IAppleAppBundle> TAppleDevice::GetAppBundle(const QString &BundleID)
{
    if (!FApps.contains(BundleID))
        return nullptr;
    return handler().GetAppBundle(Service(), BundleID);
}

std::shared_ptr<IApplePathInfo> TAppleDevice::PathInfo(const QString &Path)
{
    return handler().PathInfo(Service(), Path);
}

bool TAppleDevice::PathExists(const QString &Path)
{
    return handler().PathExists(Service(), Path);
}

QStringList TAppleDevice::PathChilds(std::uint8_t Kind, const QString &Path, bool IncludeHidden)
{
    return handler().PathChilds(Service(), Kind, Path, IncludeHidden);
}

std::shared_ptr<void> TAppleDevice::GetTag() const
{
    std::lock_guard lock(FLock);
    return FTag;
}

void TAppleDevice::SetTag(const std::shared_ptr<void> &Value)
{
    std::lock_guard lock(FLock);
    FTag = Value;
}

std::vector<std::shared_ptr<IAppleAppBundle>> TAppleDevice::GetEnumerator()
{
    return std::vector<std::shared_ptr<IAppleAppBundle>>(std::size_t(FApps.size()));
}

// ---- handler ----

TAppleHandlerHelper::TAppleHandlerHelper(QString ProgramFolder, TAppleHelperLimits Limits)
    : FProgramFolder(std::move(ProgramFolder))
    , FLimits(Limits)
{
    {
        std::lock_guard lock(instanceLock);
        // The handler made last becomes the one that the proxies reach.
        instance = this;
    }
    // Without an application object the program's own folder isn't known to Qt, so the current
    // folder stands in.
    if (FProgramFolder.isEmpty())
        FProgramFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                      : QDir::currentPath();
    // Pomlink64 comes first and wins when both files are present. With neither, FReady stays false
    // and SetActive just logs an error.
    for (const char *name : {"Pomlink64", "Pomlink"}) {
        const QString path = QDir(FProgramFolder).filePath(QLatin1String(name));
        if (QFileInfo(path).isFile()) {
            FHelperPath = path;
            FReady = true;
            break;
        }
    }
}

// The order matters: without an event nothing is reported, stop then ends link and process, and
// dropping FAlive makes calls still queued for the main thread return before they touch this
// object.
TAppleHandlerHelper::~TAppleHandlerHelper()
{
    SetOnConnection({});
    stop(false);
    FAlive.reset();
    std::lock_guard lock(instanceLock);
    // A newer handler may have taken the place meanwhile; its entry must stay.
    if (instance == this)
        instance = nullptr;
}

TAppleHandlerHelper *TAppleHandlerHelper::Instance()
{
    std::lock_guard lock(instanceLock);
    return instance;
}

void TAppleHandlerHelper::SetLogSink(TLogSink Sink)
{
    std::lock_guard lock(FLogLock);
    FLog = std::move(Sink);
}

// The sink is copied under the lock and called outside it, so it may log or replace itself.
// Without a sink the level, which can come from the helper, is forced into 0 to 4: 7 becomes 4.
void TAppleHandlerHelper::log(std::int32_t Level, const QString &Caption, const QString &Text) const
{
    TLogSink sink;
    {
        std::lock_guard lock(FLogLock);
        sink = FLog;
    }
    if (sink)
        sink(Level, Caption, Text);
    else
        LogMessage(TSyncLogLevel(std::clamp(Level, 0, 4)), Caption, Text);
}

qint64 TAppleHandlerHelper::HelperProcessId() const
{
    return FProcess ? FProcess->processId() : 0;
}

void TAppleHandlerHelper::AttachLink(int Socket)
{
    // Each link remembers its own number for onClosed. If this one is 3 and stop has since raised
    // the counter to 4, its late closing is recognised as old and ignored.
    const std::uint64_t generation = ++FGeneration;
    {
        std::lock_guard lock(FAnswerLock);
        FLinkGone = false;
        FAnswerReady = false;
    }
    // Cleared before the link starts, so that SetActive waits for the Hnd of this helper and
    // doesn't take the handle of an earlier one.
    FHelperHandle = 0;
    FLink = std::make_shared<TLink>(Socket);
    // Answers are read by the thread whose request waits, mostly the main thread: the block of
    // the last file is kept for the next, instead of being taken from and given back to the
    // system for each.
    FLink->KeepBlocks(true);
    FLink->Start([this](TFrame &&Frame) { onFrame(std::move(Frame)); },
                 [this, generation](const QString &Reason) { onClosed(generation, Reason); });
}

// Switching on blocks until the helper has reported or its time is up. On each failure path
// FActive stays false and a helper already started is ended again.
void TAppleHandlerHelper::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    if (!Value) {
        stop(true);
        return;
    }
    if (!FReady || FHelperPath.isEmpty()) {
        log(LogErrors, QStringLiteral("TAppleHandlerHelper Helper nicht gefunden."),
            QStringLiteral("Pomlink nicht gefunden!"));
        return;
    }
    log(LogDebug, QStringLiteral("TAppleHandlerHelper Helper wird gestartet."), FHelperPath);
    QString error;
    // The socket has to exist before the process starts, since its path is the argument by which
    // the helper finds it.
    FServer = TLinkServer::Create(error);
    if (!FServer) {
        log(LogErrors, QStringLiteral("Starten der Apple-Helfer-Anwendung"), error);
        return;
    }
    // Taken before the start, so accepting and the wait for Hnd share what the start leaves over:
    // with a limit of 10000 ms and 3000 ms spent, Accept gets at most 7000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FLimits.Start);
    FProcess = std::make_unique<QProcess>();
    FProcess->setProgram(FHelperPath);
    FProcess->setArguments({FServer->SocketPath()});
    FProcess->setWorkingDirectory(FProgramFolder);
    FProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess->start();
    if (!FProcess->waitForStarted(int(FLimits.Start))) {
        log(LogErrors, QStringLiteral("Starten der Apple-Helfer-Anwendung"), FProcess->errorString());
        endHelper();
        return;
    }
    const pid_t pid = pid_t(FProcess->processId());
    QProcess *process = FProcess.get();
    const auto left = [&deadline] {
        return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              deadline - std::chrono::steady_clock::now())
                                              .count());
    };
    const int socket = FServer->Accept(
        pid, left(),
        [this](const QString &Text) { log(LogErrors, QStringLiteral("Apple-Helfer-Anwendung"), Text); },
        [process] { return process->state() == QProcess::NotRunning; });
    if (socket >= 0) {
        AttachLink(socket);
        std::unique_lock lock(FAnswerLock);
        // Ends with the handshake, a closed link or the deadline, whichever comes first.
        while (FHelperHandle == 0 && !FLinkGone && left() > 0) {
            // On the main thread the lock is given up while events run, because what they call may
            // need FAnswerLock. The 5 ms wait keeps the loop from spinning and still wakes early
            // on a notify.
            if (IsMainThread()) {
                lock.unlock();
                QCoreApplication::processEvents();
                lock.lock();
                FAnswerCond.wait_for(lock, std::chrono::milliseconds(5));
            } else {
                FAnswerCond.wait_for(lock, std::chrono::milliseconds(left()));
            }
        }
    }
    // The link is tested as well, because it can close right after Hnd has come in.
    if (FHelperHandle != 0 && FLink && FLink->IsOpen()) {
        FActive = true;
        return;
    }
    // No HND in time: the helper is not left behind.
    log(LogErrors, QStringLiteral("Starten der Apple-Helfer-Anwendung"),
        QStringLiteral("The helper program did not answer in time."));
    endHelper();
}

// Closes the link first and gives the helper 1.5 seconds to end by itself; then it is killed and
// awaited for up to 3 more. Each part is tested before use, so this also serves a start that
// failed halfway. FActive and the device table are left to the callers.
void TAppleHandlerHelper::endHelper()
{
    if (FLink) {
        FLink->Close();
        FLink.reset();
    }
    if (FProcess) {
        if (FProcess->state() != QProcess::NotRunning && !FProcess->waitForFinished(1500)) {
            FProcess->kill();
            FProcess->waitForFinished(3000);
        }
        FProcess.reset();
    }
    FServer.reset();
    FHelperHandle = 0;
}

// Ends reporting on purpose. With Report each remaining device goes to the connection event as
// gone; the destructor passes false.
void TAppleHandlerHelper::stop(bool Report)
{
    std::map<std::uint64_t, std::shared_ptr<TAppleDevice>> devices;
    {
        std::lock_guard lock(FDevicesLock);
        // The table is emptied before the events run, so a handler that asks for the device count
        // gets 0 and no lock is held while it runs.
        devices.swap(FDevices);
    }
    if (Report) {
        if (const TSyncAppleDeviceEvent event = OnConnection())
            for (const auto &[ref, device] : devices)
                event(device, AppleDeviceDisconnected);
    }
    // Raised before the link closes, so the closing that follows finds an old number in linkGone
    // and neither warns nor ends anything a second time.
    ++FGeneration;
    // Has to go out while the link is still open, and goes only to a helper that has completed the
    // handshake.
    if (FLink && FHelperHandle != 0)
        FLink->Send(TFrame{TMessage::End, 0, 0, {}});
    FActive = false;
    endHelper();
}

// Runs on the link's reader thread or on the thread that waits for an answer, so it only stores
// data or queues work, and no connection event is raised from here.
void TAppleHandlerHelper::onFrame(TFrame &&Frame)
{
    switch (Frame.Message) {
    case TMessage::Hnd: {
        std::lock_guard lock(FAnswerLock);
        // 0 stands for "no handshake yet", so a Hnd frame with 0 in Param1 is kept as -1;
        // otherwise SetActive would wait on until its deadline.
        FHelperHandle = Frame.Param1 != 0 ? Frame.Param1 : -1;
        FAnswerCond.notify_all();
        return;
    }
    // An answer is taken when a request waits, none has been stored yet and its leading command is
    // the awaited one. A late answer to PathInfo that arrives during GetAppBundle is thus dropped.
    case TMessage::Get: {
        std::lock_guard lock(FAnswerLock);
        // An answer nobody waits for (its request gave up) is dropped.
        if (FWaitCommand == 0 || FAnswerReady || Frame.Data.size() < 4
            || qFromLittleEndian<std::int32_t>(Frame.Data.constData()) != FWaitCommand)
            return;
        FAnswer = std::move(Frame.Data);
        FAnswerReady = true;
        FAnswerCond.notify_all();
        return;
    }
    case TMessage::Con:
    case TMessage::Log: {
        // The queued call can run after the handler has been destroyed. The weak reference tells
        // it so, since the destructor drops FAlive.
        std::weak_ptr<TAlive> alive = FAlive;
        const bool device = Frame.Message == TMessage::Con;
        // Queued also when the waiting main thread read the frame, as from the reader thread.
        QueueOnMainThread([this, alive, device, data = std::move(Frame.Data)] {
            if (!alive.lock())
                return;
            if (device)
                ProcessDeviceMessage(data);
            else
                ProcessLogMessage(data);
        });
        return;
    }
    case TMessage::End:
    case TMessage::Set:
        return;
    }
}

// Wakes a waiting request at once, so it needn't sit out its time limit. The clean-up ends the
// process and raises events, which is why it is queued to the main thread.
void TAppleHandlerHelper::onClosed(std::uint64_t Generation, const QString &Reason)
{
    {
        std::lock_guard lock(FAnswerLock);
        FLinkGone = true;
        FAnswerCond.notify_all();
    }
    std::weak_ptr<TAlive> alive = FAlive;
    QueueOnMainThread([this, alive, Generation, Reason] {
        if (alive.lock())
            linkGone(Generation, Reason);
    });
}

// Handles a link that broke without stop. Unlike stop it reports through DoConnectionChanged, so
// the devices' own disconnect handlers run too.
void TAppleHandlerHelper::linkGone(std::uint64_t Generation, const QString &Reason)
{
    // The counter has moved on when stop or a new AttachLink came first; this closing then
    // concerns a link already dealt with.
    if (Generation != FGeneration)
        return;
    log(LogWarnings, QStringLiteral("Apple-Helfer-Anwendung"), Reason);
    std::map<std::uint64_t, std::shared_ptr<TAppleDevice>> devices;
    {
        std::lock_guard lock(FDevicesLock);
        devices.swap(FDevices);
    }
    for (const auto &[ref, device] : devices)
        DoConnectionChanged(device, AppleDeviceDisconnected);
    FActive = false;
    // Marks this loss as handled before endHelper closes the link, so another closing queued under
    // the same number does nothing.
    ++FGeneration;
    endHelper();
}

std::shared_ptr<IAppleDevice> TAppleHandlerHelper::GetDevice(std::int32_t Index)
{
    std::lock_guard lock(FDevicesLock);
    if (Index < 0 || std::size_t(Index) >= FDevices.size())
        return nullptr;
    // The map is sorted by reference, so index 0 is the device with the lowest one, and indexes
    // shift down when an earlier device goes.
    return std::next(FDevices.begin(), Index)->second;
}

std::int32_t TAppleHandlerHelper::GetDeviceCount()
{
    std::lock_guard lock(FDevicesLock);
    return std::int32_t(FDevices.size());
}

// Runs on the main thread. A removal of an unknown reference and a second arrival of a known one
// are ignored, so each arrival is matched by at most one removal.
void TAppleHandlerHelper::ProcessDeviceMessage(const QByteArray &Data)
{
    TMessageStream message(Data.constData(), Data.size());
    TStreamSource source = TStreamSource::Direct(message);
    std::shared_ptr<TAppleDevice> device;
    bool connected = false;
    try {
        // State byte 0 is an arrival, any other value a removal. The reference follows, and after
        // it, for an arrival, the device's description.
        connected = StreamReadByte(source) == 0;
        const auto ref = std::uint64_t(StreamReadInt64(source));
        std::lock_guard lock(FDevicesLock);
        const auto known = FDevices.find(ref);
        if (!connected) {
            if (known == FDevices.end())
                return;
            device = known->second;
            FDevices.erase(known);
        } else {
            if (known != FDevices.end())
                return;
            // Read before the table changes: a malformed description throws here and leaves no
            // half-filled entry behind.
            device = TAppleDevice::Read(ref, source);
            FDevices.emplace(ref, device);
        }
    } catch (const std::exception &e) {
        log(LogWarnings, QStringLiteral("Apple-Helfer-Anwendung"),
            QStringLiteral("Dropped a malformed device report: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // The table's lock ended with the try block, so a handler may call GetDevice or GetDeviceCount
    // without blocking.
    DoConnectionChanged(device, connected ? AppleDeviceConnected : AppleDeviceDisconnected);
}

void TAppleHandlerHelper::ProcessLogMessage(const QByteArray &Data)
{
    TMessageStream message(Data.constData(), Data.size());
    TStreamSource source = TStreamSource::Direct(message);
    try {
        const std::int32_t level = StreamReadInt32(source);
        const QString text = StreamReadString(source);
        log(level, QStringLiteral("Apple-Helfer-Anwendung"), text);
    } catch (const std::exception &e) {
        log(LogWarnings, QStringLiteral("Apple-Helfer-Anwendung"),
            QStringLiteral("Dropped a malformed log report: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Turns the bytes of an answer into a TAppleAnswer: command, success flag, then a body whose form
// depends on the command. Failures, malformed data among them, are put into Error, and the request
// methods throw them from there.
TAppleAnswer TAppleHandlerHelper::ProcessAnswer(const QByteArray &Data, const TAppleService &Target,
                                                QIODevice *Dest)
{
    TAppleAnswer answer;
    TMessageStream message(Data.constData(), Data.size());
    TStreamSource source = TStreamSource::Direct(message);
    try {
        answer.Command = StreamReadInt32(source);
        answer.Success = StreamReadBool(source);
        if (answer.Success) {
            switch (answer.Command) {
            case commands::GetAppBundle:
                answer.Bundle = std::make_shared<TAppleAppBundle>(Target, source);
                break;
            case commands::PathInfo:
                answer.Info = std::make_shared<TApplePathInfo>(source);
                break;
            case commands::PathChilds:
                answer.List = readStringList(source);
                break;
            case commands::FileFromDeviceToComputer:
                answer.Value = StreamReadBool(source);
                // The bytes of the file follow the flag without a length of their own, so
                // everything left in the message belongs to it.
                if (answer.Value && Dest)
                    copyRest(message, *Dest);
                break;
            case commands::PathExists:
            case commands::CreateDirectory:
            case commands::RenamePath:
            case commands::RemovePath:
            case commands::CopyFromDeviceToComputer:
            case commands::CopyFromComputerToDevice:
            case commands::FileFromComputerToDevice:
                answer.Value = StreamReadBool(source);
                break;
            default:
                break;
            }
        } else if (source.Remaining() > 0) {
            // A failure body has one of three forms. Empty gives a general helper error, a text
            // alone an error with code -1000, and a text with function and code keeps both:
            // function 5 with code 8 becomes afRenamePath with "Not Found Error" and the text as
            // argument.
            const QString text = StreamReadString(source);
            if (source.Remaining() > 0) {
                const std::int32_t function = StreamReadInt32(source);
                const std::int32_t code = StreamReadInt32(source);
                answer.Error.emplace(code, TAppleFunction(std::uint8_t(function)), text);
            } else {
                answer.Error = EAppleException::CreateHelper(text);
            }
        } else {
            answer.Error = EAppleException::CreateHelper(QStringLiteral("<unknown helper error>"));
        }
    } catch (const std::exception &e) {
        // A fresh answer, so a success flag or a value read before the fault isn't passed on.
        TAppleAnswer failed;
        failed.Command = answer.Command;
        failed.Error = EAppleException::CreateHelper(
            QStringLiteral("malformed answer: %1").arg(QString::fromUtf8(e.what())));
        return failed;
    }
    return answer;
}

// Sends one request and waits for its answer. An empty result means that nothing was sent, the
// link closed or the time ran out; an error that the helper reported comes inside the answer
// instead.
std::optional<TAppleAnswer> TAppleHandlerHelper::exchange(const TMemoryStream &Request,
                                                          const TAppleService &Target,
                                                          std::int64_t Timeout, QIODevice *Dest)
{
    // Events served during a wait can lead back here on the same thread. Such a call is refused
    // before FRequestLock, because the outer request can't finish while the inner one waits for
    // it.
    if (FWaitThread.load() == std::this_thread::get_id())
        throw EAppleException::CreateHelper(
            QStringLiteral("a request was started while another one waits on this thread"));
    std::lock_guard request(FRequestLock);
    // A reference of its own: events run during the wait may reach linkGone, which resets FLink,
    // and the link must live until ReadUntil returns.
    const std::shared_ptr<TLink> link = FLink;
    const std::int32_t command = qFromLittleEndian<std::int32_t>(Request.Data().constData());
    {
        std::lock_guard lock(FAnswerLock);
        FAnswerReady = false;
        FAnswer.clear();
        // Set before sending, since onFrame drops an answer that comes in while no command is
        // awaited.
        FWaitCommand = command;
    }
    // Clears the wait state on every way out, exceptions included. It is declared after the
    // request lock and so runs before that is released, which keeps it from wiping the next
    // request's mark; the answer lock taken further down is released earlier still, so the
    // destructor can take it.
    struct TWaitMark
    {
        TAppleHandlerHelper *Self;
        ~TWaitMark()
        {
            Self->FWaitThread = std::thread::id();
            std::lock_guard lock(Self->FAnswerLock);
            Self->FWaitCommand = 0;
            Self->FAnswerReady = false;
        }
    } mark{this};
    FWaitThread = std::this_thread::get_id();
    if (!link || !link->Send(TFrame{TMessage::Get, 0, 0, Request.Data()}))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timeout);
    // The waiting thread reads its answer from the link itself; on the main thread it keeps
    // the events flowing meanwhile.
    const bool main = IsMainThread() && QCoreApplication::instance();
    link->ReadUntil(
        [this] {
            std::lock_guard lock(FAnswerLock);
            return FAnswerReady || FLinkGone;
        },
        deadline,
        main ? std::function<void()>([] { QCoreApplication::processEvents(); })
             : std::function<void()>());
    std::unique_lock lock(FAnswerLock);
    // The wait may also end because the link closed; an answer that came in before that still
    // counts.
    if (!FAnswerReady)
        return std::nullopt;
    const QByteArray data = std::move(FAnswer);
    FAnswer.clear();
    // Released before the answer is unpacked, so writing a large file to Dest doesn't hold up
    // onFrame.
    lock.unlock();
    return ProcessAnswer(data, Target, Dest);
}

// False has two meanings, a plain "no" from the helper or no answer in time; an error that the
// helper reported is thrown.
bool TAppleHandlerHelper::valueRequest(const TMemoryStream &Request, const TAppleService &Target,
                                       std::int64_t Timeout, QIODevice *Dest)
{
    std::optional<TAppleAnswer> answer = exchange(Request, Target, Timeout, Dest);
    if (!answer)
        return false;
    if (answer->Error)
        throw *answer->Error;
    return answer->Success && answer->Value;
}

std::shared_ptr<TAppleAppBundle> TAppleHandlerHelper::GetAppBundle(const TAppleService &Target,
                                                                   const QString &BundleID)
{
    auto request = Target.GetStream(commands::GetAppBundle);
    StreamWriteString(*request, BundleID);
    // Target goes along because the new app proxy copies its device address from it.
    std::optional<TAppleAnswer> answer = exchange(*request, Target, FLimits.Request);
    if (answer && answer->Error)
        throw *answer->Error;
    return answer ? answer->Bundle : nullptr;
}

std::shared_ptr<TApplePathInfo> TAppleHandlerHelper::PathInfo(const TAppleService &Target,
                                                              const QString &Path)
{
    auto request = Target.GetStream(commands::PathInfo);
    StreamWriteString(*request, Path);
    std::optional<TAppleAnswer> answer = exchange(*request, Target, FLimits.Request);
    if (answer && answer->Error)
        throw *answer->Error;
    // Null stands for a missing answer; a path that doesn't exist can still come back as an info
    // whose Exists is false.
    return answer ? answer->Info : nullptr;
}

// The texts are written in the order of the list, and that order is part of the message: old path
// before new one, source before destination.
bool TAppleHandlerHelper::textsRequest(const TAppleService &Target, std::int32_t Command,
                                       std::initializer_list<QString> Texts)
{
    auto request = Target.GetStream(std::uint16_t(Command));
    for (const QString &text : Texts)
        StreamWriteString(*request, text);
    return valueRequest(*request, Target, FLimits.Request);
}

bool TAppleHandlerHelper::PathExists(const TAppleService &Target, const QString &Path)
{
    return textsRequest(Target, commands::PathExists, {Path});
}

QStringList TAppleHandlerHelper::PathChilds(const TAppleService &Target, std::uint8_t Kind,
                                            const QString &Path, bool IncludeHidden)
{
    auto request = Target.GetStream(commands::PathChilds);
    // Kind, path and hidden flag must go out in this order, as the message carries no names for
    // them.
    StreamWriteByte(*request, Kind);
    StreamWriteString(*request, Path);
    StreamWriteBool(*request, IncludeHidden);
    std::optional<TAppleAnswer> answer = exchange(*request, Target, FLimits.Request);
    if (answer && answer->Error)
        throw *answer->Error;
    // An empty list stands both for a folder without entries and for an answer that didn't come.
    return answer && answer->List ? *answer->List : QStringList();
}

// A failure that the helper reports arrives as the exception thrown in valueRequest; the bool
// isn't passed on.
void TAppleHandlerHelper::CreateDirectory(const TAppleService &Target, const QString &Path)
{
    textsRequest(Target, commands::CreateDirectory, {Path});
}

void TAppleHandlerHelper::RenamePath(const TAppleService &Target, const QString &OldPath,
                                     const QString &NewPath)
{
    textsRequest(Target, commands::RenamePath, {OldPath, NewPath});
}

void TAppleHandlerHelper::RemovePath(const TAppleService &Target, const QString &Path)
{
    textsRequest(Target, commands::RemovePath, {Path});
}

bool TAppleHandlerHelper::CopyFromDeviceToComputer(const TAppleService &Target,
                                                   const QString &FullSrcPath,
                                                   const QString &FullDesPath)
{
    return textsRequest(Target, commands::CopyFromDeviceToComputer, {FullSrcPath, FullDesPath});
}

bool TAppleHandlerHelper::CopyFromComputerToDevice(const TAppleService &Target,
                                                   const QString &FullSrcPath,
                                                   const QString &FullDesPath)
{
    return textsRequest(Target, commands::CopyFromComputerToDevice, {FullSrcPath, FullDesPath});
}

bool TAppleHandlerHelper::FileFromDeviceToComputer(const TAppleService &Target,
                                                   const QString &FullSrcPath, QIODevice &DesStream)
{
    auto request = Target.GetStream(commands::FileFromDeviceToComputer);
    StreamWriteString(*request, FullSrcPath);
    // Sending a file can take far longer than a plain query, so transfers have a time limit of
    // their own.
    const bool result = valueRequest(*request, Target, FLimits.Transfer, &DesStream);
    // Rewound after success, so the caller can read the file from its start.
    if (result)
        DesStream.seek(0);
    return result;
}

bool TAppleHandlerHelper::FileFromComputerToDevice(const TAppleService &Target,
                                                   const QString &FullDesPath, QIODevice &SrcStream)
{
    auto head = Target.GetStream(commands::FileFromComputerToDevice);
    StreamWriteString(*head, FullDesPath);
    // The file is read straight into the request, in one block when its size is known.
    QByteArray bytes = head->Data();
    // Lets go of the stream's hold on the same bytes, so that growing the array needn't first copy
    // a shared block.
    head.reset();
    // A sequential source can't tell its size; it counts as 0, nothing is reserved and the array
    // grows piece by piece.
    const qint64 known = SrcStream.isSequential() ? 0 : SrcStream.size() - SrcStream.pos();
    if (known > 0 && known <= TMemoryStream::MaxSize - bytes.size())
        bytes.reserve(bytes.size() + qsizetype(known));
    while (!SrcStream.atEnd()) {
        const qsizetype at = bytes.size();
        const qsizetype spare = bytes.capacity() - at;
        // Asks for no more than the reserved block still holds: with 100 bytes spare it reads 100
        // instead of a larger piece, so the last read doesn't force a new allocation. With nothing
        // spare a whole piece is added.
        const qint64 want = spare > 0 ? std::min<qint64>(TransferPiece, spare) : TransferPiece;
        // Tested before the array grows, so the limit of a request is never passed, not even for a
        // source of unknown size.
        if (at + want > TMemoryStream::MaxSize)
            throw platform::rtl::EWriteError(
                QStringLiteral("The file is too large for a request to the helper (at most %1 bytes).")
                    .arg(TMemoryStream::MaxSize));
        bytes.resize(at + qsizetype(want));
        const qint64 got = SrcStream.read(bytes.data() + at, want);
        // Cuts the array back to what was really read: of 1000 bytes asked for and 300 delivered,
        // 300 stay. The -1 of a failed read counts as 0.
        bytes.resize(at + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            break;
    }
    // Moved, not copied, so a large file isn't held twice in memory.
    const TMemoryStream request(std::move(bytes));
    return valueRequest(request, Target, FLimits.Transfer);
}

} // namespace synchronisation::apple::helper
