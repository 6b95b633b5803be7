#include "sync/core/SyncTypes.h"

#include "sync/texts/SyncLanguage.h"
#include "sync/texts/SyncTextRows.h"

namespace synchronisation {

namespace {

// A row of the library's text table in the current language, with its "%s" filled in.
// Before the host has picked a language the German row is taken.
QString fileText(TSyncTextKey key, const QString &path)
{
    QString text = SyncText(key);
    if (text.isEmpty()) {
        for (int i = 0; i < SyncTextPairCount; ++i)
            if (SyncTextPairs[i].key == key)
                text = QString::fromUtf16(SyncTextPairs[i].german);
    }
    return text.replace(QStringLiteral("%s"), path);
}

} // namespace

ELoadFileException::ELoadFileException(const QString &FilePath)
    : EFileException(fileText(sFileNotFoundOrNotOpened, FilePath), FilePath)
{
}

ESaveFileException::ESaveFileException(const QString &FilePath)
    : EFileException(fileText(sFileNotWritten, FilePath), FilePath)
{
}

EAppVersionException::EAppVersionException(std::int32_t WantVersion, std::int32_t HasVersion)
    : ESyncException(QStringLiteral("A app having a database-version of %1 was expected but a "
                                    "version of %2 was found.")
                         .arg(WantVersion)
                         .arg(HasVersion))
    , FExpectedVersion(WantVersion)
    , FFoundVersion(HasVersion)
{
}

} // namespace synchronisation
