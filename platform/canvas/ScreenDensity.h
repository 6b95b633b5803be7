#pragma once

#include <atomic>

namespace platform::canvas {

// Where the plan view reads the screen's logical pixels per inch. Conversions read it for
// every point they convert, so reading is one relaxed atomic load on any thread; the value
// is kept up to date by whoever owns the provider (the screen-following one below), or is
// fixed (96 for controls that only convert plans and for tests that need a given density).
class ScreenDensity
{
public:
    explicit ScreenDensity(int pixelsPerInch = 96);
    virtual ~ScreenDensity();
    ScreenDensity(const ScreenDensity &) = delete;
    ScreenDensity &operator=(const ScreenDensity &) = delete;

    int PixelsPerInch() const { return FPixelsPerInch.load(std::memory_order_relaxed); }

protected:
    // Values below 1 are ignored: a density must stay usable as a divisor.
    void StorePixelsPerInch(int pixelsPerInch);

private:
    std::atomic<int> FPixelsPerInch;
};

// A density that never changes; the controls that convert plans without a window use 96.
class FixedScreenDensity : public ScreenDensity
{
public:
    explicit FixedScreenDensity(int pixelsPerInch = 96)
        : ScreenDensity(pixelsPerInch)
    {
    }
};

// The shared fixed density of 96 for converter controls.
const ScreenDensity &ConverterScreenDensity();

// The density of the primary screen: 96 while there is no GUI application or no screen,
// then the screen's logical dots per inch (Y), cached and refreshed when the primary screen
// changes or its logical density changes. Lives on the GUI thread once attached.
const ScreenDensity &SystemScreenDensity();

} // namespace platform::canvas
