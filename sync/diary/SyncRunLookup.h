#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <limits>

// The per-row look-ups of a diary run (the ID of a GUID, the largest sort under a parent)
// answered from maps of a table's rows instead of a scan of the table per row. The maps are
// read once and kept in step with the rows the run appends; a deleted or replaced row makes
// them read the table again.
namespace synchronisation {

// Reads the rows of one table for its map; the rows come in ascending ID (or rowid) order.
class ISyncRunTableSource
{
public:
    virtual ~ISyncRunTableSource() = default;
    // The largest ID (0 for an empty table).
    virtual std::int64_t Last() = 0;
    // The stored GUID of one row; false when the row is gone.
    virtual bool GuIDOf(std::int64_t ID, QString &GuID) = 0;
    // Last, and GuIDOf for one row (Found false when it is gone), in one look where the
    // source can.
    virtual std::int64_t LastAndGuIDOf(std::int64_t ID, bool &Found, QString &GuID)
    {
        const std::int64_t last = Last();
        Found = GuIDOf(ID, GuID);
        return last;
    }
    // Every row with an ID above After (all rows for NoRows), added to the map.
    static constexpr std::int64_t NoRows = std::numeric_limits<std::int64_t>::min();
    virtual void ReadAfter(std::int64_t After, class TSyncRunTable &Table) = 0;
    // The rows above Known added to the map when the row Known is still there with the GUID
    // text KnownGuID (null for a NULL GUID): LastAndGuIDOf and then ReadAfter, in one look
    // where the source can. False, with nothing added, when the row is gone or changed.
    virtual bool ReadAfterKnown(
        std::int64_t Known, const QString &KnownGuID, class TSyncRunTable &Table);
};

// The map of one table: GUID text -> the IDs of its rows, parent -> largest sort. Rows
// appended since the map was read are found by their larger IDs, a replaced last row by its
// GUID, a deleted row by the check of each row found; rows deleted or updated otherwise are
// for the owner to report (Clear, MarkSortsStale).
class TSyncRunTable
{
public:
    // CaseBlind: GUIDs compared as a server collation compares them (case and trailing blanks
    // ignored); otherwise byte for byte as SQLite compares.
    explicit TSyncRunTable(bool CaseBlind = false)
        : FCaseBlind(CaseBlind)
    {
    }

    // Brings the map up to the table's rows: rows appended since are read on their own; a
    // replaced last row reads the whole table again, as do stale sorts when NeedSorts.
    void Refresh(ISyncRunTableSource &Source, bool NeedSorts);
    // The lowest ID of the rows holding this GUID text, checked against the table (a row
    // found deleted or changed reads the table again); 0 when there is none.
    std::int64_t Find(ISyncRunTableSource &Source, const QString &GuID);
    // Forgets every row; the next refresh reads the whole table.
    void Clear();
    // The sorts may have changed without a row being added (an update): the next look-up of
    // a sort reads the table again.
    void MarkSortsStale() { FSortsStale = true; }
    bool SortsStale() const { return FSortsStale; }

    // The lowest ID of the rows holding this GUID text; 0 when there is none.
    std::int64_t FirstID(const QString &GuID) const;
    // Every ID of the rows holding this GUID text, ascending.
    QList<std::int64_t> IDs(const QString &GuID) const;
    // The largest non-null sort of the rows under a parent; false when there is none.
    bool MaxSort(std::int64_t Parent, std::int64_t &Sort) const;

    // Called by the sources while reading rows, in ascending ID order.
    void AddRow(std::int64_t ID, const QString &GuID);
    // Plain: parent and sort are stored as integers; otherwise the database compares them in
    // ways the map does not follow, and the table's sorts are asked of the database.
    void AddRow(std::int64_t ID, const QString &GuID, std::int64_t Parent, bool SortIsNull,
        std::int64_t Sort, bool Plain = true);
    // False when a parent or sort was stored other than as an integer.
    bool SortsPlain() const { return FSortsPlain; }

    bool IsLoaded() const { return FLoaded; }

private:
    QString key(const QString &GuID) const;
    void load(ISyncRunTableSource &Source);

    bool FCaseBlind;
    bool FLoaded = false;
    bool FSortsStale = false;
    bool FSortsPlain = true;
    std::int64_t FLast = 0;
    QString FLastGuID;
    QHash<QString, QList<std::int64_t>> FIDs;
    QHash<std::int64_t, std::int64_t> FMaxSorts;
};

// The maps of one database's tables by key, used between Begin and End (a book's run).
class TSyncRunTables
{
public:
    void Begin()
    {
        FTables.clear();
        FActive = true;
    }
    void End()
    {
        FTables.clear();
        FActive = false;
    }
    // Forgets the maps: the tables may have been changed past what the maps follow.
    void Drop() { FTables.clear(); }
    // True between Begin and End unless the maps are switched off.
    bool IsActive() const;
    // The map of a key, made empty on first use.
    TSyncRunTable &Table(const QString &Key, bool CaseBlind);
    // Forgets the map of a key after it failed to read.
    void Forget(const QString &Key) { FTables.remove(Key); }
    TSyncRunTable *Find(const QString &Key);

private:
    bool FActive = false;
    QHash<QString, TSyncRunTable> FTables;
};

// Look-ups answered from maps unless switched off (to compare a run with the plain queries).
void SetSyncRunLookupsEnabled(bool Enabled);
bool SyncRunLookupsEnabled();

} // namespace synchronisation
