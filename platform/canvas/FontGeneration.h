#pragma once

namespace platform::canvas {

// A number that grows each time the application's fonts change (a font file added or
// removed): a font object built before may then stand for another face. Code that keeps
// built fonts compares it with the number it had when it built them. Callable on any thread.
unsigned FontDatabaseGeneration();

} // namespace platform::canvas
