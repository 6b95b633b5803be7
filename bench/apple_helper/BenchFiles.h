#pragma once

#include <QByteArray>

// The files the transfer benchmarks move: Files of FileSize bytes of the pattern byte
// i = i * 7 + 3, as the helper's test build holds them.
namespace benchfiles {

inline constexpr int Files = 200;
inline constexpr int FileSize = 2 * 1024 * 1024;

inline QByteArray pattern(int Size)
{
    QByteArray bytes(Size, '\0');
    for (int i = 0; i < Size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

} // namespace benchfiles
