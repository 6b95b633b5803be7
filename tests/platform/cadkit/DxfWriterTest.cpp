// The DXF writer: a drawing with every kind it writes passes ezdxf's audit without a fix,
// ezdxf and our reader see the same entities in it, and what the file cannot hold is left out.
#include "tests/platform/cadkit/CadTestSupport.h"

#include "platform/cadkit/DxfWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace platform::cadkit;

namespace {

// One line per model-space entity, the same from ezdxf and from our reader.
const char *dumpScript = R"PY(
import sys, ezdxf
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
for f in auditor.fixes + auditor.errors: print('FIX', f.message)
def n(v): return '%.6g' % v
def p(v): return '(' + n(v[0]) + ',' + n(v[1]) + ')'
for e in doc.modelspace():
    t = e.dxftype()
    c = e.rgb
    s = t + ' ' + e.dxf.layer + ' ' + ('%02x%02x%02x' % tuple(c) if c else '-')
    if t == 'LINE': s += ' ' + p(e.dxf.start) + p(e.dxf.end)
    elif t == 'LWPOLYLINE':
        s += ' %d %d' % (len(e), e.closed) + ''.join(p(v[:2]) + n(v[4]) for v in e.get_points())
    elif t == 'CIRCLE': s += ' ' + p(e.dxf.center) + n(e.dxf.radius)
    elif t == 'ELLIPSE': s += ' ' + p(e.dxf.center) + p(e.dxf.major_axis) + n(e.dxf.ratio)
    elif t == 'SPLINE': s += ' %d %d %d' % (e.dxf.degree, len(e.control_points), len(e.knots))
    elif t == 'MTEXT':
        s += ' ' + e.text + '|' + e.dxf.style + '|' + n(e.dxf.char_height) + '|%d|' % e.dxf.attachment_point + n(e.dxf.line_spacing_factor)
    elif t == 'HATCH':
        s += ' ' + e.dxf.pattern_name + ' %d' % e.dxf.solid_fill
        for b in e.paths:
            s += ' [%d:' % b.path_type_flags
            if b.type == ezdxf.entities.boundary_paths.BoundaryPathType.POLYLINE: s += 'P%d' % len(b.vertices)
            else: s += ''.join(x.type.name[0] for x in b.edges)
            s += ']'
    elif t == 'IMAGE': s += ' ' + p(e.dxf.insert) + p(e.dxf.image_size) + ' ' + e.image_def.dxf.filename.split('/')[-1]
    print(s)
    if t == 'HATCH' and e.pattern:
        print('PATTERN ' + ';'.join(n(l.angle) + p(l.base_point) + p(l.offset) + '%d' % len(l.dash_length_items) for l in e.pattern.lines))
)PY";

// Six significant digits, the same format as n() in the script, so that both dumps can be compared
// as text: 1.6666666269302368 becomes 1.66667 on either side.
QString num(double v)
{
    return QString::asprintf("%.6g", v);
}
QString pt(const TFPoint &p)
{
    return QStringLiteral("(%1,%2)").arg(num(p.X), num(p.Y));
}

