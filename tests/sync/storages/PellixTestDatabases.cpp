/*
 * Builds a checklist database and an app database with known rows in a folder, copies records
 * between them and turns their tables into comparable text. CreateHost or CreateBareHost and
 * CreateApp make the files; CopyFrom and Open take over existing ones. Records lists what one side
 * holds as type and GUID, and Copy loads each such record through one side's context and saves it
 * through the other's. Each side consists of a database and a context on top of it, so a side has
 * to be created or opened before it is queried, and is closed before its file is replaced.
 */
#include "PellixTestDatabases.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/SampleData.h"
#include "checklists/texts/Language.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "platform/pictures/PictureComponent.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/storages/SynContextPX.h"
#include "sync/storages/SyncFullListBild.h"
#include "sync/storages/SyncPellixData.h"
#include "sync/storages/SyncPellixType.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include <stdexcept>

namespace pellixtest {

using namespace synchronisation;

namespace {

QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// The day and second tell the columns apart: stamp(3, 1) is 3 May 2024 10:20:01 and stamp(3, 2)
// one second later. Had a copy mixed up two such columns, the dumps would differ. Seconds have to
// stay within 0 to 59.
QVariant stamp(int Day, int Second)
{
    return db::VarFromDateTime(platform::rtl::EncodeDateTime(2024, 5, Day, 10, 20, Second, 0));
}

// Joins the columns with a bar and writes NULL as a word, so that it can be told from an empty
// text. The query is read to its end and closed here; the caller must not use it again.
QStringList rowsOf(db::TDatabaseQuery *Query)
{
    QStringList result;
    for (; !Query->Eof(); Query->Next()) {
        QStringList columns;
        for (int i = 0; i < Query->FieldCount(); ++i)
            columns << (Query->FieldIsNull(i) ? QStringLiteral("<NULL>")
                                              : Query->FieldAsString(i, QString()));
        result << columns.join(QLatin1Char('|'));
    }
    Query->Close();
    return result;
}

} // namespace

// Temporary path and thumbnail size are process-wide, so the old values are kept for the
// destructor before they are replaced. The trailing slash is part of the path, as QDir::filePath
// adds none.
PellixTestDatabases::PellixTestDatabases()
{
    if (!FDir.isValid())
        throw std::runtime_error("no temporary folder");
    FFolder = FDir.path();
    RegisterPellixProduct();
    LoadPictureDll(platform::pictures::BuiltInPictureComponent());
    FOldTempPath = TAppContext::TempPath;
    FOldThumbSize = TAppContext::ThumbSize;
    TAppContext::ThumbSize = 150;
    TAppContext::TempPath = FDir.filePath(QStringLiteral("Temp")) + QLatin1Char('/');
    QDir().mkpath(TAppContext::TempPath);
}

// The contexts were made over the databases, the host's with a plain pointer to FHost, so they are
// released before the host handle.
PellixTestDatabases::~PellixTestDatabases()
{
    FAppContext.reset();
    FHostContext.reset();
    FHost.reset();
    TAppContext::TempPath = FOldTempPath;
    TAppContext::ThumbSize = FOldThumbSize;
}

// The sample data supplies one checklist; around it come a folder, a project in it and two fills
// of that list in the project. The linked fill holds rows that point at design rows, the copied
// fill holds its own copy of each design row. The copied fill carries state 1, the delete mark
// that PellixComparison::CreateAlike clears.
void PellixTestDatabases::CreateHost(bool Pictures)
{
    using namespace checklists;
    SetLanguages(LanguageGerman, LanguageGerman);
    FHostContext.reset();
    FHost.reset();
    // The schema and sample data code works on the global ChecklistDatabase. It is moved into
    // FHost afterwards, so the global is empty again and this object alone decides when the file
    // is closed.
    ChecklistDatabase = db::TDatabaseHandler::FromFile(db::dftSqlite, HostPath());
    CreateChecklistTables(*ChecklistDatabase, false);
    CreateSampleData(false, true, { 0 });
    FHost = std::move(ChecklistDatabase);
    db::TDatabaseHandler &h = *FHost;

    const qint64 listID = HostID(QStringLiteral("Strukture"), DesignListGuID);
    const QString insertTree = QStringLiteral(
        "INSERT INTO [Strukture] ([UniqueID], [ParentID], [ProjID], [ListID], [ListGuID], "
        "[Type], [State], [Text], [Meta], [Created], [ChangedItem], [ChangedItemServer], "
        "[ChangedData], [ChangedDataServer], [ChangedMeta], [ChangedMetaServer]) VALUES (:p1, "
        ":p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12, :p13, :p14, :p15, :p16)");
    const QVariant null;
    const qint64 folder = h.ExecSQL(insertTree,
        { FolderGuID, -2, null, null, null, null, null, QStringLiteral("Baustellen"), null,
            stamp(1, 0), stamp(2, 1), stamp(2, 1), stamp(2, 2), stamp(2, 2), null, null },
        db::erInsertedID);
    // Each insert returns the ID of its new row, which the next ones need: the project lies in the
    // folder, and both fills name the project as parent and as project.
    const qint64 project = h.ExecSQL(insertTree,
        { ProjectGuID, folder, null, null, null, 1, 2, QStringLiteral("Neubau Halle 3"),
            QStringLiteral("{\"Nr\":\"P-17\"}"), stamp(1, 5), stamp(3, 1), stamp(3, 1), stamp(3, 2),
            stamp(3, 2), stamp(3, 3), stamp(3, 3) },
        db::erInsertedID);
    const qint64 linkFill = h.ExecSQL(insertTree,
        { LinkFillGuID, project, project, listID, DesignListGuID, 3, null,
            QStringLiteral("Begehung (verknüpft)"), null, stamp(4, 0), stamp(4, 1), stamp(4, 1),
            stamp(4, 2), stamp(4, 2), null, null },
        db::erInsertedID);
    // The copied fill names its list only by ID, as older program versions wrote it.
    const qint64 copyFill = h.ExecSQL(insertTree,
        { CopyFillGuID, project, project, listID, null, 4, 1, QStringLiteral("Begehung (Kopie)"),
            null, stamp(5, 0), stamp(5, 1), stamp(5, 1), stamp(5, 2), stamp(5, 2), stamp(5, 3),
            stamp(5, 3) },
        db::erInsertedID);

    // The design rows in the order the program wrote them (parents first).
    struct DesignRow
    {
        // The QVariant members carry a NULL through to the copied row. The integer members read
        // NULL as 0; for the layout, 0 is turned back into NULL on insert.
        qint64 id, parent, layout;
        int type;
        QVariant sort, text, note, base, meta;
    };
    QList<DesignRow> design;
    {
        // The list is read completely and the query closed before the loop below inserts into the
        // same table.
        db::TDatabaseQuery *q = h.OpenSQL(
            QStringLiteral("SELECT [ID], [ParentID], [LayoutID], [Type], [Sort], [Text], [Note], "
                           "[Base], [Meta] FROM [Checklists] WHERE [ListID] = :p1 AND "
                           "[CopyState] = 0 ORDER BY [ID]"),
            { listID });
        for (; !q->Eof(); q->Next())
            design.append({ q->FieldAsInt64(0, 0), q->FieldAsInt64(1, 0), q->FieldAsInt64(2, 0),
                q->FieldAsInt32(3, 0), q->Fields(4).Value(), q->Fields(5).Value(),
                q->Fields(6).Value(), q->Fields(7).Value(), q->Fields(8).Value() });
        q->Close();
    }

    const QString insertRow = QStringLiteral(
        "INSERT INTO [Checklists] ([UniqueID], [ParentID], [ItemID], [ListID], [FillID], "
        "[LayoutID], [State], [CopyState], [Created], [ChangedItem], [ChangedItemServer], "
        "[ChangedData], [ChangedDataServer], [ChangedSort], [ChangedSortServer], [Type], [Sort], "
        "[Bool], [Note], [Text], [Base], [Meta], [HighlightBackColor]) VALUES (:p1, :p2, :p3, "
        ":p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12, :p13, :p14, :p15, :p16, :p17, :p18, "
        ":p19, :p20, :p21, :p22, :p23)");
    const QString insertValue = QStringLiteral(
        "INSERT INTO [Values] ([UniqueID], [ItemID], [ListID], [FillID], [ValueID], [State], "
        "[CopyState], [Type], [Data], [Sort], [Meta]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, :p7, "
        ":p8, :p9, :p10, :p11)");
    // Filled while the loop runs. Because parents come first, a copied row finds the new ID of its
    // parent here; a row handled before its parent would get 0 instead.
    QHash<qint64, qint64> copied; // design row -> copied row
    int n = 0;
    // The counter n varies the optional columns of the linked rows: state 2 on each third, a Bool
    // value on odd ones, a colour on each fourth. Row 12 has state and colour but no Bool, row 9
    // state and Bool but no colour. Taking n modulo 60 keeps the seconds of the stamps valid on
    // long lists.
    for (const DesignRow &r : design) {
        ++n;
        // Linked fill: only the filled rows (3 and 5) exist, pointing at their design row.
        if (r.type == 3 || r.type == 5) {
            // Note rows hang below the fill itself (-1), every other row at its top (0).
            const qint64 linked = h.ExecSQL(insertRow,
                { newGuid(), r.type == 5 ? -1 : 0, r.id, listID, linkFill, null,
                    n % 3 == 0 ? QVariant(2) : null, 1, stamp(6, n % 60), stamp(7, n % 60),
                    stamp(7, n % 60), stamp(8, n % 60), stamp(8, n % 60), null, null, r.type,
                    r.sort, n % 2 ? QVariant(QStringLiteral("1")) : null,
                    r.type == 5 ? QVariant(QStringLiteral("Bemerkung %1").arg(n)) : null, null,
                    null, null, n % 4 == 0 ? QVariant(0x00C0FFEE) : null },
                db::erInsertedID);
            // A linked row of type 3 gets one value whose number has a decimal comma, such as
            // "7,5" for row 7, in the same copy state 1 as its row.
            if (r.type == 3)
                h.ExecSQL(insertValue,
                    { newGuid(), linked, listID, linkFill, newGuid(), null, 1, 1,
                        QStringLiteral("%1,5").arg(n), 1, null });
        }
        // Copied fill: every row again, with its own parents, layouts and values.
        const qint64 own = h.ExecSQL(insertRow,
            { newGuid(),
                r.type == 5        ? QVariant(-1)
                    : r.parent > 0 ? QVariant(copied.value(r.parent))
                                   : QVariant(r.parent),
                0, listID, copyFill, r.layout > 0 ? QVariant(copied.value(r.layout)) : null, null,
                2, stamp(9, n % 60), stamp(10, n % 60), stamp(10, n % 60), stamp(11, n % 60),
                stamp(11, n % 60), stamp(12, n % 60), stamp(12, n % 60), r.type, r.sort, null,
                r.note, r.text, r.base, r.meta, null },
            db::erInsertedID);
        // Entered after the insert, so that later rows can translate their parent and layout.
        // Parent codes of 0 and below are not IDs and were taken over as they are.
        copied.insert(r.id, own);
        // The first copied row of type 3 gets three values that differ on purpose: the first has
        // Meta, the second has no Data, the third has state 2. CopyValueRowID tells the tests
        // which row it is.
        if (r.type == 3 && CopyValueRowID == 0) {
            CopyValueRowID = own;
            for (int v = 0; v < 3; ++v)
                h.ExecSQL(insertValue,
                    { newGuid(), own, listID, copyFill, newGuid(), v == 2 ? QVariant(2) : null, 2,
                        v + 1, v == 1 ? QVariant() : QVariant(QStringLiteral("Wert %1").arg(v)), v,
                        v == 0 ? QVariant(QStringLiteral("{\"u\":\"m\"}")) : null });
        }
        // Pictures go to the first copied row of type 3 or 5, which need not be the row with the
        // three values.
        if ((r.type == 3 || r.type == 5) && CopyPictureRowID == 0)
            CopyPictureRowID = own;
    }
    // Two pictures of the same size, one marked upright and one marked as turned by a quarter, so
    // that a copy shows both the unchanged and the turned case. The different case of the file
    // extensions is deliberate data too.
    if (Pictures && CopyPictureRowID > 0) {
        HostPictures << AddHostPicture(CopyPictureRowID, Jpeg(64, 48, 1), QStringLiteral("a.jpg"));
        HostPictures << AddHostPicture(CopyPictureRowID, Jpeg(64, 48, 6), QStringLiteral("b.JPG"));
    }
    FHostContext = std::make_unique<TSyncDataContextPX>(FHost.get(), false);
}

// Makes the tables without any row, as a target for copying back. The old file is deleted after
// its handles are closed; otherwise its rows would still be there.
void PellixTestDatabases::CreateBareHost()
{
    FHostContext.reset();
    FHost.reset();
    QFile::remove(HostPath());
    FHost = db::TDatabaseHandler::FromFile(db::dftSqlite, HostPath());
    checklists::CreateChecklistTables(*FHost, false);
    FHostContext = std::make_unique<TSyncDataContextPX>(FHost.get(), false);
}

// Structure rows come first, then checklist rows, then pictures, each by ascending ID. In a
// database from CreateHost a parent has a lower ID than its children, so Copy has saved a row
// before another one refers to it. Rows of Values get no reference of their own.
QList<PellixTestDatabases::RecordRef> PellixTestDatabases::Records(bool FromHost)
{
    auto rows = [&](const QString &Sql) { return FromHost ? HostRows(Sql) : AppRows(Sql); };
    QList<RecordRef> refs;
    // Structure rows: the branch decides a folder's type.
    QHash<qint64, qint64> parentOf;
    QList<QStringList> tree;
    for (const QString &row : rows(QStringLiteral("SELECT [ID], [ParentID], IFNULL([Type], 0), "
                                                  "[UniqueID] FROM [Strukture] ORDER BY [ID]"))) {
        const QStringList c = row.split(QLatin1Char('|'));
        parentOf.insert(c[0].toLongLong(), c[1].toLongLong());
        tree << c;
    }
    for (const QStringList &c : tree) {
        qint64 top = c[0].toLongLong();
        // Climbs until the parent is no longer a row ID. For a fill the way is fill, project,
        // folder, and the folder's parent -2 names the tree. A row whose parent is unknown ends at
        // -3 and belongs to neither tree; the guard ends the climb if the parents form a circle.
        for (int guard = 0; guard < 1000 && parentOf.value(top, -3) > 0; ++guard)
            top = parentOf.value(top);
        const qint64 root = parentOf.value(top, -3);
        refs.append(
            { TreeTypeToTypeID(c[2].toInt(), root == -1, root == -2), QUuid::fromString(c[3]) });
    }
    for (const QString &row : rows(QStringLiteral(
             "SELECT IFNULL([CopyState], 0), [UniqueID] FROM [Checklists] ORDER BY [ID]"))) {
        const QStringList c = row.split(QLatin1Char('|'));
        const int copyState = c[0].toInt();
        // A NULL copy state was read as 0 and so counts as a template row; a value other than 0
        // and 1 counts as a project row.
        refs.append({ copyState == 0 ? pxListItemTemplate
                : copyState == 1     ? pxListItemLink
                                     : pxListItemProject,
            QUuid::fromString(c[1]) });
    }
    for (const QString &row : rows(QStringLiteral(
             "SELECT IFNULL([CopyState], 0), [UniqueID] FROM [Images] ORDER BY [ID]"))) {
        // Unlike checklist rows, pictures have no template type: a copy state of NULL or 0 gives a
        // project picture here.
        const QStringList c = row.split(QLatin1Char('|'));
        refs.append(
            { c[0].toInt() == 1 ? pxListImageLink : pxListImageProject, QUuid::fromString(c[1]) });
    }
    return refs;
}

// Copies from this object into Target, host to app or app to host depending on FromHost; Target
// may be this object itself. The result counts the saved records, and a type without a record
// class is skipped and not counted. One reference object per side serves the whole list.
int PellixTestDatabases::Copy(
    PellixTestDatabases &Target, bool FromHost, const QList<RecordRef> &Refs)
{
    TSyncMetaRefs sourceRefs(FromHost ? static_cast<TSyncDataContext *>(FHostContext.get())
                                      : static_cast<TSyncDataContext *>(FAppContext.get()));
    TSyncMetaRefs targetRefs(FromHost ? static_cast<TSyncDataContext *>(Target.FAppContext.get())
                                      : static_cast<TSyncDataContext *>(Target.FHostContext.get()));
    int copied = 0;
    for (const RecordRef &ref : Refs) {
        std::unique_ptr<TSyncFullData> record = CreatePellixFullData(ref.TypeID);
        if (!record)
            continue;
        record->SetGuID(ref.GuID);
        auto *picture = dynamic_cast<TSyncFullListBild *>(record.get());
        if (FromHost) {
            record->Load(*FHostContext, sourceRefs);
            if (picture) {
                // FileCheck comes before the file name and content are used, so the file on disk
                // matches what the record then saves.
                picture->FileCheck(*Target.FAppContext, targetRefs);
                QFile file(QDir(Target.ImagesPath()).filePath(picture->DeviceFileName()));
                if (!file.open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot write the picture file");
                // Read continues at the stream's current position, so without going back to the
                // start the file could come out short.
                picture->FileContent()->SetPosition(0);
                QByteArray bytes(qsizetype(picture->FileContent()->Size()), '\0');
                picture->FileContent()->Read(bytes.data(), bytes.size());
                file.write(bytes);
            }
            record->Save(*Target.FAppContext, targetRefs);
        } else {
            record->Load(*FAppContext, sourceRefs);
            // The app keeps the picture's bytes in a file beside the database, so they are read
            // from this object's image folder and handed to the record between Load and Save. A
            // missing file ends the copy with an exception.
            if (picture) {
                QFile file(QDir(ImagesPath()).filePath(picture->DeviceFileName()));
                if (!file.open(QIODevice::ReadOnly))
                    throw std::runtime_error("cannot read the picture file");
                record->SetFileContent(
                    std::make_unique<platform::rtl::TMemoryStream>(file.readAll()));
            }
            record->Save(*Target.FHostContext, targetRefs);
        }
        ++copied;
    }
    return copied;
}

// Row IDs differ between two databases, so references are replaced by the GUID of the row they
// point at and lines are sorted by GUID. That makes the result of one side comparable with the
// other, whatever IDs the rows were given.
QStringList PellixTestDatabases::Dump(bool Host, const QString &Table)
{
    struct Shape
    {
        const char *table;
        // "d:" marks a stamp, "r:" a reference to a row of the table before the point, "g:"
        // a GUID text that stands in for the reference before it.
        const char *columns;
    };
    // The order of the columns here is the order in each line, and WithoutServerStamps blanks
    // stamps by their position in it; a change here has to be made there too. A "g:" entry uses
    // the join of the last "r:" entry, so it has to stand directly behind it.
    static const Shape shapes[] = {
        { "Strukture",
            "r:Strukture.ParentID r:Strukture.ProjID r:Strukture.ListID g:ListGuID d:Created State "
            "d:ChangedItem d:ChangedItemServer d:ChangedData d:ChangedDataServer d:ChangedMeta "
            "d:ChangedMetaServer Type Text Meta" },
        { "Checklists",
            "r:Checklists.ParentID r:Checklists.ItemID r:Strukture.ListID r:Strukture.FillID "
            "r:Checklists.LayoutID State CopyState d:Created d:ChangedItem d:ChangedItemServer "
            "d:ChangedData d:ChangedDataServer d:ChangedSort d:ChangedSortServer Type Sort Bool "
            "Note Text Base Meta HighlightBackColor" },
        { "Values",
            "r:Checklists.ItemID r:Strukture.ListID r:Strukture.FillID ValueID State CopyState "
            "Type Data Sort Meta" },
        { "Images",
            "r:Checklists.ParentID r:Strukture.ListID r:Strukture.FillID d:CreatedFile "
            "d:CreatedData d:ChangedFile d:ChangedFileServer d:ChangedData d:ChangedDataServer "
            "d:ChangedSort d:ChangedSortServer Sort State CopyState Name Text HighlightBackColor" },
    };
    const Shape *shape = nullptr;
    for (const Shape &s : shapes)
        if (Table == QLatin1String(s.table))
            shape = &s;
    if (!shape)
        throw std::runtime_error("unknown table");
    // select and isStamp grow in step, one entry per output column; the reading loops below use
    // the same index for both. Both start with the row's own GUID.
    QStringList select { QStringLiteral("a.[UniqueID]") };
    QStringList joins;
    QList<bool> isStamp { false };
    int n = 0;
    for (const QString &column : QString::fromLatin1(shape->columns).split(QLatin1Char(' '))) {
        if (column.startsWith(QLatin1String("r:"))) {
            const QStringList parts = column.mid(2).split(QLatin1Char('.'));
            // Each reference gets its own join, as one row may point at the same table several
            // times. The first entry of Strukture gives LEFT JOIN [Strukture] j1 ON j1.[ID] =
            // a.[ParentID]; being a left join, it keeps rows whose reference is NULL or leads
            // nowhere, and these show "-".
            const QString alias = QStringLiteral("j%1").arg(++n);
            joins << QStringLiteral("LEFT JOIN [%1] %2 ON %2.[ID] = a.[%3]")
                         .arg(parts[0], alias, parts[1]);
            // The tops of the two trees keep their codes -1 and -2.
            select << QStringLiteral("CASE WHEN a.[%1] < 0 THEN a.[%1] ELSE %2.[UniqueID] END")
                          .arg(parts[1], alias);
            isStamp << false;
        } else if (column.startsWith(QLatin1String("g:"))) {
            // A fill that names its list only by ID gets the list's GUID when it is saved.
            select << QStringLiteral("COALESCE(NULLIF(a.[%1], ''), j%2.[UniqueID])")
                          .arg(column.mid(2))
                          .arg(n);
            isStamp << false;
        } else if (column.startsWith(QLatin1String("d:"))) {
            select << QStringLiteral("a.[%1]").arg(column.mid(2));
            isStamp << true;
        } else {
            select << QStringLiteral("a.[%1]").arg(column);
            isStamp << false;
        }
    }
    const QString sql
        = QStringLiteral("SELECT %1 FROM [%2] a %3 ORDER BY a.[UniqueID]")
              .arg(select.join(QStringLiteral(", ")), Table, joins.join(QLatin1Char(' ')));
    // NULL, an empty text and 0 all become "-", because the records store zeroes and empty texts
    // as NULL. A dump therefore cannot show whether a column holds 0 or NULL; a test for that has
    // to use AppRows or HostRows.
    auto normal = [](const QString &text) {
        return text.isEmpty() || text == QLatin1String("0") ? QStringLiteral("-") : text;
    };
    QStringList result;
    if (Host) {
        // The checklist database keeps its stamps as UTC.
        db::TDatabaseQuery *q = FHost->OpenSQL(sql);
        for (; !q->Eof(); q->Next()) {
            QStringList columns;
            for (int i = 0; i < q->FieldCount(); ++i)
                columns << (q->FieldIsNull(i) ? QStringLiteral("-")
                        : isStamp[i]
                        ? SQLite3DateTimeText(platform::rtl::UTCToLocal(q->FieldAsDateTime(i, 0)))
                        : normal(q->FieldAsString(i, QString())));
            result << columns.join(QLatin1Char('|'));
        }
        q->Close();
    } else {
        // App stamps are already local time and are not converted. In Berlin the host's 10:20:01
        // UTC of 3 May 2024 and the app's 12:20:01 thus give the same text.
        auto statement = FAppContext->Prepare(sql);
        while (statement->NextRow()) {
            QStringList columns;
            for (int i = 0; i < statement->ColumnCount(); ++i)
                columns << (statement->ColumnIsNull(i) ? QStringLiteral("-")
                        : isStamp[i] ? SQLite3DateTimeText(statement->ColumnAsDateTime(i, 0))
                                     : normal(statement->ColumnAsText(i)));
            result << columns.join(QLatin1Char('|'));
        }
    }
    return result;
}

// The tables are made through a handle of its own that closes at the end of the inner block,
// before openApp opens the file with the class the app side uses. The old file is deleted first,
// so no earlier row remains. Version lets a test pose as an app of another database version.
void PellixTestDatabases::CreateApp(int Version)
{
    FAppContext.reset();
    QFile::remove(AppPath());
    {
        auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, AppPath());
        checklists::CreateChecklistTables(*app, true);
        // The shared table definition has no such column, so it is added here; the app's picture
        // rows name their file in it.
        app->ExecSQL(QStringLiteral("ALTER TABLE [Images] ADD [DeviceFileName] TEXT"));
        const QString meta
            = QStringLiteral("INSERT INTO [DatabaseMeta] ([name], [value]) VALUES (:p1, :p2)");
        app->ExecSQL(meta, { QStringLiteral("version"), QString::number(Version) });
        app->ExecSQL(meta, { QStringLiteral("instance"), AppInstanceGuID });
        app->ExecSQL(meta, { QStringLiteral("min_sync"), QStringLiteral("1.0") });
    }
    QDir().mkpath(ImagesPath());
    openApp();
}

void PellixTestDatabases::openHost()
{
    FHost = db::TDatabaseHandler::FromFile(db::dftSqlite, HostPath());
    FHostContext = std::make_unique<TSyncDataContextPX>(FHost.get(), false);
}

// The database is opened and its path set before Initialise is called on the context.
void PellixTestDatabases::openApp()
{
    FAppContext = std::make_unique<TSyncLiteContextPX>();
    FAppContext->FDatabase = std::make_unique<TSQLite3Database>();
    FAppContext->FDatabase->Open(AppPath());
    FAppContext->FDatabasePath = AppPath();
    FAppContext->Initialise();
}

// Replaces this object's data with a copy of Source's, pictures included, which gives a test a
// prepared state without building it again. A database that Source lacks is missing here
// afterwards as well.
void PellixTestDatabases::CopyFrom(const PellixTestDatabases &Source)
{
    FAppContext.reset();
    FHostContext.reset();
    FHost.reset();
    const QDir from(Source.Folder());
    const QDir to(FFolder);
    // The source's handles stay open: neither keeps a transaction or a write-ahead log open
    // between statements, so the files are complete databases.
    for (const QString &name : { QStringLiteral("Data.db3"), QStringLiteral("AppData.db3") }) {
        // QFile::copy refuses to overwrite, so the old file has to go first; this also removes a
        // leftover that the source has no counterpart for.
        QFile::remove(to.filePath(name));
        if (QFile::exists(from.filePath(name))
            && !QFile::copy(from.filePath(name), to.filePath(name)))
            throw std::runtime_error("cannot copy " + name.toStdString());
    }
    QDir(ImagesPath()).removeRecursively();
    QDir().mkpath(ImagesPath());
    for (const QString &name : QDir(Source.ImagesPath()).entryList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(
                QDir(Source.ImagesPath()).filePath(name), QDir(ImagesPath()).filePath(name)))
            throw std::runtime_error("cannot copy a picture file");
    HostPictures = Source.HostPictures;
    // Row IDs stay valid in the copy because the database files are taken over byte for byte.
    CopyValueRowID = Source.CopyValueRowID;
    CopyPictureRowID = Source.CopyPictureRowID;
    if (QFile::exists(HostPath()))
        openHost();
    if (QFile::exists(AppPath()))
        openApp();
}

// Works directly on the databases in Folder, not on a copy: later writes change those files. Both
// have to exist, otherwise it throws and this object is left without open databases.
void PellixTestDatabases::Open(const QString &Folder)
{
    FAppContext.reset();
    FHostContext.reset();
    FHost.reset();
    FFolder = Folder;
    if (!QFile::exists(HostPath()) || !QFile::exists(AppPath()))
        throw std::runtime_error("no databases in " + Folder.toStdString());
    openHost();
    openApp();
}

qint64 PellixTestDatabases::HostID(const QString &Table, const QString &GuID)
{
    return FHost->CalcInt64(QStringLiteral("SELECT [ID] FROM %1 WHERE [UniqueID] = :p1")
                                .arg(FHost->QuoteIdentifier(Table)),
        0, { GuID });
}

QStringList PellixTestDatabases::HostRows(const QString &Sql, const QVariantList &Params)
{
    return rowsOf(FHost->OpenSQL(Sql, Params));
}

// Parameters are written as ?1, ?2 on this side and :p1, :p2 on the host side. SQLite counts them
// from 1, hence the shifted index.
QStringList PellixTestDatabases::AppRows(const QString &Sql, const QVariantList &Params)
{
    auto statement = FAppContext->Prepare(Sql);
    for (int i = 0; i < Params.size(); ++i)
        statement->Bind(i + 1, Params[i]);
    QStringList result;
    while (statement->NextRow()) {
        QStringList columns;
        for (int i = 0; i < statement->ColumnCount(); ++i)
            columns << (statement->ColumnIsNull(i) ? QStringLiteral("<NULL>")
                                                   : statement->ColumnAsText(i));
        result << columns.join(QLatin1Char('|'));
    }
    return result;
}

// The left half is red and the right half blue, so the place of the red shows whether and how a
// picture was turned. An Orientation of 0 or less gives a JPEG without an EXIF block; other values
// are only written into the block, the pixels stay as they are.
QByteArray PellixTestDatabases::Jpeg(int Width, int Height, int Orientation)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    {
        QPainter p(&image);
        p.fillRect(0, 0, Width / 2, Height, Qt::red);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    if (Orientation <= 0)
        return bytes;
    // A minimal EXIF block (little-endian TIFF, one IFD with the orientation) after the JFIF
    // header, as cameras write it.
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    // The orientation is a 16-bit number padded to the four bytes of its entry; the four zero
    // bytes after it say that no further directory follows.
    exif.append(char(Orientation)).append('\0').append('\0').append('\0');
    exif.append(QByteArray(4, '\0'));
    // A segment's length counts its own two bytes but not the marker: 24 + 4 + 4 bytes of content
    // plus 2 make 34, written high byte first as 0x00 0x22.
    const int length = int(exif.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF))
        .append(char(0xE1))
        .append(char(length >> 8))
        .append(char(length & 0xFF));
    segment.append(exif);
    // Position 2 is right behind the start marker. If a JFIF header follows, its length field
    // moves the position behind it: with a length of 16 that is 4 + 16 = 20.
    int at = 2;
    if (uchar(bytes[2]) == 0xFF && uchar(bytes[3]) == 0xE0)
        at = 4 + ((uchar(bytes[4]) << 8) | uchar(bytes[5]));
    bytes.insert(at, segment);
    return bytes;
}

