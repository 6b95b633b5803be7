#include "applehelper/AppleSupportForm.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Streams.h"
#include "sync/core/MessageStream.h"
#include "sync/core/StreamPrimitives.h"

#include <QApplication>
#include <QBuffer>

#include <cxxabi.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <typeinfo>

namespace applehelper {

namespace {

using namespace synchronisation;
using apple::helper::TFrame;
using apple::helper::TMessage;
using platform::rtl::TMemoryStream;

constexpr std::int32_t UnknownTarget = -1002;

// The target of one request.
struct TService
{
    std::shared_ptr<IAppleDevice> Device;
    std::shared_ptr<IAppleAppBundle> Bundle;
    std::uint64_t DeviceRef = 0;
    std::uint64_t BundleRef = 0;

    // The bundle of a bundle command; a request without one has no target.
    IAppleAppBundle &bundle() const
    {
        if (!Bundle)
            throw EAppleException(UnknownTarget, afUnknown, QString());
        return *Bundle;
    }
};

// Files come and go as single messages of several megabytes. With the allocator's defaults each
// such block is mapped afresh and its pages faulted in once per message, and the heap is
// trimmed after each; blocks up to this size are taken from the heap and reused instead.
void keepTransferBlocks()
{
    constexpr int Largest = 32 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, Largest);
    ::mallopt(M_TRIM_THRESHOLD, 4 * Largest);
}

// A download's bytes in blocks of a fixed size: the file is copied in once, never moved as it
// grows, and its blocks go out as they are.
class TPieceSink : public QIODevice
{
public:
    static constexpr qsizetype PieceSize = 1024 * 1024;

    TPieceSink() { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    QByteArrayList Pieces;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *Data, qint64 Size) override
    {
        for (qint64 left = Size; left > 0;) {
            if (Pieces.isEmpty() || Pieces.last().size() == PieceSize) {
                Pieces.append(QByteArray());
                Pieces.last().reserve(PieceSize);
            }
            QByteArray &piece = Pieces.last();
            const qsizetype part = qsizetype(std::min<qint64>(left, PieceSize - piece.size()));
            piece.append(Data, part);
            Data += part;
            left -= part;
        }
        return Size;
    }
};

QString className(const std::exception &e)
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return text;
}

void writeBundle(TMemoryStream &Out, IAppleAppBundle &Bundle)
{
    StreamWriteInt64(Out, std::int64_t(Bundle.Reference()));
    for (const QString &text : {Bundle.BundleID(), Bundle.BundleName(), Bundle.DisplayName(),
                                Bundle.BundleVersion(), Bundle.DisplayVersion(), Bundle.IconPath(),
                                Bundle.AppPath(), Bundle.Path(), Bundle.ApplicationType()})
        StreamWriteString(Out, text);
    StreamWriteBool(Out, Bundle.IsAppTypeUser());
    StreamWriteBool(Out, Bundle.FileSharingEnabled());
}

void writeInfo(TMemoryStream &Out, IApplePathInfo &Info)
{
    StreamWriteString(Out, Info.FullPath());
    StreamWriteBool(Out, Info.IsDirectory());
    StreamWriteBool(Out, Info.IsFile());
    StreamWriteBool(Out, Info.Exists());
    StreamWriteTimeStamp(Out, Info.ChangeTime(), true);
    StreamWriteTimeStamp(Out, Info.CreateTime(), true);
    StreamWriteInt64(Out, Info.Size());
    StreamWriteInt64(Out, Info.Blocks());
}

} // namespace

TAppleSupportForm::TAppleSupportForm(QStringList Arguments, THandlerMaker MakeHandler,
                                     std::function<void()> Quit)
    : FArguments(std::move(Arguments))
    , FMakeHandler(std::move(MakeHandler))
    , FQuit(std::move(Quit))
    , FParent(::getppid())
{
    FCloseTimer.setInterval(1000);
    QObject::connect(&FCloseTimer, &QTimer::timeout, this, [this] { checkOwner(); });
}

TAppleSupportForm::~TAppleSupportForm()
{
    FormDestroy();
}

QString TAppleSupportForm::StandaloneText()
{
    return QStringLiteral("Diese Anwendung wird vom Varnok verwendet und hat keine eigenständigen "
                          "Funktionen.\r\rBitte starten Sie das Varnok und wählen unter \"Extras\" "
                          "die Option \"Mobile Synchronisation.\"");
}

void TAppleSupportForm::addLine(const QString &Line)
{
    FMemo.prepend(Line);
}

