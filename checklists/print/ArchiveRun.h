#pragma once

#include "checklists/model/StruktureNode.h"

#include "platform/rtl/Exception.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "db/DatabaseConfig.h"

namespace db {
class TDatabaseHandler;
}

// Archive files (".pxa"): SQLite files with the checklist tables but without the template
// tables, holding chosen structure nodes with the rows of their lists. Writing and restoring
// run on the backup assistant's worker thread; the nodes to copy are collected beforehand on
// the main thread, so nothing here touches a widget.
namespace checklists {

// A file that is no archive of this program, or comes from a newer version.
class EArchFileError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// The DatabaseMeta rows every archive carries.
inline const QString ArchiveFilter = QStringLiteral("Pellix Archiv|*.pxa");
inline const QString ArchiveExtension = QStringLiteral(".pxa");

// One node of a backup or restore walk. Display nodes stand for rows of the program database
// that are shown only to place a moved node; the walk passes through them without copying.
struct TArchiveWalkNode
{
    int64_t ID = 0;
    TStruktureType Kind = stkNone;
    QString Text;
    bool Display = false;
    std::vector<TArchiveWalkNode> Children;

    TArchiveWalkNode() = default;
    TArchiveWalkNode(int64_t ID, TStruktureType Kind, QString Text, bool Display,
        std::vector<TArchiveWalkNode> Children)
        : ID(ID)
        , Kind(Kind)
        , Text(std::move(Text))
        , Display(Display)
        , Children(std::move(Children))
    {
    }
    TArchiveWalkNode(const TArchiveWalkNode &) = default;
    TArchiveWalkNode(TArchiveWalkNode &&) noexcept = default;
    TArchiveWalkNode &operator=(const TArchiveWalkNode &) = default;
    TArchiveWalkNode &operator=(TArchiveWalkNode &&) noexcept = default;
    ~TArchiveWalkNode();
};

// Told of every project, list design and filled-in list the walk reaches (its caption).
using TArchiveProgress = std::function<void(const QString &Caption)>;

// Writes the walk (the design tree's top node first, then the project tree's) from Source
// into a new archive at FilePath. The archive is built in a temporary file beside FilePath,
// closed, and renamed over FilePath only when everything was written, so an existing archive
// survives any failure or interruption. Raises the database's or the file system's error.
void WriteArchive(db::TDatabaseHandler &Source, const QString &FilePath,
    const std::vector<TArchiveWalkNode> &Walk, const TArchiveProgress &OnNode);

// The file settings of archives, the same as the program database's: date-times and GUIDs
// as text.
db::TDatabaseConfigOptions ArchiveFileOptions();

// The temporary file WriteArchive writes before renaming it over FilePath.
QString ArchiveTempPath(const QString &FilePath);

// Removes the temporary archives (and their journals) in Folder that runs killed while
// writing left behind; files that a live run is writing stay. WriteArchive calls it for the
// folder it writes into.
void RemoveArchiveLeftovers(const QString &Folder);

// Opens an existing archive read-only (it is never created). Raises EArchFileError with the
// not-an-archive text when the file does not exist or is no database.
std::unique_ptr<db::TDatabaseHandler> OpenArchive(const QString &FilePath);

// Raises EArchFileError when DatabaseMeta is missing, "Programm" is not "PX", or the version
// pair is above 2022/5; platform::rtl::EConvertError when a version is no number.
void CheckArchiveFile(db::TDatabaseHandler &Archive);

// Copies the walk from the archive at FilePath into Target inside one transaction, which is
// committed before the call returns; on any error (a failed commit included) the
// transaction is rolled back and the error raised.
void RestoreArchive(db::TDatabaseHandler &Target, const QString &FilePath,
    const std::vector<TArchiveWalkNode> &Walk, const TArchiveProgress &OnNode);

} // namespace checklists
