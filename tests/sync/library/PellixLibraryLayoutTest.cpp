// The synchronisation window as the checklist program shows it, at the window's own size: the
// source button of the ribbon keeps its 300 pixels and is not cut by the ribbon's layout.

#include "NetworkTestFixture.h"
#include "PellixHostSupport.h"

#include "checklists/ui/MainForm.h"
#include "checklists/ui/PellixStart.h"
#include "checklists/ui/SyncDllHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/RibbonItem.h"
#include "tests/support/TestSupport.h"

#include <QDialog>
#include <QFontMetrics>
#include <QTimer>
#include <QToolButton>

using namespace checklists;

using pellixhost::ServeUntil;
using pellixhost::TopLevel;

TEST(PellixLibraryLayoutTest, SourceButtonKeepsItsWidthAtTheWindowsOwnSize)
{
    ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
        << "the library's network handler starts only inside scripts/lib/netns-run";
    const pellixhost::Installation installation;
    ASSERT_TRUE(installation.Ready());
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);

    struct
    {
        bool shown = false;
        QSize size;
        QSize minimum;
        int width = 0;
        int column = 0;
        int right = 0;
        QStringList cutLines;
    } seen;
    TPellixStartOptions options;
    options.ProgramFolder = installation.ProgramFolder();
    options.LibraryPath = QStringLiteral(ZOK_PROGRAM_DIR "/libSynchronisation.so");
    options.OnMainWindowShown = [&](TMainForm *form) {
        auto *command = form->findChild<platform::widgets::RibbonButton *>(
            QStringLiteral("SynchronisationButton"));
        ASSERT_TRUE(command);
        ASSERT_TRUE(ServeUntil([] { return SyncDllHandler::IsInitialised(); }));
        QTimer::singleShot(0, form, [&] {
            QWidget *window = nullptr;
            // A step that fails ends the modal show, so the test reports it.
            struct EndShow
            {
                QWidget *&window;
                ~EndShow()
                {
                    if (window && window->isVisible())
                        static_cast<QDialog *>(window)->reject();
                }
            } endShow { window };
            ASSERT_TRUE(ServeUntil([&] {
                window = TopLevel(QStringLiteral("SyncForm"));
                return window && window->isVisible();
            }));
            // The ribbon's widgets are the library's own classes: reached as plain widgets.
            auto *button = window->findChild<QToolButton *>(QStringLiteral("BtnSource"));
            ASSERT_TRUE(button);
            ASSERT_TRUE(ServeUntil([&] { return button->isVisible(); }));
            seen.shown = true;
            seen.size = window->size();
            seen.minimum = window->minimumSize();
            seen.width = button->width();
            seen.column = button->parentWidget()->width();
            seen.right = button->geometry().right() + 1;
            const QFontMetrics metrics(button->font());
            for (const QString &line : button->text().split(QLatin1Char('\n')))
                if (metrics.horizontalAdvance(line) > button->contentsRect().width())
                    seen.cutLines << line;
            window->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
                + QStringLiteral("/pellix-first-steps-de.png"));
        });
        command->Press();
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    platform::dialogs::SetDialogService(nullptr);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.size, seen.minimum) << "the window at its own size";
    EXPECT_GE(seen.width, 300);
    EXPECT_GE(seen.column, seen.right) << "the ribbon's column cuts the button";
    EXPECT_TRUE(seen.cutLines.isEmpty()) << seen.cutLines.join(u'|').toStdString();
}