bool TAppleSupportForm::FormCreate()
{
    const QString path = FArguments.isEmpty() ? QString() : FArguments.first();
    if (path.isEmpty()) {
        platform::dialogs::DialogService()->ShowMessage(StandaloneText(), QString(),
                                                        platform::dialogs::TMessageKind::Information);
        return false;
    }
    QString error;
    const int socket = apple::helper::ConnectToLinkServer(path, error);
    if (socket < 0) {
        addLine(error);
        return false;
    }
    keepTransferBlocks();
    FLink = std::make_unique<apple::helper::TLink>(socket);
    // The main thread reads the link itself: requests run on it one after the other, as they
    // arrive, without a thread in between.
    FLink->KeepBlocks(true);
    FLink->Attach([this](TFrame &&Frame) { onFrame(std::move(Frame)); }, {});
    FLinkNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QObject::connect(
        FLinkNotifier.get(), &QSocketNotifier::activated, this, [this] { readLink(); });
    FCloseTimer.start();
    FLink->Send(TFrame{TMessage::Hnd, std::int64_t(::getpid()), std::int64_t(::getpid()), {}});
    try {
        FHandler = FMakeHandler ? FMakeHandler() : nullptr;
        if (FHandler) {
            FHandler->SetOnConnection(
                [this](const std::shared_ptr<IAppleDevice> &Device, std::uint8_t State) {
                    OnDeviceConnection(Device, State);
                });
            FHandler->SetActive(true);
        }
    } catch (const std::exception &e) {
        addLine(QString::fromUtf8(e.what()));
    }
    addLine(FHandler && FHandler->IsActive() ? QStringLiteral("Active")
                                             : QStringLiteral("Activation failed"));
    return true;
}

void TAppleSupportForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    FCloseTimer.stop();
    try {
        if (FHandler) {
            FHandler->SetOnConnection({});
            FHandler->SetActive(false);
            FHandler.reset();
        }
    } catch (const std::exception &e) {
        addLine(QString::fromUtf8(e.what()));
    }
    FLinkNotifier.reset();
    if (FLink) {
        FLink->Send(TFrame{TMessage::End, 0, 0, {}});
        FLink->Close();
        FLink.reset();
    }
    std::lock_guard lock(FDevicesLock);
    FDevices.clear();
}

void TAppleSupportForm::readLink()
{
    if (!FLink || !FLinkNotifier)
        return;
    // Not read again from inside a request that waits for events.
    FLinkNotifier->setEnabled(false);
    const bool open = FLink->ReadAvailable();
    // At its end the socket stays readable: the owner watch ends the program.
    if (open && FLinkNotifier)
        FLinkNotifier->setEnabled(true);
}

void TAppleSupportForm::checkOwner()
{
    if (!FLink || !FLink->IsOpen() || ::getppid() != FParent) {
        FCloseTimer.stop();
        if (FQuit)
            FQuit();
    }
}

void TAppleSupportForm::onFrame(TFrame &&Frame)
{
    switch (Frame.Message) {
    case TMessage::Get: {
        const QByteArrayList answer = answerPieces(Frame.Data);
        if (!answer.isEmpty() && FLink)
            FLink->SendPieces(TMessage::Get, answer);
        return;
    }
    case TMessage::End:
        addLine(QStringLiteral("ENDE"));
        return;
    case TMessage::Set:
        addLine(QStringLiteral("SET"));
        return;
    default:
        return;
    }
}

void TAppleSupportForm::OnDeviceConnection(const std::shared_ptr<IAppleDevice> &Device,
                                           std::uint8_t State)
{
    if (!Device)
        return;
    const bool connected = State == AppleDeviceConnected;
    {
        std::lock_guard lock(FDevicesLock);
        const auto known = FDevices.find(Device->Reference());
        if (connected) {
            if (known != FDevices.end())
                return;
            FDevices.emplace(Device->Reference(), Device);
        } else {
            if (known == FDevices.end())
                return;
            FDevices.erase(known);
        }
    }
    TMemoryStream report;
    StreamWriteByte(report, connected ? 0 : 1);
    StreamWriteInt64(report, std::int64_t(Device->Reference()));
    for (const TAppleDeviceInfoTyp info :
         {appleDeviceID, appleDeviceName, appleDeviceClass, appleProductType, appleProductVersion})
        StreamWriteString(report, Device->GetInfo(info));
    if (connected) {
        const QStringList ids = Device->GetAppBundleIDs();
        StreamWriteInt32(report, std::int32_t(ids.size()));
        for (const QString &id : ids)
            StreamWriteString(report, id);
    }
    if (FLink)
        FLink->Send(TFrame{TMessage::Con, 0, 0, report.Data()});
}

QByteArray TAppleSupportForm::Answer(const QByteArray &Request)
{
    return answerPieces(Request).join();
}

