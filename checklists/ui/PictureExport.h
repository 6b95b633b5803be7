#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>

// Writing stored pictures into a folder the user chose: names taken from the database are
// reduced to a plain file name inside that folder.
namespace checklists {

// The file name a stored picture is exported under: its base name only ("/" and "\" both
// separate folders), control characters removed; an empty or dot-only name becomes the
// picture ID with the extension of the picture's format (from its bytes, "bin" when unknown).
QString PictureExportName(const QString &StoredName, int64_t PictureID, const QByteArray &Bytes);

// Name, or "stem (2).ext", "stem (3).ext", ... when Taken already holds it (compared without
// case); the returned name is added to Taken.
QString UniqueExportName(const QString &Name, QSet<QString> &Taken);

// Writes the bytes into a temporary file beside Path and renames it over Path. Raises
// platform::rtl::EWriteError naming the file when that fails; an old file stays then.
void WriteExportFile(const QString &Path, const QByteArray &Bytes);

// The lower-case file extension of the picture format the bytes hold ("jpg", "png", ...);
// empty when the format is not known.
QString PictureFormatSuffix(const QByteArray &Bytes);

} // namespace checklists
