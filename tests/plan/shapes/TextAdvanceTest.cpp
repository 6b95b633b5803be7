// The advances of single characters kept per font: every advance comes out as the font's
// own horizontalAdvance(QChar) of a font made afresh, for seeded random fonts and characters
// (Latin, other scripts, combining marks, surrogate halves, small capitals), asked again and
// again, while the canvas font changes between calls and the application's fonts change.
#include "plan/shapes/TextLayoutSupport.h"
#include "platform/canvas/Canvas.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QThread>

#include <gtest/gtest.h>

#include <random>

using platform::canvas::TCanvas;

namespace {

const QString dejaVuFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// A character of a mix of ranges: ASCII, Latin-1, the first byte's edges, Greek, Cyrillic,
// combining marks, CJK, surrogate halves, private use.
QChar randomChar(std::mt19937 &random)
{
    static const std::pair<char16_t, char16_t> ranges[] = { { 0x20, 0x7E }, { 0xA0, 0xFF },
        { 0x00, 0x1F }, { 0xF8, 0x10A }, { 0x391, 0x3C9 }, { 0x410, 0x44F }, { 0x300, 0x36F },
        { 0x4E00, 0x4E40 }, { 0xD800, 0xD803 }, { 0xDC00, 0xDC03 }, { 0xE000, 0xE004 },
        { 0xFFFD, 0xFFFF } };
    const auto &[from, to] = ranges[random() % std::size(ranges)];
    return QChar(char16_t(from + random() % (to - from + 1)));
}

} // namespace

TEST(TextAdvance, KeptAdvancesAreTheFontsOwn)
{
    const QStringList families { "DejaVu Sans", "DejaVu Serif", "Liberation Sans",
        "dejavu sans mono", "No Such Family 7", "Arial" };
    std::mt19937 random(20261220);
    TCanvas canvas;
    int added = -1;
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        canvas.Font().Name = families[int(random() % families.size())];
        const int heights[] = { 0, 1, -1, int(random() % 400) - 200, -int(random() % 3000) };
        canvas.Font().SetHeight(heights[random() % 5]);
        canvas.Font().Style = platform::canvas::TFontStyles(random() % 16);
        if (i % 71 == 35) {
            if (added < 0) {
                added = QFontDatabase::addApplicationFont(dejaVuFile);
            } else {
                QFontDatabase::removeApplicationFont(added);
                added = -1;
            }
        }
        const QFontMetrics kept(plan::TextQFont(canvas));
        const QFontMetrics fresh(canvas.ToQFont());
        plan::TTextAdvances *table = plan::TextAdvancesOf(kept);
        ASSERT_NE(table, nullptr);
        // Some characters come twice or more: those are answered from the table.
        for (int k = 0; k < 40; ++k) {
            const QChar c = randomChar(random);
            ASSERT_EQ(table->Of(c), fresh.horizontalAdvance(c)) << int(c.unicode());
            ASSERT_EQ(plan::TextAdvancesOf(kept)->Of(c), fresh.horizontalAdvance(c));
        }
    }
    if (added >= 0)
        QFontDatabase::removeApplicationFont(added);
}

// Fonts the canvas does not make: small capitals measure lower-case letters with the smaller
// font, and two fonts that differ only in that keep tables of their own.
TEST(TextAdvance, SmallCapitalsKeepTheirOwnTable)
{
    QFont plain(QStringLiteral("DejaVu Sans"));
    plain.setPixelSize(91);
    QFont small = plain;
    small.setCapitalization(QFont::SmallCaps);
    const QFontMetrics p(plain), s(small);
    const QString text = QStringLiteral("aBxy\u00E4\u00DF Qz");
    bool differs = false;
    for (int round = 0; round < 2; ++round) {
        for (const QChar c : text) {
            ASSERT_EQ(plan::TextAdvancesOf(p)->Of(c), QFontMetrics(plain).horizontalAdvance(c));
            ASSERT_EQ(plan::TextAdvancesOf(s)->Of(c), QFontMetrics(small).horizontalAdvance(c));
            differs |= plan::TextAdvancesOf(p)->Of(c) != plan::TextAdvancesOf(s)->Of(c);
        }
    }
    EXPECT_TRUE(differs);
}

// Off the application's thread there is no kept table; a table of one's own measures the same.
TEST(TextAdvance, NoKeptTableOffTheApplicationsThread)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    bool none = false;
    int own = -1;
    QThread *thread = QThread::create([&] {
        const QFontMetrics m(font);
        none = plan::TextAdvancesOf(m) == nullptr;
        plan::TTextAdvances table(m);
        own = table.Of(QLatin1Char('W'));
    });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_TRUE(none);
    EXPECT_EQ(own, QFontMetrics(font).horizontalAdvance(QLatin1Char('W')));
}
