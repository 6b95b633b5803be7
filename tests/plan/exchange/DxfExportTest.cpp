// The export of a plan into a DXF drawing: a plan with every kind of the dispatch, groups,
// layers of awkward names and pictures is written; ezdxf audits it and reads the entities the
// conversions promise; our own reader reads the same back, and the import gives the
// polylines again. Then the file rules (DWG refused, a failed write keeps the old file,
// pictures never overwritten) and the log lines.
#include "tests/plan/exchange/CadImportFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanGraphics.h"
#include "plan/document/ZokCadCadExchange.h"
#include "plan/exchange/CadImportEntry.h"
#include "plan/exchange/DxfExport.h"
#include "plan/shapes/Arrow.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Tubular.h"
#include "platform/cadkit/CadErrors.h"
#include "platform/cadkit/DxfReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;
using platform::cadkit::TCadEntity;

namespace {

// Prints the entities of the model space and the layer table as ezdxf reads them.
const char *dumpScript = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
def n(v): return '%.6g' % v
def p(v): return '(' + n(v[0]) + ',' + n(v[1]) + ')'
for l in doc.layers:
    print('LAYER %s on=%d frozen=%d locked=%d' % (l.dxf.name, l.is_on(), l.is_frozen(), l.is_locked()))
for e in doc.modelspace():
    t = e.dxftype()
    c = e.rgb
    s = t + ' ' + e.dxf.layer + ' ' + ('%02x%02x%02x' % tuple(c) if c else '-')
    if t == 'LWPOLYLINE':
        s += ' closed=%d n=%d' % (e.closed, len(e)) + ''.join(p(v[:2]) + n(v[4]) for v in e.get_points())
    elif t == 'LINE': s += ' ' + p(e.dxf.start) + p(e.dxf.end)
    elif t == 'ELLIPSE': s += ' ' + p(e.dxf.center) + p(e.dxf.major_axis) + ' ratio=' + n(e.dxf.ratio)
    elif t == 'SPLINE': s += ' deg=%d c=%d k=%d' % (e.dxf.degree, len(e.control_points), len(e.knots))
    elif t == 'MTEXT':
        s += ' [' + e.text + '] style=' + e.dxf.style + ' h=' + n(e.dxf.char_height) + ' ap=%d' % e.dxf.attachment_point + ' sp=' + repr(e.dxf.line_spacing_factor)
    elif t == 'HATCH':
        s += ' ' + e.dxf.pattern_name + ' solid=%d paths=' % e.dxf.solid_fill + ','.join('%d' % b.path_type_flags for b in e.paths)
        if e.pattern: s += ' lines=' + ';'.join(n(l.angle) + p(l.base_point) + p(l.offset) for l in e.pattern.lines)
    elif t == 'IMAGE': s += ' ' + p(e.dxf.insert) + ' ' + e.image_def.dxf.filename
    print(s)
)PY";

