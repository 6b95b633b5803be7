/*
 * Runs one SQL statement with parameters on the handler's connection and gives typed access to its
 * rows. Setting the text parses it and builds the parameters; the setters fill these, and running
 * the statement turns them into the values the engine takes. The result is either read completely
 * into memory, with a list of row numbers as the filtered view, or streamed one row at a time for
 * forward-only queries. Field readers take plain numbers and texts straight from the stored rows
 * and send other values through conversion rules. An edit works on a copy of the current row,
 * which Post writes back as an UPDATE. Statement work is serialized by the handler's recursive
 * lock, and closing releases the query's pool reservation.
 */
#include "db/DatabaseQuery.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseFilter.h"
#include "db/DatabaseHandler.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTimeFormat.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/Streams.h"

#include <QFile>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace db {

using platform::rtl::EConvertError;
using platform::rtl::TDateTime;

namespace {

// Decides whether a new value may keep the type its parameter already has. Two integer types or
// two float types are one family; an integer and a float are not.
bool sameFamily(TFieldType a, TFieldType b)
{
    if (a == b)
        return true;
    if (IsIntegerFieldType(a) && IsIntegerFieldType(b))
        return true;
    if (IsFloatFieldType(a) && IsFloatFieldType(b))
        return true;
    return false;
}

// The type goes through TakeType, so a parameter declared ftSmallint stays ftSmallint when it
// receives a 32-bit integer.
void setValue(TDatabaseParam &param, TFieldType type, const QVariant &value)
{
    param.TakeType(type);
    param.Value = value;
}

// The whole file is held in memory. A file that does not open raises a stream error with the
// system's reason.
QByteArray readWholeFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::rtl::EStreamError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(filePath, file.errorString()));
    return file.readAll();
}

// A Julian day number as the date-time it names. The number keeps the time to some ten
// microseconds only, so the difference alone misses the written value in its last bits: the
// time of day is taken to the whole millisecond, the precision date-times are written with.
TDateTime julianToDateTime(double number)
{
    // A difference of 1.25 splits into day 1 and 21600000 milliseconds, which is 06:00.
    const double value = number - JulianDayOfDateTimeZero;
    // NaN and infinity have no day and time to split, so they go back unchanged.
    if (!std::isfinite(value))
        return value;
    constexpr double msecsPerDay = 86400000.0;
    double days = std::trunc(value);
    double msecs = std::round(std::fabs(value - days) * msecsPerDay);
    // Rounding can fill up a day: 1.9999999999 gives 86400000 milliseconds, which must become day
    // 2 at midnight and not day 1 with a time of 24:00.
    if (msecs >= msecsPerDay) {
        days += value < 0 ? -1 : 1;
        msecs = 0;
    }
    const double time = msecs / msecsPerDay;
    // Days and time were split by magnitude, so below zero the time is subtracted: -1.25 comes
    // back as -1.25 and not as -0.75.
    return value < 0 ? days - time : days + time;
}

// Just SQLite with the binary time format stores Julian day numbers; for other engines and formats
// the number already is the date-time. backendValue adds the same offset when it writes.
TDateTime numberToDateTime(double number, TDatabaseEngine engine, TDatabaseHandler *handler)
{
    if (engine == deSQLite && handler && handler->DatabaseTimeFormat() == dtfBinary)
        return julianToDateTime(number);
    return number;
}

// Column types whose SQLite values are read as date-time texts.
bool isTextFieldType(TFieldType type)
{
    return type == ftString || type == ftBlob || type == ftMemo || type == ftWideString
        || type == ftWideMemo;
}

// A date-time text as the engines and the database time texts write it; anything else fails.
TDateTime textToDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // ISO forms with a "T" (as servers may deliver them) read like the blank-separated ones.
    QString normal = t;
    // Position 10 follows a ten-character date: "2024-03-01T10:00:00" becomes "2024-03-01
    // 10:00:00".
    if (normal.size() > 10 && normal[10] == QLatin1Char('T'))
        normal[10] = QLatin1Char(' ');
    // NaN serves as the failure answer because no readable text gives it, while 0 is a proper
    // date-time. It is the one value unequal to itself, which the test below relies on.
    const TDateTime failed = std::numeric_limits<double>::quiet_NaN();
    const TDateTime value = ParseDatabaseTime(normal, failed, false);
    if (value != value)
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

} // namespace

// The first type wins within a family, so a declared column type survives later setters. A value
// of another family replaces it: ftSmallint stays under ftInteger but becomes ftString under a
// text.
void TDatabaseParam::TakeType(TFieldType type)
{
    if (DataType == ftUnknown || !sameFamily(DataType, type))
        DataType = type;
}

// A null is bound with a type too: a parameter that has none yet becomes an integer, while a known
// type is kept.
void TDatabaseParam::SetNull()
{
    if (DataType == ftUnknown)
        DataType = ftInteger;
    Value = QVariant();
}

// ---- TDatabaseField ----------------------------------------------------------------------

QString TDatabaseField::Origin() const
{
    // Post needs the name the table uses, not an alias: for "SELECT a AS b" the origin column a is
    // preferred to b. A name set in FOrigin goes before both.
    if (!FOrigin.isEmpty())
        return FOrigin;
    return FColumn.OriginColumn.isEmpty() ? FColumn.Name : FColumn.OriginColumn;
}

// While the query is in edit mode the changed copy of the row is shown. Without a current row the
// value is an empty variant.
QVariant TDatabaseField::Value() const
{
    if (FQuery->FEditing)
        return FQuery->FEditRow[size_t(FIndex)];
    const int row = FQuery->currentRow();
    return row < 0 ? QVariant() : rows().Value(row, FIndex);
}

// The reference is short-lived. It points into the edit row, which Post and Cancel clear, or into
// this field's own FValue, which the next call overwrites.
const QVariant &TDatabaseField::ValueRef() const
{
    if (FQuery->FEditing)
        return FQuery->FEditRow[size_t(FIndex)];
    FValue = Value();
    return FValue;
}

// The readers below (and IsNull) take numbers and texts straight from the result rows; every
// other value (and an edited one) goes through the QVariant rules that follow.

QString TDatabaseField::AsString() const
{
    // storedKind names the kind of the stored cell and sets row for the direct read; the other
    // readers use it the same way.
    int row = 0;
    switch (storedKind(row)) {
    case TResultRows::rkNull:
        return QString();
    case TResultRows::rkText:
        return rows().Text(row, FIndex);
    default:
        break;
    }
    const QVariant v = Value();
    if (VarIsEmptyOrNull(v))
        return QString();
    // A date column that holds a text returns it as delivered, without parsing; other values are
    // formatted with the regional settings.
    if (FColumn.DataType == ftDateTime || FColumn.DataType == ftDate
        || FColumn.DataType == ftTime) {
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        return platform::rtl::DateTimeToStr(AsDateTime(), RegionalFormat());
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        // Bytes are read as Windows-1252 text, the encoding SetParamBlobText writes.
        return platform::rtl::Cp1252ToString(v.toByteArray());
    case QMetaType::QUuid:
        return GuidToBracedUpper(v.toUuid());
    default:
        return VarToStr(v);
    }
}

