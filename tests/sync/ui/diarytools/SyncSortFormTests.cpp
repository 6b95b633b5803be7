/*
 * Checks the dialog that renumbers the defects of a report, from its comparer up to the rows it
 * writes. Choosing a book fills the report list, and the button needs a book, a report and a kind;
 * a click then writes [Reihenfolge] in the order of the defect numbers. Results are read from the
 * book's file, and the update log of the fixture shows which rows were really written. A failing
 * update has to leave the old order in place.
 */
#include "DiaryToolsSupport.h"

#include "db/DatabaseHandler.h"
#include "sync/ui/SyncSortForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace synchronisation;

namespace {

QStringList comboItems(const QComboBox *List)
{
    QStringList items;
    for (int i = 0; i < List->count(); ++i)
        items << List->itemText(i);
    return items;
}

class SyncSortFormTest : public diarytooltest::DiaryToolsTest
{
protected:
    // The dialog on the host context, shown, with the first book, its report Number and the
    // one kind chosen as the user chooses them.
    std::unique_ptr<TSyncSortForm> chosen(const QString &Number)
    {
        auto form = shown();
        form->BookList->setCurrentIndex(0);
        // Has to follow the choice of the book, which fills this list. findText gives -1 for an
        // unknown number, which leaves no report chosen and the button off.
        form->RepoList->setCurrentIndex(form->RepoList->findText(Number));
        form->TypeList->setCurrentIndex(0);
        return form;
    }
    std::unique_ptr<TSyncSortForm> shown()
    {
        auto form = std::make_unique<TSyncSortForm>();
        form->SetDataContext(&db.HostContext());
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    QStringList defects(qint64 Report)
    {
        // Rows read as number and position, "2a|2" for example; [ID] settles the order of rows
        // that share a position.
        return BookRows(1,
            QStringLiteral("SELECT [Nummer], [Reihenfolge] FROM [Mangel] WHERE "
                           "[BerichtID]=%1 ORDER BY [Reihenfolge], [ID]")
                .arg(Report));
    }
};

} // namespace

TEST(SortFormComparer, NumbersFollowTheNaturalOrder)
{
    struct Case
    {
        QStringList numbers;
        QStringList sorted;
    };
    // Runs of digits compare by value, so "10" follows "2a", and "2" comes before the longer "2a".
    // Case doesn't count: "m-9" stands between "M-1" and "M-10". An empty number comes first, and
    // digits come before letters.
    const Case cases[] = {
        { { "10", "2a", "1", "2" }, { "1", "2", "2a", "10" } },
        { { "M-10", "m-9", "M-1" }, { "M-1", "m-9", "M-10" } },
        { { "", "3", "b", "A" }, { "", "3", "A", "b" } },
        // Equal numbers keep the order they came in.
        { { "5", "4", "5", "4" }, { "4", "4", "5", "5" } },
    };
    for (const Case &c : cases) {
        std::vector<TSortFormItem> items;
        // The ID is the position in the input, which lets the check below see whether equal
        // numbers were swapped. For 5, 4, 5, 4 the IDs must end up as 1, 3, 0, 2.
        for (int i = 0; i < c.numbers.size(); ++i)
            items.push_back({ i, c.numbers[i], 100 + i });
        SortFormItems(items, TSortFormTextComparer());
        QStringList sorted;
        for (const TSortFormItem &item : items)
            sorted << item.Text;
        EXPECT_EQ(sorted, c.sorted) << c.numbers.join(QLatin1Char(',')).toStdString();
        // Equal numbers: the earlier row stays first.
        for (std::size_t i = 1; i < items.size(); ++i)
            if (items[i].Text == items[i - 1].Text) {
                EXPECT_LT(items[i - 1].ID, items[i].ID);
            }
    }
}

TEST_F(SyncSortFormTest, ListsTheBooksAndTheReportsOfTheMainDatabase)
{
    // Added in reverse, with position 1 before position 0, so the expected list "B-1", "B-2" can't
    // come from the order of insertion.
    AddReport(1, QStringLiteral("B-2"), 1);
    AddReport(1, QStringLiteral("B-1"), 0);
    AddReport(2, QStringLiteral("Fremd"), 0);
    auto form = shown();

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Daten sortieren"));
    EXPECT_EQ(
        form->findChild<QLabel *>(QStringLiteral("cxLabel1"))->text(), QStringLiteral("Varnok"));
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("cxLabel2"))->text(),
        QStringLiteral("Baubericht"));
    EXPECT_EQ(
        form->findChild<QLabel *>(QStringLiteral("cxLabel3"))->text(), QStringLiteral("Rubrik"));
    EXPECT_EQ(form->findChild<QPushButton *>(QStringLiteral("cxButton1"))->text(),
        QStringLiteral("Sortieren"));
    EXPECT_EQ(comboItems(form->BookList), (QStringList { "Haus 1", "Haus 2" }));
    EXPECT_EQ(form->BookList->currentIndex(), -1);
    EXPECT_EQ(comboItems(form->TypeList), QStringList { QStringLiteral("Mängel (nach Nummer)") });
    EXPECT_TRUE(comboItems(form->RepoList).isEmpty());
    EXPECT_FALSE(form->cxButton1->isEnabled());

    // The first book of the list: its reports in their order, none of the other book's.
    form->BookList->setCurrentIndex(0);
    EXPECT_EQ(comboItems(form->RepoList), (QStringList { "B-1", "B-2" }));
    EXPECT_FALSE(form->cxButton1->isEnabled());
    form->RepoList->setCurrentIndex(1);
    EXPECT_FALSE(form->cxButton1->isEnabled());
    form->TypeList->setCurrentIndex(0);
    EXPECT_TRUE(form->cxButton1->isEnabled());
    diarytooltest::SaveShot(form.get(), QStringLiteral("SyncSortForm.png"));

    // Another book replaces the report list, and the report chosen before does not carry over, so
    // the button goes off again.
    form->BookList->setCurrentIndex(1);
    EXPECT_EQ(comboItems(form->RepoList), QStringList { QStringLiteral("Fremd") });
    EXPECT_FALSE(form->cxButton1->isEnabled());
    EXPECT_EQ(Messages(), QStringList());
}

