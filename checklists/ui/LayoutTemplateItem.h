#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace checklists {

class TListLayout;

// One global row layout: a row of table Tables with its name and its Columns JSON. The
// preview layout is built from the JSON on first use (without list settings) and only shown.
class TLayoutTemplateItem
{
public:
    TLayoutTemplateItem(int64_t ID, const QString &Name, const QString &Text);
    ~TLayoutTemplateItem();

    TListLayout *Preview();
    const QString &Name() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }
    const QString &Text() const { return FText; }
    // The row ID in Tables; 0 or less until saved.
    int64_t ID() const { return FID; }
    // Inserts the row (with a new UniqueID) or updates Name and Text of the stored one; State
    // is never written. Raises the database layer's errors.
    void Save();

private:
    std::unique_ptr<TListLayout> FPreview;
    QString FName;
    QString FText;
    int64_t FID;
};

// Orders global row layouts by name, comparing the texts ordinally (case-sensitive).
struct TLayoutTemplateComparer
{
    int Compare(const TLayoutTemplateItem &Left, const TLayoutTemplateItem &Right) const;
};

} // namespace checklists
