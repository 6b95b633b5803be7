#pragma once

// A whole app database of the diary for one version, as the app keeps it: the tables of
// VarnokTestDatabases' CreateApp with the rubric, minutes, defect, form, picture and file
// tables of the other fixtures, and the [diarys] columns of later versions (the server a
// book is bound to, the desktop profile). Rows are written with plain SQL as the app writes
// them; an app edit moves myChanged only.

#include "VarnokDefectDatabases.h"
#include "VarnokRubricDatabases.h"
#include "VarnokTalkDatabases.h"
#include "VarnokTestDatabases.h"

#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/utils/SyncUtiles.h"

#include <QString>
#include <QVariant>

namespace varnoktest {

inline void CreateAppDatabase(VarnokTestDatabases &Dbs, int Version)
{
    Dbs.CreateApp(Version);
    const int v = Version;
    if (v >= 16)
        AppSql(Dbs, QStringLiteral("ALTER TABLE [diarys] ADD COLUMN [serverID] INTEGER"));
    if (v >= 26) {
        AppSql(Dbs, QStringLiteral("ALTER TABLE [diarys] ADD COLUMN [DesktopProfilGuID] TEXT"));
        AppSql(Dbs, QStringLiteral("ALTER TABLE [diarys] ADD COLUMN [DesktopProfilName] TEXT"));
    }
    if (v >= 18)
        AppSql(Dbs, QStringLiteral("ALTER TABLE [berichte] ADD COLUMN [type] INTEGER"));
    if (v >= 16)
        AppSql(Dbs, QStringLiteral("CREATE TABLE [syncservers] ([guID] TEXT, [name] TEXT, "
                                   "[token] TEXT, [myChanged] TEXT)"));
    CreateAppRubrics(Dbs, v);
    CreateAppTalks(Dbs, v);
    if (v >= 6)
        CreateAppDefects(Dbs, v);
    if (v >= 22)
        CreateAppForms(Dbs);
    QString bilder = QStringLiteral("CREATE TABLE [bilder] ([guID] TEXT, [myChanged] TEXT, "
                                    "[pcChanged] TEXT, [sort] INTEGER, [parentID] INTEGER, [size] "
                                    "INTEGER, [name] TEXT, [pfad] TEXT, [beschreibung] TEXT, "
                                    "[extern] INTEGER, [rubrikID] INTEGER");
    if (v >= 4)
        bilder += QStringLiteral(", [dataID] INTEGER");
    // The day a picture was taken, from version 24 on, as the app writes it.
    if (v >= 24)
        bilder += QStringLiteral(", [taken] TEXT");
    if (v >= 20)
        bilder += QStringLiteral(", [dataState] INTEGER");
    AppSql(Dbs, bilder + QLatin1Char(')'));
    if (v >= 15)
        AppSql(Dbs,
            QStringLiteral("CREATE TABLE [extfiles] ([guID] TEXT, [myChanged] TEXT, [pcChanged] "
                           "TEXT, [sort] INTEGER, [parentID] INTEGER, [name] TEXT, [pfad] TEXT, "
                           "[originalpath] TEXT, [rubrikID] INTEGER, [bookID] INTEGER")
                + (v >= 17 ? QStringLiteral(", [hash] BLOB") : QString())
                + (v >= 20 ? QStringLiteral(", [dataState] INTEGER") : QString())
                + QLatin1Char(')'));
}

// Inserts a row into an app table by column/value pairs; its rowid.
inline qint64 AddAppRow(VarnokTestDatabases &Dbs, const QString &Table,
    std::initializer_list<std::pair<const char *, QVariant>> Values)
{
    db::TDatabaseValues values;
    for (const auto &[name, value] : Values)
        values.AddVariant(QLatin1String(name), value);
    return Dbs.AppContext().Insert(values, Table, true);
}

// The rowids of a statement's rows, stepped to the end.
inline QList<qint64> RowIDs(synchronisation::TSQLite3Statement *Statement, int Column = 0)
{
    QList<qint64> ids;
    while (Statement && Statement->NextRow())
        ids << Statement->ColumnAsInt64(Column);
    return ids;
}

} // namespace varnoktest
