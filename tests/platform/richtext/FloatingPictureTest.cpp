#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include "tests/platform/richtext/FloatSamples.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

using namespace platform::richtext;

namespace {

const QString LongText = QStringLiteral(
    "Die Begehung der Baustelle ergab folgende Punkte, die bis zur naechsten Begehung zu "
    "erledigen sind: die Absturzsicherung am Treppenhaus fehlt, der Zugang zum Geruest ist "
    "nicht gesichert, das Material liegt im Fluchtweg und die Beleuchtung der Kellerraeume "
    "ist unzureichend. Bitte melden Sie die Erledigung schriftlich an die Bauleitung zurueck. "
    "Die Begehung der Baustelle ergab folgende Punkte, die bis zur naechsten Begehung zu "
    "erledigen sind: die Absturzsicherung am Treppenhaus fehlt, der Zugang zum Geruest ist "
    "nicht gesichert, das Material liegt im Fluchtweg.");

// A document with one paragraph of text that carries one red picture of 150 x 120 layout
// pixels at the start, placed as given.
struct FloatFixture : ::testing::Test
{
    void build(const ObjectPlacement &placement, const QString &text = LongText)
    {
        QImage red(150, 120, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString name = doc.addImage(red);
        QTextCursor cursor(doc.body());
        RichDocument::insertImage(cursor, name, pxToTwips(150), pxToTwips(120));
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        setObjectPlacement(format, placement);
        if (!placement.floating()) {
            for (int id : { Prop::ObjectWrap, Prop::ObjectPageAnchor, Prop::ObjectBehind,
                     Prop::ObjectLeft, Prop::ObjectTop })
                format.setProperty(id, QVariant());
        }
        cursor.mergeCharFormat(format);
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat plain;
        plain.setFont(QFont(QStringLiteral("Arial"), 10));
        cursor.insertText(text, plain);
    }

    // The body laid out in its own copy at the page's text width.
    void layOut()
    {
        copy.reset(doc.body()->clone());
        copy->setDocumentMargin(0);
        copy->setDocumentLayout(new PrintDocumentLayout(
            copy.get(), [this](const QString &name) { return doc.image(name); }));
        flow.layout(copy.get(), doc.layoutWidth());
    }

    ObjectPlacement pictureOf(const RichDocument &document) const
    {
        for (QTextBlock b = document.body()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().isImageFormat())
                    return objectPlacement(it.fragment().charFormat());
            }
        }
        return {};
    }

    RichDocument doc;
    std::unique_ptr<QTextDocument> copy;
    FlowLayout flow;
    QTemporaryDir dir;
};

ObjectPlacement placed(int command, int left, int top)
{
    ObjectPlacement p = placementForCommand(ObjectPlacement(), command);
    p.Left = left;
    p.Top = top;
    return p;
}

// The bounding box of the clearly red pixels of a page picture.
QRect redBox(const QImage &page)
{
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Page 1 of a PDF as a picture at dpi, through poppler.
QImage pdfPage(const QString &pdf, int dpi)
{
    const QString base = pdf + QStringLiteral(".page");
    QProcess::execute(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
            QStringLiteral("-png"), pdf, base });
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// A 2 x 2 table with borders after the document's text, its cells holding "Zelle".
void appendTable(RichDocument &doc)
{
    QTextCursor cursor(doc.body());
    cursor.movePosition(QTextCursor::End);
    QTextTableFormat format;
    format.setBorderCollapse(true);
    QTextTable *table = cursor.insertTable(2, 2, format);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            setBorderFlags(cellFormat, bfAll, BorderLine { btSingle, 10, Qt::black });
            cell.setFormat(cellFormat);
            QTextCursor at = cell.firstCursorPosition();
            QTextCharFormat plain;
            plain.setFont(QFont(QStringLiteral("Arial"), 10));
            at.insertText(QStringLiteral("Zelle"), plain);
        }
    }
}

// The top of the first table's first row in the layout, or -1.
qreal tableTop(const FlowLayout &flow)
{
    for (const FlowLayout::Unit &unit : flow.units()) {
        if (unit.table >= 0)
            return unit.top;
    }
    return -1;
}


// The top (in points from the page's top) of the first word of page 1 of a PDF that
// starts with prefix, -1 when there is none; through poppler's word boxes.
double wordTop(const QString &pdf, const QString &prefix)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
            QStringLiteral("1"), pdf, QStringLiteral("-") });
    if (!process.waitForFinished(60000))
        return -1;
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(3).startsWith(prefix))
            return m.captured(2).toDouble();
    }
    return -1;
}

} // namespace