// Runs the interpreter named by ZOK_FIXTURE_PYTHON and waits up to two minutes. Standard error is
// appended to the output, so a Python traceback ends up in the text the callers search and print;
// the exit code plays no part.
QString python(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ZOK_FIXTURE_PYTHON), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Encodes a one-colour image in memory, so no picture file is needed as input. The buffer writes
// straight into bytes, which holds the complete PNG once save returns.
QByteArray pngBytes(int w, int h, Qt::GlobalColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// The plan under test is cad and the files go to dir. The helpers build shapes and write or read
// back drawings; the hook that connects the plan with the CAD exchange is in place only between
// SetUp and TearDown.
class DxfExport : public CadImport
{
protected:
    void SetUp() override
    {
        CadImport::SetUp();
        InstallCadExchange();
    }
    void TearDown() override
    {
        // The hook lives outside the fixture object, so it is cleared here and does not carry over
        // into tests that run later in the same process.
        SetCadExchangeHook(nullptr);
        CadImport::TearDown();
    }

    // The points and the layer are set before the shape enters the plan. The returned pointer is
    // only for further settings: no caller deletes it.
    TBaseShape *add(TShapeObject code, const TArrMyPoint &points, const TLayer *layer = nullptr)
    {
        TBaseShape *s = cad.NewShape(code);
        for (const TMyPoint &p : points)
            s->AddPoint(p);
        // A shape refers to its layer by GUID, not by pointer. Without a layer argument FLayer
        // keeps the value it has from NewShape.
        if (layer)
            s->FLayer = layer->GUID;
        cad.AddShape(s);
        return s;
    }
    // The frame is 2 wide and 1 high and the image 4 by 2 pixels, so both have the same
    // proportions. The corners run round the rectangle from (x, y).
    TGraphicObject *picture(float x, float y, Qt::GlobalColor c)
    {
        auto *g = dynamic_cast<TGraphicObject *>(add(soGraphic,
            { MyPoint(x, y), MyPoint(x + 2, y), MyPoint(x + 2, y + 1), MyPoint(x, y + 1) }));
        // The image is built apart and then moved into the shape, so graphic is empty after
        // SetGraphic and must not be used again.
        auto graphic = std::make_unique<TPngImage>();
        graphic->LoadFromBytes(pngBytes(4, 2, c));
        g->SetGraphic(std::move(graphic));
        return g;
    }

    // A plan with every row of the dispatch table.
    void fillFixture()
    {
        // The outer blanks and the dot are there for the name cleaning: the dump must show this
        // layer as a_b.
        aLayer = cad.AddLayer(cad.Layers, QStringLiteral(" a.b "), QString());
        emptyLayer = cad.AddLayer(cad.Layers, QStringLiteral(""), QString());
        hidden = cad.AddLayer(cad.Layers, QStringLiteral("Verdeckt"), QString());
        // A hidden layer is still written with its name; only its state differs, which the dump
        // shows as on=0.
        hidden->Visible = false;
        groupLayer = cad.AddLayer(cad.Layers, QStringLiteral("Gruppe"), QString());
        plantest::addBasicShapes(cad);
        plantest::addAnnotationShapes(cad);
        plantest::addWallShapes(cad);
        plantest::addGroupShapes(cad, 30, 0);
        // The first group gets a layer, the second keeps none.
        int groups = 0;
        // The counter stands behind the cast test, so it advances for group objects alone and the
        // body runs just for the first of them, wherever other shapes lie between.
        for (TBaseShape *s : cad.Shapes)
            if (auto *g = dynamic_cast<TGroupedObject *>(s); g && groups++ == 0) {
                // The children are put on a different layer than the group itself, so the two
                // choices can be told apart in the output.
                g->FLayer = groupLayer->GUID;
                for (TBaseShape *child : g->Childs())
                    child->FLayer = aLayer->GUID;
            }
        polyline = add(soPolyLine, { MyPoint(10, 10), MyPoint(12, 10), MyPoint(12, 11) }, aLayer);
        add(soPolyLine, { MyPoint(10, 12), MyPoint(11, 12) }, emptyLayer);
        add(soPolyLine, { MyPoint(10, 14), MyPoint(11, 15) }, hidden)->FName
            = QStringLiteral("versteckt");
        // A bent tube with a width of 0.4 and a solid filling, so the conversion has to deal with
        // a corner as well as with a fill.
        auto *tube = dynamic_cast<TTubular *>(
            add(soTubular, { MyPoint(14, 0), MyPoint(18, 0), MyPoint(18, 3) }));
        tube->SetBreite(0.4);
        tube->FSolidFuellung = true;
        add(soEscapeRoute, { MyPoint(14, 5), MyPoint(18, 5) });
        add(soEscape, { MyPoint(14, 7), MyPoint(16, 7), MyPoint(16, 9) });
        add(soArrow, { MyPoint(14, 11), MyPoint(18, 11) });
        add(soDirectionArrow, { MyPoint(14, 13), MyPoint(18, 13), MyPoint(18, 15) });
        add(soChairs, { MyPoint(20, 0), MyPoint(24, 0), MyPoint(24, 2), MyPoint(20, 2) });
        add(soTable, { MyPoint(20, 4), MyPoint(26, 4), MyPoint(26, 8), MyPoint(20, 8) });
        add(soPatternGrid, { MyPoint(20, 10), MyPoint(24, 10), MyPoint(24, 13), MyPoint(20, 13) });
        add(soStair, { MyPoint(20, 15), MyPoint(24, 15), MyPoint(24, 17), MyPoint(20, 17) });
        // The single point is the centre. Construct comes after the radii and the number of sides
        // because the corners are worked out from them: centre (27, 1) and radius 1 give the first
        // corner (28, 1), which the drawing holds as (28, -1).
        auto *hexagon = dynamic_cast<TPolyAngle *>(add(soPolyangle, { MyPoint(27, 1) }));
        hexagon->SetRadiusX(1);
        hexagon->SetRadiusY(1);
        hexagon->SetSides(6);
        hexagon->Construct();
        // The fill is assembled by hand: a path is opened first, then the square is added as its
        // edge. Only the fill goes into the plan; the edge shape is reached through it and is not
        // added to cad itself.
        auto *fill = dynamic_cast<THatch *>(cad.NewShape(soHatch));
        fill->AddPath();
        TBaseShape *edge = cad.NewShape(soPolygon);
        for (const TMyPoint &p : { MyPoint(27, 5), MyPoint(29, 5), MyPoint(29, 7), MyPoint(27, 7) })
            edge->AddPoint(p);
        fill->AddShape(edge);
        cad.AddShape(fill);
        // The export has no conversion for a fence; LogLinesNameEveryShape expects it to be
        // reported as not taken over. Here it makes sure that such a shape does not disturb the
        // rest of the drawing.
        fence = add(soFence, { MyPoint(27, 10), MyPoint(29, 10) });
        fence->FName = QStringLiteral("Zaun");
        picture(30, 14, Qt::red);
        picture(33, 14, Qt::blue);
        cad.DrawDocumentTitle = true;
        cad.TitleSettings.Text = QStringLiteral("Titel");
        // Green reads the same in either byte order of a colour, so the dump shows it as 00ff00.
        cad.TitleSettings.Font.Color = 0x00FF00;
    }

    // Returns the full path, ready for Python or readBack. An error of the export is not caught
    // here but passes on to the test.
    QString exportTo(const QString &name)
    {
        const QString file = dir.filePath(name);
        cad.ExportIntoDXF(file, 3);
        return file;
    }
    // The reader gets the whole content as bytes together with the folder, which is also where the
    // export puts its pictures. The caller owns the drawing.
    std::unique_ptr<platform::cadkit::TCadDrawing> readBack(const QString &file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return platform::cadkit::LoadDxf(f.readAll(), dir.path());
    }

    // Borrowed pointers into cad, null until fillFixture has run; tests that build their own plan
    // must not use them.
    TLayer *aLayer = nullptr, *emptyLayer = nullptr, *hidden = nullptr, *groupLayer = nullptr;
    TBaseShape *polyline = nullptr, *fence = nullptr;
};

// The file is judged three ways: by the audit of ezdxf, by single entities in the dump, and by
// comparing our reader's list of entities with that of ezdxf.
TEST_F(DxfExport, FixturePlanAuditsCleanAndReadsAsConverted)
{
    fillFixture();
    const QString file = exportTo(QStringLiteral("plan.dxf"));
    // Stops here when nothing was written, since everything below reads this file.
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(
        python({ QStringLiteral("-m"), QStringLiteral("ezdxf"), QStringLiteral("audit"), file })
            .contains(QStringLiteral("No errors found.")));
    // The script is passed with -c, so the drawing's path arrives in it as sys.argv[1].
    const QString dump = python({ QStringLiteral("-c"), QString::fromUtf8(dumpScript), file });
    // Setting ZOK_PRINT_DUMP prints the whole dump, which helps when an expected string has to be
    // adapted.
    if (qEnvironmentVariableIsSet("ZOK_PRINT_DUMP"))
        std::printf("%s\n", qPrintable(dump));
    const QStringList lines = dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Looks for a piece of text inside one line of the dump. An expectation may therefore begin in
    // the middle of an entity but can never reach across two of them.
    auto has = [&](const QString &what) {
        return std::any_of(
            lines.begin(), lines.end(), [&](const QString &l) { return l.contains(what); });
    };
    // Layers: trimmed and cleaned names, the blank one "empty", the hidden one off.
    EXPECT_TRUE(has(QStringLiteral("LAYER a_b on=1")));
    EXPECT_TRUE(has(QStringLiteral("LAYER empty on=1")));
    EXPECT_TRUE(has(QStringLiteral("LAYER Verdeckt on=0"))) << dump.toStdString();
    // Every kind the conversions make.
    for (const char *kind :
        { "LWPOLYLINE", "LINE", "CIRCLE", "ELLIPSE", "SPLINE", "MTEXT", "HATCH", "IMAGE" })
        EXPECT_TRUE(has(QLatin1String(kind) + QLatin1Char(' '))) << kind << "\n"
                                                                 << dump.toStdString();
    // The polyline on " a.b ": mirrored Y, open; the two-line text; solid fills with their line.
    EXPECT_TRUE(has(QStringLiteral("LWPOLYLINE a_b")));
    // Each vertex is printed as (x,y) followed by its bulge. The plan's (12, 11) with no bulge
    // becomes (12,-11)0, because Y points down in the plan and up in the drawing.
    EXPECT_TRUE(has(QStringLiteral("closed=0 n=3(10,-10)0(12,-10)0(12,-11)0")));
    // MTEXT writes a line break as \P, so the two lines of the text form one string.
    EXPECT_TRUE(has(QStringLiteral("[Zwei\\PZeilen]"))) << dump.toStdString();
    // Path type 7 is the sum of the DXF flags external (1), polyline (2) and derived (4). The
    // pattern line runs at 45 degrees, and its offset (-0.001, 0.001) stands at right angles to
    // it.
    EXPECT_TRUE(has(QStringLiteral("SOLID solid=1 paths=7 lines=45(0,0)(-0.001,0.001)")));
    EXPECT_TRUE(has(QStringLiteral("paths=7")));
    // Without the polyline flag the sum is 5, a boundary made of single edges; either form is
    // accepted for the fill object.
    EXPECT_TRUE(
        has(QStringLiteral("paths=5")) || has(QStringLiteral("paths=7"))); // the fill object
    // The polyline keeps its bulge turned; the rectangle repeats its first point; the plain
    // polygon is closed; the regular polygon has its six corners and the first again.
    EXPECT_TRUE(has(QStringLiteral("closed=0 n=3(0,0)-0.4(2,-0.5)0(3,-2)0")));
    EXPECT_TRUE(has(
        QStringLiteral("LWPOLYLINE 0 000000 closed=0 n=5(4,0)0(6,0)0(6,-1.5)0(4,-1.5)0(4,0)0")));
    // Here the closed flag does the closing: n stays 4 and the first vertex is not repeated,
    // unlike the rectangle above with n=5.
    EXPECT_TRUE(has(QStringLiteral("closed=1 n=4(7,0)0(9,-2)0(9,0)0(7,-2)0")));
    // The axis (1.29904, -0.75) has the length 1.5 and points 30 degrees below the X axis: 1.5 *
    // cos 30 is 1.29904 and 1.5 * sin 30 is 0.75. With the ratio 0.5 the short radius is 0.75.
    EXPECT_TRUE(has(QStringLiteral("ELLIPSE 0 000000 (1,-4)(1.29904,-0.75) ratio=0.5")));
    EXPECT_TRUE(has(QStringLiteral("closed=1 n=7(28,-1)0")));
    // The title on layer "0" in its colour, top left, at the primitives' spacing.
    EXPECT_TRUE(has(QStringLiteral("MTEXT 0 00ff00 [Titel] style=Arial_0")));
    // The spacing is 5/3 held in single precision and widened to double, hence the digits after
    // 1.666666. The script prints it with repr, which shows them all; computing it in double would
    // change the string.
    EXPECT_TRUE(has(QStringLiteral("ap=1 sp=1.6666666269302368")));
    // Children of the group with a layer lie on the group's layer.
    EXPECT_TRUE(has(QStringLiteral(" Gruppe ")));
    // Two pictures beside the drawing, numbered 1 and 2.
    const QString date = QDate::currentDate().toString(QStringLiteral("dd_MM_yyyy"));
    // The blank before the name ties the match to its beginning, so the drawing has to refer to
    // the picture by its bare file name, without a folder. The file itself must lie in the same
    // directory as the drawing.
    for (int i : { 1, 2 }) {
        const QString name = QStringLiteral("Img_%1_%2.PNG").arg(date).arg(i);
        EXPECT_TRUE(has(QStringLiteral(" ") + name)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name)));
    }

    // Our reader reads what ezdxf reads: the same entity kinds and layers in the same order.
    const auto back = readBack(file);
    QStringList ours, theirs;
    for (const auto &e : back->Entities)
        ours << e->EntName + QLatin1Char(' ') + e->Layer;
    // The first two words of a line are the kind and the layer. This works because no layer name
    // in this plan keeps a blank; a name such as "Büro 1" would be cut off here. Anything Python
    // writes to standard error would also land in this list.
    for (const QString &l : lines)
        if (!l.startsWith(QLatin1String("LAYER ")))
            theirs << l.section(QLatin1Char(' '), 0, 1);
    EXPECT_EQ(ours, theirs);
}

