// A second process for the tests of shared settings files: writes count keys named
// <prefix>0 .. <prefix>N-1 into one section, each write on its own.
//   settings_writer ini <file> <section> <prefix> <count>
//   settings_writer registry <file> <key> <prefix> <count>
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: settings_writer ini|registry file section prefix count\n");
        return 2;
    }
    const QString &file = args[2];
    const QString &section = args[3];
    const QString &prefix = args[4];
    const int count = args[5].toInt();
    try {
        if (args[1] == QLatin1String("ini")) {
            // One object for the whole run, as a window keeps its settings file open.
            platform::ini::TIniFile ini(file);
            for (int i = 0; i < count; ++i)
                ini.WriteInteger(section, prefix + QString::number(i), i);
        } else {
            platform::registry::TFileRegistryStore store(file, QString());
            for (int i = 0; i < count; ++i)
                store.WriteValue(platform::registry::TRootKey::HKEY_CURRENT_USER, section,
                    prefix + QString::number(i), QString::number(i));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