// The low byte of a TColor is red, so 0x0000FF gives "ff0000", the red, green, blue order of
// ezdxf's rgb. A value outside 24 bits gives the "-" that the script prints for an entity without
// a true colour.
QString rgb(TColor c)
{
    if (c < 0 || c > 0xFFFFFF)
        return QStringLiteral("-");
    return QString::asprintf("%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Our reader's view in the dump's form.
QStringList ourDump(const TCadDrawing &d)
{
    QStringList out;
    for (const TCadEntityPtr &p : d.Entities) {
        const TCadEntity &e = *p;
        QString s = e.EntName + QLatin1Char(' ') + e.Layer + QLatin1Char(' ') + rgb(e.Color);
        switch (e.EntType) {
        case ceLine:
            s += QLatin1Char(' ') + pt(e.Point) + pt(e.Point1);
            break;
        case ceLWPolyline:
            s += QStringLiteral(" %1 %2").arg(e.Vertices.size()).arg(e.Flags & 1);
            for (const TCadVertex &v : e.Vertices)
                s += pt(v.Point) + num(v.Bulge);
            break;
        case ceCircle:
            s += QLatin1Char(' ') + pt(e.Point) + num(e.Radius);
            break;
        case ceEllipse:
            s += QLatin1Char(' ') + pt(e.Point) + pt(e.Point1) + num(e.Details().Ratio);
            break;
        case ceSpline:
            s += QStringLiteral(" %1 %2 %3")
                     .arg(e.Details().Degree)
                     .arg(e.Details().Controls.size())
                     .arg(e.Details().Knots.size());
            break;
        case ceMText:
            s += QStringLiteral(" %1|%2|%3|%4|%5")
                     .arg(e.Text, e.Style, num(e.Height))
                     .arg(e.Details().AttachmentPoint)
                     .arg(num(e.Details().LineSpacing));
            break;
        case ceHatch:
            s += QStringLiteral(" %1 %2")
                     .arg(e.Details().PatternName)
                     .arg(int(e.Details().SolidFill));
            for (const TCadBoundaryPath &b : e.Details().Paths) {
                s += QStringLiteral(" [%1:").arg(b.Flags);
                // A polyline path shows its vertex count, other edges one letter each: kinds 1 to
                // 4 index "LAES", the first letters of ezdxf's edge type names. The kinds must
                // keep these numbers, and a polyline is sorted out before the index is taken.
                for (const TCadEdge &x : b.Edges)
                    s += x.Kind == TCadEdge::Polyline
                        ? QStringLiteral("P%1").arg(x.Vertices.size())
                        : QString(QLatin1Char("LAES"[int(x.Kind) - 1]));
                s += QLatin1Char(']');
            }
            break;
        case ceImageEnt:
            // Point3 is the picture's size in pixels. Only the name after the last slash is
            // compared, because our reader gives the path joined to the drawing's folder.
            s += QLatin1Char(' ') + pt(e.Point) + pt(e.Details().Point3) + QLatin1Char(' ')
                + e.Details().ImageFile.section(QLatin1Char('/'), -1);
            break;
        default:
            break;
        }
        out << s;
    }
    return out;
}

// Standard output and error are joined, so a Python traceback lands in the text the callers
// compare or search and shows up in the failure. The wait ends after 120 seconds.
QString runPython(const QStringList &args, int *exitCode = nullptr)
{
    QProcess python;
    python.start(QStringLiteral(ZOK_FIXTURE_PYTHON), args);
    EXPECT_TRUE(python.waitForFinished(120000));
    if (exitCode)
        *exitCode = python.exitCode();
    return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
}

QString audit(const QString &file)
{
    return runPython(
        { QStringLiteral("-m"), QStringLiteral("ezdxf"), QStringLiteral("audit"), file });
}

// googletest makes a new fixture for every test, so each starts with an empty drawing and its own
// folder, which QTemporaryDir removes at the end.
class DxfWriter : public ::testing::Test
{
protected:
    // The reference is to the entity itself, not to the list's pointer to it, so it stays valid
    // while later calls grow the list. The largest test keeps several of them and passes two
    // addresses to SetExtras.
    TCadEntity &add(TCadEntities AKind, const QString &ALayer, TColor AColor = clCadByLayer)
    {
        d.Entities.push_back(d.NewEntity());
        TCadEntity &e = *d.Entities.back();
        e.EntType = AKind;
        e.Layer = ALayer;
        e.Color = AColor;
        return e;
    }
    static TCadLayer layer(const QString &name, int index, bool visible, bool frozen, bool locked)
    {
        TCadLayer l;
        l.Name = name;
        l.ColorIndex = index;
        l.Color = AciToColor(index);
        l.Visible = visible;
        l.Frozen = frozen;
        l.Locked = locked;
        return l;
    }
    QString save(const TDxfWriter &w, const QString &name = QStringLiteral("out.dxf"))
    {
        const QString file = dir.filePath(name);
        w.SaveToFile(file);
        return file;
    }

    TCadDrawing d;
    QTemporaryDir dir;
};

TEST_F(DxfWriter, EveryKindPassesTheAuditAndReadsBackAlike)
{
    d.HeadVarStruct.InsUnits = 6;
    d.HeadVarStruct.ExtMin = { -1, -8, 0 };
    d.HeadVarStruct.ExtMax = { 12, 3, 0 };
    // "Walls" and "WALLS" are one name without case, but differ in index and frozen flag, so the
    // checks at the end can tell which of the two was kept.
    d.Layers = { layer(QStringLiteral("Walls"), 3, true, true, false),
        layer(QStringLiteral("WALLS"), 5, true, false, false),
        layer(QStringLiteral("Hidden"), 1, false, false, true) };
    d.Styles.push_back({ QStringLiteral("Arial_12B"), 0, QStringLiteral("Arial") });

    TCadEntity &l = add(ceLine, QStringLiteral("Walls"), 0x0000FF);
    l.Point = { 0, 0, 0 };
    l.Point1 = { 10, -5, 0 };
    TCadEntity &pl = add(ceLWPolyline, QStringLiteral("walls"), 0x00FF00);
    pl.Flags = 1;
    // The bulge belongs to the side that starts at its vertex: -0.5 bends the side from (0,0) to
    // (4,0), and the negative sign turns it clockwise.
    pl.Vertices = { { { 0, 0, 0 }, -0.5, 0 }, { { 4, 0, 0 }, 0, 0 }, { { 4, -3, 0 }, 0, 0 } };
    TCadEntity &c = add(ceCircle, QStringLiteral("Hidden"), 0x123456);
    c.Point = { 2, -2, 0 };
    c.Radius = 0.75;
    TCadEntity &el = add(ceEllipse, QStringLiteral("0"), clCadForeground);
    el.Point = { 5, -5, 0 };
    el.Point1 = { 0, 2, 0 };
    el.EditDetails().Ratio = 0.25;
    // Radians here, a full turn, while the ellipse edge of the hatch below takes its end angle in
    // degrees.
    el.EditDetails().EndParam = 2 * std::numbers::pi;
    TCadEntity &sp = add(ceSpline, QStringLiteral("0"));
    sp.EditDetails().Degree = 3;
    sp.EditDetails().Controls = { { 0, 0, 0 }, { 1, 2, 0 }, { 3, 2, 0 }, { 4, 0, 0 } };
    // A spline needs controls + degree + 1 knots: 4 + 3 + 1 = 8. Four equal knots at each end make
    // the curve start and end at its outer control points.
    sp.EditDetails().Knots = { 0, 0, 0, 0, 1, 1, 1, 1 };
    TCadEntity &mt = add(ceMText, QStringLiteral("Walls"), 0xFF0000);
    mt.Point = { 1, -1, 0 };
    // A line break, letters outside ASCII and a lone backslash: the break has to come back as \P,
    // the other two unchanged.
    mt.Text = QStringLiteral("Erste Zeile\r\nzweite Größe \\ Ende");
    mt.Style = QStringLiteral("Arial_12B");
    mt.Height = 0.35;
    mt.EditDetails().LineSpacing = 1.6666666269302368;
    mt.EditDetails().AttachmentPoint = 1;
    TCadEntity &h = add(ceHatch, QStringLiteral("Walls"), 0x808080);
    h.EditDetails().PatternName = QStringLiteral("SOLID");
    h.EditDetails().SolidFill = true;
    TCadEdge poly;
    poly.Kind = TCadEdge::Polyline;
    poly.Closed = true;
    poly.Vertices = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, -2, 0 }, { 0, 0, 0 } };
    // Bulges run parallel to the vertices: 0.3 at index 1 bends the side from (2,0) to (2,-2). The
    // last vertex repeats the first although the path is marked closed.
    poly.Bulges = { 0, 0.3, 0, 0 };
    h.EditDetails().Paths.push_back({ 7, { poly } });
    TCadEdge line;
    line.Start = { 0, 0, 0 };
    line.End = { 3, 0, 0 };
    TCadEdge arc;
    arc.Kind = TCadEdge::Arc;
    arc.Centre = { 3, 1, 0 };
    arc.Radius = 1;
    arc.StartAngle = 270;
    arc.EndAngle = 90;
    TCadEdge ellipse;
    ellipse.Kind = TCadEdge::Ellipse;
    ellipse.Centre = { 3, 3, 0 };
    ellipse.MajorAxis = { 1, 0, 0 };
    ellipse.Ratio = 0.5;
    ellipse.EndAngle = 180;
    TCadEdge spline;
    spline.Kind = TCadEdge::Spline;
    spline.Degree = 3;
    spline.Controls = { { 2, 3, 0 }, { 1, 4, 0 }, { 0, 2, 0 }, { 0, 0, 0 } };
    spline.Knots = { 0, 0, 0, 0, 1, 1, 1, 1 };
    TCadEdge broken = spline; // knots != controls + 4: left out of its path
    broken.Knots.pop_back();
    TCadEntity &h2 = add(ceHatch, QStringLiteral("0"), 0x00FFFF);
    h2.EditDetails().PatternName = QStringLiteral("SOLID");
    h2.EditDetails().SolidFill = true;
    h2.EditDetails().Paths.push_back({ 5, { line, arc, ellipse, spline, broken } });
    // The picture really exists beside the drawing, and its 8 by 4 pixels match Point3. With steps
    // of 0.5 per pixel in Point1 and Point2 it covers 4 by 2 drawing units.
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("Img_1.PNG")), "PNG"));
    TCadEntity &img = add(ceImageEnt, QStringLiteral("0"));
    img.Point = { 6, -4, 0 };
    img.Point1 = { 0.5, 0, 0 };
    img.EditDetails().Point2 = { 0, 0.5, 0 };
    img.EditDetails().Point3 = { 8, 4, 0 };
    img.EditDetails().ImageFile = QStringLiteral("Img_1.PNG");
    // Left out: a spline without control points, a hatch without a path.
    add(ceSpline, QStringLiteral("0")).EditDetails().Knots = { 0, 0, 1, 1 };
    add(ceHatch, QStringLiteral("0")).EditDetails().SolidFill = true;

    TDxfWriter w(d);
    w.SetExtras(&pl, { 0.35, {} });
    // Extras are given by the entity's address. The one pattern line has angle 45, base point
    // (0,0), offset (-0.001,0.001) and no dashes, which the script prints as
    // "45(0,0)(-0.001,0.001)0".
    w.SetExtras(&h, { -1, { { 45, {}, { -0.001, 0.001, 0 }, {} } } });
    const QString file = save(w);

    EXPECT_TRUE(audit(file).contains(QStringLiteral("No errors found.")))
        << audit(file).toStdString();
    // The script loads the file in recovery mode and prints a "FIX" line for each repair or error.
    // Our dump has no such line, so a file that ezdxf had to mend fails the comparison.
    QStringList theirs = runPython({ QStringLiteral("-c"), QString::fromUtf8(dumpScript), file })
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Pattern lines: our reader keeps only that there are some.
    const QStringList patterns = theirs.filter(QRegularExpression(QStringLiteral("^PATTERN ")));
    theirs.removeIf([](const QString &l) { return l.startsWith(QLatin1String("PATTERN ")); });
    EXPECT_EQ(patterns, QStringList({ "PATTERN 45(0,0)(-0.001,0.001)0" }));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto back = LoadDxf(f.readAll(), dir.path());
    const QStringList ours = ourDump(*back);
    EXPECT_EQ(ours, theirs);
    // Eleven entities went in; without the empty spline and the empty hatch nine remain. The
    // indexes below count on this number.
    ASSERT_EQ(ours.size(), 9);
    // Both spell the layers of equal names as the first one, and the two text lines apart.
    EXPECT_EQ(ours[1].section(QLatin1Char(' '), 1, 1), QStringLiteral("Walls"));
    EXPECT_TRUE(ours[5].contains(QStringLiteral("Erste Zeile\\Pzweite Größe \\ Ende")))
        << ours[5].toStdString();

    // The layer table: one "Walls" (the first's flags), "Hidden" switched off and locked.
    ASSERT_EQ(back->Layers.size(), 3u);
    // Slot 0 holds an entry the drawing did not declare, so its own layers start at 1. Index 3 and
    // the frozen flag are those of "Walls"; "WALLS" had 5 and was not frozen.
    EXPECT_EQ(back->Layers[1].Name, QStringLiteral("Walls"));
    EXPECT_TRUE(back->Layers[1].Frozen);
    EXPECT_EQ(back->Layers[1].ColorIndex, 3);
    EXPECT_FALSE(back->Layers[2].Visible);
    EXPECT_TRUE(back->Layers[2].Locked);
    EXPECT_EQ(back->HeadVarStruct.AcadVer, QStringLiteral("AC1021"));
    EXPECT_EQ(back->HeadVarStruct.InsUnits, 6);
    EXPECT_EQ(back->HeadVarStruct.ExtMax.X, 12);
    // The picture's definition resolves beside the drawing.
    EXPECT_EQ(
        back->Entities.back()->Details().ImageFile, dir.filePath(QStringLiteral("Img_1.PNG")));
}

