#pragma once

#include <QString>

#include <string>

// A byte key in the natural (logical) order of the tree's sort texts, made without the
// collator for the texts that most rows carry: ASCII letters and digits only. For such texts
// comparing two keys bytewise gives the collator's order (case ignored, digit runs by their
// value, digits before letters); texts whose keys are equal differ at most in case or in
// leading zeros, which the caller decides as for any text.
namespace synchronisation {

// Fills Key and returns true when Text consists of ASCII letters and digits only (digit runs
// of at most 200 digits); returns false, leaving Key unspecified, for any other text.
bool PlainLogicalSortKey(const QString &Text, std::string &Key);

} // namespace synchronisation
