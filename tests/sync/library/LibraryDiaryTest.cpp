// The construction diary's book hooks against a recording host: the host's change and create
// records, the host's project register answering through its callback, the file the host hands
// back through CreateCallback, and the project-number dialog answered on the main thread while
// the hook waits on the run's thread.
#include "LibraryFixture.h"

#include "db/DatabaseHandler.h"
#include "sync/core/AppContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/library/LibraryDiary.h"
#include "sync/register/DorvHandler.h"
#include "sync/ui/SyncProjForm.h"
#include "sync/utils/SyncUtiles.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

using namespace synchronisation;
using librarytest::LibraryTest;

namespace {

const TSyncHostCallback NoRecord;
const QString UsedGuID = QStringLiteral("{11111111-2222-4333-8444-555555555555}");
const QString FreeGuID = QStringLiteral("{99999999-2222-4333-8444-555555555555}");

// The host program: its records and register callback write what reached them; the register
// answers from a script, the last answer repeating.
struct RecordingHost
{
    QStringList calls;
    std::deque<QString> registerGuIDs;
    // The create record writes this file and hands its path back; empty: no file.
    QString bookFile;
    bool mainThreadOnly = true;

    static QString text(const char16_t *Text) { return QString::fromUtf16(Text); }

    static void onData(void *Data, const char16_t *GuID, const char16_t *Name,
        const char16_t *Projektnummer, std::int32_t DataType, std::int32_t ID, std::uint8_t IsNew,
        const char *Kind)
    {
        auto *host = static_cast<RecordingHost *>(Data);
        host->calls << QStringLiteral("%1 %2 %3 %4 type=%5 id=%6 new=%7")
                           .arg(QLatin1String(Kind), text(GuID), text(Name), text(Projektnummer))
                           .arg(DataType)
                           .arg(ID)
                           .arg(IsNew);
    }
    static void onCreate(void *Data, const char16_t *GuID, const char16_t *Name,
        const char16_t *Projektnummer, std::int32_t DataType, std::int32_t ID, std::uint8_t IsNew)
    {
        onData(Data, GuID, Name, Projektnummer, DataType, ID, IsNew, "create");
        auto *host = static_cast<RecordingHost *>(Data);
        if (host->bookFile.isEmpty())
            return;
        QFile file(host->bookFile);
        file.open(QIODevice::WriteOnly);
        file.close();
        // The path and more: only the given length counts.
        const QString handed = host->bookFile + QStringLiteral("-not-this");
        CreateCallback(std::int32_t(host->bookFile.size()),
            reinterpret_cast<const char16_t *>(handed.utf16()));
    }
    static void onChange(void *Data, const char16_t *GuID, const char16_t *Name,
        const char16_t *Projektnummer, std::int32_t DataType, std::int32_t ID, std::uint8_t IsNew)
    {
        onData(Data, GuID, Name, Projektnummer, DataType, ID, IsNew, "change");
    }
    static void projektCreate(void *Data, const TDorvMethod *CB, const char16_t *, const char16_t *Nummer,
        const char16_t *Name, std::int32_t)
    {
        auto *host = static_cast<RecordingHost *>(Data);
        host->calls << QStringLiteral("register %1 %2").arg(text(Nummer), text(Name));
        const QString guid = host->registerGuIDs.front();
        if (host->registerGuIDs.size() > 1)
            host->registerGuIDs.pop_front();
        const QString number = text(Nummer) + QStringLiteral("-R");
        const QString name = text(Name);
        reinterpret_cast<TProjektCreateCBProc>(CB->Code)(CB->Data,
            reinterpret_cast<const char16_t *>(number.utf16()),
            reinterpret_cast<const char16_t *>(name.utf16()),
            reinterpret_cast<const char16_t *>(guid.utf16()));
    }