// Null gives 0. Floating values are rounded while dates lose their time of day: 2.75 as a number
// becomes 3, the date-time 45000.75 becomes 45000. Types without a sensible integer, such as
// bytes, raise.
int64_t TDatabaseField::AsLargeInt() const
{
    int row = 0;
    switch (storedKind(row)) {
    case TResultRows::rkNull:
        return 0;
    case TResultRows::rkInteger:
        return rows().Integer(row, FIndex);
    case TResultRows::rkFloat:
        return platform::rtl::Round(rows().Float(row, FIndex));
    default:
        break;
    }
    const QVariant v = Value();
    if (VarIsEmptyOrNull(v))
        return 0;
    if (VarIsDate(v))
        return platform::rtl::Trunc(v.value<TVarDate>().Value);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return platform::rtl::Round(v.toDouble());
    case QMetaType::QString:
        return platform::rtl::StrToInt64(v.toString());
    default:
        if (VarIsInteger(v))
            return v.toLongLong();
        throw EConvertError(QStringLiteral("Could not convert the value of \"%1\" to an integer")
                                .arg(FColumn.Name));
    }
}

int32_t TDatabaseField::AsInteger() const
{
    const int64_t value = AsLargeInt();
    // A plain cast would wrap silently: 3000000000 would become -1294967296.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw EConvertError(QStringLiteral("%1 is not a valid 32-bit integer value").arg(value));
    return int32_t(value);
}

double TDatabaseField::AsFloat() const
{
    int row = 0;
    switch (storedKind(row)) {
    case TResultRows::rkNull:
        return 0;
    case TResultRows::rkInteger:
        return double(rows().Integer(row, FIndex));
    case TResultRows::rkFloat:
        return rows().Float(row, FIndex);
    default:
        break;
    }
    const QVariant v = Value();
    if (VarIsEmptyOrNull(v))
        return 0;
    if (VarIsDate(v))
        return v.value<TVarDate>().Value;
    switch (v.typeId()) {
    case QMetaType::QString: {
        double d = 0;
        const QString s = v.toString().trimmed();
        // The invariant form is tried first, so "1.5" means the same under every regional setting.
        // The regional form follows for texts such as "1,5".
        if (platform::rtl::TryStrToFloat(s, d, platform::rtl::TFormatSettings::Invariant())
            || platform::rtl::TryStrToFloat(s, d, RegionalFormat()))
            return d;
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return VarToDateTime(v);
    case QMetaType::QByteArray:
    case QMetaType::QUuid:
        // These raise explicitly, since the generic conversion below could turn them into a
        // meaningless number without an error.
        throw EConvertError(
            QStringLiteral("Could not convert the value of \"%1\" to a number").arg(FColumn.Name));
    default:
        return v.toDouble();
    }
}

// Null gives 0, which is itself a date-time; FieldAsDateTime lets the caller choose another
// answer. Numbers pass through numberToDateTime, because SQLite may hold Julian days, and a text
// that cannot be read raises.
TDateTime TDatabaseField::AsDateTime() const
{
    int row = 0;
    switch (storedKind(row)) {
    case TResultRows::rkNull:
        return 0;
    case TResultRows::rkInteger:
    case TResultRows::rkFloat:
        return numberToDateTime(AsFloat(), FQuery->engine(), FQuery->FHandler);
    default:
        break;
    }
    const QVariant v = Value();
    if (VarIsEmptyOrNull(v))
        return 0;
    if (VarIsDate(v))
        return v.value<TVarDate>().Value;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return VarToDateTime(v);
    case QMetaType::QString:
        return textToDateTime(v.toString());
    case QMetaType::QByteArray:
    case QMetaType::QUuid:
    case QMetaType::Bool:
        throw EConvertError(QStringLiteral("Could not convert the value of \"%1\" to a date-time")
                                .arg(FColumn.Name));
    default:
        return numberToDateTime(v.toDouble(), FQuery->engine(), FQuery->FHandler);
    }
}

bool TDatabaseField::AsBoolean() const
{
    int row = 0;
    switch (storedKind(row)) {
    case TResultRows::rkNull:
        return false;
    case TResultRows::rkInteger:
    case TResultRows::rkFloat:
        return AsFloat() != 0;
    default:
        break;
    }
    const QVariant v = Value();
    if (VarIsEmptyOrNull(v))
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        if (!s.isEmpty()) {
            // The first character decides, whatever its case: "true", "Yes" and "1" are true, "no"
            // and "0" are false. An empty text or another first letter raises instead of counting
            // as false.
            const QChar c = s[0].toUpper();
            if (c == QLatin1Char('T') || c == QLatin1Char('Y') || c == QLatin1Char('1'))
                return true;
            if (c == QLatin1Char('F') || c == QLatin1Char('N') || c == QLatin1Char('0'))
                return false;
        }
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    }
    case QMetaType::QByteArray:
    case QMetaType::QUuid:
        throw EConvertError(
            QStringLiteral("Could not convert the value of \"%1\" to a boolean").arg(FColumn.Name));
    default:
        return v.toDouble() != 0;
    }
}

// Raw bytes are taken in the Windows byte order, the counterpart of GuidToWindowsBytes in
// backendValue. Null gives the null GUID.
QUuid TDatabaseField::AsGuid() const
{
    const QVariant v = Value();
    if (VarIsEmptyOrNull(v))
        return QUuid();
    switch (v.typeId()) {
    case QMetaType::QUuid:
        return v.toUuid();
    case QMetaType::QString:
        return TextToGuidStrict(v.toString());
    case QMetaType::QByteArray:
        return GuidFromWindowsBytes(v.toByteArray());
    default:
        throw EConvertError(
            QStringLiteral("Could not convert the value of \"%1\" to a GUID").arg(FColumn.Name));
    }
}

// Bytes are returned as stored and texts as UTF-8. Other values are first written as text, so the
// number 42 gives the two bytes "42".
QByteArray TDatabaseField::AsBytes() const
{
    const QVariant v = Value();
    if (VarIsEmptyOrNull(v))
        return QByteArray();
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QString:
        return v.toString().toUtf8();
    default:
        return AsString().toUtf8();
    }
}

// Changes just the edit copy; the result rows and the database stay as they are until Post. The
// column is marked as changed even when the new value equals the old one, so Post will write it.
void TDatabaseField::SetValue(const QVariant &value)
{
    if (!FQuery->FEditing)
        throw EDatabaseEngineException(
            QStringLiteral("Cannot change \"%1\": the query is not in edit mode")
                .arg(FColumn.Name));
    if (FReadOnly)
        throw EDatabaseEngineException(
            QStringLiteral("Field \"%1\" cannot be modified").arg(FColumn.Name));
    FQuery->FEditRow[FIndex] = value;
    FQuery->FEditChanged[FIndex] = true;
}

// ---- TDatabaseQuery: lifecycle and statement ------------------------------------------------

TDatabaseQuery::TDatabaseQuery(TDatabaseHandler *Handler, bool InPool)
    : FHandler(Handler)
    , FInPool(Handler && InPool)
{
    // The pool holds a plain pointer to this query, which the destructor takes out again. FInPool
    // is false without a handler, so the lock can be taken here without another check.
    if (FInPool) {
        std::lock_guard guard(FHandler->Lock());
        FHandler->FQueryPool.push_back(this);
    }
}

