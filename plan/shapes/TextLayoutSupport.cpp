#include "plan/shapes/TextLayoutSupport.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/DateTimeFormat.h"

#include <QFontMetrics>
#include <QRawFont>

#include <cmath>
#include <limits>

namespace plan {

QString ReplaceTextAutoFields(const QString &AText, const TPlanShapeHost &ACad,
    platform::rtl::TDateTime AToday, const platform::rtl::TFormatSettings &AFormat)
{
    QString text = AText;
    text.replace(
        QStringLiteral("<Datum>"), platform::rtl::DateToStr(AToday, AFormat), Qt::CaseInsensitive);
    text.replace(QStringLiteral("<Dokument>"), ACad.DocumentTitle, Qt::CaseInsensitive);
    text.replace(QStringLiteral("<Maßstab>"), platform::rtl::FloatToStr(ACad.Ratio(), AFormat),
        Qt::CaseInsensitive);
    text.replace(QStringLiteral("<Pfad>"), ACad.FBasePath, Qt::CaseInsensitive);
    text.replace(QStringLiteral("<Datei>"), ACad.FBaseFile, Qt::CaseInsensitive);
    return text;
}

QStringList TextLines(const QString &AText)
{
    // The marker stands for a line break while the text is split.
    const QString marker = QStringLiteral("<ZUMB_>");
    QString marked = AText;
    marked.replace(QStringLiteral("\r\n"), marker);
    QStringList lines;
    SplitText(marked, marker, &lines);
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

int TextDrawingFontHeight(double ASizeMM, double AZoom, int APixelsPerInch)
{
    double h = -(ASizeMM * 72 / 25.4 * AZoom) * APixelsPerInch / 72;
    if (std::isnan(h))
        return 0;
    if (h > -1 && h < 0)
        h = -1;
    if (h == 0)
        return 1;
    constexpr double limit = std::numeric_limits<int>::max();
    if (h >= limit)
        return std::numeric_limits<int>::max();
    if (h <= -limit)
        return -std::numeric_limits<int>::max();
    return int(std::trunc(h));
}

namespace {

int bigEndian16(const QByteArray &table, int offset, bool isSigned)
{
    const auto hi = std::uint8_t(table.at(offset));
    const auto lo = std::uint8_t(table.at(offset + 1));
    const int value = (hi << 8) | lo;
    return isSigned && value >= 0x8000 ? value - 0x10000 : value;
}

} // namespace

int TextMacAscent(const platform::canvas::TCanvas &ACanvas)
{
    const QFont font = ACanvas.ToQFont();
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid()) {
        const QByteArray hhea = raw.fontTable("hhea");
        const QByteArray head = raw.fontTable("head");
        if (hhea.size() >= 6 && head.size() >= 20) {
            const int ascender = bigEndian16(hhea, 4, true);
            const int unitsPerEm = bigEndian16(head, 18, false);
            if (unitsPerEm > 0)
                return int(std::lround(double(ascender) * raw.pixelSize() / unitsPerEm));
        }
    }
    return QFontMetrics(font).ascent();
}

} // namespace plan