// In own coordinates the import gives the exported polylines back, shifted by the extents'
// corner.
TEST_F(DxfExport, ReimportGivesThePolylinesBack)
{
    const TBaseShape *a = add(soPolyLine, { MyPoint(2, 3), MyPoint(5, 3), MyPoint(5.5f, 7.25f) });
    const TBaseShape *b = add(soPolyLine, { MyPoint(-1, 4), MyPoint(8, 1) });
    const QString file = exportTo(QStringLiteral("round.dxf"));
    const auto back = readBack(file);
    // The smallest X of both polylines is -1. The smallest plan Y is 1, which becomes the largest
    // Y of the drawing, -1, after mirroring. These two values form the upper left corner from
    // which the import measures.
    const platform::cadkit::TFPoint min = back->HeadVarStruct.ExtMin;
    const platform::cadkit::TFPoint max = back->HeadVarStruct.ExtMax;
    EXPECT_DOUBLE_EQ(min.X, -1);
    EXPECT_DOUBLE_EQ(max.Y, -1);

    // The import goes into a second, empty plan, so the shapes read back cannot be mixed up with
    // the sources in cad.
    TZokCad target { &density };
    TZok_CadFile exchange(&target);
    TRecCadFileCmd r = readRecord(file);
    // The record has to name the new plan before the command runs.
    r.zokCadRef = &target;
    exchange.DoCadFileCmd(r);
    QList<const TBaseShape *> lines;
    for (const TBaseShape *s : target.Shapes)
        if (ShapeTypeOf(s) == soPolyLine)
            lines << s;
    // The loop below indexes both lists, so a wrong count must end the test here. It also relies
    // on the import keeping the order of the export.
    ASSERT_EQ(lines.size(), 2);
    const TBaseShape *sources[] = { a, b };
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(lines[i]->Points.size(), sources[i]->Points.size());
        for (qsizetype k = 0; k < lines[i]->Points.size(); ++k) {
            // The first point of a shows the shift: (2, 3) comes back as X = 2 - (-1) = 3 and Y =
            // 3 + (-1) = 2.
            EXPECT_NEAR(lines[i]->Points[k].X, sources[i]->Points[k].X - min.X, 1e-5);
            EXPECT_NEAR(lines[i]->Points[k].Y, sources[i]->Points[k].Y + max.Y, 1e-5);
        }
    }
}

