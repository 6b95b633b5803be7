// Decoding picture bytes under the bounds: header sizes without decoding, reduced decoding
// of photos, and headers that announce far more than the bound.
#include "platform/pictures/PictureFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>


using namespace platform::pictures;

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return image;
}

// A JPEG whose frame header announces w x h before a scan made for 16 x 16.
QByteArray jpegAnnouncing(quint16 w, quint16 h)
{
    QByteArray b = encoded(gradient(16, 16), "JPEG");
    const qsizetype sof = b.indexOf(QByteArray("\xFF\xC0", 2));
    b[sof + 5] = char(h >> 8);
    b[sof + 6] = char(h & 0xFF);
    b[sof + 7] = char(w >> 8);
    b[sof + 8] = char(w & 0xFF);
    return b;
}

// The CRC of PNG chunks.
quint32 crc32Of(const char *data, int size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngAnnouncing(quint32 w, quint32 h)
{
    QByteArray b("\x89PNG\r\n\x1A\n", 8);
    const auto be32 = [&](quint32 v) {
        for (int s = 24; s >= 0; s -= 8)
            b.append(char((v >> s) & 0xFF));
    };
    be32(13);
    const qsizetype chunk = b.size();
    b.append("IHDR");
    be32(w);
    be32(h);
    b.append("\x08\x02\x00\x00\x00", 5);
    be32(crc32Of(b.constData() + chunk, 17));
    // A data chunk of garbage: the size is read before it.
    be32(64);
    b.append("IDAT");
    b.append(QByteArray(64, '\x5A'));
    be32(0);
    return b;
}

} // namespace

TEST(PictureBounds, HeaderSizesWithoutDecoding)
{
    EXPECT_EQ(PictureHeaderSize(encoded(gradient(30, 20), "PNG")), QSize(30, 20));
    EXPECT_EQ(PictureHeaderSize(encoded(gradient(30, 20), "JPEG"), "JPEG"), QSize(30, 20));
    EXPECT_EQ(PictureHeaderSize(pngAnnouncing(40000, 40000), "PNG"), QSize(40000, 40000));
    EXPECT_EQ(PictureHeaderSize(jpegAnnouncing(40000, 40000)), QSize(40000, 40000));
    EXPECT_FALSE(PictureHeaderSize(QByteArray("\x89PNG\r\n\x1A\n", 8)).isValid());
    EXPECT_FALSE(PictureHeaderSize(QByteArray()).isValid());
}

TEST(PictureBounds, PhotosDecodeReducedTowardsTheSizeAsked)
{
    const QByteArray jpeg = encoded(gradient(1600, 1200), "JPEG");
    EXPECT_EQ(DecodePictureBounded(jpeg).size(), QSize(1600, 1200));
    EXPECT_EQ(DecodePictureBounded(jpeg, 200).size(), QSize(200, 150));
    EXPECT_EQ(DecodePictureBounded(jpeg, 500).size(), QSize(600, 450)); // 3/8
    EXPECT_EQ(DecodePictureBounded(jpeg, 5000).size(), QSize(1600, 1200)) << "never enlarged";
    EXPECT_EQ(DecodePictureBounded(encoded(gradient(64, 48), "PNG"), 0, "PNG").size(), QSize(64, 48));
}

// Headers far beyond the bound: nothing is decoded at full size, and the answer comes fast.
TEST(PictureBounds, HugeHeadersAreNeverDecodedWhole)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(DecodePictureBounded(pngAnnouncing(40000, 40000)).isNull());
    EXPECT_TRUE(DecodePictureBounded(jpegAnnouncing(40000, 40000)).isNull());
    EXPECT_TRUE(DecodePictureBounded(jpegAnnouncing(40000, 40000), 100).isNull());
    EXPECT_LT(timer.elapsed(), 5000);
}

// A bitmap file that ends early decodes with the part it lacks black: never with what the
// memory held before.
TEST(PictureBounds, FilesEndingEarlyLeaveTheRestBlack)
{
    QImage white(64, 64, QImage::Format_RGB32);
    white.fill(Qt::white);
    for (const char *format : { "BMP" }) {
        const QByteArray whole = encoded(white, format);
        int decoded = 0;
        for (const double kept : { 0.3, 0.5, 0.8 }) {
            SCOPED_TRACE(std::string(format) + " " + std::to_string(kept));
            const QByteArray cut = whole.left(qsizetype(whole.size() * kept));
            // Memory of the picture's size, filled and given back, as a plan's other pictures
            // leave it.
            for (int k = 0; k < 4; ++k) {
                QImage dirty(64, 64, QImage::Format_RGB32);
                dirty.fill(qRgb(90, 200, 30));
            }
            const QImage image = DecodePictureBounded(cut);
            if (image.isNull())
                continue;
            ASSERT_EQ(image.size(), QSize(64, 64));
            ++decoded;
            int whites = 0, blacks = 0;
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const QRgb p = image.pixel(x, y) | 0xFF000000u;
                    whites += p == 0xFFFFFFFFu;
                    blacks += p == 0xFF000000u;
                }
            }
            EXPECT_EQ(whites + blacks, 64 * 64);
            EXPECT_GT(blacks, 0);
        }
        EXPECT_GT(decoded, 0) << format;
    }
}
