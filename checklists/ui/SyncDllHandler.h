#pragma once

#include "platform/rtl/Exception.h"

#include <QString>

#include <cstdint>
#include <functional>

// The host side of the synchronisation library: loads "libSynchronisation.so" from the
// program folder at run time, binds its exports by name, starts it once with the host's
// settings and notification routines, shows its window on demand and finalises and unloads
// it when the program ends. Class-wide state only; main thread only, except the notification
// trampolines, which the library calls from its own threads.
//
// The library's ABI: exports are extern "C"; texts cross as NUL-terminated UTF-16 that the
// receiver copies; Booleans and enumerations are one byte; a notification is a record
// {Code, Data} passed by address, and the library calls Code with Data as first argument.
namespace checklists {

enum TSyncAppDataType : uint8_t { syncVarnokData = 0, syncPellixData = 1 };
enum TSyncState : uint8_t { syncFinished = 0 };

// A notification as it crosses the library boundary; Code null means none.
struct TSyncNotifyRecord
{
    void *Code;
    void *Data;
};
static_assert(sizeof(TSyncNotifyRecord) == 2 * sizeof(void *));

// Routines the library calls through the records (Data first).
using TSyncStateProc = void (*)(void *Data, uint8_t State);
using TSyncDataProc = void (*)(void *Data, const char16_t *GuID, const char16_t *Name,
    const char16_t *Proj, int32_t DataType, int32_t ID, uint8_t IsNew);

// The exports' signatures.
using TCreateCallbackProc = void (*)(int32_t Length, const char16_t *Text);
using TShowFormIconProc = void (*)(uint8_t Value);
using TShowFormModalProc = int32_t (*)(int32_t LanguageID);
using TShowFormProc = void (*)(int32_t LanguageID);
using TInitialiseProc = int32_t (*)(void *Window, int32_t Year, int32_t UserID, int32_t PreviewSize,
    uint8_t IsClientServer, const TSyncNotifyRecord *DataCreated,
    const TSyncNotifyRecord *DataChanged, const TSyncNotifyRecord *StateChanged);
using TInitialiseV2Proc = int32_t (*)(void *Window, int32_t Year, int32_t UserID,
    int32_t PreviewSize, uint8_t IsClientServer, const TSyncNotifyRecord *DataCreated,
    const TSyncNotifyRecord *DataChanged, const TSyncNotifyRecord *StateChanged,
    uint8_t UserLoginEnabled, uint8_t HasPermissionEditAllData);
using TInitialiseV3Proc = int32_t (*)(void *Window, int32_t Year, int32_t UserID,
    int32_t PreviewSize, uint8_t IsClientServer, const TSyncNotifyRecord *DataCreated,
    const TSyncNotifyRecord *DataChanged, const TSyncNotifyRecord *StateChanged,
    uint8_t UserLoginEnabled, uint8_t HasPermissionEditAllData,
    const TSyncNotifyRecord *ProjectLookup, const TSyncNotifyRecord *ProjectCreate);
using TInitialiseV4Proc = int32_t (*)(void *Window, uint8_t DataType, int32_t Year, int32_t UserID,
    int32_t PreviewSize, uint8_t IsClientServer, const TSyncNotifyRecord *DataCreated,
    const TSyncNotifyRecord *DataChanged, const TSyncNotifyRecord *StateChanged,
    uint8_t UserLoginEnabled, uint8_t HasPermissionEditAllData,
    const TSyncNotifyRecord *ProjectLookup, const TSyncNotifyRecord *ProjectCreate);
using TFinalizeProc = void (*)();

// What the library reports about one record it changed.
class TSyncDataChangeInfo
{
public:
    TSyncDataChangeInfo(const QString &GuID, const QString &Name, const QString &Proj,
        int32_t DataType, int32_t ID, bool IsNew);
    virtual ~TSyncDataChangeInfo() = default;

