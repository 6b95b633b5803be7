#pragma once

// Shared parts of the fuzz targets: the Qt application they need, and temporary files.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// Creates the application object once (offscreen widgets, Berlin time), so that code which
// needs fonts, widgets or translators can run; safe to call from every input.
void StartApplication();

// A folder of this process for the files a target writes; empty on the first call.
QString WorkFolder();

// Writes bytes to a file in the work folder and gives its path.
QString WriteWorkFile(const QString &name, const QByteArray &bytes);

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input read as UTF-8 text (damaged sequences become U+FFFD).
inline QString Utf8Text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Stops the run as a finding when a property the code promises does not hold.
[[noreturn]] void Fail(const char *what);

} // namespace fuzzsupport

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            fuzzsupport::Fail(#condition);                                                         \
    } while (false)
