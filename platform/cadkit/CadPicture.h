#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace platform::cadkit {

// The picture of an image entity as its file holds it: the bytes unchanged (a JPEG keeps its
// own), the format the image reader names in lower case ("jpeg", "png", "bmp", "tiff",
// "gif", ...) and the size its header announces. Nothing is decoded here.
struct TCadPicture
{
    QByteArray Bytes;
    QByteArray Format;
    QSize Size;

    bool IsNull() const { return Bytes.isEmpty(); }
};

// Picture files larger than this are not read.
constexpr qint64 MaxPictureFileBytes = qint64(64) * 1024 * 1024;

// Reads a picture file the drawing refers to (a path made by ResolveImagePath; an empty path
// opens nothing). Null when the file is missing, larger than MaxPictureFileBytes, of no format
// the image readers know, or when its header announces no size or more pixels than the
// kit's picture limit.
TCadPicture ReadCadPicture(const QString &path);

} // namespace platform::cadkit
