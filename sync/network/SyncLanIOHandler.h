#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/core/SyncStorageIOHandler.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::rtl {
class TMemoryStream;
}

namespace synchronisation {

class TSyncConnection;

// File access to an app connected over the local network: every operation is one request to
// the app, sent through the device connection, and the caller waits for its answer. At most
// one request is outstanding; an answer of another kind, or one nobody waits for, is dropped.
// A wait ends at the answer, at the connection's end, or when nothing has come from the app
// for the wait limit: then the connection is closed, so a late answer can never be taken for
// the next request. The handler shares the connection with the network handler.
class TSyncLanIOHandler final : public TSyncStorageIOHandler
{
public:
    explicit TSyncLanIOHandler(std::shared_ptr<TSyncConnection> Connection);
    ~TSyncLanIOHandler() override;

    void TryToDisconnect() override;
    bool GetInfo(const QString &Path, bool &Exists, platform::rtl::TDateTime &LastEdit) override;
    std::int64_t GetFileSize(const QString &Path) override;
    bool GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream) override;
    bool PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream) override;
    bool RenameFile(const QString &OldPath, const QString &NewPath) override;
    bool RemoveFile(const QString &Path) override;
    bool ExistsFile(const QString &Path) override;
    void InitiateSync() override;
    void FinaliseSync() override;
    using TSyncStorageIOHandler::GetFile;
    using TSyncStorageIOHandler::PutFile;

    // Sends the local file as the app's database; on success EditTime becomes the device
    // database's new change time.
    bool UploadDatabase(const QString &FilePath, platform::rtl::TDateTime &EditTime);

    // How long a request waits without any byte from the app (milliseconds before the
    // transport's time scale); a setting of the whole library.
    static std::int64_t WaitLimit();
    static void SetWaitLimit(std::int64_t Milliseconds);

private:
    // Request kinds.
    enum : std::uint8_t {
        kindGetInfo = 2,
        kindGetFile = 3,
        kindPutFile = 4,
        kindRename = 5,
        kindRemove = 6,
        kindExists = 7,
        kindFileSize = 9,
        kindInitiate = 10,
        kindFinalise = 11,
        kindUpload = 12
    };

    // Sends Request and waits. True for an ok answer, whose data (after the two header bytes)
    // is handed out in Answer.
    bool SendAndWait(std::uint8_t Kind, platform::rtl::TMemoryStream &Request,
        std::unique_ptr<platform::rtl::TMemoryStream> *Answer = nullptr);
    // A request of Kind with one path argument.
    static std::unique_ptr<platform::rtl::TMemoryStream> PathRequest(
        std::uint8_t Kind, const QString &Path);
    // Reads an ok answer's data; false (logged) when it does not hold what it must.
    template <typename Fn> bool ReadAnswer(platform::rtl::TMemoryStream &Answer, Fn Read);

    void OnData(platform::rtl::TMemoryStream *Data, bool &FreeData);
    void OnWork();
    void OnDisconnected();
    void Detach();

    std::shared_ptr<TSyncConnection> FConnection;
    // Guards the fields below; the answer is written before the event is signalled.
    std::mutex FLock;
    std::condition_variable FEvent;
    bool FSignalled = false;
    // The outstanding request's answer came (it is being logged before the caller wakes).
    bool FAnswerTaken = false;
    bool FLastResult = false;
    bool FISWaiting = false;
    std::uint8_t FWaitingKind = 0;
    std::int64_t FLastTraffic = 0;
    std::unique_ptr<platform::rtl::TMemoryStream> FLastStream;
    std::int32_t FLastErrorCode = 0;
    QString FLastErrorText;
    QString FLastErrorDesc;
    float FVersion = 0;
};

} // namespace synchronisation
