#pragma once

#include "db/DatabaseHandler.h"
#include "sync/core/SQLite3Database.h"
#include "sync/storages/SyncDataContextPX.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <QUuid>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// Real databases for the checklist synchronisation tests: a checklist database (Data.db3) made
// by the checklist program's schema and sample code, with a project that holds a linked and a
// copied fill of the first sample list, and an app database (AppData.db3) with the same four
// tables, [Images].[DeviceFileName] and DatabaseMeta, its pictures as files under Images/.
// Both live in one temporary folder that goes with the object.
// Test messages show texts as text.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace synchronisation {
class TSyncFullData;
}

namespace pellixtest {

// The first sample list ("Allgemeine Mustervorlage") that the fills are made from.
inline const QString DesignListGuID = QStringLiteral("8ce83e65-2ad6-4884-914a-c561c339a652");
inline const QString FolderGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c01");
inline const QString ProjectGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c02");
inline const QString LinkFillGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c03");
inline const QString CopyFillGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c04");
inline const QString AppInstanceGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2cff");

class PellixTestDatabases
{
public:
    // Registers the checklist product, binds the built-in picture component and points the
    // application context's temporary folder into the test folder.
    PellixTestDatabases();
    ~PellixTestDatabases();

    // Data.db3: schema, sample lists, and the folder, project, linked fill (rows that refer to
    // the design rows) and copied fill (own rows with their values and, when Pictures, one
    // upright and one EXIF-6 picture on the first row of item type 3 or 5).
    void CreateHost(bool Pictures = true);
    // Data.db3 with the schema alone (the target of a copy back from the app).
    void CreateBareHost();
    // AppData.db3 with the four tables, [Images].[DeviceFileName], DatabaseMeta ("version",
    // "instance", "min_sync") and an empty Images folder.
    void CreateApp(int Version = 29);
    // Copies Data.db3, AppData.db3 and Images/ of another object's folder into this one and
    // opens them: a prepared pair made once serves many tests.
    void CopyFrom(const PellixTestDatabases &Source);
    // Works on the databases already in Folder (Data.db3, AppData.db3, Images/) instead of
    // the object's own folder, e.g. in a child process that runs on its parent's files; the
    // temporary folder stays the object's own.
    void Open(const QString &Folder);

    QString Folder() const { return FFolder; }
    QString HostPath() const { return QDir(FFolder).filePath(QStringLiteral("Data.db3")); }
    QString AppPath() const { return QDir(FFolder).filePath(QStringLiteral("AppData.db3")); }
    QString ImagesPath() const { return QDir(FFolder).filePath(QStringLiteral("Images")); }

    db::TDatabaseHandler &Host() { return *FHost; }
    synchronisation::TSQLite3Database &App() { return *FAppContext->FDatabase; }
    synchronisation::TSyncDataContextPX &HostContext() { return *FHostContext; }
    synchronisation::TSyncLiteContextPX &AppContext() { return *FAppContext; }

    // Row IDs of the host's project data.
    qint64 HostID(const QString &Table, const QString &GuID);
    // The rows of a statement on the host, each as its columns joined by "|", NULL "<NULL>".
    QStringList HostRows(const QString &Sql, const QVariantList &Params = {});
    QStringList AppRows(const QString &Sql, const QVariantList &Params = {});

    // A JPEG of Width x Height (left half red, right half blue) with an EXIF orientation tag,
    // or without EXIF data when Orientation is 0.
    static QByteArray Jpeg(int Width, int Height, int Orientation);
    // Adds a picture to the host row RowID (its list and fill taken from the row); its GUID.
    QString AddHostPicture(qint64 RowID, const QByteArray &Bytes, const QString &Name);
    // Adds an [Images] row to the app row RowID and its file under Images/ (not when
    // DeviceFileName is not a plain name); its GUID.
    QString AddAppPicture(
        qint64 RowID, const QByteArray &Bytes, const QString &Name, const QString &DeviceFileName);
    // Every file under the folder (relative path, size and content hash), for checks that a
    // failing row leaves the folder as it was.
    QStringList FolderState() const;

    // One row to copy: its registry type and GUID.
    struct RecordRef
    {
        std::int32_t TypeID = 0;
        QUuid GuID;
    };
    // Every row of the four tables on one side as records to copy, in an order that saves
    // parents before their children: structure rows, checklist rows, pictures.
    QList<RecordRef> Records(bool FromHost);
    // Loads each record from one side and saves it on the other (the pictures' files moved
    // between [File] and Images/ as the app storage does); the records' count.
    int Copy(PellixTestDatabases &Target, bool FromHost, const QList<RecordRef> &Refs);
    int CopyAll(PellixTestDatabases &Target, bool FromHost)
    {
        return Copy(Target, FromHost, Records(FromHost));
    }
    // The rows of a table (Strukture, Checklists, Values, Images) in a form both sides share:
    // references to other rows as their GUIDs, stamps as local time text, and NULL, empty and
    // 0 all as "-"; ordered by GUID.
    QStringList Dump(bool Host, const QString &Table);

    // A record of TypeID loaded by its GUID from the host or the app database.
    template <class R> std::unique_ptr<R> Load(bool Host, const QString &GuID, std::int32_t TypeID)
    {
        auto record = std::make_unique<R>(TypeID);
        record->SetGuID(QUuid::fromString(GuID));
        LoadRecord(*record, Host);
        return record;
    }
    void LoadRecord(synchronisation::TSyncFullData &Record, bool Host);

    // Lines for test messages: the rows of A missing in B and the other way round.
    static std::string Difference(const QStringList &A, const QStringList &B);

    // The picture GUIDs of CreateHost: upright first, then the turned one.
    QStringList HostPictures;
    // The rows of the copied fill and the linked fill that carry pictures or values.
    qint64 CopyValueRowID = 0;
    qint64 CopyPictureRowID = 0;

private:
    void openHost();
    void openApp();

    QTemporaryDir FDir;
    QString FFolder;
    std::unique_ptr<db::TDatabaseHandler> FHost;
    std::unique_ptr<synchronisation::TSyncDataContextPX> FHostContext;
    std::unique_ptr<synchronisation::TSyncLiteContextPX> FAppContext;
    QString FOldTempPath;
    int FOldThumbSize = 0;
};

} // namespace pellixtest
