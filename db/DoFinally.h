#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace db {

// Runs a procedure when it is destroyed. A failure of the procedure is written to the
// debugger output; it never leaves the destructor.
class TDoFinallyRun
{
public:
    explicit TDoFinallyRun(std::function<void()> AProc)
        : Proc(std::move(AProc))
    {
    }
    ~TDoFinallyRun();

    TDoFinallyRun(const TDoFinallyRun &) = delete;
    TDoFinallyRun &operator=(const TDoFinallyRun &) = delete;

    std::function<void()> Proc;
};

// Deferred clean-up: owns the objects registered with it and the procedures added to it,
// and frees or runs all of them, each once and in the order of registration, when the last
// reference (an IDoFinally) goes. Every registration is processed even when one of them
// fails; failures are written to the debugger output.
class TDoFinally
{
public:
    TDoFinally() = default;
    ~TDoFinally();

    TDoFinally(const TDoFinally &) = delete;
    TDoFinally &operator=(const TDoFinally &) = delete;

    // Takes ownership of O and returns it.
    template <class T> T *Add(T *O)
    {
        if (O)
            append({ O, [](void *p) { delete static_cast<T *>(p); } });
        return O;
    }
    // Proc runs when this object is destroyed.
    void Add(std::function<void()> Proc);

    // Creates the holder into Finally when it is empty, then registers Obj with it.
    template <class T> static T *Track(std::shared_ptr<TDoFinally> &Finally, T *Obj)
    {
        if (!Finally)
            Finally = std::make_shared<TDoFinally>();
        return Finally->Add(Obj);
    }

private:
    struct Entry
    {
        void *Object;
        void (*Destroy)(void *);
    };
    // Frees the object itself when it cannot be registered.
    void append(Entry entry);

    std::vector<Entry> FFreeObjectList;
};

// The reference that keeps a TDoFinally alive; counted atomically, so it may be released on
// any thread (the registrations are then processed on that thread).
using IDoFinally = std::shared_ptr<TDoFinally>;

} // namespace db
