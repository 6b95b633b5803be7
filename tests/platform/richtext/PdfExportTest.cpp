// The qpdf headers ask users to say which pointer API they use.
#define POINTERHOLDER_TRANSITION 4

#include "platform/richtext/PdfExport.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfTagger.h"
#include "platform/richtext/RtfReader.h"

#include "PdfToUnicode.h"
#include "PdfTools.h"
#include "SampleDocument.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextTable>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace platform::richtext;

namespace {

QPageLayout a4()
{
    // The null margins leave the whole sheet as the drawing area.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

// Each page: two lines of text, a framed box between them and a small picture.
void drawSample(QPainter &painter, int page)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(12);
    painter.setFont(font);
    // The page argument counts from 0: page = 1 draws "Seite 2 Überschrift", the text the mode
    // test looks for on the second page. The umlaut takes a non-ASCII character through the export
    // as well.
    painter.drawText(QPointF(1440, 1440), QStringLiteral("Seite %1 Überschrift").arg(page + 1));
    painter.drawRect(QRectF(1440, 1800, 4000, 600));
    painter.drawText(QPointF(1440, 3000), QStringLiteral("Zweiter Absatz"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // One picture per page is what lets the level A test expect exactly three figures from three
    // pages.
    painter.drawImage(QRectF(1440, 3400, 1200, 600), picture);
}

QByteArray render(PdfMode mode, int pages = 2)
{
    // Runs drawSample through the exporter in memory. Just the mode and title are set, so the
    // "de-DE" the level A test expects comes from the exporter's side and not from this helper.
    PdfOptions options;
    options.Mode = mode;
    options.Title = QStringLiteral("Prüfbericht");
    return PdfExport::RenderPdf(a4(), pages, drawSample, options);
}

QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    // The QFile closes as it goes out of scope here, so the data is on disk before a caller hands
    // the path to a command-line tool. The path is good for as long as the caller's QTemporaryDir
    // lives.
    return path;
}

std::string pageContent(QPDFPageObjectHelper &page)
{
    // Pipes the page's content through one buffer, so a page with several content streams is read
    // as a single text. getBuffer() passes ownership to the caller, which is why the result goes
    // into a unique_ptr.
    Pl_Buffer buffer("content");
    page.pipeContents(&buffer);
    std::unique_ptr<Buffer> data(buffer.getBuffer());
    return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
}

} // namespace

// Renders the same two pages in each mode and checks through the poppler tools that page count,
// embedded fonts and text stay the same while PDF/A identification and tagging follow the table.
TEST(PdfExport, ModesDifferInIdentificationAndTaggingOnly)
{
    QTemporaryDir dir;
    struct Case
    {
        PdfMode mode;
        const char *conformance; // nullptr: no PDF/A identification
        bool tagged;
    };
    const Case cases[] = {
        { PdfMode::Plain, nullptr, false },
        { PdfMode::PdfA, "A", true },
        { PdfMode::PdfB, "B", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The mode number goes into the name, so the three results lie side by side in one
        // directory.
        const QString file
            = writeTemp(dir, QStringLiteral("mode%1.pdf").arg(int(c.mode)), render(c.mode));
        EXPECT_EQ(pdftools::pages(file), 2);
        EXPECT_TRUE(pdftools::allFontsEmbedded(file));
        const QString meta = pdftools::info(file, true);
        if (c.conformance) {
            // The match is on the attribute spelling with double quotes; metadata that wrote part
            // and conformance as elements would fail here.
            EXPECT_TRUE(meta.contains(QStringLiteral("pdfaid:part=\"1\""))) << meta.toStdString();
            EXPECT_TRUE(
                meta.contains(QStringLiteral("pdfaid:conformance=\"%1\"").arg(c.conformance)))
                << meta.toStdString();
        } else {
            EXPECT_FALSE(meta.contains(QStringLiteral("pdfaid")));
        }
        const QString info = pdftools::info(file);
        // pdfinfo pads its values into a column, so the pattern accepts any run of spaces after
        // the colon.
        EXPECT_TRUE(
            info.contains(QRegularExpression(c.tagged ? "Tagged:\\s+yes" : "Tagged:\\s+no")))
            << info.toStdString();
        const QString page2 = pdftools::text(file, 2);
        EXPECT_TRUE(page2.contains(QStringLiteral("Seite 2 Überschrift"))) << page2.toStdString();
        EXPECT_TRUE(page2.contains(QStringLiteral("Zweiter Absatz")));
    }
}

// Reads a tagged three-page file back with qpdf and checks the two directions of tagging against
// each other: the structure tree down to its elements, and from the ids marked in each page's
// content through the parent tree back to those elements.
TEST(PdfExport, LevelAHasStructureTreeMatchingTheMarkedContent)
{
    const QByteArray tagged = render(PdfMode::PdfA, 3);
    QPDF pdf;
    pdf.processMemoryFile("tagged", tagged.constData(), size_t(tagged.size()));
    QPDFObjectHandle root = pdf.getRoot();
    ASSERT_TRUE(root.getKey("/MarkInfo").getKey("/Marked").getBoolValue());
    EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "de-DE");
    QPDFObjectHandle treeRoot = root.getKey("/StructTreeRoot");
    ASSERT_TRUE(treeRoot.isDictionary());
    QPDFObjectHandle document = treeRoot.getKey("/K");
    EXPECT_EQ(document.getKey("/S").getName(), "/Document");
    // /Nums is a flat list of alternating keys and values. The loop below finds page i's key at 2
    // * i and its array of elements at 2 * i + 1, so the third page uses items 4 and 5.
    QPDFObjectHandle nums = treeRoot.getKey("/ParentTree").getKey("/Nums");
    ASSERT_TRUE(nums.isArray());
    // With one key per page the three pages use up three keys, so the next free one is 3.
    EXPECT_EQ(treeRoot.getKey("/ParentTreeNextKey").getIntValue(), 3);

    int paragraphs = 0, figures = 0;
    for (QPDFObjectHandle element : document.getKey("/K").getArrayAsVector()) {
        const std::string type = element.getKey("/S").getName();
        paragraphs += type == "/P";
        figures += type == "/Figure";
        if (type == "/Figure") {
            EXPECT_FALSE(element.getKey("/Alt").getUTF8Value().empty());
        }
        EXPECT_TRUE(element.getKey("/Pg").isPageObject());
    }
    // Paragraphs get a lower bound of one per page because a page's two text lines may be tagged
    // together or apart; figures are counted exactly.
    EXPECT_GE(paragraphs, 3);
    EXPECT_EQ(figures, 3);

    int pageIndex = 0;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        SCOPED_TRACE(pageIndex);
        const long long key = page.getObjectHandle().getKey("/StructParents").getIntValue();
        EXPECT_EQ(nums.getArrayItem(2 * pageIndex).getIntValue(), key);
        QPDFObjectHandle parents = nums.getArrayItem(2 * pageIndex + 1);
        const std::string content = pageContent(page);
        // Every id the page marks has its element in the parent tree, in order.
        const QString text = QString::fromLatin1(content.data(), qsizetype(content.size()));
        // The pattern fixes the order and spacing of the marks. A mark written differently would
        // not be found, and the count against the parent array below would then come out short.
        QRegularExpressionMatchIterator ids
            = QRegularExpression(QStringLiteral("/(P|Figure) <</MCID (\\d+)>> BDC"))
                  .globalMatch(text);
        // Ids start again at 0 on each page, since they index that page's own array in the parent
        // tree.
        int expected = 0;
        while (ids.hasNext()) {
            const QRegularExpressionMatch match = ids.next();
            EXPECT_EQ(match.captured(2).toInt(), expected);
            QPDFObjectHandle parent = parents.getArrayItem(expected);
            EXPECT_EQ(parent.getKey("/S").getName(), "/" + match.captured(1).toStdString());
            // isSameObjectAs compares object identity, so a copy of the page dictionary with equal
            // contents would not pass.
            EXPECT_TRUE(parent.getKey("/Pg").isSameObjectAs(page.getObjectHandle()));
            ++expected;
        }
        // The loop has shown that each id has an element; equal counts show the reverse, that no
        // element in the array lacks its mark.
        EXPECT_EQ(expected, parents.getArrayNItems());
        // Marked sequences are balanced and no text stays outside them.
        EXPECT_EQ(text.count(QStringLiteral(" BDC")) + text.count(QStringLiteral("/Artifact BMC")),
            text.count(QStringLiteral("\nEMC")));
        // The lazy match with the dot matching newlines removes each stretch from a BDC to the
        // nearest EMC. Artifacts open with BMC and therefore stay in the remainder, so a text
        // object inside an artifact fails the check below just like one outside any mark.
        const QString outside = QString(text).remove(QRegularExpression(
            QStringLiteral("BDC.*?EMC"), QRegularExpression::DotMatchesEverythingOption));
        EXPECT_FALSE(outside.contains(QRegularExpression(QStringLiteral("\\bBT\\b"))));
        ++pageIndex;
    }
    // Confirms that the checks in the loop ran for all three pages.
    EXPECT_EQ(pageIndex, 3);
}

