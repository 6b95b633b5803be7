/*
 * Carries out file operations on an Apple device by passing them to the app bundle the handler was
 * built over. Each operation first calls reach, which copies the bundle pointer under the link
 * lock, checks the path and builds the device path; without a bundle the operation reports
 * failure. Transfers wrap the library stream in a small QIODevice for the bundle to read or write.
 * A disconnect can release the bundle and device fields at any moment, so operations work on the
 * copy.
 */
#include "sync/devices/SyncAppleIOHandler.h"

#include "platform/rtl/Streams.h"

#include <QIODevice>

namespace synchronisation {

namespace {

const QString DocumentsFolder = QStringLiteral("/Documents/");
const QString ClassName = QStringLiteral("TSyncAppleIOHandler");

// A stream of the library as the device unit's transfers read or write it: the bytes from
// its position on, seekable within them (the helper link's transfers rewind on a retry).
class TStreamDevice : public QIODevice
{
public:
    explicit TStreamDevice(platform::rtl::TStream &Stream, OpenMode Mode)
        : FStream(Stream)
        , FBase(Stream.Position())
    {
        // Unbuffered keeps QIODevice from reading ahead, so the library stream's position stays in
        // step with the bytes handed out.
        open(Mode | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    // Counts from the base: a 500-byte stream wrapped at position 100 has size 400, and seek(0)
    // goes back to 100.
    qint64 size() const override { return FStream.Size() - FBase; }
    bool seek(qint64 Pos) override
    {
        // QIODevice keeps a position of its own, so the base class seek must run along with the
        // one on the stream. Negative targets are refused before either moves.
        if (Pos < 0 || !QIODevice::seek(Pos))
            return false;
        return FStream.Seek(FBase + Pos, platform::rtl::TSeekOrigin::soBeginning) == FBase + Pos;
    }

protected:
    qint64 readData(char *Data, qint64 MaxSize) override
    {
        const std::int64_t got = FStream.Read(Data, MaxSize);
        return got < 0 ? -1 : got;
    }
    qint64 writeData(const char *Data, qint64 Size) override
    {
        return FStream.Write(Data, Size);
    }

private:
    platform::rtl::TStream &FStream;
    const std::int64_t FBase;
};

QString caption(const char *Operation)
{
    return ClassName + u'.' + QLatin1String(Operation) + QStringLiteral("(..)");
}

} // namespace

TSyncAppleIOHandler::TSyncAppleIOHandler(std::shared_ptr<IAppleAppBundle> Bundle)
    : FBundle(std::move(Bundle))
{
    FIconIndex = 2;
    FIsDrive = false;
    // Locals: once the event is installed, the device's thread may drop the fields.
    const std::shared_ptr<IAppleAppBundle> bundle = FBundle;
    try {
        if (!bundle)
            throw platform::rtl::Exception(QStringLiteral("No app bundle"));
        const std::shared_ptr<IAppleDevice> device = bundle->Device();
        if (!device)
            throw platform::rtl::Exception(QStringLiteral("No device"));
        {
            std::lock_guard lock(LinkLock());
            FDevice = device;
        }
        // Installed before the device is questioned, so a disconnect during the calls below can
        // already be reported. The lambda holds a copy of the callable, not the handler itself.
        const std::function<void()> gone = DisconnectEvent();
        device->SetDisconnectEventHandler(
            [gone](const std::shared_ptr<IAppleDevice> &) { gone(); });
        FDisplayID = device->GetInfo(appleDeviceID);
        FDisplayText = device->GetInfo(appleDeviceName);
        FInitialisationNote = QStringLiteral("USB");
        // Either database is enough; the state is set only when both are absent.
        if (!bundle->PathExists(DocumentsFolder + QStringLiteral("AppData.db3"))
            && !bundle->PathExists(DocumentsFolder + QStringLiteral("SynData.db3"))) {
            SetMissingDatabase();
        }
    } catch (const EAppleException &ex) {
        // Only result code 10 gets a text of its own; other device errors pass an empty one.
        SetOtherProblem(ex.ResultCode() == 10
                ? QStringLiteral("Zugriff auf das Dateisystem wurde verweigert")
                : QString());
    } catch (...) {
        // Also takes the two exceptions thrown above for a null bundle or device, so neither
        // leaves the constructor.
        SetOtherProblem();
    }
}

TSyncAppleIOHandler::~TSyncAppleIOHandler()
{
    // Done here rather than left to the base class: the two pointers still exist and DropDevice
    // still resolves to this class, neither of which holds in a base destructor.
    DetachEvent();
}

void TSyncAppleIOHandler::DropDevice()
{
    FBundle.reset();
    FDevice.reset();
}

std::shared_ptr<IAppleAppBundle> TSyncAppleIOHandler::Bundle() const
{
    // The returned copy keeps the bundle alive for the whole operation, even if DropDevice resets
    // the field meanwhile.
    std::lock_guard lock(LinkLock());
    return FIsDisconnected ? nullptr : FBundle;
}

std::shared_ptr<IAppleAppBundle> TSyncAppleIOHandler::reach(
    const QString &Path, const char *Operation, QString &DevicePath) const
{
    std::shared_ptr<IAppleAppBundle> bundle = Bundle();
    if (!bundle || !IsDevicePath(Path, caption(Operation)))
        return nullptr;
    // One leading slash is dropped, so "AppData.db3" and "/AppData.db3" both become
    // "/Documents/AppData.db3".
    DevicePath = DocumentsFolder + (Path.startsWith(u'/') ? Path.mid(1) : Path);
    return bundle;
}

void TSyncAppleIOHandler::EnsureVersion(std::int32_t Major, std::int32_t Minor)
{
    const std::shared_ptr<IAppleAppBundle> bundle = Bundle();
    if (!bundle)
        return;
    if (bundle->Version().OlderThan(Major, Minor)) {
        SetAppTooOld();
    }
}

bool TSyncAppleIOHandler::GetInfo(
    const QString &Path, bool &Exists, platform::rtl::TDateTime &LastEdit)
{
    QString path;
    const std::shared_ptr<IAppleAppBundle> bundle = reach(Path, "GetInfo", path);
    if (!bundle)
        return false;
    const std::shared_ptr<IApplePathInfo> info = bundle->PathInfo(path);
    if (!info)
        return false;
    Exists = info->Exists();
    LastEdit = info->ChangeTime();
    return true;
}

std::int64_t TSyncAppleIOHandler::GetFileSize(const QString &Path)
{
    QString path;
    const std::shared_ptr<IAppleAppBundle> bundle = reach(Path, "GetFileSize", path);
    if (!bundle)
        return -2;
    const std::shared_ptr<IApplePathInfo> info = bundle->PathInfo(path);
    if (!info)
        return -2;
    return info->Exists() ? info->Size() : -1;
}

bool TSyncAppleIOHandler::GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream)
{
    QString path;
    const std::shared_ptr<IAppleAppBundle> bundle = reach(SrcPath, "GetFile", path);
    if (!bundle)
        return false;
    TStreamDevice device(DesStream, QIODevice::WriteOnly);
    return bundle->FileFromDeviceToComputer(path, device);
}

bool TSyncAppleIOHandler::PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream)
{
    QString path;
    const std::shared_ptr<IAppleAppBundle> bundle = reach(DesPath, "PutFile", path);
    if (!bundle)
        return false;
    TStreamDevice device(SrcStream, QIODevice::ReadOnly);
    return bundle->FileFromComputerToDevice(path, device);
}

bool TSyncAppleIOHandler::RenameFile(const QString &OldPath, const QString &NewPath)
{
    QString oldPath;
    QString newPath;
    const std::shared_ptr<IAppleAppBundle> bundle = reach(OldPath, "RenameFile", oldPath);
    // The second call serves to check and build the new path; the rename runs on the first bundle.
    // Both paths must pass before anything changes on the device.
    if (!bundle || !reach(NewPath, "RenameFile", newPath))
        return false;
    bundle->RenamePath(oldPath, newPath);
    return true;
}

bool TSyncAppleIOHandler::RemoveFile(const QString &Path)
{
    QString path;
    const std::shared_ptr<IAppleAppBundle> bundle = reach(Path, "RemoveFile", path);
    if (!bundle)
        return false;
    bundle->RemovePath(path);
    return true;
}

bool TSyncAppleIOHandler::ExistsFile(const QString &Path)
{
    QString path;
    const std::shared_ptr<IAppleAppBundle> bundle = reach(Path, "ExistsFile", path);
    return bundle && bundle->PathExists(path);
}

} // namespace synchronisation