TEST_F(DxfExport, DwgIsRefusedTranslatedWithoutAFile)
{
    add(soPolyLine, { MyPoint(0, 0), MyPoint(1, 1) });
    // Both versions are refused in both languages. The target is given as plan.DWG and the message
    // names plan.dwg, so the extension is recognised in capitals and the name is reported in lower
    // case.
    for (const TZokLanguagesSet language : { lgGerman, lgEnglish })
        for (const int version : { 3, 7 }) {
            cad.SetLanguage(language);
            try {
                cad.ExportIntoDXF(dir.filePath(QStringLiteral("plan.DWG")), version);
                // Reached only when the export returns normally. An exception of an unrelated type
                // is not caught below and fails the test as well.
                ADD_FAILURE() << "no error";
            } catch (const platform::cadkit::ECadUnsupportedFormat &e) {
                EXPECT_EQ(e.Message(),
                    language == lgEnglish
                        ? QStringLiteral("DWG drawings cannot be written: plan.dwg")
                        : QStringLiteral(
                            "DWG-Zeichnungen können nicht geschrieben werden: plan.dwg"));
            }
        }
    // The refusal comes before anything is created: not even an empty or temporary file may
    // remain.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_THROW(cad.ExportIntoDXF(QString(), 3), platform::cadkit::ECadError);
}

