/*
 * Brings the library up for a host, in two stages. InitialiseLibrary first sets up what needs no
 * database: product type, language, application context, diary bindings and the log.
 * startOnDatabase then opens the host database, builds the product's data context on it, and
 * creates devices, windows and the user's accounts. Both stages take the product from
 * Library().DataType, which the caller has to set beforehand. The bindings made in the first stage
 * look up the context and the network handler only when called, since neither need exist yet.
 */
#include "sync/library/LibraryStart.h"

#include "db/DatabaseHandler.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Paths.h"
#include "sync/core/AccountSecret.h"
#include "sync/core/AppContext.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/diary/SyncDropBoxStorageAccounts.h"
#include "sync/diary/ServerRegistration.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncTextTransfer.h"
#include "sync/diary/SynContextVK.h"
#include "sync/library/LibraryDevices.h"
#include "sync/library/LibraryDiary.h"
#include "sync/library/LibraryWindows.h"
#include "sync/library/PlanConverterAdapter.h"
#include "sync/network/SyncHandler.h"
#include "sync/register/ProjectRegister.h"
#include "sync/storages/SynContextPX.h"
#include "sync/storages/SyncDataContextPX.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncTextProcess.h"
#include "sync/utils/ProgramLog.h"
#include "sync/utils/SyncDatabase.h"
#include "sync/utils/SyncUtiles.h"

#include <QFileInfo>

