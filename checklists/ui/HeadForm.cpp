/*
 * Implements the rich-text editor dialog: it builds the ribbon, the context menu, the rulers and
 * the edit, and carries out their commands on the edit. A ribbon command goes through runGuarded
 * to runItem, which sends items with a tag to OnMenuButton and the rest to runStandard by object
 * name. While it runs, FPendingAction holds its caption, and undoStepAdded files new undo steps
 * under that name. Callers load text with SetValue and read it back as RTF or HTML. Object names
 * tie ribbon, popup and translated texts together, so they must match exactly.
 */
#include "checklists/ui/HeadForm.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/texts/ScreenTip.h"
#include "checklists/ui/BordersDialog.h"
#include "checklists/ui/EditorDrop.h"
#include "checklists/ui/EditorFieldClicks.h"
#include "checklists/ui/EditorGalleryIcons.h"
#include "checklists/ui/EditorRuler.h"
#include "checklists/ui/EditorSpelling.h"
#include "checklists/ui/HeadFormTexts.h"
#include "checklists/ui/ParagraphDialog.h"
#include "checklists/ui/RichTextEdit.h"
#include "checklists/ui/SymbolDialog.h"
#include "checklists/ui/TemplateItem.h"
#include "checklists/ui/WPLanguageControl.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/BlockBorders.h"
#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/HtmlWriter.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/widgets/Ribbon.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QVBoxLayout>

#include <algorithm>

namespace checklists {

using namespace platform::richtext;
using platform::widgets::RibbonButton;
using platform::widgets::RibbonColorGallery;
using platform::widgets::RibbonComboBox;
using platform::widgets::RibbonGroup;
using platform::widgets::RibbonItem;
using platform::widgets::RibbonScreenTip;
using platform::widgets::RibbonSpinEdit;
using platform::widgets::RibbonSubMenu;
using platform::widgets::RibbonTab;

namespace {

constexpr auto Large = RibbonItem::Large;
constexpr auto Small = RibbonItem::Small;

// Placeholder commands: tag, name of the text object, display text.
struct Placeholder
{
    int tag;
    const char *name;
    HeadFormTextId display; // Count: "?"
};

// The tags repeat those of the buttons in the ButtonInsertValue submenu. A new entry also needs a
// tag that the default branch of OnMenuButton lets through, which takes 105 to 110 and 199.
const Placeholder Placeholders[] = {
    { 105, "LISTDATE", HeadFormTextId::PlaceholderListDate },
    { 106, "FILLNAME", HeadFormTextId::PlaceholderFillName },
    { 107, "LISTNAME", HeadFormTextId::PlaceholderListName },
    { 108, "PROJECTNAME", HeadFormTextId::PlaceholderProjectName },
    { 109, "OBJECTNAME", HeadFormTextId::PlaceholderObjectName },
    { 110, "OBJECTADDR", HeadFormTextId::PlaceholderObjectAddr },
    { 199, "SAMPLETITLE", HeadFormTextId::Count },
};

QList<QColor> galleryColors()
{
    QList<QColor> colors;
    for (unsigned rgb : TBordersDialog::Palette)
        colors << QColor::fromRgb(rgb);
    return colors;
}

QTextTable *currentTable(const QTextCursor &cursor)
{
    return cursor.currentTable();
}

// All tables of a frame and the frames inside it, outer tables first.
void collectTables(QTextFrame *frame, QList<QTextTable *> &tables)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            tables << table;
        // A table is itself a frame, so the same call finds tables nested in its cells. Adding the
        // table before descending gives the outer-first order: MakeCellWidthsRelative then reaches
        // a nested table after the one around it.
        collectTables(child, tables);
    }
}

} // namespace

