// The picture list on a seeded database: which pictures each filter shows, name and date
// order, marks, the preview and exporting the focused and the marked pictures.
#include "checklists/ui/BildListForm.h"
#include "db/DatabaseValues.h"
#include "checklists/ui/PictureExport.h"
#include "platform/dialogs/DialogService.h"
#include "tests/checklists/model/RowTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using namespace checklists;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;
using platform::dialogs::TScriptedDialogService;
using platform::rtl::EncodeDateTime;

// Encodes a 40 by 30 single-colour picture in memory. QImage::save() picks the encoder from
// Format, here "PNG" or "JPEG", so the result is a complete image file and not raw pixels. The
// size matters to callers: the double-click test expects "40x30" in the reported text.
QByteArray pictureBytes(const char *Format, Qt::GlobalColor Colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return bytes;
}

// Seeds two projects, a checklist and filled lists with pictures, and routes dialogs to a scripted
// service. Each test builds its own TBildListForm after SetUp(), so the form finds the rows
// already in the database. Rows with State 1 count as deleted and must not show up in a filter or
// in the tree.
class BildListTest : public rowtest::RowTestBase
{
protected:
    void SetUp() override
    {
        // The base class comes first, because the inserts below already work through database().
        RowTestBase::SetUp();
        dialogs = std::make_shared<TScriptedDialogService>();
        // The fixture keeps its own shared pointer to the service, so that a test can queue
        // answers and read back the recorded calls.
        platform::dialogs::SetDialogService(dialogs);
        neubau = strukture(1, "Neubau");
        altbau = strukture(1, "Altbau");
        strukture(1, "Weg", 0, 0, 1);
        abnahme = strukture(2, "Abnahme");
        strukture(2, "Alter Entwurf", 0, 0, 1);
        begehung = strukture(3, "Begehung", neubau, abnahme);
        kopie = strukture(4, "Kopie", neubau, abnahme);
        strukture(5, "Leer", altbau, abnahme);
        // The filled list itself is deleted while its picture x.jpg below is live. With the
        // project "Altbau" chosen no row may appear, so the state of the list has to count as well
        // as that of the picture.
        const int64_t gone = strukture(3, "Alt", altbau, abnahme, 1);
        // Name order and date order differ on purpose: by name bild2, Bild9, Bild10, by date
        // Bild10 (1 May), bild2 (2 May), Bild9 (3 May). The lower-case "bild2" also shows that
        // case does not affect the name order.
        picture(begehung, "Bild9.jpg", EncodeDateTime(2024, 5, 3, 10, 0, 0, 0));
        picture(begehung, "Bild10.jpg", EncodeDateTime(2024, 5, 1, 9, 0, 0, 0));
        picture(begehung, "bild2.jpg", EncodeDateTime(2024, 5, 2, 8, 0, 0, 0));
        // The opposite case to x.jpg: a deleted picture in a live list.
        picture(begehung, "geloescht.jpg", EncodeDateTime(2024, 5, 2, 8, 0, 0, 0), 1);
        // The two dates of this list enclose those of "Begehung". Its earliest picture is older
        // and its latest is newer, so the date tests can tell which of the two a group is sorted
        // by.
        picture(kopie, "a.png", EncodeDateTime(2024, 4, 1, 8, 0, 0, 0));
        picture(kopie, "b.png", EncodeDateTime(2024, 6, 1, 8, 0, 0, 0));
        picture(gone, "x.jpg", EncodeDateTime(2024, 6, 1, 8, 0, 0, 0));
    }

    void TearDown() override
    {
        platform::dialogs::SetDialogService(nullptr);
        RowTestBase::TearDown();
    }

    // Inserts one structure row and returns its new ID. Types 1 and 2 are inserted without links,
    // while types 3, 4 and 5 pass the IDs of a type 1 row and a type 2 row as ProjID and ListID. A
    // link left at 0 means that there is none.
    int64_t strukture(
        int Type, const char *Text, int64_t ProjID = 0, int64_t ListID = 0, int State = 0)
    {
        db::TDatabaseValues values;
        values.Add(QStringLiteral("Type"), Type);
        values.Add(QStringLiteral("Text"), QString::fromUtf8(Text));
        // int64_t is long on some platforms and long long on others; the cast passes the same type
        // on all of them.
        values.Add(QStringLiteral("ProjID"), static_cast<long long>(ProjID));
        values.Add(QStringLiteral("ListID"), static_cast<long long>(ListID));
        values.Add(QStringLiteral("State"), State);
        return database().Insert(QStringLiteral("Strukture"), values);
    }

