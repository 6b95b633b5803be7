/*
 * Text helpers are held against tables and, where tables would be too thin, against slow reference
 * versions written for the tests. For StrCmpLogicalW the reference is collatedLogical, fed by
 * randomLogicalText and nearText; for code page 1252 it is a search over the 256 bytes and a
 * character-by-character conversion. The random generators start from fixed seeds, so a reported
 * case number comes up again on the next run. An added or removed draw changes every later text of
 * that test.
 */
#include "platform/rtl/Base64.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/NaturalCompare.h"
#include "platform/rtl/Paths.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QList>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <iterator>

using namespace platform::rtl;

TEST(NaturalCompare, DigitRunsCompareByValue)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    // Expected values are exactly -1, 0 or 1, not just a sign. The long digit runs exceed 64 bits,
    // so they cannot be compared by converting them to integers: 20 nines must still sort before a
    // 1 with 20 zeros.
    const Case cases[] = {
        { "2", "10", -1 },
        { "10", "2", 1 },
        { "a2", "a10", -1 },
        { "a10b", "a10c", -1 },
        { "2", "2a", -1 },
        { "abc", "ABC", 0 },
        { "Abc", "abd", -1 },
        { "", "", 0 },
        { "", "a", -1 },
        { "x9", "x09", -1 }, // same value: fewer leading zeros first
        { "x09", "x9", 1 },
        { "x09b", "x9a", 1 }, // ...but only when the rest is equal
        { "Raum 2.10", "Raum 2.9", 1 },
        { "123456789012345678901234567890", "123456789012345678901234567891", -1 },
        { "99999999999999999999", "100000000000000000000", -1 },
        { "Ä", "ä", 0 },
        { "a", "b", -1 },
        { "Etage 1", "etage 1", 0 },
        { "file-1", "file1", -1 },
    };
    for (const Case &c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(StrCmpLogicalW(a, b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the answer; std::sort relies on such a consistent
        // order.
        EXPECT_EQ(StrCmpLogicalW(b, a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(NaturalCompare, UmlautsAndCaseSortWithTheirBaseLetters)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    // Differences rank by weight, not by place. "Ubersicht" sorts before "Übersicht", yet
    // "Übersicht 2" sorts before "Ubersicht 10" because 2 < 10 outweighs the accent. In the same
    // way ß first counts as ss, so "Straße" comes before the longer "Strassen" but after
    // "Strasse".
    const Case cases[] = {
        { "Übersicht", "Zeichnung", -1 }, // with U, not after Z
        { "Übersicht", "Uhr", -1 },
        { "Ubersicht", "Übersicht", -1 }, // the accent decides only when all else is equal
        { "Übersicht 2", "Ubersicht 10", -1 }, // ...so the number comes first
        { "Äpfel", "Apfel", 1 },
        { "Äpfel", "Apfelsine", -1 },
        { "Öl", "Ofen", 1 },
        { "Öl", "Pumpe", -1 },
        { "Straße", "Strasse", 1 },
        { "Straße", "Strassen", -1 },
        { "ÜBERSICHT", "übersicht", 0 },
        { "Éclair", "Eclair", 1 },
        { "Éclair", "Edel", -1 },
        { "zeichnung", "Zeichnung 1", -1 },
        { "Geschoss 2", "geschoss 10", -1 },
        { "Geschoss 2a", "Geschoss 2B", -1 },
        { "Geschoss 2", "Geschoss 2a", -1 },
        { "Anlage 1.2", "Anlage 1.10", -1 },
        { "10 Brandschutz", "2 Brandschutz", 1 },
        { "2 Brandschutz", "Brandschutz", -1 }, // digits before letters
        { "Raum_1", "Raum 1", 1 },
    };
    for (const Case &c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(StrCmpLogicalW(a, b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(StrCmpLogicalW(b, a), -c.expected) << c.b << " vs " << c.a;
    }

    // Sorting by code unit would put "ablage" after "Zeichnung", and "Öl" and "Übersicht" last of
    // all.
    QStringList names = { "Zeichnung", "Übersicht", "Ofen", "Öl", "Anhang", "Uhr", "ablage" };
    std::sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return StrCmpLogicalW(a, b) < 0; });
    EXPECT_EQ(
        names, (QStringList { "ablage", "Anhang", "Ofen", "Öl", "Übersicht", "Uhr", "Zeichnung" }));
}

TEST(NaturalCompare, SortsAListOfNames)
{
    QStringList names = { "Plan 10", "plan 9", "Plan 1", "Plan 100", "Plan 1a", "Anhang" };
    std::sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return StrCmpLogicalW(a, b) < 0; });
    EXPECT_EQ(
        names, (QStringList { "Anhang", "Plan 1", "Plan 1a", "plan 9", "Plan 10", "Plan 100" }));
    EXPECT_EQ(CompareText(QStringLiteral("abc"), QStringLiteral("ABD")), -1);
    // The ß is the same in both texts, as its usual capital form is the two letters SS; only the
    // other letters differ in case.
    EXPECT_TRUE(SameText(QStringLiteral("Straße"), QStringLiteral("STRAßE")));
}

namespace {

// The order as the collator alone gives it, with the leading zeros deciding between texts
// it finds equal: what StrCmpLogicalW answers, worked out the long way.
int collatedLogical(const QString &a, const QString &b)
{
    // The locale is named outright, so the expected order does not change with the settings of the
    // machine running the test.
    QCollator collator { QLocale(QLocale::German, QLocale::Germany) };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const int collated = collator.compare(a, b);
    // The collator promises only a sign, while the tests compare with exactly -1 and 1.
    if (collated != 0)
        return collated < 0 ? -1 : 1;
    // Only ASCII digits form runs here; QChar::isDigit would also accept digits of other scripts.
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = 0;
    qsizetype j = 0;
    // Two indexes are needed because texts the collator finds equal can differ in length. For "x9"
    // and "x09" both step over the x, then count 0 and 1 zeros, and the answer is -1.
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            qsizetype zerosA = 0;
            qsizetype zerosB = 0;
            for (; i < a.size() && a[i] == QLatin1Char('0'); ++i)
                ++zerosA;
            for (; j < b.size() && b[j] == QLatin1Char('0'); ++j)
                ++zerosB;
            // The first pair of runs with different zero counts decides; later runs are not looked
            // at.
            if (zerosA != zerosB)
                return zerosA < zerosB ? -1 : 1;
            while (i < a.size() && digit(a[i]))
                ++i;
            while (j < b.size() && digit(b[j]))
                ++j;
            // Both indexes already stand behind their runs, so the single steps below must be
            // skipped.
            continue;
        }
        ++i;
        ++j;
    }
    return 0;
}

// A random text of pieces that meet the order's corners: letters in both cases, umlauts and
// accents, signs, control characters, digits of another script, runs with leading zeros and
// runs longer than a number.
QString randomLogicalText(QRandomGenerator &Random)
{
    static const char *const pieces[] = { "a", "A", "b", "B", "e", "E", "s", "z", "Z", "ä", "Ä",
        "é", "ß", "ss", "ö", "Ü", " ", "-", "_", ".", "\t", "\x01", "0", "00", "1", "2", "9", "10",
        "٢", "\u0301", "B ", "Plan ", "Raum " };
    QString text;
    // Between 0 and 6 pieces, so the empty text turns up as well.
    const int count = Random.bounded(7);
    for (int i = 0; i < count; ++i) {
        switch (Random.bounded(4)) {
        case 0:
            text += QString::number(Random.bounded(100000));
            break;
        case 1:
            // Zero to two extra zeros before a number from 0 to 29, giving runs such as "007", or
            // "000" when the number itself is 0.
            text += QString(Random.bounded(3), QLatin1Char('0'))
                + QString::number(Random.bounded(30));
            break;
        case 2:
            // About one in twenty draws of this branch gives a run of 60 to 69 digits, far beyond
            // any built-in integer.
            if (Random.bounded(20) == 0)
                text += QString(60 + Random.bounded(10), QLatin1Char('7'));
            else
                text += QString::fromUtf8(pieces[Random.bounded(int(std::size(pieces)))]);
            break;
        default:
            text += QString::fromUtf8(pieces[Random.bounded(int(std::size(pieces)))]);
            break;
        }
    }
    return text;
}

// The same text with one small change: a character changed, put in or taken out, a case
// turned, a number moved by one or given a leading zero.
QString nearText(QString Text, QRandomGenerator &Random)
{
    // An empty text has no valid index, so 0 is used there; the branches that touch an existing
    // character test for it again.
    const qsizetype at = Text.isEmpty() ? 0 : Random.bounded(int(Text.size()));
    switch (Random.bounded(6)) {
    case 0:
        if (!Text.isEmpty())
            Text.remove(at, 1);
        break;
    case 1:
        // The inserted piece may be empty, so a pair can also end up identical.
        Text.insert(at, randomLogicalText(Random).left(2));
        break;
    case 2:
        if (!Text.isEmpty())
            Text[at] = Text[at].isUpper() ? Text[at].toLower() : Text[at].toUpper();
        break;
    case 3:
        // The place decides the effect: in "12" a zero at 0 gives "012" with the same value, at 1
        // it gives "102" with another.
        Text.insert(at, QLatin1Char('0'));
        break;
    case 4:
        // The digit 9 is left out because the next character after it is a colon. The same
        // comparison keeps out digits of other scripts, which have higher codes.
        if (!Text.isEmpty() && Text[at].isDigit() && Text[at] < QLatin1Char('9'))
            Text[at] = QChar(Text[at].unicode() + 1);
        break;
    default:
        Text += randomLogicalText(Random).left(3);
        break;
    }
    return Text;
}

} // namespace

