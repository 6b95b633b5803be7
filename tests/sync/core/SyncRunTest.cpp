/*
 * Checks how a synchronisation run turns exceptions into user texts and how it ends. A table of
 * exceptions goes through the translator in both languages; the other tests start a run on its own
 * thread while the test's main thread plays the host and serves the work handed over to it.
 * SyncRunRegister owns the current run, so the tests stop or await it there and not through their
 * own pointers. The language, the database size check and TAppContext::OnSyncronisationEnd are
 * process-wide, and the tests that change them put them back.
 */
#include "db/DatabaseExceptions.h"
#include "platform/threads/MainThread.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncExceptionText.h"
#include "sync/core/SyncFullProcess.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncTreeData.h"
#include "sync/texts/SyncLanguage.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace synchronisation;

namespace {

// The type is a template parameter because make_exception_ptr copies its argument by static type:
// through a base class reference an engine error would be cut down to the base. The inner
// exception must be set before that copy is made.
template <class E> std::exception_ptr withInner(E Outer, std::exception_ptr Inner)
{
    Outer.SetInnerException(std::move(Inner));
    return std::make_exception_ptr(Outer);
}

// Goes back to German, not to the language set before, so guards can't be nested. As a destructor
// does it, the language is also reset when an ASSERT leaves the test body early.
struct LanguageGuard
{
    explicit LanguageGuard(int Id) { SetLanguage(Id); }
    ~LanguageGuard() { SetLanguage(SyncLanguageGerman); }
};

} // namespace

TEST(SyncExceptionText, TranslatesEveryKindInBothLanguages)
{
    struct Case
    {
        const char *name;
        std::exception_ptr error;
        bool full; // the size check's answer
        QString german;
        QString english;
        bool fatal;
        // Not the same as full above: the SQL Server row has the check answer true but expects
        // false here, because an error recognised as a too long value is reported as such.
        bool databaseFull;
    };
    // Rows in pairs fix which source wins. Code 8152 with a full database still gives the length
    // text, code 1 with a full database gives the full text. An inner ETextException replaces the
    // text of a plain outer error, while an inner EInOutError leaves the text of an engine error
    // alone.
    const Case cases[] = {
        { "value too long on MariaDB",
            std::make_exception_ptr(db::EDatabaseEngineException("too long", 1406)), false,
            "Ein Feld des Datensatzes überschreitet die erlaubte Länge.",
            "A field of the data record exceeds the permissible length.", false, false },
        { "value too long on SQL Server",
            std::make_exception_ptr(db::EDatabaseEngineException("truncated", 8152)), true,
            "Ein Feld des Datensatzes überschreitet die erlaubte Länge.",
            "A field of the data record exceeds the permissible length.", false, false },
        { "other engine error", std::make_exception_ptr(db::EDatabaseEngineException("locked", 5)),
            false, "Die Daten konnten nicht in der lokalen Datenquelle gespeichert werden.",
            "Data could not be stored in local data source.", false, false },
        { "engine error with a full book database",
            std::make_exception_ptr(db::EDatabaseEngineException("failed", 1)), true,
            "Die lokale Datenbank dieses Varnoks ist voll.",
            "The local database of this Varnok is full.", false, true },
        { "fatal", std::make_exception_ptr(EFatalException("Alles aus", "F()")), false, "Alles aus",
            "Alles aus", true, false },
        { "text", std::make_exception_ptr(ETextException("Nur Text", "F()")), false, "Nur Text",
            "Nur Text", false, false },
        { "in/out", std::make_exception_ptr(platform::rtl::EInOutError("Platte")), false, "Platte",
            "Platte", false, false },
        { "text inside a plain error",
            withInner(platform::rtl::Exception("outer"),
                std::make_exception_ptr(ETextException("innen", "F()"))),
            false, "innen", "innen", false, false },
        { "in/out does not replace an engine text",
            withInner(db::EDatabaseEngineException("x", 7),
                std::make_exception_ptr(platform::rtl::EInOutError("Platte"))),
            false, "Die Daten konnten nicht in der lokalen Datenquelle gespeichert werden.",
            "Data could not be stored in local data source.", false, false },
        { "foreign exception", std::make_exception_ptr(std::runtime_error("x")), false,
            "Ein unbekannter Fehler ist aufgetreten.", "An unknown error occurred.", false, false },
    };
    for (const Case &c : cases) {
        SetSyncDatabaseFullCheck([full = c.full] { return full; });
        for (int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
            LanguageGuard guard(language);
            // The start values make an output that is left untouched visible: fatal starts true
            // although only the "fatal" row expects true, and no row expects "stale".
            bool full = false;
            bool fatal = true;
            QString message = "stale";
            TranslateSyncException(c.error, full, message, fatal);
            EXPECT_EQ(message, language == SyncLanguageGerman ? c.german : c.english) << c.name;
            EXPECT_EQ(fatal, c.fatal) << c.name;
            EXPECT_EQ(full, c.databaseFull) << c.name;
        }
    }
    // An empty function takes the last row's answer out again, so later tests don't run with it.
    SetSyncDatabaseFullCheck({});
}

namespace {

// A run that keeps handing work over to the main thread, blocking, until it is cancelled,
// then hands its end notice over the same way (as the host does).
class HandOverProcess : public TSyncProcess
{
public:
    std::atomic<int> handOvers { 0 };
    std::atomic<bool> endNoticeRan { false };
    std::atomic<bool> cancelled { false };
    bool IsCanceled() override { return cancelled; }
    // Only sets the flag. The run sees it when its current hand-over has returned, so whoever
    // cancels from the main thread must go on serving hand-overs until then.
    void Cancel(bool, const QString &) override { cancelled = true; }

protected:
    void run() override
    {
        while (!IsCanceled())
            platform::threads::RunOnMainThread([this] { ++handOvers; }, true);
        platform::threads::RunOnMainThread([this] { endNoticeRan = true; }, true);
        // Comes last, after the blocking notice has returned; until then the register still has to
        // count the run as running.
        SyncRunRegister::MarkEnded(this);
    }
};

} // namespace

