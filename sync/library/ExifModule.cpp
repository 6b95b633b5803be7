// The EXIF module: libexiv2 behind the library's EXIF functions, loaded on their first use.

#include "platform/pictures/ExifOrientation.h"
#include "sync/library/ModuleTables.h"

#define ZOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace pictures = platform::pictures;
using namespace synchronisation;

namespace {

// Each call lets nothing out: a failure is the function's "cannot be read" answer.
template <typename Call> auto guarded(Call &&Body, decltype(Body()) Failed) noexcept
{
    try {
        return Body();
    } catch (...) {
        return Failed;
    }
}

const TExifModuleTable Table {
    [](const QString &Path) {
        return guarded([&] { return pictures::ReadExifOrientation(Path); }, 0);
    },
    [](const QString &Path) { return guarded([&] { return pictures::HasExifData(Path); }, false); },
    [](QByteArray &Bytes, int Orientation) {
        return guarded([&] { return pictures::SetExifOrientation(Bytes, Orientation); }, false);
    },
    [](const QString &Path, int Orientation) {
        return guarded([&] { return pictures::WriteExifOrientation(Path, Orientation); }, false);
    },
    [](const QByteArray &From, QByteArray &To) {
        return guarded([&] { return pictures::CopyMetadata(From, To); }, false);
    },
    [](const QString &Path, const QByteArray &Bytes) {
        return guarded([&] { return pictures::ReplaceFileContent(Path, Bytes); }, false);
    },
};

} // namespace

ZOK_EXPORT const void *ZokModuleTable(int Version)
{
    return Version == ExifModuleVersion ? &Table : nullptr;
}
