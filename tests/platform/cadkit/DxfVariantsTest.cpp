// Files as other writers make them: line ends, padded codes, comments, R12 without handles,
// unknown entities, layer names that differ in case, code pages, and the kinds the ezdxf
// drawings leave out.
#include "tests/platform/cadkit/CadTestSupport.h"

#include "platform/cadkit/DxfGroups.h"

#include "platform/rtl/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::cadkit;

namespace {

// Checks the DXF reader from the finished drawing down to its single groups. Most tests list codes
// and values in turn, let cadtest::drawing wrap them as layers, blocks and entities, load the
// bytes and look at the resulting entities. One test drives TDxfGroupReader directly, and the last
// ones call the file loader, the picture helpers and the progress callback. The tests share no
// state but this constant line, whose handle, layer and coordinates are the values some of them
// expect back.
const QStringList oneLine { "0", "LINE", "5", "2A", "8", "Walls", "10", "1.5", "20", "2.5", "30",
    "0", "11", "3", "21", "4", "31", "0" };

TEST(DxfVariants, LineEndsPaddingAndComments)
{
    // All three variants derive from these bytes, so they must load to the same single line.
    const QByteArray plain = cadtest::drawing({}, {}, oneLine);
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    QByteArray padded;
    QByteArray commented;
    const QList<QByteArray> lines = plain.split('\n');
    // Lines go in pairs, code then value; the bound drops a last piece without a partner, such as
    // the empty one that split gives after a final line end.
    for (int i = 0; i + 1 < lines.size(); i += 2) {
        padded += "  " + lines[i] + "\n" + lines[i + 1] + "\n";
        // The comment group stands before a whole pair, never between a code and its value, which
        // would shift every later pair by one line.
        commented += "999\ncomment " + QByteArray::number(i) + "\n" + lines[i] + "\n" + lines[i + 1]
            + "\n";
    }
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    const Case cases[]
        = { { "CRLF", crlf }, { "padded codes", padded }, { "999 comments", commented } };
    for (const Case &c : cases) {
        const auto d = cadtest::load(c.bytes);
        // ASSERT leaves the test here, so Entities[0] below is not touched when nothing was
        // loaded.
        ASSERT_EQ(d->Entities.size(), 1u) << c.what;
        const TCadEntity &e = *d->Entities[0];
        // Handles are hexadecimal text: "2A" is 42.
        EXPECT_EQ(e.Handle, 0x2Au) << c.what;
        EXPECT_EQ(e.Layer, QStringLiteral("Walls")) << c.what;
        EXPECT_DOUBLE_EQ(e.Point.X, 1.5) << c.what;
        EXPECT_DOUBLE_EQ(e.Point1.Y, 4) << c.what;
    }
}

// Numbers as writers put them: each must read as the C library reads it, to the last bit.
TEST(DxfVariants, NumbersReadExactly)
{
    const char *values[] = { "0.1", "-123456789.012345", "0.000000000000001", "999999999999999",
        "99999999999999.99", "1.", ".5", "-0", "+2.5", "1e-5", "3.14159265358979323846",
        "12345.678901234567", "  42.125", "1E+3" };
    for (const char *v : values) {
        const auto d = cadtest::load(cadtest::drawing(
            {}, {}, { "0", "POINT", "10", QString::fromLatin1(v), "20", "0", "30", "0" }));
        ASSERT_EQ(d->Entities.size(), 1u) << v;
        // EXPECT_EQ and not EXPECT_DOUBLE_EQ, which would let a value through that is a few
        // last-place steps off.
        EXPECT_EQ(d->Entities[0]->Point.X, std::strtod(v, nullptr)) << v;
    }
}

// Every form of a group reads the same, whether the common form's quick way takes it or the
// general way does: code, value, its text and the line it stands on.
TEST(DxfVariants, GroupsReadAlikeInEveryForm)
{
    // What one group must give. The text is the value as it stands, so " 4.25" keeps its space
    // while its number is 4.25. Codes of real numbers leave the integer at 0, even for "1e3";
    // integer codes fill both, so "2.0" under 71 gives 2 twice; text codes leave both numbers at
    // 0.
    struct Case
    {
        const char *code, *value;
        int expectCode;
        double real;
        long long integer;
        const char *text;
    };
    // The two long values under 40 differ by one digit, 15 against 16. The long one under 90 needs
    // more than the 53 bits of a double, so its real is rounded while its integer must stay exact.
    const Case cases[] = {
        { "10", "2.5", 10, 2.5, 0, "2.5" },
        { "  10", "-0.125", 10, -0.125, 0, "-0.125" },
        { " 20", "1.", 20, 1, 0, "1." },
        { "20", ".5", 20, 0.5, 0, ".5" },
        { "30", "1e3", 30, 1000, 0, "1e3" },
        { "30", " 4.25", 30, 4.25, 0, " 4.25" },
        { "40", "1234567890.12345", 40, 1234567890.12345, 0, "1234567890.12345" },
        { "40", "1234567890.123456", 40, 1234567890.123456, 0, "1234567890.123456" },
        { "70", "-5", 70, -5, -5, "-5" },
        { " 70", "+3", 70, 3, 3, "+3" },
        { "90", "1234567890123456789", 90, 1234567890123456789.0, 1234567890123456789LL,
            "1234567890123456789" },
        { "71", "2.0", 71, 2, 2, "2.0" },
        { "290", "1", 290, 1, 1, "1" },
        { "8", "Wände 1", 8, 0, 0, "Wände 1" },
        { "1", "", 1, 0, 0, "" },
        { "1071", "7", 1071, 7, 7, "7" },
    };
    for (const char *end : { "\n", "\r\n" }) {
        QByteArray bytes;
        for (const Case &c : cases)
            bytes += QByteArray(c.code) + end + QByteArray(c.value) + end;
        TDxfGroupReader reader(bytes);
        // One group is reused for all reads, so a number left over from the group before would
        // show: code 8 follows a 290 with value 1 and must still give 0 for both numbers.
        TDxfGroup g;
        int line = 1;
        for (const Case &c : cases) {
            const std::string what
                = std::string(c.code) + " " + c.value + (end[0] == '\r' ? " CRLF" : " LF");
            ASSERT_TRUE(reader.Next(g)) << what;
            EXPECT_EQ(g.Code, c.expectCode) << what;
            EXPECT_EQ(g.Text, std::string_view(c.text)) << what;
            EXPECT_EQ(g.Real, c.real) << what;
            EXPECT_EQ(g.Integer, c.integer) << what;
            // Where is the line of the code, counted from 1, not that of the value: the groups
            // stand on 1, 3, 5 and so on, with CRLF counting as one line end.
            EXPECT_EQ(g.Where, line) << what;
            line += 2;
        }
        // The bytes have no EOF group; running out of them between two groups ends the reading
        // with false instead of raising.
        EXPECT_FALSE(reader.Next(g));
    }
    // A damaged value after groups of the common form names its own line.
    QByteArray damaged;
    for (int i = 0; i < 50; ++i)
        damaged += " 10\r\n" + QByteArray::number(i) + ".5\r\n";
    damaged += " 20\r\n1,5\r\n";
    TDxfGroupReader reader(damaged);
    TDxfGroup g;
    try {
        while (reader.Next(g)) { }
        ADD_FAILURE() << "the damaged value was read";
    } catch (const ECadFormatError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("line 102"))) << e.what();
    }
}

