#include "sync/core/SyncTypes.h"

#include <atomic>

namespace synchronisation {

namespace {

std::atomic<int> textLanguage { 1031 };

// Named after their rows in the library text table.
enum class FileText { sFileNotFoundOrNotOpened, sFileNotWritten };

// The two file texts in German and English. They belong with the library's text table and
// move there once it exists; until then they live here.
QString fileText(FileText which)
{
    const bool english = textLanguage.load() == 1033;
    switch (which) {
    case FileText::sFileNotFoundOrNotOpened:
        return english ? QStringLiteral("The file \"%1\" couldn't be found or couldn't be opened.")
                       : QStringLiteral("Die Datei \"%1\" wurde nicht gefunden oder konnte nicht "
                                        "geöffnet werden.");
    case FileText::sFileNotWritten:
        return english ? QStringLiteral("The file \"%1\" couldn't be written.")
                       : QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.");
    }
    return QString();
}

} // namespace

int SyncTextLanguage()
{
    return textLanguage.load();
}

void SetSyncTextLanguage(int LanguageId)
{
    textLanguage.store(LanguageId);
}

ELoadFileException::ELoadFileException(const QString &FilePath)
    : EFileException(fileText(FileText::sFileNotFoundOrNotOpened).arg(FilePath), FilePath)
{
}

ESaveFileException::ESaveFileException(const QString &FilePath)
    : EFileException(fileText(FileText::sFileNotWritten).arg(FilePath), FilePath)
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
