#pragma once

#include "platform/rtl/Exception.h"

#include <QString>

#include <cstdint>

namespace plan {

// Kind numbers of plan values, as the plan file stores them in each item.
enum TVarType : std::uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varDispatch = 9,
    varError = 10,
    varBoolean = 11,
    varVariant = 12,
    varUnknown = 13,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varUInt64 = 21,
    varString = 256,
    varUString = 258,
};

// A value that cannot be converted into the kind asked for.
class EVariantTypeCastError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// A value outside the range of the kind asked for.
class EVariantOverflowError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// One simple value of the plan value stream with its kind. The conversions follow the
// rules of the plan's file values: floats round half to even when they become integers,
// true is -1 as a number, texts are parsed (German or invariant decimal separator), and
// a value that does not fit raises EVariantOverflowError.
class TRawVariant
{
public:
    TRawVariant() = default;
    TRawVariant(std::int32_t value)
        : FType(varInteger)
        , FInt(value)
    {
    }
    TRawVariant(bool value)
        : FType(varBoolean)
        , FInt(value ? 1 : 0)
    {
    }
    TRawVariant(double value)
        : FType(varDouble)
        , FFloat(value)
    {
    }
    TRawVariant(const QString &value)
        : FType(varUString)
        , FText(value)
    {
    }

    static TRawVariant Int16(std::int16_t value) { return integer(varSmallint, value); }
    static TRawVariant Int8(std::int8_t value) { return integer(varShortInt, value); }
    static TRawVariant Byte(std::uint8_t value) { return integer(varByte, value); }
    static TRawVariant Word(std::uint16_t value) { return integer(varWord, value); }
    static TRawVariant LongWord(std::uint32_t value) { return integer(varLongWord, value); }
    static TRawVariant Int64(std::int64_t value) { return integer(varInt64, value); }
    static TRawVariant UInt64(std::uint64_t value);
    static TRawVariant Single(float value);
    static TRawVariant Date(double days);
    // Currency held as its value times 10,000.
    static TRawVariant Currency(std::int64_t scaled) { return integer(varCurrency, scaled); }
    // A text of kind varOleStr, varString or varUString.
    static TRawVariant Text(const QString &value, std::uint16_t kind);
    // A value of a kind that carries no value (empty, null, or any unlisted kind).
    static TRawVariant OfKind(std::uint16_t kind);

    std::uint16_t VType() const { return FType; }
    bool IsText() const { return FType == varOleStr || FType == varString || FType == varUString; }
    // The raw members: integer kinds (UInt64 as its bit pattern) and currency in Int,
    // floats, dates and singles in Float, texts in TextValue.
    std::int64_t IntValue() const { return FInt; }
    double FloatValue() const { return FFloat; }
    const QString &TextValue() const { return FText; }

    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    QString AsString() const;

    friend bool operator==(const TRawVariant &, const TRawVariant &) = default;

private:
    static TRawVariant integer(std::uint16_t kind, std::int64_t value);
    [[noreturn]] void castError(const char *target) const;

    std::uint16_t FType = varEmpty;
    std::int64_t FInt = 0;
    double FFloat = 0;
    QString FText;
};

// A double as a single; values beyond the single range become infinities (a plain
// conversion of those is undefined).
float ToSingle(double value);

} // namespace plan
