// 50,000 rubric rows of a daily report (25,000 weather rows and 25,000 large-equipment rows)
// copied from a host book to an app database and back: once through the rubric records
// (Load from the host, Save to the app, Load from the app, Save onto the host row), and once
// with the same statements and bindings run directly. Host year 2022 with the 2019 extension,
// app database version 29.

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"
#include "platform/pictures/PictureComponent.h"
#include "platform/rtl/Streams.h"

#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace synchronisation;

namespace {

constexpr int RowsPerClass = 25000;
constexpr int Year = 2022;
constexpr int Version = 29;
const QUuid BookGuID { QStringLiteral("{5B1D4E2A-7C3F-4A11-9E2D-0C6B7A8F9001}") };

class References : public TSyncReferences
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

// A host of the year with one book file holding the two rubric tables, and an app database
// with the two app tables; the host rows are filled before the clock runs.
struct Sides
{
    // Indexed: the host GUID columns and the app parent and sort columns have an index, so the lookups
    // by GUID (host save) and for the next sort value (app insert) do not scan the table.
    Sides(const QString &Folder, bool Indexed, bool Filled = true)
    {
        TAppContext::YearVersion = Year;
        SetRegistryYearVersion(Year);
        RegisterVarnokDataInfos();
        const QString mainPath = QDir(Folder).filePath(QStringLiteral("Main.db3"));
        const QString bookPath = QDir(Folder).filePath(QStringLiteral("Book1.db3"));
        const QString appPath = QDir(Folder).filePath(QStringLiteral("AppData.db3"));
        for (const QString &path : { mainPath, bookPath, appPath })
            QFile::remove(path);
        {
            auto main = db::TDatabaseHandler::FromFile(db::dftSqlite, mainPath);
            main->ExecSQL(QStringLiteral(
                "CREATE TABLE [Tagebuch] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] "
                "TEXT, [Name] TEXT, [DateiName] TEXT, [SyncID] TEXT, [TagebuchName] TEXT, "
                "[LastChange] DATETIME)"));
            main->ExecSQL(QStringLiteral("INSERT INTO [Tagebuch] ([UniqueID], [SyncID], [Name], "
                                         "[DateiName]) VALUES (:p1, :p1, :p2, :p3)"),
                { GuIDToString(BookGuID), QStringLiteral("Haus 1"), bookPath });
            auto book = db::TDatabaseHandler::FromFile(db::dftSqlite, bookPath);
            const QString head = QStringLiteral(
                "([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, [LastChange] DATETIME, "
                "[Reihenfolge] INTEGER, [TagebuchID] INTEGER, [BerichtID] INTEGER, ");
            book->ExecSQL(QStringLiteral("CREATE TABLE [Witterung] ") + head
                + QStringLiteral("[Uhrzeit] DATETIME, [Bewoelkung] TEXT, [Niederschlag] TEXT, "
                                 "[Wind] TEXT, [Temperatur] TEXT, [Luftfeuchtigkeit] TEXT)"));
            book->ExecSQL(QStringLiteral("CREATE TABLE [Grossgeraete] ") + head
                + QStringLiteral("[Zugang] DATETIME, [Abgang] DATETIME, [Einsatz] TEXT, "
                                 "[Ausfalldauer] DATETIME, [Ausfallursache] TEXT)"));
            auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, appPath);
            app->ExecSQL(QStringLiteral("CREATE TABLE [DatabaseMeta] ([name] TEXT, [value] TEXT)"));
            app->ExecSQL(QStringLiteral("INSERT INTO [DatabaseMeta] VALUES ('version', '29')"));
            const QString appHead = QStringLiteral(
                "([guID] TEXT, [myChanged] TEXT, [pcChanged] TEXT, [sort] INTEGER, [parentID] "
                "INTEGER, [dataState] INTEGER, ");
            app->ExecSQL(QStringLiteral("CREATE TABLE [witterung] ") + appHead
                + QStringLiteral("[zeit] TEXT, [wolken] TEXT, [regen] TEXT, [wind] TEXT, "
                                 "[temperatur] TEXT, [luftfeuchte] TEXT)"));
            app->ExecSQL(QStringLiteral("CREATE TABLE [grossgeraete] ") + appHead
                + QStringLiteral("[einsatz] TEXT, [abgang] TEXT, [zugang] TEXT, [ausfall] TEXT, "
                                 "[ursache] TEXT)"));
            if (Indexed) {
                book->ExecSQL(QStringLiteral("CREATE INDEX [WitterungGuID] ON [Witterung] ([UniqueID])"));
                book->ExecSQL(
                    QStringLiteral("CREATE INDEX [GrossgeraeteGuID] ON [Grossgeraete] ([UniqueID])"));
                app->ExecSQL(QStringLiteral("CREATE INDEX [witterungParent] ON [witterung] ([parentID], [sort])"));
                app->ExecSQL(
                    QStringLiteral("CREATE INDEX [grossgeraeteParent] ON [grossgeraete] ([parentID], [sort])"));
            }
        }
        FMain = db::TDatabaseHandler::FromFile(db::dftSqlite, mainPath);
        host = std::make_unique<TSyncDataContextVK>(FMain.get(), false);
        host->OpenBook(BookGuID);
        host->FHas2019Ex1 = true;
        app = std::make_unique<TSyncLiteContextVK>();
        app->FDatabase = std::make_unique<TSQLite3Database>();
        app->FDatabase->Open(appPath);
        app->FDatabasePath = appPath;
        app->Initialise();
        bookID = host->GetBookID(BookGuID);
        if (Filled)
            fillHost();
    }
    ~Sides()
    {
        app.reset();
        host.reset();
        FMain.reset();
    }

