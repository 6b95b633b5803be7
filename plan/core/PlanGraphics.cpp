/*
 * Keeps pictures in the bytes they were loaded from and turns them into pixels only on request. A
 * load tests the signature, takes the size from the header, stores the bytes and clears the cached
 * images; ToImage and ImageForSize later fill those caches from the bytes. The assignImage
 * overrides go the other way and make freshly encoded bytes the stored form, except in TMetafile,
 * which refuses pixels. The free functions at the end pick a class by name or by content, or find
 * where a picture begins in a longer block, and rest on the same signatures as the loaders.
 */
#include "plan/core/PlanGraphics.h"

#include "platform/pictures/Metafiles.h"
#include "platform/pictures/PictureFiles.h"
#include "platform/rtl/Streams.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace plan {

namespace {

// The lengths are given because some signatures below contain zero bytes; built from a bare C
// string, such an array would end at the first zero.
const QByteArray PngSignature("\x89PNG\r\n\x1A\n", 8);
const QByteArray JpegSignature("\xFF\xD8\xFF", 3);
const QByteArray BmpSignature("BM", 2);
const QByteArray EmfSignature(" EMF", 4);
const QByteArray WmfPlaceableKey("\xD7\xCD\xC6\x9A", 4);
// Signatures of the formats that only TWICImage takes.
const std::array<QByteArray, 5> OtherSignatures { QByteArray("GIF8", 4), QByteArray("II*\0", 4),
    QByteArray("MM\0*", 4), QByteArray("RIFF", 4), QByteArray("\0\0\1\0", 4) };

// A little-endian value at an offset; 0 when the bytes end before it.
template <typename T> T valueAt(const QByteArray &data, qsizetype at)
{
    // The buffer starts zeroed, so a value cut off part-way keeps the low bytes that are there: a
    // 32-bit read over the three bytes 5, 0, 0 gives 5.
    unsigned char raw[sizeof(T)] = {};
    const QByteArray part = data.mid(at, qsizetype(sizeof(T)));
    std::copy(part.cbegin(), part.cend(), raw);
    return qFromLittleEndian<T>(raw);
}

std::int32_t int32At(const QByteArray &data, qsizetype at)
{
    return valueAt<std::int32_t>(data, at);
}

std::int16_t int16At(const QByteArray &data, qsizetype at)
{
    return valueAt<std::int16_t>(data, at);
}

// A negative position is expected here: FindGraphicSignature steps back 40 bytes from each
// signature it finds, so one found at 10 asks about -30 and is refused. The length test also
// covers the bounds that TMetafile::LoadFromBytes reads afterwards.
bool isEmfAt(const QByteArray &data, qsizetype at)
{
    return at >= 0 && data.size() - at >= 88 && int32At(data, at) == 1
        && data.mid(at + 40, 4) == EmfSignature;
}

bool isWmfAt(const QByteArray &data, qsizetype at)
{
    // These 22 bytes cover every header field that TMetafile::LoadFromBytes reads, the last being
    // the 16-bit value at offset 14.
    if (at < 0 || data.size() - at < 22)
        return false;
    if (data.mid(at, 4) == WmfPlaceableKey)
        return true;
    // A metafile without the placeable key is accepted too, but it announces no bounds, so
    // LoadFromBytes leaves its size at 0 by 0.
    const QByteArray head = data.mid(at, 4);
    return head == QByteArray("\1\0\x09\0", 4) || head == QByteArray("\2\0\x09\0", 4);
}

bool isMetafileAt(const QByteArray &data, qsizetype at)
{
    return isEmfAt(data, at) || isWmfAt(data, at);
}

bool startsWithAt(const QByteArray &data, qsizetype at, const QByteArray &signature)
{
    return at >= 0 && data.size() - at >= signature.size()
        && data.mid(at, signature.size()) == signature;
}

bool classStartsAt(const QString &className, const QByteArray &data, qsizetype at)
{
    if (className == QLatin1String("TBitmap"))
        return startsWithAt(data, at, BmpSignature);
    if (className == QLatin1String("TJPEGImage"))
        return startsWithAt(data, at, JpegSignature);
    if (className == QLatin1String("TPngImage"))
        return startsWithAt(data, at, PngSignature);
    if (className == QLatin1String("TMetafile"))
        return isMetafileAt(data, at);
    if (className == QLatin1String("TWICImage")) {
        // TWICImage also takes the formats that have a class of their own: its loader accepts
        // whatever the image reader knows, and its assignImage stores PNG.
        if (startsWithAt(data, at, BmpSignature) || startsWithAt(data, at, JpegSignature)
            || startsWithAt(data, at, PngSignature))
            return true;
        return std::any_of(OtherSignatures.begin(), OtherSignatures.end(),
            [&](const QByteArray &s) { return startsWithAt(data, at, s); });
    }
    return false;
}

} // namespace

