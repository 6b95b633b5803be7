#include "plan/shapes/BaseShape.h"

#include "plan/core/GeometricOps.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <cmath>

// A shape's hatch as pattern text: written as calls of the library's pattern builder, read
// from pattern files of angle, origin, offsets and dashes.

namespace plan {

namespace {

using platform::rtl::TFormatSettings;

// Pattern files are read and written with "." as the decimal separator whatever the
// program's regional settings: "," separates their fields.
const TFormatSettings &patternFormat()
{
    static const TFormatSettings format = TFormatSettings::Invariant();
    return format;
}

QString number(double AValue)
{
    return platform::rtl::FloatToStr(AValue, patternFormat());
}

// The text of a pattern file: a byte order mark chooses UTF-8 or UTF-16, else code page 1252.
QString decodePatternText(const QByteArray &ABytes)
{
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(ABytes.mid(3));
    if (ABytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(ABytes.mid(2));
    if (ABytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(ABytes.mid(2));
    return platform::rtl::Cp1252ToString(ABytes);
}

double numberOr(const QString &AText, double ADefault)
{
    return platform::rtl::StrToFloatDef(AText, ADefault, patternFormat());
}

} // namespace

void TBaseShape::SaveSchraffurToFile(const QString &AFileName) const
{
    QString text;
    for (const TSchraffur &f : Schraffur) {
        QStringList dashes;
        for (double dash : f.LinienSegs)
            dashes.append(number(dash));
        text += QStringLiteral("   AddToCurLibSchraffur(") + number(f.Scale) + QLatin1Char(',')
            + number(f.Angle) + QStringLiteral(", MyPoint(") + number(f.InsP.X) + QLatin1Char(',')
            + number(f.InsP.Y) + QStringLiteral("), ") + number(f.XOffset) + QStringLiteral(", ")
            + number(f.YOffset) + QStringLiteral(", ")
            + (f.RotateWithShape ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(", [") + dashes.join(QLatin1Char(','))
            + QStringLiteral("], 'name);\r\n");
    }
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw platform::rtl::EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, file.errorString()));
    const QByteArray bytes = platform::rtl::StringToCp1252(text);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw platform::rtl::EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(AFileName, file.errorString()));
}

void TBaseShape::LoadSchraffurFromFile(const QString &AFileName)
{
    if (!QFileInfo::exists(AFileName))
        return;
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::rtl::EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, file.errorString()));
    ClearSchraffur();
    const QString text = decodePatternText(file.readAll());
    const QString name = QFileInfo(AFileName).fileName();
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString &line : text.split(lineBreak)) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('*')))
            continue;
        QStringList fields;
        SplitText(line, QStringLiteral(","), &fields);
        if (fields.size() <= 4)
            continue;
        const double a = -platform::rtl::StrToFloat(fields[0], patternFormat());
        const TMyPoint origin
            = MyPoint(float(numberOr(fields[1], 0)), float(-numberOr(fields[2], 0)));
        const double dx = numberOr(fields[3], 0.1);
        const double dy = numberOr(fields[4], 0.1);
        QList<double> dashes;
        if (fields.size() == 5)
            dashes.append(0.5);
        for (qsizetype i = 5; i < fields.size(); ++i)
            dashes.append(numberOr(fields[i], 0.1));

        // The file gives the spacing across the lines (dy) and the shift along them (dx);
        // the hatch keeps the step from one line's start to the next in drawing axes.
        const double ox = origin.X, oy = origin.Y;
        double ux = 0, uy = 0;
        RotatePoint(ox + 100000, oy, ox, oy, a, ux, uy);
        const double len = std::hypot(ux - ox, uy - oy);
        ux = (ux - ox) / len;
        uy = (uy - oy) / len;
        double n0x = 0, n0y = 0;
        RotatePoint(ox + dy * ux, oy + dy * uy, ox, oy, 90, n0x, n0y);
        const double nx = n0x - dx * ux, ny = n0y - dx * uy;
        double ix = 0, iy = 0;
        bool parallel = false;
        LineIntersection(n0x - 10000 * ux, n0y - 10000 * uy, n0x + 10000 * ux, n0y + 10000 * uy, ox,
            100000, ox, -100000, ix, iy, parallel);
        const double xOffset = parallel ? -dy : -(nx - ox);
        const double yOffset = parallel ? dx : ny - oy;
        AddSchraffur(1.0, a, origin, xOffset, yOffset, false, dashes, name, stUserDefined, 1);
    }
}

} // namespace plan
