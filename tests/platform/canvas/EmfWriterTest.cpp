// The metafile writer: what a painter draws comes back as the records the format defines, and
// the system's converter reads the file.
#include "EmfTestReader.h"

#include "platform/canvas/Canvas.h"
#include "platform/canvas/EmfWriter.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>

using namespace platform::canvas;

namespace {

// Keeps the file's order and its repeats, one entry per record. The tests only ask whether a type
// occurs.
QList<quint32> typesOf(const QList<emftest::Record> &Records)
{
    QList<quint32> types;
    for (const auto &r : Records)
        types << r.Type;
    return types;
}

// Draws one thing of each kind, then reads the bytes back and checks the header, the presence of
// each record type and single fields at their byte offsets within the record.
TEST(EmfWriter, HeaderAndRecordsDescribeWhatWasDrawn)
{
    TEmfDevice metafile(QSize(794, 1123), QSize(22890, 32373), 96);
    {
        QPainter painter(&metafile);
        painter.setPen(QPen(QColor(255, 0, 0), 3));
        painter.drawLine(10, 10, 200, 40);
        painter.setBrush(QColor(0, 0, 255));
        painter.drawPolygon(QPolygon({ { 300, 300 }, { 400, 300 }, { 350, 380 } }));
        QPainterPath curve(QPointF(50, 500));
        // A curve cannot become a polyline record, so it brings in the path records looked for
        // below. Without a brush the path is stroked and not filled.
        curve.cubicTo(100, 450, 150, 550, 200, 500);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve);
        painter.setBrush(QBrush(QColor(0, 128, 0), Qt::DiagCrossPattern));
        painter.setPen(Qt::NoPen);
        painter.drawRect(500, 500, 100, 50);
        painter.setClipRect(QRect(20, 600, 200, 100));
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        // The 40 by 20 picture goes into an 80 by 40 target, so the source and destination sizes
        // in the record differ and cannot be mistaken for each other.
        painter.drawImage(QRect(30, 610, 80, 40), picture);
        painter.setClipping(false);
        painter.setPen(QColor(0, 0, 0));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(24);
        painter.setFont(font);
        painter.translate(100, 800);
        // QPainter turns clockwise for positive angles, so -30 turns counterclockwise and must
        // come back as an escapement of +300 tenths.
        painter.rotate(-30);
        painter.drawText(QPoint(0, 0), QStringLiteral("Fluchtweg Ä"));
    }
    const QByteArray bytes = metafile.Bytes();
    QString error;
    const QList<emftest::Record> records = emftest::readRecords(bytes, &error);
    // readRecords returns an empty list for a bad record size, so the error is checked before the
    // list is used.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_GE(records.size(), 3);
    const emftest::Record &header = records.first();
    EXPECT_EQ(header.Type, EMR_HEADER);
    EXPECT_EQ(header.u32(40), 0x464D4520u); // " EMF"
    EXPECT_EQ(header.i32(24), 0);
    EXPECT_EQ(header.i32(32), 22890); // frame right, hundredths of a millimetre
    EXPECT_EQ(header.i32(36), 32373);
    // The header's byte and record counts cover the whole file, with the header and the end record
    // included.
    EXPECT_EQ(header.u32(48), quint32(bytes.size()));
    EXPECT_EQ(header.u32(52), quint32(records.size()));
    EXPECT_EQ(records.last().Type, EMR_EOF);

    const QList<quint32> types = typesOf(records);
    // The field checks further down run only for records that exist. This list makes sure that a
    // missing type fails instead of skipping its checks.
    for (const quint32 kind : { EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT, EMR_SELECTOBJECT,
             EMR_BEGINPATH, EMR_POLYBEZIERTO16, EMR_STROKEPATH, EMR_EXTSELECTCLIPRGN,
             EMR_STRETCHDIBITS, EMR_EXTCREATEFONTINDIRECTW, EMR_EXTTEXTOUTW })
        EXPECT_TRUE(types.contains(kind)) << "record " << kind;
    EXPECT_TRUE(types.contains(EMR_POLYLINE16) || types.contains(EMR_POLYGON16));

