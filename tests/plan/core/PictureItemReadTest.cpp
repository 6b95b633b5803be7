// Picture items of a plan file read as they were read through zlib's streaming inflation
// and the parse of the inflated text as characters: random pictures of every kind, whole
// and damaged in their compressed stream or in their file bytes.
#include "plan/core/PlanGraphics.h"
#include "plan/core/PlanValueStream.h"
#include "platform/rtl/Cp1252.h"
#include "tests/plan/core/PictureReadReference.h"
#include "tests/platform/pictures/MetafileSamples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>

#include <memory>
#include <typeinfo>

using namespace plan;
using platform::rtl::Cp1252ToString;
using platform::rtl::StringToCp1252;

namespace {

constexpr std::int32_t PictureId = 24005;

QByteArray encoded(QRandomGenerator &rng, int w, int h, const char *format)
{
    QImage image(w, h, rng.bounded(3) ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    const int noise = rng.bounded(3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                qRgba((x * 255) / w, (y * 255) / h,
                    noise ? int(rng.bounded(256)) : ((x ^ y) * 3) & 0xFF, 255 - (x & 7)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 30 + rng.bounded(70));
    return bytes;
}

// A picture file of a random kind (bitmap, JPEG, PNG, metafile, TIFF or PNG as another
// readable format) and its class.
std::pair<QString, QByteArray> randomPicture(QRandomGenerator &rng)
{
    const int w = 1 + rng.bounded(rng.bounded(4) ? 64 : 400);
    const int h = 1 + rng.bounded(rng.bounded(4) ? 48 : 300);
    switch (rng.bounded(5)) {
    case 0:
        return { QStringLiteral("TBitmap"), encoded(rng, w, h, "BMP") };
    case 1:
        return { QStringLiteral("TJPEGImage"), encoded(rng, w, h, "JPEG") };
    case 2:
        return { QStringLiteral("TPngImage"), encoded(rng, w, h, "PNG") };
    case 3:
        return { QStringLiteral("TMetafile"), metafilesamples::redRectangleEmf() };
    default: {
        const QByteArray tiff = encoded(rng, w, h, "TIFF");
        return { QStringLiteral("TWICImage"), tiff.isEmpty() ? encoded(rng, w, h, "PNG") : tiff };
    }
    }
}

// The file bytes with a header that announces 40000 x 40000 pixels.
QByteArray hugeHeader(const QString &className, QByteArray bytes)
{
    const auto put32 = [&](qsizetype at, std::uint32_t v, bool bigEndian) {
        if (at + 4 > bytes.size())
            return;
        char raw[4];
        if (bigEndian)
            qToBigEndian(v, raw);
        else
            qToLittleEndian(v, raw);
        bytes.replace(at, 4, raw, 4);
    };
    if (className == QLatin1String("TBitmap")) {
        put32(18, 40000, false);
        put32(22, 40000, false);
    } else if (className == QLatin1String("TPngImage")) {
        put32(16, 40000, true);
        put32(20, 40000, true);
    } else if (className == QLatin1String("TMetafile")) {
        put32(16, 40000, false);
        put32(20, 40000, false);
    } else {
        // JPEG (and anything else): every frame header's height and width.
        for (qsizetype at = bytes.indexOf("\xFF\xC0"); at >= 0 && at + 9 <= bytes.size();
             at = bytes.indexOf("\xFF\xC0", at + 2)) {
            bytes[at + 5] = char(0x9C);
            bytes[at + 6] = char(0x40);
            bytes[at + 7] = char(0x9C);
            bytes[at + 8] = char(0x40);
        }
    }
    return bytes;
}

// The component text of a picture file, laid out as this program writes it.
QString componentText(const QString &className, const QByteArray &file)
{
    QByteArray data;
    data.append(char(className.size()));
    data.append(className.toLatin1());
    char size[4];
    qToLittleEndian<std::int32_t>(std::int32_t(file.size()), size);
    data.append(size, 4);
    data.append(file);
    const QByteArray hex = data.toHex().toUpper();
    QString text = QStringLiteral("object TImage\r\n  Left = 0\r\n  Top = 0\r\n  Width = 105\r\n"
                                  "  Height = 105\r\n  Picture.Data = {");
    for (qsizetype at = 0; at < hex.size(); at += 64)
        text += QStringLiteral("\r\n    ") + QString::fromLatin1(hex.mid(at, 64));
    return text + QStringLiteral("}\r\nend\r\n");
}

// What reading the item into an empty picture gave: the error, or the picture's class,
// size, the item it saves back and its pixels.
QString described(const std::unique_ptr<TGraphic> &graphic)
{
    if (!graphic)
        return QStringLiteral("none");
    platform::rtl::TMemoryStream saved;
    WriteRawGraphic(saved, PictureId, graphic.get());
    // Pictures that announce a huge size give their pixels only at a bounded decode, the same
    // function of the same bytes: their pixels are left out to keep the test quick.
    const bool huge = qint64(graphic->Width()) * graphic->Height() > 4 * 1024 * 1024;
    const QImage pixels
        = huge ? QImage() : graphic->ToImage().convertToFormat(QImage::Format_ARGB32);
    const QByteArray pixelBytes(reinterpret_cast<const char *>(pixels.constBits()),
        pixels.isNull() ? 0 : qsizetype(pixels.sizeInBytes()));
    return QStringLiteral("%1 %2x%3 saved %4 pixels %5x%6 %7")
        .arg(graphic->ClassName())
        .arg(graphic->Width())
        .arg(graphic->Height())
        .arg(QString::fromLatin1(saved.Data().toHex()))
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(qHash(pixelBytes));
}

template <typename Read> QString outcomeOf(Read read)
{
    try {
        std::unique_ptr<TGraphic> graphic;
        read(graphic);
        return described(graphic);
    } catch (const platform::rtl::Exception &e) {
        return QString::fromLatin1(typeid(e).name()) + QLatin1Char(' ') + e.Message();
    }
}

// The item read the old way: zlib's streaming inflation, the text parsed as characters.
void referenceRead(std::unique_ptr<TGraphic> &target, const QString &item)
{
    const std::optional<QByteArray> text
        = planreference::zlibReference(StringToCp1252(item), MaxInflatedSize);
    if (!text)
        throw EZDecompressionError(QStringLiteral("Decompression error"));
    if (text->isEmpty())
        return;
    std::unique_ptr<TGraphic> picture = planreference::referenceComponent(Cp1252ToString(*text));
    if (auto *jpeg = dynamic_cast<TJPEGImage *>(picture.get()))
        jpeg->Performance = TJPEGPerformance::jpBestSpeed;
    target = std::move(picture);
}

} // namespace

// Pictures of every kind, whole or with their file bytes cut, flipped or announcing a huge
// size, compressed as plan files hold them and then whole, cut, flipped, with a wrong
// checksum or bytes after the end: the item gives the error, or the picture, its saved
// item and its pixels that the old way gave.
TEST(PictureItemRead, ItemsReadAsThroughTheStreamingInflation)
{
    QRandomGenerator rng(8787);
    int pictures = 0, errors = 0;
    for (int i = 0; i < 400; ++i) {
        auto [className, file] = randomPicture(rng);
        ASSERT_FALSE(file.isEmpty()) << i;
        switch (rng.bounded(6)) {
        case 0:
            file.truncate(rng.bounded(int(file.size())));
            break;
        case 1:
            for (int k = 1 + rng.bounded(4); k > 0; --k)
                file[rng.bounded(int(file.size()))] ^= char(1 << rng.bounded(8));
            break;
        case 2:
            file = hugeHeader(className, file);
            break;
        default:
            break;
        }
        QByteArray stream = StringToCp1252(
            CompressText(componentText(className, file), TCompressionLevel(rng.bounded(4))));
        switch (rng.bounded(8)) {
        case 0:
            stream.truncate(rng.bounded(int(stream.size())));
            break;
        case 1:
            stream[2 + rng.bounded(int(stream.size()) - 2)] ^= char(1 << rng.bounded(8));
            break;
        case 2:
            stream[stream.size() - 1 - rng.bounded(4)] ^= char(1 + rng.bounded(255));
            break;
        case 3:
            stream.append(QByteArray(1 + rng.bounded(20), char(rng.bounded(256))));
            break;
        default:
            break;
        }
        const TRawVariant item(Cp1252ToString(stream));
        const QString expected
            = outcomeOf([&](std::unique_ptr<TGraphic> &g) { referenceRead(g, item.AsString()); });
        const QString actual = outcomeOf(
            [&](std::unique_ptr<TGraphic> &g) { AssignRawGraphic(PictureId, g, PictureId, item); });
        ASSERT_EQ(actual.toStdString(), expected.toStdString())
            << i << " " << className.toStdString();
        ++(expected.startsWith(QLatin1Char('T')) ? pictures : errors);
    }
    EXPECT_GT(pictures, 150);
    EXPECT_GT(errors, 100);
}
