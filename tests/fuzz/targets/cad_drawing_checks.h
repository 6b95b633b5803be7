#pragma once

// What every drawing of the plot and SVG readers holds: the one model layout, layers for every
// entity's layer, points finite and within the kit's magnitude, no more vertices than the
// bound, and a walk over it that ends.
#include "../FuzzSupport.h"

#include "platform/cadkit/CadDrawing.h"

#include <cmath>

namespace fuzzsupport {

inline void CheckFlatDrawing(const platform::cadkit::TCadDrawing &drawing, long long maxVertices)
{
    using namespace platform::cadkit;
    FUZZ_CHECK(drawing.LayoutsCount() == 1);
    FUZZ_CHECK(drawing.GetLayout(0)->IsModel);
    auto usable = [](const TFPoint &p) {
        return std::fabs(p.X) <= limits::MaxMagnitude && std::fabs(p.Y) <= limits::MaxMagnitude;
    };
    long long vertices = 0;
    for (const auto &e : drawing.Entities) {
        FUZZ_CHECK(usable(e->Point));
        FUZZ_CHECK(drawing.LayerByName(e->Layer) != nullptr);
        vertices += qint64(e->Vertices.size());
        for (const TCadVertex &v : e->Vertices)
            FUZZ_CHECK(usable(v.Point));
        for (const TCadBoundaryPath &path : e->Details().Paths)
            for (const TCadEdge &edge : path.Edges) {
                vertices += qint64(edge.Vertices.size());
                for (const TFPoint &p : edge.Vertices)
                    FUZZ_CHECK(usable(p));
            }
        FUZZ_CHECK(
            std::isfinite(e->Radius) && std::isfinite(e->Height) && std::isfinite(e->Rotation));
    }
    FUZZ_CHECK(vertices <= maxVertices);
    const TFRect extents = drawing.Extents(*drawing.GetLayout(0));
    FUZZ_CHECK(extents.Empty || (std::isfinite(extents.Left) && std::isfinite(extents.Top)));
    TCadIterate params;
    drawing.Iterate(*drawing.GetLayout(0), params,
        [](const TCadEntity &e, TCadIterate &) { return int(e.PolyPoints().size() & 0); }, {});
}

} // namespace fuzzsupport