namespace {

// The structure tree below an element as text: type, alternative text in quotes, parts in
// brackets; marked-content references as the count of them.
std::string outline(QPDFObjectHandle element)
{
    // Type names come with a leading slash, which substr(1) drops: "/TD" becomes "TD".
    std::string out = element.getKey("/S").getName().substr(1);
    if (element.hasKey("/Alt"))
        out += "\"" + element.getKey("/Alt").getUTF8Value() + "\"";
    // An element whose /K is missing or is a single value ends the recursion with its name and
    // alternative text alone.
    QPDFObjectHandle kids = element.getKey("/K");
    if (!kids.isArray())
        return out;
    std::vector<std::string> parts;
    int references = 0;
    for (QPDFObjectHandle kid : kids.getArrayAsVector()) {
        // A structure element is recognised by its /S entry; it recurses and adds its own text in
        // document order.
        if (kid.isDictionary() && kid.hasKey("/S"))
            parts.push_back(outline(kid));
        else
            ++references;
    }
    // Leaves get no brackets, so a cell holding one paragraph reads "TD[P]" and not "TD[P[]]".
    if (parts.empty())
        return out;
    out += "[";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? " " : "") + parts[i];
    return out + "]";
}

// The structure tree of the document exported at level A, as outline() gives it.
std::string taggedOutline(RichDocument &doc)
{
    // The directory is declared before the QPDF object and so is destroyed after it: qpdf lets go
    // of the file before the directory is removed.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tagged.pdf"));
    Paginator paginator(doc);
    PdfExport::ExportDocument(paginator, file, ExportFormat::PdfA);
    QPDF pdf;
    pdf.processFile(file.toLocal8Bit().constData());
    return outline(pdf.getRoot().getKey("/StructTreeRoot").getKey("/K"));
}

} // namespace

