#pragma once

#include <cstdint>
#include <memory>

// The factory of the checklist product's empty records.
namespace synchronisation {

class TSyncFullData;

// A new empty record of the type: structure rows, checklist rows or pictures; none for the
// roots, the dummy folders and every type the product does not know.
std::unique_ptr<TSyncFullData> CreatePellixFullData(std::int32_t TypeID);

} // namespace synchronisation
