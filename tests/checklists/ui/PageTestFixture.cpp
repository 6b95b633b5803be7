/*
 * Builds the stored check list that tests of the edit and fill pages run on, and offers helpers to
 * open pages and look up rows. SetUp creates a design node in the list tree, saves rows for it
 * from a temporary row tree, and then adds two fills of that design to the project tree.
 * openDesign and openFill hand a page only nodes and IDs, because the row tree is gone once SetUp
 * returns. The row helpers work on whichever page the test passes in.
 */
#include "tests/checklists/ui/PageTestFixture.h"

#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ListLayoutList.h"

namespace pagetest {

using namespace rowtest;

namespace {

TStruktureItemNode *addRoot(TTreeList &Tree, TStruktureTree Kind)
{
    TStruktureItemNode *root = AddStruktureChild(Tree.Root(), false);
    root->Load(Kind);
    return root;
}

// Pure ASCII, so fromLatin1 changes nothing. The RTF escape \'fc takes exactly two hex digits, so
// the "fb" after it is text again and the word reads "Prüfbericht".
const char *const IntroRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                             "Pr\\'fcfbericht der Abnahme\\par}";
const char *const ClosureRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                               "Ort, Datum, Unterschrift\\par}";

} // namespace

void PageTest::SetUp()
{
    RowTestBase::SetUp();
    FProjectRoot = addRoot(FProjectTree, stProjTree);
    FListRoot = addRoot(FListTree, stListTree);
    FDesign = FListRoot->CreateItem(stkList, csItem, QStringLiteral("Abnahme"), QString(), 0);

    TListInfos infos;
    // The rows belong to the design through this ID, so FDesign has to exist before anything is
    // saved.
    infos.ListID = FDesign->ID();
    TListLayout *layout = infos.LayoutList()->GetItem(
        infos.LayoutList()->Insert(makeLayout(&infos, QStringLiteral("Standard"))));
    // A second layout without a numbers column.
    auto plain = std::make_unique<TListLayout>(&infos, QString(), QStringLiteral("Ohne Nummer"));
    addColumn(plain.get(), QUuid(), lctMain, 0, QStringLiteral("Text"));
    addColumn(plain.get(), FColumns.Action, lctEdit, 60, QStringLiteral("Ma\u00DFnahme"));
    plain->Init();
    TListLayout *unnumbered
        = infos.LayoutList()->GetItem(infos.LayoutList()->Insert(std::move(plain)));

    TTreeList tree;
    addRow(tree.Root(), &infos, citTableHeader, layout);
    auto *intro = addRow(tree.Root(), &infos, citIntroText, layout);
    intro->SetValue(1, QString::fromLatin1(IntroRtf));
    auto *category = addRow(tree.Root(), &infos, citCategory, infos.LayoutList()->HeaderLayout());
    category->SetText(QStringLiteral("Rohbau"));
    // Gives "Punkt 1" with "DIN 4102" and "Punkt 2" with "DIN 4103". Only these two rows get
    // options; "Punkt 3" and "Freitext" stay without.
    for (int i = 0; i < 2; ++i) {
        auto *row = addRow(category, &infos, citEntry, layout);
        row->SetText(QStringLiteral("Punkt %1").arg(i + 1));
        row->Texts().SetValue(FColumns.Basis, QStringLiteral("DIN %1").arg(4102 + i));
        fillOptions(row, FColumns.Radio, lctRadioList,
            { QStringLiteral("gut"), QStringLiteral("schlecht") });
        fillOptions(row, FColumns.Check, lctCheckList,
            { QStringLiteral("Risse"), QStringLiteral("Feuchte") });
    }
    auto *sub = addRow(category, &infos, citCategory, infos.LayoutList()->HeaderLayout());
    sub->SetText(QStringLiteral("Dach"));
    auto *roof = addRow(sub, &infos, citEntry, layout);
    roof->SetText(QStringLiteral("Punkt 3"));
    auto *free = addRow(tree.Root(), &infos, citEntry, unnumbered);
    free->SetText(QStringLiteral("Freitext"));
    addRow(tree.Root(), &infos, citPageBreak, layout);
    auto *closure = addRow(tree.Root(), &infos, citClosureText, layout);
    closure->SetValue(1, QString::fromLatin1(ClosureRtf));
    TRowStore(tree, infos).Save(platform::rtl::EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));
    // infos and its layouts are local to SetUp, so the ID is copied for the tests.
    FLayoutID = layout->ThisID();

