// Images, OLE frames, leaders, dimensions and viewports into the plan: picture shapes by
// format, their frames, the OLE placeholder, leader paths and the registration of their
// annotations, and that pictures are only read from the drawing's own folder.
#include "tests/plan/exchange/CadImportFixture.h"

#include "plan/core/PlanGraphics.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/EnhGraphicObject.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/PolyLine.h"
#include "tests/platform/cadkit/CadTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cmath>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;
namespace cadkit = platform::cadkit;

namespace {

// The format has to be named because a buffer, unlike a file, has no extension to take it from. A
// format without a writer fails the expectation.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QImage testPicture()
{
    // Width and height differ, so swapped sides would show. A single flat colour also survives the
    // lossy JPEG coding closely enough to be compared with a small tolerance.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    return image;
}

// A picture whose four quarters differ, so that a turned or mirrored copy shows.
QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    const QRgb colours[]
        = { qRgb(200, 40, 10), qRgb(10, 160, 30), qRgb(20, 30, 220), qRgb(250, 240, 0) };
    // The row adds 0 or 2 to the index and the column 0 or 1. In a 16 x 10 picture, pixel (12, 2)
    // takes 0 + 1, the green, and pixel (8, 5) takes 2 + 1, the yellow.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)]);
    return image;
}

// A TIFF as QImageWriter writes it; compression 1 is LZW.
QByteArray tiff(const QImage &image, int compression = 0)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // QImage::save has no argument for the compression, so the writer is used directly; the
    // setting must come before write.
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(compression);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// The pixels that differ between two pictures of the same size (alpha aside); -1 when the
// sizes differ.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    // Both sides are brought to one format first, so that pictures stored differently compare by
    // their colours; the mask then drops the top byte.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += (x.pixel(col, row) & 0xFFFFFF) != (y.pixel(col, row) & 0xFFFFFF);
    return n;
}

QList<QPointF> pointsOf(const TBaseShape &shape)
{
    // QPointF compares its coordinates with a fuzzy equality, so the tests can compare whole lists
    // without tripping over the last digits.
    QList<QPointF> out;
    for (const TMyPoint &p : shape.Points)
        out << QPointF(p.X, p.Y);
    return out;
}

// A drawing built in code with the entity, handed straight to the exchange's imports.
class CadPictures : public CadImport
{
protected:
    // Fills in by hand what the import methods read, instead of running a record: the plan
    // reference, an empty drawing and its draw parameters. The drawing has to exist before its
    // parameters can be taken, and the base SetUp comes first so that the scripted dialogs are in
    // place.
    void SetUp() override
    {
        CadImport::SetUp();
        exchange = std::make_unique<TZok_CadFile>(&cad);
        exchange->m_recCadFileCmd.zokCadRef = &cad;
        exchange->m_sgCadImage = std::make_unique<cadkit::TCadDrawing>();
        exchange->FCADParams = exchange->m_sgCadImage->DrawParams();
    }

    // An image entity with corners C1 and C2 showing the file.
    cadkit::TCadEntityPtr image(
        const QString &file, cadkit::TFPoint c1 = { 0, 0, 0 }, cadkit::TFPoint c2 = { 4, 3, 0 })
    {
        cadkit::TCadEntityPtr e = exchange->m_sgCadImage->NewEntity();
        e->EntType = cadkit::ceImageEnt;
        e->EntName = QStringLiteral("IMAGE");
        // C1 is the insertion point, and the next two lines give the edges as vectors from it, not
        // as corners. With C1 (4, 0) and C2 (0, 3) they are (-4, 0) and (0, 3), so a negative
        // component stands for a mirrored picture.
        e->Point = c1;
        e->Point1 = { c2.X - c1.X, 0, 0 };
        e->EditDetails().Point2 = { 0, c2.Y - c1.Y, 0 };
        // The edge vectors count per pixel, as in a DXF IMAGE. A size of 1 x 1 makes them span the
        // whole picture, whatever the file's real pixel size.
        e->EditDetails().Point3 = { 1, 1, 0 };
        e->EditDetails().ImageFile = file;
        return e;
    }

