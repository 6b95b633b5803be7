// An HP-GL/2 plot, plain or inside PCL and RTL escapes, read by the CAD kit and walked. A
// damaged plot raises the kit's format error and one beyond its bounds its limit error;
// nothing else may escape, and the drawing holds what cad_drawing_checks.h says, every run
// cut to the bounded length.
#include "cad_drawing_checks.h"

#include "platform/cadkit/HpglReader.h"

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
    fuzzsupport::CheckFlatDrawing(*drawing, hpgllimits::MaxVertices);
    for (const auto &e : drawing->Entities)
        FUZZ_CHECK(e->Vertices.size() <= std::size_t(hpgllimits::MaxRunVertices));
    return 0;
}
