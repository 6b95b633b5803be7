/*
 * Edits the page format, the date and the header colors of one list in a modal dialog.
 * ShowListOptions loads the values from the page's TListInfos into the controls, runs the dialog
 * and writes them back only if the result says so; the list's copy state decides which fields can
 * be edited and count as changes. The page format takes a detour through PageEdit, a document that
 * FContext fills from the list and reads back. FWasChanged records edits of date and colors, so
 * that opening the design can ask first. FindDesign and OpenDesign are callbacks that may be
 * unset.
 */
#include "checklists/ui/ListOptionsForm.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/print/PrintContext.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/ListDialogTexts.h"
#include "checklists/ui/WPLanguageControl.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/PageSetupDialog.h"
#include "platform/richtext/RichDocument.h"
#include "platform/rtl/DateTime.h"
#include "sync/utils/SyncUtiles.h"

#include <QColorDialog>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace checklists {

namespace {

} // namespace

// Red is in the lowest byte, then green, then blue: 0xFF8040 gives red 64, green 128, blue 255.
// Bits above the third byte are ignored.
QColor ColorFromStored(int32_t Value)
{
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

// The reverse of ColorFromStored, without alpha: red 255, green 128, blue 0 gives 255 + 128 * 256
// = 33023.
int32_t StoredFromColor(const QColor &Value)
{
    return int32_t(Value.red()) | (int32_t(Value.green()) << 8) | (int32_t(Value.blue()) << 16);
}

// --- TColorEdit ---

TColorEdit::TColorEdit(QWidget *Parent)
    : QToolButton(Parent)
{
    // Splits the button: the main part opens the color dialog, the arrow opens the menu from
    // rebuildMenu.
    setPopupMode(QToolButton::MenuButtonPopup);
    setMinimumWidth(120);
    setIconSize(QSize(96, 14));
    connect(this, &QToolButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(ColorFromStored(FValue), this);
        // A cancelled color dialog returns an invalid color, and the value stays.
        if (chosen.isValid())
            Choose(StoredFromColor(chosen));
    });
    rebuildMenu();
    paintSwatch();
}

// For values set by the program: it repaints but emits nothing, so loading a list does not count
// as a change. Choices of the user go through Choose.
void TColorEdit::SetValue(int32_t Value)
{
    FValue = Value;
    paintSwatch();
}

void TColorEdit::Choose(int32_t Value)
{
    // Picking the color already shown is no change, so no signal is sent and FWasChanged stays as
    // it is.
    if (Value == FValue)
        return;
    SetValue(Value);
    emit ValueChanged();
}

void TColorEdit::SetCustomColors(const QList<QPair<QString, int32_t>> &Colors)
{
    FCustom = Colors;
    rebuildMenu();
}

// Builds a new menu from the custom colors plus the default entry. It also runs on a language
// change, through SetCustomColors, which renews the caption of the default entry.
void TColorEdit::rebuildMenu()
{
    auto *menu = new QMenu(this);
    for (const auto &color : std::as_const(FCustom)) {
        QPixmap swatch(16, 16);
        swatch.fill(ColorFromStored(color.second));
        // Copied into the action, which must not depend on a list entry that SetCustomColors may
        // replace. The default entry below works the other way: it reads FDefault when clicked, so
        // a default set after the menu was built still counts.
        const int32_t value = color.second;
        menu->addAction(QIcon(swatch), color.first, this, [this, value] { Choose(value); });
    }
    menu->addSeparator();
    menu->addAction(
        ListDialogText(ListDialogTextId::ColorDefault), this, [this] { Choose(FDefault); });
    // The tool button does not own its menu, so the old one is deleted here or it would pile up
    // with each rebuild. The qualified call is needed because the local variable hides the method;
    // the first time it returns null, which delete accepts.
    delete QToolButton::menu();
    setMenu(menu);
}

void TColorEdit::paintSwatch()
{
    QPixmap swatch(iconSize());
    swatch.fill(ColorFromStored(FValue));
    QPainter painter(&swatch);
    painter.setPen(Qt::gray);
    // A one pixel pen draws the right and bottom edges just outside the given size, so the frame
    // is made one pixel smaller to stay on the 96 x 14 swatch.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    setIcon(QIcon(swatch));
}

