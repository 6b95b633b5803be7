// The automatic choice keeps the answer of a row's ancestors while it chooses the row's
// children. Tests switch that off for the calling thread, to compare the choice against the
// plain walk over every row's ancestors.
#pragma once

namespace synchronisation {

void SetAutoSelectWalksAncestors(bool Value);

} // namespace synchronisation
