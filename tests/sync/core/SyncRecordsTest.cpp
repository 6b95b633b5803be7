#include "SyncCompareSupport.h"

#include "platform/pictures/ExifOrientation.h"
#include "platform/pictures/PictureComponent.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace synctest;

namespace {

// A record of the test entry type that keeps its two stamps.
class TTestRecord : public TSyncFullData
{
public:
    // Type 501 has to be registered before a record is built, since the constructor looks its data
    // info up. The fixture does that in SetUp.
    TTestRecord()
        : TSyncFullData(TDataInfo::Get(501))
    {
    }
    void Load(TSyncLocalContext &, TSyncReferences &) override { }
    void Save(TSyncLocalContext &, TSyncReferences &) override { }
    void SaveEdit(TSyncLocalContext &, TSyncReferences &) override { }
    void SaveNode(TSyncLocalContext &, TSyncReferences &) override { }
    void Load(TSyncOtherContext &, TSyncReferences &) override { }
    void Save(TSyncOtherContext &, TSyncReferences &) override { }
    void SaveEdit(TSyncOtherContext &, TSyncReferences &) override { }
    void SaveNode(TSyncOtherContext &, TSyncReferences &) override { }
    void Write(TSyncBinaryWriter &) override { }
    void Read(TSyncBinaryReader &) override { }
    void Read(platform::rtl::TStream &) override { }
    platform::rtl::TDateTime GetMyEditTime() const override { return My; }
    platform::rtl::TDateTime GetPcEditTime() const override { return Pc; }
    QString GetDisplayText() const override { return Text; }
    void ApplyPcEdit() override { Pc = My; }
    // The cast accepts TTestRecord and classes derived from it. RaiseTypeMismatch leaves by an
    // exception, so the two stamp copies below it run with a valid source.
    void ApplyEdit(TSyncFullData *Source) override
    {
        auto *source = dynamic_cast<TTestRecord *>(Source);
        if (!source)
            RaiseTypeMismatch(Source);
        My = source->My;
        Pc = source->Pc;
    }
    // The change set is ignored: whatever part is asked for, the whole record is taken over.
    void Equalise(TSyncFullData *Source, TSyncItmChanges) override { EqualiseData(Source); }

    double My = 0, Pc = 0;
    QString Text;
};

// Adds nothing to its base. It exists as a distinct type, so that a cast to it fails for a plain
// TTestRecord.
class TOtherRecord : public TTestRecord
{
};

// Counts its own destruction.
class TCountedStream : public platform::rtl::TMemoryStream
{
public:
    explicit TCountedStream(int &Freed, QByteArray Data = {})
        : TMemoryStream(std::move(Data))
        , FFreed(Freed)
    {
    }
    ~TCountedStream() override { ++FFreed; }

private:
    // Refers to the test's own counter, so the count can still be read once the stream is gone.
    int &FFreed;
};

class TLogCapture : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return false; }
    void Log(TSyncLogLevel Level, const QString &, const QString &Text) override
    {
        // The level goes in front as a number, so a test can check level and text with one
        // comparison. A text logged at level 2 becomes "2 text".
        Lines << QStringLiteral("%1 %2").arg(int(Level)).arg(Text);
    }
    void LogEx(TSyncLogLevel Level, const QString &Caption, const std::exception &,
        const QString &) override
    {
        // Keeps the caption and drops the exception's own message, so checks on a logged exception
        // must look for words of the caption.
        Lines << QStringLiteral("%1 %2").arg(int(Level)).arg(Caption);
    }
    QStringList Lines;
};

// A stamp on one fixed day with the minute held at zero: at(10, 5, 600) is 10:00:05.600. Stamps
// from different calls therefore differ just by hour, second and millisecond.
double at(int Hour, int Second, int Msec = 0)
{
    return platform::rtl::EncodeDateTime(2024, 3, 1, Hour, 0, Second, Msec);
}

} // namespace

class Records : public ::testing::Test
{
protected:
    void SetUp() override { RegisterTestTypes(); }
};