// Every picture command's placement comes back from our RTF as it was written: wrap, anchor,
// behind the text, offsets and size.
TEST_F(FloatFixture, PlacementsSurviveTheRtfRoundTrip)
{
    ObjectPlacement behind = placed(406, 300, 200);
    ObjectPlacement front = placementForCommand(behind, 406);
    const ObjectPlacement cases[] = { placed(401, 0, 0), placed(402, 1440, 720),
        placed(403, 2000, -300), placed(404, 0, 5000), placed(405, 4000, 3000), behind, front };
    for (const ObjectPlacement &placement : cases) {
        RichDocument source;
        doc.clear();
        build(placement, QStringLiteral("Text"));
        const QByteArray rtf = RtfWriter::write(doc);
        EXPECT_EQ(rtf.contains("\\shp"), placement.floating()) << rtf.left(400).constData();
        RichDocument back;
        RtfReader::read(back, rtf);
        const ObjectPlacement read = pictureOf(back);
        EXPECT_EQ(read, placement)
            << "command " << commandForPlacement(placement) << " behind " << placement.Behind;
        // the picture is there once, at its size
        EXPECT_EQ(back.imageNames().size(), 1);
        EXPECT_EQ(back.body()->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
    }
    EXPECT_FALSE(behind.floating() && !behind.Behind);
    EXPECT_FALSE(front.Behind);
}

// A shape as another word processor writes it: offsets from the page's edges, a result
// group for older readers (not read twice) and text wrapping on both sides.
TEST_F(FloatFixture, ReadsShapesOfOtherWriters)
{
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        RichDocument tmp;
        png = tmp.imageData(tmp.addImage(red));
    }
    const QByteArray pict
        = "{\\pict\\pngblip\\picw10\\pich10\\picwgoal600\\pichgoal600 " + png.toHex() + "}";
    const QByteArray rtf = "{\\rtf1\\ansi\\margl1134\\margt1134 Vorher "
                           "{\\shp{\\*\\shpinst\\shpleft2134\\shptop3134\\shpright3134"
                           "\\shpbottom4134\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore"
                           "\\shpwr2\\shpwrk0\\shpfblwtxt0{\\sp{\\sn posrelh}{\\sv 1}}"
                           "{\\sp{\\sn posrelv}{\\sv 1}}{\\sp{\\sn pib}{\\sv "
        + pict + "}}}{\\shprslt " + pict + "}} nachher\\par}";
    RichDocument back;
    RtfReader::read(back, rtf);
    const ObjectPlacement read = pictureOf(back);
    EXPECT_EQ(read.Wrap, ObjectWrap::Both);
    EXPECT_TRUE(read.PageAnchor);
    EXPECT_EQ(read.Left, 1000);
    EXPECT_EQ(read.Top, 2000);
    EXPECT_EQ(back.body()->toPlainText(), QStringLiteral("Vorher \uFFFC nachher"));
}

// How the lines of the paragraph lie beside the picture, for each placement: the lines
// that share heights with the picture, how far left they start, and whether two pieces of
// text share one height (text on both sides).
TEST_F(FloatFixture, TextFlowsAroundThePictureAsItsPlacementSays)
{
    struct Case
    {
        const char *what;
        ObjectPlacement placement;
        bool linesBeside; // some lines share heights with the picture
        bool clearOfPicture; // no line crosses the picture
        bool twoSides; // pieces of text left and right of it
    };
    const qreal width = RichDocument().layoutWidth();
    const int middle = pxToTwips(width / 2 - 75);
    const Case cases[] = {
        { "401 in the line", placed(401, 0, 0), false, true, false },
        { "402 one side", placed(402, 0, 0), true, true, false },
        { "402 one side, in the middle", placed(402, middle, 0), true, true, false },
        { "403 both sides", placed(403, middle, 0), true, true, true },
        { "404 nothing beside", placed(404, middle, 0), false, true, false },
        { "405 both sides, page", placed(405, middle, 300), true, true, true },
        { "406 through", placed(406, middle, 0), true, false, false },
    };
    for (const Case &c : cases) {
        doc.clear();
        build(c.placement);
        layOut();
        const QRectF picture
            = c.placement.floating() ? flow.floats().at(0).Rect : QRectF(0, 0, 150, 120);
        ASSERT_EQ(flow.floats().size(), c.placement.floating() ? 1u : 0u) << c.what;
        const QTextLayout *layout = copy->begin().layout();
        int beside = 0;
        bool crosses = false, twoSides = false;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QRectF rect(line.x(), line.y(), line.naturalTextWidth(), line.height());
            const bool sameHeight
                = rect.bottom() > picture.top() + 1 && rect.top() < picture.bottom() - 1;
            if (!sameHeight || (i == 0 && !c.placement.floating()))
                continue;
            ++beside;
            if (c.placement.floating() && rect.intersects(picture.adjusted(1, 1, -1, -1)))
                crosses = true;
            if (i > 0 && qFuzzyCompare(layout->lineAt(i - 1).y() + 1, line.y() + 1))
                twoSides = true;
        }
        EXPECT_EQ(beside > 0, c.linesBeside) << c.what;
        EXPECT_EQ(!crosses, c.clearOfPicture) << c.what;
        EXPECT_EQ(twoSides, c.twoSides) << c.what;
        if (c.placement.Wrap == ObjectWrap::Largest && c.placement.Left == 0) {
            // text only on the wider, right side
            for (int i = 0; i < layout->lineCount(); ++i) {
                if (layout->lineAt(i).y() < picture.bottom() - 1) {
                    EXPECT_GE(layout->lineAt(i).x(), picture.right()) << c.what;
                }
            }
        }
        // the text is not lost: every character is on a line
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        EXPECT_EQ(last.textStart() + last.textLength(), copy->begin().length() - 1) << c.what;
    }
}