    void fillHost()
    {
        db::TDatabaseHandler &book = *host->Data();
        book.BeginTransaction();
        for (int i = 0; i < RowsPerClass; ++i) {
            const double stamp = 45000.0 + i / 86400.0;
            db::TDatabaseValues w;
            weatherGuIDs.push_back(NewGuID());
            w.Add(QStringLiteral("UniqueID"), GuIDToString(weatherGuIDs.back()));
            w.AddDateTime(QStringLiteral("LastChange"), stamp);
            w.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(i + 1));
            w.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
            w.Add(QStringLiteral("BerichtID"), static_cast<long long>(RepoID));
            w.AddDateTime(QStringLiteral("Uhrzeit"), 0.25 + (i % 40) / 100.0);
            w.Add(QStringLiteral("Bewoelkung"), QStringLiteral("bewölkt"));
            w.Add(QStringLiteral("Niederschlag"), QStringLiteral("Nieselregen"));
            w.Add(QStringLiteral("Wind"), QStringLiteral("3 Bft"));
            w.Add(QStringLiteral("Temperatur"), QStringLiteral("%1 °C").arg(i % 30));
            w.Add(QStringLiteral("Luftfeuchtigkeit"), QStringLiteral("70 %"));
            weather.push_back(book.Insert(QStringLiteral("[Witterung]"), w, true));
            db::TDatabaseValues g;
            equipmentGuIDs.push_back(NewGuID());
            g.Add(QStringLiteral("UniqueID"), GuIDToString(equipmentGuIDs.back()));
            g.AddDateTime(QStringLiteral("LastChange"), stamp);
            g.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(i + 1));
            g.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
            g.Add(QStringLiteral("BerichtID"), static_cast<long long>(RepoID));
            g.AddDateTime(QStringLiteral("Zugang"), 45000.0 + i % 300);
            g.AddDateTime(QStringLiteral("Abgang"), 45010.0 + i % 300);
            g.Add(QStringLiteral("Einsatz"), QStringLiteral("Turmdrehkran %1").arg(i));
            g.AddDateTime(QStringLiteral("Ausfalldauer"), 0.125);
            g.Add(QStringLiteral("Ausfallursache"), QStringLiteral("Sturm"));
            equipment.push_back(book.Insert(QStringLiteral("[Grossgeraete]"), g, true));
        }
        book.CommitTransaction();
    }

    static constexpr std::int64_t RepoID = 7;
    static constexpr std::int64_t AppRepoID = 1;
    std::unique_ptr<db::TDatabaseHandler> FMain;
    std::unique_ptr<TSyncDataContextVK> host;
    std::unique_ptr<TSyncLiteContextVK> app;
    std::int64_t bookID = 0;
    std::vector<std::int64_t> weather;
    std::vector<std::int64_t> equipment;
    std::vector<QUuid> weatherGuIDs;
    std::vector<QUuid> equipmentGuIDs;
};

