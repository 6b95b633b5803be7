#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// The built-in sample content: a samples folder at the top of the list tree with 17 list
// designs of inspection checklists, written into ChecklistDatabase and brought back to their
// shipped state by upserts keyed by their fixed GUIDs.
namespace checklists {

// Called once at start-up after the languages are set: when OpenDatabase found a stored
// content version older than the program's, writes the sample lists (missing ones added,
// present ones refreshed, deleted ones left deleted) and the sample layouts in one
// transaction, then stores the program's content version. A newer stored version is left
// as it is. Errors of the refresh go on to the caller, who ends the start-up; an error while
// storing the version is ignored, so the next start refreshes again.
void UpdateSampleContent();

// Writes the samples folder and the sample lists whose index (0 to 16) is in Lists, all of
// them when Lists is empty, in one transaction. RestoreDeleted brings deleted ones back;
// CreateMissing inserts the ones that do not exist. A deleted or missing samples folder that
// may not be restored or created ends the run without writing anything. Raises the
// database layer's errors and "No ID returned! ..."; a failed run leaves nothing behind.
void CreateSampleData(bool RestoreDeleted, bool CreateMissing, const QList<int32_t> &Lists = {});

// Rebuilds the one sample list with that GUID (exact text, lower case), restoring it when
// it was deleted and creating it when it is missing. Any other text does nothing.
void ResetSampleList(const QString &ListGuID);

// The intro template (RTF when Rtf, else HTML) with its placeholder subject replaced by
// Subject, escaped for that form so that the subject's text stays text.
QString SampleIntroText(const QString &Template, const QString &Subject, bool Rtf);

} // namespace checklists
