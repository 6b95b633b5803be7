/*
 * Reserves a uniquely named file on construction and deletes it on destruction. The system's
 * temporary folder serves when the application context names none.
 */
#include "sync/storages/PictureTempFile.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncTypes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace synchronisation {

PictureTempFile::PictureTempFile(const QString &Prefix)
{
    const QString folder
        = TAppContext::TempPath.isEmpty() ? QDir::tempPath() : TAppContext::TempPath;
    QDir().mkpath(folder);
    QTemporaryFile file(QDir(folder).filePath(Prefix + QStringLiteral("-XXXXXX")));
    if (!file.open())
        throw EFileException(
            QStringLiteral("The temporary file couldn't be created: ") + file.errorString(),
            folder);
    // Otherwise QTemporaryFile would delete the file at the end of this constructor and free the
    // name for others.
    file.setAutoRemove(false);
    FPath = file.fileName();
}

PictureTempFile::~PictureTempFile()
{
    QFile::remove(FPath);
}

} // namespace synchronisation