    // Declared in the derived fixture, so it is destroyed before the plan it was given a pointer
    // to.
    std::unique_ptr<TZok_CadFile> exchange;
};

// The frame of an image with C1 (0, 0) and C2 (4, 3). It starts at C2 and goes on through (C1.X,
// C2.Y) and C1 to (C2.X, C1.Y).
const QList<QPointF> frame43 { { 4, 3 }, { 0, 3 }, { 0, 0 }, { 4, 0 } };

} // namespace

TEST_F(CadPictures, PicturesByFormat)
{
    const QImage picture = testPicture();
    // One red pixel: no GIF writer comes with the image formats.
    const QByteArray gif
        = QByteArray::fromHex("47494638396101000100800000ff000000000021f90401000000"
                              "002c00000000010001000002024401003b");
    struct Case
    {
        const char *format;
        QByteArray bytes;
        const char *plainClass; // the class of the plain import's copy
        bool plainKeepsBytes; // the copy holds the file's own bytes; else it is empty
        QSize size; // of the enhanced import's picture
        QColor colour;
    };
    // In the plain import, JPEG, BMP and TIFF keep the file's bytes, while PNG and GIF end as an
    // empty TBitmap that still has its frame and name. The enhanced import is expected to show the
    // right size and colour for all five.
    const Case cases[] = {
        { "JPEG", encoded(picture, "JPEG"), "TJPEGImage", true, { 6, 4 }, { 200, 40, 10 } },
        { "BMP", encoded(picture, "BMP"), "TBitmap", true, { 6, 4 }, { 200, 40, 10 } },
        { "PNG", encoded(picture, "PNG"), "TBitmap", false, { 6, 4 }, { 200, 40, 10 } },
        { "GIF", gif, "TBitmap", false, { 1, 1 }, { 255, 0, 0 } },
        { "TIFF", tiff(picture), "TWICImage", true, { 6, 4 }, { 200, 40, 10 } },
    };
    for (const Case &c : cases) {
        cad.Clear();
        const QString file = write(QStringLiteral("picture.%1").arg(c.format), c.bytes);
        const cadkit::TCadEntityPtr e = image(file);

        // Both imports run on the same entity without a Clear between them, so the plain shape is
        // at index 0 and the enhanced one at index 1.
        exchange->ImportImage(*e);
        ASSERT_EQ(cad.Shapes.size(), 1) << c.format;
        const auto *plain = dynamic_cast<TGraphicObject *>(cad.Shapes[0]);
        ASSERT_TRUE(plain && plain->Graphic()) << c.format;
        EXPECT_EQ(plain->Graphic()->ClassName(), QLatin1String(c.plainClass)) << c.format;
        if (c.plainKeepsBytes) {
            EXPECT_EQ(plain->Graphic()->SaveToBytes(), c.bytes) << c.format;
        } else {
            EXPECT_TRUE(plain->Graphic()->Empty()) << c.format;
        }
        EXPECT_EQ(pointsOf(*plain), frame43) << c.format;
        EXPECT_EQ(plain->FName, QStringLiteral("Bild IMAGE"));
        EXPECT_EQ(plain->FPen.Width, 1);
        // The exchange remembers the GUID of the shape it just made. This is checked before the
        // enhanced import adds a shape of its own.
        EXPECT_EQ(exchange->m_sShapeID, plain->FGUID);

        // The enhanced import keeps the picture of every format.
        exchange->ImportImageEnhanced(*e);
        ASSERT_EQ(cad.Shapes.size(), 2) << c.format;
        const auto *enhanced = dynamic_cast<TEnhGraphicObject *>(cad.Shapes[1]);
        ASSERT_TRUE(enhanced) << c.format;
        ASSERT_EQ(enhanced->Picture().size(), c.size) << c.format;
        // The size was asserted above, so the centre lies inside the picture; for the 1 x 1 GIF it
        // is pixel (0, 0). The tolerance of 8 leaves room for JPEG losses.
        const QColor centre
            = enhanced->Picture().pixelColor(c.size.width() / 2, c.size.height() / 2);
        EXPECT_NEAR(centre.red(), c.colour.red(), 8) << c.format;
        EXPECT_NEAR(centre.green(), c.colour.green(), 8) << c.format;
        EXPECT_EQ(pointsOf(*enhanced), frame43) << c.format;
    }
}