TDatabaseQuery::~TDatabaseQuery()
{
    // The query leaves the pool before its statement goes, and both happen under the lock, because
    // releasing a statement touches the connection other threads use.
    if (FHandler) {
        std::lock_guard guard(FHandler->Lock());
        FHandler->removeFromPool(this);
        FStatement.reset();
        FHandler = nullptr;
    }
}

TDatabaseEngine TDatabaseQuery::engine() const
{
    return FHandler ? FHandler->DatabaseType() : deNone;
}

// Replaces the statement text in a fixed order: close the result, drop the prepared form, parse,
// then build new parameters. Values set earlier are lost. Close takes the same lock again, which
// works because the mutex is recursive; without a handler the guard stays empty.
void TDatabaseQuery::SetSQL(const QString &Command)
{
    std::unique_lock<std::recursive_mutex> guard;
    if (FHandler)
        guard = std::unique_lock(FHandler->Lock());
    if (FActive)
        Close();
    if (Prepared())
        FStatement->Unprepare();
    const TDatabaseEngine e = engine();
    FText = ParseStatementText(Command, e == deMariaDB || e == deMySQL);
    createParams();
}

// Builds the parameters and, in FMarkerParam, the parameter index for each marker in the text.
// Markers a, b, a bound by name give two parameters and the indexes 0, 1, 0; in another bind mode
// they give three parameters and 0, 1, 2.
void TDatabaseQuery::createParams()
{
    FParams.clear();
    FMarkerParam.clear();
    FMarkerParam.reserve(FText.Markers.size());
    // Numbered markers "?N" take the N-th parameter, whatever their order in the text.
    int numbered = 0;
    // The highest number sets how many parameters exist: the markers "?3" and "?1" create three
    // and map to the indexes 2 and 0. Parameter 2 exists although no marker uses it.
    for (const QString &marker : FText.Markers)
        if (marker.startsWith(QLatin1Char('?')))
            numbered = std::max(numbered, marker.mid(1).toInt());
    for (int n = 1; n <= numbered; ++n) {
        TDatabaseParam p;
        p.Name = QLatin1Char('?') + QString::number(n);
        FParams.push_back(std::move(p));
    }
    for (const QString &marker : FText.Markers) {
        int index = -1;
        if (marker.startsWith(QLatin1Char('?')))
            index = marker.mid(1).toInt() - 1;
        else if (FBindMode == pbByName) {
            for (size_t i = 0; i < FParams.size(); ++i)
                if (FParams[i].Name.compare(marker, Qt::CaseInsensitive) == 0) {
                    index = int(i);
                    break;
                }
        }
        // Reached by a name not seen yet, by each marker when not binding by name, and by a bare
        // "?", whose number reads as 0 and so gives index -1. Each gets a parameter of its own.
        if (index < 0) {
            TDatabaseParam p;
            p.Name = marker;
            FParams.push_back(std::move(p));
            index = int(FParams.size()) - 1;
        }
        FMarkerParam.push_back(index);
    }
    // True when marker i uses parameter i throughout: the indexes 0, 1, 2 qualify, 0, 1, 0 do not.
    // A text without markers counts as in order.
    FMarkersInOrder = true;
    for (size_t i = 0; i < FMarkerParam.size(); ++i)
        FMarkersInOrder = FMarkersInOrder && FMarkerParam[i] == int(i);
}

// A change of mode rebuilds the parameters and drops their types and values, so the mode has to be
// set before the values.
void TDatabaseQuery::SetParamBindMode(TParamBindMode value)
{
    if (value == FBindMode)
        return;
    FBindMode = value;
    createParams();
}

void TDatabaseQuery::SetResourceOptions(bool MacrosSupport, bool EscapeSupport)
{
    FMacros = MacrosSupport;
    FEscapes = EscapeSupport;
}

// The types are assigned by position after the parsing, because SetSQL creates the parameters
// anew. Later setters of the same family keep them.
void TDatabaseQuery::SetCommand(const QString &Command, const QList<TFieldType> &ParamTypes,
    bool MacrosSupport, bool EscapeSupport)
{
    FParams.clear();
    SetResourceOptions(MacrosSupport, EscapeSupport);
    SetSQL(Command);
    for (int i = 0; i < ParamTypes.size(); ++i)
        param(i).DataType = ParamTypes[i];
}

void TDatabaseQuery::paramOutOfRange(int index) const
{
    throw EDatabaseEngineException(QStringLiteral("Parameter index %1 out of range (%2 parameters)")
                                       .arg(index)
                                       .arg(FParams.size()));
}

