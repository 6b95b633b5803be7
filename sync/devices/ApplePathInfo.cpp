/*
 * Builds the information record of one device path out of key and value texts. The caller
 * constructs the record, passes it the pairs through ReadPair in any order and then calls Finish,
 * because the directory and file flags stay false until Finish derives them from the kind. An
 * unreadable size falls back to 0, while an unreadable time throws out of ReadPair.
 */
#include "sync/devices/ApplePathInfo.h"

#include <array>
#include <utility>

namespace synchronisation::apple::direct {

namespace {

// Seconds from 1970 to the end of year 9999: the date-times beyond cannot be formed.
constexpr std::int64_t maxUnixSeconds = 253402300799LL;
// Seconds from 1970 back to year 1.
constexpr std::int64_t minUnixSeconds = -62135596800LL;

const std::array<std::pair<const char *, TApplePathKind>, 8> kindNames = { {
    { "S_IFREG", appleKindFile },
    { "S_IFDIR", appleKindDirectory },
    { "S_IFBLK", appleKindBlockDevice },
    { "S_IFCHR", appleKindCharDevice },
    { "S_IFIFO", appleKindFifo },
    { "S_IFLNK", appleKindLink },
    { "S_IFMT", appleKindMask },
    { "S_IFSOCK", appleKindSocket },
} };

std::int64_t wholeNumber(const QByteArray &Value)
{
    bool ok = false;
    const qlonglong number = Value.toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

platform::rtl::TDateTime AppleTimeToDateTime(const QByteArray &Value)
{
    // The last nine digits are the fraction of a second: "1500000000123456789" becomes
    // "1500000000". A text of nine characters leaves nothing to parse and ends in the error below.
    const QByteArray seconds = Value.size() > 9 ? Value.left(Value.size() - 9) : QByteArray();
    bool ok = false;
    const qlonglong number = seconds.toLongLong(&ok);
    if (!ok || number > maxUnixSeconds || number < minUnixSeconds)
        throw platform::rtl::EConvertError(
            QStringLiteral("'%1' is not a valid time").arg(QString::fromUtf8(Value)));
    return platform::rtl::UnixToDateTime(number);
}

std::shared_ptr<TApplePathInfo> TApplePathInfo::NotExisting(const QString &Path)
{
    auto info = std::make_shared<TApplePathInfo>(Path);
    info->FExists = false;
    return info;
}

TApplePathInfo::TApplePathInfo(const QString &Path)
    : FPath(Path)
    , FExists(true)
{
}

void TApplePathInfo::ReadPair(const QByteArray &Key, const QByteArray &Value)
{
    if (Key == "st_size") {
        FSize = wholeNumber(Value);
    } else if (Key == "st_blocks") {
        FBlocks = wholeNumber(Value);
    } else if (Key == "st_mtime") {
        FChangeTime = AppleTimeToDateTime(Value);
    } else if (Key == "st_birthtime") {
        FCreateTime = AppleTimeToDateTime(Value);
    } else if (Key == "st_ifmt") {
        // A name that is not in the table leaves the kind as it was, so an unknown kind stays
        // appleKindNone.
        for (const auto &[name, kind] : kindNames) {
            if (Value == name) {
                FKind = kind;
                break;
            }
        }
    }
}

void TApplePathInfo::Finish(bool LinkIsDirectory, bool LinkIsFile)
{
    // The directory flag comes first because the file flag depends on it: a link reported as both
    // counts as a directory. The slash is added only when absent, so "/" does not become "//".
    FIsDirectory = FKind == appleKindDirectory || (FKind == appleKindLink && LinkIsDirectory);
    FIsFile = FKind == appleKindFile || (FKind == appleKindLink && !FIsDirectory && LinkIsFile);
    if (FIsDirectory && !FPath.endsWith(QLatin1Char('/')))
        FPath += QLatin1Char('/');
}

} // namespace synchronisation::apple::direct
