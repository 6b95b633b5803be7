/*
 * Checks that pictures written as component text come back from it, and that damaged text fails as
 * it should. Pictures are encoded, turned into text by ComponentToText, then damaged or laid out
 * anew and parsed from bytes and from characters. The random tests reduce each result to a string
 * through outcome and compare it with that of a reference parser, so pictures and errors are
 * checked in the same way. The generators have fixed seeds, so a failing round number points to
 * the same input on the next run.
 */
#include "plan/core/ComponentText.h"
#include "plan/core/PlanGraphics.h"
#include "platform/rtl/Cp1252.h"
#include "tests/plan/core/PictureReadReference.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <cctype>
#include <optional>
#include <typeinfo>

using namespace plan;
using planreference::outcome;
using planreference::referenceComponent;
using planreference::referenceDecode;

namespace {

// Turns the parser error into an empty optional, the form in which the reference decoder's result
// is compared. Other exceptions pass through and fail the test.
std::optional<QByteArray> tableDecode(const QString &hex)
{
    try {
        return BinaryFromHexText(hex);
    } catch (const EParserError &) {
        return std::nullopt;
    }
}

// Random bytes as upper-case hex in lines of 64 digits, as plan files keep them.
QString largeHexBlock(qsizetype bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator generator(87);
    for (char &b : data)
        b = char(generator.bounded(256));
    const QByteArray hex = data.toHex().toUpper();
    QString text;
    // Each line carries 32 bytes, so 100000 bytes give 3125 full lines; mid() shortens the last
    // line where the digits run out.
    for (qsizetype at = 0; at < hex.size(); at += 64)
        text += QStringLiteral("\r\n    ") + QString::fromLatin1(hex.mid(at, 64));
    return text;
}

// The blue channel is noise, which JPEG compresses badly: this keeps the file large enough for the
// test of a large photo. The fixed seed gives the same pixels on each run.
QByteArray jpegOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator generator(88);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, int(generator.bounded(256))));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

QByteArray encodedImage(int w, int h, const char *format)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The colour follows from the size, so pictures of different sizes differ in their pixels too.
    image.fill(qRgb(w * 3, h * 5, 77));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// Component texts held as bytes, as a picture item inflates to, parse as their characters
// did: random pictures of each class in texts damaged anywhere, with bytes of every value
// (white space beyond ASCII, the code page's high characters, braces, digits in any case).
TEST(ComponentText, BytesParseAsTheirCharactersDid)
{
    QRandomGenerator rng(1087);
    const char *const formats[] = { "BMP", "JPEG", "PNG" };
    // The closing NUL is an entry like the others: this is a list of characters, not a string, so
    // sizeof gives the exact number of choices.
    const char awkward[] = { '\xA0', '\x85', '\x81', '\x9D', '\x80', '\xFF', '}', '{', '=', ' ',
        '\r', '\n', '\t', '\x1F', 'a', 'F', 'g', '0', '\0' };
    int pictures = 0, errors = 0;
    for (int i = 0; i < 600; ++i) {
        // Each class comes up in about a third of the rounds. The format is drawn separately, so
        // the data need not suit the class.
        std::unique_ptr<TGraphic> g = NewGraphicOfClass(QLatin1String(
            rng.bounded(3) == 0 ? "TBitmap" : rng.bounded(2) ? "TJPEGImage" : "TPngImage"));
        const char *format = formats[rng.bounded(3)];
        try {
            g->LoadFromBytes(encodedImage(1 + rng.bounded(40), 1 + rng.bounded(30), format));
        } catch (const EInvalidGraphic &) {
            // The class refused the format: the class that belongs to the format takes over, with
            // a small picture, so the round still has a valid text to start from.
            g = NewGraphicOfClass(QLatin1String(format[0] == 'B' ? "TBitmap"
                    : format[0] == 'J'                          ? "TJPEGImage"
                                                                : "TPngImage"));
            g->LoadFromBytes(encodedImage(3, 2, format));
        }
        QByteArray bytes = platform::rtl::StringToCp1252(ComponentToText(g.get()));
        // 0 to 5 is the number of random edits, 6 changes case and outer white space, 7 the class
        // name; 0, 8 and 9 leave the text whole.
        const int damage = rng.bounded(10);
        for (int d = 0; d < (damage < 6 ? damage : 0); ++d) {
            const int at = rng.bounded(int(bytes.size()));
            const char c = rng.bounded(2) ? awkward[rng.bounded(int(sizeof(awkward)))]
                                          : char(rng.bounded(256));
            switch (rng.bounded(4)) {
            case 0:
                bytes[at] = c;
                break;
            case 1:
                bytes.insert(at, c);
                break;
            case 2:
                bytes.remove(at, 1 + rng.bounded(8));
                break;
            default:
                bytes.truncate(at);
                break;
            }
        }
        // Lower-cases the whole text, the words around the digits included, and puts white space
        // of several kinds at both ends.
        if (damage == 6)
            bytes = QByteArray("\xA0\t ") + bytes.toLower() + QByteArray(" \xA0\r\n");
        // The digits are the length 07 and the letters "TBit" that begin TBitmap. With 7A the name
        // begins "TBiz"; with FF it claims 255 characters. Texts of the other classes do not
        // contain the sequence and stay whole.
        if (damage == 7) // an unknown class, or a class name as long as the data
            bytes.replace(QByteArray("0754426974"), rng.bounded(2) ? "075442697A" : "FF54426974");
        const QString text = platform::rtl::Cp1252ToString(bytes);
        // The reference reads the characters. Both parsers, the one for bytes and the one for
        // characters, must give the same outcome, be it a picture or an error.
        const QString expected = outcome([&] { return referenceComponent(text); });
        ASSERT_EQ(outcome([&] { return ComponentFromCp1252(bytes); }), expected) << i;
        ASSERT_EQ(outcome([&] { return ComponentFromText(text); }), expected) << i;
        ++(expected.startsWith(QLatin1Char('T')) ? pictures : errors);
    }
    // Guards the test itself: if nearly all rounds failed, or nearly none, the comparison would
    // say little about the other kind.
    EXPECT_GT(pictures, 100);
    EXPECT_GT(errors, 100);
}

