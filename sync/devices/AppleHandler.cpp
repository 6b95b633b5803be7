/*
 * Holds the one Apple handler of the process behind free functions and turns result codes into the
 * texts that EAppleException carries. CreateAppleHandler chooses a kind from the build and the
 * file beside the program, and builds it with an installed maker or else the built-in class.
 * ActivateAppleHandler then hands over window handle and event before it switches reporting on;
 * DeactivateAppleHandler and FreeAppleHandler take this back. Handler and makers sit in one static
 * without a lock, so these calls belong on one thread, while the event has a mutex and the
 * reference counter is atomic.
 */
#include "sync/devices/AppleHandler.h"

#include "sync/devices/AppleHandlerDirect.h"
#include "sync/devices/AppleHelperHandler.h"
#include "sync/utils/SyncUtiles.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <array>
#include <atomic>

namespace synchronisation {

namespace {

// Texts of the codes 0 to 91.
const std::array<const char *, 92> resultTexts = { "Success", "Undefined Error", "BadHeader Error",
    "No Resources Error", "Read Error", "Write Error", "Unknown Packet Error",
    "Invalid Argument Error", "Not Found Error", "Is Directory Error", "Permission Error",
    "Not Connected Error", "TimeOut Error", "Overrun Error", "EOF Error", "Unsupported Error",
    "File Exists Error", "Busy Error", "Crypto Error", "Invalid Response Error",
    "Missing Key Error", "Missing Value Error", "Get Prohibited Error", "Set Prohibited Error",
    "Remove Prohibited Error", "Immutable Value Error", "Password Protected Error",
    "Missing Host ID Error", "Invalid Host ID Error", "Session Active Error",
    "Session Inactive Error", "Missing Session ID Error", "Invalid Session ID Error",
    "Missing Service Error", "Invalid Service Error", "Invalid Checkin Error",
    "Checkin Timeout Error", "Missing Pair Record Error", "Invalid Activation Record Error",
    "Missing Activation Record Error", "Wrong Droid Error", "SU Verification Error",
    "SU Patch Error", "SU Firmware Error", "Provisioning Profile Not Valid", "Send Message Error",
    "Receive Message Error", "Missing Options Error", "Missing Image Type Error",
    "Digest Failed Error", "Start Service Error", "Invalid Disk Image Error",
    "Missing Digest Error", "Mux Error", "Application Already Installed Error",
    "Application Move Failed Error", "Application SINF Capture Failed Error",
    "Application Sandbox Failed Error", "Application Verification Failed Error",
    "Archive Destruction Failed Error", "Bundle Verification Failed Error",
    "Carrier Bundle Copy Failed Error", "Carrier Bundle Directory Creation Failed Error",
    "Carrier Bundle Missing Supported SIMs Error", "CommCenter Notification Failed Error",
    "Container CreationFailed Error", "Container P0wn Failed Error",
    "Container Removal Failed Error", "Embedded Profile Install Failed Error", "Error Error",
    "Executable Twiddle Failed Error", "Existence Check Failed Error",
    "Install Map Update Failed Error", "Manifest Capture Failed Error",
    "Map Generation Failed Error", "Missing Bundle Executable Error",
    "Missing Bundle Identifier Error", "Missing Bundle Path Error", "Missing Container Error",
    "Notification Failed Error", "Package Extraction Failed Error",
    "Package Inspection Failed Error", "Package Move Failed Error", "Path Conversion Failed Error",
    "Restore Container Failed Error", "Seatbelt Profile Removal Failed Error",
    "Stage Creation Failed Error", "Symlink Failed Error", "iTunes Artwork Capture Failed Error",
    "iTunes Metadata Capture Failed Error", "Already Archived Error", "Prohibited By Supervision" };

// Members are destroyed in reverse order, so at process end the makers go before the handler,
// whose destructor therefore can't count on them.
struct UnitState
{
    std::unique_ptr<TAppleHandler> Handler;
    TAppleHandlerMaker DirectMaker;
    TAppleHandlerMaker HelperMaker;
};

// The state is built on first use, so a maker can be installed from another unit's static
// initialiser, whatever order the units start in.
UnitState &unit()
{
    static UnitState state;
    return state;
}

std::atomic<std::uint64_t> referenceCounter { 1 };

} // namespace

// Code 3 gives entry 3 of the table, "No Resources Error"; 92 lies just past the table and gives
// "<unknown error 92>". Argument is ignored except for -1000 and -1001.
QString AppleResultText(std::int32_t ResultCode, const QString &Argument)
{
    switch (ResultCode) {
    case -1002:
        return QStringLiteral("Service could't be read from message-stream");
    case -1001:
        return QStringLiteral("Service could't be started: ") + Argument;
    case -1000:
        return QStringLiteral("Helper operation failed: ") + Argument;
    default:
        break;
    }
    // The lower bound is tested before the cast to size_t, in which a negative code would become a
    // huge index.
    if (ResultCode >= 0 && ResultCode < std::int32_t(resultTexts.size()))
        return QString::fromLatin1(resultTexts[std::size_t(ResultCode)]);
    return QStringLiteral("<unknown error %1>").arg(ResultCode);
}

// The base is built before the members, so the message is made from the parameters; FResultCode
// and FArgument hold nothing yet at that point.
EAppleException::EAppleException(
    std::int32_t ResultCode, TAppleFunction AFunction, const QString &AArgument)
    : platform::rtl::Exception(AppleResultText(ResultCode, AArgument))
    , FFunction(AFunction)
    , FArgument(AArgument)
    , FResultCode(ResultCode)
{
}

EAppleException EAppleException::CreateService(TAppleFunction AFunction, const QString &ServiceName)
{
    return EAppleException(-1001, AFunction, ServiceName);
}

// The helper's bare text doesn't tell which operation failed, hence afUnknown.
EAppleException EAppleException::CreateHelper(const QString &ExMessage)
{
    return EAppleException(-1000, afUnknown, ExMessage);
}

QString EAppleException::ResultText() const
{
    return AppleResultText(FResultCode, FArgument);
}

TAppleHandler::~TAppleHandler() = default;

TSyncAppleDeviceEvent TAppleHandler::OnConnection() const
{
    std::lock_guard guard(FEventLock);
    return FOnConnection;
}

// The lock covers the exchange alone: a thread that fetched the old event just before may still
// run it after this has returned.
void TAppleHandler::SetOnConnection(TSyncAppleDeviceEvent Event)
{
    std::lock_guard guard(FEventLock);
    FOnConnection = std::move(Event);
}

// Both handlers run on the caller's thread with no lock of this class held. An exception from
// either passes to the caller, and one from the disconnect handler keeps the connection event from
// running.
void TAppleHandler::DoConnectionChanged(
    const std::shared_ptr<IAppleDevice> &Device, std::uint8_t State)
{
    if (!Device)
        return;
    if (State == AppleDeviceDisconnected) {
        if (const TSyncAppleDisconnectEvent handler = Device->GetDisconnectEventHandler())
            handler(Device);
    }
    // A copy, so that the event may be replaced while it runs.
    if (const TSyncAppleDeviceEvent event = OnConnection())
        event(Device, State);
}

TAppleHandlerKind AppleHandlerKindFor(bool Is32Bit, bool HelperFilePresent)
{
    // The device libraries are linked in, so the direct kind is always at hand; the helper
    // program serves only a 32-bit build that ships it.
    if (Is32Bit && HelperFilePresent)
        return TAppleHandlerKind::Helper;
    return TAppleHandlerKind::Direct;
}

// Takes effect at the next CreateAppleHandler that finds no handler; an existing one stays as it
// is. An empty Maker brings back the built-in class, and the kind None is ignored.
void SetAppleHandlerMaker(TAppleHandlerKind Kind, TAppleHandlerMaker Maker)
{
    if (Kind == TAppleHandlerKind::Direct)
        unit().DirectMaker = std::move(Maker);
    else if (Kind == TAppleHandlerKind::Helper)
        unit().HelperMaker = std::move(Maker);
}

// A second call keeps the existing handler with its devices and event. Reporting isn't switched on
// here; that is left to ActivateAppleHandler.
void CreateAppleHandler()
{
    UnitState &state = unit();
    if (state.Handler)
        return;
    // applicationDirPath needs the application object, so this must run after that has been made.
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/Pomlink");
    switch (AppleHandlerKindFor(Is32BitBuild(), QFileInfo::exists(helper))) {
    case TAppleHandlerKind::Direct:
        state.Handler = state.DirectMaker ? state.DirectMaker()
                                          : std::make_unique<apple::direct::TAppleHandlerDirect>(
                                              apple::direct::CreateSystemMobileDeviceApi());
        break;
    case TAppleHandlerKind::Helper:
        state.Handler = state.HelperMaker ? state.HelperMaker()
                                          : std::make_unique<apple::helper::TAppleHandlerHelper>();
        break;
    case TAppleHandlerKind::None:
        break;
    }
}

// The pointer is moved out first, so an event that asks AppleHandler() while the destructor runs
// gets null instead of a half-destroyed object.
void FreeAppleHandler()
{
    std::unique_ptr<TAppleHandler> old = std::move(unit().Handler);
    old.reset();
}

// False also means that reporting was already on; the given event and window handle are then
// dropped and the earlier ones stay.
bool ActivateAppleHandler(TSyncAppleDeviceEvent Event, std::uintptr_t FormHandle)
{
    TAppleHandler *handler = unit().Handler.get();
    if (!handler || handler->IsActive())
        return false;
    // Handle and event are set before Activate, because devices may already be reported during
    // that call.
    handler->SetFormHandle(FormHandle);
    handler->SetOnConnection(std::move(Event));
    handler->Activate();
    // SetActive returns nothing, so success is read from the flag it leaves.
    return handler->IsActive();
}

void DeactivateAppleHandler(bool Notify)
{
    TAppleHandler *handler = unit().Handler.get();
    if (!handler || !handler->IsActive())
        return;
    // The order decides who hears of it: with Notify the event is still installed while Deactivate
    // reports the remaining devices as gone, without it the event is removed first and they go
    // silently.
    if (Notify) {
        handler->Deactivate();
        handler->SetOnConnection({});
    } else {
        handler->SetOnConnection({});
        handler->Deactivate();
    }
    handler->SetFormHandle(0);
}

bool IsAppleHandlerActive()
{
    const TAppleHandler *handler = unit().Handler.get();
    return handler && handler->IsReady() && handler->IsActive();
}

bool HasStoreITunes()
{
    return false;
}

// The pointer is borrowed and dangles after FreeAppleHandler, so fetch it anew rather than keep
// it.
TAppleHandler *AppleHandler()
{
    return unit().Handler.get();
}

// fetch_add returns the value before the addition, so the first call gives 1 and the second 2, and
// two threads can't get the same number.
std::uint64_t NextAppleReference()
{
    return referenceCounter.fetch_add(1);
}

} // namespace synchronisation