// --- TListOptionsForm ---

TListOptionsForm::TListOptionsForm(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("ListOptionsForm"));
    resize(480, 480);
    // This document is never shown; it only carries the page setup between the list and the page
    // setup dialog. It must exist before the context, which works on it. The context has no list
    // until ShowListOptions sets one.
    PageEdit = std::make_unique<platform::richtext::RichDocument>();
    FContext = std::make_unique<TPrintContext>(*PageEdit, nullptr);

    const auto named = [](QWidget *Widget, const char *Name) {
        Widget->setObjectName(QLatin1String(Name));
        return Widget;
    };
    HeaderText = new QLabel(this);
    named(HeaderText, "HeaderText");
    QFont headerFont = HeaderText->font();
    headerFont.setBold(true);
    HeaderText->setFont(headerFont);
    HeaderText->setWordWrap(true);

    PageControl = new QTabWidget(this);
    named(PageControl, "PageControl");
    TabGeneral = new QWidget;
    named(TabGeneral, "TabGeneral");
    PageControl->addTab(TabGeneral, QString());

    PageSetupGroup = new QGroupBox(TabGeneral);
    named(PageSetupGroup, "PageSetupGroup");
    PageSetupLabel = new QLabel(PageSetupGroup);
    named(PageSetupLabel, "PageSetupLabel");
    PageSetupButton = new QPushButton(PageSetupGroup);
    named(PageSetupButton, "PageSetupButton");
    auto *pageLayout = new QHBoxLayout(PageSetupGroup);
    pageLayout->addWidget(PageSetupLabel);
    pageLayout->addWidget(PageSetupButton, 1);

    FillDateGroup = new QGroupBox(TabGeneral);
    named(FillDateGroup, "FillDateGroup");
    ListDateLabel = new QLabel(FillDateGroup);
    named(ListDateLabel, "ListDateLabel");
    DateEdit = new QDateEdit(FillDateGroup);
    named(DateEdit, "DateEdit");
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    TodayButton = new QToolButton(FillDateGroup);
    named(TodayButton, "TodayButton");
    auto *dateLayout = new QHBoxLayout(FillDateGroup);
    dateLayout->addWidget(ListDateLabel);
    dateLayout->addWidget(DateEdit, 1);
    dateLayout->addWidget(TodayButton);

    ColorsGroup = new QGroupBox(TabGeneral);
    named(ColorsGroup, "ColorsGroup");
    ColorsLabel = new QLabel(ColorsGroup);
    named(ColorsLabel, "ColorsLabel");
    QFont bold = ColorsLabel->font();
    bold.setBold(true);
    ColorsLabel->setFont(bold);
    auto *colorLayout = new QGridLayout(ColorsGroup);
    colorLayout->addWidget(ColorsLabel, 0, 0, 1, 2);
    // The three rows differ only in caption and default, so the loop fills the member pointers
    // through these arrays; the same index selects label, editor and default color.
    QLabel **labels[] = { &Color0Label, &Color1Label, &Color2Label };
    TColorEdit **edits[] = { &Color0Edit, &Color1Edit, &Color2Edit };
    const int32_t defaults[] = { DefaultHeader0Color, DefaultHeader1Color, DefaultHeader2Color };
    for (int i = 0; i < 3; ++i) {
        *labels[i] = new QLabel(ColorsGroup);
        (*labels[i])->setObjectName(QStringLiteral("Color%1Label").arg(i));
        *edits[i] = new TColorEdit(ColorsGroup);
        (*edits[i])->setObjectName(QStringLiteral("Color%1Edit").arg(i));
        (*edits[i])->SetDefault(defaults[i]);
        (*edits[i])->SetValue(defaults[i]);
        colorLayout->addWidget(*labels[i], i + 1, 0);
        colorLayout->addWidget(*edits[i], i + 1, 1);
        connect(*edits[i], &TColorEdit::ValueChanged, this, [this] { FWasChanged = true; });
    }

    TemplateGroup = new QGroupBox(TabGeneral);
    named(TemplateGroup, "TemplateGroup");
    TemplateHeaderLabel = new QLabel(TemplateGroup);
    named(TemplateHeaderLabel, "TemplateHeaderLabel");
    TemplateHeaderLabel->setFont(bold);
    TemplateValueLabel = new QLabel(TemplateGroup);
    named(TemplateValueLabel, "TemplateValueLabel");
    TemplateValueLabel->setMinimumWidth(100);
    // The label ignores the width of its text, so a long design name cannot widen the dialog;
    // ShowListOptions shortens the text to fit.
    TemplateValueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    TemplateOpenButton = new QPushButton(TemplateGroup);
    named(TemplateOpenButton, "TemplateOpenButton");
    auto *templateLayout = new QGridLayout(TemplateGroup);
    templateLayout->addWidget(TemplateHeaderLabel, 0, 0, 1, 2);
    templateLayout->addWidget(TemplateValueLabel, 1, 0);
    templateLayout->addWidget(TemplateOpenButton, 1, 1);
    templateLayout->setColumnStretch(0, 1);

    auto *tabLayout = new QVBoxLayout(TabGeneral);
    tabLayout->addWidget(PageSetupGroup);
    tabLayout->addWidget(FillDateGroup);
    tabLayout->addWidget(ColorsGroup);
    tabLayout->addStretch(1);
    tabLayout->addWidget(TemplateGroup);

    ButtonAccept = new QPushButton(this);
    named(ButtonAccept, "ButtonAccept");
    ButtonCancel = new QPushButton(this);
    named(ButtonCancel, "ButtonCancel");
    for (QPushButton *button : { ButtonAccept, ButtonCancel })
        button->setFixedSize(130, 26);
    ButtonAccept->setDefault(true);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(ButtonAccept);
    footer->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(HeaderText);
    layout->addWidget(PageControl, 1);
    layout->addLayout(footer);

    connect(ButtonAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fires for changes made in code as well, which is why ShowListOptions blocks the signals
    // while it loads the date.
    connect(DateEdit, &QDateEdit::dateChanged, this, [this] { FWasChanged = true; });
    connect(TodayButton, &QToolButton::clicked, this,
        [this] { DateEdit->setDate(QDate::currentDate()); });
    connect(PageSetupButton, &QPushButton::clicked, this, [this] { pageSetupButtonClick(); });
    connect(TemplateOpenButton, &QPushButton::clicked, this, [this] { templateOpenButtonClick(); });

    LoadFormLayout(this);
    FTranslate = MakeTranslateHandler([this](TTranslateType Kind) {
        if (Kind != langData)
            retranslate();
    });
    // Sets the captions once for the current language; the handler takes care of later switches.
    retranslate();
    RegisterTranslateHandler(FTranslate);
}

