#pragma once

#include "plan/shapes/PlanShapeHost.h"

namespace plan {

// Blocks the control's undo history for the lifetime of the scope and puts the previous
// value back however the scope ends, so that a command that blocks it stays blocked after a
// nested one.
class TUndoBlockScope
{
public:
    explicit TUndoBlockScope(TPlanShapeHost &AHost)
        : FHost(AHost)
        , FWasBlocked(AHost.UndoBlocked())
    {
        FHost.SetUndoBlocked(true);
    }
    ~TUndoBlockScope() { FHost.SetUndoBlocked(FWasBlocked); }
    TUndoBlockScope(const TUndoBlockScope &) = delete;
    TUndoBlockScope &operator=(const TUndoBlockScope &) = delete;

private:
    TPlanShapeHost &FHost;
    bool FWasBlocked;
};

} // namespace plan
