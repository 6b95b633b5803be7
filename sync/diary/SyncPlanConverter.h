#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// Plans reach a device only in the device plan format. The conversion belongs to the plan
// editor, which the diary's data does not include: the library binds a converter at its
// start, tests bind their own.
namespace platform::rtl {
class TStream;
}

namespace synchronisation {

class TSyncFullMVPlan;

class ISyncPlanConverter
{
public:
    virtual ~ISyncPlanConverter() = default;

    // The plan read from Content's position, written in the device plan format. Raises when
    // the content is no plan or is damaged. Safe to call from several threads at once.
    virtual QByteArray ToDeviceFormat(platform::rtl::TStream &Content) = 0;

    // The newest plan version (a year) the conversion reads; a plan of a later version is
    // refused.
    std::int32_t Version() const { return FVersion.load(); }
    void SetVersion(std::int32_t Value) { FVersion.store(Value); }
    // The library's start raises the version to the host's year when it is lower.
    void RaiseVersion(std::int32_t Year);

private:
    std::atomic<std::int32_t> FVersion { 0 };
};

// The bound converter; none until one is bound. Binding null unbinds.
void SetSyncPlanConverter(std::shared_ptr<ISyncPlanConverter> Converter);
std::shared_ptr<ISyncPlanConverter> SyncPlanConverter();

// The plan's file content as the device takes it: as it is when it already is in the device
// format, else converted by the bound converter. Content that cannot be read (too short, no
// plan, damaged) or no converter raises ESaveFileException for the plan's device path, so the
// plan fails its row and nothing is put.
QByteArray DevicePlanContent(const TSyncFullMVPlan &Plan);

} // namespace synchronisation
