#include "platform/richtext/Hyphenator.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hyphen.h>

#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::richtext {

namespace {

// Words longer than this are not hyphenated (libhyphen works on fixed buffers).
constexpr int MaxWordLength = 100;

struct Dictionary
{
    HyphenDict *Dict = nullptr;
    bool Utf8 = true;
    ~Dictionary()
    {
        if (Dict)
            hnj_hyphen_free(Dict);
    }
};

QString fileFor(int language)
{
    switch (language & 0x3FF) {
    case 0x09: // English
        return QStringLiteral("hyph_en_US.dic");
    default:
        return QStringLiteral("hyph_de_DE.dic");
    }
}

using DictionaryFuture = std::shared_future<std::shared_ptr<Dictionary>>;

std::shared_ptr<Dictionary> load(const QString &file)
{
    std::shared_ptr<Dictionary> entry;
    const QByteArray path = QFile::encodeName(Hyphenator::dictionaryFolder() + u'/' + file);
    if (HyphenDict *dict = hnj_hyphen_load(path.constData())) {
        entry = std::make_shared<Dictionary>();
        entry->Dict = dict;
        entry->Utf8 = qstrnicmp(dict->cset, "UTF-8", 5) == 0;
    }
    return entry;
}

// The dictionaries by file name, loaded or still loading; null results are files that could
// not be loaded. Loading happens outside the lock, so that a lookup of one dictionary never
// waits for the file of another. Loads started ahead of need end before the process does.
struct Dictionaries
{
    std::mutex Guard;
    QHash<QString, DictionaryFuture> Entries;
    std::vector<std::thread> Loaders;

    ~Dictionaries()
    {
        for (std::thread &loader : Loaders)
            loader.join();
    }

    // The entry of file, and a promise to keep when this call is the first to ask for it.
    DictionaryFuture find(
        const QString &file, std::unique_ptr<std::promise<std::shared_ptr<Dictionary>>> &first)
    {
        std::lock_guard lock(Guard);
        auto it = Entries.constFind(file);
        if (it != Entries.constEnd())
            return *it;
        first = std::make_unique<std::promise<std::shared_ptr<Dictionary>>>();
        DictionaryFuture future = first->get_future().share();
        Entries.insert(file, future);
        return future;
    }
};

Dictionaries &dictionaries()
{
    static Dictionaries all;
    return all;
}

const Dictionary *dictionary(const QString &file)
{
    std::unique_ptr<std::promise<std::shared_ptr<Dictionary>>> first;
    const DictionaryFuture future = dictionaries().find(file, first);
    if (first)
        first->set_value(load(file));
    // Waits only when a load started ahead of need has not ended yet.
    return future.get().get();
}

} // namespace

const Hyphenator &Hyphenator::instance()
{
    static const Hyphenator hyphenator;
    return hyphenator;
}

void Hyphenator::preload(int language)
{
    const QString file = fileFor(language);
    std::unique_ptr<std::promise<std::shared_ptr<Dictionary>>> first;
    Dictionaries &all = dictionaries();
    all.find(file, first);
    if (!first)
        return;
    std::shared_ptr<std::promise<std::shared_ptr<Dictionary>>> promise = std::move(first);
    try {
        std::lock_guard lock(all.Guard);
        all.Loaders.emplace_back([file, promise] { promise->set_value(load(file)); });
    } catch (const std::system_error &) {
        promise->set_value(load(file)); // no thread to be had: here, then
    }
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
    const Dictionary *dict = dictionary(fileFor(language));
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