TEST_F(Records, FreshRecordClearAndFileContent)
{
    TTestRecord record;
    EXPECT_TRUE(record.GuID().isNull());
    EXPECT_EQ(record.Sort(), 0);
    EXPECT_EQ(record.LocalID, -1);
    EXPECT_EQ(record.OtherID, -1);
    EXPECT_EQ(record.FileContent(), nullptr);
    EXPECT_FALSE(record.WasSavedLocal());
    EXPECT_FALSE(record.WasSavedOther());
    // A fresh record saves everything. The test narrows the mode further down, so that Clear
    // keeping it can be told from Clear resetting it to this default.
    EXPECT_EQ(record.SaveMode(), TSyncItmChanges::All());

    int freed = 0;
    record.SetSaveMode({ syncItm_EditChange });
    record.SetGuID(QUuid::createUuid());
    // The record takes ownership of the stream. The counter shows when each one is destroyed: one
    // on replacement, the second on Clear.
    record.SetFileContent(std::make_unique<TCountedStream>(freed));
    record.SetFileContent(std::make_unique<TCountedStream>(freed));
    EXPECT_EQ(freed, 1); // the first stream went with the second assignment
    record.Clear();
    EXPECT_EQ(freed, 2);
    // Clear drops the file content and the GUID but leaves the save mode as the caller set it.
    EXPECT_EQ(record.SaveMode(), TSyncItmChanges({ syncItm_EditChange }));
    EXPECT_TRUE(record.GuID().isNull());
}

TEST_F(Records, FileCheckNeedsContent)
{
    struct Case
    {
        const char *name;
        bool stream;
        QByteArray bytes;
        bool passes;
    };
    // A missing stream and a stream of zero bytes must fail alike; a single byte is enough to
    // pass.
    const Case cases[] = {
        { "no stream", false, {}, false },
        { "empty stream", true, {}, false },
        { "content", true, QByteArray("x"), true },
    };
    for (const Case &c : cases) {
        TTestRecord record;
        int freed = 0;
        if (c.stream)
            record.SetFileContent(std::make_unique<TCountedStream>(freed, c.bytes));
        // No database is opened on this context and the references get a null pointer, so the
        // three outcomes depend on the record's stream alone.
        struct TContext : TSyncOtherContext
        {
            std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
        } context;
        TSyncMetaRefs refs(nullptr);
        if (c.passes) {
            EXPECT_NO_THROW(record.FileCheck(context, refs)) << c.name;
        } else {
            try {
                record.FileCheck(context, refs);
                // Reached when FileCheck returns without throwing. An exception of another type
                // passes the handler below and fails the test as well.
                ADD_FAILURE() << c.name;
            } catch (const EFileException &ex) {
                EXPECT_EQ(ex.Message(), QStringLiteral("The file-content is missing or empty."));
                EXPECT_TRUE(ex.FilePath().isEmpty());
            }
        }
    }
}

TEST_F(Records, EqualiseDataAndTypeMismatch)
{
    TTestRecord source, target;
    source.SetSort(7);
    source.My = at(10, 5);
    // The target gets a GUID of its own first; otherwise the null GUID expected below would prove
    // nothing.
    target.SetGuID(QUuid::createUuid());
    target.EqualiseData(&source);
    EXPECT_TRUE(target.GuID().isNull()); // even an empty GUID is taken
    EXPECT_EQ(target.Sort(), 7);
    // My is a member of the test class, unknown to the base, so this value can arrive only if
    // EqualiseData calls the overridden ApplyEdit.
    EXPECT_EQ(target.My, at(10, 5));

    // Accepts nothing but a TOtherRecord, so the plain TTestRecord passed below takes the mismatch
    // path.
    struct TAlien : TTestRecord
    {
        void ApplyEdit(TSyncFullData *Source) override
        {
            if (!dynamic_cast<TOtherRecord *>(Source))
                RaiseTypeMismatch(Source);
        }
    } alien;
    try {
        alien.ApplyEdit(&source);
        ADD_FAILURE();
    } catch (const ETypeException &ex) {
        // The message is compared as a whole. It names the receiving class first and the source's
        // class second, both without namespace or enclosing function.
        EXPECT_EQ(ex.Message(), QStringLiteral("TAlien cann't be equalised toTTestRecord."));
    }
}

