#pragma once

#include <cstdint>

namespace platform::rtl {

// Rounds to the nearest integer; an exact half goes to the even neighbour
// (0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -1.5 -> -2). A value that does not fit into
// 64 bits (or NaN) raises EConvertError.
std::int64_t Round(double value);

// Drops the fraction (towards zero). Out-of-range values raise EConvertError.
std::int64_t Trunc(double value);

// The fraction of value with its sign (value - Trunc(value)).
double Frac(double value);

// a * b / c with a 64-bit intermediate, rounded half away from zero.
// c == 0 or a result outside the int range gives -1.
int MulDiv(int a, int b, int c);

// Rounds down / up (towards minus and plus infinity). Out-of-range values raise EConvertError.
std::int64_t Floor(double value);
std::int64_t Ceil(double value);

// True when a and b differ by no more than epsilon; epsilon 0 picks a tolerance
// scaled to the magnitude of the values.
bool SameValue(double a, double b, double epsilon = 0);

} // namespace platform::rtl