namespace synchronisation {

namespace {

// The diary's text modules to an app, as the window's text process.
class TDiaryTextProcess : public TSyncTextProcess
{
public:
    // Both pointers are dereferenced for FTransfer, so neither may be null; the factory in
    // bindDiaryAppTransfers checks them first.
    TDiaryTextProcess(TSyncSQLiteStorageVK *Storage, TSyncDataContextVK *Host, int Language)
        : TSyncTextProcess(Storage, Language)
        , FTransfer(*Storage, *Host, Language)
    {
    }

protected:
    void Execute() override
    {
        // The transfer's results are copied only once Run has returned; if it throws, the
        // inherited fields keep their former values.
        FTransfer.Run();
        FFailed = FTransfer.Failed;
        FCountCat = FTransfer.CountCat;
        FCountTxt = FTransfer.CountTxt;
    }

private:
    TSyncTextTransfer FTransfer;
};

// For the construction diary: the text transfer of its app storages and this PC's server
// GUID for the app storages' bound books.
void bindDiaryAppTransfers(std::int32_t DataType)
{
    // A host may initialise again with another product in the same load, so the diary's three
    // bindings are taken out here instead of staying active.
    if (DataType != syncVarnokData) {
        SetSyncTextProcessFactory(nullptr);
        TSyncSQLiteStorageVK::SetServerGuIDSource(nullptr);
        SetAppSyncServerAddressSource(nullptr);
        return;
    }
    SetSyncTextProcessFactory(
        [](TSyncStorage *Storage, int Language) -> std::unique_ptr<TSyncTextProcess> {
            // A storage of another class makes the cast null, and before startOnDatabase has set a
            // diary context host is null; either way the caller gets no text process.
            auto *app = dynamic_cast<TSyncSQLiteStorageVK *>(Storage);
            TSyncDataContextVK *host = GetVarnokDataContext();
            if (!app || !host)
                return nullptr;
            return std::make_unique<TDiaryTextProcess>(app, host, Language);
        });
    // The handler is fetched on each call because the main window creates it later in the
    // start-up; without one the GUID is an empty string.
    TSyncSQLiteStorageVK::SetServerGuIDSource([] {
        TSyncHandler *handler = SyncHandler();
        return handler ? handler->ServerGuID() : QString();
    });
    // Where a registered app reaches the synchronisation server.
    SetAppSyncServerAddressSource([] {
        // Without a handler the address goes back as constructed, with none of the registration's
        // values.
        TAppSyncServerAddress address;
        if (TSyncHandler *handler = SyncHandler()) {
            const TSyncServerRegistration &registration = handler->ServerRegistration();
            address.Exists = registration.FExists;
            address.Address = registration.FServerAddress;
            address.StdPort = registration.FStdPortNumber;
            address.SslPort = registration.FSslPortNumber;
            address.SslHash = registration.FSslServerHsh;
            address.SslActivated = registration.FSslActivated;
        }
        return address;
    });
}

// The products' switches and the checklist types, once per load.
void registerProducts()
{
    // The flag has no lock and relies on the start-up running on the host's main thread only.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterPellixProduct();
    RegisterVarnokProduct();
}

void info(const QString &Line)
{
    TLogFileDorv::logWriteLn(logINF, Line);
}

// The exception's message, a carriage return and its stack trace.
QString errorEntry(const std::exception &Ex)
{
    // Only the platform's own exception class carries a trace; for others it stays empty and the
    // entry ends with the carriage return.
    QString trace;
    if (const auto *own = dynamic_cast<const platform::rtl::Exception *>(&Ex))
        trace = own->StackTrace();
    return ExceptionMessage(Ex) + QLatin1Char('\r') + trace;
}

// Steps from the database on; false when the start-up stops before the picture component.
bool startOnDatabase(std::int32_t UserID, const TSyncHostCallback &OnDataCreate,
    const TSyncHostCallback &OnDataChange, const TSyncHostCallback &OnStateChange)
{
    TLibraryState &library = Library();
    // Tested before anything is released, so a start without this file leaves the previous context
    // and database as they were.
    if (!QFileInfo::exists(
            platform::rtl::JoinPath(TAppContext::DataPath, QStringLiteral("serverdb.ini")))) {
        TLogFileDorv::logWriteLn(logERR, QStringLiteral("Serverdb.ini nicht gefunden!"));
        return false;
    }
    // An older diary context owns the database it was made on.
    library.VarnokContext.reset();
    library.Database.reset();
    // Every type except the diary gets dtfString here, even an unknown one, which is turned down
    // only by the switch below.
    library.Database = CreateDatabaseHandler(TAppContext::DataPath, TAppContext::ShortCode,
        library.DataType == syncVarnokData ? db::dtfBinary : db::dtfString, db::guiString,
        DatabaseLogProc, db::llNormal);
    if (!library.Database) {
        info(QStringLiteral("Datenbank: Null"));
        return false;
    }
    info(QStringLiteral("Datenbank: ") + library.Database->ServerLabel());

    switch (library.DataType) {
    case syncPellixData:
        library.PellixContext.reset();
        library.PellixContext = std::make_unique<TSyncDataContextPX>(library.Database.get(), false);
        break;
    case syncVarnokData: {
        auto context = std::make_unique<TSyncDataContextVK>(library.Database.get(), true);
        // The context owns the database from here on.
        (void)library.Database.release();
        // The hooks and the global pointer take the object's address, which stays the same when
        // the unique_ptr is moved into the library state below.
        InstallDiaryHooks(*context);
        SetVarnokDataContext(context.get());
        SetSyncAccountStorageFactory(&CreateDropBoxAccountStorage);
        library.VarnokContext = std::move(context);
        break;
    }
    // InitialiseV4 casts the host's byte to the type unchecked, so an unknown value ends up here;
    // InitialiseLibrary catches the exception, logs it and returns false.
    default:
        throw ESyncException(QStringLiteral("Database Initialisazion: Unknown Data-Type!"));
    }

    InstallLibraryDevices();
    // On a repeated start the existing windows stay and only the host's records are replaced. The
    // main window creates the network handler, so this has to come before the SyncHandler() call
    // below.
    CreateLibraryWindows(OnDataCreate, OnDataChange, OnStateChange);
    info(QStringLiteral("... Benutzeroberflaeche erstellt"));
    TAppContext::InitializeHandler();
    info(QStringLiteral("... Synchronisation initialisiert"));
    // The result is kept rather than returned at once: without the picture component the user is
    // still set, and the start-up then reports false with its windows in place.
    const bool pictures = InitPictureDll(TAppContext::DorvPath, TAppContext::AppPath);
    info(QStringLiteral("... Bildverwaltung initialisiert"));
    if (TSyncHandler *handler = SyncHandler()) {
        // The storages of the previous user's accounts leave the window before the accounts go.
        RemoveUserAccountStoragesFromWindow();
        handler->SetUser(UserID);
    }
    info(QStringLiteral("... Nutzer gesetzt"));
    return pictures;
}

} // namespace

// Each stage has its own try block because errors are reported differently before and after the
// log is opened. A false result does not undo the steps already done.
bool InitialiseLibrary(void *AppHandle, std::int32_t Year, std::int32_t UserID,
    std::int32_t PreviewSize, bool IsClientServer, const TSyncHostCallback &OnDataCreate,
    const TSyncHostCallback &OnDataChange, const TSyncHostCallback &OnStateChange,
    const TDorvMethod &DorvProjektNummer, const TDorvMethod &DorvProjektCreate)
{
    // The host's window handle has no use here: the library's windows are top-level windows
    // of the one application object.
    (void)AppHandle;
    TLibraryState &library = Library();
    try {
        // The first table already names the host's product.
        TSyncAppData::SetDataType(library.DataType);
        // German holds until a show export sets the language the host asks for.
        SetLanguage(SyncLanguageGerman);
        registerProducts();
        // Has to run before the lines below, which read TAppContext::DataPath. NotifyStateChange
        // can be passed this early because it reads the host's record only when called.
        TAppContext::Initiate(library.DataType, IsClientServer, NotifyStateChange, Year, UserID,
            PreviewSize, DorvProjektNummer, DorvProjektCreate);
        // Stored account tokens are protected with a key kept in the data folder.
        SetAccountSecretFolder(TAppContext::DataPath);
        BindLibraryPlanConverter(library.DataType, Year);
        bindDiaryAppTransfers(library.DataType);
        TLogFileDorv::init(platform::rtl::JoinPath(
            TAppContext::DataPath, QStringLiteral("Log/Logfile_Synchronisation.txt")));
    } catch (const std::exception &ex) {
        ShowMessageBox(ExceptionMessage(ex), TAppContext::ApplicationTitle, 2);
        return false;
    } catch (...) {
        ShowMessageBox(QStringLiteral("Unbekannter Fehler"), TAppContext::ApplicationTitle, 2);
        return false;
    }

    try {
        info(QStringLiteral("SyncDLL-Version: ") + QString::fromUtf16(SyncDllVersion));
        info(QStringLiteral("Dorv-Handle: ") + ProjectRegisterKind());
        info(QStringLiteral("Ist ClientServer: ")
            + (IsClientServer ? QStringLiteral("Ja") : QStringLiteral("Nein")));
        info(QStringLiteral("DataPath: ") + TAppContext::DataPath);
        info(QStringLiteral("AppPath: ") + TAppContext::AppPath);
        info(QStringLiteral("DorvPath: ") + TAppContext::DorvPath);
        // Each start returns to login off and full edit permission. Initialise leaves it so, while
        // the later exports call SetUserLogin after this function returns.
        library.UserLoginEnabled = false;
        library.HasPermissionEditAllData = true;
        db::SetDatabaseStringFormat(db::dsfUnicode);
        return startOnDatabase(UserID, OnDataCreate, OnDataChange, OnStateChange);
    } catch (const std::exception &ex) {
        TLogFileDorv::logWriteLn(logERR, errorEntry(ex));
    } catch (...) {
        TLogFileDorv::logWriteLn(logERR, QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

// With the login off the permission keeps its value: after a start has set it to true, (false,
// false) leaves it true, while (true, false) makes it false.
void SetUserLogin(bool UserLoginEnabled, bool HasPermissionEditAllData)
{
    TLogFileDorv::logWriteLn(logINF,
        UserLoginEnabled ? QStringLiteral("User-Login: Yes") : QStringLiteral("User-Login: No"));
    TLibraryState &library = Library();
    library.UserLoginEnabled = UserLoginEnabled;
    if (UserLoginEnabled)
        library.HasPermissionEditAllData = HasPermissionEditAllData;
}

void NotifyStateChange()
{
    // Works on a copy, so the record lock is already free while the host's routine runs, and that
    // routine may cause the records to be set again without a deadlock.
    const TSyncHostCallback record = Library().Record(THostRecord::StateChange);
    if (record.Code)
        reinterpret_cast<TSyncHostStateProc>(record.Code)(record.Data, 0);
}

void DatabaseLogProc(db::TDatabaseHandler *, db::TDatabaseLogLevel LogType, const QString &Text)
{
    TLogFileDorv::logWriteLn(LogType == db::llDebug ? logDEBUG : logINF, Text);
}

} // namespace synchronisation
