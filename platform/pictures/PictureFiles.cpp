/*
 * Decodes pictures within a pixel bound and writes previews of them. Bytes that begin like a JPEG
 * go to libjpeg-turbo; other formats, and the JPEG colour spaces decodeJpeg hands back, go to
 * QImageReader. WriteThumbnail takes the full size from the header, decodes through
 * ReadPictureBounded and DecodePictureBounded at a reduced scale where possible, then scales to
 * what ThumbnailSize gives and saves. Nothing is kept between calls, and failures come back as a
 * null image, an invalid size or false.
 */
#include "platform/pictures/PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace platform::pictures {

namespace {

// Owns a TurboJPEG handle, so that the many early returns below all release it.
struct TjHandle
{
    tjhandle handle;
    explicit TjHandle(tjhandle h)
        : handle(h)
    {
    }
    ~TjHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

// JPEG through libjpeg-turbo: a damaged stream stops at the first warning instead of giving
// a picture with a grey rest, and large photos are decoded at a reduced scale. Sets Handled
// false for colour spaces it leaves to Qt.
QImage decodeJpeg(const QByteArray &Bytes, int MaxSide, bool &Handled)
{
    // Set before anything can fail: a null image returned with Handled still true is final for the
    // caller.
    Handled = true;
    TjHandle tj(tjInitDecompress());
    if (!tj.handle)
        return {};
    const auto *data = reinterpret_cast<const unsigned char *>(Bytes.constData());
    const auto size = static_cast<unsigned long>(Bytes.size());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.handle, data, size, &width, &height, &subsamp, &colorspace) != 0)
        return {};
    if (width <= 0 || height <= 0)
        return {};
    // TurboJPEG does not convert these two to RGB pixels, so the caller has to go on to
    // QImageReader.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        Handled = false;
        return {};
    }
    // The smallest reduction whose longer side still reaches MaxSide; without one (or
    // without MaxSide) the largest within the pixel bound.
    int scaledW = 0, scaledH = 0;
    bool bestReaches = false;
    const auto consider = [&](int w, int h) {
        const qint64 area = qint64(w) * h;
        // The full size can be dropped here too; a photo above the bound then still comes out at
        // one of the smaller scales.
        if (w <= 0 || h <= 0 || area > MaxPicturePixels)
            return;
        const bool reaches = MaxSide > 0 && std::max(w, h) >= MaxSide;
        const qint64 bestArea = qint64(scaledW) * scaledH;
        // Once a candidate reaches MaxSide, only smaller ones that also reach it replace it. For
        // 4000 x 3000 and MaxSide 600, 1/8 gives 500 x 375 and falls short, so 1/4 with 1000 x 750
        // wins over 3/8 and the full size.
        if (scaledW == 0 || (reaches && (!bestReaches || area < bestArea))
            || (!reaches && !bestReaches && area > bestArea)) {
            scaledW = w;
            scaledH = h;
            bestReaches = reaches;
        }
    };
    consider(width, height);
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    for (int i = 0; i < count; ++i) {
        if (factors[i].num < factors[i].denom) // never enlarge
            consider(TJSCALED(width, factors[i]), TJSCALED(height, factors[i]));
    }
    if (scaledW == 0)
        return {};
    QImage image(scaledW, scaledH, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // BGRX is the byte order of Format_RGB32 on little-endian machines, so the rows are decoded
    // straight into the image without a conversion.
    if (tjDecompress2(tj.handle, data, size, image.bits(), scaledW, int(image.bytesPerLine()),
            scaledH, TJPF_BGRX, TJFLAG_STOPONWARNING | TJFLAG_ACCURATEDCT)
        != 0)
        return {};
    return image;
}

} // namespace

QImage ReadPictureBounded(const QString &Path, int MaxSide)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return DecodePictureBounded(file.readAll(), MaxSide);
}

QSize PictureHeaderSize(const QByteArray &Bytes, const char *Format)
{
    if (Bytes.isEmpty())
        return {};
    // Unlike in DecodePictureBounded, a JPEG whose header TurboJPEG cannot read is still tried
    // with QImageReader below.
    if (IsJpegData(Bytes) && (!Format || qstricmp(Format, "JPEG") == 0 || qstricmp(Format, "JPG") == 0)) {
        TjHandle tj(tjInitDecompress());
        int width = 0, height = 0, subsamp = 0, colorspace = 0;
        if (tj.handle
            && tjDecompressHeader3(tj.handle, reinterpret_cast<const unsigned char *>(Bytes.constData()),
                   static_cast<unsigned long>(Bytes.size()), &width, &height, &subsamp, &colorspace)
                == 0
            && width > 0 && height > 0)
            return { width, height };
    }
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Format ? QByteArray(Format) : QByteArray());
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // QSize counts 0 x 0 as valid, hence the second test; a default QSize is invalid.
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

