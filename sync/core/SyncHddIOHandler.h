#pragma once

#include "sync/core/SyncStorageIOHandler.h"

#include <QStringList>

namespace synchronisation {

// Where an app path is read: on a device, or in a backup folder.
enum class TAppPathPlace {
    Device,
    BackupFolder,
};

// The one rule for the paths a file-access handler takes. They are relative to the app's
// folder (one leading separator allowed) and come partly from the app's own database, so a
// path that could leave that folder is refused: nothing but separators, "..", a NUL, a rooted
// path after the one leading separator, or a drive prefix ("C:") as its first name. On a
// device "/" is the one separator, and ".", an empty name and a "\" in a name are refused
// too. A backup folder reads paths as the Windows program and the app wrote them into its
// database and folders: "\" separates like "/", and "." and empty names are dropped.
// Names gets the names in order; false (Names empty) for a refused path.
bool SplitAppPath(const QString &Path, TAppPathPlace Place, QStringList &Names);

// File access to an app's data folder copied to a local backup folder. Every path is
// resolved below the folder of the chosen database file; paths that would leave it (absolute
// paths, drive prefixes, "..", symbolic links pointing outside) count as missing files.
class TSyncHddIOHandler : public TSyncStorageIOHandler
{
public:
    // Path: the database file in the backup folder as the user chose it; ID: the display ID
    // ("BackupFolder"). An empty or unusable path raises platform::rtl::EArgumentException.
    TSyncHddIOHandler(const QString &Path, const QString &ID);

    using TSyncStorageIOHandler::GetFile;
    using TSyncStorageIOHandler::PutFile;

    // Always true; LastEdit is 0 when the file is missing.
    bool GetInfo(const QString &Path, bool &Exists, platform::rtl::TDateTime &LastEdit) override;
    // Raises platform::rtl::EInOutError when the file is missing.
    std::int64_t GetFileSize(const QString &Path) override;
    bool GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream) override;
    bool PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream) override;
    bool RenameFile(const QString &OldPath, const QString &NewPath) override;
    // One rename over NewPath, on the disk when it returns: at every moment one of the two
    // files stands at NewPath.
    bool ReplaceFile(const QString &OldPath, const QString &NewPath) override;
    bool RemoveFile(const QString &Path) override;
    bool ExistsFile(const QString &Path) override;

    const QString &BasePath() const { return FBasePath; }
    const QString &OriginalPath() const { return FOriginalPath; }

    // The local path of an app path, or an empty text when SplitAppPath refuses it for a
    // backup folder or it would leave the base folder through a symbolic link (logged).
    QString MapPath(const QString &Path) const;

private:
    QString FBasePath;
    QString FOriginalPath;
};

} // namespace synchronisation
