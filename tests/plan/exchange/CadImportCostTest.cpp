// The import of a drawing full of texts, lines and arcs ends in the same plan file as it
// always did (the GUIDs aside, which are fresh each time), and the texts find their fonts by
// the installed families whatever the case of the name.
#include "tests/plan/exchange/CadImportFixture.h"

#include "plan/shapes/TextObject.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <iterator>
#include <random>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;

namespace {

// Styles naming an installed family in its own and in lower case, and a family that is not
// installed (measured as Arial).
const QStringList styledLayers { "0", "LAYER", "2", "Walls", "62", "3", "70", "0", "0", "ENDTAB",
    "0", "TABLE", "2", "STYLE", "0", "STYLE", "2", "Own", "70", "0", "40", "0", "3", "DejaVu Sans",
    "0", "STYLE", "2", "Lower", "70", "0", "40", "0", "3", "dejavu sans", "0", "STYLE", "2",
    "Missing", "70", "0", "40", "0", "3", "No Such Family 7" };

QByteArray mixedDrawing()
{
    QStringList e;
    for (int i = 0; i < 60; ++i) {
        const QString x = QString::number(i % 10 * 3.5), y = QString::number(i / 10 * 2.25);
        e << line(i % 10 * 3.5, i / 10 * 2.25, i % 10 * 3.5 + 1.25, i / 10 * 2.25 + 0.5,
            { "8", "Walls" });
        e << QStringList { "0", "ARC", "8", "Walls", "10", x, "20", y, "40", "1.5", "50", "10",
            "51", "200" };
        static const char *const styles[] = { "Own", "Lower", "Missing", "Standard" };
        e << QStringList { "0", "TEXT", "8", "Walls", "7", styles[i % 4], "10", x, "20", y, "40",
            QString::number(0.2 + 0.05 * (i % 7)), "72", QString::number(i % 3), "50",
            QString::number(i % 4 == 3 ? 30 : 0), "1", QStringLiteral("Raum %1 Gr%%252n").arg(i) };
    }
    return dxfDrawing(6, styledLayers, {}, e);
}

// Seeded random texts: every alignment, turned or not, of random heights and characters
// (spaces and special codes among them), at the top and in turned and scaled inserts.
QByteArray randomTextDrawing(std::mt19937 &random)
{
    auto n = [](double v) { return QString::number(v, 'g', 12); };
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    static const QString pieces[]
        = { "A", "b", " ", "%%223", "7", "Wand", "%%176", "\u2593", "x y", ".", "\u00FC" };
    auto words = [&] {
        QString t;
        const int count = 1 + int(random() % 6);
        for (int i = 0; i < count; ++i)
            t += pieces[random() % std::size(pieces)];
        return t.trimmed().isEmpty() ? QStringLiteral("Q") + t : t;
    };
    auto text = [&](double x, double y) {
        return QStringList { "0", "TEXT", "8", "Walls", "7", random() % 2 ? "Own" : "Missing", "10",
            n(x), "20", n(y), "11", n(x + uniform(-1, 1)), "21", n(y + uniform(-1, 1)), "40",
            n(uniform(0.05, 1.5)), "72", n(random() % 3), "73", n(random() % 4), "50",
            n(random() % 3 ? 0 : uniform(-180, 360)), "1", words() };
    };
    QStringList blocks { "0", "BLOCK", "2", "Label", "10", "0", "20", "0", "70", "0" };
    for (int i = 0; i < 3; ++i)
        blocks << text(uniform(-1, 1), uniform(-1, 1));
    blocks << QStringList { "0", "ENDBLK" };
    QStringList e;
    for (int i = 0; i < 40; ++i) {
        e << text(uniform(0, 30), uniform(0, 20));
        if (i % 8 == 0)
            e << QStringList { "0", "INSERT", "8", "Walls", "2", "Label", "10", n(uniform(0, 30)),
                "20", n(uniform(0, 20)), "41", n(uniform(0.5, 2)), "42", n(uniform(0.5, 2)), "50",
                n(uniform(0, 360)) };
    }
    return dxfDrawing(6, styledLayers, blocks, e);
}

// The saved plan file with every GUID blanked out, in one-byte and in UTF-16 form.
QByteArray withoutGuids(const QByteArray &bytes)
{
    const QString hex = QStringLiteral("[0-9A-F]");
    auto form = [&](const QString &zero) {
        QString p = QStringLiteral("\\{") + zero;
        const int groups[] = { 8, 4, 4, 4, 12 };
        for (int g = 0; g < 5; ++g) {
            if (g > 0)
                p += QStringLiteral("-") + zero;
            p += QStringLiteral("(?:%1%2){%3}").arg(hex, zero).arg(groups[g]);
        }
        return QRegularExpression(p + QStringLiteral("\\}") + zero);
    };
    QString latin = QString::fromLatin1(bytes);
    latin.replace(form(QStringLiteral("\\x{0}")), QStringLiteral("{WIDE-GUID}"));
    latin.replace(form(QString()), QStringLiteral("{GUID}"));
    return latin.toLatin1();
}

// Hatches bounded by lines, bulged polylines, arcs both ways, ellipses and spline edges;
// splines; inserts (turned, scaled) holding circles, arcs and texts; texts with every
// alignment, special characters and the auto fields that do not depend on the day.
QByteArray fillAndCurveDrawing()
{
    const QStringList blocks { "0", "BLOCK", "2", "Door", "10", "0", "20", "0", "70", "0", "0",
        "LINE", "8", "0", "10", "0", "20", "0", "11", "0.9", "21", "0", "0", "ARC", "8", "0", "10",
        "0", "20", "0", "40", "0.9", "50", "0", "51", "90", "0", "CIRCLE", "8", "0", "10", "0.3",
        "20", "0.2", "40", "0.15", "0", "TEXT", "8", "0", "10", "0.1", "20", "0.4", "40", "0.12",
        "1", "T%%196r", "0", "ENDBLK" };
    QStringList e;
    auto n = [](double v) { return QString::number(v, 'g', 12); };
    for (int i = 0; i < 24; ++i) {
        const double x = i % 6 * 6.0, y = i / 6 * 6.0;
        e << QStringList { "0", "HATCH", "5", QString::number(0x200 + i, 16).toUpper(), "8",
            "Walls", "10", "0", "20", "0", "30", "0", "2", i % 2 ? "ANSI31" : "SOLID", "70",
            i % 2 ? "0" : "1", "71", "0", "91", "1", "92", "0", "93", "3" };
        e << QStringList { "72", "1", "10", n(x), "20", n(y), "11", n(x + 4), "21", n(y) };
        e << QStringList { "72", "2", "10", n(x + 4), "20", n(y + 1), "40", "1", "50", "270", "51",
            "90", "73", i % 3 ? "1" : "0" };
        e << QStringList { "72", "4", "94", "3", "73", "0", "74", "0", "95", "9", "96", "5" };
        for (const double k : { 0.0, 0.0, 0.0, 0.0, 0.3 + 0.02 * i, 1.0, 1.0, 1.0, 1.0 })
            e << "40" << n(k);
        for (int k = 0; k < 5; ++k)
            e << "10" << n(x + 4 - k) << "20" << n(y + 2 + (k % 2 ? 0.5 : 0.25 * k));
        e << QStringList { "97", "0", "75", "0", "76", "1", "98", "0" };
        if (i % 2)
            e << QStringList { "52", "0", "41", "1", "77", "0", "78", "1", "53", "45", "43", "0",
                "44", "0", "45", "-0.1", "46", "0.1", "79", "0" };
        e << QStringList { "0", "HATCH", "8", "Walls", "10", "0", "20", "0", "30", "0", "2",
            "SOLID", "70", "1", "71", "0", "91", "1", "92", "2", "72", "1", "73", "1", "93", "4",
            "10", n(x), "20", n(y - 3), "42", "0.4", "10", n(x + 2), "20", n(y - 3), "10", n(x + 2),
            "20", n(y - 1), "10", n(x), "20", n(y - 1), "97", "0", "92", "1", "93", "1", "72", "3",
            "10", n(x + 1), "20", n(y - 2), "11", "0.5", "21", "0.2", "40", "0.5", "50", "0", "51",
            "360", "73", "1", "97", "0", "75", "0", "76", "1", "98", "0" };
        e << QStringList { "0", "SPLINE", "8", "Walls", "70", "8", "71", "3", "72", "10", "73",
            "6" };
        for (const double k : { 0.0, 0.0, 0.0, 0.0, 0.25, 0.25 + 0.01 * i, 1.0, 1.0, 1.0, 1.0 })
            e << "40" << n(k);
        for (int k = 0; k < 6; ++k)
            e << "10" << n(x + k) << "20" << n(y + 4 + (k % 2) * 0.75) << "30"
              << "0";
        e << QStringList { "0", "INSERT", "8", "Walls", "2", "Door", "10", n(x + 1), "20", n(y + 5),
            "41", i % 3 ? "1" : "2", "42", i % 3 ? "1" : "1.5", "50", n(i * 30.0) };
        e << QStringList { "0", "LWPOLYLINE", "8", "Walls", "90", "3", "70", n(i % 2), "10", n(x),
            "20", n(y + 0.5), "42", "-0.6", "10", n(x + 1), "20", n(y + 0.5), "10", n(x + 1), "20",
            n(y + 1.5) };
        static const char *const words[]
            = { "Raum %%2231", "<Dokument> Flur", "M 1:<Ma%%223stab>", "  Treppe", "Gr%%252n" };
        e << QStringList { "0", "TEXT", "8", "Walls", "10", n(x), "20", n(y + 3), "11", n(x + 0.5),
            "21", n(y + 3.5), "40", n(0.2 + 0.05 * (i % 5)), "72", n(i % 3), "73", n(i % 4), "50",
            n(i % 5 == 4 ? 45 : 0), "1", words[i % 5] };
    }
    return dxfDrawing(6, styledLayers, blocks, e);
}

class CadImportCost : public CadImport
{
protected:
    // The SHA-256 of the saved plan, GUIDs blanked out.
    std::string savedHash(const QString &name)
    {
        const QString file = dir.filePath(name);
        cad.SaveToFileRAW(file);
        QFile saved(file);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        const QByteArray masked = withoutGuids(bytes);
        EXPECT_NE(masked, bytes) << "the GUIDs were not found in the file";
        return QCryptographicHash::hash(masked, QCryptographicHash::Sha256).toHex().toStdString();
    }
};

} // namespace

