#pragma once

#include "db/DatabaseConfig.h"

#include <QUuid>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace synchronisation {

class TTaggedReader;
class TTaggedWriter;

enum TProgrammType : std::int32_t { ptVarnok = 0, ptQuillet = 1 };

// The host installation as the synchronisation server sees it: product, year version,
// instance GUID and the database connections the server may open, by configuration ID
// (0 is the host database the library works on). Written and read as tagged blocks
// without version header. Only SetDatabase, RemDatabase and HasDatabase take the lock.
class TProgrammConfig
{
public:
    explicit TProgrammConfig(const QUuid &InstanceGuID);

    // Adds or replaces a configuration. Configuration 0 can be set once: setting it again
    // raises "Database-ConfigID = 0 is reserved!" and changes nothing.
    void SetDatabase(std::int32_t ConfigID, const db::TDatabaseConfig &Config);
    void RemDatabase(std::int32_t ConfigID);
    bool HasDatabase(std::int32_t ConfigID) const;
    // A copy of one configuration; a cleared one when the ID is not held.
    db::TDatabaseConfig Database(std::int32_t ConfigID) const;
    // The configuration IDs in enumeration order.
    std::vector<std::int32_t> DatabaseIDs() const;

    void Save(TTaggedWriter &Writer) const;
    // Reads the blocks from 200000 on (the first read opens the first block of a fresh
    // stream). Replaces the configurations; configuration 0 is kept when the stream ends
    // with block 200001 and brings none. Raises the reader's error on short data.
    void Load(TTaggedReader &Reader);

    TProgrammType ProgrammType() const { return FProgrammType; }
    std::int32_t ProgrammYear() const { return FProgrammYear; }
    const QUuid &InstanceGuID() const { return FInstanceGuID; }

private:
    std::map<std::int32_t, db::TDatabaseConfig> FDatabaseConfigs;
    mutable std::mutex FDatabaseLock;
    QUuid FInstanceGuID;
    TProgrammType FProgrammType = ptVarnok;
    std::int32_t FProgrammYear = 0;
};

} // namespace synchronisation
