// The library's plan conversion as a fuzz target: LoadFromStream on the input behind a lead
// that names the format (so that the fuzzer spends its time inside the reader, not on the ten
// bytes that choose it), then a device file written from what was read. The user's default
// options must come back after every read, and no shape nesting level may stay open.
#pragma once

#include "FuzzSupport.h"

#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

inline int FuzzPlanConversion(const uint8_t *data, size_t size, std::int32_t magic)
{
    using namespace platform::rtl;
    using namespace plan;
    fuzzsupport::StartApplication();
    TMemoryStream stream;
    stream.WriteInt32(1002);
    stream.WriteUInt16(3);
    stream.WriteInt32(magic);
    stream.WriteBytes(fuzzsupport::Bytes(data, size));
    stream.SetPosition(0);

    // The converter runs without a user: its messages are answered at once, never shown as a
    // window waiting for a click.
    static const auto messages = [] {
        auto service = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(service);
        return service;
    }();
    messages->ClearCalls();
    static TZokCad cad(&platform::canvas::ConverterScreenDensity());
    // Drawing stays locked, as in the library's hidden control: a reference in the input opens
    // no file.
    cad.BeginUpdate();
    cad.SetPreviewLoadingMode(true);
    cad.DefaultPenOptions.UseOptions = true;
    cad.DefaultWallOptions.UseOptions = true;
    bool read = false;
    try {
        read = cad.LoadFromStream(stream);
    } catch (const Exception &) {
    }
    FUZZ_CHECK(cad.DefaultPenOptions.UseOptions && cad.DefaultWallOptions.UseOptions);
    FUZZ_CHECK(cad.FShapeReadDepth == 0);
    if (read) {
        TMemoryStream out;
        cad.SaveTagFile(out, TTaggedOptions { 1.0f, true });
        FUZZ_CHECK(out.Size() >= 14);
    }
    return 0;
}
