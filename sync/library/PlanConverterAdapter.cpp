#include "sync/library/PlanConverterAdapter.h"

#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/texts/SyncAppDataType.h"

#include <QDate>

namespace synchronisation {

namespace {

constexpr std::int32_t PlanFileMagic = 21121978;
constexpr std::int32_t PlanFileTrailer = 2999;

// A plan file ends with its trailer item (Int32 2999, UInt16 3, Int32 21121978); one cut short
// reads as far as it goes, so it is refused before it is read. Other content is left to the
// reader. The position stays.
void refuseCutPlanFile(platform::rtl::TStream &Content)
{
    const std::int64_t position = Content.Position();
    Content.ReadInt32();
    Content.ReadUInt16();
    const bool planFile = Content.ReadInt32() == PlanFileMagic;
    bool complete = true;
    if (planFile) {
        complete = Content.Size() - position >= 20;
        if (complete) {
            Content.SetPosition(Content.Size() - 10);
            complete = Content.ReadInt32() == PlanFileTrailer && Content.ReadUInt16() == 3
                && Content.ReadInt32() == PlanFileMagic;
        }
    }
    Content.SetPosition(position);
    if (!complete)
        throw ESyncException(QStringLiteral("The plan file is incomplete."));
}

} // namespace

TPlanConverterAdapter::TPlanConverterAdapter()
{
    SetVersion(QDate::currentDate().year());
}

QByteArray TPlanConverterAdapter::ToDeviceFormat(platform::rtl::TStream &Content)
{
    plan::TZokCad cad(&platform::canvas::ConverterScreenDensity());
    // Drawing stays locked, so a reference in the plan opens no file; an unknown format is
    // answered by the result, not by a message.
    cad.BeginUpdate();
    cad.SetPreviewLoadingMode(true);
    cad.Version = Version();
    refuseCutPlanFile(Content);
    if (!cad.LoadFromStream(Content))
        throw ESyncException(QStringLiteral("The plan couldn't be read."));
    platform::rtl::TMemoryStream device;
    cad.SaveTagFile(device, plan::TTaggedOptions { 1.0f, true });
    return device.Data();
}

void BindLibraryPlanConverter(std::int32_t DataType, std::int32_t Year)
{
    if (DataType != syncVarnokData) {
        SetSyncPlanConverter(nullptr);
        return;
    }
    auto converter = std::make_shared<TPlanConverterAdapter>();
    converter->RaiseVersion(Year);
    SetSyncPlanConverter(std::move(converter));
}

} // namespace synchronisation
