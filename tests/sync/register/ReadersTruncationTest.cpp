/*
 * Checks that the register's readers never run past the end of their input. A table pairs the
 * complete encoding of a sample value with the function that reads it back, and one test cuts that
 * encoding at each possible length and expects error 1230. A second test covers a string that
 * lacks its closing zero.
 */
#include "sync/register/RegisterLists.h"
#include "sync/register/RegisterRecords.h"
#include "sync/register/Wrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace synchronisation;

namespace {

struct Reader
{
    const char *name;
    std::vector<uint8_t> bytes;
    std::function<void(const uint8_t *&, int64_t &)> read;
};

// The value is encoded once, and each read starts with a new T, so nothing from an earlier cut can
// hide a missing field.
template <typename T> Reader recordReader(const char *name, const T &value)
{
    return { name, RecordBytes(value), [](const uint8_t *&p, int64_t &s) { T().read(p, s); } };
}

std::vector<Reader> readers()
{
    TListenElement2015 element;
    element.name = QStringLiteral("Halle");
    element.projektNummer = QStringLiteral("12");
    element.link1 = QStringLiteral("l");
    TProjektListe2015 elements;
    elements.Add(element);
    TGUIDListe guids;
    guids.AddRange(QList<QUuid> { QUuid::createUuid(), QUuid::createUuid() });
    TDllKeys keys;
    keys.AddRange(QList<TProgKey> { { Varnok, 2015, 0 }, { Varnok, 2022, 1 } });
    TProgrammVerzeichnisStrukturen2015 structures;
    // The inner list is handed over with std::move, so the outer structure owns it. It gives the
    // cuts a list inside a list to fall into.
    auto inner = std::make_unique<TProjektListe2015>();
    inner->Add(element);
    structures.Add(TProgKey { Varnok, 2022, 0 }, std::move(inner));
    TPersonSharedData person;
    person.ort = QStringLiteral("Köln");
    TReferenzSharedData referenz;
    referenz.tabelle = QStringLiteral("Adressen");
    TWertSharedData wert;
    wert.wert = QStringLiteral("42");

    return {
        recordReader("TListenElement2015", element),
        recordReader("TErstelltesElement",
            TErstelltesElement { QUuid::createUuid(), QStringLiteral("1"), QStringLiteral("A") }),
        recordReader("TReferenzSharedData", referenz),
        recordReader("TPersonSharedData", person),
        recordReader("TWertSharedData", wert),
        recordReader("TProjektListe2015", elements),
        recordReader("TGUIDListe", guids),
        recordReader("TDllKeys", keys),
        recordReader("TProgrammVerzeichnisStrukturen2015", structures),
        recordReader("TProgKey", TProgKey { Varnok, 2015, 0 }),
        { "String", TextBytes(QStringLiteral("abc")),
            [](const uint8_t *&p, int64_t &s) {
                QString v;
                TWrapper::tryRead(p, v, s);
            } },
    };
}

} // namespace

// Each reader gets its bytes cut at every length, in a heap block of exactly that length, so
// the address sanitizer sees any read beyond it; every cut must raise 1230.
TEST(ReadersTruncationTest, EveryReaderStopsInsideEveryCutBuffer)
{
    for (const Reader &reader : readers()) {
        SCOPED_TRACE(reader.name);
        const int64_t full = int64_t(reader.bytes.size());
        {
            // The uncut bytes must be used up completely. Bytes left over would mean that some
            // cuts below lose nothing the reader needs, and those would raise no error.
            const uint8_t *p = reader.bytes.data();
            int64_t size = full;
            reader.read(p, size);
            EXPECT_EQ(size, 0);
        }
        for (int64_t cut = 0; cut < full; ++cut) {
            // For cut 0 one byte is allocated but the reader gets a null pointer with size 0,
            // which must raise 1230 like the other cuts.
            auto block = std::make_unique<uint8_t[]>(size_t(cut > 0 ? cut : 1));
            std::copy(reader.bytes.begin(), reader.bytes.begin() + cut, block.get());
            const uint8_t *p = cut > 0 ? block.get() : nullptr;
            int64_t size = cut;
            try {
                reader.read(p, size);
                // Does not end the test, so the remaining cuts and readers are still tried.
                ADD_FAILURE() << "no error at " << cut << " of " << full;
            } catch (const EZokWrapperException &e) {
                EXPECT_EQ(e.getFehlerCode(), 1230) << cut;
            }
        }
    }
}

// A string whose units never hold a zero is read up to the end of its block and no further.
TEST(ReadersTruncationTest, UnterminatedStringIsNotReadBeyondItsBlock)
{
    const int64_t n = 64;
    auto block = std::make_unique<uint8_t[]>(size_t(n));
    // Every two-byte unit becomes 0x4141, so none is zero. The count goes in afterwards, or the
    // fill would overwrite it.
    std::fill(block.get(), block.get() + n, uint8_t(0x41));
    // Two units fit easily into the 60 bytes after the count, so it is the missing zero that must
    // raise, not a count that is too large.
    const int32_t count = 2;
    std::memcpy(block.get(), &count, 4);
    const uint8_t *p = block.get();
    int64_t size = n;
    QString value;
    EXPECT_THROW(TWrapper::tryRead(p, value, size), EZokWrapperException);
}
