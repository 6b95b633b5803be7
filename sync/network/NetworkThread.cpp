/*
 * Runs worker threads whose objects own themselves: Start detaches a thread, Run calls Execute and
 * then deletes the object. Stopping is a request, made of an atomic flag and an eventfd that turns
 * readable, and Execute has to notice it and return. TerminateAll passes that request to the
 * threads on a list and waits until their destructors have taken them off.
 */
#include "sync/network/NetworkThread.h"

#include "sync/network/NetSocket.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace synchronisation {

NetworkThread::NetworkThread()
    : FWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

NetworkThread::~NetworkThread()
{
    // Leaving the list comes before the close, because TerminateAll may be writing to the
    // descriptor under the list's lock.
    if (FList)
        FList->Remove(this);
    if (FWakeFd >= 0)
        ::close(FWakeFd);
}

void NetworkThread::Register(NetworkThreadList &List)
{
    FList = &List;
    List.Add(this);
}

void NetworkThread::Terminate()
{
    FTerminated.store(true, std::memory_order_release);
    if (FWakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(FWakeFd, &one, sizeof one);
    }
}

bool NetworkThread::Start()
{
    try {
        // Once detached, the thread may delete this object at any moment, so no member is touched
        // afterwards.
        std::thread(&NetworkThread::Run, this).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

void NetworkThread::Run()
{
    try {
        Execute();
    } catch (...) {
        // Execute reports its own failures; nothing may escape a thread.
    }
    delete this;
}

bool NetworkThread::Sleep(std::int64_t Milliseconds) const
{
    if (Terminated())
        return false;
    Milliseconds = std::max<std::int64_t>(0, Milliseconds);
    if (FWakeFd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
        return !Terminated();
    }
    // The wake-up descriptor is itself the one waited on here, so Ready means Terminate was called
    // and only a full wait returns true.
    return WaitFor(FWakeFd, POLLIN, -1, Milliseconds) == WaitResult::Timeout;
}

void NetworkThread::SetThreadName(const QString &Name)
{
    QByteArray name = Name.toUtf8();
    name.truncate(15);
    ::pthread_setname_np(::pthread_self(), name.constData());
}

void NetworkThreadList::Add(NetworkThread *Thread)
{
    std::lock_guard guard(FLock);
    FThreads.push_back(Thread);
}

void NetworkThreadList::Remove(NetworkThread *Thread)
{
    std::lock_guard guard(FLock);
    std::erase(FThreads, Thread);
}

int NetworkThreadList::Count() const
{
    std::lock_guard guard(FLock);
    return int(FThreads.size());
}

void NetworkThreadList::TerminateAll()
{
    {
        // A thread removes itself under this lock before it is freed, so each one seen
        // here is alive while it is told.
        std::lock_guard guard(FLock);
        for (NetworkThread *thread : FThreads)
            thread->Terminate();
    }
    // Count drops the lock between rounds, which lets the threads remove themselves. A listed
    // thread that called this would wait for itself forever.
    while (Count() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace synchronisation
