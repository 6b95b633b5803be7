#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _HyphenDict HyphenDict;

namespace platform::richtext {

// One loaded libhyphen dictionary; frees it with itself.
struct HyphenDictionary
{
    HyphenDict *Dict = nullptr;
    bool Utf8 = true;

    HyphenDictionary() = default;
    HyphenDictionary(const HyphenDictionary &) = delete;
    HyphenDictionary &operator=(const HyphenDictionary &) = delete;
    ~HyphenDictionary();
};

// The hyphenation dictionaries by file name, loaded or still loading, from the folder that
// folder() names when a load starts. Loading happens outside the lock, so that a lookup of
// one dictionary never waits for the file of another. The loads started ahead of need run
// on threads this object owns; its destructor ends their files where they are (the dictionary
// half read is dropped) and waits for their threads. libhyphen still builds its tables of the
// patterns already read before such a load returns; that part cannot be cut short.
class Dictionaries
{
public:
    explicit Dictionaries(std::function<QString()> folder);
    Dictionaries(const Dictionaries &) = delete;
    Dictionaries &operator=(const Dictionaries &) = delete;
    ~Dictionaries();

    // Starts loading file on a thread of its own and returns at once; nothing when it is
    // loaded or loading already.
    void preload(const QString &file);

    // The dictionary of file, loaded here when no load of it started yet, or after waiting
    // for the load under way. Null when the file cannot be loaded or the load was stopped.
    const HyphenDictionary *dictionary(const QString &file);

private:
    using Loaded = std::shared_ptr<HyphenDictionary>;
    using Promise = std::promise<Loaded>;
    using Future = std::shared_future<Loaded>;

    Future find(const QString &file, std::unique_ptr<Promise> &first);
    Loaded load(const QByteArray &path) const;

    std::function<QString()> FFolder;
    std::atomic<bool> FStopping { false };
    std::mutex FGuard;
    QHash<QString, Future> FEntries;
    std::vector<std::thread> FLoaders;
};

} // namespace platform::richtext
