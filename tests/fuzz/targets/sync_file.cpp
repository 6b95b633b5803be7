// A synchronisation file opened and loaded as the read-only diary side: a file made once with
// the library's record writer (two kinds of diaries with reports, rubric groups and their rows,
// pictures with contents, minutes of both kinds, defects with markers, form reports) is changed
// by the input's edits (bytes patched into or put in place of a row's record, a row's binary
// type or parent changed, rows added, file contents replaced) and then opened, its whole tree
// loaded, and every record of the tree loaded again with its content. A load either succeeds
// with no more record items than the file has rows, or fails in order: state failed, the
// other-problem init state, an empty tree and the file released.
#include "../FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/diary/SyncFileStorage.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"

#include <QFile>
#include <QUuid>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace synchronisation;

namespace {

struct Input
{
    const uint8_t *Data;
    size_t Size;
    size_t At = 0;

    bool Done() const { return At >= Size; }
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    QByteArray Bytes(size_t Count)
    {
        Count = std::min(Count, Size - std::min(At, Size));
        const QByteArray bytes(reinterpret_cast<const char *>(Data + At), qsizetype(Count));
        At += Count;
        return bytes;
    }
};

// The binary types the storage reads, for edits that move a row to another kind.
const int BinTypes[] = { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    22, 23, 24, 26, 27, 28, 99, 250, 251, 305, 1801, 1802, 1803, 1804, 1805 };

class TBaseFile
{
public:
    TBaseFile()
    {
        fuzzsupport::StartApplication();
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/base.db3");
        QFile::remove(path);
        {
            TSQLite3Database db;
            db.Open(path);
            db.Execute(QStringLiteral(
                "CREATE TABLE DatabaseMeta (name TEXT, value);"
                "INSERT INTO DatabaseMeta VALUES ('programm', 1);"
                "CREATE TABLE Data (ID INTEGER PRIMARY KEY, VALUE BLOB, bintypID INTEGER, "
                "parentID INTEGER);"
                "CREATE TABLE File (ID INTEGER PRIMARY KEY, Value BLOB);"));
            FDb = &db;
            build();
            FDb = nullptr;
            db.Close();
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fuzzsupport::Fail("cannot read the base file");
        Bytes = file.readAll();
    }

    QByteArray Bytes;
    std::vector<qint64> Rows;

private:
    qint64 add(int Bin, qint64 Parent, std::int32_t TypeID, int N)
    {
        std::unique_ptr<TSyncFullDataVK> record(CreateVarnokFullData(TypeID));
        record->SetGuID(QUuid(0x5e1f0000u + std::uint32_t(N), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
        record->SetSort(N);
        record->SetMyEdit(45000.5 + N);
        if (auto *book = dynamic_cast<TSyncFullBook *>(record.get()))
            book->Name = QStringLiteral("Buch %1").arg(N);
        if (auto *bild = dynamic_cast<TSyncFullBild *>(record.get()))
            bild->Name = QStringLiteral("Bild %1.jpg").arg(N);
        if (auto *repo = dynamic_cast<TSyncFullRepo *>(record.get())) {
            repo->Nummer = QStringLiteral("BT-%1").arg(N);
            repo->Herr().HasKontakt = true;
            repo->Herr().Kontakt_Name = QStringLiteral("Meier");
        }
        platform::rtl::TMemoryStream stream;
        record->Write(nullptr, stream, 2022.0f);
        return raw(Bin, Parent, stream.Data());
    }
    qint64 raw(int Bin, qint64 Parent, const QVariant &Value)
    {
        std::unique_ptr<TSQLite3Statement> insert(FDb->Prepare(
            QStringLiteral("INSERT INTO Data (VALUE, bintypID, parentID) VALUES (?1, ?2, ?3)")));
        if (Value.typeId() == QMetaType::QByteArray)
            insert->BindBlob(1, Value.toByteArray());
        else
            insert->Bind(1, Value);
        insert->BindInt32(2, Bin);
        insert->BindInt64(3, Parent);
        insert->StepAndReset();
        Rows.push_back(FDb->LastInsertRowID());
        return Rows.back();
    }
    void content(qint64 ID, const QByteArray &Bytes)
    {
        std::unique_ptr<TSQLite3Statement> insert(
            FDb->Prepare(QStringLiteral("INSERT INTO File (ID, Value) VALUES (?1, ?2)")));
        insert->BindInt64(1, ID);
        insert->BindBlob(2, Bytes);
        insert->StepAndReset();
    }
    void build()
    {
        int n = 0;
        for (int diaryCount = 0; diaryCount < 2; ++diaryCount) {
            const qint64 diary = add(2, 0, vkBook, ++n);
            const qint64 repo = add(3, diary, vkRepo, ++n);
            const std::int32_t rubrics[] = { vkWitterung, vkBegehung, vkAnwesend, vkLeistung,
                vkBautenstand };
            const int bins[] = { 4, 5, 6, 7, 15 };
            for (int i = 0; i < 5; ++i) {
                const qint64 group = raw(99, repo, i + 1);
                const qint64 row = add(bins[i], group, rubrics[i], ++n);
                content(add(17, row, vkBild, ++n), QByteArray("\xff\xd8\xff row picture", 15));
            }
            content(add(17, repo, vkBild, ++n), QByteArray("report picture"));
            const qint64 last = raw(99, repo, 18);
            add(305, last, vkRepoBtlg, ++n);
            const qint64 talk = add(26, diary, vkTalk2017, ++n);
            const qint64 item = add(27, talk, vkTalkItem2017, ++n);
            add(28, item, vkTalkBild2017, ++n);
            add(1801, talk, vkTalkHerr, ++n);
            const qint64 old = add(18, diary, vkTalk2014, ++n);
            add(19, old, vkTalkItem, ++n);
            add(20, old, vkTalkBild, ++n);
            const qint64 defect = add(22, diary, vkMVMangel, ++n);
            add(23, defect, vkMVMarker, ++n);
            content(add(24, defect, vkMVBild, ++n), QByteArray("defect picture"));
        }
        const qint64 forms = add(250, 0, vkBookVHB411, ++n);
        const qint64 form = add(251, forms, vkVHB411Repo, ++n);
        add(251, form, vkVHB411Data, ++n);
        add(26, forms, vkTalk2017, ++n);
    }

    TSQLite3Database *FDb = nullptr;
};

const TBaseFile &base()
{
    static const TBaseFile file;
    return file;
}

qint64 rowOf(const TBaseFile &Base, uint8_t Index)
{
    return Base.Rows[Index % Base.Rows.size()];
}

// The input's edits, each inside the open transaction of Db.
void applyEdits(TSQLite3Database &Db, const TBaseFile &Base, Input &In)
{
    for (int edit = 0; edit < 24 && !In.Done(); ++edit) {
        const uint8_t kind = In.Byte() % 7;
        const qint64 row = rowOf(Base, In.Byte());
        switch (kind) {
        case 0:
        case 1: {
            // Bytes patched into the record at an offset; a patch past the end grows it.
            std::unique_ptr<TSQLite3Statement> read(
                Db.Prepare(QStringLiteral("SELECT VALUE FROM Data WHERE ID=?1")));
            read->BindInt64(1, row);
            if (!read->NextRow())
                break;
            QByteArray value = read->ColumnAsBlobBytes(0);
            const int offset = value.isEmpty() ? 0 : (In.Byte() | In.Byte() << 8) % value.size();
            const QByteArray patch = In.Bytes(In.Byte() % 16 + 1);
            value.replace(offset, patch.size(), patch);
            std::unique_ptr<TSQLite3Statement> write(
                Db.Prepare(QStringLiteral("UPDATE Data SET VALUE=?1 WHERE ID=?2")));
            write->BindBlob(1, value);
            write->BindInt64(2, row);
            write->StepAndReset();
            break;
        }
        case 2: {
            // The record cut short.
            Db.Execute(QStringLiteral("UPDATE Data SET VALUE=substr(VALUE, 1, ?1) WHERE ID=?2"),
                { int(In.Byte()), row });
            break;
        }
        case 3:
            Db.Execute(QStringLiteral("UPDATE Data SET bintypID=?1 WHERE ID=?2"),
                { BinTypes[In.Byte() % std::size(BinTypes)], row });
            break;
        case 4:
            Db.Execute(QStringLiteral("UPDATE Data SET parentID=?1 WHERE ID=?2"),
                { In.Byte() == 0 ? qint64(0) : rowOf(Base, In.Byte()), row });
            break;
        case 5: {
            // A new row: a copy of another row's record, or the input's bytes.
            const int bin = BinTypes[In.Byte() % std::size(BinTypes)];
            const qint64 parent = rowOf(Base, In.Byte());
            if (In.Byte() & 1) {
                Db.Execute(QStringLiteral("INSERT INTO Data (VALUE, bintypID, parentID) SELECT "
                                          "VALUE, ?1, ?2 FROM Data WHERE ID=?3"),
                    { bin, parent, row });
            } else {
                std::unique_ptr<TSQLite3Statement> insert(Db.Prepare(QStringLiteral(
                    "INSERT INTO Data (VALUE, bintypID, parentID) VALUES (?1, ?2, ?3)")));
                insert->BindBlob(1, In.Bytes(In.Byte()));
                insert->BindInt32(2, bin);
                insert->BindInt64(3, parent);
                insert->StepAndReset();
            }
            break;
        }
        default: {
            // A file content in place of a row's, or the row's content removed.
            if (In.Byte() & 1) {
                Db.Execute(QStringLiteral("DELETE FROM File WHERE ID=?1"), { row });
            } else {
                std::unique_ptr<TSQLite3Statement> insert(Db.Prepare(
                    QStringLiteral("INSERT OR REPLACE INTO File (ID, Value) VALUES (?1, ?2)")));
                insert->BindInt64(1, row);
                insert->BindBlob(2, In.Bytes(In.Byte()));
                insert->StepAndReset();
            }
            break;
        }
        }
    }
}

int recordItems(const TSyncMetaItem *Item)
{
    int n = 0;
    for (int i = 0; i < Item->ItemCount(); ++i) {
        const TSyncMetaItem *child = Item->Items(i);
        n += child->DataItem() ? 1 : 0;
        n += recordItems(child);
    }
    return n;
}

// Every record of the tree loaded again through the storage, file contents with it.
void loadEvery(TSyncFileStorage &Storage, TSyncMetaItem *Item)
{
    for (int i = 0; i < Item->ItemCount(); ++i) {
        TSyncMetaItem *child = Item->Items(i);
        if (child->DataItem() && child->DataItem()->DataInfo()) {
            std::unique_ptr<TSyncFullData> record(
                CreateVarnokFullData(child->DataItem()->DataInfo()->TypeID()));
            if (record) {
                TSyncMetaRefs refs(nullptr);
                refs.SetMetaItem(child);
                try {
                    Storage.LoadData(record.get(), &refs, true);
                } catch (const ETextException &) {
                    // A missing or damaged content.
                }
            }
        }
        loadEvery(Storage, child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TBaseFile &file = base();
    Input in { data, size };
    const uint8_t year = in.Byte();
    TAppContext::YearVersion = year & 1 ? 2022 : (year & 2 ? 2016 : 2014);
    SetRegistryYearVersion(TAppContext::YearVersion);

    const QString path = fuzzsupport::WriteWorkFile(QStringLiteral("input.db3"), file.Bytes);
    qint64 rows = 0;
    {
        TSQLite3Database db;
        db.Open(path);
        db.BeginTransaction();
        try {
            applyEdits(db, file, in);
        } catch (const ESQLite3Error &) {
            // An edit the table refuses; the ones before it stay.
        }
        db.Commit();
        std::unique_ptr<TSQLite3Statement> count(
            db.Prepare(QStringLiteral("SELECT COUNT(*) FROM Data")));
        count->NextRow();
        rows = count->ColumnAsInt64(0);
        count.reset();
        db.Close();
    }

    std::unique_ptr<TSyncFileStorage> storage(TSyncFileStorage::FromPath(path));
    FUZZ_CHECK(storage != nullptr);
    std::unique_ptr<TSyncMetaItem> root(LoadStorageMeta(storage.get()));
    FUZZ_CHECK(root != nullptr);
    if (storage->LoadState() == lsLoaded) {
        // Each row is read once at most: the report persons are the only items without a
        // row of their own, three per report.
        FUZZ_CHECK(recordItems(root.get()) <= 4 * rows);
        FUZZ_CHECK(storage->IsConnected());
        loadEvery(*storage, root.get());
    } else {
        FUZZ_CHECK(storage->LoadState() == lsFailed);
        FUZZ_CHECK(storage->InitState() == syncInitOtherProblem);
        FUZZ_CHECK(root->ItemCount() == 0);
        FUZZ_CHECK(!storage->IsConnected());
    }
    return 0;
}
