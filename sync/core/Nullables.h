#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/StreamPrimitives.h"

#include <QString>
#include <QVariant>

#include <cstdint>

namespace synchronisation {

// A 32-bit integer that may be absent. A plain value: copied by assignment.
class TNullableInteger
{
public:
    TNullableInteger() = default;
    TNullableInteger(std::int32_t Value) { SetValue(Value); }
    // Null (or an invalid variant) is empty; anything else is converted to an integer,
    // raising platform::rtl::EConvertError when it is none or lies outside 32 bits.
    TNullableInteger(const QVariant &Value);

    static TNullableInteger Empty() { return TNullableInteger(); }
    // An empty text is empty; any other text must be an integer (EConvertError otherwise).
    static TNullableInteger Parse(const QString &Value);
    // Empty values are equal and less than filled ones; filled ones compare by value.
    static int Compare(const TNullableInteger &a, const TNullableInteger &b);

    void Clear();
    bool IsEmpty() const { return !FIsFilled; }
    // The value when filled, else 0.
    std::int32_t GetValue() const { return FIsFilled ? FValue : 0; }
    void SetValue(std::int32_t Value)
    {
        FIsFilled = true;
        FValue = Value;
    }
    // The decimal text, or an empty text when empty.
    QString ToString() const;
    // An integer variant, or a null variant when empty.
    QVariant ToVariant() const;
    operator QVariant() const { return ToVariant(); }

    // Filled with the sum only when both are filled.
    friend TNullableInteger operator+(const TNullableInteger &a, const TNullableInteger &b);
    friend bool operator==(const TNullableInteger &a, const TNullableInteger &b);
    friend bool operator!=(const TNullableInteger &a, const TNullableInteger &b)
    {
        return !(a == b);
    }

private:
    bool FIsFilled = false;
    std::int32_t FValue = 0;
};

// A date-time that may be absent. Only a value greater than 0 counts as present: storing
// 0 or a negative value gives an empty value, and an empty value reads as 0.
class TNullableDateTime
{
public:
    TNullableDateTime() = default;
    TNullableDateTime(platform::rtl::TDateTime Value) { SetValue(Value); }
    // Null (or an invalid variant) is empty; a date, date-time or number is converted
    // (EConvertError for anything else).
    TNullableDateTime(const QVariant &Value);

    static TNullableDateTime Empty() { return TNullableDateTime(); }
    // An empty text is empty; otherwise a date with optional time in the process-wide regional
    // settings (German: "dd.mm.yyyy hh:nn:ss"); EConvertError when it is none.
    static TNullableDateTime Parse(const QString &Value);
    static int Compare(const TNullableDateTime &a, const TNullableDateTime &b);

    void Clear();
    bool IsEmpty() const { return !FIsFilled; }
    platform::rtl::TDateTime GetValue() const { return FIsFilled ? FValue : 0; }
    void SetValue(platform::rtl::TDateTime Value);
    operator platform::rtl::TDateTime() const { return GetValue(); }

    // Texts in the process-wide regional settings; an empty text when empty.
    QString DateToString() const;
    QString TimeToString() const;
    QString ToString() const;
    // The value formatted with a pattern of platform::rtl::FormatDateTime, or OnEmpty.
    QString Format(const QString &Pattern, const QString &OnEmpty) const;
    // A date-time variant, or a null variant when empty.
    QVariant ToVariant() const;
    operator QVariant() const { return ToVariant(); }

    friend bool operator==(const TNullableDateTime &a, const TNullableDateTime &b);
    friend bool operator!=(const TNullableDateTime &a, const TNullableDateTime &b)
    {
        return !(a == b);
    }

private:
    bool FIsFilled = false;
    platform::rtl::TDateTime FValue = 0;
};

// Stream forms; each write returns the bytes written.
// Integer: filled byte 1 and Int32 (5 bytes), empty byte 0 alone.
std::int64_t StreamWriteNullableInteger(
    platform::rtl::TStream &Stream, const TNullableInteger &Value);
TNullableInteger StreamReadNullableInteger(TStreamSource Source);
// The integer form into Bytes (room for 5); returns the count.
inline int NullableIntegerBytes(const TNullableInteger &Value, unsigned char *Bytes)
{
    if (Value.IsEmpty()) {
        Bytes[0] = 0;
        return 1;
    }
    Bytes[0] = 1;
    qToLittleEndian<std::int32_t>(Value.GetValue(), Bytes + 1);
    return 5;
}
// Date-time: always a Double, 0 when empty; 0 and negative values read as empty.
std::int64_t StreamWriteNullableDateTime(
    platform::rtl::TStream &Stream, const TNullableDateTime &Value);
TNullableDateTime StreamReadNullableDateTime(TStreamSource Source);
// Time stamp: filled the 7-byte time stamp, empty the null form (2 bytes); a time stamp
// that reads as 0 (null, or a year up to 1899) is empty.
std::int64_t StreamWriteNullableTimeStamp(
    platform::rtl::TStream &Stream, const TNullableDateTime &Value);
TNullableDateTime StreamReadNullableTimeStamp(TStreamSource Source);

} // namespace synchronisation
