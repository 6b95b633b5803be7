#include "platform/rtl/NaturalCompare.h"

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

} // namespace

int StrCmpLogicalW(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    // Equal numbers written with different leading zeros decide only when all else is equal.
    int zeroTieBreak = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const qsizetype runStartA = i;
            const qsizetype runStartB = j;
            while (i < a.size() && a[i] == QLatin1Char('0'))
                ++i;
            while (j < b.size() && b[j] == QLatin1Char('0'))
                ++j;
            const qsizetype digitsA = i;
            const qsizetype digitsB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            // More significant digits is the larger number; same count compares digit-wise.
            if (i - digitsA != j - digitsB)
                return sign((i - digitsA) - (j - digitsB));
            const int digits = QStringView(a)
                                   .mid(digitsA, i - digitsA)
                                   .compare(QStringView(b).mid(digitsB, j - digitsB));
            if (digits != 0)
                return sign(digits);
            if (zeroTieBreak == 0)
                zeroTieBreak = sign((i - runStartA) - (j - runStartB));
            continue;
        }
        const char16_t ca = a[i].toCaseFolded().unicode();
        const char16_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    const qsizetype leftA = a.size() - i;
    const qsizetype leftB = b.size() - j;
    if (leftA != leftB)
        return leftA < leftB ? -1 : 1;
    return zeroTieBreak;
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