TEST(ComponentText, HexBlockDecodesAsTheReferenceDecoder)
{
    struct Case
    {
        const char *name;
        QString hex;
    };
    // The large block of 3 MiB and one byte ends in a line of two digits; the two blocks with a
    // fault at the end show that a long valid run does not hide it.
    const Case cases[] = {
        { "empty", QString() },
        { "blank only", QStringLiteral(" \r\n\t\v\f ") },
        { "one byte", QStringLiteral("7F") },
        { "lower and mixed case", QStringLiteral("abCDef09") },
        { "digits split by blanks", QStringLiteral(" 4\r\n1 4 2\t") },
        { "odd count", QStringLiteral("ABC") },
        { "odd count over lines", QStringLiteral("AB\r\nC") },
        { "digit past F", QStringLiteral("AG") },
        { "letter in a line", QStringLiteral("0011Z233") },
        { "NUL", QString(QChar(u'\0')) + QStringLiteral("00") },
        { "DEL", QStringLiteral("00") + QChar(u'\x7F') },
        { "sign", QStringLiteral("-1") },
        { "full-width digit", QStringLiteral("0") + QChar(u'\xFF11') },
        { "Latin-1 letter", QStringLiteral("0") + QChar(u'\xE9') },
        { "lone surrogate", QStringLiteral("00") + QChar(u'\xD800') },
        // White space beyond ASCII separates digits as ASCII white space does.
        { "no-break space", QStringLiteral("01") + QChar(u'\xA0') + QStringLiteral("23") },
        { "line separator", QStringLiteral("0") + QChar(u'\x2028') + QStringLiteral("1") },
        { "next line control", QStringLiteral("01") + QChar(u'\x85') + QStringLiteral("FF") },
        { "information separator", QStringLiteral("01") + QChar(u'\x1F') + QStringLiteral("FF") },
        { "large", largeHexBlock(3 * 1024 * 1024 + 1) },
        { "large, odd", largeHexBlock(100000) + QStringLiteral("A") },
        { "large, bad digit at the end", largeHexBlock(100000) + QStringLiteral("0X") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> expected = referenceDecode(c.hex);
        const std::optional<QByteArray> actual = tableDecode(c.hex);
        // Has to stop the test on a mismatch, as the optional is dereferenced below.
        ASSERT_EQ(actual.has_value(), expected.has_value());
        if (expected) {
            // Compares with == inside EXPECT_TRUE so that a failure prints two sizes and not
            // megabytes of data.
            EXPECT_TRUE(*actual == *expected) << actual->size() << " vs " << expected->size();
        }
    }
}

TEST(ComponentText, LargePhotoTextGivesTheSameFileBytes)
{
    const QByteArray jpeg = jpegOf(900, 700);
    // A smaller file would pass the rest without trying a large block.
    ASSERT_GT(jpeg.size(), 200000);
    TJPEGImage picture;
    picture.LoadFromBytes(jpeg);
    const QString text = ComponentToText(&picture);

    std::unique_ptr<TGraphic> back = ComponentFromText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ClassName(), QStringLiteral("TJPEGImage"));
    // The file bytes must come back exactly; a picture that merely looks the same is not enough.
    EXPECT_TRUE(back->SaveToBytes() == jpeg);

    // The same text written in lower case, with blanks beyond ASCII and no line breaks.
    QString loose = text;
    const qsizetype open = loose.indexOf(QLatin1Char('{'));
    const qsizetype close = loose.indexOf(QLatin1Char('}'));
    // Works on a copy of the digits, so open and close still fit the text when the range is
    // replaced below. The words outside the braces keep their case.
    QString digits = loose.mid(open + 1, close - open - 1).toLower();
    digits.replace(QStringLiteral("\r\n"), QString(QChar(u'\xA0')));
    loose.replace(open + 1, close - open - 1, digits);
    back = ComponentFromText(loose);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->SaveToBytes() == jpeg);
}

