#pragma once

#include <QString>

#include <exception>
#include <functional>

// The move of the picture columns of "RubrikBilder" and "BesprechungsProtokollBilder" into
// FILESTREAM storage on a SQL Server host database: the server's access level, a filegroup
// and file of the year version, the rebuilt tables and the clean-up and compaction around
// them. Each step is reported as a progress row; names go into the statements quoted by the
// engine's rules. Each table is converted in one transaction: a failure rolls it back and
// leaves the table as it was.
namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

// Pictures of the progress rows.
enum TFileStreamRow : int { fsrRunning = 10, fsrDone = 11, fsrFailed = 12, fsrInfo = 3 };

// Where the sequence reports to. AddRow returns a handle for SetRow; Step runs between the
// steps (the window shows the new row and serves its events there).
struct TFileStreamProgress
{
    std::function<int(int Image, const QString &Text)> AddRow;
    std::function<void(int Row, int Image)> SetRow;
    std::function<void(const QString &Caption, const std::exception &Ex)> LogError;
    std::function<void()> Step;
};

class TFileStreamSetup
{
public:
    TFileStreamSetup(
        db::TDatabaseHandler &Database, std::int32_t YearVersion, TFileStreamProgress Progress);

    // The whole sequence after the head row. Errors of the compaction and of the first
    // queries propagate.
    void Run();
    bool ConvertPictureTable(const QString &Table);
    void ReorganiseDatabase(bool CleanUp);

    QString FileName() const;
    QString FileGroupName() const;

private:
    int row(int Image, const QString &Text);
    bool hasFileStream(const QString &Table);
    int accessLevel();
    bool setAccessLevel();
    void createFileGroup();
    // The column definitions, target and source lists of the new table.
    struct TColumns
    {
        QString Definitions;
        QStringList Targets;
        QStringList Sources;
    };
    TColumns readColumns(const QString &Table);

    db::TDatabaseHandler &FDatabase;
    std::int32_t FYear;
    TFileStreamProgress FProgress;
};

} // namespace synchronisation
