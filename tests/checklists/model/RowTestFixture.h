/*
 * Gives row tests a checklist database of their own and the building blocks to fill it.
 * RowTestBase creates a temporary data folder, sets the language and path globals, opens the
 * database before the test body and closes it afterwards, so the folder must exist before
 * OpenDatabase runs. The free functions build a layout, hang rows into a tree and fill option
 * lists; makeLayout takes its value IDs from Columns, so a test can reach the same columns through
 * a Columns of its own. The query helpers read the tables directly by SQL, which lets a test
 * compare stored content before and after an operation.
 */
#pragma once

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "checklists/model/BoolsHash.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/model/RowStore.h"
#include "checklists/model/ValueHash.h"
#include "checklists/texts/Language.h"

#include "platform/rtl/DateTime.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace rowtest {

using namespace checklists;

// The columns of the test layout that keep their data in Values (or in the Bool column).
struct Columns
{
    // The IDs are constants, not generated, so each default-constructed Columns holds the same
    // eight values and the local one in makeLayout matches the one a test creates.
    QUuid Basis = QUuid(QStringLiteral("{0a000001-0000-4000-8000-000000000001}"));
    QUuid Yes = QUuid(QStringLiteral("{0a000001-0000-4000-8000-000000000002}"));
    QUuid No = QUuid(QStringLiteral("{0a000001-0000-4000-8000-000000000003}"));
    QUuid Action = QUuid(QStringLiteral("{0a000001-0000-4000-8000-000000000004}"));
    QUuid Date = QUuid(QStringLiteral("{0a000001-0000-4000-8000-000000000005}"));
    QUuid Time = QUuid(QStringLiteral("{0a000001-0000-4000-8000-000000000006}"));
    QUuid Radio = QUuid(QStringLiteral("{0a000001-0000-4000-8000-000000000007}"));
    QUuid Check = QUuid(QStringLiteral("{0a000001-0000-4000-8000-000000000008}"));
};

inline void addColumn(TListLayout *Layout, const QUuid &ValueID, TListColumnType Type, int32_t Size,
    const QString &Title)
{
    TListColumnValues values;
    values.ColumnType = Type;
    // Size also picks the unit: 6 for the Nr column means 6 mm, while 0 for Bemerkung means an
    // automatic width.
    values.SizeUnit = Size > 0 ? lcsMillimeter : lcsAutomatic;
    values.Size = Size;
    // The current count serves as the index, so the columns stand in the order of the calls.
    values.Index = Layout->ColumnCount();
    values.Title = Title;
    TListColumn::Create(Layout, ValueID, values, true);
}

// A layout with every column type: number, main text, note (row's own), base (row's own),
// and columns whose data lives in Values or in the Bool column.
inline std::unique_ptr<TListLayout> makeLayout(TListInfos *Infos, const QString &Name)
{
    const Columns c;
    auto layout = std::make_unique<TListLayout>(Infos, QString(), Name);
    addColumn(layout.get(), QUuid(), lctNumbers, 6, QStringLiteral("Nr"));
    addColumn(layout.get(), QUuid(), lctMain, 60, QStringLiteral("Kriterium"));
    // Nein comes before Ja here although Columns lists Yes first; a test that picks columns by
    // position has to follow this order.
    addColumn(layout.get(), c.No, lctBool, 12, QStringLiteral("Nein"));
    addColumn(layout.get(), c.Yes, lctBool, 12, QStringLiteral("Ja"));
    // lctEdit and lctText each appear twice, once with a null ID and once with an ID of their own,
    // so the type alone does not tell where a column keeps its data.
    addColumn(layout.get(), QUuid(), lctEdit, 0, QStringLiteral("Bemerkung"));
    addColumn(layout.get(), QUuid(), lctText, 20, QStringLiteral("Grundlage"));
    addColumn(layout.get(), c.Basis, lctText, 20, QStringLiteral("Quelle"));
    addColumn(layout.get(), c.Action, lctEdit, 30, QStringLiteral("Ma\u00DFnahme"));
    addColumn(layout.get(), c.Date, lctDate, 20, QStringLiteral("Datum"));
    addColumn(layout.get(), c.Time, lctTime, 15, QStringLiteral("Zeit"));
    addColumn(layout.get(), c.Radio, lctRadioList, 25, QStringLiteral("Bewertung"));
    addColumn(layout.get(), c.Check, lctCheckList, 25, QStringLiteral("M\u00E4ngel"));
    // Init runs after the last addColumn so that it works on the complete set of columns.
    layout->Init();
    return layout;
}

inline TOptionList *fillOptions(
    TCheckListNode *Row, const QUuid &ValueID, TListColumnType Type, const QStringList &Texts)
{
    TOptionList *list = Row->GetList(ValueID, Type);
    list->SetListType(ColumnTypeToBoolType(Type));
    // Count() is read before the option is added, so three texts on an empty list get 0, 1 and 2,
    // and a list that already holds two continues at 2. The option GUIDs are new on each run and
    // cannot be compared with fixed values.
    for (const QString &text : Texts)
        list->Add(std::make_unique<TOptionItem>(list, text, 0, list->Count(), QUuid::createUuid()));
    return list;
}

