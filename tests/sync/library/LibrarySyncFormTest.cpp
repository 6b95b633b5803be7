// The synchronisation window as the library makes it, with an app on the network: the user
// grants the app in the question window, the hidden window shows itself modally and loads
// the app's database beside the host's; an app that drops while its data loads leaves the
// window on the first steps.
#include "FakeApp.h"
#include "LibraryFixture.h"
#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncTreeData.h"
#include "sync/network/SyncHandler.h"
#include "sync/ui/SyncAskForm.h"
#include "sync/ui/SyncAskService.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncLocalAddresses.h"

#include "platform/widgets/RibbonItem.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace synchronisation;
using librarytest::LibraryTest;

namespace {

const QByteArray DeviceId("8d41c2e0-5f7a-4b39-9e21-0a1b2c3d4e5f");
const TSyncHostCallback NoRecord;

class LibrarySyncFormTest : public LibraryTest
{
protected:
    // Host and app databases alike, the host's as the program's database, and the library
    // started on it and listening.
    void startWith(pellixtest::PellixTestDatabases &Data)
    {
        writeServerDb(pellixData(), QStringLiteral("PX2022"));
        {
            pellixtest::PellixComparison comparison { Data };
            comparison.CreateAlike();
        }
        Data.App().Close();
        ASSERT_TRUE(QFile::copy(Data.HostPath(), pellixData() + QStringLiteral("/Data.db3")));
        ASSERT_EQ(InitialiseV4(nullptr, syncPellixData, 2022, 1, 0, 0, &NoRecord, &NoRecord,
                      &NoRecord, 0, 1, &NoRecord, &NoRecord),
            1);
        ASSERT_TRUE(librarytest::ServeMainUntil(
            [] { return SyncHandler() && SyncHandler()->IsListenToNetwork(); }));
    }
};

// Rows of the comparison tree by the sides whose items they hold ("both", "local", "other").
void countSides(const TSyncTreeData *Row, QMap<QString, int> &Out)
{
    for (int i = 0; i < Row->ItemCount(); ++i) {
        const TSyncTreeData *row = Row->Items(i);
        ++Out[row->LocalItem() && row->OtherItem() ? QStringLiteral("both")
                : row->LocalItem()                 ? QStringLiteral("local")
                                                   : QStringLiteral("other")];
        countSides(row, Out);
    }
}

// What the window showed once it had shown itself and ended its loads; it is then closed.
struct Seen
{
    bool modal = false;
    TVisibleContent content = vcHelp;
    QMap<QString, int> sides;
    int topBoth = 0;
    bool other = false;
    int devices = -1;
    int result = -1;
};

// Serves the main thread until the window shows itself; then, once Done holds, notes what
// it shows and closes it with its close button.
Seen awaitWindow(const std::function<bool(TSyncForm &)> &Done)
{
    Seen seen;
    bool closed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TSyncForm *form = SyncForm();
        if (!form || !form->isVisible() || form->Storages().IsLoadingStorage() || !Done(*form))
            return;
        poll.stop();
        seen.modal = form->isModal();
        seen.content = form->VisibleContent();
        seen.other = form->Storages().CurrentOtherStorage() != nullptr;
        seen.devices = int(form->Storages().StorageList(1)->size());
        if (TSyncTreeRoot *root = form->Storages().CurrentTreeRoot()) {
            countSides(root, seen.sides);
            for (int i = 0; i < root->ItemCount(); ++i)
                seen.topBoth += root->Items(i)->LocalItem() && root->Items(i)->OtherItem();
        }
        QObject::connect(form, &QDialog::finished, [&](int Result) {
            seen.result = Result;
            closed = true;
        });
        form->WinCloseClick();
    });
    poll.start(20);
    EXPECT_TRUE(librarytest::ServeMainUntil([&] { return closed; }));
    return seen;
}

} // namespace

TEST_F(LibrarySyncFormTest, GrantedAppShowsTheHiddenWindowWithBothSides)
{
    pellixtest::PellixTestDatabases data;
    ASSERT_NO_FATAL_FAILURE(startWith(data));
    ASSERT_NE(SyncForm(), nullptr);
    EXPECT_FALSE(SyncForm()->isVisible());

    fakeapp::FakeApp app(data.Folder(), "Tablet", DeviceId);
    ASSERT_TRUE(app.Connect(fakeapp::FakeApp::Discover()));
    ASSERT_TRUE(
        librarytest::ServeMainUntil([] { return SyncAskForm() && SyncAskForm()->isVisible(); }));
    EXPECT_EQ(SyncAskForm()->Button2->text(), QStringLiteral("Ja"));
    SyncAskForm()->Button2->click();

    const Seen seen
        = awaitWindow([](TSyncForm &Form) { return Form.Storages().CurrentOtherStorage(); });
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.other);
    EXPECT_EQ(seen.content, vcData);
    EXPECT_EQ(seen.result, 1);
    // Both sides are bound: the top rows hold the host's and the app's item.
    EXPECT_EQ(seen.topBoth, 2);
    EXPECT_GT(seen.sides.value(QStringLiteral("both")), 2);
    app.Close();
}

