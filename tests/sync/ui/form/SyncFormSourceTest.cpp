// The commands of the chosen source by the kind of external storage (a Dropbox account's
// storage is a fake here: there is no cloud), removing an account, and the network status
// item with the address line of the first steps.
#include "SyncFakeDropbox.h"
#include "SyncFormSupport.h"
#include "SyncHeldPort.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncSettingsTable.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/ui/SyncLocalAddresses.h"
#include "sync/ui/SyncTreeLock.h"

#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

using namespace synchronisation;
using namespace synctest;

namespace {

// Chosen, loaded, and the tree's lock free again (the status refresh after a load takes it).
void chooseIdle(TSyncForm &Form, TSyncStorage *Storage)
{
    Form.Storages().ApplyOtherStorage(Storage);
    ASSERT_TRUE(ServeUntil([&Form] {
        return !Form.Storages().IsLoadingStorage() && !synchronisation::IsTreeLocked(false);
    }));
}

platform::widgets::RibbonItem *named(TSyncForm &Form, const char *Name)
{
    return Form.findChild<platform::widgets::RibbonItem *>(QString::fromLatin1(Name));
}

} // namespace

// Availability and the source menu for each kind of external storage: the run and the
// selection once both sides are loaded, the row commands by the selected row's level, the
// deletion unless the source is read-only, and the menu items of the kind.
TEST_F(FormTest, CommandsByExternalKind)
{
    ShowAndLoad();
    AccountTable accounts(FDir.filePath(QStringLiteral("Accounts.db3")));
    ASSERT_EQ(accounts.table->Accounts().size(), 1u);
    struct Case
    {
        const char *kind;
        TSyncStorageType type;
        bool readOnly;
        bool closeFile;
        bool removeAccount;
    };
    int n = 0;
    for (const Case &c : { Case { "network", syncNetwork, false, false, false },
             Case { "dropbox", syncCloud, false, false, true },
             Case { "backup folder", syncBackup, false, true, false },
             Case { "synchronisation file", syncFile, true, true, false },
             Case { "device", syncUSBDroid, false, false, false } }) {
        SCOPED_TRACE(c.kind);
        const QString name = QStringLiteral("Quelle%1").arg(++n);
        const QString path
            = MetaFile(name + QStringLiteral(".db3"), Rows(2, QStringLiteral("Liste")));
        std::shared_ptr<TFormStorage> other;
        if (c.type == syncCloud)
            other = std::make_shared<TFakeDropboxStorage>(
                path, name, accounts.table->Accounts().front());
        else
            other = std::make_shared<TFormStorage>(path, syncSideOther, c.type, name);
        other->ReadOnly = c.readOnly;
        Form->Storages().AddStorage(other, false);
        ASSERT_NO_FATAL_FAILURE(chooseIdle(*Form, other.get()));
        ASSERT_EQ(Form->Storages().CurrentOtherStorage(), other.get());
        ASSERT_EQ(Form->VisibleContent(), vcData);

        SetSelectedTreeData(nullptr);
        Form->ToggleButtons();
        EXPECT_TRUE(Form->btnStart()->Enabled());
        EXPECT_TRUE(Form->btnSelect()->Enabled());
        EXPECT_FALSE(Form->btnInfoToggle()->Enabled()) << "no row";
        EXPECT_FALSE(Form->btnDelete()->Enabled()) << "no row";
        EXPECT_FALSE(Form->btnCompare()->Enabled()) << "no row";

        TSyncTreeData *folder = Form->Storages().CurrentTreeRoot()->Items(0);
        ASSERT_TRUE(folder && folder->Node() && folder->ItemCount() > 0);
        ASSERT_EQ(folder->Node()->Level(), 0);
        SetSelectedTreeData(folder->Node());
        Form->ToggleButtons();
        EXPECT_FALSE(Form->btnInfoToggle()->Enabled()) << "top-level row";
        EXPECT_FALSE(Form->btnDelete()->Enabled()) << "top-level row";

        TSyncTreeData *entry = folder->Items(0);
        ASSERT_TRUE(entry->Node());
        SetSelectedTreeData(entry->Node());
        Form->ToggleButtons();
        EXPECT_TRUE(Form->btnInfoToggle()->Enabled());
        EXPECT_EQ(Form->btnDelete()->Enabled(), !c.readOnly);
        EXPECT_EQ(Form->btnCompare()->Enabled(), entry->IsUseable() && entry->SupportsCompare());

        Form->btnCfgPopup();
        EXPECT_EQ(named(*Form, "btnCloseFile")->Visible(), c.closeFile);
        EXPECT_EQ(named(*Form, "btnDBRemove")->Visible(), c.removeAccount);
        EXPECT_TRUE(named(*Form, "btnDBRemove")->Enabled());
        EXPECT_TRUE(named(*Form, "btnUpdOther")->Enabled());

        // The first steps switch every command off.
        Form->SetFirstSteps(true);
        Form->ToggleButtons();
        EXPECT_FALSE(Form->btnStart()->Enabled());
        EXPECT_FALSE(Form->btnSelect()->Enabled());
        EXPECT_FALSE(Form->btnInfoToggle()->Enabled());
        EXPECT_FALSE(Form->btnDelete()->Enabled());
        Form->SetFirstSteps(false);
        SetSelectedTreeData(nullptr);
    }
    // The account's storage must not outlive its account in this test.
    Form->Storages().RemoveStorage(Form->Storages().CurrentOtherStorage());
    EXPECT_TRUE(ServeUntil([] { return !synchronisation::IsTreeLocked(false); }));
}

