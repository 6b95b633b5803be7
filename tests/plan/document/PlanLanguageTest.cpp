/*
 * Checks the language table of a `TZokCad` and the texts drawn from it: the look-up by key, the
 * tool captions and the description of the last operation. The table is one flat list, with the
 * German entries (`LID` 0) before the English ones (`LID` 1), and the tests read it directly as
 * well as through the look-up. The chosen language is state of the `cad` object, so a test sets it
 * before reading a text that depends on it.
 */
#include "plan/document/ZokCad.h"

#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace plan;

namespace {

// GoogleTest builds a new fixture for each test, so a language switch or a refilled table in one
// test does not reach the next.
struct PlanLanguage : ::testing::Test
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };

    // The default passed is empty, so a key without an entry shows up as an empty text.
    QString text(const char16_t *key) const { return cad.GetLangText(QString::fromUtf16(key), {}); }
};

// Keeps table order and duplicates, because the tests check both positions and uniqueness.
QStringList keysOf(const TArrLangResources &table, int lid)
{
    QStringList keys;
    for (const TLangResources &entry : table)
        if (entry.LID == lid)
            keys << entry.Identifier;
    return keys;
}

} // namespace

TEST_F(PlanLanguage, TableHasBothBlocksInTheirOrder)
{
    const TArrLangResources &table = cad.LangResources();
    // An assertion that ends the test, since the loop below indexes up to entry 269.
    ASSERT_EQ(table.size(), 270);
    for (int i = 0; i < 270; ++i)
        EXPECT_EQ(table[i].LID, i < 135 ? 0 : 1) << "entry " << i;

    const QStringList german = keysOf(table, 0);
    const QStringList english = keysOf(table, 1);
    // The set drops duplicates, so it reaches 135 only if the keys all differ.
    EXPECT_EQ(QSet<QString>(german.begin(), german.end()).size(), 135) << "no key twice";
    EXPECT_EQ(german.first(), QStringLiteral("mbreite"));
    EXPECT_EQ(german.last(), QStringLiteral("auswahlmodus"));
    // `indexOf` gives -1 for a missing key, but that cannot pass here: without the first key the
    // second would have to be at 0, where "mbreite" stands.
    EXPECT_EQ(german.indexOf(QStringLiteral("lspiralstair")),
        german.indexOf(QStringLiteral("lfoermigetreppe")) + 1);

    // English: the spiral stair follows "gruen", its hint and the selection mode come last;
    // every other key keeps the German order.
    EXPECT_EQ(english.indexOf(QStringLiteral("lspiralstair")),
        english.indexOf(QStringLiteral("gruen")) + 1);
    // Of the 135 English keys, `mid(133)` leaves entries 133 and 134, so this also fixes the end
    // of the block.
    EXPECT_EQ(english.mid(133),
        QStringList({ QStringLiteral("spiralstairmsg1"), QStringLiteral("auswahlmodus") }));
    // With the three moved keys taken out, 132 remain on each side and must match in order.
    // `removeOne` drops only the first match, so a second copy in the English block would break
    // the comparison.
    QStringList rest = german;
    for (const char *moved : { "lspiralstair", "spiralstairmsg1", "auswahlmodus" })
        rest.removeOne(QString::fromLatin1(moved));
    QStringList englishRest = english;
    for (const char *moved : { "lspiralstair", "spiralstairmsg1", "auswahlmodus" })
        englishRest.removeOne(QString::fromLatin1(moved));
    EXPECT_EQ(englishRest, rest);

    // Refilling starts from an empty table.
    cad.FillLangResources();
    // Appending to the old entries would give 540.
    EXPECT_EQ(cad.LangResources().size(), 270);
}

TEST_F(PlanLanguage, EveryKeyHasATextInBothLanguages)
{
    // The German keys serve for both languages, so a key lacking its English entry fails in the
    // second pass.
    const QStringList keys = keysOf(cad.LangResources(), 0);
    for (const TZokLanguagesSet language : { lgGerman, lgEnglish }) {
        cad.SetLanguage(language);
        for (const QString &key : keys)
            EXPECT_FALSE(cad.GetLangText(key, {}).isEmpty())
                << key.toStdString() << " in language " << int(language);
    }
}

TEST_F(PlanLanguage, LookUpIsExactAndFallsBackToTheDefault)
{
    struct Case
    {
        const char16_t *key;
        const char16_t *german;
        const char16_t *english;
    };
    // "Neck" and "neck" differ only in case yet have their own texts, so a look-up ignoring case
    // would fail one of them. "Kreis" is a miss, and the leading blanks of "mbreite" and
    // "reihenje" must survive.
    const Case cases[] = {
        { u"Neck", u"N-Eck", u"N-Sided Polygon" },
        { u"neck", u"n-Eck", u"n-sided polygon" },
        { u"Kreis", u"", u"" },
        { u"auswahlmodus", u"Auswahlmodus ändern", u"Change Selection Mode" },
        { u"grün", u"grün", u"Green" },
        { u"gruen", u"gruen", u"Green" },
        { u"laenge=", u"Länge=", u"Length=" },
        { u"mbreite", u" m,   Breite", u" m,   Width" },
        { u"reihenje", u" Reihen je ", u" Rows - " },
        { u"richtungsangabe", u"Richtungsangabe", u"Direction" },
        { u"weiß", u"weiß", u"White" },
        { u"", u"", u"" },
    };
    for (const Case &c : cases) {
        cad.SetLanguage(lgGerman);
        EXPECT_EQ(text(c.key), QString::fromUtf16(c.german))
            << QString::fromUtf16(c.key).toStdString();
        cad.SetLanguage(lgEnglish);
        EXPECT_EQ(text(c.key), QString::fromUtf16(c.english))
            << QString::fromUtf16(c.key).toStdString();
    }
    // The loop leaves the language at English, so the fallback is checked in that language.
    EXPECT_EQ(cad.GetLangText(QStringLiteral("Kreis"), QStringLiteral("fallback")),
        QStringLiteral("fallback"));
}

