/*
 * Checks picture rows of a checklist tree from creation to removal: saving to the Images table,
 * loading, small changes, reading the image and deleting temporary files. A test adds a picture
 * under an entry with addPicture and stores it with the row's own Save or with a TRowStore. It
 * then looks at the record, or loads the list into a second tree with its own TListInfos. Tests
 * that call a row's own Save store the layouts first with SaveChanges; those that go through
 * TRowStore don't make that call.
 */
#include "RowTestFixture.h"

#include <QFile>

using namespace rowtest;
using platform::rtl::EncodeDateTime;
using platform::rtl::TDateTime;

namespace {

const TDateTime Stamp = EncodeDateTime(2024, 4, 5, 6, 7, 8, 0);

class PictureTest : public RowTestBase
{
protected:
    void SetUp() override
    {
        RowTestBase::SetUp();
        FListID = createStrukture(2, QStringLiteral("Bilder"));
        FInfos.ListID = FListID;
        // Insert gives an index, which GetItem turns into the layout pointer the tests hand to
        // their rows.
        FLayout = FInfos.LayoutList()->GetItem(
            FInfos.LayoutList()->Insert(makeLayout(&FInfos, QStringLiteral("Standard"))));
    }

    // AddChild takes over the node and Init then gets the file paths. FFiles keeps the file names
    // apart: icon() runs as an argument before this body, so the first picture of a test has the
    // icon i1.png and the picture file p2.png.
    TCheckListBildNode *addPicture(TTreeListNode *Parent, TListInfos &Infos, const QString &Icon)
    {
        auto *picture = static_cast<TCheckListBildNode *>(
            Parent->AddChild(std::make_unique<TCheckListBildNode>()));
        picture->Init(&Infos,
            writePicture(QStringLiteral("p%1.png").arg(++FFiles), 32, 24, Qt::green), Icon,
            QStringLiteral("IMG_0001.JPG"), Infos.LayoutList()->ImagesLayout());
        return picture;
    }

    // Reads the list into Tree; its first picture row.
    TCheckListBildNode *loadFirstPicture(TTreeList &Tree, TListInfos &Infos)
    {
        // The store ends with this method, but the rows belong to Tree, so the returned pointer
        // holds as long as the caller's tree does. Null means the list has no picture.
        TRowStore store(Tree, Infos);
        store.Load();
        for (TCheckListNode *row : store.Rows()) {
            if (auto *picture = dynamic_cast<TCheckListBildNode *>(row))
                return picture;
        }
        return nullptr;
    }

    QString icon()
    {
        return writePicture(QStringLiteral("i%1.png").arg(++FFiles), 4, 3, Qt::black);
    }

    int64_t FListID = 0;
    int FFiles = 0;
    TListInfos FInfos;
    TListLayout *FLayout = nullptr;
    // Declared after FInfos and so destroyed before it, because the rows were set up with a
    // pointer to FInfos.
    TTreeList FTree;
};

} // namespace

TEST_F(PictureTest, APictureSavedUnderANewEntryGetsTheEntrysNewID)
{
    FInfos.LayoutList()->SaveChanges(Stamp);
    auto *entry = addRow(FTree.Root(), &FInfos, citEntry, FLayout);
    TCheckListBildNode *picture = addPicture(entry, FInfos, icon());
    EXPECT_EQ(picture->ItemType(), citImage);
    EXPECT_EQ(picture->EditMode(), emNote);
    EXPECT_TRUE(picture->IsChanged());
    EXPECT_TRUE(picture->IsFileChanged());
    EXPECT_TRUE(picture->HasIcon());

    // Saving the picture alone is enough: its record needs the entry's ID as ParentID, so the
    // unsaved entry above it is stored too and both rows end up unchanged.
    picture->Save(Stamp);
    ASSERT_GT(entry->ThisItemID(), 0);
    ASSERT_GT(picture->ThisItemID(), 0);
    const auto stored = record(QStringLiteral("Images"), picture->ThisItemID());
    EXPECT_EQ(stored[QStringLiteral("ParentID")], QString::number(entry->ThisItemID()));
    EXPECT_EQ(stored[QStringLiteral("CopyState")], QStringLiteral("0"));
    // The record's values come as SQL literals: texts in single quotes, empty columns as the word
    // NULL.
    EXPECT_EQ(stored[QStringLiteral("Name")], QStringLiteral("'IMG_0001.JPG'"));
    EXPECT_EQ(stored[QStringLiteral("State")], QStringLiteral("NULL"));
    EXPECT_NE(stored[QStringLiteral("Icon")], QStringLiteral("NULL"));
    EXPECT_FALSE(picture->IsChanged());
    EXPECT_FALSE(entry->IsChanged());
}

