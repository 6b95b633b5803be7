/*
 * Tests how a checklist tree becomes a print document: table structure, cell contents, styles,
 * pictures, headers and footers, paper settings and export. The fixture fills a tree with add()
 * and addPicture(), build() has the context write it into a rich document, and describe() turns
 * the body into lines of text that are compared with expected ones. Row numbers come from a
 * counter shared by the two add methods, so expected numbers follow the order of insertion.
 * Further tests send the document through the Paginator to images, PDF or RTF and measure page
 * counts, file size and memory.
 */
#include "checklists/print/PrintContext.h"
#include "checklists/model/BoolsHash.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/model/StruktureTree.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfLexer.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/rtl/DateTime.h"
#include "tests/checklists/model/RowTestFixture.h"
#include "tests/checklists/print/PrintDocumentText.h"
#include "tests/platform/richtext/PdfTools.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace checklists;
using platform::richtext::RichDocument;
using platform::richtext::TPageSetup;
using printtest::describe;

const QUuid NoID(QStringLiteral("{0b000001-0000-4000-8000-000000000001}"));
const QUuid YesID(QStringLiteral("{0b000001-0000-4000-8000-000000000002}"));
const QUuid RadioID(QStringLiteral("{0b000001-0000-4000-8000-000000000003}"));

// A minimal RTF document whose %1 is replaced by the text. The text goes in unescaped, so a brace
// or backslash in it would be read as RTF.
const QString Rtf = QStringLiteral("{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 %1\\par}");

// A list in memory on a real database: the settings, a layout of number, main text, two
// check columns and a radio list, and the entries in a tree.
class PrintContextTest : public rowtest::RowTestBase
{
protected:
    void SetUp() override
    {
        RowTestBase::SetUp();
        // These settings come back in the expectations: the names and the date as document
        // variables, and the copied state where changed page settings pass to the fill.
        FInfos.StruktureType = 5;
        FInfos.CopyState = csCopy;
        FInfos.ProjectName = QStringLiteral("Neubau");
        FInfos.ListName = QStringLiteral("Abnahme");
        FInfos.FillName = QStringLiteral("Begehung");
        FInfos.FillDate = platform::rtl::FromQDate(QDate(2023, 12, 24));
        auto layout = std::make_unique<TListLayout>(&FInfos, QString(), QStringLiteral("Test"));
        // The expected row strings list their cells in this order, so moving or adding a column
        // changes nearly all the full-row comparisons below.
        rowtest::addColumn(layout.get(), QUuid(), lctNumbers, 10, QStringLiteral("Nr"));
        rowtest::addColumn(layout.get(), QUuid(), lctMain, 80, QStringLiteral("Kriterium"));
        rowtest::addColumn(layout.get(), NoID, lctBool, 15, QStringLiteral("Nein"));
        rowtest::addColumn(layout.get(), YesID, lctBool, 15, QStringLiteral("Ja"));
        rowtest::addColumn(layout.get(), RadioID, lctRadioList, 0, QStringLiteral("Wertung"));
        layout->Init();
        // Kept before the move empties the unique_ptr. add() passes this pointer to entries and
        // table heads.
        FLayout = layout.get();
        FInfos.LayoutList()->Insert(std::move(layout));
        FSource.LayoutList = FInfos.LayoutList();
        FSource.Tree = &FTree;
    }

    TCheckListItemNode *add(
        TCheckItemType Type, const QString &Text, TTreeListNode *Parent = nullptr)
    {
        // Entries and table heads are the types that get the column layout; the others, such as
        // categories and page breaks, are created with none.
        TListLayout *layout = Type == citEntry || Type == citTableHeader ? FLayout : nullptr;
        auto *row = rowtest::addRow(Parent ? Parent : FTree.Root(), &FInfos, Type, layout);
        // Rich-text types get their text wrapped as RTF in value 1, the others take it as plain
        // text. Tests that need raw or broken RTF overwrite value 1 afterwards.
        if (RichTextItemTypes.Contains(Type))
            row->SetValue(1, Rtf.arg(Text));
        else
            row->SetText(Text);
        // Page breaks, categories and other types use up a number too, even if it is not printed.
        // After a table head and a category, the first entry is therefore number 3.
        row->SetNumber(QString::number(++FNumber));
        return row;
    }

    TCheckListBildNode *addPicture(TTreeListNode *Parent, const QString &Name, QSize Size,
        QSize Icon = QSize(40, 30), bool WithFile = true)
    {
        // Without a file the path names a picture that is not written here, which lets a test have
        // a thumbnail whose full picture cannot be loaded.
        const QString file = WithFile ? writePicture(Name + QStringLiteral(".png"), Size.width(),
                                 Size.height(), Qt::darkGreen)
                                      : TempPath + QStringLiteral("/missing.png");
        // An empty Icon size gives an empty path: the opposite case, a full picture without a
        // thumbnail.
        const QString icon = Icon.isEmpty() ? QString()
                                            : writePicture(Name + QStringLiteral("_ico.png"),
                                                Icon.width(), Icon.height(), Qt::darkGreen);
        auto *picture = static_cast<TCheckListBildNode *>(
            Parent->AddChild(std::make_unique<TCheckListBildNode>()));
        // The name with its .png ending is the one under which the full picture is later found in
        // the document.
        picture->Init(&FInfos, file, icon, Name + QStringLiteral(".png"),
            FInfos.LayoutList()->ImagesLayout());
        picture->SetText(Name);
        picture->SetNumber(QString::number(++FNumber));
        return picture;
    }

    QStringList build(bool Images = false, bool Borders = false)
    {
        // Calls to build() reuse one document and one context, so a test that builds twice also
        // checks that nothing of the first build is left over.
        FContext.UpdateOutput(FSource, Images, Borders);
        return describe(*FDocument.body());
    }

