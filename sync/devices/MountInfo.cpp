/*
 * Turns the kernel's mount table into a map from source to mount point, line by line, and skips
 * lines that lack the expected fields.
 */
#include "sync/devices/MountInfo.h"

namespace synchronisation {

QMap<QString, QString> ParseMountInfo(const QByteArray &Text)
{
    // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue";
    // the mount point and source have blanks and the like written as octal escapes.
    const auto unescape = [](const QByteArray &Field) {
        QByteArray out;
        for (qsizetype i = 0; i < Field.size(); ++i) {
            // An escape needs three digits after the backslash: "\040" gives 32, a blank, while
            // "\777" is 511 and stays as text.
            if (Field[i] == '\\' && i + 3 < Field.size()) {
                bool ok = false;
                const int code = Field.mid(i + 1, 3).toInt(&ok, 8);
                if (ok && code > 0 && code < 256) {
                    out.append(char(code));
                    i += 3;
                    continue;
                }
            }
            out.append(Field[i]);
        }
        return QString::fromUtf8(out);
    };
    QMap<QString, QString> mounts;
    for (const QByteArray &line : Text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        // Six fixed fields come before the "-", so it stands at index 6 or later, 7 in the sample;
        // the source is two fields on, at 9.
        if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size())
            continue;
        const QString source = unescape(fields[dash + 2]);
        if (!mounts.contains(source))
            mounts.insert(source, unescape(fields[4]));
    }
    return mounts;
}

} // namespace synchronisation
