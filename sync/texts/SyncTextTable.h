#pragma once

#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncTextKey.h"

#include <QString>

#include <array>

namespace synchronisation {

// The hints of the ribbon window's caption buttons. The ribbon brings its own English
// texts; the loaders replace them in the language being loaded.
enum TSyncRibbonHint : quint8 {
    rhClose,
    rhDisplayOptions,
    rhHelp,
    rhMaximize,
    rhMinimize,
    rhRestoreDown,
    rhRestoreUp,
    rhCollapseRibbon,
    rhPinRibbon,
    SyncRibbonHintCount
};

// The ribbon's own text of a caption-button hint ("Close", "Ribbon Display Options", ...).
QString RibbonHintOwnText(TSyncRibbonHint hint);

// One complete set of text rows and ribbon hints. Empty texts until a loader fills them.
struct TSyncTextTable
{
    std::array<QString, SyncTextCount> rows;
    std::array<QString, SyncRibbonHintCount> ribbonHints;
};

// The loaders. Each writes only the rows of its language and leaves every other row as
// it finds it: rows without an English text keep their German one after an English
// load, and sFieldUnnamed is never written. The product name and the product's help
// rows follow the data kind given; sInlineHelpCaption and sWindowCaption are composed
// from the rows just loaded.
void LoadGermanTexts(TSyncTextTable &table, TSyncAppDataType dataType);
void LoadEnglishTexts(TSyncTextTable &table, TSyncAppDataType dataType);

} // namespace synchronisation