// Builds the widgets first and sets their texts and state afterwards: retranslate walks the ribbon
// and the popup, and SetHeadType looks up ribbon items, so both need buildRibbon and buildPopup to
// have run.
THeadForm::THeadForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("HeadForm"));
    resize(1000, 760);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RibbonMenu = new platform::widgets::Ribbon(this);
    RibbonMenu->setObjectName(QStringLiteral("RibbonMenu"));
    layout->addWidget(RibbonMenu);
    // the edit with its rulers: the horizontal one over the vertical one's column too, so
    // that a bit of the left margin shows beside the text
    auto *page = new QWidget(this);
    auto *pageLayout = new QGridLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    RichText = new TRichTextEdit(page);
    RichText->setObjectName(QStringLiteral("RichText"));
    WPRulerH = new TEditorRuler(Qt::Horizontal, RichText, page);
    WPRulerV = new TEditorRuler(Qt::Vertical, RichText, page);
    pageLayout->addWidget(WPRulerH, 0, 0, 1, 2);
    pageLayout->addWidget(WPRulerV, 1, 0);
    pageLayout->addWidget(RichText, 1, 1);
    layout->addWidget(page, 1);
    // Rulers and file drops change the document through runEdit, which gives the undo step its
    // name and reports exceptions. The lambda holds this, so it must not be called once the dialog
    // is gone.
    const auto runner
        = [this](const QString &name, const std::function<void()> &edit) { runEdit(name, edit); };
    WPRulerH->SetEditRunner(runner);
    WPRulerV->SetEditRunner(runner);
    // Hidden to agree with ButtonViewRuler, which starts unpressed; updateViewOptions shows them
    // when it goes down.
    WPRulerH->hide();
    WPRulerV->hide();
    FileDrop = new TEditorDrop(RichText, this);
    FileDrop->SetEditRunner(runner);
    FieldClicks = new TEditorFieldClicks(RichText, this);

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("PanelFooterArea"));
    auto *footerLayout = new QHBoxLayout(footer);
    InsertPanel = new QWidget(footer);
    InsertPanel->setObjectName(QStringLiteral("InsertPanel"));
    auto *insertLayout = new QHBoxLayout(InsertPanel);
    insertLayout->setContentsMargins(0, 0, 0, 0);
    InsertLabel = new QLabel(InsertPanel);
    InsertLabel->setObjectName(QStringLiteral("InsertLabel"));
    InsertAt = new QComboBox(InsertPanel);
    InsertAt->setObjectName(QStringLiteral("InsertAt"));
    insertLayout->addWidget(InsertLabel);
    insertLayout->addWidget(InsertAt);
    InsertPanel->hide();
    footerLayout->addWidget(InsertPanel);
    footerLayout->addStretch(1);
    ButtonAccept = new QPushButton(footer);
    ButtonAccept->setObjectName(QStringLiteral("ButtonAccept"));
    ButtonCancel = new QPushButton(footer);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // With Cancel as the default button, an Enter that reaches the dialog rejects it instead of
    // accepting the edit.
    ButtonCancel->setDefault(true);
    footerLayout->addWidget(ButtonAccept);
    footerLayout->addWidget(ButtonCancel);
    layout->addWidget(footer);
    connect(ButtonAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *save = new QAction(this);
    save->setObjectName(QStringLiteral("AktSaveToFile"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WindowShortcut);
    addAction(save);
    connect(save, &QAction::triggered, this, [this] { runGuarded([this] { SaveToFile(); }); });

    buildRibbon();
    buildPopup();
    LoadFormLayout(this);
    FCanAutoCorrect = true;
    RichText->setSpellChecker(checker());
    RichText->setOnePageLimit(true);
    connect(RichText, &TRichTextEdit::contextMenuWanted, this, [this](const QPoint &pos) {
        runGuarded([&] {
            PrepareEditPopup();
            EditPopup->popup(pos);
        });
    });
    connect(RichText, &QTextEdit::cursorPositionChanged, this, [this] { updateFormattingState(); });
    connect(RichText, &TRichTextEdit::pictureSelectionChanged, this,
        [this] { updateFormattingState(); });
    // Each new entry on the document's undo stack must get a name in FUndoNames. The connection is
    // bound to this document object, so giving the edit another document would stop the names.
    connect(
        RichText->document(), &QTextDocument::undoCommandAdded, this, [this] { undoStepAdded(); });
    // The two name lists mirror the document's undo and redo stacks. With steps A and B done,
    // undoing twice turns FUndoNames [A, B] into [] and FRedoNames into [A, B]; a redo then takes
    // A from the front. The checks for an empty list cover a step without a recorded name.
    connect(RichText, &TRichTextEdit::stepUndone, this, [this] {
        if (!FUndoNames.isEmpty())
            FRedoNames.prepend(FUndoNames.takeLast());
        updateUndoTips();
    });
    connect(RichText, &TRichTextEdit::stepRedone, this, [this] {
        if (!FRedoNames.isEmpty())
            FUndoNames << FRedoNames.takeFirst();
        updateUndoTips();
    });
    RichText->installEventFilter(this);
    FTranslateHandler = MakeTranslateHandler([this](TTranslateType) { retranslate(); });
    RegisterTranslateHandler(FTranslateHandler);
    retranslate();
    LoadTemplates();
    RibbonMenu->SetActiveTab(RibbonMenu->findChild<RibbonTab *>(QStringLiteral("TabFont")));
    SetHeadType(FHeadType);
}

THeadForm::~THeadForm()
{
    // the rulers follow the edit, which their common parent frees first
    delete WPRulerH;
    delete WPRulerV;
    // The child widgets are freed by the base class, after this class's members are gone. Cutting
    // the connections first keeps a signal sent during that time from running a lambda on a
    // half-destroyed dialog.
    RichText->disconnect(this);
    RichText->document()->disconnect(this);
    SaveFormLayout(this);
    // The handler's lambda holds this, so it must be unregistered before the dialog is gone, or a
    // later language change could call retranslate on freed memory.
    UnregisterTranslateHandler(FTranslateHandler);
}

bool THeadForm::german() const
{
    return IsFormLanguageGerman();
}

// A checker given with SetSpellChecker goes before the program's shared one. The edit and the
// popup's suggestions both take theirs from here, so they use the same dictionaries.
platform::spelling::SpellChecker *THeadForm::checker() const
{
    return FChecker ? FChecker : &ProgramSpellChecker();
}

db::TDatabaseHandler *THeadForm::database() const
{
    return FDatabase ? FDatabase : ChecklistDatabase.get();
}

void THeadForm::SetSpellChecker(platform::spelling::SpellChecker *Checker)
{
    FChecker = Checker;
    RichText->setSpellChecker(checker());
}

// The tag given to button picks the command's route: a number other than 0 is handled in
// OnMenuButton, while 0 sends the item to runStandard, which knows it by object name. Renaming an
// item therefore means changing the places that look it up by name too, such as runStandard,
// buildPopup and the text table.
void THeadForm::buildRibbon()
{
    const auto button = [](RibbonGroup *group, const char *name, int tag,
                            RibbonItem::Size size = Small, bool checkable = false) {
        RibbonButton *item = group->AddButton(QLatin1String(name), tag, size);
        item->SetCheckable(checkable);
        return item;
    };

    RibbonTab *tabEdit = RibbonMenu->AddTab(QStringLiteral("TabEdit"));
    RibbonGroup *barEdit = tabEdit->AddGroup(QStringLiteral("BarEdit"));
    button(barEdit, "ButtonUndo", 0, Large);
    button(barEdit, "ButtonRedo", 0, Large);
    button(barEdit, "ButtonPaste", 0, Large);
    button(barEdit, "ButtonCopy", 0);
    button(barEdit, "ButtonCut", 0);
    button(barEdit, "ButtonSelectAll", 0);
    button(barEdit, "ButtonSelectWord", 24);
    button(barEdit, "ButtonSelectLine", 25);
    button(barEdit, "ButtonSelectCell", 20);
    button(barEdit, "ButtonSelectRow", 21);
    button(barEdit, "ButtonSelectCol", 22);
    button(barEdit, "ButtonSelectTable", 23);
    RibbonGroup *barInsert = tabEdit->AddGroup(QStringLiteral("BarInsert"));
    button(barInsert, "ButtonInsertTable", 0, Large);
    button(barInsert, "ButtonInsertImage", 102, Large);
    button(barInsert, "ButtonInsertSymbol", 100);
    button(barInsert, "ButtonInsertLine", 103);
    button(barInsert, "ButtonInsertField", 104);
    button(barInsert, "ButtonInsertPageNumber", 150);
    button(barInsert, "ButtonInsertPageCount", 151);
    RibbonSubMenu *values = barInsert->AddSubMenu(QStringLiteral("ButtonInsertValue"), Large);
    values->AddButton(QStringLiteral("HeaderListValues"), 0)->SetEnabled(false);
    values->AddButton(QStringLiteral("ButtonInsertListDate"), 105);
    values->AddButton(QStringLiteral("ButtonInsertFillName"), 106);
    values->AddButton(QStringLiteral("ButtonInsertListName"), 107);
    values->AddButton(QStringLiteral("HeaderProjValues"), 0)->SetEnabled(false);
    values->AddButton(QStringLiteral("ButtonInsertProjName"), 108);
    values->AddButton(QStringLiteral("ButtonInsertObjtName"), 109);
    values->AddButton(QStringLiteral("ButtonInsertObjtAddr"), 110);
    values->AddButton(QStringLiteral("ButttonSampleTitle"), 199);

    RibbonTab *tabFont = RibbonMenu->AddTab(QStringLiteral("TabFont"));
    RibbonGroup *barFont = tabFont->AddGroup(QStringLiteral("BarFont"));
    FFontName = barFont->AddComboBox(QStringLiteral("EditFontName"), 0);
    FFontName->SetItems({ QStringLiteral("Arial"), QStringLiteral("Courier New"),
        QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
        QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"),
        QStringLiteral("Times New Roman"), QStringLiteral("Verdana") });
    FFontName->SetEditWidth(140);
    FFontSize = barFont->AddComboBox(QStringLiteral("EditFontSize"), 0);
    FFontSize->SetItems({ QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"),
        QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
        QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("24"), QStringLiteral("28"),
        QStringLiteral("36"), QStringLiteral("48"), QStringLiteral("72") });
    FFontSize->SetEditWidth(50);
    barFont->AddColumnBreak();
    button(barFont, "ButtonBold", 0);
    button(barFont, "ButtonItalic", 0);
    button(barFont, "ButtonUnderline", 0);
    button(barFont, "ButtonSubscript", 0);
    button(barFont, "ButtonSuperscript", 0);
    for (const char *name : { "EditTextColor", "EditBackColor" }) {
        RibbonColorGallery *gallery = barFont->AddColorGallery(QLatin1String(name), 0);
        gallery->SetColors(galleryColors());
        gallery->SetIcon(EditorGalleryGlyph(QLatin1String(name)));
    }
    button(barFont, "ButtonFont", 300);
    RibbonGroup *barParagraph = tabFont->AddGroup(QStringLiteral("BarParagraph"));
    button(barParagraph, "ButtonAlignLeft", 0);
    button(barParagraph, "ButtonAlignCenter", 0);
    button(barParagraph, "ButtonAlignRight", 0);
    button(barParagraph, "ButtonAlignBlock", 0);
    RibbonColorGallery *blockColor
        = barParagraph->AddColorGallery(QStringLiteral("EditBlockColor"), 0);
    blockColor->SetColors(galleryColors());
    blockColor->SetIcon(EditorGalleryGlyph(blockColor->objectName()));
    button(barParagraph, "ButtonNumberList", 0);
    button(barParagraph, "ButtonBulletList", 0);
    button(barParagraph, "ButtonListOptions", 302);
    button(barParagraph, "ButtonIntentInc", 0);
    button(barParagraph, "ButtonIntentDec", 0);
    button(barParagraph, "ButtonTabOptions", 304);
    button(barParagraph, "ButtonRemoveEmpty", 0);
    RibbonSubMenu *modes = barParagraph->AddSubMenu(QStringLiteral("ButtonImageModes"), Small);
    for (int i = 1; i <= 6; ++i)
        modes->AddButton(QStringLiteral("ButtonImageMode%1").arg(i), 400 + i);
    button(barParagraph, "ButtonParagraph", 301);

    RibbonTab *tabTables = RibbonMenu->AddTab(QStringLiteral("TabTables"));
    RibbonGroup *barTables = tabTables->AddGroup(QStringLiteral("BarTables"));
    for (const char *name : { "ButtonInsertRow", "ButtonRemoveRow", "ButtonInsertCol",
             "ButtonRemoveCol", "ButtonMergeCells", "ButtonSplitCells" })
        button(barTables, name, 0);
    RibbonGroup *barBorders = tabTables->AddGroup(QStringLiteral("BarBorders"));
    for (const char *name :
        { "ButtonBorderNone", "ButtonBorderAll", "ButtonBorderOuter", "ButtonBorderInner",
            "ButtonBorderLeft", "ButtonBorderRight", "ButtonBorderTop", "ButtonBorderBottom" })
        button(barBorders, name, 0);
    button(barBorders, "ButtonBorders", 303, Large);

    RibbonTab *tabView = RibbonMenu->AddTab(QStringLiteral("TabView"));
    RibbonGroup *barView = tabView->AddGroup(QStringLiteral("BarView"));
    // All four view buttons end in updateViewOptions, which reads every button's state, so it need
    // not know which one was clicked and two tags are enough.
    button(barView, "ButtonViewRuler", 8, Small, true);
    button(barView, "ButtonViewMargins", 7, Small, true)->SetDown(true);
    button(barView, "ButtonViewGrid", 7, Small, true);
    button(barView, "ButtonShowContrtols", 7, Small, true);
    FEditZoom = barView->AddSpinEdit(QStringLiteral("EditZoom"), 0);
    FEditZoom->SetRange(25, 500);
    FEditZoom->SetValue(100);
    FZoomAuto = button(barView, "ButtonZoomAuto", 0, Small, true);
    // Pressed from the start, so showEvent and eventFilter fit the page to the edit's width until
    // a zoom is entered by hand.
    FZoomAuto->SetDown(true);
    RibbonGroup *barPage = tabView->AddGroup(QStringLiteral("BarPage"));
    button(barPage, "ButtonPageAlign", 40, Large);

    RibbonTab *tabTemplates = RibbonMenu->AddTab(QStringLiteral("TabTemplates"));
    RibbonGroup *barTemplates = tabTemplates->AddGroup(QStringLiteral("BarTemplates"));
    FEditTemplates = barTemplates->AddComboBox(QStringLiteral("EditTemplates"), 0);
    FEditTemplates->SetEditWidth(200);
    button(barTemplates, "ButtonTemplateFile", 30, Large);
    button(barTemplates, "ButtonTemplateNew", 31, Large);
    RibbonSubMenu *edit = barTemplates->AddSubMenu(QStringLiteral("ButtonTemplateEdit"), Large);
    edit->AddButton(QStringLiteral("ButtonTemplateRename"), 32);
    edit->AddButton(QStringLiteral("ButtonTemplateDelete"), 33);
    button(barTemplates, "ButtonTemplateUpdate", 34, Large);
    button(barTemplates, "ButtonTemplateApply", 35, Large);

    connect(RibbonMenu, &platform::widgets::Ribbon::ItemClicked, this,
        [this](RibbonItem *item) { runGuarded([&] { runItem(item); }); });
}

void THeadForm::buildPopup()
{
    EditPopup = new QMenu(this);
    EditPopup->setObjectName(QStringLiteral("EditPopup"));
    // Three fixed actions, named ButtonSpellWord01 to ButtonSpellWord03, hold the first
    // suggestions; PrepareEditPopup fills and shows them. Their tag 0 leads OnMenuButton to
    // replaceWordAtCursor, which gets the action's text as the new word.
    for (int i = 1; i <= 3; ++i) {
        QAction *action = EditPopup->addAction(QString());
        action->setObjectName(QStringLiteral("ButtonSpellWord%1").arg(i, 2, 10, QLatin1Char('0')));
        action->setProperty("tag", 0);
        action->setVisible(false);
        connect(action, &QAction::triggered, this,
            [this, action] { runGuarded([&] { OnMenuButton(action); }); });
        FSuggestButtons << action;
    }
    FSpellWordList = EditPopup->addMenu(QStringLiteral("..."));
    FSpellWordList->setObjectName(QStringLiteral("ButtonSpellWordList"));
    FSpellWordList->menuAction()->setObjectName(QStringLiteral("ButtonSpellWordMore"));
    FSpellWordList->menuAction()->setVisible(false);
    EditPopup->addSeparator();

    // popup commands run the ribbon command of the same name
    const auto command = [this](QMenu *menu, const char *name) {
        QAction *action = menu->addAction(QString());
        action->setObjectName(QStringLiteral("Popup") + QLatin1String(name).mid(6));
        action->setProperty("command", QLatin1String(name));
        connect(action, &QAction::triggered, this,
            [this, name] { runGuarded([&] { RunCommand(QLatin1String(name)); }); });
        return action;
    };
    // The bare name goes to the menu's action, because visibility and caption are set on the
    // action; the menu itself gets the suffix Menu so that the two names stay apart.
    const auto subMenu = [this](const char *name) {
        QMenu *menu = EditPopup->addMenu(QString());
        menu->setObjectName(QLatin1String(name) + QStringLiteral("Menu"));
        menu->menuAction()->setObjectName(QLatin1String(name));
        return menu;
    };
    command(EditPopup, "ButtonUndo");
    command(EditPopup, "ButtonRedo");
    EditPopup->addSeparator();
    QMenu *paragraph = subMenu("ButtonParagraphGroup");
    for (const char *name : { "ButtonAlignLeft", "ButtonAlignCenter", "ButtonAlignRight",
             "ButtonAlignBlock", "ButtonParagraph", "ButtonBorders" })
        command(paragraph, name);
    QMenu *list = subMenu("ButtonListGroup");
    for (const char *name :
        { "ButtonNumberList", "ButtonBulletList", "ButtonIntentInc", "ButtonIntentDec" })
        command(list, name);
    QMenu *table = subMenu("ButtonTableGroup");
    for (const char *name : { "ButtonInsertRow", "ButtonRemoveRow", "ButtonInsertCol",
             "ButtonRemoveCol", "ButtonMergeCells", "ButtonSplitCells" })
        command(table, name);
    QMenu *image = subMenu("ButtonImageGroup");
    for (int i = 1; i <= 6; ++i) {
        QAction *action = image->addAction(QString());
        action->setObjectName(QStringLiteral("PopupImageMode%1").arg(i));
        action->setProperty("command", QStringLiteral("ButtonImageMode%1").arg(i));
        connect(action, &QAction::triggered, this, [this, i] {
            runGuarded([&] { RunCommand(QStringLiteral("ButtonImageMode%1").arg(i)); });
        });
    }
    QMenu *select = subMenu("ButtonSelectGroup");
    for (const char *name : { "ButtonSelectWord", "ButtonSelectLine", "ButtonSelectAll",
             "ButtonSelectCell", "ButtonSelectRow", "ButtonSelectCol", "ButtonSelectTable" })
        command(select, name);
    EditPopup->addSeparator();
    command(EditPopup, "ButtonCopy");
    command(EditPopup, "ButtonCut");
    command(EditPopup, "ButtonPaste");
}

void THeadForm::retranslate()
{
    const bool de = german();
    setWindowTitle(HeadFormText(FHeadType == 100 ? HeadFormTextId::CaptionPageHeader
            : FHeadType == 101                   ? HeadFormTextId::CaptionIntro
            : FHeadType == 200                   ? HeadFormTextId::CaptionPageFooter
            : FHeadType == 201                   ? HeadFormTextId::CaptionClosure
                                                 : HeadFormTextId::CaptionTextBlock,
        de));
    RibbonMenu->SetDocumentName(ProgramText(TextId::ProgramTitle).trimmed());
    ButtonAccept->setText(HeadFormText(HeadFormTextId::Accept, de));
    ButtonCancel->setText(HeadFormText(HeadFormTextId::Cancel, de));
    InsertLabel->setText(HeadFormText(HeadFormTextId::InsertLabel, de));
    FImageFilter = HeadFormText(HeadFormTextId::ImageFilter, de);
    int count = 0;
    const THeadFormElementText *texts = HeadFormElementTexts(count);
    QSet<QString> seen;
    for (int i = 0; i < count; ++i) {
        QString name = QLatin1String(texts[i].name);
        // the second entry of a group is its caption button
        if (seen.contains(name) && name == QLatin1String("BarFont"))
            name = QStringLiteral("ButtonFont");
        else if (seen.contains(name) && name == QLatin1String("BarParagraph"))
            name = QStringLiteral("ButtonParagraph");
        seen.insert(name);
        const QString caption = QString::fromUtf8(de ? texts[i].captionDe : texts[i].captionEn);
        const QString hint = QString::fromUtf8(de ? texts[i].hintDe : texts[i].hintEn);
        if (name == QLatin1String("InsertLabel"))
            continue;
        if (RibbonItem *item = RibbonMenu->FindItem(name)) {
            SetBarItemTexts(item, caption, hint, QString());
        } else if (QObject *object = RibbonMenu->findChild<QObject *>(name)) {
            object->setProperty("text", caption);
        }
        // A popup action matches in one of two ways: submenu actions carry the table's name as
        // their object name, commands carry it in their command property. This way the popup
        // repeats the ribbon's captions.
        for (QAction *action : EditPopup->findChildren<QAction *>()) {
            if (action->objectName() == name || action->property("command").toString() == name)
                action->setText(caption);
        }
    }
    if (RibbonItem *values = RibbonMenu->FindItem(QStringLiteral("ButtonInsertValue")))
        values->SetCaption(de ? QStringLiteral("Platzhalter") : QStringLiteral("Placeholders"));
    if (RibbonItem *sample = RibbonMenu->FindItem(QStringLiteral("ButttonSampleTitle")))
        sample->SetCaption(de ? QStringLiteral("Muster Titel") : QStringLiteral("Sample title"));
    for (const char *name : { "EditTextColor", "EditBackColor", "EditBlockColor" }) {
        if (auto *gallery
            = qobject_cast<RibbonColorGallery *>(RibbonMenu->FindItem(QLatin1String(name))))
            gallery->SetNoneCaption(HeadFormText(HeadFormTextId::NoColor, de));
    }
}

// Kinds 100 and 200 show the page number, page count and placeholder commands, the others hide
// them. The items are used without a null check, so buildRibbon must have made them under exactly
// these names.
void THeadForm::SetHeadType(int Kind)
{
    FHeadType = Kind;
    const bool fields = Kind == 100 || Kind == 200;
    for (const char *name :
        { "ButtonInsertPageNumber", "ButtonInsertPageCount", "ButtonInsertValue" })
        RibbonMenu->FindItem(QLatin1String(name))->SetVisible(fields);
    retranslate();
}

// Replaces the whole content with Value, which may be RTF or plain text; an empty Value leaves an
// empty document. Afterwards the text counts as unmodified, nothing can be undone and the cursor
// stands at the start.
void THeadForm::SetValue(const QString &Value)
{
    // Auto-correction and the one-page limit are off while stored text goes in, so that neither
    // acts on the loading. finish puts both back, the limit to what it was before and
    // auto-correction to on.
    FCanAutoCorrect = false;
    RichText->setCanAutoCorrect(false);
    const bool limit = RichText->onePageLimit();
    RichText->setOnePageLimit(false);
    const auto finish = [&] {
        RichText->setOnePageLimit(limit);
        FCanAutoCorrect = true;
        RichText->setCanAutoCorrect(true);
        RichText->setUpdatesEnabled(true);
    };
    RichText->setUpdatesEnabled(false);
    try {
        RichText->clearContent();
        if (!Value.isEmpty()) {
            if (RtfReader::isRtf(Value)) {
                // the same decoding as print: the ANSI code page and RTF's escapes
                RtfReader::read(RichText->richDocument(), RtfReader::storedBytes(Value.trimmed()));
            } else {
                QTextCursor cursor(RichText->document());
                cursor.insertText(Value);
            }
        }
        // Filling the document may have added undo steps and, through undoStepAdded, names for
        // them. Both stacks and both name lists have to be emptied together, or the tips would
        // name steps that no longer exist.
        RichText->document()->clearUndoRedoStacks();
        FUndoNames.clear();
        FRedoNames.clear();
        updateUndoTips();
        RichText->document()->setModified(false);
        RichText->moveCursor(QTextCursor::Start);
    } catch (...) {
        // finish must run here as well; otherwise a failed read would leave the edit with painting
        // and auto-correction switched off.
        finish();
        throw;
    }
    finish();
}

// Returns the content as RTF, or a null string for an empty edit. removeTrailingSpaces works on
// the editor's own document, so reading the value can change the text being edited. fromLatin1
// maps each byte to one character, so the writer's bytes survive unchanged.
QString THeadForm::GetRTFValue()
{
    if (RichText->isEmpty())
        return QString();
    RichText->richDocument().removeTrailingSpaces();
    return QString::fromLatin1(RtfWriter::write(RichText->richDocument()));
}

QString THeadForm::GetHTMValue()
{
    if (RichText->isEmpty())
        return QString();
    RichText->richDocument().removeTrailingSpaces();
    QString html = HtmlWriter::writeBody(RichText->richDocument());
    html.remove(QStringLiteral("<html>"), Qt::CaseInsensitive);
    return html.trimmed();
}

// An edit of the rulers or a drop: its undo step is named as given.
void THeadForm::runEdit(const QString &name, const std::function<void()> &edit)
{
    runGuarded([&] {
        FPendingAction = name;
        // The name has to be in place before edit() runs, because undoStepAdded reads it while the
        // step is being added. The guard clears it even when the edit throws, so later typing does
        // not get this name.
        const auto done = qScopeGuard([this] { FPendingAction.clear(); });
        edit();
    });
}

void THeadForm::runGuarded(const std::function<void()> &command)
{
    // Commands run from Qt signals, and an exception must not pass through Qt's event loop. What
    // derives from std::exception is shown in a message box under the dialog's title, its text
    // taken as UTF-8. Other types are not caught here.
    try {
        command();
    } catch (const std::exception &e) {
        platform::dialogs::DialogService()->ShowMessage(
            QString::fromUtf8(e.what()), windowTitle(), platform::dialogs::TMessageKind::Error);
    }
}

void THeadForm::RunCommand(const QString &ObjectName)
{
    RibbonItem *item = RibbonMenu->FindItem(ObjectName);
    if (!item)
        return;
    if (auto *button = qobject_cast<RibbonButton *>(item)) {
        // A checkable button has to flip first, because the commands behind it, updateViewOptions
        // and zoomAutoChanged, read Down() to learn the new state.
        if (button->Checkable())
            button->SetDown(!button->Down());
    }
    runItem(item);
}

// Runs an item's command; the undo steps it makes are named after its caption.
void THeadForm::runItem(RibbonItem *item)
{
    FPendingAction = item->Caption();
    const auto done = qScopeGuard([this] { FPendingAction.clear(); });
    // ButtonPageAlign with tag 40 goes to OnMenuButton and from there to togglePageOrientation;
    // ButtonBold with tag 0 goes to runStandard. Ribbon items with tag 0 thus do not take this way
    // to OnMenuButton's case 0, which serves the popup's suggestions.
    if (item->Tag() != 0)
        OnMenuButton(item);
    else
        runStandard(item->objectName());
}

void THeadForm::undoStepAdded()
{
    // a new step drops the steps that could have been redone
    FRedoNames.clear();
    // FPendingAction is empty when no ribbon command, ruler drag or drop is running; the step then
    // counts as typing. That also holds for a spelling suggestion chosen in the popup, which does
    // not pass through runItem.
    FUndoNames << (FPendingAction.isEmpty() ? HeadFormText(HeadFormTextId::UndoTyping, german())
                                            : FPendingAction);
    updateUndoTips();
}

// The footer of the undo and redo buttons' screen tips names the step each would take back
// or do again.
void THeadForm::updateUndoTips()
{
    const auto setFooter = [this](const char *item, const QString &text) {
        RibbonItem *button = RibbonMenu->FindItem(QLatin1String(item));
        if (TdxScreenTip *tip = ScreenTipOf(button)) {
            tip->SetBand(stbFooter, text);
        } else {
            RibbonScreenTip own = button->ScreenTip();
            own.footer = text;
            button->SetScreenTip(own);
        }
    };
    // FUndoNames grows at its end and FRedoNames at its front, so last() and first() are the steps
    // nearest to the present state. An empty list clears the footer.
    setFooter("ButtonUndo", FUndoNames.isEmpty() ? QString() : FUndoNames.last());
    setFooter("ButtonRedo", FRedoNames.isEmpty() ? QString() : FRedoNames.first());
}

// Reads tag and text as Qt properties, so it takes ribbon items and menu actions alike; unlisted
// tags do nothing. Exceptions and the name of the undo step are left to the caller, runGuarded and
// runItem.
void THeadForm::OnMenuButton(QObject *Sender)
{
    const int tag = Sender->property("tag").toInt();
    switch (tag) {
    // Suggestions from the popup: 0 marks the three fixed actions, -1 those in the sub-list. The
    // action's text is the replacement word.
    case 0:
    case -1:
        replaceWordAtCursor(Sender->property("text").toString());
        break;
    case 7:
    case 8:
        updateViewOptions();
        break;
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
        selectInTable(tag);
        break;
    case 30:
        TemplateLoadFile();
        break;
    case 31:
        TemplateCreate();
        break;
    case 32:
        TemplateRename();
        break;
    case 33:
        TemplateDelete();
        break;
    case 34:
        TemplateSave();
        break;
    case 35:
        TemplateInsert();
        break;
    case 40:
        togglePageOrientation();
        break;
    case 102:
        insertImage();
        break;
    case 103:
        insertLine();
        break;
    case 104:
        insertTextBox();
        break;
    case 150:
    case 151: {
        QTextCursor cursor = RichText->textCursor();
        RichDocument::insertField(cursor, tag == 150 ? FieldKind::PageNumber : FieldKind::PageCount,
            HeadFormText(
                tag == 150 ? HeadFormTextId::PageNumberField : HeadFormTextId::PageCountField,
                german()));
        continueAfterField(cursor);
        break;
    }
    case 300: {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, RichText->currentFont(), this);
        if (ok) {
            QTextCharFormat format;
            format.setFont(font);
            RichText->mergeCurrentCharFormat(format);
        }
        break;
    }
    case 301:
        if (!FParagraphDialog)
            FParagraphDialog = new TParagraphDialog(this);
        FParagraphDialog->Execute(RichTextDialogLanguage(), RichText, 1);
        break;
    case 303:
        if (!FBordersDialog)
            FBordersDialog = new TBordersDialog(this);
        FBordersDialog->Execute(RichTextDialogLanguage(), RichText, 1);
        break;
    case 100: {
        TSymbolDialog dialog(RichText->currentFont(),
            RibbonMenu->FindItem(QStringLiteral("ButtonInsertSymbol"))->Caption(), this);
        // A set FSymbolChooser takes the place of the modal exec(). Either way the outcome is read
        // from the dialog, so the chooser has to accept it and leave a symbol for anything to be
        // inserted.
        if (FSymbolChooser)
            FSymbolChooser(dialog);
        else
            dialog.exec();
        if (dialog.result() == QDialog::Accepted && !dialog.Symbol().isEmpty())
            RichText->insertPlainText(dialog.Symbol());
        break;
    }
    case 302:
        chooseListStyle();
        break;
    case 304:
        editTabStops();
        break;
    default:
        if ((tag >= 105 && tag <= 110) || tag == 199)
            insertPlaceholder(tag);
        else if (tag >= 401 && tag <= 406)
            RichText->applyImageMode(tag); // does nothing without a selected picture
        break;
    }
}