// The file has neither header, tables nor blocks. Entities without group 5 get handle 0, and both
// layouts exist all the same. The right edge comes from the circle: centre 5 plus radius 2 is 7,
// beyond the line's end at 1.
TEST(DxfVariants, R12WithoutHandlesAndOnlyEntities)
{
    const QByteArray bytes = cadtest::dxf({ "0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0",
        "10", "0", "20", "0", "11", "1", "21", "1", "0", "CIRCLE", "8", "0", "10", "5", "20", "5",
        "40", "2", "0", "ENDSEC", "0", "EOF" });
    const auto d = cadtest::load(bytes);
    ASSERT_EQ(d->Entities.size(), 2u);
    EXPECT_EQ(d->Entities[0]->Handle, 0u);
    EXPECT_EQ(d->LayoutsCount(), 2);
    EXPECT_EQ(cadtest::walk(*d).size(), 2u);
    EXPECT_NEAR(d->Extents(*d->GetLayout(0)).Right, 7, 1e-9);
}

TEST(DxfVariants, UnknownEntitiesAndExtendedDataAreSkipped)
{
    // The unknown entity carries points of its own, and the line is followed by a 102 group and
    // extended data. Codes 1010 and 1020 hold 77 and 88 there, which must not end up in the line's
    // 10 and 20.
    const auto d = cadtest::load(cadtest::drawing({}, {},
        QStringList { "0", "ACME_WIDGET", "5", "30", "102", "{ACAD_REACTORS", "330", "1F", "102",
            "}", "8", "0", "10", "99", "20", "99", "1001", "ACME", "1000", "text", "1010", "1",
            "1020", "2", "1040", "3.5", "1070", "7", "1071", "123456" }
            + oneLine
            + QStringList { "102", "{ACAD_XDICTIONARY", "360", "40", "102", "}", "1001", "APP",
                "1010", "77", "1020", "88", "1030", "0" }));
    EXPECT_EQ(d->Skipped.UnknownEntities, 1);
    ASSERT_EQ(d->Entities.size(), 1u);
    EXPECT_DOUBLE_EQ(d->Entities[0]->Point.X, 1.5) << "extended data leaves the points alone";
    EXPECT_DOUBLE_EQ(d->Entities[0]->Point1.X, 3);
}