QImage DecodePictureBounded(const QByteArray &Bytes, int MaxSide, const char *Format)
{
    const QByteArray &bytes = Bytes;
    if (bytes.isEmpty())
        return {};
    if (IsJpegData(bytes) && (!Format || qstricmp(Format, "JPEG") == 0 || qstricmp(Format, "JPG") == 0)) {
        bool handled = true;
        QImage image = decodeJpeg(bytes, MaxSide, handled);
        // A JPEG that failed in decodeJpeg ends here with a null image; trying Qt next would bring
        // back the partly grey pictures.
        if (handled)
            return image;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Format ? QByteArray(Format) : QByteArray());
    reader.setAllocationLimit(PictureAllocationLimitMB);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // Checked before any pixel is decoded, in 64 bits because the product can exceed an int. 16384
    // x 8192 is exactly the bound and passes. A reader that cannot tell the size in advance gives
    // no picture.
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxPicturePixels)
        return {};
    // Twice MaxSide leaves pixels for the smooth scaling that follows in WriteThumbnail: 4000 x
    // 3000 with MaxSide 150 is read at 300 x 225. Pictures up to twice MaxSide are decoded in
    // full.
    if (MaxSide > 0 && std::max(size.width(), size.height()) > 2 * MaxSide
        && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(2 * MaxSide, 2 * MaxSide, Qt::KeepAspectRatio));
    // The bitmap reader writes into an image of the size and format it announces when it is
    // given one: a file that ends early (or is damaged past its header) then leaves the rest
    // of the picture black instead of whatever the memory held.
    QImage image;
    const QImage::Format format = reader.imageFormat();
    // With a scaled size set, the result would not have the size prepared here, so the prefill is
    // left out.
    if (bytes.startsWith("BM") && format != QImage::Format_Invalid
        && !reader.scaledSize().isValid()) {
        image = QImage(size, format);
        image.fill(0);
    }
    if (!reader.read(&image))
        return {};
    return image;
}

// Width and Height must be above 0, as the longer one is the divisor. For 400 x 300 at 150 the
// height is (300 * 150 + 399) / 400 = 113. Rounding up also keeps a very thin picture at one pixel
// or more: 1000 x 1 gives 150 x 1.
QSize ThumbnailSize(qint64 Width, qint64 Height, int Size)
{
    // Integer arithmetic, rounding the shorter side up.
    int targetWidth = Size;
    int targetHeight = Size;
    if (Width > Height)
        targetHeight = int((Height * Size + Width - 1) / Width);
    else
        targetWidth = int((Width * Size + Height - 1) / Height);
    return { targetWidth, targetHeight };
}

bool WriteThumbnail(const QString &Source, const QString &Target, int Size, TThumbnailFormat Format,
    TThumbnailError *Error)
{
    // Returns false in every case, so that a caller can record the reason and leave in one
    // statement.
    const auto fail = [Error](TThumbnailError Why) {
        if (Error)
            *Error = Why;
        return false;
    };
    if (Error)
        *Error = TThumbnailError::None;
    if (Size <= 0)
        return fail(TThumbnailError::Read);
    // The size of the whole picture decides the preview's proportions, even when it is
    // decoded at a reduced scale.
    QSize fullSize;
    {
        QImageReader probe(Source);
        probe.setAutoTransform(false);
        fullSize = probe.size();
    }
    QImage source = ReadPictureBounded(Source, Size);
    if (source.isNull())
        return fail(TThumbnailError::Read);
    // The header gave no size; the decoded picture's proportions have to do.
    if (!fullSize.isValid())
        fullSize = source.size();
    // One 32-bit format with alpha for all sources, so that transparency lasts until the PNG is
    // written.
    source = source.convertToFormat(QImage::Format_ARGB32);
    const QSize target = ThumbnailSize(fullSize.width(), fullSize.height(), Size);
    // The target already has the right proportions; letting Qt keep the aspect could round the
    // shorter side differently. Small sources are enlarged: 100 x 50 at 150 becomes 150 x 75.
    const QImage scaled = source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QString extension = QFileInfo(Target).suffix().toLower();
    const bool jpeg = Format == TThumbnailFormat::ByExtension
        && (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"));
    QSaveFile file(Target);
    if (!file.open(QIODevice::WriteOnly))
        return fail(TThumbnailError::Write);
    QImageWriter writer(&file, jpeg ? QByteArrayLiteral("jpg") : QByteArrayLiteral("png"));
    // JPEG has no alpha channel, so it is dropped before writing.
    const bool written
        = jpeg ? writer.write(scaled.convertToFormat(QImage::Format_RGB32)) : writer.write(scaled);
    if (!written) {
        file.cancelWriting();
        return fail(TThumbnailError::Write);
    }
    // The commit puts the finished file in the target's place; fail runs only when that did not
    // work.
    return file.commit() || fail(TThumbnailError::Write);
}

} // namespace platform::pictures
