// The page and the selected shapes as pictures, on paper and as PDF: files read back, the view
// as it was afterwards.
#include "plan/core/PlanGraphics.h"
#include "plan/document/ZokCad.h"
#include "plan/files/PdfPrinter.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/TextObject.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/Exception.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <QRegularExpression>

using namespace plan;

namespace {

// Exports a page or the selected shapes to JPEG, bitmap, PDF and paged devices and checks what
// comes out by reading the files back or by recording the drawing calls. The exports work on the
// control that also holds the user's view, so tests take a TView before the call and demand an
// equal one afterwards, also when the export raises. Failures are produced by bad paths, bad sizes
// or a PaintClock that throws while the page is drawn. The real PDFs are examined through run with
// pdfinfo, pdftotext and pdftoppm, which have to be installed.
const platform::canvas::FixedScreenDensity density96 { 96 };
const platform::canvas::FixedScreenDensity density144 { 144 };

// The part of the view an export has to put back. The defaulted comparison is exact even for the
// floats, so values have to be restored, not recomputed to nearly the same.
struct TView
{
    float Zoom;
    float Ratio;
    TPoint TopLeft;
    int Ruler;
    friend bool operator==(const TView &, const TView &) = default;
};

TView viewOf(const TZokCad &cad)
{
    return { cad.Zoom(), cad.Ratio(), cad.TopLeft(), cad.RulerOffset };
}

// Lets gtest print both views when a comparison fails; it finds the operator because it stands in
// TView's namespace.
std::ostream &operator<<(std::ostream &out, const TView &v)
{
    return out << "zoom " << v.Zoom << " ratio " << v.Ratio << " top-left " << v.TopLeft.x()
               << "," << v.TopLeft.y() << " ruler " << v.Ruler;
}

// A filled rectangle in the colour (BGR as the plan keeps it) from (x, y), w x h metres.
TBaseShape *addBox(TZokCad &cad, float x, float y, float w, float h, platform::canvas::TColor colour)
{
    TBaseShape *s = cad.NewShape(soRectangle);
    for (const QPointF &p : { QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h) })
        s->AddPoint(MyPoint(float(p.x()), float(p.y())));
    s->FSolidFuellung = true;
    s->SetColor(colour, TOBJColorMode(0));
    s->SetBrushColor(colour, TOBJColorMode(0));
    cad.AddShape(s);
    return s;
}

QSize sizeOf(const QString &file)
{
    // Reads the size from the file's header without decoding the pixels. An unreadable or missing
    // file gives the invalid -1 x -1, which matches no expected size.
    QImageReader reader(file);
    return reader.size();
}

class PagePicturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // With 1:100 and 297 x 210 mm, the page shows 29.7 x 21 m from the plan's origin.
        cad.SetRatio(100);
        cad.SetDimensionMM(297, 210);
    }
    QString file(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TZokCad cad { &density96 };
};

TEST_F(PagePicturesTest, PageSizesFollowThePagesProportions)
{
    // The longer side becomes Max and the other is rounded: 1000 * 210 / 297 = 707.07 gives 707,
    // 500 * 297 / 420 = 353.6 gives 354.
    const struct
    {
        int W, H, Max;
        QSize Expected;
    } cases[] = { { 297, 210, 1000, { 1000, 707 } }, { 210, 297, 1000, { 707, 1000 } },
        { 420, 297, 500, { 500, 354 } }, { 100, 100, 64, { 64, 64 } } };
    for (const auto &c : cases) {
        cad.SetDimensionMM(c.W, c.H);
        const QString name = file(QStringLiteral("page-%1x%2.jpg").arg(c.W).arg(c.H));
        cad.SaveToJpeg(c.Max, name);
        EXPECT_EQ(sizeOf(name), c.Expected) << c.W << "x" << c.H;
        TBitmapGraphic graphic;
        cad.SaveToGraphic(c.Max, &graphic);
        EXPECT_EQ(QSize(graphic.Width(), graphic.Height()), c.Expected) << c.W << "x" << c.H;
    }
    const TView before = viewOf(cad);
    // Without a graphic to fill, the call has to return quietly and leave the view alone.
    cad.SaveToGraphic(1000, nullptr);
    EXPECT_EQ(viewOf(cad), before);
}

