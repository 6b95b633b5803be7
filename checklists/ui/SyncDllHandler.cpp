/*
 * Keeps the connection to the synchronisation library in one global binding and passes calls both
 * ways. The order is LoadSyncLibrary, Initialise, the Show methods, UnloadSyncLibrary; calls made
 * too early return without effect. In the other direction the library calls the static
 * trampolines, which copy its arguments, run the host's handler on the main thread through
 * runHandler and, for a new record, hand the database path back through CreateCallback.
 */
#include "checklists/ui/SyncDllHandler.h"

#include "platform/threads/MainThread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace checklists {

namespace {

// Everything that belongs to one loaded library. The handle decides whether a library counts as
// loaded; the export pointers are valid only as long as it stays open.
struct Binding
{
    void *handle = nullptr;
    QString fileName;
    bool initialised = false;
    TCreateCallbackProc createCallback = nullptr;
    TShowFormIconProc showFormIcon = nullptr;
    TShowFormModalProc showFormModal = nullptr;
    TShowFormProc showForm = nullptr;
    TInitialiseV4Proc initialiseV4 = nullptr;
    TInitialiseV3Proc initialiseV3 = nullptr;
    TInitialiseV2Proc initialiseV2 = nullptr;
    TInitialiseProc initialise = nullptr;
    TFinalizeProc finalize = nullptr;
    // Handlers are tested and called on the main thread, which is why they have no lock.
    TOnSyncDataCreate onDataCreate;
    TOnSyncDataChange onDataChange;
    TOnSyncTagebuchCreate onTagebuchCreate;
    TOnSyncTagebuchChange onTagebuchChange;
    TOnSyncStateChange onStateChange;
};

Binding gBinding;

// Looks an export up; a missing required one raises.
template <typename Proc> void bindSyncExport(const char *name, bool required, Proc &destination)
{
    // An absent optional export leaves a null pointer, which the callers test before use. The cast
    // is unchecked, so Proc has to match the export's real signature.
    destination = reinterpret_cast<Proc>(dlsym(gBinding.handle, name));
    if (!destination && required) {
        throw SyncDllHandler::EFunctionFail(
            QStringLiteral("Couldn't find %1 in %2").arg(QLatin1String(name), gBinding.fileName));
    }
}

// Back to the state without a library: no handle, no exports, no handlers.
void clearBinding()
{
    // Does not close the library: the handle is lost here, so dlclose has to come first.
    gBinding = Binding();
}

QString fromLibrary(const char16_t *text)
{
    // Copies up to the terminating NUL, so the result outlives the library's buffer; null becomes
    // an empty string.
    return text ? QString::fromUtf16(text) : QString();
}

// Runs a host handler on the main thread while the library's thread waits. No exception may
// go back into the library.
void runHandler(const char *what, const std::function<void()> &handler)
{
    try {
        platform::threads::RunOnMainThread(handler, true);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Synchronisation" << what << "handler failed:" << error.what();
    } catch (...) {
        qWarning().noquote() << "Synchronisation" << what << "handler failed";
    }
}

} // namespace

// FFile is left empty here; for a new record that means no database path has been given yet.
TSyncDataChangeInfo::TSyncDataChangeInfo(const QString &GuID, const QString &Name,
    const QString &Proj, int32_t DataType, int32_t ID, bool IsNew)
    : FGuID(GuID)
    , FName(Name)
    , FProj(Proj)
    , FType(DataType)
    , FIsNew(IsNew)
    , FID(ID)
{
}

QString SyncDllHandler::LibraryFileName()
{
    return QStringLiteral("libSynchronisation.so");
}

QString SyncDllHandler::DefaultLibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(LibraryFileName());
}

void SyncDllHandler::LoadSyncLibrary(const QString &LibraryPath)
{
    if (gBinding.handle)
        return;
    const QString path
        = QFileInfo(LibraryPath.isEmpty() ? DefaultLibraryPath() : LibraryPath).absoluteFilePath();
    gBinding.initialised = false;
    // Set before the exports are bound, since the error text for a missing export names the file.
    gBinding.fileName = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) {
        qDebug().noquote() << QStringLiteral("Couldn't find ") + gBinding.fileName;
        return;
    }
    // Always the absolute path: a bare name would let the loader's search order pick any
    // library of that name.
    gBinding.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the library's function references while loading, so an unresolved one ends
    // here with a null handle and not at a later call. A later LoadSyncLibrary may try again.
    if (!gBinding.handle)
        return;
    try {
        bindSyncExport("CreateCallback", true, gBinding.createCallback);
        bindSyncExport("ShowFormIcon", false, gBinding.showFormIcon);
        bindSyncExport("ShowFormModal", true, gBinding.showFormModal);
        bindSyncExport("ShowForm", true, gBinding.showForm);
        bindSyncExport("InitialiseV4", false, gBinding.initialiseV4);
        bindSyncExport("InitialiseV3", false, gBinding.initialiseV3);
        bindSyncExport("InitialiseV2", false, gBinding.initialiseV2);
        bindSyncExport("Initialise", true, gBinding.initialise);
        bindSyncExport("Finalize", true, gBinding.finalize);
    } catch (...) {
        // Finalize is not called, as the library was never initialised. The exception already
        // carries its text, so clearing the file name does not affect it.
        dlclose(gBinding.handle);
        clearBinding();
        throw;
    }
}

