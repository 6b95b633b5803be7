// Pictures that devices send: any bytes in a picture file, read with the decoding limits,
// made into a preview, their EXIF orientation read and written, and turned upright by the
// built-in picture component. The first byte picks the file's name, the orientation to write
// and the sizes; the rest is the file.
#include "../FuzzSupport.h"

#include "platform/pictures/ExifOrientation.h"
#include "platform/pictures/PictureComponent.h"
#include "platform/pictures/PictureFiles.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

using namespace platform::pictures;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

int longerSide(const QSize &size)
{
    return std::max(size.width(), size.height());
}

// A picture small enough that decoding it whole costs little: larger ones (a header may
// announce 60000 x 60000) are decoded only at a reduced size.
bool smallPicture(const QString &path)
{
    QImageReader probe(path);
    probe.setAutoTransform(false);
    const QSize size = probe.size();
    return size.isValid() && qint64(size.width()) * size.height() <= 4 * 1024 * 1024;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    fuzzsupport::StartApplication();
    static const char *const names[] = { "picture.jpg", "picture.png", "picture.JPEG", "picture" };
    const QByteArray bytes = fuzzsupport::Bytes(data + 3, size - 3);
    const QString path = fuzzsupport::WriteWorkFile(QLatin1String(names[data[0] % 4]), bytes);
    const int orientation = 1 + (data[0] >> 2) % 8;
    const int maxSide = 1 + data[1];
    const int thumbSize = 1 + data[2] % 200;

    // Decoding stays within the limit; a reduced decode never enlarges and keeps the longer
    // side at least as long as asked.
    const QImage reduced = ReadPictureBounded(path, maxSide);
    FUZZ_CHECK(qint64(reduced.width()) * reduced.height() <= MaxPicturePixels);
    QSize whole;
    if (smallPicture(path)) {
        const QImage full = ReadPictureBounded(path);
        FUZZ_CHECK(qint64(full.width()) * full.height() <= MaxPicturePixels);
        whole = full.size();
        if (!full.isNull() && !reduced.isNull()) {
            FUZZ_CHECK(longerSide(reduced.size()) <= longerSide(full.size()));
            FUZZ_CHECK(longerSide(reduced.size()) >= std::min(maxSide, longerSide(full.size())));
        }
    }

    // A preview has exactly the asked longer side.
    const QString thumbnail = fuzzsupport::WorkFolder() + QStringLiteral("/thumbnail.png");
    QFile::remove(thumbnail);
    if (WriteThumbnail(path, thumbnail, thumbSize, TThumbnailFormat::Png)) {
        QImageReader reader(thumbnail);
        FUZZ_CHECK(longerSide(reader.size()) == thumbSize);
    } else {
        FUZZ_CHECK(!QFile::exists(thumbnail));
    }

    const int before = ReadExifOrientation(path);
    FUZZ_CHECK(before >= 0 && before <= 8);
    FUZZ_CHECK(before == 0 || HasExifData(path));

    // A new orientation tag reads back; a file that cannot take one stays as it was.
    QByteArray tagged = bytes;
    if (SetExifOrientation(tagged, orientation)) {
        const QString copy = fuzzsupport::WriteWorkFile(QStringLiteral("tagged.jpg"), tagged);
        FUZZ_CHECK(ReadExifOrientation(copy) == orientation);
    }
    const QString written = fuzzsupport::WriteWorkFile(QLatin1String(names[data[0] % 4]), bytes);
    if (WriteExifOrientation(written, orientation))
        FUZZ_CHECK(ReadExifOrientation(written) == orientation);
    else
        FUZZ_CHECK(fileBytes(written) == bytes);

    // Turning upright: pixels and tag change together, or the file is left alone.
    const QString turned = fuzzsupport::WriteWorkFile(QLatin1String(names[data[0] % 4]), bytes);
    static const auto component = BuiltInPictureComponent()->GetAdvancedInterface();
    if (component->Rotate(turned)) {
        FUZZ_CHECK(before >= 2);
        FUZZ_CHECK(ReadExifOrientation(turned) == 1);
        if (whole.isValid() && !whole.isEmpty()) {
            const QImage upright = ReadPictureBounded(turned);
            FUZZ_CHECK(upright.size() == (before >= 5 ? whole.transposed() : whole));
        }
    } else {
        FUZZ_CHECK(fileBytes(turned) == bytes);
    }
    return 0;
}
