/*
 * Drives the print and export window through its commands and checks the preview, the dialogs it
 * opens and the PDF and RTF files it writes. The fixture opens a fresh window on a copied fill and
 * puts a scripted dialog service in place, which hands out queued answers and records the calls. A
 * test therefore queues its answers first, triggers a command and then reads the recorded calls or
 * the files. PDF files are examined with poppler's command-line tools, the RTF by reading it back
 * and counting pictures and cell borders. Tests that switch the languages set them back to German,
 * because others expect German texts from the start.
 */
#include "checklists/ui/Tovarin.h"
#include "checklists/model/BoolsHash.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/OptionHash.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/PageView.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfReader.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"
#include "tests/checklists/ui/PageTestFixture.h"
#include "tests/platform/richtext/PdfToUnicode.h"
#include "tests/platform/richtext/PdfTools.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPrinter>
#include <QProcess>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

// Keyboard input as the window system hands it over: queued, and delivered when the event
// loop runs without holding back user input. Qt exports this for platform plug-ins.
class QWindowSystemInterface
{
public:
    // An empty tag: the type alone selects which instantiation of handleKeyEvent is called.
    struct AsynchronousDelivery
    {
    };
    // Declared here without a body, so the linker has to find the instantiation in Qt's library.
    // The class name, the tag's name and the parameter types are part of the exported symbol;
    // changing one of them breaks the link.
    template <typename Delivery>
    static bool handleKeyEvent(QWindow *window, QEvent::Type type, int key,
        Qt::KeyboardModifiers modifiers, const QString &text, bool autorepeat, ushort count);
};

