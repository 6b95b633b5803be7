/*
 * Plays mobile apps over real TCP connections against a listening handler and answers the question
 * window that their connections raise. An app sends its version and opening data, the window gets
 * a tab for it, and a click on a button reaches the app as a one-byte command. The window and part
 * of the handler's work need the main thread, on which the tests run as well, so waiting goes
 * through ServeMainUntil rather than a blocking call. Two tests need no app: one checks the choice
 * remembered by the USB hint, the other the list of local addresses.
 */
#include "SocketLinkSupport.h"

#include "db/DatabaseHandler.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncValues.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncConnectionLink.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncQuestionService.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncAskForm.h"
#include "sync/ui/SyncAskService.h"
#include "sync/ui/SyncLocalAddresses.h"
#include "sync/ui/SyncUSBInfo.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace synchronisation;
using linktest::Opening;
using linktest::ServeMainUntil;

namespace {

constexpr std::uint16_t AppPort = 18279;

bool InPrivateNetworkNamespace()
{
    const QList<QNetworkInterface> faces = QNetworkInterface::allInterfaces();
    return faces.size() == 1 && faces.front().flags().testFlag(QNetworkInterface::IsLoopBack);
}

// A mobile app as the library meets it: a TCP connection that sends its version and its
// opening data and reads the library's one-byte commands.
class FakeApp
{
public:
    FakeApp()
        : FFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
    }
    ~FakeApp() { Close(); }
    bool Connect(const QByteArray &Name)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(AppPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // One attempt without a retry, so the handler must already be listening. A socket that
        // could not be made is -1, and connect fails on it as well.
        if (::connect(FFd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0)
            return false;
        // The version goes out as the four raw bytes of a float in this machine's byte order, and
        // it has to precede the opening data.
        const float version = 2015.0f;
        Send(QByteArray(reinterpret_cast<const char *>(&version), 4));
        Send(Opening(Name, 0, true, 6));
        return true;
    }
    // MSG_NOSIGNAL keeps a connection already closed by the library from ending the test process
    // with SIGPIPE. The result is ignored, so a failed send shows only in what the library does
    // next.
    void Send(const QByteArray &Bytes)
    {
        ::send(FFd, Bytes.constData(), size_t(Bytes.size()), MSG_NOSIGNAL);
    }
    // The next byte from the library while serving the main thread; -1 at the end of the
    // connection, -2 when nothing came in time.
    int NextByte()
    {
        int result = -2;
        ServeMainUntil([&] {
            // Polls with a zero time limit and returns at once, so the main thread is served
            // between two tries. A blocking recv here would hold up the very thread that has to
            // produce the byte.
            pollfd p { FFd, POLLIN, 0 };
            if (::poll(&p, 1, 0) <= 0)
                return false;
            char byte = 0;
            const ssize_t n = ::recv(FFd, &byte, 1, 0);
            // recv gives 0 at an orderly end and -1 on an error, and both become -1 here. The cast
            // keeps bytes from 128 upwards positive, so that they cannot be taken for -1 or -2.
            result = n == 1 ? int(std::uint8_t(byte)) : -1;
            return true;
        });
        return result;
    }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

class SyncAskNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InPrivateNetworkNamespace())
            << "the network handler starts only inside scripts/lib/netns-run";
        // Skipped before anything is installed; TearDown still runs after a skip.
        if (!TcpLinkCanReadRaw())
            GTEST_SKIP() << "the TCP transport offers no raw read of the app's opening data";
        ASSERT_TRUE(Dir.isValid());
        TAppContext::AppDataType = syncPellixData;
        TAppContext::YearVersion = 2022;
        TSyncAppData::SetDataType(syncPellixData);
        InitializeLanguageUnit();
        SetLanguage(SyncLanguageGerman);
        SetNetworkListenAddress(QStringLiteral("127.0.0.1"));
        Database = db::TDatabaseHandler::FromFile(db::dftSqlite,
            db::TDatabaseConfigOptions::Empty(), Dir.filePath(QStringLiteral("Host.db3")));
        InstallSyncAskService();
        Handler = CreateSyncHandler();
        // Callback and identity are set before Initialise, so a connection that comes in as soon
        // as the port is open already finds them.
        Handler->OnConnection = [this](const std::shared_ptr<TSyncConnection> &c, bool flag) {
            Joined.push_back({ c, flag });
        };
        Handler->SetHostIdentity({ QStringLiteral("PC1"), QStringLiteral("U1"), false });
        Handler->Initialise(Database.get(), syncAppPellix, 2015.0f, 2022);
        // FakeApp::Connect does not retry, so no test may begin before the handler reports that it
        // listens.
        ASSERT_TRUE(ServeMainUntil([&] { return Handler->IsListenToNetwork(); }));
    }
    void TearDown() override
    {
        // The handler goes first, so that no queued question makes the window again.
        FreeSyncHandler();
        ReleaseSyncAskService();
        // The option is shared by the whole process and the USB hint test turns it off, so it is
        // turned on again for the next test.
        SyncWindowOptions().ShowUSBNote = true;
        InitializeLanguageUnit();
    }
    // Waits until the window shows Count tabs.
    TSyncAskForm *Asking(int Count)
    {
        // Visibility has to agree with the count: Asking(0) waits for a window that exists, has no
        // tabs and is hidden. The result is null when that state does not come in time.
        const bool shown = ServeMainUntil([&] {
            return SyncAskForm() && SyncAskForm()->Tabs->count() == Count
                && SyncAskForm()->isVisible() == (Count > 0);
        });
        return shown ? SyncAskForm() : nullptr;
    }

    // Declared before Database, so it is destroyed after it: the database file is closed before
    // its folder is removed.
    QTemporaryDir Dir;
    std::unique_ptr<db::TDatabaseHandler> Database;
    TSyncHandler *Handler = nullptr;
    std::vector<std::pair<std::shared_ptr<TSyncConnection>, bool>> Joined;
};

} // namespace

