#pragma once

#include "sync/texts/SyncTextTable.h"

#include <QString>

#include <functional>
#include <memory>

namespace synchronisation {

// The library's user-interface language: the language id the host asked for, the text
// rows of that language and the translate handlers of the open windows.
//
// The language is switched, and handlers are registered and removed, on the host's
// thread only. Any thread may read the language and the rows: each switch builds a new
// table and publishes it as a whole, and readers get copies of the texts of one table.

constexpr int SyncLanguageGerman = 1031;
constexpr int SyncLanguageEnglish = 1033;

// A window's handler that applies its texts again. Two handlers are the same only when
// they are the same object, never because their bodies are alike.
using TTranslateHandler = std::shared_ptr<const std::function<void()>>;

TTranslateHandler MakeTranslateHandler(std::function<void()> body);

// The id last passed to SetLanguage, unchanged (0 before the first switch).
int GetLanguage();
// "EN" while the English rows are in force, "DE" while the German ones are, empty before
// the first switch and after the unit's end.
QString GetLanguageCode();

// Does nothing when the id equals the current one. Otherwise 1033 loads the English rows
// and every other id the German ones; the new table is in force before the handlers run.
// The handlers run in list order; a handler appended meanwhile is reached in the same
// pass. An exception from a handler ends the pass and reaches the caller.
void SetLanguage(int languageId);

// Appends the handler and calls it once at once (its exception reaches the caller; the
// handler stays registered). Does nothing after the unit's end or for an empty handler.
void RegisterTranslateHandler(const TTranslateHandler &handler);
// Removes the first entry that is this very handler; nothing when there is none.
void UnregisterTranslateHandler(const TTranslateHandler &handler);

// The current text of a row; empty before the first switch and after the unit's end.
QString SyncText(TSyncTextKey key);
// The current replacement of a ribbon caption-button hint, or the ribbon's own text while
// no table is loaded.
QString SyncRibbonHint(TSyncRibbonHint hint);

// All rows of one table, for readers that need several rows that belong together.
class TSyncTextSnapshot
{
public:
    QString Text(TSyncTextKey key) const;
    QString LanguageCode() const;
    int Language() const;

    struct State; // the language unit's own record, opaque to readers

private:
    friend TSyncTextSnapshot SyncTexts();
    explicit TSyncTextSnapshot(std::shared_ptr<const State> state);
    std::shared_ptr<const State> FState;
};

TSyncTextSnapshot SyncTexts();

// Unit start (library load): id 0, no code, empty rows, an empty handler list. Runs by
// itself when the library is loaded; calling it again starts afresh.
void InitializeLanguageUnit();
// Unit end (library unload): releases every handler, empties the rows and the code.
// Registering does nothing from then on.
void FinalizeLanguageUnit();

} // namespace synchronisation
