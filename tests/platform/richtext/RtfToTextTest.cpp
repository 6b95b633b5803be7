/*
 * Pins down the plain text that RtfToText extracts from RTF, mainly through a table of small
 * inputs with their exact results. One test runs the table once, and another runs it from eight
 * threads at the same time to show that calls do not disturb each other. Separate tests cover
 * input given as a QString and extremely deep nesting. Damaged input is expected to yield the text
 * read up to the fault, not an error.
 */
#include "platform/richtext/RtfToText.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::richtext::RtfToText;

namespace {

struct Case
{
    const char *name;
    const char *rtf;
    // UTF-16, as fromUtf16() below expects; both strings end at their first zero, so a case cannot
    // contain one.
    const char16_t *text;
};

const Case cases[] = {
    { "paragraphs, last mark adds nothing", R"({\rtf1\ansi Hello\par World\par})",
        u"Hello\r\nWorld" },
    { "text after the last mark", R"({\rtf1 Hello\par World})", u"Hello\r\nWorld" },
    { "empty last paragraph", R"({\rtf1 a\par\par})", u"a\r\n" },
    { "line break", R"({\rtf1 a\line b})", u"a\r\nb" },
    { "page and section breaks", R"({\rtf1 a\page b\sect c})", u"a\r\nb\r\nc" },
    { "tab", R"({\rtf1 a\tab b})", u"a\tb" },
    { "line ends in the source are not text", "{\\rtf1 a\r\nb\nc}", u"abc" },
    { "Windows-1252 hex", R"({\rtf1 \'e4\'f6\'fc\'df \'80 \'84x\'93})", u"äöüß € „x“" },
    { "unicode with one fallback", R"({\rtf1 \u8364?x})", u"€x" },
    { "unicode fallback as hex", R"({\rtf1 \u228\'e4!})", u"ä!" },
    { "unicode with two fallbacks", R"({\rtf1\uc2 \u8364xyz})", u"€z" },
    { "unicode without fallback", R"({\rtf1\uc0 \u8364 x})", u"€x" },
    { "negative unicode and surrogates", R"({\rtf1 \u-10179?\u-8704?})", u"😀" },
    { "fallback count is per group", R"({\rtf1 {\uc2 \u937??}\u937?a})", u"ΩΩa" },
    { "tables skipped",
        R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;}{\stylesheet{\s0 Normal;}}{\info{\title T}}Body})",
        u"Body" },
    { "starred destinations skipped",
        R"({\rtf1{\*\generator Writer 1.0;}{\*\unknown {nested} text}x})", u"x" },
    { "field shows its result", R"({\rtf1 Seite {\field{\*\fldinst PAGE}{\fldrslt 7}} von 9})",
        u"Seite 7 von 9" },
    { "field instruction without star", R"({\rtf1 {\field{\fldinst PAGE}{\fldrslt 2}}})", u"2" },
    { "pictures skipped", R"({\rtf1 a{\pict\pngblip 89504e470d0a}b})", u"ab" },
    { "pictures in shape groups skipped",
        R"({\rtf1 a{\*\shppict{\pict\pngblip 00}}{\nonshppict{\pict\wmetafile8 00}}b})", u"ab" },
    { "header and footer skipped", R"({\rtf1{\header Kopf\par}{\footer Fuss\par}Text})", u"Text" },
    { "table cells and rows",
        R"({\rtf1\trowd\cellx100\cellx200\pard\intbl a\cell b\cell\row\pard after\par})",
        u"a\tb\r\nafter" },
    { "cell with two paragraphs", R"({\rtf1\trowd\cellx100\pard\intbl x\par y\cell\row})",
        u"x\r\ny" },
    { "escaped characters", R"({\rtf1 \{a\}\\b})", u"{a}\\b" },
    { "special hyphens and spaces", R"({\rtf1 a\~b\-c\_d})", u"a\u00A0bc-d" },
    { "named characters", R"({\rtf1 \emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet})",
        u"—–‘’“”•" },
    { "binary data skipped", R"({\rtf1 a{\*\blob\bin3 {}x}b})", u"ab" },
    { "formatting words are not text", R"({\rtf1\ansi\deff0 {\b\i\fs28\cf1 bold} plain\par})",
        u"bold plain" },
    { "bad hex keeps what came before", R"({\rtf1 abc\par de\'zz fg})", u"abc\r\nde" },
    { "truncated text keeps what came before", R"({\rtf1 abc\par de)", u"abc\r\nde" },
    { "truncated control word", R"({\rtf1 abc\)", u"abc" },
    { "text after the closing brace ignored", R"({\rtf1 a}trailing)", u"a" },
    { "empty", "", u"" },
    { "plain text stays plain text", "Hello", u"Hello" },
};

} // namespace

TEST(RtfToText, Cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(RtfToText(QByteArrayView(c.rtf)), QString::fromUtf16(c.text)) << c.name;
}

TEST(RtfToText, TextFormTakesCharactersAboveAsciiAsTheyAre)
{
    EXPECT_EQ(
        RtfToText(QStringLiteral("{\\rtf1 Grüße € \\u937?Ω 😀}")), QStringLiteral("Grüße € ΩΩ 😀"));
    EXPECT_EQ(RtfToText(QStringLiteral("{\\rtf1 a\\'e4b}")), QStringLiteral("aäb"));
}

TEST(RtfToText, DeepNestingIsRefusedWithoutACrash)
{
    const QByteArray deep
        = "{\\rtf1 a" + QByteArray(100000, '{') + "b" + QByteArray(100000, '}') + "}";
    // The text before the nested groups is kept, but the b inside them is not.
    EXPECT_EQ(RtfToText(deep), QStringLiteral("a"));
}

TEST(RtfToText, ConcurrentCallsGiveTheSameResults)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, with one element for each, so no two threads write to the
    // same counter and no lock is needed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 200; ++round) {
                for (const Case &c : cases) {
                    if (RtfToText(QByteArrayView(c.rtf)) != QString::fromUtf16(c.text))
                        ++failures[t];
                }
            }
        });
    }
    // The counters may be read only after joining, and destroying a thread that is still joinable
    // would end the program.
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}
