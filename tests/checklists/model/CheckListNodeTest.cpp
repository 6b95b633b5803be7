/*
 * Checks the behaviour of checklist rows in memory: their place in the tree, layouts, setters,
 * deleted and hidden states, sample content, copying and measuring. The fixture gives the rows of
 * a test one tree, one TListInfos and one layout. Heights depend on an order of calls: the layout
 * is measured first, then MeasureHeight computes the row and remembers the layout's InvalidateID.
 * While the two IDs agree the height is kept; the row's setters or Invalidate make the next
 * MeasureHeight compute it anew.
 */
#include "RowTestFixture.h"

#include "checklists/model/ScaleMeasurement.h"

#include <QGuiApplication>

using namespace rowtest;

namespace {

// Rows in memory: a tree with list settings and a measured layout.
class RowNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The languages are held outside the fixture, so they are set before each test.
        SetLanguages(LanguageGerman, LanguageGerman);
        FLayout = FInfos.LayoutList()->GetItem(
            FInfos.LayoutList()->Insert(makeLayout(&FInfos, QStringLiteral("Standard"))));
    }

    // A null Parent makes a top row, directly under the tree's root.
    TCheckListItemNode *add(
        TTreeListNode *Parent, TCheckItemType Type, TListLayout *Layout = nullptr)
    {
        return addRow(Parent ? Parent : FTree.Root(), &FInfos, Type, Layout);
    }

    TScaleMeasurement scale() const
    {
        TScaleMeasurement s;
        s.ClientBounds = QRect(0, 0, 800, 600);
        s.BorderSize = 1;
        s.CellOffsetL = s.CellOffsetT = s.CellOffsetB = -1;
        s.TextOffsetL = s.TextOffsetR = -2;
        s.TextOffsetT = s.TextOffsetB = -1;
        s.Scale20 = 20;
        s.Scale02 = 2;
        s.Scale01 = 1;
        s.Scale05 = 5;
        s.CheckSize = 12;
        s.IntentSize = 19;
        s.DPI = 96;
        return s;
    }

    TListInfos FInfos;
    TListLayout *FLayout = nullptr;
    // Declared after FInfos so that the rows are destroyed before the settings they point to.
    TTreeList FTree;
    Columns FColumns;
};

} // namespace

TEST_F(RowNodeTest, HierarchyHelpers)
{
    // The tree: top holds a and b, b holds c, and c holds entry and note. The flag says whether
    // the row itself counts, so the categories from top are 4 with it (top, a, b, c) and 3 without
    // it.
    TCheckListItemNode *top = add(nullptr, citCategory);
    TCheckListItemNode *a = add(top, citCategory);
    TCheckListItemNode *b = add(top, citCategory);
    TCheckListItemNode *c = add(b, citCategory);
    TCheckListItemNode *entry = add(c, citEntry, FLayout);
    TCheckListItemNode *note = add(c, citNote);
    Q_UNUSED(a);
    EXPECT_EQ(top->CountChilds(citCategory, true), 4);
    EXPECT_EQ(top->CountChilds(citCategory, false), 3);
    EXPECT_EQ(entry->CountParent(citCategory, false), 3);
    EXPECT_EQ(entry->GetParent(citCategory, false), c);
    EXPECT_EQ(c->GetParent(citCategory, true), c);
    // No row has this type, so the search runs out at the top and gives null.
    EXPECT_EQ(entry->GetParent(citNone, true), nullptr);
    // Skip starts at the row itself and climbs past the listed types. Above entry there are
    // nothing but categories, so with both types listed no row is left; with citEntry alone it
    // stops at c.
    EXPECT_EQ(entry->Skip({ citEntry, citCategory }), nullptr);
    EXPECT_EQ(entry->Skip({ citEntry }), c);

    // Header levels: a category takes the level given, other rows their parent's.
    c->SetHeaderLevel(2);
    entry->SetHeaderLevel(7);
    EXPECT_EQ(c->HeaderLevel(), 2);
    EXPECT_EQ(entry->HeaderLevel(), 2);

    // Parent IDs: a note is -1, a top row 0, else the parent's record (the design row's in a
    // linked fill).
    EXPECT_EQ(note->ParentID(), -1);
    EXPECT_EQ(top->ParentID(), 0);
    EXPECT_EQ(entry->ParentID(), c->ThisItemID());
    TListInfos linked;
    linked.CopyState = csLink;
    TTreeList tree;
    TCheckListItemNode *design = addRow(tree.Root(), &linked, citCategory, nullptr);
    // Gives the parent the design ID 42. In a linked fill the child answers this ID and not that
    // of the parent's own record.
    design->Init(&linked, citCategory, 42, nullptr);
    TCheckListItemNode *child = addRow(design, &linked, citEntry, nullptr);
    EXPECT_EQ(child->ParentID(), 42);

    // Default sort: position among siblings, page header and introduction first.
    EXPECT_EQ(b->DefaultSort(), 1);
    EXPECT_EQ(add(nullptr, citPageHeader)->DefaultSort(), -3);
    EXPECT_EQ(add(nullptr, citIntroText)->DefaultSort(), -2);
}