// The ruler and the scroll position of the view do not move the page in the picture, and the
// view is as it was afterwards.
TEST_F(PagePicturesTest, ThePageStartsAtTheCornerWhateverTheViewShows)
{
    // At 1000 pixels for 29.7 m the 2 m box covers about 67 pixels from the corner, so pixel (1,
    // 1) is black only if neither ruler nor scrolling has moved the page.
    addBox(cad, 0, 0, 2, 2, 0x000000);
    cad.ShowRuler = true;
    cad.RulerOffset = 20;
    cad.SetZoom(3);
    cad.SetTopLeft(150, 90);
    const TView before = viewOf(cad);
    const QString name = file(QStringLiteral("corner.png"));
    TBitmapGraphic graphic;
    cad.SaveToGraphic(1000, &graphic);
    EXPECT_EQ(viewOf(cad), before);
    const QImage picture = graphic.ToImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_LT(qGray(picture.pixel(1, 1)), 60);
    EXPECT_GT(qGray(picture.pixel(picture.width() - 2, picture.height() - 2)), 200);
}

TEST_F(PagePicturesTest, FailingPageExportsRaiseAndLeaveTheView)
{
    cad.SetZoom(2);
    cad.SetTopLeft(30, 40);
    const TView before = viewOf(cad);
    const QString missing = file(QStringLiteral("no/such/folder/page.jpg"));
    EXPECT_THROW(cad.SaveToJpeg(800, missing), platform::rtl::EFCreateError);
    EXPECT_EQ(viewOf(cad), before);
    EXPECT_FALSE(QFile::exists(missing));
    // Sizes of zero, below zero and too large are refused without leaving a file, which the check
    // after the loop confirms.
    for (const int width : { 0, -5, 20000 }) {
        EXPECT_THROW(cad.SaveToJpeg(width, file(QStringLiteral("bad.jpg"))), platform::rtl::Exception)
            << width;
        EXPECT_EQ(viewOf(cad), before) << width;
    }
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("bad.jpg"))));
}

TEST_F(PagePicturesTest, SelectionsFitTheirBoxAndTheRequestedSize)
{
    // A red box, as the colour is BGR, with proportions 2:1. The requested size is a limit and not
    // a target: 100 x 300 allows 100 x 50, and 600 x 100 allows 200 x 100.
    addBox(cad, 1, 1, 4, 2, 0x0000FF)->SetSelected(true);
    const struct
    {
        bool Jpeg;
        int W, H;
        QSize Expected;
    } cases[] = { { true, 400, 400, { 400, 200 } }, { false, 400, 400, { 400, 200 } },
        { true, 100, 300, { 100, 50 } }, { false, 600, 100, { 200, 100 } } };
    for (const auto &c : cases) {
        const QString name = file(QStringLiteral("sel-%1-%2x%3.%4")
                                      .arg(c.Jpeg)
                                      .arg(c.W)
                                      .arg(c.H)
                                      .arg(c.Jpeg ? QStringLiteral("jpg") : QStringLiteral("bmp")));
        const TView before = viewOf(cad);
        if (c.Jpeg)
            cad.SaveSelecetdShapesToJPeg(name, c.W, c.H);
        else
            cad.SaveSelectedShapesToBitmap(name, c.W, c.H);
        EXPECT_EQ(viewOf(cad), before);
        EXPECT_EQ(sizeOf(name), c.Expected) << name.toStdString();
        // The JPEG draws the fill; the bitmap the outline alone.
        const QImage picture(name);
        // Searches the picture for one clearly red pixel and stops at the first. The outline is
        // enough, which makes the test fit both formats; the limits leave room for JPEG losses.
        bool red = false;
        for (int y = 0; y < picture.height() && !red; ++y)
            for (int x = 0; x < picture.width() && !red; ++x) {
                const QColor c = picture.pixelColor(x, y);
                red = c.red() > 200 && c.blue() < 60 && c.green() < 60;
            }
        EXPECT_TRUE(red) << name.toStdString();
        if (c.Jpeg) {
            const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
            EXPECT_GT(middle.red(), 200) << name.toStdString();
            EXPECT_LT(middle.blue(), 60) << name.toStdString();
        }
    }
}

