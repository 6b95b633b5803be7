/*
 * Sorts field types into groups, tests and converts QVariant values, and turns GUIDs into text or
 * bytes and back. The functions stand alone; what they keep between calls sits in function-local
 * statics, namely the cached zone offset and the regional format. Date-times travel in a variant
 * as TVarDate, which VarToDateTime, VarToStr and VarEqualsEmpty test for before they look at Qt's
 * own types. VarToStr passes Qt dates and times through VarToDateTime, so both kinds are printed
 * by the same formatter. Input that cannot be converted raises EConvertError.
 */
#include "db/DatabaseTypes.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"

#include <QTimeZone>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>

namespace db {

using platform::rtl::EConvertError;
using platform::rtl::TDateTime;

bool IsTextFieldType(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
    case ftOraClob:
        return true;
    default:
        return false;
    }
}

bool IsFloatFieldType(TFieldType type)
{
    switch (type) {
    case ftFloat:
    case ftCurrency:
    case ftExtended:
    case ftSingle:
    // Decimal (BCD) columns count as floats here; ftBoolean belongs to none of the three groups.
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

bool IsIntegerFieldType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
        return true;
    default:
        return false;
    }
}

TDateTime PoolClockNow()
{
    // The coarse clock (a few milliseconds fine) is read at a third of the cost of the exact
    // one, and the pool only needs to tell which idle query waited longest.
    timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const int64_t utcMs = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // Two threads may both look the offset up; they find the same value.
    static std::atomic<int64_t> nextLookup { std::numeric_limits<int64_t>::min() };
    static std::atomic<int64_t> offsetMs { 0 };
    // The first call always looks the offset up, because nextLookup starts at the smallest int64.
    if (utcMs >= nextLookup.load(std::memory_order_relaxed)) {
        offsetMs.store(int64_t(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000,
            std::memory_order_relaxed);
        // While the clock runs forward, a change of offset such as the start of daylight saving is
        // noticed at most 60000 ms late.
        nextLookup.store(utcMs + 60000, std::memory_order_relaxed);
    }
    // UnixDateDelta counts days, so it is scaled to milliseconds before it moves the Unix time to
    // the date-time epoch. The cast makes the product 64 bits wide; the milliseconds of several
    // decades do not fit in 32.
    return platform::rtl::MillisecondsToDateTime(utcMs + offsetMs.load(std::memory_order_relaxed)
        + int64_t(platform::rtl::UnixDateDelta) * platform::rtl::MSecsPerDay);
}

const platform::rtl::TFormatSettings &RegionalFormat()
{
    static const platform::rtl::TFormatSettings format = platform::rtl::TFormatSettings::German();
    return format;
}

QVariant VarNull()
{
    // A variant holding nullptr is valid, which is what keeps SQL NULL apart from an empty
    // variant.
    return QVariant::fromValue(nullptr);
}

QVariant VarFromDateTime(TDateTime value)
{
    return QVariant::fromValue(TVarDate { value });
}

bool VarIsEmpty(const QVariant &value)
{
    return !value.isValid();
}

bool VarIsNull(const QVariant &value)
{
    return value.isValid() && value.typeId() == QMetaType::Nullptr;
}

bool VarIsEmptyOrNull(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

bool VarIsDate(const QVariant &value)
{
    return value.isValid() && value.typeId() == qMetaTypeId<TVarDate>();
}

bool VarIsInteger(const QVariant &value)
{
    // An invalid variant has an unknown type id and ends in the default branch, so it is no
    // integer.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

TDateTime VarToDateTime(const QVariant &value)
{
    // Tested outside the switch because the id of a registered type is not a compile-time constant
    // and cannot be a case label.
    if (VarIsDate(value))
        return value.value<TVarDate>().Value;
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        // Stored stamps are wall-clock fields without a zone: take them as they are. A local
        // QDateTime in the hour daylight saving skips is invalid but keeps its fields.
        const QDateTime stamp = value.toDateTime();
        // A stamp without a valid date becomes day 0 instead of raising.
        if (!stamp.date().isValid())
            return 0;
        if (stamp.date() == QDate(1, 1, 1) && stamp.time() == QTime(0, 0))
            return MinDateTimeValue;
        // Relabelling the fields as UTC keeps the clock reading: 02:30 stays 02:30 even on a day
        // when local time skips that hour.
        return platform::rtl::FromQDateTime(
            QDateTime(stamp.date(), stamp.time(), QTimeZone::utc()));
    }
    case QMetaType::QDate:
        return platform::rtl::FromQDate(value.toDate());
    case QMetaType::QTime:
        return platform::rtl::FromQTime(value.toTime());
    default:
        break;
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    // QVariant would turn the text "12.5" into a number, so strings are refused by type. Integers
    // and floats pass and are taken as day counts, the fraction being the time of day.
    if (!ok || value.typeId() == QMetaType::QString)
        throw EConvertError(QStringLiteral("Could not convert variant to date-time"));
    return d;
}

QString VarToStr(const QVariant &value)
{
    if (VarIsEmptyOrNull(value))
        return QString();
    const auto &fs = RegionalFormat();
    if (VarIsDate(value))
        return platform::rtl::DateTimeToStr(value.value<TVarDate>().Value, fs);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return platform::rtl::FloatToStr(value.toDouble(), fs);
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return platform::rtl::DateTimeToStr(VarToDateTime(value), fs);
    default:
        break;
    }
    // Integers are among the types that arrive here and take Qt's own text form, without the
    // regional settings.
    if (value.canConvert<QString>())
        return value.toString();
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (String)")
                            .arg(QString::fromLatin1(value.typeName())));
}