    // Inserts one picture for the filled list FillID and returns its ID. The text is built from
    // the name, which lets a test recognise the focused picture by its text.
    int64_t picture(
        int64_t FillID, const QString &Name, platform::rtl::TDateTime Created, int State = 0)
    {
        db::TDatabaseValues values;
        values.Add(QStringLiteral("FillID"), static_cast<long long>(FillID));
        values.Add(QStringLiteral("Name"), Name);
        values.AddDateTime(QStringLiteral("CreatedFile"), Created);
        values.Add(QStringLiteral("State"), State);
        values.Add(QStringLiteral("Text"), QStringLiteral("Text zu ") + Name);
        // Icon is dark green and File dark blue, so a preview drawn from the wrong column shows up
        // by its colour.
        values.AddVariant(QStringLiteral("Icon"), pictureBytes("PNG", Qt::darkGreen));
        // The stored bytes follow the name: ".png" gives a PNG, anything else a JPEG, even an
        // empty name. The export tests rely on this when they expect ".jpg" for a picture without
        // a usable name.
        values.AddVariant(QStringLiteral("File"),
            pictureBytes(Name.endsWith(QLatin1String(".png")) ? "PNG" : "JPEG", Qt::darkBlue));
        return database().Insert(QStringLiteral("Images"), values);
    }

    // The visible rows in display order: group captions as "[caption]", pictures by name.
    static QStringList shown(const TBildListForm &Form)
    {
        QStringList rows;
        for (QTreeWidgetItemIterator it(Form.DataTree, QTreeWidgetItemIterator::NotHidden); *it;
             ++it) {
            const QTreeWidgetItem *row = *it;
            // The iterator's NotHidden flag looks at an item's own state. A picture below a hidden
            // group still comes up and has to be skipped here.
            if (row->parent() && row->parent()->isHidden())
                continue;
            rows << (row->parent()
                    ? row->text(TBildListForm::ColumnName)
                    : QLatin1Char('[') + row->text(TBildListForm::ColumnName) + QLatin1Char(']'));
        }
        return rows;
    }

    static QStringList items(const QComboBox *Box)
    {
        QStringList texts;
        for (int i = 0; i < Box->count(); ++i)
            texts << Box->itemText(i);
        return texts;
    }

    std::shared_ptr<TScriptedDialogService> dialogs;
    // Row IDs from SetUp(), kept so that a test can attach further lists and pictures to them.
    int64_t neubau = 0, altbau = 0, abnahme = 0, begehung = 0, kopie = 0;
};

TEST_F(BildListTest, EachFilterShowsThePicturesOfLiveListsOnly)
{
    struct Case
    {
        // kind is the index in FilterType and value the index in FilterValue. A value of -1 means
        // there is nothing to choose, as for kind 3, whose value box is empty and disabled.
        int kind;
        QStringList values;
        int value;
        QStringList rows;
    };
    // Kinds 1 to 3 reach the same two groups. With kind 0 a single list is chosen, and its caption
    // keeps the leading space that the filter entries have.
    const QStringList neubauRows
        = { "[Begehung]", "bild2.jpg", "Bild9.jpg", "Bild10.jpg", "[Kopie]", "a.png", "b.png" };
    // The values come sorted by name, not by insertion: "Neubau" was inserted before "Altbau". The
    // deleted rows "Weg", "Alter Entwurf" and "Alt" are missing. "Leer" is offered as a value but
    // has no pictures, so it yields no rows and no empty group either.
    const Case cases[] = {
        { 0, { " Begehung", " Kopie", " Leer" }, 0,
            { "[ Begehung]", "bild2.jpg", "Bild9.jpg", "Bild10.jpg" } },
        { 0, { " Begehung", " Kopie", " Leer" }, 2, {} },
        { 1, { " Altbau", " Neubau" }, 1, neubauRows },
        { 1, { " Altbau", " Neubau" }, 0, {} },
        { 2, { " Abnahme" }, 0, neubauRows },
        { 3, {}, -1, neubauRows },
    };
    // One form serves all cases, so rows or values left over from the previous filter would fail
    // the next case.
    TBildListForm form;
    for (const Case &c : cases) {
        form.FilterType->setCurrentIndex(c.kind);
        form.LoadFilterValues();
        EXPECT_EQ(items(form.FilterValue), c.values) << "kind " << c.kind;
        EXPECT_EQ(form.FilterValue->isEnabled(), c.kind != 3) << "kind " << c.kind;
        if (c.value >= 0)
            form.FilterValue->setCurrentIndex(c.value);
        EXPECT_EQ(shown(form), c.rows) << "kind " << c.kind << ", value " << c.value;
    }
}

