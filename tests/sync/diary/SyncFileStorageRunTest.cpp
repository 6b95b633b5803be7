// A synchronisation file written from a third diary program runs into the host: after the
// automatic choice and a run through the synchronisation process, every record of the file
// loaded back from the host and written again gives the bytes the file's record gives, the
// pictures' contents are the file's, and a second comparison finds nothing left to do. Outside
// the bytes are what one side keeps alone: the stamps the run agreed (the file is read-only),
// the renumbered sorts, the host's file name of a picture, the GUIDs of a report's persons and
// a contact's first name kept apart on the host.
#include "SyncFileStorageFixture.h"
#include "VarnokDefectDatabases.h"
#include "VarnokMetaDatabases.h"
#include "VarnokPictures.h"
#include "VarnokRubricDatabases.h"
#include "VarnokTalkDatabases.h"
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/diary/SyncFileStorage.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncLocalStorageVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"

#include <QDir>
#include <QHash>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace filestoragetest;

namespace {

// The diary switch as far as a run needs it: the diary's records.
class DiaryRecords : public TSynContext
{
public:
    bool UsesProjectRegister() override { return false; }
    std::int32_t GetSelectRootType() override { return vkMetaBooks; }
    QString GetSelectRootText() override { return QStringLiteral("All Varnoks"); }
    TSyncFullData *CreateEmptyData(std::int32_t TypeID) override
    {
        return CreateVarnokFullData(TypeID);
    }
};

// Both sides bound into one comparison tree.
struct Comparison
{
    Comparison(TSyncStorage &Local, TSyncStorage &Other)
        : root(&node)
    {
        root.SetLocalStorage(&Local);
        root.SetOtherStorage(&Other);
        for (TSyncStorage *storage : { &Local, &Other }) {
            TSyncMetaItem *meta = LoadStorageMeta(storage);
            EXPECT_TRUE(meta);
            EXPECT_EQ(storage->LoadState(), lsLoaded);
            if (meta)
                BindLoadedStorage(storage, meta, &root);
        }
    }
    void autoSelect()
    {
        for (int i = 0; i < root.ItemCount(); ++i) {
            TSyncSelectInfo info(root.Items(i), true, true, syncToAuto);
            info.ShowMessages = false;
            root.Items(i)->AutoSelect(info);
        }
    }
    void run()
    {
        TAppContext::GetProcess(&root, [](int) {}, nullptr, nullptr);
        SyncRunRegister::WaitAndFree();
    }
    // "<type> <GUID> <status>" of every row that is not the same on both sides.
    QStringList differences(TSyncTreeData *Row = nullptr)
    {
        QStringList out;
        TSyncTreeData *row = Row ? Row : &root;
        for (int i = 0; i < row->ItemCount(); ++i) {
            TSyncTreeData *child = row->Items(i);
            if (child->ItmStatus() != syncItmStat_Identical && child->ItmStatus() != syncItmStat_Unknown)
                out << QStringLiteral("%1 %2 %3")
                           .arg(child->TypeID())
                           .arg(child->GuID().toString(QUuid::WithoutBraces))
                           .arg(int(child->ItmStatus()));
            out << differences(child);
        }
        return out;
    }

    TSyncTreeNode node;
    TSyncTreeRoot root;
};

void collect(TSyncMetaItem *Item, QHash<QUuid, TSyncMetaItem *> &Out)
{
    for (int i = 0; i < Item->ItemCount(); ++i) {
        TSyncMetaItem *child = Item->Items(i);
        if (child->DataItem() || child->ID() > 0)
            Out.insert(child->GuID(), child);
        collect(child, Out);
    }
}

// The record of an item loaded through its storage, written as a record stream.
QByteArray loaded(TSyncStorage &Storage, TSyncMetaItem *Item, std::unique_ptr<TSyncFullData> *Keep = nullptr)
{
    std::unique_ptr<TSyncFullData> record(CreateVarnokFullData(Item->TypeID()));
    record->SetGuID(Item->GuID());
    std::unique_ptr<TSyncMetaRefs> refs(Storage.GetReferences());
    refs->SetData(Item->TreeData(), Item);
    Storage.LoadData(record.get(), refs.get(), true);
    const QByteArray bytes = streamOf(*static_cast<TSyncFullDataVK *>(record.get()));
    if (Keep)
        *Keep = std::move(record);
    return bytes;
}

// The blocks of two record streams that differ: "<tag>: <payload> / <payload>".
QStringList blockDifferences(const QByteArray &Left, const QByteArray &Right)
{
    const QList<varnoktest::Block> left = varnoktest::decode(Left);
    const QList<varnoktest::Block> right = varnoktest::decode(Right);
    QStringList out;
    for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QByteArray l = i < left.size() ? left[i].payload.toHex() : QByteArray("-");
        const QByteArray r = i < right.size() ? right[i].payload.toHex() : QByteArray("-");
        const int tag = i < left.size() ? left[i].tag : right[i].tag;
        if (l != r || (i < left.size() && i < right.size() && left[i].tag != right[i].tag))
            out << QStringLiteral("%1: %2 / %3").arg(tag).arg(QString::fromLatin1(l), QString::fromLatin1(r));
    }
    return out;
}

