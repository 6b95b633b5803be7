/*
 * Prepares plan texts for layout and drawing: fills in the auto fields, splits lines, turns
 * millimetre sizes into font heights and supplies fonts with their measures. Font lookups share
 * one cache that belongs to the application's thread, and it is emptied when the font database
 * changes. On other threads fonts and ascents are made afresh for each call and TextAdvancesOf
 * gives null, so its callers need their own way to measure. An advance table stays valid until it
 * is evicted or the fonts change, so its pointer should not be kept beyond one layout.
 */
#include "plan/shapes/TextLayoutSupport.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/DateTimeFormat.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QRawFont>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace plan {

QString ReplaceTextAutoFields(const QString &AText, const TPlanShapeHost &ACad,
    platform::rtl::TDateTime AToday, const platform::rtl::TFormatSettings &AFormat)
{
    // The fields are filled one after another in the same string, so a "<Pfad>" inside the
    // document title is filled in too, while a "<Datum>" there stays as it is.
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
    // The size goes through points to pixels, negative for a character height. At zoom 1 and 96
    // pixels per inch, 3.5 mm is about 9.92 points or 13.23 pixels, which gives -13.
    double h = -(ASizeMM * 72 / 25.4 * AZoom) * APixelsPerInch / 72;
    // Tested first, because NaN fails every comparison below and would reach the conversion to
    // int, which is undefined for it.
    if (std::isnan(h))
        return 0;
    if (h > -1 && h < 0)
        h = -1;
    if (h == 0)
        return 1;
    constexpr double limit = std::numeric_limits<int>::max();
    if (h >= limit)
        return std::numeric_limits<int>::max();
    // Saturates at the negated maximum and not at the int minimum, whose absolute value does not
    // fit an int.
    if (h <= -limit)
        return -std::numeric_limits<int>::max();
    return int(std::trunc(h));
}

namespace {

// Reads two bytes, high byte first; the caller makes sure that both lie in the table. The bytes
// are made unsigned before they are joined: FF 38 is 65336, or -200 when signed.
int bigEndian16(const QByteArray &table, int offset, bool isSigned)
{
    const auto hi = std::uint8_t(table.at(offset));
    const auto lo = std::uint8_t(table.at(offset + 1));
    const int value = (hi << 8) | lo;
    return isSigned && value >= 0x8000 ? value - 0x10000 : value;
}

int macAscentOf(const QFont &font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid()) {
        const QByteArray hhea = raw.fontTable("hhea");
        const QByteArray head = raw.fontTable("head");
        // The sizes cover just the two bytes read at offset 4 and at offset 18.
        if (hhea.size() >= 6 && head.size() >= 20) {
            const int ascender = bigEndian16(hhea, 4, true);
            const int unitsPerEm = bigEndian16(head, 18, false);
            // Scales font units to pixels and keeps a zero unit count out of the division: an
            // ascender of 1900 at 2048 units and 16 pixels is 14.84, rounded to 15.
            if (unitsPerEm > 0)
                return int(std::lround(double(ascender) * raw.pixelSize() / unitsPerEm));
        }
    }
    return QFontMetrics(font).ascent();
}

// The fonts of the application's thread by what the canvas makes them of, with their Mac
// ascents once asked for. A font made afresh looks its engine up again, which costs more than
// laying out a short text; the fonts are dropped when the application's fonts change and
// with the application.
class TextFonts
{
public:
    struct TEntry
    {
        QFont Font;
        int MacAscent = -1; // not measured yet
    };

