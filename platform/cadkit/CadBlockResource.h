#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>

namespace platform::cadkit {

// The upstream of every drawing's entity pool. Blocks of a huge page or more are mapped on
// their own (huge pages where the system offers them); smaller ones come from the heap. A
// mapped block that a drawing gives back is kept for the next drawing of the process, up to
// SpareBlockLimit bytes in all, its pages left to the system to take back when it runs short:
// a new drawing then finds its pages ready instead of having them cleared one by one. Safe
// for use from several threads.
std::pmr::memory_resource *CadBlockResource();

// Bytes of mapped blocks kept for later drawings at most.
constexpr std::size_t SpareBlockLimit = std::size_t(256) << 20;
// Bytes of mapped blocks kept for later drawings now.
std::size_t SpareBlockBytes();

// The mapped block this thread was handed last, [Start, End); both 0 when there is none.
// Reused when a drawing had it before: its pages up to Ready are in place unless the system
// took them (a drawing that goes leaves the rest of its last block untouched).
struct TMappedBlock
{
    std::uintptr_t Start = 0, End = 0;
    bool Reused = false;
    std::uintptr_t Ready = 0;
};
TMappedBlock LastMappedBlock();
// Notes that the pages of this thread's last mapped block are in place up to end; kept with
// the block when it is given back.
void NoteReadyPages(std::uintptr_t end);

} // namespace platform::cadkit
