// Picture records: the preview and the upright picture on the host, the device file name rule,
// names from the app database that would leave its pictures folder, and the temporary files.

#include "PellixTestDatabases.h"

#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTypes.h"
#include "sync/storages/SyncFullListBild.h"
#include "sync/storages/SyncPellixType.h"

#include <QDir>

#include <gtest/gtest.h>

#include <thread>

using namespace pellixtest;
using namespace synchronisation;

namespace {

// Gives each test a fresh pair of databases. The helpers produce records that are loaded from the
// host or look new to it.
class ListBildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        d.CreateHost();
        d.CreateApp();
    }

    std::unique_ptr<TSyncFullListBild> hostPicture(const QString &GuID, bool IgnoreFile = false)
    {
        auto record = std::make_unique<TSyncFullListBild>(pxListImageProject);
        record->SetGuID(QUuid::fromString(GuID));
        // The references are needed only during the load and may go out of scope when the record
        // is returned.
        TSyncMetaRefs refs(&d.HostContext());
        refs.FIgnoreFile = IgnoreFile;
        record->Load(d.HostContext(), refs);
        return record;
    }

    // A new picture of the copied fill's picture row with the given bytes as its content and
    // Name as its name, not yet in the host database.
    std::unique_ptr<TSyncFullListBild> newPicture(const QByteArray &Bytes, const QString &Name)
    {
        // The row is written first so that the record can be filled by an ordinary load. Deleting
        // the row afterwards leaves a complete record whose GUID the host no longer knows.
        const QString guid = d.AddHostPicture(d.CopyPictureRowID, Bytes, Name);
        auto record = hostPicture(guid);
        d.Host().ExecSQL(QStringLiteral("DELETE FROM [Images] WHERE [UniqueID] = :p1"), { guid });
        // The loaded ID belongs to the deleted row. With -1 the save has to look for the GUID,
        // finds nothing and inserts.
        record->LocalID = -1;
        return record;
    }

    qint64 images()
    {
        return d.Host().CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Images]"), 0);
    }
    QStringList tempFiles() const
    {
        // Hidden files are listed too, so a leftover cannot escape the check through its
        // attribute.
        return QDir(TAppContext::TempPath).entryList(QDir::Files | QDir::Hidden);
    }

    PellixTestDatabases d;
};

// A JPEG whose frame header says it is 0 pixels wide.
QByteArray zeroWidthJpeg()
{
    QByteArray bytes = PellixTestDatabases::Jpeg(16, 16, 0);
    // The scan starts behind the two bytes of the start marker and looks for a baseline (C0) or
    // progressive (C2) frame header. From the FF byte, two marker bytes, two length bytes, one
    // precision byte and two height bytes come before the width, which puts the width at offsets 7
    // and 8. The loop condition keeps both writes inside the array.
    for (int i = 2; i + 8 < bytes.size(); ++i)
        if (uchar(bytes[i]) == 0xFF
            && (uchar(bytes[i + 1]) == 0xC0 || uchar(bytes[i + 1]) == 0xC2)) {
            bytes[i + 7] = 0;
            bytes[i + 8] = 0;
            break;
        }
    return bytes;
}

} // namespace

TEST_F(ListBildTest, PictureThatDoesNotDecodeFailsItsRowAndLeavesNoFiles)
{
    const struct
    {
        const char *name;
        // Three different ways to fail: no image format at all, a header with an impossible width,
        // and a stream that ends after 40 bytes. They must end in the same message.
        QByteArray bytes;
    } cases[] = {
        { "not a picture", QByteArray("this is no picture at all") },
        { "zero width", zeroWidthJpeg() },
        { "cut off", PellixTestDatabases::Jpeg(64, 48, 0).left(40) },
    };
    for (const auto &c : cases) {
        // Counted before newPicture, whose insert and delete cancel out, so a difference at the
        // end can only come from the failed save.
        const qint64 before = images();
        auto record = newPicture(c.bytes, QStringLiteral("x.jpg"));
        TSyncMetaRefs refs(&d.HostContext());
        try {
            record->Save(d.HostContext(), refs);
            // A non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": saved";
        } catch (const EFileException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The preview-image couldn't be created."))
                << c.name;
        }
        EXPECT_EQ(images(), before) << c.name;
        EXPECT_EQ(tempFiles(), QStringList()) << c.name;
    }
}

TEST_F(ListBildTest, TemporaryFilesAreRemovedAfterASave)
{
    auto record = newPicture(PellixTestDatabases::Jpeg(30, 20, 6), QStringLiteral("y.jpg"));
    TSyncMetaRefs refs(&d.HostContext());
    record->Save(d.HostContext(), refs);
    // The record came in with -1, so a positive value shows that the save wrote the new row's ID
    // back into it.
    EXPECT_GT(record->LocalID, 0);
    EXPECT_EQ(tempFiles(), QStringList());
    // "SyncImage" and "SyncThumb" standing in the folder do not disturb a save either.
    QDir(TAppContext::TempPath).mkdir(QStringLiteral("SyncImage"));
    QDir(TAppContext::TempPath).mkdir(QStringLiteral("SyncThumb"));
    auto second = newPicture(PellixTestDatabases::Jpeg(30, 20, 1), QStringLiteral("z.jpg"));
    EXPECT_NO_THROW(second->Save(d.HostContext(), refs));
}

