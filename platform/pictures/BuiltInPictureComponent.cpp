#include "platform/pictures/ExifOrientation.h"
#include "platform/pictures/PictureComponent.h"
#include "platform/pictures/PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <turbojpeg.h>

namespace platform::pictures {

namespace {

// The lossless JPEG operation that turns a picture of that EXIF orientation upright.
int transformOf(int Orientation)
{
    switch (Orientation) {
    case 2:
        return TJXOP_HFLIP;
    case 3:
        return TJXOP_ROT180;
    case 4:
        return TJXOP_VFLIP;
    case 5:
        return TJXOP_TRANSPOSE;
    case 6:
        return TJXOP_ROT90;
    case 7:
        return TJXOP_TRANSVERSE;
    case 8:
        return TJXOP_ROT270;
    default:
        return TJXOP_NONE;
    }
}

// The same turn on decoded pixels.
QImage turnUpright(const QImage &Image, int Orientation)
{
    switch (Orientation) {
    case 2:
        return Image.mirrored(true, false);
    case 3:
        return Image.transformed(QTransform().rotate(180));
    case 4:
        return Image.mirrored(false, true);
    case 5:
        return Image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return Image.transformed(QTransform().rotate(90));
    case 7:
        return Image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return Image.transformed(QTransform().rotate(270));
    default:
        return Image;
    }
}

// Orientations 5 to 8 turn the picture by a quarter: width and height change places.
bool swapsSides(int Orientation)
{
    return Orientation >= 5 && Orientation <= 8;
}

// The JPEG decoded with every warning taken as an error; a null image when it is damaged.
QImage decodedWhole(const QByteArray &Jpeg)
{
    tjhandle tj = tjInitDecompress();
    if (!tj)
        return {};
    const auto *data = reinterpret_cast<const unsigned char *>(Jpeg.constData());
    const auto size = static_cast<unsigned long>(Jpeg.size());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    QImage image;
    if (tjDecompressHeader3(tj, data, size, &width, &height, &subsamp, &colorspace) == 0
        && width > 0 && height > 0 && qint64(width) * height <= MaxPicturePixels) {
        image = QImage(width, height, QImage::Format_RGB32);
        if (!image.isNull()
            && tjDecompress2(tj, data, size, image.bits(), width, int(image.bytesPerLine()),
                   height, TJPF_BGRX, TJFLAG_STOPONWARNING)
                != 0)
            image = QImage();
    }
    tjDestroy(tj);
    return image;
}

// Lossless: only when every block of the picture can be moved whole (TJXOPT_PERFECT), so
// that no edge pixel is trimmed. The markers (EXIF among them) are copied along.
bool transformLossless(const QByteArray &Source, int Orientation, QByteArray &Result)
{
    tjhandle tj = tjInitTransform();
    if (!tj)
        return false;
    const auto *data = reinterpret_cast<const unsigned char *>(Source.constData());
    const auto size = static_cast<unsigned long>(Source.size());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    bool ok = tjDecompressHeader3(tj, data, size, &width, &height, &subsamp, &colorspace) == 0
        && width > 0 && height > 0 && qint64(width) * height <= MaxPicturePixels;
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    if (ok) {
        tjtransform xf {};
        xf.op = transformOf(Orientation);
        xf.options = TJXOPT_PERFECT;
        ok = tjTransform(tj, data, size, 1, &out, &outSize, &xf, TJFLAG_STOPONWARNING) == 0;
    }
    if (ok)
        Result = QByteArray(reinterpret_cast<const char *>(out), qsizetype(outSize));
    if (out)
        tjFree(out);
    tjDestroy(tj);
    // libjpeg-turbo may answer success with a scan it cannot read back (a source that defines
    // its Huffman tables twice): only a result that decodes whole counts.
    if (ok) {
        const QImage check = decodedWhole(Result);
        ok = check.width() == (swapsSides(Orientation) ? height : width)
            && check.height() == (swapsSides(Orientation) ? width : height);
    }
    return ok;
}

// Decodes, turns and encodes again in the file's own format, then carries the old
// metadata over.
bool transformReencode(
    const QString &Path, const QByteArray &Source, int Orientation, QByteArray &Result)
{
    const QImage image = ReadPictureBounded(Path);
    if (image.isNull())
        return false;
    const QImage upright = turnUpright(image, Orientation);
    QByteArray format;
    {
        QBuffer probe;
        probe.setData(Source);
        probe.open(QIODevice::ReadOnly);
        format = QImageReader::imageFormat(&probe);
    }
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return false;
    QBuffer buffer(&Result);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "jpeg" || format == "jpg")
        writer.setQuality(95);
    if (!writer.write(upright))
        return false;
    buffer.close();
    return CopyMetadata(Source, Result);
}

class TBuiltInAdvanced : public IPictureAdvanced
{
public:
    int Scale(const QString &Source, const QString &Destination, int Size) override
    {
        return WriteThumbnail(Source, Destination, Size, TThumbnailFormat::Png) ? 0 : 1;
    }

    bool Rotate(const QString &FilePath) override
    {
        const int orientation = ReadExifOrientation(FilePath);
        if (orientation < 2)
            return false; // upright already, or nothing says otherwise
        QFile file(FilePath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray source = file.readAll();
        file.close();
        QByteArray result;
        const bool turned = IsJpegData(source)
            ? transformLossless(source, orientation, result)
                || transformReencode(FilePath, source, orientation, result)
            : transformReencode(FilePath, source, orientation, result);
        // Pixels and the orientation tag reach the file together: a picture is never left
        // turned while its tag still asks for the old turn.
        if (!turned || !SetExifOrientation(result, 1))
            return false;
        return ReplaceFileContent(FilePath, result);
    }
};

class TBuiltInComponent : public IPictureComponent
{
public:
    std::shared_ptr<IPictureAdvanced> GetAdvancedInterface() override
    {
        return std::make_shared<TBuiltInAdvanced>();
    }
};

} // namespace

std::shared_ptr<IPictureComponent> BuiltInPictureComponent()
{
    return std::make_shared<TBuiltInComponent>();
}

} // namespace platform::pictures
