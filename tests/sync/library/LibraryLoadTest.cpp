// What the shipped library brings into a host program's start: the shared libraries it and its
// modules need, and the windows' own reading of the computer's addresses in place of Qt's
// network module.
#include "sync/ui/SyncLocalAddresses.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkInterface>

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace synchronisation {
namespace {

// The names of the shared libraries that an ELF file lists as needed.
QStringList neededLibraries(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray image = file.readAll();
    const auto fits = [&](quint64 Offset, quint64 Size) {
        return Offset <= quint64(image.size()) && Size <= quint64(image.size()) - Offset;
    };
    if (!fits(0, sizeof(Elf64_Ehdr)))
        return {};
    Elf64_Ehdr header;
    std::memcpy(&header, image.constData(), sizeof header);
    if (!fits(header.e_shoff, quint64(header.e_shnum) * sizeof(Elf64_Shdr)))
        return {};
    const auto section = [&](int Index) {
        Elf64_Shdr entry;
        std::memcpy(
            &entry, image.constData() + header.e_shoff + Index * sizeof(Elf64_Shdr), sizeof entry);
        return entry;
    };
    QStringList names;
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= header.e_shnum)
            continue;
        const Elf64_Shdr strings = section(int(dynamic.sh_link));
        if (!fits(dynamic.sh_offset, dynamic.sh_size) || !fits(strings.sh_offset, strings.sh_size))
            return {};
        for (quint64 at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, image.constData() + dynamic.sh_offset + at, sizeof entry);
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.sh_size)
                names << QString::fromLatin1(
                    image.constData() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return names;
}

// The addresses as Qt's network module reports them, in the windows' rule: interfaces up and
// not loopback, IPv4 only, in interface order, each address once.
QStringList networkModuleAddresses()
{
    QStringList addresses;
    for (const QNetworkInterface &face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : face.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback()
                && !addresses.contains(ip.toString()))
                addresses << ip.toString();
        }
    }
    return addresses;
}

TEST(LibraryLoadTest, TheLibraryNeedsNoNetworkModuleAndItsModulesTheirOwnLibraries)
{
    const QStringList needed = neededLibraries(QStringLiteral(ZOK_SYNC_LIBRARY));
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Widgets.so.6")))
        << needed.join(u' ').toStdString();
    // What a host's start would wait for: the network module, and the libraries behind the
    // EXIF functions and the HTTP layer, which the modules load when they are first used.
    for (const QString &name : needed)
        for (const char *kept : { "libQt6Network", "libexiv2", "libcpp-httplib", "libssl" })
            EXPECT_FALSE(name.startsWith(QLatin1String(kept))) << name.toStdString();
    const struct
    {
        const char *Module;
        const char *Needs;
    } modules[] = { { ZOK_EXIF_MODULE, "libexiv2" }, { ZOK_HTTP_MODULE, "libcpp-httplib" } };
    for (const auto &module : modules) {
        const QStringList own = neededLibraries(QLatin1String(module.Module));
        EXPECT_TRUE(std::any_of(own.begin(), own.end(),
            [&](const QString &Name) { return Name.startsWith(QLatin1String(module.Needs)); }))
            << module.Module << ": " << own.join(u' ').toStdString();
    }
}

// Only reads the interface list: nothing is sent or opened.
TEST(LibraryLoadTest, LocalAddressesAreTheNetworkModulesAddresses)
{
    SetLocalAddressProvider(nullptr);
    EXPECT_EQ(LocalAddresses(), networkModuleAddresses());
}

} // namespace
} // namespace synchronisation