// Builds a heading, a paragraph, a table with a header row and two pictures, then compares the
// whole tagged tree with one string, so a missing, extra or misplaced element shows up as a
// difference.
TEST(PdfExport, LevelAStructureFollowsTheDocument)
{
    RichDocument doc;
    QTextCursor cursor(doc.body());
    QTextBlockFormat heading;
    heading.setHeadingLevel(1);
    cursor.setBlockFormat(heading);
    QTextCharFormat big;
    big.setFontPointSize(16);
    cursor.insertText(QStringLiteral("Prüfbericht Treppenhaus"), big);
    // The default formats are passed on purpose: a bare insertBlock() would carry over heading
    // level 1 and the 16 point size, and this paragraph would be a heading too.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(QStringLiteral("Ein Absatz mit Text."));
    // The empty block made here has no P of its own in the expected outline, where the table
    // follows the paragraph directly.
    cursor.insertBlock();
    QTextTableFormat format;
    // One header row is what turns the first row's cells into TH; the second row's cells stay TD.
    format.setHeaderRowCount(1);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    QTextTable *table = cursor.insertTable(2, 2, format);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Nr."));
    table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Punkt"));
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("1"));
    // The cursor is kept so that the picture lands behind the text in the same paragraph, which
    // gives the nested P[Figure] in the last cell.
    QTextCursor cell = table->cellAt(1, 1).firstCursorPosition();
    cell.insertText(QStringLiteral("Fluchtweg frei "));
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QTextImageFormat withCaption;
    withCaption.setName(doc.addImage(photo));
    // This picture brings its own alternative text, while the second one below sets none and is
    // expected to show the file name given to addImage.
    withCaption.setProperty(QTextFormat::ImageAltText, QStringLiteral("Foto Treppenhaus"));
    withCaption.setWidth(60);
    withCaption.setHeight(40);
    cell.insertImage(withCaption);
    // insertTable leaves the cursor in the first cell; without this move the closing paragraph
    // would be written into the table.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("Anhang "));
    RichDocument::insertImage(
        cursor, doc.addImage(photo, QStringLiteral("IMG_0042.jpg")), 900, 600);

    EXPECT_EQ(taggedOutline(doc),
        "Document[H1 P Table[TR[TH[P] TH[P]] TR[TD[P] TD[P[Figure\"Foto Treppenhaus\"]]]] "
        "P[Figure\"IMG_0042.jpg\"]]");
}

