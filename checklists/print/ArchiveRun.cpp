#include "checklists/print/ArchiveRun.h"

#include "checklists/db/DatabaseHandler.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/print/CopyWork.h"
#include "checklists/texts/ProgramTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace checklists {

namespace {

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
    for (const TArchiveWalkNode &child : Node.Children)
        processNode(Copy, TreeQuery, child, OnNode);
}

void copyWalk(db::TDatabaseHandler &Target, db::TDatabaseHandler &Source, bool IsRestore,
    const std::vector<TArchiveWalkNode> &Walk, const TArchiveProgress &OnNode)
{
    TCopyWork copy(Target, Source, IsRestore);
    db::TDatabaseQuery *tree = Source.OpenSQL(ArchiveStruktureQuery);
    QueryCloser closer { tree };
    for (const TArchiveWalkNode &top : Walk)
        processNode(copy, *tree, top, OnNode);
}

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

void WriteArchive(db::TDatabaseHandler &Source, const QString &FilePath,
    const std::vector<TArchiveWalkNode> &Walk, const TArchiveProgress &OnNode)
{
    const QString temp = ArchiveTempPath(FilePath);
    QFile::remove(temp);
    try {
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
    if (major > ArchiveMajorVersion
        || (major == ArchiveMajorVersion && minor > ArchiveMinorVersion))
        throw EArchFileError(ProgramText(TextId::MsgRestoreNewerVersion));
}

void RestoreArchive(db::TDatabaseHandler &Target, const QString &FilePath,
    const std::vector<TArchiveWalkNode> &Walk, const TArchiveProgress &OnNode)
{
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
