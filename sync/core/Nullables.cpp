#include "sync/core/Nullables.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Exception.h"
#include "sync/core/StreamPrimitives.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QtEndian>

namespace synchronisation {

using platform::rtl::EConvertError;
using platform::rtl::TDateTime;
using platform::rtl::TFormatSettings;
using platform::rtl::TStream;

namespace {

// The regional settings in which nullable date-times are shown and parsed.
const TFormatSettings &regionalSettings()
{
    static const TFormatSettings settings = TFormatSettings::German();
    return settings;
}

bool isNull(const QVariant &Value)
{
    return !Value.isValid() || Value.isNull();
}

template <typename T> int compareFilled(bool aFilled, T a, bool bFilled, T b)
{
    if (aFilled != bFilled)
        return aFilled ? 1 : -1;
    if (!aFilled || a == b)
        return 0;
    return a < b ? -1 : 1;
}

} // namespace

// --- TNullableInteger ---

TNullableInteger::TNullableInteger(const QVariant &Value)
{
    if (isNull(Value))
        return;
    bool ok = false;
    const std::int32_t value = Value.toInt(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("Could not convert variant '%1' into an integer").arg(Value.toString()));
    SetValue(value);
}

TNullableInteger TNullableInteger::Parse(const QString &Value)
{
    if (Value.isEmpty())
        return Empty();
    return TNullableInteger(platform::rtl::StrToInt(Value));
}

int TNullableInteger::Compare(const TNullableInteger &a, const TNullableInteger &b)
{
    return compareFilled(a.FIsFilled, a.FValue, b.FIsFilled, b.FValue);
}

void TNullableInteger::Clear()
{
    FIsFilled = false;
    FValue = 0;
}

QString TNullableInteger::ToString() const
{
    return FIsFilled ? QString::number(FValue) : QString();
}

QVariant TNullableInteger::ToVariant() const
{
    return FIsFilled ? QVariant(FValue) : QVariant();
}

TNullableInteger operator+(const TNullableInteger &a, const TNullableInteger &b)
{
    if (!a.FIsFilled || !b.FIsFilled)
        return TNullableInteger();
    // Wraps like the 32-bit addition of the stored format.
    return TNullableInteger(std::int32_t(std::uint32_t(a.FValue) + std::uint32_t(b.FValue)));
}

bool operator==(const TNullableInteger &a, const TNullableInteger &b)
{
    return a.FIsFilled == b.FIsFilled && a.FValue == b.FValue;
}

// --- TNullableDateTime ---

TNullableDateTime::TNullableDateTime(const QVariant &Value)
{
    if (isNull(Value))
        return;
    switch (Value.typeId()) {
    case QMetaType::QDateTime:
        SetValue(platform::rtl::FromQDateTime(Value.toDateTime()));
        return;
    case QMetaType::QDate:
        SetValue(platform::rtl::FromQDate(Value.toDate()));
        return;
    case QMetaType::QString:
        *this = Parse(Value.toString());
        return;
    default:
        break;
    }
    bool ok = false;
    const double value = Value.toDouble(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("Could not convert variant '%1' into a date").arg(Value.toString()));
    SetValue(value);
}

TNullableDateTime TNullableDateTime::Parse(const QString &Value)
{
    if (Value.isEmpty())
        return Empty();
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch match = form.match(Value);
    TDateTime value = 0;
    if (!match.hasMatch()
        || !platform::rtl::TryEncodeDateTime(match.captured(3).toInt(), match.captured(2).toInt(),
            match.captured(1).toInt(), match.captured(4).toInt(), match.captured(5).toInt(),
            match.captured(6).toInt(), 0, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Value));
    return TNullableDateTime(value);
}

int TNullableDateTime::Compare(const TNullableDateTime &a, const TNullableDateTime &b)
{
    return compareFilled(a.FIsFilled, a.FValue, b.FIsFilled, b.FValue);
}

void TNullableDateTime::Clear()
{
    FIsFilled = false;
    FValue = 0;
}

void TNullableDateTime::SetValue(TDateTime Value)
{
    FIsFilled = Value > 0;
    FValue = FIsFilled ? Value : 0;
}

QString TNullableDateTime::DateToString() const
{
    return FIsFilled ? platform::rtl::DateToStr(FValue, regionalSettings()) : QString();
}

QString TNullableDateTime::TimeToString() const
{
    return FIsFilled ? platform::rtl::TimeToStr(FValue, regionalSettings()) : QString();
}

QString TNullableDateTime::ToString() const
{
    return FIsFilled ? platform::rtl::DateTimeToStr(FValue, regionalSettings()) : QString();
}

QString TNullableDateTime::Format(const QString &Pattern, const QString &OnEmpty) const
{
    return FIsFilled ? platform::rtl::FormatDateTime(Pattern, FValue, regionalSettings()) : OnEmpty;
}

QVariant TNullableDateTime::ToVariant() const
{
    return FIsFilled ? QVariant(platform::rtl::ToQDateTime(FValue)) : QVariant();
}

bool operator==(const TNullableDateTime &a, const TNullableDateTime &b)
{
    return a.FIsFilled == b.FIsFilled && a.FValue == b.FValue;
}

// --- stream forms ---

std::int64_t StreamWriteNullableInteger(TStream &Stream, const TNullableInteger &Value)
{
    unsigned char bytes[5];
    const int count = NullableIntegerBytes(Value, bytes);
    Stream.WriteBuffer(bytes, count);
    return count;
}

TNullableInteger StreamReadNullableInteger(TStreamSource Source)
{
    // Straight from memory when all the bytes it needs are there.
    if (const char *bytes = Source.Look(1)) {
        if (bytes[0] == 0) {
            Source.Take(1);
            return TNullableInteger();
        }
        if ((bytes = Source.Take(5)))
            return TNullableInteger(qFromLittleEndian<std::int32_t>(bytes + 1));
    }
    if (StreamReadByte(Source) == 0)
        return TNullableInteger();
    return TNullableInteger(StreamReadInt32(Source));
}

std::int64_t StreamWriteNullableDateTime(TStream &Stream, const TNullableDateTime &Value)
{
    return StreamWriteDouble(Stream, Value.GetValue());
}

TNullableDateTime StreamReadNullableDateTime(TStreamSource Source)
{
    return TNullableDateTime(StreamReadDouble(Source));
}

std::int64_t StreamWriteNullableTimeStamp(TStream &Stream, const TNullableDateTime &Value)
{
    return StreamWriteTimeStamp(Stream, Value.GetValue(), true);
}

TNullableDateTime StreamReadNullableTimeStamp(TStreamSource Source)
{
    return TNullableDateTime(StreamReadTimeStamp(Source));
}

} // namespace synchronisation
