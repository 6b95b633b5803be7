// The find list and the information window after a load that freed the rows they showed:
// painting, reading the list and switching the language touch no freed row.

#include "SyncFindSupport.h"

#include "platform/dialogs/DialogService.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncFindPage.h"
#include "sync/ui/SyncInfoForm.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace findtest;

namespace {

// Every text, picture, font, colour and flag the view may ask for.
QStringList ReadAll(const TSyncFindModel &Model, const QModelIndex &Parent = {})
{
    QStringList texts;
    for (int r = 0; r < Model.rowCount(Parent); ++r) {
        const QModelIndex index = Model.index(r, 0, Parent);
        for (int role = 0; role <= Qt::ForegroundRole; ++role)
            (void)Model.data(index, role);
        (void)Model.flags(index);
        (void)Model.parent(index);
        texts << index.data().toString();
        texts << ReadAll(Model, index);
    }
    return texts;
}

class FreedRows : public ComparedData
{
protected:
    void SetUp() override
    {
        ComparedData::SetUp();
        platform::dialogs::SetDialogService(
            std::make_shared<platform::dialogs::TScriptedDialogService>());
        MakeDifferences();
    }
    void TearDown() override
    {
        platform::dialogs::SetDialogService(nullptr);
        ComparedData::TearDown();
    }
};

} // namespace

TEST_F(FreedRows, HiddenFindPageAfterALoadThatReplacedBothSides)
{
    TSyncFindPage page;
    page.resize(400, 300);
    page.SetImages([](int) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkCyan);
        return QIcon(pixmap);
    });
    ASSERT_TRUE(page.FillFindList(syncFindLocalDeleted, TopRow(1)));
    const QStringList listed = ReadAll(*page.FindModel());
    ASSERT_FALSE(listed.isEmpty());
    const QString header = page.PanelFindHeader->text();
    (void)page.grab();

    Reload();
    (void)page.grab();
    page.SyncFindTree->viewport()->repaint();
    SetLanguage(SyncLanguageEnglish);
    (void)page.grab();
    EXPECT_EQ(ReadAll(*page.FindModel()), listed);
    EXPECT_EQ(page.PanelFindHeader->text(), header);

    // A root of the new load without such rows leaves the old list as it was.
    EXPECT_FALSE(page.FillFindList(syncFindIgnored, TopRow(1)));
    EXPECT_EQ(ReadAll(*page.FindModel()), listed);
    // The new rows fill it.
    ASSERT_TRUE(page.FillFindList(syncFindLocalDeleted, TopRow(1)));
    EXPECT_EQ(ReadAll(*page.FindModel()).size(), listed.size());
    SetLanguage(SyncLanguageGerman);
}

TEST_F(FreedRows, InformationWindowAfterALoadThatReplacedBothSides)
{
    TSyncInfoForm form;
    TSyncTreeData *asked = nullptr;
    form.SetOnShowFindDataPanel([&](TSyncFindType, TSyncTreeData *Item) { asked = Item; });
    TSyncTreeData *rubric = FillRow(Rubric);
    QTimer::singleShot(0, &form, [&] { form.Button6->click(); });
    form.Info(rubric);
    EXPECT_EQ(asked, rubric);

    Reload();
    SetLanguage(SyncLanguageEnglish);
    (void)form.grab();
    SetLanguage(SyncLanguageGerman);
    // The window shows rows of the new load.
    QTimer::singleShot(0, &form, [&] { form.Button1->click(); });
    form.Info(FillRow(Rubric));
    EXPECT_EQ(form.Find(), syncFindNone);
}