namespace {

// The exports of one test program: the plain and the sanitized program run the same tests at
// the same time and must not write over each other's files.
QString exportsDir()
{
    return testsupport::artifactsDir(
        QStringLiteral("print/") + QCoreApplication::applicationName());
}

using namespace checklists;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;
using platform::dialogs::TScriptedDialogService;
using platform::richtext::TPageSetup;

// The output of a command-line tool (poppler) on a file.
QString run(const QString &Program, const QStringList &Args)
{
    QProcess process;
    process.start(Program, Args);
    // False both when the tool cannot be started and when it runs longer than 60 seconds. Either
    // way the caller gets an empty text, which pdfInfo passes on as an empty field and pdfPages
    // turns into -1.
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A field of pdfinfo's report ("Pages", "Tagged").
QString pdfInfo(const QString &File, const QString &Field)
{
    const QString info = run(QStringLiteral("pdfinfo"), { File });
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        // The colon belongs to the match so that a field is not taken for a longer name that
        // starts the same way. For "Pages:   3" the text after position 6 is trimmed to "3".
        if (line.startsWith(Field + QLatin1Char(':')))
            return line.mid(Field.size() + 1).trimmed();
    }
    return QString();
}

// Answers -1 when the report has no page count, a value that no preview's page count can equal, so
// a missing or unreadable file fails the comparison.
int pdfPages(const QString &File)
{
    const QString pages = pdfInfo(File, QStringLiteral("Pages"));
    return pages.isEmpty() ? -1 : pages.toInt();
}

// A print window on a copied fill of the test design, with ticks, an answered option and
// pictures under two rows; the page is landscape, as wide as the test layout needs.
class TovarinTest : public pagetest::PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        FDialogs = std::make_shared<TScriptedDialogService>();
        // Set before the window exists, so that no dialog of the window can reach the user and
        // block the run.
        platform::dialogs::SetDialogService(FDialogs);
        FPage = openFill(FCopied);
        TCheckListNode *first = entry(*FPage, QStringLiteral("Punkt 1"));
        TCheckListNode *second = entry(*FPage, QStringLiteral("Punkt 2"));
        first->Bools().SetValue(FColumns.Yes, true);
        second->Bools().SetValue(FColumns.No, true);
        TOptionList *list = first->Lists().Find(FColumns.Radio);
        // The answer to an option is kept in the same Bools as the ticks of the check columns,
        // under the option's own id instead of a column's.
        first->Bools().SetValue(list->Items(0)->GuID(), true);
        addPicture(*FPage, first, QStringLiteral("Riss"), 120, 90);
        addPicture(*FPage, first, QStringLiteral("Fassade"), 500, 200);
        addPicture(*FPage, second, QStringLiteral("Dach"), 90, 120);
        FPage->Renumber(false, false);
        // A reference into the page, so the lines below change the active settings in place and
        // leave the stored ones alone. 16838 x 11906 twips is A4 on its side (297 x 210 mm), which
        // the status text later names "A4 Querformat".
        TPageInfos &active = FPage->ListInfos().ActivePageInfos();
        active.Landscape = true;
        active.PageWidth = 16838;
        active.PageHeight = 11906;
        FWindow = std::make_unique<TTovarin>();
        // The window gets a plain pointer; FPage remains the owner and has to outlive the window.
        FWindow->SetSource(FPage.get());
    }

    void TearDown() override
    {
        // The window goes first because it works on the page through that pointer. The dialog
        // service is taken away only after both are gone.
        FWindow.reset();
        FPage.reset();
        platform::dialogs::SetDialogService(nullptr);
        PageTest::TearDown();
    }

    void showWindow()
    {
        // Showing is what gets the document built: the half-built test receives its error message
        // from this call, and gets a good document by hiding the window and calling it again.
        // Tests that read the layout have to come through here first.
        FWindow->show();
        QCoreApplication::processEvents();
    }

    void click(const char *Name)
    {
        auto *item = FWindow->Ribbon()->FindItem(QString::fromLatin1(Name));
        // A fatal assertion leaves only this helper, not the test that called it; the test goes
        // on, but is marked as failed.
        ASSERT_TRUE(item) << Name;
        if (auto *button = qobject_cast<platform::widgets::RibbonButton *>(item))
            button->Press();
    }

    // Saves through the save command with the chooser's answer; answers the written file.
    void saveAs(int Tag, const QString &Chosen, int FilterIndex)
    {
        // The path must be queued before the command runs, since the command opens the chooser
        // itself and an unscripted chooser counts as cancelled. The written format follows
        // FilterIndex, not Tag: 1 is PDF, 2 and 3 are PDF/A levels A and B, 4 is RTF. Tag 5 with
        // index 3 thus writes a PDF.
        FDialogs->AddPath(Chosen, FilterIndex);
        FWindow->SavePdfButtonClick(Tag);
    }

    // Keeps only the messages shown; choosers and questions are recorded too but left out here. An
    // empty list means that nothing was reported, not that no dialog was opened.
    QList<TDialogCall> messages() const
    {
        QList<TDialogCall> out;
        for (const TDialogCall &call : FDialogs->Calls()) {
            if (call.operation == TDialogCall::ShowMessage)
                out << call;
        }
        return out;
    }

    std::shared_ptr<TScriptedDialogService> FDialogs;
    std::unique_ptr<TCheckListFillPage> FPage;
    // Declared after FPage, so that even plain member destruction would remove the window before
    // the page it points to.
    std::unique_ptr<TTovarin> FWindow;
};

