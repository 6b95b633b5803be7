#pragma once

#include "sync/devices/AppleHandler.h"
#include "sync/devices/AppleHelperLink.h"
#include "sync/core/StreamPrimitives.h"

#include "platform/rtl/Streams.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QProcess>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The Apple handler that reaches the devices through the helper program: it starts the
// program, keeps the devices the program reports, and sends the operations of its device,
// app and path proxies to it as requests over the helper link.
namespace synchronisation::apple::helper {

class TAppleDevice;
class TAppleAppBundle;

// The commands of a request.
namespace commands {
inline constexpr std::int32_t GetAppBundle = 1000;
inline constexpr std::int32_t PathInfo = 2000;
inline constexpr std::int32_t PathExists = 2001;
inline constexpr std::int32_t PathChilds = 2002;
inline constexpr std::int32_t CreateDirectory = 2003;
inline constexpr std::int32_t RenamePath = 2004;
inline constexpr std::int32_t RemovePath = 2005;
inline constexpr std::int32_t CopyFromDeviceToComputer = 3001;
inline constexpr std::int32_t CopyFromComputerToDevice = 3002;
inline constexpr std::int32_t FileFromDeviceToComputer = 3003;
inline constexpr std::int32_t FileFromComputerToDevice = 3004;
} // namespace commands

// Stream contents are copied in pieces of at most this size.
inline constexpr std::int64_t TransferPiece = 1048576;

// The waits of the link in milliseconds.
struct TAppleHelperLimits
{
    std::int64_t Start = 10001;
    std::int64_t Request = 60001;
    std::int64_t Transfer = 300001;
};

// The target of a request: a device, and one of its apps or none.
struct TAppleService
{
    std::weak_ptr<TAppleDevice> Device;
    std::uint64_t DeviceRef = 0;
    std::uint64_t BundleRef = 0;

    // A new request holding the head: Int32 command, Int64 device and bundle references.
    std::unique_ptr<platform::rtl::TMemoryStream> GetStream(std::uint16_t Command) const;
};

class TApplePathInfo : public IApplePathInfo
{
public:
    // Reads the result of a path-information answer; a folder's path gets its "/".
    explicit TApplePathInfo(TStreamSource Source);

    QString FullPath() const override { return FPath; }
    platform::rtl::TDateTime ChangeTime() const override { return FChangeTime; }
    platform::rtl::TDateTime CreateTime() const override { return FCreateTime; }
    std::int64_t Blocks() const override { return FBlocks; }
    std::int64_t Size() const override { return FSize; }
    bool IsDirectory() const override { return FIsDirectory; }
    bool IsFile() const override { return FIsFile; }
    bool Exists() const override { return FExists; }

private:
    QString FPath;
    bool FIsDirectory = false;
    bool FIsFile = false;
    bool FExists = false;
    platform::rtl::TDateTime FChangeTime = 0;
    platform::rtl::TDateTime FCreateTime = 0;
    std::int64_t FSize = 0;
    std::int64_t FBlocks = 0;
};

class TAppleAppBundle : public IAppleAppBundle
{
public:
    // Reads the result of a bundle answer for the device of Device.
    TAppleAppBundle(const TAppleService &Device, TStreamSource Source);
    ~TAppleAppBundle() override;

