#include "plan/core/MyPoint.h"

#include "platform/rtl/MathUtils.h"

namespace plan {

using platform::rtl::Round;

TPoint MyPointToPoint(const TMyPoint &p)
{
    return RoundPoint(p.X, p.Y);
}

TPoint RoundPoint(float x, float y)
{
    return TPoint(int(Round(double(x))), int(Round(double(y))));
}

TMyPoint PointToMyPoint(const TPoint &p)
{
    TMyPoint result;
    result.X = float(p.x());
    result.Y = float(p.y());
    return result;
}

TMySPoint MyPointToSPoint(const TMyPoint &p)
{
    return TMySPoint { p.X, p.Y };
}

TMyPoint MyPointFromSPoint(const TMySPoint &p)
{
    return MyPoint(p.X, p.Y);
}

TMyPoint MyPoint(float x, float y)
{
    TMyPoint result;
    result.X = x;
    result.Y = y;
    result.Moveable = true;
    return result;
}

TMySPoint MySPoint(float x, float y)
{
    return TMySPoint { x, y };
}

TScaleInfoEntry ScaleInfoEntry(double centerX, double centerY, double xDiff, double yDiff)
{
    return TScaleInfoEntry { centerX, centerY, xDiff, yDiff };
}

TScaleInfoEntry ScaleInfoEntryFromPoint(const TMyPoint &p)
{
    return TScaleInfoEntry { p.X, p.Y, 0, 0 };
}

} // namespace plan