    const QString &UniqueID() const { return FGuID; }
    const QString &Name() const { return FName; }
    const QString &Projektnummer() const { return FProj; }
    int32_t DataType() const { return FType; }
    bool WurdeErstelllt() const { return FIsNew; }
    int32_t ID() const { return FID; }

protected:
    QString FGuID;
    QString FName;
    QString FProj;
    QString FFile;
    int32_t FType;
    bool FIsNew;
    int32_t FID;
};

// A new record: the handler stores the path of the database file it created for it.
class TSyncDataCreateInfo : public TSyncDataChangeInfo
{
public:
    using TSyncDataChangeInfo::TSyncDataChangeInfo;
    const QString &DatabaseFilePath() const { return FFile; }
    void SetDatabaseFilePath(const QString &Value) { FFile = Value; }
};

// The diary host's forms, which name the data type the diary kind.
class TSyncVarnokChangeInfo : public TSyncDataChangeInfo
{
public:
    using TSyncDataChangeInfo::TSyncDataChangeInfo;
    int32_t TagebuchArt() const { return FType; }
};

class TSyncVarnokCreateInfo : public TSyncDataCreateInfo
{
public:
    using TSyncDataCreateInfo::TSyncDataCreateInfo;
    int32_t TagebuchArt() const { return FType; }
};

using TOnSyncStateChange = std::function<void(TSyncState State)>;
using TOnSyncDataCreate = std::function<void(TSyncDataCreateInfo &Info)>;
using TOnSyncDataChange = std::function<void(TSyncDataChangeInfo &Info)>;
using TOnSyncTagebuchCreate = std::function<void(TSyncVarnokCreateInfo &Info)>;
using TOnSyncTagebuchChange = std::function<void(TSyncVarnokChangeInfo &Info)>;

class SyncDllHandler
{
public:
    // A required export is missing.
    class EFunctionFail : public platform::rtl::Exception
    {
    public:
        using Exception::Exception;
    };

    SyncDllHandler() = delete;

    // The library's file name and its place in the program folder.
    static QString LibraryFileName();
    static QString DefaultLibraryPath();

    // Loads the library from LibraryPath (an absolute path; the program folder's library
    // when empty) and binds its exports. A missing file writes "Couldn't find " and the file
    // name to the debug output and leaves the binding absent; a file that cannot be loaded is
    // silently absent too. A missing required export unloads the library and raises
    // EFunctionFail "Couldn't find <export> in <file name>". Nothing happens while a library
    // is loaded.
    static void LoadSyncLibrary(const QString &LibraryPath = QString());
    // Clears the initialised flag; when a library is loaded calls Finalize once and unloads it.
    static void UnloadSyncLibrary();
    static void CleanUp() { UnloadSyncLibrary(); }

    static bool IsLoaded();
    static bool IsInitialised();

    // Starts the library for a data host; true when the library reports it is ready. False
    // without calling it when no library is loaded, or when the data type is not
    // syncVarnokData and the library has no InitialiseV4 (only that one takes a data type).
    // Empty handlers become empty records.
    static bool Initialise(TSyncAppDataType DataType, int32_t Year, int32_t UserID,
        int32_t PreviewSize, bool IsClientServer, TOnSyncDataCreate OnDataCreate,
        TOnSyncDataChange OnDataChange, TOnSyncStateChange OnStateChange, bool UserLoginEnabled,
        bool HasPermissionEditAllData);
    // The diary host's form: keeps the two diary handlers and starts the library with
    // syncVarnokData and no data handlers.
    static bool Initialise(int32_t Year, int32_t UserID, int32_t PreviewSize, bool IsClientServer,
        TOnSyncTagebuchCreate OnTagebuchCreate, TOnSyncTagebuchChange OnTagebuchChange,
        TOnSyncStateChange OnStateChange, bool UserLoginEnabled, bool HasPermissionEditAllBooks);

    // Drops the host's handlers (the window that gave them is going); the library's later
    // notifications reach nothing. Main thread only, like the handlers themselves.
    static void ClearHandlers();

    // The library's window, modal (its result) or not; 0 / nothing unless initialised.
    static int32_t ShowFormModal(int32_t SprachCode);
    static void ShowForm(int32_t SprachCode);
    // Whether the library's windows get their own task-bar button; nothing unless
    // initialised and exported.
    static void ShowFormIcon(bool Value);

private:
    static void stateTrampoline(void *Data, uint8_t State);
    static void createTrampoline(void *Data, const char16_t *GuID, const char16_t *Name,
        const char16_t *Proj, int32_t DataType, int32_t ID, uint8_t IsNew);
    static void changeTrampoline(void *Data, const char16_t *GuID, const char16_t *Name,
        const char16_t *Proj, int32_t DataType, int32_t ID, uint8_t IsNew);
};

} // namespace checklists
