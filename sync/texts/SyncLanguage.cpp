#include "sync/texts/SyncLanguage.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace synchronisation {

struct TSyncTextSnapshot::State
{
    int language = 0;
    QString code;
    TSyncTextTable table;
};

namespace {

using State = TSyncTextSnapshot::State;
using HandlerList = std::vector<TTranslateHandler>;

// The table in force. Replaced as a whole by each switch, never changed in place, so a
// reader's copy of the pointer keeps one consistent table alive. Made on first use, so
// code that runs during the library's load may already read rows. The pointer is read and
// replaced under a lock (rows are read through each thread's copy, so readers take it
// only after a switch).
struct CurrentState
{
    std::mutex lock;
    std::shared_ptr<const State> state = std::make_shared<const State>();
};

CurrentState &currentState()
{
    static CurrentState state;
    return state;
}

// Host thread only; null after the unit's end.
std::unique_ptr<HandlerList> &handlerList()
{
    static std::unique_ptr<HandlerList> list = std::make_unique<HandlerList>();
    return list;
}

// Counts the tables published; a thread's copy of the table is current while the count is
// the one it was taken at.
std::atomic<std::uint64_t> &publishedCount()
{
    static std::atomic<std::uint64_t> count { 0 };
    return count;
}

std::shared_ptr<const State> current()
{
    CurrentState &current = currentState();
    std::lock_guard guard(current.lock);
    return current.state;
}

// Each thread's copy of the table in force, so that reading a row takes no lock while no
// switch came in between.
struct ThreadCopy
{
    std::uint64_t count = ~std::uint64_t(0);
    std::shared_ptr<const State> state;
    ~ThreadCopy();
};

// Set when the thread's copy is gone at the thread's end; rows read later take the shared
// pointer itself.
thread_local bool threadCopyGone = false;
thread_local ThreadCopy threadCopy;

ThreadCopy::~ThreadCopy()
{
    threadCopyGone = true;
}

// The table in force for a read on this thread; Keep holds it where the thread has no copy.
const State &currentForRead(std::shared_ptr<const State> &Keep)
{
    if (threadCopyGone) {
        Keep = current();
        return *Keep;
    }
    ThreadCopy &copy = threadCopy;
    // The count before the table: a table published meanwhile is read again next time.
    const std::uint64_t count = publishedCount().load(std::memory_order_acquire);
    if (copy.count != count || !copy.state) {
        copy.state = current();
        copy.count = count;
    }
    return *copy.state;
}

void publish(std::shared_ptr<const State> state)
{
    CurrentState &current = currentState();
    {
        std::lock_guard guard(current.lock);
        // The table replaced is released after the lock.
        std::swap(current.state, state);
    }
    publishedCount().fetch_add(1, std::memory_order_release);
}

void runHandlers()
{
    const std::unique_ptr<HandlerList> &handlers = handlerList();
    // By position, re-reading the size each time: handlers appended during the pass are
    // reached. The copy keeps a handler alive while it unregisters itself.
    for (std::size_t i = 0; handlers && i < handlers->size(); ++i) {
        const TTranslateHandler handler = (*handlers)[i];
        if (handler && *handler)
            (*handler)();
    }
}

// Loaded with the library; its end is the unit's end. The state it touches first is made
// before it and so outlives it.
struct UnitLifetime
{
    UnitLifetime()
    {
        currentState();
        handlerList();
    }
    ~UnitLifetime() { FinalizeLanguageUnit(); }
} unitLifetime;

} // namespace

TTranslateHandler MakeTranslateHandler(std::function<void()> body)
{
    return std::make_shared<const std::function<void()>>(std::move(body));
}

int GetLanguage()
{
    return current()->language;
}

QString GetLanguageCode()
{
    return current()->code;
}

void SetLanguage(int languageId)
{
    const std::shared_ptr<const State> old = current();
    if (languageId == old->language)
        return;

    // A new table from the current one, so rows the loader does not set keep their text.
    auto next = std::make_shared<State>(*old);
    next->language = languageId;
    const TSyncAppDataType dataType = TSyncAppData::DataType();
    if (languageId == SyncLanguageEnglish) {
        next->code = QStringLiteral("EN");
        LoadEnglishTexts(next->table, dataType);
    } else {
        next->code = QStringLiteral("DE");
        LoadGermanTexts(next->table, dataType);
    }
    publish(std::move(next));
    runHandlers();
}

void RegisterTranslateHandler(const TTranslateHandler &handler)
{
    const std::unique_ptr<HandlerList> &handlers = handlerList();
    if (!handlers || !handler)
        return;
    handlers->push_back(handler);
    if (*handler)
        (*handler)();
}

void UnregisterTranslateHandler(const TTranslateHandler &handler)
{
    const std::unique_ptr<HandlerList> &handlers = handlerList();
    if (!handlers || !handler)
        return;
    for (auto it = handlers->begin(); it != handlers->end(); ++it) {
        if (*it == handler) {
            // Released after the list is consistent again: the handler's end may call back.
            const TTranslateHandler removed = std::move(*it);
            handlers->erase(it);
            return;
        }
    }
}

QString SyncText(TSyncTextKey key)
{
    if (key >= SyncTextCount)
        return QString();
    std::shared_ptr<const State> keep;
    return currentForRead(keep).table.rows[key];
}

QString SyncRibbonHint(TSyncRibbonHint hint)
{
    if (hint >= SyncRibbonHintCount)
        return QString();
    const QString text = current()->table.ribbonHints[hint];
    return text.isEmpty() ? RibbonHintOwnText(hint) : text;
}

TSyncTextSnapshot::TSyncTextSnapshot(std::shared_ptr<const State> state)
    : FState(std::move(state))
{
}

QString TSyncTextSnapshot::Text(TSyncTextKey key) const
{
    if (key >= SyncTextCount)
        return QString();
    return FState->table.rows[key];
}

QString TSyncTextSnapshot::LanguageCode() const
{
    return FState->code;
}

int TSyncTextSnapshot::Language() const
{
    return FState->language;
}

TSyncTextSnapshot SyncTexts()
{
    return TSyncTextSnapshot(current());
}

void InitializeLanguageUnit()
{
    FinalizeLanguageUnit();
    publish(std::make_shared<const State>());
    handlerList() = std::make_unique<HandlerList>();
}

void FinalizeLanguageUnit()
{
    // The reference goes first, so a handler released below cannot reach the list.
    std::unique_ptr<HandlerList> released = std::move(handlerList());
    released.reset();

    auto emptied = std::make_shared<State>();
    emptied->language = current()->language;
    publish(std::move(emptied));
}

} // namespace synchronisation
