#pragma once

namespace synchronisation {

// Writes the decimal digits of a value of 0 or more to Out, with zeros in front up to Width
// characters, and returns the end (no terminating zero).
inline char16_t *PutDecimalDigits(char16_t *Out, int Value, int Width)
{
    char16_t reversed[10];
    int count = 0;
    do {
        reversed[count++] = char16_t(u'0' + Value % 10);
        Value /= 10;
    } while (Value > 0);
    for (int i = count; i < Width; ++i)
        *Out++ = u'0';
    while (count > 0)
        *Out++ = reversed[--count];
    return Out;
}

} // namespace synchronisation