TEST_F(DxfWriter, EmptyDrawingPassesTheAudit)
{
    const QString file = save(TDxfWriter(d));
    EXPECT_TRUE(audit(file).contains(QStringLiteral("No errors found.")));
    // A second writer must give the same bytes, so nothing that varies between runs, such as a
    // time stamp or a random id, may enter the file.
    const QString again = save(TDxfWriter(d), QStringLiteral("again.dxf"));
    QFile a(file), b(again);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(DxfWriter, FailedSaveRaisesAndLeavesNoFile)
{
    // A plain file stands where the target's folder should be, so the target cannot be created
    // whatever rights the user has.
    QFile blocker(dir.filePath(QStringLiteral("notAFolder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = dir.filePath(QStringLiteral("notAFolder/plan.dxf"));
    EXPECT_THROW(TDxfWriter(d).SaveToFile(target), ECadError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "notAFolder" }));
}

TEST(DxfLineWeights, NearestStandardWeight)
{
    // Weights are hundredths of a millimetre, snapped to the nearest in the DXF list: 0.52 lies
    // between 50 and 53 and is closer to 53. A value above the list gives 211; -1 and NaN give -1.
    const std::pair<double, int> cases[] = { { -1, -1 }, { 0, 0 }, { 0.35, 35 }, { 0.36, 35 },
        { 0.52, 53 }, { 0.06, 5 }, { 5, 211 }, { std::nan(""), -1 } };
    for (const auto &[mm, weight] : cases)
        EXPECT_EQ(DxfLineWeight(mm), weight) << mm;
}

} // namespace