void SyncDllHandler::UnloadSyncLibrary()
{
    // Cleared first, so the Show methods already do nothing while Finalize runs.
    gBinding.initialised = false;
    if (!gBinding.handle)
        return;
    if (gBinding.finalize)
        gBinding.finalize();
    // Finalize has to run before this, because its code is unmapped with the library; the binding
    // is cleared last because it holds the handle.
    dlclose(gBinding.handle);
    clearBinding();
}

bool SyncDllHandler::IsLoaded()
{
    return gBinding.handle != nullptr;
}

bool SyncDllHandler::IsInitialised()
{
    return gBinding.initialised;
}

bool SyncDllHandler::Initialise(TSyncAppDataType DataType, int32_t Year, int32_t UserID,
    int32_t PreviewSize, bool IsClientServer, TOnSyncDataCreate OnDataCreate,
    TOnSyncDataChange OnDataChange, TOnSyncStateChange OnStateChange, bool UserLoginEnabled,
    bool HasPermissionEditAllData)
{
    // A refused call returns before the three handlers below are replaced.
    if (!gBinding.handle || (DataType != syncVarnokData && !gBinding.initialiseV4))
        return false;
    gBinding.onDataCreate = std::move(OnDataCreate);
    gBinding.onDataChange = std::move(OnDataChange);
    gBinding.onStateChange = std::move(OnStateChange);

    // The trampolines ignore this pointer and reach the handlers through the global binding.
    void *const self = &gBinding;
    // One record serves both kinds of handler, so either one is enough to fill it. The cast to
    // void * hides the signature from the compiler: createTrampoline and changeTrampoline have to
    // match TSyncDataProc, and stateTrampoline TSyncStateProc. The records are locals, so their
    // addresses hold only during the call below.
    const TSyncNotifyRecord created = gBinding.onDataCreate || gBinding.onTagebuchCreate
        ? TSyncNotifyRecord { reinterpret_cast<void *>(&createTrampoline), self }
        : TSyncNotifyRecord { nullptr, nullptr };
    const TSyncNotifyRecord changed = gBinding.onDataChange || gBinding.onTagebuchChange
        ? TSyncNotifyRecord { reinterpret_cast<void *>(&changeTrampoline), self }
        : TSyncNotifyRecord { nullptr, nullptr };
    const TSyncNotifyRecord state = gBinding.onStateChange
        ? TSyncNotifyRecord { reinterpret_cast<void *>(&stateTrampoline), self }
        : TSyncNotifyRecord { nullptr, nullptr };
    // The project-register records stay empty until a host passes a register.
    const TSyncNotifyRecord lookup { nullptr, nullptr };
    const TSyncNotifyRecord create { nullptr, nullptr };

    // No native window handle is handed over.
    void *const window = nullptr;
    const uint8_t clientServer = IsClientServer ? 1 : 0;
    const uint8_t login = UserLoginEnabled ? 1 : 0;
    const uint8_t editAll = HasPermissionEditAllData ? 1 : 0;
    int32_t result = 0;
    // The newest export wins. The older ones take fewer arguments: V3 has no data type, V2 also
    // lacks the project records, and the plain one drops the login and edit-all flags as well. The
    // check at the top lets only syncVarnokData get as far as those three.
    if (gBinding.initialiseV4) {
        result = gBinding.initialiseV4(window, DataType, Year, UserID, PreviewSize, clientServer,
            &created, &changed, &state, login, editAll, &lookup, &create);
    } else if (gBinding.initialiseV3) {
        result = gBinding.initialiseV3(window, Year, UserID, PreviewSize, clientServer, &created,
            &changed, &state, login, editAll, &lookup, &create);
    } else if (gBinding.initialiseV2) {
        result = gBinding.initialiseV2(window, Year, UserID, PreviewSize, clientServer, &created,
            &changed, &state, login, editAll);
    } else {
        result = gBinding.initialise(
            window, Year, UserID, PreviewSize, clientServer, &created, &changed, &state);
    }
    // Only the low byte counts, as Booleans are one byte in this interface: 0x00000001 means
    // ready, 0x00000100 does not.
    gBinding.initialised = (result & 0xFF) != 0;
    return gBinding.initialised;
}

