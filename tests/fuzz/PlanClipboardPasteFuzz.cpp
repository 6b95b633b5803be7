// The system paste of plan shapes that another program offers on the clipboard: the bytes go
// onto the (offscreen) clipboard under the private format and PasteShapesFromClipboard2 reads
// them, making the working copies as it reads. The paste never raises; the default options
// and the nesting level are back as they were, the mode follows what was read (wall objects
// only for doors and windows), every shape read has a GUID of its own, each working copy
// names the clipboard shape it was made from, and the control stays usable: the copies
// inserted into the plan and the insertion undone leave the plan as it was.
#include "FuzzSupport.h"

#include "plan/document/SystemClipboard.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Streams.h"

#include <QSet>

namespace {

using namespace plan;

QByteArray savedPlan(TZokCad &ACad)
{
    platform::rtl::TMemoryStream stream;
    ACad.SaveShapes(stream, ACad.Shapes);
    return stream.Data();
}

TZokCad &control()
{
    static TZokCad *cad = [] {
        auto *c = new TZokCad(&platform::canvas::ConverterScreenDensity());
        c->SetRatio(100);
        // Drawing stays locked: a reference in the input opens no file.
        c->BeginUpdate();
        // A shape of its own, which the paste and its undo must leave as it is.
        TBaseShape *s = c->NewShape(soRectangle);
        for (const TMyPoint &p : { MyPoint(2, 2), MyPoint(3, 2), MyPoint(3, 3), MyPoint(2, 3) })
            s->AddPoint(p);
        c->AddShape(s);
        return c;
    }();
    return *cad;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    static const auto messages = [] {
        auto service = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(service);
        return service;
    }();
    messages->ClearCalls();
    TZokCad &cad = control();
    cad.ClearOperationShapes();
    cad.SetOperationMode(omSelecting);
    cad.DefaultPenOptions.UseOptions = true;
    cad.DefaultDoorOptions.UseOptions = true;
    const QByteArray planBefore = savedPlan(cad);

    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    FUZZ_CHECK(systemclipboard::SetData(systemclipboard::ZokFormatMimeType(), bytes));
    cad.PasteShapesFromClipboard2();

    FUZZ_CHECK(cad.DefaultPenOptions.UseOptions && cad.DefaultDoorOptions.UseOptions);
    FUZZ_CHECK(cad.FShapeReadDepth == 0);
    FUZZ_CHECK(cad.ClpStream.Position() == 0);
    if (!bytes.isEmpty())
        FUZZ_CHECK(cad.ClpStream.Data() == bytes);
    const TOperationMode mode = cad.OperationMode();
    if (cad.ClipboardShapes.isEmpty() && cad.ClipboardWallShapes.isEmpty())
        FUZZ_CHECK(mode == omSelecting && cad.OperationShapes.isEmpty());
    else if (cad.ClipboardWallShapes.isEmpty())
        FUZZ_CHECK(mode == omPasteShapesFromClipboard);
    else
        FUZZ_CHECK(mode == omPasteShapesFromClipboardWallObject);

    QSet<QString> guids;
    for (const TBaseShape *s : std::as_const(cad.Shapes))
        guids.insert(s->FGUID);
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
    FUZZ_CHECK(guids.size()
        == cad.Shapes.size() + cad.ClipboardShapes.size() + cad.ClipboardWallShapes.size());

    if (mode == omPasteShapesFromClipboard) {
        // One working copy per shape read, in their order, each of its own kind.
        FUZZ_CHECK(cad.OperationShapes.size() == cad.ClipboardShapes.size());
        for (qsizetype k = 0; k < cad.OperationShapes.size(); ++k) {
            const TBaseShape *copy = cad.OperationShapes[k];
            FUZZ_CHECK(copy->RefShape == cad.ClipboardShapes[k]);
            FUZZ_CHECK(cad.GetShapeType(copy) == cad.GetShapeType(cad.ClipboardShapes[k]));
        }
        // Placed where the mouse left them, then taken back.
        const qsizetype before = cad.Shapes.size();
        cad.InsertOperationShapes(nullptr);
        cad.ClearOperationShapes();
        cad.SetOperationMode(omSelecting);
        FUZZ_CHECK(cad.Shapes.size() >= before);
        if (cad.Shapes.size() > before) {
            cad.UndoLastAction();
            FUZZ_CHECK(savedPlan(cad) == planBefore);
        }
    }
    cad.ClearOperationShapes();
    cad.SetOperationMode(omSelecting);
    FUZZ_CHECK(savedPlan(cad) == planBefore);
    return 0;
}
