/*
 * Drives one reusable modal form for rich text. Execute refills the form with the text, the kind
 * and the positions on each call and blocks until it closes; the getters then read the same form,
 * so their values belong to the latest run and should be taken after Execute returned true.
 */
#include "checklists/ui/RichTextEntryEditor.h"

#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/HeadForm.h"

#include <QComboBox>
#include <QPushButton>

namespace checklists {

bool TRichTextEntryEditor::Execute(int Kind, TCheckListBasePage &Page, const QString &Rtf,
    const QStringList &Positions, int Preselected)
{
    // The QPointer turns null when the window deletes its child form, so a later call builds a new
    // one.
    if (!FForm)
        FForm = new THeadForm(Page.window());
    FForm->SetValue(Rtf);
    FForm->ButtonCancel->setText(ProgramText(TextId::Cancel));
    FForm->ButtonAccept->setVisible(true);
    FForm->SetHeadType(Kind);
    FForm->InsertAt->clear();
    FForm->InsertAt->addItems(Positions);
    FForm->InsertAt->setCurrentIndex(Preselected);
    FForm->InsertPanel->setVisible(!Positions.isEmpty());
    return FForm->exec() == QDialog::Accepted;
}

THeadForm *TRichTextEntryEditor::Form() const
{
    return FForm;
}

QString TRichTextEntryEditor::InsertAt() const
{
    return FForm ? FForm->InsertAt->currentText() : QString();
}

QString TRichTextEntryEditor::RtfValue() const
{
    return FForm ? FForm->GetRTFValue() : QString();
}

QString TRichTextEntryEditor::HtmlValue() const
{
    return FForm ? FForm->GetHTMValue() : QString();
}

} // namespace checklists