TEST_F(RowNodeTest, FindItemLayoutLooksBackwardsInDisplayOrder)
{
    TListLayout *other = FInfos.LayoutList()->GetItem(
        FInfos.LayoutList()->Insert(makeLayout(&FInfos, QStringLiteral("Zweites"))));
    TCheckListItemNode *first = add(nullptr, citCategory, FInfos.LayoutList()->HeaderLayout());
    EXPECT_EQ(first->FindItemLayout(FInfos.LayoutList()), FInfos.LayoutList()->DefaultLayout());
    EXPECT_EQ(first->FindItemLayout(nullptr), nullptr);
    TCheckListItemNode *header = add(first, citTableHeader, other);
    TCheckListItemNode *category = add(nullptr, citCategory, FInfos.LayoutList()->HeaderLayout());
    // The search goes back past category, whose header layout does not count, and finds the table
    // header under first, although that lies in another branch. The row first has no table header
    // before it and so gets the default layout.
    TCheckListItemNode *below = add(category, citNote);
    EXPECT_EQ(header->FindItemLayout(FInfos.LayoutList()), other);
    EXPECT_EQ(below->FindItemLayout(FInfos.LayoutList()), other);
    // Layout: own, else the nearest parent row's.
    TCheckListItemNode *entry = add(header, citEntry);
    EXPECT_EQ(entry->Layout(), other);
    EXPECT_EQ(entry->OwnLayout(), nullptr);
}

TEST_F(RowNodeTest, SettersKeepTheFlagsAndTheMeasuring)
{
    TCheckListItemNode *row = add(nullptr, citEntry, FLayout);
    // The layout has to be measured before the row, since MeasureHeight takes over its
    // InvalidateID.
    FLayout->Measure(calcPixel, 700, 96, nullptr);
    row->MeasureHeight(scale());
    ASSERT_EQ(row->InvalidateID(), FLayout->InvalidateID());

    row->SetText(QString()); // the current text: nothing happens
    EXPECT_EQ(row->InvalidateID(), FLayout->InvalidateID());
    row->SetText(QStringLiteral("neu"));
    // -1 marks the row as not measured; a setter that really changes something resets it to this.
    EXPECT_EQ(row->InvalidateID(), -1);
    EXPECT_EQ(row->Texts(1), QStringLiteral("neu")); // a design row edits its text in place

    // Setting the background also sets the text colour: white on black here, and 0 again once the
    // background is cleared.
    row->SetHighlightBack(0x000000);
    EXPECT_EQ(row->HighlightText(), 0xFFFFFF);
    row->SetHighlightBack(TCheckListData::ColorNoneValue);
    EXPECT_EQ(row->HighlightBack(), TCheckListData::ColorNoneValue);
    EXPECT_EQ(row->HighlightText(), 0);

    row->SetNumber(QStringLiteral("1.2"));
    EXPECT_EQ(row->Texts(0), QStringLiteral("1.2"));
    // A number column does not depend on the column's GUID, so a null one will do.
    EXPECT_EQ(row->GetText(QUuid(), lctNumbers), QStringLiteral("1.2"));
}

