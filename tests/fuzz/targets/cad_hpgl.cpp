// An HP-GL/2 plot, plain or inside PCL and RTL escapes, read by the CAD kit and walked. A
// damaged plot raises the kit's format error and one beyond its bounds its limit error;
// nothing else may escape, the drawing has the one model layout, every point is finite and
// within the kit's magnitude, and no more vertices come out than the bound allows.
#include "../FuzzSupport.h"

#include "platform/cadkit/HpglReader.h"

#include <cmath>

using namespace platform::cadkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    std::unique_ptr<TCadDrawing> drawing;
    try {
        drawing = LoadHpgl(bytes);
    } catch (const ECadFormatError &) {
        return 0;
    } catch (const ECadLimit &) {
        return 0;
    }
    FUZZ_CHECK(drawing->LayoutsCount() == 1);
    FUZZ_CHECK(drawing->GetLayout(0)->IsModel);
    auto usable = [](const TFPoint &p) {
        return std::fabs(p.X) <= limits::MaxMagnitude && std::fabs(p.Y) <= limits::MaxMagnitude;
    };
    long long vertices = 0;
    for (const auto &e : drawing->Entities) {
        FUZZ_CHECK(usable(e->Point));
        FUZZ_CHECK(drawing->LayerByName(e->Layer) != nullptr);
        vertices += qint64(e->Vertices.size());
        FUZZ_CHECK(e->Vertices.size() <= std::size_t(hpgllimits::MaxRunVertices));
        for (const TCadVertex &v : e->Vertices)
            FUZZ_CHECK(usable(v.Point));
        for (const TCadBoundaryPath &path : e->Paths)
            for (const TCadEdge &edge : path.Edges) {
                vertices += qint64(edge.Vertices.size());
                for (const TFPoint &p : edge.Vertices)
                    FUZZ_CHECK(usable(p));
            }
        FUZZ_CHECK(std::isfinite(e->Radius) && std::isfinite(e->Height));
    }
    FUZZ_CHECK(vertices <= hpgllimits::MaxVertices);
    const TFRect extents = drawing->Extents(*drawing->GetLayout(0));
    FUZZ_CHECK(extents.Empty || (std::isfinite(extents.Left) && std::isfinite(extents.Top)));
    TCadIterate params;
    drawing->Iterate(*drawing->GetLayout(0), params,
        [](const TCadEntity &e, TCadIterate &) { return int(e.PolyPoints().size() & 0); }, {});
    return 0;
}