// A table whose rows each have cell edges of their own is held in parts; tagged, it is still
// one table of its rows and their own cells, without the cells that pad short rows out.
TEST(PdfExport, LevelAStructureKeepsARaggedTableWhole)
{
    QByteArray rtf = sampledoc::tableRtf(40, true);
    // Takes the end off the sample so that more can follow inside the same RTF group. The appended
    // text adds a one-cell row and a last paragraph, and its final brace closes the group again.
    rtf.chop(1);
    rtf += "\\trowd\\cellx2000\\pard\\intbl x\\cell\\row\n\\pard end\\par}";
    RichDocument doc;
    RtfReader::read(doc, rtf);
    // The expected outline has just two tables, so more than three frames proves that the reader
    // did split the ragged one. Without this the test could pass on a table that was never in
    // parts.
    ASSERT_GT(doc.body()->rootFrame()->childFrames().size(), 3);

    std::string rows;
    // Three cells per row is the point of the comparison: padding cells that reached the tree
    // would appear as further TD entries.
    for (int r = 0; r < 40; ++r)
        rows += std::string(r ? " " : "") + "TR[TD[P] TD[P] TD[P]]";
    EXPECT_EQ(taggedOutline(doc), "Document[Table[" + rows + "] P Table[TR[TD[P]]] P]");
}


