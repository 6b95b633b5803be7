// The built-in project register on a file that several programs share, so any of them may
// have left its tree in any shape: the input's rows are written into a fresh file (GUIDs and
// parents from a pool of eight, so that folders that are their own parent, rings and
// dangling parents are common), then the input's operations run on it: copies, moves,
// removals, the projects below a folder, children, creates and renames. Each walk must end,
// and every change must touch exactly the elements below its element.
//
// Input: a row count byte, three bytes per row (GUID, parent, kind in the low two bits and
// name in the others), then three bytes per operation (operation, element, argument).
#include "../FuzzSupport.h"

#include "db/DatabaseHandler.h"
#include "sync/register/DorvRegisterStore.h"

#include <QFile>
#include <QSet>

#include <memory>

using namespace synchronisation;

namespace {

constexpr int PoolSize = 8;

struct Input
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

// A GUID of the pool; PoolSize is the top level, PoolSize + 1 a GUID no row has.
QUuid guidOf(int choice)
{
    if (choice == PoolSize)
        return QUuid();
    return QUuid(uint(0x5a000000 + choice), 0x1111, 0x2222, 0, 0, 0, 0, 0, 0, 0, 0x42);
}

int rows(db::TDatabaseHandler &file)
{
    return file.CalcInt32(QStringLiteral("SELECT COUNT(*) FROM \"Elemente\""), -1);
}

// The element and what lies below it, by the file's parent links; with foldersOnly the walk
// does not go below projects.
QSet<QUuid> below(TDorvRegisterStore &store, const QUuid &top, bool foldersOnly)
{
    QSet<QUuid> seen { top };
    QList<QUuid> pending { top };
    while (!pending.isEmpty()) {
        const QUuid current = pending.takeFirst();
        for (const TListenElement2015 &child : store.children(current, tsName, true)) {
            if (seen.contains(child.guid))
                continue;
            seen.insert(child.guid);
            if (!foldersOnly || child.art != deaProjekt)
                pending.append(child.guid);
        }
    }
    return seen;
}

// Whether a move or copy into target may not happen: target is no folder or lies below the
// element.
bool badTarget(TDorvRegisterStore &store, const QUuid &guid, const QUuid &target)
{
    if (target.isNull())
        return false;
    const auto folder = store.find(target);
    return !folder || folder->art != deaOrdner || below(store, guid, false).contains(target);
}

void operate(TDorvRegisterStore &store, db::TDatabaseHandler &file, Input &input)
{
    const uint8_t operation = input.byte();
    const QUuid guid = guidOf(input.byte() % (PoolSize + 2));
    const uint8_t argument = input.byte();
    const QUuid target = guidOf(argument % (PoolSize + 2));
    const int before = rows(file);
    const bool exists = store.find(guid).has_value();
    switch (operation % 8) {
    case 0:
    case 1: {
        const bool recursive = operation % 8 == 0;
        const QSet<QUuid> originals = below(store, guid, false);
        const bool refused = badTarget(store, guid, target);
        TErstelltesElement answer;
        const TDorvStoreResult result = store.copy(guid, target, -1, 1, recursive, answer, -1);
        if (!exists) {
            FUZZ_CHECK(result == dsrNotFound);
        } else {
            FUZZ_CHECK(result == (refused ? dsrBadTarget : dsrOk));
        }
        if (result != dsrOk) {
            FUZZ_CHECK(rows(file) == before);
            break;
        }
        // Each original once, into a tree of its own.
        const int added = rows(file) - before;
        FUZZ_CHECK(added == (recursive ? int(originals.size()) : 1));
        FUZZ_CHECK(int(below(store, answer.guid, false).size()) == added);
        FUZZ_CHECK(store.find(answer.guid)->parentGUID == target);
        break;
    }
    case 2: {
        const bool refused = badTarget(store, guid, target);
        const TDorvStoreResult result = store.move(guid, target, -1, 1, -1);
        if (!exists) {
            FUZZ_CHECK(result == dsrNotFound);
        } else {
            FUZZ_CHECK(result == (refused ? dsrBadTarget : dsrOk));
        }
        if (result == dsrOk)
            FUZZ_CHECK(store.find(guid)->parentGUID == target);
        FUZZ_CHECK(rows(file) == before);
        break;
    }
    case 3: {
        const QSet<QUuid> doomed = below(store, guid, false);
        const bool onlyIfEmpty = argument & 1;
        const auto element = store.find(guid);
        const TDorvStoreResult result = store.remove(guid, -1, onlyIfEmpty, -1);
        if (!element) {
            FUZZ_CHECK(result == dsrNotFound);
        } else if (onlyIfEmpty && element->nachfolger > 0) {
            FUZZ_CHECK(result == dsrNotEmpty);
        } else {
            FUZZ_CHECK(result == dsrOk);
        }
        if (result != dsrOk) {
            FUZZ_CHECK(rows(file) == before);
            break;
        }
        FUZZ_CHECK(rows(file) == before - int(doomed.size()));
        for (const QUuid &gone : doomed)
            FUZZ_CHECK(!store.find(gone));
        break;
    }
    case 4: {
        // The projects of the folder and of every folder below it, each once.
        QSet<QUuid> expected;
        for (const QUuid &e : below(store, guid, true)) {
            const auto element = store.find(e);
            if (e != guid && element && element->art == deaProjekt)
                expected.insert(e);
        }
        const QList<QUuid> projects = store.projectsBelow(guid);
        FUZZ_CHECK(QSet<QUuid>(projects.begin(), projects.end()) == expected);
        FUZZ_CHECK(projects.size() == expected.size());
        break;
    }
    case 5: {
        const auto sortierung = TSortierung(argument % 3);
        for (const TListenElement2015 &child : store.children(guid, sortierung, argument & 4))
            FUZZ_CHECK(child.parentGUID == guid);
        FUZZ_CHECK(store.all(sortierung, argument & 8).size() == before);
        break;
    }
    case 6: {
        const auto art = TDorvElementArt(argument & 1);
        const bool reuse = argument & 2;
        const QString name = QStringLiteral(" E%1 ").arg(argument >> 4);
        const QString number = art == deaProjekt ? QStringLiteral("7") : QString();
        QSet<QUuid> same;
        for (const TListenElement2015 &child : store.children(guid, tsName, true)) {
            if (child.art == art && child.name == name.trimmed() && child.projektNummer == number)
                same.insert(child.guid);
        }
        const TErstelltesElement made
            = store.create(guid, art, name, QStringLiteral(" 7"), 1, reuse, 0);
        const auto element = store.find(made.guid);
        FUZZ_CHECK(element && element->parentGUID == guid && element->name == name.trimmed()
            && element->projektNummer == number && element->art == art);
        // With reuse an element of the same kind, name and number is answered instead.
        const bool reused = reuse && !same.isEmpty();
        FUZZ_CHECK(rows(file) == before + (reused ? 0 : 1));
        FUZZ_CHECK(same.contains(made.guid) == reused);
        break;
    }
    default: {
        TErstelltesElement answer;
        const TDorvStoreResult result = store.rename(
            guid, -1, QStringLiteral("N%1").arg(argument), std::optional<QString>(), 1, answer);
        FUZZ_CHECK(result == (exists ? dsrOk : dsrNotFound));
        FUZZ_CHECK(rows(file) == before);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    static const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/Projektregister.db3");
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    Input input { data, size };
    TDorvRegisterStore store;
    store.open(path);
    auto file = db::TDatabaseHandler::FromFile(db::dftSqlite, path);
    const int count = input.byte() % 24;
    file->BeginTransaction();
    for (int i = 0; i < count; ++i) {
        const uint8_t g = input.byte();
        const uint8_t p = input.byte();
        const uint8_t kind = input.byte();
        file->ExecSQL(QStringLiteral("INSERT OR IGNORE INTO \"Elemente\" (\"GUID\", "
                                     "\"ParentGUID\", \"Name\", \"Art\") "
                                     "VALUES (:p1, :p2, :p3, :p4)"),
            { DorvGuidText(guidOf(g % PoolSize)), DorvGuidText(guidOf(p % (PoolSize + 2))),
                QStringLiteral("E%1").arg(kind >> 2), int(kind & 3) });
    }
    file->CommitTransaction();
    for (int step = 0; step < 12 && !input.done(); ++step)
        operate(store, *file, input);
    file.reset();
    store.close();
    return 0;
}
