// The main window's ribbon commands reach the windows behind them: each command's window shows
// modally and is closed again by the test.

#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/ui/ArchForm.h"
#include "checklists/ui/Brevand.h"
#include "checklists/ui/BrevandEntryEditor.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/CheckListEntryCommands.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/EditorSpelling.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/OptsForm.h"
#include "checklists/ui/TbleForm.h"
#include "checklists/ui/Tovarin.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/ui/MainWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <memory>

using namespace checklists;

namespace {

class MainFormWindowsTest : public uitest::MainWindowTest
{
protected:
    void SetUp() override
    {
        uitest::MainWindowTest::SetUp();
        options = std::make_unique<TOptsForm>();
        OptsForm = options.get();
        OptsForm->LoadOptions();
        layouts = std::make_unique<TTbleForm>();
        TbleForm = layouts.get();
        TbleForm->InstallAsLayoutDialog();
        editor = std::make_unique<TBrevand>();
        Brevand = editor.get();
        SetEntryEditor(std::make_shared<TBrevandEntryEditor>(Brevand));
    }
    void TearDown() override
    {
        SetEntryEditor(nullptr);
        Brevand = nullptr;
        editor.reset();
        TbleForm = nullptr;
        layouts.reset();
        OptsForm = nullptr;
        options.reset();
        uitest::MainWindowTest::TearDown();
    }

    // Clicks the ribbon item; the object name of the modal window it showed (empty: none).
    // Inside runs on that window before it is closed again.
    QString modalOf(const char *name, const std::function<void(QWidget *)> &inside)
    {
        platform::widgets::RibbonItem *button = item(name);
        if (!button)
            return QStringLiteral("<no item>");
        if (!button->Enabled())
            return QStringLiteral("<disabled>");
        QString seen;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !seen.isEmpty())
                return;
            seen = modal->objectName();
            if (inside)
                inside(modal);
            if (!modal->isVisible())
                return;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        timer.start();
        button->Click(button);
        timer.stop();
        return seen;
    }

    // Opens the sample list as a design page.
    TCheckListBasePage *openSample()
    {
        TStruktureItemNode *sample = nullptr;
        for (TStruktureItemNode *n : form->NodeHash())
            if (n->Kind() == stkList)
                sample = n;
        if (!sample)
            return nullptr;
        form->OpenStrukture(sample, false, QString(), 0);
        return form->ActivePage();
    }

    std::unique_ptr<TOptsForm> options;
    std::unique_ptr<TTbleForm> layouts;
    std::unique_ptr<TBrevand> editor;
};