    std::uint64_t Reference() const override { return FRef; }
    std::shared_ptr<IApplePathInfo> PathInfo(const QString &Path) override;
    bool PathExists(const QString &Path) override;
    QStringList PathChilds(std::uint8_t Kind, const QString &Path, bool IncludeHidden) override;
    void CreateDirectory(const QString &Path) override;
    void RenamePath(const QString &OldPath, const QString &NewPath) override;
    void MovePath(const QString &OldPath, const QString &NewPath) { RenamePath(OldPath, NewPath); }
    void RemovePath(const QString &Path) override;
    bool CopyFromDeviceToComputer(const QString &FullSrcPath, const QString &FullDesPath) override;
    bool CopyFromComputerToDevice(const QString &FullSrcPath, const QString &FullDesPath) override;
    bool FileFromDeviceToComputer(const QString &FullSrcPath, QIODevice &DesStream) override;
    bool FileFromComputerToDevice(const QString &FullDesPath, QIODevice &SrcStream) override;
    std::shared_ptr<IAppleDevice> Device() const override;
    TSyncVersion Version() const override { return FVersion; }
    bool IsAppTypeUser() const override { return FIsAppTypeUser; }
    bool FileSharingEnabled() const override { return FFileSharingEnabled; }
    QString ApplicationType() const override { return FApplicationType; }
    QString DisplayName() const override { return FDisplayName; }
    QString DisplayVersion() const override { return FDisplayVersion; }
    QString IconPath() const override { return FIconPath; }
    QString AppPath() const override { return FAppPath; }
    QString Path() const override { return FPath; }
    QString BundleName() const override { return FBundleName; }
    QString BundleVersion() const override { return FBundleVersion; }
    QString BundleID() const override { return FBundleID; }

private:
    std::uint64_t FRef = 0;
    TSyncVersion FVersion;
    TAppleService FService;
    QString FBundleID, FBundleName, FDisplayName, FBundleVersion, FDisplayVersion, FIconPath,
        FAppPath, FPath, FApplicationType;
    bool FIsAppTypeUser = false;
    bool FFileSharingEnabled = false;
};

class TAppleDevice : public IAppleDevice, public std::enable_shared_from_this<TAppleDevice>
{
public:
    // Reads the rest of a connect report: the five texts, then (when bytes remain) the count
    // and the bundle IDs. A count that the bytes left cannot hold raises EReadError.
    static std::shared_ptr<TAppleDevice> Read(std::uint64_t Ref, TStreamSource Source);
    ~TAppleDevice() override;

    std::uint64_t Reference() const override { return FRef; }
    QString DeviceID() const override { return FDeviceID; }
    void SetDisconnectEventHandler(TSyncAppleDisconnectEvent Handler) override;
    TSyncAppleDisconnectEvent GetDisconnectEventHandler() const override;
    QString GetInfo(TAppleDeviceInfoTyp Info) override;
    std::shared_ptr<IAppleAppBundle> GetAppBundle(const QString &BundleID) override;
    QStringList GetAppBundleIDs() override { return FApps; }
    std::int32_t GetAppBundleCount() override { return std::int32_t(FApps.size()); }
    std::shared_ptr<IApplePathInfo> PathInfo(const QString &Path) override;
    bool PathExists(const QString &Path) override;
    QStringList PathChilds(std::uint8_t Kind, const QString &Path, bool IncludeHidden) override;
    std::shared_ptr<void> GetTag() const override;
    void SetTag(const std::shared_ptr<void> &Value) override;
    // One empty entry per reported app.
    std::vector<std::shared_ptr<IAppleAppBundle>> GetEnumerator() override;

    TAppleService Service() const;

private:
    TAppleDevice() = default;

    mutable std::mutex FLock;
    std::shared_ptr<void> FTag;
    std::uint64_t FRef = 0;
    TSyncAppleDisconnectEvent FOnDisconnect;
    QString FDeviceName, FDeviceID, FDeviceClass, FProductType, FProductVersion;
    QStringList FApps;
};

// What an answer said, read by ProcessAnswer.
struct TAppleAnswer
{
    std::int32_t Command = 0;
    bool Success = false;
    bool Value = false;
    std::shared_ptr<TAppleAppBundle> Bundle;
    std::shared_ptr<TApplePathInfo> Info;
    std::optional<QStringList> List;
    std::optional<EAppleException> Error;
};

class TAppleHandlerHelper : public TAppleHandler
{
public:
    using TLogSink = std::function<void(std::int32_t Level, const QString &Caption, const QString &Text)>;

    // Ready when "Pomlink64", else "Pomlink", lies in ProgramFolder (default: the folder of the
    // running program). Registers the instance the proxies send through.
    explicit TAppleHandlerHelper(QString ProgramFolder = {}, TAppleHelperLimits Limits = {});
    ~TAppleHandlerHelper() override;

    void SetActive(bool Value) override;
    std::shared_ptr<IAppleDevice> GetDevice(std::int32_t Index) override;
    std::int32_t GetDeviceCount() override;