// The write goes to a file beside the target: when it fails the old drawing stays.
TEST_F(DxfExport, FailedWriteKeepsTheOldFile)
{
    // Two hundred polylines make the drawing far larger than the 4096 bytes allowed below, so the
    // write is bound to fail.
    for (int i = 0; i < 200; ++i)
        add(soPolyLine, { MyPoint(float(i), 0), MyPoint(float(i), 5), MyPoint(float(i) + 1, 5) });
    const QString file = write(QStringLiteral("plan.dxf"), "old drawing");
    struct rlimit saved
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a file grows beyond the limit. Ignored, it lets the
    // write return an error, which the export can turn into an exception.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit applies to every file the process writes, so the outcome is only noted here and
    // checked after the old limit and the signal handler are back.
    bool raised = false;
    try {
        cad.ExportIntoDXF(file, 3);
    } catch (const platform::cadkit::ECadError &) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_TRUE(raised);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old drawing"));
    // The old drawing must be the only file left, so the partly written one beside it has to be
    // removed on failure.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "plan.dxf" }));
}

TEST_F(DxfExport, TwoExportsOnOneDayKeepEveryPicture)
{
    // Remembered so that the last line can show that the export, which puts a date into its
    // picture names, leaves the short date format as it was.
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    picture(0, 0, Qt::red);
    picture(3, 0, Qt::green);
    exportTo(QStringLiteral("first.dxf"));
    exportTo(QStringLiteral("second.dxf"));
    // The entries come sorted by name, which equals the order of the numbers only while these have
    // one digit: _10 would stand before _2.
    const QStringList pictures
        = QDir(dir.path()).entryList({ QStringLiteral("Img_*") }, QDir::Files);
    const QString date = QDate::currentDate().toString(QStringLiteral("dd_MM_yyyy"));
    QStringList expected;
    // Two exports of two pictures give the numbers 1 to 4. The second export must find 1 and 2
    // taken and go on with 3.
    for (int i = 1; i <= 4; ++i)
        expected << QStringLiteral("Img_%1_%2.PNG").arg(date).arg(i);
    EXPECT_EQ(pictures, expected);
    // The second drawing names its own two pictures.
    const auto back = readBack(dir.filePath(QStringLiteral("second.dxf")));
    QStringList named;
    for (const auto &e : back->Entities)
        if (e->EntType == platform::cadkit::ceImageEnt)
            named << QFileInfo(e->Details().ImageFile).fileName();
    // Leaves out the first two names, so the second drawing has to refer to 3 and 4. The folder is
    // stripped from the names above before they are compared.
    EXPECT_EQ(named, expected.mid(2));
    EXPECT_EQ(QLocale().dateFormat(QLocale::ShortFormat), format);
}

