// Joining a newly drawn wall set to an existing one at a common end.
#include "plan/document/ZokCad.h"

#include "plan/shapes/Wall.h"

namespace plan {

namespace {

// Both coordinates equal as stored (Single), with no tolerance.
bool sameEnd(const TMyPoint &A, const TMyPoint &B)
{
    return A.X == B.X && A.Y == B.Y;
}

bool chainEnds(const TWallSet &ASet, TMyPoint &AStart, TMyPoint &AEnd)
{
    if (ASet.Walls.isEmpty() || ASet.Walls.first()->Points.size() < 2
        || ASet.Walls.last()->Points.size() < 2)
        return false;
    AStart = ASet.Walls.first()->Points[0];
    AEnd = ASet.Walls.last()->Points[1];
    return true;
}

} // namespace

bool TZokCad::MergeWalls(TWallSet *AMergeToWallSet, const TWallSet *AInsertWall)
{
    if (!AMergeToWallSet || !AInsertWall || AMergeToWallSet->FGUID == AInsertWall->FGUID)
        return false;
    TMyPoint S, E, MS, ME;
    if (!chainEnds(*AInsertWall, S, E) || !chainEnds(*AMergeToWallSet, MS, ME))
        return false;
    enum { none, inFront, behind } position = none;
    bool reverse = false;
    // Later matches win the position; a reversal, once found, stays.
    if (sameEnd(E, MS))
        position = inFront;
    if (sameEnd(S, MS)) {
        position = inFront;
        reverse = true;
    }
    if (sameEnd(E, ME))
        position = behind;
    if (sameEnd(S, ME)) {
        position = behind;
        reverse = true;
    }
    // A set that runs from the target's start to its end closes a ring: it follows the
    // target's walls reversed, so that the chain returns from the target's end to its start.
    if (sameEnd(S, MS) && sameEnd(E, ME))
        reverse = false;
    switch (position) {
    case inFront:
        return AMergeToWallSet->MergeWallSet(true, AInsertWall, reverse);
    case behind:
        return AMergeToWallSet->MergeWallSet(false, AInsertWall, reverse);
    case none:
        break;
    }
    return false;
}

} // namespace plan
