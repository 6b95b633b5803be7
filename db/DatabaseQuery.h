#pragma once

#include "db/DatabaseBackend.h"
#include "db/DatabaseTypes.h"

#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform::rtl {
class TStream;
}

namespace db {

class TDatabaseHandler;
class TDatabaseQuery;
class TFilterExpression;

// One parameter of a query's statement: its name, data type and value (an empty value is
// SQL NULL).
struct TDatabaseParam
{
    QString Name;
    TFieldType DataType = ftUnknown;
    QVariant Value;

    bool IsNull() const { return VarIsEmptyOrNull(Value); }
    // NULL; a parameter without data type becomes ftInteger.
    void SetNull();
    // The data type for a value of the given type: a data type of the same family (integer or
    // floating point) is kept.
    void TakeType(TFieldType type);
};

// One column of an open query: its description and access to its value in the current row.
// Owned by the query; valid until the query is closed.
class TDatabaseField
{
public:
    const QString &FieldName() const { return FColumn.Name; }
    TFieldType DataType() const { return FColumn.DataType; }
    int Size() const { return FColumn.Size; }
    int Index() const { return FIndex; }
    const QString &OriginTable() const { return FColumn.OriginTable; }
    // The column name a posted edit writes to (the origin column unless set otherwise).
    QString Origin() const;
    void SetOrigin(const QString &value) { FOrigin = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    TProviderFlags ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(TProviderFlags value) { FProviderFlags = value; }

    // The value of the current row (the edited value while the query is in edit mode).
    QVariant Value() const;
    // The same value by reference; valid until this field is read this way again or the
    // query moves or closes.
    const QVariant &ValueRef() const;
    bool IsNull() const;
    // Conversions of the value; NULL gives empty text, 0, false, the empty GUID or no bytes.
    // A value that cannot be converted raises platform::rtl::EConvertError.
    QString AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    platform::rtl::TDateTime AsDateTime() const;
    bool AsBoolean() const;
    QUuid AsGuid() const;
    QByteArray AsBytes() const;

    // Writing needs edit mode and a field that is not read-only.
    void SetValue(const QVariant &value);
    void SetAsString(const QString &value) { SetValue(value); }
    void SetAsDateTime(platform::rtl::TDateTime value) { SetValue(VarFromDateTime(value)); }
    void SetNull() { SetValue(QVariant()); }

private:
    friend class TDatabaseQuery;
    // The kind of the current value in the query's rows, with its row. rkVariant while the
    // row is edited: the value is then read with Value().
    TResultRows::TKind storedKind(int &row) const;
    const TResultRows &rows() const;

    TDatabaseQuery *FQuery = nullptr;
    int FIndex = 0;
    TBackendColumn FColumn;
    // What ValueRef last handed out.
    mutable QVariant FValue;
    QString FOrigin;
    bool FReadOnly = false;
    TProviderFlags FProviderFlags = pfInUpdate | pfInWhere;
};

// A statement on the connection of one handler, with typed parameter setters that decide
// when a value is written as NULL and typed column readers that return a caller's default
// for NULL. The rows of a result set are read completely when it is opened. A query in the
// handler's pool is owned by the handler; one made outside the pool is owned by its creator
// and must be destroyed before the handler.
class TDatabaseQuery
{
public:
    explicit TDatabaseQuery(TDatabaseHandler *Handler, bool InPool = false);
    ~TDatabaseQuery();
    TDatabaseQuery(const TDatabaseQuery &) = delete;
    TDatabaseQuery &operator=(const TDatabaseQuery &) = delete;

    TDatabaseHandler *Handler() const { return FHandler; }
    bool UnprepareOnClose() const { return FUnprepareOnClose; }
    void SetUnprepareOnClose(bool value) { FUnprepareOnClose = value; }
    platform::rtl::TDateTime LastCloseTime() const { return FLastCloseTime; }
    void SetLastCloseTime(platform::rtl::TDateTime value) { FLastCloseTime = value; }