QString chain(const std::exception &Ex)
{
    QString text = QString::fromUtf8(Ex.what());
    if (auto *e = dynamic_cast<const platform::rtl::Exception *>(&Ex); e && e->InnerException()) {
        try {
            std::rethrow_exception(e->InnerException());
        } catch (const std::exception &inner) {
            text += QStringLiteral(" <- ") + chain(inner);
        }
    }
    return text;
}

} // namespace

TEST(SyncFileStorageRun, AThirdDiarysFileCopiesIntoTheHostByteEqual)
{
    varnoktest::YearScope year(2022);
    RegisterVarnokDataInfos();
    SetLanguage(SyncLanguageGerman);
    varnoktest::VarnokTestDatabases db;
    db.CreateHost();
    varnoktest::CreateHostRubrics(db, true);
    varnoktest::CreateHostTalks(db, true);
    varnoktest::CreateHostDefects(db, true);
    varnoktest::AddMetaTables(db);
    // The picture table with the pictures' content columns.
    db.BookData().ExecSQL(QStringLiteral("DROP TABLE [RubrikBilder]"));
    db.BookData().ExecSQL(QStringLiteral(
        "CREATE TABLE [RubrikBilder] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Guid] TEXT, "
        "[LastChange] DATETIME, [Reihenfolge] INTEGER, [Caption] TEXT, [Pfad] TEXT, "
        "[Beschreibung] TEXT, [RubrikID] INTEGER, [Fotos] BLOB, [Vorschaubild] BLOB, "
        "[TagebuchID] INTEGER, [BerichtID] INTEGER, [ProtokollID] INTEGER, [DS_ID] INTEGER, "
        "[Bilddatum] DATETIME)"));
    varnoktest::PictureScope pictures;
    SetVarnokDataContext(&db.HostContext());
    const TSyncAppDataType oldType = TSyncAppData::DataType();
    TSyncAppData::SetDataType(syncVarnokData);
    DiaryRecords records;
    TSynContext *oldSwitch = TAppContext::SynContext;
    TAppContext::SynContext = &records;
    const bool oldJit = SyncWindowOptions().JitLoading;
    SyncWindowOptions().JitLoading = false;
    struct Restore
    {
        ~Restore()
        {
            SyncWindowOptions().JitLoading = oldJit;
            TAppContext::SynContext = oldSwitch;
            TSyncAppData::SetDataType(oldType);
            SetVarnokDataContext(nullptr);
        }
        bool oldJit;
        TSynContext *oldSwitch;
        TSyncAppDataType oldType;
    } restore { oldJit, oldSwitch, oldType };

    // The third program's file: host book 1 with a report, rubric rows, pictures, minutes and
    // a defect that the host does not have yet.
    const QString path = QDir(db.Folder()).filePath(QStringLiteral("Export.db3"));
    const QByteArray photo = varnoktest::TestJpeg(64, 48, 0);
    const QByteArray defectPhoto = varnoktest::TestJpeg(32, 32, 0);
    QList<QUuid> crossed;
    {
        SyncFileWriter file(path);
        std::unique_ptr<TSyncFullDataVK> bookRecord = recordOf(vkBook, 1);
        auto *book = static_cast<TSyncFullBook *>(bookRecord.get());
        book->SetGuID(varnoktest::BookGuID);
        book->Name = QStringLiteral("Haus 1");
        const qint64 diary = file.Add(0, *book);

        std::unique_ptr<TSyncFullDataVK> reportRecord = recordOf(vkRepo, 2);
        auto *report = static_cast<TSyncFullRepo *>(reportRecord.get());
        report->Nummer = QStringLiteral("BT-7");
        report->Time().Datum = TNullableDateTime(45100);
        report->Time().Von = TNullableDateTime(45100.25);
        report->Time().Bis = TNullableDateTime(45100.75);
        report->Time().Ersteller = QStringLiteral("Schulze");
        report->Herr().HasKontakt = true;
        report->Herr().SetGuID(guidOf(3));
        report->Herr().Kontakt_Name = QStringLiteral("Meier");
        // What a program of the year writes: the number's and the time's stamps, the title;
        // the parts were last changed together (the host keeps one stamp for a report).
        const TDateTime changed = 45000.75;
        report->SetMyEdit(changed);
        report->HasNumEdit = true;
        report->MyNumEdit = TNullableDateTime(changed);
        report->PcNumEdit = TNullableDateTime(changed);
        report->Time().HasEdits = true;
        report->Time().SetMyEdit(changed);
        report->Time().SetPcEdit(TNullableDateTime(changed));
        report->Herr().SetMyEdit(changed);
        report->Herr().SetPcEdit(TNullableDateTime(changed));
        report->HasBezeichnung = true;
        report->Bezeichnung = QStringLiteral("Dach");
        const qint64 repo = file.Add(diary, *report);
        crossed << guidOf(2);
        const struct
        {
            int number;
            std::int32_t type;
            int n;
        } rows[] = { { 1, vkWitterung, 10 }, { 2, vkBegehung, 11 }, { 4, vkLeistung, 12 },
            { 8, vkMangel, 13 }, { 11, vkBaustoff, 14 } };
        for (const auto &r : rows) {
            const qint64 group = file.Rubrik(repo, r.number);
            std::unique_ptr<TSyncFullDataVK> row = recordOf(r.type, r.n);
            // A program of 2019 on keeps the contact's mobile, firm and place.
            if (auto *contact = dynamic_cast<TSyncFullRubrikKontakt *>(row.get()))
                contact->HasMobile = contact->HasFirma = contact->HasDataEx2 = true;
            row->HasGewerk = true;
            file.Add(group, *row);
            crossed << guidOf(r.n);
        }
        std::unique_ptr<TSyncFullDataVK> bild = recordOf(vkBild, 20);
        static_cast<TSyncFullBild *>(bild.get())->Name = QStringLiteral("Baugrube.jpg");
        static_cast<TSyncFullBild *>(bild.get())->Path = QStringLiteral("Baugrube.jpg");
        static_cast<TSyncFullBild *>(bild.get())->Size = photo.size();
        file.File(file.Add(repo, *bild), photo);
        crossed << guidOf(20);

        std::unique_ptr<TSyncFullDataVK> talkRecord = recordOf(vkTalk2017, 30);
        static_cast<TSyncFullTalk2017 *>(talkRecord.get())->HasBezeichnung = true;
        static_cast<TSyncFullTalk2017 *>(talkRecord.get())->HasVonBis = true;
        const qint64 talk = file.Add(diary, *talkRecord);
        file.Add(talk, *recordOf(vkTalkItem2017, 31));
        file.Add(talk, *recordOf(vkTalkHerr, 32));
        file.Add(talk, *recordOf(vkTalkMail, 33));
        crossed << guidOf(30) << guidOf(31) << guidOf(32) << guidOf(33);

        std::unique_ptr<TSyncFullDataVK> defectRecord = recordOf(vkMVMangel, 40);
        static_cast<TSyncFullMVMangel *>(defectRecord.get())->HasDataEx2 = true;
        const qint64 defect = file.Add(diary, *defectRecord);
        std::unique_ptr<TSyncFullDataVK> marker = recordOf(vkMVMarker, 41);
        static_cast<TSyncFullMVMarker *>(marker.get())->HasDataEx1 = true;
        file.Add(defect, *marker);
        std::unique_ptr<TSyncFullDataVK> defectBild = recordOf(vkMVBild, 42);
        auto *riss = static_cast<TSyncFullBild *>(defectBild.get());
        riss->Name = QStringLiteral("Riss.jpg");
        riss->Path = QStringLiteral("Riss.jpg");
        riss->Size = defectPhoto.size();
        riss->DataGuID = guidOf(40);
        file.File(file.Add(defect, *defectBild), defectPhoto);
        crossed << guidOf(40) << guidOf(41) << guidOf(42);
    }

    std::unique_ptr<TSyncFileStorage> source(TSyncFileStorage::FromPath(path));
    ASSERT_TRUE(source);
    LogScope log;
    {
        TSyncLocalStorageVK host;
        Comparison comparison(host, *source);
        comparison.autoSelect();
        comparison.run();
    }

    // Both sides again, from scratch.
    TSyncLocalStorageVK host;
    Comparison again(host, *source);
    // Only the host's other book, which the file lacks and cannot take, is left over.
    for (const QString &row : again.differences())
        EXPECT_TRUE(row.endsWith(QStringLiteral(" %1").arg(int(syncItmStat_Unsupported)))
            && !row.contains(varnoktest::BookGuID.toString(QUuid::WithoutBraces))
            && !row.contains(QStringLiteral("5e1f00")))
            << row.toStdString();
    EXPECT_EQ(log.lines->Lines, QStringList());
    QHash<QUuid, TSyncMetaItem *> hostItems;
    QHash<QUuid, TSyncMetaItem *> fileItems;
    collect(host.MetaRoot(), hostItems);
    collect(source->MetaRoot(), fileItems);
    for (const QUuid &guid : crossed) {
        SCOPED_TRACE(guid.toString().toStdString());
        TSyncMetaItem *mine = hostItems.value(guid);
        TSyncMetaItem *theirs = fileItems.value(guid);
        ASSERT_TRUE(mine);
        ASSERT_TRUE(theirs);
        EXPECT_EQ(mine->TypeID(), theirs->TypeID());
        std::unique_ptr<TSyncFullData> fromHost;
        std::unique_ptr<TSyncFullData> fromFile;
        QByteArray hostBytes;
        QByteArray fileBytes;
        try {
            hostBytes = loaded(host, mine, &fromHost);
            fileBytes = loaded(*source, theirs, &fromFile);
        } catch (const std::exception &ex) {
            ADD_FAILURE() << chain(ex).toStdString();
            continue;
        }
        // The run agreed the stamps and renumbered the sorts; the file, read-only, keeps its own.
        auto *hostRecord = static_cast<TSyncFullDataVK *>(fromHost.get());
        auto *fileRecord = static_cast<TSyncFullDataVK *>(fromFile.get());
        EXPECT_EQ(hostRecord->MyEdit(), fileRecord->MyEdit());
        EXPECT_EQ(hostRecord->PcEdit().GetValue(), hostRecord->MyEdit());
        fileRecord->ApplyPcEdit();
        fileRecord->SetSort(hostRecord->Sort());
        // The host names a picture's file after the picture.
        if (auto *bild = dynamic_cast<TSyncFullBild *>(fileRecord))
            bild->Path = static_cast<TSyncFullBild *>(hostRecord)->Path;
        // The host keeps a contact's first name apart.
        if (auto *contact = dynamic_cast<TSyncFullDataAndKontakt *>(fileRecord)) {
            const auto *hostContact = static_cast<TSyncFullDataAndKontakt *>(hostRecord);
            contact->HasSeparateName = hostContact->HasSeparateName;
            contact->Kontakt_VorName = hostContact->Kontakt_VorName;
        }
        if (auto *repo = dynamic_cast<TSyncFullRepo *>(fileRecord)) {
            // The host keeps no GUID of a report's person.
            repo->Herr().SetGuID(static_cast<TSyncFullRepo *>(hostRecord)->Herr().GuID());
        }
        fileBytes = streamOf(*fileRecord);
        EXPECT_EQ(blockDifferences(hostBytes, fileBytes), QStringList());
        if (fromFile->FileContent()) {
            ASSERT_TRUE(fromHost->FileContent());
            EXPECT_EQ(static_cast<platform::rtl::TMemoryStream *>(fromHost->FileContent())->Data(),
                static_cast<platform::rtl::TMemoryStream *>(fromFile->FileContent())->Data());
        }
    }
}