TEST_F(BildListTest, NamesSortNaturallyAndDatesByTheGroupsEarliestOrLatestPicture)
{
    TBildListForm form;
    form.FilterType->setCurrentIndex(3);
    form.LoadFilterValues();
    struct Case
    {
        int column;
        Qt::SortOrder order;
        QStringList rows;
    };
    // Within a group the pictures follow the chosen direction. In the date cases "Begehung" comes
    // first both times: descending compares the earliest pictures (1 May is after 1 April),
    // ascending the latest ones (3 May is before 1 June). Comparing the same end in both
    // directions would put "Kopie" first once.
    const Case cases[] = {
        { TBildListForm::ColumnName, Qt::AscendingOrder,
            { "[Begehung]", "bild2.jpg", "Bild9.jpg", "Bild10.jpg", "[Kopie]", "a.png", "b.png" } },
        { TBildListForm::ColumnName, Qt::DescendingOrder,
            { "[Kopie]", "b.png", "a.png", "[Begehung]", "Bild10.jpg", "Bild9.jpg", "bild2.jpg" } },
        // Descending: groups by their earliest picture (Begehung 1 May, Kopie 1 April).
        { TBildListForm::ColumnDate, Qt::DescendingOrder,
            { "[Begehung]", "Bild9.jpg", "bild2.jpg", "Bild10.jpg", "[Kopie]", "b.png", "a.png" } },
        // Ascending: groups by their latest picture (Begehung 3 May, Kopie 1 June).
        { TBildListForm::ColumnDate, Qt::AscendingOrder,
            { "[Begehung]", "Bild10.jpg", "bild2.jpg", "Bild9.jpg", "[Kopie]", "a.png", "b.png" } },
    };
    for (const Case &c : cases) {
        form.DataTree->sortByColumn(c.column, c.order);
        EXPECT_EQ(shown(form), c.rows) << "column " << c.column << ", order " << c.order;
    }
    // The order stays for the next reload.
    form.LoadPictures();
    // The loop ended with dates ascending, the last case, so the rebuilt tree must come out in
    // that order again.
    EXPECT_EQ(shown(form), cases[3].rows);
}

TEST_F(BildListTest, MarksCountAndEnableTheExport)
{
    SetLanguages(LanguageEnglish, LanguageEnglish);
    TBildListForm form;
    form.FilterType->setCurrentIndex(3);
    form.LoadFilterValues();
    EXPECT_EQ(form.ButtonSelection->text(), QStringLiteral("0 selected"));
    EXPECT_FALSE(form.ButtonImageListExport->isEnabled());
    EXPECT_FALSE(form.ButtonImageListDelete->isVisible());

    form.SelectAll();
    // Three pictures in "Begehung" and two in "Kopie" make 5. The two group rows are not counted.
    EXPECT_EQ(form.MarkedCount(), 5);
    EXPECT_TRUE(form.ButtonImageListExport->isEnabled());
    // Unchecking one picture directly in the tree has to reach the count too: 5 become 4, and
    // inverting then leaves just this one marked.
    form.DataTree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(form.MarkedCount(), 4);
    form.SelectInvert();
    EXPECT_EQ(form.MarkedCount(), 1);
    // The form is already open for use when the language changes, and the button must take the new
    // text without a reload.
    SetLanguages(LanguageGerman, LanguageGerman);
    EXPECT_EQ(form.ButtonSelection->text(), QStringLiteral("1 markiert"));
    form.SelectNone();
    EXPECT_EQ(form.MarkedCount(), 0);
    EXPECT_FALSE(form.ButtonImageListExport->isEnabled());

    // A reload clears the marks.
    form.SelectAll();
    form.LoadPictures();
    EXPECT_EQ(form.MarkedCount(), 0);
    // Nothing marked: no folder is asked for.
    form.ExportSelect();
    EXPECT_TRUE(dialogs->Calls().isEmpty());
}

