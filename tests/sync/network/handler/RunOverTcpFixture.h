#pragma once

#include "FakeApp.h"
#include "FakeAppFilesSupport.h"
#include "HandlerNetworkFixture.h"
#include "NetworkSwitch.h"

#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "SyncRunProbes.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncTreeNode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

// A synchronisation run with a fake app over TCP: the network handler started on the host
// database of the run tests' checklist and app databases (made alike), whose folder the app
// serves, and a comparison whose app storage is the granted app's connection.
class RunOverTcpFixture : public HandlerNetworkFixture
{
protected:
    void SetUp() override
    {
        HandlerNetworkFixture::SetUp();
        if (HasFatalFailure())
            return;
        synchronisation::TAppContext::OnSyncronisationEnd = [this] { ++Notices; };
        Start();
        if (HasFatalFailure())
            return;
        Comparison.CreateAlike();
    }
    void TearDown() override
    {
        Switch.Connection.reset();
        Comparison.Free();
        synchronisation::TAppContext::OnSyncronisationEnd = nullptr;
        HandlerNetworkFixture::TearDown();
    }

    // Connects the app, says yes and hands its connection to the switch.
    void Grant(fakeapp::FakeApp &App)
    {
        const size_t asked = Questions->Asked.size();
        ASSERT_TRUE(App.Connect(fakeapp::FakeApp::Discover()));
        ASSERT_TRUE(linktest::ServeMainUntil([&] { return Questions->Asked.size() > asked; }));
        Switch.Connection = Questions->Asked.back();
        Questions->OnAnswer(Switch.Connection, true, true);
        ASSERT_TRUE(
            App.WaitFor([](const fakeapp::FakeApp &a) { return a.Commands().size() == 2; }));
    }

    // Loads both sides over the network, chooses automatically and runs; the run's last
    // report line.
    QString RunOnce()
    {
        Comparison.Load();
        Comparison.AutoSelect();
        Tree.Clear();
        const QList<int> events = Comparison.Run(&Tree, &Bar);
        EXPECT_EQ(events.value(events.size() - 1), 2);
        return Tree.Root()->Count() ? Tree.Root()->Child(Tree.Root()->Count() - 1)->Text()
                                    : QString();
    }

    // The number of database uploads (request 12) the app was sent.
    static long Uploads(const fakeapp::FakeApp &App)
    {
        const std::vector<std::uint8_t> requests = App.Requests();
        return long(std::count(requests.begin(), requests.end(), 12));
    }

    // A run with an app that leaves at the first picture crossing once the run has begun:
    // the report names the broken connection, the app got no database and its connection is
    // closed; its database file is as before.
    void RunUntilTheAppLeaves(const QByteArray &DeviceId)
    {
        const QByteArray appDatabase = fakeapp::ReadFile(Data.AppPath());
        std::atomic<bool> armed { false };
        {
            fakeapp::FakeApp app(Data.Folder(), "Tablet", DeviceId);
            app.BeforeAnswer = [&armed](const QByteArray &Request, QByteArray &) {
                const std::uint8_t kind = fakeapp::RequestKind(Request);
                return !(armed && (kind == 3 || kind == 4)
                    && fakeapp::RequestPath(Request).contains(QStringLiteral("Images/")));
            };
            Grant(app);
            Comparison.Load();
            Comparison.AutoSelect();
            armed = true;
            Tree.Clear();
            Comparison.Run(&Tree, &Bar);
            QStringList report;
            for (int i = 0; i < Tree.Root()->Count(); ++i)
                report << Tree.Root()->Child(i)->Text();
            EXPECT_TRUE(report.join(QLatin1Char('\n'))
                            .contains(QStringLiteral("Die Verbinding mit dem Gerät wurde "
                                                     "unterbrochen.")))
                << report.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(Uploads(app), 0) << "no upload";
            EXPECT_TRUE(app.Closed());
        }
        Comparison.Free();
        EXPECT_TRUE(fakeapp::ReadFile(Data.AppPath()) == appDatabase) << "the app's database stays";
    }

    pellixtest::PellixTestDatabases Data;
    pellixtest::RunProbe Probe;
    fakeapp::NetworkSwitch Switch { Probe };
    pellixtest::PellixComparison Comparison { Data, &Switch };
    synchronisation::TSyncProgressTree Tree;
    synchronisation::TSyncProgressBar Bar;
    int Notices = 0;
};