    // Where the handler's and the helper's log lines go; without a sink, the library's log.
    void SetLogSink(TLogSink Sink);
    const QString &HelperPath() const { return FHelperPath; }
    // The helper's pid while it runs, else 0.
    qint64 HelperProcessId() const;
    // Takes over a connected link as the started helper's (the start does it; tests hand in
    // their own end). Active once HND arrives.
    void AttachLink(int Socket);

    // The one instance of the process, or none.
    static TAppleHandlerHelper *Instance();

    // The report and answer readers. A malformed report is dropped and logged; a malformed
    // answer becomes a -1000 error. Dest receives a download's bytes.
    void ProcessDeviceMessage(const QByteArray &Data);
    void ProcessLogMessage(const QByteArray &Data);
    static TAppleAnswer ProcessAnswer(const QByteArray &Data, const TAppleService &Target,
                                      QIODevice *Dest);

    // The request routines of the proxies.
    std::shared_ptr<TAppleAppBundle> GetAppBundle(const TAppleService &Target, const QString &BundleID);
    std::shared_ptr<TApplePathInfo> PathInfo(const TAppleService &Target, const QString &Path);
    bool PathExists(const TAppleService &Target, const QString &Path);
    QStringList PathChilds(const TAppleService &Target, std::uint8_t Kind, const QString &Path,
                           bool IncludeHidden);
    void CreateDirectory(const TAppleService &Target, const QString &Path);
    void RenamePath(const TAppleService &Target, const QString &OldPath, const QString &NewPath);
    void RemovePath(const TAppleService &Target, const QString &Path);
    bool CopyFromDeviceToComputer(const TAppleService &Target, const QString &FullSrcPath,
                                  const QString &FullDesPath);
    bool CopyFromComputerToDevice(const TAppleService &Target, const QString &FullSrcPath,
                                  const QString &FullDesPath);
    bool FileFromDeviceToComputer(const TAppleService &Target, const QString &FullSrcPath,
                                  QIODevice &DesStream);
    bool FileFromComputerToDevice(const TAppleService &Target, const QString &FullDesPath,
                                  QIODevice &SrcStream);

private:
    struct TAlive
    {
    };

    // Sends the request and waits for its answer; no answer within Timeout gives none.
    std::optional<TAppleAnswer> exchange(const platform::rtl::TMemoryStream &Request,
                                         const TAppleService &Target, std::int64_t Timeout,
                                         QIODevice *Dest = nullptr);
    bool valueRequest(const platform::rtl::TMemoryStream &Request, const TAppleService &Target,
                      std::int64_t Timeout, QIODevice *Dest = nullptr);
    // A Bool-valued request whose arguments are texts.
    bool textsRequest(const TAppleService &Target, std::int32_t Command,
                      std::initializer_list<QString> Texts);
    void onFrame(TFrame &&Frame);
    void onClosed(std::uint64_t Generation, const QString &Reason);
    void linkGone(std::uint64_t Generation, const QString &Reason);
    void stop(bool Report);
    void endHelper();
    void log(std::int32_t Level, const QString &Caption, const QString &Text) const;

    QString FProgramFolder;
    QString FHelperPath;
    TAppleHelperLimits FLimits;
    std::shared_ptr<TAlive> FAlive = std::make_shared<TAlive>();
    TLogSink FLog;
    mutable std::mutex FLogLock;

    std::unique_ptr<TLinkServer> FServer;
    std::unique_ptr<QProcess> FProcess;
    std::shared_ptr<TLink> FLink;
    std::uint64_t FGeneration = 0;
    std::atomic<std::int64_t> FHelperHandle = 0;

    // The answer the reader thread hands to the waiting request.
    std::mutex FAnswerLock;
    std::condition_variable FAnswerCond;
    bool FAnswerReady = false;
    bool FLinkGone = true;
    QByteArray FAnswer;
    std::int32_t FWaitCommand = 0;

    // One request at a time; the thread whose request waits.
    std::mutex FRequestLock;
    std::atomic<std::thread::id> FWaitThread{};

    std::mutex FDevicesLock;
    std::map<std::uint64_t, std::shared_ptr<TAppleDevice>> FDevices;
};

} // namespace synchronisation::apple::helper
