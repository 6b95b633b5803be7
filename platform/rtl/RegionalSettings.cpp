#include "platform/rtl/RegionalSettings.h"

#include <atomic>
#include <mutex>

namespace platform::rtl {

namespace {

struct Store
{
    std::mutex lock;
    TFormatSettings settings = TFormatSettings::German();
    std::atomic<std::uint64_t> version { 1 };
};

// Never destroyed: the program log writes its closing line with these settings from its own
// exit handler, which may run after the statics made later than it are gone.
Store &store()
{
    static Store *const instance = new Store;
    return *instance;
}

} // namespace

TFormatSettings RegionalSettings()
{
    Store &s = store();
    std::lock_guard guard(s.lock);
    return s.settings;
}

void SetRegionalSettings(const TFormatSettings &Settings)
{
    Store &s = store();
    std::lock_guard guard(s.lock);
    s.settings = Settings;
    s.version.fetch_add(1, std::memory_order_release);
}

std::uint64_t RegionalSettingsVersion()
{
    return store().version.load(std::memory_order_acquire);
}

} // namespace platform::rtl
