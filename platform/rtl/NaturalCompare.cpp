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

} // namespace

int StrCmpLogicalW(const QString &a, const QString &b)
{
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