TEST_F(TovarinTest, ShowsTheBuiltPreviewWithThumbnailsAndPaperName)
{
    showWindow();
    // At least two pages are needed for the page sync below, which goes to the second one.
    EXPECT_GE(FWindow->Layout().PageCount(), 2);
    EXPECT_EQ(FWindow->PageList()->count(), FWindow->Layout().PageCount());
    EXPECT_EQ(FWindow->PageEdit()->pageCount(), FWindow->Layout().PageCount());
    EXPECT_EQ(FWindow->StatusText(), QStringLiteral(" A4 Querformat"));
    EXPECT_EQ(FWindow->windowTitle(), QStringLiteral("Exportieren & Drucken"));
    EXPECT_TRUE(messages().isEmpty());
    FWindow->resize(1100, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(FWindow->grab().save(
        testsupport::artifactsDir(QStringLiteral("ui")) + QStringLiteral("/print-window.png")));

    // page sync both ways
    FWindow->PageListClickPage(1);
    // Pages count from 0, so the click on 1 went to the second page. The way back is tested from
    // the other side: the view is moved and the thumbnail list has to follow.
    EXPECT_EQ(FWindow->PageEdit()->currentPage(), 1);
    FWindow->PageEdit()->SetCurrentPage(0);
    EXPECT_EQ(FWindow->PageList()->currentPage(), 0);

    // zoom: full page, then both up
    click("ZoomFullPageButton");
    EXPECT_EQ(FWindow->PageEdit()->zoomMode(), platform::richtext::PageView::ZoomFullPage);
    EXPECT_TRUE(FWindow->grab().save(testsupport::artifactsDir(QStringLiteral("ui"))
        + QStringLiteral("/print-window-full-page.png")));
    // The button toggles: a second press leaves the full-page mode and ends in no zoom mode at
    // all.
    click("ZoomFullPageButton");
    EXPECT_EQ(FWindow->PageEdit()->zoomMode(), platform::richtext::PageView::ZoomNone);
    click("ZoomWidthButton");
    EXPECT_EQ(FWindow->PageEdit()->zoomMode(), platform::richtext::PageView::ZoomPageWidth);

    // The window is open while the language changes, so title, ribbon captions and status text
    // have to be renewed in place.
    SetLanguages(LanguageEnglish, LanguageGerman);
    EXPECT_EQ(FWindow->windowTitle(), QStringLiteral("Print & Export"));
    EXPECT_EQ(FWindow->Ribbon()->FindItem(QStringLiteral("SaveRtfButton2"))->Caption(),
        QStringLiteral("Save as RTF"));
    EXPECT_EQ(FWindow->StatusText(), QStringLiteral(" A4 Landscape"));
    // The other tests expect German texts without choosing a language, so the pair goes back to
    // what it was.
    SetLanguages(LanguageGerman, LanguageGerman);
}

TEST_F(TovarinTest, TextObjectsBySampleAndListSettings)
{
    struct Case
    {
        // The form language is the first argument of SetLanguages, the data language the second.
        int form, data;
        const char *name;
        const char *text;
    };
    // The object's name and address are sample texts that change with the form language. A name
    // the window does not know returns the text handed in, as "OTHER" does; the same default would
    // show up if one of the known names were no longer replaced.
    const Case cases[] = {
        { LanguageGerman, LanguageGerman, "OBJECTNAME", "Musterobjekt" },
        { LanguageEnglish, LanguageGerman, "OBJECTNAME", "Sampleoject" },
        { LanguageGerman, LanguageGerman, "OBJECTADDR", "Musterstraße, 12345 Musterstadt" },
        { LanguageEnglish, LanguageGerman, "OBJECTADDR", "Samplestreet, 12345 Samplevill" },
        { LanguageGerman, LanguageGerman, "PROJECTNAME", "Neubau" },
        { LanguageGerman, LanguageGerman, "FILLNAME", "Kopie" },
        { LanguageGerman, LanguageGerman, "LISTNAME", "Abnahme" },
        { LanguageGerman, LanguageGerman, "OTHER", "unchanged" },
    };
    for (const Case &c : cases) {
        SetLanguages(c.form, c.data);
        EXPECT_EQ(FWindow->PageEditTextObjGetTextEx(
                      QString::fromLatin1(c.name), QStringLiteral("unchanged")),
            QString::fromUtf8(c.text))
            << c.name << " " << c.form;
    }
    FPage->ListInfos().FillDate = platform::rtl::EncodeDateTime(2023, 12, 24, 10, 0, 0, 0);
    SetLanguages(LanguageGerman, LanguageGerman);
    EXPECT_EQ(FWindow->PageEditTextObjGetTextEx(QStringLiteral("LISTDATE"), QString()),
        QStringLiteral("24.12.2023"));
    // Only the data language differs from the check before, and the date turns from 24.12.2023
    // into 2023/12/24: its format follows the data language, not the form language.
    SetLanguages(LanguageGerman, LanguageEnglish);
    EXPECT_EQ(FWindow->PageEditTextObjGetTextEx(QStringLiteral("LISTDATE"), QString()),
        QStringLiteral("2023/12/24"));
    SetLanguages(LanguageGerman, LanguageGerman);
}

// The widths of the first body table's grid, twips.
QList<int> tableWidths(const QTextDocument &Document)
{
    // Looks only at the direct children of the root frame. For a plain block currentFrame() is
    // null, and the cast of null is null again, so blocks and frames that are no tables are passed
    // over.
    for (auto it = Document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame())) {
            QList<int> widths;
            // The constraints hold pixels; they are converted to twips to be in the same unit as
            // the page settings.
            for (const QTextLength &length : table->format().columnWidthConstraints())
                widths << platform::richtext::pxToTwips(length.rawValue());
            return widths;
        }
    }
    return {};
}

