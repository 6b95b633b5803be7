#pragma once

#include <QString>

namespace synchronisation {

// The characters a generated PIN is made of.
inline constexpr char ServerPinCharacters[]
    = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Count characters plus a random number of 0..ExtraRange-1 more when ExtraRange is above 0,
// each drawn uniformly from the 62 PIN characters out of the system's cryptographic random
// source. Raises platform::rtl::EOSError when that source fails.
QString RandomPinText(int Count, int ExtraRange);

// A uniform number in 0..Range-1 from the system's cryptographic random source (0 for Range 1 or
// less).
int CryptoRandomBelow(int Range);

} // namespace synchronisation