// The handler captures this and has to go before the dialog does.
TListOptionsForm::~TListOptionsForm()
{
    SaveFormLayout(this);
    UnregisterTranslateHandler(FTranslate);
}

void TListOptionsForm::retranslate()
{
    using Id = ListDialogTextId;
    const QString title = ProgramText(TextId::ProgramTitle);
    setWindowTitle(title.isEmpty() ? platform::dialogs::ApplicationTitle() : title);
    ButtonAccept->setText(ProgramText(TextId::Ok));
    ButtonCancel->setText(ProgramText(TextId::Cancel));
    PageControl->setTabText(0, ProgramText(TextId::TabGeneral));
    // A general heading; ShowListOptions replaces it with one that names the list.
    HeaderText->setText(ListDialogText(Id::ListOptionsHeader));
    PageSetupLabel->setText(ListDialogText(Id::ListOptionsPageSetup));
    ListDateLabel->setText(ListDialogText(Id::ListOptionsDate));
    TodayButton->setText(ListDialogText(Id::ListOptionsToday));
    ColorsLabel->setText(ListDialogText(Id::ListOptionsColors));
    Color0Label->setText(ListDialogText(Id::ListOptionsColor0));
    Color1Label->setText(ListDialogText(Id::ListOptionsColor1));
    Color2Label->setText(ListDialogText(Id::ListOptionsColor2));
    TemplateOpenButton->setText(ListDialogText(Id::ListOptionsShow));
    // Each of the three editors offers all three standard colors, so a level can also take the
    // color of another one.
    const QList<QPair<QString, int32_t>> custom
        = { { ListDialogText(Id::StandardTableHeader), DefaultHeader0Color },
              { ListDialogText(Id::StandardHeaderLevel1), DefaultHeader1Color },
              { ListDialogText(Id::StandardHeaderLevel2), DefaultHeader2Color } };
    for (TColorEdit *edit : { Color0Edit, Color1Edit, Color2Edit })
        edit->SetCustomColors(custom);
}

void TListOptionsForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // What was set up before the dialog appeared is no edit of the user, so counting starts here.
    FWasChanged = false;
}

void TListOptionsForm::showPaperName()
{
    PageSetupButton->setText(FContext->PaperNameLarge());
}

// The chosen setup goes into PageEdit only; the list receives it when ShowListOptions applies the
// result. The context is brought up to date before showPaperName, which reads the button's caption
// from it.
void TListOptionsForm::pageSetupButtonClick()
{
    platform::richtext::PageSetupDialog dialog(
        PageEdit->pageSetup(), RichTextDialogLanguage(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PageEdit->setPageSetup(dialog.pageSetup());
    FContext->UpdatePaperSize();
    FContext->UpdatePaperName();
    showPaperName();
}

// Closes the dialog with a result of its own, and ShowListOptions opens the design afterwards. The
// question comes only after a recorded change: yes applies the values, no drops them. Without one,
// the applying result is used right away.
void TListOptionsForm::templateOpenButtonClick()
{
    if (FWasChanged) {
        done(synchronisation::AskYesNo(ProgramText(TextId::AskApplyListOptions), windowTitle())
                ? ResultApplyAndOpen
                : ResultDiscardAndOpen);
    } else {
        done(ResultApplyAndOpen);
    }
}

// Returns the dialog's result after it has applied the values and, if asked for, opened the
// design. On Cancel and on ResultDiscardAndOpen the list's infos stay as they were.
int TListOptionsForm::ShowListOptions(TCheckListBasePage &Page)
{
    using platform::rtl::FromQDate;
    using platform::rtl::ToQDate;
    TListInfos &infos = Page.ListInfos();
    FCopyState = infos.CopyState;
    // The context needs the list before the paper size can be copied to PageEdit, and the copy
    // must be done before the paper name is shown.
    FContext->SetInfos(&infos);
    FContext->ApplyListPaperSizeToEdit(false);
    showPaperName();
    HeaderText->setText(
        ProgramText(TextId::ListOptionsHeading) + QLatin1Char('\n') + Page.Caption());

    // Only csItem and csCopy can change their colors here. The other states show them in disabled
    // editors, and they are not written back.
    const bool colours = FCopyState == csItem || FCopyState == csCopy;
    Color0Edit->SetValue(infos.Header0BackColor);
    Color1Edit->SetValue(infos.Header1BackColor);
    Color2Edit->SetValue(infos.Header2BackColor);
    for (TColorEdit *edit : { Color0Edit, Color1Edit, Color2Edit })
        edit->setEnabled(colours);

    {
        // Without the blocker, loading the date would set FWasChanged through dateChanged.
        const QSignalBlocker blocker(DateEdit);
        if (FCopyState == csItem) {
            FillDateGroup->setVisible(false);
            DateEdit->setDate(QDate::currentDate());
        } else {
            FillDateGroup->setVisible(true);
            DateEdit->setDate(infos.FillDate > 0 ? ToQDate(infos.FillDate) : QDate::currentDate());
        }
        // Remembers the day as the box shows it, so that a list without a stored date can tell an
        // untouched default from a choice.
        FShownDate = DateEdit->date();
        const bool dateEnabled = FCopyState == csLink || FCopyState == csCopy;
        DateEdit->setEnabled(dateEnabled);
        TodayButton->setEnabled(dateEnabled);
    }

    // Stays null for csItem, without a callback or when no design is found; the group with the
    // button to open it is hidden then.
    TStruktureItemNode *design = nullptr;
    if (FCopyState != csItem && FindDesign)
        design = FindDesign(infos.ListID);
    TemplateGroup->setVisible(design != nullptr);
    if (design) {
        // Allows at least 100 pixels, even if the label is narrower at this point. The tool tip
        // holds the full name.
        TemplateValueLabel->setText(TemplateValueLabel->fontMetrics().elidedText(
            design->Text(), Qt::ElideRight, std::max(100, TemplateValueLabel->width())));
        TemplateValueLabel->setToolTip(design->Text());
        TemplateHeaderLabel->setText(
            ProgramText(FCopyState == csLink ? TextId::ListOptionsLinkedList
                                             : TextId::ListOptionsOriginalList));
    }

    FWasChanged = false;
    const int result = exec();

    if (result == QDialog::Accepted || result == ResultApplyAndOpen) {
        FContext->ApplyEditPaperSizeToList(false);
        if (FCopyState == csLink || FCopyState == csCopy) {
            // The box holds the day only: the time of the stored date stays.
            const platform::rtl::TDateTime time
                = infos.FillDate > 0 ? platform::rtl::TimeOf(infos.FillDate) : 0;
            // Day and time are added up as one number: if the stored date has the time 0.25 and
            // the user picks day 45000, the list gets 45000.25. A list without a date starts with
            // time 0.
            const platform::rtl::TDateTime day = FromQDate(DateEdit->date());
            // A list without a stored date shows today; that default is no change.
            const bool changedDay = infos.FillDate > 0 ? ToQDate(infos.FillDate) != DateEdit->date()
                                                       : DateEdit->date() != FShownDate;
            // FillDate is left untouched when the day is the same, so an undated list stays
            // undated and dateChanged below stays false.
            if (changedDay)
                infos.FillDate = day + time;
        }
        if (colours) {
            infos.Header0BackColor = Color0Edit->Value();
            infos.Header1BackColor = Color1Edit->Value();
            infos.Header2BackColor = Color2Edit->Value();
            // Follows the three background colors and comes before the repaint, so the tree is
            // drawn with the new values.
            infos.ApplyTextColors();
            Page.TreeRepaint();
        }
        if (FCopyState != csLock) {
            // Compared with the old values kept by the page, not with those at the opening of this
            // dialog. Since the flag is assigned and not merely set, going back to the old values
            // in a later call clears it again.
            const bool colourChanged = infos.Header0BackColor != Page.FHeader0ColorOld
                || infos.Header1BackColor != Page.FHeader1ColorOld
                || infos.Header2BackColor != Page.FHeader2ColorOld;
            const bool dateChanged = infos.FillDate != Page.FFillDateOld;
            const bool pageChanged = infos.IsPageInfosChanged();
            bool changed = false;
            // Counts only what the state lets the user edit: csItem has no date, csLink has no
            // colors of its own to change, csCopy has all three.
            switch (FCopyState) {
            case csItem:
                changed = colourChanged || pageChanged;
                break;
            case csCopy:
                changed = colourChanged || dateChanged || pageChanged;
                break;
            case csLink:
                changed = dateChanged || pageChanged;
                break;
            case csLock:
                break;
            }
            Page.FHasMetaChanges = changed;
            // Called once the flag is set, so whatever reacts to it sees the new state.
            Page.DoSelectionChanged();
        }
    }
    // A locked list opens its design too: its "Show" is the only way there.
    FContext->SetInfos(nullptr);
    if ((result == ResultApplyAndOpen || result == ResultDiscardAndOpen) && design && OpenDesign
        && FCopyState != csItem) {
        // The template's "%s" is replaced by the list's display name, and the result goes to
        // OpenDesign along with the design. This happens last, when the changes are already stored
        // in the infos.
        QString highlight = ProgramText(TextId::ListOfFill);
        OpenDesign(design, highlight.replace(QLatin1String("%s"), infos.DisplayName()));
    }
    return result;
}

} // namespace checklists
