// A shape file read by ImportNewFromFile, into the plan and into the stencil list. The
// project's errors may leave it; the undo block and the count hold must be released after
// every read, no nesting level may stay open, and every shape read must come with a GUID no
// other shape of the plan holds.
#include "../FuzzSupport.h"

#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Exception.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace plan;
    fuzzsupport::StartApplication();
    static const auto messages = [] {
        auto service = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(service);
        return service;
    }();
    messages->ClearCalls();
    static TZokCad cad(&platform::canvas::ConverterScreenDensity());
    // Drawing stays locked: a reference in the input opens no file.
    cad.BeginUpdate();
    cad.Clear();
    while (!cad.StencilShapes.isEmpty())
        delete cad.StencilShapes.takeLast();

    const QString path = fuzzsupport::WriteWorkFile(
        QStringLiteral("stencil.zokshp"), fuzzsupport::Bytes(data, size));
    for (const bool stencil : { false, true }) {
        try {
            cad.ImportNewFromFile(path, false, stencil);
        } catch (const platform::rtl::Exception &) {
        }
        FUZZ_CHECK(!cad.UndoBlocked());
        FUZZ_CHECK(!cad.FShapesCountEventMutex);
        FUZZ_CHECK(cad.FShapeReadDepth == 0);
    }
    QSet<QString> guids;
    for (const TBaseShape *s : std::as_const(cad.Shapes))
        guids.insert(s->FGUID);
    for (const TBaseShape *s : std::as_const(cad.StencilShapes))
        guids.insert(s->FGUID);
    FUZZ_CHECK(guids.size() == cad.Shapes.size() + cad.StencilShapes.size());
    return 0;
}