// The list kinds of the bullets and numbering command; the last one ends the list.
void THeadForm::chooseListStyle()
{
    static const QTextListFormat::Style styles[]
        = { QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare,
              QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha,
              QTextListFormat::ListUpperAlpha, QTextListFormat::ListLowerRoman,
              QTextListFormat::ListUpperRoman, QTextListFormat::ListStyleUndefined };
    // The translated text must list nine names separated by |, in the order of styles, because the
    // position of the chosen name indexes that array. Equal names would resolve to the first.
    const QStringList names = HeadFormText(HeadFormTextId::ListStyles, german()).split(u'|');
    QTextCursor cursor = RichText->textCursor();
    int current = int(std::size(styles)) - 1;
    if (QTextList *list = cursor.currentList()) {
        for (int i = 0; i < int(std::size(styles)); ++i) {
            if (styles[i] == list->format().style())
                current = i;
        }
    }
    bool ok = false;
    const QString caption = RibbonMenu->FindItem(QStringLiteral("ButtonListOptions"))->Caption();
    const QString chosen = FListStyleChooser
        ? FListStyleChooser(names, current, ok)
        : QInputDialog::getItem(this, caption, caption, names, current, false, &ok);
    const qsizetype index = names.indexOf(chosen);
    if (!ok || index < 0)
        return;
    const QTextListFormat::Style style = styles[index];
    if (QTextList *list = cursor.currentList()) {
        if (style == QTextListFormat::ListStyleUndefined) {
            // Backward, because removing an item shifts the ones behind it. Qt deletes the list
            // together with its last item, so list must not be used after this loop.
            for (int i = list->count() - 1; i >= 0; --i)
                list->remove(list->item(i));
            QTextBlockFormat format = cursor.blockFormat();
            // Qt adds the list's indent to a paragraph taken out of it; 0 moves the text at the
            // cursor back to the edge.
            format.setIndent(0);
            cursor.setBlockFormat(format);
            return;
        }
        QTextListFormat format = list->format();
        // Changes the list object, so all its items take the new kind, not just those selected.
        format.setStyle(style);
        list->setFormat(format);
    } else if (style != QTextListFormat::ListStyleUndefined) {
        cursor.createList(style);
    }
}