// Removing the account of the chosen Dropbox storage: refused while the tree is locked
// (beep) or for another kind of source; else the external side goes first, with the account
// row still there, then the row, and the account leaves the table's list.
TEST_F(FormTest, RemovingADropboxAccountClearsTheSideThenDeletesTheAccount)
{
    ShowAndLoad();
    AccountTable accounts(FDir.filePath(QStringLiteral("Accounts.db3")));
    TSyncAccountInfo *account = accounts.table->Accounts().front();
    auto network = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(1, QStringLiteral("A")));
    ASSERT_NO_FATAL_FAILURE(chooseIdle(*Form, network.get()));
    Form->btnDBRemoveClick();
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), network.get()) << "not an account";
    EXPECT_EQ(accounts.rows(), 1);

    TFakeDropboxStorage *cloud = nullptr;
    bool freed = false;
    int rowsWhenFreed = -1;
    {
        auto storage = std::make_shared<TFakeDropboxStorage>(
            MetaFile(QStringLiteral("konto.db3"), Rows(2, QStringLiteral("B"))),
            QStringLiteral("konto"), account);
        storage->OnFreed = [&] {
            freed = true;
            rowsWhenFreed = accounts.rows();
        };
        cloud = storage.get();
        Form->Storages().AddStorage(storage, false);
    }
    ASSERT_NO_FATAL_FAILURE(chooseIdle(*Form, cloud));
    ASSERT_EQ(Form->Storages().CurrentOtherStorage(), cloud);
    EXPECT_EQ(Form->BtnSource()->Caption(), QStringLiteral("konto"));

    Form->BeginTreeUpdate();
    Form->btnDBRemoveClick();
    EXPECT_EQ(Dialogs->BeepCount(), 1);
    Form->EndTreeUpdate();
    EXPECT_FALSE(freed);
    EXPECT_EQ(accounts.rows(), 1);

    // The finished load's task lets go of the storage, so the window's lists hold the last
    // reference.
    WaitForAsyncTasks();
    Form->btnDBRemoveClick();
    EXPECT_TRUE(freed);
    EXPECT_EQ(rowsWhenFreed, 1) << "the storage goes before the account's row";
    EXPECT_EQ(accounts.rows(), 0);
    EXPECT_TRUE(accounts.table->Accounts().empty());
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), nullptr);
    EXPECT_EQ(Form->VisibleContent(), vcHelp);
    EXPECT_TRUE(ServeUntil([] { return !synchronisation::IsTreeLocked(false); }));
    EXPECT_EQ(Form->Storages().Find(network.get()).get(), network.get()) << "other sources stay";
}