TEST(NaturalCompare, SeededTextsCompareAsTheCollatorOrdersThem)
{
    QRandomGenerator random(7531);
    for (int n = 0; n < 20000; ++n) {
        const QString a = randomLogicalText(random);
        // Every third pair is drawn independently. Such texts tend to differ early, so the other
        // pairs are near copies, which reach the rules for ties.
        const QString b = n % 3 == 0 ? randomLogicalText(random) : nearText(a, random);
        const int expected = collatedLogical(a, b);
        // ASSERT ends the test at the first mismatch, where EXPECT could report thousands.
        ASSERT_EQ(StrCmpLogicalW(a, b), expected)
            << "case " << n << ": " << a.toStdString() << " vs " << b.toStdString();
        ASSERT_EQ(StrCmpLogicalW(b, a), -expected)
            << "case " << n << ": " << b.toStdString() << " vs " << a.toStdString();
    }
}

TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = Cp1252ToString(all);
    // Has to hold before the single characters below are indexed.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(StringToCp1252(text), all);

    EXPECT_EQ(text[0x80], QChar(0x20AC)); // €
    EXPECT_EQ(text[0x9F], QChar(0x0178)); // Ÿ
    EXPECT_EQ(text[0xC4], QChar(0x00C4)); // Ä
    // These five bytes have no character in the code page and map to the code of the same number,
    // which lets them survive the round trip.
    for (int undefined : { 0x81, 0x8D, 0x8F, 0x90, 0x9D })
        EXPECT_EQ(text[undefined], QChar(undefined)) << undefined;
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(StringToCp1252(QStringLiteral("€ Ä ß")), QByteArray("\x80 \xC4 \xDF"));
    EXPECT_EQ(StringToCp1252(QStringLiteral("Ā")), QByteArray("?"));
    // Byte 0x80 belongs to the euro sign, so the control character with that number has no byte
    // left.
    EXPECT_EQ(StringToCp1252(QString(QChar(0x0080))), QByteArray("?")); // C1 control 0x80
    // The surrogate pair is one character and gives one question mark, not two.
    EXPECT_EQ(StringToCp1252(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    EXPECT_EQ(StringToCp1252(QStringLiteral("„Zitat“ – …")), QByteArray("\x84Zitat\x93 \x96 \x85"));
}

// Every UTF-16 code unit has the byte whose character it is, and '?' when no byte has it.
TEST(Cp1252, EveryCodeUnitHasTheByteOfItsCharacter)
{
    for (int unit = 0; unit < 0x10000; ++unit) {
        char expected = '?';
        // Inverts Cp1252ToChar by trying each byte, so the test needs no second table. Unit 0x20AC
        // is found at byte 0x80, while unit 0x80 is found nowhere and keeps '?'.
        for (int b = 0; b < 256; ++b) {
            if (Cp1252ToChar(static_cast<unsigned char>(b)).unicode() == unit)
                expected = char(b);
        }
        ASSERT_EQ(CharToCp1252(QChar(char16_t(unit))), expected) << Qt::hex << unit;
    }
}

// Texts of every kind of character, the ends of the code page's ranges, lone and paired
// surrogates, give the bytes a character-by-character conversion gives.
TEST(Cp1252, TextsGiveTheBytesOfEachCharacter)
{
    const auto oneByOne = [](const QString &text) {
        QByteArray bytes;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // A high half followed by a low half counts once: c still holds the high half, and the
            // low one is stepped over. A lone half is converted by itself.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            bytes.append(CharToCp1252(c));
        }
        return bytes;
    };
    const char16_t edges[] = { 0x00, 0x7F, 0x80, 0x9F, 0xA0, 0xFF, 0x100, 0x20AC, 0x2122,
        0x0178, 0x008D, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFF };
    QRandomGenerator rng(1252);
    for (int i = 0; i < 500; ++i) {
        QString text;
        // The first 20 texts have 0 to 2 units, which covers the empty text and pairs cut off at
        // the end; later ones have up to 299.
        const int n = rng.bounded(i < 20 ? 3 : 300);
        for (int k = 0; k < n; ++k) {
            switch (rng.bounded(5)) {
            case 0:
                text += QChar(edges[rng.bounded(int(std::size(edges)))]);
                break;
            case 1:
                text += QChar(char16_t(rng.bounded(0x10000)));
                break;
            case 2:
                // Spans all high and low surrogates, so neighbouring draws give both proper pairs
                // and halves in the wrong order.
                text += QChar(char16_t(0xD800 + rng.bounded(0x800)));
                break;
            default:
                text += Cp1252ToChar(static_cast<unsigned char>(rng.bounded(256)));
                break;
            }
        }
        ASSERT_EQ(StringToCp1252(text), oneByOne(text)) << i;
    }
}