TEST_F(MainFormWindowsTest, RibbonCommandsShowTheirWindows)
{
    struct Case
    {
        const char *item;
        bool withPage; // the command acts on an open list page
        QString modal; // object name of the window shown
        std::function<void(QWidget *)> inside;
        std::function<void()> after;
    };
    int nodesBefore = 0;
    const Case cases[] = {
        { "EditPrintButton", true, QStringLiteral("Tovarin"),
            [&](QWidget *) {
                // The window prints the active page.
                auto *print = form->findChild<TTovarin *>();
                ASSERT_NE(print, nullptr);
                EXPECT_EQ(print->Source(), form->ActivePage());
            },
            [&] {
                auto *print = form->findChild<TTovarin *>();
                ASSERT_NE(print, nullptr);
                EXPECT_EQ(print->Source(), nullptr) << "the closed window keeps no page";
            } },
        { "OptionsButton", false, QStringLiteral("OptsForm"),
            [&](QWidget *) {
                // Restoring the samples from inside the dialog rebuilds the main window's trees.
                nodesBefore = int(form->NodeHash().size());
                OptsForm->SampleTemplatesButton->click();
                // The main window's spell checker pauses while the dialog is open.
                EXPECT_FALSE(ProgramSpellChecker().CheckAsYouType);
            },
            [&] {
                EXPECT_GT(int(form->NodeHash().size()), nodesBefore);
                EXPECT_TRUE(ProgramSpellChecker().CheckAsYouType);
            } },
        { "DatenSicherungButton", false, QStringLiteral("ArchForm"), nullptr,
            [&] { EXPECT_EQ(ArchForm->parent(), form.get()); } },
        { "ButtonLayoutManage", true, QStringLiteral("TbleForm"), nullptr, nullptr },
        { "ButtonListOptions", true, QStringLiteral("ListOptionsForm"), nullptr, nullptr },
        { "BildListButton", false, QStringLiteral("BildListForm"), nullptr, nullptr },
        // A new row: the entry editor offers where it goes.
        { "InsertItemButton", true, QStringLiteral("Brevand"),
            [&](QWidget *) {
                EXPECT_FALSE(Brevand->InsertPanel()->isHidden());
                EXPECT_GT(Brevand->InsertAt()->count(), 0);
            },
            nullptr },
        // The selected row: edited in place, no position to choose.
        { "EditEntryButton", true, QStringLiteral("Brevand"),
            [&](QWidget *) { EXPECT_TRUE(Brevand->InsertPanel()->isHidden()); }, nullptr },
        { "ButtonEditLayout", true, QStringLiteral("TbleForm"), nullptr, nullptr },
        // The wizard of a new design list; cancelled, nothing is created.
        { "StrukturCreateListButton", false, QStringLiteral("TbleForm"),
            [&](QWidget *) { nodesBefore = int(form->NodeHash().size()); },
            [&] { EXPECT_EQ(int(form->NodeHash().size()), nodesBefore); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        if (c.withPage) {
            TCheckListBasePage *page = openSample();
            ASSERT_NE(page, nullptr);
            // A row, so that the layout commands have a layout to show.
            for (TTreeListNode *n : page->Tree()->Nodes().AllNodes())
                if (auto *entry = dynamic_cast<TCheckListNode *>(n);
                    entry && entry->ItemType() == citEntry) {
                    page->Tree()->SetFocusedNode(n);
                    break;
                }
            form->ContentPagesChange();
        } else {
            select(form->TmplRoot());
        }
        EXPECT_EQ(modalOf(c.item, c.inside), c.modal);
        if (c.after)
            c.after();
        if (c.withPage)
            form->ContentPagesCanCloseEx(form->ContentPages()->currentIndex());
    }
}

// The indent, the highlight and the layout box act on the selected row with the value the
// ribbon item holds; "no colour" clears the highlight.
TEST_F(MainFormWindowsTest, ValueItemsReachTheSelectedRow)
{
    TCheckListBasePage *page = openSample();
    ASSERT_NE(page, nullptr);
    TCheckListNode *row = nullptr;
    for (TTreeListNode *n : page->Tree()->Nodes().AllNodes())
        if (auto *entry = dynamic_cast<TCheckListNode *>(n);
            entry && entry->ItemType() == citEntry) {
            row = entry;
            break;
        }
    ASSERT_NE(row, nullptr);
    page->Tree()->SetFocusedNode(row);
    form->ContentPagesChange();

    auto *indent = qobject_cast<platform::widgets::RibbonSpinEdit *>(item("EditIntent"));
    ASSERT_TRUE(indent && indent->Enabled());
    indent->UserSetValue(3);
    EXPECT_EQ(row->Intent(), 3);

    auto *highlight
        = qobject_cast<platform::widgets::RibbonColorGallery *>(item("EditHighlightBackColor"));
    ASSERT_TRUE(highlight && highlight->Enabled());
    highlight->UserSetColor(QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(row->HighlightBack(), 0x00332211);
    highlight->UserSetColor(QColor());
    EXPECT_EQ(row->HighlightBack(), TCheckListData::ColorNoneValue);
    EXPECT_TRUE(page->HasChanges());

    // Another live layout from the box.
    auto *layouts = qobject_cast<platform::widgets::RibbonComboBox *>(item("ListLayoutSelect"));
    ASSERT_TRUE(layouts && layouts->Enabled());
    const int current = layouts->ItemIndex();
    ASSERT_GE(current, 0);
    if (layouts->Items().size() < 2)
        GTEST_SKIP() << "the sample list has one layout";
    const int other = current == 0 ? 1 : 0;
    const QString name = layouts->Items().at(other);
    layouts->UserSetItemIndex(other);
    EXPECT_EQ(row->Layout()->DisplayName(), name);
}

} // namespace