template <class Record>
std::int64_t toApp(Sides &S, std::int32_t Type, std::int64_t HostID, const QUuid &GuID)
{
    // The records are located by GUID and ID, as the status pass hands them over.
    Record record;
    record.SetGuID(GuID);
    References host;
    host.ids[vkBook] = S.bookID;
    host.ids[vkRepo] = Sides::RepoID;
    host.ids[Type] = HostID;
    record.Load(*S.host, host);
    References app;
    app.ids[vkRepo] = Sides::AppRepoID;
    record.Save(*S.app, app);
    return record.OtherID;
}

template <class Record>
void toHost(
    Sides &S, std::int32_t Type, std::int64_t AppID, std::int64_t HostID, const QUuid &GuID)
{
    Record record;
    record.SetGuID(GuID);
    References app;
    app.ids[vkRepo] = Sides::AppRepoID;
    app.ids[Type] = AppID;
    record.Load(*S.app, app);
    References host;
    host.ids[vkBook] = S.bookID;
    host.ids[vkRepo] = Sides::RepoID;
    host.ids[Type] = HostID;
    record.Save(*S.host, host);
}

void BM_RubricsThroughTheRecords(benchmark::State &State)
{
    QTemporaryDir dir;
    for (auto _ : State) {
        State.PauseTiming();
        Sides sides(dir.path(), State.range(0) != 0);
        State.ResumeTiming();
        db::TDatabaseHandler &book = *sides.host->Data();
        book.BeginTransaction();
        sides.app->FDatabase->BeginTransaction();
        std::vector<std::int64_t> weather, equipment;
        weather.reserve(RowsPerClass);
        equipment.reserve(RowsPerClass);
        for (int i = 0; i < RowsPerClass; ++i) {
            weather.push_back(toApp<TSyncFullWitterung>(
                sides, vkWitterung, sides.weather[i], sides.weatherGuIDs[i]));
            equipment.push_back(
                toApp<TSyncFullGrossgeraet>(
                sides, vkGrossgeraet, sides.equipment[i], sides.equipmentGuIDs[i]));
        }
        for (int i = 0; i < RowsPerClass; ++i) {
            toHost<TSyncFullWitterung>(
                sides, vkWitterung, weather[i], sides.weather[i], sides.weatherGuIDs[i]);
            toHost<TSyncFullGrossgeraet>(
                sides, vkGrossgeraet, equipment[i], sides.equipment[i], sides.equipmentGuIDs[i]);
        }
        sides.app->FDatabase->Commit();
        book.CommitTransaction();
    }
}
BENCHMARK(BM_RubricsThroughTheRecords)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_RubricsThroughTheRecords)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The statements the records run for the two classes, prepared once (app) or kept as text
// for the host handler, with the same bindings.
struct Raw
{
    QString hostSelect;
    QString hostLookup;
    QString hostUpdate;
    std::unique_ptr<TSQLite3Statement> sort;
    std::unique_ptr<TSQLite3Statement> insert;
    std::unique_ptr<TSQLite3Statement> select;
};