// A new row of the type added as last child of Parent and set up with Init.
inline TCheckListItemNode *addRow(
    TTreeListNode *Parent, TListInfos *Infos, TCheckItemType Type, TListLayout *Layout)
{
    // The unique_ptr hands the row over to the tree, so the pointer returned to the test is
    // borrowed and lasts no longer than the tree. Init follows once the row has its parent.
    auto *row = static_cast<TCheckListItemNode *>(
        Parent->AddChild(std::make_unique<TCheckListItemNode>()));
    row->Init(Infos, Type, 0, Layout);
    return row;
}

// A fresh checklist database in a temporary data folder, with its temporary folder.
class RowTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(FDir.isValid());
        SetLanguages(LanguageGerman, LanguageGerman);
        // ProgramPath ends in a slash and DataPath does not, which is why the Temp paths below add
        // their own.
        ProgramPath = FDir.filePath(QStringLiteral("Program")) + QLatin1Char('/');
        DataPath = FDir.filePath(QStringLiteral("Daten"));
        ASSERT_TRUE(QDir().mkpath(DataPath + QStringLiteral("/Temp")));
        OpenDatabase();
        TempPath = DataPath + QStringLiteral("/Temp");
    }

    void TearDown() override { FinalizeChecklistDatabase(); }

    // Closes the database and opens the same file with a new handler.
    void reopen()
    {
        ChecklistDatabase.reset();
        OpenDatabase();
    }

    // The reference belongs to the current handler: reopen() destroys that handler, so fetch it
    // again afterwards instead of keeping it.
    db::TDatabaseHandler &database() { return *ChecklistDatabase; }

    int64_t createStrukture(int Type, const QString &Name, int64_t ListID = 0)
    {
        // The cast to qlonglong is needed because int64_t may be long, which QVariant does not
        // take without ambiguity.
        return database().ExecSQL(
            QStringLiteral("INSERT INTO [Strukture] ([Type], [Text], [ParentID], [ListID]) "
                           "VALUES (:p1, :p2, -2, :p3)"),
            { Type, Name, QVariant(qlonglong(ListID)) }, db::erInsertedID);
    }

    // The first column of the first row as text; "NULL" for NULL.
    QString value(const QString &Sql, const QVariantList &Params = {})
    {
        const QVariant v = database().CalcSQL(Sql, Params);
        return db::VarIsEmptyOrNull(v) ? QStringLiteral("NULL") : v.toString();
    }

    int64_t count(const QString &Sql, const QVariantList &Params = {})
    {
        return database().CalcInt64(Sql, 0, Params);
    }

    // Every column of the rows as SQL literals (exact type and content), one text per row.
    QStringList dump(const QString &Table, const QString &Where, const QVariantList &Params = {})
    {
        // The column names come from the database itself, so a column added to the schema is
        // compared without a change here. quote() keeps NULL, '' and 0 apart and also keeps the
        // concatenation alive, since NULL || 'x' would make the whole row NULL. A row of 5, NULL
        // and a reads 5|NULL|'a'.
        QStringList columns;
        db::TDatabaseQuery *info = database().OpenSQL(
            QStringLiteral("SELECT [name] FROM pragma_table_info('%1') ORDER BY [cid]").arg(Table));
        for (; !info->Eof(); info->Next())
            columns << QStringLiteral("quote([%1])").arg(info->FieldAsString(0, QString()));
        info->Close();
        QStringList result;
        db::TDatabaseQuery *q = database().OpenSQL(
            QStringLiteral("SELECT %1 FROM [%2] WHERE %3 ORDER BY [ID]")
                .arg(columns.join(QStringLiteral(" || '|' || ")), Table, Where),
            Params);
        for (; !q->Eof(); q->Next())
            result << q->FieldAsString(0, QString());
        q->Close();
        return result;
    }

    // One record by ID as column name -> SQL literal.
    QMap<QString, QString> record(const QString &Table, int64_t ID)
    {
        QMap<QString, QString> result;
        QStringList names;
        db::TDatabaseQuery *info = database().OpenSQL(
            QStringLiteral("SELECT [name] FROM pragma_table_info('%1') ORDER BY [cid]").arg(Table));
        for (; !info->Eof(); info->Next())
            names << info->FieldAsString(0, QString());
        info->Close();
        for (const QString &name : names)
            result[name] = value(
                QStringLiteral("SELECT quote([%1]) FROM [%2] WHERE [ID] = :p1").arg(name, Table),
                { QVariant(qlonglong(ID)) });
        return result;
    }

    // The names of the columns whose content differs between two records.
    static QStringList changedColumns(
        const QMap<QString, QString> &Before, const QMap<QString, QString> &After)
    {
        // Walks the keys of Before, so both records have to come from the same table. The names
        // come out in alphabetical order, as QMap sorts its keys, not in table order.
        QStringList names;
        for (auto it = Before.begin(); it != Before.end(); ++it) {
            if (After.value(it.key()) != it.value())
                names << it.key();
        }
        return names;
    }

    // A small PNG picture in the temporary folder.
    QString writePicture(const QString &Name, int Width, int Height, Qt::GlobalColor Color)
    {
        QImage image(Width, Height, QImage::Format_RGB32);
        image.fill(Color);
        const QString path = TempPath + QLatin1Char('/') + Name;
        // EXPECT is used because ASSERT can only stand in a function that returns void.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Destroyed with the fixture object after TearDown, so the database is closed before its
    // folder is removed.
    QTemporaryDir FDir;
};

} // namespace rowtest