// In the JPEG export a group draws only its children that are selected themselves.
TEST_F(PagePicturesTest, AGroupDrawsOnlyItsSelectedChildren)
{
    auto *group = static_cast<TGroupedObject *>(cad.NewShape(soGroup));
    TBaseShape *blue = cad.NewShape(soRectangle);
    TBaseShape *red = cad.NewShape(soRectangle);
    // Both children are squares on the diagonal, as x serves for both axes: blue from 2 to 3, red
    // from 0 to 6. Red is added last and covers blue, so it would show in the middle if it were
    // drawn.
    for (auto [shape, x, w, colour] : { std::tuple { blue, 2.0f, 1.0f, 0xFF0000 },
             std::tuple { red, 0.0f, 6.0f, 0x0000FF } }) {
        for (const QPointF &p : { QPointF(x, x), QPointF(x + w, x), QPointF(x + w, x + w), QPointF(x, x + w) })
            shape->AddPoint(MyPoint(float(p.x()), float(p.y())));
        shape->FSolidFuellung = true;
        shape->SetColor(colour, TOBJColorMode(0));
        shape->SetBrushColor(colour, TOBJColorMode(0));
        group->AddShape(shape);
    }
    cad.AddShape(group);
    // Only the child is selected, not the group; the export has to find it inside.
    blue->SetSelected(true);
    const QString name = file(QStringLiteral("group.jpg"));
    cad.SaveSelecetdShapesToJPeg(name, 200, 200);
    const QImage picture(name);
    ASSERT_FALSE(picture.isNull());
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_GT(middle.blue(), 200) << middle.name().toStdString();
    EXPECT_LT(middle.red(), 60) << middle.name().toStdString();
}

TEST_F(PagePicturesTest, NothingSelectedWritesNothing)
{
    addBox(cad, 1, 1, 2, 2, 0x000000);
    const TView before = viewOf(cad);
    cad.SaveSelecetdShapesToJPeg(file(QStringLiteral("none.jpg")), 100, 100);
    cad.SaveSelectedShapesToBitmap(file(QStringLiteral("none.bmp")), 100, 100);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("none.jpg"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("none.bmp"))));
    EXPECT_EQ(viewOf(cad), before);
}

// Long, thin and far selections keep the working bitmap small and finish.
TEST_F(PagePicturesTest, FarAndThinSelectionsStayWithinTheWorkingBitmap)
{
    // Fitting a million metres into 400 pixels leaves one metre 0.0004 pixels wide, so the width
    // has to be held at one pixel. The second case has ordinary proportions, but coordinates where
    // a bitmap starting at the origin would be huge.
    const struct
    {
        const char *Name;
        float X, Y, W, H;
        QSize Expected;
    } cases[] = { { "one metre by a million", 0, 0, 1, 1e6f, { 1, 400 } },
        { "far from the origin", 1e6f, 1e6f, 2, 1, { 400, 200 } } };
    for (const auto &c : cases) {
        TZokCad local { &density96 };
        local.SetRatio(100);
        addBox(local, c.X, c.Y, c.W, c.H, 0x000000)->SetSelected(true);
        for (const bool jpeg : { true, false }) {
            const QString name = file(QStringLiteral("%1-%2.%3")
                                          .arg(QLatin1String(c.Name))
                                          .arg(jpeg)
                                          .arg(jpeg ? QStringLiteral("jpg") : QStringLiteral("bmp")));
            const auto start = std::chrono::steady_clock::now();
            if (jpeg)
                local.SaveSelecetdShapesToJPeg(name, 400, 400);
            else
                local.SaveSelectedShapesToBitmap(name, 400, 400);
            const QSize size = sizeOf(name);
            EXPECT_LE(size.width(), 400) << c.Name << " jpeg " << jpeg;
            EXPECT_LE(size.height(), 400) << c.Name << " jpeg " << jpeg;
            EXPECT_GT(size.width() * size.height(), 0) << c.Name << " jpeg " << jpeg;
            // Whatever scale the fitting needs, the plan's own ratio has to be 100 again.
            EXPECT_EQ(local.Ratio(), 100.0f);
            (void)start;
        }
    }
}

