// The picture forms of plan files: compressed bytes and texts, the component text of a
// picture, and picture file bytes recognised by their content or loaded into every class.
// The first byte picks the form.
#include "../FuzzSupport.h"

#include "plan/core/ComponentText.h"
#include "plan/core/CompressText.h"
#include "plan/core/PlanGraphics.h"
#include "platform/rtl/Exception.h"

using namespace platform::rtl;
using namespace plan;

namespace {

void load(TGraphic &graphic, const QByteArray &bytes)
{
    try {
        graphic.LoadFromBytes(bytes);
        FUZZ_CHECK(graphic.Width() >= 0 && graphic.Height() >= 0);
        graphic.ToImage();
    } catch (const Exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    fuzzsupport::StartApplication();
    const QByteArray bytes = fuzzsupport::Bytes(data + 1, size - 1);
    try {
        switch (data[0] % 5) {
        case 0:
            ComponentFromText(QString::fromLatin1(bytes));
            break;
        case 1:
            ZDecompress(bytes, 16 * 1024 * 1024);
            break;
        case 2:
            if (const auto graphic = ComponentFromText(DecompressText(QString::fromLatin1(bytes))))
                graphic->ToImage();
            break;
        case 3:
            if (const auto graphic = NewGraphicForContent(bytes))
                load(*graphic, bytes);
            break;
        default:
            for (const char *name :
                { "TBitmap", "TJPEGImage", "TPngImage", "TMetafile", "TWICImage" })
                load(*NewGraphicOfClass(QString::fromLatin1(name)), bytes);
            break;
        }
    } catch (const Exception &) {
    }
    return 0;
}
