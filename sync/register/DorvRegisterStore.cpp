/*
 * Stores a tree of folders and projects in one SQLite table, where each row names its parent by
 * GUID and the empty GUID stands for the top level. The store has to be opened first. Reads run
 * through select, which turns rows into TListenElement2015 records. Changes run inside
 * inTransaction, and those to an existing element look it up first and answer a result code before
 * anything is written. Parent links in the file may form rings, so the tree walks remember the
 * GUIDs they have met.
 */
#include "sync/register/DorvRegisterStore.h"

#include "db/DatabaseHandler.h"
#include "platform/rtl/DateTime.h"
#include "sync/utils/SyncUtiles.h"

#include <QSet>

namespace synchronisation {

namespace {

// The order of these columns is a contract with elementFrom, which reads them by position 0 to 14;
// change both together. The statement has to call the table e. The first subselect gives the
// parent's ID, or -1 when no row has the parent's GUID, as at the top level. The second counts
// direct children only.
const QString columns = QStringLiteral(
    "e.\"GUID\", e.\"ParentGUID\", e.\"ID\", "
    "COALESCE((SELECT p.\"ID\" FROM \"Elemente\" p WHERE p.\"GUID\" = e.\"ParentGUID\"), -1), "
    "e.\"Name\", e.\"ProjektNummer\", e.\"Art\", e.\"CreatedUser\", e.\"CreatedTime\", "
    "e.\"ChangedUser\", e.\"ChangedTime\", e.\"ProgrammVersion\", "
    "(SELECT COUNT(*) FROM \"Elemente\" c WHERE c.\"ParentGUID\" = e.\"GUID\"), "
    "e.\"ProjStatus\", e.\"ProgrammCode\"");

// The ID as second key gives equal names or times a fixed order, and it follows the same
// direction: two entries named "Haus" with IDs 3 and 7 come as 3, 7 ascending and 7, 3 descending.
// NOCASE in SQLite folds only ASCII letters, so "Ä" and "ä" do not sort as equal.
QString orderBy(TSortierung sortierung, bool aufsteigend)
{
    QString column;
    switch (sortierung) {
    case tsErstellDatum:
        column = QStringLiteral("e.\"CreatedTime\"");
        break;
    case tsAenderungsDatum:
        column = QStringLiteral("e.\"ChangedTime\"");
        break;
    default:
        column = QStringLiteral("e.\"Name\" COLLATE NOCASE");
        break;
    }
    const QString direction = aufsteigend ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    return QStringLiteral(" ORDER BY ") + column + direction + QStringLiteral(", e.\"ID\"")
        + direction;
}

TListenElement2015 elementFrom(db::TDatabaseQuery &q)
{
    TListenElement2015 e;
    e.guid = TextToGuID(q.FieldAsString(0, QString()));
    e.parentGUID = TextToGuID(q.FieldAsString(1, QString()));
    e.id = q.FieldAsInt32(2, -1);
    e.parentID = q.FieldAsInt32(3, -1);
    e.name = q.FieldAsString(4, QString());
    e.projektNummer = q.FieldAsString(5, QString());
    e.art = q.FieldAsInt32(6, -1);
    e.createdUser = q.FieldAsInt32(7, -1);
    e.createdTime = q.FieldAsDouble(8, 0);
    e.changedUser = q.FieldAsInt32(9, -1);
    e.changedTime = q.FieldAsDouble(10, 0);
    e.programmVersion = q.FieldAsInt32(11, 0);
    e.nachfolger = q.FieldAsInt32(12, 0);
    e.projStatus = q.FieldAsInt32(13, 3);
    e.programmCode = q.FieldAsInt32(14, 0);
    // Set only for records read from a row.
    e.gueltig = true;
    return e;
}

} // namespace

// GUIDs are compared as text in SQL, and SQLite's default comparison is case-sensitive. Every GUID
// written or searched for therefore goes through this one function.
QString DorvGuidText(const QUuid &guid)
{
    return GuIDToString(guid);
}

TDorvRegisterStore::TDorvRegisterStore() = default;

// Defined here and not in the header, because destroying the unique_ptr needs the full
// TDatabaseHandler type, which the header only declares.
TDorvRegisterStore::~TDorvRegisterStore() = default;

void TDorvRegisterStore::open(const QString &filePath)
{
    close();
    // Held in a local until table and index exist; if a step raises, the store stays closed
    // instead of half set up.
    auto database = db::TDatabaseHandler::FromFile(db::dftSqlite, filePath);
    // An existing table is left as it is, so a column added here would not reach files that
    // already have the table. UNIQUE on the GUID is what lets find expect at most one row.
    // AUTOINCREMENT keeps the IDs of deleted rows from being given out again.
    database->ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS \"Elemente\" ("
                                     "\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                                     "\"GUID\" TEXT NOT NULL UNIQUE, "
                                     "\"ParentGUID\" TEXT NOT NULL, "
                                     "\"Name\" TEXT NOT NULL, "
                                     "\"ProjektNummer\" TEXT NOT NULL DEFAULT '', "
                                     "\"Art\" INTEGER NOT NULL, "
                                     "\"CreatedUser\" INTEGER NOT NULL DEFAULT -1, "
                                     "\"CreatedTime\" REAL NOT NULL DEFAULT 0, "
                                     "\"ChangedUser\" INTEGER NOT NULL DEFAULT -1, "
                                     "\"ChangedTime\" REAL NOT NULL DEFAULT 0, "
                                     "\"ProgrammVersion\" INTEGER NOT NULL DEFAULT 0, "
                                     "\"ProjStatus\" INTEGER NOT NULL DEFAULT 3, "
                                     "\"ProgrammCode\" INTEGER NOT NULL DEFAULT 0)"));
    // Serves the lookup of children, with or without a kind, and the child count in the column
    // list.
    database->ExecSQL(QStringLiteral("CREATE INDEX IF NOT EXISTS \"Elemente_Parent\" ON "
                                     "\"Elemente\" (\"ParentGUID\", \"Art\")"));
    FDatabase = std::move(database);
    FFilePath = filePath;
}

