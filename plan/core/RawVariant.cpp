/*
 * Implements the tagged value that plan items are read into: a kind code beside an integer, a
 * float and a text member, of which the kind decides the one that counts. The factories set the
 * kind and that member. The As... conversions switch on the kind, treat an empty value as zero,
 * false or empty text, and raise EVariantTypeCastError for null and other kinds without a value.
 * AsInteger narrows the result of AsInt64, and the number conversions share parseFloat for texts.
 */
#include "plan/core/RawVariant.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/MathUtils.h"

#include <cmath>
#include <limits>

namespace plan {

namespace {

QString kindName(std::uint16_t kind)
{
    switch (kind) {
    case varEmpty:
        return QStringLiteral("Empty");
    case varNull:
        return QStringLiteral("Null");
    case varSmallint:
        return QStringLiteral("Smallint");
    case varInteger:
        return QStringLiteral("Integer");
    case varSingle:
        return QStringLiteral("Single");
    case varDouble:
        return QStringLiteral("Double");
    case varCurrency:
        return QStringLiteral("Currency");
    case varDate:
        return QStringLiteral("Date");
    case varOleStr:
        return QStringLiteral("OleStr");
    case varBoolean:
        return QStringLiteral("Boolean");
    case varShortInt:
        return QStringLiteral("ShortInt");
    case varByte:
        return QStringLiteral("Byte");
    case varWord:
        return QStringLiteral("Word");
    case varLongWord:
        return QStringLiteral("Cardinal");
    case varInt64:
        return QStringLiteral("Int64");
    case varUInt64:
        return QStringLiteral("UInt64");
    case varString:
        return QStringLiteral("String");
    case varUString:
        return QStringLiteral("UnicodeString");
    default:
        return QString::number(kind);
    }
}

// German settings are tried first, so a text that both formats accept takes its German reading.
// The value counts only when the result is true.
bool parseFloat(const QString &text, double &value)
{
    const QString t = text.trimmed();
    return platform::rtl::TryStrToFloat(t, value, platform::rtl::TFormatSettings::German())
        || platform::rtl::TryStrToFloat(t, value, platform::rtl::TFormatSettings::Invariant());
}

} // namespace

// The value is not checked against the range of the kind. Members that the kind does not use keep
// their zero defaults; the defaulted == compares them all, so stray contents there would make
// equal values differ.
TRawVariant TRawVariant::integer(std::uint16_t kind, std::int64_t value)
{
    TRawVariant v;
    v.FType = kind;
    v.FInt = value;
    return v;
}

// Keeps the bit pattern, so values from 2^63 up are held as negative numbers: 2^64-1 becomes -1.
// Readers of FInt have to check for this kind before they use the sign.
TRawVariant TRawVariant::UInt64(std::uint64_t value)
{
    return integer(varUInt64, static_cast<std::int64_t>(value));
}

// A float widens to double without loss, so FFloat can hold singles as well.
TRawVariant TRawVariant::Single(float value)
{
    TRawVariant v;
    v.FType = varSingle;
    v.FFloat = value;
    return v;
}

TRawVariant TRawVariant::Date(double days)
{
    TRawVariant v;
    v.FType = varDate;
    v.FFloat = days;
    return v;
}

TRawVariant TRawVariant::Text(const QString &value, std::uint16_t kind)
{
    TRawVariant v(value);
    v.FType = kind;
    return v;
}

TRawVariant TRawVariant::OfKind(std::uint16_t kind)
{
    TRawVariant v;
    v.FType = kind;
    return v;
}

// Never returns, which is why the conversions can end in this call without a return value. A null
// asked for as Double reports type (Null) into type (Double); a kind without a name appears as its
// number.
void TRawVariant::castError(const char *target) const
{
    throw EVariantTypeCastError(
        QStringLiteral("Could not convert variant of type (%1) into type (%2)")
            .arg(kindName(FType), QLatin1String(target)));
}

std::int64_t TRawVariant::AsInt64() const
{
    // The range is checked before rounding, since a double outside it has no Int64 result. The
    // lower bound -2^63 is itself a valid Int64 and passes; NaN and infinities count as overflow.
    auto fromFloat = [](double d) -> std::int64_t {
        // 2^63 is the first double beyond the range.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            throw EVariantOverflowError(QStringLiteral("Arithmetic overflow"));
        return platform::rtl::Round(d);
    };
    switch (FType) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return FInt;
    case varUInt64:
        // A negative FInt here is an unsigned value of 2^63 or more, which Int64 cannot hold.
        if (FInt < 0)
            throw EVariantOverflowError(QStringLiteral("Arithmetic overflow"));
        return FInt;
    case varBoolean:
        return FInt ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
        return fromFloat(FFloat);
    case varCurrency:
        // Currency is scaled by 10,000: a stored 25000 is 2.5 and rounds half to even, giving 2.
        return fromFloat(double(FInt) / 10000.0);
    case varOleStr:
    case varString:
    case varUString: {
        std::int64_t i = 0;
        // Whole numbers are parsed as integers first because a double is exact only up to 2^53:
        // 9007199254740993 would come back as ...992. Text such as 9223372036854775808 fails here,
        // parses as a float and ends as overflow, not as a cast error.
        if (platform::rtl::TryStrToInt64(FText.trimmed(), i))
            return i;
        double d = 0;
        if (parseFloat(FText, d))
            return fromFloat(d);
        castError("Int64");
    }
    default:
        castError("Int64");
    }
}

