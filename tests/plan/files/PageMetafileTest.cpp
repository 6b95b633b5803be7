// The page as an enhanced metafile: the frame, the records read back, and the picture the
// system's converter makes of it beside the page the control draws.
#include "../../platform/canvas/EmfTestReader.h"

#include "plan/core/PlanGraphics.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/TextObject.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/EmfWriter.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/Exception.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

using namespace plan;
using namespace platform::canvas;

namespace {

// Writes a page with a fill, a hatch, a picture and a text through ExportToEMF, then judges the
// file in two ways. First its records are parsed and the header's frame and size and the expected
// record types are compared; then emf2svg-conv and rsvg-convert turn it into a bitmap that is set
// against DrawDocument's own output. Both command-line programs have to be installed, as a failed
// start fails the test. The view is moved before the export to show that it is put back, and reset
// before the drawing so that the two pictures line up.
const FixedScreenDensity density96 { 96 };

// Gives outline and fill the same colour. The returned pointer can still be used to change the
// shape in the plan.
TBaseShape *addRectangle(TZokCad &cad, float x, float y, float w, float h, TColor colour)
{
    TBaseShape *s = cad.NewShape(soRectangle);
    for (const QPointF &p : { QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h) })
        s->AddPoint(MyPoint(float(p.x()), float(p.y())));
    s->SetColor(colour, TOBJColorMode(0));
    s->SetBrushColor(colour, TOBJColorMode(0));
    cad.AddShape(s);
    return s;
}

// A plan on an A4 portrait page: a filled box, a hatched (clipped) rectangle, a picture and a
// text.
void fillPage(TZokCad &cad)
{
    // At 1:100 the 210 x 297 mm page shows 21 x 29.7 m, which holds all the coordinates used
    // below.
    cad.SetRatio(100);
    cad.SetDimensionMM(210, 297);
    addRectangle(cad, 1, 1, 8, 5, 0x0000C0)->FSolidFuellung = true;
    TBaseShape *hatched = addRectangle(cad, 10, 1, 8, 8, 0x000000);
    hatched->SetSchraffurFromLibrary(0);
    auto *picture = static_cast<TGraphicObject *>(cad.NewShape(soGraphic));
    for (const QPointF &p : { QPointF(2, 12), QPointF(12, 12), QPointF(12, 18), QPointF(2, 18) })
        picture->AddPoint(MyPoint(float(p.x()), float(p.y())));
    // Red at top left and bottom right, green at top right, blue at bottom left: a flipped or
    // turned picture would differ from this. 40 x 24 has the 5:3 proportions of the 10 x 6 shape,
    // so nothing is stretched unevenly.
    QImage quadrants(40, 24, QImage::Format_RGB32);
    quadrants.fill(QColor(220, 30, 30));
    {
        // The painter lives in its own block because it has to finish before the image is saved.
        QPainter painter(&quadrants);
        painter.fillRect(20, 0, 20, 12, QColor(30, 200, 30));
        painter.fillRect(0, 12, 20, 12, QColor(30, 30, 220));
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    quadrants.save(&buffer, "BMP");
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->LoadFromBytes(bmp);
    picture->SetGraphic(std::move(graphic));
    cad.AddShape(picture);
    auto *text = static_cast<TTextObject *>(cad.NewShape(soText));
    text->AddPoint(MyPoint(3, 22));
    text->SetText(QStringLiteral("Sammelplatz"));
    text->ReBuild();
    cad.AddShape(text);
}

// Averages the absolute channel differences over the common top-left area, as the two sizes may
// differ by a pixel. The result runs from 0 to 255, where black against white gives 765 / 3 = 255;
// an empty area would divide by zero.
double meanDifference(const QImage &A, const QImage &B)
{
    const QSize size(std::min(A.width(), B.width()), std::min(A.height(), B.height()));
    double sum = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = A.pixel(x, y);
            const QRgb b = B.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                + std::abs(qBlue(a) - qBlue(b));
        }
    return sum / (3.0 * size.width() * size.height());
}