TEST(SyncRunRegister, CancelFromTheMainThreadServesTheRunsHandOvers)
{
    auto process = std::make_unique<HandOverProcess>();
    // Start takes the ownership, so this pointer is good only until CancelAndWait below and isn't
    // used after it.
    HandOverProcess *run = process.get();
    SyncRunRegister::Start(std::move(process));
    // Let the run reach its hand-overs so the cancel meets it inside one.
    while (run->handOvers < 3)
        QCoreApplication::processEvents();
    EXPECT_TRUE(SyncRunRegister::IsRunning());
    // The register holds one run at a time. The refused second Start must leave the first run in
    // place, which the cancel below then ends.
    EXPECT_THROW(SyncRunRegister::Start(std::make_unique<HandOverProcess>()), ESyncException);
    // The run blocks in a hand-over that only this thread can serve. A plain join here would leave
    // both threads waiting for each other.
    SyncRunRegister::CancelAndWait();
    EXPECT_FALSE(SyncRunRegister::IsRunning());
    EXPECT_EQ(SyncRunRegister::Current(), nullptr);
}

TEST(SyncFullProcess, RunWithoutStoragesEndsWithTheUnknownErrorReportAndTheNotice)
{
    for (int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
        LanguageGuard guard(language);
        TSyncTreeRoot root(nullptr);
        TSyncProgressTree tree;
        TSyncProgressBar bar;
        QList<int> events;
        std::atomic<bool> noticeOnMain { false };
        std::atomic<int> notices { 0 };
        // Runs on the run's own thread: the flag becomes true when the callback itself is off the
        // main thread, while the counting is handed over to it.
        TAppContext::OnSyncronisationEnd = [&] {
            // The checklist program hands the notice to its main thread and waits.
            platform::threads::RunOnMainThread([&] { ++notices; }, true);
            noticeOnMain = !platform::threads::IsMainThread();
        };
        TAppContext::GetProcess(
            &root, [&](int State) { events.append(State); }, &bar, &tree);
        // The run works on the local tree, bar and lambdas by address, so it must have ended
        // before they leave scope and before the callback is cleared.
        SyncRunRegister::WaitAndFree();
        TAppContext::OnSyncronisationEnd = nullptr;

        ASSERT_EQ(tree.Root()->Count(), 1);
        const TSyncProgressNode *report = tree.Root()->Child(0);
        const QString cancelled = language == SyncLanguageGerman
            ? "Die Synchronisation wurde aufgrund eines Fehlers abgebrochen."
            : "The synchronization was cancelled in case of an error.";
        const QString unknown = language == SyncLanguageGerman
            ? "Ein unbekannter Fehler ist aufgetreten."
            : "An unknown error occurred.";
        EXPECT_EQ(report->Text(), "\r" + cancelled + "\r\r" + unknown + "\r ");
        EXPECT_EQ(report->StateIndex(), 4);
        EXPECT_EQ(report->ImageIndex(), -1);
        EXPECT_TRUE(report->MadeVisible());
        // The bar tells the same outcome as the report, without its line breaks.
        EXPECT_EQ(bar.Text, cancelled);
        // The state callback is called once in the whole run, with 2.
        EXPECT_EQ(events, QList<int> { 2 });
        EXPECT_EQ(notices, 1);
        EXPECT_TRUE(noticeOnMain);
    }
}

TEST(SyncRunRegister, CancelFromTheMainThreadWhileTheHostsEndNoticeWaitsForIt)
{
    TSyncTreeRoot root(nullptr);
    TSyncProgressTree tree;
    // Two flags fix the order of the threads: inNotice tells the main thread to stop processing
    // events, cancelling then lets the notice post its hand-over.
    std::atomic<bool> inNotice { false };
    std::atomic<bool> cancelling { false };
    std::atomic<int> handedOver { 0 };
    std::atomic<bool> servedByTheCancel { false };
    TAppContext::OnSyncronisationEnd = [&] {
        inNotice = true;
        // Hand over only once the main thread has stopped serving on its own.
        while (!cancelling)
            std::this_thread::yield();
        // The checklist program hands the notice to its main thread and waits for it.
        platform::threads::RunOnMainThread(
            [&] {
                ++handedOver;
                servedByTheCancel = cancelling.load();
            },
            true);
    };
    TAppContext::GetProcess(&root, nullptr, nullptr, &tree);
    // The run's progress steps need the main thread until it reaches the notice.
    while (!inNotice)
        QCoreApplication::processEvents();
    // From here on this thread processes no events of its own, so the hand-over can only be served
    // inside CancelAndWait.
    cancelling = true;
    SyncRunRegister::CancelAndWait();
    TAppContext::OnSyncronisationEnd = nullptr;

    EXPECT_EQ(handedOver, 1);
    EXPECT_TRUE(servedByTheCancel);
    EXPECT_FALSE(SyncRunRegister::IsRunning());
    EXPECT_EQ(SyncRunRegister::Current(), nullptr);
    ASSERT_EQ(tree.Root()->Count(), 1);
    // The same state as in the run without a cancel: the run had already failed, and the late
    // cancel adds no second report.
    EXPECT_EQ(tree.Root()->Child(0)->StateIndex(), 4);
}
