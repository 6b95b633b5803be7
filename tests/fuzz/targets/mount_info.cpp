// The kernel's mount table as the drive list reads it. The first byte chooses: an odd one reads
// the rest as a whole table; an even one takes a source and a mount point (split at the first
// NUL), writes them into a table line with the kernel's octal escapes and checks that the
// parser gives the mount point back under its source.
#include "../FuzzSupport.h"

#include "sync/devices/MountInfo.h"

using namespace synchronisation;

namespace {

// What the kernel escapes in mount points and sources: blank, tab, line end and backslash.
QByteArray escaped(const QByteArray &Text)
{
    QByteArray out;
    for (const char c : Text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            out.append('\\').append(QByteArray::number(int(static_cast<unsigned char>(c)), 8)
                                        .rightJustified(3, '0'));
        else
            out.append(c);
    }
    return out;
}

bool isUtf8Text(const QByteArray &Bytes)
{
    return !Bytes.isEmpty() && QString::fromUtf8(Bytes).toUtf8() == Bytes;
}

void roundTrip(const QByteArray &Bytes)
{
    const qsizetype nul = Bytes.indexOf('\0');
    if (nul < 0)
        return;
    const QByteArray source = Bytes.left(nul);
    const QByteArray point = "/" + Bytes.mid(nul + 1);
    if (!isUtf8Text(source) || !isUtf8Text(point) || point.contains('\0'))
        return;
    const QByteArray table = "22 1 8:1 / / rw,relatime - ext4 /dev/root rw\n"
                             "35 22 8:17 / " + escaped(point)
        + " rw,nosuid shared:1 - vfat " + escaped(source) + " rw\n";
    const QMap<QString, QString> mounts = ParseMountInfo(table);
    if (source == "/dev/root")
        FUZZ_CHECK(mounts.value(QStringLiteral("/dev/root")) == QStringLiteral("/"));
    else
        FUZZ_CHECK(mounts.value(QString::fromUtf8(source)) == QString::fromUtf8(point));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1) {
        const QMap<QString, QString> mounts = ParseMountInfo(bytes);
        FUZZ_CHECK(mounts.size() <= bytes.count('\n') + 1);
    } else {
        roundTrip(bytes);
    }
    return 0;
}
