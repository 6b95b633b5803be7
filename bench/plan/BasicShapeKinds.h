#pragma once

#include "plan/document/ZokCad.h"

namespace planbench {

// The number of kinds addBasicShape cycles through: a plain shape, the eight basic kinds,
// texts, dimensions, room labels, scale rulers and note pins, and groups.
constexpr int BasicKindCount = 15;
// Kinds from this index on are the annotations (texts, dimensions, room labels, rulers,
// notes), up to the groups.
constexpr int FirstAnnotationKind = 9;
// The last kind: a group of a polyline and a rectangle.
constexpr int GroupKind = 14;

// Appends shape number i of a generated plan: kind i % BasicKindCount, about 0.4 m across,
// at (x, y) in metres.
void addBasicShape(plan::TZokCad &cad, int i, float x, float y);
// The same with the kind given by its index (0 .. BasicKindCount - 1).
void addShapeOfKind(plan::TZokCad &cad, int kindIndex, int i, float x, float y);

} // namespace planbench