// An exact match goes first, since names that differ just in case can stand side by side when not
// binding by name. The pointer becomes invalid when the parameters are rebuilt.
TDatabaseParam *TDatabaseQuery::FindParam(const QString &Name)
{
    for (TDatabaseParam &p : FParams)
        if (p.Name == Name)
            return &p;
    for (TDatabaseParam &p : FParams)
        if (p.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// The parameters lie in one contiguous block, so the distance from its start is the index. An
// unknown name raises in ParamByName, and of several parameters with one name the first is found.
int TDatabaseQuery::ParamIndex(const QString &Name)
{
    return int(&ParamByName(Name) - FParams.data());
}

TDatabaseParam &TDatabaseQuery::ParamByName(const QString &Name)
{
    if (TDatabaseParam *p = FindParam(Name))
        return *p;
    throw EDatabaseEngineException(QStringLiteral("Parameter \"%1\" not found").arg(Name));
}

// ---- parameter setters -------------------------------------------------------------------

void TDatabaseQuery::AssignVariant(TDatabaseParam &Param, const QVariant &Value)
{
    const int type = Value.typeId();
    if (type == QMetaType::UnknownType || type == QMetaType::Nullptr) {
        Param.SetNull();
        return;
    }
    // The id of this registered type is not a compile-time constant, so it is tested before the
    // switch.
    if (type == qMetaTypeId<TVarDate>()) {
        setValue(Param, ftDateTime, Value);
        return;
    }
    switch (type) {
    case QMetaType::Short:
        setValue(Param, ftSmallint, Value);
        break;
    case QMetaType::Int:
        setValue(Param, ftInteger, Value);
        break;
    case QMetaType::Float:
        setValue(Param, ftSingle, Value);
        break;
    case QMetaType::Double:
        setValue(Param, ftFloat, Value);
        break;
    case QMetaType::QString:
        setValue(Param, ftString, Value);
        break;
    case QMetaType::Bool:
        setValue(Param, ftBoolean, Value);
        break;
    case QMetaType::SChar:
    case QMetaType::Char:
        setValue(Param, ftShortint, Value);
        break;
    case QMetaType::UChar:
        setValue(Param, ftByte, Value);
        break;
    case QMetaType::UShort:
        setValue(Param, ftWord, Value);
        break;
    // The bits are kept and the sign is reinterpreted: 4294967295 is bound as -1.
    case QMetaType::UInt:
        // Written as a signed 32-bit integer, as the classic variant binding does.
        setValue(Param, ftInteger, QVariant(int32_t(Value.toUInt())));
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        setValue(Param, ftLargeint, QVariant(qlonglong(Value.toLongLong())));
        break;
    case QMetaType::QByteArray:
        setValue(Param, ftBlob, Value);
        break;
    case QMetaType::QUuid:
        setValue(Param, ftGuid, Value);
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        // Qt's date types are brought into the form SetParamDateTime stores, so binding has one
        // date path to deal with.
        setValue(Param, ftDateTime, VarFromDateTime(VarToDateTime(Value)));
        break;
    default:
        // For an unlisted type the value is taken over while the parameter keeps the type it had.
        Param.Value = Value;
        break;
    }
}

void TDatabaseQuery::SetParamString(int Index, const QString &Value, bool NullIfEmpty)
{
    TDatabaseParam &p = param(Index);
    if (NullIfEmpty && Value.isEmpty())
        p.SetNull();
    else
        setValue(p, ftString, Value);
}

void TDatabaseQuery::SetParamInt32(int Index, int32_t Value, bool NullIfZero)
{
    TDatabaseParam &p = param(Index);
    if (NullIfZero && Value == 0)
        p.SetNull();
    else
        setValue(p, ftInteger, QVariant(Value));
}

void TDatabaseQuery::SetParamInt64(int Index, int64_t Value, bool NullIfZero)
{
    TDatabaseParam &p = param(Index);
    if (NullIfZero && Value == 0)
        p.SetNull();
    else
        setValue(p, ftLargeint, QVariant(qlonglong(Value)));
}

// Besides NaN, a value at or below MinDateTimeValue also becomes null. With NullIfZero false the
// value 0 is written as a real date.
void TDatabaseQuery::SetParamDateTime(int Index, TDateTime Value, bool NullIfZero)
{
    TDatabaseParam &p = param(Index);
    // "not above" also catches NaN.
    if ((NullIfZero && Value == 0) || !(Value > MinDateTimeValue))
        p.SetNull();
    else
        setValue(p, ftDateTime, VarFromDateTime(Value));
}

// The short form treats 0 as "no date" and writes null.
void TDatabaseQuery::SetParamDateTime(int Index, TDateTime Value)
{
    SetParamDateTime(Index, Value, true);
}

void TDatabaseQuery::SetParamNull(int Index)
{
    param(Index).SetNull();
}

void TDatabaseQuery::SetParamNull(const QString &Name)
{
    ParamByName(Name).SetNull();
}

void TDatabaseQuery::SetParamVariant(int Index, const QVariant &Value)
{
    TDatabaseParam &p = param(Index);
    // Sets the integer type outright, whereas SetNull would keep a type given earlier.
    if (VarIsEmptyOrNull(Value)) {
        p.DataType = ftInteger;
        p.Value = QVariant();
    } else if (VarIsDate(Value) && !(Value.value<TVarDate>().Value > MinDateTimeValue)) {
        p.SetNull();
    } else {
        AssignVariant(p, Value);
    }
}

void TDatabaseQuery::SetParamVariant(const QString &Name, const QVariant &Value)
{
    SetParamVariant(ParamIndex(Name), Value);
}

// The parameter is typed as text, which backendValue passes on unchanged, so the text must have
// its final form here. SQLite gets lower case without the braces, which cuts the 38 characters to
// 36; other engines get the braced upper-case form.
void TDatabaseQuery::SetParamGuID(int Index, const QUuid &Value)
{
    QString text = GuidToBracedUpper(Value);
    if (engine() == deSQLite) {
        text = text.toLower().trimmed();
        if (text.size() > 2 && text.startsWith(QLatin1Char('{')))
            text = text.mid(1, text.size() - 2);
    }
    TDatabaseParam &p = param(Index);
    p.DataType = ftString;
    p.Value = text;
}

// The text is stored as its Windows-1252 bytes, with the blob type set directly instead of through
// TakeType.
void TDatabaseQuery::SetParamBlobText(int Index, const QString &Value, bool TreatAsAnsi)
{
    Q_UNUSED(TreatAsAnsi);
    TDatabaseParam &p = param(Index);
    p.DataType = ftBlob;
    p.Value = platform::rtl::StringToCp1252(Value);
}

void TDatabaseQuery::SetParamBlobText(const QString &Name, const QString &Value, bool TreatAsAnsi)
{
    SetParamBlobText(ParamIndex(Name), Value, TreatAsAnsi);
}

void TDatabaseQuery::SetParamMemoText(int Index, const QString &Value, bool TreatAsAnsi)
{
    TDatabaseParam &p = param(Index);
    if (TreatAsAnsi) {
        p.DataType = ftMemo;
        // The round trip through Windows-1252 limits the text to what that code page can hold,
        // though it is still bound as text.
        p.Value = platform::rtl::Cp1252ToString(platform::rtl::StringToCp1252(Value));
    } else {
        p.DataType = ftWideMemo;
        p.Value = Value;
    }
}

void TDatabaseQuery::SetParamMemoText(const QString &Name, const QString &Value, bool TreatAsAnsi)
{
    SetParamMemoText(ParamIndex(Name), Value, TreatAsAnsi);
}

void TDatabaseQuery::SetParamBlobPath(int Index, const QString &FilePath)
{
    TDatabaseParam &p = param(Index);
    // Read before the parameter is touched: when the file cannot be opened, the old type and value
    // remain.
    const QByteArray bytes = readWholeFile(FilePath);
    p.DataType = ftBlob;
    p.Value = bytes;
}

void TDatabaseQuery::SetParamBlobPath(const QString &Name, const QString &FilePath)
{
    SetParamBlobPath(ParamIndex(Name), FilePath);
}

void TDatabaseQuery::SetParamMemoPath(int Index, const QString &FilePath)
{
    TDatabaseParam &p = param(Index);
    const QByteArray bytes = readWholeFile(FilePath);
    p.DataType = ftMemo;
    // The file's bytes are taken as Windows-1252 text; a UTF-8 file would have its multi-byte
    // characters split into several.
    p.Value = platform::rtl::Cp1252ToString(bytes);
}

void TDatabaseQuery::SetParamMemoPath(const QString &Name, const QString &FilePath)
{
    SetParamMemoPath(ParamIndex(Name), FilePath);
}

void TDatabaseQuery::SetParamBlobBytes(int Index, const QByteArray &Value)
{
    TDatabaseParam &p = param(Index);
    p.DataType = ftBlob;
    p.Value = Value;
}

void TDatabaseQuery::SetParamBlobStream(int Index, platform::rtl::TStream &Value)
{
    TDatabaseParam &p = param(Index);
    // Reads from the start wherever the stream stood. Its earlier position is not restored, and
    // its content is held in memory as a whole.
    Value.SetPosition(0);
    const QByteArray bytes = Value.ReadBytes(Value.Size());
    p.DataType = ftBlob;
    p.Value = bytes;
}

// ---- running -----------------------------------------------------------------------------

namespace {

// The common kinds go to the engine as they are.
bool passesAsItIs(TFieldType dataType, int type)
{
    // Type and value need not match one to one: an integer in a text parameter passes too. Dates,
    // GUIDs and the types not listed answer false and go through backendValue, as does a
    // non-boolean value in an ftBoolean parameter.
    switch (dataType) {
    case ftBoolean:
        return type == QMetaType::Bool;
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftFloat:
    case ftBlob:
        return type == QMetaType::QString || type == QMetaType::Int || type == QMetaType::LongLong
            || type == QMetaType::Double || type == QMetaType::QByteArray;
    default:
        return false;
    }
}

} // namespace

// Turns a parameter's value into the form the engine stores. The order of the tests counts: null
// first, then the kinds that pass unchanged, then dates, GUIDs and booleans, and at the end a GUID
// held by a parameter of another type, which becomes text.
QVariant TDatabaseQuery::backendValue(TFieldType dataType, const QVariant &v) const
{
    const int type = v.typeId();
    if (type == QMetaType::UnknownType || type == QMetaType::Nullptr)
        return QVariant();
    if (passesAsItIs(dataType, type))
        return v;
    const TDatabaseEngine e = engine();
    const bool dateType = dataType == ftDateTime || dataType == ftDate || dataType == ftTime
        || dataType == ftTimeStamp;
    // A date-time variant is converted even when its parameter has another type, such as ftString.
    if (dateType || type == qMetaTypeId<TVarDate>()) {
        const TDateTime d = StoredDateTime(VarToDateTime(v));
        // FHandler is set here, because engine() answers deNone without one. The three formats
        // write a text, a Julian day number or the plain date-time number, and numberToDateTime
        // reverses the binary one.
        if (e == deSQLite) {
            switch (FHandler->DatabaseTimeFormat()) {
            case dtfString:
                return FormatDatabaseTime(d);
            case dtfBinary:
                return d + JulianDayOfDateTimeZero;
            case dtfDateTime:
                return d;
            }
        }
        // The engines store the fields as given: no detour through local time, which would
        // move a stamp in the hour daylight saving skips.
        if (d == MinDateTimeValue)
            return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
        return platform::rtl::ToQDateTime(d, QTimeZone::utc());
    }
    if (dataType == ftGuid) {
        // A text is parsed strictly before it is formatted, so text that is no GUID fails here and
        // does not reach the table.
        const QUuid id = type == QMetaType::QUuid ? v.toUuid() : TextToGuidStrict(v.toString());
        if (e == deSQLite)
            return FHandler->DatabaseGUIDFormat() == guiBinary ? QVariant(GuidToWindowsBytes(id))
                                                               : QVariant(GuidToLowerPlain(id));
        return GuidToBracedUpper(id);
    }
    if (dataType == ftBoolean)
        return v.toBool();
    if (type == QMetaType::QUuid)
        return GuidToBracedUpper(v.toUuid());
    return v;
}

// Fills FBound with one pointer per marker, so a parameter used twice appears twice. Values that
// pass unchanged are not copied: the pointer leads to the parameter or to the caller's in-place
// value, and just the converted ones live in FConverted. The list holds as long as these are left
// alone.
const TBoundValues &TDatabaseQuery::boundValues()
{
    const size_t n = FMarkerParam.size();
    FBound.resize(n);
    // Sized before the loop, because growing it inside would move the elements and leave dangling
    // pointers in FBound.
    FConverted.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t index = size_t(FMarkerParam[i]);
        const TDatabaseParam &p = FParams[index];
        // The in-place list may be shorter than the parameters or hold null pointers; the
        // parameter's own value is used in both cases.
        const QVariant *held = index < FInPlace.size() ? FInPlace[index] : nullptr;
        const QVariant &value = held ? *held : p.Value;
        if (passesAsItIs(p.DataType, value.typeId())) {
            FBound[i] = &value;
        } else {
            FConverted[i] = backendValue(p.DataType, value);
            FBound[i] = &FConverted[i];
        }
    }
    return FBound;
}

// Runs once with the caller's values instead of copies. FInPlace is cleared on both paths, as the
// span belongs to this call, but FBound still points at the values, so they must live until
// runOnce has returned.
int64_t TDatabaseQuery::executeOnceWith(std::span<const QVariant *const> inPlace)
{
    FInPlace = inPlace;
    try {
        boundValues();
    } catch (...) {
        FInPlace = {};
        throw;
    }
    FInPlace = {};
    return runOnce();
}

// The values must already stand in marker order and in the form the engine takes: neither the
// marker mapping nor backendValue is applied.
int64_t TDatabaseQuery::executeOnceReady(std::span<const QVariant *const> values)
{
    FBound.assign(values.begin(), values.end());
    return runOnce();
}

// Runs the statement with the values in FBound and gives the query back to the pool.
int64_t TDatabaseQuery::runOnce()
{
    // Takes no lock itself, unlike runStatement, so the caller has to hold the handler's lock. An
    // open result is dropped first, because its cursor belongs to the same statement.
    if (FActive)
        clearResult();
    FActive = false;
    ensureStatement();
    if (!FStatement->Prepared())
        FStatement->Prepare(FText);
    FStatement->Execute(FBound);
    FRowsAffected = FStatement->RowsAffected();
    // Cursor and preparation are released before the reservation is cleared, so the pool's next
    // user finds an idle query.
    FStatement->CloseCursor();
    FStatement->Unprepare();
    FLastCloseTime = PoolClockNow();
    FReserved = false;
    return FRowsAffected;
}

// The statement object is created at first use, when a connection must exist, and kept for later
// runs.
void TDatabaseQuery::ensureStatement()
{
    if (!FHandler || !FHandler->Connection())
        throw EDatabaseEngineException(QStringLiteral("The query has no connection"));
    if (!FStatement)
        FStatement = FHandler->Connection()->CreateStatement();
}

bool TDatabaseQuery::Prepared() const
{
    return FStatement && FStatement->Prepared();
}

void TDatabaseQuery::Prepare()
{
    if (!FHandler)
        throw EDatabaseEngineException(QStringLiteral("The query has no connection"));
    std::lock_guard guard(FHandler->Lock());
    ensureStatement();
    if (!FStatement->Prepared())
        FStatement->Prepare(FText);
}

// Drops an open result as well, since its rows belong to the prepared statement. The parameters
// and their values remain.
void TDatabaseQuery::Unprepare()
{
    // An open forward-only cursor is closed on the connection too: under the statement lock.
    std::unique_lock<std::recursive_mutex> guard;
    if (FHandler)
        guard = std::unique_lock(FHandler->Lock());
    if (FActive)
        clearResult();
    FActive = false;
    if (!FStatement || !FStatement->Prepared())
        return;
    FStatement->Unprepare();
}

// Prepares when needed, binds and executes. The lock is returned and not released, so the caller
// can fetch the rows before another thread uses the connection.
std::unique_lock<std::recursive_mutex> TDatabaseQuery::runStatement()
{
    if (!FHandler)
        throw EDatabaseEngineException(QStringLiteral("The query has no connection"));
    std::unique_lock lock(FHandler->Lock());
    ensureStatement();
    if (!FStatement->Prepared())
        FStatement->Prepare(FText);
    FStatement->Execute(boundValues());
    FRowsAffected = FStatement->RowsAffected();
    return lock;
}

// Fields are created anew for each result, so references from FieldByName end with the result they
// were taken from. The vector is sized once, which keeps their addresses stable while the query is
// open.
void TDatabaseQuery::takeColumns()
{
    const QList<TBackendColumn> &columns = FStatement->Columns();
    const int n = int(columns.size());
    FFields.clear();
    FFields.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        FFields[size_t(i)].FQuery = this;
        FFields[size_t(i)].FIndex = i;
        FFields[size_t(i)].FColumn = columns[i];
    }
    FRows.Reset(n);
}

