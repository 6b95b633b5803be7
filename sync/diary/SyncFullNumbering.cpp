/*
 * Merges one numbering into another and reads running numbers out of names. Apply compares before
 * it assigns, so its result describes the difference as it was before the merge.
 */
#include "sync/diary/SyncFullNumbering.h"

#include "sync/utils/SyncUtiles.h"

#include <algorithm>

namespace synchronisation {

namespace {

// Two empty stamps count as equal; values are compared only when both sides have one.
bool differ(const TNullableDateTime &A, const TNullableDateTime &B)
{
    if (A.IsEmpty() != B.IsEmpty())
        return true;
    return !A.IsEmpty() && A.GetValue() != B.GetValue();
}

} // namespace

bool TSyncFullNumbering::Apply(const TSyncFullNumbering &Source, bool HigherNumber)
{
    // With HigherNumber, 12 here against 9 in Source stays 12 and is no change by itself; without
    // it 9 is taken and counts as one.
    const std::int32_t last = HigherNumber ? std::max(LastNum, Source.LastNum) : Source.LastNum;
    const bool changed = HasEdits != Source.HasEdits || LastNum != last
        || AutoNum != Source.AutoNum || FillNum != Source.FillNum || Prefix != Source.Prefix
        || Suffix != Source.Suffix || (HasEdits && Source.HasEdits) || differ(MyEdit, Source.MyEdit)
        || differ(PcEdit, Source.PcEdit);
    LastNum = last;
    AutoNum = Source.AutoNum;
    FillNum = Source.FillNum;
    Prefix = Source.Prefix;
    Suffix = Source.Suffix;
    if (Source.HasEdits) {
        MyEdit = Source.MyEdit;
        PcEdit = Source.PcEdit;
    }
    return changed;
}

void TSyncFullNumbering::Clear()
{
    LastNum = 0;
    FillNum = 0;
    AutoNum = 0;
    Prefix.clear();
    Suffix.clear();
    MyEdit.Clear();
    PcEdit.Clear();
    HasEdits = false;
}

bool TSyncFullNumbering::ParseNumber(
    const QString &Text, std::int32_t &Number, std::int32_t &DoubleSuffix) const
{
    return GetNumberFromBerichtsName(Text, Prefix, Suffix, Number, DoubleSuffix);
}

} // namespace synchronisation