    // Statement text and parameters. Setting the text creates the parameters from its
    // ":name" markers in the query's bind mode.
    const QString &SQL() const { return FText.Original; }
    void SetSQL(const QString &Command);
    TParamBindMode ParamBindMode() const { return FBindMode; }
    void SetParamBindMode(TParamBindMode value);
    bool MacrosSupport() const { return FMacros; }
    bool EscapeSupport() const { return FEscapes; }
    void SetResourceOptions(bool MacrosSupport, bool EscapeSupport);
    void SetCommand(const QString &Command, const QList<TFieldType> &ParamTypes = {},
        bool MacrosSupport = true, bool EscapeSupport = false);
    int ParamCount() const { return int(FParams.size()); }
    TDatabaseParam &Params(int Index) { return param(Index); }
    TDatabaseParam &ParamByName(const QString &Name);
    TDatabaseParam *FindParam(const QString &Name);
    // Position of the named parameter; raises when there is none.
    int ParamIndex(const QString &Name);
    // Data type and value taken from the variant as it is (no NULL rules).
    static void AssignVariant(TDatabaseParam &Param, const QVariant &Value);

    // Parameter setters (positions are 0-based).
    void SetParamString(int Index, const QString &Value, bool NullIfEmpty = false);
    void SetParamInt32(int Index, int32_t Value, bool NullIfZero = false);
    void SetParamInt64(int Index, int64_t Value, bool NullIfZero = false);
    // NULL when NullIfZero and the value is 0, or when the value is at or before 0001-01-01.
    void SetParamDateTime(int Index, platform::rtl::TDateTime Value, bool NullIfZero);
    void SetParamDateTime(int Index, platform::rtl::TDateTime Value);
    void SetParamNull(int Index);
    void SetParamNull(const QString &Name);
    void SetParamVariant(int Index, const QVariant &Value);
    void SetParamVariant(const QString &Name, const QVariant &Value);
    void SetParamGuID(int Index, const QUuid &Value);
    void SetParamBlobText(int Index, const QString &Value, bool TreatAsAnsi);
    void SetParamBlobText(const QString &Name, const QString &Value, bool TreatAsAnsi);
    void SetParamMemoText(int Index, const QString &Value, bool TreatAsAnsi);
    void SetParamMemoText(const QString &Name, const QString &Value, bool TreatAsAnsi);
    void SetParamBlobPath(int Index, const QString &FilePath);
    void SetParamBlobPath(const QString &Name, const QString &FilePath);
    void SetParamMemoPath(int Index, const QString &FilePath);
    void SetParamMemoPath(const QString &Name, const QString &FilePath);
    void SetParamBlobBytes(int Index, const QByteArray &Value);
    void SetParamBlobStream(int Index, platform::rtl::TStream &Value);

    // Running the statement.
    void Prepare();
    void Unprepare();
    bool Prepared() const;
    void Open();
    void Close();
    bool Active() const { return FActive; }
    void SetActive(bool value);
    void Execute();
    int64_t RowsAffected() const { return FRowsAffected; }
    // Runs the statement; true (and the query open) when it gave a result set.
    bool OpenOrExecute();

    // A forward-only query reads its rows from the engine as the cursor moves on instead of
    // reading all of them when it opens, and holds only the current row. It cannot go back or
    // count: First after the first Next, RecordCount and a filter change while open raise
    // EDatabaseEngineException. Set before Open; the pool clears it when it hands the query
    // out again. The engine's cursor stays open until the last row or Close.
    bool ForwardOnly() const { return FForwardOnly; }
    void SetForwardOnly(bool value) { FForwardOnly = value; }

    // Navigation over the rows of the open result set (only the rows the filter accepts
    // while Filtered is on).
    bool Eof() const { return FEof; }
    bool HasMoreRows() const { return !FEof; }
    void First();
    void Next();
    int RecordCount() const;
    const QString &Filter() const { return FFilter; }
    void SetFilter(const QString &value);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool value);

    // All rows of the open result set as they were read, whatever the filter (a forward-only
    // query holds its current row alone); Value of a row and column is what the field gives on
    // that row outside edit mode. Valid until the query moves to another result or closes; a
    // posted edit replaces the values it wrote.
    const TResultRows &ResultRows() const { return FRows; }