TEST_F(Records, IsRealDate)
{
    using platform::rtl::EncodeDate;
    struct Case
    {
        double value;
        bool real;
    };
    // The values sit on both sides of each limit: the last day of 1900 is refused and the first of
    // 1901 accepted, the last day of 8999 is accepted and the first of 9000 refused.
    const Case cases[] = {
        { 0, false },
        { -5, false },
        { EncodeDate(1900, 6, 1), false },
        { EncodeDate(1900, 12, 31), false },
        { EncodeDate(1901, 1, 1), true },
        { EncodeDate(8999, 12, 31), true },
        { EncodeDate(9000, 1, 1), false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsRealDate(c.value), c.real) << c.value;
}

TEST_F(Records, PictureBindingTakesTheRichestEntryForm)
{
    using namespace platform::pictures;
    struct TPlain : IPicturePlain
    {
        // Zero counts as success here: the scaling through the plain interface below is expected
        // to return true.
        int Scale(const QString &, const QString &, int) override { return 0; }
    };
    // The flags choose which entry forms the component offers. The advanced interface is withheld
    // in every case, so the binding has to fall back to the plain interface or the bare function.
    struct TFake : IPictureComponent
    {
        bool advancedNull = false, plain = false, function = false, raise = false;
        std::shared_ptr<IPictureAdvanced> GetAdvancedInterface() override { return nullptr; }
        std::shared_ptr<IPicturePlain> GetPlainInterface() override
        {
            return plain ? std::make_shared<TPlain>() : nullptr;
        }
        TScaleFunction GetScaleFunction() override
        {
            if (!function)
                return {};
            // Copied into the lambda, so the function handed out does not depend on the component
            // object staying alive.
            const bool raising = raise;
            return [raising](const QString &, const QString &, int) -> int {
                if (raising)
                    throw std::runtime_error("broken");
                return 0;
            };
        }
    };
    auto sink = std::make_shared<TLogCapture>();
    SetSyncLogSink(sink);

    // Only the bare function: scales, never rotates.
    auto onlyFunction = std::make_shared<TFake>();
    onlyFunction->function = true;
    EXPECT_TRUE(LoadPictureDll(onlyFunction));
    EXPECT_TRUE(GetScaledPicture(QStringLiteral("a"), QStringLiteral("b"), 10));
    EXPECT_FALSE(GetRotatedPicture(QStringLiteral("a")));

    // No advanced interface handed out: the plain one is bound.
    auto plain = std::make_shared<TFake>();
    plain->plain = true;
    plain->function = true;
    // The bare function is offered too, but would throw. A successful scaling therefore proves
    // that the plain interface was preferred to it.
    plain->raise = true;
    EXPECT_TRUE(LoadPictureDll(plain));
    EXPECT_TRUE(GetScaledPicture(QStringLiteral("a"), QStringLiteral("b"), 10));

    // A raising component costs the result only.
    auto raising = std::make_shared<TFake>();
    raising->function = true;
    raising->raise = true;
    // Binding succeeds because the function is not called yet. The exception comes with the
    // scaling, where it is caught, logged and turned into false.
    EXPECT_TRUE(LoadPictureDll(raising));
    EXPECT_FALSE(GetScaledPicture(QStringLiteral("a"), QStringLiteral("b"), 10));
    EXPECT_TRUE(sink->Lines.last().contains(QLatin1String("UBildDllHandler.GetScaledPicture()")));

    // Nothing offered: nothing bound, every scaling logs and fails.
    EXPECT_FALSE(LoadPictureDll(std::make_shared<TFake>()));
    EXPECT_FALSE(GetScaledPicture(QStringLiteral("a"), QStringLiteral("b"), 10));
    // The last line must now be the one about the missing interface. That shows the raising
    // component bound before is no longer in use, as it would have logged its own caption again.
    EXPECT_TRUE(sink->Lines.last().contains(QLatin1String("Kein passendes DLL-Interface")));
    FreePictureDll();
    EXPECT_FALSE(GetScaledPicture(QStringLiteral("a"), QStringLiteral("b"), 10));

    // The built-in component is always there.
    EXPECT_TRUE(InitPictureDll(QStringLiteral("/nonexistent"), QString()));
    // The sink is global, so it is taken out again to keep later tests from logging into this
    // one's capture.
    SetSyncLogSink(nullptr);
}

TEST_F(Records, FixExifOrientationTurnsUprightThroughTheBoundComponent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    // Width and height differ on purpose: a quarter turn then shows in the size, 32 by 16 becoming
    // 16 by 32.
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "JPG"));
    QProcess::execute(QStringLiteral("exiv2"),
        { QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation Short 6"), path });
    // The tag is written by the external exiv2 program, whose exit code is not looked at. This
    // assertion stops the test if the program is missing or failed.
    ASSERT_EQ(platform::pictures::ReadExifOrientation(path), 6);
    ASSERT_TRUE(InitPictureDll(QString(), QString()));
    FixExifOrientation(path);
    // The tag must go back to 1 together with the turned pixels, or a viewer that honours it would
    // turn the picture a second time.
    EXPECT_EQ(platform::pictures::ReadExifOrientation(path), 1);
    EXPECT_EQ(QImage(path).size(), QSize(16, 32));
    FreePictureDll();
}

TEST_F(Records, MetaItemTextsStampsAndLinks)
{
    TSyncMetaItem *root = TSyncMetaItem::CreateRoot(nullptr);
    // Holding the root is enough: the items created below it belong to it and are not freed
    // separately.
    std::unique_ptr<TSyncMetaItem> owner(root);
    TSyncMetaItem *item = TSyncMetaItem::CreateItem(
        root, 501, 1, 0, at(10, 5, 600), at(10, 3, 200), QUuid::createUuid(), QString());
    // Without a name of its own the item shows its type's name. GetText(true) asks for the item's
    // own text and stays empty.
    EXPECT_EQ(item->GetDisplayText(), QStringLiteral("Type501"));
    EXPECT_EQ(item->GetText(false), QStringLiteral("Type501"));
    EXPECT_EQ(item->GetText(true), QString());
    // Stamps are cut to whole seconds, not rounded: 10:00:05.600 reads back as 10:00:05, where
    // rounding would give 10:00:06.
    EXPECT_EQ(item->MyEditTime(), at(10, 5));
    EXPECT_EQ(item->PcEditTime(), at(10, 3));
    item->SetMyEditTime(at(11, 1, 999));
    EXPECT_EQ(item->MyEditTime(), at(11, 1));
    // The last argument decides about the milliseconds: true keeps the .500, false cuts it off, as
    // the next call shows with 12:00:02.500 becoming 12:00:02.
    item->SetEdits(at(12, 1, 500), at(12, 2, 500), true);
    EXPECT_EQ(item->MyEditTime(), at(12, 1, 500));
    item->SetEdits(at(12, 1, 500), at(12, 2, 500), false);
    EXPECT_EQ(item->PcEditTime(), at(12, 2));

    // Returns false when a GUID is already there. The blank item further down gets true, because
    // the call had to create one for it.
    EXPECT_FALSE(item->CheckGuID());
    item->Rename({});
    EXPECT_EQ(item->GetText(true), QString());
    // With several names given, the first becomes the display text.
    item->Rename({ QStringLiteral("Eins"), QStringLiteral("Zwei") });
    EXPECT_EQ(item->DisplayText(), QStringLiteral("Eins"));

    TSyncMetaItem *other
        = TSyncMetaItem::CreateItem(root, 501, 2, 0, 0, 0, QUuid::createUuid(), {});
    item->ApplyLink(other);
    // Applying the same link again must not add a second entry.
    item->ApplyLink(other);
    EXPECT_EQ(item->ApplyLinks().size(), 1);
    EXPECT_EQ(root->CreateTreeData(nullptr), nullptr);
    EXPECT_EQ(item->GetStorage(), nullptr);

    TSyncMetaItem *blank = TSyncMetaItem::CreateItem(root, 501, 3, 0, 0, 0, QUuid(), {});
    EXPECT_TRUE(blank->CheckGuID());
    EXPECT_FALSE(blank->GuID().isNull());
    // A stamp of zero, as passed at creation, means that the item has no Pc edit.
    EXPECT_TRUE(blank->NoPcEdit());
}

TEST_F(Records, GuidConflictIsLoggedBeforeTheErrorIsRaisedAgain)
{
    auto sink = std::make_shared<TLogCapture>();
    SetSyncLogSink(sink);
    QTemporaryDir dir;
    WriteMetaFile(dir.filePath(QStringLiteral("a.db3")), {});
    TTestStorage storage(dir.filePath(QStringLiteral("a.db3")), syncSideOther, syncNetwork);
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(&storage));
    const QUuid guid = QUuid::createUuid();
    TSyncMetaItem::CreateItem(root.get(), 501, 1, 0, 0, 0, guid, {});
    // Same type and same GUID as the item before, so registering it collides. The conflict is
    // logged first and the exception still reaches the caller.
    EXPECT_THROW(TSyncMetaItem::CreateItem(root.get(), 501, 2, 0, 0, 0, guid, {}), EHashException);
    ASSERT_FALSE(sink->Lines.isEmpty());
    // The whole line is fixed: level 2, the type's name, the GUID in braces and upper case, then
    // the table after a carriage return. QUuid writes lower case, hence the conversion.
    EXPECT_EQ(sink->Lines.last(),
        QStringLiteral("2 Es ist ein GUID-Konflikt für den DatenTyp \"Type501\" aufgetreten: ")
            + guid.toString(QUuid::WithBraces).toUpper()
            + QStringLiteral("\r(Externe Datenbank-Tabelle: OtherT501)"));
    // The refused item must not stay behind in the root's list.
    EXPECT_EQ(root->ItemCount(), 1);
    SetSyncLogSink(nullptr);
}

