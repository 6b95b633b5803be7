#pragma once

#include <memory>

namespace platform::canvas {
class TBitmap;
}

namespace plan {

// The marker icon of note pins: a 32 x 32 pixel yellow note card with a red pin through its
// top and a folded lower right corner, drawn once and shared (it is never changed). A note
// puts it into its control's FNoteObjectGraphic when that holds none.
std::shared_ptr<const platform::canvas::TBitmap> NotePinIcon();

} // namespace plan
