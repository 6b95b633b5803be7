/*
 * Drives the TBrevand entry dialog through its real widgets and checks what reaches the row, the
 * page and the database. The fixture owns the form and offers helpers that find edit groups by
 * column title and other widgets by object name. A typical test opens a page, calls Init with a
 * row, clicks and types, calls Apply and then compares the row's values; some also save and reopen
 * the page to read them back. Modal windows block the calling line, so their input is queued with
 * a zero-delay timer beforehand.
 */
#include "tests/checklists/ui/PageTestFixture.h"

#include "db/DatabaseTypes.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/model/ValueHash.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/BildForm.h"
#include "checklists/ui/Brevand.h"
#include "checklists/ui/BrevandEntryEditor.h"
#include "checklists/ui/CheckListEntryCommands.h"
#include "checklists/ui/ColumnPage.h"
#include "checklists/ui/TbleForm.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/DateTime.h"
#include "platform/widgets/ButtonMemo.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

// Lets GoogleTest print a QString as quoted text in failure messages. It stands in the global
// namespace because argument-dependent lookup searches the namespace of QString; inside the
// anonymous namespace below it would not be found that way.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

using namespace pagetest;
using platform::widgets::TcxButtonMemo;

namespace {

// Fixture that gives each test a fresh dialog on top of the page set-up of PageTest. Pointers
// returned by its lookup helpers stay owned by the form, so look them up again after an Init that
// may rebuild the groups.
class BrevandTest : public PageTest
{
protected:
    void SetUp() override
    {
        // The base comes first, then the scripted dialog service, then the form, so the form is
        // built with the scripted service already installed.
        PageTest::SetUp();
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        form = std::make_unique<TBrevand>();
    }
    void TearDown() override
    {
        // Tears down in the reverse order: the form goes while the dialog service and the base
        // fixture's state still exist.
        form.reset();
        platform::dialogs::SetDialogService(nullptr);
        PageTest::TearDown();
    }

    // Linear search that returns the first group whose column has this title. An unknown title
    // records a failure without ending the test and yields null.
    TEditGroup *group(const QString &Title) const
    {
        for (const auto &g : form->Edits()) {
            if (g->Column()->Title() == Title)
                return g.get();
        }
        ADD_FAILURE() << "no group " << Title.toStdString();
        return nullptr;
    }
    // Null also for a group whose editor is another widget type, such as the date and time fields;
    // those tests cast group()->Edit themselves.
    TcxButtonMemo *memo(const QString &Title) const
    {
        TEditGroup *g = group(Title);
        return g ? qobject_cast<TcxButtonMemo *>(g->Edit) : nullptr;
    }
    // Searches the whole widget tree below the form by type and object name, so a widget with the
    // right name but another type counts as missing. The check is non-fatal and null is returned.
    template <class T> T *child(const char *Name) const
    {
        T *widget = form->findChild<T *>(QLatin1String(Name));
        EXPECT_NE(widget, nullptr) << Name;
        return widget;
    }
    // The object name of the returned page tells where the dialog stands: TabEdit for the fields,
    // TabList for the options, TabText for the text lookup.
    QWidget *currentPage() const { return child<QStackedWidget>("PageControl")->currentWidget(); }
    // Types a text into the editor the list page opened on its current line.
    void typeListLine(const QString &Text)
    {
        auto *tree = child<QTreeWidget>("ListTree");
        auto *editor = tree->findChild<QLineEdit *>();
        // A fatal assertion in a helper leaves the helper alone; the calling test runs on after
        // it.
        ASSERT_NE(editor, nullptr) << "the new line is open for typing";
        QTest::keyClicks(editor, Text);
        // Return ends the typing, so the line is finished before the next button is clicked.
        QTest::keyClick(editor, Qt::Key_Return);
    }
    void typeAtEnd(const QString &Title, const QString &Text)
    {
        // Key clicks insert at the cursor, so it is moved to the end first: "DIN 4102" plus " Teil
        // 2" gives "DIN 4102 Teil 2".
        TcxButtonMemo *m = memo(Title);
        m->Memo()->moveCursor(QTextCursor::End);
        QTest::keyClicks(m->Memo(), Text);
    }
    void openEntry(TCheckListBasePage &Page, TCheckListNode *Row)
    {
        // Init loads the row's values into the fields. The form must then be shown, because the
        // isVisible checks fail on a hidden window, and the short wait lets pending show and
        // layout events run.
        form->Init(citEntry, &Page, Page.LayoutList(), Row->Layout(), Row);
        form->show();
        QTest::qWait(1);
    }
    // Writes a screenshot into the ui artifacts directory for people to look at. The result of
    // saving is not checked, so it cannot fail a test.
    void save(const char *Name)
    {
        form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + QLatin1Char('/')
            + QLatin1String(Name));
    }

