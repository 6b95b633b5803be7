#pragma once

#include "plan/core/ZokCad.h"

namespace planbench {

// The number of kinds addBasicShape cycles through: a plain shape, the eight basic kinds, and
// texts, dimensions, room labels, scale rulers and note pins.
constexpr int BasicKindCount = 14;
// Kinds from this index on are the annotations (texts, dimensions, room labels, rulers,
// notes).
constexpr int FirstAnnotationKind = 9;

// Appends shape number i of a generated plan: kind i % BasicKindCount, about 0.4 m across,
// at (x, y) in metres.
void addBasicShape(plan::TZokCad &cad, int i, float x, float y);
// The same with the kind given by its index (0 .. BasicKindCount - 1).
void addShapeOfKind(plan::TZokCad &cad, int kindIndex, int i, float x, float y);

} // namespace planbench