// The tab stops of the current paragraphs as centimetres separated by ";"; the positions
// become left tabs.
void THeadForm::editTabStops()
{
    // The locale decides the decimal sign, a comma in German, so the entries must be separated by
    // semicolons: "2,5; 5" means two stops there.
    const QLocale locale = german() ? QLocale(QLocale::German) : QLocale(QLocale::English);
    QTextCursor cursor = RichText->textCursor();
    QStringList shown;
    // 566.929 is twips per centimetre, 1440 per inch divided by 2.54. A stop at 1417 twips is
    // shown as 2.50, and 2.5 becomes qRound(1417.32) = 1417 again.
    for (const QTextOption::Tab &tab : cursor.blockFormat().tabPositions())
        shown << locale.toString(pxToTwips(tab.position) / 566.929, 'f', 2);
    QString value = shown.join(QStringLiteral("; "));
    const QString caption = HeadFormText(HeadFormTextId::TabStopsPrompt, german());
    if (!prompt(caption, value))
        return;
    QList<QTextOption::Tab> tabs;
    // Nothing is written until all entries have been read, so one bad entry leaves the old stops
    // in place. Empty parts are dropped; a value without entries gives an empty list and so clears
    // the stops.
    for (const QString &part : value.split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double cm = locale.toDouble(part.trimmed(), &ok);
        if (!ok || cm < 0 || cm > 100) {
            platform::dialogs::DialogService()->ShowMessage(
                HeadFormText(HeadFormTextId::TabStopsInvalid, german()).arg(part.trimmed()),
                windowTitle(), platform::dialogs::TMessageKind::Error);
            return;
        }
        tabs << QTextOption::Tab(twipsToPx(qRound(cm * 566.929)), QTextOption::LeftTab);
    }
    std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab &a, const QTextOption::Tab &b) {
        return a.position < b.position;
    });
    // Merging a format that holds just the tab stops leaves the alignment, indents and other
    // settings of each selected paragraph as they are.
    QTextBlockFormat format;
    format.setTabPositions(tabs);
    cursor.mergeBlockFormat(format);
}