TEST_F(Records, StorageLoadStatesAndRoots)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.db3"));
    WriteMetaFile(
        file, { TMetaRow { QUuid::createUuid(), {}, 501, 0, at(1, 0), 0, 0, {}, 0, {} } });
    TTestStorage storage(file, syncSideOther, syncBackup);
    EXPECT_TRUE(storage.NeedMetaLoading());
    // Starting a load already clears the need for one, before any result is known. A load finished
    // as failed brings the need back, so it can be tried again.
    storage.InitiateLoadMeta();
    EXPECT_FALSE(storage.NeedMetaLoading());
    storage.FinaliseLoadMeta(lsFailed);
    EXPECT_TRUE(storage.NeedMetaLoading());

    // A second root frees the first with its items; their rows lose this side's items.
    TSyncTreeNode node;
    TSyncTreeRoot tree(&node);
    TSyncMetaItem *first = LoadStorageMeta(&storage);
    BindLoadedStorage(&storage, first, &tree);
    ASSERT_EQ(tree.ItemCount(), 1);
    // This pointer is used again after the second binding, so the row must survive there and lose
    // just its item.
    TSyncTreeData *row = tree.Items(0);
    EXPECT_NE(row->OtherItem(), nullptr);
    WriteMetaFile(file, {});
    BindLoadedStorage(&storage, LoadStorageMeta(&storage), &tree);
    EXPECT_EQ(row->OtherItem(), nullptr);

    // References of an unknown host product have no data context.
    TSyncAppData::SetDataType(TSyncAppDataType(7));
    std::unique_ptr<TSyncMetaRefs> refs(storage.GetReferences());
    EXPECT_EQ(refs->Context(), nullptr);
    // The data type is a static setting, so it is put back before other code reads it.
    TSyncAppData::SetDataType(syncPellixData);

    // The local storage's name comes from the language table.
    EXPECT_EQ(TTestStorage(file, syncSideLocal, syncLocal).DisplayName(), SyncText(sLocalBooks));
}