TEST(ComponentText, DamagedBlocksRaiseTheParserError)
{
    TJPEGImage picture;
    picture.LoadFromBytes(jpegOf(16, 16));
    const QString good = ComponentToText(&picture);
    const qsizetype open = good.indexOf(QLatin1Char('{'));
    const qsizetype close = good.indexOf(QLatin1Char('}'));

    struct Case
    {
        const char *name;
        QString text;
    };
    QString odd = good;
    // The closing brace directly follows the last digit, so this takes away one digit and leaves
    // an odd count.
    odd.remove(close - 1, 1);
    QString badDigit = good;
    badDigit[close - 1] = QLatin1Char('g');
    QString empty = good;
    empty.remove(open + 1, close - open - 1);
    QString blankOnly = empty;
    blankOnly.insert(open + 1, QStringLiteral("\r\n    \r\n"));
    // A name length byte past the end of the data.
    QString shortName = empty;
    // 09 announces a name of nine characters, but only 54 and 4A follow, the two letters "TJ".
    shortName.insert(open + 1, QStringLiteral("09544A"));
    const Case cases[] = {
        { "odd count of digits", odd },
        { "bad digit", badDigit },
        { "no digits", empty },
        { "blanks only", blankOnly },
        { "class name cut short", shortName },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ComponentFromText(c.text), EParserError);
    }
}

// A picture text held as bytes decodes its digits as the reference decoder does, however
// the digits are laid out: lines of any length, either case in any mix, runs of blanks of
// every kind, and one character that is no digit (a letter past F, a sign, a byte above
// ASCII, a code page character) at any place of a line; also the odd count of digits.
TEST(ComponentText, DigitBytesInAnyLayoutDecodeAsTheReferenceDecoder)
{
    QRandomGenerator rng(1616);
    const char blanks[] = { ' ', '\r', '\n', '\t', '\v', '\f', '\xA0' };
    // Several are the direct neighbours of the digit ranges: '/' and ':' around 0 to 9, '@' and
    // 'G' around A to F, '`' and 'g' around a to f. C6, E6 and B0 are 'F', 'f' and '0' with the
    // top bit set, which a decoder that looked at seven bits only would accept.
    const char notDigits[] = { 'g', 'G', '/', ':', '@', '`', '-', '\0', '\x7F', '\x80', '\xC6',
        '\xE6', '\xB0', '\x85', 'Z', 'z' };
    int pictures = 0, errors = 0;
    for (int i = 0; i < 400; ++i) {
        TBitmapGraphic bitmap;
        bitmap.LoadFromBytes(encodedImage(1 + rng.bounded(48), 1 + rng.bounded(24), "BMP"));
        const QByteArray text = platform::rtl::StringToCp1252(ComponentToText(&bitmap));
        const qsizetype open = text.indexOf('{');
        const qsizetype close = text.indexOf('}');
        QByteArray digits;
        // Strips the layout that ComponentToText gave, so that only the digits are laid out again
        // below.
        for (const char c : text.mid(open + 1, close - open - 1)) {
            if (c != ' ' && c != '\r' && c != '\n')
                digits.append(c);
        }
        // An odd length splits the two digits of a byte over two lines.
        const int lineLength = 1 + rng.bounded(100);
        // 0 keeps the case, 1 makes all digits lower case, 2 decides for each digit.
        const int caseMix = rng.bounded(3);
        QByteArray laid;
        for (qsizetype at = 0; at < digits.size(); ++at) {
            if (at % lineLength == 0) {
                // Up to three blanks; with none the line runs on into the one before.
                for (int k = rng.bounded(4); k > 0; --k)
                    laid.append(blanks[rng.bounded(int(sizeof(blanks)))]);
            }
            const char d = digits[at];
            laid.append(
                caseMix == 1 || (caseMix == 2 && rng.bounded(2)) ? char(std::tolower(d)) : d);
        }
        switch (rng.bounded(4)) {
        case 0:
            // Overwrites one character, a digit or a blank.
            laid[rng.bounded(int(laid.size()))] = notDigits[rng.bounded(int(sizeof(notDigits)))];
            break;
        case 1:
            // The blank leaves the digits as they are, but the character removed next is mostly a
            // digit, which makes the count odd. If it is a blank, the text still decodes.
            laid.insert(rng.bounded(int(laid.size())), blanks[rng.bounded(int(sizeof(blanks)))]);
            laid.remove(rng.bounded(int(laid.size())), 1);
            break;
        default:
            break;
        }
        // Only the part between the braces is new; mid(close) brings the closing brace back.
        const QByteArray bytes = text.left(open + 1) + laid + text.mid(close);
        const QString expected
            = outcome([&] { return referenceComponent(platform::rtl::Cp1252ToString(bytes)); });
        ASSERT_EQ(outcome([&] { return ComponentFromCp1252(bytes); }), expected) << i;
        ++(expected.startsWith(QLatin1Char('T')) ? pictures : errors);
    }
    // About half of the 400 rounds are left whole and most of the others fail, so both limits lie
    // well below the expected counts.
    EXPECT_GT(pictures, 150);
    EXPECT_GT(errors, 100);
}