TEST(PageMetafile, FrameRecordsAndTheConvertedPicture)
{
    QTemporaryDir dir;
    TZokCad cad { &density96 };
    fillPage(cad);
    cad.SetZoom(2.5f);
    cad.SetTopLeft(120, 80);
    const float zoom = cad.Zoom();
    const TPoint topLeft = cad.TopLeft();
    const int ruler = cad.RulerOffset;
    const QString emf = dir.filePath(QStringLiteral("page.emf"));
    cad.ExportToEMF(emf);
    EXPECT_EQ(cad.Zoom(), zoom);
    EXPECT_EQ(cad.TopLeft(), topLeft);
    EXPECT_EQ(cad.RulerOffset, ruler);

    QFile file(emf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QString error;
    const QList<emftest::Record> records = emftest::readRecords(bytes, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(records.isEmpty());
    // The frame's right and bottom edges in hundredths of a millimetre: 228.9 x 323.73 mm, 1.09
    // times the 210 x 297 mm page. Offset 48 holds the file's length in bytes.
    EXPECT_EQ(records.first().i32(32), 22890);
    EXPECT_EQ(records.first().i32(36), 32373);
    EXPECT_EQ(records.first().u32(48), quint32(bytes.size()));
    QList<quint32> types;
    QStringList texts;
    for (const auto &r : records) {
        types << r.Type;
        // The text may be spread over several records, so the pieces are joined before comparing.
        if (r.Type == EMR_EXTTEXTOUTW)
            texts << emftest::textOf(r);
    }
    EXPECT_TRUE(types.contains(EMR_STRETCHDIBITS));
    EXPECT_TRUE(types.contains(EMR_EXTSELECTCLIPRGN));
    EXPECT_EQ(texts.join(QString()), QStringLiteral("Sammelplatz"));

    // The converter's picture beside the page the control draws at zoom 1 from its origin.
    const QString svg = dir.filePath(QStringLiteral("page.svg"));
    QProcess convert;
    convert.start(QStringLiteral("emf2svg-conv"), { QStringLiteral("-i"), emf, QStringLiteral("-o"), svg });
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    const QString png = dir.filePath(QStringLiteral("page.png"));
    QProcess render;
    render.start(QStringLiteral("rsvg-convert"), { QStringLiteral("-b"), QStringLiteral("white"),
                                                   QStringLiteral("-o"), png, svg });
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QImage converted = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(converted.isNull());
    // Hundredths of a millimetre to pixels at 96 dpi, 2540 to the inch: 22890 gives 865 and 32373
    // gives 1224.
    const QSize pixels(std::lround(22890 / 2540.0 * 96), std::lround(32373 / 2540.0 * 96));
    // The converter's size is the bounds', within a pixel of the frame's.
    EXPECT_LE(std::abs(converted.width() - pixels.width()), 1);
    EXPECT_LE(std::abs(converted.height() - pixels.height()), 1);
    cad.SetZoom(1);
    cad.SetTopLeft(0, 0);
    cad.RulerOffset = 0;
    TBitmap drawn(pixels.width(), pixels.height());
    cad.DrawDocument(drawn.Canvas(), true);
    // Both pictures are saved ahead of the comparison so that a failure leaves them to look at.
    const QString artifacts = testsupport::artifactsDir(QStringLiteral("plan"));
    converted.save(artifacts + QStringLiteral("/emf-converted.png"));
    drawn.Image().save(artifacts + QStringLiteral("/emf-drawn.png"));
    const double difference = meanDifference(converted, drawn.Image());
    // Edges and texts are smoothed by the converter; the drawing itself matches.
    EXPECT_LT(difference, 4.0) << "mean difference per channel";

    EXPECT_THROW(cad.ExportToEMF(dir.filePath(QStringLiteral("no/such/page.emf"))),
        platform::rtl::EFCreateError);
}

} // namespace
