#pragma once

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/SampleData.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/MainForm.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/ui/UiTestFixture.h"

#include <QApplication>

#include <memory>

namespace uitest {

// A shown main window, German user interface, on a new database with the samples folder and
// its first sample list; populate() adds the test's own nodes before the window is shown.
class MainWindowTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        checklists::SetLanguages(checklists::LanguageGerman, checklists::LanguageGerman);
        ASSERT_TRUE(checklists::InitDataFolders(programDir()));
        checklists::OpenDatabase();
        checklists::CreateSampleData(false, true, { 1 });
        beforeWindow();
        form = std::make_unique<checklists::TMainForm>();
        populate();
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.reset();
        UiTest::TearDown();
    }
    virtual void populate() { }
    // Runs before the window is made (e.g. to load a library the window starts with).
    virtual void beforeWindow() { }

    // The loaded node with that caption.
    checklists::TStruktureItemNode *node(const QString &text) const
    {
        for (checklists::TStruktureItemNode *n : form->NodeHash())
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    checklists::TStruktureItemNode *samplesFolder() const
    {
        for (checklists::TStruktureItemNode *n : form->NodeHash())
            if (n->IsSamplesFolder())
                return n;
        return nullptr;
    }
    // Shows the node's tree and focuses the node there.
    void select(checklists::TStruktureItemNode *n)
    {
        const bool design = !n || n->ParentTree() == checklists::stListTree;
        form->ToggleTree(design ? 0 : 1, nullptr);
        (design ? form->TmplTree() : form->ProjTree())->SetFocusedNode(n);
        form->UpdateTreeButtons();
    }
    platform::widgets::RibbonItem *item(const char *name) const
    {
        return form->RibbonMenu()->FindItem(QLatin1String(name));
    }
    // The messages and questions shown, in order.
    QList<platform::dialogs::TDialogCall> messages() const
    {
        QList<platform::dialogs::TDialogCall> result;
        for (const platform::dialogs::TDialogCall &call : dialogs->Calls())
            if (call.operation == platform::dialogs::TDialogCall::ShowMessage
                || call.operation == platform::dialogs::TDialogCall::Ask)
                result << call;
        return result;
    }

    std::unique_ptr<checklists::TMainForm> form;
};

} // namespace uitest