    FProject = FProjectRoot->CreateItem(stkProject, csItem, QStringLiteral("Neubau"), QString(), 0);
    // Both fills name the same design by GUID and ID and differ in csLink and csCopy.
    FLinked = FProject->CreateItem(
        stkFill, csLink, QStringLiteral("2024-05-02 Begehung"), FDesign->GuID(), FDesign->ID());
    FCopied = FProject->CreateItem(
        stkFill, csCopy, QStringLiteral("Kopie"), FDesign->GuID(), FDesign->ID());
}

void PageTest::TearDown()
{
    // The trees are emptied before the base class tears down, as SetUp filled them after the base
    // class was set up. The node members must not be used afterwards.
    FProjectTree.Clear();
    FListTree.Clear();
    RowTestBase::TearDown();
}

std::unique_ptr<TCheckListEditPage> PageTest::openDesign(bool WasCreated)
{
    // The caller owns the page. It is handed the raw FDesign node, so it should be destroyed
    // before TearDown clears the trees.
    auto page
        = std::make_unique<TCheckListEditPage>(96, nullptr, FDesign, WasCreated, FDesign->ID(), 0);
    page->resize(1000, 700);
    return page;
}

std::unique_ptr<TCheckListFillPage> PageTest::openFill(TStruktureItemNode *Fill)
{
    auto page = std::make_unique<TCheckListFillPage>(
        96, nullptr, Fill, false, Fill->ListID(), FProject->ID(), Fill->ID(), 0);
    page->resize(1000, 700);
    return page;
}

TCheckListNode *PageTest::entry(TCheckListBasePage &Page, const QString &Text)
{
    for (TTreeListNode *node : Page.Tree()->Nodes().AllNodes()) {
        auto *row = dynamic_cast<TCheckListNode *>(node);
        // The first match in tree order wins, so tests need distinct texts. Without a match the
        // result is null.
        if (row && (row->MainText() == Text))
            return row;
    }
    return nullptr;
}

QStringList PageTest::numbers(TCheckListBasePage &Page)
{
    QStringList result;
    for (TTreeListNode *node : Page.Tree()->Nodes().AllNodes()) {
        auto *row = dynamic_cast<TCheckListNode *>(node);
        if (row
            && (row->ItemType() == citEntry || row->ItemType() == citImage
                || row->ItemType() == citNote))
            result << row->MainText() + QLatin1Char('=') + row->Number();
    }
    return result;
}

TCheckListBildNode *PageTest::addPicture(
    TCheckListBasePage &Page, TCheckListNode *Row, const QString &Name, int Width, int Height)
{
    // The picture file has four times the thumbnail's width and height: 100 x 50 gives a file of
    // 400 x 200. Both file names derive from Name, so each picture needs its own.
    const QString file
        = writePicture(Name + QStringLiteral("_img.png"), Width * 4, Height * 4, Qt::darkGreen);
    const QString icon
        = writePicture(Name + QStringLiteral("_ico.png"), Width, Height, Qt::darkGreen);
    // The cast is valid because AddChild was just given a TCheckListBildNode.
    auto *picture
        = static_cast<TCheckListBildNode *>(Row->AddChild(std::make_unique<TCheckListBildNode>()));
    picture->Init(&Page.ListInfos(), file, icon, Name + QStringLiteral(".png"),
        Page.LayoutList()->ImagesLayout());
    picture->SetText(Name);
    return picture;
}

} // namespace pagetest
