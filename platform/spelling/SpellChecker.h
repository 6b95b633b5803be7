#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

namespace platform::spelling {

// A spell checker over one Hunspell dictionary (word and affix file) and a user word list.
// Without a loaded dictionary every word counts as correct and nothing is suggested, so
// callers never mark words they cannot check. Main thread only.
class SpellChecker
{
public:
    SpellChecker();
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    // Loads the German dictionary of a common folder: Dict/de_DE_frami.dic and .aff, and
    // the user words of Common04/de_DE_user.dic. A missing common folder registers nothing;
    // a missing or unreadable dictionary writes "Load SpellChecker-Dictionary" with the
    // reason to the debug output and leaves the checker without a dictionary. A missing
    // user word list is no error. Returns whether a dictionary is loaded.
    bool loadDictionaries(const QString &commonFolder);
    // Loads a dictionary pair and an optional user word list (one word a line, an
    // optional first line with the count, "/flags" after a word ignored). Raises
    // platform::rtl::Exception when the dictionary cannot be read.
    void load(const QString &dicFile, const QString &affFile, const QString &userFile = {});
    void unload();
    // The words of a user word list: one a line (LF or CRLF), UTF-8 or else Latin-1, an
    // optional first line holding the count, "/flags" after a word and blanks dropped.
    static QStringList readUserWords(const QByteArray &bytes);
    bool isLoaded() const { return FHunspell != nullptr; }

    // True for a correct word and for any word while no dictionary is loaded.
    bool isValid(const QString &word) const;
    // Suggestions for a word, best first; empty without a dictionary.
    QStringList suggest(const QString &word) const;
    // Adds a word for this run (not written to the user word list).
    void addWord(const QString &word);

    // Switches of the options dialog.
    bool CheckAsYouType = true;
    bool AutoCorrect = false;

private:
    QByteArray encode(const QString &word) const;
    QString decode(const std::string &word) const;

    std::unique_ptr<Hunspell> FHunspell;
    bool FUtf8 = true;
};

} // namespace platform::spelling