TEST(Base64, RoundTripAndMimeLayout)
{
    QByteArray bytes;
    // The cast wraps at 256. As 7 is odd, the first 256 products all give different bytes, so each
    // byte value occurs.
    for (int i = 0; i < 300; ++i)
        bytes.append(char(i * 7));
    // Lengths 0 to 4 meet each remainder modulo 3, and with it each form of padding: two signs,
    // one or none.
    for (int n : { 0, 1, 2, 3, 4, 300 }) {
        const QByteArray part = bytes.left(n);
        EXPECT_EQ(DecodeBase64(EncodeBase64(part)), part) << n;
    }
    EXPECT_EQ(EncodeBase64("Ma"), QStringLiteral("TWE="));
    EXPECT_EQ(EncodeBase64(bytes).indexOf(QLatin1Char('\n')), -1);
    // Line breaks and blanks anywhere are skipped; missing padding is fine.
    QString wrapped = EncodeBase64(bytes);
    // The step is 76 characters plus the two just inserted. The size is read anew on each pass
    // because the text grows.
    for (qsizetype i = 76; i < wrapped.size(); i += 78)
        wrapped.insert(i, QStringLiteral("\r\n"));
    EXPECT_EQ(DecodeBase64(wrapped), bytes);
    EXPECT_EQ(DecodeBase64(QStringLiteral(" TW\tE= \n")), QByteArray("Ma"));
    EXPECT_EQ(DecodeBase64(QStringLiteral("TWE")), QByteArray("Ma"));
}

