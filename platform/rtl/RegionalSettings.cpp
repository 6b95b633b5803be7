#include "platform/rtl/RegionalSettings.h"

#include <mutex>

namespace platform::rtl {

namespace {

struct Store
{
    std::mutex lock;
    TFormatSettings settings = TFormatSettings::German();
};

Store &store()
{
    static Store instance;
    return instance;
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
