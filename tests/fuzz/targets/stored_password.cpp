// The stored password and the scrambled values of the connection settings.
#include "../FuzzSupport.h"

#include "db/DatabaseConfig.h"
#include "db/MachineProtection.h"
#include "platform/rtl/Base64.h"
#include "platform/rtl/Exception.h"

// Feeds the same input to the unprotecting call, to the unscrambling of four fields and to two
// loads of a settings file; nothing is compared, so a run fails only on a crash or an exception
// other than the library's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    try {
        db::UnprotectForMachine(bytes);
    } catch (const platform::rtl::Exception &) {
    }
    const QString text = fuzzsupport::Utf8Text(data, size);
    for (db::TConfigField field : { db::TConfigField::Username, db::TConfigField::Password,
             db::TConfigField::DatabaseName, db::TConfigField::AdditionalParameters }) {
        // Caught per field, so a text refused for one field still reaches the others.
        try {
            db::ScrambleConfigValue(text, field, db::TScrambleDirection::Unscramble);
        } catch (const platform::rtl::Exception &) {
        }
    }
    // As stored in "serverdb.ini": the protected form and the older scrambled form.
    for (const QByteArray &stored : { "~P1:" + platform::rtl::EncodeBase64(bytes).toLatin1(),
             bytes.left(bytes.indexOf('\n')) }) {
        // The older form ends before the input's first line feed, so the input cannot add ini
        // lines of its own.
        const QString path = fuzzsupport::WriteWorkFile(
            "password.ini", "[PX2022]\nDatabaseType=1\nHostname=h\nPassword=" + stored + "\n");
        db::TDatabaseConfig config;
        try {
            config.Load(path, "PX2022");
        } catch (const platform::rtl::Exception &) {
        }
    }
    return 0;
}
