#pragma once

#include <functional>

namespace plan {

// The common base of the plan objects that send notifications, so that a handler can tell
// who sent one (the control, or its undo stack).
class TObject
{
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject *Sender)>;

} // namespace plan