TEST(Base64, InvalidTextRaises)
{
    // Padding may be left out altogether but not halfway: "TWE" decodes above, while "TQ=" lacks
    // its second sign. A single "T" carries only 6 bits, too few for a byte.
    for (const char *text : { "TW*=", "TWE=TWE=", "T", "TWE===", "=TWE", "TQ=", "Tö==", "TWFu-" })
        EXPECT_THROW(DecodeBase64(QString::fromUtf8(text)), EConvertError) << text;
}

TEST(Paths, JoinPathRules)
{
    struct Case
    {
        const char *first;
        const char *second;
        const char *expected;
    };
    // A separator is added only between two non-empty parts and only where none stands already, so
    // "/data" with an empty second part gains no slash.
    const Case cases[] = {
        { "/data", "plan.db3", "/data/plan.db3" },
        { "/data/", "plan.db3", "/data/plan.db3" },
        { "/data", "/etc/passwd", "/etc/passwd" }, // rooted second part replaces the first
        { "/data", "sub/x", "/data/sub/x" },
        { "", "x", "x" },
        { "/data", "", "/data" },
        { "/", "x", "/x" },
        { "rel", "x", "rel/x" },
        { "", "", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(JoinPath(QString::fromUtf8(c.first), QString::fromUtf8(c.second)),
            QString::fromUtf8(c.expected))
            << c.first << " + " << c.second;
}

TEST(Paths, FileNameParts)
{
    const QString f = QStringLiteral("/home/u/Projekt.v2/plan.final.db3");
    // ExtractFilePath keeps the closing slash, so path and file name add up to the whole again;
    // ExtractFileDir drops it.
    EXPECT_EQ(ExtractFilePath(f), QStringLiteral("/home/u/Projekt.v2/"));
    EXPECT_EQ(ExtractFileDir(f), QStringLiteral("/home/u/Projekt.v2"));
    EXPECT_EQ(ExtractFileName(f), QStringLiteral("plan.final.db3"));
    EXPECT_EQ(ExtractFileExt(f), QStringLiteral(".db3"));
    EXPECT_EQ(ChangeFileExt(f, QStringLiteral(".bak")),
        QStringLiteral("/home/u/Projekt.v2/plan.final.bak"));
    // A dot in a folder name is no extension.
    EXPECT_EQ(ExtractFileExt(QStringLiteral("/a.b/c")), QString());
    // With no extension to replace, the new one is appended.
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/a.b/c"), QStringLiteral(".txt")),
        QStringLiteral("/a.b/c.txt"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("x.txt"), QString()), QStringLiteral("x"));
    // The root keeps its slash, since dropping it would leave an empty name.
    EXPECT_EQ(ExtractFileDir(QStringLiteral("/x")), QStringLiteral("/"));
    EXPECT_EQ(ExtractFilePath(QStringLiteral("x")), QString());
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a/"));
    // An empty path stays empty; a slash added here would turn it into the root.
    EXPECT_EQ(IncludeTrailingPathDelimiter(QString()), QString());
    EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/")), QStringLiteral("/"));
}