// --- TGraphic ---

void TGraphic::LoadFromFile(const QString &fileName)
{
    platform::rtl::TFileStream file(fileName, platform::rtl::TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TGraphic::LoadFromStream(platform::rtl::TStream &stream)
{
    LoadFromBytes(stream.ReadBytes(stream.Remaining()));
}

void TGraphic::SaveToStream(platform::rtl::TStream &stream) const
{
    // Only the bytes are written, with no length in front. As LoadFromStream takes all that
    // remains, a caller that puts more data behind the picture must store the length itself.
    stream.WriteBytes(FData);
}

void TGraphic::Assign(const TGraphic &source)
{
    if (&source == this)
        return;
    if (source.ClassName() == ClassName()) {
        LoadFromBytes(source.FData);
        return;
    }
    if (source.Empty()) {
        FData.clear();
        FImage = QImage();
        return;
    }
    // A source that cannot be decoded gives a null image, which encodeRaster refuses before it
    // changes this graphic. A source above the pixel bound arrives reduced.
    assignImage(source.ToImage());
}

QImage TGraphic::ToImage() const
{
    if (!FDecoded) {
        // Set before decoding, so that a failure is remembered as well: later calls return the
        // null image without trying the same bytes again.
        FDecoded = true;
        FImage = platform::pictures::DecodePictureBounded(FData, 0, rasterFormat());
    }
    return FImage;
}

QImage TGraphic::ImageForSize(QSize Shown) const
{
    // Widened before multiplying, since 60000 by 60000 pixels is already beyond a 32-bit int.
    const qint64 pixels = qint64(FSize.width()) * FSize.height();
    const int longer = std::max(FSize.width(), FSize.height());
    const int shown = std::max(Shown.width(), Shown.height());
    // Small pictures, and pictures not much larger than shown, are decoded whole once.
    if (pixels <= platform::pictures::MaxPicturePixels
        && (pixels <= WholeDecodePixels || longer <= 2 * shown))
        return ToImage();
    // Others towards the longer side shown, in steps of powers of two so that a zoom does not
    // decode again at every step; never larger than the picture.
    int side = 64;
    // With a longer side of 10000 shown at 900, side doubles from 64 up to 1024. Shown at 9000, a
    // picture above the pixel bound would reach 16384 and is then cut back to 10000.
    while (side < shown && side < longer)
        side *= 2;
    side = std::min(side, std::max(longer, 1));
    const QSize key(side, side);
    // The key is noted even when the decode fails, so an undecodable picture is not tried again
    // until another step is asked for.
    if (FReducedFor != key) {
        FReducedFor = key;
        FReduced = platform::pictures::DecodePictureBounded(FData, side, rasterFormat());
    }
    return FReduced;
}

void TGraphic::loadRaster(const QByteArray &bytes, const char *format)
{
    // The header is read before any member changes, so bytes that are refused leave the present
    // picture as it was. The message drops the leading T of the class name.
    const QSize size = platform::pictures::PictureHeaderSize(bytes, format);
    if (!size.isValid())
        throw EInvalidGraphic(QStringLiteral("%1 image is not valid").arg(ClassName().mid(1)));
    FData = bytes;
    FSize = size;
    FImage = QImage();
    FDecoded = false;
    FReduced = QImage();
    FReducedFor = QSize();
}

void TGraphic::encodeRaster(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding goes into a local array, and the members are replaced only once it has succeeded.
    if (image.isNull() || !image.save(&buffer, format, quality))
        throw EInvalidGraphic(
            QStringLiteral("Cannot convert the picture into a %1").arg(ClassName()));
    FData = bytes;
    FSize = image.size();
    // The given pixels are kept as the decoded image and not read back from the bytes, so a JPEG
    // shows its compression losses only after its bytes are loaded again.
    FImage = image;
    FDecoded = true;
    FReduced = QImage();
    FReducedFor = QSize();
}

// --- the classes ---

std::unique_ptr<TGraphic> TBitmapGraphic::NewOfSameClass() const
{
    return std::make_unique<TBitmapGraphic>();
}

void TBitmapGraphic::LoadFromBytes(const QByteArray &bytes)
{
    if (!bytes.startsWith(BmpSignature))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    loadRaster(bytes, "BMP");
}

void TBitmapGraphic::assignImage(const QImage &image)
{
    // A bitmap has no alpha channel: what is transparent shows white.
    if (!image.hasAlphaChannel()) {
        encodeRaster(image, "BMP");
        return;
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    // Painting has to be finished before encodeRaster saves flat and keeps a shared copy of it.
    painter.end();
    encodeRaster(flat, "BMP");
}

std::unique_ptr<TGraphic> TJPEGImage::NewOfSameClass() const
{
    return std::make_unique<TJPEGImage>();
}

void TJPEGImage::LoadFromBytes(const QByteArray &bytes)
{
    if (!bytes.startsWith(JpegSignature))
        throw EInvalidGraphic(QStringLiteral("JPEGImage image is not valid"));
    loadRaster(bytes, "JPEG");
}

void TJPEGImage::assignImage(const QImage &image)
{
    encodeRaster(image, "JPEG", CompressionQuality);
}

std::unique_ptr<TGraphic> TPngImage::NewOfSameClass() const
{
    return std::make_unique<TPngImage>();
}

void TPngImage::LoadFromBytes(const QByteArray &bytes)
{
    if (!bytes.startsWith(PngSignature))
        throw EInvalidGraphic(QStringLiteral("PngImage image is not valid"));
    loadRaster(bytes, "PNG");
}

void TPngImage::assignImage(const QImage &image)
{
    encodeRaster(image, "PNG");
}

std::unique_ptr<TGraphic> TMetafile::NewOfSameClass() const
{
    return std::make_unique<TMetafile>();
}

void TMetafile::LoadFromBytes(const QByteArray &bytes)
{
    // Wide sums: the bounds come from the file and may lie anywhere in the 32-bit range.
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (isEmfAt(bytes, 0)) {
        // rclBounds: the inclusive pixel box of the picture.
        width = std::int64_t(int32At(bytes, 16)) - int32At(bytes, 8) + 1;
        // Both edges count: top 0 and bottom 99 make a height of 100.
        height = std::int64_t(int32At(bytes, 20)) - int32At(bytes, 12) + 1;
    } else if (isWmfAt(bytes, 0)) {
        if (bytes.startsWith(WmfPlaceableKey)) {
            const int unitsPerInch = valueAt<std::uint16_t>(bytes, 14);
            // The box is converted from file units to pixels at 96 per inch: 2880 units at 1440
            // per inch give 192 pixels. Multiplying first leaves the rounding to the one division.
            // With 0 units per inch the size stays 0, which avoids dividing by zero.
            if (unitsPerInch > 0) {
                width = (std::int64_t(int16At(bytes, 10)) - int16At(bytes, 6)) * 96 / unitsPerInch;
                height = (std::int64_t(int16At(bytes, 12)) - int16At(bytes, 8)) * 96 / unitsPerInch;
            }
        }
    } else {
        throw EInvalidGraphic(QStringLiteral("Metafile is not valid"));
    }
    FData = bytes;
    FImage = QImage();
    FDecoded = false;
    FReduced = QImage();
    FReducedFor = QSize();
    // Reversed bounds give a negative side, which becomes 0, and huge ones stop at
    // MaxMetafileSide. The cast to int must come after the clamp, because the 64-bit sums may not
    // fit.
    FWidth = int(std::clamp<std::int64_t>(width, 0, MaxMetafileSide));
    FHeight = int(std::clamp<std::int64_t>(height, 0, MaxMetafileSide));
    FSize = QSize(FWidth, FHeight);
}

namespace {

// The metafile drawn on white at size; null when the reader refuses it.
QImage renderOnWhite(const QByteArray &bytes, QSize size)
{
    const QImage drawn = platform::pictures::RenderMetafile(bytes, size);
    if (drawn.isNull())
        return {};
    QImage result(size, QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(0, 0, drawn);
    return result;
}

} // namespace

QImage TMetafile::ToImage() const
{
    if (!FDecoded) {
        FDecoded = true;
        // A metafile without a usable size is still drawn at 1 pixel a side, because an image with
        // a side of 0 would be null.
        const QSize size(std::max(FWidth, 1), std::max(FHeight, 1));
        FImage = renderOnWhite(FData, size);
        if (FImage.isNull()) {
            // Refused by the reader: a white picture of its size stands in.
            FImage = QImage(size, QImage::Format_RGB32);
            FImage.fill(Qt::white);
        }
    }
    return FImage;
}

QImage TMetafile::ImageForSize(QSize Shown) const
{
    // The drawing is played again at exactly the size asked for, so the steps of the raster
    // version are not needed and the result may be larger than the size in the header.
    const QSize size(std::clamp(Shown.width(), 1, MaxMetafileSide),
        std::clamp(Shown.height(), 1, MaxMetafileSide));
    if (FReducedFor != size) {
        FReducedFor = size;
        FReduced = renderOnWhite(FData, size);
    }
    return FReduced;
}

void TMetafile::assignImage(const QImage &)
{
    throw EInvalidGraphic(QStringLiteral("Cannot convert the picture into a TMetafile"));
}

std::unique_ptr<TGraphic> TWICImage::NewOfSameClass() const
{
    return std::make_unique<TWICImage>();
}

void TWICImage::LoadFromBytes(const QByteArray &bytes)
{
    // There is no signature test here; without a format name the reader decides by content.
    loadRaster(bytes, nullptr);
}

void TWICImage::assignImage(const QImage &image)
{
    encodeRaster(image, "PNG");
}

// --- factories ---

std::unique_ptr<TGraphic> NewGraphicOfClass(const QString &className)
{
    if (className == QLatin1String("TBitmap"))
        return std::make_unique<TBitmapGraphic>();
    if (className == QLatin1String("TJPEGImage"))
        return std::make_unique<TJPEGImage>();
    if (className == QLatin1String("TPngImage"))
        return std::make_unique<TPngImage>();
    if (className == QLatin1String("TMetafile"))
        return std::make_unique<TMetafile>();
    if (className == QLatin1String("TWICImage"))
        return std::make_unique<TWICImage>();
    return nullptr;
}

std::unique_ptr<TGraphic> NewGraphicForContent(const QByteArray &bytes)
{
    if (bytes.startsWith(BmpSignature))
        return std::make_unique<TBitmapGraphic>();
    if (bytes.startsWith(JpegSignature))
        return std::make_unique<TJPEGImage>();
    if (bytes.startsWith(PngSignature))
        return std::make_unique<TPngImage>();
    if (isMetafileAt(bytes, 0))
        return std::make_unique<TMetafile>();
    // The image reader is asked last, since it would also recognise bitmaps, JPEGs and PNGs and
    // they would end up as TWICImage. Only the format is probed, so LoadFromBytes may still refuse
    // the bytes.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!QImageReader(&buffer).format().isEmpty())
        return std::make_unique<TWICImage>();
    return nullptr;
}

qsizetype FindGraphicSignature(const QString &className, const QByteArray &data)
{
    // The form this program writes: a 32-bit length of the file bytes, then the bytes.
    if (data.size() >= 4 && int32At(data, 0) == data.size() - 4
        && classStartsAt(className, data, 4))
        return 4;
    // Without that length the signatures are searched for anywhere in data, and the earliest hit
    // of any of them wins: a PNG signature at 20 and a bitmap one at 12 give 12.
    QList<QByteArray> signatures;
    if (className == QLatin1String("TBitmap"))
        signatures = { BmpSignature };
    else if (className == QLatin1String("TJPEGImage"))
        signatures = { JpegSignature };
    else if (className == QLatin1String("TPngImage"))
        signatures = { PngSignature };
    else if (className == QLatin1String("TWICImage"))
        signatures = { BmpSignature, JpegSignature, PngSignature, OtherSignatures[0],
            OtherSignatures[1], OtherSignatures[2], OtherSignatures[3], OtherSignatures[4] };
    qsizetype best = -1;
    for (const QByteArray &signature : signatures) {
        const qsizetype at = data.indexOf(signature);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    if (className == QLatin1String("TMetafile")) {
        // The EMF signature stands 40 bytes inside the header, so a hit at 52 means a picture
        // starting at 12. Hits whose surroundings are not an EMF header are passed over.
        for (qsizetype at = data.indexOf(EmfSignature); at >= 0;
             at = data.indexOf(EmfSignature, at + 1)) {
            if (isEmfAt(data, at - 40)) {
                best = at - 40;
                break;
            }
        }
        // Only the placeable key is searched for. A metafile without it is found through the
        // length form above and not otherwise.
        const qsizetype wmf = data.indexOf(WmfPlaceableKey);
        if (wmf >= 0 && isWmfAt(data, wmf) && (best < 0 || wmf < best))
            best = wmf;
    }
    return best;
}

} // namespace plan
