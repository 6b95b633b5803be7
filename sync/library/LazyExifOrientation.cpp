// The library's EXIF functions: the EXIF module beside the library is loaded with the first
// call. Without the module no file is read or changed and every call answers as for a file
// without EXIF data; the log says why once.

#include "platform/pictures/ExifOrientation.h"
#include "sync/library/ModuleLoader.h"
#include "sync/library/ModuleTables.h"
#include "sync/utils/ProgramLog.h"

namespace platform::pictures {

namespace {

using synchronisation::TExifModuleTable;

const TExifModuleTable *exifModule()
{
    static const TExifModuleTable *const table = [] {
        const synchronisation::TLoadedModule module = synchronisation::LoadModule(
            synchronisation::ModuleFolder(), QStringLiteral("libSynchronisationExif.so"),
            synchronisation::ModuleEntryName, synchronisation::ExifModuleVersion);
        if (!module.Table)
            synchronisation::TLogFileDorv::logWriteLn(synchronisation::logERR, module.Error);
        return static_cast<const TExifModuleTable *>(module.Table);
    }();
    return table;
}

} // namespace

int ReadExifOrientation(const QString &Path)
{
    const TExifModuleTable *module = exifModule();
    return module ? module->ReadExifOrientation(Path) : 0;
}

bool HasExifData(const QString &Path)
{
    const TExifModuleTable *module = exifModule();
    return module && module->HasExifData(Path);
}

bool SetExifOrientation(QByteArray &Bytes, int Orientation)
{
    const TExifModuleTable *module = exifModule();
    return module && module->SetExifOrientation(Bytes, Orientation);
}

bool WriteExifOrientation(const QString &Path, int Orientation)
{
    const TExifModuleTable *module = exifModule();
    return module && module->WriteExifOrientation(Path, Orientation);
}

bool CopyMetadata(const QByteArray &From, QByteArray &To)
{
    const TExifModuleTable *module = exifModule();
    return module && module->CopyMetadata(From, To);
}

bool ReplaceFileContent(const QString &Path, const QByteArray &Bytes)
{
    const TExifModuleTable *module = exifModule();
    return module && module->ReplaceFileContent(Path, Bytes);
}

} // namespace platform::pictures