    TSyncHostCallback createRecord() { return { reinterpret_cast<void *>(&onCreate), this }; }
    TSyncHostCallback changeRecord() { return { reinterpret_cast<void *>(&onChange), this }; }
    TSyncHostCallback registerRecord()
    {
        return { reinterpret_cast<void *>(&projektCreate), this };
    }
};

class LibraryDiaryTest : public LibraryTest
{
protected:
    // The diary started with the host's records and register; the host database has one
    // diary, under UsedGuID.
    void start()
    {
        writeServerDb(varnokData(), QStringLiteral("KQ2022"));
        {
            auto main = db::TDatabaseHandler::FromFile(
                db::dftSqlite, varnokData() + QStringLiteral("/Data.db3"));
            main->ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS [Tagebuch] ([ID] INTEGER "
                                         "PRIMARY KEY, [UniqueID] TEXT)"));
            main->ExecSQL(
                QStringLiteral("INSERT INTO [Tagebuch] ([UniqueID]) VALUES (?1)"), { UsedGuID });
        }
        const TSyncHostCallback create = host.createRecord();
        const TSyncHostCallback change = host.changeRecord();
        const TSyncHostCallback dorv = host.registerRecord();
        ASSERT_EQ(InitialiseV4(nullptr, syncVarnokData, 2022, 7, 0, 0, &create, &change,
                      &NoRecord, 0, 1, &NoRecord, &dorv),
            1);
        ASSERT_NE(GetVarnokDataContext(), nullptr);
    }

    // Runs Hook on a thread of its own, as the run's thread would, while the main thread
    // answers every project-number dialog with the next pair of edits.
    void onRunThread(const std::function<void()> &Hook, QList<QStringList> Answers)
    {
        std::atomic<bool> done { false };
        // The dialog runs its own event loop: a timer answers it from inside that loop.
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto *form = qobject_cast<TSyncProjForm *>(QApplication::activeModalWidget());
            if (!form || !form->isVisible())
                return;
            dialogThreads << (QThread::currentThread() == QApplication::instance()->thread());
            captions << form->LabelCaption->text();
            const QStringList answer = Answers.isEmpty()
                ? QStringList { form->EditProj->text(), form->EditName->text() }
                : Answers.takeFirst();
            form->EditProj->setText(answer[0]);
            form->EditName->setText(answer[1]);
            form->accept();
        });
        answerer.start(10);
        std::thread run([&] {
            Hook();
            done = true;
        });
        const bool ended = librarytest::ServeMainUntil([&] { return done.load(); });
        run.join();
        ASSERT_TRUE(ended);
    }

    RecordingHost host;
    QList<bool> dialogThreads;
    QStringList captions;
};

std::unique_ptr<TSyncFullBook> book(std::int32_t Type, const QString &Number, const QString &Name)
{
    auto result = std::make_unique<TSyncFullBook>(Type);
    result->Projektnummer = Number;
    result->Name = Name;
    return result;
}

} // namespace

