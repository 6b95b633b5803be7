// The main window's ribbon: its tabs, groups and command items with their tags, and their
// captions, hints and screen tips in the current form language.

#include "checklists/model/CheckListNode.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/RibbonIcons.h"
#include "checklists/ui/UiTexts.h"
#include "platform/widgets/Ribbon.h"

#include <QToolButton>

namespace checklists {

using platform::widgets::RibbonButton;
using platform::widgets::RibbonGroup;
using platform::widgets::RibbonItem;
using platform::widgets::RibbonSplitButton;
using platform::widgets::RibbonSubMenu;
using platform::widgets::RibbonTab;

namespace {

// Short names for the two item sizes, so that the long run of Add calls in buildRibbon stays
// readable.
constexpr auto Large = RibbonItem::Large;
constexpr auto Small = RibbonItem::Small;

// Caption and hint of every item whose texts are in the program's text tables.
struct ItemTexts
{
    // The name is the key that links a row to its item: it must match, letter for letter, the name
    // given in buildRibbon. setTexts passes over a name that FindItem does not know, so a typing
    // error here shows up only as an item without its caption.
    const char *name;
    // Id of the caption, turned into text by ProgramText when translateRibbon runs, so the table
    // itself holds no language.
    TextId caption;
    TextId hint;
};

// The order of the rows does not matter, since items are found by name. The ids do not always
// repeat the item's name: ListLayoutSelect takes the ButtonLayoutList texts and ButtonListOptions
// the ListPropertiesButton texts. Items with special rules, such as EditMainButton,
// InsertHeadFootMenu and HeaderLayoutEdits, have no row and get their texts in translateRibbon or
// updateLayoutHeader. An item added to the ribbon needs a row here, a row in RibbonUiTexts or a
// line of its own there.
const ItemTexts RibbonTexts[] = {
    { "TemplateToggleButton", TextId::TemplateToggleButtonCaption,
        TextId::TemplateToggleButtonHint },
    { "ProjectsToggleButton", TextId::ProjectsToggleButtonCaption,
        TextId::ProjectsToggleButtonHint },
    { "StruktureInsertButton", TextId::StruktureInsertButtonCaption,
        TextId::StruktureInsertButtonHint },
    { "StruktureEditButton", TextId::StruktureEditButtonCaption, TextId::StruktureEditButtonHint },
    { "StrukturOpenButton", TextId::StrukturOpenButtonCaption, TextId::StrukturOpenButtonHint },
    { "StrukturOpenTemplateButton", TextId::StrukturOpenTemplateButtonCaption,
        TextId::StrukturOpenTemplateButtonHint },
    { "StrukturRenameButton", TextId::StrukturRenameButtonCaption,
        TextId::StrukturRenameButtonHint },
    { "StrukturDeleteButton", TextId::StrukturDeleteButtonCaption,
        TextId::StrukturDeleteButtonHint },
    { "StrukturCloneButton", TextId::StrukturCloneButtonCaption, TextId::StrukturCloneButtonHint },
    { "StrukturCreateFolderButton", TextId::StrukturCreateFolderButtonCaption,
        TextId::StrukturCreateFolderButtonHint },
    { "StrukturCreateProjButton", TextId::StrukturCreateProjButtonCaption,
        TextId::StrukturCreateProjButtonHint },
    { "StrukturCreateListButton", TextId::StrukturCreateListButtonCaption,
        TextId::StrukturCreateListButtonHint },
    { "StrukturCreateFillButton", TextId::StrukturCreateFillButtonCaption,
        TextId::StrukturCreateFillButtonHint },
    { "EditSaveButton", TextId::EditSaveButtonCaption, TextId::EditSaveButtonHint },
    { "EditPrintButton", TextId::EditPrintButtonCaption, TextId::EditPrintButtonHint },
    { "InsertMainButton_Spl", TextId::InsertMainButton_SplCaption,
        TextId::InsertMainButton_SplHint },
    { "InsertMainButton_Std", TextId::InsertMainButton_StdCaption,
        TextId::InsertMainButton_StdHint },
    { "InsertTableButton", TextId::InsertTableButtonCaption, TextId::InsertTableButtonHint },
    { "InsertHeadButton", TextId::InsertHeadButtonCaption, TextId::InsertHeadButtonHint },
    { "InsertItemButton", TextId::InsertItemButtonCaption, TextId::InsertItemButtonHint },
    { "InsertBildButton", TextId::InsertBildButtonCaption, TextId::InsertBildButtonHint },
    { "InsertNoteButton", TextId::InsertNoteButtonCaption, TextId::InsertNoteButtonHint },
    { "InsertRichButton", TextId::InsertRichButtonCaption, TextId::InsertRichButtonHint },
    { "InsertPageHeadButton", TextId::InsertPageHeadButtonCaption,
        TextId::InsertPageHeadButtonHint },
    { "InsertFileHeadButton", TextId::InsertFileHeadButtonCaption,
        TextId::InsertFileHeadButtonHint },
    { "InsertFileFootButton", TextId::InsertFileFootButtonCaption,
        TextId::InsertFileFootButtonHint },
    { "InsertPageFootButton", TextId::InsertPageFootButtonCaption,
        TextId::InsertPageFootButtonHint },
    { "InsertPageBreakButton", TextId::InsertPageBreakButtonCaption,
        TextId::InsertPageBreakButtonHint },
    { "EditEntryButton", TextId::EditEntryButtonCaption, TextId::EditEntryButtonHint },
    { "EditHeadButton", TextId::EditHeadButtonCaption, TextId::EditHeadButtonHint },
    { "DeleteMainButton", TextId::DeleteMainButtonCaption, TextId::DeleteMainButtonHint },
    { "DeleteEntryButton", TextId::DeleteEntryButtonCaption, TextId::DeleteEntryButtonHint },
    { "DeleteHeadButton", TextId::DeleteHeadButtonCaption, TextId::DeleteHeadButtonHint },
    { "HideMainButton", TextId::HideMainButtonCaption, TextId::HideMainButtonHint },
    { "HideEntryButton", TextId::HideEntryButtonCaption, TextId::HideEntryButtonHint },
    { "HideHeadButton", TextId::HideHeadButtonCaption, TextId::HideHeadButtonHint },
    { "ShowHiddenButton", TextId::ShowHiddenButtonCaption, TextId::ShowHiddenButtonHint },
    { "MoveUpButton", TextId::MoveUpButtonCaption, TextId::MoveUpButtonHint },
    { "MoveDownButton", TextId::MoveDownButtonCaption, TextId::MoveDownButtonHint },
    { "EditIntent", TextId::EditIntentCaption, TextId::EditIntentHint },
    { "EditHighlightBackColor", TextId::EditHighlightBackCaption, TextId::EditHighlightBackHint },
    { "ListLayoutSelect", TextId::ButtonLayoutListCaption, TextId::ButtonLayoutListHint },
    { "ButtonEditLayout", TextId::ButtonEditLayoutCaption, TextId::ButtonEditLayoutHint },
    { "ButtonLayoutManage", TextId::ButtonLayoutManageCaption, TextId::ButtonLayoutManageHint },
    { "ButtonListOptions", TextId::ListPropertiesButtonCaption,
        TextId::ListPropertiesButtonHintDesign },
    { "OptionsButton", TextId::OptionsButtonCaption, TextId::OptionsButtonHint },
    { "DatenSicherungButton", TextId::DatenSicherungButtonCaption,
        TextId::DatenSicherungButtonHint },
    { "SynchronisationButton", TextId::SynchronisationButtonCaption,
        TextId::SynchronisationButtonHint },
    { "BildListButton", TextId::BildListButtonCaption, TextId::BildListButtonHint },
    { "UeberButton", TextId::UeberButtonCaption, TextId::UeberButtonHint },
    { "SupportModulButton", TextId::SupportModulButtonCaption, TextId::SupportModulButtonHint },
    { "UpdateToolButton", TextId::UpdateToolButtonCaption, TextId::UpdateToolButtonHint },
    { "UpdateNewsButton", TextId::UpdateNewsButtonCaption, TextId::UpdateNewsButtonHint },
    { "SupportAnfrageButton", TextId::SupportAnfrageButtonCaption,
        TextId::SupportAnfrageButtonHint },
    { "HelpdockButton", TextId::HelpdockButtonCaption, TextId::HelpdockButtonHint },
    { "IdeenBoerseButton", TextId::IdeenBoerseButtonCaption, TextId::IdeenBoerseButtonHint },
    { "ProduktInfosButton", TextId::ProduktInfosButtonCaption, TextId::ProduktInfosButtonHint },
    { "BestellungButton", TextId::BestellungButtonCaption, TextId::BestellungButtonHint },
    { "OnlineHelpButton", TextId::OnlineHelpButtonCaption, TextId::OnlineHelpButtonHint },
    { "ManualButton", TextId::ManualButtonCaption, TextId::ManualButtonHint },
};

// Items whose caption (and hint) the text tables do not hold yet.
struct UiItemTexts
{
    // Same key as in ItemTexts: the item's name from buildRibbon.
    const char *name;
    UiTextId caption;
    // The field is an int because -1 is not a UiTextId; translateRibbon casts it back only when it
    // is not negative.
    int hint; // a UiTextId, or -1 for the caption
};

// CopyItemButton has a hint of its own; the image list commands carry -1 and so show their caption
// as the hint as well.
const UiItemTexts RibbonUiTexts[] = {
    { "CopyItemButton", UiTextId::CopyItemButtonCaption, int(UiTextId::CopyItemButtonHint) },
    { "ButtonImageListSelectAll", UiTextId::ImageListSelectAllCaption, -1 },
    { "ButtonImageListSelectNone", UiTextId::ImageListSelectNoneCaption, -1 },
    { "ButtonImageListSelectInvert", UiTextId::ImageListSelectInvertCaption, -1 },
    { "ButtonImageListDelete", UiTextId::ImageListDeleteCaption, -1 },
    { "ButtonImageListExport", UiTextId::ImageListExportCaption, -1 },
    { "ButtonImageListExportFocus", UiTextId::ImageListExportFocusCaption, -1 },
};

} // namespace

// Creates the items with their names, tags, sizes and icons but without captions; translateRibbon
// adds those afterwards by name and therefore has to run after this method. The number in each Add
// call is the item's tag. Tags are unique neither across the ribbon nor within each group: 1
// belongs to ProjectsToggleButton, EditSaveButton, OptionsButton and SupportModulButton alike.
// Code that acts on a tag must know the group too, and code that needs one certain item should
// look it up by name.
void TMainForm::buildRibbon()
{
    FRibbon = new platform::widgets::Ribbon(this);
    FRibbon->setObjectName(QStringLiteral("RibbonMenu"));
    FRibbon->SetMinimizeOnTabDoubleClick(false);
    // QMainWindow puts the widget where its menu bar would be and takes ownership of it.
    setMenuWidget(FRibbon);

    // Shown beside the tabs while the ribbon hides its groups.
    auto *quick = new RibbonGroup;
    quick->setObjectName(QStringLiteral("EditQuickAccessBar"));
    quick->SetCaptionVisible(false);
    // Kept in a field because the MinimizedChanged handler at the end of this method switches its
    // visibility.
    FEditQuickAccessBar = quick;
    FRibbon->SetTabAreaToolBar(quick);

    // The order of the three AddTab calls is fixed: translateRibbon captions the tabs by position,
    // 0 for this one, 1 for the extras and 2 for the help. A tab put in between would shift the
    // captions unless the indexes there change as well.
    RibbonTab *general = FRibbon->AddTab(QStringLiteral("TabAllgemein"));
    // Group names are looked up again in translateRibbon, which uses the result without a null
    // test. Renaming a group means changing both places.
    RibbonGroup *structure = general->AddGroup(QStringLiteral("StruktureMenuGroup"));
    RibbonButton *design = structure->AddButton(QStringLiteral("TemplateToggleButton"), 0, Large);
    design->SetIcon(RibbonIcon(RibbonGlyph::DesignMode));
    RibbonButton *projects = structure->AddButton(QStringLiteral("ProjectsToggleButton"), 1, Large);
    projects->SetIcon(RibbonIcon(RibbonGlyph::ProjectMode));
    // Design mode and project mode are two states of one switch, so both buttons are checkable and
    // carry the same group index.
    for (RibbonButton *toggle : { design, projects }) {
        toggle->SetCheckable(true);
        toggle->SetGroupIndex(1);
    }
    // The sub-menu itself has no tag, only its entries do (10 to 13). Which of them can be seen
    // depends on the mode and the selected node: UpdateTreeButtons shows the list entry in design
    // mode, and the project or the fill entry in project mode.
    RibbonSubMenu *insert = structure->AddSubMenu(QStringLiteral("StruktureInsertButton"), Small);
    insert->SetIcon(RibbonIcon(RibbonGlyph::New));
    insert->AddButton(QStringLiteral("StrukturCreateFolderButton"), 10)
        ->SetIcon(RibbonIcon(RibbonGlyph::Folder));
    insert->AddButton(QStringLiteral("StrukturCreateProjButton"), 11);
    insert->AddButton(QStringLiteral("StrukturCreateListButton"), 12)
        ->SetIcon(RibbonIcon(RibbonGlyph::List));
    insert->AddButton(QStringLiteral("StrukturCreateFillButton"), 13)
        ->SetIcon(RibbonIcon(RibbonGlyph::List));
    // These entries serve more than the ribbon. The trees' context menu copies their icon, caption
    // and state and clicks them, the Delete and Enter keys go through them, and UpdateTreeButtons
    // sets their states, all by name. A renamed item would drop out of those places.
    RibbonSubMenu *edit = structure->AddSubMenu(QStringLiteral("StruktureEditButton"), Small);
    edit->SetIcon(RibbonIcon(RibbonGlyph::Edit));
    edit->AddButton(QStringLiteral("StrukturOpenButton"), 3)
        ->SetIcon(RibbonIcon(RibbonGlyph::Open));
    edit->AddButton(QStringLiteral("StrukturOpenTemplateButton"), 4);
    edit->AddButton(QStringLiteral("StrukturRenameButton"), 5);
    edit->AddButton(QStringLiteral("StrukturDeleteButton"), 6)
        ->SetIcon(RibbonIcon(RibbonGlyph::Delete));
    edit->AddButton(QStringLiteral("StrukturCloneButton"), 7);

    // The largest group, and the one where tags repeat: a split button may share its tag with an
    // entry of its own menu, and ButtonListOptions and ListLayoutSelect both have 0.
    RibbonGroup *list = general->AddGroup(QStringLiteral("ListEditMenuGroup"));
    RibbonButton *save = list->AddButton(QStringLiteral("EditSaveButton"), 1, Large);
    save->SetIcon(RibbonIcon(RibbonGlyph::Save));
    RibbonButton *print = list->AddButton(QStringLiteral("EditPrintButton"), 2, Large);
    print->SetIcon(RibbonIcon(RibbonGlyph::Print));
    RibbonSplitButton *add
        = list->AddSplitButton(QStringLiteral("InsertMainButton_Spl"), 10, Large);
    add->SetIcon(RibbonIcon(RibbonGlyph::Insert));
    // The entries are not added in the order of their tags: 13 comes before 12 and 11. Entries can
    // be moved around here as long as each keeps its number.
    add->AddButton(QStringLiteral("InsertItemButton"), 13);
    add->AddButton(QStringLiteral("InsertHeadButton"), 12);
    add->AddButton(QStringLiteral("InsertTableButton"), 11);
    add->AddButton(QStringLiteral("InsertBildButton"), 14);
    add->AddButton(QStringLiteral("InsertNoteButton"), 15);
    add->AddButton(QStringLiteral("InsertRichButton"), 16);
    // This nested menu has no tag and no row in the text tables; translateRibbon captions it on
    // its own. Its entries take 100 to 103, and the page break carries on with 104 although it
    // sits one level higher.
    RibbonSubMenu *headFoot = add->AddSubMenu(QStringLiteral("InsertHeadFootMenu"));
    headFoot->AddButton(QStringLiteral("InsertPageHeadButton"), 100);
    headFoot->AddButton(QStringLiteral("InsertFileHeadButton"), 101);
    headFoot->AddButton(QStringLiteral("InsertFileFootButton"), 102);
    headFoot->AddButton(QStringLiteral("InsertPageFootButton"), 103);
    add->AddButton(QStringLiteral("InsertPageBreakButton"), 104);
    // The plain add button stands in for the split button where that one is not shown.
    RibbonButton *addStd = list->AddButton(QStringLiteral("InsertMainButton_Std"), 10, Large);
    // Taking the icon from the split button keeps the two looking alike if that icon changes.
    addStd->SetIcon(add->Icon());
    // Hidden from the start, so that only one add button can be seen. Both have tag 10, so a click
    // on either one reports the same command number.
    addStd->SetVisible(false);
    // The button and its first entry share tag 20, so clicking the button itself means the same as
    // choosing EditEntryButton. DeleteMainButton (30) and HideMainButton (40) follow the same
    // pattern. That is why showPlainMainButtons can take the menu away and still leave a working
    // command.
    RibbonSplitButton *editMain = list->AddSplitButton(QStringLiteral("EditMainButton"), 20, Large);
    editMain->SetIcon(RibbonIcon(RibbonGlyph::Edit));
    editMain->AddButton(QStringLiteral("EditEntryButton"), 20);
    editMain->AddButton(QStringLiteral("EditHeadButton"), 21);
    editMain->AddButton(QStringLiteral("CopyItemButton"), 22);
    // Tag 0 is used once more in this group, by the ListLayoutSelect combo box, so the tag alone
    // does not tell the two apart.
    RibbonButton *options = list->AddButton(QStringLiteral("ButtonListOptions"), 0, Large);
    options->SetIcon(RibbonIcon(RibbonGlyph::Properties));
    RibbonSplitButton *remove = list->AddSplitButton(QStringLiteral("DeleteMainButton"), 30, Small);
    remove->SetIcon(RibbonIcon(RibbonGlyph::Delete));
    remove->AddButton(QStringLiteral("DeleteEntryButton"), 30);
    remove->AddButton(QStringLiteral("DeleteHeadButton"), 31);
    RibbonSplitButton *hide = list->AddSplitButton(QStringLiteral("HideMainButton"), 40, Small);
    hide->SetIcon(RibbonIcon(RibbonGlyph::Hide));
    hide->AddButton(QStringLiteral("HideEntryButton"), 40);
    hide->AddButton(QStringLiteral("HideHeadButton"), 41);
    // Checkable because it stands for a lasting state and not for a single action; its tag 49
    // keeps clear of the hide commands 40 and 41.
    RibbonButton *showHidden = list->AddButton(QStringLiteral("ShowHiddenButton"), 49, Small);
    showHidden->SetCheckable(true);
    // Ends the column of small items, so the move buttons and the color gallery start a new one.
    list->AddColumnBreak();
    list->AddButton(QStringLiteral("MoveUpButton"), 7, Small)->SetIcon(RibbonIcon(RibbonGlyph::Up));
    list->AddButton(QStringLiteral("MoveDownButton"), 6, Small)
        ->SetIcon(RibbonIcon(RibbonGlyph::Down));
    // Its caption and hint come from RibbonTexts, but the text of the entry for no color is set
    // apart in translateRibbon, because only the gallery type has it.
    list->AddColorGallery(QStringLiteral("EditHighlightBackColor"), 9);
    list->AddColumnBreak();
    // The header over the layout items names what they act on.
    RibbonButton *layoutHeader = list->AddButton(QStringLiteral("HeaderLayoutEdits"), -1, Small);
    list->AddSpinEdit(QStringLiteral("EditIntent"), 8)->SetRange(0, 10);
    platform::widgets::RibbonComboBox *layouts
        = list->AddComboBox(QStringLiteral("ListLayoutSelect"), 0);
    // The caption set from RibbonTexts is not drawn next to the box, which leaves the room to the
    // 110 wide edit field; the header item above says what the layout applies to.
    layouts->SetShowCaption(false);
    layouts->SetEditWidth(110);
    list->AddColumnBreak();
    list->AddButton(QStringLiteral("ButtonEditLayout"), 29, Small);
    list->AddButton(QStringLiteral("ButtonLayoutManage"), 3, Small);

    // The header is a button used as a label, with tag -1 as it stands for no command. Mouse
    // events pass through it and it takes no focus, so it can be neither clicked nor reached with
    // the Tab key. The settings go to the widget that shows the item, and are skipped if there is
    // none.
    if (QWidget *header = list->ItemWidget(layoutHeader)) {
        header->setAttribute(Qt::WA_TransparentForMouseEvents);
        header->setFocusPolicy(Qt::NoFocus);
        // QWidget::font returns a constant reference, so the font is copied, changed and set
        // again.
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
    }

    RibbonTab *extras = FRibbon->AddTab(QStringLiteral("TabExtras"));
    // The image list commands have tags 11 to 17, apart from 1 to 3 of the general commands in the
    // same group.
    RibbonGroup *extrasGroup = extras->AddGroup(QStringLiteral("ExtrasMenuGroup"));
    extrasGroup->AddButton(QStringLiteral("OptionsButton"), 1, Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Options));
    extrasGroup->AddButton(QStringLiteral("DatenSicherungButton"), 2, Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Backup));
    extrasGroup->AddButton(QStringLiteral("SynchronisationButton"), 3, Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Sync));
    extrasGroup->AddButton(QStringLiteral("BildListButton"), 11, Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Pictures));
    extrasGroup->AddButton(QStringLiteral("ButtonImageListSelectAll"), 12, Small);
    extrasGroup->AddButton(QStringLiteral("ButtonImageListSelectNone"), 13, Small);
    extrasGroup->AddButton(QStringLiteral("ButtonImageListSelectInvert"), 14, Small);
    // Starts hidden, but has its row in RibbonUiTexts like its neighbours, so its caption is there
    // whenever it is made visible.
    extrasGroup->AddButton(QStringLiteral("ButtonImageListDelete"), 15, Small)->SetVisible(false);
    extrasGroup->AddButton(QStringLiteral("ButtonImageListExport"), 16, Small);
    extrasGroup->AddButton(QStringLiteral("ButtonImageListExportFocus"), 17, Small);

    // The two groups of this tab share one run of tags, 0 to 10, with no number used twice: the
    // support group has 1 to 6, the help group 0 and 7 to 10. A new button in either group should
    // take a number that is free in both.
    RibbonTab *help = FRibbon->AddTab(QStringLiteral("TabHilfe"));
    RibbonGroup *support = help->AddGroup(QStringLiteral("SupportMenuGroup"));
    support->AddButton(QStringLiteral("SupportModulButton"), 1, Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Support));
    support->AddButton(QStringLiteral("SupportAnfrageButton"), 4, Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Info));
    support->AddButton(QStringLiteral("HelpdockButton"), 5, Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Help));
    support->AddButton(QStringLiteral("IdeenBoerseButton"), 6, Small);
    support->AddButton(QStringLiteral("UpdateToolButton"), 2, Small);
    support->AddButton(QStringLiteral("UpdateNewsButton"), 3, Small);
    RibbonGroup *helpGroup = help->AddGroup(QStringLiteral("HilfeMenuGroup"));
    helpGroup->AddButton(QStringLiteral("OnlineHelpButton"), 9, Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Help));
    helpGroup->AddButton(QStringLiteral("ManualButton"), 10, Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Manual));
    helpGroup->AddButton(QStringLiteral("ProduktInfosButton"), 7, Small);
    helpGroup->AddButton(QStringLiteral("BestellungButton"), 8, Small);
    helpGroup->AddButton(QStringLiteral("UeberButton"), 0, Small)
        ->SetIcon(RibbonIcon(RibbonGlyph::Info));

    // One handler receives the clicks of the whole ribbon; no item is connected on its own here.
    // An added item therefore reaches ribbonItemClicked without further wiring and has to be told
    // apart there.
    connect(FRibbon, &platform::widgets::Ribbon::ItemClicked, this, &TMainForm::ribbonItemClicked);
    // The quick access bar can be seen exactly while the groups are minimized, so its commands are
    // not shown twice. The form is the context object, so the connection ends with it.
    connect(FRibbon, &platform::widgets::Ribbon::MinimizedChanged, this,
        [this](bool minimized) { FEditQuickAccessBar->setVisible(minimized); });
}