TEST(DxfVariants, LayersThatDifferOnlyInCase)
{
    // The second layer's colour -5 means switched off with colour 5, and flag 1 means frozen. The
    // line has no colour of its own, so it takes its layer's: a lookup that ignored case could
    // find "Walls" and give colour 1 instead of 5.
    const auto d
        = cadtest::load(cadtest::drawing({ "0", "LAYER", "2", "Walls", "62", "1", "70", "0", "0",
                                             "LAYER", "2", "walls", "62", "-5", "70", "1" },
            {}, { "0", "LINE", "8", "walls", "10", "0", "20", "0", "11", "1", "21", "0" }));
    ASSERT_EQ(d->Layers.size(), 2u);
    EXPECT_EQ(d->Layers[0].Name, QStringLiteral("Walls"));
    EXPECT_EQ(d->Layers[1].Name, QStringLiteral("walls"));
    EXPECT_FALSE(d->Layers[1].Visible);
    EXPECT_TRUE(d->Layers[1].Frozen);
    EXPECT_EQ(d->EffectiveColor(*d->Entities[0], {}), AciToColor(5));
}

TEST(DxfVariants, CodePagesAndUnicodeEscapes)
{
    struct Case
    {
        const char *what;
        const char *version;
        QByteArray text;
        QString expected;
    };
    const Case cases[] = {
        { "Windows-1252 before AC1021", "AC1015",
            platform::rtl::StringToCp1252(QStringLiteral("Wände")), QStringLiteral("Wände") },
        { "UTF-8 from AC1021", "AC1021", QStringLiteral("Wände").toUtf8(),
            QStringLiteral("Wände") },
        { "\\U+ escapes", "AC1015", "Stra\\U+00DFe \\U+20AC", QStringLiteral("Straße €") },
    };
    for (const Case &c : cases) {
        // The drawing is built from QStrings, so a placeholder stands in the text and is swapped
        // for the raw bytes afterwards; that way each case controls its own encoding.
        QByteArray bytes = cadtest::drawing({}, {},
            { "0", "TEXT", "8", "0", "10", "0", "20", "0", "40", "1", "1", "@TEXT@" },
            QString::fromLatin1(c.version));
        bytes.replace("@TEXT@", c.text);
        const auto d = cadtest::load(bytes);
        ASSERT_EQ(d->Entities.size(), 1u) << c.what;
        EXPECT_EQ(d->Entities[0]->Text, c.expected) << c.what;
    }
}

TEST(DxfVariants, LeaderOleFrameViewportAndDimension)
{
    // The leader names its annotation by handle 51 before the MTEXT with that handle has been
    // read, so the link can only be made once the later entity is there. Its three 10/20 pairs
    // become three vertices.
    const auto d = cadtest::load(cadtest::drawing({},
        { "0", "BLOCK", "2", "*D1", "10", "0", "20", "0", "70", "1", "0", "LINE", "10", "0", "20",
            "0", "11", "4", "21", "0", "0", "ENDBLK" },
        { "0", "LEADER", "5", "50", "8", "0", "72", "1", "76", "3", "10", "0", "20", "0", "10", "1",
            "20", "1", "10", "2", "20", "1", "340", "51", "0", "MTEXT", "5", "51", "10", "2", "20",
            "1", "40", "1", "1", "Note", "0", "OLE2FRAME", "5", "52", "10", "0", "20", "10", "11",
            "5", "21", "0", "70", "2", "0", "VIEWPORT", "5", "53", "67", "1", "10", "5", "20", "5",
            "40", "10", "41", "8", "69", "2", "0", "DIMENSION", "5", "54", "2", "*D1", "10", "0",
            "20", "0" }));
    const TCadEntity *leader = d->EntityByHandle(0x50);
    ASSERT_TRUE(leader);
    EXPECT_TRUE(leader->Details().IsSpline);
    EXPECT_EQ(leader->Vertices.size(), 3u);
    ASSERT_TRUE(leader->Details().Annotation);
    EXPECT_EQ(leader->Details().Annotation->EntType, ceMText);
    const TCadEntity *ole = d->EntityByHandle(0x52);
    EXPECT_DOUBLE_EQ(ole->Point.Y, 10);
    EXPECT_DOUBLE_EQ(ole->Point1.X, 5);
    const TCadEntity *viewport = d->EntityByHandle(0x53);
    // The viewport's width comes from group 40, its ViewHeight from 41 and its id from 69.
    EXPECT_DOUBLE_EQ(viewport->Details().Width, 10);
    EXPECT_DOUBLE_EQ(viewport->Details().ViewHeight, 8);
    EXPECT_EQ(viewport->Details().ViewportId, 2);
    // The viewport stands in the paper layout; the dimension is walked as its block.
    const auto model = cadtest::walk(*d, 0);
    std::vector<QString> names;
    for (const auto &h : model)
        names.push_back(h.Entity->EntName);
    // The MTEXT goes by the name TEXT here. The dimension is not listed itself: the line of its
    // block *D1 comes in its place, with the dimension as the first of its inserts. The viewport
    // is absent because group 67 puts it in paper space.
    EXPECT_EQ(names, (std::vector<QString> { "LEADER", "TEXT", "OLE2FRAME", "LINE" }));
    EXPECT_EQ(model[3].Inserts.at(0)->EntType, ceDimension);
    const auto paper = cadtest::walk(*d, 1);
    ASSERT_EQ(paper.size(), 1u);
    EXPECT_EQ(paper[0].Entity, viewport);
}

