// What the export hands the writer beside the drawing reaches the right entities: each
// outline carries its shape's line weight, each solid fill its pattern line, also where one
// shape makes a fill and an outline and where a shape in between makes no entity.
#include "tests/plan/exchange/CadImportFixture.h"

#include "plan/document/ZokCadCadExchange.h"
#include "plan/exchange/CadImportEntry.h"
#include "platform/cadkit/DxfWriter.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace plan;

namespace {

class DxfExportExtras : public cadimport::CadImport
{
protected:
    void SetUp() override
    {
        CadImport::SetUp();
        exchange::InstallCadExchange();
    }
    void TearDown() override
    {
        SetCadExchangeHook(nullptr);
        CadImport::TearDown();
    }
    void add(TShapeObject code, const TArrMyPoint &points, double widthMM)
    {
        TBaseShape *s = cad.NewShape(code);
        for (const TMyPoint &p : points)
            s->AddPoint(p);
        s->SetLineWidthMM(widthMM);
        cad.AddShape(s);
    }
};

// The entities section as one line per entity: its type, its line weight (370) and its count
// of pattern lines (78), "-" where the group is missing.
QStringList entitySummary(const QByteArray &dxf)
{
    const QList<QByteArray> lines = dxf.split('\n');
    QStringList out;
    bool inEntities = false;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const int code = lines[i].trimmed().toInt();
        const QByteArray value = lines[i + 1].trimmed();
        if (code == 2 && value == "ENTITIES")
            inEntities = true;
        if (!inEntities || (code != 0 && code != 370 && code != 78))
            continue;
        if (code == 0) {
            if (value == "ENDSEC")
                break;
            out << QString::fromLatin1(value) + QStringLiteral(" - -");
        } else {
            QStringList parts = out.last().split(QLatin1Char(' '));
            parts[code == 370 ? 1 : 2] = QString::fromLatin1(value);
            out.last() = parts.join(QLatin1Char(' '));
        }
    }
    return out;
}

TEST_F(DxfExportExtras, LineWeightsAndPatternLinesStayWithTheirEntities)
{
    add(soPolyLine, { MyPoint(0, 0), MyPoint(2, 0) }, 0.35);
    add(soPolygon, { MyPoint(0, 2), MyPoint(2, 2), MyPoint(2, 4) }, 0.5);
    add(soPolyLine, {}, 0.7); // no point: no entity
    add(soPolyLine, { MyPoint(0, 5), MyPoint(1, 6), MyPoint(2, 5) }, 0.13);
    add(soPolygon, { MyPoint(4, 2), MyPoint(6, 2), MyPoint(6, 4), MyPoint(4, 4) }, 1.0);
    add(soPolyLine, { MyPoint(0, 8), MyPoint(3, 8) }, 0);

    const QString file = dir.filePath(QStringLiteral("plan.dxf"));
    cad.ExportIntoDXF(file, 3);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList summary = entitySummary(f.readAll());

    auto weight = [](double mm) { return QString::number(platform::cadkit::DxfLineWeight(mm)); };
    const QStringList expected = { "LWPOLYLINE " + weight(0.35) + " -",
        QStringLiteral("HATCH - 1"), "LWPOLYLINE " + weight(0.5) + " -",
        "LWPOLYLINE " + weight(0.13) + " -", QStringLiteral("HATCH - 1"),
        "LWPOLYLINE " + weight(1.0) + " -", "LWPOLYLINE " + weight(0) + " -" };
    EXPECT_EQ(summary, expected) << summary.join(QLatin1Char('\n')).toStdString();
}

} // namespace
