#pragma once

#include "sync/texts/SyncTextTable.h"

namespace synchronisation {

// The rows that differ by host product: the product name and four help paragraphs.
QString ProductName(TSyncAppDataType dataType);
void SetProductHelpTexts(TSyncTextTable &table, bool english, TSyncAppDataType dataType);

} // namespace synchronisation
