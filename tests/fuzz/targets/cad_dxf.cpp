// A DXF drawing, text or binary, read by the CAD kit and walked through every layout with
// the effective layer and colour of each entity. A damaged file raises the kit's format error
// and a drawing that expands too far its limit error; nothing else may escape, a loaded
// drawing has the model layout first, extents are finite and a walk ends within its limit.
#include "../FuzzSupport.h"

#include "platform/cadkit/CadDrawing.h"

#include <cmath>

using namespace platform::cadkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    std::unique_ptr<TCadDrawing> drawing;
    try {
        drawing = LoadDxf(bytes, QStringLiteral("/nonexistent/drawings"));
    } catch (const ECadFormatError &) {
        return 0;
    }
    FUZZ_CHECK(drawing->LayoutsCount() >= 2);
    FUZZ_CHECK(drawing->GetLayout(0)->IsModel);
    for (int i = 0; i < drawing->LayoutsCount(); ++i) {
        const TCadLayout &layout = *drawing->GetLayout(i);
        const TFRect extents = drawing->Extents(layout);
        FUZZ_CHECK(extents.Empty || (std::isfinite(extents.Left) && std::isfinite(extents.Top)));
        if (!extents.Empty) {
            const TFMatrix fit = drawing->FitMatrix(extents, 0, 0, 10, 10);
            FUZZ_CHECK(
                std::isfinite(fit.EX.X) && std::isfinite(fit.E0.X) && std::isfinite(fit.E0.Y));
        }
        TCadIterate params;
        try {
            drawing->Iterate(layout, params,
                [&](const TCadEntity &e, TCadIterate &state) {
                    const QString layer = drawing->EffectiveLayer(e, state.Inserts);
                    const TColor color = drawing->EffectiveColor(e, state.Inserts);
                    FUZZ_CHECK(color != clCadByLayer && color != clCadByBlock);
                    FUZZ_CHECK(state.Inserts.empty() || state.Insert == state.Inserts.back());
                    return int(layer.size() & 0);
                },
                {});
        } catch (const ECadLimit &) {
        }
        FUZZ_CHECK(params.Handed <= limits::MaxWalkEntities + 1);
        FUZZ_CHECK(params.Insert == nullptr);
    }
    return 0;
}
