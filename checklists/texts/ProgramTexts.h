#pragma once

#include "checklists/texts/Language.h"

#include <QString>

#include <functional>
#include <optional>

namespace checklists {

// The program's own user-interface texts: captions, hints, titles, prompts and messages,
// each a process-wide string with one German and one English value. The texts are
// empty until the first load; the loader is the primary translate handler, so every
// window's translate handler already sees texts in the new form language.
//
// The first three ids are built at each load; the others come from the text tables
// ProgramTexts.inc and MessageTexts.inc.
enum class TextId : int {
    // " Pellix 2022" and the edition suffix, e.g. " Pellix 2022 (Einzelplatz)".
    ProgramTitle,
    // "Einzelplatz" / "Single-User", or "Client / Server".
    EditionName,
    // "EP 2022.5" or "CS 2022.5".
    VersionLabel,
#define PROGRAM_TEXT(id, german, english) id,
#include "checklists/texts/MessageTexts.inc"
#include "checklists/texts/ProgramTexts.inc"
#undef PROGRAM_TEXT
    Count
};

constexpr int TextCount = static_cast<int>(TextId::Count);
// Ids from here on have fixed German and English values in the tables.
constexpr TextId FirstTableText = static_cast<TextId>(static_cast<int>(TextId::VersionLabel) + 1);

// The current value of a text; empty before the first load and after the unit's end.
const QString &ProgramText(TextId id);

// Builds the derived texts and assigns every other text its German / English value.
void LoadGermanTexts();
void LoadEnglishTexts();
// The primary translate handler: reloads for langForm and langBoth in the form
// language (German for 1031, English otherwise); ignores langData.
void LoadTexts(TTranslateType kind);
// The form language id, offered again for readers of texts.
int GetTextLanguage();

// Tells the loader about the program's database handler: the query returns no value
// while no handler exists, else whether the handler is client/server. Without a
// handler the title has no edition suffix and the edition texts stay empty. Texts that
// are loaded already get the title, edition and version of the new query at once.
using TEditionQuery = std::function<std::optional<bool>()>;
void SetEditionQuery(TEditionQuery query);

// Unit start: puts the loader into the primary translate slot. Unit end: clears the
// slot, empties every text and releases the loader. The unit starts by itself together
// with the language unit.
void StartTextUnit();
void EndTextUnit();
// The loader while the text unit runs, else none.
TTranslateHandler TextLoader();

} // namespace checklists