TEST_F(CadPictures, EnhancedFramesRunThePositiveWay)
{
    const QString file = write(QStringLiteral("p.png"), encoded(testPicture(), "PNG"));
    struct Case
    {
        const char *what;
        cadkit::TFPoint c1, c2;
        QList<QPointF> plain, enhanced;
    };
    // The plain import keeps the order C2, (C1.X, C2.Y), C1, (C2.X, C1.Y) even when that runs the
    // other way round. The enhanced import then swaps the second and fourth points and keeps the
    // first and third. For the mirrored case the signed area by the shoelace formula is -12 in the
    // plain order and +12 after the swap; frame43 already has +12 and stays as it is.
    const Case cases[] = {
        { "C1 (0, 0), C2 (4, 3)", { 0, 0, 0 }, { 4, 3, 0 }, frame43, frame43 },
        { "mirrored: C1 (4, 0), C2 (0, 3)", { 4, 0, 0 }, { 0, 3, 0 },
            { { 0, 3 }, { 4, 3 }, { 4, 0 }, { 0, 0 } },
            { { 0, 3 }, { 0, 0 }, { 4, 0 }, { 4, 3 } } },
        { "upside down: C1 (0, 3), C2 (4, 0)", { 0, 3, 0 }, { 4, 0, 0 },
            { { 4, 0 }, { 0, 0 }, { 0, 3 }, { 4, 3 } },
            { { 4, 0 }, { 4, 3 }, { 0, 3 }, { 0, 0 } } },
    };
    for (const Case &c : cases) {
        cad.Clear();
        const cadkit::TCadEntityPtr e = image(file, c.c1, c.c2);
        exchange->ImportImage(*e);
        exchange->ImportImageEnhanced(*e);
        ASSERT_EQ(cad.Shapes.size(), 2) << c.what;
        EXPECT_EQ(pointsOf(*cad.Shapes[0]), c.plain) << c.what;
        EXPECT_EQ(pointsOf(*cad.Shapes[1]), c.enhanced) << c.what;
    }
    // A corner that is not a number leaves the order as it is, and nothing breaks.
    cad.Clear();
    const cadkit::TCadEntityPtr e = image(file, { 0, 0, 0 }, { std::nan(""), 3, 0 });
    exchange->ImportImageEnhanced(*e);
    ASSERT_EQ(cad.Shapes.size(), 1);
    // Only the count is checked: NaN is not equal even to itself, so a comparison of the points
    // would fail whatever their order.
    EXPECT_EQ(cad.Shapes[0]->Points.size(), 4);
}

