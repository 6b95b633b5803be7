// Plotter files into the kit's drawing: every instruction the reader knows, absolute and
// relative, pens with colours and widths, labels, scaling, encoded polylines, PCL around the
// plot, and files made to hurt.
#include "platform/cadkit/HpglReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::cadkit;

namespace {

// The lines as one text, for readable failures.
std::string text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

QString num(double v)
{
    // Rounding noise such as the 6e-17 that cos gives at 90 degrees becomes a plain zero, so it
    // has the same text whichever sign it carries.
    if (std::fabs(v) < 5e-7)
        v = 0;
    // Four decimals of a millimetre are compared. The 'g' format drops trailing zeros, so 47.5
    // prints as 47.5 and 10 as 10, which keeps the expected texts short.
    return QString::number(std::round(v * 1e4) / 1e4, 'g', 10);
}

QString pt(const TFPoint &p)
{
    // Z is left out, so a wrong height would not show in these texts.
    return QStringLiteral("(%1,%2)").arg(num(p.X), num(p.Y));
}

// One line per entity of the model layout: instruction, layer, kind and geometry in mm.
QStringList describe(const TCadDrawing &d)
{
    QStringList out;
    // Entities come in layout order, so the expected lists check the drawing order as well as the
    // geometry.
    for (const TCadEntity *e : d.GetLayout(0)->Entities) {
        QString s = e->EntName + QLatin1Char(' ') + e->Layer + QStringLiteral(" |");
        switch (e->EntType) {
        case cePolyline:
            for (const TCadVertex &v : e->Vertices)
                s += QLatin1Char(' ') + pt(v.Point);
            // Bit 0 of Flags marks a closed polyline. The mark is printed because the closing edge
            // is not in the vertex list: a rectangle shows four corners and then "closed".
            if (e->Flags & 1)
                s += QStringLiteral(" closed");
            break;
        case ceCircle:
            s += QStringLiteral(" circle %1 r%2").arg(pt(e->Point), num(e->Radius));
            break;
        case ceArc:
            // Angles are in degrees and printed as stored. A clockwise arc appears with its ends
            // swapped: a sweep of -90 from angle 0 reads -90..0, while a sweep of +90 reads 0..90.
            s += QStringLiteral(" arc %1 r%2 %3..%4")
                     .arg(pt(e->Point), num(e->Radius), num(e->StartAngle), num(e->EndAngle));
            break;
        case ceText:
            s += QStringLiteral(" '%1' %2 h%3 rot%4")
                     .arg(e->Text, pt(e->Point), num(e->Height), num(e->Rotation));
            break;
        case ceCurvePolygon:
            s += QStringLiteral(" fill");
            // Each boundary path gets its own brackets, with the vertices of its edges run
            // together, so a fill of two subpolygons shows two groups.
            for (const TCadBoundaryPath &path : e->Details().Paths) {
                s += QStringLiteral(" [");
                for (const TCadEdge &edge : path.Edges)
                    for (const TFPoint &p : edge.Vertices)
                        s += pt(p);
                s += QLatin1Char(']');
            }
            break;
        default:
            // A kind without a case above still gives a line, so an unexpected entity makes the
            // comparison fail instead of passing unseen.
            s += QStringLiteral(" kind %1").arg(int(e->EntType));
            break;
        }
        out << s;
    }
    return out;
}

// A number in the encoded polyline's base 64: sign in the lowest bit, least significant
// digit first, the last digit from the terminating range.
QByteArray pe(long long n)
{
    // Doubling frees the lowest bit for the sign: 400 becomes 800 and -400 becomes 801.
    unsigned long long v = (n < 0 ? std::uint64_t(-n) : std::uint64_t(n)) * 2 + (n < 0);
    QByteArray out;
    while (v >= 64) {
        out += char(63 + v % 64);
        v /= 64;
    }
    // The last digit is written even when it is zero, so pe(0) is the single byte 191. Final
    // digits lie in 191..254 and earlier ones in 63..126, which lets numbers follow each other
    // without separators. For 400, v is 800 = 12 * 64 + 32, giving the bytes 95 and 203.
    out += char(191 + v);
    return out;
}

} // namespace

