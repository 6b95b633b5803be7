/*
 * Turns each file operation into one request message, sends it over the shared device connection
 * and blocks the calling thread until an answer, a disconnect or a timeout ends the wait. The
 * operations build a request, pass it to SendAndWait and, where the answer carries data, decode it
 * through ReadAnswer. The connection's callbacks fill the shared answer fields under FLock, then
 * set FSignalled and notify FEvent to wake the waiter. There is a single set of these fields, so
 * two operations must not overlap on one handler.
 */
#include "sync/network/SyncLanIOHandler.h"

#include "platform/rtl/Streams.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/network/NetSocket.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/SyncConnection.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QFile>

#include <algorithm>
#include <atomic>

namespace synchronisation {

using platform::rtl::TDateTime;
using platform::rtl::TMemoryStream;

namespace {

constexpr int LanIconIndex = 2;
// One value for all handlers, atomic because it may change while another thread starts a wait. A
// wait already running keeps the limit it read at its start.
std::atomic<std::int64_t> LanWaitLimit { 120000 };

const QString ReceiveErrorCaption = QStringLiteral("Fehler beim Empfangen von Daten");

QString errorCaption(std::uint8_t Kind)
{
    // Indexed by request kind, so the order must match the kind values of the class: 2 gives
    // GetInfo, 9 gives GetFileSize.
    static const char *const operations[] = { nullptr, "HasFeature", "GetInfo", "GetFile",
        "PutFile", "RenameFile", "RemoveFile", "ExistsFile", nullptr, "GetFileSize" };
    // Kinds 10 to 12 lie past the ten entries and get an empty caption, for which OnData logs
    // nothing.
    if (Kind >= std::size(operations) || !operations[Kind])
        return QString();
    return QStringLiteral("Fehler beim ausführen von %1(..) auf dem Gerät")
        .arg(QLatin1String(operations[Kind]));
}

} // namespace

std::int64_t TSyncLanIOHandler::WaitLimit()
{
    return LanWaitLimit.load();
}

void TSyncLanIOHandler::SetWaitLimit(std::int64_t Milliseconds)
{
    LanWaitLimit = Milliseconds;
}

TSyncLanIOHandler::TSyncLanIOHandler(std::shared_ptr<TSyncConnection> Connection)
    : FConnection(std::move(Connection))
{
    FIconIndex = LanIconIndex;
    // The MAC address is preferred, then the device GUID. A new GUID is the last resort, and it
    // differs for each handler made that way.
    FDisplayID = FConnection->ConnectedMac();
    if (FDisplayID.isEmpty() && !FConnection->DeviceGuID().isNull())
        FDisplayID = GuIDToText(FConnection->DeviceGuID());
    if (FDisplayID.isEmpty())
        FDisplayID = GuIDToText(NewGuID());
    FDisplayID.replace(QLatin1Char(':'), QLatin1Char('_'));
    FDisplayText = FConnection->DisplayName();
    FConnection->SetTag(this);
    // The callbacks capture this without owning it, so Detach has to clear them before the handler
    // goes.
    FConnection->SetOnExit([this](TSyncConnection *) { OnDisconnected(); });
    FConnection->SetOnData(
        [this](TSyncConnection *, TMemoryStream *Data, bool &FreeData) { OnData(Data, FreeData); });
    FConnection->SetOnWork([this](TSyncConnection *) { OnWork(); });
    // Both features are required. Lacking one only sets the state and the note; construction goes
    // on and the callbacks stay in place.
    if (!FConnection->HasFeature(2, BitPosition) || !FConnection->HasFeature(3, BitPosition)) {
        FInitialisationState = syncInitAppToOld;
        FInitialisationNote = QStringLiteral("App ist zu alt, bitte aktualisieren");
    }
    // Ended before this handler was made: every operation fails from the start.
    if (!FConnection->IsConnected()) {
        FIsDisconnected = true;
        Detach();
    }
}

TSyncLanIOHandler::~TSyncLanIOHandler()
{
    Detach();
}

// Takes the connection out of the field under FLock, so a repeated call finds nothing and returns;
// the destructor may therefore follow OnDisconnected. The callbacks are cleared with FLock
// released, because clearing waits for a running delivery and OnData needs that lock to finish.
void TSyncLanIOHandler::Detach()
{
    std::shared_ptr<TSyncConnection> connection;
    {
        std::lock_guard guard(FLock);
        connection = std::move(FConnection);
    }
    if (!connection)
        return;
    // Waits for an answer being delivered right now, so none reaches a handler that is gone.
    connection->SetOnExit({});
    connection->SetOnData({});
    connection->SetOnWork({});
    // Another owner may have set its own tag meanwhile; that one stays.
    if (connection->Tag() == this)
        connection->SetTag(nullptr);
}

void TSyncLanIOHandler::TryToDisconnect()
{
    // The copy keeps the connection alive through Disconnect even if Detach empties the field
    // meanwhile. FLock is free during the call because OnDisconnected takes it.
    std::shared_ptr<TSyncConnection> connection;
    {
        std::lock_guard guard(FLock);
        connection = FConnection;
    }
    if (connection)
        connection->Disconnect();
}

// Sets FIsDisconnected first, so that new requests fail at once, and FSignalled last, because that
// flag ends the loop in SendAndWait.
void TSyncLanIOHandler::OnDisconnected()
{
    {
        std::lock_guard guard(FLock);
        FIsDisconnected = true;
    }
    // Detached and reported before the waiting caller wakes: its failure is the last word.
    Detach();
    DoDisconnected();
    {
        std::lock_guard guard(FLock);
        FSignalled = true;
    }
    FEvent.notify_all();
}

// Pushes the deadline of a running wait forward without waking it: the waiter wakes at its old
// deadline, finds time left and sleeps on.
void TSyncLanIOHandler::OnWork()
{
    std::lock_guard guard(FLock);
    FLastTraffic = MonotonicMs();
}

// An answer starts with its kind and an ok flag, one byte each, followed by the data or by an
// error code. Clearing FreeData marks that the handler has taken Data over; for dropped and failed
// answers it is left as it came.
void TSyncLanIOHandler::OnData(TMemoryStream *Data, bool &FreeData)
{
    std::unique_lock lock(FLock);
    FLastTraffic = MonotonicMs();
    std::uint8_t kind = 0;
    try {
        Data->SetPosition(0);
        kind = StreamReadByte(*Data);
        const bool ok = StreamReadByte(*Data) != 0;
        // Only the answer to the outstanding request counts: a late answer to a request that
        // timed out, or an unasked one, must not be taken for it.
        if (!FISWaiting || FSignalled || FAnswerTaken || kind != FWaitingKind) {
            lock.unlock();
            LogMessage(syncLogWarnings, QStringLiteral("TSyncLanIOHandler.OnData(..)"),
                QStringLiteral("Unerwartete Antwort der Art %1 verworfen.").arg(kind));
            return;
        }
        // Set before the lock is released for logging, so a second answer of the same kind
        // arriving meanwhile is dropped by the check above.
        FAnswerTaken = true;
        FLastErrorCode = 0;
        FLastErrorText.clear();
        FLastErrorDesc.clear();
        FLastStream.reset();
        if (ok) {
            // The position stays behind the two header bytes, where ReadAnswer goes on reading.
            FLastStream.reset(Data);
            FreeData = false;
        } else {
            FLastErrorCode = StreamReadInt32(*Data);
            // Codes below 2 come without texts; from 2 up the description follows first, then the
            // text.
            if (FLastErrorCode >= 2) {
                FLastErrorDesc = StreamReadString(*Data);
                FLastErrorText = StreamReadString(*Data);
            }
        }
        FLastResult = ok;
    } catch (const std::exception &ex) {
        // Nothing raises once the stream was taken over.
        FLastResult = false;
        lock.unlock();
        LogException(syncLogErrors, ReceiveErrorCaption, ex);
        lock.lock();
        FAnswerTaken = true;
        // An unreadable answer ends a wait as a failure; with nobody waiting the flag keeps its
        // value.
        FSignalled = FSignalled || FISWaiting;
        lock.unlock();
        FEvent.notify_all();
        return;
    }
    // Copied while FLock is held, since the logging below runs without it.
    const bool ok = FLastResult;
    const std::int32_t code = FLastErrorCode;
    const QString desc = FLastErrorDesc;
    const QString text = FLastErrorText;
    lock.unlock();
    // Logged before the caller wakes, so its failure comes after the reason.
    if (!ok && code < 2) {
        // A failed kind 3 answer with code 1 is logged under the GetFile caption, one with code 2
        // under the description the app sent.
        const QString caption = errorCaption(kind);
        if (!caption.isEmpty())
            LogMessage(syncLogErrors, caption, QString());
    } else if (!ok) {
        LogMessage(syncLogErrors, desc, text);
    }
    lock.lock();
    FSignalled = true;
    lock.unlock();
    FEvent.notify_all();
}

// Arms the shared fields before sending, so an answer that arrives before SendData returns is
// already accepted. Kind must equal the first byte of Request, because OnData compares the
// answer's kind with it.
bool TSyncLanIOHandler::SendAndWait(
    std::uint8_t Kind, TMemoryStream &Request, std::unique_ptr<TMemoryStream> *Answer)
{
    std::shared_ptr<TSyncConnection> connection;
    {
        std::lock_guard guard(FLock);
        if (FIsDisconnected || !FConnection)
            return false;
        connection = FConnection;
        FSignalled = false;
        FAnswerTaken = false;
        FLastResult = false;
        FLastStream.reset();
        FISWaiting = true;
        FWaitingKind = Kind;
    }
    try {
        connection->SendData(Request);
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncLanIOHandler.SendAndWait(..)"), ex);
        std::lock_guard guard(FLock);
        // Disarmed, so an answer that still comes for the failed request is dropped.
        FISWaiting = false;
        return false;
    }
    std::unique_lock lock(FLock);
    // The limit counts from the last byte that came, so a long transfer is never cut.
    FLastTraffic = MonotonicMs();
    const std::int64_t limit = ScaledTimeout(WaitLimit());
    bool timedOut = false;
    // The flag is tested before sleeping, so an answer that came before the loop is not missed,
    // and a spurious wakeup only computes the rest anew. With a limit of 120000 and the last
    // traffic 50000 ms ago, 70000 ms are left.
    while (!FSignalled) {
        const std::int64_t left = FLastTraffic + limit - MonotonicMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        FEvent.wait_for(lock, std::chrono::milliseconds(left));
    }
    FISWaiting = false;
    if (timedOut) {
        lock.unlock();
        LogMessage(syncLogErrors, QStringLiteral("TSyncLanIOHandler.SendAndWait(..)"),
            QStringLiteral("Keine Antwort des Geräts auf Anfrage %1; die Verbindung wird getrennt.")
                .arg(Kind));
        connection->Disconnect();
        return false;
    }
    FSignalled = false;
    // A disconnect signals as well, so it has to be told apart from an answer here; a stream
    // already stored is discarded.
    if (FIsDisconnected) {
        FLastStream.reset();
        return false;
    }
    std::unique_ptr<TMemoryStream> stream = std::move(FLastStream);
    // Answer is filled on success only, so callers test the result before they dereference it. A
    // stream nobody asked for is freed on return.
    if (FLastResult && Answer)
        *Answer = std::move(stream);
    return FLastResult;
}

// Leaves the position at the end, so PutFile and RenameFile can append their further arguments.
std::unique_ptr<TMemoryStream> TSyncLanIOHandler::PathRequest(
    std::uint8_t Kind, const QString &Path)
{
    auto request = std::make_unique<TMemoryStream>();
    StreamWriteByte(*request, Kind);
    StreamWriteString(*request, Path);
    return request;
}

// Turns an exception from Read into a logged false. Read may have run halfway by then, which is
// why GetInfo and UploadDatabase decode into locals and assign their results afterwards.
template <typename Fn> bool TSyncLanIOHandler::ReadAnswer(TMemoryStream &Answer, Fn Read)
{
    try {
        Read(Answer);
        return true;
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, ReceiveErrorCaption, ex);
        return false;
    }
}

