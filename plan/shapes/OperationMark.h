#pragma once

#include "plan/core/MyPoint.h"
#include "platform/canvas/Graphics.h"

namespace plan {

// One handle of a selected shape at a view pixel: positions 0-7 resize, 8 rotates, 9 switches
// the dynamic group. The shape owns its ten marks and places them when it draws its frame.
class TOperationMark
{
public:
    explicit TOperationMark(int APosition = 0)
        : Position(APosition)
    {
    }

    int X = 0;
    int Y = 0;
    int Position = 0;

    // The mark's box: 7 pixels for the resize handles, 16 for the others.
    platform::canvas::TRect GetRect() const
    {
        const int size = Position < 8 ? 7 : 16;
        return platform::canvas::Rect(X, Y, X + size, Y + size);
    }
    // Position when drPoint lies in the box (right and bottom edges excluded), else -1.
    int GetHotOpDrawMark(const TPoint &drPoint) const
    {
        const platform::canvas::TRect r = GetRect();
        const bool inside = drPoint.x() >= r.Left && drPoint.x() < r.Right && drPoint.y() >= r.Top
            && drPoint.y() < r.Bottom;
        return inside ? Position : -1;
    }
};

} // namespace plan
