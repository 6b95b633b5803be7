/*
 * Opens a shared library from a given folder, looks up its entry function by name and asks that
 * for the table of one version. A step that fails leaves Table null and puts the cause in Error,
 * so callers test Table. ModuleFolder finds the folder from the address of its own code.
 */
#include "sync/library/ModuleLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace synchronisation {

namespace {

using TModuleEntry = const void *(*)(int Version);

QString loaderError()
{
    const char *text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

} // namespace

TLoadedModule LoadModule(
    const QString &Folder, const QString &FileName, const char *EntryName, int Version)
{
    TLoadedModule result;
    const QString path = QDir(Folder).filePath(FileName);
    // Only a file in the given folder: dlopen would search the system's paths for a bare name.
    if (!QFileInfo(path).isFile()) {
        result.Error = QStringLiteral("Module %1 not found").arg(QDir::toNativeSeparators(path));
        return result;
    }
    // RTLD_NOW resolves the module's undefined symbols here, so a missing one fails this load and
    // not a later call.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        result.Error = QStringLiteral("Module %1 cannot be loaded: %2")
                           .arg(QDir::toNativeSeparators(path), loaderError());
        return result;
    }
    auto entry = reinterpret_cast<TModuleEntry>(dlsym(handle, EntryName));
    if (!entry) {
        result.Error = QStringLiteral("Module %1 lacks %2")
                           .arg(QDir::toNativeSeparators(path), QLatin1String(EntryName));
        dlclose(handle);
        return result;
    }
    result.Table = entry(Version);
    if (!result.Table) {
        result.Error = QStringLiteral("Module %1 does not offer version %2")
                           .arg(QDir::toNativeSeparators(path))
                           .arg(Version);
        dlclose(handle);
    }
    // On success the handle is dropped without dlclose, because the functions in Table lie in the
    // module and must stay mapped.
    return result;
}

QString ModuleFolder()
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<const void *>(&ModuleFolder), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

} // namespace synchronisation