void THeadForm::insertPlaceholder(int tag)
{
    for (const Placeholder &p : Placeholders) {
        if (p.tag != tag)
            continue;
        const QString display = p.display == HeadFormTextId::Count
            ? QStringLiteral("?")
            : HeadFormText(p.display, german());
        QTextCursor cursor = RichText->textCursor();
        // The name is the same in both languages and just the display text is translated: tag 105
        // inserts LISTDATE with the text of PlaceholderListDate.
        RichDocument::insertTextObject(cursor, QLatin1String(p.name), display);
        continueAfterField(cursor);
    }
}

// Text typed after a field or placeholder is plain text again.
void THeadForm::continueAfterField(QTextCursor &cursor)
{
    // The cursor takes its format from the character before it, here the field. The cleaned format
    // goes to the cursor and, once that is the edit's cursor, to the edit as its typing format;
    // properties that do not mark a field, such as the font, stay.
    QTextCharFormat format = cursor.charFormat();
    clearField(format);
    cursor.setCharFormat(format);
    RichText->setTextCursor(cursor);
    RichText->setCurrentCharFormat(format);
}

// Runs the commands with tag 0, chosen by object name; an unknown name does nothing. Two chains
// follow each other: the first covers the plain buttons, the second the items whose own state is
// the input, such as font, colour and zoom.
void THeadForm::runStandard(const QString &name)
{
    QTextCursor cursor = RichText->textCursor();
    const auto charFormat = [&](const std::function<void(QTextCharFormat &)> &change) {
        // The format holds only what change sets, so a merge over a mixed selection leaves its
        // other properties alone.
        QTextCharFormat format;
        change(format);
        RichText->mergeCurrentCharFormat(format);
    };
    const QTextCharFormat current = RichText->currentCharFormat();
    if (name == QLatin1String("ButtonUndo"))
        RichText->undoStep();
    else if (name == QLatin1String("ButtonRedo"))
        RichText->redoStep();
    else if (name == QLatin1String("ButtonCopy"))
        RichText->copy();
    else if (name == QLatin1String("ButtonCut"))
        RichText->cut();
    else if (name == QLatin1String("ButtonPaste"))
        RichText->paste();
    else if (name == QLatin1String("ButtonSelectAll"))
        RichText->selectAll();
    else if (name == QLatin1String("ButtonInsertTable")) {
        // Two rows by three columns over the full text width. The border flags sit in each cell's
        // format, so a new table gets them cell by cell.
        QTextTableFormat format;
        format.setBorderCollapse(true);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable *table = cursor.insertTable(2, 3, format);
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                setBorderFlags(cellFormat, bfAll);
                cell.setFormat(cellFormat);
            }
        }
    } else if (name == QLatin1String("ButtonBold"))
        charFormat([&](QTextCharFormat &f) {
            // Any weight above Normal counts as bold, so DemiBold text goes to Normal at the first
            // press.
            f.setFontWeight(current.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        });
    else if (name == QLatin1String("ButtonItalic"))
        charFormat([&](QTextCharFormat &f) { f.setFontItalic(!current.fontItalic()); });
    else if (name == QLatin1String("ButtonUnderline"))
        charFormat([&](QTextCharFormat &f) { f.setFontUnderline(!current.fontUnderline()); });
    else if (name == QLatin1String("ButtonSubscript")
        || name == QLatin1String("ButtonSuperscript")) {
        // Subscript and superscript are two values of one property: choosing one replaces the
        // other, and choosing the active one returns to normal.
        const auto wanted = name == QLatin1String("ButtonSubscript")
            ? QTextCharFormat::AlignSubScript
            : QTextCharFormat::AlignSuperScript;
        charFormat([&](QTextCharFormat &f) {
            f.setVerticalAlignment(
                current.verticalAlignment() == wanted ? QTextCharFormat::AlignNormal : wanted);
        });
    } else if (name == QLatin1String("ButtonAlignLeft"))
        RichText->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    else if (name == QLatin1String("ButtonAlignCenter"))
        RichText->setAlignment(Qt::AlignHCenter);
    else if (name == QLatin1String("ButtonAlignRight"))
        RichText->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    else if (name == QLatin1String("ButtonAlignBlock"))
        RichText->setAlignment(Qt::AlignJustify);
    else if (name == QLatin1String("ButtonNumberList")
        || name == QLatin1String("ButtonBulletList")) {
        const auto style = name == QLatin1String("ButtonNumberList") ? QTextListFormat::ListDecimal
                                                                     : QTextListFormat::ListDisc;
        // Pressing the button for the kind the list already has ends the whole list; in any other
        // case the selected paragraphs become a new list of that kind.
        if (QTextList *list = cursor.currentList(); list && list->format().style() == style) {
            for (int i = list->count() - 1; i >= 0; --i)
                list->remove(list->item(i));
        } else {
            cursor.createList(style);
        }
    } else if (name == QLatin1String("ButtonIntentInc")
        || name == QLatin1String("ButtonIntentDec")) {
        QTextBlockFormat format = cursor.blockFormat();
        const int step = name == QLatin1String("ButtonIntentInc") ? 1 : -1;
        format.setIndent(qMax(0, format.indent() + step));
        cursor.setBlockFormat(format);
    } else if (name == QLatin1String("ButtonRemoveEmpty"))
        RemoveEmptyParagraphs();
    else if (name.startsWith(QLatin1String("ButtonBorder")))
        applyBorderSwitch(name);
    else if (QTextTable *table = currentTable(cursor)) {
        // Table commands, which do nothing outside a table. New rows and columns go after the
        // current cell: with the cursor in row 0, insertRows(1, 1) puts the new row below it.
        // splitCell to 1 by 1 undoes a merge, as Qt splits only cells that span rows or columns.
        const QTextTableCell cell = table->cellAt(cursor);
        if (name == QLatin1String("ButtonInsertRow"))
            table->insertRows(cell.row() + 1, 1);
        else if (name == QLatin1String("ButtonRemoveRow"))
            table->removeRows(cell.row(), 1);
        else if (name == QLatin1String("ButtonInsertCol"))
            table->insertColumns(cell.column() + 1, 1);
        else if (name == QLatin1String("ButtonRemoveCol"))
            table->removeColumns(cell.column(), 1);
        else if (name == QLatin1String("ButtonMergeCells"))
            table->mergeCells(cursor);
        else if (name == QLatin1String("ButtonSplitCells"))
            table->splitCell(cell.row(), cell.column(), 1, 1);
    }
    // Tested apart from the chain above, because with the cursor in a table that chain's last
    // branch catches every remaining name, and these items must work there too.
    if (name == QLatin1String("EditFontName") || name == QLatin1String("EditFontSize")) {
        // updateFormattingState sets both boxes to match the text. A change they report during
        // that time must not be applied to the text again.
        if (FUpdatingState)
            return;
        QTextCharFormat format;
        // ItemIndex is -1 when the text's font is not among the items; the format then stays empty
        // and the merge changes nothing.
        if (name == QLatin1String("EditFontName") && FFontName->ItemIndex() >= 0)
            format.setFontFamilies({ FFontName->Items().at(FFontName->ItemIndex()) });
        if (name == QLatin1String("EditFontSize") && FFontSize->ItemIndex() >= 0)
            format.setFontPointSize(FFontSize->Items().at(FFontSize->ItemIndex()).toDouble());
        RichText->mergeCurrentCharFormat(format);
    } else if (name == QLatin1String("EditTextColor") || name == QLatin1String("EditBackColor")) {
        const QColor color
            = qobject_cast<RibbonColorGallery *>(RibbonMenu->FindItem(name))->Color();
        QTextCharFormat format;
        if (name == QLatin1String("EditTextColor"))
            format.setForeground(color.isValid() ? QBrush(color) : QBrush());
        else
            format.setBackground(color.isValid() ? QBrush(color) : QBrush());
        // An invalid colour stands for none. Merging can set a property but not take one away, so
        // the brush is cleared in a copy of the present format and that copy is set whole.
        if (!color.isValid()) {
            QTextCursor c = RichText->textCursor();
            QTextCharFormat clean = c.charFormat();
            clean.clearProperty(name == QLatin1String("EditTextColor")
                    ? QTextFormat::ForegroundBrush
                    : QTextFormat::BackgroundBrush);
            if (c.hasSelection())
                c.setCharFormat(clean);
            RichText->setCurrentCharFormat(clean);
        } else {
            RichText->mergeCurrentCharFormat(format);
        }
    } else if (name == QLatin1String("EditBlockColor")) {
        const QColor color
            = qobject_cast<RibbonColorGallery *>(RibbonMenu->FindItem(name))->Color();
        QTextBlockFormat format = cursor.blockFormat();
        if (color.isValid())
            setShading(format, color, 100);
        else
            clearShading(format);
        cursor.setBlockFormat(format);
    } else if (name == QLatin1String("EditZoom"))
        zoomChanged();
    else if (name == QLatin1String("ButtonZoomAuto"))
        zoomAutoChanged();
    else if (name == QLatin1String("EditTemplates"))
        EditTemplatesPropertiesChange();
}