TEST_F(BildListTest, PreviewFollowsTheFocusAndExportsTheStoredBytes)
{
    TBildListForm form;
    form.FilterType->setCurrentIndex(0);
    form.LoadFilterValues();
    // No filter value is chosen here, so LoadFilterValues() by itself has to load the pictures of
    // the first one, "Begehung". In name order child 0 is bild2.jpg and child 1 is Bild9.jpg.
    QTreeWidgetItem *group = form.DataTree->topLevelItem(0);
    QTreeWidgetItem *second = group->child(1);
    form.DataTree->setCurrentItem(second);
    EXPECT_FALSE(form.PreviewImage().isNull());
    EXPECT_EQ(form.TextView->toPlainText(), QStringLiteral("Text zu Bild9.jpg"));
    EXPECT_TRUE(form.ButtonImageListExportFocus->isEnabled());
    // Reads the column again through the ID that the row keeps under Qt::UserRole. Comparing
    // bytes, not pixels, shows that preview and export pass on the stored file without encoding it
    // anew; a second JPEG pass could change it.
    const QByteArray stored
        = database()
              .CalcSQL(QStringLiteral("SELECT [File] FROM [Images] WHERE [ID]=:p1"),
                  { second->data(TBildListForm::ColumnID, Qt::UserRole) })
              .toByteArray();
    EXPECT_EQ(form.PreviewBytes(), stored);

    // The scripted path has no extension. The form has to add ".jpg" to match the stored JPEG,
    // which is why the file is opened below under target plus ".jpg".
    const QString target = DataPath + QStringLiteral("/export/vorschau");
    QDir().mkpath(DataPath + QStringLiteral("/export"));
    dialogs->AddPath(target);
    form.ExportFocus();
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(dialogs->Calls()[0].operation, TDialogCall::ChooseSaveFile);
    EXPECT_TRUE(dialogs->Calls()[0].filter.contains(QLatin1String("*.jpg")));
    QFile written(target + QStringLiteral(".jpg"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), stored);

    // A double click shows the picture large, with its file name.
    QStringList shownLarge;
    // Collects one text per call, so the list proves both what was shown and how often. The second
    // double click, on a group row, must leave its size at 1.
    form.OnShowPicture = [&](const QImage &Image, const QString &Name) {
        shownLarge << QStringLiteral("%1 %2x%3").arg(Name).arg(Image.width()).arg(Image.height());
    };
    QWidget *view = form.findChild<QWidget *>(QStringLiteral("BildView"));
    ASSERT_NE(view, nullptr);
    QTest::mouseDClick(view, Qt::LeftButton);
    EXPECT_EQ(shownLarge, QStringList({ "Bild9.jpg 40x30" }));

    // A group row shows nothing and offers no export.
    form.DataTree->setCurrentItem(group);
    QTest::mouseDClick(view, Qt::LeftButton);
    EXPECT_EQ(shownLarge.size(), 1);
    EXPECT_TRUE(form.PreviewImage().isNull());
    EXPECT_TRUE(form.PreviewBytes().isEmpty());
    EXPECT_FALSE(form.ButtonImageListExportFocus->isEnabled());
    dialogs->ClearCalls();
    form.ExportFocus();
    EXPECT_TRUE(dialogs->Calls().isEmpty());
}

