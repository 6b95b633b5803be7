// Windows metafiles from rich text and plans: recognised, checked, turned into SVG and drawn.
#include "../FuzzSupport.h"

#include "platform/pictures/Metafiles.h"

using namespace platform::pictures;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    const TMetafileKind kind = MetafileKind(bytes);
    QString error;
    const QImage image = RenderMetafile(bytes, QSize(64, 32), &error);
    FUZZ_CHECK(image.isNull() || image.size() == QSize(64, 32));
    FUZZ_CHECK(image.isNull() != error.isEmpty());
    FUZZ_CHECK(kind != TMetafileKind::None || image.isNull());
    return 0;
}