TEST_F(CadImportCost, SavedPlanOfAMixedDrawingIsUnchanged)
{
    import(mixedDrawing());
    ASSERT_EQ(cad.Shapes.size(), 180);
    EXPECT_EQ(savedHash(QStringLiteral("mixed.zokcad")),
        std::string("0d10dc64b4a9d040a99599e041295ad6bc69b28226b5a93c6e490a82cf367970"));
}

// At the drawing's own scale and fitted into a range of the plan (the extents decide the
// transformation).
struct FillAndCurveCase
{
    const char *name;
    bool fitted;
    const char *hash;
};

class CadImportCostOfFills : public CadImportCost,
                             public ::testing::WithParamInterface<FillAndCurveCase>
{
};

TEST_P(CadImportCostOfFills, SavedPlanIsUnchanged)
{
    TRecCadFileCmd r = readRecord(write(QStringLiteral("fill.dxf"), fillAndCurveDrawing()));
    if (GetParam().fitted) {
        r.SubCommand = cafscZeichnungEinpassen;
        r.tpLowerLeftZok = { 2.5, 1.5, 0 };
        r.tpUpperRightZok = { 30.5, 22.5, 0 };
    }
    run(r);
    ASSERT_EQ(cad.Shapes.size(), 216);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(savedHash(QStringLiteral("fill.zokcad")), std::string(GetParam().hash));
}

