/*
 * Tests the built-in picture component on real files in temporary folders: turning JPEGs upright
 * by their EXIF orientation, writing previews, and refusing damaged input. The JPEGs are drawn
 * with a different colour in each quarter, saved by Qt and then tagged by the exiv2 command line
 * program, which has to be installed. Results are judged from outside, by reading back pixels,
 * sizes, tags and raw bytes. A rule runs through the tests of turning: when Rotate answers false,
 * the file must still hold the same bytes.
 */
#include "platform/pictures/PictureComponent.h"
#include "platform/pictures/ExifOrientation.h"
#include "platform/pictures/PictureFiles.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::pictures;

namespace {

// A picture whose four corners have four colours, so that any turn shows.
QImage cornerPicture(int Width, int Height)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // Odd sizes put the extra column or row in the right or bottom part: a width of 61
            // gives 30 columns left and 31 right.
            const bool right = x >= Width / 2, bottom = y >= Height / 2;
            image.setPixel(x, y,
                !right && !bottom      ? qRgb(255, 0, 0)
                    : right && !bottom ? qRgb(0, 255, 0)
                    : !right           ? qRgb(0, 0, 255)
                                       : qRgb(255, 255, 0));
        }
    }
    return image;
}

// Runs the program without a shell, so an argument may hold spaces without quoting. If it can't be
// started, the result is an empty string.
QString exiv2(const QStringList &Args)
{
    QProcess process;
    process.start(QStringLiteral("exiv2"), Args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A JPEG with EXIF: orientation and a camera make that must survive.
QString writeJpeg(
    const QTemporaryDir &Dir, const QString &Name, int Width, int Height, int Orientation)
{
    const QString path = Dir.filePath(Name);
    EXPECT_TRUE(cornerPicture(Width, Height).save(path, "JPG", 95));
    // The tags go in after saving, as exiv2 edits the finished file in place.
    exiv2({ QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Ascii TestCam"),
        QStringLiteral("-M"),
        QStringLiteral("set Exif.Image.Orientation Short %1").arg(Orientation), path });
    return path;
}

// A file that can't be opened gives the same empty array as an empty file, so tests that need
// content check for that first.
QByteArray fileBytes(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Drops the alpha byte, leaving 0x00RRGGBB.
QRgb colourAt(const QImage &Image, int X, int Y)
{
    return Image.pixel(X, Y) & 0xFFFFFF;
}

// JPEG is lossy, so each channel may be off by up to 39. The corner colours differ by 255 in at
// least one channel and can't be mistaken for each other.
bool near(QRgb A, QRgb B)
{
    return qAbs(qRed(A) - qRed(B)) < 40 && qAbs(qGreen(A) - qGreen(B)) < 40
        && qAbs(qBlue(A) - qBlue(B)) < 40;
}

} // namespace

TEST(PictureComponent, OrientationSixComesOutUprightWithOrientationOneAndOtherTagsKept)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        int width, height; // 64 x 32 turns losslessly; 61 x 37 is re-encoded
    };
    // 64 and 32 are multiples of 16, so the JPEG consists of whole blocks that can be moved as
    // they are. 61 and 37 leave partial blocks at the edges, which don't allow that.
    for (const Case c : { Case { "lossless.jpg", 64, 32 }, Case { "odd.jpg", 61, 37 } }) {
        const QString path = writeJpeg(dir, QString::fromLatin1(c.name), c.width, c.height, 6);
        // Makes sure the tag was really written; without it there would be nothing to turn.
        ASSERT_EQ(ReadExifOrientation(path), 6) << c.name;
        auto advanced = BuiltInPictureComponent()->GetAdvancedInterface();
        ASSERT_TRUE(advanced->Rotate(path)) << c.name;

        // The tag has to be reset along with the turn, or a viewer that obeys it would turn the
        // picture a second time.
        EXPECT_EQ(ReadExifOrientation(path), 1) << c.name;
        const QString tags = exiv2({ QStringLiteral("-pt"), path });
        EXPECT_TRUE(tags.contains(QLatin1String("TestCam"))) << c.name << tags.toStdString();
        const QImage turned = ReadPictureBounded(path);
        // Orientation 6: turned 90 degrees clockwise; every pixel kept, the sides swapped.
        ASSERT_EQ(turned.size(), QSize(c.height, c.width)) << c.name;
        // The top-left corner is now the former bottom-left (blue).
        EXPECT_TRUE(near(colourAt(turned, 2, 2), qRgb(0, 0, 255))) << c.name;
        // The top-right corner is the former top-left (red). A turn the other way would put green
        // at the top left, and a mere swap of the axes red.
        EXPECT_TRUE(near(colourAt(turned, turned.width() - 3, 2), qRgb(255, 0, 0))) << c.name;
    }
}

