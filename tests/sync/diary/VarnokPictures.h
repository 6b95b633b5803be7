/*
 * Supplies picture tests with JPEG bytes of a chosen orientation, tables for both sides and a
 * temporary folder. TestJpeg and ExifOrientation share one byte layout, so a change to one needs
 * the same change in the other. PictureScope redirects static settings of TAppContext while it
 * lives, so it has to outlive the code that reads them.
 */
#pragma once

#include "VarnokTestDatabases.h"

#include "platform/pictures/PictureComponent.h"
#include "sync/core/AppContext.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SQLite3Statement.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

// Pictures for the diary picture tests: the host and app picture tables, JPEG files with an
// EXIF orientation, and a temporary folder of the test's own.
namespace varnoktest {

// A JPEG of the size, left half red, with a minimal EXIF block holding the orientation
// (none for 0).
inline QByteArray TestJpeg(int Width, int Height, int Orientation)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    {
        // The inner block ends the painter before the image is saved; a QPainter should no longer
        // be active on an image that is read.
        QPainter p(&image);
        p.fillRect(0, 0, Width / 2, Height, Qt::red);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    if (Orientation <= 0)
        return bytes;
    // The length is given because the literal contains zero bytes, at which a C string would end.
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    exif.append(char(Orientation)).append('\0').append('\0').append('\0');
    exif.append(QByteArray(4, '\0'));
    // A segment's length counts its own two bytes: 24 + 4 + 4 bytes of content make 32, so 34 is
    // stored, high byte first.
    const int length = int(exif.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1)).append(char(length >> 8)).append(char(length & 0xFF));
    segment.append(exif);
    // The block goes behind the two-byte start marker, or behind an APP0 segment if one follows.
    // That segment's length counts from byte 4, so a length of 16 gives position 20.
    int at = 2;
    if (uchar(bytes[2]) == 0xFF && uchar(bytes[3]) == 0xE0)
        at = 4 + ((uchar(bytes[4]) << 8) | uchar(bytes[5]));
    bytes.insert(at, segment);
    return bytes;
}

// The EXIF orientation of a JPEG of the form above; 0 without one.
inline int ExifOrientation(const QByteArray &Jpeg)
{
    // The value directly follows the eight bytes searched for.
    const qsizetype at = Jpeg.indexOf(QByteArray("\x12\x01\x03\0\x01\0\0\0", 8));
    return at < 0 ? 0 : uchar(Jpeg[at + 8]);
}

// The temporary folder and thumbnail size of the application context, for one test.
struct PictureScope
{
    PictureScope()
        : oldTemp(synchronisation::TAppContext::TempPath)
        , oldThumb(synchronisation::TAppContext::ThumbSize)
    {
        synchronisation::TAppContext::TempPath = dir.path() + QLatin1Char('/');
        synchronisation::TAppContext::ThumbSize = 200;
        // Stays in effect afterwards: the destructor restores only the two settings.
        synchronisation::LoadPictureDll(platform::pictures::BuiltInPictureComponent());
    }
    ~PictureScope()
    {
        // Runs before the member dir is destroyed, so TempPath no longer names the folder when it
        // is deleted.
        synchronisation::TAppContext::TempPath = oldTemp;
        synchronisation::TAppContext::ThumbSize = oldThumb;
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    QString oldTemp;
    std::int32_t oldThumb;
};

inline void CreatePictureTables(VarnokTestDatabases &Dbs, int AppVersion)
{
    const int year = Dbs.Year();
    QString host = QStringLiteral(
        "CREATE TABLE [RubrikBilder] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Guid] TEXT, "
        "[LastChange] DATETIME, [Reihenfolge] INTEGER, [Caption] TEXT, [Pfad] TEXT, "
        "[Beschreibung] TEXT, [RubrikID] INTEGER, [Fotos] BLOB, [Vorschaubild] BLOB, "
        "[TagebuchID] INTEGER, [BerichtID] INTEGER, [ProtokollID] INTEGER");
    if (year >= 2015)
        host += QStringLiteral(", [DS_ID] INTEGER");
    if (year >= 2020)
        host += QStringLiteral(", [Bilddatum] DATETIME");
    Dbs.BookData().ExecSQL(host + QLatin1Char(')'));
    QString app = QStringLiteral("CREATE TABLE [bilder] ([guID] TEXT, [myChanged] TEXT, "
                                 "[pcChanged] TEXT, [sort] INTEGER, [parentID] INTEGER, [size] "
                                 "INTEGER, [name] TEXT, [pfad] TEXT, [beschreibung] TEXT, "
                                 "[extern] INTEGER");
    // The limits are independent of each other: version 20 has [dataState] but no [taken].
    if (AppVersion >= 4)
        app += QStringLiteral(", [dataID] INTEGER, [rubrikID] INTEGER");
    if (AppVersion >= 24)
        app += QStringLiteral(", [taken] TEXT");
    if (AppVersion >= 20)
        app += QStringLiteral(", [dataState] INTEGER");
    auto statement = Dbs.AppContext().Prepare(app + QLatin1Char(')'));
    statement->Step();
}

} // namespace varnoktest
