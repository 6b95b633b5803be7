// Connection settings in their stream form and as a "serverdb.ini" section.
#include "../FuzzSupport.h"

#include "db/DatabaseConfig.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    {
        platform::rtl::TMemoryStream stream(bytes);
        db::TDatabaseConfig config;
        try {
            config.Load(stream);
            // What was read is written and read back unchanged.
            platform::rtl::TMemoryStream written;
            config.Save(written);
            written.SetPosition(0);
            db::TDatabaseConfig again;
            again.Load(written);
            FUZZ_CHECK(again == config);
        } catch (const platform::rtl::Exception &) {
        }
    }
    const QString path = fuzzsupport::WriteWorkFile("serverdb.ini", bytes);
    db::TDatabaseConfig config;
    try {
        config.Load(path, "PX2022");
    } catch (const platform::rtl::Exception &) {
    }
    return 0;
}