TEST_F(TovarinTest, OrientationChangesOnlyTheActiveSettingsAndKeepsTheTables)
{
    showWindow();
    const QList<int> before = tableWidths(*FWindow->Document().body());
    // A copy by value, so that a later change to the stored settings would show in Equals.
    const TPageInfos stored = FPage->ListInfos().PageInfos();
    click("ButtonPageAlign");
    EXPECT_EQ(FWindow->StatusText(), QStringLiteral(" A4 Hochformat"));
    EXPECT_FALSE(FPage->ListInfos().ActivePageInfos().Landscape);
    EXPECT_EQ(FPage->ListInfos().ActivePageInfos().PageWidth, 11906);
    EXPECT_TRUE(FPage->ListInfos().PageInfos().Equals(stored));
    // The page is now 11906 wide instead of 16838, yet the tables keep their landscape widths:
    // turning the page does not fit them anew. Only the page setup below does that.
    EXPECT_EQ(tableWidths(*FWindow->Document().body()), before);

    // a cancelled page setup still takes the page over and builds for it
    bool asked = false;
    // Stands in for the page setup dialog; returning false means that the user cancelled.
    FWindow->SetPageSetupRunner([&](TPageSetup &, QWidget *) {
        asked = true;
        return false;
    });
    click("ButtonPageSetup");
    EXPECT_TRUE(asked);
    EXPECT_NE(tableWidths(*FWindow->Document().body()), before);

    // an accepted one changes the active settings only
    FWindow->SetPageSetupRunner([](TPageSetup &Page, QWidget *) {
        Page.LeftMargin = 1134;
        return true;
    });
    click("ButtonPageSetup");
    EXPECT_EQ(FPage->ListInfos().ActivePageInfos().LeftMargin, 1134);
    EXPECT_TRUE(FPage->ListInfos().PageInfos().Equals(stored));
    // The accepted margin has reached the build: 11906 - 1134 - 640 leaves 10132 twips of usable
    // width, with the portrait width from the earlier turn still in force.
    EXPECT_EQ(FWindow->Context().PageSize(), 11906 - 1134 - 640);
    SetLanguages(LanguageEnglish, LanguageGerman);
    EXPECT_EQ(FWindow->StatusText(), QStringLiteral(" A4 Portrait"));
    SetLanguages(LanguageGerman, LanguageGerman);
}

