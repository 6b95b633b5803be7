/*
 * Splits a digit string into fixed fields by its length and hands them to the encoding functions.
 * Callers face two kinds of failure: an unknown length, the empty text included, returns -1, while
 * a non-digit raises an exception.
 */
#include "sync/utils/CompactDateTime.h"

#include "platform/rtl/Exception.h"

namespace synchronisation {

namespace {

// The number in Text[from, from + length); only the digits 0 to 9 are accepted.
int digitsAt(const QString &Text, qsizetype from, qsizetype length)
{
    // Builds the number from the left: "30" gives 3, then 3 * 10 + 0 = 30. The caller has checked
    // the length, so the index stays inside Text.
    int value = 0;
    for (qsizetype i = from; i < from + length; ++i) {
        const QChar c = Text.at(i);
        // Compared by character because QChar::isDigit would also accept the digits of other
        // scripts.
        if (c < u'0' || c > u'9')
            throw platform::rtl::EConvertError(
                QStringLiteral("'%1' is not a valid compact date-time").arg(Text));
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

platform::rtl::TDateTime ParseCompactDateTime(const QString &Text)
{
    using namespace platform::rtl;
    switch (Text.size()) {
    case 4:
        return EncodeTime(digitsAt(Text, 0, 2), digitsAt(Text, 2, 2), 0, 0);
    case 6:
        return EncodeTime(digitsAt(Text, 0, 2), digitsAt(Text, 2, 2), digitsAt(Text, 4, 2), 0);
    case 8:
        return EncodeDate(digitsAt(Text, 0, 4), digitsAt(Text, 4, 2), digitsAt(Text, 6, 2));
    // "202403051430" splits into 2024, 03, 05, 14 and 30, which is 5 March 2024, 14:30.
    case 12:
        return EncodeDateTime(digitsAt(Text, 0, 4), digitsAt(Text, 4, 2), digitsAt(Text, 6, 2),
            digitsAt(Text, 8, 2), digitsAt(Text, 10, 2), 0, 0);
    case 14:
        return EncodeDateTime(digitsAt(Text, 0, 4), digitsAt(Text, 4, 2), digitsAt(Text, 6, 2),
            digitsAt(Text, 8, 2), digitsAt(Text, 10, 2), digitsAt(Text, 12, 2), 0);
    default:
        return -1;
    }
}

} // namespace synchronisation