// Applies one of the border buttons to the selection, else to the cell around the cursor, else to
// the paragraph. The none, all and outer buttons set the outer sides outright, while a button for
// a single side adds it to the ones already there.
void THeadForm::applyBorderSwitch(const QString &name)
{
    QTextCursor cursor = RichText->textCursor();
    const bool inTable = cursor.currentTable() != nullptr;
    const BorderTarget target = cursor.hasSelection() ? BorderTarget::Selection
        : inTable                                     ? BorderTarget::Cell
                                                      : BorderTarget::Paragraph;
    BorderAttributes current, currentInner;
    loadTargetAttributes(cursor, target, current, currentInner);
    BorderAttributes outer, inner;
    for (int side = 0; side < 4; ++side) {
        outer.Type[side] = btSingle;
        outer.Width[side] = 10;
        outer.Color[side] = QColor(Qt::black);
        inner.Type[side] = btSingle;
        inner.Width[side] = 10;
        inner.Color[side] = QColor(Qt::black);
    }
    // current.Flags may hold no value; the sides then start from none. With just the left border
    // present, ButtonBorderTop gives bfLeft | bfTop, and pressing it again adds no further side.
    const int flags = current.Flags.value_or(0);
    if (name == QLatin1String("ButtonBorderNone")) {
        outer.Flags = 0;
        inner.Flags = 0;
    } else if (name == QLatin1String("ButtonBorderAll")) {
        outer.Flags = bfAll;
        inner.Flags = ifVertical | ifHorizontal;
    } else if (name == QLatin1String("ButtonBorderOuter")) {
        outer.Flags = bfAll;
    } else if (name == QLatin1String("ButtonBorderInner")) {
        inner.Flags = ifVertical | ifHorizontal;
    } else if (name == QLatin1String("ButtonBorderLeft")) {
        outer.Flags = flags | bfLeft;
    } else if (name == QLatin1String("ButtonBorderRight")) {
        outer.Flags = flags | bfRight;
    } else if (name == QLatin1String("ButtonBorderTop")) {
        outer.Flags = flags | bfTop;
    } else if (name == QLatin1String("ButtonBorderBottom")) {
        outer.Flags = flags | bfBottom;
    } else {
        return;
    }
    setBorderProperties(cursor, inner, outer, target, bamFlags | bamTypes | bamWidths | bamColors);
    RichText->viewport()->update();
}