TEST_F(CadPictures, OleFramesShowTheEmptyRendering)
{
    // One ordinary frame and one very wide and flat one, to show that the picture's size does not
    // follow the frame's proportions.
    for (const cadkit::TFPoint corner : { cadkit::TFPoint { 4, 3, 0 }, { 250, 0.01, 0 } }) {
        cad.Clear();
        cadkit::TCadEntityPtr e = exchange->m_sgCadImage->NewEntity();
        e->EntType = cadkit::ceOle2Frame;
        e->EntName = QStringLiteral("OLE2FRAME");
        // Here Point holds C2 and Point1 holds C1, both as corners. An image entity differs: its
        // Point is C1 and its Point1 an edge vector.
        e->Point = corner; // C2
        e->Point1 = { 0, 0, 0 }; // C1
        e->EditDetails().OleObject = std::make_unique<cadkit::TCadOleObject>();
        // The object's data is mere filler, and the shape is still made, with a blank picture.
        e->Details().OleObject->Data = QByteArray(64, '\x7f');
        exchange->ImportOle2Frame(*e);
        ASSERT_EQ(cad.Shapes.size(), 1);
        const auto *shape = dynamic_cast<TGraphicObject *>(cad.Shapes[0]);
        ASSERT_TRUE(shape && shape->Graphic());
        EXPECT_EQ(shape->Graphic()->ClassName(), QStringLiteral("TBitmap"));
        const QImage pixels = shape->Graphic()->ToImage();
        ASSERT_EQ(pixels.size(), QSize(300, 300));
        // The window colour is asked of the platform canvas rather than written as a constant, so
        // the test holds for whatever that colour is. Every pixel has to match it once the alpha
        // byte is masked off.
        const QRgb window = platform::canvas::ToQColor(platform::canvas::clWindow).rgb();
        int other = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                other += (pixels.pixel(x, y) & 0xFFFFFF) != (window & 0xFFFFFF);
        EXPECT_EQ(other, 0);
        // The same corner order as for images, starting at C2 and with C1 at the origin.
        const QList<QPointF> expected { { corner.X, corner.Y }, { 0, corner.Y }, { 0, 0 },
            { corner.X, 0 } };
        const QList<QPointF> got = pointsOf(*shape);
        ASSERT_EQ(got.size(), 4);
        for (int i = 0; i < 4; ++i) {
            // 0.01 has no exact binary form, so the corners are compared with a tolerance.
            EXPECT_NEAR(got[i].x(), expected[i].x(), 1e-5);
            EXPECT_NEAR(got[i].y(), expected[i].y(), 1e-5);
        }
    }
}

TEST_F(CadPictures, SplineLeadersAndEntitiesWithoutPictures)
{
    auto leader = [&](bool spline) {
        cadkit::TCadEntityPtr e = exchange->m_sgCadImage->NewEntity();
        e->EntType = cadkit::ceLeader;
        e->EntName = QStringLiteral("LEADER");
        e->EditDetails().IsSpline = spline;
        e->Vertices = { { { 0, 0, 0 } }, { { 2, 1, 0 } }, { { 3, 1, 0 } } };
        return e;
    };
    // Two spline leaders, because the message is expected for each of them and not just for the
    // first.
    const cadkit::TCadEntityPtr s1 = leader(true), s2 = leader(true), plain = leader(false);
    exchange->ImportLeader(*s1);
    exchange->ImportLeader(*s2);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_EQ(messages(), QStringList({ "ImportLeader als Spline", "ImportLeader als Spline" }));
    // A straight leader becomes a polyline through its vertices and adds no message, so the count
    // stays at 2.
    exchange->ImportLeader(*plain);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_TRUE(dynamic_cast<TPolyLinie *>(cad.Shapes[0]));
    EXPECT_EQ(pointsOf(*cad.Shapes[0]), QList<QPointF>({ { 0, 0 }, { 2, 1 }, { 3, 1 } }));
    EXPECT_EQ(messages().size(), 2);

    // Images without a picture, entities of another kind and dimensions make nothing.
    cad.Clear();
    // One entity names a file that does not exist, the other names none at all.
    const cadkit::TCadEntityPtr missing = image(dir.filePath(QStringLiteral("missing.png")));
    const cadkit::TCadEntityPtr none = image(QString());
    exchange->ImportImage(*missing);
    exchange->ImportImageEnhanced(*none);
    // From here on an image entity is handed to importers for other kinds, which have to leave the
    // plan empty.
    exchange->ImportOle2Frame(*missing);
    exchange->ImportLeader(*missing);
    exchange->ImportDimension(*missing);
    EXPECT_TRUE(cad.Shapes.isEmpty());
}