    // The pictures of the body in their order.
    QList<QTextImageFormat> imageFormats() const
    {
        QList<QTextImageFormat> images;
        // The block list of a QTextDocument runs through table cells as well, in document order.
        // The thumbnails in the entry table therefore come before the full pictures in the picture
        // table at the end.
        for (QTextBlock block = FDocument.body()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().isImageFormat())
                    images << it.fragment().charFormat().toImageFormat();
            }
        }
        return images;
    }

    // Rows of the body reduced to their first cell (or a paragraph's text).
    QStringList shape(bool Images = false)
    {
        QStringList out;
        for (const QString &line : build(Images)) {
            // Cuts at the first separator between two cells: "| item_mini:1 | item_intent0:Wand"
            // becomes "| item_mini:1". The bar that opens a row has no space before it and does
            // not match.
            const int end = line.indexOf(QStringLiteral(" | "));
            out << (end < 0 ? line : line.left(end));
        }
        return out;
    }

    TListInfos FInfos;
    TListLayout *FLayout = nullptr;
    TTreeList FTree;
    RichDocument FDocument;
    // Holds on to the document and the settings, which therefore have to be declared, and so
    // constructed, before it.
    TPrintContext FContext { FDocument, &FInfos };
    TPrintSource FSource;
    // The last number given out. A test that empties the tree and expects numbers from 1 again has
    // to reset it as well.
    int FNumber = 0;
};

TEST(PrintMeasures, CentimetresBecomeTwipsHalfToEven)
{
    // A centimetre is 1440 / 2.54, or about 566.93 twips. So 0.1 cm is 56.69 and becomes 57, while
    // 2.5 cm is 1417.32 and becomes 1417. Multiplying a rounded 567 instead would give 1417.5 for
    // 2.5 cm and could end one twip off.
    const struct
    {
        double cm;
        int twips;
    } cases[] = { { 0.1, 57 }, { 0.2, 113 }, { 0.4, 227 }, { 0.5, 283 }, { 1, 567 }, { 1.5, 850 },
        { 2, 1134 }, { 2.5, 1417 }, { 4, 2268 } };
    for (const auto &c : cases)
        EXPECT_EQ(CmToTwips(c.cm), c.twips) << c.cm << " cm";
}

TEST_F(PrintContextTest, StylesAndMeasuresInTheirOrder)
{
    build();
    QStringList names;
    for (const auto &style : FDocument.styles())
        names << style.Name;
    // Joined into one string, so a style that is missing, added or moved fails this single
    // comparison and the message shows the whole order.
    EXPECT_EQ(names.join(QLatin1Char(',')),
        QStringLiteral("page_break,head_table,head_level0,head_level1,head_level2,head_levelX,"
                       "item_list,item_bool,line_rich,item_rich,item_intent0,item_intent1,"
                       "item_intent2,item_intent3,item_intent4,item_intent5,item_mini,item_thumb,"
                       "item_image"));
    EXPECT_EQ(FContext.CellSpace, 113);
    EXPECT_EQ(FContext.HeadHOffs, 113);
    EXPECT_EQ(FContext.HeadVOffs, 57);
    EXPECT_EQ(FContext.ListHOffs, 227);
    EXPECT_EQ(FContext.CheckSize, 227);
    EXPECT_EQ(FContext.ThumbSize, 2268);
    // The indentation is the cell space of 113 plus 1.5 cm converted in one go, 850. Adding up
    // three rounded steps of 0.5 cm would give 849.
    const auto *intent3 = FDocument.style(QStringLiteral("item_intent3"));
    ASSERT_TRUE(intent3);
    EXPECT_EQ(
        platform::richtext::getAttr(intent3->BlockFormat, platform::richtext::ParAttr::IndentLeft),
        113 + 850);
}