// Behind the text, the text's pixels show on the picture; in front of it, the picture
// covers them. The page picture of the paginator and the PDF page agree.
TEST_F(FloatFixture, BehindAndInFrontDrawOrder)
{
    const QString artifacts = testsupport::artifactsDir(QStringLiteral("richtext"));
    int darkBehind = -1, darkFront = -1;
    for (bool behindText : { true, false }) {
        doc.clear();
        ObjectPlacement p = placed(406, 0, 0);
        p.Behind = behindText;
        build(p);
        Paginator paginator(doc);
        const QImage page = paginator.RenderPage(0, 96).convertToFormat(QImage::Format_RGB32);
        page.save(QDir(artifacts).filePath(
            behindText ? QStringLiteral("float-behind.png") : QStringLiteral("float-front.png")));
        const QRect box = redBox(page);
        ASSERT_FALSE(box.isEmpty());
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (qGray(page.pixel(x, y)) < 60)
                    ++dark;
            }
        }
        (behindText ? darkBehind : darkFront) = dark;
    }
    EXPECT_GT(darkBehind, 50);
    EXPECT_EQ(darkFront, 0);
}

// The PDF shows a floating picture where the layout puts it (here below the end of the
// text, which the last page still shows), and LibreOffice places the picture of our RTF at
// about the same place on its page.
TEST_F(FloatFixture, PdfAndLibreOfficeShowThePictureAtItsPlace)
{
    const ObjectPlacement p = placed(403, 3000, 1440);
    build(p);

    const QString pdf = dir.filePath(QStringLiteral("float.pdf"));
    Paginator paginator(doc);
    PdfExport::ExportPdf(paginator, pdf, PdfOptions());
    const QImage ours = pdfPage(pdf, 72);
    ours.save(QDir(testsupport::artifactsDir(QStringLiteral("richtext")))
                  .filePath(QStringLiteral("float-pdf-page.png")));
    const QRect box = redBox(ours);
    // 72 dpi: one point is 20 twips
    const TPageSetup &page = doc.pageSetup();
    const QPoint expected((page.LeftMargin + p.Left) / 20, (page.TopMargin + p.Top) / 20);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_LE((box.topLeft() - expected).manhattanLength(), 3)
        << box.x() << "," << box.y() << " expected " << expected.x() << "," << expected.y();
    EXPECT_NEAR(box.width(), 150 * 0.75, 3);

    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString rtf = dir.filePath(QStringLiteral("float.rtf"));
    {
        QFile file(rtf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RtfWriter::write(doc));
    }
    QProcess office;
    office.start(QStringLiteral("soffice"),
        { QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
            QStringLiteral("--outdir"), dir.filePath(QStringLiteral("office")), rtf });
    ASSERT_TRUE(office.waitForFinished(300000));
    const QString officePdf = dir.filePath(QStringLiteral("office/float.pdf"));
    ASSERT_TRUE(QFileInfo::exists(officePdf));
    const QImage theirs = pdfPage(officePdf, 72);
    theirs.save(QDir(testsupport::artifactsDir(QStringLiteral("richtext")))
                    .filePath(QStringLiteral("float-libreoffice-page.png")));
    const QRect other = redBox(theirs);
    ASSERT_FALSE(other.isEmpty());
    // coarsely: within a quarter of an inch
    EXPECT_LE(qAbs(other.x() - box.x()), 18) << other.x() << " vs " << box.x();
    EXPECT_LE(qAbs(other.y() - box.y()), 18) << other.y() << " vs " << box.y();
    EXPECT_NEAR(other.width(), box.width(), 4);
}

