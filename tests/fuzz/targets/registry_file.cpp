// The registry file of the user and the machine's registry file.
#include "../FuzzSupport.h"

#include "platform/registry/Registry.h"

using namespace platform::registry;

// Reads run outside the try block, so an exception from opening, listing or reading either damaged
// file ends the run as a finding; their results are dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    // Integer division gives an odd byte to the machine file: 5 bytes split into 2 and 3.
    const qsizetype half = bytes.size() / 2;
    const QString user = fuzzsupport::WriteWorkFile("user.ini", bytes.left(half));
    const QString machine = fuzzsupport::WriteWorkFile("machine.ini", bytes.mid(half));
    TFileRegistryStore store(user, machine);
    for (TRootKey root : { TRootKey::HKEY_CURRENT_USER, TRootKey::HKEY_LOCAL_MACHINE }) {
        for (const QString &key : { QStringLiteral("SOFTWARE\\Zok GmbH\\Installdir"),
                 QStringLiteral("SOFTWARE\\Zok GmbH\\Common"), QString() }) {
            store.KeyExists(root, key);
            for (const QString &name : store.ValueNames(root, key))
                store.ReadValue(root, key, name);
        }
    }
    try {
        store.WriteValue(TRootKey::HKEY_LOCAL_MACHINE, "SOFTWARE\\Zok GmbH\\Installdir",
            "Pellix2022", "/opt/zok");
        // The lookup spells the name in lower case, so it passes only if value names ignore case.
        // A write that raises EWriteError skips this check.
        FUZZ_CHECK(store.ReadValue(
                       TRootKey::HKEY_LOCAL_MACHINE, "SOFTWARE\\Zok GmbH\\Installdir", "pellix2022")
            == QStringLiteral("/opt/zok"));
    } catch (const platform::rtl::EWriteError &) {
    }
    return 0;
}