TEST_F(RowNodeTest, RestoringADeletedRowUnderAHiddenCategoryKeepsItInvisible)
{
    TCheckListItemNode *category = add(nullptr, citCategory);
    category->SetIsHidden(true);
    TCheckListItemNode *row = add(category, citEntry, FLayout);
    row->SetState(Deleted);
    EXPECT_FALSE(row->Visible());
    EXPECT_EQ(row->Sort(), -1);
    EXPECT_FALSE(row->IsChanged()); // never stored
    // The row gets its place back, sort 0 instead of -1, but visibility still follows the hidden
    // category above it.
    row->SetState(Normal);
    EXPECT_FALSE(row->Visible());
    EXPECT_TRUE(row->IsHiddenByParent());
    EXPECT_EQ(row->Sort(), 0);
}

TEST_F(RowNodeTest, APreviewRowAnswersSampleContent)
{
    auto preview = TCheckListNode::CreatePreview();
    EXPECT_TRUE(preview->IsPreview());
    EXPECT_EQ(preview->ItemType(), citEntry);
    // Sample content goes by the column type alone, so a random GUID serves for each column.
    const QUuid any = QUuid::createUuid();
    EXPECT_EQ(preview->GetEdit(any, lctNumbers), QVariant(1));
    EXPECT_EQ(preview->GetText(any, lctNumbers), QStringLiteral("1"));
    EXPECT_EQ(preview->GetText(any, lctMain),
        QStringLiteral("Lorem ipsum dolor sit amet, consetetur sadipscing elitr."));
    EXPECT_EQ(preview->GetText(any, lctText), QStringLiteral("At vero eos et accusam et justo."));
    EXPECT_EQ(preview->GetText(any, lctEdit), QStringLiteral("No sea takimata sanctus est."));
    EXPECT_EQ(preview->GetText(any, lctBool), QStringLiteral("..."));
    EXPECT_FALSE(preview->GetText(any, lctDate).isEmpty());
    EXPECT_TRUE(db::VarIsDate(preview->GetEdit(any, lctTime)));
    EXPECT_FALSE(preview->GetBool(any));
    TOptionList *radio = preview->GetList(any, lctRadioList);
    TOptionList *check = preview->GetList(any, lctCheckList);
    EXPECT_EQ(radio->ListType(), btRadio);
    EXPECT_EQ(check->ListType(), btCheck);
    EXPECT_EQ(radio->ToString(), QStringLiteral("\u25EF Lorem\r\u25EF Ipsum\r\u25EF Dolor"));
    EXPECT_EQ(preview->GetList(any, lctBoolsList), check);
}

TEST_F(RowNodeTest, ACopyTakesContentAsNewData)
{
    TCheckListItemNode *source = add(nullptr, citEntry, FLayout);
    source->SetText(QStringLiteral("Original"));
    source->SetIntent(1);
    source->SetHighlightBack(0x0000FF);
    source->Edits().SetValue(FColumns.Action, QStringLiteral("tun"));
    // The 9 here and the 5 below play the part of values already stored. The copy must have 0 in
    // both places, so that it counts as new data and not as the source's.
    source->Edits().Find(FColumns.Action)->SetID(9);
    source->Bools().SetValue(FColumns.Yes, true);
    fillOptions(source, FColumns.Radio, lctRadioList, { QStringLiteral("a") })->Items(0)->SetID(5);
    source->SetIsHidden(true);

    TCheckListItemNode *copy = static_cast<TCheckListItemNode *>(
        FTree.Root()->AddChild(std::make_unique<TCheckListItemNode>()));
    copy->Init(*source);
    EXPECT_EQ(copy->MainText(), QStringLiteral("Original"));
    EXPECT_EQ(copy->Intent(), 1);
    EXPECT_EQ(copy->HighlightBack(), 0x0000FF);
    EXPECT_FALSE(copy->IsHiddenItem());
    // The copy is the second top row, so its sort is its own position and not the source's 0.
    EXPECT_EQ(copy->Sort(), 1);
    EXPECT_EQ(copy->OwnLayout(), FLayout);
    EXPECT_NE(copy->ItemGuID(), source->ItemGuID());
    EXPECT_EQ(copy->Edits().Find(FColumns.Action)->ID(), 0);
    EXPECT_EQ(copy->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("tun"));
    EXPECT_TRUE(copy->Bools().GetValue(FColumns.Yes));
    const TOptionList *list = copy->Lists().Find(FColumns.Radio);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items(0)->ID(), 0);
    EXPECT_NE(list->Items(0)->GuID(), source->Lists().Find(FColumns.Radio)->Items(0)->GuID());
    EXPECT_TRUE(copy->IsSortChanged() && copy->IsItemChanged() && copy->IsDataChanged());
}

