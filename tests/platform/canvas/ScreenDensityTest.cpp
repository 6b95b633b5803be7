#include "platform/canvas/ScreenDensity.h"

#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <thread>

using namespace platform::canvas;

TEST(ScreenDensity, FixedDensities)
{
    EXPECT_EQ(ConverterScreenDensity().PixelsPerInch(), 96);
    EXPECT_EQ(FixedScreenDensity(144).PixelsPerInch(), 144);
    EXPECT_EQ(FixedScreenDensity(0).PixelsPerInch(), 96) << "a density must stay a divisor";
    EXPECT_EQ(FixedScreenDensity(-3).PixelsPerInch(), 96);
}

// The primary screen's density follows the screen; the test restores the value it found.
TEST(ScreenDensity, FollowsThePrimaryScreen)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int found = int(std::lround(screen->logicalDotsPerInchY()));
    const ScreenDensity &density = SystemScreenDensity();
    EXPECT_EQ(density.PixelsPerInch(), found);

    emit screen->logicalDotsPerInchChanged(144.0);
    EXPECT_EQ(density.PixelsPerInch(), 144);

    // Nonsense from a screen keeps the last usable value.
    emit screen->logicalDotsPerInchChanged(0.0);
    emit screen->logicalDotsPerInchChanged(std::nan(""));
    EXPECT_EQ(density.PixelsPerInch(), 144);

    // Other threads read the cached value; they never touch the screen.
    int seen = 0;
    std::thread reader([&] { seen = SystemScreenDensity().PixelsPerInch(); });
    reader.join();
    EXPECT_EQ(seen, 144);

    emit qGuiApp->primaryScreenChanged(screen);
    EXPECT_EQ(density.PixelsPerInch(), found) << "a new primary screen is read afresh";
    emit screen->logicalDotsPerInchChanged(120.0);
    EXPECT_EQ(density.PixelsPerInch(), 120) << "and followed from then on";
    emit screen->logicalDotsPerInchChanged(double(found));
    EXPECT_EQ(&SystemScreenDensity(), &density);
}
