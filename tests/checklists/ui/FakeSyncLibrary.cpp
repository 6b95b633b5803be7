// A stand-in for the synchronisation library with the exports the host binds. Build flags
// leave single exports out, so the host's handling of each missing one can be tested.

#include "tests/checklists/ui/FakeSyncLog.h"

#include <dlfcn.h>

#include <thread>

// Records what the host passes to each export and answers with the result the test has preset. The
// initialise exports all end in one helper, which writes their arguments to the shared log and
// keeps a copy of the state record. FakeRaiseState later calls that record from a thread, and
// Finalize waits for that thread. The host is notified only if an initialise call with a filled
// state record came first.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Record
{
    // Called with Data as its first argument; null means there is no callback.
    void *Code;
    void *Data;
};

// A copy, so the record handed to an initialise export need not outlive that call.
Record gState { nullptr, nullptr };
// Joined before it is replaced, since assigning to a joinable std::thread ends the process.
std::thread gThread;

FakeSyncLog *fakeLog()
{
    using Proc = FakeSyncLog *(*)();
    auto proc = reinterpret_cast<Proc>(dlsym(RTLD_DEFAULT, "ZokFakeSyncLog"));
    // Takes the counts when the process does not export the log, so callers never get null.
    static FakeSyncLog fallback;
    return proc ? proc() : &fallback;
}

int32_t initialise(int version, void *window, uint8_t dataType, int32_t year, int32_t user,
    int32_t preview, uint8_t clientServer, const Record *created, const Record *changed,
    const Record *state, uint8_t login, uint8_t editAll, const Record *lookup, const Record *create)
{
    FakeSyncLog *log = fakeLog();
    ++log->initialiseCalls;
    log->initialiseVersion = version;
    log->windowNull = window == nullptr;
    log->dataType = dataType;
    log->year = year;
    log->userId = user;
    log->previewSize = preview;
    log->clientServer = clientServer;
    log->userLogin = login;
    log->editAll = editAll;
    // True only for a record that was passed with a null Code; a null pointer gives false.
    log->dataCreatedEmpty = created && !created->Code;
    log->dataChangedEmpty = changed && !changed->Code;
    log->stateSet = state && state->Code;
    // Here a null pointer counts as empty too, so versions 1 and 2, which pass nullptr for both,
    // give true.
    log->registerRecordsEmpty = (!lookup || !lookup->Code) && (!create || !create->Code);
    gState = state ? *state : Record { nullptr, nullptr };
    return log->initialiseResult;
}

} // namespace

#ifndef FAKE_NO_CREATECALLBACK
FAKE_EXPORT void CreateCallback(int32_t, const char16_t *) { }
#endif

#ifndef FAKE_NO_SHOWFORMICON
FAKE_EXPORT void ShowFormIcon(uint8_t) { }
#endif

FAKE_EXPORT int32_t ShowFormModal(int32_t Language)
{
    ++fakeLog()->showFormModalCalls;
    fakeLog()->lastLanguage = Language;
    return 1;
}

FAKE_EXPORT void ShowForm(int32_t) { }

#ifndef FAKE_NO_OLD_INITIALISE
FAKE_EXPORT int32_t Initialise(void *Window, int32_t Year, int32_t UserID, int32_t PreviewSize,
    uint8_t IsClientServer, const Record *Created, const Record *Changed, const Record *State)
{
    // 0xFE marks an argument this version does not have; it differs from the log's initial 0xFF,
    // which means no call came.
    return initialise(1, Window, 0xFE, Year, UserID, PreviewSize, IsClientServer, Created, Changed,
        State, 0xFE, 0xFE, nullptr, nullptr);
}

FAKE_EXPORT int32_t InitialiseV2(void *Window, int32_t Year, int32_t UserID, int32_t PreviewSize,
    uint8_t IsClientServer, const Record *Created, const Record *Changed, const Record *State,
    uint8_t Login, uint8_t EditAll)
{
    return initialise(2, Window, 0xFE, Year, UserID, PreviewSize, IsClientServer, Created, Changed,
        State, Login, EditAll, nullptr, nullptr);
}

FAKE_EXPORT int32_t InitialiseV3(void *Window, int32_t Year, int32_t UserID, int32_t PreviewSize,
    uint8_t IsClientServer, const Record *Created, const Record *Changed, const Record *State,
    uint8_t Login, uint8_t EditAll, const Record *Lookup, const Record *Create)
{
    return initialise(3, Window, 0xFE, Year, UserID, PreviewSize, IsClientServer, Created, Changed,
        State, Login, EditAll, Lookup, Create);
}
#else
// Only the required first version.
FAKE_EXPORT int32_t Initialise(void *Window, int32_t Year, int32_t UserID, int32_t PreviewSize,
    uint8_t IsClientServer, const Record *Created, const Record *Changed, const Record *State)
{
    return initialise(1, Window, 0xFE, Year, UserID, PreviewSize, IsClientServer, Created, Changed,
        State, 0xFE, 0xFE, nullptr, nullptr);
}
#endif

#ifndef FAKE_NO_INITIALISEV4
FAKE_EXPORT int32_t InitialiseV4(void *Window, uint8_t DataType, int32_t Year, int32_t UserID,
    int32_t PreviewSize, uint8_t IsClientServer, const Record *Created, const Record *Changed,
    const Record *State, uint8_t Login, uint8_t EditAll, const Record *Lookup, const Record *Create)
{
    return initialise(4, Window, DataType, Year, UserID, PreviewSize, IsClientServer, Created,
        Changed, State, Login, EditAll, Lookup, Create);
}
#endif

#ifndef FAKE_NO_FINALIZE
FAKE_EXPORT void Finalize()
{
    // After the join the host's callback has returned, so no library code is still running on the
    // thread.
    if (gThread.joinable())
        gThread.join();
    ++fakeLog()->finalizeCalls;
}
#endif

FAKE_EXPORT void FakeRaiseState(uint8_t State)
{
    if (gThread.joinable())
        gThread.join();
    FakeSyncLog *log = fakeLog();
    // Both flags are set before the thread starts, or they could overwrite what it reports.
    log->threadDone = false;
    log->threadWaiting = true;
    const Record record = gState;
    gThread = std::thread([record, State, log] {
        if (record.Code)
            reinterpret_cast<void (*)(void *, uint8_t)>(record.Code)(record.Data, State);
        // Cleared first, so whoever sees threadDone also sees that nothing is waiting.
        log->threadWaiting = false;
        log->threadDone = true;
    });
}