TEST(PictureComponent, UprightPictureStaysByteIdentical)
{
    QTemporaryDir dir;
    const QString path = writeJpeg(dir, QStringLiteral("upright.jpg"), 40, 30, 1);
    const QByteArray before = fileBytes(path);
    // False also means that there was nothing to turn, not only that the picture couldn't be read.
    EXPECT_FALSE(BuiltInPictureComponent()->GetAdvancedInterface()->Rotate(path));
    EXPECT_EQ(fileBytes(path), before);
}

TEST(PictureComponent, ScalingFollowsTheThumbnailRuleAndWritesPng)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("big.jpg"));
    ASSERT_TRUE(cornerPicture(400, 300).save(source, "JPG"));
    const QString preview = dir.filePath(QStringLiteral("preview.jpg"));
    // Scale answers 0 on success, unlike Rotate, which answers true.
    EXPECT_EQ(BuiltInPictureComponent()->GetAdvancedInterface()->Scale(source, preview, 150), 0);
    const QByteArray bytes = fileBytes(preview);
    EXPECT_TRUE(bytes.startsWith("\x89PNG")); // the component's previews are PNG
    // The longer side becomes 150 and the other follows: 300 * 150 / 400 = 112.5, rounded up to
    // 113.
    EXPECT_EQ(QImage::fromData(bytes).size(), QSize(150, 113));
    EXPECT_EQ(ThumbnailSize(300, 400, 150), QSize(113, 150));
    // A picture smaller than the limit is enlarged to it.
    EXPECT_EQ(ThumbnailSize(100, 100, 150), QSize(150, 150));

    // By extension the shared rule writes JPEG for a ".jpg" target.
    ASSERT_TRUE(WriteThumbnail(source, preview, 150));
    // The PNG written to the same path before is replaced, as the file now starts with the JPEG
    // marker.
    EXPECT_TRUE(fileBytes(preview).startsWith("\xFF\xD8"));

    // Why it failed: the source, or the target.
    TThumbnailError error = TThumbnailError::None;
    EXPECT_FALSE(WriteThumbnail(dir.filePath(QStringLiteral("missing.jpg")), preview, 150,
        TThumbnailFormat::ByExtension, &error));
    EXPECT_EQ(error, TThumbnailError::Read);
    EXPECT_FALSE(WriteThumbnail(source, dir.filePath(QStringLiteral("no/such/folder/p.png")), 150,
        TThumbnailFormat::ByExtension, &error));
    EXPECT_EQ(error, TThumbnailError::Write);
    // The expected errors alternate between Read and Write, so each check would notice a value
    // left over from the call before. A size of 0 counts as Read.
    EXPECT_FALSE(WriteThumbnail(source, preview, 0, TThumbnailFormat::ByExtension, &error));
    EXPECT_EQ(error, TThumbnailError::Read);
}