bool SyncDllHandler::Initialise(int32_t Year, int32_t UserID, int32_t PreviewSize,
    bool IsClientServer, TOnSyncTagebuchCreate OnTagebuchCreate,
    TOnSyncTagebuchChange OnTagebuchChange, TOnSyncStateChange OnStateChange, bool UserLoginEnabled,
    bool HasPermissionEditAllBooks)
{
    // Stored before the call below, which reads them to decide whether the created and changed
    // records are filled. The null data handlers passed there clear those of an earlier data host.
    gBinding.onTagebuchCreate = std::move(OnTagebuchCreate);
    gBinding.onTagebuchChange = std::move(OnTagebuchChange);
    return Initialise(syncVarnokData, Year, UserID, PreviewSize, IsClientServer, nullptr, nullptr,
        std::move(OnStateChange), UserLoginEnabled, HasPermissionEditAllBooks);
}

int32_t SyncDllHandler::ShowFormModal(int32_t SprachCode)
{
    if (!gBinding.handle || !gBinding.initialised)
        return 0;
    // Needs no null test: the export is required, so loading would have failed without it.
    return gBinding.showFormModal(SprachCode);
}

void SyncDllHandler::ShowForm(int32_t SprachCode)
{
    if (gBinding.handle && gBinding.initialised)
        gBinding.showForm(SprachCode);
}

void SyncDllHandler::ShowFormIcon(bool Value)
{
    // Unlike the other two windows' exports this one is optional, hence the extra test.
    if (gBinding.handle && gBinding.initialised && gBinding.showFormIcon)
        gBinding.showFormIcon(Value ? 1 : 0);
}

void SyncDllHandler::ClearHandlers()
{
    // The library keeps its records and goes on calling the trampolines, which find the handlers
    // empty and do nothing more.
    gBinding.onDataCreate = nullptr;
    gBinding.onDataChange = nullptr;
    gBinding.onTagebuchCreate = nullptr;
    gBinding.onTagebuchChange = nullptr;
    gBinding.onStateChange = nullptr;
}

void SyncDllHandler::stateTrampoline(void *, uint8_t State)
{
    // The handler is tested inside the lambda, on the main thread, so ClearHandlers cannot empty
    // it between the test and the call.
    runHandler("state", [State] {
        if (gBinding.onStateChange)
            gBinding.onStateChange(static_cast<TSyncState>(State));
    });
}

void SyncDllHandler::createTrampoline(void *, const char16_t *GuID, const char16_t *Name,
    const char16_t *Proj, int32_t DataType, int32_t ID, uint8_t IsNew)
{
    TSyncVarnokCreateInfo info(
        fromLibrary(GuID), fromLibrary(Name), fromLibrary(Proj), DataType, ID, IsNew != 0);
    // Capturing info by reference works because runHandler waits for the handler to finish. A
    // diary handler takes precedence, and at most one of the two runs.
    runHandler("data-created", [&info] {
        if (gBinding.onTagebuchCreate)
            gBinding.onTagebuchCreate(info);
        else if (gBinding.onDataCreate)
            gBinding.onDataCreate(info);
    });
    // Still inside the library's notification: it reads the path right after we return.
    const QString path = info.DatabaseFilePath();
    // The path stays empty when no handler ran or none set it, and then the library gets no call.
    // The length counts UTF-16 units, not bytes: "/data/a.db" is passed as 10.
    if (!path.isEmpty() && gBinding.createCallback)
        gBinding.createCallback(
            int32_t(path.size()), reinterpret_cast<const char16_t *>(path.utf16()));
}

void SyncDllHandler::changeTrampoline(void *, const char16_t *GuID, const char16_t *Name,
    const char16_t *Proj, int32_t DataType, int32_t ID, uint8_t IsNew)
{
    TSyncVarnokChangeInfo info(
        fromLibrary(GuID), fromLibrary(Name), fromLibrary(Proj), DataType, ID, IsNew != 0);
    // Same precedence as for new records, but nothing is handed back to the library.
    runHandler("data-changed", [&info] {
        if (gBinding.onTagebuchChange)
            gBinding.onTagebuchChange(info);
        else if (gBinding.onDataChange)
            gBinding.onDataChange(info);
    });
}

} // namespace checklists
