#include "platform/richtext/Hyphenator.h"

#include "platform/richtext/Dictionaries.h"

#include <hyphen.h>

#include <cstdlib>

namespace platform::richtext {

namespace {

// Words longer than this are not hyphenated (libhyphen works on fixed buffers).
constexpr int MaxWordLength = 100;

QString fileFor(int language)
{
    switch (language & 0x3FF) {
    case 0x09: // English
        return QStringLiteral("hyph_en_US.dic");
    default:
        return QStringLiteral("hyph_de_DE.dic");
    }
}

// The process's dictionaries; a load under way when the process ends is stopped.
Dictionaries &dictionaries()
{
    static Dictionaries all(&Hyphenator::dictionaryFolder);
    return all;
}

} // namespace

const Hyphenator &Hyphenator::instance()
{
    static const Hyphenator hyphenator;
    return hyphenator;
}

void Hyphenator::preload(int language)
{
    dictionaries().preload(fileFor(language));
}

QString Hyphenator::dictionaryFolder()
{
    const QString folder = qEnvironmentVariable("ZOK_HYPHEN_DIR");
    return folder.isEmpty() ? QStringLiteral("/usr/share/hyphen") : folder;
}

QList<int> Hyphenator::points(const QString &word, int language) const
{
    QList<int> result;
    if (word.size() < 4 || word.size() > MaxWordLength)
        return result;
    for (QChar ch : word) {
        if (!ch.isLetter())
            return result;
    }
    const HyphenDictionary *dict = dictionaries().dictionary(fileFor(language));
    if (!dict)
        return result;
    const QString lower = word.toLower();
    if (lower.size() != word.size())
        return result;
    // the word in the dictionary's encoding, and for each of its bytes the character it
    // belongs to
    QByteArray bytes;
    QList<int> charOf;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        QByteArray one;
        if (dict->Utf8) {
            one = QString(lower[i]).toUtf8();
        } else {
            const char16_t u = lower[i].unicode();
            if (u > 0xFF)
                return result;
            one = QByteArray(1, char(u));
        }
        bytes += one;
        for (qsizetype k = 0; k < one.size(); ++k)
            charOf.append(int(i));
    }
    QByteArray hyphens(bytes.size() + 5, '\0');
    char **rep = nullptr;
    int *pos = nullptr;
    int *cut = nullptr;
    const int lhmin = qMax<int>(2, dict->Dict->lhmin);
    const int rhmin = qMax<int>(2, dict->Dict->rhmin);
    const int failed = hnj_hyphen_hyphenate3(dict->Dict, bytes.constData(), int(bytes.size()),
        hyphens.data(), nullptr, &rep, &pos, &cut, lhmin, rhmin, 0, 0);
    for (qsizetype b = 0; !failed && b + 1 < bytes.size(); ++b) {
        // odd: a break after this byte; points that change the spelling are left out
        if ((hyphens[b] & 1) == 0 || (rep && rep[b]))
            continue;
        const int at = charOf[b] + 1;
        if (charOf[b + 1] == at && at < word.size())
            result.append(at);
    }
    if (rep) {
        for (qsizetype b = 0; b < bytes.size(); ++b)
            free(rep[b]);
        free(rep);
    }
    free(pos);
    free(cut);
    return result;
}

} // namespace platform::richtext
