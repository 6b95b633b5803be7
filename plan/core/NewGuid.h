#pragma once
// Fresh random GUIDs for shapes, layers and plans.

#include <QString>

#include <array>
#include <cstdint>

namespace plan {

// 16 random bytes with the version-4 and RFC 4122 variant bits set. The bytes come from the
// system's random source, drawn in bulk per thread; a forked child draws afresh.
std::array<std::uint8_t, 16> NewGuidBytes();

// A new GUID in the plan's form: upper-case hex in braces, "{8-4-4-4-12}".
QString NewGuidText();

} // namespace plan
