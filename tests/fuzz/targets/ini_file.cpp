// Settings files ("Configs.ini", "Layout.ini", "serverdb.ini", "Regpath.ini") as found on disk.
#include "../FuzzSupport.h"

#include "platform/ini/IniFile.h"
#include "platform/rtl/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QString path = fuzzsupport::WriteWorkFile("fuzz.ini", fuzzsupport::Bytes(data, size));
    platform::ini::TIniFile ini(path);
    for (const QString &section : ini.ReadSections()) {
        for (const QString &key : ini.ReadSection(section)) {
            ini.ReadString(section, key, QString());
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadFloat(section, key, 0);
        }
    }
    // A write keeps the file readable and the value in place.
    try {
        ini.WriteString("Fuzz", "Key", "Wert");
        platform::ini::TIniFile again(path);
        FUZZ_CHECK(again.ReadString("Fuzz", "Key", QString()) == "Wert");
    } catch (const platform::rtl::EWriteError &) {
    }
    return 0;
}
