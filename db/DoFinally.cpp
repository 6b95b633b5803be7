/*
 * Runs deferred clean-up at destruction: procedures are wrapped in a TDoFinallyRun so that they
 * share one ordered list with the registered objects.
 */
#include "db/DoFinally.h"

#include "db/BaseUtils.h"

#include <stdexcept>

namespace db {

namespace {

void reportFailure(const char *where, std::exception_ptr failure) noexcept
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        DebugOutputException(QLatin1String(where), e);
    } catch (...) {
        DebugOutputException(QLatin1String(where), std::runtime_error("unknown exception"));
    }
}

} // namespace

TDoFinallyRun::~TDoFinallyRun()
{
    if (!Proc)
        return;
    try {
        Proc();
    } catch (...) {
        reportFailure("TDoFinallyRun", std::current_exception());
    }
}

TDoFinally::~TDoFinally()
{
    // In registration order; a failing entry must not keep the others from being processed.
    for (const Entry &entry : FFreeObjectList) {
        try {
            entry.Destroy(entry.Object);
        } catch (...) {
            reportFailure("TDoFinally", std::current_exception());
        }
    }
}

void TDoFinally::Add(std::function<void()> Proc)
{
    Add(new TDoFinallyRun(std::move(Proc)));
}

void TDoFinally::append(Entry entry)
{
    // Growing the list can throw after the caller has given up ownership, so the entry is
    // destroyed here before the exception goes on. For a wrapped procedure this means that it runs
    // at once instead of being lost.
    try {
        FFreeObjectList.push_back(entry);
    } catch (...) {
        entry.Destroy(entry.Object);
        throw;
    }
}

} // namespace db
