#pragma once

#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <vector>

struct sqlite3_stmt;

// A prepared statement on a TSQLite3Database with typed binds and NULL-aware readers. The
// device databases store a GUID as 36 lower-case characters without braces, a date-time as
// local-time text "yyyy-mm-dd hh:nn:ss" and an empty text as NULL; the readers also take the
// other forms found in app databases. Owned by its creator; after its connection closed, every
// call raises "SQLite3 error: database is not connected." and only freeing remains.
namespace synchronisation {

class TSQLite3Database;
class TSQLite3BlobStream;

enum TSQLite3Datatype : std::uint8_t {
    sqliteUnknown = 0,
    sqliteInteger = 1,
    sqliteFloat = 2,
    sqliteText = 3,
    sqliteBlob = 4,
    sqliteNull = 5
};

// How the date binds store a value: as text (every caller) or as the day number.
enum TSQLite3DateForm : std::uint8_t { sqliteDateText = 1, sqliteDateFloat = 2 };

class TSQLite3Statement
{
public:
    // Prepares SQL on an open connection; raises ESQLite3Error (and registers nothing) when
    // the connection is closed or the text does not prepare.
    TSQLite3Statement(TSQLite3Database *OwnerDatabase, const QString &SQL);
    ~TSQLite3Statement();
    TSQLite3Statement(const TSQLite3Statement &) = delete;
    TSQLite3Statement &operator=(const TSQLite3Statement &) = delete;

    const QString &CommandText() const { return FCommandText; }
    sqlite3_stmt *Handle() const { return FHandle; }
    TSQLite3Database *OwnerDatabase() const { return FOwnerDatabase; }

    // The engine's raw step result (100 row, 101 done, else an error code).
    int Step();
    bool NextRow();
    // Rewinds the cursor; bindings stay.
    bool Reset();
    int StepAndReset();
    void ClearBindings();

    // Binds by 1-based index; an engine error (such as a bad index) raises ESQLite3Error.
    void BindInt32(int ParamIndex, std::int32_t Value, bool NullOnZero = false);
    void BindInt64(int ParamIndex, std::int64_t Value, bool NullOnZero = false);
    void BindDouble(int ParamIndex, double Value);
    void BindBool(int ParamIndex, bool Value);
    // An empty text is NULL.
    void BindText(int ParamIndex, const QString &Value);
    void BindString(int ParamIndex, const QString &Value) { BindText(ParamIndex, Value); }
    // 36 lower-case characters without braces; the empty GUID is stored as zeros, not NULL.
    void BindGuID(int ParamIndex, const QUuid &Value);
    // The text lower-cased, outer braces removed; an empty text is NULL.
    void BindGuID(int ParamIndex, const QString &Value);
    void BindNull(int ParamIndex);
    // An empty array is NULL.
    void BindBlob(int ParamIndex, const QByteArray &Data);
    void BindBlob(int ParamIndex, const void *Data, int Size);
    void BindZeroBlob(int ParamIndex, int Size);
    void BindDateTime(
        int ParamIndex, platform::rtl::TDateTime Value, TSQLite3DateForm Form = sqliteDateText);
    // NULL for 0.
    void BindDateTimeOrNull(
        int ParamIndex, platform::rtl::TDateTime Value, TSQLite3DateForm Form = sqliteDateText);
    void BindDate(
        int ParamIndex, platform::rtl::TDateTime Value, TSQLite3DateForm Form = sqliteDateText);
    void BindTime(
        int ParamIndex, platform::rtl::TDateTime Value, TSQLite3DateForm Form = sqliteDateText);
    // By the variant's type: null or empty NULL, integers, floats, db::TVarDate (as text),
    // texts and Booleans; any other type binds nothing.
    void Bind(int ParamIndex, const QVariant &Value);

    // The same by parameter name (with its prefix, such as ":name"); an unknown name raises.
    int ParamIndexOf(const QString &ParamName) const;
    void BindInt32(const QString &ParamName, std::int32_t Value, bool NullOnZero = false);
    void BindInt64(const QString &ParamName, std::int64_t Value, bool NullOnZero = false);
    void BindDouble(const QString &ParamName, double Value);
    void BindBool(const QString &ParamName, bool Value);
    void BindText(const QString &ParamName, const QString &Value);
    void BindString(const QString &ParamName, const QString &Value);
    void BindGuID(const QString &ParamName, const QUuid &Value);
    void BindGuIDText(const QString &ParamName, const QString &Value);
    void BindNull(const QString &ParamName);
    void BindBlob(const QString &ParamName, const QByteArray &Data);
    void BindZeroBlob(const QString &ParamName, int Size);
    void BindDateTime(const QString &ParamName, platform::rtl::TDateTime Value,
        TSQLite3DateForm Form = sqliteDateText);
    void BindDateTimeOrNull(const QString &ParamName, platform::rtl::TDateTime Value,
        TSQLite3DateForm Form = sqliteDateText);
    void BindDate(const QString &ParamName, platform::rtl::TDateTime Value,
        TSQLite3DateForm Form = sqliteDateText);
    void BindTime(const QString &ParamName, platform::rtl::TDateTime Value,
        TSQLite3DateForm Form = sqliteDateText);
    void Bind(const QString &ParamName, const QVariant &Value);