INSTANTIATE_TEST_SUITE_P(OwnScaleAndFitted, CadImportCostOfFills,
    ::testing::Values(FillAndCurveCase { "own_scale", false,
                          "c3a1ce59ff3042b5d37e8e88fe8cae24cdc3c8e1aa437bfe4ca97c415f842671" },
        FillAndCurveCase {
            "fitted", true, "f0795ef26d18187f08bf5c5e5b752b97c1e55c49e880b0428c7bbaa0bc3ce60e" }),
    [](const ::testing::TestParamInfo<FillAndCurveCase> &info) {
        return std::string(info.param.name);
    });

// The texts of a read come out as laid out again for the plan's new ratio: a further pass over
// the plan's texts changes nothing, whether the plan was empty before the read or held a text
// that the read lays out again with its own.
TEST_F(CadImportCost, ReadTextsEndLaidOutForTheNewRatio)
{
    std::mt19937 random(107108);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const bool heldAText = round % 2 == 1;
        cad.Clear();
        cad.SetRatio(1);
        if (heldAText) {
            auto *before = dynamic_cast<TTextObject *>(cad.AddShape(soText, {}));
            ASSERT_TRUE(before);
            before->FText = QStringLiteral("Vorher");
            before->InsertTextAt(&cad.GetCanvas(), MyPoint(1, 2), 0, 0, QStringLiteral("Arial"), {},
                0.5, before->FText, 0, true);
        }
        TRecCadFileCmd r
            = readRecord(write(QStringLiteral("texts.dxf"), randomTextDrawing(random)));
        r.recDxfImpExpOpt.dbMassstab = round < 2 ? 100 : 20 + 30 * round;
        run(r);
        ASSERT_GT(cad.Shapes.size(), 40);
        auto bytes = [&] {
            const QString file = dir.filePath(QStringLiteral("texts.zokcad"));
            cad.SaveToFileRAW(file);
            QFile saved(file);
            EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
            return saved.readAll();
        };
        const QByteArray read = bytes();
        cad.UpdateTextAfterRatioChanged();
        EXPECT_TRUE(bytes() == read) << "a text of the read was not laid out for the new ratio";
    }
}