TEST_F(PlanLanguage, ToolCaptionsByGroup)
{
    // Keys of the tools whose caption comes from the table, and the captions that read the
    // same in both languages.
    int keyed = 0;
    int fixed = 0;
    int none = 0;
    // Each mode raises exactly one of the three counters, so the totals expected below (72 + 14 +
    // 9) also require 95 modes in all.
    for (int m = 0; m < OperationModeCount; ++m) {
        const auto mode = TOperationMode(m);
        const TOperationModeCaption source = OperationModeCaptionSource(mode);
        cad.SetLanguage(lgGerman);
        const QString german = cad.OperationModeToString(mode);
        cad.SetLanguage(lgEnglish);
        const QString english = cad.OperationModeToString(mode);
        // The key is tested first, so a source with both a key and a fixed caption would count as
        // keyed.
        if (source.Key) {
            ++keyed;
            const QString key = QString::fromUtf16(source.Key);
            // Reading the English caption left the language at English, so it has to be switched
            // back before the German look-up.
            cad.SetLanguage(lgGerman);
            EXPECT_EQ(german, cad.GetLangText(key, {})) << "mode " << m;
            cad.SetLanguage(lgEnglish);
            EXPECT_EQ(english, cad.GetLangText(key, {})) << "mode " << m;
            // A key missing from the table would make both sides of the comparison above empty and
            // equal; this catches that.
            EXPECT_FALSE(german.isEmpty()) << "mode " << m;
            EXPECT_FALSE(english.isEmpty()) << "mode " << m;
        } else if (source.FixedCaption) {
            ++fixed;
            EXPECT_EQ(german, QString::fromUtf16(source.FixedCaption)) << "mode " << m;
            EXPECT_EQ(english, german) << "mode " << m;
        } else {
            ++none;
            EXPECT_TRUE(german.isEmpty()) << "mode " << m;
            EXPECT_TRUE(english.isEmpty()) << "mode " << m;
        }
    }
    EXPECT_EQ(keyed, 72);
    EXPECT_EQ(fixed, 14);
    EXPECT_EQ(none, 9);

    struct Case
    {
        TOperationMode mode;
        const char16_t *german;
        const char16_t *english;
    };
    // Samples from the three groups: `omWall` and `omWallMode1` share a caption, `omScaleRuler`
    // keeps its fixed German one in English, and `omScale` has none.
    const Case cases[] = {
        { omWall, u"Zusammenhängende Wand", u"Wall" },
        { omWallMode1, u"Zusammenhängende Wand", u"Wall" },
        { omSwitchDynamicGroupMode, u"Auswahlmodus ändern", u"Change Selection Mode" },
        { omScaleRuler, u"Maßstabsleiste", u"Maßstabsleiste" },
        { omPolyangle, u"N-Eck", u"N-Sided Polygon" },
        { omCircle2, u"Kreis durch 2 Punkte", u"Circle Through Two Points" },
        { omZoomInRect, u"Vegrößerungsbereich mit der Maus aufziehen", u"Zoom Area" },
        { omFireBrigadeAccessCurve, u"Feuerwehrzufahrt - Kurve", u"Feuerwehrzufahrt - Kurve" },
        { omScale, u"", u"" },
        { omNothing, u"", u"" },
        { omEnhGrapic, u"", u"" },
    };
    for (const Case &c : cases) {
        cad.SetLanguage(lgGerman);
        EXPECT_EQ(cad.OperationModeToString(c.mode), QString::fromUtf16(c.german)) << int(c.mode);
        cad.SetLanguage(lgEnglish);
        EXPECT_EQ(cad.OperationModeToString(c.mode), QString::fromUtf16(c.english)) << int(c.mode);
    }
}

TEST_F(PlanLanguage, LastOperationAndTextsTakenAtCreation)
{
    // Starts non-empty so that the check below proves the call overwrites it even when there is no
    // operation to describe.
    QString description = QStringLiteral("old");
    EXPECT_EQ(cad.GetLastOperation(description), omNothing);
    EXPECT_TRUE(description.isEmpty());

    // The mode is stored before the language changes, yet the description comes out in English:
    // its text is looked up at the time of the call.
    cad.FLastOperationMode = omCircle3;
    cad.SetLanguage(lgEnglish);
    EXPECT_EQ(cad.GetLastOperation(description), omCircle3);
    EXPECT_EQ(description, QStringLiteral("Circle Through Three Points"));

    // The arrow label was taken in German when the control was made and stays so.
    EXPECT_EQ(cad.DefaultArrowOptions.F_SP1, QStringLiteral("Richtungsangabe"));
}