// Each plot is read on its own and its whole drawing compared as text, so a surplus or missing
// entity fails just as wrong geometry does.
TEST(HpglReader, Instructions)
{
    struct Case
    {
        const char *what;
        // Coordinates are in plotter units, 40 to the millimetre, unless the plot sets a scale:
        // PD400,0 ends at (10,0).
        QByteArray plot;
        QStringList entities;
    };
    // Kept apart from the text after it because a hex escape takes every hex digit that follows:
    // "\x1bE" would be one character, not an escape and an E.
    const QByteArray esc("\x1b");
    // Some expected numbers need working out. With SI0.5,1 characters are 5 mm wide and 10 mm
    // high, and each advances the pen by 1.5 widths, so five of them move it from 10 to 47.5. A
    // new label line drops by two heights, 4 mm for h2. In SC10,2,10,2,2 a user unit is two
    // plotter units, so 200 of them make 10 mm. In the encoded plot with one fractional bit, 800
    // stands for 400 units and -400 for -200, hence (10,-5).
    const Case cases[] = {
        { "absolute pen-down run", "IN;SP1;PU0,0;PD400,0,400,200;PU;",
            { "PD Pen 1 | (0,0) (10,0) (10,5)" } },
        { "relative run", "IN;SP1;PU40,40;PR;PD400,0,0,200;",
            { "PD Pen 1 | (1,1) (11,1) (11,6)" } },
        { "PA and PR switch the mode for PU and PD", "IN;PR;PU40,40;PA;PD80,40;PR;PD0,40;",
            { "PD Pen 1 | (1,1) (2,1) (2,2)" } },
        { "pen up ends a run", "IN;PD400,0;PU800,0;PD800,400;",
            { "PD Pen 1 | (0,0) (10,0)", "PD Pen 1 | (20,0) (20,10)" } },
        { "circle about the pen", "IN;SP2;PU400,400;CI200;", { "CI Pen 2 | circle (10,10) r5" } },
        { "absolute arc counterclockwise", "IN;PU400,0;PD;AA0,0,90;",
            { "AA Pen 1 | arc (0,0) r10 0..90" } },
        { "relative arc clockwise", "IN;PU400,0;PD;AR-400,0,-90;",
            { "AR Pen 1 | arc (0,0) r10 -90..0" } },
        { "an arc with the pen up moves it", "IN;PU400,0;AA0,0,90;PD0,800;",
            { "PD Pen 1 | (0,10) (0,20)" } },
        { "edged rectangles", "IN;PU0,0;EA400,200;PU40,40;ER400,200;",
            { "EA Pen 1 | (0,0) (10,0) (10,5) (0,5) closed",
                "ER Pen 1 | (1,1) (11,1) (11,6) (1,6) closed" } },
        { "filled rectangles", "IN;PU0,0;RA400,200;RR-400,-200;",
            { "RA Pen 1 | fill [(0,0)(10,0)(10,5)(0,5)]",
                "RR Pen 1 | fill [(0,0)(-10,0)(-10,-5)(0,-5)]" } },
        { "polygon mode with two subpolygons, filled and edged",
            "IN;PU0,0;PM0;PD400,0,400,400,0,400;PM1;PU800,0;PD1200,0,1200,400;PM2;FP;EP;",
            { "FP Pen 1 | fill [(0,0)(10,0)(10,10)(0,10)] [(20,0)(30,0)(30,10)]",
                "EP Pen 1 | (0,0) (10,0) (10,10) (0,10) closed",
                "EP Pen 1 | (20,0) (30,0) (30,10) closed" } },
        { "a circle in polygon mode is a subpolygon", "IN;PU400,400;PM0;CI40;PM2;EP;",
            { "EP Pen 1 | " +
                [] {
                    QStringList points;
                    // The circle is expected in steps of 5 degrees with both 0 and 360 included,
                    // which makes 73 points, the last repeating the first. Its radius of 40 units
                    // is 1 mm about (10,10).
                    for (int a = 0; a <= 360; a += 5)
                        points << pt(
                            { 10 + std::cos(a * M_PI / 180), 10 + std::sin(a * M_PI / 180), 0 });
                    return points.join(QLatin1Char(' '));
                }()
                + " closed" } },
        { "labels with size and direction", "IN;SI0.5,1;PU400,400;LBHello\x03;DI0,1;LBUp\x03",
            { "LB Pen 1 | 'Hello' (10,10) h10 rot0", "LB Pen 1 | 'Up' (47.5,10) h10 rot90" } },
        { "label terminator and lines", "IN;DT#;SI0.1,0.2;LBab\r\ncd#;",
            { "LB Pen 1 | 'ab' (0,0) h2 rot0", "LB Pen 1 | 'cd' (0,-4) h2 rot0" } },
        { "pens, colours and widths", "IN;PC3,10,20,30;PW0.7,3;SP3;PD400,0;SP0;PD800,0;",
            { "PD Pen 3 | (0,0) (10,0)" } },
        { "scaled user units", "IN;IP0,0,4000,4000;SC0,100,0,100;PU0,0;PD50,0,50,25;",
            { "PD Pen 1 | (0,0) (50,0) (50,25)" } },
        { "point-factor scaling", "IN;SC10,2,10,2,2;PU10,10;PD210,10;",
            { "PD Pen 1 | (0,0) (10,0)" } },
        { "rotated by 90 degrees", "IN;RO90;PD400,0;", { "PD Pen 1 | (0,0) (0,10)" } },
        { "encoded polyline",
            "IN;PE<=" + pe(0) + pe(0) + pe(400) + pe(0) + pe(0) + pe(200) + "=" + pe(0) + pe(0)
                + ";",
            { "PE Pen 1 | (0,0) (10,0) (10,5) (0,0)" } },
        { "encoded polyline with fractions and a pen",
            "IN;PE:" + pe(2) + ">" + pe(1) + pe(800) + pe(-400) + ";",
            { "PE Pen 2 | (0,0) (10,-5)" } },
        { "unknown instructions and comments", "IN;ZZ1,2;CO\"PD9999,9999\";WU0;PD400,0;SM*PD0,0;",
            { "PD Pen 1 | (0,0) (10,0) (0,0)" } },
        { "PCL around the plot, raster data skipped",
            esc + "E" + esc + "%-12345X@PJL ENTER LANGUAGE=PCL\r\n" + esc + "*r1A" + esc
                + "*b6WPD4000" + esc + "%1BIN;SP1;PD400,0;" + esc + "%0A" + esc + "*b6WPD9999" + esc
                + "%1BPD400,400;" + esc + "%0A" + esc + "E" + esc + "%-12345X",
            { "PD Pen 1 | (0,0) (10,0) (10,10)" } },
        { "lower case and no separators", "in;sp1;pd400 0 400 200;",
            { "PD Pen 1 | (0,0) (10,0) (10,5)" } },
    };
    for (const Case &c : cases) {
        std::unique_ptr<TCadDrawing> d;
        try {
            d = LoadHpgl(c.plot);
        } catch (const ECadError &e) {
            // A plot that raises an error is recorded under its name and the loop goes on, so one
            // broken case does not hide the rest.
            ADD_FAILURE() << c.what << ": " << e.Message().toStdString();
            continue;
        }
        EXPECT_EQ(text(describe(*d)), text(c.entities)) << c.what;
        EXPECT_EQ(d->HeadVarStruct.InsUnits, 4) << c.what;
        ASSERT_EQ(d->LayoutsCount(), 1) << c.what;
        EXPECT_TRUE(d->GetLayout(0)->IsModel);
    }
}