// The structure of the body for entry sequences: where tables start, spacer rows, bands,
// page breaks and the picture table.
TEST_F(PrintContextTest, BodyStructure)
{
    // In the expected lines "T" opens a table, "P " is a paragraph and "| " a row with style and
    // text of its first cell. A leading "!" marks a start on a new page and "H" a heading row that
    // repeats on following pages.
    struct Case
    {
        const char *name;
        // A function and not a finished tree, because the cases share one tree and a case may add
        // its entries only after the loop has cleared it.
        std::function<void()> entries;
        QStringList expected;
    };
    const Case cases[] = {
        { "row before the first table head gets a table of its own",
            [this] {
                // The table head takes number 2, so the entry after it prints as 3. The empty
                // paragraph in the expected lines stands between the two tables.
                add(citEntry, QStringLiteral("Vorab"));
                add(citTableHeader, QString());
                add(citEntry, QStringLiteral("Danach"));
            },
            { "T", "| item_mini:1", "P ", "T", "| head_table:Nr", "| item_mini:3", "P " } },
        { "a table head always starts a new table",
            [this] {
                add(citTableHeader, QStringLiteral("Erste"));
                add(citTableHeader, QString());
            },
            { "T", "| head_table:Nr", "P ", "T", "| head_table:Nr", "P " } },
        { "a band sits between spacer rows",
            [this] {
                // The two "| :" lines are the spacer rows around the band. They carry no number:
                // the head is 1, the band 2 and the entry 3.
                add(citTableHeader, QString());
                add(citCategory, QStringLiteral("Rohbau"));
                add(citEntry, QStringLiteral("Wand"));
            },
            { "T", "| head_table:Nr", "| :", "| head_level1:Rohbau", "| :", "| item_mini:3",
                "P " } },
        { "a band right after a page break starts the page without spacer rows",
            [this] {
                // The page_break row still belongs to the old page; the "!" falls on the next row
                // written, here the band. Its spacer rows are dropped on both sides, as the
                // missing "| :" lines show.
                add(citTableHeader, QString());
                add(citEntry, QStringLiteral("Wand"));
                add(citPageBreak, QString());
                add(citCategory, QStringLiteral("Dach"));
                add(citEntry, QStringLiteral("Ziegel"));
            },
            { "T", "| head_table:Nr", "| item_mini:2", "| page_break:", "!| head_level1:Dach",
                "| item_mini:5" } },
        { "a text block ends the spacer after its table",
            [this] {
                add(citEntry, QStringLiteral("Wand"));
                add(citTextBlock, QStringLiteral("Hinweis"));
            },
            { "T", "| item_mini:1", "| :Hinweis" } },
        { "a page break as the last entry with pictures: the picture table starts a page "
          "and has no spacer row",
            [this] {
                // Number 2 appears twice because the picture is written as a row below its entry
                // and again in the picture table. Here the repeated title has no "H| :" row after
                // it, unlike in the next case.
                auto *row = add(citEntry, QStringLiteral("Wand"));
                addPicture(row, QStringLiteral("Riss"), QSize(80, 60));
                add(citPageBreak, QString());
            },
            { "T", "| item_mini:1", "| item_mini:2", "| page_break:", "P ", "T",
                "!H| head_table:Bilder", "| item_mini:2", "P " } },
        { "pictures: the table starts a page, title and spacer repeat",
            [this] {
                auto *row = add(citEntry, QStringLiteral("Wand"));
                addPicture(row, QStringLiteral("Riss"), QSize(80, 60));
            },
            { "T", "| item_mini:1", "| item_mini:2", "P ", "T", "!H| head_table:Bilder",
                "H| :", "| item_mini:2", "P " } },
        { "hidden and deleted entries are not written, a hidden picture still is listed",
            [this] {
                // The numbers run on over entries that are not printed: 1 is the visible entry, 2
                // the hidden one and 3 its picture, 4 the deleted one and 5 its picture. Only 1
                // and, in the picture table, 3 are left. The last entry is visible itself but goes
                // with its hidden category.
                add(citEntry, QStringLiteral("Sichtbar"));
                auto *hidden = add(citEntry, QStringLiteral("Versteckt"));
                addPicture(hidden, QStringLiteral("Versteckt"), QSize(80, 60));
                hidden->SetVisible(false);
                auto *deleted = add(citEntry, QStringLiteral("Geloescht"));
                addPicture(deleted, QStringLiteral("Geloescht"), QSize(80, 60));
                deleted->SetState(Deleted);
                auto *category = add(citCategory, QStringLiteral("Weg"));
                category->SetVisible(false);
                add(citEntry, QStringLiteral("Darunter"), category);
            },
            { "T", "| item_mini:1", "P ", "T", "!H| head_table:Bilder", "H| :", "| item_mini:3",
                "P " } },
    };
    for (const Case &c : cases) {
        // Clearing the tree and resetting the counter belong together; without the reset the
        // numbers expected by the second case would already be wrong.
        FTree.Clear();
        FNumber = 0;
        c.entries();
        // The streamed build() runs only when the comparison fails. It then prints the full rows,
        // since shape() has cut off all but the first cells.
        EXPECT_EQ(shape(), c.expected) << c.name << "\n"
                                       << build().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(PrintContextTest, RowCellsByColumnType)
{
    add(citTableHeader, QString());
    auto *row = add(citEntry, QStringLiteral("Wand"));
    row->Bools().SetValue(YesID, true);
    TOptionList *list = rowtest::fillOptions(
        row, RadioID, lctRadioList, { QStringLiteral("gut"), QStringLiteral("schlecht") });
    // The tick of an option is kept in the same hash as those of the check columns, under the id
    // of the option instead of a column. Item 1 is "schlecht".
    row->Bools().SetValue(list->Items(1)->GuID(), true);
    auto *empty = add(citEntry, QStringLiteral("Leer"));
    // Picks the style of the main text cell: the expected row has item_intent2 where the row above
    // has item_intent0.
    empty->SetIntent(2);

    const QStringList lines = build();
    // Table start, head, two entries and the closing paragraph. It is an ASSERT because the lines
    // are read by index below.
    ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[1],
        QStringLiteral("| head_table:Nr | head_table:Kriterium | head_table:Nein | head_table:Ja "
                       "| head_table:Wertung"));
    // The two check cells look alike here, as the description says only that there is a background
    // picture. Which pictures are in use is checked through the image names further down.
    EXPECT_EQ(lines[2],
        QStringLiteral("| item_mini:2 | item_intent0:Wand | item_mini[bg]: | item_mini[bg]: "
                       "| item_list:{[pic] gut; [pic] schlecht}"));
    // an empty option list leaves its cell empty; the first text cell takes the indentation
    EXPECT_EQ(lines[3],
        QStringLiteral(
            "| item_mini:3 | item_intent2:Leer | item_mini[bg]: | item_mini[bg]: | item_list:"));

    // the check pictures: shared, ticked and empty, and only the used ones stay
    const QStringList pictures = FDocument.imageNames();
    EXPECT_TRUE(pictures.contains(QStringLiteral("Check_IsChecked")));
    EXPECT_TRUE(pictures.contains(QStringLiteral("Check_UnChecked.png")));
    EXPECT_TRUE(pictures.contains(QStringLiteral("Radio_IsChecked")));
    EXPECT_TRUE(pictures.contains(QStringLiteral("Radio_UnChecked")));

    // A second build with two unticked boxes and no option list. The ticked and the radio pictures
    // of the first build must be gone from the document, or unused pictures would pile up with
    // each rebuild.
    FTree.Clear();
    add(citEntry, QStringLiteral("Nur Haken"));
    build();
    EXPECT_FALSE(FDocument.imageNames().contains(QStringLiteral("Radio_IsChecked")));
    EXPECT_FALSE(FDocument.imageNames().contains(QStringLiteral("Check_IsChecked")));
    EXPECT_TRUE(FDocument.imageNames().contains(QStringLiteral("Check_UnChecked.png")));
}

TEST_F(PrintContextTest, CompatModesGivePicturesOfTheirOwnAndFourBorders)
{
    auto *row = add(citEntry, QStringLiteral("Wand"));
    rowtest::fillOptions(row, RadioID, lctRadioList, { QStringLiteral("gut") });
    const QStringList lines = build(true, true);
    EXPECT_EQ(lines[1],
        QStringLiteral("| item_mini:1 | item_intent0:Wand | item_mini:[pic] | item_mini:[pic] "
                       "| item_list:{[pic] gut}"));
    // every cell has its four sides
    QTextTable *table = nullptr;
    // The root frame yields paragraphs as well as frames. For a paragraph currentFrame() is null
    // and the cast stays null, so the loop runs on to the first table.
    for (auto it = FDocument.body()->rootFrame()->begin(); !it.atEnd() && !table; ++it)
        table = qobject_cast<QTextTable *>(it.currentFrame());
    ASSERT_TRUE(table);
    for (int c = 0; c < table->columns(); ++c) {
        const auto cell = table->cellAt(0, c);
        // For a merged cell cellAt() returns the same cell at each column it spans. Comparing with
        // its first column checks it once.
        if (cell.column() == c) {
            // 15 is 1 + 2 + 4 + 8, one bit for each side.
            EXPECT_EQ(platform::richtext::borderFlags(cell.format()), 15) << c;
        }
    }
    // three inline pictures, none of the shared ones
    EXPECT_FALSE(FDocument.imageNames().contains(QStringLiteral("Check_UnChecked.png")));
    // One picture each for the two check columns and one for the single option.
    EXPECT_EQ(FDocument.imageNames().size(), 3);
}

TEST_F(PrintContextTest, PreviewRowShowsSampleContentUnchecked)
{
    // as the row-layout dialog does: measure at the width the build gives
    auto preview = TCheckListNode::CreatePreview();
    FContext.Initialise();
    FInfos.LayoutList()->MeasurePrint(FContext.PageSize(), 0);
    FContext.OutputTable();
    FContext.OutputTable(FLayout, nullptr, FLayout->GetColumn(2), -1);
    FContext.OutputItem(FLayout, preview.get());
    FContext.UpdateView();
    const QStringList lines = describe(*FDocument.body());
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[2],
        QStringLiteral("| item_mini:1 | item_intent0:Lorem ipsum dolor sit amet, consetetur "
                       "sadipscing elitr. | item_mini[bg]: | item_mini[bg]: | item_list:{[pic] "
                       "Lorem; [pic] Ipsum; [pic] Dolor}"));
    EXPECT_TRUE(FDocument.imageNames().contains(QStringLiteral("Radio_UnChecked")));
    EXPECT_FALSE(FDocument.imageNames().contains(QStringLiteral("Radio_IsChecked")));
    EXPECT_FALSE(FDocument.imageNames().contains(QStringLiteral("Check_IsChecked")));
}