TEST_F(SyncSortFormTest, DefectsFollowTheirNumbersAndOrderedOnesAreLeftAlone)
{
    const qint64 report = AddReport(1, QStringLiteral("B-1"), 0);
    const qint64 ordered = AddReport(1, QStringLiteral("B-2"), 1);
    const qint64 empty = AddReport(1, QStringLiteral("B-3"), 2);
    // All four rows start in the wrong place: "10" moves from 0 to 3, "2a" from 1 to 2, "1" from 2
    // to 0 and "2" from 3 to 1. That gives the four updates expected below.
    AddDefect(report, QStringLiteral("10"), 0);
    AddDefect(report, QStringLiteral("2a"), 1);
    AddDefect(report, QStringLiteral("1"), 2);
    AddDefect(report, QStringLiteral("2"), 3);
    // Already in natural order, though a plain text order would put "10" before "2". Any update
    // here would mean that the numbers were compared as text or that unchanged rows are written.
    AddDefect(ordered, QStringLiteral("1"), 0);
    AddDefect(ordered, QStringLiteral("2"), 1);
    AddDefect(ordered, QStringLiteral("10"), 2);

    auto form = chosen(QStringLiteral("B-1"));
    QTest::mouseClick(form->cxButton1, Qt::LeftButton);
    EXPECT_EQ(defects(report), (QStringList { "1|0", "2|1", "2a|2", "10|3" }));
    EXPECT_EQ(DefectUpdates().size(), 4);
    // Sorted once, a second click finds nothing to change.
    QTest::mouseClick(form->cxButton1, Qt::LeftButton);
    EXPECT_EQ(DefectUpdates().size(), 4);

    // "B-2" needs no change and "B-3" has no defects at all; neither click may add to the four
    // updates.
    for (const QString &number : { QStringLiteral("B-2"), QStringLiteral("B-3") }) {
        form->RepoList->setCurrentIndex(form->RepoList->findText(number));
        QTest::mouseClick(form->cxButton1, Qt::LeftButton);
    }
    EXPECT_EQ(defects(ordered), (QStringList { "1|0", "2|1", "10|2" }));
    EXPECT_TRUE(defects(empty).isEmpty());
    EXPECT_EQ(DefectUpdates().size(), 4);
    EXPECT_EQ(Messages(), QStringList());
    // The book stays the context's current one.
    EXPECT_EQ(db.HostContext().FCurrentBookID, BookID(1));
}

