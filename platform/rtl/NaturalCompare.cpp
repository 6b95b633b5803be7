#include "platform/rtl/NaturalCompare.h"

#include <QCollator>
#include <QLocale>

namespace platform::rtl {

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

int sign(qsizetype v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// German collation without case, digit runs by their value. One per thread: a collator
// must not be used by two threads at once.
const QCollator &logicalCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c { QLocale(QLocale::German, QLocale::Germany) };
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

// Texts equal by the collator may still differ in the leading zeros of a number: the run
// with fewer leading zeros comes first, at the first number where they differ.
int compareLeadingZeros(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype zerosA = 0;
            qsizetype zerosB = 0;
            while (i < a.size() && a[i] == QLatin1Char('0'))
                ++i, ++zerosA;
            while (j < b.size() && b[j] == QLatin1Char('0'))
                ++j, ++zerosB;
            if (zerosA != zerosB)
                return sign(zerosA - zerosB);
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            continue;
        }
        ++i;
        ++j;
    }
    return 0;
}

constexpr int Undecided = 2;

bool isAsciiLetter(char16_t c)
{
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// The collator's order of two plain texts, worked out without it where that is certain:
// up to the first place where they differ both hold only ASCII, and there two letters, a
// letter and a digit, two digit runs or a text's end and a letter or digit meet. Letters
// then go by the alphabet without case, digits before letters, runs by their value, the
// shorter text first. Everything else (other signs, other scripts, runs too long for the
// collator to take whole, texts equal but for case or leading zeros) is left Undecided.
int quickLogical(QStringView a, QStringView b)
{
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    bool same = true; // byte for byte equal so far
    for (;;) {
        if (i == na || j == nb) {
            if (i == na && j == nb)
                return same ? 0 : Undecided;
            const char16_t next = i == na ? pb[j] : pa[i];
            if (next >= 0x80 || !(isAsciiLetter(next) || isDigit(QChar(next))))
                return Undecided;
            return i == na ? -1 : 1;
        }
        const char16_t ca = pa[i];
        const char16_t cb = pb[j];
        if (ca >= 0x80 || cb >= 0x80)
            return Undecided;
        const bool digitA = ca >= '0' && ca <= '9';
        const bool digitB = cb >= '0' && cb <= '9';
        if (digitA && digitB) {
            qsizetype ea = i;
            qsizetype eb = j;
            while (ea < na && pa[ea] >= '0' && pa[ea] <= '9')
                ++ea;
            while (eb < nb && pb[eb] >= '0' && pb[eb] <= '9')
                ++eb;
            // A digit of another script right after a run belongs to it for the collator.
            if ((ea < na && pa[ea] >= 0x80) || (eb < nb && pb[eb] >= 0x80))
                return Undecided;
            qsizetype sa = i;
            qsizetype sb = j;
            while (sa < ea && pa[sa] == '0')
                ++sa;
            while (sb < eb && pb[sb] == '0')
                ++sb;
            const qsizetype la = ea - sa;
            const qsizetype lb = eb - sb;
            if (ea - i > 64 || eb - j > 64)
                return Undecided;
            if (la != lb)
                return la < lb ? -1 : 1;
            for (qsizetype k = 0; k < la; ++k)
                if (pa[sa + k] != pb[sb + k])
                    return pa[sa + k] < pb[sb + k] ? -1 : 1;
            same = same && ea - i == eb - j;
            i = ea;
            j = eb;
            continue;
        }
        if (ca == cb) {
            ++i;
            ++j;
            continue;
        }
        const bool letterA = isAsciiLetter(ca);
        const bool letterB = isAsciiLetter(cb);
        if (letterA && letterB) {
            const char16_t la = ca | 0x20;
            const char16_t lb = cb | 0x20;
            if (la != lb)
                return la < lb ? -1 : 1;
            same = false;
            ++i;
            ++j;
            continue;
        }
        if (digitA && letterB)
            return -1;
        if (letterA && digitB)
            return 1;
        return Undecided;
    }
}

} // namespace

int StrCmpLogicalW(const QString &a, const QString &b)
{
    const int quick = quickLogical(a, b);
    if (quick != Undecided)
        return quick;
    const int collated = logicalCollator().compare(a, b);
    if (collated != 0)
        return collated < 0 ? -1 : 1;
    return compareLeadingZeros(a, b);
}

int CompareText(const QString &a, const QString &b)
{
    return sign(QString::compare(a, b, Qt::CaseInsensitive));
}

bool SameText(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace platform::rtl