bool VarEqualsEmpty(const QVariant &value)
{
    if (VarIsEmptyOrNull(value))
        return true;
    if (VarIsDate(value))
        return value.value<TVarDate>().Value == 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isEmpty();
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::QByteArray:
        return value.toByteArray().isEmpty();
    default:
        break;
    }
    // Types without a numeric form leave ok false and therefore count as not empty.
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok && d == 0;
}

QString GuidToBracedUpper(const QUuid &value)
{
    return value.toString(QUuid::WithBraces).toUpper();
}

QString GuidToLowerPlain(const QUuid &value)
{
    return value.toString(QUuid::WithoutBraces).toLower();
}

QUuid TextToGuidStrict(const QString &text)
{
    QString t = text.trimmed();
    // Only the opening brace is looked at. A text that has just the closing one ends up with two
    // and fails the length test below.
    if (!t.startsWith(QLatin1Char('{')))
        t = QLatin1Char('{') + t + QLatin1Char('}');
    const QUuid id = QUuid::fromString(t);
    // QUuid::fromString gives the null GUID for bad text; tell that apart from a real
    // all-zero text.
    if (id.isNull() && t != QStringLiteral("{00000000-0000-0000-0000-000000000000}"))
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters. The exact length also refuses
    // extra characters after a GUID that the parser accepted.
    if (t.size() != 38)
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return id;
}

QByteArray GuidToWindowsBytes(const QUuid &value)
{
    QByteArray bytes(16, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    // A data1 of 0x00112233 is written as 33 22 11 00 whatever the byte order of the machine. The
    // last eight bytes are single bytes and keep their order.
    qToLittleEndian<quint32>(value.data1, p);
    qToLittleEndian<quint16>(value.data2, p + 4);
    qToLittleEndian<quint16>(value.data3, p + 6);
    for (int i = 0; i < 8; ++i)
        p[8 + i] = value.data4[i];
    return bytes;
}

QUuid GuidFromWindowsBytes(const QByteArray &bytes)
{
    // The reads below go up to byte 15 unchecked, so the size has to be settled first.
    if (bytes.size() != 16)
        throw EConvertError(QStringLiteral("A GUID needs 16 bytes, not %1").arg(bytes.size()));
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    QUuid id;
    id.data1 = qFromLittleEndian<quint32>(p);
    id.data2 = qFromLittleEndian<quint16>(p + 4);
    id.data3 = qFromLittleEndian<quint16>(p + 6);
    for (int i = 0; i < 8; ++i)
        id.data4[i] = p[8 + i];
    return id;
}

} // namespace db
