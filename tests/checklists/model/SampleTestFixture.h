#pragma once

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/texts/Language.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

namespace sampletest {

using namespace checklists;

// A new checklist database in a temporary data folder, opened as the program opens it, with a
// German user interface. Queries read whole result sets into text for easy comparison.
class SampleDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        SetLanguages(LanguageGerman, LanguageGerman);
        openIn(QStringLiteral("data"));
    }

    void TearDown() override { FinalizeChecklistDatabase(); }

    // Opens (and for a new folder creates) the database of a data folder below the temporary
    // folder.
    void openIn(const QString &folder)
    {
        FinalizeChecklistDatabase();
        ProgramPath = FDir.path() + QStringLiteral("/program/");
        DataPath = FDir.path() + QLatin1Char('/') + folder;
        ASSERT_TRUE(QDir().mkpath(DataPath));
        OpenDatabase();
    }

    // Closes and opens the current database again, so that its content version is read anew.
    void reopen()
    {
        ChecklistDatabase.reset();
        OpenDatabase();
    }

    QString databaseFile() const { return DataPath + QStringLiteral("/Data.db3"); }

    db::TDatabaseHandler &database() { return *ChecklistDatabase; }

    qint64 count(const QString &sql, const QVariantList &params = {})
    {
        return database().CalcInt64(sql, 0, params);
    }

    // The rows of a statement, each as its columns joined by "|", NULL as "<NULL>".
    QStringList rows(const QString &sql, const QVariantList &params = {})
    {
        QStringList result;
        db::TDatabaseQuery *q = database().OpenSQL(sql, params);
        for (; !q->Eof(); q->Next()) {
            QStringList columns;
            for (int i = 0; i < q->FieldCount(); ++i)
                columns << (q->FieldIsNull(i) ? QStringLiteral("<NULL>")
                                              : q->FieldAsString(i, QString()));
            result << columns.join(QLatin1Char('|'));
        }
        q->Close();
        return result;
    }

    QString value(const QString &sql, const QVariantList &params = {})
    {
        const QStringList all = rows(sql, params);
        return all.isEmpty() ? QString() : all.first();
    }

    // A trigger that makes the chosen writes fail or vanish, to break a run on purpose.
    void addTrigger(
        const QString &name, const QString &event, const QString &when, const QString &action)
    {
        database().ExecSQL(
            QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW WHEN (%3) BEGIN %4; END")
                .arg(name, event, when, action));
    }

private:
    QTemporaryDir FDir;
};

} // namespace sampletest
