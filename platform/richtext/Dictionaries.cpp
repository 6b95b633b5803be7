#include "platform/richtext/Dictionaries.h"

#include <QFile>

#include <hyphen.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform::richtext {

namespace {

// How long a read waits for a slow file (a pipe) before it looks at the stop flag again.
constexpr int StopCheckMs = 50;

// The dictionary file as libhyphen reads it: each refill of the stream's buffer first looks
// at the stop flag and, once it is set, ends the file there, so that the load finishes with
// what it has read so far instead of reading on.
struct Source
{
    int Fd = -1;
    const std::atomic<bool> *Stopping = nullptr;
};

ssize_t readSource(void *cookie, char *buffer, size_t size)
{
    const Source *source = static_cast<const Source *>(cookie);
    for (;;) {
        if (source->Stopping->load(std::memory_order_relaxed))
            return 0;
        pollfd ready { source->Fd, POLLIN, 0 };
        const int polled = ::poll(&ready, 1, StopCheckMs);
        if (polled < 0 && errno != EINTR)
            return -1;
        if (polled <= 0)
            continue;
        const ssize_t n = ::read(source->Fd, buffer, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return n;
    }
}

} // namespace

HyphenDictionary::~HyphenDictionary()
{
    if (Dict)
        hnj_hyphen_free(Dict);
}

Dictionaries::Dictionaries(std::function<QString()> folder)
    : FFolder(std::move(folder))
{
}

Dictionaries::~Dictionaries()
{
    FStopping.store(true, std::memory_order_relaxed);
    std::vector<std::thread> loaders;
    {
        std::lock_guard lock(FGuard);
        loaders.swap(FLoaders);
    }
    for (std::thread &loader : loaders)
        loader.join();
}

Dictionaries::Future Dictionaries::find(const QString &file, std::unique_ptr<Promise> &first)
{
    std::lock_guard lock(FGuard);
    auto it = FEntries.constFind(file);
    if (it != FEntries.constEnd())
        return *it;
    first = std::make_unique<Promise>();
    Future future = first->get_future().share();
    FEntries.insert(file, future);
    return future;
}

Dictionaries::Loaded Dictionaries::load(const QByteArray &path) const
{
    Source source;
    source.Stopping = &FStopping;
    // Without waiting for a pipe's writer: the reads wait, and they look at the stop flag.
    source.Fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source.Fd < 0)
        return {};
    const cookie_io_functions_t io { readSource, nullptr, nullptr, nullptr };
    FILE *stream = ::fopencookie(&source, "r", io);
    if (!stream) {
        ::close(source.Fd);
        return {};
    }
    HyphenDict *dict = hnj_hyphen_load_file(stream);
    std::fclose(stream);
    ::close(source.Fd);
    if (!dict)
        return {};
    if (FStopping.load(std::memory_order_relaxed)) {
        hnj_hyphen_free(dict); // cut short: not the whole dictionary
        return {};
    }
    auto entry = std::make_shared<HyphenDictionary>();
    entry->Dict = dict;
    entry->Utf8 = qstrnicmp(dict->cset, "UTF-8", 5) == 0;
    return entry;
}

void Dictionaries::preload(const QString &file)
{
    std::unique_ptr<Promise> first;
    find(file, first);
    if (!first)
        return;
    std::shared_ptr<Promise> promise = std::move(first);
    const QByteArray path = QFile::encodeName(FFolder() + u'/' + file);
    try {
        std::lock_guard lock(FGuard);
        FLoaders.emplace_back([this, path, promise] { promise->set_value(load(path)); });
    } catch (const std::system_error &) {
        promise->set_value(load(path)); // no thread to be had: here, then
    }
}

const HyphenDictionary *Dictionaries::dictionary(const QString &file)
{
    std::unique_ptr<Promise> first;
    const Future future = find(file, first);
    if (first)
        first->set_value(load(QFile::encodeName(FFolder() + u'/' + file)));
    // Waits only when a load started ahead of need has not ended yet.
    return future.get().get();
}

} // namespace platform::richtext
