#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"

#include <array>
#include <limits>

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QString>
#include <QStringList>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

class TPlanShapeHost;

// What the plan's texts share for layout and drawing: the auto fields, the font heights
// derived from a size in millimetres on paper and the ascent term of the font's own tables.

// The five auto fields replaced, each in every occurrence and without regard to case:
// "<Datum>" by AToday as short date of AFormat, "<Dokument>" by the control's document
// title, "<Maßstab>" by its scale denominator as float text, "<Pfad>" and "<Datei>" by the
// folder and name of its current plan file.
QString ReplaceTextAutoFields(const QString &AText, const TPlanShapeHost &ACad,
    platform::rtl::TDateTime AToday, const platform::rtl::TFormatSettings &AFormat);

// The lines of a text: split at every CR LF, never at a lone CR or LF; at least one line.
QStringList TextLines(const QString &AText);

// The drawing height of a size in millimetres at a zoom: -(s x 72/25.4 x zoom) x ppi / 72,
// truncated; values between -1 and 0 give -1, exactly 0 gives 1. Heights beyond the int
// range saturate; a size that is not a number gives 0.
int TextDrawingFontHeight(double ASizeMM, double AZoom, int APixelsPerInch);

// The Mac ascent of the canvas font at its pixel size, from the font's horizontal header
// table; a font without such tables gives its ascent.
int TextMacAscent(const platform::canvas::TCanvas &ACanvas);

// The canvas font as TCanvas::ToQFont makes it; on the application's thread the same font
// object for the same name, height and style, until the application's fonts change.
QFont TextQFont(const platform::canvas::TCanvas &ACanvas);

// The advances of single characters of one font, each exactly as the metrics'
// horizontalAdvance(QChar) gives it, measured at the first ask. Every measurement locks the
// font engine's lock; a text laid out character by character asks the table instead.
class TTextAdvances
{
public:
    explicit TTextAdvances(const QFontMetrics &AMetrics);
    int Of(QChar AChar)
    {
        const char16_t u = AChar.unicode();
        if (u < FLatin.size()) {
            int &a = FLatin[u];
            if (a == NotMeasured)
                a = FMetrics.horizontalAdvance(AChar);
            return a;
        }
        return other(AChar);
    }
    const QFontMetrics &Metrics() const { return FMetrics; }

private:
    static constexpr int NotMeasured = std::numeric_limits<int>::min();
    int other(QChar AChar);
    QFontMetrics FMetrics;
    std::array<int, 256> FLatin;
    QHash<char16_t, int> FOther;
};

// The table of the metrics' font on the application's thread, kept with the font until the
// application's fonts change; null off that thread and without an application.
TTextAdvances *TextAdvancesOf(const QFontMetrics &AMetrics);

} // namespace plan
