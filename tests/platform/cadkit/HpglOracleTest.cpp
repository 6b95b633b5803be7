// The plot reader against an outside reader of the same plots: hp2xx (Debian, listed in
// scripts/install-deps) writes the pen-down vertices of each plot in millimetres; ours lie
// within the flattening tolerance of its lines and its vertices within the tolerance of ours.
// Labels and fills aside. Skipped where hp2xx is not installed.
#include "platform/cadkit/HpglReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::cadkit;

namespace {

using TLines = std::vector<std::vector<TFPoint>>;

// Lines of two numbers are the vertices of a line; anything else ends it.
TLines readGnuplot(const QByteArray &text)
{
    TLines out(1);
    for (const QByteArray &raw : text.split('\n')) {
        const QList<QByteArray> parts = raw.simplified().split(' ');
        bool okX = false, okY = false;
        const double x = parts.size() == 2 ? parts[0].toDouble(&okX) : 0;
        const double y = parts.size() == 2 ? parts[1].toDouble(&okY) : 0;
        if (okX && okY)
            out.back().push_back({ x, y, 0 });
        else if (!out.back().empty())
            out.emplace_back();
    }
    if (out.back().empty())
        out.pop_back();
    return out;
}

// Pen-down lines of our drawing: polylines (closed ones closed), circles and arcs flattened.
TLines ours(const TCadDrawing &d)
{
    TLines out;
    for (const TCadEntity *e : d.GetLayout(0)->Entities) {
        if (e->EntType == cePolyline) {
            std::vector<TFPoint> line;
            for (const TCadVertex &v : e->Vertices)
                line.push_back(v.Point);
            if ((e->Flags & 1) && !line.empty())
                line.push_back(line.front());
            out.push_back(line);
        } else if (e->EntType == ceCircle || e->EntType == ceArc) {
            out.push_back(e->PolyPoints());
        }
    }
    return out;
}

double distanceToSegment(const TFPoint &p, const TFPoint &a, const TFPoint &b)
{
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(p.X - a.X - t * dx, p.Y - a.Y - t * dy);
}

// The largest distance of a vertex of from to the lines of to, both moved to their boxes'
// lower left corners.
double farthest(const TLines &from, const TLines &to)
{
    auto corner = [](const TLines &lines) {
        TFRect box;
        for (const auto &l : lines)
            for (const TFPoint &p : l)
                box.Add(p);
        return TFPoint { box.Left, box.Bottom, 0 };
    };
    const TFPoint cf = corner(from), ct = corner(to);
    double worst = 0;
    for (const auto &l : from)
        for (const TFPoint &q : l) {
            const TFPoint p { q.X - cf.X + ct.X, q.Y - cf.Y + ct.Y, 0 };
            double best = HUGE_VAL;
            for (const auto &m : to) {
                if (m.size() == 1)
                    best = std::min(best, std::hypot(p.X - m[0].X, p.Y - m[0].Y));
                for (std::size_t i = 1; i < m.size(); ++i)
                    best = std::min(best, distanceToSegment(p, m[i - 1], m[i]));
            }
            worst = std::max(worst, best);
        }
    return worst;
}

} // namespace

TEST(HpglOracle, PenDownVerticesAgreeWithHp2xx)
{
    const QString hp2xx = QStandardPaths::findExecutable(QStringLiteral("hp2xx"));
    if (hp2xx.isEmpty())
        GTEST_SKIP() << "hp2xx is not installed (scripts/install-deps)";
    const char *plots[] = {
        "IN;SP1;PU0,0;PD4000,0,4000,2000;PU;PR;PD400,400,0,-800;",
        "IN;SP1;PU2000,2000;CI800;PU4000,0;PD;AA2000,0,90;PU;PA6000,0;PD;AR-1000,0,-180;",
        "IN;SP1;PU0,0;EA4000,2000;PU500,500;ER1000,1000;PM0;PD3000,500,3500,1500;PM2;EP;",
        "IN;IP0,0,8000,8000;SC0,100,0,100;SP2;PU10,10;PD90,10,90,90,10,90,10,10;",
        "IN;RO90;SP1;PU0,0;PD4000,0,4000,2000;",
        // Plots inside printer escape sequences are left to the reader's own tests: the
        // outside reader takes the escapes for instructions.
    };
    QTemporaryDir dir;
    int index = 0;
    for (const char *plot : plots) {
        const QString in = dir.filePath(QStringLiteral("p%1.plt").arg(index));
        const QString out = dir.filePath(QStringLiteral("p%1.gpt").arg(index));
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(plot);
        file.close();
        QProcess process;
        process.start(hp2xx,
            { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("-m"),
                QStringLiteral("gpt"), QStringLiteral("-f"), out, in });
        ASSERT_TRUE(process.waitForFinished(30000)) << index;
        QFile result(out);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << index;
        const TLines theirs = readGnuplot(result.readAll());
        const TLines mine = ours(*LoadHpgl(plot));
        ASSERT_FALSE(theirs.empty()) << index;
        ASSERT_FALSE(mine.empty()) << index;
        // Arcs are flattened 5 degrees a piece (a sagitta of 0.1 % of the radius); lines agree
        // to the plotter unit.
        EXPECT_LE(farthest(mine, theirs), 0.05) << "plot " << index;
        EXPECT_LE(farthest(theirs, mine), 0.05) << "plot " << index;
        ++index;
    }
}