TEST_F(PrintContextTest, TableHeadTextReplacesTheMainTitle)
{
    // Replaces "Kriterium", the title of the main column. A table head with empty text, as in the
    // cell test above, keeps that title.
    add(citTableHeader, QStringLiteral("Pruefpunkt"));
    const QStringList lines = build();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("head_table:Pruefpunkt")))
        << lines[1].toStdString();
}

TEST_F(PrintContextTest, DefaultFooterAndVariablesByDataLanguage)
{
    const struct
    {
        int language;
        const char *footer;
        const char *date;
    } cases[] = { { LanguageGerman, "Seite 1 von 1", "24.12.2023" },
        { LanguageEnglish, "Page 1 of 1", "2023/12/24" } };
    for (const auto &c : cases) {
        // The first language stays German in both cases while the second changes, which shows that
        // footer and date follow the second one.
        SetLanguages(LanguageGerman, c.language);
        build();
        // No page footer is set in the source, so this is the default one.
        EXPECT_EQ(FDocument.footer()->toPlainText(), QString::fromUtf8(c.footer));
        // The mask removes the vertical flags, which would otherwise make the comparison fail.
        EXPECT_EQ(FDocument.footer()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignRight);
        EXPECT_EQ(FDocument.variables().keys(),
            QStringList({ "FILLNAME", "LISTDATE", "LISTNAME", "PROJECTNAME" }));
        EXPECT_EQ(FDocument.variable(QStringLiteral("LISTDATE")), QString::fromUtf8(c.date));
        EXPECT_EQ(FDocument.variable(QStringLiteral("PROJECTNAME")), QStringLiteral("Neubau"));
        EXPECT_EQ(FDocument.variable(QStringLiteral("FILLNAME")), QStringLiteral("Begehung"));
        EXPECT_EQ(FDocument.variable(QStringLiteral("LISTNAME")), QStringLiteral("Abnahme"));
    }
    // Later tests expect German. The loop uses EXPECT and not ASSERT, so a failed check does not
    // return before this line.
    SetLanguages(LanguageGerman, LanguageGerman);
}

TEST_F(PrintContextTest, HeadFootIntroAndClosure)
{
    auto *pageHead = add(citPageHeader, QStringLiteral("Kopf"));
    auto *intro = add(citIntroText, QStringLiteral("Einleitung"));
    auto *pageFoot = add(citPageFooter, QStringLiteral("Fuss"));
    auto *closure = add(citClosureText, QStringLiteral("Schluss"));
    add(citEntry, QStringLiteral("Wand"));
    add(citPageBreak, QString());
    // The four nodes are in the tree and are also named in the source. The expected body shows
    // intro and closure once, so walking the tree must not write them again as ordinary entries.
    FSource.PageHead = pageHead;
    FSource.FileHead = intro;
    FSource.PageFoot = pageFoot;
    FSource.FileFoot = closure;
    const QStringList lines = shape();
    EXPECT_EQ(FDocument.header()->toPlainText(), QStringLiteral("Kopf"));
    EXPECT_EQ(FDocument.footer()->toPlainText(), QStringLiteral("Fuss"));
    // the closure text takes the pending page break
    EXPECT_EQ(lines,
        QStringList({ "P Einleitung", "T", "| item_mini:5", "| page_break:", "!P Schluss" }));
}

TEST_F(PrintContextTest, PicturesKeepTheirSizeOrShrinkToTheCell)
{
    auto *row = add(citEntry, QStringLiteral("Wand"));
    // The four cover fitting, too wide, file missing and thumbnail missing. Thumbnails 0 to 2 are
    // Klein, Breit and Fehlt; the full pictures 3 to 5 are Klein, Breit and OhneIcon.
    addPicture(row, QStringLiteral("Klein"), QSize(100, 50));
    addPicture(row, QStringLiteral("Breit"), QSize(2000, 1000));
    addPicture(row, QStringLiteral("Fehlt"), QSize(100, 50), QSize(40, 30), false);
    addPicture(row, QStringLiteral("OhneIcon"), QSize(100, 50), QSize());
    build();
    const QList<QTextImageFormat> images = imageFormats();
    // thumbnails of three pictures (one has none), then the three full pictures that load
    ASSERT_EQ(images.size(), 6);
    const int w0 = FInfos.LayoutList()->ImagesLayout()->GetColumn(0)->SizeForPrint();
    // The full picture gets what the first column of the picture table leaves of the page width.
    const int cell = FContext.PageSize() - w0;
    EXPECT_NEAR(platform::richtext::pxToTwips(images[0].width()), 2268, 1);
    EXPECT_NEAR(platform::richtext::pxToTwips(images[0].height()), 1701, 1); // ceil(30*2268/40)
    // A pixel at 96 dpi is 15 twips, so 100 pixels are 1500 twips and fit. Breit would need 30000
    // and is shrunk to the cell, its height in proportion to half of that.
    EXPECT_NEAR(platform::richtext::pxToTwips(images[3].width()), 1500, 1);
    EXPECT_EQ(images[5].name(), QStringLiteral("OhneIcon.png"));
    EXPECT_NEAR(platform::richtext::pxToTwips(images[4].width()), cell, 1);
    EXPECT_NEAR(platform::richtext::pxToTwips(images[4].height()), cell / 2, 1);
    EXPECT_EQ(images[4].name(), QStringLiteral("Breit.png"));
}