void TDorvRegisterStore::close()
{
    FDatabase.reset();
    FFilePath.clear();
}

void TDorvRegisterStore::ensureOpen() const
{
    if (!FDatabase)
        throw platform::rtl::Exception(QStringLiteral("Das Projektregister ist nicht geöffnet."));
}

// Runs body between begin and commit and hands on its result; any exception rolls back and passes
// to the caller. A body that returns an error code is committed too, so it must return such a code
// before its first write. The helpers called from the bodies open no transaction of their own.
template <typename F> auto TDorvRegisterStore::inTransaction(F body) -> decltype(body())
{
    ensureOpen();
    FDatabase->BeginTransaction();
    try {
        // A void result cannot be kept in a variable, so that case needs its own branch.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            FDatabase->CommitTransaction();
        } else {
            // The result is kept until the commit has succeeded; if the commit raises, the caller
            // gets the exception and no result.
            auto result = body();
            FDatabase->CommitTransaction();
            return result;
        }
    } catch (...) {
        // A failing rollback is swallowed so that the exception that caused it is the one the
        // caller sees.
        try {
            FDatabase->RollbackTransaction();
        } catch (...) {
        }
        throw;
    }
}

// Reads all rows into a list and closes the query on both the normal and the failing path. Because
// callers get finished records and no open query, they can delete or insert rows while they go
// through the list. The where text is put into the SQL as it is; values belong in params.
QList<TListenElement2015> TDorvRegisterStore::select(
    const QString &where, const QVariantList &params, TSortierung sortierung, bool aufsteigend)
{
    ensureOpen();
    db::TDatabaseQuery *q = FDatabase->OpenSQL(QStringLiteral("SELECT ") + columns
            + QStringLiteral(" FROM \"Elemente\" e") + where + orderBy(sortierung, aufsteigend),
        params, true);
    QList<TListenElement2015> result;
    try {
        for (; !q->Eof(); q->Next())
            result.append(elementFrom(*q));
    } catch (...) {
        q->Close();
        throw;
    }
    q->Close();
    return result;
}

QList<TListenElement2015> TDorvRegisterStore::all(TSortierung sortierung, bool aufsteigend)
{
    return select(QString(), {}, sortierung, aufsteigend);
}

