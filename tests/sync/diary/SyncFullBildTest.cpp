/*
 * Saves pictures to a host and an app database, loads them back and compares bytes, fields and
 * leftover temporary files. A host save works on the picture itself, turning it upright and making
 * a preview, while an app save is mainly checked for the device file name it stores. Records start
 * in memory from a generated JPEG, and the reference sets supply the rubric and owner they are
 * filed under. A save can change its reference set, so tests that store several pictures copy the
 * set or remove its picture entry first.
 */
#include "VarnokPictures.h"
#include "VarnokRubricDatabases.h"
#include "VarnokTestDatabases.h"

#include "platform/rtl/Streams.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// Makes an unsaved record with a fresh GUID. Name and Path are the same, so the extension in Name
// also decides the one in the device name. Size is taken from the same bytes as the content to
// keep the two in step; an empty array gives size 0 with a stream still attached.
std::unique_ptr<TSyncFullBild> picture(const QByteArray &Jpeg, const QString &Name)
{
    auto record = std::make_unique<TSyncFullBild>();
    record->SetGuID(QUuid::createUuid());
    record->Name = Name;
    record->Path = Name;
    record->Size = Jpeg.size();
    record->SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(Jpeg));
    return record;
}

// The column name is put into the SQL text because a parameter can stand for a value but not for a
// column; the ID is bound. A row that is not found gives an empty array, the same as an empty
// blob. The bytes are taken before the query is closed.
QByteArray hostBlob(VarnokTestDatabases &Dbs, const QString &Column, qint64 ID)
{
    db::TDatabaseQuery *query = Dbs.BookData().OpenSQL(
        QStringLiteral("SELECT [%1] FROM [RubrikBilder] WHERE [ID]=:p1").arg(Column), { ID });
    const QByteArray bytes = query->Eof() ? QByteArray() : query->FieldAsBlob(0);
    query->Close();
    return bytes;
}

// Each test gets fresh databases with the newest layout used here. The members are built before
// the constructor body runs, so the tables and reference entries can be added to a finished scope.
class BildTest : public testing::Test
{
protected:
    BildTest()
    {
        CreatePictureTables(scope.dbs, 29);
        // A picture of rubric 8 under defect row 5 of the report.
        scope.host.ids[vkGroupRepoRubrics] = 8;
        scope.host.ids[vkMangel] = 5;
        scope.app.ids[vkGroupRepoRubrics] = 8;
    }
    RubricScope scope { RubricSide { 2022, true, 29 } };
    PictureScope pictures;
};

// Orientation 6 comes out upright with orientation 1; orientation 1 stays byte for byte; the
// preview is at the thumbnail size; no temporary file stays.
TEST_F(BildTest, HostSaveTurnsUprightAndMakesThePreview)
{
    const QByteArray turned = TestJpeg(400, 300, 6);
    auto first = picture(turned, QStringLiteral("a.jpg"));
    first->Save(scope.dbs.HostContext(), scope.host);
    const QByteArray stored = hostBlob(scope.dbs, QStringLiteral("Fotos"), first->LocalID);
    EXPECT_EQ(ExifOrientation(stored), 1);
    // Orientation 6 asks for a quarter turn, so 400 by 300 is stored as 300 by 400. Checking the
    // tag alone would not show whether the pixels were turned too.
    EXPECT_EQ(QImage::fromData(stored).size(), QSize(300, 400));
    const QImage preview
        = QImage::fromData(hostBlob(scope.dbs, QStringLiteral("Vorschaubild"), first->LocalID));
    // The longer side is the one limited: 300 by 400 shrinks to about 150 by 200.
    EXPECT_EQ(std::max(preview.width(), preview.height()), 200);

    const QByteArray upright = TestJpeg(400, 300, 1);
    TestReferences refs = scope.host;
    // The second picture must get a row of its own, so its reference set starts without a picture
    // entry.
    refs.ids.remove(vkBild);
    auto second = picture(upright, QStringLiteral("b.jpg"));
    second->Save(scope.dbs.HostContext(), refs);
    EXPECT_EQ(hostBlob(scope.dbs, QStringLiteral("Fotos"), second->LocalID), upright);
    // Both pictures hang on defect row 5, so the numbering runs on from 1 to 2.
    EXPECT_EQ(scope.dbs.HostRows(QStringLiteral("SELECT [Reihenfolge], [DS_ID], [RubrikID] FROM "
                                                "[RubrikBilder] ORDER BY [ID]")),
        (QStringList { QStringLiteral("1|5|8"), QStringLiteral("2|5|8") }));
    EXPECT_TRUE(pictures.files().isEmpty());

    // Back from the host: the picture and its owner's GUID are there.
    auto loaded = std::make_unique<TSyncFullBild>();
    loaded->SetGuID(second->GuID());
    loaded->Load(scope.dbs.HostContext(), refs);
    EXPECT_EQ(loaded->Size, upright.size());
    EXPECT_EQ(loaded->Name, QStringLiteral("b.jpg"));
    // The 5 is the defect reference from the fixture, returned through DS_ID.
    EXPECT_EQ(loaded->DataID, 5);
}