// List and fill are read from the row the picture hangs on, so the three references agree. The
// number of pictures already there becomes the sort value: the first gets 0 and the text "Foto 1",
// the second 1 and "Foto 2". The preview stays NULL.
QString PellixTestDatabases::AddHostPicture(
    qint64 RowID, const QByteArray &Bytes, const QString &Name)
{
    const QString guid = newGuid();
    db::TDatabaseQuery *q = FHost->OpenSQL(
        QStringLiteral("SELECT [ListID], [FillID] FROM [Checklists] WHERE [ID] = :p1"), { RowID });
    const qint64 list = q->FieldAsInt64(0, 0), fill = q->FieldAsInt64(1, 0);
    q->Close();
    const int sort = FHost->CalcInt32(
        QStringLiteral("SELECT COUNT(*) FROM [Images] WHERE [ParentID] = :p1"), 0, { RowID });
    FHost->ExecSQL(
        QStringLiteral(
            "INSERT INTO [Images] ([UniqueID], [ParentID], [ListID], [FillID], [CreatedFile], "
            "[CreatedData], [ChangedFile], [ChangedFileServer], [ChangedData], "
            "[ChangedDataServer], [ChangedSort], [ChangedSortServer], [Sort], [State], "
            "[CopyState], [Name], [Text], [File], [Icon], [HighlightBackColor]) VALUES (:p1, "
            ":p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12, :p13, :p14, :p15, :p16, "
            ":p17, :p18, :p19, :p20)"),
        { guid, RowID, list, fill, stamp(13, 1), stamp(13, 2), stamp(14, 3), stamp(14, 3),
            stamp(15, 4), stamp(15, 4), stamp(16, 5), stamp(16, 5), sort, QVariant(), 2, Name,
            QStringLiteral("Foto %1").arg(sort + 1), Bytes, QVariant(), QVariant() });
    return guid;
}

