// The synchronisation library. Its exported entry points (extern "C", UTF-16 strings)
// are defined beside the library's start-up code; symbols are hidden by default so
// that only those exports are visible to a host.
//
// Until the library's own start-up exists the exports answer in their least form: every
// initialise export reports "not ready" (0), so a host never shows the library's window,
// and the window exports do nothing.

#include "sync/core/AsyncTask.h"

#include <cstdint>

#define ZOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A host's notification: the routine and its first argument.
struct TSyncNotifyRecord
{
    void *Code;
    void *Data;
};

} // namespace

ZOK_EXPORT void CreateCallback(int32_t Length, const char16_t *Text)
{
    (void)Length;
    (void)Text;
}

ZOK_EXPORT int32_t ShowFormModal(int32_t LanguageID)
{
    (void)LanguageID;
    return 0;
}

ZOK_EXPORT void ShowForm(int32_t LanguageID)
{
    (void)LanguageID;
}

ZOK_EXPORT int32_t Initialise(void *Window, int32_t Year, int32_t UserID, int32_t PreviewSize,
    uint8_t IsClientServer, const TSyncNotifyRecord *DataCreated,
    const TSyncNotifyRecord *DataChanged, const TSyncNotifyRecord *StateChanged)
{
    (void)Window, (void)Year, (void)UserID, (void)PreviewSize, (void)IsClientServer;
    (void)DataCreated, (void)DataChanged, (void)StateChanged;
    return 0;
}

ZOK_EXPORT int32_t InitialiseV4(void *Window, uint8_t DataType, int32_t Year, int32_t UserID,
    int32_t PreviewSize, uint8_t IsClientServer, const TSyncNotifyRecord *DataCreated,
    const TSyncNotifyRecord *DataChanged, const TSyncNotifyRecord *StateChanged,
    uint8_t UserLoginEnabled, uint8_t HasPermissionEditAllData,
    const TSyncNotifyRecord *ProjectLookup, const TSyncNotifyRecord *ProjectCreate)
{
    (void)Window, (void)DataType, (void)Year, (void)UserID, (void)PreviewSize;
    (void)IsClientServer, (void)DataCreated, (void)DataChanged, (void)StateChanged;
    (void)UserLoginEnabled, (void)HasPermissionEditAllData, (void)ProjectLookup;
    (void)ProjectCreate;
    return 0;
}

// The host unloads the library right after this returns: no worker task may still run.
ZOK_EXPORT void Finalize()
{
    synchronisation::WaitForAsyncTasks();
}