TEST_F(PictureTest, InALinkedFillThePictureHangsUnderTheDesignRow)
{
    FInfos.LayoutList()->SaveChanges(Stamp);
    auto *design = addRow(FTree.Root(), &FInfos, citEntry, FLayout);
    design->Save(Stamp);

    TListInfos fill;
    fill.ListID = FListID;
    fill.FillID = createStrukture(3, QStringLiteral("Begehung"), FListID);
    fill.CopyState = csLink;
    TTreeList tree;
    auto *row = static_cast<TCheckListItemNode *>(
        tree.Root()->AddChild(std::make_unique<TCheckListItemNode>()));
    // The third argument ties this row of the fill to the design row's ID. Saving the picture
    // later gives the row a record of its own, yet the picture's ParentID stays the design row's
    // ID and FillID tells which fill it belongs to.
    row->Init(&fill, citEntry, design->ThisItemID(), nullptr);
    TCheckListBildNode *picture = addPicture(row, fill, icon());
    picture->Save(Stamp);
    EXPECT_GT(row->ThisItemID(), 0);
    EXPECT_NE(row->ThisItemID(), design->ThisItemID());
    const auto stored = record(QStringLiteral("Images"), picture->ThisItemID());
    EXPECT_EQ(stored[QStringLiteral("ParentID")], QString::number(design->ThisItemID()));
    EXPECT_EQ(stored[QStringLiteral("FillID")], QString::number(fill.FillID));
    EXPECT_EQ(stored[QStringLiteral("CopyState")], QStringLiteral("1"));
}

TEST_F(PictureTest, ACaptionChangeWritesOnlyTheDataPart)
{
    auto *entry = addRow(FTree.Root(), &FInfos, citEntry, FLayout);
    addPicture(entry, FInfos, icon());
    TRowStore(FTree, FInfos).Save(Stamp);

    TListInfos infos;
    infos.ListID = FListID;
    TTreeList tree;
    TCheckListBildNode *loaded = loadFirstPicture(tree, infos);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->IsChanged());
    EXPECT_TRUE(loaded->HasIcon());
    EXPECT_EQ(loaded->Texts(1), QString());
    const auto before = record(QStringLiteral("Images"), loaded->ThisItemID());
    loaded->SetText(QStringLiteral("Neue Beschriftung"));
    EXPECT_TRUE(loaded->IsDataChanged());
    EXPECT_FALSE(loaded->IsFileChanged());
    // The stamp differs from that of the first save, so a date column written again would show up
    // in changedColumns. ChangedData is the one that does; the picture and its icon are not
    // written again.
    TRowStore(tree, infos).Save(Stamp + 1);
    const auto after = record(QStringLiteral("Images"), loaded->ThisItemID());
    EXPECT_EQ(changedColumns(before, after),
        QStringList({ QStringLiteral("ChangedData"), QStringLiteral("Text") }));

    loaded->SetIsHidden(true);
    TRowStore(tree, infos).Save(Stamp + 2);
    // Hiding is stored as State 2, while a new picture has NULL there.
    EXPECT_EQ(value(QStringLiteral("SELECT [State] FROM [Images] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(loaded->ThisItemID())) }),
        QStringLiteral("2"));
    EXPECT_FALSE(loaded->IsChanged());
}

TEST_F(PictureTest, GetImageReadsTheTemporaryFileOrTheRecord)
{
    auto *entry = addRow(FTree.Root(), &FInfos, citEntry, FLayout);
    TCheckListBildNode *picture = addPicture(entry, FInfos, icon());
    auto image = picture->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(32, 24));
    TRowStore(FTree, FInfos).Save(Stamp);

    TListInfos infos;
    infos.ListID = FListID;
    TTreeList tree;
    TCheckListBildNode *loaded = loadFirstPicture(tree, infos);
    ASSERT_NE(loaded, nullptr);
    // A loaded picture has no temporary file, so GetImage has to take the image from the record;
    // the new picture above was read from its file before any record existed.
    EXPECT_TRUE(loaded->FileTempPath().isEmpty());
    image = loaded->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(32, 24));
    EXPECT_EQ(image->pixelColor(3, 3), QColor(Qt::green));

    // Never given to Init, so it has neither a file nor a record; the answer is null and not an
    // exception.
    TCheckListBildNode orphan;
    EXPECT_EQ(orphan.GetImage(), nullptr);
}

