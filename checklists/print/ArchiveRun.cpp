/*
 * Copies chosen structure nodes between a database and an archive file, with the same walk code
 * for both directions. WriteArchive and RestoreArchive open a transaction on the receiving side
 * and call copyWalk, which uses one TCopyWork and one open tree query for the whole walk. Errors
 * leave as exceptions after a rollback, and WriteArchive also removes its temporary file. A lock
 * held during writing lets RemoveArchiveLeftovers tell a file in progress from an abandoned one.
 */
#include "checklists/print/ArchiveRun.h"

#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/print/CopyWork.h"
#include "checklists/texts/ProgramTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace checklists {

namespace {

// WriteArchive stores this pair and CheckArchiveFile uses it as the upper limit, so raising it
// makes programs with a lower pair refuse the new archives.
constexpr int ArchiveMajorVersion = 2022;
constexpr int ArchiveMinorVersion = 5;

// Closes a pooled query when it goes out of scope.
struct QueryCloser
{
    db::TDatabaseQuery *Query;
    ~QueryCloser()
    {
        if (Query)
            Query->Close();
    }
};

// CopyTree comes first for each copied node, since the two list IDs it is given are passed on to
// CopyFill. Kinds other than list and fill get only their tree row. Display nodes, nodes without a
// kind and IDs of 0 or below are not copied, but processWalk still goes on to their children.
void processNode(TCopyWork &Copy, db::TDatabaseQuery &TreeQuery, const TArchiveWalkNode &Node,
    const TArchiveProgress &OnNode)
{
    if (OnNode && (Node.Kind == stkProject || Node.Kind == stkList || Node.Kind == stkFill))
        OnNode(Node.Text);
    if (Node.Kind != stkNone && Node.ID > 0 && !Node.Display) {
        int64_t srcListID = 0;
        int64_t desListID = 0;
        Copy.CopyTree(TreeQuery, Node.ID, srcListID, desListID);
        if (Node.Kind == stkList)
            Copy.CopyList(Node.ID);
        else if (Node.Kind == stkFill)
            Copy.CopyFill(Node.ID, srcListID, desListID);
    }
}

// Every node of the walk, each before its children, in their order. Folders can nest as deep
// as an archive or a device made them, so the walk keeps its own stack.
void processWalk(TCopyWork &Copy, db::TDatabaseQuery &TreeQuery,
    const std::vector<TArchiveWalkNode> &Walk, const TArchiveProgress &OnNode)
{
    // Pushing in reverse keeps the given order: for A with children A1 and A2, followed by B, the
    // stack yields A, A1, A2, B. The pointers stay valid because the walk is not changed
    // meanwhile.
    std::vector<const TArchiveWalkNode *> stack;
    for (auto top = Walk.rbegin(); top != Walk.rend(); ++top)
        stack.push_back(&*top);
    while (!stack.empty()) {
        const TArchiveWalkNode *node = stack.back();
        stack.pop_back();
        processNode(Copy, TreeQuery, *node, OnNode);
        for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child)
            stack.push_back(&*child);
    }
}

void copyWalk(db::TDatabaseHandler &Target, db::TDatabaseHandler &Source, bool IsRestore,
    const std::vector<TArchiveWalkNode> &Walk, const TArchiveProgress &OnNode)
{
    TCopyWork copy(Target, Source, IsRestore);
    db::TDatabaseQuery *tree = Source.OpenSQL(ArchiveStruktureQuery);
    // Declared after the copy object, so the query is closed before that object is destroyed, also
    // when a node raises an error.
    QueryCloser closer { tree };
    processWalk(copy, *tree, Walk, OnNode);
}

// Called from catch blocks that rethrow afterwards; an exception escaping from here would replace
// the error that caused the rollback.
void rollbackQuietly(db::TDatabaseHandler &Database)
{
    try {
        Database.RollbackTransaction();
    } catch (...) {
        // The engine may have ended the transaction itself; the first error is reported.
    }
}

