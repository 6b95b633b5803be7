// Damaged RTF never crashes the reader or the plain-text converter. This file is built
// into its own executable with the address and undefined-behaviour sanitizers.

#include "ReferenceDocument.h"
#include "SampleDocument.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfToText.h"
#include "platform/richtext/RtfWriter.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>

using namespace platform::richtext;

// Qt and the font libraries keep caches until the process ends; they are not leaks of ours.
extern "C" const char *__asan_default_options()
{
    // The sanitizer's runtime looks this function up by its plain C name at start. Only the leak
    // report is switched off; bad memory accesses still end the run.
    return "detect_leaks=0";
}

namespace {

// Counts over many inputs, so a test can state how the whole batch should end instead of judging
// each damaged text on its own.
struct Outcome
{
    int read = 0;
    int refused = 0;
};

// Reads the text as a document and as plain text; only ERtfError may come out.
void feed(const QByteArray &rtf, Outcome &outcome, const std::string &what)
{
    // The result is not looked at; the call only has to survive. It stands outside the try block,
    // so an exception from the converter is not counted as a refusal but fails the test.
    RtfToText(rtf);
    RichDocument doc;
    try {
        RtfReader::read(doc, rtf);
        RtfWriter::write(doc); // whatever was read can be written
        // Counted only after writing has worked as well. An ERtfError thrown by the writer would
        // land among the refusals.
        ++outcome.read;
    } catch (const ERtfError &e) {
        // A refusal must say something, so an error without a message fails the test even though
        // it has the right type.
        EXPECT_FALSE(e.Message().isEmpty()) << what;
        ++outcome.refused;
    } catch (const std::exception &e) {
        ADD_FAILURE() << what << ": unexpected " << e.what();
    }
}

// The text comes from the writer itself, so the damaged inputs follow whatever the writer produces
// at present.
QByteArray referenceRtf()
{
    RichDocument doc;
    richtexttest::buildReferenceDocument(doc);
    return RtfWriter::write(doc);
}

QByteArray templateRtf()
{
    QFile file(QStringLiteral(RICHTEXT_FIXTURES "/intro.rtf"));
    // A file that cannot be opened gives an empty array, which the truncation test below rules out
    // before it starts.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PNG whose header claims a picture far too large to decode.
QByteArray hugePngHeader()
{
    QByteArray png = richtexttest::pngBytes(4, 4);
    // width and height are the first eight bytes of the IHDR data at offset 16
    const QByteArray huge = QByteArray::fromHex("000186a0"); // 100000
    // Replaces four bytes by four, so everything behind them keeps its place. Width and height are
    // stored with the high byte first. Decoded at four bytes a pixel, 100000 by 100000 would need
    // 40 GB.
    png.replace(16, 4, huge);
    png.replace(20, 4, huge);
    return png;
}

} // namespace

TEST(RtfFuzz, TruncationsOfTheReferenceDocument)
{
    const QByteArray rtf = referenceRtf();
    ASSERT_GT(rtf.size(), 1000);
    Outcome outcome;
    // Spreads the cuts so that there are at least 700, whatever the size: 1,399 bytes are cut at
    // every length, 7,000 bytes at every tenth. That leaves room above the 500 refusals asked for
    // below.
    const qsizetype step = qMax<qsizetype>(1, rtf.size() / 700);
    // Starts with an empty text, which has to be refused too, and stops short of the full length,
    // since the whole document would be read.
    for (qsizetype length = 0; length < rtf.size(); length += step)
        feed(rtf.left(length), outcome, "truncated at " + std::to_string(length));
    // every cut before the final brace leaves a group open
    EXPECT_EQ(outcome.read, 0);
    EXPECT_GT(outcome.refused, 500);
}

TEST(RtfFuzz, TruncationsOfAStoredTemplate)
{
    const QByteArray rtf = templateRtf();
    ASSERT_FALSE(rtf.isEmpty());
    Outcome outcome;
    // Expecting no success relies on the template ending with its closing brace. Further
    // characters after that brace could let one of the last cuts hold a complete document.
    for (qsizetype length = 0; length < rtf.size(); length += 3)
        feed(rtf.left(length), outcome, "template truncated at " + std::to_string(length));
    EXPECT_EQ(outcome.read, 0);
}

TEST(RtfFuzz, RandomByteFlips)
{
    const QByteArray sources[] = { referenceRtf(), templateRtf() };
    // The fixed seed makes a failure come back on the next run, and the round number in the
    // message points to the input. The distributions are left to the standard library, so another
    // library may damage other bytes.
    std::mt19937 random(20240517);
    Outcome outcome;
    for (const QByteArray &source : sources) {
        std::uniform_int_distribution<qsizetype> position(0, source.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> flips(1, 12);
        // bytes that steer the reader: group and control characters, digits, hex
        const char special[] = "{}\\'*0123456789abcdef- \r\n";
        // The array holds 25 characters and the closing nul, so sizeof gives 26. Both bounds of
        // the distribution are inclusive, and the last index wanted is 24.
        std::uniform_int_distribution<int> pick(0, int(sizeof(special)) - 2);
        // Odd rounds put in arbitrary bytes, even rounds only characters that mean something in
        // RTF. The latter get past the plain text and change groups, control words and numbers.
        for (int round = 0; round < 400; ++round) {
            QByteArray damaged = source;
            const int count = flips(random);
            for (int i = 0; i < count; ++i)
                damaged[position(random)] = round % 2 ? char(byte(random)) : special[pick(random)];
            feed(damaged, outcome, "flip round " + std::to_string(round));
        }
    }
    // Damaged text may still be readable, so neither count can be predicted. What matters is
    // checked inside feed: no crash and no other exception.
    EXPECT_GT(outcome.read + outcome.refused, 0);
}

TEST(RtfFuzz, RaggedTable)
{
    // every row with cell edges of its own, whole and cut at a few places
    const QByteArray rtf = sampledoc::tableRtf(800, true);
    Outcome outcome;
    feed(rtf, outcome, "ragged table");
    EXPECT_EQ(outcome.read, 1);
    // The step is a seventh in whole numbers: 7,001 bytes are cut at 1,000 to 7,000. The cuts may
    // end either way, so no count is expected of them.
    for (qsizetype length = rtf.size() / 7; length < rtf.size(); length += rtf.size() / 7)
        feed(rtf.left(length), outcome, "ragged table cut at " + std::to_string(length));
}

TEST(RtfFuzz, HostileStructures)
{
    // A sound picture, put into several cases as hex, so that there the structure around it is at
    // fault and not the picture data.
    const QByteArray png = richtexttest::pngBytes(4, 4);
    struct Case
    {
        const char *name;
        // Held as a byte array because many rows are put together from repeated parts, and because
        // one of them contains a nul that would end a C string.
        QByteArray rtf;
    };
    // Several rows sit on either side of a limit. Inside the document group 998 braces make 999
    // open groups, and the next row goes far beyond that. The binary count 2147483647 is the
    // largest int, and the row after it no longer fits. The row with nul bytes names its length,
    // since the count would otherwise stop at the first nul; the 17 bytes include the nul that
    // closes the literal.
    const Case cases[] = {
        { "nesting at the limit",
            "{\\rtf1" + QByteArray(998, '{') + "x" + QByteArray(998, '}') + "}" },
        { "nesting beyond the limit",
            "{\\rtf1" + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}" },
        { "only opening braces", QByteArray(50000, '{') },
        { "only closing braces", "{\\rtf1" + QByteArray(50000, '}') },
        { "huge binary count", "{\\rtf1 {\\pict\\pngblip\\bin2147483647 ab}}" },
        { "binary count beyond int", "{\\rtf1 {\\pict\\pngblip\\bin99999999999999 ab}}" },
        { "binary count negative", "{\\rtf1 \\bin-1 x}" },
        { "binary outside a picture", "{\\rtf1 a\\bin4 {}\\'b}" },
        { "picture claims a huge size",
            "{\\rtf1 "
            "{\\pict\\pngblip\\picw2000000000\\pich2000000000\\picwgoal2147483647\\pichgoal-"
            "5\\picscalex99999 "
                + png.toHex() + "}}" },
        { "picture header claims a huge image",
            "{\\rtf1 {\\pict\\pngblip " + hugePngHeader().toHex() + "}}" },
        { "picture odd hex digits", "{\\rtf1 {\\pict\\pngblip 89504}}" },
        { "picture inside a picture",
            "{\\rtf1 {\\pict\\pngblip {\\pict\\jpegblip 00} " + png.toHex() + "}}" },
        { "cell background picture alone",
            "{\\rtf1 {\\*\\clbgpict{\\pict\\pngblip " + png.toHex() + "}}x}" },
        { "deep nested tables",
            "{\\rtf1\\pard\\intbl\\itap64 "
            "x\\nestcell{\\*\\nesttableprops\\trowd\\cellx100\\nestrow}}" },
        { "nested row without cells",
            "{\\rtf1{\\*\\nesttableprops\\trowd\\nestrow\\nestrow}\\row\\row\\cell}" },
        { "rows without tables", "{\\rtf1\\row\\nestrow\\cell\\nestcell\\page\\sect}" },
        { "extreme numbers",
            "{\\rtf1\\fs2147483647\\fs-2147483648\\li99999999999\\sl-2147483648\\slmult1\\cellx-"
            "5\\cellx-5"
            "\\trleft2147483647\\cellx2147483647\\trrh-2147483648\\u-2147483648\\uc2147483647 "
            "x\\tx-9\\tx9999999999 y}" },
        { "table edges at the ends of the number range",
            "{\\rtf1\\trowd\\trleft2147483647\\cellx-2147483648\\cellx2147483647\\pard\\intbl "
            "x\\cell y\\cell z\\cell\\row"
            "\\trowd\\trleft-2147483648\\cellx2147483647\\trspdl2147483647\\pard\\intbl "
            "x\\cell\\row}" },
        { "many cells in a row",
            "{\\rtf1\\trowd" + QByteArray("\\cellx1").repeated(20000) + "\\pard\\intbl"
                + QByteArray("a\\cell").repeated(20000) + "\\row}" },
        { "colour and font indexes out of range",
            "{\\rtf1{\\colortbl;\\red999\\green-4\\blue3;}\\cf99999\\highlight-3\\f77 x"
            "\\clcbpat12345\\brdrcf-1\\cellx10\\pard\\intbl y\\cell\\row}" },
        { "style sheet nonsense",
            "{\\rtf1{\\stylesheet{{{\\s-5;}}}{\\*\\cellfmt\\clbrdrl\\brdrs}{\\s99999999999 "
            "a;;;}}\\s-5\\s99 x}" },
        { "fields without parts",
            "{\\rtf1{\\field}{\\field{\\fldrslt}}{\\field{\\*\\fldinst}}{\\field{\\*\\fldinst "
            "DOCVARIABLE}{\\fldrslt}}}" },
        { "docvar without parts", "{\\rtf1{\\*\\docvar}{\\*\\docvar{a}}{\\*\\docvar{}{}{}{}}}" },
        { "header in header", "{\\rtf1{\\header{\\header x}{\\footer y}}{\\footer{\\header z}}}" },
        { "starred group at the end", "{\\rtf1{\\*" },
        { "control word at the end", "{\\rtf1\\paperw" },
        { "nul bytes", QByteArray("{\\rtf1 a\0b\\'00c}", 17) },
        // once crashed the reader: the second header skipped the outermost group
        { "second header in the outermost group", "{\\rtf\\header\\header}\xE6" },
        { "picture in a picture in the outermost group", "{\\rtf1\\pict\\pict}\\par x" },
    };
    Outcome outcome;
    for (const Case &c : cases)
        feed(c.rtf, outcome, c.name);
    // The collection must contain both kinds. If everything were refused, the reader would stop
    // too early to reach the odd structures; if everything were read, the limits would not work.
    EXPECT_GT(outcome.read, 0);
    EXPECT_GT(outcome.refused, 0);
}
