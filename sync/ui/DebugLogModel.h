#pragma once

#include "sync/utils/SyncLog.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <exception>
#include <memory>
#include <vector>

// The rows of the developer window's event log: a tree of entries, newest first, each with a
// picture, a time text and a text, and detail rows below it. The model owns its rows; the
// form's tree view shows it, the log export walks it.
namespace synchronisation {

// Pictures of the event log rows: an entry's level (0 to 4), the detail rows of an exception
// (type 4, text 5, stack 6) and the progress rows of the database tools (9 to 12).
enum TDebugLogImage : int {
    dliCritical = 0,
    dliError = 1,
    dliWarning = 2,
    dliNote = 3,
    dliDebug = 4,
    dliType = 4,
    dliText = 5,
    dliStack = 6,
    dliStepHead = 9,
    dliStepRunning = 10,
    dliStepDone = 11,
    dliStepFailed = 12
};

struct TDebugLogRow
{
    int ImageIndex = -1;
    QString Time;
    QString Text;
    // The view expands the row once it shows it.
    bool Expanded = false;
    TDebugLogRow *Parent = nullptr;
    std::vector<std::unique_ptr<TDebugLogRow>> Children;
};

class TDebugLogModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TDebugLogModel(QObject *parent = nullptr);
    ~TDebugLogModel() override;

    // A new first top row.
    TDebugLogRow *InsertTopRow(int ImageIndex, const QString &Time, const QString &Text);
    // A new last child row of Parent.
    TDebugLogRow *AddChild(
        TDebugLogRow *Parent, int ImageIndex, const QString &Time, const QString &Text);
    void SetRowImage(TDebugLogRow *Row, int ImageIndex);
    void Clear();

    int TopRowCount() const { return int(FRows.size()); }
    const TDebugLogRow *TopRow(int Index) const { return FRows.at(std::size_t(Index)).get(); }
    QModelIndex IndexOf(const TDebugLogRow *Row, int Column = 0) const;

    // One plain entry: caption and text, or the one that is not empty, or
    // "< keine Beschreibung >". Returns the top row.
    TDebugLogRow *AddEntry(
        const QString &Caption, const QString &Text, int Level, const QString &Time);
    // One exception entry with the rows of the exception and of each inner exception nested
    // below the previous one. Returns the last row made.
    TDebugLogRow *AddExceptionEntry(const QString &Caption, const std::exception &Ex, int Level,
        const QString &ExtraText, const QString &Time);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(
        int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    TDebugLogRow *addExceptionRows(TDebugLogRow *Row, const std::exception &Ex, int Level,
        const QString &ExtraText, int Depth);
    int rowIndex(const TDebugLogRow *Row) const;

    std::vector<std::unique_ptr<TDebugLogRow>> FRows;
};

// The picture of an event log row (16 x 16), drawn at run time; a null icon outside 0 to 15.
QIcon DebugLogIcon(int ImageIndex);

} // namespace synchronisation