// A photo-like JPEG (gradient with fine noise, so it compresses like a photo) of the given size.
QString writePhoto(const QString &Path, int Width, int Height)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    // The fixed seed makes the same picture on each run, so file sizes stay comparable. The
    // multiplication below wraps around, which is well defined for an unsigned type.
    quint32 seed = 4711u;
    for (int y = 0; y < Height; ++y) {
        // Writing whole scan lines avoids a call per pixel, which matters at 48 million pixels.
        // The cast fits because Format_RGB32 stores one QRgb per pixel.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < Width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so the noise runs from -4 to 3.
            const int n = int(seed >> 29) - 4;
            line[x] = qRgb(qBound(0, x * 200 / Width + 30 + n, 255),
                qBound(0, y * 180 / Height + 40 + n, 255), qBound(0, 140 + n, 255));
        }
    }
    // ASSERT cannot be used here, since it returns without a value and the function returns a
    // string.
    EXPECT_TRUE(image.save(Path, "JPEG", 85));
    return Path;
}

// The process's peak resident memory since the last reset, in MB (-1 when unknown).
double peakResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmHWM:   204800 kB". Without the label and the blanks the first
        // word is 204800, and divided by 1024 that is 200 MB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

bool resetPeakResident()
{
    // On Linux, writing 5 to this file sets the peak back to the present resident size. Where the
    // file cannot be opened the result is false and the caller leaves out its memory check.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps shadow memory and holds back freed blocks, so the peak would say little
// about the code under test.
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// Photos go into the document with the pixels their printed size needs at 300 dpi; their
// printed size and the files they come from stay as they were. Two 48-megapixel photos make
// a small PDF without holding their full pixels.
TEST_F(PrintContextTest, PhotosGoInAtTheirPrintedSizeAt300Dpi)
{
    auto *row = add(citEntry, QStringLiteral("Fassade"));
    const QStringList photos = { QStringLiteral("Nord"), QStringLiteral("Sued") };
    QList<QByteArray> stored;
    for (const QString &name : photos) {
        const QString file = writePhoto(TempPath + QLatin1Char('/') + name + QStringLiteral(".jpg"), 8000, 6000);
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
        stored << bytes.readAll();
        // Built by hand because addPicture() writes single-coloured PNG files, while this test
        // needs large JPEG files.
        auto *picture = static_cast<TCheckListBildNode *>(
            row->AddChild(std::make_unique<TCheckListBildNode>()));
        picture->Init(&FInfos, file, writePicture(name + QStringLiteral("_ico.png"), 40, 30, Qt::darkGreen),
            name + QStringLiteral(".jpg"), FInfos.LayoutList()->ImagesLayout());
        picture->SetText(name);
    }
    addPicture(row, QStringLiteral("Klein"), QSize(100, 50));
    addPicture(row, QStringLiteral("Schmal"), QSize(300, 600));

    // Reset only after the photos are written. Creating one takes an image of 192 million bytes,
    // which would otherwise set the peak before the build begins.
    const bool peakKnown = resetPeakResident();
    const double before = peakResidentMB();
    build();
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("fotos.pdf"));
    platform::richtext::Paginator paginator(FDocument);
    platform::richtext::PdfExport::ExportDocument(paginator, pdf, platform::richtext::ExportFormat::Pdf);
    const double peak = peakResidentMB() - before;

    const QList<QTextImageFormat> images = imageFormats();
    // four thumbnails, then the four full pictures
    ASSERT_EQ(images.size(), 8);
    const int w0 = FInfos.LayoutList()->ImagesLayout()->GetColumn(0)->SizeForPrint();
    // Both photos are wider than this cell and shrink to it, keeping their 4:3 shape; hence the
    // height of cell * 3 / 4 below.
    const int cell = FContext.PageSize() - w0;
    const struct
    {
        const char *name;
        int width, height; // printed, twips
        QSize pixels; // in the document
    } expected[] = {
        { "Nord.jpg", cell, cell * 3 / 4,
            QSize(int(std::ceil(cell * 300.0 / 1440)), int(std::ceil(cell * 3 / 4 * 300.0 / 1440))) },
        { "Sued.jpg", cell, cell * 3 / 4,
            QSize(int(std::ceil(cell * 300.0 / 1440)), int(std::ceil(cell * 3 / 4 * 300.0 / 1440))) },
        // smaller than their printed size at 300 dpi: never enlarged
        { "Klein.png", 1500, 750, QSize(100, 50) },
        { "Schmal.png", 4500, 9000, QSize(300, 600) },
    };
    for (int i = 0; i < 4; ++i) {
        const QTextImageFormat &format = images[4 + i];
        const auto &e = expected[i];
        EXPECT_EQ(format.name(), QString::fromLatin1(e.name));
        EXPECT_NEAR(platform::richtext::pxToTwips(format.width()), e.width, 1) << e.name;
        EXPECT_NEAR(platform::richtext::pxToTwips(format.height()), e.height, 1) << e.name;
        // Looks at the pixels stored in the document, whereas the format above holds just the
        // printed size.
        const QImage pixels = FDocument.image(format.name());
        EXPECT_NEAR(pixels.width(), e.pixels.width(), 1) << e.name;
        EXPECT_NEAR(pixels.height(), e.pixels.height(), 1) << e.name;
    }
    // the photos' files are as they were
    for (int i = 0; i < photos.size(); ++i) {
        // Compared byte for byte with the copy read before the build, so scaling must not write
        // back to the list's own files.
        QFile bytes(TempPath + QLatin1Char('/') + photos[i] + QStringLiteral(".jpg"));
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
        EXPECT_EQ(bytes.readAll(), stored[i]) << photos[i].toStdString();
    }
    // full pixels would make about 18 MB and need more than 1 GB
    EXPECT_LT(QFileInfo(pdf).size(), 4 * 1024 * 1024);
    EXPECT_EQ(pdftools::pages(pdf), paginator.PageCount());
    // Left out where the peak could not be reset or read. Two fully decoded photos together take
    // about 366 MB, so holding both at once breaks the limit.
    if (peakKnown && !Sanitized && before > 0) {
        EXPECT_LT(peak, 300) << "peak growth " << peak << " MB";
    }
}

