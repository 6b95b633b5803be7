// The backstage view's edge cases, one table: the USB marker files left alone when they
// already say what the box says, the options out of reach while a storage loads or a run is
// shown, the port edit and the address line over a started listener, and the list of the
// computer's other addresses. (The server usage line of a host whose server table has file
// streams is tested in sync_ui_server_usage_tests, on the test server of the scripts.)

#include "SyncFormSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonBackstage.h"
#include "sync/network/SyncHandler.h"
#include "sync/ui/SyncLocalAddresses.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncTreeLock.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace synchronisation;
using namespace synctest;
using platform::dialogs::TDialogCall;

namespace {

class FormBackstageEdgeTest;

struct BackstageCase
{
    const char *name;
    std::function<void(FormBackstageEdgeTest &)> body;
};

void PrintTo(const BackstageCase &Case, std::ostream *Out)
{
    *Out << Case.name;
}

class FormBackstageEdgeTest : public FormTest, public ::testing::WithParamInterface<BackstageCase>
{
public:
    using FormTest::Dialogs;
    using FormTest::Form;
    using FormTest::Rows;
    using FormTest::ShowAndLoad;

    void TearDown() override
    {
        gate.Open();
        SetLocalAddressProvider(nullptr);
        FormTest::TearDown();
    }

    QString marker(const char *Name) const
    {
        return TempPath() + QLatin1Char('/') + QString::fromLatin1(Name);
    }
    std::shared_ptr<TGatedStorage> tablet()
    {
        auto storage = std::make_shared<TGatedStorage>(
            MetaFile(QStringLiteral("Tablet.db3"), Rows(1, QStringLiteral("Liste"))), syncSideOther,
            syncNetwork, QStringLiteral("Tablet"));
        Form->Storages().AddStorage(storage, false);
        Form->Storages().ApplyOtherStorage(storage.get());
        EXPECT_TRUE(ServeUntil([this] { return !Form->Storages().IsLoadingStorage(); }));
        return storage;
    }
    // Opens the backstage view on its options; true when they can be changed.
    bool optionsOpen()
    {
        Form->SyncRibbonPanel()->ShowView(0);
        QWidget *na = Form->findChild<QWidget *>(QStringLiteral("OptionsNa"));
        QWidget *options = Form->findChild<QWidget *>(QStringLiteral("OptionsScrollBox"));
        QWidget *server = Form->findChild<QWidget *>(QStringLiteral("SyncServerButton"));
        EXPECT_TRUE(na && options && server);
        const bool open = na->isHidden() && !options->isHidden();
        // Either the note or the options, never both; the server button only with them.
        EXPECT_NE(na->isHidden(), options->isHidden());
        if (!open) {
            EXPECT_FALSE(server->isEnabled());
        }
        Form->SyncRibbonPanel()->HideView();
        return open;
    }

    // The handler started on a host database of the test, its listener up; null on failure.
    TSyncHandler *listening()
    {
        TSyncHandler *handler = SyncHandler();
        EXPECT_TRUE(handler);
        if (!handler)
            return nullptr;
        host = db::TDatabaseHandler::FromFile(db::dftSqlite, FDir.filePath("Data.db3"));
        handler->Initialise(host.get(), syncAppPellix, 2015.0f, 2022);
        const bool up = ServeUntil([handler] { return handler->IsListenToNetwork(); });
        EXPECT_TRUE(up);
        return up ? handler : nullptr;
    }
    QString addressLine() const
    {
        auto *caption = Form->IPPortDisplay()->findChild<QLabel *>(QStringLiteral("IPPortCaption"));
        return caption ? caption->text() : QString();
    }

    // Opens the backstage view as the user does, with the ribbon's application button.
    void openByButton()
    {
        auto *button = Form->findChild<QToolButton *>(QStringLiteral("RibbonApplicationButton"));
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(Form->SyncRibbonPanel()->IsShowing());
    }

