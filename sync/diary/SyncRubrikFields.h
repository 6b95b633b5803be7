#pragma once

#include "sync/core/Nullables.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <vector>

// The described fields of a rubric entry: each field's kind and place, its host and app
// columns with the version that introduced them, its order in the record stream. The rubric
// classes describe their fields once, and these routines load, save, copy and stream them.
namespace db {
class TDatabaseHandler;
class TDatabaseQuery;
class TDatabaseValues;
} // namespace db

namespace synchronisation {

class TSQLite3Statement;
class TSyncBinaryReader;
class TSyncBinaryWriter;
class TSyncDataContextVK;
class TSyncOtherContext;
class TSyncReferences;

// Payload blocks of a rubric entry.
enum : std::int32_t {
    vkTagRubrikFields = 630000,
    vkTagRubrikStamps = 630001,
    vkTagRubrikFlags = 630002,
};

namespace rubrik {

enum class Kind { Text, Date, Count };

// Where a column exists: always, with the host's 2019 extension, from host year 2016, from
// app database version 11 or 22.
enum class Gate { Always, Host2019Ex, Host2016, App11, App22 };

struct Field
{
    Kind kind = Kind::Text;
    void *value = nullptr; // QString, TNullableDateTime or TNullableInteger
    // The Boolean that says whether a gated field is known; nullptr for plain fields.
    bool *known = nullptr;
};

struct Column
{
    const char *name;
    int field;
    Gate gate = Gate::Always;
    // Host BLOB of UTF-16 text.
    bool blob = false;
};

struct Layout
{
    // The class's own fields first (copied, cleared), then fields of the record's contact that
    // have host columns of their own.
    std::vector<Field> fields;
    std::vector<Column> host;
    std::vector<Column> app;
    // Block 630000 and the 2014 layout (same order); the time stamps of block 630001.
    std::vector<int> block;
    std::vector<int> stamps;
    std::size_t own = SIZE_MAX;

    std::size_t ownCount() const { return own < fields.size() ? own : fields.size(); }
};

// The references' ID of the nearest record of a type, 0 when none is known.
std::int64_t referenceID(TSyncReferences &References, std::int32_t Type);

bool hostGate(TSyncDataContextVK &Context, Gate Which);
bool appGate(TSyncOtherContext &Context, Gate Which);

// The host columns of the context as select text (", [a], [b]"); the columns read are kept
// in Read. Sets each gated field's known flag to whether its column exists.
QString hostSelect(TSyncDataContextVK &Context, const Layout &Fields, std::vector<int> &Read);
void readHost(db::TDatabaseQuery &Query, int First, const Layout &Fields,
    const std::vector<int> &Read);
// Gated fields only when known. NameField (an index or -1) is written as Name.
void addHost(TSyncDataContextVK &Context, db::TDatabaseValues &Values, const Layout &Fields,
    int NameField = -1, const QString &Name = QString());

// The same for the app: a field whose column the app lacks is emptied and unknown.
QString appSelect(TSyncOtherContext &Context, const Layout &Fields, std::vector<int> &Read);

// The select of one row of a record class: Head, the present columns, " FROM " Table and
// the key condition (host "[ID]=:p1", app "[rowid]=?1"), with the columns read. The text is
// built once per thread for each class, head, table and column set; each call still sets
// the fields' known flags (and empties the fields the app lacks) as hostSelect and appSelect.
// The reference holds until the next call on the thread.
struct RowSelect
{
    QString sql;
    std::vector<int> read;
};
const RowSelect &hostRowSelect(const std::type_info &Class, TSyncDataContextVK &Context,
    const Layout &Fields, const QString &Head, const QString &Table);
const RowSelect &appRowSelect(const std::type_info &Class, TSyncOtherContext &Context,
    const Layout &Fields, const QString &Head, const QString &Table);

// A statement text of a record class, made by Make once per thread for each Purpose (0 and
// up, the class's own numbering), Key bits, Head and Table. The reference holds until the
// next call on the thread.
const QString &cachedText(const std::type_info &Class, int Purpose, unsigned Key,
    const QString &Head, const QString &Table, const std::function<QString()> &Make);

// The key condition of a host row update on Database, "[ID]=:pID" quoted for its engine.
const QString &hostUpdateWhere(const db::TDatabaseHandler &Database);
void readApp(TSQLite3Statement &Statement, int First, const Layout &Fields,
    const std::vector<int> &Read);
void addApp(TSyncOtherContext &Context, db::TDatabaseValues &Values, const Layout &Fields);

// Copies the own fields; a gated field only when the source knows it.
void equalise(const Layout &To, const Layout &From);
void clear(const Layout &Fields);

void writeBlock(TSyncBinaryWriter &Writer, const Layout &Fields);
void writeStamps(TSyncBinaryWriter &Writer, const Layout &Fields);
void readBlock(TSyncBinaryReader &Reader, const Layout &Fields);
void readStamps(TSyncBinaryReader &Reader, const Layout &Fields);
void read2014(platform::rtl::TStream &Stream, const Layout &Fields);

} // namespace rubrik

} // namespace synchronisation