TEST_F(BildListTest, MarkedPicturesLandInsideTheChosenFolderOnly)
{
    const int64_t fill = strukture(3, "Export", neubau, abnahme);
    // Stored names with path parts, dots and control characters. They are to become x.jpg, b.jpg,
    // c.jpg, the row's ID, the ID again, b (2).jpg because b.jpg is taken by then, d.jpg and
    // e.jpg.
    const QStringList names = { "../x.jpg", "a/b.jpg", "a\\c.jpg", "..", "", "b.jpg",
        "..\\..\\d.jpg", QStringLiteral("e\u0007\u0001.jpg") };
    // Kept in the order of the names, so ids[3] belongs to ".." and ids[4] to the empty name.
    QList<int64_t> ids;
    for (const QString &name : names)
        ids << picture(fill, name, EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));
    const QString parent = DataPath + QStringLiteral("/out");
    const QString folder = parent + QStringLiteral("/ziel");
    QDir().mkpath(folder);
    {
        QFile existing(folder + QStringLiteral("/c.jpg"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("alt");
    }

    TBildListForm form;
    form.FilterType->setCurrentIndex(0);
    form.LoadFilterValues();
    // The leading space is part of the entry's text; findText() would return -1 without it.
    form.FilterValue->setCurrentIndex(form.FilterValue->findText(QStringLiteral(" Export")));
    form.SelectAll();
    ASSERT_EQ(form.MarkedCount(), names.size());
    dialogs->AddPath(folder);
    dialogs->AddAnswer(TDialogResult::No); // keep the existing c.jpg
    form.ExportSelect();

    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The IDs are known only at run time, so the list is put in order by sort() to match the
    // sorted entryList().
    QStringList expected = { "b.jpg", "b (2).jpg", "d.jpg", "e.jpg", "x.jpg", "c.jpg",
        QString::number(ids[3]) + ".jpg", QString::number(ids[4]) + ".jpg" };
    expected.sort();
    EXPECT_EQ(files, expected);
    QFile kept(folder + QStringLiteral("/c.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("alt"));
    // Names that kept their path parts would show up here. From out/ziel, "../x.jpg" leads to out,
    // and "..\\..\\d.jpg" leads to DataPath, which the next line checks.
    EXPECT_EQ(QDir(parent).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(DataPath).entryList(QDir::Files).filter(QStringLiteral(".jpg")), QStringList());
    const QList<TDialogCall> calls = dialogs->Calls();
    // The folder choice comes first, then one question about c.jpg, the only name that already
    // existed. At least one more call follows; its content is left open.
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls[0].operation, TDialogCall::ChooseFolder);
    EXPECT_EQ(calls[0].caption, QStringLiteral("Exportieren nach..."));
    EXPECT_EQ(calls[1].operation, TDialogCall::Ask);
    EXPECT_TRUE(calls[1].text.contains(QLatin1String("c.jpg")));

    // A link in the folder does not lead the write outside it.
    QFile outside(parent + QStringLiteral("/draussen.jpg"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("draussen");
    outside.close();
    // x.jpg from the first export gives way to a link of the same name that points to a file next
    // to the folder.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/x.jpg")));
    ASSERT_TRUE(
        QFile::link(parent + QStringLiteral("/draussen.jpg"), folder + QStringLiteral("/x.jpg")));
    dialogs->ClearCalls();
    dialogs->AddPath(folder);
    // By now the folder holds a file for each exported name, so one queued answer would not be
    // enough; the default answers all questions.
    dialogs->SetDefaultAnswer(TDialogResult::Yes);
    form.ExportSelect();
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), QByteArray("draussen"));
    outside.close();
    // The link is still a link and its target still holds the old text: even after Yes the picture
    // is neither written through the link nor put in its place.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/x.jpg")).isSymLink());
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/x.jpg")));

    // Yes replaces it.
    dialogs->ClearCalls();
    dialogs->AddPath(folder);
    dialogs->SetDefaultAnswer(TDialogResult::Yes);
    form.ExportSelect();
    // The file is still open from the check above, and QFile refuses to open an open file again.
    // Reopening also makes sure the new content is read.
    kept.close();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // JPEG data starts with the bytes FF D8, so the old text "alt" is gone.
    EXPECT_EQ(kept.readAll().left(2), QByteArray("\xFF\xD8"));
}

TEST_F(BildListTest, RibbonTagsReachTheirCommands)
{
    TBildListForm form;
    form.FilterType->setCurrentIndex(3);
    form.LoadFilterValues();
    // The steps run on one form and build on each other: 12 marks all five, 14 inverts to none and
    // back to five, 15 leaves them as they are, 13 clears them. Changing their order changes the
    // expected counts.
    const struct
    {
        int tag;
        int marked;
    } cases[] = { { 12, 5 }, { 14, 0 }, { 14, 5 }, { 15, 5 }, { 13, 0 } };
    for (const auto &c : cases) {
        EXPECT_TRUE(form.RunCommand(c.tag)) << c.tag;
        EXPECT_EQ(form.MarkedCount(), c.marked) << c.tag;
    }
    // Tag 16 needs marked pictures, since with none the export does not ask for a folder.
    form.SelectAll();
    EXPECT_TRUE(form.RunCommand(16));
    ASSERT_FALSE(dialogs->Calls().isEmpty());
    EXPECT_EQ(dialogs->Calls().last().operation, TDialogCall::ChooseFolder);
    EXPECT_TRUE(form.RunCommand(17));
    EXPECT_EQ(dialogs->Calls().last().operation, TDialogCall::ChooseSaveFile);
    // A tag the form does not know returns false.
    EXPECT_FALSE(form.RunCommand(18));
}

// Checks the two name functions without a form. The ID 7 or 8 stands in when nothing usable is
// left of the stored name, and the extension then follows the picture's bytes.
TEST(PictureExportName, KeepsTheBaseNameOnly)
{
    const QByteArray jpeg = pictureBytes("JPEG", Qt::red);
    struct Case
    {
        QString stored;
        QString expected;
    };
    // Both slash and backslash end a folder part, whatever the platform. A usable name stays as it
    // is, so "passwd" gets no extension; dots alone or a trailing slash leave nothing and give
    // "7.jpg".
    const Case cases[] = {
        { "x.jpg", "x.jpg" },
        { "../x.jpg", "x.jpg" },
        { "a/b.jpg", "b.jpg" },
        { "a\\c.jpg", "c.jpg" },
        { "C:\\Bilder\\d.jpg", "d.jpg" },
        { "/etc/passwd", "passwd" },
        { "..", "7.jpg" },
        { "...", "7.jpg" },
        { "", "7.jpg" },
        { "a/", "7.jpg" },
        { QStringLiteral("t\tab\n.jpg"), "tab.jpg" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PictureExportName(c.stored, 7, jpeg), c.expected) << c.stored.toStdString();
    // Bytes that are not a known picture format get ".bin".
    EXPECT_EQ(PictureExportName(QString(), 8, "kein Bild"), QStringLiteral("8.bin"));

    // UniqueExportName() adds each name it hands out to this set, so the calls below depend on one
    // another. Case is ignored: "A.JPG" clashes with "a.jpg", and the third call skips to (3)
    // because "A (2).JPG" already holds (2).
    QSet<QString> taken;
    EXPECT_EQ(UniqueExportName("a.jpg", taken), QStringLiteral("a.jpg"));
    EXPECT_EQ(UniqueExportName("A.JPG", taken), QStringLiteral("A (2).JPG"));
    EXPECT_EQ(UniqueExportName("a.jpg", taken), QStringLiteral("a (3).jpg"));
    EXPECT_EQ(UniqueExportName("ohne", taken), QStringLiteral("ohne"));
    EXPECT_EQ(UniqueExportName("ohne", taken), QStringLiteral("ohne (2)"));
}

TEST_F(BildListTest, Screenshot)
{
    TBildListForm form;
    form.show();
    form.FilterType->setCurrentIndex(3);
    form.LoadFilterValues();
    QTreeWidgetItem *first = form.DataTree->topLevelItem(0)->child(0);
    first->setCheckState(0, Qt::Checked);
    form.DataTree->setCurrentItem(first);
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage shot = form.grab().toImage();
    shot.save(testsupport::artifactsDir(QStringLiteral("ui")) + "/picture-list.png");
    // The focused picture shows as the preview, its text beside it; the window shows it.
    const QImage &preview = form.PreviewImage();
    ASSERT_FALSE(preview.isNull());
    const QColor centre = preview.pixelColor(preview.width() / 2, preview.height() / 2);
    // JPEG is lossy, so the colour may be off by up to 15 from dark blue. The icon's green has no
    // blue part and would fail.
    EXPECT_LT(qAbs(centre.blue() - QColor(Qt::darkBlue).blue()), 16);
    EXPECT_LT(centre.red(), 16);
    EXPECT_TRUE(form.ButtonImageListExportFocus->isEnabled());
    EXPECT_TRUE(form.TextView->toPlainText().startsWith(QStringLiteral("Text zu ")));
    bool previewShown = false;
    // Looks at every second pixel in both directions, which still hits any area of at least 2 by 2
    // pixels. The comparison is with the preview's own colour and not with dark blue, as JPEG may
    // have shifted it.
    for (int y = 0; y < shot.height() && !previewShown; y += 2)
        for (int x = 0; x < shot.width() && !previewShown; x += 2)
            previewShown = shot.pixelColor(x, y) == centre;
    EXPECT_TRUE(previewShown);
}

} // namespace