TEST_F(PagePicturesTest, TheSameSelectionAtTwoScrollPositionsGivesTheSamePicture)
{
    addBox(cad, 1, 1, 3, 2, 0x00FF00)->SetSelected(true);
    // Lies within the first box, so it adds detail without changing the selection's bounds.
    addBox(cad, 2, 2, 1, 0.5f, 0x0000FF)->SetSelected(true);
    QList<QImage> pictures;
    for (const TPoint topLeft : { TPoint(0, 0), TPoint(500, 300) }) {
        cad.SetTopLeft(topLeft.x(), topLeft.y());
        const QString name = file(QStringLiteral("scroll-%1.bmp").arg(topLeft.x()));
        cad.SaveSelectedShapesToBitmap(name, 300, 300);
        pictures << QImage(name);
    }
    // Two unreadable files would give two null images, which compare equal. The bitmaps are
    // lossless, so the pictures can be compared exactly.
    ASSERT_FALSE(pictures[0].isNull());
    EXPECT_EQ(pictures[0], pictures[1]);
}

// ---------------------------------------------------------------------------------------
// PDF and printing

// Records the engine's calls; the page is drawn on a recording canvas.
class TRecordingPdf : public TWPPDFPrinter
{
public:
    // The overrides don't call the base, so the order of calls is recorded and no PDF is written.
    void BeginDoc() override { Calls << QStringLiteral("BeginDoc"); }
    void StartPage(int W, int H, int XRes, int YRes, int Rotation) override
    {
        Calls << QStringLiteral("StartPage %1 %2 %3 %4 %5").arg(W).arg(H).arg(XRes).arg(YRes).arg(Rotation);
    }
    // Hands out the same canvas each time, so what was drawn can still be examined after EndDoc.
    platform::canvas::TCanvas &Canvas() override { return Recording; }
    void EndPage() override { Calls << QStringLiteral("EndPage"); }
    void EndDoc() override { Calls << QStringLiteral("EndDoc"); }
    void Abandon() override { Calls << QStringLiteral("Abandon"); }

    QStringList Calls;
    platform::canvas::TRecordingCanvas Recording { 7000, 5000 };
};

TEST_F(PagePicturesTest, PdfPageUnitsZoomAndOverlay)
{
    // Zoom times density is the same for both: 96 * 6 = 144 * 4 = 576 dots per inch. The page
    // therefore has the same size in device units whatever the screen.
    const struct
    {
        const platform::canvas::ScreenDensity *Density;
        float Zoom;
    } densities[] = { { &density96, 6 }, { &density144, 4 } };
    for (const auto &d : densities) {
        TZokCad local { d.Density };
        local.SetRatio(100);
        local.SetDimensionMM(297, 210);
        local.SetZoom(1.5f);
        local.SetTopLeft(40, 10);
        QList<float> zooms;
        // Catches the zoom used while printing, which is back to 1.5 by the time PrintToPDF
        // returns. The first change has to be the one to the print zoom.
        local.OnZoomFactorChanged = [&](TObject *) { zooms << local.Zoom(); };
        const TView before = viewOf(local);
        TRecordingPdf pdf;
        local.PrintToPDF(pdf, QStringLiteral("ENTWURF"));
        EXPECT_EQ(pdf.Calls,
            QStringList({ "BeginDoc", "StartPage 6733 4761 576 576 0", "EndPage", "EndDoc" }));
        ASSERT_FALSE(zooms.isEmpty());
        EXPECT_FLOAT_EQ(zooms.first(), d.Zoom);
        EXPECT_EQ(viewOf(local), before);
        EXPECT_FALSE(local.FINPDFPRINTINGMODE);
        // The overlay: light grey, 147 points, turned by 35 degrees, once.
        const auto texts = pdf.Recording.CallsNamed(QStringLiteral("TextOut"));
        int overlays = 0;
        for (const auto &call : texts) {
            if (call.Text != QStringLiteral("ENTWURF"))
                continue;
            ++overlays;
            EXPECT_EQ(call.Escapement, 350);
            EXPECT_EQ(call.FontColor, platform::canvas::TColor(0xC0C0C0));
            // 147 points at 576 dpi are 147 * 576 / 72 = 1176 units; abs is taken because the sign
            // of a font height only says how it is measured.
            EXPECT_EQ(std::abs(call.FontHeight), int(std::lround(147.0 * 576 / 72)));
        }
        EXPECT_EQ(overlays, 1) << pdf.Recording.Lines().join(u'\n').toStdString();
    }
    // No overlay text: no overlay.
    TRecordingPdf pdf;
    cad.PrintToPDF(pdf, QString());
    for (const auto &call : pdf.Recording.CallsNamed(QStringLiteral("TextOut")))
        EXPECT_NE(call.Escapement, 350);
}

