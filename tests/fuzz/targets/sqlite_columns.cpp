// The column readers of the SQLite layer over values a device database may hold: the input
// is bound as text and as blob into an in-memory database, read back through the layer as
// GUIDs, date-times and stamps, and read as a date-time text on its own; a stamp text read
// straight from its bytes gives what the converting reader gives.
#include "../FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/utils/SyncUtiles.h"

#include <memory>

using namespace platform::rtl;
using namespace synchronisation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TSQLite3Database database;
    static std::unique_ptr<TSQLite3Statement> statement;
    if (!statement) {
        database.Open(QStringLiteral(":memory:"));
        statement.reset(database.Prepare(QStringLiteral("SELECT ?1, ?2")));
    }
    const QString text = fuzzsupport::Utf8Text(data, size);
    bool converted = false;
    TDateTime convertedStamp = 0;
    try {
        convertedStamp = TrimMilliseconds(SQLite3TextToDateTime(text, 0));
        converted = true;
    } catch (const Exception &) {
    }
    TDateTime stamp = -1;
    if (SQLite3StampTextToDateTime(reinterpret_cast<const char *>(data), qsizetype(size), stamp))
        FUZZ_CHECK(converted && stamp == convertedStamp);

    statement->Reset();
    statement->BindText(1, text);
    statement->BindBlob(2, fuzzsupport::Bytes(data, size));
    FUZZ_CHECK(statement->NextRow());
    for (int column = 0; column < 2; ++column) {
        try {
            statement->ColumnAsGuID(column);
        } catch (const Exception &) {
        }
        const QString guid = statement->ColumnAsGuIDString(column);
        if (column == 1 && size == 16)
            FUZZ_CHECK(guid.size() == 38);
        try {
            statement->ColumnAsDateTime(column, -1);
        } catch (const Exception &) {
        }
        try {
            statement->ColumnAsStamp(column);
        } catch (const Exception &) {
        }
    }
    return 0;
}
