/*
 * Answers a run's look-ups of GUIDs and largest sorts from maps in memory. TSyncRunTables hands
 * out one TSyncRunTable per key, and that table pulls its rows through an ISyncRunTableSource,
 * which calls AddRow back in ascending ID order. Refresh has to come before a look-up: FirstID,
 * IDs and MaxSort read the maps alone, and even Find answers 0 from a map that was not loaded.
 */
#include "sync/diary/SyncRunLookup.h"

#include <atomic>

namespace synchronisation {

namespace {

std::atomic<bool> lookupsEnabled { true };

bool sameText(const QString &A, const QString &B)
{
    // Qt treats a null and an empty QString as equal, so the null test keeps a NULL GUID apart
    // from an empty text.
    return A.isNull() == B.isNull() && A == B;
}

} // namespace

void SetSyncRunLookupsEnabled(bool Enabled)
{
    lookupsEnabled = Enabled;
}

bool SyncRunLookupsEnabled()
{
    return lookupsEnabled;
}

bool ISyncRunTableSource::ReadAfterKnown(
    std::int64_t Known, const QString &KnownGuID, TSyncRunTable &Table)
{
    bool found = false;
    QString guid;
    const std::int64_t last = LastAndGuIDOf(Known, found, guid);
    // With Known 12, a last ID of 11 means the row is gone, and another GUID at 12 means the ID
    // was given out again.
    if (last < Known || !found || !sameText(guid, KnownGuID))
        return false;
    if (last > Known)
        ReadAfter(Known, Table);
    return true;
}

bool TSyncRunTables::IsActive() const
{
    return FActive && SyncRunLookupsEnabled();
}

TSyncRunTable &TSyncRunTables::Table(const QString &Key, bool CaseBlind)
{
    auto it = FTables.find(Key);
    if (it == FTables.end())
        it = FTables.insert(Key, TSyncRunTable(CaseBlind));
    return *it;
}

TSyncRunTable *TSyncRunTables::Find(const QString &Key)
{
    const auto it = FTables.find(Key);
    return it == FTables.end() ? nullptr : &*it;
}

QString TSyncRunTable::key(const QString &GuID) const
{
    if (!FCaseBlind)
        return GuID;
    // A server collation pads with blanks and ignores case.
    qsizetype end = GuID.size();
    // "ab1  " and "AB1" both end as "AB1"; leading blanks stay.
    while (end > 0 && GuID.at(end - 1) == QLatin1Char(' '))
        --end;
    return GuID.left(end).toUpper();
}

void TSyncRunTable::Clear()
{
    FLoaded = false;
    FSortsStale = false;
    FSortsPlain = true;
    FLast = 0;
    FLastGuID = QString();
    FIDs.clear();
    FMaxSorts.clear();
}

void TSyncRunTable::load(ISyncRunTableSource &Source)
{
    Clear();
    FLoaded = true;
    Source.ReadAfter(ISyncRunTableSource::NoRows, *this);
}

void TSyncRunTable::Refresh(ISyncRunTableSource &Source, bool NeedSorts)
{
    if (!FLoaded || (NeedSorts && FSortsStale)) {
        load(Source);
        return;
    }
    // The last row known must still be there with its GUID: a new row may have been given
    // the ID of a deleted last row.
    if (FLast > 0) {
        const QString known = FLastGuID; // the rows read replace it
        if (!Source.ReadAfterKnown(FLast, known, *this))
            load(Source);
        return;
    }
    // Reached with FLast at 0, when there is no known row whose GUID could be checked.
    const std::int64_t last = Source.Last();
    if (last < FLast) {
        load(Source);
        return;
    }
    if (last > FLast)
        Source.ReadAfter(FLast, *this);
}

std::int64_t TSyncRunTable::Find(ISyncRunTableSource &Source, const QString &GuID)
{
    // A stale hit reloads the table and is tried once more; after a second mismatch the answer
    // comes from a fresh read without a further check.
    for (int pass = 0; pass < 2; ++pass) {
        const std::int64_t id = FirstID(GuID);
        if (id <= 0)
            return 0;
        QString stored;
        if (Source.GuIDOf(id, stored) && !stored.isNull() && key(stored) == key(GuID))
            return id;
        load(Source);
    }
    return FirstID(GuID);
}

void TSyncRunTable::AddRow(std::int64_t ID, const QString &GuID)
{
    if (ID > FLast) {
        FLast = ID;
        FLastGuID = GuID;
    }
    if (!GuID.isNull())
        FIDs[key(GuID)].append(ID);
}

void TSyncRunTable::AddRow(std::int64_t ID, const QString &GuID, std::int64_t Parent,
    bool SortIsNull, std::int64_t Sort, bool Plain)
{
    AddRow(ID, GuID);
    // A single row that is not plain keeps this false until Clear.
    FSortsPlain = FSortsPlain && Plain;
    if (SortIsNull)
        return;
    // Sorts 3, NULL and 7 under one parent leave 7; a parent with NULL sorts alone gets no entry,
    // so MaxSort answers false.
    auto it = FMaxSorts.find(Parent);
    if (it == FMaxSorts.end())
        FMaxSorts.insert(Parent, Sort);
    else if (Sort > *it)
        *it = Sort;
}

std::int64_t TSyncRunTable::FirstID(const QString &GuID) const
{
    const auto it = FIDs.constFind(key(GuID));
    return it == FIDs.constEnd() || it->isEmpty() ? 0 : it->first();
}

QList<std::int64_t> TSyncRunTable::IDs(const QString &GuID) const
{
    return FIDs.value(key(GuID));
}

bool TSyncRunTable::MaxSort(std::int64_t Parent, std::int64_t &Sort) const
{
    const auto it = FMaxSorts.constFind(Parent);
    if (it == FMaxSorts.constEnd())
        return false;
    Sort = *it;
    return true;
}

} // namespace synchronisation
