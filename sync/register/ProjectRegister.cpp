#include "sync/register/ProjectRegister.h"

#include "sync/register/BuiltInDorvRegister.h"

#include "platform/ini/IniFile.h"
#include "platform/rtl/Paths.h"

#include <memory>

namespace synchronisation {

namespace {
std::unique_ptr<TDorvHandler> &handlerSlot()
{
    static std::unique_ptr<TDorvHandler> handler;
    return handler;
}

// Whether the register library's export is the built-in register this module put there for
// the attached start: it names that start's file, so it goes when the start detaches.
bool &builtInExportOwned()
{
    static bool owned = false;
    return owned;
}

// The built-in register's file in the data folder; "Registerdatei" in the "Dorv" section of
// "serverdb.ini" may name another file there.
QString builtInFile(const QString &DataPath)
{
    const platform::ini::TIniFile ini(
        platform::rtl::JoinPath(DataPath, QStringLiteral("serverdb.ini")));
    return BuiltInDorvRegisterFile(DataPath,
        ini.ReadString(
            QStringLiteral("Dorv"), QStringLiteral("Registerdatei"), DefaultDorvRegisterFileName));
}
} // namespace

void AttachProjectRegister(bool UsesProjectRegister, const TDorvMethod &DorvProjektNummer,
    const TDorvMethod &DorvProjektCreate, const QString &DorvPath, const QString &DataPath,
    int32_t YearVersion, bool IsClientServer)
{
    if (handlerSlot() || !UsesProjectRegister)
        return;
    if (DorvProjektNummer.Code || DorvProjektCreate.Code) {
        handlerSlot() = std::make_unique<TDorvHandlerHost>(DorvProjektNummer, DorvProjektCreate);
        return;
    }
    if (!TDorvModule::Instance().FindExport(DorvCreateExportName)) {
        RegisterBuiltInDorvRegister(builtInFile(DataPath));
        builtInExportOwned() = true;
    }
    handlerSlot()
        = std::make_unique<TDorvHandlerStd>(0, DorvPath, DataPath, YearVersion, !IsClientServer);
}

void DetachProjectRegister()
{
    handlerSlot().reset();
    // A later start may have another data folder: it registers the built-in register anew.
    if (builtInExportOwned()) {
        TDorvModule::Instance().UnregisterExport(DorvCreateExportName);
        builtInExportOwned() = false;
    }
}

TDorvHandler *ProjectRegister()
{
    return handlerSlot().get();
}

QString ProjectRegisterKind()
{
    TDorvHandler *handler = handlerSlot().get();
    if (!handler)
        return QStringLiteral("None");
    if (dynamic_cast<TDorvHandlerHost *>(handler))
        return QStringLiteral("Host-Application");
    return QStringLiteral("Synchronisation");
}

} // namespace synchronisation