TEST(DxfVariants, OtherFormatsAreRefused)
{
    QTemporaryDir dir;
    for (const char *name : { "plan.dwg", "plan.CGM", "renamed.dxf" }) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the text holds zero bytes, at which a plain C string would
        // end. In renamed.dxf the name fits, so only the content can lead to the refusal.
        f.write("AC1018\0\0\0\0", 10);
        f.close();
        EXPECT_THROW(LoadCadFile(f.fileName()), ECadUnsupportedFormat) << name;
    }
}

TEST(DxfVariants, ImagePathsStayInTheDrawingsFolder)
{
    struct Case
    {
        const char *stored;
        const char *expected; // relative to the folder; nullptr: refused
    };
    // Backslashes count as separators. An absolute path outside the folder shrinks to its file
    // name, while a relative one that climbs out is refused: "pictures/../../secret.png" ends one
    // level above the folder.
    const Case cases[] = {
        { "pictures/plan.png", "pictures/plan.png" },
        { "pictures\\plan.png", "pictures/plan.png" },
        { "C:\\Plans\\Site\\foto.jpg", "foto.jpg" },
        { "/elsewhere/foto.jpg", "foto.jpg" },
        { "../secret.png", nullptr },
        { "pictures/../../secret.png", nullptr },
        { "", nullptr },
    };
    const QString folder = QStringLiteral("/data/drawings");
    for (const Case &c : cases) {
        const QString got = ResolveImagePath(folder, QString::fromUtf8(c.stored));
        const QString want
            = c.expected ? folder + QLatin1Char('/') + QLatin1String(c.expected) : QString();
        // A refused path compares as empty, since a null QString equals an empty one.
        EXPECT_EQ(got, want) << c.stored;
    }
    // An absolute path already inside the folder keeps its subfolder instead of shrinking to the
    // file name.
    EXPECT_EQ(ResolveImagePath(folder, folder + QStringLiteral("/sub/a.png")),
        folder + QStringLiteral("/sub/a.png"));
}

TEST(DxfVariants, PicturesDecodeWithinTheLimit)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.png"));
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(small));
    EXPECT_EQ(LoadCadPicture(small).size(), QSize(8, 6));
    // A PNG header that claims 20000 x 20000 pixels is not decoded.
    QByteArray header = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    header += QByteArray::fromHex("00004e2000004e200806000000");
    header += QByteArray(4, '\0');
    QFile big(dir.filePath(QStringLiteral("big.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(header);
    big.close();
    // At four bytes a pixel this picture would take 1.6 GB. Too large and missing both come back
    // as a null image, not as an exception.
    EXPECT_TRUE(LoadCadPicture(big.fileName()).isNull());
    EXPECT_TRUE(LoadCadPicture(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

TEST(DxfVariants, ProgressStartsRunsAndEnds)
{
    QStringList entities;
    // All 200 lines carry the same handle 2A, so the load must also get through repeated handles
    // without raising.
    for (int i = 0; i < 200; ++i)
        entities << oneLine;
    std::vector<TProgressStage> stages;
    std::vector<int> percents;
    LoadDxf(cadtest::drawing({}, {}, entities), {}, [&](TProgressStage s, int p) {
        stages.push_back(s);
        percents.push_back(p);
    });
    // At least three calls are needed before the first, second and last are looked at. The
    // percentages may repeat but must not fall.
    ASSERT_GE(stages.size(), 3u);
    EXPECT_EQ(stages.front(), psStarting);
    EXPECT_EQ(stages.back(), psEnding);
    EXPECT_EQ(stages[1], psRunning);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

} // namespace