// Gives the app a picture that was never exchanged: its server stamps are NULL. The stamps are
// written as plain text in the app's local time form, and the list and fill come from the row, as
// in AddHostPicture.
QString PellixTestDatabases::AddAppPicture(
    qint64 RowID, const QByteArray &Bytes, const QString &Name, const QString &DeviceFileName)
{
    const QString guid = newGuid();
    const QStringList row = AppRows(
        QStringLiteral("SELECT [ListID], [FillID] FROM [Checklists] WHERE [ID] = ?1"), { RowID });
    const QStringList ids = row.value(0).split(QLatin1Char('|'));
    App().Execute(
        QStringLiteral("INSERT INTO [Images] ([UniqueID], [ParentID], [ListID], [FillID], "
                       "[CreatedFile], [CreatedData], [ChangedFile], [ChangedFileServer], "
                       "[ChangedData], [ChangedDataServer], [Sort], [CopyState], [Name], "
                       "[DeviceFileName]) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                       "?12, ?13, ?14)"),
        { guid, RowID, ids.value(0).toLongLong(), ids.value(1).toLongLong(),
            QStringLiteral("2024-06-01 08:00:00"), QStringLiteral("2024-06-01 08:00:01"),
            QStringLiteral("2024-06-02 09:00:00"), QVariant(),
            QStringLiteral("2024-06-02 09:00:01"), QVariant(), 0, 2, Name, DeviceFileName });
    // A name with a slash or backslash, or "..", gets its row but no file. Tests can thus store
    // such a name in the database without a file being written outside the image folder.
    if (!DeviceFileName.contains(QLatin1Char('/')) && !DeviceFileName.contains(QLatin1Char('\\'))
        && DeviceFileName != QLatin1String("..")) {
        QFile file(QDir(ImagesPath()).filePath(DeviceFileName));
        if (file.open(QIODevice::WriteOnly))
            file.write(Bytes);
    }
    return guid;
}

