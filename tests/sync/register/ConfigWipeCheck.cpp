// Whether the binding wipes the buffer of the connection settings before it frees it. The
// check watches the global deallocation for that one buffer, so it lives in a test program of
// its own (see ConfigWipe.cmake).
#include "RegisterTestSupport.h"

#include "sync/register/DorvDLLWrapper2015.h"

#include "db/DatabaseConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<const void *> watched { nullptr };
size_t watchedSize = 0;
unsigned char seenAtFree[512];

void noteFree(void *p) noexcept
{
    if (p && p == watched.load()) {
        std::memcpy(seenAtFree, p, watchedSize);
        watched = nullptr;
    }
}

} // namespace

void *operator new(std::size_t n)
{
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    noteFree(p);
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    noteFree(p);
    std::free(p);
}

using namespace synchronisation;
using namespace registertest;

namespace {

// Watches the settings buffer it is given until it is freed.
class TWatchingLibrary : public TRecordingDorvLibrary
{
public:
    void init(uint8_t app, int32_t jahr, int32_t unterversion, uint8_t distr,
        const uint8_t *regEintragDaten, int64_t regEintragDatenSize, int64_t handle,
        const uint8_t *dbConfig, int64_t dbConfigSize) override
    {
        TRecordingDorvLibrary::init(app, jahr, unterversion, distr, regEintragDaten,
            regEintragDatenSize, handle, dbConfig, dbConfigSize);
        watchedSize = size_t(std::min<int64_t>(dbConfigSize, sizeof seenAtFree));
        std::memset(seenAtFree, 0xAA, sizeof seenAtFree);
        watched = dbConfig;
    }
};

} // namespace

TEST(ConfigWipeTest, SettingsBufferIsWipedBeforeItIsFreed)
{
    auto library = std::make_shared<TWatchingLibrary>();
    TFakeLibraryScope scope(library);
    TDorvDLLWrapper2015 wrapper(TDorvModule::Instance());
    const db::TDatabaseConfig config
        = db::TDatabaseConfig::Create(db::dctMySql, QStringLiteral("reg"), QStringLiteral("server"),
            QStringLiteral("admin"), QStringLiteral("Geheim!"), false);
    wrapper.init(TProgKey { Varnok, 2022, 0 }, TDistribution::CS, QStringLiteral("x"), 0, config);

    // The library saw the password ...
    const QByteArray given = library->last(3)->buffers.value(1);
    const QByteArray password(reinterpret_cast<const char *>(u"Geheim!"), 14);
    EXPECT_TRUE(given.contains(password));
    // ... and nothing of it was left in the buffer when it went back to the heap.
    ASSERT_EQ(watched.load(), nullptr) << "the buffer was not freed";
    ASSERT_GT(watchedSize, size_t(0));
    for (size_t i = 0; i < watchedSize; ++i)
        EXPECT_EQ(seenAtFree[i], 0) << "byte " << i;
}