// The network status item follows the listener's state events: image and screen tip of
// "ready" or "not ready" in the current language; other events change nothing.
TEST_F(FormTest, NetworkItemShowsTheListenersState)
{
    MakeForm();
    struct Case
    {
        int which;
        bool value;
        int image;
        TSyncTextKey tip;
        TSyncTextKey footer;
    };
    for (const Case &c : { Case { 1, true, 44, sNetworkReadyTip, sReady },
             Case { 2, false, 44, sNetworkReadyTip, sReady },
             Case { 1, false, 43, sNetworkNotReadyTip, sNotReady } }) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.which).arg(c.value).toStdString());
        Form->OnHandlerStateChanged(c.which, c.value);
        EXPECT_EQ(Form->dxBarStatic1()->property("imageIndex").toInt(), c.image);
        const platform::widgets::RibbonScreenTip tip = Form->dxBarStatic1()->ScreenTip();
        EXPECT_EQ(tip.header, SyncText(sNetworkSync));
        EXPECT_EQ(tip.description, DisplayText(SyncText(c.tip)));
        EXPECT_EQ(tip.footer, SyncText(c.footer));
    }
    EXPECT_EQ(Form->dxBarStatic1()->ScreenTip().footer, QStringLiteral("Nicht Bereit"));
    // A language switch gives the tip its English texts at the next refresh.
    SetLanguage(SyncLanguageEnglish);
    Form->RefreshNetworkDisplay();
    EXPECT_EQ(Form->dxBarStatic1()->ScreenTip().footer, SyncText(sNotReady));
    EXPECT_NE(SyncText(sNotReady), QStringLiteral("Nicht Bereit"));
    SetLanguage(SyncLanguageGerman);
}

// The options tab of the backstage view by the window's state: usable on the first steps and
// the data tree, with the server button there only; out of reach while the tree is locked
// or a storage loads.
TEST_F(FormTest, OptionsTabByTheWindowsState)
{
    ShowAndLoad();
    auto other = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(1, QStringLiteral("Liste")));
    QWidget *na = Form->findChild<QWidget *>(QStringLiteral("OptionsNa"));
    QWidget *options = Form->findChild<QWidget *>(QStringLiteral("OptionsScrollBox"));
    QWidget *server = Form->findChild<QWidget *>(QStringLiteral("SyncServerButton"));
    ASSERT_TRUE(na && options && server);
    TGate gate;
    struct Case
    {
        const char *state;
        std::function<void()> enter;
        std::function<void()> leave;
        bool usable;
        bool serverButton;
    };
    const Case cases[] = {
        { "first steps", [] {}, [] {}, true, true },
        { "data tree", [&] { chooseIdle(*Form, other.get()); }, [] {}, true, true },
        { "message page", [&] { Form->ShowMsg(QStringLiteral("Hinweis"), QString(), false); },
            [&] { Form->HideDlg(); }, true, false },
        { "tree locked", [&] { Form->BeginTreeUpdate(); }, [&] { Form->EndTreeUpdate(); }, false,
            false },
        { "storage loading",
            [&] {
                other->FailAfterLoad = [&gate] { gate.Wait(); };
                Form->Storages().UpdateStorage(other.get());
                ASSERT_TRUE(gate.WaitUntilEntered());
            },
            [&] {
                gate.Open();
                ASSERT_TRUE(WaitLoaded());
                other->FailAfterLoad = nullptr;
            },
            false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        c.enter();
        Form->SyncRibbonPanel()->ShowView(0);
        EXPECT_EQ(na->isHidden(), c.usable);
        EXPECT_EQ(options->isHidden(), !c.usable);
        EXPECT_EQ(server->isEnabled(), c.serverButton);
        Form->SyncRibbonPanel()->HideView();
        c.leave();
    }
}

