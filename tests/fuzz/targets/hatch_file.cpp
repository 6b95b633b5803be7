// A shape's hatch read from a pattern file (LoadSchraffurFromFile), then drawn over a small
// canvas. A field that is no number may raise the conversion error; nothing else may escape,
// every family read is a user-defined one of scale 1 with dashes and the file's name, the
// program's number format stays as it was, and the canvas is left unclipped and without path.
#include "../FuzzSupport.h"

#include "plan/document/ZokCad.h"
#include "plan/shapes/BaseShape.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <memory>

using namespace plan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    static const platform::canvas::FixedScreenDensity density { 96 };
    static TZokCad cad(&density);
    static platform::canvas::TRecordingCanvas canvas(48, 48);
    platform::rtl::SetRegionalSettings(platform::rtl::TFormatSettings::German());

    std::unique_ptr<TBaseShape> shape(cad.NewShape(soBaseObject));
    for (const auto &[x, y] : { std::pair { 0.1f, 0.1f }, { 0.5f, 0.1f }, { 0.5f, 0.4f } })
        shape->AddPoint(MyPoint(x, y));
    const QString path
        = fuzzsupport::WriteWorkFile(QStringLiteral("muster.pat"), fuzzsupport::Bytes(data, size));
    try {
        shape->LoadSchraffurFromFile(path);
    } catch (const platform::rtl::EConvertError &) {
        // A field that should be the angle is no number; the families before it stay.
    }
    FUZZ_CHECK(platform::rtl::RegionalSettings().DecimalSeparator == QLatin1Char(','));
    for (const TSchraffur &family : shape->Schraffur) {
        FUZZ_CHECK(family.Scale == 1.0);
        FUZZ_CHECK(!family.RotateWithShape);
        FUZZ_CHECK(family.Name == QStringLiteral("muster.pat"));
        FUZZ_CHECK(!family.LinienSegs.isEmpty());
    }

    canvas.SelectClipRgn(nullptr);
    shape->DrawSchraffur(canvas, false, nullptr);
    FUZZ_CHECK(!canvas.ClipRegion().has_value());
    FUZZ_CHECK(!canvas.InPath());
    canvas.ClearCalls();
    return 0;
}