TEST_F(LibraryDiaryTest, CreateRegistersUntilTheGuIDIsFreeAndTakesTheHostsFile)
{
    struct Case
    {
        const char *name;
        std::int32_t type;
        std::deque<QString> guids;
        bool hostMakesFile;
        QStringList calls; // of the host, in order
        int dialogs;
        bool success;
        bool renamed;
    };
    const QString file = QStringLiteral("/Buch.db");
    const Case cases[] = {
        { "a used GUID asks for another name once", 10001, { UsedGuID, FreeGuID }, true,
            { "register P-1 Haus", "register P-2 Neubau",
                "create " + FreeGuID + " Neubau P-2-R type=0 id=0 new=1" },
            1, true, true },
        { "a form-report book reports data type 1", 10400, { FreeGuID }, true,
            { "register P-1 Haus", "create " + FreeGuID + " Haus P-1-R type=1 id=0 new=1" }, 0,
            true, false },
        { "a host that makes no file leaves the book unmade", 10001, { FreeGuID }, false,
            { "register P-1 Haus", "create " + FreeGuID + " Haus P-1-R type=0 id=0 new=1" }, 0,
            false, false },
        { "no project from the register: the host is not asked", 10001, { QString() }, true,
            { "register P-1 Haus" }, 0, false, false },
        // The register keeps answering a GUID a host diary has: the attempts end.
        { "only used GUIDs: bounded like the book's own attempts", 10001, { UsedGuID }, true,
            { "register P-1 Haus", "register P-2 Neubau", "register P-2-R Neubau" }, 3, false,
            true },
    };
    const std::int32_t oldAttempts = TSyncFullBook::MaxRegisterAttempts();
    TSyncFullBook::SetMaxRegisterAttempts(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        host = RecordingHost();
        host.registerGuIDs = c.guids;
        host.bookFile = c.hostMakesFile ? varnokData() + file : QString();
        dialogThreads.clear();
        captions.clear();
        start();
        std::unique_ptr<TSyncFullBook> made
            = book(c.type, QStringLiteral("P-1"), QStringLiteral("Haus"));
        bool success = true;
        bool renamed = false;
        onRunThread([&] { DllSyncTagebuchCreate(*made, success, renamed); },
            { { QStringLiteral("P-2"), QStringLiteral("Neubau") } });
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(renamed, c.renamed);
        EXPECT_EQ(int(captions.size()), c.dialogs);
        EXPECT_FALSE(dialogThreads.contains(false));
        if (c.dialogs > 0) {
            EXPECT_EQ(captions[0],
                QStringLiteral("Ein Varnok mit der Projektnummer \"P-1-R\" und dem Namen \"Haus\" "
                               "ist bereits im lokalen Datenbestand vorhanden und kann daher "
                               "nicht übernommen werden.\nBitte benennen Sie das Varnok um."));
        }
        if (c.success) {
            EXPECT_EQ(made->FileName, varnokData() + file);
            EXPECT_EQ(made->UniqueID(), FreeGuID);
        }
    }
    TSyncFullBook::SetMaxRegisterAttempts(oldAttempts);
}

TEST_F(LibraryDiaryTest, ChangeAndRenameReachTheHostAndTheUser)
{
    start();
    // The change hook: braces added, data type by the book's type, the host ID and new flag.
    std::unique_ptr<TSyncFullBook> form
        = book(10400, QStringLiteral("F-1"), QStringLiteral("Formulare"));
    form->SetUniqueID(FreeGuID.mid(1, 36));
    DllSyncTagebuchChange(12, *form, true);
    std::unique_ptr<TSyncFullBook> diary = book(10001, QString(), QStringLiteral("Haus"));
    diary->SetUniqueID(UsedGuID);
    diary->LocalID = 4;
    // Through the context, as the book record calls it after its save.
    GetVarnokDataContext()->FOnTagebuchChange(4, diary.get(), false);
    EXPECT_EQ(host.calls,
        QStringList({ "change " + FreeGuID + " Formulare F-1 type=1 id=12 new=1",
            "change " + UsedGuID + " Haus  type=0 id=4 new=0" }));

    // The rename hook through the context: without a project number the name-only text.
    QString number;
    QString name = QStringLiteral("Haus");
    onRunThread(
        [&] { GetVarnokDataContext()->RenameBook(*diary, 1, number, name); },
        { { QStringLiteral("N-7"), QStringLiteral("Haus Süd") } });
    EXPECT_EQ(captions,
        QStringList({ QStringLiteral("Ein Varnok mit dem Namen \"Haus\" ist bereits im lokalen "
                                     "Datenbestand vorhanden und kann daher nicht übernommen "
                                     "werden.\nBitte benennen Sie das Varnok um.") }));
    EXPECT_EQ(dialogThreads, QList<bool>({ true }));
    EXPECT_EQ(number, QStringLiteral("N-7"));
    EXPECT_EQ(name, QStringLiteral("Haus Süd"));
}