TEST(PdfExport, LevelAStreamSyntaxAndSpaces)
{
    // every stream ends with an end of line before "endstream"
    const QByteArray tagged = render(PdfMode::PdfA, 2);
    const qsizetype streams = tagged.count("endstream");
    // Keeps the comparison below from passing on zero streams.
    EXPECT_GT(streams, 4);
    EXPECT_EQ(tagged.count("\nendstream"), streams);
    QTemporaryDir dir;
    const QString file = writeTemp(dir, QStringLiteral("a.pdf"), tagged);
    const QString text = pdftools::text(file, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Seite 1 Überschrift"))) << text.toStdString();
    // A space glyph mapped to U+0009 would come out of pdftotext as a tab.
    EXPECT_FALSE(text.contains(u'\t'));
}

// The space glyph stands for U+0020, not the tab QPdfWriter gives it, in every flavour.
TEST(PdfExport, EveryFlavourMapsTheSpaceToU0020)
{
    const struct
    {
        const char *name;
        PdfMode mode;
    } cases[]
        = { { "plain", PdfMode::Plain }, { "PDF/B", PdfMode::PdfB }, { "PDF/A", PdfMode::PdfA } };
    for (const auto &c : cases) {
        const QStringList maps = pdftools::toUnicodeDestinations(render(c.mode, 2));
        // An empty list would skip the loop below and let the test pass unchecked.
        EXPECT_FALSE(maps.isEmpty()) << c.name;
        for (const QString &destinations : maps) {
            EXPECT_FALSE(destinations.contains(QStringLiteral("<0009>")))
                << c.name << ": " << destinations.toStdString();
            // This can be asked of each map because both text lines of the sample share one font
            // and contain spaces.
            EXPECT_TRUE(destinations.contains(QStringLiteral("<0020>")))
                << c.name << ": " << destinations.toStdString();
        }
    }
}

// Printing into a PDF file lets Qt's engine write the file; it gets the exports' mend, so text
// copied from it reads as typed, with or without a page range.
TEST(PdfExport, APrintedFileMapsTheSpaceToU0020)
{
    QTemporaryDir dir;
    RichDocument doc;
    QTextCursor cursor(doc.body());
    QTextCharFormat plain;
    plain.setFontFamilies({ QStringLiteral("Liberation Sans") });
    plain.setFontPointSize(12);
    cursor.insertText(QStringLiteral("Die Prüfung der Brandschutztür ist bestanden."), plain);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Zweite Zeile mit Leerzeichen"), plain);
    Paginator paginator(doc);
    // The text fits on one page, so printing everything and printing pages 1 to 1 must give the
    // same two lines and can share the checks.
    for (const bool range : { false, true }) {
        const QString file = dir.filePath(range ? QStringLiteral("range.pdf") : QStringLiteral("all.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        if (range) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(1, 1);
        }
        // The file is read while the printer object is still alive, so Print() must have finished
        // the PDF by the time it returns.
        paginator.Print(printer);
        const QString text = pdftools::text(file);
        EXPECT_TRUE(text.contains(QStringLiteral("Die Prüfung der Brandschutztür ist bestanden.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Zweite Zeile mit Leerzeichen"))) << text.toStdString();
        EXPECT_FALSE(text.contains(u'\t'));
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
        const QStringList maps = pdftools::toUnicodeDestinations(bytes.readAll());
        EXPECT_FALSE(maps.isEmpty());
        for (const QString &destinations : maps) {
            EXPECT_FALSE(destinations.contains(QStringLiteral("<0009>"))) << destinations.toStdString();
            EXPECT_TRUE(destinations.contains(QStringLiteral("<0020>"))) << destinations.toStdString();
        }
    }
}

// Tags the very bytes it compares against, so a difference in text, fonts or picture can come only
// from the tagger.
TEST(PdfExport, TaggingKeepsWhatTheReaderShows)
{
    QTemporaryDir dir;
    const QByteArray levelB = render(PdfMode::PdfB);
    const QString plainFile = writeTemp(dir, QStringLiteral("b.pdf"), levelB);
    const QString taggedFile
        = writeTemp(dir, QStringLiteral("a.pdf"), PdfTagger::Tag(levelB, QStringLiteral("en-GB")));
    EXPECT_EQ(pdftools::text(plainFile), pdftools::text(taggedFile));
    // Row counts are compared and not the rows, because pdffonts also lists object numbers, which
    // may change when the file is rewritten.
    EXPECT_EQ(pdftools::fonts(plainFile).size(), pdftools::fonts(taggedFile).size());
    // Same picture on both: render page 1 of each and compare.
    for (const QString &file : { plainFile, taggedFile })
        pdftools::run(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                QStringLiteral("1"), file, file });
    // pdftoppm appends the page number and extension to the output root. The root here is the
    // PDF's own path, so b.pdf gives b.pdf-1.png.
    const QImage plain(plainFile + QStringLiteral("-1.png"));
    const QImage tagged(taggedFile + QStringLiteral("-1.png"));
    // If pdftoppm could not run, both images would be null and compare equal; this stops the test
    // first.
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain, tagged);
}

TEST(PdfExport, TaggerRefusesWhatItCannotTag)
{
    const QByteArray plain = render(PdfMode::Plain);
    const QByteArray tagged = render(PdfMode::PdfA);
    struct Case
    {
        const char *name;
        QByteArray input;
    };
    // Each input fails at a different point: no PDF at all, a level B file cut to 200 bytes and so
    // without its end, an intact file lacking the pdfaid entry, and a file that already has a
    // structure tree.
    const Case cases[] = {
        { "not a PDF", QByteArray("hello world") },
        { "truncated", render(PdfMode::PdfB).left(200) },
        { "no PDF/A identification", plain },
        { "tagged already", tagged },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(PdfTagger::Tag(c.input, QStringLiteral("de-DE")), EPdfExportError);
    }
}

// Covers two failures, a document of zero pages and a target directory that does not exist. Both
// must be reported as EPdfExportError, and the first must leave the earlier file as it was.
TEST(PdfExport, FailedExportLeavesTheExistingFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    PdfExport::SaveFile(file, QByteArray("old content"));
    PdfOptions options;
    EXPECT_THROW(PdfExport::WritePdf(file, a4(), 0, drawSample, options), EPdfExportError);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary file left

    EXPECT_THROW(PdfExport::WritePdf(dir.filePath(QStringLiteral("missing/report.pdf")), a4(), 1,
                     drawSample, options),
        EPdfExportError);
}

