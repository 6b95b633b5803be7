// The template commands of the rich-text block editor: load, create, rename, delete, save
// into and insert named templates of [Headers].

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/ui/HeadForm.h"
#include "checklists/ui/HeadFormTexts.h"
#include "checklists/ui/InputForm.h"
#include "checklists/ui/RichTextEdit.h"
#include "checklists/ui/TemplateItem.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/RtfReader.h"
#include "platform/widgets/Ribbon.h"

#include <QFile>

namespace checklists {

using platform::dialogs::DialogService;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

namespace {

// Counts any result other than Yes as a refusal, so callers that return on false go on only after
// an explicit Yes.
bool askYesNo(const QString &text, const QString &caption)
{
    return DialogService()->Ask(text, caption, { TDialogResult::Yes, TDialogResult::No },
               TDialogResult::No, TMessageKind::Question)
        == TDialogResult::Yes;
}

} // namespace

// Rebuilds the list from the database and ends with nothing selected; without a database the list
// stays empty and the combo is emptied with it.
void THeadForm::LoadTemplates()
{
    FTemplates.clear();
    // Both raw pointers refer to items owned by FTemplates, which clear() has just destroyed, so
    // they must not outlive it.
    FSelectTemplate = nullptr;
    FActiveTemplate = nullptr;
    if (db::TDatabaseHandler *base = database()) {
        // IFNULL keeps rows whose State is NULL: NULL <> 1 is not true in SQL, so a plain
        // comparison would drop them.
        db::TDatabaseQuery *query = base->OpenSQL(QStringLiteral(
            "SELECT [ID], [Name], [Text] FROM [Headers] WHERE IFNULL([State], 0) <> 1"));
        // Shared by the normal and the exception path, so that the query is closed and unprepared
        // even when reading a row throws.
        const auto release = [query] {
            query->Close();
            query->Unprepare();
        };
        try {
            for (query->First(); !query->Eof(); query->Next()) {
                FTemplates.push_back(std::make_unique<TTemplateItem>(query->FieldAsInt64(0, 0),
                    query->Fields(1).AsString(), query->Fields(2).AsString()));
            }
        } catch (...) {
            release();
            throw;
        }
        release();
    }
    refreshTemplateCombo();
    FEditTemplates->SetItemIndex(-1);
    EditTemplatesPropertiesChange();
}

// Keeps combo position i equal to FTemplates[i], which selecting and deleting rely on. The index
// is read before SetItems and put back afterwards, so a caller that removes an entry has to reset
// it first.
void THeadForm::refreshTemplateCombo()
{
    QStringList names;
    for (const auto &item : FTemplates)
        names << item->FName;
    const int index = FEditTemplates->ItemIndex();
    FEditTemplates->SetItems(names);
    FEditTemplates->SetItemIndex(index);
}

// Takes the first entry with exactly this name; an unknown name gives index -1.
void THeadForm::ChooseTemplate(const QString &Name)
{
    FEditTemplates->UserSetItemIndex(FEditTemplates->Items().indexOf(Name));
    EditTemplatesPropertiesChange();
}

// Derives FSelectTemplate from the combo index; an index outside the list, such as -1, means no
// selection and disables the three buttons that need one.
void THeadForm::EditTemplatesPropertiesChange()
{
    const int index = FEditTemplates->ItemIndex();
    FSelectTemplate
        = index >= 0 && index < int(FTemplates.size()) ? FTemplates[size_t(index)].get() : nullptr;
    for (const char *name : { "ButtonTemplateEdit", "ButtonTemplateUpdate", "ButtonTemplateApply" })
        RibbonMenu->FindItem(QLatin1String(name))->SetEnabled(FSelectTemplate != nullptr);
}

void THeadForm::showTemplateError(const std::exception &error)
{
    DialogService()->ShowMessage(HeadFormText(HeadFormTextId::TemplateDatabaseError, german())
            + QStringLiteral("\n\n") + QString::fromUtf8(error.what()),
        windowTitle(), TMessageKind::Error);
}

bool THeadForm::prompt(const QString &caption, QString &value)
{
    return FNamePrompt ? FNamePrompt(caption, value) : InputText(caption, value);
}

// Asks until the name is usable or the user cancels. Blank input is refused like a taken name, and
// the rejected text is offered again for correction. Name receives the trimmed text only on true;
// a missing database gives false, so callers may dereference database() after success.
bool THeadForm::CheckTemplateName(int64_t ID, QString &Name)
{
    db::TDatabaseHandler *base = database();
    if (!base)
        return false;
    const QString caption = RibbonMenu->FindItem(QStringLiteral("ButtonTemplateNew"))->Caption();
    QString value = Name;
    for (;;) {
        if (!prompt(caption, value))
            return false;
        const QString trimmed = value.trimmed();
        const int count = base->CalcInt32(
            TemplateNameCountStatement(*base), 0, { trimmed, QVariant(qlonglong(ID)) });
        if (count < 1 && !trimmed.isEmpty()) {
            Name = trimmed;
            return true;
        }
        DialogService()->ShowMessage(HeadFormText(HeadFormTextId::TemplateNameTaken, german()),
            windowTitle(), TMessageKind::Error);
    }
}

void THeadForm::TemplateCreate()
{
    QString name;
    if (!CheckTemplateName(0, name))
        return;
    // The item joins the list only after Save has succeeded; on an error the unique_ptr discards
    // it and list and combo stay as they were.
    auto item = std::make_unique<TTemplateItem>(0, name, GetRTFValue());
    try {
        item->Save(*database());
    } catch (const std::exception &e) {
        showTemplateError(e);
        return;
    }
    FTemplates.push_back(std::move(item));
    FActiveTemplate = FTemplates.back().get();
    refreshTemplateCombo();
    // The new item was appended, so with three templates before, it is selected at index 3.
    FEditTemplates->SetItemIndex(int(FTemplates.size()) - 1);
    EditTemplatesPropertiesChange();
}

void THeadForm::TemplateRename()
{
    TTemplateItem *item = FSelectTemplate;
    if (!item)
        return;
    const int index = FEditTemplates->ItemIndex();
    QString name = item->FName;
    if (!CheckTemplateName(item->FID, name))
        return;
    const QString old = item->FName;
    // Save takes no name of its own, so the item must carry the new one beforehand; the old name
    // is kept to undo this when saving throws.
    item->FName = name;
    try {
        item->Save(*database());
    } catch (const std::exception &e) {
        item->FName = old;
        showTemplateError(e);
        return;
    }
    refreshTemplateCombo();
    FEditTemplates->SetItemIndex(index);
}

void THeadForm::TemplateDelete()
{
    TTemplateItem *item = FSelectTemplate;
    if (!item)
        return;
    if (!askYesNo(HeadFormText(HeadFormTextId::TemplateAskDelete, german()), windowTitle()))
        return;
    int64_t changed = 0;
    try {
        changed = DeleteTemplateRow(*database(), item->FID);
    } catch (const std::exception &e) {
        showTemplateError(e);
        return;
    }
    // No row was deleted, so the item stays in the list and remains selected.
    if (changed == 0)
        return;
    if (FActiveTemplate == item)
        FActiveTemplate = nullptr;
    // Erasing destroys the item, so the pointers to it are cleared first; item itself must not be
    // used after the erase.
    FSelectTemplate = nullptr;
    const int index = FEditTemplates->ItemIndex();
    FTemplates.erase(FTemplates.begin() + index);
    // Has to precede the refresh, which restores the current index: after deleting the last of
    // three templates, index 2 would be applied to two names.
    FEditTemplates->SetItemIndex(-1);
    refreshTemplateCombo();
    EditTemplatesPropertiesChange();
}

void THeadForm::TemplateSave()
{
    TTemplateItem *item = FSelectTemplate;
    if (!item)
        return;
    if (RichText->isEmpty()) {
        DialogService()->ShowMessage(HeadFormText(HeadFormTextId::TemplateEditorEmpty, german()),
            windowTitle(), TMessageKind::Error);
        return;
    }
    // The active template is the one last created, inserted or saved into; only overwriting a
    // different one needs a confirmation.
    if (item != FActiveTemplate
        && !askYesNo(
            HeadFormText(HeadFormTextId::TemplateAskReplaceOther, german()), windowTitle()))
        return;
    FActiveTemplate = item;
    const QString old = item->FText;
    item->FText = GetRTFValue();
    try {
        item->Save(*database());
    } catch (const std::exception &e) {
        item->FText = old;
        showTemplateError(e);
    }
}

void THeadForm::TemplateInsert()
{
    TTemplateItem *item = FSelectTemplate;
    if (!item)
        return;
    // SetValue leaves the document unmodified, so trying several templates in turn asks nothing
    // until the user edits the text.
    if (RichText->document()->isModified()
        && !askYesNo(
            HeadFormText(HeadFormTextId::TemplateAskReplaceModified, german()), windowTitle()))
        return;
    FActiveTemplate = item;
    SetValue(item->FText);
}

void THeadForm::TemplateLoadFile()
{
    QByteArray bytes;
    if (!readChosenFile(HeadFormText(HeadFormTextId::LoadFilter, german()), bytes))
        return;
    // Cleared only once the file has been read, so cancelling the file choice keeps the present
    // text.
    RichText->clearContent();
    // RTF, HTML or plain text, as the file holds it
    platform::richtext::RtfReader::readFile(RichText->richDocument(), bytes);
    // Marks the loaded text as a change, so that TemplateInsert asks before replacing it.
    RichText->document()->setModified(true);
}

} // namespace checklists
