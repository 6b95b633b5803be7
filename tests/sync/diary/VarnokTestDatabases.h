#pragma once

#include "db/DatabaseHandler.h"
#include "sync/core/SyncDataContext.h"
#include "sync/diary/SyncDataContextVK.h"

#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantList>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace varnoktest {

inline const QUuid BookGuID { QStringLiteral("{5B1D4E2A-7C3F-4A11-9E2D-0C6B7A8F9001}") };
inline const QUuid OtherBookGuID { QStringLiteral("{5B1D4E2A-7C3F-4A11-9E2D-0C6B7A8F9002}") };

// Sets the host's year version (application context and registry) for one test and back.
struct YearScope
{
    explicit YearScope(int Year);
    ~YearScope();
    int old;
    int oldRegistry;
};

// The references of one record: the IDs of the rows it refers to, by type.
class TestReferences : public synchronisation::TSyncReferences
{
public:
    bool GetGuID(std::int32_t, QUuid &GuID, bool) override
    {
        GuID = QUuid();
        return false;
    }
    bool GetID(std::int32_t TypeID, std::int64_t &ID, bool) override
    {
        ID = ids.value(TypeID, 0);
        return ID > 0;
    }
    bool SetID(std::int32_t TypeID, std::int64_t ID, bool) override
    {
        ids[TypeID] = ID;
        return true;
    }
    QHash<std::int32_t, std::int64_t> ids;
};

// Real databases of the diary as the host program and the app keep them, in one temporary
// folder: the host's main database Main.db3 with [Tagebuch] and, before 2015, every table;
// from 2015 on one book file per book (Book1.db3, Book2.db3) with the book's tables; and the
// app database AppData.db3 of a given version. The tables have the columns the records'
// statements name for that year or version.
class VarnokTestDatabases
{
public:
    VarnokTestDatabases();
    ~VarnokTestDatabases();

    // The main database and the book files of the current year version (two books).
    void CreateHost();
    // AppData.db3 with DatabaseMeta and the tables diarys, berichte and kontakte.
    void CreateApp(int Version);
    // The host context on the main database (made by CreateHost).
    synchronisation::TSyncDataContextVK &HostContext() { return *FHostContext; }
    synchronisation::TSyncLiteContextVK &AppContext() { return *FAppContext; }
    db::TDatabaseHandler &Main() { return *FMain; }
    // The database the book's tables are in (the book file from 2015 on).
    db::TDatabaseHandler &BookData();

    QString Folder() const { return FDir.path(); }
    QString MainPath() const { return QDir(Folder()).filePath(QStringLiteral("Main.db3")); }
    QString BookPath(int Book) const
    {
        return QDir(Folder()).filePath(QStringLiteral("Book%1.db3").arg(Book));
    }
    QString AppPath() const { return QDir(Folder()).filePath(QStringLiteral("AppData.db3")); }

    // A [Firmen] row of book 1 with the columns of the year; its ID.
    qint64 AddHostKontakt(const QString &Firma, const QString &Firma2, const QString &Name,
        const QString &Vorname, const QString &Branche = QString());
    // A host edit: the column's content and the row's own stamp (from 2016 on).
    void HostEdit(const QString &Table, qint64 ID, const QString &Column, const QVariant &Value,
        const QString &StampColumn = QStringLiteral("LastChange"));
    // An app edit: the column's content and myChanged (never pcChanged).
    void AppEdit(const QString &Table, qint64 RowID, const QString &Column, const QVariant &Value);
    // The app's book row; its rowid.
    qint64 AddAppBook();

    // Rows of the book's database, of the main database and of the app database, each column
    // as text ("<NULL>" for NULL), joined by "|".
    QStringList HostRows(const QString &Sql, const QVariantList &Params = {});
    QStringList MainRows(const QString &Sql, const QVariantList &Params = {});
    QStringList AppRows(const QString &Sql, const QVariantList &Params = {});

    int Year() const;

private:
    QTemporaryDir FDir;
    std::unique_ptr<db::TDatabaseHandler> FMain;
    std::unique_ptr<synchronisation::TSyncDataContextVK> FHostContext;
    std::unique_ptr<synchronisation::TSyncLiteContextVK> FAppContext;
};

} // namespace varnoktest
