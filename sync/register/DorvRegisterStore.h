#pragma once

#include "sync/register/RegisterRecords.h"
#include "sync/register/ZokProducts.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

// Answers of the built-in register's changing operations; 0 is success.
enum TDorvStoreResult : int32_t {
    dsrOk = 0,
    dsrNotFound = 1,
    dsrNotEmpty = 2,
    dsrWrongKind = 3,
    dsrBadTarget = 4,
    dsrNotSupported = 5,
    dsrFailed = 6
};

// Kinds of register elements.
enum TDorvElementArt : int32_t { deaOrdner = 0, deaProjekt = 1 };

// The folders and projects of the built-in register in a SQLite file of its own. Every
// change runs in one write transaction, so programs sharing the file see either all of a
// change or nothing of it, and two programs that look for a project and create it when
// missing end up with one project. Names and numbers are stored trimmed.
class TDorvRegisterStore
{
public:
    TDorvRegisterStore();
    ~TDorvRegisterStore();

    // Opens (and creates when missing) the register file; raises when it cannot be opened.
    void open(const QString &filePath);
    void close();
    bool isOpen() const { return FDatabase != nullptr; }
    QString filePath() const { return FFilePath; }

    QList<TListenElement2015> all(TSortierung sortierung, bool aufsteigend);
    QList<TListenElement2015> children(const QUuid &parent, TSortierung sortierung,
        bool aufsteigend, int32_t art = -1, int32_t programmCode = -1);
    std::optional<TListenElement2015> find(const QUuid &guid);
    // The projects in the folder and in all folders below it.
    QList<QUuid> projectsBelow(const QUuid &folder);
    bool nameInFolder(const QString &name, const QUuid &parent);

    // Creates a folder or project under parent (the empty GUID is the top level). With
    // reuseExisting an element of the same kind, trimmed name and trimmed number under the
    // parent is answered instead. Raises on database errors; nothing is left of a failed
    // create.
    TErstelltesElement create(const QUuid &parent, TDorvElementArt art, const QString &name,
        const QString &projektNummer, int32_t user, bool reuseExisting, int32_t programmCode);
    // art -1 renames either kind; a null number keeps the stored one.
    TDorvStoreResult rename(const QUuid &guid, int32_t art, const QString &name,
        const std::optional<QString> &projektNummer, int32_t user, TErstelltesElement &answer);
    // programmCode -1: any creator.
    TDorvStoreResult remove(
        const QUuid &guid, int32_t art, bool onlyIfEmpty, int32_t programmCode = -1);
    TDorvStoreResult move(const QUuid &guid, const QUuid &target, int32_t art, int32_t user,
        int32_t programmCode = -1);
    TDorvStoreResult copy(const QUuid &guid, const QUuid &target, int32_t art, int32_t user,
        bool recursive, TErstelltesElement &answer, int32_t programmCode = -1);

private:
    template <typename F> auto inTransaction(F body) -> decltype(body());
    void ensureOpen() const;
    QList<TListenElement2015> select(
        const QString &where, const QVariantList &params, TSortierung sortierung, bool aufsteigend);
    bool isBelow(const QUuid &candidate, const QUuid &ancestor);
    // The element and, with recursive, everything below it, copied under target.
    QUuid copyTree(const QUuid &guid, const QUuid &target, int32_t user, bool recursive);
    QUuid insertCopy(const TListenElement2015 &element, const QUuid &parent, int32_t user);

    std::unique_ptr<db::TDatabaseHandler> FDatabase;
    QString FFilePath;
};

// Text form of register GUIDs in the file: upper case in braces.
QString DorvGuidText(const QUuid &guid);

} // namespace synchronisation