TEST_F(BildTest, FailedPreviewLeavesNoRowAndNoFile)
{
    auto broken = picture(QByteArray("not a picture at all"), QStringLiteral("x.jpg"));
    // These bytes cannot be decoded as an image. The exception type is left open here, whereas the
    // empty picture below must give EFileException.
    EXPECT_ANY_THROW(broken->Save(scope.dbs.HostContext(), scope.host));
    EXPECT_TRUE(scope.dbs.HostRows(QStringLiteral("SELECT [ID] FROM [RubrikBilder]")).isEmpty());
    EXPECT_TRUE(pictures.files().isEmpty());

    auto empty = picture(QByteArray(), QStringLiteral("y.jpg"));
    EXPECT_THROW(empty->Save(scope.dbs.HostContext(), scope.host), EFileException);
    EXPECT_TRUE(pictures.files().isEmpty());
}

// Two saves at once, each with its own databases, keep their own pictures.
TEST(VarnokBild, TwoThreadsKeepTheirOwnPictures)
{
    // Both threads work under this one PictureScope although their databases are separate, so
    // temporary files that got mixed up would show as a wrong picture in one of the databases.
    PictureScope pictures;
    RubricScope one({ 2022, true, 29 });
    RubricScope two({ 2022, true, 29 });
    for (RubricScope *scope : { &one, &two }) {
        CreatePictureTables(scope->dbs, 29);
        scope->host.ids[vkGroupRepoRubrics] = 14;
    }
    // The sides are swapped between the two pictures so that their bytes differ. Orientation 1
    // means they are stored unchanged and can be compared directly.
    const QByteArray left = TestJpeg(300, 200, 1);
    const QByteArray right = TestJpeg(200, 300, 1);
    auto a = picture(left, QStringLiteral("l.jpg"));
    auto b = picture(right, QStringLiteral("r.jpg"));
    for (int round = 0; round < 5; ++round) {
        // Clearing the local ID and the picture reference makes both records count as unsaved
        // again, so every round stores them anew.
        a->LocalID = -1;
        b->LocalID = -1;
        one.host.ids.remove(vkBild);
        two.host.ids.remove(vkBild);
        // The lambdas capture by reference, yet each thread touches just its own record, database
        // and reference set. Both must be joined before the IDs and blobs are read below.
        std::thread first([&] { a->Save(one.dbs.HostContext(), one.host); });
        std::thread second([&] { b->Save(two.dbs.HostContext(), two.host); });
        first.join();
        second.join();
        EXPECT_EQ(hostBlob(one.dbs, QStringLiteral("Fotos"), a->LocalID), left);
        EXPECT_EQ(hostBlob(two.dbs, QStringLiteral("Fotos"), b->LocalID), right);
    }
    EXPECT_TRUE(pictures.files().isEmpty());
}

