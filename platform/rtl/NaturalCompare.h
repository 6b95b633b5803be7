#pragma once

#include <QString>

namespace platform::rtl {

// The file-manager's "logical" order: runs of decimal digits compare by their numeric
// value, everything else by the German collation without regard to case, so umlauts sort
// with their base letters ("Übersicht" before "Zeichnung", "Äpfel" right after "Apfel").
// Texts equal so far: fewer leading zeros first. Returns -1, 0 or 1.
// "2" < "10", "a2" < "a10", "2" < "2a", "abc" == "ABC".
int StrCmpLogicalW(const QString &a, const QString &b);

// Case-insensitive ordinal comparison (-1, 0, 1), the fallback order for names.
int CompareText(const QString &a, const QString &b);
bool SameText(const QString &a, const QString &b);

} // namespace platform::rtl
