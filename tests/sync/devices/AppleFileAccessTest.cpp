/*
 * Exercises file access through an app's service: queries, listings, changes, stream transfers and
 * copies of whole trees. A test builds a Tree, takes the app from it, sets failures or odd device
 * data and then compares results, file contents and recorded opens. Library errors in queries and
 * changes come out as EAppleException with code, function and argument, while transfers and copies
 * answer with false. Where OpenHandles is checked, the expected 1 is the service connection
 * itself, so a higher number means that an info, folder or file was left open.
 */
#include "sync/devices/AppleFileAccess.h"
#include "sync/network/NetworkSettings.h"

#include "AppleTestDevice.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace synchronisation::apple::direct;
using testsupport::FakeAppleCall;

namespace {

// Makes bytes that depend on their position, so chunks that are lost or swapped show up. With i *
// 7 alone the bytes would repeat every 256; the i / 251 part breaks that: index 0 gives 0, index
// 256 gives 1792 + 1, whose low byte is 1.
QByteArray pattern(qsizetype Size)
{
    // The buffer can start uninitialized because the loop writes each byte of it.
    QByteArray bytes(Size, Qt::Uninitialized);
    for (qsizetype i = 0; i < Size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty file.
QByteArray readFile(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives the paths below Root relative to it and sorted, so the comparison does not hang on the
// order of the file system. A Root that does not exist gives an empty list.
QStringList localTree(const QString &Root)
{
    QStringList paths;
    // Hidden and System widen the listing to dot files and broken links, so a copy cannot leave
    // such an entry behind unnoticed.
    QDirIterator it(Root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(Root).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

// The app's documents: a tree with hidden names and links to a folder, a file and nowhere.
struct Tree : AppleTestDevice
{
    Tree()
    {
        testsupport::FakeAppleArea &docs = Documents();
        docs.AddFile(QStringLiteral("/Documents/AppData.db3"), pattern(1000));
        docs.AddFile(QStringLiteral("/Documents/.hidden"), "h");
        // At 700000 bytes this file is larger than the 655360 after which a later test breaks off
        // reading, and larger than the transfer limit of 500000 set there.
        docs.AddFile(QStringLiteral("/Documents/Images/a.jpg"), pattern(700000));
        docs.AddFolder(QStringLiteral("/Documents/Empty"));
        // Lies beside /Documents, so copying or removing that folder can touch it only by
        // following a link.
        docs.AddFile(QStringLiteral("/Outside/keep.txt"), "keep");
        docs.AddLink(QStringLiteral("/Documents/toFolder"), QStringLiteral("/Outside"));
        docs.AddLink(QStringLiteral("/Documents/toFile"), QStringLiteral("AppData.db3"));
        docs.AddLink(QStringLiteral("/Documents/dangling"), QStringLiteral("/Documents/Gone.db3"));
    }
};

} // namespace

TEST(AppleFileAccess, PathInfoListingAndExistence)
{
    Tree t;
    const auto app = t.App();
    const auto folder = app->PathInfo(QStringLiteral("/Documents/Images"));
    // The path was given without a slash at the end; a folder gets one added, a file does not.
    EXPECT_EQ(folder->FullPath(), QStringLiteral("/Documents/Images/"));
    EXPECT_TRUE(folder->IsDirectory());
    const auto file = app->PathInfo(QStringLiteral("/Documents/AppData.db3"));
    EXPECT_EQ(file->FullPath(), QStringLiteral("/Documents/AppData.db3"));
    EXPECT_TRUE(file->IsFile());
    EXPECT_EQ(file->Size(), 1000);
    EXPECT_EQ(file->ChangeTime(), platform::rtl::UnixToDateTime(1700000000));

    struct LinkCase
    {
        const char *Path;
        bool Directory;
        bool File;
        const char *FullPath;
    };
    // Kind and closing slash follow the target of a link, while existence is that of the link
    // itself. The dangling one therefore exists but is neither folder nor file.
    const LinkCase links[] = {
        { "/Documents/toFolder", true, false, "/Documents/toFolder/" },
        { "/Documents/toFile", false, true, "/Documents/toFile" },
        { "/Documents/dangling", false, false, "/Documents/dangling" },
    };
    for (const LinkCase &c : links) {
        const auto info = app->PathInfo(QString::fromUtf8(c.Path));
        EXPECT_TRUE(info->Exists()) << c.Path;
        EXPECT_EQ(info->IsDirectory(), c.Directory) << c.Path;
        EXPECT_EQ(info->IsFile(), c.File) << c.Path;
        EXPECT_EQ(info->FullPath(), QString::fromUtf8(c.FullPath));
    }
    // The probe of the dangling link opened read-only and made nothing.
    EXPECT_FALSE(t.Documents().Exists(QStringLiteral("/Documents/Gone.db3")));
    for (const auto &[path, mode] : t.Api->Opens())
        EXPECT_EQ(mode, AppleFileModeRead) << path.constData();

    // A missing path is an ordinary answer: an info object that says so and holds the path
    // unchanged, with no exception.
    const auto missing = app->PathInfo(QStringLiteral("/Documents/none"));
    EXPECT_FALSE(missing->Exists());
    EXPECT_EQ(missing->FullPath(), QStringLiteral("/Documents/none"));
    EXPECT_FALSE(app->PathExists(QStringLiteral("/Documents/none")));
    EXPECT_TRUE(app->PathExists(QStringLiteral("/Documents/dangling")));
    // An empty path counts as not existing and raises no error either.
    EXPECT_FALSE(app->PathExists(QString()));
    EXPECT_FALSE(app->PathInfo(QString())->Exists());

    // With false as last argument .hidden is left out, while links are listed whatever they point
    // to. In the expected order capitals come before small letters, so "Images" stands ahead of
    // "dangling".
    EXPECT_EQ(app->PathChilds(0, QStringLiteral("/Documents"), false),
        (QStringList { "AppData.db3", "Empty", "Images", "dangling", "toFile", "toFolder" }));
    EXPECT_TRUE(
        app->PathChilds(0, QStringLiteral("/Documents"), true).contains(QStringLiteral(".hidden")));
    EXPECT_TRUE(app->PathChilds(0, QStringLiteral("/Documents/none"), true).isEmpty());
    EXPECT_TRUE(app->PathChilds(0, QString(), true).isEmpty());
    EXPECT_EQ(t.Api->OpenHandles(), 1) << "every info and folder closed";
}

TEST(AppleFileAccess, LibraryCodesOfQueries)
{
    // One row names the library call that fails, its code, the app method that leads to that call,
    // and the function the exception must name.
    struct Case
    {
        FakeAppleCall Call;
        std::int32_t Code;
        std::function<void(IAppleAppBundle &)> Run;
        TAppleFunction Function;
    };
    const QString path = QStringLiteral("/Documents/AppData.db3");
    // FileInfoOpen stands here twice because PathInfo and PathExists both depend on it; the
    // exception has to name the one the caller used.
    const Case cases[] = {
        { FakeAppleCall::FileInfoOpen, 10, [&](IAppleAppBundle &a) { a.PathInfo(path); },
            afPathInfo },
        { FakeAppleCall::FileInfoOpen, 10, [&](IAppleAppBundle &a) { a.PathExists(path); },
            afPathExists },
        { FakeAppleCall::DirectoryOpen, 10,
            [&](IAppleAppBundle &a) { a.PathChilds(0, path, true); }, afPathChilds },
        { FakeAppleCall::DirectoryCreate, 16, [&](IAppleAppBundle &a) { a.CreateDirectory(path); },
            afCreateDirectory },
        { FakeAppleCall::Rename, 10, [&](IAppleAppBundle &a) { a.RenamePath(path, path + "2"); },
            afRenamePath },
        { FakeAppleCall::Remove, 10, [&](IAppleAppBundle &a) { a.RemovePath(path); },
            afRemovePath },
    };
    for (const Case &c : cases) {
        Tree t;
        const auto app = t.App();
        // Set after App(), so the failure meets the method under test and not the steps that fetch
        // the app.
        t.Api->FailCall(c.Call, c.Code);
        try {
            c.Run(*app);
            ADD_FAILURE() << "no error for " << int(c.Function);
        } catch (const EAppleException &ex) {
            EXPECT_EQ(ex.ResultCode(), c.Code);
            EXPECT_EQ(ex.FailedFunction(), c.Function);
        }
    }
    Tree t;
    const auto app = t.App();
    // No library call is made to fail here. The code 7 comes from the empty new name, which the
    // exception shows as "<empty path>".
    try {
        app->RenamePath(QStringLiteral("/a"), QString());
        ADD_FAILURE() << "renamed to nothing";
    } catch (const EAppleException &ex) {
        EXPECT_EQ(ex.ResultCode(), 7);
        EXPECT_EQ(ex.FailedArgument(), QStringLiteral("<empty path>"));
    }
    EXPECT_THROW(app->CreateDirectory(QString()), EAppleException);
    // Removing an empty or missing path is no error, since nothing is left to remove; creating or
    // renaming with an empty path throws.
    EXPECT_NO_THROW(app->RemovePath(QString()));
    EXPECT_NO_THROW(app->RemovePath(QStringLiteral("/Documents/none")));
    t.Api->FailCall(FakeAppleCall::Rename, 8);
    try {
        app->RenamePath(QStringLiteral("/a"), QStringLiteral("/b"));
    } catch (const EAppleException &ex) {
        // A rename has two paths, and the argument carries both, joined by " > ". The message is
        // the text belonging to code 8.
        EXPECT_EQ(ex.FailedArgument(), QStringLiteral("/a > /b"));
        EXPECT_EQ(ex.Message(), QStringLiteral("Not Found Error"));
    }
}

TEST(AppleFileAccess, CreateRenameAndRemoveWithoutFollowingLinks)
{
    Tree t;
    const auto app = t.App();
    app->CreateDirectory(QStringLiteral("/Documents/New"));
    EXPECT_TRUE(t.Documents().Exists(QStringLiteral("/Documents/New")));
    app->RenamePath(QStringLiteral("/Documents/New"), QStringLiteral("/Documents/Renamed"));
    EXPECT_TRUE(t.Documents().Exists(QStringLiteral("/Documents/Renamed")));
    t.Documents().AddFile(QStringLiteral("/Documents/Images/.thumb"), "t");
    // This link leads from Images back up to /Documents. A removal that followed it would return
    // to the folder it is just emptying.
    t.Documents().AddLink(QStringLiteral("/Documents/Images/up"), QStringLiteral(".."));

    // Takes the whole tree, hidden names and empty folders included. Links are removed as entries,
    // so toFolder goes and /Outside stays.
    app->RemovePath(QStringLiteral("/Documents"));
    EXPECT_FALSE(t.Documents().Exists(QStringLiteral("/Documents")));
    // What the links named is still there.
    EXPECT_EQ(t.Documents().FileData(QStringLiteral("/Outside/keep.txt")), QByteArray("keep"));
}

TEST(AppleFileAccess, StreamTransfers)
{
    Tree t;
    const auto app = t.App();
    // Reads now give at most 1000 bytes, so the file of 700000 arrives in 700 or more pieces and a
    // short read must not be taken for its end.
    t.Api->SetReadChunk(1000);
    QByteArray bytes("old content that is longer than the file");
    QBuffer target(&bytes);
    target.open(QIODevice::ReadWrite);
    // Writing starts at the stream's position: the first five bytes of the old text stay, and the
    // file begins at index 5.
    target.seek(5);
    ASSERT_TRUE(app->FileFromDeviceToComputer(QStringLiteral("/Documents/Images/a.jpg"), target));
    // After the download the stream stands at 0, not at the 5 where writing began; a caller who
    // wants the new bytes has to seek.
    EXPECT_EQ(target.pos(), 0);
    EXPECT_EQ(bytes.mid(5, 700000), pattern(700000));

    // A missing file is no empty download and leaves nothing behind on the device.
    QByteArray none;
    QBuffer empty(&none);
    empty.open(QIODevice::WriteOnly);
    EXPECT_FALSE(app->FileFromDeviceToComputer(QStringLiteral("/Documents/missing.db3"), empty));
    EXPECT_FALSE(t.Documents().Exists(QStringLiteral("/Documents/missing.db3")));

    // Uploads replace the file with the bytes from the stream's position on.
    QByteArray upload = "skip" + pattern(1500000);
    QBuffer source(&upload);
    source.open(QIODevice::ReadOnly);
    // Moves past the four bytes of "skip", which must not arrive on the device.
    source.seek(4);
    ASSERT_TRUE(app->FileFromComputerToDevice(QStringLiteral("/Documents/AppData.db3"), source));
    EXPECT_EQ(t.Documents().FileData(QStringLiteral("/Documents/AppData.db3")), pattern(1500000));
    // AppData.db3 is touched by the upload alone in this test, so its opens must be for writing.
    // Whatever else was opened belongs to downloads and must be for reading.
    for (const auto &[path, mode] : t.Api->Opens()) {
        if (path == "/Documents/AppData.db3")
            EXPECT_EQ(mode, AppleFileModeWrite);
        else
            EXPECT_EQ(mode, AppleFileModeRead) << path.constData();
    }
}

TEST(AppleFileAccess, FailedReadsAndWritesAreNoSuccess)
{
    {
        Tree t;
        const auto app = t.App();
        // The reading breaks with 44640 of the 700000 bytes still to come. What has arrived by
        // then must not pass for a whole file.
        t.Api->FailReadAfter(655360, 4);
        QByteArray bytes;
        QBuffer target(&bytes);
        target.open(QIODevice::WriteOnly);
        EXPECT_FALSE(
            app->FileFromDeviceToComputer(QStringLiteral("/Documents/Images/a.jpg"), target));
    }
    {
        Tree t;
        const auto app = t.App();
        // Here the writing breaks after 700000 of 1000000 bytes; the file on the device has to be
        // closed all the same.
        t.Api->FailWriteAfter(700000, 5);
        QByteArray upload = pattern(1000000);
        QBuffer source(&upload);
        source.open(QIODevice::ReadOnly);
        EXPECT_FALSE(
            app->FileFromComputerToDevice(QStringLiteral("/Documents/AppData.db3"), source));
        EXPECT_EQ(t.Api->OpenHandles(), 1) << "the file was closed";
    }
    {
        // Nothing larger than the largest transfer comes into memory.
        Tree t;
        const auto app = t.App();
        // The limit is global, so the old value is kept and put back at the end. The checks in
        // between are EXPECT and not ASSERT, as an ASSERT would leave the test before that.
        const std::int64_t before = NetworkMaxTransferSize();
        SetNetworkMaxTransferSize(500000);
        QByteArray bytes;
        QBuffer target(&bytes);
        target.open(QIODevice::WriteOnly);
        EXPECT_FALSE(
            app->FileFromDeviceToComputer(QStringLiteral("/Documents/Images/a.jpg"), target));
        // The target may hold a part of the file after the refusal, but no more than the limit.
        EXPECT_LE(bytes.size(), 500000);
        SetNetworkMaxTransferSize(before);
    }
}

TEST(AppleFileAccess, CopiesBetweenDeviceAndComputer)
{
    Tree t;
    const auto app = t.App();
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("copy"));
    QDir().mkpath(local);
    QFile longer(local + QStringLiteral("/AppData.db3"));
    longer.open(QIODevice::WriteOnly);
    // An older local copy of 5000 bytes stands where 1000 will arrive. If the copy did not cut the
    // file, 4000 bytes of x would trail the new content.
    longer.write(QByteArray(5000, 'x'));
    longer.close();

    ASSERT_TRUE(app->CopyFromDeviceToComputer(QStringLiteral("/Documents"), local));
    // Links are skipped, empty folders make nothing, hidden files come along.
    EXPECT_EQ(
        localTree(local), (QStringList { ".hidden", "AppData.db3", "Images", "Images/a.jpg" }));
    EXPECT_EQ(readFile(local + QStringLiteral("/AppData.db3")), pattern(1000));
    EXPECT_EQ(readFile(local + QStringLiteral("/Images/a.jpg")), pattern(700000));
    // A missing or empty source fails the copy, whereas PathChilds answers the same paths with an
    // empty list.
    EXPECT_FALSE(app->CopyFromDeviceToComputer(QStringLiteral("/Documents/none"), local));
    EXPECT_FALSE(app->CopyFromDeviceToComputer(QString(), local));

    // Folders are not made on the device.
    EXPECT_FALSE(app->CopyFromComputerToDevice(local, QStringLiteral("/Documents/Back")));
    // Both Back and the Images folder in it have to be there before the files can be put into
    // them.
    t.Documents().AddFolder(QStringLiteral("/Documents/Back/Images"));
    ASSERT_TRUE(app->CopyFromComputerToDevice(local, QStringLiteral("/Documents/Back")));
    EXPECT_EQ(
        t.Documents().FileData(QStringLiteral("/Documents/Back/Images/a.jpg")), pattern(700000));
    EXPECT_FALSE(
        app->CopyFromComputerToDevice(dir.filePath(QStringLiteral("none")), QStringLiteral("/x")));
}

// A device that names its files to reach beyond the target folder, reports numbers that are
// none and lists many names: copies refuse or fail, and nothing outside the target changes.
TEST(AppleFileAccess, HostileDevice)
{
    // Names as the device lists them; where the device resolves a name to a file, it has one.
    struct Case
    {
        const char *Name;
        QByteArray Listed;
        const char *DevicePath;
    };
    // In the folder /Documents, "../x" leads to /x and "/etc" to /Documents/etc. The name with the
    // zero byte is given with its length 3, since a plain literal would end after the "a".
    const Case cases[] = {
        { "parent", "../x", "/x" },
        { "backslash", "a\\b", nullptr },
        { "nul", QByteArray("a\0b", 3), nullptr },
        { "absolute", "/etc", "/Documents/etc" },
    };
    for (const Case &c : cases) {
        Tree t;
        // AddRawName puts a name into the listing only, so the file is added at the place the name
        // leads to. The other two names can be used for files directly.
        if (c.DevicePath) {
            t.Documents().AddRawName(QStringLiteral("/Documents"), c.Listed);
            t.Documents().AddFile(QString::fromUtf8(c.DevicePath), "outside");
        } else {
            t.Documents().AddFile(
                QStringLiteral("/Documents/") + QString::fromUtf8(c.Listed), "named");
        }
        const auto app = t.App();
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        EXPECT_FALSE(app->CopyFromDeviceToComputer(QStringLiteral("/Documents"), target)) << c.Name;
        // The filter keeps target and what lies below it. If that equals the unfiltered list,
        // nothing was made beside target; a stray "x" would appear on the right side alone.
        EXPECT_EQ(localTree(dir.path()).filter(QRegularExpression(QStringLiteral("^target(/|$)"))),
            localTree(dir.path()))
            << c.Name;
    }

    Tree t;
    testsupport::FakeAppleArea &docs = t.Documents();
    // 25 nines do not fit into 64 bits. Such a size is read as 0, and the info is still delivered.
    docs.SetInfoPairs(QStringLiteral("/Documents/huge"),
        { { "st_ifmt", "S_IFREG" }, { "st_size", QByteArray(25, '9') } });
    docs.SetInfoPairs(
        QStringLiteral("/Documents/shorttime"), { { "st_ifmt", "S_IFREG" }, { "st_mtime", "12" } });
    docs.SetInfoPairs(QStringLiteral("/Documents/farfuture"),
        { { "st_ifmt", "S_IFREG" }, { "st_mtime", QByteArray(30, '9') } });
    docs.SetInfoPairs(
        QStringLiteral("/Documents/texttime"), { { "st_birthtime", "abcdefghijkl" } });
    docs.SetInfoPairs(
        QStringLiteral("/Documents/oddkind"), { { "st_ifmt", "S_IFWHT" }, { "st_blocks", "-3" } });
    const auto app = t.App();
    EXPECT_EQ(app->PathInfo(QStringLiteral("/Documents/huge"))->Size(), 0);
    // Times are stricter than sizes: one that is too short, too large or no number raises a
    // conversion error from PathInfo instead of a default.
    EXPECT_THROW(
        app->PathInfo(QStringLiteral("/Documents/shorttime")), platform::rtl::EConvertError);
    EXPECT_THROW(
        app->PathInfo(QStringLiteral("/Documents/farfuture")), platform::rtl::EConvertError);
    EXPECT_THROW(
        app->PathInfo(QStringLiteral("/Documents/texttime")), platform::rtl::EConvertError);
    const auto odd = app->PathInfo(QStringLiteral("/Documents/oddkind"));
    // An unknown kind is not taken for a file, and a negative block count is passed on as the
    // device gave it.
    EXPECT_FALSE(odd->IsFile());
    EXPECT_EQ(odd->Blocks(), -3);
    QTemporaryDir dir;
    // The copy meets the same unreadable time, but turns the conversion error into false.
    EXPECT_FALSE(app->CopyFromDeviceToComputer(
        QStringLiteral("/Documents/shorttime"), dir.filePath(QStringLiteral("t"))));
    EXPECT_EQ(t.Api->OpenHandles(), 1) << "infos closed after a failed reading";

    // These names are listed without files behind them; the listing has to return the full 100000.
    for (int i = 0; i < 100000; ++i)
        docs.AddRawName(QStringLiteral("/Documents/Many"), "n" + QByteArray::number(i));
    EXPECT_EQ(app->PathChilds(0, QStringLiteral("/Documents/Many"), false).size(), 100000);
}

TEST(AppleFileAccess, LinkToItsParentFolderDoesNotRecurse)
{
    Tree t;
    t.Documents().AddLink(QStringLiteral("/Documents/Images/loop"), QStringLiteral("/Documents"));
    const auto app = t.App();
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("copy"));
    // Given as the source, the link is followed once; inside, links are skipped.
    ASSERT_TRUE(app->CopyFromDeviceToComputer(QStringLiteral("/Documents/Images/loop"), local));
    // The result equals a copy of /Documents itself. Images/loop is missing from it, which is what
    // ends the walk after one round.
    EXPECT_EQ(
        localTree(local), (QStringList { ".hidden", "AppData.db3", "Images", "Images/a.jpg" }));
}