TEST(PdfExport, WriteThatFailsPartWayKeepsTheExistingFile)
{
    // The file-size limit makes the write itself fail after 4 KB; it is set in a child
    // process so that the test program keeps writing normally.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    PdfExport::SaveFile(file, QByteArray("old content"));
    const QByteArray large(64 * 1024, 'x');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
        const rlimit limit { 4096, 4096 };
        setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code carries the outcome to the parent: 0 for the expected exception, 1 when
        // SaveFile returned as if all went well, 2 for some other exception.
        int result = 1;
        try {
            PdfExport::SaveFile(file, large);
        } catch (const EPdfExportError &) {
            result = 0;
        } catch (...) {
            result = 2;
        }
        // _exit skips destructors and exit handlers. A normal return would let the child's copy of
        // the QTemporaryDir delete the directory the parent still checks, and would run the
        // remaining tests twice.
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the failed write was not reported";
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("report.pdf") })
        << "no partial temporary file is left";
}

// In the first string the escaped parenthesis does not close it and the inner pair nests, so its
// BT and ET are plain text. The picture data is built with an explicit length of 4 because it
// begins with a zero byte, which would otherwise end the C string.
TEST(PdfExport, TaggerFindsOperatorsOnlyWhereTheyAre)
{
    // Operator names inside strings and comments, and "EI" inside inline picture data,
    // must not be taken for operators.
    const std::string content = std::string("q (BT in a string \\) ( ET ) still) Tj Q\n"
                                            "% comment BT ET\n"
                                            "BT /F1 12 Tf (a) Tj ET\n"
                                            "0 0 10 10 re f\n"
                                            "BI /W 2 /H 1 /CS /G /BPC 8 ID \n")
        + std::string("\0EI\1", 4) + " EI\n" + "BT <4142> Tj ET\n";
    QPDF source;
    // The hand-written content goes into a level B file because the tagger refuses input without
    // PDF/A identification.
    const QByteArray levelB = render(PdfMode::PdfB, 1);
    source.processMemoryFile("b", levelB.constData(), size_t(levelB.size()));
    QPDFPageDocumentHelper(source).getAllPages().front().getObjectHandle().replaceKey(
        "/Contents", source.newStream(content));
    QPDFWriter writer(source);
    // Memory output has to be chosen before write(), and the buffer can be fetched only
    // afterwards; it then belongs to the caller.
    writer.setOutputMemory();
    writer.write();
    std::unique_ptr<Buffer> written(writer.getBuffer());
    const QByteArray input(
        reinterpret_cast<const char *>(written->getBuffer()), qsizetype(written->getSize()));

    const QByteArray tagged = PdfTagger::Tag(input, QStringLiteral("de-DE"));
    QPDF pdf;
    pdf.processMemoryFile("tagged", tagged.constData(), size_t(tagged.size()));
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().front();
    const std::string bytes = pageContent(page);
    const QString marked = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    const QStringList expected = {
        QStringLiteral("/P <</MCID 0>> BDC\nBT /F1 12 Tf (a) Tj ET\nEMC"),
        QStringLiteral("/Artifact BMC\n0 0 10 10 re f\nEMC"),
        QStringLiteral("/Figure <</MCID 1>> BDC\nBI /W 2"),
        QStringLiteral(" EI\nEMC"),
        QStringLiteral("/P <</MCID 2>> BDC\nBT <4142> Tj ET\nEMC"),
    };
    // Each search starts where the previous piece was found, so the pieces must appear in this
    // order. A missing piece gives -1, which fails the check, and qMax keeps the position for the
    // next search.
    qsizetype at = 0;
    for (const QString &piece : expected) {
        const qsizetype found = marked.indexOf(piece, at);
        EXPECT_GE(found, at) << piece.toStdString() << "\n" << marked.toStdString();
        at = qMax(at, found);
    }
    // Three BDC and one BMC: the fake operators in the string, the comment and the picture data
    // must not add a fifth.
    EXPECT_EQ(marked.count(QStringLiteral("BDC")) + marked.count(QStringLiteral("BMC")), 4);
    // The figure between the texts splits them into two paragraphs.
    QPDFObjectHandle kids = pdf.getRoot().getKey("/StructTreeRoot").getKey("/K").getKey("/K");
    ASSERT_EQ(kids.getArrayNItems(), 3);
    EXPECT_EQ(kids.getArrayItem(0).getKey("/S").getName(), "/P");
    EXPECT_EQ(kids.getArrayItem(1).getKey("/S").getName(), "/Figure");
    EXPECT_EQ(kids.getArrayItem(2).getKey("/S").getName(), "/P");
}
