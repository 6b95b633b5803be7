/*
 * Opens two tools from the ribbon of a TDebugForm and checks the title and the book list of each
 * dialog. A modal dialog keeps the click from returning, so clickModal arms a polling timer first;
 * its callback reads and closes the dialog from inside the dialog's own event loop. What it read
 * comes back as an Opened once the click returns.
 */
#include "DiaryToolsSupport.h"

#include "platform/widgets/Ribbon.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/DebugForm.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>

using namespace synchronisation;

namespace {

struct Opened
{
    QString title;
    QStringList books;
};

// Clicks a ribbon button whose handler shows a modal dialog; reads the dialog while it is
// shown and closes it.
Opened clickModal(platform::widgets::RibbonGroup *Group, platform::widgets::RibbonItem *Item,
    const QString &ListName)
{
    Opened opened;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Ticks that come before the dialog is up end here, and the next one tries again 10 ms
        // later.
        if (!dialog)
            return;
        poll.stop();
        opened.title = dialog->windowTitle();
        // The list is looked up by object name; if there is none, books stays empty and the
        // caller's comparison fails.
        if (auto *list = dialog->findChild<QComboBox *>(ListName))
            for (int i = 0; i < list->count(); ++i)
                opened.books << list->itemText(i);
        dialog->reject();
    });
    poll.start();
    QTest::mouseClick(Group->ItemWidget(Item), Qt::LeftButton);
    return opened;
}

using DebugFormToolsTest = diarytooltest::DiaryToolsTest;

} // namespace

TEST_F(DebugFormToolsTest, TheDeveloperWindowOpensBothToolsOnTheDiaryContext)
{
    InitializeLanguageUnit();
    SetLanguage(SyncLanguageGerman);
    SetVarnokDataContext(&db.HostContext());
    {
        TDebugForm form;
        form.SetSources(nullptr, &db.HostContext(), QString());
        form.hide();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(form.btnSortData->Visible());
        ASSERT_TRUE(form.btnCopyAdds->Visible());

        const Opened sort
            = clickModal(form.SupportFunktionen, form.btnSortData, QStringLiteral("BookList"));
        EXPECT_EQ(sort.title, QStringLiteral("Daten sortieren"));
        EXPECT_EQ(sort.books, (QStringList { "Haus 1", "Haus 2" }));
        const Opened copy
            = clickModal(form.SupportFunktionen, form.btnCopyAdds, QStringLiteral("BookListDes"));
        EXPECT_EQ(copy.title, QStringLiteral("Adressliste kopieren..."));
        EXPECT_EQ(copy.books, (QStringList { "Haus 1", "Haus 2" }));
    }
    // The inner block has destroyed the form by now, so it does not outlive the context it was
    // given.
    SetVarnokDataContext(nullptr);
    EXPECT_EQ(Messages(), QStringList());
}
