/*
 * Tests a file name as a whole, then character by character, and throws with the name in the
 * message when one test fails.
 */
#include "sync/storages/DeviceFileName.h"

#include "sync/core/SyncTypes.h"

namespace synchronisation {

void EnsureBareDeviceFileName(const QString &Name)
{
    bool bare = !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..");
    for (const QChar c : Name) {
        // The colon covers drive forms such as C:a.jpg; both slashes count on every platform.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.unicode() < 0x20 || c.unicode() == 0x7f)
            bare = false;
    }
    if (!bare)
        throw EFileException(
            QStringLiteral("The device file name is not a plain file name: ") + Name, Name);
}

} // namespace synchronisation
