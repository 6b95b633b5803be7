#pragma once

#include "NetworkTestFixture.h"
#include "SocketLinkSupport.h"

#include "db/DatabaseHandler.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncQuestionService.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The question window as the tests script it: it keeps every connection it is asked about,
// and the test answers through OnAnswer.
class ScriptedQuestions : public synchronisation::ISyncQuestionService
{
public:
    void SetOnAnswer(synchronisation::TOnConnectionAnswer Event) override
    {
        OnAnswer = std::move(Event);
    }
    void Add(const std::shared_ptr<synchronisation::TSyncConnection> &Connection) override
    {
        Asked.push_back(Connection);
    }
    void Rem(synchronisation::TSyncConnection *Connection) override
    {
        Removed.push_back(Connection);
    }
    synchronisation::TOnConnectionAnswer OnAnswer;
    std::vector<std::shared_ptr<synchronisation::TSyncConnection>> Asked;
    std::vector<synchronisation::TSyncConnection *> Removed;
};

// The network handler started on a real SQLite host database inside the private network
// namespace, with scripted questions and its log and state changes recorded.
class HandlerNetworkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
            << "the network handler starts only inside scripts/lib/netns-run";
        ASSERT_TRUE(Dir.isValid());
        synchronisation::SetNetworkListenAddress(QStringLiteral("127.0.0.1"));
        Database = db::TDatabaseHandler::FromFile(db::dftSqlite,
            db::TDatabaseConfigOptions::Empty(), Dir.filePath(QStringLiteral("Host.db3")));
        Questions = std::make_shared<ScriptedQuestions>();
        synchronisation::SetSyncQuestionService(Questions);
        Handler = synchronisation::CreateSyncHandler();
        Handler->OnLog = [this](synchronisation::TSyncLogLevel level, const QString &caption,
                             const QString &text) {
            Logged << QStringLiteral("%1|%2|%3").arg(int(level)).arg(caption, text);
        };
        Handler->OnStateChanged = [this](std::int32_t which, bool value) {
            States << QStringLiteral("%1:%2").arg(which).arg(value);
        };
    }
    void TearDown() override
    {
        synchronisation::FreeSyncHandler();
        synchronisation::SetSyncQuestionService(nullptr);
    }
    // Application: the product whose handler listens (its TCP port and message tag).
    void Start(bool Remote = false,
        synchronisation::TSyncApplication Application = synchronisation::syncAppPellix)
    {
        Handler->SetHostIdentity({ QStringLiteral("PC1"), QStringLiteral("U1"), Remote });
        Handler->Initialise(Database.get(), Application, 2015.0f, 2022);
        ASSERT_TRUE(linktest::ServeMainUntil([&] { return Handler->IsListenToNetwork(); }));
    }

    QTemporaryDir Dir;
    std::unique_ptr<db::TDatabaseHandler> Database;
    std::shared_ptr<ScriptedQuestions> Questions;
    synchronisation::TSyncHandler *Handler = nullptr;
    QStringList Logged;
    QStringList States;
};