bool TSyncLanIOHandler::GetInfo(const QString &Path, bool &Exists, TDateTime &LastEdit)
{
    std::unique_ptr<TMemoryStream> answer;
    if (!SendAndWait(kindGetInfo, *PathRequest(kindGetInfo, Path), &answer))
        return false;
    bool exists = false;
    TDateTime edit = 0;
    if (!ReadAnswer(*answer, [&](TMemoryStream &a) {
            exists = StreamReadBool(a);
            // The time stamp is read for an existing file only; for a missing one LastEdit becomes
            // 0.
            if (exists)
                edit = StreamReadTimeStamp(a);
        }))
        return false;
    Exists = exists;
    LastEdit = edit;
    return true;
}

// Returns -2 when the request or the decoding failed; otherwise the app's number is passed on as
// it came.
std::int64_t TSyncLanIOHandler::GetFileSize(const QString &Path)
{
    std::unique_ptr<TMemoryStream> answer;
    if (!SendAndWait(kindFileSize, *PathRequest(kindFileSize, Path), &answer))
        return -2;
    std::int64_t size = -2;
    if (!ReadAnswer(*answer, [&](TMemoryStream &a) { size = StreamReadInt64(a); }))
        return -2;
    return size;
}

// The whole file is in memory before DesStream is touched, so a failed request or a wrong count
// leaves the target unchanged. The data is a 64-bit count followed by the bytes.
bool TSyncLanIOHandler::GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream)
{
    std::unique_ptr<TMemoryStream> answer;
    if (!SendAndWait(kindGetFile, *PathRequest(kindGetFile, SrcPath), &answer))
        return false;
    return ReadAnswer(*answer, [&](TMemoryStream &a) {
        const std::int64_t count = StreamReadInt64(a);
        // The count comes from the app: it must stand for bytes that are really there.
        if (count < 0 || count > a.Size() - a.Position())
            throw ESyncException(QStringLiteral("GetFile: %1 Bytes angekündigt, %2 empfangen.")
                                     .arg(count)
                                     .arg(a.Size() - a.Position()));
        // In one piece: the target grows once instead of step by step.
        DesStream.WriteBuffer(a.Take(count), count);
        DesStream.SetPosition(0);
    });
}