// The walk: the leader's path, its annotation's entities coloured through the insert it
// registered, the second leader's registration replacing the first one's, the viewport making
// the first layout current and the log line of a picture naming its shape.
TEST_F(CadImport, LeadersRegisterTheirAnnotations)
{
    // Every circle has colour 0, by block, so it takes a real colour only through the insert that
    // shows it. B1 holds one circle; B2 holds two, the second with a handle that does not fit into
    // 32 bits.
    const QStringList blocks { "0", "BLOCK", "2", "B1", "8", "0", "10", "0", "20", "0", "70", "0",
        "0", "CIRCLE", "5", "C1", "8", "0", "62", "0", "10", "0", "20", "0", "40", "1", "0",
        "ENDBLK", "0", "BLOCK", "2", "B2", "8", "0", "10", "0", "20", "0", "70", "0", "0", "CIRCLE",
        "5", "C2", "8", "0", "62", "0", "10", "0", "20", "0", "40", "2", "0", "CIRCLE", "5",
        "100000000C3", "8", "0", "62", "0", "10", "0", "20", "0", "40", "3", "0", "ENDBLK" };
    QStringList entities;
    // Group 340 of each leader names its annotation by handle: L1 points to insert A1 (colour 1,
    // red) and L2 to A2 (colour 3, green). Both leaders stand before the inserts, so by the time
    // A1 is walked the registration of L2 has already replaced that of L1.
    entities << QStringList { "0", "LEADER", "5", "L1", "8", "0", "72", "0", "10", "0", "20", "0",
        "10", "5", "20", "5", "340", "A1" }
             << QStringList { "0", "LEADER", "5", "L2", "8", "0", "72", "0", "10", "0", "20", "1",
                    "10", "6", "20", "6", "340", "A2" }
             << QStringList { "0", "INSERT", "5", "A1", "8", "0", "62", "1", "2", "B1", "10", "5",
                    "20", "5" }
             << QStringList { "0", "INSERT", "5", "A2", "8", "0", "62", "3", "2", "B2", "10", "6",
                    "20", "6" }
             // Not in any annotation, but with the low bits of a registered handle.
             << QStringList { "0", "CIRCLE", "5", "C3", "8", "0", "62", "0", "10", "9", "20", "9",
                    "40", "1" };
    const QByteArray dxf = dxfDrawing(6, {}, blocks, entities);
    const auto exchange = import(dxf);
    // Two leader paths, one circle from B1, two from B2 and the loose circle.
    ASSERT_EQ(cad.Shapes.size(), 6);
    EXPECT_TRUE(dynamic_cast<TPolyLinie *>(cad.Shapes[0]));
    EXPECT_EQ(cad.Shapes[0]->FName, QStringLiteral("PolyLinie LEADER"));
    EXPECT_EQ(cad.Shapes[0]->Points.size(), 2);
    struct Case
    {
        const char *what;
        platform::canvas::TColor pen;
    };
    // The loose circle C3 has the same low 32 bits as 100000000C3. If handles were cut to 32 bits,
    // it would match that registration and turn green instead of staying by block.
    const Case circles[] = {
        { "first leader's annotation: no longer registered", cadkit::clCadByBlock },
        { "second leader's annotation through insert A2", 0x00FF00 },
        { "second, 64-bit handle", 0x00FF00 },
        { "outside any annotation", cadkit::clCadByBlock },
    };
    for (std::size_t i = 0; i < std::size(circles); ++i) {
        // The two leader paths take indexes 0 and 1, so the circles start at 2.
        const TBaseShape *s = cad.Shapes[qsizetype(i) + 2];
        EXPECT_TRUE(dynamic_cast<const TEllipse *>(s)) << circles[i].what;
        EXPECT_EQ(s->FPen.Color, circles[i].pen) << circles[i].what;
    }
    // One entry is left for each entity of B2 and none for B1, and the entries refer to insert A2.
    // The size is asserted first because the next lines index the list.
    ASSERT_EQ(exchange->m_olLeadInserts.size(), 2u);
    EXPECT_EQ(exchange->m_olLeadInserts[0]->m_Handle64, 0xC2u);
    EXPECT_EQ(exchange->m_olLeadInserts[1]->m_Handle64, 0x100000000C3u);
    EXPECT_EQ(exchange->m_MerkerTemp1, exchange->m_olLeadInserts[1].get());
    EXPECT_EQ(exchange->m_olLeadInserts[1]->m_ent->Handle, 0xA2u);
}