// The address line of the first steps over the handler's listener, started on a host
// database: nothing before the handler is initialised; then the address and port (the
// warning button with more than one address), the note of a port another socket holds
// (with the retry timer), and the network error of a port the listener cannot take.
TEST_F(FormTest, AddressLineFollowsTheListener)
{
    MakeForm();
    TSyncHandler *handler = SyncHandler();
    ASSERT_TRUE(handler);
    auto *caption = Form->IPPortDisplay()->findChild<QLabel *>(QStringLiteral("IPPortCaption"));
    ASSERT_TRUE(caption);
    caption->setText(QStringLiteral("vorher"));
    Form->RefreshNetworkDisplay();
    EXPECT_EQ(caption->text(), QStringLiteral("vorher")) << "not initialised";

    SetLocalAddressProvider([] {
        return QStringList { QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6") };
    });
    auto host = db::TDatabaseHandler::FromFile(db::dftSqlite, FDir.filePath("Data.db3"));
    handler->Initialise(host.get(), syncAppPellix, 2015.0f, 2022);
    ASSERT_TRUE(ServeUntil([&] { return handler->IsListenToNetwork(); }));
    ASSERT_TRUE(ServeUntil([&] {
        return caption->text() == QStringLiteral("IP: 10.0.0.5   |   Port: ") + handler->TCPPort();
    })) << caption->text().toStdString();
    EXPECT_FALSE(Form->IPPortWarn()->isHidden());
    EXPECT_EQ(Form->dxBarStatic1()->property("imageIndex").toInt(), 44);
    SetLocalAddressProvider([] { return QStringList { QStringLiteral("10.0.0.5") }; });
    Form->RefreshNetworkDisplay();
    EXPECT_TRUE(Form->IPPortWarn()->isHidden());

    // Another socket holds the next port: the note, and the timer tries again.
    const int port = handler->TCPPort().toInt() + 1;
    THeldPort held(port);
    ASSERT_TRUE(held.Held());
    Form->ConnectTimer->setInterval(60000);
    handler->SetPort(port);
    ASSERT_TRUE(ServeUntil([&] {
        return caption->text() == QStringLiteral("Verbindung nicht möglich (der Port ist belegt).");
    })) << caption->text().toStdString();
    EXPECT_TRUE(Form->ConnectTimer->isActive());
    EXPECT_EQ(Form->dxBarStatic1()->property("imageIndex").toInt(), 43);
    held.Free();

    // A port the listener cannot take at all is a network error, without a retry.
    Form->ConnectTimer->stop();
    handler->SetPort(70000);
    ASSERT_TRUE(
        ServeUntil([&] { return !handler->IsPortInUse() && !handler->IsListenToNetwork(); }));
    Form->RefreshNetworkDisplay();
    EXPECT_EQ(caption->text(), QStringLiteral("Verbindung nicht möglich (Netzwerkfehler)."));
    EXPECT_FALSE(Form->ConnectTimer->isActive());
    SetLocalAddressProvider(nullptr);
}

// The port edit takes port numbers only: what lies outside 1-65535 ends at the nearest bound,
// so the apply button never hands the handler a port it cannot use.
TEST_F(FormTest, PortEditTakesPortNumbersOnly)
{
    MakeForm();
    for (const auto &[typed, kept] :
        { std::pair { 0, 1 }, std::pair { -5, 1 }, std::pair { 1, 1 }, std::pair { 58300, 58300 },
            std::pair { 65535, 65535 }, std::pair { 65536, 65535 }, std::pair { 70000, 65535 } }) {
        Form->editPort()->setValue(typed);
        EXPECT_EQ(Form->editPort()->value(), kept) << typed;
    }
}