QList<TListenElement2015> TDorvRegisterStore::children(const QUuid &parent, TSortierung sortierung,
    bool aufsteigend, int32_t art, int32_t programmCode)
{
    QString where = QStringLiteral(" WHERE e.\"ParentGUID\" = :p1");
    QVariantList params { DorvGuidText(parent) };
    // Kind 0 is the folder, so only a negative value can mean "no filter"; a test against 0 would
    // lose the folder filter.
    if (art >= 0) {
        where += QStringLiteral(" AND e.\"Art\" = :p2");
        params << art;
    }
    if (programmCode >= 0) {
        where += QStringLiteral(" AND e.\"ProgrammCode\" = :p3");
        params << programmCode;
    }
    return select(where, params, sortierung, aufsteigend);
}

std::optional<TListenElement2015> TDorvRegisterStore::find(const QUuid &guid)
{
    // The GUID is unique, so the sort order passed here has no effect.
    const auto rows
        = select(QStringLiteral(" WHERE e.\"GUID\" = :p1"), { DorvGuidText(guid) }, tsName, true);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Walks level by level with a list of its own. If A holds project P1 and folder B, and B holds P2,
// the answer is P1, P2. Projects are collected but not searched for children, and the start folder
// is not part of the result.
QList<QUuid> TDorvRegisterStore::projectsBelow(const QUuid &folder)
{
    QList<QUuid> result;
    QList<QUuid> pending { folder };
    QSet<QUuid> seen { folder };
    while (!pending.isEmpty()) {
        const QUuid current = pending.takeFirst();
        for (const TListenElement2015 &child : children(current, tsName, true)) {
            // Without this test a ring of parent links would keep the loop running forever.
            if (seen.contains(child.guid))
                continue;
            seen.insert(child.guid);
            if (child.art == deaProjekt)
                result.append(child.guid);
            else
                pending.append(child.guid);
        }
    }
    return result;
}

// Counts folders and projects alike. The comparison is exact, so "Haus" and "haus" are different
// names here although the list order ignores case. The name is trimmed because stored names are.
bool TDorvRegisterStore::nameInFolder(const QString &name, const QUuid &parent)
{
    ensureOpen();
    return FDatabase->CalcInt32(QStringLiteral("SELECT COUNT(*) FROM \"Elemente\" WHERE "
                                               "\"ParentGUID\" = :p1 AND \"Name\" = :p2"),
               0, { DorvGuidText(parent), name.trimmed() }, true)
        > 0;
}

TErstelltesElement TDorvRegisterStore::create(const QUuid &parent, TDorvElementArt art,
    const QString &name, const QString &projektNummer, int32_t user, bool reuseExisting,
    int32_t programmCode)
{
    const QString trimmedName = name.trimmed();
    // Folders carry no number. Clearing it here also makes the reuse lookup below compare an empty
    // number with the empty one stored for folders.
    const QString trimmedNumber = art == deaProjekt ? projektNummer.trimmed() : QString();
    return inTransaction([&] {
        TErstelltesElement answer;
        if (reuseExisting) {
            // Several elements may match, since creation without reuse does not look for
            // duplicates; ordering by ID picks the oldest one.
            db::TDatabaseQuery *q = FDatabase->OpenSQL(
                QStringLiteral("SELECT \"GUID\", \"ProjektNummer\", \"Name\" FROM \"Elemente\" "
                               "WHERE \"ParentGUID\" = :p1 AND \"Art\" = :p2 AND "
                               "\"ProjektNummer\" = :p3 AND \"Name\" = :p4 ORDER BY \"ID\""),
                { DorvGuidText(parent), int32_t(art), trimmedNumber, trimmedName }, true);
            bool found = false;
            try {
                if (!q->Eof()) {
                    found = true;
                    answer.guid = TextToGuID(q->FieldAsString(0, QString()));
                    answer.projektNummer = q->FieldAsString(1, QString());
                    answer.name = q->FieldAsString(2, QString());
                }
            } catch (...) {
                q->Close();
                throw;
            }
            // Closed before the early return and before the insert, so no read stays open in
            // either case.
            q->Close();
            if (found)
                return answer;
        }
        answer.guid = NewGuID();
        answer.projektNummer = trimmedNumber;
        answer.name = trimmedName;
        // One time value for both columns, so a new element has equal creation and change times.
        const double now = platform::rtl::Now();
        // The version is taken from bits 8 to 19 of the program code: 0x1234567 shifted right by 8
        // is 0x12345, and masking with 4095 leaves 0x345, which is 837. ProjStatus is not named in
        // the statement and so gets the table default of 3.
        FDatabase->ExecSQL(
            QStringLiteral("INSERT INTO \"Elemente\" (\"GUID\", \"ParentGUID\", \"Name\", "
                           "\"ProjektNummer\", \"Art\", \"CreatedUser\", \"CreatedTime\", "
                           "\"ChangedUser\", \"ChangedTime\", \"ProgrammVersion\", "
                           "\"ProgrammCode\") VALUES (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, "
                           ":p9, :p10, :p11)"),
            { DorvGuidText(answer.guid), DorvGuidText(parent), trimmedName, trimmedNumber,
                int32_t(art), user, now, user, now, int32_t((programmCode >> 8) & 4095),
                programmCode });
        return answer;
    });
}

TDorvStoreResult TDorvRegisterStore::rename(const QUuid &guid, int32_t art, const QString &name,
    const std::optional<QString> &projektNummer, int32_t user, TErstelltesElement &answer)
{
    return inTransaction([&] {
        // Looked up inside the transaction, so the checks and the update see the same state. The
        // answer record is left untouched when a check fails.
        const auto element = find(guid);
        if (!element)
            return dsrNotFound;
        if (art >= 0 && element->art != art)
            return dsrWrongKind;
        answer.guid = guid;
        answer.name = name.trimmed();
        // Only a project can take a new number; a folder keeps its stored one even if a number is
        // passed. An empty text is still a number given and clears the stored one.
        answer.projektNummer = projektNummer && element->art == deaProjekt
            ? projektNummer->trimmed()
            : element->projektNummer;
        FDatabase->ExecSQL(QStringLiteral("UPDATE \"Elemente\" SET \"Name\" = :p1, "
                                          "\"ProjektNummer\" = :p2, \"ChangedUser\" = :p3, "
                                          "\"ChangedTime\" = :p4 WHERE \"GUID\" = :p5"),
            { answer.name, answer.projektNummer, user, double(platform::rtl::Now()),
                DorvGuidText(guid) });
        return dsrOk;
    });
}

// Climbs from candidate through its parents. With A above B above C, isBelow(C, A) visits C, B, A
// and answers true, while isBelow(A, C) reaches the empty parent and answers false. An element
// counts as below itself, which is how callers refuse a folder as its own target. A missing parent
// row or a ring ends the climb with false.
bool TDorvRegisterStore::isBelow(const QUuid &candidate, const QUuid &ancestor)
{
    QSet<QUuid> seen;
    QUuid current = candidate;
    while (!current.isNull() && !seen.contains(current)) {
        if (current == ancestor)
            return true;
        seen.insert(current);
        const auto element = find(current);
        if (!element)
            return false;
        current = element->parentGUID;
    }
    return false;
}

TDorvStoreResult TDorvRegisterStore::remove(
    const QUuid &guid, int32_t art, bool onlyIfEmpty, int32_t programmCode)
{
    return inTransaction([&] {
        const auto element = find(guid);
        if (!element)
            return dsrNotFound;
        // Kind and program code are tested for the named element only; whatever lies below it is
        // deleted with it.
        if ((art >= 0 && element->art != art)
            || (programmCode >= 0 && element->programmCode != programmCode))
            return dsrWrongKind;
        if (onlyIfEmpty && element->nachfolger > 0)
            return dsrNotEmpty;
        QList<QUuid> pending { guid };
        QSet<QUuid> seen;
        while (!pending.isEmpty()) {
            const QUuid current = pending.takeFirst();
            // A folder that is its own parent turns up among its own children; it is skipped on
            // the second meeting.
            if (seen.contains(current))
                continue;
            seen.insert(current);
            for (const TListenElement2015 &child : children(current, tsName, true))
                pending.append(child.guid);
            FDatabase->ExecSQL(QStringLiteral("DELETE FROM \"Elemente\" WHERE \"GUID\" = :p1"),
                { DorvGuidText(current) });
        }
        return dsrOk;
    });
}

// Changes only the parent link of this one row. Everything below moves along, because the children
// refer to the GUID, which stays the same.
TDorvStoreResult TDorvRegisterStore::move(
    const QUuid &guid, const QUuid &target, int32_t art, int32_t user, int32_t programmCode)
{
    return inTransaction([&] {
        const auto element = find(guid);
        if (!element)
            return dsrNotFound;
        if ((art >= 0 && element->art != art)
            || (programmCode >= 0 && element->programmCode != programmCode))
            return dsrWrongKind;
        // The empty GUID is the top level, has no row and needs no check.
        if (!target.isNull()) {
            const auto folder = find(target);
            // A target inside the moved folder would close a ring that no walk from the top level
            // reaches. The climb comes last because it may take one query per level.
            if (!folder || folder->art != deaOrdner || isBelow(target, guid))
                return dsrBadTarget;
        }
        FDatabase->ExecSQL(QStringLiteral("UPDATE \"Elemente\" SET \"ParentGUID\" = :p1, "
                                          "\"ChangedUser\" = :p2, \"ChangedTime\" = :p3 "
                                          "WHERE \"GUID\" = :p4"),
            { DorvGuidText(target), user, double(platform::rtl::Now()), DorvGuidText(guid) });
        return dsrOk;
    });
}

// Has to run inside a transaction, as it neither opens one nor checks that the file is open. The
// copy gets a new GUID, the current time and user as creator and changer; version, status and
// program code stay those of the original.
QUuid TDorvRegisterStore::insertCopy(
    const TListenElement2015 &element, const QUuid &parent, int32_t user)
{
    const QUuid copied = NewGuID();
    const double now = platform::rtl::Now();
    FDatabase->ExecSQL(
        QStringLiteral("INSERT INTO \"Elemente\" (\"GUID\", \"ParentGUID\", \"Name\", "
                       "\"ProjektNummer\", \"Art\", \"CreatedUser\", \"CreatedTime\", "
                       "\"ChangedUser\", \"ChangedTime\", \"ProgrammVersion\", \"ProjStatus\", "
                       "\"ProgrammCode\") VALUES (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, "
                       ":p10, :p11, :p12)"),
        { DorvGuidText(copied), DorvGuidText(parent), element.name, element.projektNummer,
            element.art, user, now, user, now, element.programmVersion, element.projStatus,
            element.programmCode });
    return copied;
}

// Answers the empty GUID when the element does not exist. Without recursive only the one row is
// copied, so a copied folder is empty.
QUuid TDorvRegisterStore::copyTree(
    const QUuid &guid, const QUuid &target, int32_t user, bool recursive)
{
    const auto element = find(guid);
    if (!element)
        return QUuid();
    const QUuid copied = insertCopy(*element, target, user);
    if (!recursive)
        return copied;
    // A walk with a list of its own, not a recursion: a chain of folders may be as deep as the
    // file holds. A folder that is its own parent, or a ring of parents (another program may
    // have left the file so), is met again on the walk; each element is copied once, and the
    // copies, new below the target, are never walked.
    QList<std::pair<QUuid, QUuid>> pending { { guid, copied } };
    QSet<QUuid> seen { guid, copied };
    while (!pending.isEmpty()) {
        // Each pair joins an original with the copy its children go under. With A above B above C,
        // the pair of A and its copy creates the copy of B and queues B with it, and that pair
        // then places the copy of C.
        const auto [original, copyParent] = pending.takeFirst();
        for (const TListenElement2015 &child : children(original, tsName, true)) {
            if (seen.contains(child.guid))
                continue;
            seen.insert(child.guid);
            const QUuid childCopy = insertCopy(child, copyParent, user);
            seen.insert(childCopy);
            pending.append({ child.guid, childCopy });
        }
    }
    return copied;
}

TDorvStoreResult TDorvRegisterStore::copy(const QUuid &guid, const QUuid &target, int32_t art,
    int32_t user, bool recursive, TErstelltesElement &answer, int32_t programmCode)
{
    return inTransaction([&] {
        const auto element = find(guid);
        if (!element)
            return dsrNotFound;
        if ((art >= 0 && element->art != art)
            || (programmCode >= 0 && element->programmCode != programmCode))
            return dsrWrongKind;
        if (!target.isNull()) {
            const auto folder = find(target);
            // The same target rule as for move, applied even without recursive: a folder cannot be
            // copied into itself or a folder below it.
            if (!folder || folder->art != deaOrdner || isBelow(target, guid))
                return dsrBadTarget;
        }
        answer.guid = copyTree(guid, target, user, recursive);
        // The copy keeps name and number, so next to its original only the new GUID tells them
        // apart.
        answer.name = element->name;
        answer.projektNummer = element->projektNummer;
        return dsrOk;
    });
}

} // namespace synchronisation