    // The test shares ownership of the service it installs, so the object outlives
    // SetDialogService(nullptr) in TearDown.
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<TBrevand> form;
};

// Turns a list into comparable strings, in list order, with the pending edit state as a suffix:
// "(-)" for a removal, "(+)" for an insertion, nothing otherwise. A removed Risse after an
// untouched Feuchte gives "Feuchte", "Risse(-)".
QStringList optionTexts(const TOptionList &List)
{
    QStringList texts;
    for (const auto &option : List) {
        texts << option->Value()
                + (option->EditState() == eaRemove        ? QStringLiteral("(-)")
                        : option->EditState() == eaInsert ? QStringLiteral("(+)")
                                                          : QString());
    }
    return texts;
}

} // namespace

TEST_F(BrevandTest, EditingAnEntryWritesTextsOptionsAndLookupIntoTheRowOnlyOnApply)
{
    auto page = openDesign();
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    ASSERT_NE(row, nullptr);
    // Baseline for the change flags checked after Apply; a row that was already changed would make
    // those checks meaningless.
    ASSERT_FALSE(row->IsChanged());
    openEntry(*page, row);
    EXPECT_EQ(child<QLabel>("EditHeaderText")->text(), QStringLiteral("Zeile bearbeiten"));
    EXPECT_TRUE(child<QWidget>("LayoutGroup")->isVisible());
    EXPECT_EQ(memo(QStringLiteral("Quelle"))->Text(), QStringLiteral("DIN 4102"));
    save("entry-editor-edit.png");

    typeAtEnd(QStringLiteral("Quelle"), QStringLiteral(" Teil 2"));
    typeAtEnd(QStringLiteral("Ma\u00DFnahme"), QStringLiteral("sofort"));
    typeAtEnd(QStringLiteral("Kriterium"), QStringLiteral(" alt"));

    // Options: two new lines, the second removed again before OK.
    QTest::mouseClick(memo(QStringLiteral("M\u00E4ngel"))->Button(0), Qt::LeftButton);
    ASSERT_EQ(currentPage()->objectName(), QStringLiteral("TabList"));
    auto *tree = child<QTreeWidget>("ListTree");
    // The two stored options, Risse and Feuchte, before anything is added.
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    QTest::mouseClick(child<QToolButton>("ButtonListInsert"), Qt::LeftButton);
    typeListLine(QStringLiteral("Schimmel"));
    QTest::mouseClick(child<QToolButton>("ButtonListInsert"), Qt::LeftButton);
    typeListLine(QStringLiteral("verworfen"));
    save("entry-editor-list.png");
    // The line typed last is still the current one, so Remove takes "verworfen" and leaves
    // "Schimmel".
    QTest::mouseClick(child<QToolButton>("ButtonListRemove"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("ButtonListBack"), Qt::LeftButton);
    ASSERT_EQ(currentPage()->objectName(), QStringLiteral("TabEdit"));
    // The field shows one option per line with a box in front, the sign for multiple choice;
    // single-choice lists show a circle instead.
    EXPECT_EQ(memo(QStringLiteral("M\u00E4ngel"))->Text(),
        QStringLiteral("\u2610 Risse\n\u2610 Feuchte\n\u2610 Schimmel"));
    EXPECT_EQ(row->GetList(FColumns.Check, lctCheckList)->Count(), 2)
        << "the row keeps its options until Apply";

    // The text lookup offers the entry texts by category; a chosen text replaces the field.
    QTest::mouseClick(memo(QStringLiteral("Kriterium"))->Button(0), Qt::LeftButton);
    ASSERT_EQ(currentPage()->objectName(), QStringLiteral("TabText"));
    auto *texts = child<QTreeWidget>("Tree");
    // The lookup tree has two levels, categories with their texts below. Flattening it to
    // "category/text" checks grouping, order and the absence of duplicates in one comparison.
    QStringList shown;
    QTreeWidgetItem *roof = nullptr;
    for (int i = 0; i < texts->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = texts->topLevelItem(i);
        for (int j = 0; j < top->childCount(); ++j) {
            shown << top->text(0) + QLatin1Char('/') + top->child(j)->text(0);
            if (top->child(j)->text(0) == QStringLiteral("Punkt 3"))
                roof = top->child(j);
        }
    }
    // Row texts and stored text-column values, keyed by their category.
    EXPECT_EQ(shown,
        QStringList({ QStringLiteral("Dach/Punkt 3"), QStringLiteral("Rohbau/DIN 4102"),
            QStringLiteral("Rohbau/DIN 4103"), QStringLiteral("Rohbau/Punkt 1"),
            QStringLiteral("Rohbau/Punkt 2"), QStringLiteral("[ohne / leere Rubrik]/Freitext") }));
    EXPECT_EQ(child<QLabel>("LabelTextCaption")->text(),
        QStringLiteral("Bereits verwendete Texte f\u00FCr: Text"));
    // Nothing is selected yet, so there is no text to take over; selecting a text below enables
    // the button.
    EXPECT_FALSE(child<QPushButton>("ButtonApply")->isEnabled());
    ASSERT_NE(roof, nullptr);
    texts->setCurrentItem(roof);
    EXPECT_TRUE(child<QPushButton>("ButtonApply")->isEnabled());
    save("entry-editor-text.png");
    QTest::mouseClick(child<QPushButton>("ButtonApply"), Qt::LeftButton);
    // The field held "Punkt 1 alt" from the typing above. The chosen text replaces all of it
    // instead of being appended.
    EXPECT_EQ(memo(QStringLiteral("Kriterium"))->Text(), QStringLiteral("Punkt 3"));

    QTest::mouseClick(child<QPushButton>("ButtonAccept"), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // OK closes the dialog with a result code; the test then makes the Apply call itself, after
    // which the row must hold the new values.
    ASSERT_TRUE(form->Apply(row));
    EXPECT_EQ(row->MainText(), QStringLiteral("Punkt 3"));
    EXPECT_EQ(row->Texts().GetValue(FColumns.Basis).toString(), QStringLiteral("DIN 4102 Teil 2"));
    EXPECT_EQ(row->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("sofort"));
    // The new option carries the insert mark until the page is saved; after reopening, the same
    // list comes back without it. "verworfen" leaves no trace, not even a removal mark, because it
    // was never stored.
    EXPECT_EQ(optionTexts(*row->GetList(FColumns.Check, lctCheckList)),
        QStringList(
            { QStringLiteral("Risse"), QStringLiteral("Feuchte"), QStringLiteral("Schimmel(+)") }));
    // Two separate flags: the changed main text marks the item, the changed fill-in field marks
    // the data. The linked-fill test below shows the second one set alone.
    EXPECT_TRUE(row->IsItemChanged());
    EXPECT_TRUE(row->IsDataChanged());

    page->Save();
    auto reopened = openDesign();
    // The row is now found under its new text. Punkt 3 was already in use under Dach, so the
    // stored "sofort" shows that this is the edited row.
    TCheckListNode *stored = entry(*reopened, QStringLiteral("Punkt 3"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("sofort"));
    EXPECT_EQ(optionTexts(*stored->GetList(FColumns.Check, lctCheckList)),
        QStringList(
            { QStringLiteral("Risse"), QStringLiteral("Feuchte"), QStringLiteral("Schimmel") }));
}

// Edits a text and an option list, then cancels without calling Apply. Row and page must stay
// unchanged, which proves that the dialog works on its own copy of the options.
TEST_F(BrevandTest, CancelLeavesTheRowAsItWas)
{
    auto page = openDesign();
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 2"));
    openEntry(*page, row);
    QTest::keyClicks(memo(QStringLiteral("Kriterium"))->Memo(), QStringLiteral("xyz"));
    QTest::mouseClick(memo(QStringLiteral("Bewertung"))->Button(0), Qt::LeftButton);
    auto *tree = child<QTreeWidget>("ListTree");
    // Selects "gut", so that after its removal the field shows "schlecht" alone while the row
    // still has both.
    tree->setCurrentItem(tree->topLevelItem(0));
    QTest::mouseClick(child<QToolButton>("ButtonListRemove"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("ButtonListBack"), Qt::LeftButton);
    EXPECT_EQ(memo(QStringLiteral("Bewertung"))->Text(), QStringLiteral("\u25EF schlecht"));
    QTest::mouseClick(child<QPushButton>("ButtonCancel"), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Rejected);

    EXPECT_EQ(row->MainText(), QStringLiteral("Punkt 2"));
    EXPECT_EQ(optionTexts(*row->GetList(FColumns.Radio, lctRadioList)),
        QStringList({ QStringLiteral("gut"), QStringLiteral("schlecht") }));
    EXPECT_FALSE(row->IsChanged());
    EXPECT_FALSE(page->HasChanges());
}

TEST_F(BrevandTest, RemovingAStoredOptionMarksItAndSwitchingToSingleChoiceWarns)
{
    auto page = openDesign();
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    openEntry(*page, row);
    QTest::mouseClick(memo(QStringLiteral("M\u00E4ngel"))->Button(0), Qt::LeftButton);
    auto *tree = child<QTreeWidget>("ListTree");
    auto *kind = child<QComboBox>("ListTypeEdit");
    // Index 1 stands for multiple choice and index 0 for single choice, as the two switches below
    // show.
    EXPECT_EQ(kind->currentIndex(), 1);
    auto *warning = form->findChild<QWidget *>(QStringLiteral("ListWarnPopup"));
    kind->setCurrentIndex(0);
    EXPECT_TRUE(warning->isVisible()) << "multiple to single choice warns";
    // Closed by hand, so that the next check sees whether switching back opens the popup again.
    warning->hide();
    kind->setCurrentIndex(1);
    EXPECT_FALSE(warning->isVisible()) << "single to multiple choice does not";

    // Down moves the first line below the second; removing it hides the line.
    tree->setCurrentItem(tree->topLevelItem(0));
    // The first line cannot move up, and after the move the last line cannot move down.
    EXPECT_FALSE(child<QToolButton>("ButtonListUp")->isEnabled());
    QTest::mouseClick(child<QToolButton>("ButtonListDown"), Qt::LeftButton);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Risse"));
    EXPECT_FALSE(child<QToolButton>("ButtonListDown")->isEnabled());
    // The moved line stays current, so this removes Risse, now in second place, and not Feuchte.
    QTest::mouseClick(child<QToolButton>("ButtonListRemove"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("ButtonListBack"), Qt::LeftButton);
    EXPECT_EQ(memo(QStringLiteral("M\u00E4ngel"))->Text(), QStringLiteral("\u2610 Feuchte"));
    ASSERT_TRUE(form->Apply(row));
    // A stored option is kept in the row's list with a removal mark instead of being dropped, here
    // in its new place after Feuchte.
    EXPECT_EQ(optionTexts(*row->GetList(FColumns.Check, lctCheckList)),
        QStringList({ QStringLiteral("Feuchte"), QStringLiteral("Risse(-)") }));
}

// Checks the height rules with layouts built in memory. A main text with two further columns gets
// fields of 120 and 100; with three or more they shrink to 80 and 70. Twenty columns would need 80
// + 20 * 70 + 14 = 1494, so the cap takes over: 756 with the layout choice, 800 without, and both
// dialogs end at 896.
TEST_F(BrevandTest, FieldHeightsAndTheCapFollowTheColumnCount)
{
    struct Case
    {
        const char *name;
        int texts; // lctText columns after the main text
        // A column pending removal still counts when the field heights are chosen, but takes no
        // space: three texts with one removed keep 80 and 70 and need 80 + 2 * 70.
        int removed; // of those, pending removal
        TCopyState state;
        int major;
        int minor;
        // Written as a sum so its parts stay readable; three columns give 120 + 200 + 14 + 44 + 96
        // = 474.
        int height; // client height of the edit page
    };
    // header 56 + footer 40; the layout choice adds 44 where it is shown.
    const Case cases[] = {
        { "three columns", 2, 0, csItem, 120, 100, 120 + 2 * 100 + 14 + 44 + 96 },
        { "four columns", 3, 0, csItem, 80, 70, 80 + 3 * 70 + 14 + 44 + 96 },
        { "four with one pending removal", 3, 1, csItem, 80, 70, 80 + 2 * 70 + 14 + 44 + 96 },
        { "many columns, layout choice", 20, 0, csItem, 80, 70, 756 + 44 + 96 },
        { "many columns, linked fill", 20, 0, csLink, 80, 70, 800 + 96 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so layouts and copy state do not carry over. The layout is given its
        // address, so infos is declared first and outlives it.
        TListInfos infos;
        infos.CopyState = c.state;
        auto owned = std::make_unique<TListLayout>(&infos, QString(), QStringLiteral("L"));
        rowtest::addColumn(owned.get(), QUuid(), lctMain, 0, QStringLiteral("Haupt"));
        for (int i = 0; i < c.texts; ++i) {
            TListColumnValues values;
            values.ColumnType = lctText;
            // The main column holds index 0, so the texts start at 1.
            values.Index = i + 1;
            values.Title = QStringLiteral("T%1").arg(i);
            TListColumn *column
                = TListColumn::Create(owned.get(), QUuid::createUuid(), values, false);
            if (i < c.removed)
                column->Remove();
        }
        // The raw pointer is taken before the move, because owned is empty once the list has taken
        // the layout over.
        TListLayout *layout = owned.get();
        infos.LayoutList()->Insert(std::move(owned));
        // Page and row may be null: the heights follow from the layout and the list's copy state.
        form->Init(citEntry, nullptr, infos.LayoutList(), layout, nullptr);
        EXPECT_EQ(form->MajorHeight(), c.major);
        EXPECT_EQ(form->MinorHeight(), c.minor);
        EXPECT_EQ(form->DialogHeight(), c.height);
        EXPECT_EQ(form->height(), c.height);
        ASSERT_FALSE(form->Edits().empty());
        // The first group is the main text with the major height, the last one a further text with
        // the minor height.
        EXPECT_EQ(form->Edits().front()->Panel()->height(), c.major);
        EXPECT_EQ(form->Edits().back()->Panel()->height(), c.minor);
        // No expectation follows these calls; they check that Init copes with no layout at all and
        // with the header layout.
        form->Init(citEntry, nullptr, nullptr, nullptr, nullptr);
        form->Init(
            citEntry, nullptr, infos.LayoutList(), infos.LayoutList()->HeaderLayout(), nullptr);
    }
}

TEST_F(BrevandTest, TheSameUnchangedLayoutKeepsItsGroupsAnEditedOneIsRebuilt)
{
    auto page = openDesign();
    TCheckListNode *first = entry(*page, QStringLiteral("Punkt 1"));
    TCheckListNode *second = entry(*page, QStringLiteral("Punkt 2"));
    openEntry(*page, first);
    const TEditGroup *before = form->Edits().front().get();
    openEntry(*page, second);
    // The same address means that the groups were reused; the next check shows that they were
    // still filled from the second row.
    EXPECT_EQ(form->Edits().front().get(), before);
    EXPECT_EQ(memo(QStringLiteral("Quelle"))->Text(), QStringLiteral("DIN 4103"));
    TListLayout *layout = second->Layout();
    // Applying a layout's own clone changes no content but counts as an edit, so the next Init has
    // to build new groups.
    layout->Apply(*layout->Clone());
    openEntry(*page, second);
    EXPECT_NE(form->Edits().front().get(), before);
}

// In a linked fill the entry's own texts and its options are fixed and just the fill-in fields
// accept input: remark, action, date and time.
TEST_F(BrevandTest, ALinkedFillEditsOnlyItsFillInFields)
{
    auto page = openFill(FLinked);
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    ASSERT_NE(row, nullptr);
    openEntry(*page, row);
    EXPECT_EQ(child<QLabel>("EditHeaderText")->text(), QStringLiteral("Zeile ausf\u00FCllen"));
    EXPECT_FALSE(child<QWidget>("LayoutGroup")->isVisible());
    struct Field
    {
        const char *title;
        bool editable;
    };
    const Field fields[] = { { "Kriterium", false }, { "Grundlage", false }, { "Quelle", false },
        { "Bewertung", false }, { "M\u00E4ngel", false }, { "Bemerkung", true },
        { "Ma\u00DFnahme", true } };
    for (const Field &f : fields) {
        SCOPED_TRACE(f.title);
        TcxButtonMemo *m = memo(QString::fromUtf8(f.title));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Button(0)->isEnabled(), f.editable);
        // Read-only is compared for plain text memos alone; for the option lists the button state
        // is what counts.
        if (m->objectName() == QStringLiteral("EditMemo")) {
            EXPECT_EQ(m->ReadOnly(), !f.editable);
        }
    }
    EXPECT_FALSE(qobject_cast<QDateEdit *>(group(QStringLiteral("Datum"))->Edit)->isReadOnly());
    EXPECT_FALSE(qobject_cast<QTimeEdit *>(group(QStringLiteral("Zeit"))->Edit)->isReadOnly());

    QTest::keyClicks(memo(QStringLiteral("Ma\u00DFnahme"))->Memo(), QStringLiteral("erledigt"));
    ASSERT_TRUE(form->Apply(row));
    EXPECT_EQ(row->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("erledigt"));
    EXPECT_EQ(row->MainText(), QStringLiteral("Punkt 1"));
    EXPECT_TRUE(row->IsDataChanged());
    // A fill-in value marks the row's data as changed but not the item itself, since the main text
    // stays as it was.
    EXPECT_FALSE(row->IsItemChanged());
}

TEST_F(BrevandTest, ALockedListWritesNothing)
{
    auto page = openDesign();
    // Set before the form opens, because Init derives the state of the fields from it.
    page->ListInfos().CopyState = csLock;
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    openEntry(*page, row);
    for (const auto &g : form->Edits()) {
        if (auto *m = qobject_cast<TcxButtonMemo *>(g->Edit)) {
            EXPECT_TRUE(m->ReadOnly()) << g->Column()->Title().toStdString();
            EXPECT_FALSE(m->Button(0)->isEnabled()) << g->Column()->Title().toStdString();
        }
    }
    // Setting the text from code gets past the read-only state, which stops typing alone. Apply
    // must therefore refuse by itself, return false and leave the row untouched.
    memo(QStringLiteral("Kriterium"))->SetText(QStringLiteral("anders"));
    EXPECT_FALSE(form->Apply(row));
    EXPECT_EQ(row->MainText(), QStringLiteral("Punkt 1"));
    EXPECT_FALSE(row->IsChanged());
}

TEST_F(BrevandTest, ATimeIsStoredAsAFractionOfADayAndReadBackUnchanged)
{
    auto page = openDesign();
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    openEntry(*page, row);
    auto *time = qobject_cast<QTimeEdit *>(group(QStringLiteral("Zeit"))->Edit);
    auto *date = qobject_cast<QDateEdit *>(group(QStringLiteral("Datum"))->Edit);
    EXPECT_EQ(time->text().trimmed(), QString()) << "no time shows an empty field";
    time->setTime(QTime(10, 0));
    date->setDate(QDate(2024, 5, 3));
    ASSERT_EQ(time->time(), QTime(10, 0));
    ASSERT_TRUE(form->Apply(row));
    const QVariant stored = row->Edits().GetValue(FColumns.Time);
    EXPECT_EQ(stored.typeId(), QMetaType::Double);
    // Ten o'clock is 10 / 24 of a day, about 0.4167, stored as a plain double; the date, in
    // contrast, is stored as a date value.
    EXPECT_DOUBLE_EQ(stored.toDouble(), 10.0 / 24.0);
    EXPECT_TRUE(db::VarIsDate(row->Edits().GetValue(FColumns.Date)));
    page->Save();

    auto reopened = openDesign();
    TCheckListNode *loaded = entry(*reopened, QStringLiteral("Punkt 1"));
    // After the trip through the database a tolerance applies: 1e-8 of a day is a little under one
    // millisecond.
    EXPECT_NEAR(db::VarToDateTime(loaded->Edits().GetValue(FColumns.Time)), 10.0 / 24.0, 1e-8);
    openEntry(*reopened, loaded);
    EXPECT_EQ(qobject_cast<QTimeEdit *>(group(QStringLiteral("Zeit"))->Edit)->time(), QTime(10, 0));
    EXPECT_EQ(
        qobject_cast<QDateEdit *>(group(QStringLiteral("Datum"))->Edit)->date(), QDate(2024, 5, 3));
}

// The date field shows the day only: OK on an untouched field keeps a stored time of day (a
// device writes date and time); a new day replaces it.
TEST_F(BrevandTest, AnUntouchedDateKeepsItsTimeOfDay)
{
    auto page = openDesign();
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    // The whole part of the stamp is the day and the fraction the time; 14:45 is 885 of 1440
    // minutes, about 0.6146. The field cannot show this fraction, so losing it would go unnoticed
    // on screen.
    const double stamp = platform::rtl::EncodeDateTime(2024, 5, 3, 14, 45, 0, 0);
    row->Edits().SetValue(FColumns.Date, db::VarFromDateTime(stamp));
    openEntry(*page, row);
    auto *date = qobject_cast<QDateEdit *>(group(QStringLiteral("Datum"))->Edit);
    ASSERT_EQ(date->date(), QDate(2024, 5, 3));
    form->Apply(row);
    EXPECT_DOUBLE_EQ(db::VarToDateTime(row->Edits().GetValue(FColumns.Date)), stamp);

    openEntry(*page, row);
    // Looked up again, because Init decides whether the groups are kept or rebuilt.
    date = qobject_cast<QDateEdit *>(group(QStringLiteral("Datum"))->Edit);
    date->setDate(QDate(2024, 5, 4));
    ASSERT_TRUE(form->Apply(row));
    // A new day starts at midnight; the 14:45 of the old value is not carried over.
    EXPECT_DOUBLE_EQ(db::VarToDateTime(row->Edits().GetValue(FColumns.Date)),
        platform::rtl::EncodeDateTime(2024, 5, 4, 0, 0, 0, 0));
}

// The page's edit command runs the real entry editor: a typed text reaches the row, the page
// and, after the save, the database; a locked list's row opens read-only and stays as it is.
TEST_F(BrevandTest, ThePagesEditCommandRunsTheEntryEditor)
{
    // The installed editor is global and wraps the fixture's form, so it is taken out again at the
    // end of the test, before TearDown destroys the form.
    SetEntryEditor(std::make_shared<TBrevandEntryEditor>(form.get()));
    struct Case
    {
        const char *name;
        TStruktureItemNode *list;
        TCopyState state;
        bool applied;
    };
    const Case cases[] = {
        { "copied fill", FCopied, csCopy, true },
        { "locked fill", FCopied, csLock, false },
    };
    for (const Case &c : cases) {
        auto page = openFill(c.list);
        page->ListInfos().CopyState = c.state;
        TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
        // Both cases use the same list and the first one saves to it, so the locked case already
        // starts with the saved text. It is therefore compared with the value read here, not with
        // an empty one.
        const QVariant before = row->Edits().GetValue(FColumns.Action);
        // The edit command is given no row, so the focused one must be set first.
        page->Tree()->SetFocusedNode(row);
        bool opened = false;
        bool readOnly = false;
        // Queued before Edit, which blocks until the dialog closes; the timer fires inside the
        // dialog's own event loop. Capturing the locals by reference works because Edit returns
        // after the lambda has run.
        QTimer::singleShot(0, form.get(), [&] {
            opened = form->isVisible();
            TcxButtonMemo *action = memo(QStringLiteral("Ma\u00DFnahme"));
            readOnly = action && action->ReadOnly();
            if (action && !readOnly)
                action->SetText(QStringLiteral("Bis Freitag nachbessern"));
            // Accepts in both cases, since Edit would not return otherwise. For the locked list
            // this also shows that OK leaves the row alone.
            form->accept();
        });
        page->Edit(0, nullptr);
        EXPECT_TRUE(opened) << c.name;
        EXPECT_EQ(readOnly, !c.applied) << c.name;
        if (c.applied)
            EXPECT_EQ(row->Edits().GetValue(FColumns.Action).toString(),
                QStringLiteral("Bis Freitag nachbessern"))
                << c.name;
        else
            EXPECT_EQ(row->Edits().GetValue(FColumns.Action), before) << c.name;
        EXPECT_EQ(page->HasChanges(), c.applied) << c.name;
        if (c.applied) {
            page->Save();
            auto reopened = openFill(c.list);
            EXPECT_EQ(entry(*reopened, QStringLiteral("Punkt 1"))
                          ->Edits()
                          .GetValue(FColumns.Action)
                          .toString(),
                QStringLiteral("Bis Freitag nachbessern"))
                << c.name;
        }
    }
    SetEntryEditor(nullptr);
}

TEST_F(BrevandTest, InsertingStartsEmptyWithListsOfTheColumnsKind)
{
    auto page = openDesign();
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    // A null row with a given layout means inserting: the layout decides which fields appear, and
    // they start empty.
    form->Init(citEntry, page.get(), page->LayoutList(), row->Layout(), nullptr);
    EXPECT_EQ(child<QLabel>("EditHeaderText")->text(), QStringLiteral("Zeile hinzuf\u00FCgen"));
    for (const auto &g : form->Edits()) {
        if (auto *m = qobject_cast<TcxButtonMemo *>(g->Edit)) {
            EXPECT_TRUE(m->Text().isEmpty()) << g->Column()->Title().toStdString();
        }
    }
    // The kind of each list comes from its column, since there is no row to take it from; the
    // lists exist even though they hold no options.
    EXPECT_EQ(group(QStringLiteral("Bewertung"))->Data->ListType(), btRadio);
    EXPECT_EQ(group(QStringLiteral("M\u00E4ngel"))->Data->ListType(), btCheck);
    EXPECT_EQ(group(QStringLiteral("M\u00E4ngel"))->Data->Count(), 0);
}

TEST_F(BrevandTest, PickingAnotherLayoutRebuildsTheFieldsAndOkGivesItToTheRow)
{
    auto page = openDesign();
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    openEntry(*page, row);
    auto *select = child<QComboBox>("LayoutSelect");
    ASSERT_EQ(select->count(), 2);
    EXPECT_EQ(select->itemText(1), QStringLiteral(" Ohne Nummer"));
    select->setCurrentIndex(1);
    // Choosing in the box switches the form at once, while the row receives the layout later, with
    // Apply.
    EXPECT_EQ(form->SelectedLayout(), page->LayoutList()->GetItem(1));
    ASSERT_EQ(form->Edits().size(), 2u);
    // The second layout titles its main column differently, yet the main text is carried over.
    // With two fields the layout falls under the larger field height of 120.
    EXPECT_EQ(memo(QStringLiteral("Text"))->Text(), QStringLiteral("Punkt 1"));
    EXPECT_EQ(form->MajorHeight(), 120);
    ASSERT_TRUE(form->Apply(row));
    EXPECT_EQ(row->Layout(), page->LayoutList()->GetItem(1));
}

TEST_F(BrevandTest, APictureRowShowsItsPictureAndOneDescriptionField)
{
    auto page = openDesign();
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    TCheckListBildNode *picture = addPicture(*page, row, QStringLiteral("Riss"), 40, 30);
    // Pictures use the list's own images layout, not the layout of the row they belong to.
    form->Init(
        citImage, page.get(), page->LayoutList(), page->LayoutList()->ImagesLayout(), picture);
    form->show();
    EXPECT_EQ(child<QLabel>("EditHeaderText")->text(), QStringLiteral("Bild bearbeiten"));
    auto *view = child<QLabel>("BildView");
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(
        view->toolTip().endsWith(QStringLiteral(" (Doppelklicken zum vergr\u00F6\u00DFern)")));
    ASSERT_EQ(form->Edits().size(), 1u);
    auto *description = qobject_cast<TcxButtonMemo *>(form->Edits().front()->Edit);
    EXPECT_EQ(description->Text(), QStringLiteral("Riss"));
    description->SetText(QStringLiteral("Riss im Putz"));

    TBildForm large;
    form->SetBildForm(&large);
    // The double-click opens the large window modally, so its closing is queued first; without it
    // the click would not return.
    QTimer::singleShot(0, &large, [&large] { large.accept(); });
    QTest::mouseDClick(view, Qt::LeftButton);
    EXPECT_EQ(large.HeaderText()->text(), picture->FileName());
    // Four times the 40 by 30 passed to addPicture, so the proportions are kept.
    EXPECT_EQ(large.Picture().size(), QSize(160, 120));

    ASSERT_TRUE(form->Apply(picture));
    EXPECT_EQ(picture->MainText(), QStringLiteral("Riss im Putz"));
}

TEST_F(BrevandTest, TheLayoutButtonTakesTheLayoutChosenInTheRowLayoutEditor)
{
    auto page = openDesign();
    TTbleForm layouts;
    layouts.InstallAsLayoutDialog();
    form->SetLayoutForm(&layouts);
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    openEntry(*page, row);

    // Chosen without changes: the fields follow the chosen layout.
    QTimer::singleShot(0, &layouts, [&layouts] {
        auto *tree = layouts.findChild<QTreeWidget *>(QStringLiteral("TreeList"));
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)) << "the row's layout is selected";
        tree->setCurrentItem(tree->topLevelItem(1));
        layouts.ButtonAcceptClick();
    });
    QTest::mouseClick(child<QToolButton>("LayoutButton"), Qt::LeftButton);
    EXPECT_EQ(form->SelectedLayout(), page->LayoutList()->GetItem(1));
    EXPECT_EQ(child<QComboBox>("LayoutSelect")->currentIndex(), 1);
    EXPECT_EQ(form->Edits().size(), 2u);

    // A column renamed in the editor, then Cancel: the same layout is built again.
    QTimer::singleShot(0, &layouts, [&layouts] {
        layouts.ButtonEditClick(1);
        layouts.ColumnPage()->FocusLine(0);
        layouts.findChild<QLineEdit *>(QStringLiteral("TitleEdit"))
            ->setText(QStringLiteral("Befund"));
        // Accept takes over the renamed column and returns to the layout list; Cancel then leaves
        // the editor without choosing another layout.
        layouts.ButtonAcceptClick();
        layouts.ButtonCancelClick();
    });
    QTest::mouseClick(child<QToolButton>("LayoutButton"), Qt::LeftButton);
    EXPECT_EQ(form->SelectedLayout(), page->LayoutList()->GetItem(1));
    ASSERT_FALSE(form->Edits().empty());
    EXPECT_EQ(form->Edits().front()->Title()->text(), QStringLiteral("Befund"));
    // The rename stays in the page's layout list in spite of Cancel, so the page counts as
    // changed.
    EXPECT_TRUE(page->HasChanges());
}

// The picture window's menu speaks the form language.
TEST_F(BrevandTest, ThePictureWindowsMenuFollowsTheFormLanguage)
{
    const struct
    {
        int language;
        const char *copy, *save;
    } cases[] = { { LanguageGerman, "Kopieren", "Speichern unter..." },
        { LanguageEnglish, "Copy", "Save as..." } };
    for (const auto &c : cases) {
        // The language is set before the window is created, so that its menu texts are made in
        // that language.
        SetLanguages(c.language, LanguageGerman);
        TBildForm window;
        window.show();
        QCoreApplication::processEvents();
        const auto *copy = window.findChild<QAction *>(QStringLiteral("ImageCopy"));
        const auto *save = window.findChild<QAction *>(QStringLiteral("ImageSave"));
        ASSERT_TRUE(copy && save);
        EXPECT_EQ(copy->text(), QLatin1String(c.copy)) << c.language;
        EXPECT_EQ(save->text(), QLatin1String(c.save)) << c.language;
    }
    // The language is global and outlasts the test, so German is restored for the tests that
    // follow.
    SetLanguages(LanguageGerman, LanguageGerman);
}