// Reads the complete result and closes the cursor, which frees the connection for other
// statements. When a fetch fails, the rows read so far are discarded, so a partial result is not
// shown as a whole one.
void TDatabaseQuery::fetchAll()
{
    takeColumns();
    const int n = FRows.ColumnCount();
    if (n > 0) {
        try {
            while (FStatement->Fetch(FRows)) { }
        } catch (...) {
            FStatement->CloseCursor();
            clearResult();
            throw;
        }
    }
    FStatement->CloseCursor();
}

void TDatabaseQuery::takeResult()
{
    if (!FForwardOnly) {
        fetchAll();
        // Must be set before rebuildView, which applies the filter just to an active query.
        FActive = true;
        rebuildView();
        return;
    }
    takeColumns();
    FActive = true;
    FStreaming = true;
    FRowsPassed = 0;
    // The buffer holds one row that each fetch replaces, so the view is the single entry 0 for as
    // long as rows come.
    FView.assign(1, 0);
    streamNextRow();
}

// Moves a forward-only query to the next row the filter accepts. The end is assumed first and
// taken back when a row is found. With rows 1 to 3 and a filter that matches row 3, one call
// fetches three times.
void TDatabaseQuery::streamNextRow()
{
    FCursor = 0;
    FEof = true;
    try {
        while (FStreaming) {
            // Empties the buffer so that the fetched row is row 0 again, the one FView and
            // acceptsRow(0) refer to.
            FRows.Restart();
            if (!FStatement->Fetch(FRows)) {
                FStatement->CloseCursor();
                FStreaming = false;
                break;
            }
            if (acceptsRow(0)) {
                FEof = false;
                return;
            }
        }
    } catch (...) {
        FStatement->CloseCursor();
        // Cleared before clearResult, which would otherwise close the cursor a second time.
        FStreaming = false;
        clearResult();
        FActive = false;
        throw;
    }
    // No row left: nothing is current.
    FRows.Restart();
    FView.clear();
}

