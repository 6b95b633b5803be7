#pragma once

#include "plan/core/MyPoint.h"

#include <QList>

namespace plan {

// A line between two points of an outline: a step line of a stair (m on its outer edge, n on
// its inner edge) or the face of a wall. Plan metres or view pixels, as the producer says.
struct TwoPoint
{
    TMyPoint m;
    TMyPoint n;

    friend bool operator==(const TwoPoint &, const TwoPoint &) = default;
};

using TArrTwoPoint = QList<TwoPoint>;

} // namespace plan
