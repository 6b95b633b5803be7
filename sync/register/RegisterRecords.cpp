/*
 * Turns the register's records into bytes and back. Each field list is a template that runs with W
 * to write or with R to read, so both directions share one order, and a macro builds the write and
 * read pair of a record from its list. W adds up the byte counts, while R leaves errors to the
 * exceptions of TWrapper. The connection settings go out through W as well, and a separate
 * function zeroes a buffer after use.
 */
#include "sync/register/RegisterRecords.h"

#include "sync/register/Wrapper.h"

#include "db/DatabaseConfig.h"

#include <cstring>

namespace synchronisation {

namespace {

// Field lists written once for both directions: W is the writer, R the reader.
struct W
{
    // References to the caller's cursor and remaining size, so the caller sees both moved on when
    // the chain ends.
    uint8_t *&b;
    int64_t &s;
    int64_t n = 0;
    template <typename T> W &operator()(const T &v)
    {
        n += TWrapper::write(b, v, s);
        return *this;
    }
    W &date(double v) { return (*this)(v); }
};

struct R
{
    const uint8_t *&b;
    int64_t &s;
    template <typename T> R &operator()(T &v)
    {
        TWrapper::tryRead(b, v, s);
        return *this;
    }
    R &date(double &v)
    {
        // Takes the same eight bytes as a plain double; the difference is the type name in the
        // error.
        TWrapper::tryReadDateTime(b, v, s);
        return *this;
    }
};

// This order is the byte layout. With four empty strings it takes 32 (GUIDs) + 36 (integers) + 16
// (doubles) + 2 (flags) + 24 (strings) = 110 bytes; MinListenElementSize must not exceed that sum,
// or readable lists would be refused.
template <typename IO, typename E> IO &elementFields(IO &io, E &e)
{
    return io(e.guid)(e.parentGUID)(e.id)(e.parentID)(e.name)(e.projektNummer)(e.art)(
        e.createdUser)(e.createdTime)(e.changedUser)(e.changedTime)(e.programmVersion)(
        e.nachfolger)(e.bool_)(e.link1)(e.link2)(e.projStatus)(e.gueltig)(e.programmCode);
}

template <typename IO, typename E> IO &erstelltFields(IO &io, E &e)
{
    return io(e.guid)(e.projektNummer)(e.name);
}

template <typename IO, typename E> IO &referenzFields(IO &io, E &e)
{
    return io(e.gueltigesErgebnis)(e.tabelle)(e.datenSatzID)(e.fixiert).date(e.letzteAenderung);
}

template <typename IO, typename E> IO &personFields(IO &io, E &e)
{
    return io(e.gueltigesErgebnis)(e.name)(e.vorname)(e.titel)(e.firma)(e.firmaZusatz)(e.strasse)(
        e.hausnr)(e.plz)(e.ort)(e.telefon)(e.fax)(e.email)(e.funktelefon)(e.referenzID)(e.fixiert)
        .date(e.letzteAenderung);
}

template <typename IO, typename E> IO &wertFields(IO &io, E &e)
{
    return io(e.gueltigesErgebnis)(e.wert)(e.fixiert).date(e.letzteAenderung);
}

} // namespace

// A read that raises midway leaves the fields before the short one already overwritten.
#define ZOK_RECORD_IO(Type, fields)                                                                \
    int64_t Type::write(uint8_t *&buffer, int64_t &size) const                                     \
    {                                                                                              \
        W w { buffer, size };                                                                      \
        return fields(w, *this).n;                                                                 \
    }                                                                                              \
    bool Type::read(const uint8_t *&buffer, int64_t &size)                                         \
    {                                                                                              \
        R r { buffer, size };                                                                      \
        fields(r, *this);                                                                          \
        return true;                                                                               \
    }

ZOK_RECORD_IO(TListenElement2015, elementFields)
ZOK_RECORD_IO(TErstelltesElement, erstelltFields)
ZOK_RECORD_IO(TReferenzSharedData, referenzFields)
ZOK_RECORD_IO(TPersonSharedData, personFields)
ZOK_RECORD_IO(TWertSharedData, wertFields)

#undef ZOK_RECORD_IO

void TReferenzSharedData::reset()
{
    // fixiert and letzteAenderung keep their values here, whereas a person's reset replaces every
    // field.
    gueltigesErgebnis = false;
    tabelle.clear();
    datenSatzID = -1;
}

void TPersonSharedData::reset()
{
    const TPersonSharedData empty;
    *this = empty;
}

int64_t WriteDatabaseConfig(const db::TDatabaseConfig &config, uint8_t *&buffer, int64_t &size)
{
    // buffer ends up past the last byte written, so a caller that wants to wipe it must keep its
    // start.
    W w { buffer, size };
    return w(int32_t(config.DatabaseType))(config.HostName)(config.Username)(config.Password)(
        config.DatabaseName)(config.OSAuthentication)
        .n;
}

void WipeBuffer(void *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    // Volatile stores must be carried out; a plain fill of memory that is not read again could be
    // dropped.
    volatile uint8_t *p = static_cast<volatile uint8_t *>(buffer);
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

} // namespace synchronisation