void TDatabaseQuery::forwardOnlyRefuses(const char *what) const
{
    throw EDatabaseEngineException(QStringLiteral("A forward-only query cannot %1: %2")
                                       .arg(QLatin1String(what), FText.Original));
}

// The filter is compiled at the first row tested, because its column names can be resolved only
// once the fields exist. clearResult drops the compiled form, as its column indexes fit that one
// result. It reads the stored rows, not an edit in progress.
bool TDatabaseQuery::acceptsRow(int row)
{
    if (!FFiltered || FFilter.trimmed().isEmpty())
        return true;
    if (!FFilterExpression)
        FFilterExpression = TFilterExpression::Compile(FFilter, [this](const QString &name) {
            const TDatabaseField *f = FindField(name);
            return f ? f->Index() : -1;
        });
    return FFilterExpression->Matches([this, row](int c) { return FRows.Value(row, c); });
}

// Resets rows, view, edit state and compiled filter, but leaves FActive to the callers.
// Parameters, filter text and the prepared statement survive, so the query can be opened again.
void TDatabaseQuery::clearResult()
{
    if (FStreaming) {
        FStatement->CloseCursor();
        FStreaming = false;
    }
    FRowsPassed = 0;
    FFields.clear();
    FRows.Reset(0);
    FView.clear();
    FCursor = 0;
    FEof = true;
    FEditing = false;
    FEditRow.clear();
    FEditChanged.clear();
    FFilterExpression.reset();
}

// Does nothing on an open query, so changed parameters take effect just after a Close.
void TDatabaseQuery::Open()
{
    if (FActive)
        return;
    const auto lock = runStatement();
    if (FStatement->Columns().isEmpty()) {
        // The statement has run by now: an UPDATE given to Open has taken effect before this
        // exception is raised.
        FStatement->CloseCursor();
        throw EDatabaseEngineException(
            QStringLiteral("The statement returned no result set: %1").arg(FText.Original));
    }
    takeResult();
}

// For statements whose kind is not known beforehand. True means a result is open; false means the
// statement ran without returning columns.
bool TDatabaseQuery::OpenOrExecute()
{
    if (FActive)
        Close();
    const auto lock = runStatement();
    if (FStatement->Columns().isEmpty())
        return false;
    takeResult();
    return true;
}

// Rows the statement may return are dropped with the cursor, and the query stays closed.
void TDatabaseQuery::Execute()
{
    if (FActive)
        Close();
    const auto lock = runStatement();
    FStatement->CloseCursor();
}

void TDatabaseQuery::Close()
{
    SetActive(false);
}

void TDatabaseQuery::SetActive(bool value)
{
    if (value) {
        Open();
        return;
    }
    // The pool reads the close time and the reservation under the handler's lock.
    std::unique_lock<std::recursive_mutex> guard;
    if (FHandler)
        guard = std::unique_lock(FHandler->Lock());
    clearResult();
    FActive = false;
    FLastCloseTime = PoolClockNow();
    // FActive is already false, so Unprepare does not clear the result again. It takes the same
    // recursive lock.
    if (FUnprepareOnClose)
        Unprepare();
    // From here the pool may hand the query out again, so a caller that has closed a pooled query
    // must not go on using it.
    FReserved = false;
}

// ---- navigation and fields ----------------------------------------------------------------

void TDatabaseQuery::rebuildView()
{
    // An open forward-only query holds just its current row, so passed rows cannot be tested
    // against a new filter.
    if (FForwardOnly && FActive)
        forwardOnlyRefuses("change its filter while open");
    // FView maps positions to row numbers: if a filter accepts rows 1 and 3 of five, it holds 1,
    // 3. Without a filter it is 0, 1, 2 and so on. The rows themselves are not moved.
    FView.clear();
    if (FFiltered && !FFilter.trimmed().isEmpty() && FActive) {
        const int rowCount = FRows.RowCount();
        for (int row = 0; row < rowCount; ++row) {
            if (acceptsRow(row))
                FView.push_back(row);
        }
    } else {
        FView.resize(size_t(FRows.RowCount()));
        for (size_t row = 0; row < FView.size(); ++row)
            FView[row] = int(row);
    }
    First();
}

void TDatabaseQuery::First()
{
    // Going to the first row is still allowed as long as Next has not moved past it.
    if (FForwardOnly && FActive && FRowsPassed > 0)
        forwardOnlyRefuses("go back to its first row");
    FEditing = false;
    FCursor = 0;
    FEof = FView.empty();
}

void TDatabaseQuery::Next()
{
    // Moving on writes a pending edit. If Post throws, the cursor stays on the row and the edit is
    // kept.
    if (FEditing)
        Post();
    if (FStreaming) {
        const std::lock_guard guard(FHandler->Lock());
        ++FRowsPassed;
        streamNextRow();
        return;
    }
    if (FForwardOnly && !FEof)
        ++FRowsPassed;
    // On the last row the cursor stays where it is and just FEof is set: with three rows it stops
    // at 2.
    if (size_t(FCursor) + 1 < FView.size())
        ++FCursor;
    else
        FEof = true;
}

