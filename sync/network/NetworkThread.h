#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace synchronisation {

// Base of the transport's worker threads (UDP listener and search, TCP listener and
// connections). Such a thread runs Execute once and then deletes its own object, so the
// object lives exactly as long as its thread; owners learn of the end through the state
// report that Execute sends last. Terminate may be called from any thread while the object
// lives: it sets the flag and wakes every wait on WakeHandle at once.
class NetworkThreadList;

class NetworkThread
{
public:
    NetworkThread(const NetworkThread &) = delete;
    NetworkThread &operator=(const NetworkThread &) = delete;

    void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }

protected:
    NetworkThread();
    virtual ~NetworkThread();

    // Puts the thread on List until it is destroyed.
    void Register(NetworkThreadList &List);
    // Starts the thread; the object must be complete. Returns false when no thread could be
    // made: the caller then still owns the object.
    bool Start();
    virtual void Execute() = 0;

    // Readable once Terminate was called; waits put it beside their socket.
    int WakeHandle() const { return FWakeFd; }
    // Sleeps up to Milliseconds; false when woken by Terminate.
    bool Sleep(std::int64_t Milliseconds) const;
    // The name the debugger and `top -H` show, cut to the system's 15 bytes.
    static void SetThreadName(const QString &Name);

private:
    void Run();

    std::atomic<bool> FTerminated { false };
    int FWakeFd = -1;
    NetworkThreadList *FList = nullptr;
};

// The live threads of one kind (the unit-wide listener and connection lists). A thread
// adds itself when created and removes itself when destroyed.
class NetworkThreadList
{
public:
    void Add(NetworkThread *Thread);
    void Remove(NetworkThread *Thread);
    int Count() const;
    // Asks every live thread to terminate, then waits in 50-ms steps until all are gone.
    void TerminateAll();

private:
    mutable std::mutex FLock;
    std::vector<NetworkThread *> FThreads;
};

} // namespace synchronisation