// Sets every text anew from the current form language and creates nothing, so it can run again
// after a change of language. The two tables come first and the special cases after them, because
// StruktureInsertButton and InsertBildButton also have table rows and the later call has to win.
void TMainForm::translateRibbon()
{
    // Looks the item up by name and passes over one that does not exist, so a table row without an
    // item does no harm.
    const auto setTexts = [this](const char *name, const QString &caption, const QString &hint) {
        if (RibbonItem *item = FRibbon->FindItem(QLatin1String(name)))
            SetBarItemTexts(item, caption, hint, QString());
    };
    for (const ItemTexts &texts : RibbonTexts)
        setTexts(texts.name, ProgramText(texts.caption), ProgramText(texts.hint));
    for (const UiItemTexts &texts : RibbonUiTexts) {
        // The caption is kept because it may serve twice: ButtonImageListExport has hint -1 and
        // gets its caption as the hint, while CopyItemButton gets the text of CopyItemButtonHint.
        const QString caption = UiText(texts.caption);
        setTexts(texts.name, caption,
            texts.hint < 0 ? caption : UiText(static_cast<UiTextId>(texts.hint)));
    }
    // The edit button and the list-editing group share one caption.
    setTexts(
        "EditMainButton", ProgramText(TextId::GroupEdit), UiText(UiTextId::EditMainButtonHint));
    // The menu only opens its entries, so one text serves as both caption and hint.
    setTexts("InsertHeadFootMenu", ProgramText(TextId::HeadFootEntriesMenu),
        ProgramText(TextId::HeadFootEntriesMenu));
    // The structure sub-menu and the picture item take the language's own words.
    setTexts("StruktureInsertButton", ProgramText(TextId::StruktureInsertButtonCaption),
        ProgramText(TextId::StruktureInsertButtonHint));
    // Replaces the caption that the RibbonTexts loop has just set; the hint stays the one from
    // that table.
    setTexts("InsertBildButton", UiText(UiTextId::InsertBildMenuCaption),
        ProgramText(TextId::InsertBildButtonHint));
    // FindItem returns the general item type, and only the gallery has a caption for no color. The
    // cast gives null for a missing item or one of another type, and the line is then skipped.
    if (auto *gallery = qobject_cast<platform::widgets::RibbonColorGallery *>(
            FRibbon->FindItem(QStringLiteral("EditHighlightBackColor"))))
        gallery->SetNoneCaption(ProgramText(TextId::NoColor));

    // The header's caption depends on the selection as well as on the language, so it is in
    // neither table and is worked out again here.
    updateLayoutHeader();

    // The positions follow the AddTab calls in buildRibbon, and QList::at requires that all three
    // tabs exist.
    const QList<RibbonTab *> tabs = FRibbon->Tabs();
    tabs.at(0)->SetCaption(ProgramText(TextId::TabGeneral));
    tabs.at(1)->SetCaption(ProgramText(TextId::TabExtras));
    tabs.at(2)->SetCaption(ProgramText(TextId::TabHelp));
    // Finds a group by its object name at any depth below the ribbon. The calls below use the
    // result directly, so each name has to be one that buildRibbon created.
    const auto group = [this](const char *name) {
        return FRibbon->findChild<RibbonGroup *>(QLatin1String(name));
    };
    group("StruktureMenuGroup")->SetCaption(ProgramText(TextId::GroupProjects));
    group("ListEditMenuGroup")->SetCaption(ProgramText(TextId::GroupEdit));
    group("ExtrasMenuGroup")->SetCaption(UiText(UiTextId::GroupExtras));
    group("SupportMenuGroup")->SetCaption(ProgramText(TextId::GroupSupport));
    group("HilfeMenuGroup")->SetCaption(UiText(UiTextId::GroupHelp));
}