TEST_F(LibrarySyncFormTest, AppDroppingWhileItsDataLoadsLeavesTheFirstSteps)
{
    pellixtest::PellixTestDatabases data;
    ASSERT_NO_FATAL_FAILURE(startWith(data));

    fakeapp::FakeApp app(data.Folder(), "Tablet", DeviceId);
    // The first file request of the load ends the connection instead of an answer.
    app.BeforeAnswer = [](const QByteArray &, QByteArray &) { return false; };
    ASSERT_TRUE(app.Connect(fakeapp::FakeApp::Discover()));
    ASSERT_TRUE(
        librarytest::ServeMainUntil([] { return SyncAskForm() && SyncAskForm()->isVisible(); }));
    SyncAskForm()->Button2->click();

    const Seen seen = awaitWindow([](TSyncForm &Form) {
        return Form.Storages().StorageList(1)->isEmpty() && !Form.Storages().CurrentOtherStorage();
    });
    EXPECT_TRUE(seen.modal);
    EXPECT_FALSE(seen.other);
    EXPECT_EQ(seen.devices, 0);
    EXPECT_EQ(seen.content, vcHelp);
    EXPECT_EQ(
        SyncForm()->BtnSource()->Caption(), QStringLiteral(" < bitte wählen oder hinzufügen >"));
    EXPECT_GT(seen.sides.value(QStringLiteral("local")), 0);
    EXPECT_EQ(seen.sides.value(QStringLiteral("both")), 0);
    EXPECT_EQ(seen.topBoth, 0);
    app.Close();
}

// The port option: a free port moves the listener there, a port another socket holds shows
// the note and is tried again by the timer until it is free.
TEST_F(LibrarySyncFormTest, PortMovesTheListenerAndIsRetriedWhileHeld)
{
    pellixtest::PellixTestDatabases data;
    ASSERT_NO_FATAL_FAILURE(startWith(data));
    TSyncForm *form = SyncForm();
    ASSERT_NE(form, nullptr);
    form->show();
    ASSERT_TRUE(librarytest::ServeMainUntil([form] { return form->isVisible(); }));
    TSyncHandler *handler = SyncHandler();
    EXPECT_EQ(form->editPort()->text(), handler->TCPPort());
    EXPECT_FALSE(form->btnApplyPort()->isEnabled());
    const auto caption = [form] {
        return form->IPPortDisplay()->findChild<QLabel *>(QStringLiteral("IPPortCaption"))->text();
    };

    form->editPort()->setValue(18391);
    EXPECT_TRUE(form->btnApplyPort()->isEnabled());
    form->editPort()->setValue(handler->TCPPort().toInt());
    EXPECT_FALSE(form->btnApplyPort()->isEnabled()) << "back to the current port";
    form->editPort()->setValue(18391);
    form->btnApplyPort()->click();
    ASSERT_TRUE(librarytest::ServeMainUntil([handler] {
        return handler->TCPPort() == QStringLiteral("18391") && handler->IsListenToNetwork();
    }));
    ASSERT_TRUE(librarytest::ServeMainUntil([&] {
        return caption().endsWith(QStringLiteral("Port: 18391"));
    })) << caption().toStdString();
    EXPECT_TRUE(caption().startsWith(QStringLiteral("IP: ")));
    {
        fakeapp::FakeApp app(data.Folder(), "Tablet", DeviceId);
        EXPECT_TRUE(app.Connect(18391));
        app.Close();
    }

    // Another socket holds the next port.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(18392);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    form->ConnectTimer->setInterval(50);
    form->editPort()->setValue(18392);
    form->btnApplyPort()->click();
    ASSERT_TRUE(librarytest::ServeMainUntil([&] {
        return caption() == QStringLiteral("Verbindung nicht möglich (der Port ist belegt).");
    })) << caption().toStdString();
    EXPECT_TRUE(form->ConnectTimer->isActive() || handler->IsPortInUse());
    ::close(held);
    ASSERT_TRUE(librarytest::ServeMainUntil([&] {
        return handler->IsListenToNetwork() && caption().endsWith(QStringLiteral("Port: 18392"));
    })) << caption().toStdString();
    {
        fakeapp::FakeApp app(data.Folder(), "Tablet", DeviceId);
        EXPECT_TRUE(app.Connect(18392));
        app.Close();
    }
    form->hide();
}

