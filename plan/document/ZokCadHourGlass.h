#pragma once

#include "plan/document/ZokCad.h"

namespace plan {

// Shows the hourglass for the lifetime of the scope and the default pointer after it, also
// when the work raises.
class THourGlass
{
public:
    explicit THourGlass(TZokCad &ACad)
        : FCad(ACad)
    {
        FCad.SetCursor(crHourGlass);
    }
    ~THourGlass() { FCad.SetCursor(crDefault); }
    THourGlass(const THourGlass &) = delete;
    THourGlass &operator=(const THourGlass &) = delete;

private:
    TZokCad &FCad;
};

} // namespace plan