TEST_F(TovarinTest, SaveNamesFollowTheChosenType)
{
    // The extension of the chosen type is appended unless the name already ends in it, in upper or
    // lower case. "Report.PDF" stays as typed, while a foreign extension counts as part of the
    // name: "Report.txt" becomes "Report.txt.pdf".
    const struct
    {
        const char *chosen;
        int filter;
        const char *written;
    } cases[] = { { "Report", 1, "Report.pdf" }, { "Report.PDF", 1, "Report.PDF" },
        { "Report.txt", 1, "Report.txt.pdf" }, { "Report", 4, "Report.rtf" },
        { "Report.pdf", 4, "Report.pdf.rtf" }, { "Report.Rtf", 4, "Report.Rtf" } };
    for (const auto &c : cases)
        EXPECT_EQ(TTovarin::SaveFileName(QString::fromLatin1(c.chosen), c.filter),
            QString::fromLatin1(c.written))
            << c.chosen;

    showWindow();
    const QString dir = TempPath + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(dir));
    // the RTF command preselects RTF; choosing PDF/B writes PDF/B under the PDF rule
    saveAs(5, dir + QStringLiteral("/Report.txt"), 3);
    const QList<TDialogCall> calls = FDialogs->Calls();
    // Stops the test here, because first() must not be called on an empty list.
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first().filterIndex, 4);
    // the chooser suggests the list's name
    EXPECT_FALSE(FPage->ListInfos().DisplayName().isEmpty());
    EXPECT_EQ(calls.first().dir, FPage->ListInfos().DisplayName());
    // The chooser only knows the name as typed, while the extension is added afterwards. The
    // window therefore asks about overwriting itself, for the name that is really written.
    EXPECT_FALSE(calls.first().chooserAsksOverwrite);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/Report.txt.pdf")));
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"),
        { QStringLiteral("-meta"), dir + QStringLiteral("/Report.txt.pdf") })
                    .contains(QStringLiteral("pdfaid:conformance=\"B\"")));

    // an existing file: No writes nothing, Yes replaces it; a cancelled chooser writes nothing
    QFile file(dir + QStringLiteral("/Report.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    FDialogs->ClearCalls();
    // Queued ahead of the path that saveAs adds, although the chooser opens before the question:
    // answers and paths do not wait for each other.
    FDialogs->AddAnswer(TDialogResult::No);
    saveAs(1, dir + QStringLiteral("/Report"), 1);
    // Three bytes are the "old" written above, so the file was left untouched.
    EXPECT_EQ(QFileInfo(file).size(), 3);
    const QList<TDialogCall> asked = FDialogs->Calls();
    // Entry 0 is the chooser and entry 1 the question. The exact count also shows that no message
    // followed the refusal, and it guards the index below.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].operation, TDialogCall::Ask);
    EXPECT_EQ(asked[1].caption, QStringLiteral("Dokument speichern"));
    EXPECT_EQ(asked[1].defaultButton, TDialogResult::No);
    EXPECT_TRUE(asked[1].text.startsWith(QStringLiteral("Eine Datei mit diesem Namen")));
    FDialogs->AddAnswer(TDialogResult::Yes);
    saveAs(1, dir + QStringLiteral("/Report"), 1);
    EXPECT_GT(QFileInfo(file).size(), 1000);
    FWindow->SavePdfButtonClick(1); // nothing scripted: cancelled
    EXPECT_TRUE(messages().isEmpty());
}

// Pictures and cell borders of every table cell of an RTF file read back, over all levels.
struct RtfCensus
{
    int pictures = 0;
    // Counted together with flags: a merged cell once, a filler cell not at all. The values in
    // flags therefore add up to this number.
    int cells = 0;
    QMap<int, int> flags; // cells by their border sides
};

// Adds to the census handed in, so start with a fresh one. A frame's iterator stands either on a
// child frame or on a block. For a table the cells are counted first; the table is then walked as
// a frame, which leads through the contents of its cells and so to nested tables and pictures.
void countFrame(QTextFrame *Frame, RtfCensus &Census)
{
    for (auto it = Frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            if (auto *table = qobject_cast<QTextTable *>(child)) {
                for (int r = 0; r < table->rows(); ++r) {
                    for (int c = 0; c < table->columns(); ++c) {
                        // cellAt returns the same cell for every position that a merged cell
                        // covers. Only its top left position matches r and c, so a cell spanning
                        // two columns is counted at the first and skipped at the second.
                        const QTextTableCell cell = table->cellAt(r, c);
                        if (cell.row() != r || cell.column() != c
                            || cell.format().boolProperty(platform::richtext::Prop::CellFiller))
                            continue;
                        ++Census.cells;
                        ++Census.flags[platform::richtext::borderFlags(cell.format())];
                    }
                }
            }
            countFrame(child, Census);
            continue;
        }
        for (auto f = it.currentBlock().begin(); !f.atEnd(); ++f) {
            // Each picture is one character in the document, and neighbours with the same format
            // share a fragment. Two equal check boxes side by side give one fragment of length 2,
            // so the length is added rather than 1.
            if (f.fragment().charFormat().isImageFormat())
                Census.pictures += f.fragment().length();
        }
    }
}

