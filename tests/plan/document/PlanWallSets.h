#pragma once

#include "plan/document/ZokCad.h"
#include "plan/shapes/Wall.h"

// A wall set of 0.24 m walls along the corners, added to the plan.
inline plan::TWallSet *AddWallSet(plan::TZokCad &ACad, const QList<plan::TMyPoint> &ACorners)
{
    auto *s = dynamic_cast<plan::TWallSet *>(ACad.NewShape(plan::soWallset));
    for (qsizetype i = 0; i + 1 < ACorners.size(); ++i) {
        auto *w = plan::NewShapeObject<plan::TWall>(&ACad);
        w->FDicke = 0.24;
        w->AddPoint(ACorners[i]);
        w->AddPoint(ACorners[i + 1]);
        s->AddWall(w, false);
    }
    ACad.AddShape(s);
    return s;
}