int versionNumber(const QString &Text)
{
    bool ok = false;
    const int value = Text.toInt(&ok);
    if (!ok)
        throw platform::rtl::EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(Text));
    return value;
}

} // namespace

TArchiveWalkNode::~TArchiveWalkNode()
{
    // Frees a deep walk level by level instead of one destructor call per level.
    std::vector<TArchiveWalkNode> pending = std::move(Children);
    // Each node hands its children to the list before it dies, so the nested destructor calls find
    // nothing left to free. For a chain A, B, C the list holds B, then C, and the call depth stays
    // the same however long the chain is.
    while (!pending.empty()) {
        TArchiveWalkNode last = std::move(pending.back());
        pending.pop_back();
        for (TArchiveWalkNode &child : last.Children)
            pending.push_back(std::move(child));
        last.Children.clear();
    }
}

// Writing and opening both use these options, so an archive's date-times and GUIDs are read in the
// format they were written in.
db::TDatabaseConfigOptions ArchiveFileOptions()
{
    db::TDatabaseConfigOptions options = db::TDatabaseConfigOptions::Empty();
    options.SqliteDateTimeFormat = db::dtfString;
    options.SqliteGuidFormat = db::guiString;
    return options;
}

QString ArchiveTempPath(const QString &FilePath)
{
    return FilePath + QStringLiteral(".tmp");
}

namespace {

// Holds an exclusive advisory lock on a temporary archive while it is written, so that
// another run tells a file that is being written from one that a killed run left behind.
// The system drops the lock when the process ends, however it ends.
class TempArchiveLock
{
public:
    // Creates the file if needed; SQLite accepts the empty file as a new database. O_CLOEXEC keeps
    // a program started meanwhile from inheriting the handle and holding the lock beyond this run.
    explicit TempArchiveLock(const QString &Path)
        : FHandle(::open(QFile::encodeName(Path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        // A lock held elsewhere fails at once instead of waiting. The error text is taken before
        // close, which may overwrite errno, and the handle is closed here because the destructor
        // does not run after a throwing constructor.
        if (FHandle < 0 || ::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            if (FHandle >= 0)
                ::close(FHandle);
            throw platform::rtl::EWriteError(
                QStringLiteral("Cannot create %1: %2").arg(Path, reason));
        }
    }
    ~TempArchiveLock() { ::close(FHandle); }
    TempArchiveLock(const TempArchiveLock &) = delete;
    TempArchiveLock &operator=(const TempArchiveLock &) = delete;

private:
    int FHandle;
};

// True when no live run holds the lock of the temporary archive at Path.
bool isAbandoned(const QString &Path)
{
    const int handle = ::open(QFile::encodeName(Path).constData(), O_RDWR | O_CLOEXEC);
    // A file that cannot be opened counts as in use and is therefore kept. Without O_CREAT a file
    // that has just vanished is not made anew.
    if (handle < 0)
        return false;
    const bool free = ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    ::close(handle);
    return free;
}

} // namespace

void RemoveArchiveLeftovers(const QString &Folder)
{
    const QDir dir(Folder);
    // Gives ".pxa.tmp", so the filters match "b.pxa.tmp" and "b.pxa.tmp-journal" but no finished
    // archive.
    const QString suffix = ArchiveTempPath(ArchiveExtension);
    const QString journal = QStringLiteral("-journal");
    for (const QFileInfo &file :
        dir.entryInfoList({ QStringLiteral("*") + suffix, QStringLiteral("*") + suffix + journal },
            QDir::Files | QDir::Hidden)) {
        const QString path = file.absoluteFilePath();
        // A journal whose database still exists is left to the database's own entry, which removes
        // both or neither depending on the lock.
        if (path.endsWith(journal)) {
            // A journal without its database is left from a run that died while renaming.
            if (!QFile::exists(path.chopped(journal.size())))
                QFile::remove(path);
        } else if (isAbandoned(path)) {
            QFile::remove(path + journal);
            QFile::remove(path);
        }
    }
}

void WriteArchive(db::TDatabaseHandler &Source, const QString &FilePath,
    const std::vector<TArchiveWalkNode> &Walk, const TArchiveProgress &OnNode)
{
    const QString temp = ArchiveTempPath(FilePath);
    RemoveArchiveLeftovers(QFileInfo(FilePath).absolutePath());
    QFile::remove(temp);
    QFile::remove(temp + QStringLiteral("-journal"));
    try {
        // Outlives the inner block on purpose: the lock is held until the database is closed and
        // the file renamed.
        const TempArchiveLock lock(temp);
        {
            auto archive
                = db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), temp);
            CreateChecklistTables(*archive, true);
            SetDatabaseMeta(*archive, QStringLiteral("version"), QStringLiteral("1"));
            SetDatabaseMeta(
                *archive, QStringLiteral("MayorVersion"), QString::number(ArchiveMajorVersion));
            SetDatabaseMeta(
                *archive, QStringLiteral("MinorVersion"), QString::number(ArchiveMinorVersion));
            SetDatabaseMeta(*archive, QStringLiteral("Programm"), QStringLiteral("PX"));
            archive->BeginTransaction();
            try {
                copyWalk(*archive, Source, false, Walk, OnNode);
                archive->CommitTransaction();
            } catch (...) {
                rollbackQuietly(*archive);
                throw;
            }
        } // closed here: no journal is left beside the file
        // On POSIX systems rename replaces an existing file in one step, so FilePath holds either
        // the old archive or the complete new one.
        if (std::rename(
                QFile::encodeName(temp).constData(), QFile::encodeName(FilePath).constData())
            != 0)
            throw platform::rtl::EWriteError(
                QStringLiteral("Cannot replace %1: %2")
                    .arg(FilePath, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        throw;
    }
}

std::unique_ptr<db::TDatabaseHandler> OpenArchive(const QString &FilePath)
{
    const QFileInfo info(FilePath);
    if (!info.isFile())
        throw EArchFileError(ProgramText(TextId::MsgRestoreNotArchive));
    // Read-only through SQLite's URI form: nothing is created or changed.
    const QString uri = QString::fromLatin1(
        QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded() + QByteArray("?mode=ro"));
    try {
        return db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), uri);
    } catch (const db::EDatabaseEngineException &) {
        throw EArchFileError(ProgramText(TextId::MsgRestoreNotArchive));
    }
}