// The options go into the handler's configuration values in the host database once the
// first show has read them, and a new window of the next start shows them again.
TEST_F(LibrarySyncFormTest, OptionsAreWrittenAndReadByTheNextWindow)
{
    pellixtest::PellixTestDatabases data;
    ASSERT_NO_FATAL_FAILURE(startWith(data));
    TSyncForm *form = SyncForm();
    form->show();
    ASSERT_TRUE(librarytest::ServeMainUntil([form] { return form->isVisible(); }));
    ASSERT_TRUE(
        librarytest::ServeMainUntil([form] { return !form->Storages().IsLoadingStorage(); }));
    for (const char *name : { "EasyView", "AutoReload", "JitLoading", "FindConflicts" }) {
        auto *box = form->findChild<QCheckBox *>(QString::fromLatin1(name));
        ASSERT_TRUE(box) << name;
        EXPECT_TRUE(box->isChecked()) << name << " without a stored value";
        box->setChecked(false);
    }
    form->AutoSort()->setCurrentIndex(1);
    QString value;
    ASSERT_TRUE(SyncHandler()->Configs().TryGetValue(QStringLiteral("easyview"), value));
    EXPECT_EQ(value, QStringLiteral("0"));
    ASSERT_TRUE(SyncHandler()->Configs().TryGetValue(QStringLiteral("autosort"), value));
    EXPECT_EQ(value, QStringLiteral("1"));
    form->hide();
    Finalize();

    ASSERT_EQ(InitialiseV4(nullptr, syncPellixData, 2022, 1, 0, 0, &NoRecord, &NoRecord, &NoRecord,
                  0, 1, &NoRecord, &NoRecord),
        1);
    form = SyncForm();
    ASSERT_NE(form, nullptr);
    form->show();
    ASSERT_TRUE(librarytest::ServeMainUntil([form] { return form->isVisible(); }));
    for (const char *name : { "EasyView", "AutoReload", "JitLoading", "FindConflicts" })
        EXPECT_FALSE(form->findChild<QCheckBox *>(QString::fromLatin1(name))->isChecked()) << name;
    EXPECT_EQ(form->AutoSort()->currentIndex(), 1);
    ASSERT_TRUE(
        librarytest::ServeMainUntil([form] { return !form->Storages().IsLoadingStorage(); }));
    form->hide();
}

// More than one local address: the warning button lists the ones not shown, one per line
// after an empty line; with one address it stays hidden.
TEST_F(LibrarySyncFormTest, SeveralAddressesOfferTheOthers)
{
    pellixtest::PellixTestDatabases data;
    ASSERT_NO_FATAL_FAILURE(startWith(data));
    TSyncForm *form = SyncForm();
    SetLocalAddressProvider([] {
        return QStringList { QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6"),
            QStringLiteral("10.0.0.7") };
    });
    form->show();
    ASSERT_TRUE(librarytest::ServeMainUntil([form] { return form->isVisible(); }));
    form->RefreshNetworkDisplay();
    EXPECT_FALSE(form->IPPortWarn()->isHidden());
    EXPECT_TRUE(form->IPPortDisplay()
                    ->findChild<QLabel *>(QStringLiteral("IPPortCaption"))
                    ->text()
                    .startsWith(QStringLiteral("IP: 10.0.0.5   |   Port: ")));
    dialogs->ClearCalls();
    form->IPPortWarn()->click();
    const QList<platform::dialogs::TDialogCall> calls = dialogs->Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].text,
        QStringLiteral("Der Rechner hat mehr als eine IP-Adresse. Falls die angezeigte IP-Adresse "
                       "nicht funktioniert, versuchen Sie auch folgende:\r\r10.0.0.6\r10.0.0.7"));
    EXPECT_EQ(calls[0].caption, form->windowTitle());
    SetLocalAddressProvider([] { return QStringList { QStringLiteral("10.0.0.5") }; });
    form->RefreshNetworkDisplay();
    EXPECT_TRUE(form->IPPortWarn()->isHidden());
    SetLocalAddressProvider(nullptr);
    ASSERT_TRUE(
        librarytest::ServeMainUntil([form] { return !form->Storages().IsLoadingStorage(); }));
    form->hide();
}