TEST_F(RowNodeTest, MeasuringRowsAndPlacingOptions)
{
    const TScaleMeasurement s = scale();
    const TRowCanvas canvas = DefaultRowCanvas();
    // No columns: the default row height.
    TListLayout empty(&FInfos);
    TCheckListItemNode *bare = add(nullptr, citEntry, &empty);
    bare->MeasureHeight(s);
    EXPECT_EQ(bare->LineHeight(), canvas.DefaultRowHeight);

    FLayout->Measure(calcPixel, 700, 96, nullptr);
    TCheckListItemNode *row = add(nullptr, citEntry, FLayout);
    row->MeasureHeight(s);
    const int plain = row->LineHeight();
    EXPECT_GE(plain, canvas.DefaultRowHeight);

    // Check boxes never add height; three options add at least CheckSize each.
    row->Bools().SetValue(FColumns.Yes, true);
    // Bools() and Lists() hand out the content itself, so changes made through them pass the row
    // by and the old height would stand without this call.
    row->Invalidate();
    row->MeasureHeight(s);
    EXPECT_EQ(row->LineHeight(), plain);
    TOptionList *tall = fillOptions(row, FColumns.Radio, lctRadioList,
        { QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei") });
    TOptionList *shortList
        = fillOptions(row, FColumns.Check, lctCheckList, { QStringLiteral("x") });
    row->Invalidate();
    row->MeasureHeight(s);
    // With the fixed scale an option takes at least 12 + 2 pixels, so three need 42 or more.
    EXPECT_GE(tall->Height(), 3 * (s.CheckSize + s.Scale02));
    EXPECT_EQ(row->LineHeight(), std::max(plain, tall->Height()));
    // The tallest list sits at the top, a shorter one is centred (rounded down).
    EXPECT_EQ(tall->Offset(), (row->LineHeight() - tall->Height()) / 2);
    EXPECT_EQ(shortList->Offset(), (row->LineHeight() - shortList->Height()) / 2);
    EXPECT_EQ(tall->Items(0)->Offset(), tall->Offset());
    EXPECT_EQ(tall->Items(1)->Offset(), tall->Offset() + tall->Items(0)->Height() + s.Scale02);
    // Says that an option is never lower than its check box: the larger of the two heights must be
    // the option's own.
    EXPECT_EQ(shortList->Items(0)->Height(), std::max(s.CheckSize, shortList->Items(0)->Height()));

    // Cached until the layout is measured again or the row changes.
    const int height = row->LineHeight();
    row->Lists()
        .Find(FColumns.Radio)
        ->Items(0)
        ->SetValue(QStringLiteral("ein sehr langer Text "
                                  "der umbrechen muss"));
    // The option was changed without Invalidate, so the long text does not alter the height yet.
    row->MeasureHeight(s);
    EXPECT_EQ(row->LineHeight(), height);

    // Indentation moves only the first text column, and needs a level above 0.
    TCheckListItemNode *text = add(nullptr, citEntry, FLayout);
    text->SetText(QStringLiteral("Wort ").repeated(12));
    text->MeasureHeight(s);
    const int unindented = text->LineHeight();
    // SetIntent resets the measuring itself. The indentation takes width from the text column, so
    // the same words need more lines.
    text->SetIntent(10);
    text->MeasureHeight(s);
    EXPECT_GT(text->LineHeight(), unindented);
}