TEST_F(Records, HandlerStateWinsOverTheStoragesOwn)
{
    struct THandler : TSyncStorageIOHandler
    {
        // The state is set on the handler alone. The storage below merely receives this handler,
        // so the state read at the end can come from nowhere else.
        THandler() { FInitialisationState = syncInitConnectionProblem; }
        bool GetInfo(const QString &, bool &, platform::rtl::TDateTime &) override { return false; }
        std::int64_t GetFileSize(const QString &) override { return 0; }
        bool GetFile(const QString &, platform::rtl::TStream &) override { return false; }
        bool PutFile(const QString &, platform::rtl::TStream &) override { return false; }
        bool RenameFile(const QString &, const QString &) override { return false; }
        bool RemoveFile(const QString &) override { return false; }
        bool ExistsFile(const QString &) override { return false; }
    };
    struct TOnHandler : TTestStorage
    {
        TOnHandler()
            : TTestStorage(QString(), syncSideOther, syncNetwork)
        {
            FIOHandler = std::make_unique<THandler>();
        }
    } storage;
    storage.InitiateLoadMeta();
    EXPECT_EQ(storage.InitState(), syncInitConnectionProblem);
}

TEST(WindowOptions, DefaultsAndRunOptions)
{
    const TSyncWindowOptions defaults;
    EXPECT_TRUE(defaults.FindConflicts);
    EXPECT_TRUE(defaults.JitLoading);
    EXPECT_EQ(defaults.AutoSort, 3);
    EXPECT_TRUE(defaults.EasyView); // show-all off
    TSyncOptions options;
    options.FHadFatalError = true;
    options.FMsgFatalError = QStringLiteral("x");
    // Changes the shared options object, not the local defaults above. UpdateValues reads it,
    // which is why AutoName arrives as 1 while AutoSort keeps its default of 3.
    SyncWindowOptions().AutoName = 1;
    options.UpdateValues();
    EXPECT_EQ(options.FAutoNameReports, 1);
    EXPECT_EQ(options.FAutoSortReports, 3);
    // UpdateValues also wipes the fatal error flag and message of an earlier run, so that a new
    // run starts without them.
    EXPECT_FALSE(options.FHadFatalError);
    EXPECT_TRUE(options.FMsgFatalError.isEmpty());
    // Put back to zero, because the shared object outlives this test.
    SyncWindowOptions().AutoName = 0;
}
