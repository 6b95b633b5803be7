#include "plan/core/ComponentText.h"
#include "plan/core/PlanGraphics.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <optional>

using namespace plan;

namespace {

// The digit-by-digit decoder the table decoder replaced, kept as the reference: nullopt
// where it raised.
std::optional<QByteArray> referenceDecode(const QString &hex)
{
    QByteArray data;
    int high = -1;
    for (const QChar c : hex) {
        if (c.isSpace())
            continue;
        const char16_t u = c.unicode();
        int value = -1;
        if (u >= '0' && u <= '9')
            value = u - '0';
        else if (u >= 'A' && u <= 'F')
            value = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            value = u - 'a' + 10;
        if (value < 0)
            return std::nullopt;
        if (high < 0) {
            high = value;
        } else {
            data.append(char(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0)
        return std::nullopt;
    return data;
}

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
    for (qsizetype at = 0; at < hex.size(); at += 64)
        text += QStringLiteral("\r\n    ") + QString::fromLatin1(hex.mid(at, 64));
    return text;
}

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

} // namespace

TEST(ComponentText, HexBlockDecodesAsTheReferenceDecoder)
{
    struct Case
    {
        const char *name;
        QString hex;
    };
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
        ASSERT_EQ(actual.has_value(), expected.has_value());
        if (expected) {
            EXPECT_TRUE(*actual == *expected) << actual->size() << " vs " << expected->size();
        }
    }
}

TEST(ComponentText, LargePhotoTextGivesTheSameFileBytes)
{
    const QByteArray jpeg = jpegOf(900, 700);
    ASSERT_GT(jpeg.size(), 200000);
    TJPEGImage picture;
    picture.LoadFromBytes(jpeg);
    const QString text = ComponentToText(&picture);

    std::unique_ptr<TGraphic> back = ComponentFromText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ClassName(), QStringLiteral("TJPEGImage"));
    EXPECT_TRUE(back->SaveToBytes() == jpeg);

    // The same text written in lower case, with blanks beyond ASCII and no line breaks.
    QString loose = text;
    const qsizetype open = loose.indexOf(QLatin1Char('{'));
    const qsizetype close = loose.indexOf(QLatin1Char('}'));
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
    odd.remove(close - 1, 1);
    QString badDigit = good;
    badDigit[close - 1] = QLatin1Char('g');
    QString empty = good;
    empty.remove(open + 1, close - open - 1);
    QString blankOnly = empty;
    blankOnly.insert(open + 1, QStringLiteral("\r\n    \r\n"));
    // A name length byte past the end of the data.
    QString shortName = empty;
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
