#pragma once

#include <QStringView>
#include <QUtf8StringView>
#include <QUuid>

// Reading GUID texts as the storages store them. The canonical forms (36 characters, or 38
// with braces; hex digits in either case) are read directly, which is several times cheaper
// than QUuid::fromString; any other text goes to QUuid::fromString, so the result is the one
// it gives for every input.
namespace synchronisation {

QUuid ParseGuid(QUtf8StringView Text);
QUuid ParseGuid(QStringView Text);

// Reads Text into Out when it is in a canonical form; false (Out unchanged) otherwise.
bool ParseCanonicalGuid(QUtf8StringView Text, QUuid &Out);
bool ParseCanonicalGuid(QStringView Text, QUuid &Out);

} // namespace synchronisation
