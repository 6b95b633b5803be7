// What an Apple device hands out: property lists (device values, the app list with its
// attribute dictionaries) in the binary or XML form, and the key and value texts of a path's
// file information. The first byte chooses the reader.
#include "../FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "sync/devices/ApplePathInfo.h"
#include "sync/devices/PropertyList.h"

#include <cstdlib>

using namespace synchronisation::apple::direct;

namespace {

// Reads every value below Object as the device access does: texts, numbers, data bytes,
// array items and dictionary values by index, by key and through the enumerator.
void walk(TAppleObject &Object, int Depth)
{
    FUZZ_CHECK(!Object.ToString().isEmpty());
    if (Depth > 48)
        return;
    if (auto *data = dynamic_cast<TAppleData *>(&Object))
        FUZZ_CHECK(data->Value().size() == data->Length());
    if (auto *array = dynamic_cast<TAppleArray *>(&Object)) {
        for (std::int32_t i = 0; i < array->Count() && i < 64; ++i) {
            if (std::unique_ptr<TAppleObject> item = array->GetItem(i))
                walk(*item, Depth + 1);
        }
    }
    if (auto *dictionary = dynamic_cast<TAppleDictionary *>(&Object)) {
        TAppleString noText(nullptr);
        dictionary->GetValue<TAppleString>(QStringLiteral("ApplicationType"), noText).Value();
        TAppleDictionaryValEnumerator pairs = dictionary->GetEnumerator();
        int seen = 0;
        while (pairs.MoveNext() && seen++ < 64) {
            const auto [key, value] = pairs.Current();
            FUZZ_CHECK(dictionary->ContainsKey(key));
            // The first value under an equal key is the one a lookup finds.
            TAppleObject *found = nullptr;
            FUZZ_CHECK(dictionary->TryGetValue(key, found) && found);
            walk(*value, Depth + 1);
        }
        FUZZ_CHECK(!pairs.MoveNext());
    }
}

void readPlist(const char *Data, std::uint32_t Size)
{
    plist_t root = nullptr;
    plist_from_memory(Data, Size, &root);
    // As the device access takes every list that comes from a device.
    root = NormalisedPropertyList(root);
    if (!root)
        return;
    if (std::unique_ptr<TAppleObject> object = CreateAppleObject(root))
        walk(*object, 0);
    plist_free(root);
}

void readInfo(const QByteArray &Bytes)
{
    const QList<QByteArray> texts = Bytes.split('\0');
    TApplePathInfo info(QStringLiteral("/Documents/x"));
    try {
        for (qsizetype i = 0; i + 1 < texts.size(); i += 2)
            info.ReadPair(texts[i], texts[i + 1]);
    } catch (const platform::rtl::EConvertError &) {
        return;
    }
    info.Finish(Bytes.size() % 2 == 0, Bytes.size() % 3 == 0);
    FUZZ_CHECK(!info.IsDirectory() || info.FullPath().endsWith(QLatin1Char('/')));
    FUZZ_CHECK(!(info.IsDirectory() && info.IsFile()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    if (data[0] & 1)
        readInfo(QByteArray(bytes, qsizetype(size - 1)));
    else
        readPlist(bytes, std::uint32_t(size - 1));
    return 0;
}