TEST_F(SyncAskNetworkTest, YesGrantsTheAppAndNothingButTheQuestionComesBefore)
{
    FakeApp app;
    ASSERT_TRUE(app.Connect("Tablet Anna"));
    TSyncAskForm *form = Asking(1);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Tabs->tabText(0), QStringLiteral("Tablet Anna"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Tablet Anna (127.0.0.1)"));
    // Reading the question's command, 11, empties the stream, so the next byte must stem from the
    // click.
    EXPECT_EQ(app.NextByte(), 11);

    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(app.NextByte(), 10) << "the grant is the first thing after the question";
    ASSERT_TRUE(ServeMainUntil([&] { return Joined.size() == 1; }));
    EXPECT_EQ(Joined[0].first->DisplayName(), QStringLiteral("Tablet Anna"));
    EXPECT_TRUE(Joined[0].second);
    EXPECT_EQ(Joined[0].first->Authorisation(), syncAuthorised);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SyncAskNetworkTest, NoRefusesTheAppAndEndsItsConnection)
{
    FakeApp first;
    FakeApp second;
    ASSERT_TRUE(first.Connect("Tablet Anna"));
    ASSERT_NE(Asking(1), nullptr);
    // The second app connects only after the first has its tab, which fixes the order of the tabs.
    // The click below therefore concerns the first app.
    ASSERT_TRUE(second.Connect("iPhone Bernd"));
    TSyncAskForm *form = Asking(2);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(first.NextByte(), 11);
    EXPECT_EQ(second.NextByte(), 11);

    QTest::mouseClick(form->Button1, Qt::LeftButton);
    // The refusal arrives in three steps that must keep this order: the answer 12, the transport's
    // 14, then the end of the connection, which NextByte reports as -1.
    EXPECT_EQ(first.NextByte(), 12);
    EXPECT_EQ(first.NextByte(), 14) << "the transport's goodbye";
    EXPECT_EQ(first.NextByte(), -1) << "the refused app's connection ends";
    EXPECT_TRUE(form->isVisible()) << "the second app still waits";
    EXPECT_EQ(form->Label2->text(), QStringLiteral("iPhone Bernd (127.0.0.1)"));
    EXPECT_TRUE(Joined.empty());
}

TEST_F(SyncAskNetworkTest, AnAppThatLeavesBeforeTheAnswerLosesItsTab)
{
    FakeApp app;
    ASSERT_TRUE(app.Connect("Tablet Anna"));
    ASSERT_NE(Asking(1), nullptr);
    app.Close();
    ASSERT_NE(Asking(0), nullptr);
    // The window closed itself; no button was pressed.
    EXPECT_EQ(SyncAskForm()->result(), TSyncAskForm::mrClose);
    EXPECT_TRUE(SyncAskForm()->WaitingConnections().empty());
}

TEST_F(SyncAskNetworkTest, ANameWithMarkupOrOfAnyLengthLeavesTheAddressReadable)
{
    // One name would vanish in part if the label read it as markup, and the other, 300 wide
    // letters, would push the address out of sight if the label did not make room.
    for (const QByteArray &name :
        { QByteArray("<font color=white>Tablet Anna</font> <!--"), QByteArray(300, 'M') }) {
        SCOPED_TRACE(name.left(40).toStdString());
        FakeApp app;
        ASSERT_TRUE(app.Connect(name));
        TSyncAskForm *form = Asking(1);
        ASSERT_NE(form, nullptr);
        const QString shown = form->Label2->text();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" (127.0.0.1)"))) << shown.toStdString();
        // What the label draws is the whole text, not what markup makes of it.
        const int drawn = form->Label2->fontMetrics().horizontalAdvance(shown);
        // A label that interpreted the markup would ask for the width of the shorter, stripped
        // text. The next check is about the real width: the text must fit without being cut.
        EXPECT_GE(form->Label2->sizeHint().width(), drawn);
        EXPECT_LE(drawn, form->Label2->width());
        EXPECT_EQ(form->Tabs->tabText(0), QString::fromUtf8(name));
        // The next pass waits for exactly one tab, so this app's tab has to be gone first.
        app.Close();
        ASSERT_NE(Asking(0), nullptr);
    }
}