TEST_F(CadImport, ViewportsMakeTheFirstLayoutCurrent)
{
    // Group 67 with value 1 puts the viewport in paper space.
    const QStringList entities { "0", "VIEWPORT", "5", "V1", "67", "1", "8", "0", "10", "0", "20",
        "0", "40", "10", "41", "10", "69", "2" };
    const QString file = write(QStringLiteral("vp.dxf"), dxfDrawing(6, {}, {}, entities));
    TRecCadFileCmd r = readRecord(file);
    // The layout asked for is not the first one. After the viewport the index still says 1 while
    // the current layout reference is layout 0, so the two must not be taken as equal.
    r.iLayoutIdx = 1;
    const auto exchange = run(r);
    ASSERT_TRUE(exchange->m_sgCadImage);
    EXPECT_EQ(exchange->m_iCurLayoutIdx, 1);
    EXPECT_EQ(exchange->m_sgDXFCurrentLayoutRef, exchange->m_sgCadImage->GetLayout(0));
    EXPECT_TRUE(cad.Shapes.isEmpty());
}

// Image definitions name files anywhere; only files in the drawing's folder are read, found
// by name when the stored path is absolute, and a picture whose header announces more than
// the kit's limit is not decoded.
TEST_F(CadImport, PicturesOnlyFromTheDrawingsFolder)
{
    // The fixture's write opens a file but creates no folder, so the folder has to exist first.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("drawings")));
    const QByteArray png = encoded(testPicture(), "PNG");
    const QByteArray jpeg = encoded(testPicture(), "JPEG");
    // The file exists and is a valid PNG, so the empty plan in the first case comes from the
    // folder rule and not from a failed read.
    write(QStringLiteral("x.png"), png); // beside the folder, not in it
    write(QStringLiteral("drawings/a.jpg"), jpeg);
    // Without an extension, the picture can only be recognised by its content.
    write(QStringLiteral("drawings/passwd"), png);
    QByteArray huge = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    huge += QByteArray::fromHex("00009c4000009c400806000000510c0e05");
    write(QStringLiteral("drawings/huge.png"), huge);
    struct Case
    {
        const char *stored;
        const char *picture; // the class of the plain copy, nullptr: no shape
        QByteArray bytes;
    };
    const Case cases[] = {
        { "../x.png", nullptr, {} },
        { "/etc/passwd", "TBitmap", {} }, // the PNG named passwd beside the drawing
        { "C:\\pics\\a.jpg", "TJPEGImage", jpeg },
        { "huge.png", nullptr, {} },
    };
    for (const Case &c : cases) {
        cad.Clear();
        // Group 340 points to handle 20, the IMAGEDEF that carries the stored path. The pixel
        // vectors are one unit long and the size is 6 x 4.
        const QStringList entities { "0", "IMAGE", "5", "10", "8", "0", "10", "0", "20", "0", "11",
            "1", "21", "0", "12", "0", "22", "1", "13", "6", "23", "4", "340", "20" };
        // Put together here because dxfDrawing writes no OBJECTS section, which the image
        // definition needs.
        QStringList l { "0", "SECTION", "2", "HEADER", "9", "$INSUNITS", "70", "6", "0", "ENDSEC",
            "0", "SECTION", "2", "ENTITIES" };
        l << entities
          << QStringList { "0", "ENDSEC", "0", "SECTION", "2", "OBJECTS", "0", "IMAGEDEF", "5",
                 "20", "1", QString::fromUtf8(c.stored), "0", "ENDSEC", "0", "EOF" };
        std::vector<QString> logged;
        // Writing the plan into the subfolder makes that folder the drawing's own. Each case
        // overwrites the plan of the one before.
        TRecCadFileCmd r = readRecord(write(QStringLiteral("drawings/plan.dxf"), cadtest::dxf(l)));
        r.iCmdErrLog = 2;
        // The callback collects the shape id of each reported item. It captures a local by
        // reference, which holds because the run ends within this pass of the loop.
        r.hwndMsg = [&](std::uint32_t, std::uintptr_t, const TInfoListItem &item) {
            logged.push_back(item.m_sShapeID);
        };
        run(r);
        // A refused picture is still logged once, with an empty shape id in place of a GUID.
        ASSERT_EQ(logged.size(), 1u) << c.stored;
        if (!c.picture) {
            EXPECT_TRUE(cad.Shapes.isEmpty()) << c.stored;
            EXPECT_TRUE(logged[0].isEmpty()) << c.stored;
            continue;
        }
        ASSERT_EQ(cad.Shapes.size(), 1) << c.stored;
        const auto *shape = dynamic_cast<TGraphicObject *>(cad.Shapes[0]);
        ASSERT_TRUE(shape && shape->Graphic()) << c.stored;
        EXPECT_EQ(shape->Graphic()->ClassName(), QLatin1String(c.picture)) << c.stored;
        // The PNG case lists no bytes, since the plain import keeps none for that format.
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(shape->Graphic()->SaveToBytes(), c.bytes) << c.stored;
        }
        EXPECT_EQ(logged[0], shape->FGUID) << c.stored;
    }
}