TEST_F(SyncSortFormTest, AFailingUpdateTakesBackTheWholeNewOrder)
{
    const qint64 report = AddReport(1, QStringLiteral("B-1"), 0);
    // The new order swaps "3" and "1", while "2" already stands at position 1 and needs no update.
    // So "1" is written first and "3" comes second.
    AddDefect(report, QStringLiteral("3"), 0);
    AddDefect(report, QStringLiteral("2"), 1);
    const qint64 last = AddDefect(report, QStringLiteral("1"), 2);
    // The first update goes through, the one of the row numbered 3 fails.
    auto book = db::TDatabaseHandler::FromFile(db::dftSqlite, db.BookPath(1));
    // RAISE(ABORT) undoes just the statement that failed. The update before it disappears only if
    // the dialog rolls its transaction back, which is what this test is about.
    book->ExecSQL(QStringLiteral("CREATE TRIGGER [Refuse] BEFORE UPDATE ON [Mangel] WHEN "
                                 "NEW.[Nummer]='3' BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    book.reset();

    auto form = chosen(QStringLiteral("B-1"));
    QTest::mouseClick(form->cxButton1, Qt::LeftButton);

    EXPECT_EQ(defects(report), (QStringList { "3|0", "2|1", "1|2" }));
    // The log row of the first update was part of the same transaction, so it is gone as well.
    EXPECT_TRUE(DefectUpdates().isEmpty());
    // Here the failure is shown to the user; the check also guards the indexed read that follows.
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("gesperrt"))) << Messages()[0].toStdString();
    // The DROP TRIGGER below runs on this handler and must not end up inside a leftover
    // transaction.
    EXPECT_FALSE(db.BookData().IsInTransaction());
    // Nothing is left half done: without the lock the order is written.
    db.BookData().ExecSQL(QStringLiteral("DROP TRIGGER [Refuse]"));
    QTest::mouseClick(form->cxButton1, Qt::LeftButton);
    EXPECT_EQ(defects(report), (QStringList { "1|0", "2|1", "3|2" }));
    // The row numbered 1 was added at position 2 and now has to stand at 0.
    EXPECT_EQ(
        BookRows(1, QStringLiteral("SELECT [Reihenfolge] FROM [Mangel] WHERE [ID]=%1").arg(last)),
        QStringList { QStringLiteral("0") });
}

TEST_F(SyncSortFormTest, WithoutDataContextTheDialogStaysEmpty)
{
    // With a report in the database, the empty lists below come from the absent context and not
    // from absent data.
    AddReport(1, QStringLiteral("B-1"), 0);
    TSyncSortForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.BookList->count(), 0);
    EXPECT_EQ(form.RepoList->count(), 0);
    EXPECT_FALSE(form.cxButton1->isEnabled());
    // Choosing the kind alone does not enable the button while book and report are not chosen.
    form.TypeList->setCurrentIndex(0);
    EXPECT_FALSE(form.cxButton1->isEnabled());
    EXPECT_EQ(Messages(), QStringList());
}

TEST_F(SyncSortFormTest, ABookWhoseFileIsGoneListsNoReports)
{
    AddReport(2, QStringLiteral("B-1"), 0);
    // The report itself is in the main database and is still there, so it is the lost book file
    // that keeps the list empty. The book is still offered for choice, and choosing it shows no
    // message.
    ASSERT_TRUE(QFile::remove(db.BookPath(2)));
    auto form = shown();
    form->BookList->setCurrentIndex(1);
    EXPECT_EQ(form->RepoList->count(), 0);
    EXPECT_FALSE(form->cxButton1->isEnabled());
    EXPECT_EQ(Messages(), QStringList());
}