TEST(HpglReader, PensBecomeLayers)
{
    // Layers appear in the order in which pens first draw, here 3 and then 2, and going back to
    // pen 3 adds none. The last run uses pen 0 and leaves neither an entity nor a layer.
    const auto d = LoadHpgl("IN;PC3,10,20,30;PW0.7,3;SP3;PD400,0;SP2;PD0,0;SP3;PC3,255,0,0;"
                            "PD0,400;SP0;PD400,400;");
    ASSERT_EQ(d->Layers.size(), 2u);
    EXPECT_EQ(d->Layers[0].Name, QStringLiteral("Pen 3"));
    // Red is the lowest byte: 10, 20, 30 are 0x0A, 0x14, 0x1E, stored in reverse as 0x1E140A.
    EXPECT_EQ(d->Layers[0].Color, 0x1E140A);
    EXPECT_DOUBLE_EQ(d->Layers[0].LineWeight, 0.7);
    EXPECT_EQ(d->Layers[1].Name, QStringLiteral("Pen 2"));
    EXPECT_EQ(d->Layers[1].Color, 0x0000FF); // red, $00BBGGRR
    // PW named pen 3 alone, so pen 2 shows the width a pen has when none is set.
    EXPECT_DOUBLE_EQ(d->Layers[1].LineWeight, 0.35);
    ASSERT_EQ(d->Entities.size(), 3u);
    EXPECT_EQ(d->Entities[0]->Color, clCadByLayer);
    EXPECT_EQ(d->Entities[1]->Color, clCadByLayer);
    // A pen given another colour after its layer was made keeps it on the entity.
    EXPECT_EQ(d->Entities[2]->Color, 0x0000FF);
    // Handles start at 1 and follow the entity order without gaps.
    for (std::size_t i = 0; i < d->Entities.size(); ++i)
        EXPECT_EQ(d->Entities[i]->Handle, i + 1);
}

