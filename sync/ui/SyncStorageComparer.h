#pragma once

#include <memory>

// The order of the window's source lists: by display name, numbers inside names by value.
namespace synchronisation {

class TSyncStorage;

class TStorageComparer
{
public:
    // Negative, zero or positive: the natural order of the two display names; when that
    // fails, the names compared as text without regard to case.
    int Compare(const TSyncStorage *One, const TSyncStorage *Two) const;
    // For sorting: One before Two.
    bool operator()(
        const std::shared_ptr<TSyncStorage> &One, const std::shared_ptr<TSyncStorage> &Two) const
    {
        return Compare(One.get(), Two.get()) < 0;
    }
};

} // namespace synchronisation