TEST_F(PictureTest, APictureWithoutIconIsStoredAndLoadedWithoutOne)
{
    auto *entry = addRow(FTree.Root(), &FInfos, citEntry, FLayout);
    QFile notPng(TempPath + QStringLiteral("/bad.png"));
    ASSERT_TRUE(notPng.open(QIODevice::WriteOnly));
    // The name says PNG but the bytes do not. Together with the path that does not exist this
    // covers both ways an icon can fail; the picture itself is still kept and stored.
    notPng.write("GIF89a not really");
    notPng.close();
    TCheckListBildNode *missing = addPicture(entry, FInfos, TempPath + QStringLiteral("/none.png"));
    TCheckListBildNode *bad = addPicture(entry, FInfos, notPng.fileName());
    EXPECT_FALSE(missing->HasIcon());
    EXPECT_FALSE(bad->HasIcon());
    TRowStore(FTree, FInfos).Save(Stamp);
    EXPECT_EQ(value(QStringLiteral("SELECT [Icon] FROM [Images] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(missing->ThisItemID())) }),
        QStringLiteral("NULL"));

    TListInfos infos;
    infos.ListID = FListID;
    TTreeList tree;
    TRowStore store(tree, infos);
    store.Load();
    for (TCheckListNode *row : store.Rows()) {
        if (auto *picture = dynamic_cast<TCheckListBildNode *>(row)) {
            EXPECT_FALSE(picture->HasIcon()) << picture->ThisItemID();
        }
    }
}

TEST_F(PictureTest, OnlyOwnTemporaryFilesInsideTheTemporaryFolderAreDeleted)
{
    const QString outside = FDir.filePath(QStringLiteral("outside.png"));
    QImage(2, 2, QImage::Format_RGB32).save(outside, "PNG");
    // Declared outside the block because the paths are needed after the rows are gone.
    QString file, iconFile;
    {
        TTreeList tree;
        auto *entry = addRow(tree.Root(), &FInfos, citEntry, FLayout);
        TCheckListBildNode *picture = addPicture(entry, FInfos, icon());
        file = picture->FileTempPath();
        iconFile = picture->IconTempPath();
        auto *stranger = static_cast<TCheckListBildNode *>(
            entry->AddChild(std::make_unique<TCheckListBildNode>()));
        // The picture lies outside the temporary folder. The icon path starts with TempPath but
        // leaves it again through "..", so comparing the beginning of the path would not be enough
        // to keep that file.
        stranger->Init(&FInfos, outside, TempPath + QStringLiteral("/../../outside.png"),
            QStringLiteral("x.png"), nullptr);
        TRowStore(tree, FInfos).Save(Stamp);
        EXPECT_TRUE(QFile::exists(file)); // kept until the row goes
    }
    // The tree ended with the block, and its rows took their own temporary files with them.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(iconFile));
    EXPECT_TRUE(QFile::exists(outside));

    // A loaded picture owns no file.
    const QString keep = writePicture(QStringLiteral("keep.png"), 2, 2, Qt::white);
    {
        TListInfos infos;
        infos.ListID = FListID;
        TTreeList tree;
        TRowStore store(tree, infos);
        store.Load();
        // The entry and its two pictures, the one with the outside file included.
        EXPECT_EQ(store.Rows().size(), 3);
    }
    EXPECT_TRUE(QFile::exists(keep));
    // The same rule asked directly: false for a file outside the folder, which stays, and true for
    // one inside.
    EXPECT_FALSE(deleteTempFile(outside));
    EXPECT_TRUE(deleteTempFile(keep));
}
