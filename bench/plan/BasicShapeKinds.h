#pragma once

#include "plan/document/ZokCad.h"

#include <QString>

namespace planbench {

// The number of kinds addBasicShape cycles through: a plain shape, the eight basic kinds,
// texts, dimensions, room labels, scale rulers and note pins, groups, containers, external
// references, and the escape-plan kinds (tubes, escape areas, arrows, direction arrows,
// escape routes).
constexpr int BasicKindCount = 22;
// Kinds from this index on are the annotations (texts, dimensions, room labels, rulers,
// notes), up to the groups.
constexpr int FirstAnnotationKind = 9;
// A group of a polyline and a rectangle.
constexpr int GroupKind = 14;
// The compound kinds from the groups on: a container (a rectangle outline with a polyline
// running out of it and a group inside) and an external reference to ReferencedPlanFile.
constexpr int FirstCompoundKind = GroupKind;
constexpr int CompoundKindCount = 3;
// The escape-plan kinds follow the compound ones.
constexpr int FirstEscapeKind = FirstCompoundKind + CompoundKindCount;
constexpr int EscapeKindCount = 5;

// The plan file the generated references name (none when empty: they show "not found").
inline QString ReferencedPlanFile;

// Appends shape number i of a generated plan: kind i % BasicKindCount, about 0.4 m across,
// at (x, y) in metres.
void addBasicShape(plan::TZokCad &cad, int i, float x, float y);
// The same with the kind given by its index (0 .. BasicKindCount - 1).
void addShapeOfKind(plan::TZokCad &cad, int kindIndex, int i, float x, float y);

// The stair kinds addStairOfKind cycles through: straight, L, U with landings and banisters,
// a half-turn spiral, and straight stairs cut with dashes and cut solid with banisters.
constexpr int StairKindCount = 6;
// Appends stair number i of the kind (0 .. StairKindCount - 1), about 0.4 m long, at (x, y).
void addStairOfKind(plan::TZokCad &cad, int kindIndex, int i, float x, float y);

// The furnishing kinds addFurnishingOfKind cycles through: a fill object (a square with a
// square hole, each a polyline path), a chair block of 3 x 3 chairs with numbers, a table
// block with chairs on both sides, a fence with crosses, and a plan grid of the default
// raster (every other one local, turned and with its marker).
constexpr int FurnishingKindCount = 5;
// Appends furnishing number i of the kind (0 .. FurnishingKindCount - 1), about 0.8 m
// across, at (x, y).
void addFurnishingOfKind(plan::TZokCad &cad, int kindIndex, int i, float x, float y);

} // namespace planbench
