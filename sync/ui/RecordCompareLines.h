#pragma once

#include "sync/texts/SyncTextKey.h"
#include "sync/ui/CompareView.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace synchronisation {

class TSyncFullData;

// The compare view's lines for the diary's comparable record types: which fields a type
// shows, in what kind of line, and how each field's value goes into its line and back into a
// record. The view's lines stay while the same type is compared again.
class TRecordCompareLines
{
public:
    explicit TRecordCompareLines(TCompareView *View);

    // Whether records of the type can be compared field by field.
    static bool IsComparable(std::int32_t TypeID);
    // Makes the view hold the lines of the type (the same lines when it already does);
    // false for a type without compare lines. The type caption follows the language.
    bool BuildCompareLines(std::int32_t TypeID);
    // True when the last build made new lines (another type than before).
    bool LinesRebuilt() const { return FRebuilt; }
    std::int32_t BuiltType() const { return FBuiltType; }
    QString TypeCaption() const;

    // Puts each field of the two records into its line.
    void FillCompareLines(const TSyncFullData &Local, const TSyncFullData &Other);
    // The chosen value of every line, in line order (taken on the main thread).
    QList<QVariant> TakeValues() const;
    // Writes taken values into the record's fields; read-only and picture lines are skipped.
    void ReadCompareLines(TSyncFullData &Record, const QList<QVariant> &Values) const;
    // The view's values written into the record at once.
    void ReadCompareLines(TSyncFullData &Record) const { ReadCompareLines(Record, TakeValues()); }

private:
    TCompareView *FView;
    std::int32_t FBuiltType = 0;
    TSyncTextKey FTypeCaption = sFieldUnnamed;
    bool FRebuilt = false;
};

} // namespace synchronisation
