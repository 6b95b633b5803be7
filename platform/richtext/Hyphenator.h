#pragma once

#include <QList>
#include <QString>

namespace platform::richtext {

// Hyphenation points of words from the system's hyphenation dictionaries (libhyphen with
// the Debian German and US English patterns). Each dictionary is loaded once, on first use
// or ahead of it with preload; the instance is safe to use from several threads at once.
class Hyphenator
{
public:
    static const Hyphenator &instance();

    // Starts loading the dictionary of language on a thread of its own and returns at once,
    // so that the first words of that language need not wait for the file (loading it takes
    // seconds). Nothing when the dictionary is loaded or loading already.
    static void preload(int language = 0);

    // Folder of the dictionaries; /usr/share/hyphen unless ZOK_HYPHEN_DIR names another.
    static QString dictionaryFolder();

    // Positions i (0 < i < word.size(), rising) where the word may be split as
    // word.left(i) + "-" and word.mid(i). language is a Windows language id (1031 German,
    // 1033 English); German for 0 and languages without a dictionary. Nothing when the
    // dictionary is missing or the word holds anything but letters.
    QList<int> points(const QString &word, int language = 0) const;

private:
    Hyphenator() = default;
};

} // namespace platform::richtext