TEST_F(ListBildTest, TwoRunsAtOnceKeepTheirOwnPictures)
{
    // A second set of databases, so the two runs have nothing in common but the temporary folder.
    PellixTestDatabases other;
    other.CreateHost();
    // Both runs share the application's temporary folder.
    const QString shared = TAppContext::TempPath;
    // Each run gets its own databases, record and failure list, so the threads share no test data
    // and need no lock. The captures by reference hold because both threads are joined before the
    // locals go away.
    auto run = [&](PellixTestDatabases &db, int width, QStringList &failures) {
        for (int i = 0; i < 12; ++i)
            try {
                auto record = std::make_unique<TSyncFullListBild>(pxListImageProject);
                record->SetGuID(QUuid::fromString(db.HostPictures[0]));
                TSyncMetaRefs refs(&db.HostContext());
                record->Load(db.HostContext(), refs);
                // One run uses widths 100 to 111 and the other 300 to 311. No two pictures are
                // equal, so a mixed-up temporary file shows as different bytes.
                const QByteArray bytes = PellixTestDatabases::Jpeg(width + i, 40, 1);
                // The stream is handed over to the record, while the local byte array stays
                // available for the comparison below.
                record->SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(bytes));
                record->Save(db.HostContext(), refs);
                const QByteArray stored
                    = db.Host()
                          .CalcSQL(QStringLiteral("SELECT [File] FROM [Images] WHERE [ID] = :p1"),
                              { qlonglong(record->LocalID) })
                          .toByteArray();
                if (stored != bytes)
                    failures << QStringLiteral("width %1: another run's picture").arg(width + i);
            } catch (const std::exception &e) {
                // An exception that leaves a thread function ends the whole process, so it is
                // turned into a text that the main thread can report.
                failures << QStringLiteral("width %1: %2")
                                .arg(width + i)
                                .arg(QString::fromUtf8(e.what()));
            }
    };
    QStringList failuresA, failuresB;
    std::thread a([&] { run(d, 100, failuresA); });
    std::thread b([&] { run(other, 300, failuresB); });
    a.join();
    b.join();
    // Compared only after both joins, when neither list can change any more.
    EXPECT_EQ(failuresA + failuresB, QStringList());
    EXPECT_EQ(QDir(shared).entryList(QDir::Files), QStringList());
}

TEST_F(ListBildTest, DeviceFileNamesThatLeaveThePicturesFolderFailTheirRow)
{
    d.CopyAll(d, true);
    // Row IDs are local to a database. The host row's GUID is read first and then used to find the
    // same row in the app database.
    const qint64 appRow
        = d.AppRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [UniqueID] = ?1"),
               { d.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [ID] = :p1"),
                      { d.CopyPictureRowID })
                       .value(0) })
              .value(0)
              .toLongLong();
    // An unknown GUID gives an empty list, hence an empty text and the number 0, and the pictures
    // below would have no row to belong to.
    ASSERT_GT(appRow, 0);
    // A step to the parent folder, an absolute path and a backslash, which is a separator on some
    // platforms.
    for (const QString &name : { QStringLiteral("../AppData.db3"), QStringLiteral("/x.jpg"),
             QStringLiteral("a\\b.jpg") }) {
        const QString guid = d.AddAppPicture(
            appRow, PellixTestDatabases::Jpeg(8, 8, 1), QStringLiteral("p.jpg"), name);
        // Taken after the picture was added, so that only changes made by the refused calls would
        // show.
        const QStringList before = d.FolderState();
        TSyncMetaRefs refs(&d.AppContext());
        TSyncFullListBild record(pxListImageProject);
        record.SetGuID(QUuid::fromString(guid));
        EXPECT_THROW(record.Load(d.AppContext(), refs), EFileException) << name.toStdString();
        // The name stored for a picture that the host sends is refused as well.
        TSyncFullListBild fromHost(pxListImageProject);
        fromHost.SetGuID(QUuid::fromString(guid));
        // Missing content raises an EFileException as well. With one byte set, the exception
        // expected here must come from the name.
        fromHost.SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(QByteArray("x")));
        EXPECT_THROW(fromHost.FileCheck(d.AppContext(), refs), EFileException)
            << name.toStdString();
        // The refused name has already reached the record when FileCheck throws: the path contains
        // the parent step for the first name and not for the other two.
        EXPECT_EQ(fromHost.DeviceFilePath().contains(QLatin1String("..")),
            name.contains(QLatin1String("..")));
        EXPECT_EQ(d.FolderState(), before) << name.toStdString();
    }
}