// A table after a floating picture starts below it, as text beside it would not fit: for
// every wrap but through the text, which lies over the picture. A table that lies beside
// the picture stays where it is.
TEST_F(FloatFixture, TablesKeepClearOfFloatingPictures)
{
    const qreal width = RichDocument().layoutWidth();
    const int middle = pxToTwips(width / 2 - 75);
    const struct
    {
        const char *what;
        ObjectPlacement placement;
        bool below;
    } cases[] = {
        { "402 one side", placed(402, 0, 0), true },
        { "402 one side, at the right", placed(402, pxToTwips(width - 150), 0), true },
        { "403 both sides", placed(403, middle, 0), true },
        { "404 nothing beside", placed(404, middle, 0), true },
        { "405 both sides, page", placed(405, middle, 300), true },
        { "406 through", placed(406, middle, 0), false },
    };
    for (const auto &c : cases) {
        doc.clear();
        build(c.placement, QStringLiteral("Kurzer Text"));
        appendTable(doc);
        layOut();
        ASSERT_EQ(flow.floats().size(), 1u) << c.what;
        const QRectF picture = flow.floats().at(0).Rect;
        const qreal top = tableTop(flow);
        ASSERT_GE(top, 0) << c.what;
        if (c.below)
            EXPECT_GE(top, picture.bottom()) << c.what;
        else
            EXPECT_LT(top, picture.bottom()) << c.what;
        // the document goes on below the table
        EXPECT_GE(flow.height(), top) << c.what;
    }

    // a narrow table at the left beside a picture at the right keeps its place
    doc.clear();
    build(placed(402, pxToTwips(width - 150), 0), QStringLiteral("Kurzer Text"));
    appendTable(doc);
    {
        QTextTable *table = qobject_cast<QTextTable *>(doc.body()->rootFrame()->childFrames().at(0));
        ASSERT_TRUE(table);
        QTextTableFormat format = table->format();
        format.setColumnWidthConstraints(
            { QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 100) });
        table->setFormat(format);
    }
    layOut();
    EXPECT_LT(tableTop(flow), flow.floats().at(0).Rect.bottom());
}

// The closure text's signature table with a picture in the line above it: in the page
// picture (the preview) and in the PDF the table's lines start below the picture. Pictures
// of both are kept beside the editor's (tests of the checklist editor).
TEST_F(FloatFixture, TheClosureTextsSignatureTableStartsBelowAPicture)
{
    RtfReader::read(doc, QByteArray(floatsample::ClosureText));
    QTextCursor cursor(doc.body());
    cursor.movePosition(QTextCursor::EndOfBlock);
    floatsample::insertRedPicture(doc, cursor, placed(403, 4000, 0));

    const QString artifacts = testsupport::artifactsDir(QStringLiteral("richtext"));
    Paginator paginator(doc);
    const QImage page = paginator.RenderPage(0, 96).convertToFormat(QImage::Format_RGB32);
    page.save(QDir(artifacts).filePath(QStringLiteral("float-table-preview.png")));
    const QRect box = redBox(page);
    ASSERT_FALSE(box.isEmpty());
    // the table's first line (the underscores) lies below the picture, all across the page
    int firstDark = -1;
    for (int y = box.top(); y < page.height() && firstDark < 0; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (box.contains(x, y))
                continue;
            if (qGray(page.pixel(x, y)) < 80 && y > box.top() + 20) {
                firstDark = y;
                break;
            }
        }
    }
    EXPECT_GT(firstDark, box.bottom()) << "first dark row " << firstDark << ", picture ends at "
                                       << box.bottom();

    const QString pdf = dir.filePath(QStringLiteral("closure.pdf"));
    PdfExport::ExportPdf(paginator, pdf, PdfOptions());
    const QImage ours = pdfPage(pdf, 72);
    ours.save(QDir(artifacts).filePath(QStringLiteral("float-table-pdf.png")));
    const QRect pdfBox = redBox(ours);
    ASSERT_FALSE(pdfBox.isEmpty());
    const double signature = wordTop(pdf, QStringLiteral("(Unterschrift"));
    const double underscores = wordTop(pdf, QStringLiteral("____"));
    ASSERT_GT(signature, 0);
    ASSERT_GT(underscores, 0);
    EXPECT_GT(underscores, pdfBox.bottom()) << underscores << " vs " << pdfBox.bottom();
    EXPECT_GT(signature, pdfBox.bottom());
}
