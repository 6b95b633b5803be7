#pragma once

#include "db/DatabaseTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace db {

class TDatabaseHandler;

enum TForeignAction : uint8_t { dfaUndefined = 0, dfaCascade = 1, dfaSetNull = 2 };

// Collects column and constraint descriptions of one table and turns them into one
// CREATE TABLE statement (create mode) or into the ALTER TABLE statements that add the
// columns an existing table lacks (alter mode). Nothing touches the database before Execute.
// The caller owns the editor; the handler must outlive it.
class TDatabaseTableEditor
{
public:
    enum TFieldKeyType : uint8_t {
        dktPrimaryStandard = 0,
        dktPrimaryAutoInc = 1,
        dktPrimaryMulti = 2,
        dktForeignSingle = 3,
        dktForeignMulti = 4,
        dktUniqueSingle = 5,
        dktUniqueMulti = 6,
        dktNone = 7,
    };

    struct TFieldInfo
    {
        QString FieldName;
        TFieldType FieldType = ftUnknown;
        int32_t FieldSize = 0;
        bool NotNull = false;
        QString Default;
        QString CheckExpression;
        TFieldKeyType KeyType = dktNone;
        QString SQL;
    };

    // Create mode when the table does not exist yet, else alter mode.
    TDatabaseTableEditor(TDatabaseHandler *Handler, const QString &TableName);
    virtual ~TDatabaseTableEditor() = default;

    void AddField(TFieldType FieldType, const QString &FieldName, int32_t FieldSize = 0,
        bool NotNull = false, const QString &Default = QString(),
        const QString &CheckExpression = QString());
    void AddForeignKey(int FieldIndex, const QString &ForeignTable, TForeignAction OnUpdate,
        TForeignAction OnDelete);
    void AddForeignKey(int FieldIndex, const QString &ForeignTable, const QString &ForeignField,
        TForeignAction OnUpdate, TForeignAction OnDelete);
    // Runs the statements; see the class comment. False when nothing was to be done.
    bool Execute();

    bool CreateMode() const { return FCreateTable; }
    bool HasPrimaryKey() const { return FHasPrimaryKey; }
    const QString &TableName() const { return FTableName; }
    int FieldCount() const { return int(FFields.size()); }
    const TFieldInfo &Field(int Index) const { return *FFields[Index]; }
    const QStringList &Constraints() const { return FConstraints; }
    // The CREATE TABLE statement Execute would run in create mode.
    QString CreateStatement() const;

protected:
    TDatabaseTableEditor(TDatabaseHandler *Handler, const QString &TableName, bool CreateTable);

    void checkCreateMode() const;
    void checkFieldIndex(int FieldIndex, bool SingleForeign) const;
    QString quotedNames(const QList<int> &FieldIndizes) const;
    QString foreignClauses(TForeignAction OnUpdate, TForeignAction OnDelete) const;

    TDatabaseHandler *FHandler;
    bool FHasPrimaryKey;
    QStringList FConstraints;
    bool FCreateTable;
    std::vector<std::unique_ptr<TFieldInfo>> FFields;
    QString FTableName;
};

// An editor for a new table, with the constraints that only a new table can take.
class TDatabaseTableCreator : public TDatabaseTableEditor
{
public:
    TDatabaseTableCreator(TDatabaseHandler *Handler, const QString &TableName);

    void AddPrimaryKeyField(const QString &FieldName, bool ForceAutoInc);
    void AddUniqueField(TFieldType FieldType, const QString &FieldName, int32_t FieldSize = 0,
        bool NotNull = false, const QString &Default = QString());
    void AddPrimaryKey(const QList<int> &FieldIndizes);
    void AddPrimaryKey(int FieldIndex) { AddPrimaryKey(QList<int> { FieldIndex }); }
    void AddUnique(const QList<int> &FieldIndizes);
    void AddUnique(int FieldIndex) { AddUnique(QList<int> { FieldIndex }); }
    using TDatabaseTableEditor::AddForeignKey;
    void AddForeignKey(const QList<int> &FieldIndizes, const QString &ForeignTable,
        const QStringList &ForeignFields, TForeignAction OnUpdate, TForeignAction OnDelete);
    void AddCheck(const QString &Expression);

private:
    friend class TDatabaseHandler;
    TDatabaseTableCreator(TDatabaseHandler *Handler, const QString &TableName, bool CreateTable);
};

} // namespace db
