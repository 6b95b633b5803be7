// The flat buffers the project register library hands back: its records and lists read by
// TWrapper. The first byte picks the reader, the rest is the buffer, in a heap block of
// exactly its size. A short or damaged buffer may only raise the wrapper's read error; what
// reads is written back, and the written bytes read again to the same bytes.
#include "../FuzzSupport.h"

#include "sync/register/RegisterLists.h"
#include "sync/register/RegisterRecords.h"
#include "sync/register/Wrapper.h"

#include <QSet>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

using namespace synchronisation;

namespace {

// The keys by their fields (the keys' own hash folds year and sub-version together).
std::set<std::tuple<int32_t, int32_t, int32_t>> distinct(const QList<TProgKey> &keys)
{
    std::set<std::tuple<int32_t, int32_t, int32_t>> fields;
    for (const TProgKey &key : keys)
        fields.emplace(int32_t(key.app), key.jahr, key.unterversion);
    return fields;
}

// Reads a value from the bytes; true when the reader consumed them without an error.
template <typename Value> bool readFrom(const std::vector<uint8_t> &bytes, Value &value)
{
    const uint8_t *p = bytes.data();
    int64_t size = int64_t(bytes.size());
    try {
        FUZZ_CHECK(value.read(p, size));
    } catch (const EZokWrapperException &e) {
        FUZZ_CHECK(e.getFehlerCode() == WrapperReadError);
        return false;
    }
    FUZZ_CHECK(size >= 0 && p == bytes.data() + (int64_t(bytes.size()) - size));
    return true;
}

// Reads the buffer; when that works, its value written back reads to a value that writes
// the same bytes, and reads them whole.
template <typename Value, typename Check>
void roundTrip(const std::vector<uint8_t> &bytes, Check check)
{
    auto value = std::make_unique<Value>();
    if (!readFrom(bytes, *value))
        return;
    check(*value);
    const std::vector<uint8_t> written = RecordBytes(*value);
    auto again = std::make_unique<Value>();
    FUZZ_CHECK(readFrom(written, *again));
    FUZZ_CHECK(RecordBytes(*again) == written);
    check(*again);
}

template <typename Value> void roundTrip(const std::vector<uint8_t> &bytes)
{
    roundTrip<Value>(bytes, [](const Value &) {});
}

// The scalar readers one after another, as the binding reads a slot's answer.
void readScalars(const std::vector<uint8_t> &bytes)
{
    const uint8_t *p = bytes.data();
    int64_t size = int64_t(bytes.size());
    try {
        for (int step = 0; size > 0; ++step) {
            const int64_t before = size;
            switch (step % 6) {
            case 0: {
                bool value = false;
                TWrapper::tryRead(p, value, size);
                break;
            }
            case 1: {
                int32_t value = 0;
                TWrapper::tryRead(p, value, size);
                break;
            }
            case 2: {
                double value = 0;
                TWrapper::tryReadDateTime(p, value, size);
                break;
            }
            case 3: {
                QUuid value;
                TWrapper::tryRead(p, value, size);
                break;
            }
            case 4: {
                QString value;
                TWrapper::tryRead(p, value, size);
                FUZZ_CHECK(TextBytes(value).size() == size_t(before - size));
                break;
            }
            default: {
                std::u16string value;
                TWrapper::tryRead(p, value, size);
                break;
            }
            }
            FUZZ_CHECK(size < before);
        }
    } catch (const EZokWrapperException &e) {
        FUZZ_CHECK(e.getFehlerCode() == WrapperReadError);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 11) {
    case 0:
        roundTrip<TListenElement2015>(bytes);
        break;
    case 1:
        roundTrip<TErstelltesElement>(bytes);
        break;
    case 2:
        roundTrip<TReferenzSharedData>(bytes);
        break;
    case 3:
        roundTrip<TPersonSharedData>(bytes);
        break;
    case 4:
        roundTrip<TWertSharedData>(bytes);
        break;
    case 5:
        roundTrip<TProgKey>(bytes);
        break;
    case 6:
        roundTrip<TProjektListe2015>(bytes);
        break;
    case 7:
        // A GUID list holds every GUID once.
        roundTrip<TGUIDListe>(bytes, [](const TGUIDListe &list) {
            const QList<QUuid> &items = list.Items();
            FUZZ_CHECK(QSet<QUuid>(items.begin(), items.end()).size() == list.Count());
        });
        break;
    case 8:
        roundTrip<TDllKeys>(bytes, [](const TDllKeys &list) {
            FUZZ_CHECK(qsizetype(distinct(list.Items()).size()) == list.Count());
            qsizetype inCategories = 0;
            for (int app = 0; app < 8; ++app)
                inCategories += list.getProgrammKategorie(TZokProdukte(app))->Count();
            FUZZ_CHECK(inCategories <= list.Count());
        });
        break;
    case 9:
        // Every key of the structures is found, and once.
        roundTrip<TProgrammVerzeichnisStrukturen2015>(
            bytes, [](const TProgrammVerzeichnisStrukturen2015 &structures) {
                QList<TProgKey> keys;
                for (qsizetype i = 0; i < structures.Count(); ++i) {
                    keys.append(structures.KeyAt(i));
                    FUZZ_CHECK(structures.Find(structures.KeyAt(i)) != nullptr);
                }
                FUZZ_CHECK(qsizetype(distinct(keys).size()) == structures.Count());
            });
        break;
    default:
        readScalars(bytes);
        break;
    }
    return 0;
}