QByteArrayList TAppleSupportForm::answerPieces(const QByteArray &Request)
{
    TMessageStream in(Request.constData(), Request.size());
    TStreamSource source = TStreamSource::Direct(in);
    std::int32_t code = 0;
    try {
        code = StreamReadInt32(source);
    } catch (const std::exception &) {
        return {};
    }
    const std::uint16_t command = std::uint16_t(code);
    switch (command) {
    case 1000: case 2000: case 2001: case 2002: case 2003: case 2004: case 2005:
    case 3001: case 3002: case 3003: case 3004:
        break;
    default:
        return {};
    }
    TMemoryStream out;
    const auto head = [&out, code](bool Ok) {
        out.Clear();
        StreamWriteInt32(out, code);
        StreamWriteBool(out, Ok);
    };
    const auto answerBool = [&](bool Value) {
        head(true);
        StreamWriteBool(out, Value);
    };
    try {
        TService service;
        service.DeviceRef = std::uint64_t(StreamReadInt64(source));
        service.BundleRef = std::uint64_t(StreamReadInt64(source));
        {
            std::lock_guard lock(FDevicesLock);
            const auto known = FDevices.find(service.DeviceRef);
            if (service.DeviceRef != 0 && known != FDevices.end())
                service.Device = known->second;
        }
        if (!service.Device)
            throw EAppleException(UnknownTarget, afUnknown, QString());
        if (service.BundleRef != 0) {
            for (const auto &bundle : service.Device->GetEnumerator())
                if (bundle && bundle->Reference() == service.BundleRef) {
                    service.Bundle = bundle;
                    break;
                }
            if (!service.Bundle)
                throw EAppleException(UnknownTarget, afUnknown, QString());
        }
        const auto pathTarget = [&service]() -> bool { return service.Bundle != nullptr; };
        switch (command) {
        case 1000: {
            const QString id = StreamReadString(source);
            const auto bundle = service.Device->GetAppBundle(id);
            head(bool(bundle));
            if (bundle)
                writeBundle(out, *bundle);
            break;
        }
        case 2000: {
            const QString path = StreamReadString(source);
            const auto info = pathTarget() ? service.Bundle->PathInfo(path) : service.Device->PathInfo(path);
            head(bool(info));
            if (info)
                writeInfo(out, *info);
            break;
        }
        case 2001: {
            const QString path = StreamReadString(source);
            answerBool(pathTarget() ? service.Bundle->PathExists(path) : service.Device->PathExists(path));
            break;
        }
        case 2002: {
            const std::uint8_t kind = StreamReadByte(source);
            const QString path = StreamReadString(source);
            const bool hidden = StreamReadBool(source);
            const QStringList list = pathTarget() ? service.Bundle->PathChilds(kind, path, hidden)
                                                  : service.Device->PathChilds(kind, path, hidden);
            head(true);
            StreamWriteInt32(out, std::int32_t(list.size()));
            for (const QString &name : list)
                StreamWriteString(out, name);
            break;
        }
        case 2003:
            service.bundle().CreateDirectory(StreamReadString(source));
            answerBool(true);
            break;
        case 2004: {
            const QString oldPath = StreamReadString(source);
            const QString newPath = StreamReadString(source);
            service.bundle().RenamePath(oldPath, newPath);
            answerBool(true);
            break;
        }
        case 2005:
            service.bundle().RemovePath(StreamReadString(source));
            answerBool(true);
            break;
        case 3001:
        case 3002: {
            const QString src = StreamReadString(source);
            const QString des = StreamReadString(source);
            IAppleAppBundle &bundle = service.bundle();
            answerBool(command == 3001 ? bundle.CopyFromDeviceToComputer(src, des)
                                       : bundle.CopyFromComputerToDevice(src, des));
            break;
        }
        case 3003: {
            const QString path = StreamReadString(source);
            IAppleAppBundle &bundle = service.bundle();
            TPieceSink file;
            const bool result = bundle.FileFromDeviceToComputer(path, file);
            // The placeholders right after the command code, written once the file is in.
            head(true);
            StreamWriteBool(out, result);
            file.Pieces.prepend(out.Data());
            return file.Pieces;
        }
        case 3004: {
            const QString path = StreamReadString(source);
            IAppleAppBundle &bundle = service.bundle();
            QBuffer rest;
            rest.setData(Request);
            rest.open(QIODevice::ReadOnly);
            rest.seek(in.Position());
            answerBool(bundle.FileFromComputerToDevice(path, rest));
            break;
        }
        }
    } catch (const EAppleException &e) {
        head(false);
        StreamWriteString(out, e.FailedArgument());
        StreamWriteInt32(out, std::int32_t(e.FailedFunction()));
        StreamWriteInt32(out, e.ResultCode());
    } catch (const platform::rtl::Exception &e) {
        head(false);
        StreamWriteString(out, QStringLiteral("(%1) %2").arg(className(e), e.Message()));
    } catch (const std::exception &e) {
        head(false);
        StreamWriteString(out, QStringLiteral("(%1) %2").arg(className(e), QString::fromUtf8(e.what())));
    }
    return {out.Data()};
}

int RunPomlink(int argc, char **argv, TAppleSupportForm::THandlerMaker MakeHandler)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pomlink"));
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    TAppleSupportForm form(arguments, std::move(MakeHandler), [] { QCoreApplication::quit(); });
    if (!form.FormCreate())
        return 0;
    const int result = QApplication::exec();
    form.FormDestroy();
    return result;
}

} // namespace applehelper
