/*
 * Checks that generated GUIDs carry the version 4 and variant marks and do not repeat within a
 * run, across threads or across a fork. The raw 16 bytes are packed into a Key, so a hash set
 * reveals a repeat by a failed insert. The text form is matched against a pattern and read back
 * through QUuid. In the fork test the child sends its bytes through a pipe and the parent does the
 * comparing.
 */
#include "plan/core/NewGuid.h"

#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace plan;

namespace {

struct Key
{
    std::uint64_t hi, lo;
    bool operator==(const Key &o) const { return hi == o.hi && lo == o.lo; }
};

struct KeyHash
{
    // Multiplying lo before the XOR keeps keys with equal halves from all hashing to 0.
    std::size_t operator()(const Key &k) const { return std::size_t(k.hi ^ (k.lo * 0x9E3779B97F4A7C15ull)); }
};

Key keyOf(const std::array<std::uint8_t, 16> &b)
{
    Key k;
    // Both halves are copied in host byte order, which is enough for comparing keys within one
    // process; all 128 bits are kept.
    std::memcpy(&k.hi, b.data(), 8);
    std::memcpy(&k.lo, b.data() + 8, 8);
    return k;
}

} // namespace

TEST(NewGuid, AMillionAreDistinctVersionFourRfcVariant)
{
    constexpr int count = 1000000;
    std::unordered_set<Key, KeyHash> seen;
    seen.reserve(count);
    // Every bit outside the fixed six must take both values somewhere.
    std::array<std::uint8_t, 16> ones {}, zeros;
    // ones collects by OR from 0 and zeros by AND from 0xFF, so a bit stuck at 0 stays clear in
    // ones and a bit stuck at 1 stays set in zeros.
    zeros.fill(0xFF);
    for (int i = 0; i < count; ++i) {
        const auto b = NewGuidBytes();
        ASSERT_EQ(b[6] >> 4, 4) << i;
        ASSERT_EQ(b[8] >> 6, 2) << i;
        ASSERT_TRUE(seen.insert(keyOf(b)).second) << "repeated at " << i;
        for (int k = 0; k < 16; ++k) {
            ones[k] |= b[k];
            zeros[k] &= b[k];
        }
    }
    for (int k = 0; k < 16; ++k) {
        // The mask excuses the version in the high half of byte 6 and the variant in the top two
        // bits of byte 8. Byte 8 always starts with bits 10, so ones can reach only 0xBF there,
        // and 0xBF | 0xC0 gives 0xFF.
        const std::uint8_t fixed = k == 6 ? 0xF0 : k == 8 ? 0xC0 : 0x00;
        EXPECT_EQ(ones[k] | fixed, 0xFF) << "byte " << k;
        EXPECT_EQ(zeros[k] & ~fixed & 0xFF, 0) << "byte " << k;
    }
}

TEST(NewGuid, TextIsBracedUpperCaseHexThatQUuidReadsBack)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$"));
    for (int i = 0; i < 2000; ++i) {
        const QString text = NewGuidText();
        ASSERT_TRUE(form.match(text).hasMatch()) << text.toStdString();
        const QUuid id(text);
        ASSERT_FALSE(id.isNull());
        EXPECT_EQ(id.version(), QUuid::Random);
        EXPECT_EQ(id.variant(), QUuid::DCE);
        // QUuid writes lower-case hex, hence toUpper before comparing.
        EXPECT_EQ(id.toString(QUuid::WithBraces).toUpper(), text);
    }
}

TEST(NewGuid, ThreadsDrawDistinctGuids)
{
    constexpr int threads = 4, each = 50000;
    // Sized before the threads start, so each worker fills its own element and the outer vector
    // never reallocates under them.
    std::vector<std::vector<Key>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&drawn, t] {
            drawn[t].reserve(each);
            for (int i = 0; i < each; ++i)
                drawn[t].push_back(keyOf(NewGuidBytes()));
        });
    for (std::thread &w : workers)
        w.join();
    std::unordered_set<Key, KeyHash> seen;
    for (const auto &list : drawn)
        for (const Key &k : list)
            ASSERT_TRUE(seen.insert(k).second);
}

// A forked child must not hand out the bytes its parent had drawn but not yet used.
TEST(NewGuid, ForkedChildDoesNotRepeatTheParent)
{
    (void)NewGuidBytes(); // the pool holds unused bytes now
    constexpr int each = 64;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        for (int i = 0; i < each; ++i) {
            const auto b = NewGuidBytes();
            if (write(fds[1], b.data(), b.size()) != ssize_t(b.size()))
                _exit(2);
        }
        _exit(0);
    }
    // The parent must close its own write end, or the read loop would never see end of file after
    // the child exits.
    close(fds[1]);
    std::vector<std::array<std::uint8_t, 16>> fromChild;
    std::array<std::uint8_t, 16> b;
    while (read(fds[0], b.data(), b.size()) == ssize_t(b.size()))
        fromChild.push_back(b);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(int(fromChild.size()), each);
    // A set makes the order irrelevant: a shared GUID is found even if the two processes drew it
    // at different positions.
    std::set<std::array<std::uint8_t, 16>> parent;
    for (int i = 0; i < each; ++i)
        parent.insert(NewGuidBytes());
    for (const auto &c : fromChild)
        EXPECT_EQ(parent.count(c), 0u);
}
