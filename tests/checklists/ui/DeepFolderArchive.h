#pragma once

#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/print/ArchiveRun.h"

namespace checklists {

// The GUID of folder Index (from 1) of DeepFolderArchive's chain; Depth + 1 is the project's.
inline QString DeepFolderGuid(int Index)
{
    return QStringLiteral("{%1-0000-4000-8000-000000000000}")
        .arg(Index, 8, 16, QLatin1Char('0'))
        .toUpper();
}

// Writes an archive without nodes at Path and puts into it a chain of
// Depth folders, "Ordner 1" below the project tree's top node and each further one inside the
// one before, with a project "Projekt" in the deepest (a folder without anything in it is not
// offered for restoring).
// (The parameters appear in the statement in the order of their numbers: the database layer
// binds them by position.)
inline void WriteDeepFolderArchive(const QString &Path, int Depth)
{
    WriteArchive(*ChecklistDatabase, Path, {}, {});
    auto archive = db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), Path);
    archive->ExecSQL(
        QStringLiteral(
            "INSERT INTO [Strukture] ([ID], [ParentID], [UniqueID], [Type], [Text]) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i <= :p1) "
            "SELECT 1000 + i, CASE WHEN i = 1 THEN -2 ELSE 999 + i END, "
            "printf('{%08X-0000-4000-8000-000000000000}', i), "
            "CASE WHEN i <= :p1 THEN :p2 ELSE :p3 END, "
            "CASE WHEN i <= :p1 THEN 'Ordner ' || i ELSE 'Projekt' END FROM n"),
        { Depth, struktureTypeValue(stkFolder, csItem), struktureTypeValue(stkProject, csItem) });
}

} // namespace checklists
