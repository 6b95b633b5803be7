// Pictures of the comparison tree in German and English for a person to look at: every row
// status, one and two buttons, enabled and disabled, and the state icons 8 and 17 to 21.
#include "SyncTreeFixture.h"
#include "SyncTreeRowAccess.h"

#include "sync/core/SyncTreeNode.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/ui/SyncTreeModel.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace synctreetest;
using namespace pellixtest;

namespace {

QList<TSyncTreeData *> itemsOf(TSyncTreeData *Row)
{
    QList<TSyncTreeData *> rows;
    for (int i = 0; i < Row->ItemCount(); ++i)
        if (Row->Items(i)->Node())
            rows << Row->Items(i);
    return rows;
}

// Gives the rows of both fills every status and the selection cells every kind, under the
// lock as a status pass would.
void dressRows(TreeFixture &f)
{
    BeginTreeUpdate();
    QList<TSyncTreeData *> rows = itemsOf(f.Row(pxListCopy, CopyFillGuID));
    rows << itemsOf(f.Row(pxListLink, LinkFillGuID));
    for (int i = 0; i < rows.size(); ++i) {
        TSyncTreeData *row = rows[i];
        RowAccess::SetStatus(row, TSyncItmStatus(i % 14));
        row->RefreshNode();
        row->Node()->SetText(0, QStringLiteral("%1 %2").arg(row->Node()->Text(0)).arg(i + 1));
        row->Node()->SetVisible(true);
        switch (i % 8) {
        case 0:
            RowAccess::SetButtons(row, sbTwo, true, true);
            break;
        case 1: // one of the pair disabled: its place stays empty
            RowAccess::SetButtons(row, sbTwo, true, false);
            RowAccess::SetSelection(row, syncSelectLocal, 0);
            break;
        case 2: // selected: icon 19, hot-light text
            RowAccess::SetButtons(row, sbOne, true, false);
            RowAccess::SetSelection(row, syncSelectOther, 0);
            break;
        case 3: // marked for deletion: icon 17
            RowAccess::SetButtons(row, sbOne, true, false);
            RowAccess::SetSelection(row, syncDeleteOther, 0);
            break;
        case 4: // deletion marks below: icon 20
            RowAccess::SetButtons(row, sbTwo, true, true);
            RowAccess::SetSelection(row, syncSelectOther, 2);
            break;
        case 5: // disabled, in use: icon 21
            RowAccess::SetButtons(row, sbOne, false, false);
            RowAccess::SetButtonHint(row, bhInUse);
            break;
        case 6: // conflicts below: icon 8
            RowAccess::SetCounts(row, 2, 1);
            RowAccess::SetButtons(row, sbOne, true, false);
            break;
        case 7: // ignored rows below: icon 18
            RowAccess::SetCounts(row, 0, 3);
            RowAccess::SetButtons(row, sbTwo, false, true);
            break;
        }
        if (row->SelectButtons() == sbTwo)
            RowAccess::SetButtonTexts(
                row, SyncText(sActionToLocalShort), SyncText(sActionToExternalShort));
        else
            RowAccess::SetButtonTexts(row, SyncText(sSelect), QString());
        if (row->ItmStatus() == syncItmStat_Unsupported)
            RowAccess::SetNote(row, QStringLiteral("note"));
    }
    EndTreeUpdate();
    f.Reveal(rows.first());
    f.Reveal(rows.last());
    f.View()->scrollTo(f.tree->IndexOf(rows.first()->Node()), QAbstractItemView::PositionAtTop);
}

TEST(SyncTreePicture, EveryStatusAndButtonKind)
{
    for (int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
        TreeFixture f;
        SetLanguage(language);
        f.tree->TranslateElements();
        f.CreateAlike();
        // The copied fill without its delete mark, so that it is shown.
        const QString unmark
            = QStringLiteral("UPDATE [Strukture] SET [State] = NULL WHERE [UniqueID] = ?1");
        f.data.Host().ExecSQL(unmark, { CopyFillGuID });
        f.data.App().Execute(unmark, { CopyFillGuID });
        TSyncTreeData::SetPendingDetailView(true);
        f.Load();
        TSyncTreeData::SetPendingDetailView(false);
        f.View()->resize(760, 620);
        f.window->resize(760, 620);
        dressRows(f);
        QApplication::processEvents();
        const QImage picture = f.View()->grab().toImage();
        const QString name = language == SyncLanguageEnglish ? QStringLiteral("tree-en.png")
                                                             : QStringLiteral("tree-de.png");
        const QString path = QDir(testsupport::artifactsDir(QStringLiteral("sync"))).filePath(name);
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        EXPECT_EQ(picture.size(), QSize(760, 620));
    }
    SetLanguage(SyncLanguageGerman);
}

} // namespace
