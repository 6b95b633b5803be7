#pragma once

#include <QString>

#include <cstdint>

namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

// The TCP port of one user on one computer, a type-5 row of [Synchronisation] with the
// values "user", "name" and "port".
class TSyncPortConfig
{
public:
    // A loaded row.
    TSyncPortConfig(std::int64_t ID, std::int32_t Port, const QString &Name, const QString &User);
    // A new configuration: no row, port 0.
    TSyncPortConfig(const QString &Name, const QString &User);

    // Stores Port when it differs from the stored one: inserts the row (keeping its ID) or
    // updates it.
    void Update(std::int32_t Port, db::TDatabaseHandler &Database);

    std::int64_t DBID() const { return FDBID; }
    std::int32_t Port() const { return FPort; }
    const QString &Name() const { return FName; }
    const QString &User() const { return FUser; }

private:
    std::int64_t FDBID = 0;
    std::int32_t FPort = 0;
    QString FName;
    QString FUser;
};

} // namespace synchronisation
