#pragma once

#include <QString>

// The 14 global row layouts that the program ships as templates for the row-layout editor:
// rows of table Tables with fixed GUIDs, written and restored by upsert.
namespace checklists {

// Writes the sample layouts in their order, in one transaction of ChecklistDatabase: a
// missing one is inserted, an existing one (also a deleted or hidden one) gets its shipped
// name, columns and State NULL back. The name prefix follows the user-interface language
// ("Musterlayout 01" or "Sample-Layout 01"); the column titles are German in both. Raises
// the database layer's errors and "No ID returned! <GUID>"; a failed run leaves nothing.
void CreateSampleLayouts();

} // namespace checklists