// The caller sets the record's GUID beforehand, as Copy does. The references live for this one
// call, so nothing looked up earlier is reused.
void PellixTestDatabases::LoadRecord(TSyncFullData &Record, bool Host)
{
    if (Host) {
        TSyncMetaRefs refs(FHostContext.get());
        Record.Load(*FHostContext, refs);
    } else {
        TSyncMetaRefs refs(FAppContext.get());
        Record.Load(*FAppContext, refs);
    }
}

// Lines only in A are marked "- ", lines only in B "+ ". The result is empty if both hold the same
// lines in another order or number, so it explains a failed comparison but does not replace it.
std::string PellixTestDatabases::Difference(const QStringList &A, const QStringList &B)
{
    QStringList lines;
    for (const QString &row : A)
        if (!B.contains(row))
            lines << QStringLiteral("- ") + row;
    for (const QString &row : B)
        if (!A.contains(row))
            lines << QStringLiteral("+ ") + row;
    return lines.join(QLatin1Char('\n')).toStdString();
}

// One line per file with its relative path, size and SHA-256 hash. Comparing the lists from before
// and after an action shows files that were added, removed or changed.
QStringList PellixTestDatabases::FolderState() const
{
    QStringList state;
    QDirIterator it(FFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        state << QDir(FFolder).relativeFilePath(path) + QLatin1Char('|')
                + QString::number(file.size()) + QLatin1Char('|')
                + QString::fromLatin1(
                    QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    // The directory iterator promises no order, so the lines are sorted to make two lists
    // comparable.
    state.sort();
    return state;
}

} // namespace pellixtest
