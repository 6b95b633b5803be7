// The index "books.meta" of a diary's Dropbox folder in its tagged and its counted form, read
// for the host year the first byte picks. A failure must be the format error and leave the
// root without children; a tree that was read is written and read again without failing.
#include "../FuzzSupport.h"

#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncVarnokType.h"

#include <memory>

using namespace synchronisation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool registered = [] {
        RegisterVarnokDataInfos();
        return true;
    }();
    (void)registered;
    static const int years[] = { 2014, 2016, 2022 };
    TAppContext::YearVersion = years[data[0] % 3];
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
    platform::rtl::TMemoryStream stream(fuzzsupport::Bytes(data + 1, size - 1));
    try {
        formats.ParseIndex(stream, root.get());
    } catch (const EDropBoxFormatException &) {
        FUZZ_CHECK(root->ItemCount() == 0);
        return 0;
    }
    const QByteArray written = formats.WriteIndex(root.get());
    std::unique_ptr<TSyncMetaItem> again(TSyncMetaItem::CreateRoot(nullptr));
    platform::rtl::TMemoryStream back(written);
    try {
        formats.ParseIndex(back, again.get());
    } catch (const EDropBoxFormatException &) {
        fuzzsupport::Fail("our own index does not read");
    }
    return 0;
}