    // Null off the application's thread and without an application.
    static TextFonts *ofThisThread()
    {
        // The cache has no lock; it relies on this test to keep other threads out.
        if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
            return nullptr;
        static TextFonts *fonts = nullptr;
        if (!fonts) {
            fonts = new TextFonts;
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                [] {
                    fonts->FEntries.clear();
                    fonts->FAdvances.clear();
                });
            QObject::connect(qGuiApp, &QObject::destroyed, [] {
                delete fonts;
                // Set to null so that a later application object starts a new cache with its own
                // connections.
                fonts = nullptr;
            });
        }
        return fonts;
    }

    TEntry &entryOf(const platform::canvas::TCanvas &ACanvas)
    {
        const platform::canvas::TFont &f = ACanvas.Font();
        // The sign of the height does not count and 0 is taken as 1, so -13 and 13 share one
        // entry.
        const TKey key { f.Name, std::max(1, std::abs(f.Height())), f.Style };
        auto it = FEntries.find(key);
        if (it == FEntries.end()) {
            // Plans use few fonts; a run of sizes never grows the list without bound.
            if (FEntries.size() >= 512)
                FEntries.clear();
            it = FEntries.insert(key, TEntry { ACanvas.ToQFont() });
        }
        // The reference points into the hash; a later insertion or clearing may invalidate it, so
        // it is for immediate use.
        return *it;
    }

    // The advance table of the metrics' font: the fonts of one layout come in runs, so the
    // last asked stands first.
    TTextAdvances &advancesOf(const QFontMetrics &AMetrics)
    {
        for (auto it = FAdvances.begin(); it != FAdvances.end(); ++it) {
            if ((*it)->Metrics() == AMetrics) {
                if (it != FAdvances.begin())
                    std::rotate(FAdvances.begin(), it, it + 1);
                return *FAdvances.front();
            }
        }
        if (FAdvances.size() >= 64)
            FAdvances.pop_back();
        FAdvances.insert(FAdvances.begin(), std::make_unique<TTextAdvances>(AMetrics));
        return *FAdvances.front();
    }

private:
    struct TKey
    {
        QString Name;
        int Pixels;
        platform::canvas::TFontStyles Style;
        bool operator==(const TKey &o) const
        {
            return Pixels == o.Pixels && Style == o.Style && Name == o.Name;
        }
        friend size_t qHash(const TKey &k, size_t seed)
        {
            // Has to cover the same fields as operator==, so that equal keys get equal hashes.
            return qHashMulti(seed, k.Name, k.Pixels, k.Style);
        }
    };
    QHash<TKey, TEntry> FEntries;
    // Held by pointer, so a table keeps its address while the list is reordered or grows.
    std::vector<std::unique_ptr<TTextAdvances>> FAdvances;
};

} // namespace

QFont TextQFont(const platform::canvas::TCanvas &ACanvas)
{
    TextFonts *fonts = TextFonts::ofThisThread();
    return fonts ? fonts->entryOf(ACanvas).Font : ACanvas.ToQFont();
}

TTextAdvances::TTextAdvances(const QFontMetrics &AMetrics)
    : FMetrics(AMetrics)
{
    // The array has no values of its own yet, and Of measures just the entries that hold this
    // mark.
    FLatin.fill(NotMeasured);
}

int TTextAdvances::other(QChar AChar)
{
    // Characters from 256 upwards go into the hash, which grows with the characters in use.
    auto it = FOther.constFind(AChar.unicode());
    if (it == FOther.constEnd())
        it = FOther.insert(AChar.unicode(), FMetrics.horizontalAdvance(AChar));
    return *it;
}

TTextAdvances *TextAdvancesOf(const QFontMetrics &AMetrics)
{
    TextFonts *fonts = TextFonts::ofThisThread();
    return fonts ? &fonts->advancesOf(AMetrics) : nullptr;
}

int TextMacAscent(const platform::canvas::TCanvas &ACanvas)
{
    TextFonts *fonts = TextFonts::ofThisThread();
    if (!fonts)
        return macAscentOf(ACanvas.ToQFont());
    TextFonts::TEntry &entry = fonts->entryOf(ACanvas);
    // Measured once per cached font. macAscentOf does not touch the cache, so the entry stays
    // valid across the call.
    if (entry.MacAscent < 0)
        entry.MacAscent = macAscentOf(entry.Font);
    return entry.MacAscent;
}

} // namespace plan
