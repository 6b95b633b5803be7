#pragma once

#include "sync/register/ZokProducts.h"

#include <QString>
#include <QUuid>

#include <cstdint>

namespace db {
struct TDatabaseConfig;
}

namespace synchronisation {

// Every record below writes its fields in declaration order with TWrapper: write returns the
// total bytes (a null buffer only counts them), read reads them back and returns true or
// raises EZokWrapperException 1230 on a short buffer.

// One element of the register's tree: a folder or a project.
struct TListenElement2015
{
    QUuid guid;
    QUuid parentGUID;
    int32_t id = -1;
    int32_t parentID = -1;
    QString name;
    QString projektNummer;
    int32_t art = -1;
    int32_t createdUser = -1;
    double createdTime = 0;
    int32_t changedUser = -1;
    double changedTime = 0;
    int32_t programmVersion = 0;
    int32_t nachfolger = 0;
    bool bool_ = false;
    QString link1;
    QString link2;
    int32_t projStatus = 3;
    bool gueltig = false;
    int32_t programmCode = 0;

    void setLeeresElement() { *this = TListenElement2015(); }
    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    bool operator==(const TListenElement2015 &) const = default;
};

// The answer of every create, rename and copy of the register.
struct TErstelltesElement
{
    QUuid guid;
    QString projektNummer;
    QString name;

    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    bool operator==(const TErstelltesElement &) const = default;
};

// Per-project data that the maker's products share: a reference to a record of a table.
struct TReferenzSharedData
{
    bool gueltigesErgebnis = false;
    QString tabelle;
    int32_t datenSatzID = -1;
    bool fixiert = false;
    double letzteAenderung = 0;

    void reset();
    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    bool operator==(const TReferenzSharedData &) const = default;
};

// Per-project data that the maker's products share: a person with address.
struct TPersonSharedData
{
    bool gueltigesErgebnis = false;
    QString name, vorname, titel, firma, firmaZusatz, strasse, hausnr, plz, ort, telefon, fax,
        email, funktelefon;
    int32_t referenzID = -1;
    bool fixiert = false;
    double letzteAenderung = 0;

    void reset();
    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    bool operator==(const TPersonSharedData &) const = default;
};

// Per-project data that the maker's products share: one value.
struct TWertSharedData
{
    bool gueltigesErgebnis = false;
    QString wert;
    bool fixiert = false;
    double letzteAenderung = 0;

    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    bool operator==(const TWertSharedData &) const = default;
};

// The connection settings handed to the register library: DatabaseType (Integer), HostName,
// Username, Password, DatabaseName and OSAuthentication. The buffer then holds the password in
// the clear: callers wipe it after the call (see WipeBuffer).
int64_t WriteDatabaseConfig(const db::TDatabaseConfig &config, uint8_t *&buffer, int64_t &size);

// Overwrites a buffer with zeros in a way the compiler cannot leave out.
void WipeBuffer(void *buffer, size_t size);

} // namespace synchronisation
