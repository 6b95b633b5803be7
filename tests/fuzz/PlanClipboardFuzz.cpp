// The plan shapes that another program offers on the system clipboard, read by
// CreateOperationShapesFromStream and turned into the working copies of a paste. The read
// never raises; the default options and the nesting level must be back as they were, only
// doors and windows may land in the wall-object list (and then the paste places wall
// objects), and every shape read must have a GUID of its own.
#include "FuzzSupport.h"

#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Streams.h"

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
    cad.ClearOperationShapes();
    for (TArrMyShapes *list : { &cad.ClipboardShapes, &cad.ClipboardWallShapes })
        while (!list->isEmpty())
            delete list->takeLast();
    cad.DefaultPenOptions.UseOptions = true;
    cad.DefaultDoorOptions.UseOptions = true;

    platform::rtl::TMemoryStream stream(fuzzsupport::Bytes(data, size));
    const TOperationMode mode = cad.CreateOperationShapesFromStream(stream);

    FUZZ_CHECK(mode == omPasteShapesFromClipboard || mode == omPasteShapesFromClipboardWallObject);
    FUZZ_CHECK(cad.DefaultPenOptions.UseOptions && cad.DefaultDoorOptions.UseOptions);
    FUZZ_CHECK(cad.FShapeReadDepth == 0);
    FUZZ_CHECK(cad.ClipboardWallShapes.isEmpty() || mode == omPasteShapesFromClipboardWallObject);
    QSet<QString> guids;
    for (const TBaseShape *s : std::as_const(cad.ClipboardWallShapes)) {
        const int kind = cad.GetShapeType(s);
        FUZZ_CHECK(kind == soDoor || kind == soWindow);
        guids.insert(s->FGUID);
    }
    for (const TBaseShape *s : std::as_const(cad.ClipboardShapes)) {
        const int kind = cad.GetShapeType(s);
        FUZZ_CHECK(kind != soDoor && kind != soWindow);
        guids.insert(s->FGUID);
    }
    FUZZ_CHECK(guids.size() == cad.ClipboardShapes.size() + cad.ClipboardWallShapes.size());

    // The paste's working copies of what was read.
    if (!cad.ClipboardShapes.isEmpty())
        cad.CreateOperationShapes(omPasteShapesFromClipboard);
    FUZZ_CHECK(cad.OperationShapes.size() == cad.ClipboardShapes.size());
    cad.ClearOperationShapes();
    return 0;
}