bool TSyncLanIOHandler::PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream)
{
    auto request = PathRequest(kindPutFile, DesPath);
    // Sends from the current position to the end: a stream of 100 bytes at position 40 sends 60. A
    // position past the end gives 0 instead of a negative size.
    const std::int64_t size = std::max<std::int64_t>(0, SrcStream.Size() - SrcStream.Position());
    StreamWriteInt64(*request, size);
    request->CopyFrom(SrcStream, size);
    return SendAndWait(kindPutFile, *request);
}

bool TSyncLanIOHandler::RenameFile(const QString &OldPath, const QString &NewPath)
{
    auto request = PathRequest(kindRename, OldPath);
    StreamWriteString(*request, NewPath);
    return SendAndWait(kindRename, *request);
}

bool TSyncLanIOHandler::RemoveFile(const QString &Path)
{
    return SendAndWait(kindRemove, *PathRequest(kindRemove, Path));
}

// False means either a missing file or a failed request; GetInfo keeps the two apart.
bool TSyncLanIOHandler::ExistsFile(const QString &Path)
{
    std::unique_ptr<TMemoryStream> answer;
    if (!SendAndWait(kindExists, *PathRequest(kindExists, Path), &answer))
        return false;
    bool exists = false;
    return ReadAnswer(*answer, [&](TMemoryStream &a) { exists = StreamReadBool(a); }) && exists;
}

