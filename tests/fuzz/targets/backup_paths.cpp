// The paths of a device's data folder mapped into a local backup folder: every path a device
// or a synchronisation record names is resolved below the folder of the chosen database file.
// The input is one path that is looked up and read, or two paths (split at the first NUL
// byte) that are also written, renamed and removed. Outside the backup folder lie a file and
// symbolic links into it; no operation may read that file, change it or create anything beside it.
#include "../FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncHddIOHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace platform::rtl;
using namespace synchronisation;

namespace {

const QByteArray Secret = "a file outside the backup folder";

QString root()
{
    return fuzzsupport::WorkFolder() + QStringLiteral("/hdd");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzzsupport::Fail("cannot set up the backup folder");
}

// The backup folder afresh for every input, with links that lead out of it.
void setUp()
{
    QDir(root()).removeRecursively();
    const QString base = root() + QStringLiteral("/backup");
    const QString outside = root() + QStringLiteral("/outside");
    if (!QDir().mkpath(base + QStringLiteral("/Fotos")) || !QDir().mkpath(outside))
        fuzzsupport::Fail("cannot set up the backup folder");
    writeFile(outside + QStringLiteral("/secret.txt"), Secret);
    writeFile(base + QStringLiteral("/Data.db3"), "database");
    writeFile(base + QStringLiteral("/Fotos/a.jpg"), "picture");
    QFile::link(QStringLiteral("../outside"), base + QStringLiteral("/link"));
    QFile::link(QStringLiteral("../../outside/secret.txt"), base + QStringLiteral("/Fotos/up"));
}

void checkOutsideUntouched()
{
    FUZZ_CHECK(QDir(root()).entryList(
                   QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        == QStringList({ QStringLiteral("backup"), QStringLiteral("outside") }));
    FUZZ_CHECK(QDir(root() + QStringLiteral("/outside"))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        == QStringList({ QStringLiteral("secret.txt") }));
    QFile secret(root() + QStringLiteral("/outside/secret.txt"));
    FUZZ_CHECK(secret.open(QIODevice::ReadOnly) && secret.readAll() == Secret);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::Bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QString first = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString second = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    // The chosen database path itself may be anything: refused or taken, never a crash.
    try {
        TSyncHddIOHandler any(first, QStringLiteral("BackupFolder"));
        FUZZ_CHECK(!any.BasePath().isEmpty());
    } catch (const EArgumentException &) {
    }

    // The folder is made afresh only after an input that may have changed it.
    static bool changed = true;
    if (changed)
        setUp();
    changed = false;
    const QString base = QFileInfo(root() + QStringLiteral("/backup")).canonicalFilePath();
    TSyncHddIOHandler handler(
        root() + QStringLiteral("/backup/Data.db3"), QStringLiteral("BackupFolder"));
    const QStringList paths = split < 0 ? QStringList { first } : QStringList { first, second };
    for (const QString &path : paths) {
        const QString mapped = handler.MapPath(path);
        FUZZ_CHECK(mapped.isEmpty() || mapped.startsWith(base + u'/'));
        FUZZ_CHECK(!mapped.split(u'/').contains(QStringLiteral("..")));
        if (!mapped.isEmpty() && QFileInfo::exists(mapped)) {
            const QString real = QFileInfo(mapped).canonicalFilePath();
            FUZZ_CHECK(real == base || real.startsWith(base + u'/'));
        }
        bool exists = false;
        TDateTime edited = 0;
        FUZZ_CHECK(handler.GetInfo(path, exists, edited));
        FUZZ_CHECK(exists == handler.ExistsFile(path));
        try {
            FUZZ_CHECK(handler.GetFileSize(path) >= 0);
        } catch (const EInOutError &) {
        }
        TMemoryStream read;
        if (handler.GetFile(path, read))
            FUZZ_CHECK(read.Data() != Secret);
    }
    if (split < 0) {
        checkOutsideUntouched();
        return 0;
    }
    changed = true;
    TMemoryStream put(QByteArrayLiteral("written by a device"));
    try {
        if (handler.PutFile(first, put))
            FUZZ_CHECK(handler.ExistsFile(first));
    } catch (const Exception &) {
    }
    handler.RenameFile(first, second);
    handler.RenameFile(second, first);
    handler.RemoveFile(second);
    checkOutsideUntouched();
    return 0;
}
