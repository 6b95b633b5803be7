#pragma once

#include <atomic>
#include <cstdint>

// What the fake synchronisation libraries saw. The test program owns one log and exports
// ZokFakeSyncLog(); a fake library finds it at run time, so the counts outlive the library.
struct FakeSyncLog
{
    int initialiseCalls = 0;
    int initialiseVersion = 0; // 1 to 4: which export was called last
    int finalizeCalls = 0;
    int showFormModalCalls = 0;
    int32_t lastLanguage = 0;
    uint8_t dataType = 0xFF;
    int32_t year = 0;
    int32_t userId = -1;
    int32_t previewSize = 0;
    uint8_t clientServer = 0xFF;
    uint8_t userLogin = 0xFF;
    uint8_t editAll = 0xFF;
    bool windowNull = false;
    bool dataCreatedEmpty = false;
    bool dataChangedEmpty = false;
    bool stateSet = false;
    bool registerRecordsEmpty = false;
    // What the initialise exports answer.
    int32_t initialiseResult = 0;
    // A state notice raised from a thread of the library.
    std::atomic<bool> threadWaiting { false };
    std::atomic<bool> threadDone { false };
};

extern "C" FakeSyncLog *ZokFakeSyncLog();

// Exported by every fake: starts a thread of the library that calls the host's state
// record with State; the thread sets threadDone after the call returned.
using FakeRaiseStateProc = void (*)(uint8_t State);