TEST_F(ListBildTest, FileCheckFindsOrMakesTheDeviceFileName)
{
    d.CopyAll(d, true);
    TSyncMetaRefs refs(&d.AppContext());
    const struct
    {
        const char *name;
        bool stored;
        const char *expected; // after the GUID; "=" for the stored name
    } cases[] = {
        { "Foto.JPG", false, ".JPG" },
        { "Foto", false, "" },
        { "a.b.png", false, ".png" },
        { "x.jpg", true, "=" },
    };
    // A name stored in the app database for the GUID wins. Otherwise the name is the GUID plus the
    // extension from the last dot on, with its case kept: "a.b.png" gives GUID.png, and "Foto"
    // gives the bare GUID.
    for (const auto &c : cases) {
        // A single byte is enough, since FileCheck wants content but does not decode it.
        auto made = newPicture(QByteArray("x"), QString::fromLatin1(c.name));
        TSyncFullListBild &record = *made;
        // Switches to the GUID of a picture that the app already holds, so "x.jpg" no longer has
        // any influence on the result.
        if (c.stored)
            record.SetGuID(QUuid::fromString(d.HostPictures[0]));
        record.FileCheck(d.AppContext(), refs);
        const QString expected = QLatin1String(c.expected) == QLatin1String("=")
            ? d.AppRows(
                   QStringLiteral("SELECT [DeviceFileName] FROM [Images] WHERE [UniqueID] = ?1"),
                   { d.HostPictures[0] })
                  .value(0)
            : record.GuID().toString(QUuid::WithoutBraces) + QLatin1String(c.expected);
        EXPECT_EQ(record.DeviceFileName(), expected) << c.name;
        EXPECT_EQ(record.DeviceFilePath(), QStringLiteral("/Images/") + expected) << c.name;
    }
    TSyncFullListBild empty(pxListImageProject);
    for (const QByteArray &content : { QByteArray(), QByteArray("") }) {
        // The null array stands for a record without any stream, the empty one for a stream of
        // zero bytes. Both must give the same message.
        if (!content.isNull())
            empty.SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(content));
        try {
            empty.FileCheck(d.AppContext(), refs);
            ADD_FAILURE() << "no content passed";
        } catch (const EFileException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The file-content is missing or empty."));
        }
    }
}

TEST_F(ListBildTest, HostSaveWithoutFilesLeavesFileAndIconAlone)
{
    auto record = hostPicture(d.HostPictures[0], true);
    EXPECT_EQ(record->FileContent(), nullptr);
    // Only the length is compared, which is enough to notice that the picture was emptied or
    // replaced by NULL.
    const QString file = d.HostRows(QStringLiteral("SELECT LENGTH([File]) FROM [Images] WHERE "
                                                   "[UniqueID] = :p1"),
                              { d.HostPictures[0] })
                             .value(0);
    TSyncMetaRefs refs(&d.HostContext());
    refs.FIgnoreFile = true;
    record->Save(d.HostContext(), refs);
    // The helper joins columns with "|" and writes NULL as "<NULL>", so this expects the old
    // length and an icon that is still unset.
    EXPECT_EQ(d.HostRows(QStringLiteral(
                             "SELECT LENGTH([File]), [Icon] FROM [Images] WHERE [UniqueID] = :p1"),
                  { d.HostPictures[0] }),
        QStringList({ file + QStringLiteral("|<NULL>") }));
    // A second save with the picture updates the row it found by GUID.
    const qint64 before = images();
    auto again = hostPicture(d.HostPictures[0]);
    again->LocalID = -1;
    TSyncMetaRefs withFiles(&d.HostContext());
    // This time the files take part: the row count stays the same and the icon, NULL until now,
    // gets a value.
    again->Save(d.HostContext(), withFiles);
    EXPECT_EQ(images(), before);
    EXPECT_FALSE(d.HostRows(QStringLiteral("SELECT [Icon] FROM [Images] WHERE [UniqueID] = :p1"),
                      { d.HostPictures[0] })
                     .value(0)
                     .startsWith(QLatin1String("<NULL>")));
}

TEST_F(ListBildTest, EqualiseKeepsTheTargetsDeviceFileNameWhenTheSourceHasNone)
{
    d.CopyAll(d, true);
    TSyncMetaRefs refs(&d.AppContext());
    TSyncFullListBild device(pxListImageProject);
    device.SetGuID(QUuid::fromString(d.HostPictures[1]));
    device.Load(d.AppContext(), refs);
    const QString name = device.DeviceFileName();
    EXPECT_TRUE(name.endsWith(QLatin1String(".JPG")));
    auto host = hostPicture(d.HostPictures[1]);
    // Even with the full set of changes, a missing device name in the source must not overwrite
    // the target's. Losing it would cut the link to the picture file already in the app's folder.
    device.Equalise(host.get(), TSyncItmChanges::All());
    EXPECT_EQ(device.DeviceFileName(), name);
    EXPECT_EQ(device.GetDisplayText(), QStringLiteral("b.JPG"));
    // The host record was loaded with its bytes, but Equalise does not pass them on.
    EXPECT_EQ(device.FileContent(), nullptr);
}