TEST_F(DxfExport, LogLinesNameEveryShape)
{
    add(soPolyLine, { MyPoint(0, 0), MyPoint(1, 1) })->FName = QStringLiteral("Linie");
    add(soFence, { MyPoint(0, 2), MyPoint(3, 2) })->FName = QStringLiteral("Zaun");
    QStringList log;
    TRecCadFileCmd r;
    r.Cmd = cafcZokCad2DxfFile;
    r.sDxfFile = dir.filePath(QStringLiteral("log.dxf"));
    r.recDxfImpExpOpt.bDialog = false;
    r.iCmdErrLog = 2;
    // Stands in for the window that receives the log: each line arrives as one call with a fixed
    // message number and parameter, and only its first text is kept.
    r.hwndMsg = [&](std::uint32_t msg, std::uintptr_t wParam, const TInfoListItem &item) {
        EXPECT_EQ(msg, 0x4901u);
        EXPECT_EQ(wParam, 3u);
        log << item.m_sText1;
    };
    // Despite its name the call exports here, because the command in the record sets the
    // direction.
    cad.ImportFromDXF(r.sDxfFile, &r);
    // The log spells the first kind soPolyLinie, unlike the enumerator soPolyLine, and gives the
    // fence only by its number, 26.
    EXPECT_EQ(log,
        QStringList({ "ShapeName: Linie (->DXF) soPolyLinie",
            "ShapeName: Zaun (nicht übernommen) unbekannter ShapeType \"26\"" }));
}