    // Readers of the current row by 0-based column.
    int ColumnCount() const;
    QString ColumnName(int ColumnIndex) const;
    QString ColumnTableName(int ColumnIndex) const;
    TSQLite3Datatype ColumnType(int ColumnIndex) const;
    bool ColumnIsNull(int ColumnIndex) const;
    int ColumnByteCount(int ColumnIndex) const;
    std::int32_t ColumnAsInt32(int ColumnIndex, std::int32_t NullValue = 0) const;
    std::int64_t ColumnAsInt64(int ColumnIndex, std::int64_t NullValue = 0) const;
    double ColumnAsDouble(int ColumnIndex, double NullValue = 0) const;
    // True exactly when the integer value is 1.
    bool ColumnAsBool(int ColumnIndex, bool NullValue = false) const;
    QString ColumnAsText(int ColumnIndex, const QString &NullValue = QString()) const;
    QString ColumnAsString(int ColumnIndex, const QString &NullValue = QString()) const
    {
        return ColumnAsText(ColumnIndex, NullValue);
    }
    // Text: "#n" is the placeholder GUID n-0-0-0-0, GUID text with or without braces; blob:
    // exactly 16 bytes in memory order; anything else NullValue. Malformed text raises
    // platform::rtl::EConvertError.
    QUuid ColumnAsGuID(int ColumnIndex, const QUuid &NullValue = QUuid()) const;
    // Text as stored; a 16-byte blob in upper case with braces; anything else NullValue.
    QString ColumnAsGuIDString(int ColumnIndex, const QString &NullValue = QString()) const;
    // Float: a day number; text: read by its length (see TSQLite3Statement.cpp); anything
    // else NullValue. Malformed text raises platform::rtl::EConvertError.
    platform::rtl::TDateTime ColumnAsDateTime(
        int ColumnIndex, platform::rtl::TDateTime NullValue = 0) const;
    // The column as a stamp to whole seconds: TrimMilliseconds(ColumnAsDateTime(ColumnIndex, 0)),
    // with the stored form "yyyy-mm-dd hh:nn:ss" read straight from the engine's bytes.
    platform::rtl::TDateTime ColumnAsStamp(int ColumnIndex) const;
    // A stream over the blob without a copy, owned by the caller; valid until the statement
    // steps, resets or is freed.
    TSQLite3BlobStream *ColumnAsBlob(int ColumnIndex) const;
    QByteArray ColumnAsBlobBytes(int ColumnIndex) const;
    const void *ColumnAsBlobRef(int ColumnIndex) const;

private:
    friend class TSQLite3Database;
    // Finalises the engine statement and forgets the connection (it is closing).
    void detach();
    sqlite3_stmt *handle() const;
    void check(int Code) const;

    QString FCommandText;
    sqlite3_stmt *FHandle = nullptr;
    TSQLite3Database *FOwnerDatabase = nullptr;
    // Whether the connection may keep the engine statement when this one goes: not for a
    // statement that changes the schema (running it again would change it unseen).
    bool FKeepable = true;
    // The UTF-8 bytes of the texts bound last, per parameter: they stay alive until the
    // parameter is bound again, so the engine need not copy them.
    std::vector<QByteArray> FTextBuffers;
};

// Reads a date-time text of a device database by its length (8, 9, 10, 11, 19, 20, 23, 24
// characters); placeholders of the year 1 and other lengths give NullValue.
platform::rtl::TDateTime SQLite3TextToDateTime(
    QStringView Text, platform::rtl::TDateTime NullValue);
// Reads the stored local form "yyyy-mm-dd hh:nn:ss" (19 bytes, any ASCII separators) of a
// valid date and time into Value as TrimMilliseconds(SQLite3TextToDateTime(Text, 0)) gives it;
// false for any other text (the caller then takes SQLite3TextToDateTime).
bool SQLite3StampTextToDateTime(const char *Text, qsizetype Size, platform::rtl::TDateTime &Value);
// The text forms of the date binds.
QString SQLite3DateTimeText(platform::rtl::TDateTime Value);
QString SQLite3DateText(platform::rtl::TDateTime Value);
QString SQLite3TimeText(platform::rtl::TDateTime Value);

} // namespace synchronisation