// Counts the rows the filter lets through, not those fetched.
int TDatabaseQuery::RecordCount() const
{
    if (FForwardOnly && FActive)
        forwardOnlyRefuses("count its rows");
    return int(FView.size());
}

void TDatabaseQuery::SetFilter(const QString &value)
{
    FFilter = value;
    // The compiled form belongs to the old text; without this reset acceptsRow would go on using
    // it.
    FFilterExpression.reset();
    if (FActive && FFiltered)
        rebuildView();
}

void TDatabaseQuery::SetFiltered(bool value)
{
    FFiltered = value;
    // Rebuilding also sets the cursor back to the first row of the new view.
    if (FActive)
        rebuildView();
}

TDatabaseField &TDatabaseQuery::Fields(int Index)
{
    if (Index < 0 || Index >= int(FFields.size()))
        throw EDatabaseEngineException(QStringLiteral("Field index %1 out of range").arg(Index));
    return FFields[size_t(Index)];
}

const TDatabaseField &TDatabaseQuery::Fields(int Index) const
{
    return const_cast<TDatabaseQuery *>(this)->Fields(Index);
}

// Of several columns with one name, as a join can deliver, the first is found; the others can be
// reached by index.
TDatabaseField *TDatabaseQuery::FindField(const QString &Name)
{
    for (TDatabaseField &f : FFields)
        if (f.FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

TDatabaseField &TDatabaseQuery::FieldByName(const QString &Name)
{
    if (TDatabaseField *f = FindField(Name))
        return *f;
    throw EDatabaseEngineException(QStringLiteral("Field \"%1\" not found").arg(Name));
}

// ---- edit and post -----------------------------------------------------------------------

void TDatabaseQuery::Edit()
{
    if (!FActive || FView.empty())
        throw EDatabaseEngineException(QStringLiteral("There is no row to edit"));
    if (FEditing)
        return;
    const int n = int(FFields.size());
    const int row = FView[size_t(FCursor)];
    // The edit works on a copy. The old values stay in the result rows, where Post needs them to
    // find the row in the table.
    FEditRow.clear();
    for (int i = 0; i < n; ++i)
        FEditRow.push_back(FRows.Value(row, i));
    FEditChanged.assign(size_t(n), false);
    FEditing = true;
}

// Drops the changes and leaves edit mode; the result rows were not touched. Post ends with it too.
void TDatabaseQuery::Cancel()
{
    FEditing = false;
    FEditRow.clear();
    FEditChanged.clear();
}

// Writes the changed columns as one UPDATE. With key column 0 and column 2 changed, it sets column
// 2 to :s2 where column 0 equals :w0. The numbers are field positions, which keeps the names
// distinct even when a column appears in both parts.
void TDatabaseQuery::Post()
{
    if (!FEditing)
        return;
    const size_t n = FFields.size();
    const size_t row = size_t(FView[size_t(FCursor)]);
    // With a key column known, the key columns alone identify the row. Otherwise the pfInWhere
    // columns are compared with their old values, so a row changed meanwhile is not found.
    bool anyKey = false;
    for (const TDatabaseField &f : FFields)
        anyKey = anyKey || (f.ProviderFlags() & pfInKey);
    QString table;
    QStringList sets;
    QStringList wheres;
    QVariantList values;
    QVariantList whereValues;
    for (size_t i = 0; i < n; ++i) {
        const TDatabaseField &f = FFields[i];
        if (FEditChanged[i] && (f.ProviderFlags() & pfInUpdate)) {
            sets.append(
                FHandler->QuoteIdentifier(f.Origin()) + QStringLiteral("=:s") + QString::number(i));
            values.append(FEditRow[i]);
        }
        const bool key = anyKey ? (f.ProviderFlags() & pfInKey) : (f.ProviderFlags() & pfInWhere);
        if (key) {
            // The value as read, not as edited: a changed key must still find the row under its
            // old key.
            const QVariant old = FRows.Value(int(row), int(i));
            // In SQL a comparison with NULL is not true, so "=" would miss the row.
            if (VarIsEmptyOrNull(old)) {
                wheres.append(FHandler->QuoteIdentifier(f.Origin()) + QStringLiteral(" IS NULL"));
            } else {
                wheres.append(FHandler->QuoteIdentifier(f.Origin()) + QStringLiteral("=:w")
                    + QString::number(i));
                whereValues.append(old);
            }
            if (table.isEmpty())
                table = f.OriginTable();
        }
    }
    // Nothing to write: no column was changed, or just columns not meant for updates. The edit is
    // dropped without a statement.
    if (sets.isEmpty()) {
        Cancel();
        return;
    }
    // The table comes from the first condition column that names one; this loop falls back on the
    // other fields.
    for (const TDatabaseField &f : FFields)
        if (table.isEmpty())
            table = f.OriginTable();
    if (table.isEmpty() || wheres.isEmpty())
        throw EDatabaseEngineException(
            QStringLiteral("The row cannot be written: no table or key column is known"));
    const QString sql = QStringLiteral("UPDATE ") + FHandler->QuoteIdentifier(table)
        + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
        + wheres.join(QStringLiteral(" AND "));
    // The SET values go before the WHERE values because the markers stand in that order in the
    // text.
    const int64_t affected = FHandler->ExecSQL(sql, values + whereValues);
    // 0 means the row was not found, for instance because it was deleted meanwhile; more than 1
    // means the conditions were not unique. The statement has run already, so undoing it takes a
    // surrounding transaction. The query stays in edit mode.
    if (affected != 1)
        throw EDatabaseEngineException(
            QStringLiteral("The update wrote %1 rows instead of 1: %2").arg(affected).arg(sql));
    // The stored rows follow just after the write succeeded. The filter is not applied again, so
    // the row stays in view even if it no longer matches.
    for (size_t i = 0; i < n; ++i)
        FRows.SetValue(int(row), int(i), FEditRow[i]);
    Cancel();
}

// ---- typed readers -----------------------------------------------------------------------

template <typename T, typename Convert>
T TDatabaseQuery::readField(
    const char *reader, const TDatabaseField &field, T def, Convert convert) const
{
    // Shared frame of the typed readers: null gives the caller's default, and a failed conversion
    // is raised again with the reader's and the field's name. The original exception is passed
    // along as the cause.
    try {
        if (field.IsNull())
            return def;
        return convert(field);
    } catch (const platform::rtl::Exception &e) {
        throw EFieldException(QStringLiteral("TDatabaseQuery.%1(%2, ..) -> %3")
                                  .arg(QLatin1String(reader), field.FieldName(), e.Message()),
            std::current_exception());
    }
}

// The readers by position take a number or text of the current row straight from the rows;
// anything else goes through the field's conversions.

QString TDatabaseQuery::FieldAsString(int Index, const QString &Default) const
{
    int row = 0;
    switch (storedKind(Index, row)) {
    case TResultRows::rkNull:
        return Default;
    case TResultRows::rkText:
        return FRows.Text(row, Index);
    default:
        break;
    }
    return readField<QString>("FieldAsString", Fields(Index), Default,
        [](const TDatabaseField &f) { return f.AsString(); });
}

int32_t TDatabaseQuery::FieldAsInt32(int Index, int32_t Default) const
{
    int row = 0;
    switch (storedKind(Index, row)) {
    case TResultRows::rkNull:
        return Default;
    case TResultRows::rkInteger: {
        const int64_t value = FRows.Integer(row, Index);
        // Out of range: the field's conversion raises.
        if (value >= std::numeric_limits<int32_t>::min()
            && value <= std::numeric_limits<int32_t>::max())
            return int32_t(value);
        // Leads to the general reader below, so the range error is wrapped with the field's name
        // like other conversion errors.
        break;
    }
    default:
        break;
    }
    return readField<int32_t>("FieldAsInt32", Fields(Index), Default,
        [](const TDatabaseField &f) { return f.AsInteger(); });
}

// Looks the name up on each call; in a loop over many rows the reader by position avoids that
// search. The const_cast is needed because the lookup is declared non-const, though it changes
// nothing.
int32_t TDatabaseQuery::FieldAsInt32(const QString &FieldName, int32_t Default) const
{
    const TDatabaseField &field = const_cast<TDatabaseQuery *>(this)->FieldByName(FieldName);
    return readField<int32_t>(
        "FieldAsInt32", field, Default, [](const TDatabaseField &f) { return f.AsInteger(); });
}

int64_t TDatabaseQuery::FieldAsInt64(int Index, int64_t Default) const
{
    int row = 0;
    switch (storedKind(Index, row)) {
    case TResultRows::rkNull:
        return Default;
    case TResultRows::rkInteger:
        return FRows.Integer(row, Index);
    default:
        break;
    }
    return readField<int64_t>("FieldAsInt64", Fields(Index), Default,
        [](const TDatabaseField &f) { return f.AsLargeInt(); });
}

double TDatabaseQuery::FieldAsDouble(int Index, double Default) const
{
    int row = 0;
    switch (storedKind(Index, row)) {
    case TResultRows::rkNull:
        return Default;
    case TResultRows::rkInteger:
        return double(FRows.Integer(row, Index));
    case TResultRows::rkFloat:
        return FRows.Float(row, Index);
    default:
        break;
    }
    return readField<double>("FieldAsDouble", Fields(Index), Default,
        [](const TDatabaseField &f) { return f.AsFloat(); });
}

// For SQLite the column type decides how the value is read, as a text column may hold dates
// written as text. Such a text gives the default when it cannot be read, whereas the field's own
// AsDateTime raises.
TDateTime TDatabaseQuery::FieldAsDateTime(const TDatabaseField &Field, TDateTime Default) const
{
    return readField<TDateTime>("FieldAsDateTime", Field, Default, [&](const TDatabaseField &f) {
        if (engine() != deSQLite)
            return f.AsDateTime();
        const TFieldType type = f.DataType();
        if (isTextFieldType(type))
            return ParseDatabaseTime(f.AsString(), Default, FHandler->DatabaseStripMilliSeconds());
        // A float column holds a date-time or a Julian day, which numberToDateTime tells apart by
        // the handler's time format.
        if (type == ftFloat || type == ftCurrency || type == ftExtended || type == ftSingle)
            return numberToDateTime(f.AsFloat(), deSQLite, FHandler);
        return f.AsDateTime();
    });
}

TDateTime TDatabaseQuery::FieldAsDateTime(int Index, TDateTime Default) const
{
    int row = 0;
    switch (storedKind(Index, row)) {
    case TResultRows::rkNull:
        return Default;
    case TResultRows::rkInteger:
    case TResultRows::rkFloat:
        // A number in a text column of SQLite is read as a date-time text.
        if (engine() != deSQLite || !isTextFieldType(FFields[size_t(Index)].DataType())) {
            const double number = FRows.Kind(row, Index) == TResultRows::rkInteger
                ? double(FRows.Integer(row, Index))
                : FRows.Float(row, Index);
            return numberToDateTime(number, engine(), FHandler);
        }
        break;
    default:
        break;
    }
    return FieldAsDateTime(Fields(Index), Default);
}

// Text columns accept a GUID with or without braces and in either case, so the plain form written
// for SQLite reads back. An empty text counts as missing and gives the default; other text that is
// no GUID raises.
QUuid TDatabaseQuery::FieldAsGuID(const TDatabaseField &Field, const QUuid &Default) const
{
    return readField<QUuid>("FieldAsGuID", Field, Default, [&](const TDatabaseField &f) {
        const TFieldType type = f.DataType();
        if (type == ftString || type == ftMemo || type == ftFmtMemo || type == ftFixedChar
            || type == ftWideString || type == ftFixedWideChar || type == ftWideMemo) {
            QString text = f.AsString();
            if (text.isEmpty())
                return Default;
            text = text.toUpper();
            if (!text.startsWith(QLatin1Char('{')))
                text = QLatin1Char('{') + text + QLatin1Char('}');
            return TextToGuidStrict(text);
        }
        return f.AsGuid();
    });
}

QUuid TDatabaseQuery::FieldAsGuID(int Index, const QUuid &Default) const
{
    return FieldAsGuID(Fields(Index), Default);
}

// Null gives an empty array, the same as an empty blob; FieldIsNull tells the two apart.
QByteArray TDatabaseQuery::FieldAsBlob(const TDatabaseField &Field) const
{
    return readField<QByteArray>(
        "FieldAsBlob", Field, QByteArray(), [](const TDatabaseField &f) { return f.AsBytes(); });
}

QByteArray TDatabaseQuery::FieldAsBlob(int Index) const
{
    return FieldAsBlob(Fields(Index));
}

bool TDatabaseQuery::FieldAsBool(const TDatabaseField &Field, bool Default) const
{
    return readField<bool>("FieldAsBool", Field, Default, [](const TDatabaseField &f) {
        // Integer columns are tested as numbers, so a value stored as the text "2" is true there,
        // while AsBoolean would refuse that text.
        switch (f.DataType()) {
        case ftSmallint:
        case ftInteger:
            return f.AsInteger() != 0;
        case ftLargeint:
            return f.AsLargeInt() != 0;
        default:
            return f.AsBoolean();
        }
    });
}

bool TDatabaseQuery::FieldAsBool(int Index, bool Default) const
{
    int row = 0;
    switch (storedKind(Index, row)) {
    case TResultRows::rkNull:
        return Default;
    case TResultRows::rkInteger: {
        const int64_t value = FRows.Integer(row, Index);
        const TFieldType type = FFields[size_t(Index)].DataType();
        // A 32-bit column with a value out of its range: the field's conversion raises.
        if ((type != ftSmallint && type != ftInteger)
            || (value >= std::numeric_limits<int32_t>::min()
                && value <= std::numeric_limits<int32_t>::max()))
            return value != 0;
        break;
    }
    default:
        break;
    }
    return FieldAsBool(Fields(Index), Default);
}

// Tells a real null from a stored value that equals the default given to a reader.
bool TDatabaseQuery::FieldIsNull(int Index) const
{
    return Fields(Index).IsNull();
}

} // namespace db