TEST_F(SyncAskNetworkTest, TheUsbHintRemembersDoNotShowAgainInTheHostDatabase)
{
    // In its form state the box is hidden and disabled: OK only closes.
    {
        TSyncUSBInfo hint;
        EXPECT_TRUE(hint.CheckBox1->isHidden());
        EXPECT_FALSE(hint.CheckBox1->isEnabled());
        EXPECT_FALSE(hint.CheckBox1->isChecked());
        hint.open();
        QTest::mouseClick(hint.Button1, Qt::LeftButton);
        EXPECT_FALSE(hint.isVisible());
        EXPECT_EQ(hint.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(SyncWindowOptions().ShowUSBNote);
    // The default "-" comes back, which shows that the key is absent and not merely stored with an
    // empty value.
    EXPECT_EQ(Handler->Configs().AsString(QStringLiteral("nousbnote"), QStringLiteral("-")),
        QStringLiteral("-"));
    EXPECT_EQ(Database->CalcString(
                  QStringLiteral("SELECT COUNT(*) FROM [Synchronisation] WHERE [Type]=4")),
        QStringLiteral("0"));

    // Ticked: the choice is kept in the options and in the handler's stored configuration.
    TSyncUSBInfo hint;
    // The box starts out disabled, as checked above, so the test enables it before ticking it.
    hint.CheckBox1->setEnabled(true);
    hint.CheckBox1->setChecked(true);
    hint.open();
    QTest::mouseClick(hint.Button1, Qt::LeftButton);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_EQ(hint.result(), QDialog::Accepted);
    EXPECT_FALSE(SyncWindowOptions().ShowUSBNote);
    TSyncValues stored;
    // The row holds all settings in one encoded text. Decoding it lets the test compare this one
    // key exactly, whatever else is stored beside it.
    stored.Decode(Database->CalcString(
        QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type]=4")));
    EXPECT_EQ(stored.AsString(QStringLiteral("nousbnote"), QString()), QStringLiteral("1"));
}

TEST_F(SyncAskNetworkTest, TheComputersAddressesLeaveLoopbackOut)
{
    // The namespace has loopback only: the help names no address of the computer.
    EXPECT_TRUE(LocalAddresses().isEmpty()) << LocalAddresses().join(u' ').toStdString();
}