// The conversions on their own, on the drawing they build.
class DxfExportConversions : public DxfExport
{
protected:
    // The record must point to the plan before the exporter is made from it, and CreateCADFile
    // must run before a conversion is called, since the conversions add their entities to the
    // drawing.
    void SetUp() override
    {
        DxfExport::SetUp();
        record.zokCadRef = &cad;
        exporter = std::make_unique<TZokCADExport>(record);
        exporter->CreateCADFile();
    }
    // The live list of the drawing in the order of creation. Comparing its size before and after a
    // call shows what that call added.
    const std::vector<platform::cadkit::TCadEntityPtr> &entities() const
    {
        return exporter->Drawing()->Entities;
    }
    // Declared before the exporter, so it is destroyed after it.
    TRecCadFileCmd record;
    std::unique_ptr<TZokCADExport> exporter;
};

TEST_F(DxfExportConversions, LayerNames)
{
    // Each forbidden character becomes one underscore and runs are not merged: the eight
    // characters after z give eight underscores. Blanks are dropped at the ends only, and umlauts
    // stay.
    const std::pair<const char *, const char *> cases[] = { { " a.b ", "a_b" }, { "", "empty" },
        { "   ", "empty" }, { "x,y;z\"/=\\`*<>", "x_y_z________" }, { "a|b:c?d\te", "a_b_c_d_e" },
        { "Büro 1", "Büro 1" } };
    for (const auto &[name, cadName] : cases)
        EXPECT_EQ(TZokCADExport::ValidCadName(QString::fromUtf8(name)), QString::fromUtf8(cadName))
            << name;
    // Names that the cleaning or the case makes equal share one table entry.
    cad.AddLayer(cad.Layers, QStringLiteral("a.b"), QString());
    cad.AddLayer(cad.Layers, QStringLiteral("A,B"), QString());
    cad.AddLayer(cad.Layers, QStringLiteral("c"), QString());
    exporter->AddLayers();
    QStringList names;
    for (const auto &l : exporter->Drawing()->Layers)
        names << l.Name;
    // The cleaned names a_b and A_B differ only in case, so the spelling of the layer that came
    // first is kept.
    EXPECT_EQ(names, QStringList({ "a_b", "c" }));
}

TEST_F(DxfExportConversions, EllipseAxisFollowsTheLongerRadius)
{
    struct Case
    {
        double rx, ry, angle;
        double ax, ay, ratio;
    };
    // In the third case the longer radius is the Y radius, 4. Its direction of 90 degrees turned
    // by another 90 gives 180, so the axis is (-4, 0) and the ratio 1/4.
    const Case cases[] = { { 2, 1, 0, 2, 0, 0.5 }, { 1, 2, 0, 0, 2, 0.5 },
        { 1, 4, 90, -4, 0, 0.25 }, { 2, 2, 0, 2, 0, 1 } };
    for (const Case &c : cases) {
        auto *e = dynamic_cast<TEllipse *>(add(soEllipse, { MyPoint(5, 5) }));
        e->FRadiusX = c.rx;
        e->FRadiusY = c.ry;
        e->FAngle = float(c.angle);
        // Must follow the radii and the angle, since the shape is built from them.
        e->Construct();
        // Point1 is the end of the long axis measured from the centre: the centre lies at (5, 5),
        // yet the first case expects (2, 0).
        const TCadEntity *out = exporter->AddEllipse(e);
        ASSERT_TRUE(out);
        // A full ellipse is the same whichever way its axis points.
        EXPECT_NEAR(std::abs(out->Point1.X), std::abs(c.ax), 1e-5)
            << c.rx << " " << c.ry << " " << c.angle;
        EXPECT_NEAR(std::abs(out->Point1.Y), std::abs(c.ay), 1e-5)
            << c.rx << " " << c.ry << " " << c.angle;
        EXPECT_NEAR(out->Details().Ratio, c.ratio, 1e-9);
        // DXF defines the ratio as short to long axis, so it may not exceed 1.
        EXPECT_LE(out->Details().Ratio, 1);
    }
}