TEST_F(PrintContextTest, PaperNamesWithOrientation)
{
    struct Case
    {
        int width, height;
        bool landscape;
        int language;
        const char *large;
        const char *shortName;
    };
    const Case cases[] = {
        { 11906, 16838, false, LanguageGerman, "A4 Hochformat", "A4 Hochformat" },
        { 16838, 11906, true, LanguageGerman, "A4 Querformat", "A4 Querformat" },
        { 16838, 11906, true, LanguageEnglish, "A4 Landscape", "A4 Landscape" },
        { 10000, 12000, false, LanguageGerman, "Benutzerdefiniert Hochformat", "[..] Hochformat" },
        { 10000, 12000, false, LanguageEnglish, "Customn Portrait", "[..] Portrait" },
    };
    for (const Case &c : cases) {
        // Here the first language varies and the second stays, the reverse of the footer test:
        // paper names follow the first one.
        SetLanguages(c.language, LanguageGerman);
        TPageSetup page = FDocument.pageSetup();
        page.PageWidth = c.width;
        page.PageHeight = c.height;
        page.Landscape = c.landscape;
        FDocument.setPageSetup(page);
        // The setup was changed on the document directly, so the context updates its size and then
        // the name before the names are read.
        FContext.UpdatePaperSize();
        FContext.UpdatePaperName();
        EXPECT_EQ(FContext.PaperNameLarge(), QString::fromUtf8(c.large));
        EXPECT_EQ(FContext.PaperNameShort(), QString::fromUtf8(c.shortName));
    }
    SetLanguages(LanguageGerman, LanguageGerman);
}

TEST_F(PrintContextTest, PageSettingsMoveBetweenEditAndList)
{
    FInfos.PageInfos().Owner = ldoList;
    // Starts the active settings as a copy of the current ones. The margin of 800 then makes them
    // differ, so the next checks can tell which of the two reached the document.
    FInfos.ActivePageInfos().Apply(FInfos.PageInfos());
    FInfos.ActivePageInfos().LeftMargin = 800;
    FContext.ApplyListPaperSizeToEdit(true);
    EXPECT_EQ(FDocument.pageSetup().LeftMargin, 800);
    FContext.ApplyListPaperSizeToEdit(false);
    EXPECT_EQ(FDocument.pageSetup().LeftMargin, FInfos.PageInfos().LeftMargin);

    TPageSetup page = FDocument.pageSetup();
    // Turning the page swaps its sides as well as setting the flag; the width expected below is
    // the former height, 16838.
    std::swap(page.PageWidth, page.PageHeight);
    page.Landscape = true;
    FDocument.setPageSetup(page);
    FContext.UpdatePaperSize();
    // active only: the current settings stay
    FContext.ApplyEditPaperSizeToList(true);
    EXPECT_TRUE(FInfos.ActivePageInfos().Landscape);
    EXPECT_EQ(FInfos.ActivePageInfos().PageWidth, 16838);
    EXPECT_FALSE(FInfos.PageInfos().Landscape);
    EXPECT_EQ(FInfos.PageInfos().Owner, ldoList);
    // with the current settings: changed, and owned by the fill (a copied fill)
    FContext.ApplyEditPaperSizeToList(false);
    EXPECT_TRUE(FInfos.PageInfos().Landscape);
    EXPECT_EQ(FInfos.PageInfos().Owner, ldoFill);
    // equal settings keep their owner
    FInfos.PageInfos().Owner = ldoList;
    // The call before has already made both settings equal, so this one changes nothing and must
    // not hand them to the fill again.
    FContext.ApplyEditPaperSizeToList(false);
    EXPECT_EQ(FInfos.PageInfos().Owner, ldoList);
}

// The option lines of a list cell carry the hanging indent but not the cell's spacing: each
// line taking it would make the rows far taller than the cell style asks for.
TEST_F(PrintContextTest, OptionLinesTakeNoSpacingOfTheirOwn)
{
    auto *row = add(citEntry, QStringLiteral("Wand"));
    rowtest::fillOptions(row, RadioID, lctRadioList,
        { QStringLiteral("gut"), QStringLiteral("mittel"), QStringLiteral("schlecht") });
    build();
    using platform::richtext::getAttr;
    using platform::richtext::ParAttr;
    int lines = 0;
    for (QTextBlock block = FDocument.body()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // A first-line indent of -283 twips (0.5 cm) together with a left indent of 283 is the
        // hanging indent: the first line starts at the cell edge and wrapped text 283 further in.
        // That pair identifies an option line. A block of length 1 holds nothing but its paragraph
        // end.
        if (getAttr(format, ParAttr::IndentFirst).value_or(0) != -283 || block.length() == 1)
            continue; // no option line, or the paragraph Qt keeps after the option table
        ++lines;
        EXPECT_EQ(getAttr(format, ParAttr::IndentLeft).value_or(0), 283) << lines;
        EXPECT_EQ(getAttr(format, ParAttr::SpaceBefore).value_or(0), 0) << lines;
        EXPECT_EQ(getAttr(format, ParAttr::SpaceAfter).value_or(0), 0) << lines;
    }
    // One per option. Without this count the test would pass if the loop skipped all blocks.
    EXPECT_EQ(lines, 3);
}

TEST_F(PrintContextTest, ARowWithoutPrintableColumnsKeepsAPendingPageBreak)
{
    // a row whose layout has no column wide enough for print writes nothing and keeps a
    // pending page break pending
    auto layout = std::make_unique<TListLayout>(&FInfos, QString(), QStringLiteral("Leer"));
    add(citEntry, QStringLiteral("Wand"));
    add(citPageBreak, QString());
    auto *row = add(citEntry, QStringLiteral("Unsichtbar"));
    // Replaces the layout given by add() with one that has no columns. The row is number 3 and
    // leaves no line, so the "!" moves on to number 4.
    row->SetLayout(layout.get());
    add(citEntry, QStringLiteral("Danach"));
    EXPECT_EQ(shape(), QStringList({ "T", "| item_mini:1", "| page_break:", "!| item_mini:4" }));
}

