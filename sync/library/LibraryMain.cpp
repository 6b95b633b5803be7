// The synchronisation library's entry points: plain extern "C" functions, texts as UTF-16 code
// units, Booleans as one byte, host records by address. Symbols are hidden by default, so
// these are all a host sees. Every export runs on the host's main thread and lets no
// exception out.

#include "sync/library/LibraryFinalize.h"
#include "sync/library/LibraryStart.h"
#include "sync/library/LibraryState.h"
#include "sync/library/LibraryWindows.h"
#include "sync/texts/SyncLanguage.h"

#include <cstdint>

#define ZOK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace synchronisation;

namespace {

TDorvMethod dorvMethod(const TSyncHostCallback *Record)
{
    const TSyncHostCallback copy = TLibraryState::Copy(Record);
    return TDorvMethod { copy.Code, copy.Data };
}

bool startLibrary(std::int32_t Year, std::int32_t UserID, std::int32_t PreviewSize,
    std::uint8_t IsClientServer, const TSyncHostCallback *DataCreated,
    const TSyncHostCallback *DataChanged, const TSyncHostCallback *StateChanged,
    const TSyncHostCallback *ProjectLookup, const TSyncHostCallback *ProjectCreate)
{
    return InitialiseLibrary(nullptr, Year, UserID, PreviewSize, IsClientServer != 0,
        TLibraryState::Copy(DataCreated), TLibraryState::Copy(DataChanged),
        TLibraryState::Copy(StateChanged), dorvMethod(ProjectLookup), dorvMethod(ProjectCreate));
}

void setUserLogin(std::uint8_t UserLoginEnabled, std::uint8_t HasPermissionEditAllData)
{
    try {
        SetUserLogin(UserLoginEnabled != 0, HasPermissionEditAllData != 0);
    } catch (...) {
        // Only a log line can fail here.
    }
}

// The show exports: the language first, then the main window.
std::int32_t showForm(std::int32_t LanguageID, bool Modal)
{
    try {
        SetLanguage(LanguageID);
        return ShowMainWindow(Modal);
    } catch (...) {
        return 0;
    }
}

// Unit end: the text handed over last goes with the library.
struct UnitEnd
{
    ~UnitEnd() { Library().CreatedFilePath.clear(); }
} unitEnd;

} // namespace

ZOK_EXPORT std::uint8_t Initialise(void *AppHandle, std::int32_t Year, std::int32_t UserID,
    std::int32_t PreviewSize, std::uint8_t IsClientServer, const TSyncHostCallback *OnDataCreate,
    const TSyncHostCallback *OnDataChange, const TSyncHostCallback *OnStateChange)
{
    (void)AppHandle;
    Library().DataType = syncVarnokData;
    return startLibrary(Year, UserID, PreviewSize, IsClientServer, OnDataCreate, OnDataChange,
        OnStateChange, nullptr, nullptr);
}

ZOK_EXPORT std::uint8_t InitialiseV4(void *AppHandle, std::uint8_t DataType, std::int32_t Year,
    std::int32_t UserID, std::int32_t PreviewSize, std::uint8_t IsClientServer,
    const TSyncHostCallback *OnDataCreate, const TSyncHostCallback *OnDataChange,
    const TSyncHostCallback *OnStateChange, std::uint8_t UserLoginEnabled,
    std::uint8_t HasPermissionEditAllData, const TSyncHostCallback *DorvProjektNummer,
    const TSyncHostCallback *DorvProjektCreate)
{
    (void)AppHandle;
    Library().DataType = static_cast<TSyncAppDataType>(DataType);
    const bool result = startLibrary(Year, UserID, PreviewSize, IsClientServer, OnDataCreate,
        OnDataChange, OnStateChange, DorvProjektNummer, DorvProjektCreate);
    setUserLogin(UserLoginEnabled, HasPermissionEditAllData);
    return result;
}

ZOK_EXPORT std::uint8_t InitialiseV3(void *AppHandle, std::int32_t Year, std::int32_t UserID,
    std::int32_t PreviewSize, std::uint8_t IsClientServer, const TSyncHostCallback *OnDataCreate,
    const TSyncHostCallback *OnDataChange, const TSyncHostCallback *OnStateChange,
    std::uint8_t UserLoginEnabled, std::uint8_t HasPermissionEditAllData,
    const TSyncHostCallback *DorvProjektNummer, const TSyncHostCallback *DorvProjektCreate)
{
    return InitialiseV4(AppHandle, syncVarnokData, Year, UserID, PreviewSize, IsClientServer,
        OnDataCreate, OnDataChange, OnStateChange, UserLoginEnabled, HasPermissionEditAllData,
        DorvProjektNummer, DorvProjektCreate);
}

ZOK_EXPORT std::uint8_t InitialiseV2(void *AppHandle, std::int32_t Year, std::int32_t UserID,
    std::int32_t PreviewSize, std::uint8_t IsClientServer, const TSyncHostCallback *OnDataCreate,
    const TSyncHostCallback *OnDataChange, const TSyncHostCallback *OnStateChange,
    std::uint8_t UserLoginEnabled, std::uint8_t HasPermissionEditAllData)
{
    return InitialiseV3(AppHandle, Year, UserID, PreviewSize, IsClientServer, OnDataCreate,
        OnDataChange, OnStateChange, UserLoginEnabled, HasPermissionEditAllData, nullptr, nullptr);
}

// The host unloads the library right after this returns.
ZOK_EXPORT void Finalize()
{
    try {
        FinalizeLibrary();
    } catch (...) {
        // Every step is guarded already; nothing may reach the host.
    }
}

ZOK_EXPORT void CreateCallback(std::int32_t Length, const char16_t *Text)
{
    try {
        Library().CreatedFilePath
            = Length > 0 && Text ? QString::fromUtf16(Text, Length) : QString();
    } catch (...) {
        Library().CreatedFilePath.clear();
    }
}

// Whether the library's main window gets a task-bar button of its own.
ZOK_EXPORT void ShowFormIcon(std::uint8_t Flag)
{
    try {
        SetMainWindowTaskbarEntry(Flag != 0);
    } catch (...) {
    }
}

ZOK_EXPORT std::int32_t ShowFormModal(std::int32_t LanguageID)
{
    return showForm(LanguageID, true);
}

ZOK_EXPORT void ShowForm(std::int32_t LanguageID)
{
    showForm(LanguageID, false);
}
