// The language of text in RTF (\lang): read into the character format, where hyphenation
// finds its dictionary, and written back for the runs that carry one.
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace platform::richtext;

namespace {

// Windows language identifiers, the numbers that \lang carries; 1033 is the English of the United
// States.
constexpr int German = 1031;
constexpr int English = 1033;

// "text:language" for every run of the body, paragraphs separated by "|".
QString languages(const RichDocument &document)
{
    QStringList paragraphs;
    for (QTextBlock block = document.body()->begin(); block.isValid(); block = block.next()) {
        QStringList parts;
        // Qt joins neighbouring text of equal character format into one fragment, so the runs
        // listed here depend on the formats alone and not on how the text was inserted or spelled
        // in RTF.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Presence is tested before the value: a run without the property gives "-", while a
            // property holding 0 would give ":0" and show up as a difference.
            const QTextCharFormat format = it.fragment().charFormat();
            parts << it.fragment().text() + u':'
                    + (format.hasProperty(Prop::Language)
                            ? QString::number(format.intProperty(Prop::Language))
                            : QStringLiteral("-"));
        }
        // An empty paragraph has no fragments and adds an empty string, so a document that ends in
        // one gives a trailing "|".
        paragraphs << parts.join(u' ');
    }
    return paragraphs.join(u'|');
}

QTextCharFormat inLanguage(int language, bool bold = false)
{
    QTextCharFormat format;
    // Language 0 leaves the property unset instead of storing 0, which gives a run that carries no
    // language at all.
    if (language)
        format.setProperty(Prop::Language, language);
    if (bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

} // namespace

TEST(RtfLanguage, GermanAndEnglishRunsSurviveTheRoundTrip)
{
    RichDocument document;
    QTextCursor cursor(document.body());
    cursor.insertText(QStringLiteral("Silbentrennung "), inLanguage(German));
    cursor.insertText(QStringLiteral("hyphenation "), inLanguage(English));
    cursor.insertText(QStringLiteral("bold "), inLanguage(English, true));
    cursor.insertText(QStringLiteral("ohne"), inLanguage(0));
    // The second format belongs to the new paragraph's mark and not to its text, which gets its
    // own format in the next call; the check on the last block below reads this one.
    cursor.insertBlock(QTextBlockFormat(), inLanguage(English));
    cursor.insertText(QStringLiteral("Second paragraph"), inLanguage(English));

    const QByteArray rtf = RtfWriter::write(document);
    RichDocument copy;
    RtfReader::read(copy, rtf);
    // "bold " has the same language as "hyphenation " and stays a run of its own through its
    // weight alone.
    EXPECT_EQ(languages(copy),
        QStringLiteral(
            "Silbentrennung :1031 hyphenation :1033 bold :1033 ohne:-|Second paragraph:1033"))
        << rtf.toStdString();
    EXPECT_EQ(copy.body()->lastBlock().charFormat().intProperty(Prop::Language), English)
        << "the paragraph mark keeps its language, so typing there goes on in English";
    EXPECT_EQ(RtfWriter::write(copy), rtf) << "read and written again, nothing changes";
}

TEST(RtfLanguage, TextWithoutALanguageWritesNone)
{
    RichDocument document;
    QTextCursor cursor(document.body());
    cursor.insertText(QStringLiteral("Kein "), QTextCharFormat());
    cursor.insertText(QStringLiteral("Sprachkennzeichen"), inLanguage(0, true));
    cursor.insertBlock();
    const QByteArray rtf = RtfWriter::write(document);
    // The search is for a prefix, so \langfe or \langnp in the output would fail the test just as
    // \lang does.
    EXPECT_FALSE(rtf.contains("\\lang")) << rtf.toStdString();
    RichDocument copy;
    RtfReader::read(copy, rtf);
    EXPECT_EQ(languages(copy), QStringLiteral("Kein :- Sprachkennzeichen:-|"));
}

TEST(RtfLanguage, LanguageWordsOfOtherWriters)
{
    struct Case
    {
        const char *body;
        const char *expected;
    };
    // A blank right after a control word ends the word, other blanks are text. In "{\lang1033
    // group} after" the blank before "after" is therefore part of the second run, and with the one
    // that joins the runs two blanks are expected. In the \plain case " Deutsch" and " weiter"
    // come out as a single run, which shows that \plain goes back to the default 1031 and not to
    // no language.
    const Case cases[] = {
        { "\\lang1033 English\\par", "English:1033" },
        // \langnp is the language of text outside East Asian scripts, \langfe of East Asian
        // text only
        { "\\lang1033\\langfe2052\\langnp1031 Deutsch\\par", "Deutsch:1031" },
        { "\\langfe1041 Latin\\par", "Latin:-" },
        { "\\lang1024 none\\par", "none:-" },
        { "\\lang0 zero\\par", "zero:-" },
        { "\\lang999999 damaged\\par", "damaged:-" },
        { "{\\lang1033 group} after\\par", "group:1033  after:-" },
        { "\\lang1033 a\\plain b\\par", "a:1033 b:-" },
        // the document's default language is the language of text without its own
        { "\\deflang1031 {\\lang1033 English} Deutsch\\plain  weiter\\par",
            "English:1033  Deutsch weiter:1031" },
        { "\\deflang1031 {\\lang1024 keine} da\\par", "keine:-  da:1031" },
    };
    for (const Case &c : cases) {
        RichDocument document;
        RtfReader::read(document, QByteArray("{\\rtf1\\ansi ") + c.body + "}");
        EXPECT_EQ(languages(document), QString::fromUtf8(c.expected)) << c.body;
    }
}

TEST(RtfLanguage, StylesKeepTheirLanguage)
{
    RichDocument document;
    RtfReader::read(document,
        "{\\rtf1\\ansi{\\stylesheet{\\s1\\lang1033 English Style;}{\\s2\\b Plain Style;}}"
        "\\pard\\s1\\lang1033 text\\par}");
    const TParagraphStyle *english = document.style(QStringLiteral("English Style"));
    const TParagraphStyle *plain = document.style(QStringLiteral("Plain Style"));
    ASSERT_TRUE(english && plain);
    EXPECT_EQ(english->CharFormat.intProperty(Prop::Language), English);
    // The second style names no language, so nothing may carry over to it from the style read just
    // before.
    EXPECT_FALSE(plain->CharFormat.hasProperty(Prop::Language));
    const QByteArray rtf = RtfWriter::write(document);
    RichDocument copy;
    RtfReader::read(copy, rtf);
    ASSERT_TRUE(copy.style(QStringLiteral("English Style")));
    EXPECT_EQ(copy.style(QStringLiteral("English Style"))->CharFormat.intProperty(Prop::Language),
        English)
        << rtf.toStdString();
}