TEST(HpglReader, CountsWhatItSkips)
{
    // Forty digits are still read as a number, but one too large for a coordinate, radius or pen.
    // The 70 digits in the next test are refused outright.
    const QByteArray huge(40, '9');
    const auto d = LoadHpgl("IN;XX;YY1;PD" + huge + ",0,400,0;CI" + huge + ";SP99999;PD800,0;");
    EXPECT_EQ(d->Skipped.UnknownEntities, 2);
    // The three are the first pair of PD, the radius of CI and the pen number 99999.
    EXPECT_EQ(d->Skipped.InvalidValues, 3);
    // None of the skipped values breaks the run or changes the pen: the line goes from the origin
    // through the valid pairs as one polyline.
    EXPECT_EQ(text(describe(*d)), text(QStringList({ "PD Pen 1 | (0,0) (10,0) (20,0)" })));
}

TEST(HpglReader, FilesMadeToHurt)
{
    struct Case
    {
        const char *what;
        QByteArray plot;
        bool limit; // ECadLimit rather than ECadFormatError
    };
    // Ten million vertices, 40 MB of text.
    QByteArray manyVertices = "IN;PD";
    manyVertices += QByteArray("1,1,").repeated(10'000'000);
    // One polygon edged again and again: every copy counts towards the vertex bound.
    QByteArray edged = "IN;PM0;PD";
    // About a thousand vertices edged 5000 times ask for some five million from roughly 20 kB of
    // text, so a bound on the input size alone would not catch it.
    for (int i = 0; i < 1000; ++i)
        edged += QByteArray::number(i) + "," + QByteArray::number(i % 7) + ",";
    edged += "0,0;PM2;" + QByteArray("EP;").repeated(5000);
    const Case cases[] = {
        { "empty", "", false },
        { "a polygon edged beyond the vertex bound", edged, true },
        { "no instruction", "hello world 123 \x01\x02", false },
        { "only escapes",
            "\x1b"
            "E\x1b%-12345X",
            false },
        { "a number too long", "IN;PD" + QByteArray(70, '1') + ",0;", false },
        { "a label too long", "IN;LB" + QByteArray(hpgllimits::MaxLabelLength + 1, 'a'), false },
        { "an encoded number too long", "IN;PE" + QByteArray(12, '?') + ";", false },
        { "more vertices than the limit", manyVertices, true },
    };
    for (const Case &c : cases) {
        try {
            LoadHpgl(c.plot);
            // Returning a drawing is itself the failure here, since each of these plots must raise
            // an error.
            ADD_FAILURE() << c.what << " was read";
        } catch (const ECadLimit &) {
            EXPECT_TRUE(c.limit) << c.what;
        } catch (const ECadFormatError &) {
            EXPECT_FALSE(c.limit) << c.what;
        }
    }
    // Cut anywhere, a plot reads or raises the kit's error, and a long run is cut into
    // polylines of the bounded length.
    const QByteArray plot = "IN;SP1;PD400,0;\x1b*b9WPD;CI40;AA0,0,90;LBabc\x03PE" + pe(4) + pe(4)
        + ";RA1,1;PM0;PD1,1;PM2;FP;";
    // The cuts run from the empty plot to the whole one, so some fall inside the raster data, the
    // label and an encoded number. Both a drawing and a format error are accepted; any other
    // exception fails the test.
    for (qsizetype n = 0; n <= plot.size(); ++n) {
        try {
            LoadHpgl(plot.left(n));
        } catch (const ECadFormatError &) {
        }
    }
    // Modes, types and pens far outside their ranges are no numbers to cast.
    EXPECT_NO_THROW(LoadHpgl(
        "IN;PM1002220000000;SC0,1,0,1,9999999999999;PE:" + pe(-3) + pe(4) + pe(4) + ";PD1,1;"));
    // Character sizes far beyond the page push a label's lines, and the pen after it, out of
    // the drawing's range: those lines are skipped and the pen stays where the label began.
    const auto big
        = LoadHpgl("IN;SR1,9" + QByteArray(14, '9') + ";LBab\ncd\x03SR;LBef\x03LBgh\x03");
    EXPECT_GT(big->Skipped.InvalidValues, 0);
    // Without this the loop below would pass on an empty drawing and prove nothing.
    ASSERT_FALSE(big->Entities.empty());
    for (const auto &e : big->Entities) {
        EXPECT_LE(std::fabs(e->Point.X), limits::MaxMagnitude) << e->Text.toStdString();
        EXPECT_LE(std::fabs(e->Point.Y), limits::MaxMagnitude) << e->Text.toStdString();
    }
    QByteArray run = "IN;PD";
    // Ten pairs beyond the bound are enough to force a second polyline. Y grows with each pair, so
    // it alone identifies a vertex.
    for (int i = 0; i < hpgllimits::MaxRunVertices + 10; ++i)
        run += QByteArray::number(i % 2) + "," + QByteArray::number(i) + ",";
    const auto d = LoadHpgl(run);
    ASSERT_EQ(d->Entities.size(), 2u);
    EXPECT_EQ(int(d->Entities[0]->Vertices.size()), hpgllimits::MaxRunVertices);
    // The second polyline starts on the vertex that ended the first; otherwise the cut would leave
    // a gap in the drawn line.
    EXPECT_EQ(d->Entities[1]->Vertices.front().Point.Y, d->Entities[0]->Vertices.back().Point.Y);
}

TEST(HpglReader, FilesAndProgress)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plan.plt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("IN;PD400,0;");
    // Closing flushes the buffered bytes, so the reader finds the whole plot on disk.
    file.close();
    std::vector<TProgressStage> stages;
    // The callback notes each stage in order and checks that progress stays a percentage, both
    // ends included.
    const auto d = LoadHpglFile(file.fileName(), [&](TProgressStage s, int p) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
        stages.push_back(s);
    });
    EXPECT_EQ(d->Entities.size(), 1u);
    // Two entries at least, so that front and back exist and are separate reports.
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages.front(), psStarting);
    EXPECT_EQ(stages.back(), psEnding);
    // A file that cannot be opened raises the same error type as a malformed plot, so callers can
    // handle both in one place.
    EXPECT_THROW(LoadHpglFile(dir.filePath(QStringLiteral("missing.plt"))), ECadFormatError);
}
