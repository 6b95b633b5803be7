// The fonts an import's texts are laid out with are kept per name, height and style: every
// metric the layout reads comes out as from a font made afresh, also while the canvas font
// changes from call to call and the application's fonts change in between.
#include "plan/shapes/TextLayoutSupport.h"
#include "platform/canvas/Canvas.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using platform::canvas::TCanvas;

namespace {

// The Mac ascent read from a font made afresh: the hhea ascender scaled by the em.
int freshMacAscent(const QFont &font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray hhea = raw.fontTable("hhea"), head = raw.fontTable("head");
    if (raw.isValid() && hhea.size() >= 6 && head.size() >= 20) {
        const int ascender = qint16((quint8(hhea[4]) << 8) | quint8(hhea[5]));
        const int em = (quint8(head[18]) << 8) | quint8(head[19]);
        if (em > 0)
            return int(std::lround(double(ascender) * raw.pixelSize() / em));
    }
    return QFontMetrics(font).ascent();
}

const QString dejaVuFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

} // namespace

// Seeded random fonts (installed and missing families, heights of either sign and 0, every
// style bit) set on the canvas between calls; now and then an application font is added or
// removed, which changes the font database.
TEST(CadImportCostFonts, KeptFontsMeasureAsFreshOnes)
{
    const QStringList families { "DejaVu Sans", "DejaVu Serif", "Liberation Sans",
        "dejavu sans mono", "No Such Family 7", "Arial" };
    const QString sample = QStringLiteral("Raum 12 Gr\u00FCn \u00C4W iy%");
    std::mt19937 random(20261220);
    TCanvas canvas;
    int added = -1;
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        canvas.Font().Name = families[int(random() % families.size())];
        const int heights[] = { 0, 1, -1, int(random() % 400) - 200, -int(random() % 3000) };
        canvas.Font().SetHeight(heights[random() % 5]);
        canvas.Font().Style = platform::canvas::TFontStyles(random() % 16);
        if (i % 97 == 50) {
            if (added < 0) {
                added = QFontDatabase::addApplicationFont(dejaVuFile);
            } else {
                QFontDatabase::removeApplicationFont(added);
                added = -1;
            }
        }
        const QFont fresh = canvas.ToQFont();
        const QFont kept = plan::TextQFont(canvas);
        ASSERT_EQ(kept.key().toStdString(), fresh.key().toStdString());
        const QFontMetrics k(kept), f(fresh);
        ASSERT_EQ(k.ascent(), f.ascent());
        ASSERT_EQ(k.descent(), f.descent());
        ASSERT_EQ(k.height(), f.height());
        const platform::canvas::TTextMetric tm = canvas.GetTextMetrics();
        ASSERT_EQ(k.ascent() + k.descent(), tm.tmHeight);
        ASSERT_EQ(k.descent(), tm.tmDescent);
        const QString text = sample.left(int(random() % sample.size()) + 1);
        ASSERT_EQ(k.horizontalAdvance(text), f.horizontalAdvance(text));
        for (const QChar c : text)
            ASSERT_EQ(k.horizontalAdvance(c), f.horizontalAdvance(c)) << QString(c).toStdString();
        ASSERT_EQ(plan::TextMacAscent(canvas), freshMacAscent(fresh));
    }
    if (added >= 0)
        QFontDatabase::removeApplicationFont(added);
}

// The same font object while nothing changes; a new one after the application's fonts change
// and on another thread.
TEST(CadImportCostFonts, KeptUntilTheFontsChangeAndOnlyOnTheApplicationsThread)
{
    TCanvas canvas;
    canvas.Font().Name = QStringLiteral("DejaVu Sans");
    canvas.Font().SetHeight(-37);
    const QFont first = plan::TextQFont(canvas);
    EXPECT_TRUE(plan::TextQFont(canvas).isCopyOf(first));
    canvas.Font().Style = platform::canvas::fsBold;
    EXPECT_FALSE(plan::TextQFont(canvas).isCopyOf(first));
    EXPECT_TRUE(plan::TextQFont(canvas).bold());
    canvas.Font().Style = 0;
    EXPECT_TRUE(plan::TextQFont(canvas).isCopyOf(first));

    QFont other;
    QThread *thread = QThread::create([&] {
        TCanvas own;
        own.Font() = canvas.Font();
        other = plan::TextQFont(own);
    });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_FALSE(other.isCopyOf(first));
    EXPECT_EQ(other.key().toStdString(), first.key().toStdString());

    const int id = QFontDatabase::addApplicationFont(dejaVuFile);
    ASSERT_GE(id, 0);
    const QFont afterAdding = plan::TextQFont(canvas);
    EXPECT_FALSE(afterAdding.isCopyOf(first));
    QFontDatabase::removeApplicationFont(id);
    EXPECT_FALSE(plan::TextQFont(canvas).isCopyOf(afterAdding));
}
