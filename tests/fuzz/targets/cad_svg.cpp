// An SVG drawing read by the CAD kit on the XML stream reader and walked. Damaged XML raises
// the kit's format error and a drawing beyond its bounds its limit error; nothing else may
// escape, no file or address is opened, the drawing has the one model layout and every point
// is finite and within the kit's magnitude.
#include "../FuzzSupport.h"

#include "platform/cadkit/SvgReader.h"

#include <cmath>

using namespace platform::cadkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    std::unique_ptr<TCadDrawing> drawing;
    try {
        drawing = LoadSvg(bytes);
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
        for (const TCadVertex &v : e->Vertices)
            FUZZ_CHECK(usable(v.Point));
        for (const TCadBoundaryPath &path : e->Paths)
            for (const TCadEdge &edge : path.Edges)
                for (const TFPoint &p : edge.Vertices)
                    FUZZ_CHECK(usable(p));
        FUZZ_CHECK(
            std::isfinite(e->Radius) && std::isfinite(e->Height) && std::isfinite(e->Rotation));
    }
    // Fill paths repeat the stroke's points, so the bound counts twice at most.
    FUZZ_CHECK(vertices <= 2 * svglimits::MaxVertices);
    TCadIterate params;
    drawing->Iterate(*drawing->GetLayout(0), params,
        [](const TCadEntity &e, TCadIterate &) { return int(e.PolyPoints().size() & 0); }, {});
    return 0;
}
