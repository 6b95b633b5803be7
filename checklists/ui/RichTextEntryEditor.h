#pragma once

#include "checklists/ui/CheckListEntryCommands.h"

#include <QPointer>

namespace checklists {

class THeadForm;

// The rich-text block editor as the entry commands open it for text blocks, headers and
// footers. The editor is made on first use as a child of the page's window and lives as long
// as that window.
class TRichTextEntryEditor : public IRichTextEditor
{
public:
    bool Execute(int Kind, TCheckListBasePage &Page, const QString &Rtf,
        const QStringList &Positions, int Preselected) override;
    QString InsertAt() const override;
    QString RtfValue() const override;
    QString HtmlValue() const override;

    // The editor, once made.
    THeadForm *Form() const;

private:
    QPointer<THeadForm> FForm;
};

} // namespace checklists