// Bezier chains that are not whole segments are written through their whole segments;
// nothing is written that would be invalid.
TEST_F(DxfExportConversions, SplinesOfWholeSegmentsOnly)
{
    // A chain of n cubic segments has 3n + 1 points. Of 8 or 9 points the first 7 make two
    // segments and the rest is left out; 3 points or 1 do not make a segment at all.
    const std::pair<int, int> cases[] = { { 7, 7 }, { 8, 7 }, { 9, 7 }, { 3, 0 }, { 1, 0 } };
    for (const auto &[points, written] : cases) {
        TBaseShape *curve = cad.NewShape(soBezier);
        for (int i = 0; i < points; ++i)
            curve->AddPoint(MyPoint(float(i), float(i % 2)));
        cad.AddShape(curve);
        const TCadEntity *s = exporter->AddSpline(curve);
        if (!written) {
            EXPECT_FALSE(s) << points;
            continue;
        }
        ASSERT_TRUE(s) << points;
        EXPECT_EQ(int(s->Details().Controls.size()), written);
        // A valid spline needs as many knots as controls plus the degree plus one: 7 controls of
        // degree 3 need 11.
        EXPECT_EQ(s->Details().Knots.size(), s->Details().Controls.size() + 4);
    }
    // An arrow whose primitives hold no line gets no fill.
    auto *arrow = dynamic_cast<TArrow *>(add(soArrow, { MyPoint(0, 0) }));
    // The splines above are already in the drawing, so only entities from this index on belong to
    // the arrow.
    const std::size_t before = entities().size();
    exporter->AddExportListe(arrow);
    for (std::size_t i = before; i < entities().size(); ++i)
        EXPECT_NE(entities()[i]->EntType, platform::cadkit::ceHatch);
}

// A filled quadrilateral is a hatch and a five-vertex polyline in its colour; a text keeps
// its height in pixels when it has one.
TEST_F(DxfExportConversions, Primitives)
{
    TBaseShape *line = add(soPolyLine, { MyPoint(0, 0), MyPoint(1, 0) });
    // AddExportTitle converts whatever primitives lie in ExportUtil, so the list is emptied first
    // and then holds just the fill and the text.
    cad.ExportUtil.ClearItems();
    cad.ExportUtil.AddFillPoly(0, 0, 1, 0, 1, 1, 0, 1, 0x0000FF);
    cad.ExportUtil.AddFont(2, 3, QStringLiteral("Arial"), 0, QStringLiteral("a\r\nb"), 30, 12);
    // Set after AddFont, so these are the values in force when the title is converted. The
    // expected numbers below follow from them: the height of 24 pixels is 30 - 4 - 2 and the shift
    // of 6 pixels is 4 + 2.
    cad.ExportUtil.m_currTextMetric.tmAscent = 30;
    cad.ExportUtil.m_currTextMetric.tmInternalLeading = 4;
    cad.ExportUtil.m_currTextMetric.tmExternalLeading = 2;
    exporter->AddExportTitle();
    ASSERT_EQ(entities().size(), 3u);
    EXPECT_EQ(entities()[0]->EntType, platform::cadkit::ceHatch);
    EXPECT_EQ(entities()[1]->EntType, platform::cadkit::ceLWPolyline);
    EXPECT_EQ(entities()[1]->Vertices.size(), 5u);
    EXPECT_EQ(entities()[0]->Color, 0x0000FF);
    EXPECT_EQ(entities()[1]->Color, 0x0000FF);
    const TCadEntity &t = *entities()[2];
    EXPECT_EQ(t.Layer, QStringLiteral("0"));
    // The pair of carriage return and line feed counts as a single break.
    EXPECT_EQ(t.Text, QStringLiteral("a\\Pb"));
    EXPECT_EQ(t.Style, QStringLiteral("Arial_0"));
    EXPECT_EQ(t.Details().AttachmentPoint, 1);
    EXPECT_EQ(t.Details().LineSpacing, 1.6666666269302368);
    // The title ignores the primitive's own height and angle.
    EXPECT_DOUBLE_EQ(t.Height, cad.GetMeterFromPixel(24));
    EXPECT_EQ(t.Rotation, 0);
    EXPECT_DOUBLE_EQ(t.Point.Y, -3 - cad.GetMeterFromPixel(6));
    (void)line;
}

} // namespace
