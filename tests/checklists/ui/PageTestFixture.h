#pragma once

#include "checklists/model/StruktureNode.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/CheckListFillPage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "tests/checklists/model/RowTestFixture.h"

#include <memory>

namespace pagetest {

using namespace checklists;

// A design "Abnahme" on a real SQLite file with a table head, an introductory text, a
// category "Rohbau" with two rows and a sub-category "Dach" with one row, a row of a layout
// without numbers, a page break and a closure text; a project "Neubau" with a linked fill
// "2024-05-02 Begehung" and a copied fill "Kopie" of it. Pages are opened on the structure
// nodes as the main window opens them.
class PageTest : public rowtest::RowTestBase
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TCheckListEditPage> openDesign(bool WasCreated = false);
    std::unique_ptr<TCheckListFillPage> openFill(TStruktureItemNode *Fill);

    // The page's entry whose main text is Text (or whose note is Text).
    static TCheckListNode *entry(TCheckListBasePage &Page, const QString &Text);
    // The numbering texts of every entry in tree order, as "text=number".
    static QStringList numbers(TCheckListBasePage &Page);
    // Adds a picture with a thumbnail of the size under Row.
    TCheckListBildNode *addPicture(
        TCheckListBasePage &Page, TCheckListNode *Row, const QString &Name, int Width, int Height);

    TTreeList FProjectTree;
    TTreeList FListTree;
    TStruktureItemNode *FProjectRoot = nullptr;
    TStruktureItemNode *FListRoot = nullptr;
    TStruktureItemNode *FDesign = nullptr;
    TStruktureItemNode *FProject = nullptr;
    TStruktureItemNode *FLinked = nullptr;
    TStruktureItemNode *FCopied = nullptr;
    int64_t FLayoutID = 0;
    rowtest::Columns FColumns;
};

} // namespace pagetest
