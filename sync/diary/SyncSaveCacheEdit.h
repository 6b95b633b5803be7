#pragma once

// The stamp moves of the diary's cached records: a storage that holds the book, report,
// minutes or tracked defect of the row being handled lets the new edit stamps of a record
// that is part of one of them go into that cached record (written when the row is finished)
// instead of writing them now.
namespace synchronisation {

class TSyncFullData;

// True when the stamps went into a cached record (nothing is to be written now); false for
// any other type or when the cached record it needs is nullptr.
bool SaveCacheEdit(TSyncFullData *Data, TSyncFullData *CurrentBook, TSyncFullData *CurrentRepo,
    TSyncFullData *CurrentTalk, TSyncFullData *CurrentMvMa);

} // namespace synchronisation
