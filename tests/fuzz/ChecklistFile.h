#pragma once

// The program's database file as the checklist targets read it: made once from the schema
// code and filled with the sample lists, then for every input changed in a transaction that
// is rolled back afterwards, so that each input meets the same file with its own bytes in it.
//
// An input is a list of edits: a table, a row, a column, the kind of value and the value's
// bytes. Values may be NULL, integers (small ones and whole 64-bit ones), reals, texts, blobs
// or the ID of another row of the table, so that rows can point at each other in any way a
// device could write them.

#include "FuzzSupport.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/SampleData.h"
#include "checklists/texts/Language.h"
#include "platform/rtl/Exception.h"

#include <QDir>

#include <cstring>

namespace fuzzsupport {

inline QString quoted(const QString &identifier)
{
    return u'[' + QString(identifier).replace(u']', QStringLiteral("]]")) + u']';
}

struct ChecklistTable
{
    QString Name;
    QStringList Columns;
    std::vector<qint64> RowIDs; // the first 256 rows of the file as made (edits roll back)
};

// The tables of a database and their columns.
inline std::vector<ChecklistTable> TablesOf(db::TDatabaseHandler &database)
{
    std::vector<ChecklistTable> found;
    db::TDatabaseQuery *names = database.OpenSQL(
        QStringLiteral("SELECT [name] FROM sqlite_master WHERE [type] = 'table' AND [name] NOT "
                       "LIKE 'sqlite%' ORDER BY [name]"));
    for (; !names->Eof(); names->Next())
        found.push_back({ names->FieldAsString(0, QString()), {}, {} });
    names->Close();
    for (ChecklistTable &table : found) {
        db::TDatabaseQuery *info = database.OpenSQL(
            QStringLiteral("SELECT [name] FROM pragma_table_info(:p1) ORDER BY [cid]"),
            { table.Name });
        for (; !info->Eof(); info->Next())
            table.Columns << info->FieldAsString(0, QString());
        info->Close();
        db::TDatabaseQuery *ids
            = database.OpenSQL(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 256")
                                   .arg(quoted(table.Name)));
        for (; !ids->Eof(); ids->Next())
            table.RowIDs.push_back(ids->FieldAsInt64(0, 0));
        ids->Close();
    }
    return found;
}

// Opens the database with the sample lists once; gives its tables and their columns.
inline const std::vector<ChecklistTable> &OpenChecklistFile()
{
    static const std::vector<ChecklistTable> tables = [] {
        using namespace checklists;
        StartApplication();
        SetLanguages(LanguageGerman, LanguageGerman);
        ProgramPath = WorkFolder() + QStringLiteral("/program/");
        DataPath = WorkFolder() + QStringLiteral("/data");
        TempPath = DataPath + QStringLiteral("/Temp");
        if (!QDir().mkpath(TempPath))
            Fail("cannot make the data folder");
        OpenDatabase();
        CreateSampleData(false, true);
        // Every input's edits are rolled back: the journal need not be a file made and
        // removed per input.
        ChecklistDatabase->OpenSQL(QStringLiteral("PRAGMA journal_mode = MEMORY"))->Close();
        return TablesOf(*ChecklistDatabase);
    }();
    return tables;
}

// Reads an input one piece at a time; zeros and empty pieces once it is used up.
struct InputReader
{
    const uint8_t *Data;
    size_t Size;
    size_t At = 0;

    bool Done() const { return At >= Size; }
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    QByteArray Bytes(size_t count)
    {
        count = std::min(count, Size - std::min(At, Size));
        const QByteArray bytes(reinterpret_cast<const char *>(Data + At), qsizetype(count));
        At += count;
        return bytes;
    }
};

// The rowid of row `index` (modulo the row count) of a table, 0 when it has none.
inline qint64 RowOf(const ChecklistTable &table, int index)
{
    return table.RowIDs.empty() ? 0 : table.RowIDs[size_t(index) % table.RowIDs.size()];
}

// A value of the kind the input chooses.
inline QVariant ValueFrom(InputReader &input, const ChecklistTable &table)
{
    const uint8_t kind = input.Byte();
    switch (kind % 8) {
    case 0:
        return QVariant();
    case 1:
        return QVariant(qlonglong(int8_t(input.Byte())));
    case 2: {
        qint64 value = 0;
        const QByteArray bytes = input.Bytes(8);
        std::memcpy(&value, bytes.constData(), size_t(bytes.size()));
        return QVariant(qlonglong(value));
    }
    case 3: {
        double value = 0;
        const QByteArray bytes = input.Bytes(8);
        std::memcpy(&value, bytes.constData(), size_t(bytes.size()));
        return QVariant(value);
    }
    case 4:
    case 5:
        return QVariant(QString::fromUtf8(input.Bytes(input.Byte())));
    case 6:
        return QVariant(input.Bytes(input.Byte()));
    default:
        return QVariant(qlonglong(RowOf(table, input.Byte())));
    }
}

// Applies the input's edits to the database (inside its open transaction): each changes one
// column of one row, or adds a row with one column set.
inline void ApplyEdits(db::TDatabaseHandler &database, InputReader &input,
    const std::vector<ChecklistTable> &tables, const QStringList &preferred, int maxEdits)
{
    for (int edit = 0; edit < maxEdits && !input.Done(); ++edit) {
        const uint8_t which = input.Byte();
        // Most edits go to the tables the loader reads.
        const ChecklistTable *table = nullptr;
        if (which & 0x80 || preferred.isEmpty()) {
            table = &tables[which % tables.size()];
        } else {
            const QString name = preferred[which % preferred.size()];
            for (const ChecklistTable &t : tables)
                if (t.Name == name)
                    table = &t;
        }
        if (!table || table->Columns.isEmpty())
            continue;
        const uint8_t rowChoice = input.Byte();
        const QString column = table->Columns[input.Byte() % table->Columns.size()];
        const QVariant value = ValueFrom(input, *table);
        try {
            if (rowChoice == 0xFF) {
                database.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (:p1)")
                                     .arg(quoted(table->Name), quoted(column)),
                    { value });
            } else {
                database.ExecSQL(QStringLiteral("UPDATE %1 SET %2 = :p1 WHERE rowid = :p2")
                                     .arg(quoted(table->Name), quoted(column)),
                    { value, QVariant(qlonglong(RowOf(*table, rowChoice))) });
            }
        } catch (const platform::rtl::Exception &) {
            // a constraint or trigger refused the value: the file stays as it was
        }
    }
}

} // namespace fuzzsupport