TEST(PictureComponent, DamagedPicturesGiveFalse)
{
    QTemporaryDir dir;
    // Orientation 6 gives Rotate a reason to act; with 1 it would answer false for an undamaged
    // picture too.
    const QString jpeg = writeJpeg(dir, QStringLiteral("whole.jpg"), 64, 48, 6);
    const QString png = dir.filePath(QStringLiteral("whole.png"));
    ASSERT_TRUE(cornerPicture(64, 48).save(png, "PNG"));

    // The file is closed when the lambda returns, so the bytes are on disk before the path is
    // used.
    const auto write = [&](const QString &Name, const QByteArray &Bytes) {
        const QString path = dir.filePath(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
        return path;
    };
    QByteArray jpegBytes = fileBytes(jpeg);
    QByteArray pngBytes = fileBytes(png);
    // A JPEG whose frame header claims 65000 x 65000 pixels.
    QByteArray hugeJpeg = jpegBytes;
    // After the marker come two bytes of length and one of precision, so the height is at +5 and
    // the width at +7, high byte first: 0xFDE8 is 65000.
    const qsizetype sof = hugeJpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // Without a baseline frame header indexOf gives -1, and the writes below would hit unrelated
    // bytes.
    ASSERT_GT(sof, 0);
    hugeJpeg[sof + 5] = char(0xFD);
    hugeJpeg[sof + 6] = char(0xE8);
    hugeJpeg[sof + 7] = char(0xFD);
    hugeJpeg[sof + 8] = char(0xE8);
    // A PNG whose header claims 100000 x 100000 pixels.
    QByteArray hugePng = pngBytes;
    // The signature, chunk length and chunk type take 16 bytes; then come width and height, four
    // bytes each, high byte first: 0x000186A0 is 100000. The explicit length is needed because the
    // data starts with a zero byte.
    hugePng.replace(16, 8, QByteArray("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));

    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "truncated.jpg", jpegBytes.left(jpegBytes.size() / 2) },
        { "huge.jpg", hugeJpeg },
        { "truncated.png", pngBytes.left(pngBytes.size() / 2) },
        { "huge.png", hugePng },
        { "empty.jpg", QByteArray() },
    };
    auto advanced = BuiltInPictureComponent()->GetAdvancedInterface();
    for (const Case &c : cases) {
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        EXPECT_NE(advanced->Scale(path, dir.filePath(QStringLiteral("out.png")), 100), 0) << c.name;
        EXPECT_FALSE(advanced->Rotate(path)) << c.name;
        EXPECT_EQ(fileBytes(path), c.bytes) << c.name; // never rewritten
    }
}

// Files the fuzzer found: a damaged EXIF directory that libexiv2 writes back unreadably, and a
// JPEG defining its Huffman tables twice, which the lossless turn writes as a scan that no
// longer decodes. Either the operation's result is sound or the picture stays as it was.
TEST(PictureComponent, DamagedFilesAreChangedSoundlyOrLeftAsTheyWere)
{
    // The macro has to be a string literal, as it is joined with the file name pattern at compile
    // time. A missing sample gives an empty array, which the assertions below catch.
    const auto sample = [](const char *Name) {
        // The fuzzer's input: three bytes of choices, then the file.
        return fileBytes(QStringLiteral(ZOK_PICTURE_REGRESSIONS "/%1").arg(QLatin1String(Name)))
            .mid(3);
    };
    QTemporaryDir dir;
    const auto write = [&](const QString &Name, const QByteArray &Bytes) {
        const QString path = dir.filePath(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Bytes);
        return path;
    };

    const QByteArray damaged = sample("orientation-lost-in-damaged-directory.bin");
    ASSERT_FALSE(damaged.isEmpty());
    QByteArray tagged = damaged;
    // SetExifOrientation works on the array itself: after true the new tag must be readable from
    // the file, after false the array must be unchanged.
    if (SetExifOrientation(tagged, 1))
        EXPECT_EQ(ReadExifOrientation(write(QStringLiteral("tagged.jpg"), tagged)), 1);
    else
        EXPECT_EQ(tagged, damaged);

    const QByteArray twice = sample("lossless-turn-of-twice-defined-tables.bin");
    ASSERT_FALSE(twice.isEmpty());
    const QString path = write(QStringLiteral("picture.jpg"), twice);
    // Orientation and size are read before Rotate, which may overwrite both.
    const int before = ReadExifOrientation(path);
    const QSize whole = ReadPictureBounded(path).size();
    if (BuiltInPictureComponent()->GetAdvancedInterface()->Rotate(path)) {
        const QImage upright = ReadPictureBounded(path);
        ASSERT_FALSE(upright.isNull());
        // Orientations 5 to 8 include a quarter turn, so width and height change places; 1 to 4
        // keep them.
        EXPECT_EQ(upright.size(), before >= 5 ? whole.transposed() : whole);
        EXPECT_EQ(ReadExifOrientation(path), 1);
    } else {
        EXPECT_EQ(fileBytes(path), twice);
    }
}
