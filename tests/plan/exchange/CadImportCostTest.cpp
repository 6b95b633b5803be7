// The import of a drawing full of texts, lines and arcs ends in the same plan file as it
// always did (the GUIDs aside, which are fresh each time), and the texts find their fonts by
// the installed families whatever the case of the name.
#include "tests/plan/exchange/CadImportFixture.h"

#include "plan/shapes/TextObject.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;

namespace {

// Styles naming an installed family in its own and in lower case, and a family that is not
// installed (measured as Arial).
const QStringList styledLayers { "0", "LAYER", "2", "Walls", "62", "3", "70", "0", "0", "ENDTAB",
    "0", "TABLE", "2", "STYLE", "0", "STYLE", "2", "Own", "70", "0", "40", "0", "3",
    "DejaVu Sans", "0", "STYLE", "2", "Lower", "70", "0", "40", "0", "3", "dejavu sans", "0",
    "STYLE", "2", "Missing", "70", "0", "40", "0", "3", "No Such Family 7" };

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
            QString::number(i % 4 == 3 ? 30 : 0), "1",
            QStringLiteral("Raum %1 Gr%%252n").arg(i) };
    }
    return dxfDrawing(6, styledLayers, {}, e);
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

class CadImportCost : public CadImport
{
};

} // namespace

TEST_F(CadImportCost, SavedPlanOfAMixedDrawingIsUnchanged)
{
    import(mixedDrawing());
    ASSERT_EQ(cad.Shapes.size(), 180);
    const QString file = dir.filePath(QStringLiteral("mixed.zokcad"));
    cad.SaveToFileRAW(file);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    const QByteArray masked = withoutGuids(bytes);
    EXPECT_NE(masked, bytes) << "the GUIDs were not found in the file";
    const QByteArray hash = QCryptographicHash::hash(masked, QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(hash.toStdString(), std::string("0d10dc64b4a9d040a99599e041295ad6bc69b28226b5a93c6e490a82cf367970")) << "masked size " << masked.size();
}
