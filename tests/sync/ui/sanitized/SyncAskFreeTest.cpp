#include "SocketLinkSupport.h"

#include "sync/network/SyncConnection.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncQuestionService.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncAskForm.h"
#include "sync/ui/SyncAskService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>

#include <thread>

using namespace synchronisation;
using linktest::Opening;
using linktest::ServeMainUntil;
using linktest::SocketLink;

namespace {

int AskWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += dynamic_cast<TSyncAskForm *>(widget) ? 1 : 0;
    return count;
}

} // namespace

// The library ends while a device waits for its question and the window's display is still
// queued: once both are freed, spinning the event loop runs nothing of them.
TEST(SyncAskFreeTest, FreedWithAQuestionWaitingAndAShowQueued)
{
    InitializeLanguageUnit();
    SetLanguage(SyncLanguageGerman);
    InstallSyncAskService();
    TSyncHandler *handler = CreateSyncHandler();
    int answers = 0;

    // A device on the window with its display queued.
    auto shownLink = std::make_shared<SocketLink>();
    shownLink->Write(Opening("Tablet Anna", 0, true, 6));
    const auto shown = std::make_shared<TSyncConnection>(shownLink, 2.5f);
    const auto service = SyncQuestionService();
    service->SetOnAnswer([&](const std::shared_ptr<TSyncConnection> &, bool, bool) { ++answers; });
    service->Add(shown);
    ASSERT_NE(SyncAskForm(), nullptr);
    EXPECT_FALSE(SyncAskForm()->isVisible());
    SyncAskForm()->Answer(0, true, true); // and an answer queued as well
    service->Add(shown);

    // A second device whose question is still in the handler's queue.
    const int key = 0;
    auto waitingLink = std::make_shared<SocketLink>();
    waitingLink->Write(Opening("iPhone Bernd", 0, true, 6));
    std::thread([&] { handler->ConnectionOpened(&key, waitingLink); }).join();
    EXPECT_EQ(waitingLink->Commands(), std::vector<std::uint8_t> { 11 });

    FreeSyncHandler();
    ReleaseSyncAskService();
    EXPECT_EQ(AskWindows(), 0);

    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(AskWindows(), 0) << "no queued question made the window again";
    EXPECT_EQ(SyncAskForm(), nullptr);
    EXPECT_EQ(answers, 0) << "the queued answer went with the window";
    EXPECT_EQ(SyncQuestionService(), nullptr);
    InitializeLanguageUnit();
}