TEST_F(TovarinTest, ExportsInAllFourForms)
{
    showWindow();
    // Kept to compare with the same page at the same resolution after the exports; both calls must
    // use the same arguments.
    const QImage previewBefore = FWindow->Layout().RenderPage(0, 48);
    const int pages = FWindow->Layout().PageCount();
    const QString dir = exportsDir();
    // Without this, files from an earlier run could hide a failed save, and their presence would
    // bring up an overwrite question for which no answer is queued.
    for (const char *name : { "fill.pdf", "fill-a.pdf", "fill-b.pdf", "fill.rtf" })
        QFile::remove(dir + QLatin1Char('/') + QString::fromLatin1(name));
    saveAs(1, dir + QStringLiteral("/fill"), 1);
    saveAs(2, dir + QStringLiteral("/fill-a"), 2);
    saveAs(3, dir + QStringLiteral("/fill-b"), 3);
    saveAs(5, dir + QStringLiteral("/fill"), 4);
    // The streamed text is evaluated only when the assertion fails, that is, when there is a first
    // message to read.
    ASSERT_TRUE(messages().isEmpty()) << messages().first().text.toStdString();

    for (const char *name : { "fill.pdf", "fill-a.pdf", "fill-b.pdf" }) {
        const QString file = dir + QLatin1Char('/') + QString::fromLatin1(name);
        EXPECT_EQ(pdfPages(file), pages) << name;
        // every font embedded
        const QStringList fonts
            = run(QStringLiteral("pdffonts"), { file }).split(QLatin1Char('\n'));
        // The report starts with a title line and a line of dashes, and splitting leaves an empty
        // piece after the last line break. One font thus makes four pieces, and mid(2) below
        // starts at the first font.
        ASSERT_GT(fonts.size(), 3) << name;
        for (const QString &line : fonts.mid(2)) {
            if (line.trimmed().isEmpty())
                continue;
            const QStringList cols = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ASSERT_GE(cols.size(), 5);
            // Counted from the right because the font type may itself contain spaces ("CID
            // TrueType"). The last five columns are embedded, subset, unicode and the two numbers
            // of the object id.
            EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes"))
                << name << ": " << line.toStdString();
        }
        // page 1 carries the footer, the pictures start a page of their own headed "Bilder"
        const QString first = run(QStringLiteral("pdftotext"),
            { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                file, QStringLiteral("-") });
        EXPECT_TRUE(first.contains(QStringLiteral("Seite 1 von %1").arg(pages))) << name;
        EXPECT_FALSE(first.contains(QStringLiteral("Bilder"))) << name;
        // every page from the first picture page on opens with the repeated heading
        int firstPicturePage = 0;
        // Starts at page 2, as page 1 was just shown to have no such heading. firstPicturePage
        // stays 0 until the heading is found; from then on each page, the first one included, has
        // to begin with it.
        for (int page = 2; page <= pages; ++page) {
            const QString text = run(QStringLiteral("pdftotext"),
                { QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                    QString::number(page), file, QStringLiteral("-") })
                                     .trimmed();
            if (!firstPicturePage && text.contains(QStringLiteral("Bilder")))
                firstPicturePage = page;
            if (firstPicturePage) {
                EXPECT_TRUE(text.startsWith(QStringLiteral("Bilder"))) << name << " page " << page;
            }
        }
        EXPECT_GT(firstPicturePage, 1) << name;
        // The pictures must run over at least one more page, or the repeated heading would not
        // have been tested.
        EXPECT_LT(firstPicturePage, pages) << name;
    }
    const QString meta = QStringLiteral("-meta");
    const QString infoA
        = run(QStringLiteral("pdfinfo"), { meta, dir + QStringLiteral("/fill-a.pdf") });
    EXPECT_TRUE(infoA.contains(QStringLiteral("pdfaid:part=\"1\"")));
    EXPECT_TRUE(infoA.contains(QStringLiteral("pdfaid:conformance=\"A\"")));
    // Level A of PDF/A asks for a tagged document structure on top of what level B demands, so the
    // tags are checked for this file only.
    EXPECT_EQ(pdfInfo(dir + QStringLiteral("/fill-a.pdf"), QStringLiteral("Tagged")),
        QStringLiteral("yes"));
    const QString infoB
        = run(QStringLiteral("pdfinfo"), { meta, dir + QStringLiteral("/fill-b.pdf") });
    EXPECT_TRUE(infoB.contains(QStringLiteral("pdfaid:conformance=\"B\"")));

    // the RTF: a picture per check box (3 rows x 2 check columns) and per option (2 rows
    // with two lists of two), the thumbnails and full pictures (3 + 3); four borders on
    // every cell but those without any (spacer, page-break and option cells) and the
    // cells of a picture row, which stay open towards each other (11, 10, 14)
    QFile rtf(dir + QStringLiteral("/fill.rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    platform::richtext::RichDocument back;
    platform::richtext::RtfReader::read(back, rtf.readAll());
    RtfCensus census;
    countFrame(back.body()->rootFrame(), census);
    EXPECT_EQ(census.pictures, 3 * 2 + 2 * 4 + 6);
    // The map's keys come sorted, so the list has to be in ascending order. 15 has the bits of all
    // four sides; 11 lacks 4, 14 lacks 1 and 10 lacks both, so end cells are open on one side and
    // middle cells on two.
    EXPECT_EQ(census.flags.keys(), QList<int>({ 0, 10, 11, 14, 15 }));
    EXPECT_EQ(census.flags.value(11), 3);
    EXPECT_EQ(census.flags.value(10), 3);
    EXPECT_EQ(census.flags.value(14), 3);
    EXPECT_GT(census.flags.value(15), 40);

    // the preview went back to the document of the view
    EXPECT_EQ(FWindow->Layout().PageCount(), pages);
    EXPECT_EQ(FWindow->Layout().RenderPage(0, 48), previewBefore);
    // The mode is on only while the RTF's document is in the window; the fourth save above must
    // have switched it off again.
    EXPECT_FALSE(FWindow->Context().ImagesCompatMode());
}

TEST_F(TovarinTest, PrintingGivesTheExportsPagesAndRefusesToClose)
{
    showWindow();
    const QString dir = exportsDir();
    const QString printed = dir + QStringLiteral("/printed.pdf");
    QFile::remove(printed);
    // Takes the place of the print dialog: it directs the printer into a PDF file and returns
    // true, as if the user had accepted.
    FWindow->SetPrintDialogRunner([&](QPrinter &Printer, QWidget *) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(printed);
        return true;
    });
    // a close asked for while the pages print is refused
    bool refused = false;
    // The timer fires once events are handled, which here happens inside PrintButtonClick. If
    // printing handled no events, refused would stay false and the test would fail.
    QTimer::singleShot(0, FWindow.get(), [&] {
        FWindow->close();
        refused = FWindow->isVisible() && FWindow->IsPrinting();
    });
    FWindow->PrintButtonClick();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(FWindow->isVisible());
    EXPECT_EQ(pdfPages(printed), FWindow->Layout().PageCount());
    // text copied from the printed file holds spaces, not tabs, as the exports' does
    const QString text = pdftools::text(printed);
    // An empty text would pass the search for tabs without proving anything; the list of maps is
    // guarded below for the same reason.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(u'\t'));
    const QStringList maps = pdftools::toUnicodeDestinations(printed);
    EXPECT_FALSE(maps.isEmpty());
    // In a font's ToUnicode map 0009 is the tab character. A glyph mapped to it would come out as
    // a tab when text is copied.
    for (const QString &destinations : maps)
        EXPECT_FALSE(destinations.contains(QStringLiteral("<0009>"))) << destinations.toStdString();
    FWindow->close();
    EXPECT_FALSE(FWindow->isVisible());
}

TEST(TovarinNames, TheSuggestedNameIsTheListNameWithoutForbiddenCharacters)
{
    // Each forbidden character becomes one underscore, so "3/4:" turns into "3_4_". Spaces and
    // dots at the start and the space at the end are dropped without a substitute, and an empty
    // name stays empty.
    const struct
    {
        const char *list;
        const char *suggested;
    } cases[] = { { "Abnahme Rohbau", "Abnahme Rohbau" }, { "Haus 3/4: Dach?", "Haus 3_4_ Dach_" },
        { "  ..versteckt ", "versteckt" }, { "a\\b*c\"d<e>f|g", "a_b_c_d_e_f_g" }, { "", "" } };
    for (const auto &c : cases)
        EXPECT_EQ(
            TTovarin::SuggestedFileName(QString::fromUtf8(c.list)), QString::fromUtf8(c.suggested))
            << c.list;
}

// A document whose build failed is only part of the list: the window says so and neither
// prints nor saves it; once the build succeeds again, saving works.
TEST_F(TovarinTest, AHalfBuiltDocumentIsNeitherPrintedNorSaved)
{
    TCheckListNode *closure = PrintSourceOf(*FPage).FileFoot;
    ASSERT_TRUE(closure);
    const QString text = closure->Texts(1);
    // The text opens two groups and closes only the inner one, which makes the build fail. It has
    // to be in place before the window is shown, because the build happens then.
    closure->SetValue(1, QStringLiteral("{\\rtf1\\ansi {\\b offen\\par}"));
    showWindow();
    ASSERT_EQ(messages().size(), 1) << "the failed build is reported";
    FDialogs->ClearCalls();

    const QString dir = TempPath + QStringLiteral("/halb");
    ASSERT_TRUE(QDir().mkpath(dir));
    // refused before the chooser opens: an unscripted chooser would cancel silently
    FWindow->SavePdfButtonClick(1);
    FWindow->SavePdfButtonClick(5);
    bool printed = false;
    // The assignment is also the return value: if the runner were called at all, printed would
    // become true and the dialog would count as accepted.
    FWindow->SetPrintDialogRunner([&](QPrinter &, QWidget *) { return printed = true; });
    FWindow->PrintButtonClick();
    EXPECT_FALSE(printed);
    const QList<TDialogCall> shown = messages();
    // Every recorded call is a message when both counts agree. The three expected below come from
    // two saves and one print attempt.
    EXPECT_EQ(shown.size(), FDialogs->Calls().size()) << "no chooser was opened";
    ASSERT_EQ(shown.size(), 3);
    for (const TDialogCall &call : shown) {
        EXPECT_TRUE(call.text.startsWith(QStringLiteral("Das Dokument konnte nicht")))
            << call.text.toStdString();
        EXPECT_TRUE(call.text.contains(QStringLiteral("EPrintBuildError")));
    }

    closure->SetValue(1, text);
    // Showing a window that is already visible does nothing, so it is hidden first to have the
    // restored text built.
    FWindow->hide();
    showWindow();
    FDialogs->ClearCalls();
    saveAs(1, dir + QStringLiteral("/Ganz"), 1);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/Ganz.pdf")));
}

TEST_F(TovarinTest, SaveErrorsAreShownAndThePreviewIsRebuilt)
{
    showWindow();
    const QString folder = TempPath + QStringLiteral("/taken");
    // A folder already bears the name each save will write to once the extension is added, so
    // opening the file for writing has to fail.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral(".rtf")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral(".pdf")));
    // Should the window ask about the existing name, the answer lets the save go on to the write
    // that fails.
    FDialogs->SetDefaultAnswer(TDialogResult::Yes);
    saveAs(5, folder, 4);
    saveAs(1, folder, 1);
    const QList<TDialogCall> shown = messages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].kind, platform::dialogs::TMessageKind::Error);
    // Entry 0 belongs to the RTF, which was saved first; both formats report the same kind of
    // error.
    EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral(", EPdfExportError")))
        << shown[0].text.toStdString();
    EXPECT_TRUE(shown[1].text.endsWith(QStringLiteral(", EPdfExportError")));
    // the view shows the shared pictures again
    EXPECT_FALSE(FWindow->Context().ImagesCompatMode());
    EXPECT_TRUE(FWindow->Document().imageNames().contains(QStringLiteral("Check_UnChecked.png")));
}