// Rich-text entries the editor stored empty or as plain text print as the editor shows them:
// an empty or a plain paragraph, and the document goes on to its end.
TEST_F(PrintContextTest, EmptyAndPlainRichTextEntriesPrintAsParagraphs)
{
    auto *pageHead = add(citPageHeader, QString());
    auto *intro = add(citIntroText, QString());
    auto *pageFoot = add(citPageFooter, QString());
    auto *closure = add(citClosureText, QString());
    // add() has wrapped even the empty texts as RTF. Writing value 1 again leaves a truly empty
    // string or plain text, which is what this test needs.
    pageHead->SetValue(1, QString());
    intro->SetValue(1, QStringLiteral("Nur Text\nzweite Zeile"));
    pageFoot->SetValue(1, QString());
    closure->SetValue(1, QString());
    auto *row = add(citEntry, QStringLiteral("Wand"));
    add(citTextBlock, QString())->SetValue(1, QString());
    addPicture(row, QStringLiteral("Riss"), QSize(100, 50));
    FSource.PageHead = pageHead;
    FSource.FileHead = intro;
    FSource.PageFoot = pageFoot;
    FSource.FileFoot = closure;
    const QStringList lines = shape();
    EXPECT_EQ(FDocument.header()->toPlainText(), QString());
    EXPECT_EQ(FDocument.footer()->toPlainText(), QString());
    ASSERT_GE(lines.size(), 3);
    // The line break in the plain text becomes a second paragraph.
    EXPECT_EQ(lines.mid(0, 2), QStringList({ "P Nur Text", "P zweite Zeile" }));
    // the picture table at the end, on a page of its own
    EXPECT_TRUE(lines.contains(QStringLiteral("!H| head_table:Bilder")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

// Stored RTF with raw accented letters (as the ANSI code page holds them) prints them.
TEST_F(PrintContextTest, StoredRtfIsReadInTheAnsiCodePage)
{
    auto *block = add(citTextBlock, QString());
    // The C++ escapes put the letters themselves into the stored text, while the doubled backslash
    // before 'e4 leaves an RTF escape. Both ways have to give readable letters, including the euro
    // sign, which lies outside Latin-1.
    block->SetValue(1, QStringLiteral("{\\rtf1\\ansi Gro\u00dfe T\u00fcr \\'e4 \u20ac\\par}"));
    build();
    EXPECT_TRUE(FDocument.body()->toPlainText().contains(QStringLiteral("Große Tür ä €")))
        << FDocument.body()->toPlainText().toStdString();
}

// A build that fails raises its error and still ends the build, so the next build writes the
// whole document.
// Converts an RTF file to PDF with LibreOffice in a profile of its own (parallel runs share
// none); the PDF's path, empty when the conversion failed.
QString convertWithLibreOffice(const QString &Rtf, const QString &Folder)
{
    QProcess office;
    office.setWorkingDirectory(Folder);
    // LibreOffice passes its work to an instance already running on the same profile. A profile
    // inside the output folder keeps this call separate from an open office and from other tests.
    office.start(QStringLiteral("soffice"),
        { QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(Folder + QStringLiteral("/profile")).toString(),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
            QStringLiteral("--outdir"), Folder, Rtf });
    // Waits up to five minutes. The result depends on the PDF being there and not on the exit
    // code; for export.rtf that is export.pdf in the same folder.
    if (!office.waitForFinished(300000))
        office.kill();
    const QString pdf
        = Folder + QLatin1Char('/') + QFileInfo(Rtf).completeBaseName() + QStringLiteral(".pdf");
    return QFileInfo::exists(pdf) ? pdf : QString();
}

// The RTF export holds up in another reader: LibreOffice lays out our RTF of a long list with
// options, pictures, a closure text with a table and fields in the page header on as many
// pages as our own PDF, starts the picture table on a page of its own with its heading on
// every picture page, and shows the fields' values.
TEST_F(PrintContextTest, LibreOfficeLaysOutTheRtfExportLikeOurOwnPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    auto *pageHead = add(citPageHeader, QString());
    // The stored field result is the bare variable name. A reader that shows the project name must
    // have got the value from the export, which the page loop below checks both ways.
    pageHead->SetValue(1,
        QStringLiteral("{\\rtf1\\ansi Projekt {\\field{\\*\\fldinst DOCVARIABLE "
                       "\"PROJECTNAME\"}{\\fldrslt PROJECTNAME}}\\par}"));
    FSource.PageHead = pageHead;
    // Odd entries tick one check column and even ones the other, and the chosen option goes round
    // all three. Each tenth entry has a picture, 12 in all.
    for (int i = 1; i <= 120; ++i) {
        auto *row = add(citEntry, QStringLiteral("Pruefpunkt %1 mit einem Text").arg(i));
        row->Bools().SetValue(i % 2 ? YesID : NoID, true);
        TOptionList *list = rowtest::fillOptions(row, RadioID, lctRadioList,
            { QStringLiteral("gut"), QStringLiteral("mittel"), QStringLiteral("schlecht") });
        row->Bools().SetValue(list->Items(i % 3)->GuID(), true);
        if (i % 10 == 0)
            addPicture(row, QStringLiteral("Bild%1").arg(i), QSize(900, 600), QSize(60, 40));
    }
    auto *closure = add(citClosureText, QString());
    // The closure ends in a table of its own with the cells "Ort" and "Datum". Its text also shows
    // later that the closure does not share a page with the pictures.
    closure->SetValue(1,
        QStringLiteral("{\\rtf1\\ansi Schluss\\par\\trowd\\cellx3000\\cellx6000\\pard\\intbl "
                       "Ort\\cell Datum\\cell\\row\\pard\\par}"));
    FSource.FileFoot = closure;

    build(true, true);
    QTemporaryDir folder(
        testsupport::artifactsDir(QStringLiteral("print")) + QStringLiteral("/libreoffice-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    folder.setAutoRemove(false); // the files stay for a look after a failure
    platform::richtext::Paginator paginator(FDocument);
    paginator.setHeaderFooterInPageMargins(false);
    paginator.setRowHeightsHonoured(false);
    const QString ours = folder.filePath(QStringLiteral("eigen.pdf"));
    platform::richtext::PdfExport::ExportDocument(
        paginator, ours, platform::richtext::ExportFormat::Pdf, QStringLiteral("Test"));
    const QString rtf = folder.filePath(QStringLiteral("export.rtf"));
    platform::richtext::PdfExport::ExportDocument(
        paginator, rtf, platform::richtext::ExportFormat::Rtf, QStringLiteral("Test"));
    const QString theirs = convertWithLibreOffice(rtf, folder.path());
    ASSERT_FALSE(theirs.isEmpty()) << "LibreOffice converted nothing";

    const int ownPages = pdftools::pages(ours);
    const int otherPages = pdftools::pages(theirs);
    std::printf("own PDF %d pages, LibreOffice %d pages\n", ownPages, otherPages);
    ASSERT_GE(ownPages, 10);
    // Layouts may differ by 2 percent, but one page is always allowed: 40 pages give 0 in the
    // integer division and so a limit of 1, 150 pages give 3.
    EXPECT_LE(std::abs(ownPages - otherPages), qMax(1, ownPages / 50))
        << "own " << ownPages << ", LibreOffice " << otherPages;

    // the picture table starts a page of its own, after the closure text; no list row shares
    // a page with it. (LibreOffice 7.4 repeats no heading row of any RTF table, so the
    // repeated "Bilder" is checked in our own PDF.)
    int firstPicturePage = 0;
    for (int page = 1; page <= otherPages; ++page) {
        const QString text = pdftools::text(theirs, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Projekt Neubau"))) << "page " << page;
        EXPECT_FALSE(text.contains(QStringLiteral("PROJECTNAME"))) << "page " << page;
        // Remembers the first page with the heading. From that page on no list entry and no
        // closure table may appear.
        if (!firstPicturePage && text.contains(QStringLiteral("Bilder")))
            firstPicturePage = page;
        if (firstPicturePage && page >= firstPicturePage) {
            EXPECT_FALSE(text.contains(QStringLiteral("Pruefpunkt"))) << "page " << page;
            EXPECT_FALSE(text.contains(QStringLiteral("Datum"))) << "page " << page;
        }
    }
    int ownFirst = 0;
    for (int page = 1; page <= ownPages; ++page) {
        const bool heading = pdftools::text(ours, page).contains(QStringLiteral("Bilder"));
        // Set once, at the first heading. From then on each page of our own PDF has to repeat the
        // heading, which shows that the heading row is repeated.
        ownFirst = !ownFirst && heading ? page : ownFirst;
        if (ownFirst) {
            EXPECT_TRUE(heading) << "own page " << page;
        }
    }
    EXPECT_LE(std::abs(ownFirst - firstPicturePage), 1);
    // If the file cannot be opened the array is empty, and the count below fails with 0 instead of
    // 2.
    const QByteArray exported = [&] {
        QFile file(rtf);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_EQ(exported.count("\\trhdr"), 2) << "title and spacer row of the picture table";
    EXPECT_GT(firstPicturePage, 1);
    EXPECT_LT(firstPicturePage, otherPages) << "12 full pictures take more than one page";
    // A failed check, or an ASSERT that returns earlier, leaves the folder with both PDFs and the
    // RTF in place.
    if (!::testing::Test::HasFailure())
        folder.remove();
}

TEST_F(PrintContextTest, FailingBuildStillEndsTheUpdate)
{
    add(citEntry, QStringLiteral("Wand"));
    auto *broken = add(citTextBlock, QString());
    // The one closing brace ends the inner group and leaves the outer one open, which the reader
    // reports as an error. An entry stands before and after it, so the build breaks off in the
    // middle.
    broken->SetValue(1, QStringLiteral("{\\rtf1\\ansi {\\b offen\\par}"));
    add(citEntry, QStringLiteral("Danach"));
    EXPECT_THROW(build(), platform::richtext::ERtfError);
    broken->SetValue(1, Rtf.arg(QStringLiteral("geschlossen")));
    // Same document and same context as the failed build. Had the update stayed open, or half of
    // the first body remained, these lines would differ.
    EXPECT_EQ(shape(), QStringList({ "T", "| item_mini:1", "| :geschlossen", "| item_mini:3" }));
}

} // namespace

namespace {

TEST_F(PrintContextTest, PageRendersEveryKindOfCell)
{
    add(citTableHeader, QString());
    auto *category = add(citCategory, QStringLiteral("Rohbau"));
    auto *row = add(citEntry, QStringLiteral("Wand ohne Risse"), category);
    row->Bools().SetValue(YesID, true);
    TOptionList *list = rowtest::fillOptions(
        row, RadioID, lctRadioList, { QStringLiteral("gut"), QStringLiteral("schlecht") });
    row->Bools().SetValue(list->Items(0)->GuID(), true);
    addPicture(row, QStringLiteral("Riss"), QSize(400, 300), QSize(80, 60));
    auto *sub = add(citCategory, QStringLiteral("Dach"), category);
    // Sets a deeper heading level than the outer band has, so the page shows two kinds of band.
    sub->SetHeaderLevel(1);
    auto *indented = add(citEntry, QStringLiteral("Ziegel eingerueckt"), sub);
    indented->SetIntent(2);
    add(citTextBlock, QStringLiteral("Ein Textblock"));
    build();
    platform::richtext::Paginator paginator(FDocument);
    paginator.setRowHeightsHonoured(false);
    // The list fills the first page and the picture table starts the second. The loop below relies
    // on this count.
    ASSERT_EQ(paginator.PageCount(), 2);
    const QString dir = testsupport::artifactsDir(QStringLiteral("print"));
    for (int page = 0; page < 2; ++page) {
        // Saved at screen resolution for a look by eye; the test itself checks only that rendering
        // and saving work. Files are numbered from 1, pages from 0.
        EXPECT_TRUE(paginator.RenderPage(page, 96).save(
            dir + QStringLiteral("/context-page%1.png").arg(page + 1)));
    }
}

} // namespace