void BM_RubricsRaw(benchmark::State &State)
{
    QTemporaryDir dir;
    for (auto _ : State) {
        State.PauseTiming();
        Sides sides(dir.path(), State.range(0) != 0);
        State.ResumeTiming();
        db::TDatabaseHandler &book = *sides.host->Data();
        TSQLite3Database &db = *sides.app->FDatabase;
        book.BeginTransaction();
        db.BeginTransaction();
        auto prepare = [&db](const char *Sql) {
            return std::unique_ptr<TSQLite3Statement>(db.Prepare(QString::fromUtf8(Sql)));
        };
        Raw w { QStringLiteral("SELECT [ID], [UniqueID], [LastChange], [LastChange], "
                               "[Reihenfolge], [Uhrzeit], [Bewoelkung], [Niederschlag], [Wind], "
                               "[Temperatur], [Luftfeuchtigkeit] FROM [Witterung] WHERE [ID]=:p1"),
            QStringLiteral("SELECT [ID] FROM [Witterung] WHERE [UniqueID] = :pGuID"),
            QStringLiteral("UPDATE [Witterung] SET [UniqueID]=:p1, [LastChange]=:p2, "
                           "[Uhrzeit]=:p3, [Bewoelkung]=:p4, [Niederschlag]=:p5, [Wind]=:p6, "
                           "[Temperatur]=:p7, [Luftfeuchtigkeit]=:p8 WHERE [ID]=:pID"),
            prepare("SELECT MAX([Sort]) FROM [witterung] WHERE parentID=?1"),
            prepare("INSERT INTO [witterung] (myChanged, pcChanged, sort, parentID, guID, zeit, "
                    "wolken, regen, wind, temperatur, luftfeuchte) VALUES (?1, ?2, ?3, ?4, ?5, "
                    "?6, ?7, ?8, ?9, ?10, ?11)"),
            prepare("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], [zeit], [wolken], "
                    "[regen], [wind], [temperatur], [luftfeuchte] FROM [witterung] WHERE "
                    "[rowid]=?1") };
        Raw g { QStringLiteral("SELECT [ID], [UniqueID], [LastChange], [LastChange], "
                               "[Reihenfolge], [Zugang], [Abgang], [Einsatz], [Ausfalldauer], "
                               "[Ausfallursache] FROM [Grossgeraete] WHERE [ID]=:p1"),
            QStringLiteral("SELECT [ID] FROM [Grossgeraete] WHERE [UniqueID] = :pGuID"),
            QStringLiteral("UPDATE [Grossgeraete] SET [UniqueID]=:p1, [LastChange]=:p2, "
                           "[Zugang]=:p3, [Abgang]=:p4, [Einsatz]=:p5, [Ausfalldauer]=:p6, "
                           "[Ausfallursache]=:p7 WHERE [ID]=:pID"),
            prepare("SELECT MAX([Sort]) FROM [grossgeraete] WHERE parentID=?1"),
            prepare("INSERT INTO [grossgeraete] (myChanged, pcChanged, sort, parentID, guID, "
                    "einsatz, abgang, zugang, ausfall, ursache) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                    "?7, ?8, ?9, ?10)"),
            prepare("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], [einsatz], "
                    "[abgang], [zugang], [ausfall], [ursache] FROM [grossgeraete] WHERE "
                    "[rowid]=?1") };
        auto nextSort = [](TSQLite3Statement &Sort) {
            Sort.BindInt64(1, Sides::AppRepoID);
            Sort.Step();
            const std::int64_t next = Sort.ColumnAsInt64(0) + 1;
            Sort.Reset();
            return next;
        };
        std::vector<std::int64_t> weather, equipment;
        weather.reserve(RowsPerClass);
        equipment.reserve(RowsPerClass);
        for (int i = 0; i < RowsPerClass; ++i) {
            {
                db::TDatabaseQuery *q = book.OpenSQL(w.hostSelect, { qint64(sides.weather[i]) });
                const QString guid = q->FieldAsString(1, QString());
                const double my = q->FieldAsDateTime(2, 0);
                const double zeit = q->FieldAsDateTime(5, 0);
                QString text[5];
                for (int c = 0; c < 5; ++c)
                    text[c] = q->FieldAsString(6 + c, QString());
                q->Close();
                const std::int64_t sort = nextSort(*w.sort);
                w.insert->BindDateTime(1, my);
                w.insert->BindDateTime(2, my);
                w.insert->BindInt64(3, sort);
                w.insert->BindInt64(4, Sides::AppRepoID);
                w.insert->BindText(5, GuIDToText(TextToGuID(guid)));
                w.insert->BindDateTime(6, zeit);
                for (int c = 0; c < 5; ++c)
                    w.insert->BindText(7 + c, text[c]);
                w.insert->StepAndReset();
                weather.push_back(db.LastInsertRowID());
            }
            {
                db::TDatabaseQuery *q = book.OpenSQL(g.hostSelect, { qint64(sides.equipment[i]) });
                const QString guid = q->FieldAsString(1, QString());
                const double my = q->FieldAsDateTime(2, 0);
                const double zugang = q->FieldAsDateTime(5, 0);
                const double abgang = q->FieldAsDateTime(6, 0);
                const QString einsatz = q->FieldAsString(7, QString());
                const double dauer = q->FieldAsDateTime(8, 0);
                const QString ursache = q->FieldAsString(9, QString());
                q->Close();
                const std::int64_t sort = nextSort(*g.sort);
                g.insert->BindDateTime(1, my);
                g.insert->BindDateTime(2, my);
                g.insert->BindInt64(3, sort);
                g.insert->BindInt64(4, Sides::AppRepoID);
                g.insert->BindText(5, GuIDToText(TextToGuID(guid)));
                g.insert->BindText(6, einsatz);
                g.insert->BindDateTime(7, abgang);
                g.insert->BindDateTime(8, zugang);
                g.insert->BindDateTime(9, dauer);
                g.insert->BindText(10, ursache);
                g.insert->StepAndReset();
                equipment.push_back(db.LastInsertRowID());
            }
        }
        for (int i = 0; i < RowsPerClass; ++i) {
            {
                TSQLite3Statement &s = *w.select;
                s.BindInt64(1, weather[i]);
                s.Step();
                QVariantList values { GuIDToString(TextToGuID(s.ColumnAsText(1))),
                    QVariant(s.ColumnAsDateTime(2, 0)), QVariant(s.ColumnAsDateTime(5, 0)) };
                for (int c = 0; c < 5; ++c)
                    values << s.ColumnAsText(6 + c);
                values << qint64(sides.weather[i]);
                s.Reset();
                book.CalcInt64(w.hostLookup, 0, { values[0] });
                book.ExecSQL(w.hostUpdate, values);
            }
            {
                TSQLite3Statement &s = *g.select;
                s.BindInt64(1, equipment[i]);
                s.Step();
                const QVariantList values { GuIDToString(TextToGuID(s.ColumnAsText(1))),
                    QVariant(s.ColumnAsDateTime(2, 0)), QVariant(s.ColumnAsDateTime(7, 0)),
                    QVariant(s.ColumnAsDateTime(6, 0)), s.ColumnAsText(5),
                    QVariant(s.ColumnAsDateTime(8, 0)), s.ColumnAsText(9),
                    qint64(sides.equipment[i]) };
                s.Reset();
                book.CalcInt64(g.hostLookup, 0, { values[0] });
                book.ExecSQL(g.hostUpdate, values);
            }
        }
        db.Commit();
        book.CommitTransaction();
    }
}
BENCHMARK(BM_RubricsRaw)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_RubricsRaw)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// 200 JPEGs of about 3 MB saved as new rubric pictures of the report on the host: once through
// the picture record (TSyncFullBild::Save), and once with the picture component's calls
// (orientation, preview) and the insert alone.
constexpr int Pictures = 200;

