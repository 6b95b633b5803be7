#pragma once

#include "plan/core/ZokCad.h"

namespace planbench {

// The number of kinds addBasicShape cycles through: a plain shape and the eight basic kinds.
constexpr int BasicKindCount = 9;

// Appends shape number i of a generated plan: kind i % BasicKindCount, about 0.4 m across,
// at (x, y) in metres.
void addBasicShape(plan::TZokCad &cad, int i, float x, float y);

} // namespace planbench
