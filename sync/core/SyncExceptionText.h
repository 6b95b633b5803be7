#pragma once

#include <QString>

#include <exception>
#include <functional>

// Turns the exception of a failed record into the text the user sees in the progress tree,
// and says whether it must end the whole run and whether the host database is full.
namespace synchronisation {

// Asked for an engine error other than a value that is too long: true when the host's
// current book database has reached its size limit. The diary product installs it; without
// one, no database counts as full.
using TSyncDatabaseFullCheck = std::function<bool()>;
void SetSyncDatabaseFullCheck(TSyncDatabaseFullCheck Check);

// Walks E and its inner exceptions. Message is set to the text to show (the unknown-error
// text when nothing better is found), Fatal for an EFatalException; DatabaseFull keeps its
// value unless the size check says the database is full.
void TranslateSyncException(
    const std::exception_ptr &E, bool &DatabaseFull, QString &Message, bool &Fatal);

// The database-full text: client/server installations say "the local database", single
// installations "the local database of this book".
QString DatabaseFullText();

} // namespace synchronisation
