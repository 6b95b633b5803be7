#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <cstdint>

namespace db {

// Data types of parameters and columns. The numbers are those of the classic dataset field
// types; they appear in error messages ("Datatype=").
enum TFieldType : uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftVariant = 32,
    ftInterface = 33,
    ftIDispatch = 34,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftFMTBcd = 37,
    ftFixedWideChar = 38,
    ftWideMemo = 39,
    ftOraTimeStamp = 40,
    ftOraInterval = 41,
    ftLongWord = 42,
    ftShortint = 43,
    ftByte = 44,
    ftExtended = 45,
    ftConnection = 46,
    ftParams = 47,
    ftStream = 48,
    ftTimeStampOffset = 49,
    ftObject = 50,
    ftSingle = 51,
};

bool IsTextFieldType(TFieldType type);
bool IsFloatFieldType(TFieldType type);
bool IsIntegerFieldType(TFieldType type);

// How a statement's parameter markers become parameters: by name, each distinct name is one
// parameter in the order of first appearance; by number, each marker is one parameter.
enum TParamBindMode : uint8_t { pbByName = 0, pbByNumber = 1 };

// What ExecSQL returns.
enum TExecuteReturn : uint8_t { erRowsAffected = 0, erInsertedID = 1 };

enum TConnectionErrorType : uint8_t {
    tceOK,
    tceHostError,
    tceLoginError,
    tceDatabaseError,
    tceTimeOut,
    tceUnknown
};

// Update flags of a result column (which columns a posted edit writes and keys on).
enum TProviderFlag : uint8_t { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
using TProviderFlags = uint8_t;

// A date-time held in a QVariant, so that it keeps its kind (a plain double is a float).
struct TVarDate
{
    platform::rtl::TDateTime Value = 0;
    bool operator==(const TVarDate &) const = default;
};

// Variant helpers. A variant is "empty" when it holds nothing (an invalid QVariant) and
// "null" when it holds SQL NULL (std::nullptr_t).
QVariant VarNull();
QVariant VarFromDateTime(platform::rtl::TDateTime value);
bool VarIsEmpty(const QVariant &value);
bool VarIsNull(const QVariant &value);
bool VarIsEmptyOrNull(const QVariant &value);
bool VarIsDate(const QVariant &value);
// True for every integer kind (signed or unsigned, any width), not for Booleans.
bool VarIsInteger(const QVariant &value);
platform::rtl::TDateTime VarToDateTime(const QVariant &value);
// The variant as text in the regional form; raises platform::rtl::EConvertError when it has
// none.
QString VarToStr(const QVariant &value);
// Equality as variants compare: an empty variant equals 0, false, the date-time 0 and the
// empty text.
bool VarEqualsEmpty(const QVariant &value);

// The current local time for the query pool's bookkeeping, to a few milliseconds. Cheaper than
// platform::rtl::Now(): the zone's offset is looked up again at most once a minute.
platform::rtl::TDateTime PoolClockNow();

// The regional (German) number and date format, made once.
const platform::rtl::TFormatSettings &RegionalFormat();

// Largest date-time value (9999-12-31 23:59:59.999).
inline constexpr platform::rtl::TDateTime MaxDateTimeValue = 2958465.99999;
// Date-times at or before this day (0001-01-01) count as no date.
inline constexpr platform::rtl::TDateTime MinDateTimeValue = -693594;
// A date-time as every storage form writes it: days at or before the limit (the first day of
// year 1) are stored as the limit itself, which each form can hold and read back.
inline constexpr platform::rtl::TDateTime StoredDateTime(platform::rtl::TDateTime Value)
{
    return Value > MinDateTimeValue ? Value : MinDateTimeValue;
}

// Text equality that first checks whether both share the same characters (statement texts
// are usually copies of one another).
inline bool SameText(const QString &a, const QString &b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

// GUID text forms.
QString GuidToBracedUpper(const QUuid &value);
QString GuidToLowerPlain(const QUuid &value);
// Parses a GUID text with or without braces (any letter case); raises EConvertError.
QUuid TextToGuidStrict(const QString &text);
// GUID bytes in the Windows memory layout (first three groups little-endian).
QByteArray GuidToWindowsBytes(const QUuid &value);
QUuid GuidFromWindowsBytes(const QByteArray &bytes);

} // namespace db

Q_DECLARE_METATYPE(db::TVarDate)