// Word and line can be selected anywhere, but cell, row, column and table just inside a table;
// outside one those tags leave the selection as it is.
void THeadForm::selectInTable(int tag)
{
    QTextCursor cursor = RichText->textCursor();
    if (tag == 24) {
        cursor.select(QTextCursor::WordUnderCursor);
    } else if (tag == 25) {
        // The line is the laid-out one on the screen, which can be a part of a paragraph.
        cursor.movePosition(QTextCursor::StartOfLine);
        cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    } else if (QTextTable *table = cursor.currentTable()) {
        const QTextTableCell cell = table->cellAt(cursor);
        int row = cell.row(), column = cell.column(), rows = 1, columns = 1;
        if (tag == 20) {
            cursor.setPosition(cell.firstCursorPosition().position());
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            RichText->setTextCursor(cursor);
            return;
        }
        if (tag == 21) {
            column = 0;
            columns = table->columns();
        } else if (tag == 22) {
            row = 0;
            rows = table->rows();
        } else {
            row = column = 0;
            rows = table->rows();
            columns = table->columns();
        }
        // The anchor goes into the first cell and the position into the last, and Qt extends a
        // selection across cells to whole cells. In a table of 3 rows and 4 columns with the
        // cursor in row 1, column 2, tag 21 selects (1, 0) to (1, 3) and tag 22 selects (0, 2) to
        // (2, 2).
        cursor.setPosition(table->cellAt(row, column).firstCursorPosition().position());
        cursor.setPosition(
            table->cellAt(row + rows - 1, column + columns - 1).lastCursorPosition().position(),
            QTextCursor::KeepAnchor);
    } else {
        return;
    }
    RichText->setTextCursor(cursor);
}

// Returns false without touching bytes when the file dialog is cancelled. A file that cannot be
// opened raises an exception, which for insertImage reaches the user through runGuarded.
bool THeadForm::readChosenFile(const QString &filter, QByteArray &bytes)
{
    const QString file
        = platform::dialogs::DialogService()->ChooseOpenFile(QString(), QString(), filter);
    if (file.isEmpty())
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(in.errorString().toStdString());
    bytes = in.readAll();
    return true;
}

void THeadForm::insertImage()
{
    QByteArray bytes;
    if (!readChosenFile(FImageFilter, bytes))
        return;
    RichDocument &document = RichText->richDocument();
    const QString name = document.addImage(bytes);
    if (name.isEmpty())
        return;
    QTextCursor cursor = RichText->textCursor();
    InsertPictureScaled(document, cursor, name);
    RichText->setTextCursor(cursor);
}

// A horizontal line: an empty paragraph with a bottom border, which prints as it shows.
void THeadForm::insertLine()
{
    QTextCursor cursor = RichText->textCursor();
    cursor.beginEditBlock();
    cursor.insertBlock();
    QTextBlockFormat format = cursor.blockFormat();
    setBorderFlags(format, bfBottom, BorderLine { btSingle, 10, Qt::black });
    cursor.setBlockFormat(format);
    // insertBlock gives the new paragraph the format of the one it splits, border included, so the
    // flags are cleared again below. With the cursor inside "abcd" after "ab", the result is "ab",
    // the bordered empty paragraph and "cd".
    cursor.insertBlock();
    QTextBlockFormat plain = cursor.blockFormat();
    setBorderFlags(plain, 0);
    cursor.setBlockFormat(plain);
    cursor.endEditBlock();
    RichText->setTextCursor(cursor);
    RichText->viewport()->update();
}

// A text box of 1440 x 1440 twips: a framed one-cell table of that size.
void THeadForm::insertTextBox()
{
    QTextCursor cursor = RichText->textCursor();
    QTextTableFormat format;
    format.setBorderCollapse(true);
    // 1440 twips are one inch. The width is set in pixels on the table, the height in twips as a
    // property of the cell.
    format.setWidth(QTextLength(QTextLength::FixedLength, twipsToPx(1440)));
    QTextTable *table = cursor.insertTable(1, 1, format);
    QTextTableCell cell = table->cellAt(0, 0);
    QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
    setBorderFlags(cellFormat, bfAll);
    cellFormat.setProperty(Prop::RowHeight, 1440);
    cell.setFormat(cellFormat);
    RichText->setTextCursor(cell.firstCursorPosition());
}

void THeadForm::togglePageOrientation()
{
    // Has to come first: it measures the columns against the present page width. As percentages
    // they then scale with the new one instead of keeping widths made for the old orientation.
    MakeCellWidthsRelative();
    TPageSetup setup = RichText->richDocument().pageSetup();
    // Swapping the sides and deriving Landscape from them means a second call restores the first
    // state: 11906 x 16838 becomes 16838 x 11906 with Landscape set, and back. A square page does
    // not count as landscape.
    std::swap(setup.PageWidth, setup.PageHeight);
    setup.Landscape = setup.PageWidth > setup.PageHeight;
    RichText->setPageSetup(setup);
    if (FZoomAuto->Down())
        zoomAutoChanged();
}

// Turns the column widths of each table into percentages of their sum, as laid out now, so that
// the tables follow a change of the page width. A table whose widths add up to nothing keeps its
// format.
void THeadForm::MakeCellWidthsRelative()
{
    QList<QTextTable *> tables;
    collectTables(RichText->document()->rootFrame(), tables);
    const qreal pageWidth = twipsToPx(RichText->richDocument().pageSetup().textWidth());
    for (QTextTable *table : tables) {
        qreal available = pageWidth;
        // a nested table is laid out in its cell
        if (QTextTable *outer = qobject_cast<QTextTable *>(table->parentFrame())) {
            QTextCursor at(table->firstCursorPosition());
            at.movePosition(QTextCursor::PreviousCharacter);
            // The position before the nested table's first one belongs to the cell around it, so
            // cellAt finds that cell, and its content width takes the place of the page's text
            // width.
            available
                = cellContentWidth(outer, outer->cellAt(table->firstPosition() - 1), pageWidth);
        }
        const std::vector<qreal> widths = tableColumnWidths(table, available);
        qreal total = 0;
        for (qreal w : widths)
            total += w;
        if (total <= 0)
            continue;
        QList<QTextLength> constraints;
        // Widths of 200, 100 and 100 give 50, 25 and 25 percent; the shares add up to 100.
        for (qreal w : widths)
            constraints << QTextLength(QTextLength::PercentageLength, w * 100 / total);
        QTextTableFormat format = table->format();
        format.setColumnWidthConstraints(constraints);
        table->setFormat(format);
    }
}

// Copies the state of the view buttons to the edit and the rulers. The names must be those given
// in buildRibbon, odd spelling included, since a missing item would be a null pointer here.
void THeadForm::updateViewOptions()
{
    const auto down = [this](const char *name) {
        return qobject_cast<RibbonButton *>(RibbonMenu->FindItem(QLatin1String(name)))->Down();
    };
    RichText->setShowMargins(down("ButtonViewMargins"));
    RichText->setShowGrid(down("ButtonViewGrid"));
    RichText->setShowControls(down("ButtonShowContrtols"));
    WPRulerH->setVisible(down("ButtonViewRuler"));
    WPRulerV->setVisible(down("ButtonViewRuler"));
}

