#include "plan/core/NewGuid.h"

#include <QRandomGenerator>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace plan {

namespace {

// One system read fills this many GUIDs: asking the system once per GUID costs a call into
// the kernel each time.
constexpr int guidsPerRefill = 256;

// Bumped in a forked child, so that parent and child never hand out the same buffered bytes.
std::atomic<unsigned> forkGeneration { 0 };

void registerForkHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork(nullptr, nullptr,
            [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); });
    });
}

struct RandomPool
{
    std::array<quint32, guidsPerRefill * 4> words {};
    int next = guidsPerRefill; // empty
    unsigned generation = 0;
};

} // namespace

std::array<std::uint8_t, 16> NewGuidBytes()
{
    registerForkHandler();
    thread_local RandomPool pool;
    const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    if (pool.next == guidsPerRefill || pool.generation != generation) {
        QRandomGenerator::system()->fillRange(pool.words.data(), pool.words.size());
        pool.next = 0;
        pool.generation = generation;
    }
    std::array<std::uint8_t, 16> bytes;
    quint32 *slot = pool.words.data() + 4 * pool.next++;
    std::memcpy(bytes.data(), slot, bytes.size());
    // Bytes handed out are not kept.
    std::memset(slot, 0, bytes.size());
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

QString NewGuidText()
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::array<std::uint8_t, 16> bytes = NewGuidBytes();
    QString out(38, Qt::Uninitialized);
    QChar *c = out.data();
    *c++ = QLatin1Char('{');
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *c++ = QLatin1Char('-');
        *c++ = QLatin1Char(hex[bytes[i] >> 4]);
        *c++ = QLatin1Char(hex[bytes[i] & 0x0F]);
    }
    *c = QLatin1Char('}');
    return out;
}

} // namespace plan
