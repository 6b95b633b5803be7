#pragma once

#include "plan/core/ZokCad.h"

namespace planbench {

// The number of kinds addBasicShape cycles through: a plain shape, the eight basic kinds, and
// texts, dimensions, room labels and scale rulers.
constexpr int BasicKindCount = 13;

// Appends shape number i of a generated plan: kind i % BasicKindCount, about 0.4 m across,
// at (x, y) in metres.
void addBasicShape(plan::TZokCad &cad, int i, float x, float y);

} // namespace planbench
