/*
 * Reads and changes the EXIF data of pictures through libexiv2, working on whole file images held
 * in memory. The functions that parse mute the library's log first and turn any exception into 0
 * or false. Changes are made on bytes in memory, and a file on disk is written only by the last
 * step, ReplaceFileContent. An image's readMetadata has to run before its tags are looked at or
 * changed, since opening alone loads none of them.
 */
#include "platform/pictures/ExifOrientation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exiv2/exiv2.hpp>

#include <memory>
#include <mutex>

namespace platform::pictures {

namespace {

// libexiv2 writes its warnings to stderr; the callers report failures themselves.
void muteExiv2()
{
    // The log level is global to the library, so it is set once however many threads arrive here
    // together.
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

QByteArray readAll(const QString &Path, bool &Ok)
{
    QFile file(Path);
    Ok = file.open(QIODevice::ReadOnly);
    return Ok ? file.readAll() : QByteArray();
}

// The library hands images out in its own owning pointer; ours takes them over.
std::unique_ptr<Exiv2::Image> openBytes(const QByteArray &Bytes)
{
    // Only release() is used on the library's pointer, so this builds whether that is an auto_ptr
    // or a unique_ptr.
    return std::unique_ptr<Exiv2::Image>(Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte *>(Bytes.constData()), long(Bytes.size()))
                                             .release());
}

// Bytes is assigned only after the full length has arrived; a short read or an empty result leaves
// it as it was.
bool readBack(Exiv2::Image &Image, QByteArray &Bytes)
{
    Exiv2::BasicIo &io = Image.io();
    if (io.open() != 0)
        return false;
    io.seek(0, Exiv2::BasicIo::beg);
    const long size = io.size();
    Exiv2::DataBuf data = io.read(size);
    io.close();
    if (data.size_ != size || size <= 0)
        return false;
    Bytes = QByteArray(reinterpret_cast<const char *>(data.pData_), int(size));
    return true;
}

} // namespace

int ReadExifOrientation(const QString &Path)
{
    muteExiv2();
    try {
        bool ok = false;
        const QByteArray bytes = readAll(Path, ok);
        if (!ok || bytes.isEmpty())
            return 0;
        auto image = openBytes(bytes);
        if (!image.get())
            return 0;
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (found == exif.end() || found->count() < 1)
            return 0;
        const long value = found->toLong();
        // Values outside 1 to 8 count as no orientation: a stored 9 gives 0, which
        // TBuiltInAdvanced::Rotate takes as nothing to turn.
        return value >= 1 && value <= 8 ? int(value) : 0;
    } catch (...) {
        return 0;
    }
}

bool HasExifData(const QString &Path)
{
    muteExiv2();
    try {
        bool ok = false;
        const QByteArray bytes = readAll(Path, ok);
        if (!ok || bytes.isEmpty())
            return false;
        auto image = openBytes(bytes);
        if (!image.get())
            return false;
        image->readMetadata();
        return !image->exifData().empty();
    } catch (...) {
        return false;
    }
}

bool SetExifOrientation(QByteArray &Bytes, int Orientation)
{
    muteExiv2();
    try {
        auto image = openBytes(Bytes);
        if (!image.get())
            return false;
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        // No EXIF block is created for a picture without one; the caller gets false and its bytes
        // unchanged.
        if (exif.empty())
            return false;
        // EXIF stores this tag as a 16-bit value, hence the cast; the assignment adds the tag when
        // only other EXIF data exists.
        exif["Exif.Image.Orientation"] = std::uint16_t(Orientation);
        image->writeMetadata();
        QByteArray written;
        if (!readBack(*image, written))
            return false;
        // libexiv2 may write a damaged directory back without a word: only a result that
        // reads back with the new tag counts.
        auto check = openBytes(written);
        if (!check.get())
            return false;
        check->readMetadata();
        const Exiv2::ExifData &result = check->exifData();
        const auto found = result.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (found == result.end() || found->count() < 1 || found->toLong() != Orientation)
            return false;
        Bytes = written;
        return true;
    } catch (...) {
        return false;
    }
}

// The copied EXIF data includes the source's orientation, so a caller that has already turned the
// pixels must set the tag afterwards, as TBuiltInAdvanced::Rotate does.
bool CopyMetadata(const QByteArray &From, QByteArray &To)
{
    muteExiv2();
    try {
        auto source = openBytes(From);
        auto target = openBytes(To);
        if (!source.get() || !target.get())
            return false;
        source->readMetadata();
        target->readMetadata();
        target->setMetadata(*source);
        target->writeMetadata();
        return readBack(*target, To);
    } catch (...) {
        return false;
    }
}

bool ReplaceFileContent(const QString &Path, const QByteArray &Bytes)
{
    // QSaveFile writes a temporary file in the same folder and renames it over the target.
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(Bytes) != Bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The target changes only here; every earlier return leaves the old file in place.
    return file.commit();
}

bool WriteExifOrientation(const QString &Path, int Orientation)
{
    bool ok = false;
    QByteArray bytes = readAll(Path, ok);
    if (!ok || bytes.isEmpty() || !SetExifOrientation(bytes, Orientation))
        return false;
    return ReplaceFileContent(Path, bytes);
}

} // namespace platform::pictures