// Noise keeps the JPEG near 3 MB; 1 MB more or less does not change what is measured.
QByteArray noiseJpeg()
{
    QImage image(2100, 1600, QImage::Format_RGB32);
    QRandomGenerator random(71);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

struct PictureSides
{
    explicit PictureSides(const QString &Folder)
        : sides(Folder, true, false)
    {
        TAppContext::TempPath = Folder + QLatin1Char('/');
        TAppContext::ThumbSize = 200;
        LoadPictureDll(platform::pictures::BuiltInPictureComponent());
        sides.host->Data()->ExecSQL(QStringLiteral(
            "CREATE TABLE [RubrikBilder] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Guid] TEXT, "
            "[LastChange] DATETIME, [Reihenfolge] INTEGER, [Caption] TEXT, [Pfad] TEXT, "
            "[Beschreibung] TEXT, [RubrikID] INTEGER, [Fotos] BLOB, [Vorschaubild] BLOB, "
            "[TagebuchID] INTEGER, [BerichtID] INTEGER, [ProtokollID] INTEGER, [DS_ID] INTEGER, "
            "[Bilddatum] DATETIME)"));
    }
    Sides sides;
};

void BM_PicturesThroughTheRecord(benchmark::State &State)
{
    QTemporaryDir dir;
    const QByteArray jpeg = noiseJpeg();
    State.counters["jpeg_bytes"] = double(jpeg.size());
    for (auto _ : State) {
        State.PauseTiming();
        PictureSides sides(dir.path());
        State.ResumeTiming();
        for (int i = 0; i < Pictures; ++i) {
            TSyncFullBild bild;
            bild.SetGuID(NewGuID());
            bild.FMyEdit = 45000.0 + i / 86400.0;
            bild.Name = QStringLiteral("Foto%1.jpg").arg(i);
            bild.Text = QStringLiteral("Bewehrung Achse %1").arg(i);
            bild.SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(jpeg));
            References refs;
            refs.ids[vkBook] = sides.sides.bookID;
            refs.ids[vkRepo] = Sides::RepoID;
            refs.ids[vkGroupRepoRubrics] = 1;
            bild.Save(*sides.sides.host, refs);
        }
    }
}
BENCHMARK(BM_PicturesThroughTheRecord)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_PicturesComponentAndInserts(benchmark::State &State)
{
    QTemporaryDir dir;
    const QByteArray jpeg = noiseJpeg();
    State.counters["jpeg_bytes"] = double(jpeg.size());
    for (auto _ : State) {
        State.PauseTiming();
        PictureSides sides(dir.path());
        State.ResumeTiming();
        db::TDatabaseHandler &book = *sides.sides.host->Data();
        const QString picture = dir.filePath(QStringLiteral("picture.jpg"));
        const QString preview = dir.filePath(QStringLiteral("preview.jpg"));
        for (int i = 0; i < Pictures; ++i) {
            {
                QFile file(picture);
                file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                file.write(jpeg);
            }
            FixExifOrientation(picture);
            GetScaledPicture(picture, preview, 200);
            const QString guid = GuIDToString(NewGuID());
            book.CalcInt64(QStringLiteral("SELECT [ID] FROM [RubrikBilder] WHERE [Guid] = :pGuID"),
                0, { guid });
            const std::int64_t sort = book.CalcInt64(
                QStringLiteral("SELECT MAX([Reihenfolge]) FROM [RubrikBilder] WHERE [RubrikID]=1 "
                               "AND [BerichtID]=7"),
                0);
            db::TDatabaseValues values;
            values.Add(QStringLiteral("Guid"), guid);
            values.AddDateTime(QStringLiteral("LastChange"), 45000.0 + i / 86400.0);
            values.AddBlobPath(QStringLiteral("Vorschaubild"), preview);
            values.AddBlobPath(QStringLiteral("Fotos"), picture);
            values.Add(QStringLiteral("Pfad"), QStringLiteral("Foto%1.jpg").arg(i));
            values.AddMemoText(
                QStringLiteral("Beschreibung"), QStringLiteral("Bewehrung Achse %1").arg(i), false);
            values.Add(QStringLiteral("Caption"), QStringLiteral("Foto%1.jpg").arg(i));
            values.Add(QStringLiteral("DS_ID"), 0LL);
            values.Add(QStringLiteral("RubrikID"), 1);
            values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(sides.sides.bookID));
            values.Add(QStringLiteral("BerichtID"), static_cast<long long>(Sides::RepoID));
            values.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(sort + 1));
            book.Insert(QStringLiteral("[RubrikBilder]"), values, true);
        }
    }
}
BENCHMARK(BM_PicturesComponentAndInserts)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
BENCHMARK_MAIN();
