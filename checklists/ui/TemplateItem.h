#pragma once

#include <QString>

#include <cstdint>

namespace db {
class TDatabaseHandler;
}

namespace checklists {

// A named RTF text block template: one live row of [Headers]. The editor's template combo
// owns its items.
class TTemplateItem
{
public:
    TTemplateItem(int64_t ID, const QString &Name, const QString &Text);

    // Inserts the row (a new GUID as UniqueID) while FID <= 0, else updates Name and Text.
    // Database errors propagate.
    void Save(db::TDatabaseHandler &Database);

    int64_t FID;
    QString FName;
    QString FText;
};

// The statement counting the live templates other than one ID that carry a name, compared
// exactly apart from ASCII case (":p1" the name, ":p2" the ID). "%" and "_" in a name are
// plain characters.
QString TemplateNameCountStatement(const db::TDatabaseHandler &Database);

// Marks a template deleted (State 1, no name, no text), so other copies of the data learn of
// the deletion; the rows changed.
int64_t DeleteTemplateRow(db::TDatabaseHandler &Database, int64_t ID);

} // namespace checklists
