#pragma once

namespace plan {

class TBaseShape;

// How the parts of compound shapes follow a move. The points are set from a source of the
// same structure (the shape itself for a move in place, or an unchanged copy during a drag),
// so that repeated calls with growing offsets never accumulate.

// ATarget's points := ASource's + offset, and what hangs on them: the walls of a wall set,
// the smooth outline of a curved polygon, the members of a group, and the children of a
// container (MoveContainer) or an external reference (MoveXRef).
void FollowSource(TBaseShape &ATarget, const TBaseShape &ASource, double XDiff, double YDiff);

// A shape moved in place by the offset, as the control's MoveShape moves it before it records
// the step: its points, centre point and reference point, a group's children with theirs,
// the walls of a wall set, the outline and children of a container, the children of an
// external reference, and the smooth outline of curved polygons.
void MoveShapeSteps(TBaseShape &AShape, double XDiff, double YDiff);

} // namespace plan
