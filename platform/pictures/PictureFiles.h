#pragma once

#include <QImage>
#include <QString>

// Reading and writing picture files from outside: decoding is bounded so that a damaged or
// hostile header cannot make the program allocate without limit, and files are replaced
// only after the new content was written completely.
namespace platform::pictures {

// The most a decoded picture may take (enough for a 100-megapixel photo at 4 bytes a pixel).
constexpr int PictureAllocationLimitMB = 512;
constexpr qint64 MaxPicturePixels = qint64(PictureAllocationLimitMB) * 1024 * 1024 / 4;

// The bytes begin like a JPEG file.
inline bool IsJpegData(const QByteArray &Bytes)
{
    return Bytes.size() >= 3 && uchar(Bytes[0]) == 0xFF && uchar(Bytes[1]) == 0xD8
        && uchar(Bytes[2]) == 0xFF;
}

// Decodes a picture file with the allocation limit and without applying its EXIF
// orientation. With MaxSide above 0 a picture whose longer side is larger is decoded at a
// reduced size (never enlarged) whose longer side is at least MaxSide. A null image when the
// file is missing, damaged or too large.
QImage ReadPictureBounded(const QString &Path, int MaxSide = 0);
// The same for a picture file's bytes; Format names the reader (nullptr: by content). A
// picture of more than MaxPicturePixels is decoded at a reduced size within that bound when
// its reader can reduce while it decodes (JPEG), and not at all otherwise.
QImage DecodePictureBounded(const QByteArray &Bytes, int MaxSide = 0, const char *Format = nullptr);
// The size that a picture file's header announces, without decoding it; invalid when the
// header cannot be read.
QSize PictureHeaderSize(const QByteArray &Bytes, const char *Format = nullptr);

enum class TThumbnailFormat { ByExtension, Png };

// The preview rule shared by the checklist program and the synchronisation library: the
// longer side becomes Size, the other is rounded up (400 x 300 at 150 gives 150 x 113).
// ByExtension writes JPEG for ".jpg"/".jpeg" targets and PNG otherwise. The target is
// replaced only after the whole preview was written. False when the source cannot be read,
// Size is not above 0 or the target cannot be written.
// Error tells why it failed: the source could not be read (or Size was not above 0), or the
// target could not be written.
enum class TThumbnailError { None, Read, Write };
bool WriteThumbnail(const QString &Source, const QString &Target, int Size,
    TThumbnailFormat Format = TThumbnailFormat::ByExtension, TThumbnailError *Error = nullptr);

// The size of a preview of a Width x Height picture by the rule above.
QSize ThumbnailSize(qint64 Width, qint64 Height, int Size);

} // namespace platform::pictures