    TGate gate;
    std::unique_ptr<db::TDatabaseHandler> host;
};

const BackstageCase Cases[] = {
    // The window at its own size is narrower than its ribbon's groups: the source button keeps
    // its 300 pixels and its caption, in either language, and is not cut by its column.
    { "SourceButtonKeepsItsWidthAtTheWindowsOwnSize",
        [](FormBackstageEdgeTest &t) {
            t.ShowAndLoad();
            QWidget *button = t.Form->SyncRibbonMenu()->ItemWidget(t.Form->BtnSource());
            ASSERT_TRUE(button);
            for (int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
                SCOPED_TRACE(language);
                SetLanguage(language);
                QTest::qWait(50);
                ASSERT_EQ(t.Form->size(), t.Form->minimumSize());
                EXPECT_GE(button->width(), 300);
                EXPECT_GE(button->parentWidget()->width(), button->geometry().right() + 1)
                    << "the column cuts the button";
                const QFontMetrics metrics(button->font());
                const QString text = static_cast<QToolButton *>(button)->text();
                for (const QString &line : text.split(QLatin1Char('\n')))
                    EXPECT_LE(metrics.horizontalAdvance(line), button->contentsRect().width())
                        << line.toStdString();
                // Groups beyond the window's edge are reached by the tab's arrow.
                QWidget *tab = t.Form->bookTab();
                auto *right = tab->findChild<QToolButton *>(QStringLiteral("RibbonTabScrollRight"));
                ASSERT_TRUE(right);
                EXPECT_EQ(right->isVisible(), tab->minimumSizeHint().width() > tab->width())
                    << tab->minimumSizeHint().width() << " " << right->geometry().x();
                for (platform::widgets::RibbonGroup *group :
                    { t.Form->barSources(), t.Form->barTools(), t.Form->oolBarsBar2() })
                    EXPECT_GE(group->width(), group->minimumSizeHint().width())
                        << group->objectName().toStdString();
                t.Form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
                    + (language == SyncLanguageGerman ? QStringLiteral("/ribbon-first-steps-de.png")
                                                      : QStringLiteral("/ribbon-first-steps-en.png")));
            }
            SetLanguage(SyncLanguageGerman);
        } },
    // The options' long captions and notes break into lines at the window's own size: no
    // horizontal scroll bar, nothing reaching past the visible width.
    { "OptionsFitTheWindowsOwnWidth",
        [](FormBackstageEdgeTest &t) {
            t.ShowAndLoad();
            auto *scroll = t.Form->findChild<QScrollArea *>(QStringLiteral("OptionsScrollBox"));
            ASSERT_TRUE(scroll);
            t.Form->SyncRibbonPanel()->SetActiveTab(t.Form->TabOptions());
            t.Form->SyncRibbonMenu()->ShowBackstage(true);
            for (int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
                SCOPED_TRACE(language);
                SetLanguage(language);
                QTest::qWait(50);
                ASSERT_EQ(t.Form->size(), t.Form->minimumSize());
                ASSERT_TRUE(scroll->isVisible());
                EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
                const int visible = scroll->viewport()->width();
                int checked = 0;
                for (QWidget *w : scroll->widget()->findChildren<QWidget *>()) {
                    if (!w->isVisible() || !(qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w)))
                        continue;
                    SCOPED_TRACE(w->objectName().toStdString());
                    ++checked;
                    EXPECT_LE(w->mapTo(scroll->viewport(), QPoint(w->width(), 0)).x(), visible)
                        << w->minimumSizeHint().width();
                    if (w->hasHeightForWidth()) {
                        EXPECT_GE(w->height(), w->heightForWidth(w->width()));
                    }
                }
                EXPECT_GT(checked, 10);
                t.Form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
                    + (language == SyncLanguageGerman ? QStringLiteral("/options-de.png")
                                                      : QStringLiteral("/options-en.png")));
            }
            SetLanguage(SyncLanguageGerman);
            t.Form->SyncRibbonMenu()->ShowBackstage(false);
        } },
    // Escape goes to the window, which closes on it; the open backstage view takes it first.
    { "EscapeLeavesTheBackstageAndKeepsTheWindow",
        [](FormBackstageEdgeTest &t) {
            t.ShowAndLoad();
            t.Form->activateWindow();
            QApplication::setActiveWindow(t.Form.get());
            t.openByButton();
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : t.Form.get(), Qt::Key_Escape);
            EXPECT_FALSE(t.Form->SyncRibbonPanel()->IsShowing());
            EXPECT_TRUE(t.Form->isVisible());
            // With the view gone, Escape is the window's again.
            focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : t.Form.get(), Qt::Key_Escape);
            EXPECT_FALSE(t.Form->isVisible());
        } },
    // Picking a ribbon tab, the one already active too, leaves the backstage view.
    { "DataTabLeavesTheBackstage",
        [](FormBackstageEdgeTest &t) {
            t.ShowAndLoad();
            auto *bar = t.Form->findChild<QTabBar *>(QStringLiteral("RibbonTabBar"));
            ASSERT_TRUE(bar);
            int data = -1;
            for (int i = 0; i < bar->count(); ++i) {
                if (bar->tabText(i).remove(QLatin1Char('&')) == QStringLiteral("Daten"))
                    data = i;
            }
            ASSERT_GE(data, 0);
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                t.openByButton();
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(data).center());
                EXPECT_FALSE(t.Form->SyncRibbonPanel()->IsShowing());
                EXPECT_EQ(t.Form->SyncRibbonMenu()->ActiveTab(), t.Form->bookTab());
                EXPECT_TRUE(t.Form->isVisible());
            }
        } },
    { "MarkerFilesAreOnlyChangedWhenTheyDifferFromTheBox",
        [](FormBackstageEdgeTest &t) {
            struct Box
            {
                QCheckBox *box;
                const char *file;
            };
            // An existing marker unchecks the box at the first show.
            for (const char *file : { "noappleusb", "nodroidusb" }) {
                QFile marker(t.marker(file));
                ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
                marker.write("kept");
            }
            t.ShowAndLoad();
            for (const Box &b : { Box { t.Form->USBApple(), "noappleusb" },
                     Box { t.Form->USBDroid(), "nodroidusb" } }) {
                SCOPED_TRACE(b.file);
                const QString path = t.marker(b.file);
                ASSERT_FALSE(b.box->isChecked());
                // Unchecking while the marker exists leaves it as it is (the box is checked
                // without its handler first, as a marker made meanwhile would leave it).
                b.box->blockSignals(true);
                b.box->setChecked(true);
                b.box->blockSignals(false);
                b.box->setChecked(false);
                QFile kept(path);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_EQ(kept.readAll(), QByteArray("kept"));
                // Checking with no marker present makes none and reports nothing.
                QFile::remove(path);
                b.box->setChecked(true);
                EXPECT_FALSE(QFileInfo::exists(path));
            }
        } },
    { "OptionsOutOfReachWhileAStorageLoads",
        [](FormBackstageEdgeTest &t) {
            t.ShowAndLoad();
            auto other = t.tablet();
            EXPECT_TRUE(t.optionsOpen());
            other->FailAfterLoad = [&t] { t.gate.Wait(); };
            t.Form->Storages().UpdateStorage(other.get());
            ASSERT_TRUE(t.gate.WaitUntilEntered());
            EXPECT_FALSE(t.optionsOpen());
            t.gate.Open();
            ASSERT_TRUE(ServeUntil([&t] { return !t.Form->Storages().IsLoadingStorage(); }));
            EXPECT_TRUE(t.optionsOpen());
        } },
    { "OptionsOutOfReachWhileARunIsShown",
        [](FormBackstageEdgeTest &t) {
            t.ShowAndLoad();
            auto other = t.tablet();
            other->Hook = [&t] { t.gate.Wait(); };
            TAppContext::SelectRootTypeID = 500;
            t.Form->btnSelAllClick();
            ASSERT_TRUE(ServeUntil([] { return !synchronisation::IsTreeLocked(false); }));
            t.Form->btnStartSyncClick();
            ASSERT_TRUE(t.gate.WaitUntilEntered());
            EXPECT_FALSE(t.optionsOpen());
            t.gate.Open();
            ASSERT_TRUE(
                ServeUntil([&t] { return t.Form->ButtonSync()->text() == QStringLiteral("OK"); }));
            // The run has ended but its page is still shown.
            ASSERT_EQ(t.Form->VisibleContent(), vcSync);
            EXPECT_FALSE(synchronisation::IsTreeLocked(false));
            EXPECT_FALSE(t.optionsOpen());
            t.Form->ButtonSync()->click();
            EXPECT_TRUE(t.optionsOpen());
        } },
    { "PortEditedBackToTheCurrentPortDisablesApplyAgain",
        [](FormBackstageEdgeTest &t) {
            t.ShowAndLoad();
            TSyncHandler *handler = t.listening();
            ASSERT_TRUE(handler);
            const int port = handler->TCPPort().toInt();
            t.Form->editPort()->setValue(port);
            EXPECT_FALSE(t.Form->btnApplyPort()->isEnabled());
            t.Form->editPort()->setValue(port + 1);
            EXPECT_TRUE(t.Form->btnApplyPort()->isEnabled());
            t.Form->editPort()->setValue(port);
            EXPECT_FALSE(t.Form->btnApplyPort()->isEnabled());
            EXPECT_EQ(handler->TCPPort().toInt(), port) << "nothing applied";
        } },
    { "OneLocalAddressKeepsTheWarningHidden",
        [](FormBackstageEdgeTest &t) {
            SetLocalAddressProvider([] { return QStringList { QStringLiteral("192.168.1.10") }; });
            t.ShowAndLoad();
            TSyncHandler *handler = t.listening();
            ASSERT_TRUE(handler);
            ASSERT_TRUE(ServeUntil([&t, handler] {
                return t.addressLine()
                    == QStringLiteral("IP: 192.168.1.10   |   Port: ") + handler->TCPPort();
            })) << t.addressLine().toStdString();
            t.Form->RefreshNetworkDisplay();
            EXPECT_TRUE(t.Form->IPPortWarn()->isHidden());
        } },
    { "OtherAddressesAreListedOnePerLineAfterAnEmptyLine",
        [](FormBackstageEdgeTest &t) {
            t.ShowAndLoad();
            SetLocalAddressProvider([] {
                return QStringList { QStringLiteral("192.168.1.10"), QStringLiteral("10.0.0.5"),
                    QStringLiteral("172.16.0.7") };
            });
            t.Dialogs->ClearCalls();
            t.Form->IPPortWarnClick();
            const QList<TDialogCall> calls = t.Dialogs->Calls();
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].text,
                QStringLiteral("Der Rechner hat mehr als eine IP-Adresse. Falls die angezeigte "
                               "IP-Adresse nicht funktioniert, versuchen Sie auch folgende:"
                               "\r\r10.0.0.5\r172.16.0.7"));
            EXPECT_EQ(calls[0].caption, t.Form->windowTitle());
            EXPECT_EQ(calls[0].kind, platform::dialogs::TMessageKind::Warning);
        } },
};

} // namespace

TEST_P(FormBackstageEdgeTest, Case)
{
    GetParam().body(*this);
}

INSTANTIATE_TEST_SUITE_P(Backstage, FormBackstageEdgeTest, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<BackstageCase> &Info) {
        return std::string(Info.param.name);
    });