std::int32_t TRawVariant::AsInteger() const
{
    std::int64_t value = 0;
    try {
        value = AsInt64();
    } catch (const EVariantTypeCastError &) {
        // Raised anew so that the message names Integer, the type the caller asked for, instead of
        // Int64. Overflow errors pass through unchanged.
        castError("Integer");
    }
    if (value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        throw EVariantOverflowError(QStringLiteral("Arithmetic overflow"));
    return std::int32_t(value);
}

double TRawVariant::AsDouble() const
{
    switch (FType) {
    case varEmpty:
        return 0;
    case varSingle:
    case varDouble:
    case varDate:
        return FFloat;
    case varCurrency:
        return double(FInt) / 10000.0;
    case varUInt64:
        // The cast back to unsigned restores values from 2^63 up, which FInt holds as negative.
        return double(static_cast<std::uint64_t>(FInt));
    case varBoolean:
        return FInt ? -1 : 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return double(FInt);
    case varOleStr:
    case varString:
    case varUString: {
        double d = 0;
        if (parseFloat(FText, d))
            return d;
        castError("Double");
    }
    default:
        castError("Double");
    }
}

bool TRawVariant::AsBoolean() const
{
    // The words are tried before numbers, so AsBoolean reads back what AsString writes for a
    // Boolean. Other text counts as true when it parses to a nonzero number.
    if (IsText()) {
        const QString t = FText.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        double d = 0;
        if (parseFloat(t, d))
            return d != 0;
        castError("Boolean");
    }
    switch (FType) {
    case varEmpty:
        return false;
    case varSingle:
    case varDouble:
    case varDate:
        return FFloat != 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    // Currency needs no scaling here, as only zero is stored as 0; the smallest amount, 0.0001, is
    // stored as 1 and is true.
    case varCurrency:
    case varBoolean:
        return FInt != 0;
    default:
        castError("Boolean");
    }
}

QString TRawVariant::AsString() const
{
    switch (FType) {
    case varEmpty:
        return QString();
    case varOleStr:
    case varString:
    case varUString:
        return FText;
    case varBoolean:
        return FInt ? QStringLiteral("True") : QStringLiteral("False");
    case varUInt64:
        return QString::number(static_cast<std::uint64_t>(FInt));
    case varDate:
        return platform::rtl::DateTimeToStr(FFloat, platform::rtl::TFormatSettings::German());
    case varSingle:
    case varDouble:
        return platform::rtl::FloatToStr(FFloat, platform::rtl::TFormatSettings::German());
    case varCurrency:
        // A stored 12500 is written as 1,25; parseFloat tries the same German settings first when
        // such text is read back.
        return platform::rtl::FloatToStr(
            double(FInt) / 10000.0, platform::rtl::TFormatSettings::German());
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return QString::number(FInt);
    default:
        castError("String");
    }
}

float ToSingle(double value)
{
    // Only finite values are tested; NaN and infinities convert directly and stay what they are.
    // For example, -1e39 exceeds the largest float of about 3.4e38 and becomes negative infinity.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    return float(value);
}

} // namespace plan
