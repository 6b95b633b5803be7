/*
 * Holds the program's shared spell checker and the editor's word rules: SpellWordAt finds the
 * bounds of a word around a position, and CheckSpellWord decides whether such a range is accepted,
 * misspelled or replaced.
 */
#include "checklists/ui/EditorSpelling.h"

#include "platform/spelling/SpellChecker.h"

namespace checklists {

platform::spelling::SpellChecker &ProgramSpellChecker()
{
    static platform::spelling::SpellChecker checker;
    return checker;
}

bool IsSpellWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

TSpellWordResult CheckSpellWord(const platform::spelling::SpellChecker &checker, QStringView text,
    qsizetype start, qsizetype length, bool canAutoCorrect)
{
    using R = TSpellWordResult;
    if (!checker.CheckAsYouType)
        return {};
    const QString word = text.mid(start, length).toString();
    if (checker.isValid(word))
        return {};
    // A null QChar stands for the text's edge, so the tests below need no bounds check of their
    // own.
    const QChar before = start > 0 ? text[start - 1] : QChar();
    const QChar after = start + length < text.size() ? text[start + length] : QChar();
    if ((before == u'-' && checker.isValid(u'-' + word))
        || (after == u'-' && checker.isValid(word + u'-'))
        || (after == u'.' && checker.isValid(word + u'.')))
        return {};
    const bool hasLetter = std::any_of(word.begin(), word.end(),
        [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); });
    if (!hasLetter)
        return {};
    if (canAutoCorrect && checker.AutoCorrect) {
        const QStringList suggestions = checker.suggest(word);
        if (!suggestions.isEmpty())
            return { R::Replaced, suggestions.first() };
    }
    return { R::Misspelled, {} };
}

void SpellWordAt(QStringView text, qsizetype position, qsizetype &start, qsizetype &length)
{
    // Positions outside the text are clamped to it. With "ab cd" and position 2, the left scan
    // gives from 0 and the right one stops at once at the space, so start is 0 and length 2.
    position = qBound<qsizetype>(0, position, text.size());
    qsizetype from = position;
    while (from > 0 && IsSpellWordChar(text[from - 1]))
        --from;
    qsizetype to = position;
    while (to < text.size() && IsSpellWordChar(text[to]))
        ++to;
    start = from;
    length = to - from;
}

} // namespace checklists