    int FieldCount() const { return int(FFields.size()); }
    TDatabaseField &Fields(int Index);
    const TDatabaseField &Fields(int Index) const;
    TDatabaseField &FieldByName(const QString &Name);
    TDatabaseField *FindField(const QString &Name);

    // Edit mode for the current row; Post writes the changed columns with an UPDATE on the
    // columns' origin table, keyed by the fields flagged pfInKey (else pfInWhere).
    void Edit();
    void Post();
    void Cancel();
    bool Editing() const { return FEditing; }

    // Column readers: the default for NULL; a failed read raises EFieldException.
    QString FieldAsString(int Index, const QString &Default) const;
    int32_t FieldAsInt32(int Index, int32_t Default) const;
    int32_t FieldAsInt32(const QString &FieldName, int32_t Default) const;
    int64_t FieldAsInt64(int Index, int64_t Default) const;
    double FieldAsDouble(int Index, double Default) const;
    platform::rtl::TDateTime FieldAsDateTime(
        const TDatabaseField &Field, platform::rtl::TDateTime Default) const;
    platform::rtl::TDateTime FieldAsDateTime(int Index, platform::rtl::TDateTime Default) const;
    QUuid FieldAsGuID(const TDatabaseField &Field, const QUuid &Default = QUuid()) const;
    QUuid FieldAsGuID(int Index, const QUuid &Default = QUuid()) const;
    QByteArray FieldAsBlob(const TDatabaseField &Field) const;
    QByteArray FieldAsBlob(int Index) const;
    bool FieldAsBool(const TDatabaseField &Field, bool Default) const;
    bool FieldAsBool(int Index, bool Default) const;
    bool FieldIsNull(int Index) const;

private:
    friend class TDatabaseHandler;
    friend class TDatabaseField;

    void createParams();
    TDatabaseParam &param(int index);
    [[noreturn]] void paramOutOfRange(int index) const;
    const TBoundValues &boundValues();
    QVariant backendValue(TFieldType dataType, const QVariant &value) const;
    // Runs the statement of a reserved query that is not open once, with the values of some
    // parameters held by the caller: inPlace[i], where not null, stands for the value of
    // parameter i (whose data type is set already); the parameters' own values stay as they
    // were. Then gives the query back to the pool as Unprepare and Close would, and returns
    // the rows affected. The caller holds the handler's statement lock; on failure the query
    // stays reserved for the caller to close.
    int64_t executeOnceWith(std::span<const QVariant *const> inPlace);
    // True when the statement's markers are its parameters in order, each once: a value per
    // parameter is then a value per marker.
    bool markersInOrder() const { return FMarkersInOrder && FMarkerParam.size() == FParams.size(); }
    // executeOnceWith for values ready for the engine (see backendValue), one per marker of a
    // statement whose markers are in order.
    int64_t executeOnceReady(std::span<const QVariant *const> values);
    int64_t runOnce();
    void ensureStatement();
    // Runs the statement under the handler's statement lock and hands the lock on, so that
    // the caller reads the result under the same lock.
    std::unique_lock<std::recursive_mutex> runStatement();
    // Takes the result columns of the statement that ran into the fields.
    void takeColumns();
    void fetchAll();
    // Makes the result that the statement gave the query's rows: all of them, or for a
    // forward-only query the first one the filter accepts.
    void takeResult();
    // Forward-only: replaces the current row by the next one the filter accepts, or ends the
    // rows (and the engine's cursor). The caller holds the handler's statement lock.
    void streamNextRow();
    [[noreturn]] void forwardOnlyRefuses(const char *what) const;
    // True when the row passes the filter (always when no filter is on).
    bool acceptsRow(int row);
    void clearResult();
    void rebuildView();
    // The row of the cursor in FRows, or -1 when there is none.
    int currentRow() const;
    TDatabaseEngine engine() const;
    template <typename T, typename Convert>
    T readField(const char *reader, const TDatabaseField &field, T def, Convert convert) const;
    // The kind of the value at a column of the current row as the readers take it straight
    // from the rows (the row is set for rkInteger, rkFloat and rkText); rkVariant when the
    // value needs the general rules (an edited row, a column out of range, other kinds).
    TResultRows::TKind storedKind(int column, int &row) const;

