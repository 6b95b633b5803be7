#pragma once

#include "sync/core/Nullables.h"

#include <QString>

#include <cstdint>

// One numbering of a book: of its daily reports or of its meeting minutes.
namespace synchronisation {

struct TSyncFullNumbering
{
    // The last number given out (the app keeps the next one instead).
    std::int32_t LastNum = 0;
    // The number of digits the number is padded to.
    std::int32_t FillNum = 0;
    // Non-zero: numbers are given out automatically.
    std::int32_t AutoNum = 0;
    QString Prefix;
    QString Suffix;
    TNullableDateTime MyEdit;
    TNullableDateTime PcEdit;
    // This side keeps edit stamps for the numbering.
    bool HasEdits = false;

    // Takes Source over; with HigherNumber the larger last number of the two stays. True when
    // anything counts as a change, which is always so when both sides keep stamps. The
    // stamps come along only when Source keeps them; HasEdits keeps its value.
    bool Apply(const TSyncFullNumbering &Source, bool HigherNumber);
    void Clear();
    // The running number of a report or minutes name under this numbering's prefix and suffix,
    // and the number of a double in " (n)". False when the name holds no number.
    bool ParseNumber(const QString &Text, std::int32_t &Number, std::int32_t &DoubleSuffix) const;
};

} // namespace synchronisation
