/*
 * Loads a picture file whole and takes its format and size from the header, giving a null picture
 * when a check fails.
 */
#include "platform/cadkit/CadPicture.h"

#include "platform/cadkit/CadErrors.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace platform::cadkit {

TCadPicture ReadCadPicture(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxPictureFileBytes)
        return {};
    TCadPicture picture;
    // Asking for one byte too many reveals a file that outgrew the size check.
    picture.Bytes = file.read(MaxPictureFileBytes + 1);
    if (picture.Bytes.isEmpty() || picture.Bytes.size() > MaxPictureFileBytes)
        return {};
    QBuffer buffer(&picture.Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    picture.Format = reader.format().toLower();
    picture.Size = reader.size();
    // The product needs 64 bits: 100000 by 100000 pixels would overflow an int.
    if (picture.Format.isEmpty() || !picture.Size.isValid() || picture.Size.isEmpty()
        || qint64(picture.Size.width()) * picture.Size.height() > limits::MaxPicturePixels)
        return {};
    return picture;
}

} // namespace platform::cadkit