// Names from the app's rows become device paths: only bare names are taken.
TEST_F(BildTest, DeviceNamesMustBeBare)
{
    auto saved = picture(TestJpeg(40, 30, 1), QStringLiteral("c.jpg"));
    saved->Save(scope.dbs.AppContext(), scope.app);
    const qint64 row = saved->OtherID;
    // The app name is built from the GUID and the extension of the path, here .jpg from c.jpg.
    const QString guidName = GuIDToText(saved->GuID()) + QStringLiteral(".jpg");
    EXPECT_EQ(scope.dbs.AppRows(QStringLiteral("SELECT pfad FROM bilder")),
        QStringList { guidName });
    // The names cover a step up, a subfolder, a bare parent entry and an embedded null character,
    // at which C string functions would stop and see just "x".
    const QString names[] = { QStringLiteral("../AppData.db3"), QStringLiteral("a/b.jpg"),
        QStringLiteral(".."), QStringLiteral("x") + QChar(0) + QStringLiteral("y.jpg") };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        auto set = scope.dbs.AppContext().Prepare(QStringLiteral("UPDATE bilder SET pfad=?1"));
        set->BindText(1, name);
        set->Step();
        TSyncFullBild loaded;
        loaded.SetGuID(saved->GuID());
        loaded.OtherID = row;
        EXPECT_THROW(loaded.Load(scope.dbs.AppContext(), scope.app), EFileException);

        // Where Load throws, CheckOtherPath passes over the same bad name quietly: the record
        // falls back to its GUID name, and the save then replaces the bad value in the row. GUID
        // and OtherID are those of the first record, so the row is updated and the table still
        // holds one.
        auto again = picture(TestJpeg(40, 30, 1), QStringLiteral("c.jpg"));
        again->SetGuID(saved->GuID());
        again->OtherID = row;
        again->CheckOtherPath(scope.dbs.AppContext(), scope.app);
        EXPECT_FALSE(again->IsDeviceFileName());
        EXPECT_EQ(again->DeviceFilePath(), QStringLiteral("/Images/") + guidName);
        again->Save(scope.dbs.AppContext(), scope.app);
        EXPECT_EQ(scope.dbs.AppRows(QStringLiteral("SELECT pfad FROM bilder")),
            QStringList { guidName });
    }
    // A bare name of the app is kept.
    auto set = scope.dbs.AppContext().Prepare(QStringLiteral("UPDATE bilder SET pfad='IMG_1.JPG'"));
    set->Step();
    TSyncFullBild kept;
    kept.SetGuID(saved->GuID());
    kept.OtherID = row;
    kept.CheckOtherPath(scope.dbs.AppContext(), scope.app);
    // The name stays exactly as the app wrote it, capitals included, instead of giving way to the
    // GUID name.
    EXPECT_EQ(kept.DeviceFileName(), QStringLiteral("IMG_1.JPG"));
}

// Host -> stream -> app -> host keeps caption, text, size and owner.
TEST_F(BildTest, StreamAndAppRoundTrip)
{
    const QByteArray jpeg = TestJpeg(64, 48, 1);
    auto original = picture(jpeg, QStringLiteral("d.jpg"));
    original->Text = QStringLiteral("Riss an der Decke");
    original->DataGuID = QUuid::createUuid();
    original->Taken = platform::rtl::EncodeDateTime(2021, 6, 1, 9, 30, 0, 0);
    platform::rtl::TMemoryStream stream;
    original->Write(nullptr, stream, 2015.0f);
    // Read starts at the current position, which Write has left at the end.
    stream.SetPosition(0);
    TSyncFullBild read;
    read.Read(nullptr, stream);
    EXPECT_EQ(read.Name, original->Name);
    EXPECT_EQ(read.Text, original->Text);
    EXPECT_EQ(read.Size, original->Size);
    EXPECT_EQ(read.DataGuID, original->DataGuID);
    EXPECT_EQ(read.Taken, original->Taken);
    // Row IDs mean something in one database only, so the owner travels as DataGuID and the
    // numeric ID comes back as -1, not set.
    EXPECT_EQ(read.DataID, -1);
    // The picture bytes are attached by hand before the save; the checks above cover the fields
    // alone.
    read.SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(jpeg));
    read.Save(scope.dbs.AppContext(), scope.app);
    TSyncFullBild fromApp;
    fromApp.SetGuID(read.GuID());
    // No OtherID is set this time, so the row has to be found through the GUID and the references
    // left by the save.
    fromApp.Load(scope.dbs.AppContext(), scope.app);
    EXPECT_EQ(fromApp.Text, original->Text);
    EXPECT_EQ(fromApp.Taken, original->Taken);
    EXPECT_EQ(fromApp.DeviceFileName(), GuIDToText(read.GuID()) + QStringLiteral(".jpg"));
}

} // namespace

