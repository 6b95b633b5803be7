// An SVG drawing read by the CAD kit on the XML stream reader and walked. Damaged XML raises
// the kit's format error and a drawing beyond its bounds its limit error; nothing else may
// escape, no file or address is opened, and the drawing holds what cad_drawing_checks.h says
// (a filled and stroked element gives its points twice).
#include "cad_drawing_checks.h"

#include "platform/cadkit/SvgReader.h"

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
    fuzzsupport::CheckFlatDrawing(*drawing, 2 * svglimits::MaxVertices);
    return 0;
}