// The result is dropped, so the caller does not learn here whether the app answered.
void TSyncLanIOHandler::InitiateSync()
{
    SendAndWait(kindInitiate, *PathRequest(kindInitiate, QString()));
}

void TSyncLanIOHandler::FinaliseSync()
{
    SendAndWait(kindFinalise, *PathRequest(kindFinalise, QString()));
}

// The request carries no path: kind, 64-bit size, then the file's bytes. EditTime changes only
// after the answer was decoded.
bool TSyncLanIOHandler::UploadDatabase(const QString &FilePath, TDateTime &EditTime)
{
    TMemoryStream file;
    try {
        file.LoadFromFile(FilePath);
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncLanIOHandler.UploadDatabase(..)"), ex);
        return false;
    }
    TMemoryStream request;
    StreamWriteByte(request, kindUpload);
    StreamWriteInt64(request, file.Size());
    // Makes the copy start at the first byte, whatever position the loading left.
    file.SetPosition(0);
    request.CopyFrom(file, file.Size());
    std::unique_ptr<TMemoryStream> answer;
    if (!SendAndWait(kindUpload, request, &answer))
        return false;
    TDateTime edit = 0;
    if (!ReadAnswer(*answer, [&](TMemoryStream &a) { edit = StreamReadTimeStamp(a); }))
        return false;
    EditTime = edit;
    return true;
}

} // namespace synchronisation