TEST_F(TovarinTest, UserInputWaitsWhileTheRtfIsSaved)
{
    showWindow();
    // counts key presses, and those that arrive while the RTF's document is in the window
    struct KeyWatch : QObject
    {
        TTovarin *window = nullptr;
        int pressed = 0;
        int duringSave = 0;
        // Returning false lets the event go on to its receiver, so watching does not change what
        // the window does.
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress) {
                ++pressed;
                if (window->Context().ImagesCompatMode())
                    ++duringSave;
            }
            return false;
        }
    } watch;
    watch.window = FWindow.get();
    qApp->installEventFilter(&watch);
    // The native window exists only after the widget was shown; before that the handle is null.
    QWindow *handle = FWindow->windowHandle();
    ASSERT_TRUE(handle);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        handle, QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), false, 1);
    saveAs(5, TempPath + QStringLiteral("/input"), 4);
    EXPECT_EQ(watch.duringSave, 0);
    // The key was queued before the save began, so it was waiting the whole time and still reached
    // nobody, neither during the RTF build nor around it.
    EXPECT_EQ(watch.pressed, 0);
    // the key comes once the loop takes input again
    QCoreApplication::processEvents();
    // Not compared with 1: the filter sits on the application and sees the same key again for each
    // object it is delivered to, such as the native window and then a widget.
    EXPECT_GT(watch.pressed, 0);
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(QFileInfo::exists(TempPath + QStringLiteral("/input.rtf")));
}

} // namespace
