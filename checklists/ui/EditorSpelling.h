#pragma once

#include <QString>
#include <QStringView>

namespace platform::spelling {
class SpellChecker;
}

namespace checklists {

// The program's one spell checker, shared by the main window and the rich-text editors.
// The main window loads its dictionaries when it is created
// (ProgramSpellChecker().loadDictionaries(CommonPath)); the options dialog sets its two
// switches (CheckAsYouType, AutoCorrect). Lives until the program ends. Main thread only.
platform::spelling::SpellChecker &ProgramSpellChecker();

// What the editor does with a word it checks.
struct TSpellWordResult
{
    enum Kind { Accepted, Misspelled, Replaced };
    Kind kind = Accepted;
    QString replacement; // the first suggestion, for Replaced

    bool operator==(const TSpellWordResult &) const = default;
};

// Decides on the word text[start, start + length):
//   1. check-as-you-type off: accepted;
//   2. a correct word: accepted;
//   3. "-" before it and "-word" correct, "-" after it and "word-" correct, or "." after it
//      and "word." correct (abbreviations): accepted;
//   4. no letter A-Z or a-z in it: accepted;
//   5. auto-correction allowed (canAutoCorrect and the checker's switch): replaced by the
//      first suggestion, or misspelled when there is none;
//   6. otherwise misspelled.
TSpellWordResult CheckSpellWord(const platform::spelling::SpellChecker &checker, QStringView text,
    qsizetype start, qsizetype length, bool canAutoCorrect);

// Characters that belong to a word the editor checks.
bool IsSpellWordChar(QChar c);

// The word at or just before a position of a text: [start, start + length), length 0
// when there is none.
void SpellWordAt(QStringView text, qsizetype position, qsizetype &start, qsizetype &length);

} // namespace checklists