// A drawing that fails leaves no document and the view as it was.
TEST_F(PagePicturesTest, AFailingPdfPageWritesNothing)
{
    cad.SetZoom(2);
    const TView before = viewOf(cad);
    TWPPDFPrinter pdf;
    pdf.FileName = file(QStringLiteral("failed.pdf"));
    // Painting calls this function, so throwing from it makes the drawing fail.
    cad.PaintClock = []() -> double { throw platform::rtl::Exception(QStringLiteral("clock")); };
    EXPECT_THROW(cad.PrintToPDF(pdf, QString()), platform::rtl::Exception);
    EXPECT_FALSE(QFile::exists(pdf.FileName));
    // The printer has to be out of its printing state too, so PrintToPDF must end the job before
    // passing the exception on.
    EXPECT_FALSE(pdf.Printing());
    EXPECT_EQ(viewOf(cad), before);
    EXPECT_FALSE(cad.FINPDFPRINTINGMODE);
}

// Returns what the program writes to standard output. A program that can't be started or takes
// over 60 seconds gives an empty string, which then fails the checks for its text; the exit code
// is not looked at.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A plan text, the title and the overlay in a real PDF, read back by the system's PDF tools.
TEST_F(PagePicturesTest, ARealPdfHoldsTheTitleTheTextsAndTheOverlay)
{
    addBox(cad, 0.2f, 0.2f, 27, 18, 0xFF8000);
    auto *text = static_cast<TTextObject *>(cad.NewShape(soText));
    text->AddPoint(MyPoint(5, 5));
    text->SetText(QStringLiteral("Treppenhaus Nord"));
    text->ReBuild();
    cad.AddShape(text);
    cad.DrawDocumentTitle = true;
    cad.TitleSettings.Text = QStringLiteral("Brandschutzplan EG");
    cad.DocumentTitle = QStringLiteral("Brandschutzplan EG");
    TWPPDFPrinter pdf;
    pdf.FileName = file(QStringLiteral("plan.pdf"));
    pdf.Title = cad.DocumentTitle;
    cad.PrintToPDF(pdf, QStringLiteral("KOPIE"));
    ASSERT_TRUE(QFile::exists(pdf.FileName));
    const QString info = run(QStringLiteral("pdfinfo"), { pdf.FileName });
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << info.toStdString();
    // 297 x 210 mm at 72 points to 25.4 mm: 841.9 x 595.3, shown as 842 x 595.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595 pts"))))
        << info.toStdString();
    // The plan's texts are placed a character at a time: their letters come in order.
    QString words = run(QStringLiteral("pdftotext"), { QStringLiteral("-raw"), pdf.FileName, QStringLiteral("-") });
    // Gaps between single characters can come back as spaces, so all white space goes and the
    // expected words are written without it.
    words.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(words.contains(QStringLiteral("BrandschutzplanEG"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("TreppenhausNord"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("KOPIE"))) << words.toStdString();
    const QString out = testsupport::artifactsDir(QStringLiteral("plan")) + QStringLiteral("/pdf-page");
    run(QStringLiteral("pdftoppm"), { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                         QStringLiteral("-singlefile"), pdf.FileName, out });
    EXPECT_TRUE(QFile::exists(out + QStringLiteral(".png")));
    cad.SaveToJpeg(600, testsupport::artifactsDir(QStringLiteral("plan")) + QStringLiteral("/page-picture.jpg"));
}

// The page's frame lands on the printable rectangle of a paged device.
TEST_F(PagePicturesTest, PrintFillsThePrintableArea)
{
    cad.DrawDocumentFrame = true;
    cad.FrameSettings.FrameTopMM = cad.FrameSettings.FrameLeftMM = 5;
    cad.FrameSettings.FrameRightMM = cad.FrameSettings.FrameBottomMM = 5;
    const TView before = viewOf(cad);
    const QString name = file(QStringLiteral("printed.pdf"));
    {
        // The writer lives in its own block because the PDF has to be finished and closed before
        // pdftoppm reads it.
        QPdfWriter writer(name);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        TPrintTarget target;
        // Only the device is set; Print has to do without the SetTitle and Abort callbacks.
        target.Device = &writer;
        cad.Print(target);
    }
    EXPECT_EQ(viewOf(cad), before);
    ASSERT_GT(QFileInfo(name).size(), 0);
    const QString out = dir.filePath(QStringLiteral("printed"));
    run(QStringLiteral("pdftoppm"), { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                         QStringLiteral("-singlefile"), name, out });
    const QImage page(out + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    page.save(testsupport::artifactsDir(QStringLiteral("plan")) + QStringLiteral("/print-page.png"));
    // At 72 dpi the printable area starts 10 mm (28 px) in from each side; the frame's outer
    // corner lies there within 2 pixels, and nothing is drawn outside it.
    const int margin = 28;
    // Looks for a pixel darker than mid-grey in the 5 x 5 square around the point, which allows
    // for rounding and smoothing of the line. Points off the page are skipped, as pixel may only
    // be asked inside the image.
    const auto darkNear = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (page.valid(x + dx, y + dy) && qGray(page.pixel(x + dx, y + dy)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(darkNear(margin, margin));
    EXPECT_TRUE(darkNear(page.width() - margin - 1, page.height() - margin - 1));
    EXPECT_FALSE(darkNear(margin / 2, margin / 2));

    // The same on a printer writing PDF: its painter starts at the printable area.
    const QString printed = file(QStringLiteral("printer.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        TPrintTarget target;
        target.Device = &printer;
        QString title;
        // Print hands the document title to this callback; it is passed on to the printer and kept
        // for the check.
        target.SetTitle = [&](const QString &Title) {
            title = Title;
            printer.setDocName(Title);
        };
        cad.DocumentTitle = QStringLiteral("Erdgeschoss");
        cad.Print(target);
        EXPECT_EQ(title, QStringLiteral("Erdgeschoss"));
    }
    const QString printerOut = dir.filePath(QStringLiteral("printer"));
    run(QStringLiteral("pdftoppm"), { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                         QStringLiteral("-singlefile"), printed, printerOut });
    const QImage printerPage(printerOut + QStringLiteral(".png"));
    ASSERT_FALSE(printerPage.isNull());
    // Top left and bottom right together show both the position and the size of the printed page:
    // a painter offset counted twice would move the first corner by another 28 pixels.
    for (const QPoint corner : { QPoint(margin, margin),
             QPoint(printerPage.width() - margin - 1, printerPage.height() - margin - 1) }) {
        bool dark = false;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                dark = dark
                    || (printerPage.valid(corner.x() + dx, corner.y() + dy)
                        && qGray(printerPage.pixel(corner.x() + dx, corner.y() + dy)) < 128);
        EXPECT_TRUE(dark) << corner.x() << "," << corner.y();
    }

    // A drawing that raises aborts the job; the view comes back.
    cad.PaintClock = []() -> double { throw platform::rtl::Exception(QStringLiteral("clock")); };
    bool aborted = false;
    QPdfWriter writer(file(QStringLiteral("aborted.pdf")));
    TPrintTarget target;
    target.Device = &writer;
    // Called by Print when drawing fails; the exception still reaches the caller afterwards.
    target.Abort = [&] { aborted = true; };
    EXPECT_THROW(cad.Print(target), platform::rtl::Exception);
    EXPECT_TRUE(aborted);
    // The view compared with was taken ahead of all three jobs, so this covers the two successful
    // ones as well.
    EXPECT_EQ(viewOf(cad), before);
    EXPECT_THROW(cad.Print(TPrintTarget {}), platform::rtl::Exception);
}

} // namespace
