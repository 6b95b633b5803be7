#pragma once

#include <QByteArray>
#include <QString>

// The EXIF orientation of picture files (through libexiv2).
namespace platform::pictures {

// The file's EXIF orientation (1..8); 0 when the file has none or cannot be read.
int ReadExifOrientation(const QString &Path);
// True when the file carries EXIF data.
bool HasExifData(const QString &Path);
// Sets the orientation tag of the picture held in Bytes (a whole file image), keeping every
// other tag; false when the bytes cannot be parsed or carry no EXIF data.
bool SetExifOrientation(QByteArray &Bytes, int Orientation);
// Sets the file's orientation tag through a temporary file beside it that replaces the file
// only when everything was written. False (file untouched) on any failure.
bool WriteExifOrientation(const QString &Path, int Orientation);
// Copies the metadata (EXIF, IPTC, XMP, comment) of the file image From into the file image
// To; false when either cannot be parsed.
bool CopyMetadata(const QByteArray &From, QByteArray &To);
// Writes Bytes to Path through a temporary file beside it, renamed over Path at the end.
bool ReplaceFileContent(const QString &Path, const QByteArray &Bytes);

} // namespace platform::pictures