// Makes the header say whether the layout commands act on a row, a category or a table header. It
// reads the active page's selection at the moment of the call and does not follow it, so it has to
// be called again when the selection or the page changes.
void TMainForm::updateLayoutHeader()
{
    TCheckListBasePage *page = ActivePage();
    // Without an active page the type is citNone. That matches neither test below, so the header
    // falls back to the row caption, as it does for each type other than a category or table
    // header.
    const int k = page ? page->GetSelectedType() : citNone;
    TextId caption = TextId::LayoutMenuSelectedRow;
    if (k == citCategory)
        caption = TextId::LayoutMenuSelectedCategory;
    else if (k == citTableHeader)
        caption = TextId::LayoutMenuSelectedTableHeader;
    if (RibbonItem *header = FRibbon->FindItem(QStringLiteral("HeaderLayoutEdits")))
        header->SetCaption(ProgramText(caption));
}

// Turns the edit and delete split buttons into plain buttons. Nothing here gives the menus back,
// so the change lasts as long as the buttons do. The add and hide buttons keep their menus.
void TMainForm::showPlainMainButtons()
{
    auto *group = FRibbon->findChild<RibbonGroup *>(QStringLiteral("ListEditMenuGroup"));
    for (const char *name : { "EditMainButton", "DeleteMainButton" }) {
        // The popup mode belongs to the Qt widget behind the item, not to the item, so the widget
        // is fetched from the group that holds it.
        auto *button = qobject_cast<QToolButton *>(
            group->ItemWidget(FRibbon->FindItem(QLatin1String(name))));
        // Only a button that still has a separate arrow part is changed. After a first call the
        // mode is InstantPopup, so a second call skips the button.
        if (!button || button->popupMode() != QToolButton::MenuButtonPopup)
            continue;
        // A click runs the button's own command; the entry and category commands of its
        // menu stay in the page's context menu.
        button->setPopupMode(QToolButton::InstantPopup);
        // In InstantPopup mode a button with a menu opens it on every press, so the menu has to go
        // for the click to run the command. QToolButton does not own its menu, and clearing it
        // here does not delete it.
        button->setMenu(nullptr);
    }
}

} // namespace checklists
