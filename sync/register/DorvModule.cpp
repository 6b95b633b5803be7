/*
 * Keeps one process-wide table from export names to the functions that create a register, guarded
 * by one mutex. Registering a name again replaces its entry, and looking up an unknown name gives
 * a default-constructed value, which callers test before use.
 */
#include "sync/register/DorvDllInterface.h"

#include <QHash>
#include <QMutex>

namespace synchronisation {

const QString DorvCreateExportName = QStringLiteral("createDorvInstance2015");
const QString DorvLibraryName = QStringLiteral("dorv.dll");

namespace {
QMutex exportsMutex;
QHash<QString, TCreateDorvInstance> &exports()
{
    static QHash<QString, TCreateDorvInstance> table;
    return table;
}
} // namespace

TDorvModule &TDorvModule::Instance()
{
    static TDorvModule module;
    return module;
}

void TDorvModule::RegisterExport(const QString &name, TCreateDorvInstance proc)
{
    QMutexLocker lock(&exportsMutex);
    exports().insert(name, std::move(proc));
}

void TDorvModule::UnregisterExport(const QString &name)
{
    QMutexLocker lock(&exportsMutex);
    exports().remove(name);
}

TCreateDorvInstance TDorvModule::FindExport(const QString &name) const
{
    QMutexLocker lock(&exportsMutex);
    return exports().value(name);
}

} // namespace synchronisation
