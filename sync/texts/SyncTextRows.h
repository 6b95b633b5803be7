#pragma once

#include "sync/texts/SyncTextKey.h"

namespace synchronisation {

// One row of the text table with its two fixed texts (UTF-16, NUL-terminated).
struct TSyncTextPair
{
    TSyncTextKey key;
    const char16_t *german;
    const char16_t *english; // nullptr: the row keeps its German text in English
};

extern const TSyncTextPair SyncTextPairs[];
extern const int SyncTextPairCount;

} // namespace synchronisation