void THeadForm::zoomChanged()
{
    // Entering a zoom ends automatic fitting; otherwise the next resize would overwrite the value
    // in eventFilter.
    FZoomAuto->SetDown(false);
    RichText->setZoom(FEditZoom->Value());
}

void THeadForm::zoomAutoChanged()
{
    if (FZoomAuto->Down()) {
        // The box is filled from zoom(), which is what the edit now uses. When fitting is switched
        // off, the value in the box applies, so the zoom goes on from where fitting left it.
        RichText->setZoom(RichText->pageWidthZoom());
        FEditZoom->SetValue(RichText->zoom());
    } else {
        RichText->setZoom(FEditZoom->Value());
    }
}

// Runs at each cursor move and sets the ribbon's font, size and colours to those at the cursor.
// FUpdatingState is up meanwhile, so runStandard ignores changes the font boxes report; it is
// cleared after the catch and so cannot stay set when something throws.
void THeadForm::updateFormattingState()
{
    try {
        FUpdatingState = true;
        const QTextCharFormat format = RichText->currentCharFormat();
        const QStringList families = format.fontFamilies().toStringList();
        const QString family = families.isEmpty() ? format.font().family() : families.first();
        FFontName->SetItemIndex(FFontName->Items().indexOf(family));
        // fontPointSize() is 0 when the format sets no size; the size of the resolved font is used
        // then. Sizes are rounded to whole points to match the list: 11.6 finds "12", 13 finds
        // nothing.
        const int size = qRound(
            format.fontPointSize() > 0 ? format.fontPointSize() : format.font().pointSizeF());
        FFontSize->SetItemIndex(FFontSize->Items().indexOf(QString::number(size)));
        const auto color = [this](const char *name, const QColor &value) {
            if (auto *gallery
                = qobject_cast<RibbonColorGallery *>(RibbonMenu->FindItem(QLatin1String(name))))
                gallery->SetColor(value);
        };
        color("EditTextColor",
            format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                             : QColor());
        color("EditBackColor",
            format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color()
                                                             : QColor());
        color("EditBlockColor", shadingColor(RichText->textCursor().blockFormat()));
        const bool picture = RichText->selectedPicture() >= 0;
        RibbonMenu->FindItem(QStringLiteral("ButtonImageModes"))
            ->SetEnabled(!RichText->isReadOnly() && picture);
    } catch (...) {
        // the formatting state is a convenience; it never stops the editor
    }
    FUpdatingState = false;
}

// Fills the popup for the present cursor, so it has to run before each showing. Suggestions are
// asked for the word at the cursor even if it is spelled correctly; without a word the suggestion
// entries are hidden.
void THeadForm::PrepareEditPopup()
{
    const QTextCursor cursor = RichText->textCursor();
    const QTextBlock block = cursor.block();
    qsizetype start = 0, length = 0;
    SpellWordAt(block.text(), cursor.position() - block.position(), start, length);
    QStringList suggestions;
    if (length > 0)
        suggestions = checker()->suggest(block.text().mid(start, length));
    for (int i = 0; i < FSuggestButtons.size(); ++i) {
        const bool shown = i < suggestions.size();
        FSuggestButtons[i]->setVisible(shown);
        FSuggestButtons[i]->setText(shown ? suggestions[i] : QString());
    }
    FSpellWordList->clear();
    // Starts after the three fixed actions from buildPopup; the two numbers must agree. Five
    // suggestions fill the three actions and put two into the sub-list, whose entry shows only
    // when there are more than three.
    for (int i = 3; i < suggestions.size(); ++i) {
        QAction *action = FSpellWordList->addAction(suggestions[i]);
        action->setProperty("tag", -1);
        connect(action, &QAction::triggered, this,
            [this, action] { runGuarded([&] { OnMenuButton(action); }); });
    }
    FSpellWordList->menuAction()->setVisible(suggestions.size() > 3);

    const bool inTable = cursor.currentTable() != nullptr;
    EditPopup->findChild<QAction *>(QStringLiteral("ButtonTableGroup"))->setVisible(inTable);
    for (const char *name :
        { "PopupSelectCell", "PopupSelectRow", "PopupSelectCol", "PopupSelectTable" })
        EditPopup->findChild<QAction *>(QLatin1String(name))->setVisible(inTable);
    // A picture is one character with an image format, so the group appears when exactly that
    // character is selected.
    const bool picture = cursor.hasSelection()
        && cursor.selectionEnd() - cursor.selectionStart() == 1
        && cursor.charFormat().isImageFormat();
    EditPopup->findChild<QAction *>(QStringLiteral("ButtonImageGroup"))->setVisible(picture);
}

void THeadForm::replaceWordAtCursor(const QString &word)
{
    QTextCursor cursor = RichText->textCursor();
    const QTextBlock block = cursor.block();
    qsizetype start = 0, length = 0;
    // The word is looked up again with the same call as in PrepareEditPopup, so the suggestion
    // replaces the word it was made for as long as the cursor has not moved.
    SpellWordAt(block.text(), cursor.position() - block.position(), start, length);
    if (length == 0)
        return;
    cursor.setPosition(block.position() + int(start));
    cursor.setPosition(block.position() + int(start + length), QTextCursor::KeepAnchor);
    cursor.insertText(word);
    RichText->setTextCursor(cursor);
}

// Removes paragraphs outside tables that hold a field and beside it nothing but characters up to
// code 32, such as spaces. A paragraph without a field stays, even an empty one. All removals
// together form one undo step.
void THeadForm::RemoveEmptyParagraphs()
{
    QTextDocument *document = RichText->document();
    QTextCursor edit(document);
    edit.beginEditBlock();
    QTextBlock block = document->begin();
    while (block.isValid()) {
        // Fetched before the removal, after which block may no longer be valid.
        const QTextBlock next = block.next();
        bool hasField = false;
        bool blank = true;
        // Inside a table the scan is skipped and hasField stays false, so paragraphs in cells are
        // kept.
        if (!QTextCursor(block).currentTable()) {
            for (auto it = block.begin(); !it.atEnd() && blank; ++it) {
                const QTextFragment fragment = it.fragment();
                if (fieldKind(fragment.charFormat()) != FieldKind::None) {
                    hasField = true;
                    // A field's own text does not count as content; the scan goes on behind it.
                    continue;
                }
                for (QChar c : fragment.text()) {
                    if (c.unicode() > 32) {
                        blank = false;
                        break;
                    }
                }
            }
        }
        if (hasField && blank) {
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            // Takes the paragraph mark along, so no empty paragraph is left in its place. The last
            // paragraph has no mark to take behind it: with "ab" at position 0 and the last block
            // at 3 with length 2, the range is 2 to 4. An only paragraph just loses its content.
            if (next.isValid())
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            else if (block.previous().isValid()) {
                // the last paragraph: take the mark before it instead
                cursor.setPosition(block.position() - 1);
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::MoveAnchor);
                cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            }
            cursor.removeSelectedText();
        }
        block = next;
    }
    edit.endEditBlock();
}

void THeadForm::SaveToFile()
{
    if (RichText->isEmpty())
        return;
    const QString file = platform::dialogs::DialogService()->ChooseSaveFile(
        QString(), QString(), HeadFormText(HeadFormTextId::SaveFilter, german()));
    if (file.isEmpty())
        return;
    RichText->richDocument().removeTrailingSpaces();
    const QByteArray rtf = RtfWriter::write(RichText->richDocument());
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure at
    // any of the three steps leaves an existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(rtf) != rtf.size() || !out.commit())
        throw std::runtime_error(out.errorString().toStdString());
}

void THeadForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RichText->recheckSpelling();
    RichText->setFocus();
    if (FZoomAuto->Down())
        zoomAutoChanged();
}

void THeadForm::done(int result)
{
    // accept() and reject() both end here, so the columns are relative before the dialog closes
    // and a caller reads the value.
    MakeCellWidthsRelative();
    QDialog::done(result);
}

bool THeadForm::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the page fitted to the edit's width while automatic zoom is on. The resize itself is
    // not swallowed here; it is handed on to the base class's filter.
    if (watched == RichText && event->type() == QEvent::Resize && FZoomAuto->Down()) {
        RichText->setZoom(RichText->pageWidthZoom());
        FEditZoom->SetValue(RichText->zoom());
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace checklists
