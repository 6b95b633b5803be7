// The data tree as the checklist program shows it with the shipped library: the two top rows
// ("Projekte", "Listen (Entwürfe)") show open after the grant and after a reload of either
// side, and stay open when the user tries to collapse them.

#include "NetworkTestFixture.h"
#include "PellixHostSupport.h"

#include <QAbstractItemModel>
#include <QTest>
#include <QTreeView>

using pellixhost::ClickRibbonItem;
using pellixhost::ServeUntil;

namespace {

const char *const TopRows[] = { "Projekte", "Listen (Entwürfe)" };

QModelIndex topRow(const QTreeView &Tree, const QString &Name)
{
    const QAbstractItemModel &model = *Tree.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data().toString() == Name)
            return index;
    }
    return {};
}

// The top rows that do not show open with a child row laid out below them, as text.
QStringList closedTopRows(const QTreeView &Tree)
{
    QStringList closed;
    for (const char *name : TopRows) {
        const QModelIndex index = topRow(Tree, QString::fromUtf8(name));
        if (!index.isValid()) {
            closed << QString::fromUtf8(name) + QStringLiteral(": no row");
            continue;
        }
        if (!Tree.isExpanded(index) || Tree.model()->rowCount(index) == 0
            || !Tree.visualRect(Tree.model()->index(0, 0, index)).isValid())
            closed << QString::fromUtf8(name);
    }
    return closed;
}

class PellixLibraryTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
            << "the library's network handler starts only inside scripts/lib/netns-run";
    }
};

} // namespace

TEST_F(PellixLibraryTreeTest, TopRowsShowOpenAfterTheGrantAndEveryReload)
{
    QStringList afterGrant, afterCollapse, afterKeys;
    QList<QPair<QString, QStringList>> afterReload;
    pellixhost::GrantedShow show;
    show.Granted = [&](QWidget *Window, QTreeView *Tree) {
        ServeUntil([Tree] { return closedTopRows(*Tree).isEmpty(); });
        afterGrant = closedTopRows(*Tree);
        // The top rows do not collapse: neither by the view's collapse nor by the Left key.
        for (const char *name : TopRows)
            Tree->collapse(topRow(*Tree, QString::fromUtf8(name)));
        afterCollapse = closedTopRows(*Tree);
        Tree->setFocus();
        Tree->setCurrentIndex(topRow(*Tree, QString::fromUtf8(TopRows[0])));
        QTest::keyClick(Tree, Qt::Key_Left);
        afterKeys = closedTopRows(*Tree);
        for (const char *button : { "btnUpdLocal", "btnUpdOther", "btnUpdLocal" }) {
            ASSERT_TRUE(ClickRibbonItem(Window->findChild<QObject *>(QLatin1String(button))));
            // The tree is disabled while the side loads.
            EXPECT_FALSE(Tree->isEnabled()) << button;
            ServeUntil([Tree] { return Tree->isEnabled() && closedTopRows(*Tree).isEmpty(); });
            afterReload.append({ QLatin1String(button), closedTopRows(*Tree) });
        }
    };
    pellixhost::RunGranted(show);

    EXPECT_EQ(afterGrant, QStringList());
    EXPECT_EQ(afterCollapse, QStringList());
    EXPECT_EQ(afterKeys, QStringList());
    ASSERT_EQ(afterReload.size(), 3);
    for (const auto &[button, closed] : afterReload)
        EXPECT_EQ(closed, QStringList()) << button.toStdString();
}