// A TIFF beside the drawing comes into the plan with its pixels, through the plain import
// (the general picture class keeping the file's bytes) and through the enhanced one.
TEST_F(CadImport, TiffPicturesInADrawing)
{
    // The sides differ and so do the four quarters, so a picture that was turned, mirrored or
    // scaled cannot pass the pixel comparison.
    const QImage picture = quarters(16, 10);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool enhanced;
    };
    const Case cases[] = {
        { "uncompressed, plain import", tiff(picture), false },
        { "LZW, plain import", tiff(picture, 1), false },
        { "uncompressed, enhanced import", tiff(picture), true },
        { "LZW, enhanced import", tiff(picture, 1), true },
    };
    for (const Case &c : cases) {
        cad.Clear();
        // The stored name is relative and the file lies beside plan.dxf, as the folder rule
        // demands.
        write(QStringLiteral("room.tif"), c.bytes);
        const QStringList l { "0", "SECTION", "2", "HEADER", "9", "$INSUNITS", "70", "6", "0",
            "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0", "IMAGE", "5", "10", "8", "0", "10", "0",
            "20", "0", "11", "1", "21", "0", "12", "0", "22", "1", "13", "16", "23", "10", "340",
            "20", "0", "ENDSEC", "0", "SECTION", "2", "OBJECTS", "0", "IMAGEDEF", "5", "20", "1",
            "room.tif", "0", "ENDSEC", "0", "EOF" };
        TRecCadFileCmd r = readRecord(write(QStringLiteral("plan.dxf"), cadtest::dxf(l)));
        // This flag of the record alone decides which of the two imports runs; the drawing is the
        // same for both.
        r.EnhancedGraphicsGDI = c.enhanced;
        run(r);
        ASSERT_EQ(cad.Shapes.size(), 1) << c.what;
        QImage shown;
        if (c.enhanced) {
            const auto *shape = dynamic_cast<TEnhGraphicObject *>(cad.Shapes[0]);
            ASSERT_TRUE(shape) << c.what;
            shown = shape->Picture();
        } else {
            const auto *shape = dynamic_cast<TGraphicObject *>(cad.Shapes[0]);
            ASSERT_TRUE(shape && shape->Graphic()) << c.what;
            EXPECT_EQ(shape->Graphic()->ClassName(), QStringLiteral("TWICImage")) << c.what;
            EXPECT_EQ(shape->Graphic()->SaveToBytes(), c.bytes) << c.what;
            shown = shape->Graphic()->ToImage();
        }
        // Both kinds of TIFF are lossless, so not one pixel may differ. A wrong size would give -1
        // and fail as well.
        EXPECT_EQ(differingPixels(shown, picture), 0) << c.what;
        const QList<QPointF> frame = pointsOf(*cad.Shapes[0]);
        ASSERT_EQ(frame.size(), 4) << c.what;
        // Points 0 and 2 are opposite corners, and normalizing makes the result independent of
        // which comes first. One unit per pixel and units of metres give 16 x 10.
        EXPECT_EQ(QRectF(frame[2], frame[0]).normalized().size(), QSizeF(16, 10)) << c.what;
    }
}