void CheckArchiveFile(db::TDatabaseHandler &Archive)
{
    if (!Archive.TableExists(QStringLiteral("DatabaseMeta"))
        || GetDatabaseMeta(Archive, QStringLiteral("Programm")) != QLatin1String("PX"))
        throw EArchFileError(ProgramText(TextId::MsgRestoreNotArchive));
    const int major = versionNumber(GetDatabaseMeta(Archive, QStringLiteral("MayorVersion")));
    const int minor = versionNumber(GetDatabaseMeta(Archive, QStringLiteral("MinorVersion")));
    // The minor number counts only when the major numbers are equal: 2021/9 and 2022/5 pass,
    // 2022/6 and 2023/0 are refused.
    if (major > ArchiveMajorVersion
        || (major == ArchiveMajorVersion && minor > ArchiveMinorVersion))
        throw EArchFileError(ProgramText(TextId::MsgRestoreNewerVersion));
}

void RestoreArchive(db::TDatabaseHandler &Target, const QString &FilePath,
    const std::vector<TArchiveWalkNode> &Walk, const TArchiveProgress &OnNode)
{
    // Begun outside the try block, so a failed begin is not followed by a rollback. Opening and
    // checking the archive happen inside it, and a refused file therefore ends the transaction
    // too.
    Target.BeginTransaction();
    try {
        {
            auto archive = OpenArchive(FilePath);
            CheckArchiveFile(*archive);
            copyWalk(Target, *archive, true, Walk, OnNode);
        }
        Target.CommitTransaction();
    } catch (...) {
        rollbackQuietly(Target);
        throw;
    }
}

} // namespace checklists
