#include "platform/rtl/RegionalSettings.h"

#include <mutex>

namespace platform::rtl {

namespace {

struct Store
{
    std::mutex lock;
    TFormatSettings settings = TFormatSettings::German();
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
}

} // namespace platform::rtl
