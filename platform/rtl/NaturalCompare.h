#pragma once

#include <QString>

namespace platform::rtl {

// The file-manager's "logical" order: runs of decimal digits compare by their numeric
// value (equal values: the shorter run, i.e. fewer leading zeros, first), everything else
// compares character by character without regard to case. Returns -1, 0 or 1.
// "2" < "10", "a2" < "a10", "2" < "2a", "abc" == "ABC".
int StrCmpLogicalW(const QString &a, const QString &b);

// Case-insensitive ordinal comparison (-1, 0, 1), the fallback order for names.
int CompareText(const QString &a, const QString &b);
bool SameText(const QString &a, const QString &b);

} // namespace platform::rtl