    TDatabaseHandler *FHandler;
    bool FInPool;
    bool FUnprepareOnClose = false;
    platform::rtl::TDateTime FLastCloseTime = MaxDateTimeValue;
    // Handed out by the pool and not yet closed: not idle even when neither open nor prepared.
    bool FReserved = false;

    TStatementText FText;
    TParamBindMode FBindMode = pbByName;
    bool FMacros = true;
    bool FEscapes = false;
    std::vector<TDatabaseParam> FParams;
    std::vector<int> FMarkerParam;
    bool FMarkersInOrder = false;
    std::unique_ptr<IBackendStatement> FStatement;
    // What the engine gets for each marker: the parameter's own value, or its converted form
    // kept in FConverted.
    TBoundValues FBound;
    std::vector<QVariant> FConverted;
    // The caller's values during executeOnceWith.
    std::span<const QVariant *const> FInPlace;

    bool FActive = false;
    bool FForwardOnly = false;
    // Forward-only and the engine's cursor still open: Next reads the next row from it.
    bool FStreaming = false;
    // Forward-only: the rows passed since the query opened.
    int64_t FRowsPassed = 0;
    int64_t FRowsAffected = 0;
    std::vector<TDatabaseField> FFields;
    // All rows of the open result set.
    TResultRows FRows;
    std::vector<int> FView;
    int FCursor = 0;
    bool FEof = true;
    QString FFilter;
    bool FFiltered = false;
    std::shared_ptr<TFilterExpression> FFilterExpression;
    bool FEditing = false;
    std::vector<QVariant> FEditRow;
    std::vector<bool> FEditChanged;
};

inline TDatabaseParam &TDatabaseQuery::param(int index)
{
    if (index < 0 || index >= int(FParams.size()))
        paramOutOfRange(index);
    return FParams[size_t(index)];
}

inline int TDatabaseQuery::currentRow() const
{
    if (!FActive || FView.empty())
        return -1;
    return FView[size_t(FCursor)];
}

inline TResultRows::TKind TDatabaseQuery::storedKind(int column, int &row) const
{
    if (FEditing || column < 0 || column >= int(FFields.size()))
        return TResultRows::rkVariant;
    row = currentRow();
    return row < 0 ? TResultRows::rkNull : FRows.Kind(row, column);
}

inline const TResultRows &TDatabaseField::rows() const
{
    return FQuery->FRows;
}

inline TResultRows::TKind TDatabaseField::storedKind(int &row) const
{
    if (FQuery->FEditing)
        return TResultRows::rkVariant;
    row = FQuery->currentRow();
    return row < 0 ? TResultRows::rkNull : rows().Kind(row, FIndex);
}

inline bool TDatabaseField::IsNull() const
{
    int row = 0;
    switch (storedKind(row)) {
    case TResultRows::rkNull:
        return true;
    case TResultRows::rkVariant:
        return VarIsEmptyOrNull(Value());
    default:
        return false;
    }
}

// Date-time texts of the database layer.
// Local time to UTC by the local time zone's offset at that moment; a local time skipped by
// the change to daylight saving time raises platform::rtl::EConvertError.
platform::rtl::TDateTime ToUtcTime(platform::rtl::TDateTime Value);
// ToUtcTime as "yyyy-mm-dd hh:nn:ss.zzz" followed by "Z".
QString ToUtcTimeText(platform::rtl::TDateTime Value);
// Reads a date-time text by its length (8/9 time, 10/11 date, 19/20 date and time, 23/24 with
// milliseconds; the longer form of each is UTC and converted to local time). Other lengths
// are read in the regional (German) form, giving Default when that fails. A malformed
// fixed-length text raises platform::rtl::EConvertError.
platform::rtl::TDateTime ParseDatabaseTime(
    const QString &Text, platform::rtl::TDateTime Default = 0, bool StripMilliSeconds = false);
// The local date-time text "yyyy-mm-dd hh:nn:ss.zzz" in which SQLite stores date-times.
QString FormatDatabaseTime(platform::rtl::TDateTime Value);

// Julian day numbers of SQLite's binary date-time form.
inline constexpr double JulianDayOfDateTimeZero = 2415018.5;

} // namespace db
