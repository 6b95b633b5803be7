#include "sync/ui/SyncTreeSortKey.h"

namespace synchronisation {

namespace {

// Before every letter: a number sorts before a letter at the same place.
constexpr char NumberMark = '\x01';
constexpr qsizetype MaxDigits = 200;

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool PlainLogicalSortKey(const QString &Text, std::string &Key)
{
    Key.clear();
    Key.reserve(std::size_t(Text.size()) + 4);
    const char16_t *c = reinterpret_cast<const char16_t *>(Text.constData());
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t ch = c[i];
        if (isDigit(ch)) {
            // The run's value: its length without leading zeros, then its digits.
            while (i < n && c[i] == u'0')
                ++i;
            const qsizetype first = i;
            while (i < n && isDigit(c[i]))
                ++i;
            const qsizetype digits = i - first;
            if (digits > MaxDigits)
                return false;
            Key.push_back(NumberMark);
            Key.push_back(char(digits + 1));
            for (qsizetype d = first; d < i; ++d)
                Key.push_back(char(c[d]));
            continue;
        }
        if (ch >= u'a' && ch <= u'z')
            Key.push_back(char(ch));
        else if (ch >= u'A' && ch <= u'Z')
            Key.push_back(char(ch - u'A' + u'a'));
        else
            return false;
        ++i;
    }
    return true;
}

} // namespace synchronisation