namespace {

// Owner, numbering and dates by host year and app version: rubric 14 pictures belong to the
// report and are numbered there; DS_ID from 2015, Bilddatum from 2020; dataID and rubrikID
// from app 4, taken from app 24; a path without extension gives the bare GUID name.
TEST(VarnokBild, VersionsOfBothSides)
{
    struct Case
    {
        int year;
        int app;
    };
    // The pairs sit around the limits: 2014/3 has neither owner column, 2015/4 is the first with
    // both, 2019/21 comes just before the host date, and 2020/24 is the first pair where the date
    // passes through both sides.
    for (const Case c : { Case { 2014, 3 }, Case { 2015, 4 }, Case { 2019, 21 },
             Case { 2020, 24 }, Case { 2022, 29 } }) {
        SCOPED_TRACE(testing::Message() << c.year << "/" << c.app);
        PictureScope pictures;
        RubricScope scope({ c.year, c.year >= 2020, c.app });
        CreatePictureTables(scope.dbs, c.app);
        scope.host.ids[vkGroupRepoRubrics] = 14;
        scope.app.ids[vkGroupRepoRubrics] = 14;
        const platform::rtl::TDateTime taken = platform::rtl::EncodeDateTime(2021, 5, 4, 9, 0, 0, 0);
        // Two pictures are needed to see the numbering advance. Copying the references in each
        // pass keeps the first picture's entry out of the second save.
        for (int i = 0; i < 2; ++i) {
            auto record = picture(TestJpeg(40, 30, 1), QStringLiteral("ohne"));
            record->Taken = taken;
            TestReferences host = scope.host;
            record->Save(scope.dbs.HostContext(), host);
            TSyncFullBild loaded;
            loaded.SetGuID(record->GuID());
            loaded.Load(scope.dbs.HostContext(), host);
            // 0 stands for a picture owned by the report itself, unlike -1 for an owner not set.
            EXPECT_EQ(loaded.DataID, 0);
            EXPECT_EQ(loaded.Taken, c.year >= 2020 ? taken : 0);
            EXPECT_EQ(loaded.DeviceFileName(), GuIDToText(record->GuID()));
            TestReferences app = scope.app;
            // The record loaded from the host is saved, not the original, so a date the host could
            // not store is lost for the app as well.
            loaded.Save(scope.dbs.AppContext(), app);
            TSyncFullBild fromApp;
            fromApp.SetGuID(record->GuID());
            fromApp.Load(scope.dbs.AppContext(), app);
            // For 2019/21 the date is already gone after the host; for 2020/24 both columns exist
            // and it arrives unchanged.
            EXPECT_EQ(fromApp.Taken, c.year >= 2020 && c.app >= 24 ? taken : 0);
        }
        EXPECT_EQ(scope.dbs.HostRows(
                      QStringLiteral("SELECT [Reihenfolge], [RubrikID], [BerichtID] FROM "
                                     "[RubrikBilder] ORDER BY [ID]")),
            (QStringList { QStringLiteral("1|14|7"), QStringLiteral("2|14|7") }));
        // App 3 has neither column, so the query would fail there. DISTINCT folds the two rows
        // into one, which shows that both carry the same owner and rubric.
        if (c.app >= 4) {
            EXPECT_EQ(scope.dbs.AppRows(QStringLiteral("SELECT DISTINCT dataID, rubrikID FROM bilder")),
                QStringList { QStringLiteral("0|14") });
        }
    }
}

// CreatePictureTables is not called here, so the reference errors have to be raised before a
// picture table is needed.
TEST(VarnokBild, MissingReferences)
{
    RubricScope scope({ 2022, true, 29 });
    auto record = picture(TestJpeg(40, 30, 1), QStringLiteral("a.jpg"));
    TestReferences none;
    EXPECT_THROW(record->Save(scope.dbs.AppContext(), none), ERefsException);
    TestReferences outside = scope.app;
    // 15 lies just past rubric 14, which the other tests save with, and is refused even though a
    // value is present.
    outside.ids[vkGroupRepoRubrics] = 15;
    EXPECT_THROW(record->Save(scope.dbs.AppContext(), outside), ERefsException);
    // Pictures of 2014 minutes are refused by hosts after 2016.
    TSyncFullTalkBild old;
    old.SetGuID(QUuid::createUuid());
    EXPECT_THROW(old.Load(scope.dbs.HostContext(), scope.host), ERefsException);
    // With neither a local ID nor a picture reference, Load stops at the missing reference.
    // Setting an ID gets it past that check and on to the one for the host year, here 2022.
    old.LocalID = 1;
    EXPECT_THROW(old.Load(scope.dbs.HostContext(), scope.host), EYearException);
}

} // namespace
