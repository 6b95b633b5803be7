#pragma once

// What the picture exports and the printing share: the view put back on every way out, and
// the rounding of their sizes.
#include "plan/document/ZokCad.h"

#include <cmath>

namespace plan {

// Rounds halves to even, as the sizes of pictures and pages are rounded.
inline int roundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

// Zoom, scroll offset and ruler as they were, on every way out; the zoom through its setter.
class TZokCad::TPrintViewScope
{
public:
    TPrintViewScope(TZokCad &Cad, float Zoom)
        : FCad(Cad)
        , FZoom(Cad.FZoom)
        , FTopLeft(Cad.FTopLeft)
        , FRuler(Cad.RulerOffset)
    {
        FCad.FTopLeft = TPoint(0, 0);
        FCad.RulerOffset = 0;
        FCad.SetZoom(Zoom);
        FCad.FTopLeft = TPoint(0, 0);
    }
    ~TPrintViewScope()
    {
        FCad.RulerOffset = FRuler;
        FCad.SetZoom(FZoom);
        FCad.FTopLeft = FTopLeft;
    }
    TPrintViewScope(const TPrintViewScope &) = delete;
    TPrintViewScope &operator=(const TPrintViewScope &) = delete;

private:
    TZokCad &FCad;
    float FZoom;
    TPoint FTopLeft;
    int FRuler;
};

} // namespace plan