    for (const emftest::Record &r : records) {
        if (r.Type == EMR_CREATEPEN && r.u32(12) == 3) {
            EXPECT_EQ(r.u32(20), 0x0000FFu); // red as a colour reference
        }
        // Style 2 is a hatched brush, so the solid blue brush of the polygon is left out of this
        // check.
        if (r.Type == EMR_CREATEBRUSHINDIRECT && r.u32(12) == 2) {
            EXPECT_EQ(r.u32(20), 5u); // diagonal cross hatch
        }
        if (r.Type == EMR_EXTTEXTOUTW) {
            EXPECT_EQ(emftest::textOf(r), QStringLiteral("Fluchtweg Ä"));
        }
        if (r.Type == EMR_EXTCREATEFONTINDIRECTW) {
            // A negative height gives the size of the characters and not of the whole text cell.
            // It matches the 24 pixels set on the font.
            EXPECT_EQ(r.i32(12), -24); // height in device units
            EXPECT_EQ(r.i32(20), 300); // escapement: 30 degrees counterclockwise
        }
        if (r.Type == EMR_STRETCHDIBITS) {
            // The left edge of the record's bounds, which is where the target rectangle starts.
            EXPECT_EQ(r.i32(8), 30);
            EXPECT_EQ(r.i32(40), 40); // source width
            EXPECT_EQ(r.i32(44), 20);
            EXPECT_EQ(r.i32(72), 80); // destination width
            EXPECT_EQ(r.i32(76), 40);
        }
    }
    // The clip is set to the rectangle and then cleared again.
    QList<quint32> clipSizes;
    for (const emftest::Record &r : records)
        if (r.Type == EMR_EXTSELECTCLIPRGN)
            clipSizes << r.u32(8);
    // 48 bytes are a 32-byte region header and one 16-byte rectangle. A record without region
    // data, size 0, takes the clip away.
    EXPECT_EQ(clipSizes, QList<quint32>({ 48, 0 }));
}

// Coordinates beyond 16 bits take the records with 32-bit points.
TEST(EmfWriter, FarPointsTakeTheWideRecords)
{
    TEmfDevice metafile(QSize(100, 100), QSize(2000, 2000));
    {
        QPainter painter(&metafile);
        // 70000 is above 32767, the largest signed 16-bit value, while the 700 of the next line
        // fits. One file must hold both kinds, so the choice is made for each drawing call.
        painter.drawPolyline(QPolygon({ { 0, 0 }, { 70000, 10 } }));
        painter.drawPolyline(QPolygon({ { 0, 0 }, { 700, 10 } }));
    }
    const QList<quint32> types = typesOf(emftest::readRecords(metafile.Bytes()));
    EXPECT_TRUE(types.contains(EMR_POLYLINE));
    EXPECT_TRUE(types.contains(EMR_POLYLINE16));
}

// The canvas draws on the metafile as on an image: clip regions become clip records, texts
// stay texts, and the system's converter reads the result.
TEST(EmfWriter, TheCanvasDrawsOnItAndTheConverterReadsIt)
{
    QTemporaryDir dir;
    // The second size is the first in hundredths of a millimetre at 96 dpi: 400 / 96 * 25.4 is
    // 105.83 mm, so 10583.
    TEmfDevice metafile(QSize(400, 300), QSize(10583, 7938), 96);
    {
        TCanvas canvas;
        // The canvas gets a pointer, so the metafile is declared outside the block and outlives
        // it.
        canvas.SetDevice(&metafile);
        EXPECT_EQ(canvas.ImageSize(), QSize(400, 300));
        // A metafile holds records and no pixels, so the canvas answers -1 for the colour.
        EXPECT_EQ(canvas.Pixel(1, 1), TColor(-1));
        canvas.Pen().Color = 0x000000;
        canvas.Brush().Color = 0x00FFFF;
        canvas.Rectangle(10, 10, 200, 100);
        const TRegion clip = TRegion::CreateRectRgn(50, 50, 150, 150);
        canvas.SelectClipRgn(&clip);
        // The ellipse reaches 10 units past the clip region on each side, so the clip does cut it.
        canvas.Ellipse(40, 40, 160, 160);
        // The text at (20, 200) lies outside the region, so the clip has to go before it is
        // written.
        canvas.SelectClipRgn(nullptr);
        canvas.Font().Name = QStringLiteral("DejaVu Sans");
        canvas.Font().SetSize(12);
        canvas.TextOut(20, 200, QStringLiteral("Sammelplatz"));
    }
    const QList<emftest::Record> records = emftest::readRecords(metafile.Bytes());
    const QList<quint32> types = typesOf(records);
    EXPECT_TRUE(types.contains(EMR_EXTSELECTCLIPRGN));
    bool text = false;
    for (const auto &r : records)
        text = text || (r.Type == EMR_EXTTEXTOUTW && emftest::textOf(r) == QStringLiteral("Sammelplatz"));
    EXPECT_TRUE(text);

    const QString emf = dir.filePath(QStringLiteral("canvas.emf"));
    metafile.Save(emf);
    QProcess convert;
    const QString svg = dir.filePath(QStringLiteral("canvas.svg"));
    convert.start(QStringLiteral("emf2svg-conv"), { QStringLiteral("-i"), emf, QStringLiteral("-o"), svg });
    // Also false when the program cannot be started, so the test needs emf2svg-conv on the search
    // path. The limit is 30 seconds.
    ASSERT_TRUE(convert.waitForFinished(30000));
    EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    QFile out(svg);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray content = out.readAll();
    // The word can be found in the SVG only if it was stored as characters. Glyphs turned into
    // outlines would not contain it.
    EXPECT_TRUE(content.contains("Sammelplatz")) << content.left(400).toStdString();

    // The directories in this path do not exist in the fresh temporary folder, so the file cannot
    // be created and Save must throw.
    EXPECT_THROW(metafile.Save(dir.filePath(QStringLiteral("no/such/dir/x.emf"))),
        platform::rtl::EFCreateError);
}

} // namespace
