// The backup assistant's restore page over an archive whose folders nest 100,000 deep: every
// folder is shown below its parent, down to the project in the deepest one, without
// exhausting the stack of the view that shows them.
#include "db/DatabaseHandler.h"
#include "checklists/print/ArchiveRun.h"
#include "checklists/ui/ArchForm.h"
#include "tests/checklists/model/RowTestFixture.h"
#include "tests/checklists/ui/DeepFolderArchive.h"
#include "tests/checklists/ui/UiTestFixture.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

namespace {

using namespace checklists;

constexpr int Depth = 100000;

class ArchFormDeepTreeTest : public rowtest::RowTestBase
{
protected:
    void SetUp() override
    {
        RowTestBase::SetUp();
        projectRoot = AddStruktureChild(projects.Root(), false);
        projectRoot->Load(stProjTree);
        listRoot = AddStruktureChild(lists.Root(), false);
        listRoot->Load(stListTree);
    }

    TTreeList projects, lists;
    TStruktureItemNode *projectRoot = nullptr;
    TStruktureItemNode *listRoot = nullptr;
};

TEST_F(ArchFormDeepTreeTest, EveryFolderIsShownBelowItsParent)
{
    const QString path = DataPath + QStringLiteral("/tief.pxa");
    WriteDeepFolderArchive(path, Depth);
    TArchForm form;
    form.resize(600, 500);
    form.show();
    form.Prepare(projectRoot, listRoot);
    form.LoadPathEdit->setText(path);
    form.ButtonStartLoadClick();
    ASSERT_TRUE(uitest::waitFor([&] { return !form.IsWorking(); }, 600000));
    ASSERT_EQ(form.PagesCleantArea->currentWidget(), form.Tab3Load);
    ASSERT_TRUE(form.LoadDataTree->isEnabled());

    const QAbstractItemModel *model = form.LoadDataTree->model();
    TStruktureItemNode *parent = form.LoadDataRoot;
    QModelIndex parentIndex
        = static_cast<const TArchTreeModel *>(model)->IndexOf(form.LoadDataRoot);
    ASSERT_EQ(model->data(parentIndex).toString(), form.LoadDataRoot->Text());
    QModelIndex deepestOpen;
    for (int i = 1; i <= Depth + 1; ++i) {
        const bool project = i > Depth;
        const QString what
            = project ? QStringLiteral("the project") : QStringLiteral("folder %1").arg(i);
        // the node: the only child of the one before, with the archive's row
        ASSERT_EQ(parent->Count(), 1) << what.toStdString();
        auto *node = static_cast<TStruktureItemNode *>(parent->Items(0));
        ASSERT_EQ(node->GuID(), DeepFolderGuid(i)) << what.toStdString();
        ASSERT_EQ(
            node->Text(), project ? QStringLiteral("Projekt") : QStringLiteral("Ordner %1").arg(i))
            << what.toStdString();
        ASSERT_EQ(node->Kind(), project ? stkProject : stkFolder) << what.toStdString();
        ASSERT_TRUE(node->Visible()) << what.toStdString();
        // the view: one row below its parent's row, open
        ASSERT_EQ(model->rowCount(parentIndex), 1) << what.toStdString();
        const QModelIndex index = model->index(0, 0, parentIndex);
        ASSERT_EQ(model->data(index).toString(), node->Text()) << what.toStdString();
        ASSERT_EQ(model->parent(index), parentIndex) << what.toStdString();
        ASSERT_FALSE(form.LoadDataTree->isRowHidden(0, parentIndex)) << what.toStdString();
        // open in the view down to the depth the view can lay out; every node keeps its flag
        ASSERT_TRUE(node->Expanded()) << what.toStdString();
        ASSERT_EQ(form.LoadDataTree->isExpanded(parentIndex), i - 1 < MaxOpenViewLevels)
            << what.toStdString();
        if (i == MaxOpenViewLevels)
            deepestOpen = index;
        parent = node;
        parentIndex = index;
    }
    EXPECT_EQ(parent->Texts(1), NodeStatusText(nsNew));
    EXPECT_EQ(form.LoadChecks().State(parent), Qt::Checked) << "a new project is offered";

    // the view lays the rows out and draws them; a click opens the deepest row it opened and
    // shows the folder inside
    ASSERT_TRUE(deepestOpen.isValid());
    QTreeView *view = form.LoadDataTree;
    view->scrollTo(deepestOpen);
    view->viewport()->repaint();
    EXPECT_GT(view->visualRect(deepestOpen).height(), 0);
    EXPECT_FALSE(view->isExpanded(deepestOpen));
    view->expand(deepestOpen);
    const QModelIndex inside = model->index(0, 0, deepestOpen);
    view->scrollTo(inside);
    view->viewport()->repaint();
    EXPECT_EQ(
        model->data(inside).toString(), QStringLiteral("Ordner %1").arg(MaxOpenViewLevels + 1));
    EXPECT_GT(view->visualRect(inside).height(), 0);

    // a check on the deepest node rolls up to the top node
    form.LoadChecks().Force(parent, Qt::Unchecked);
    EXPECT_EQ(form.LoadChecks().State(form.LoadDataRoot), Qt::Unchecked);
    form.LoadChecks().Click(parent);
    EXPECT_EQ(form.LoadChecks().State(form.LoadDataRoot->Items(0)), Qt::Checked);
}

} // namespace
