/*
 * Checks that an exception keeps its message unchanged, umlauts included, and that what() returns
 * it as UTF-8.
 */
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

using namespace platform::rtl;

TEST(Exception, MessageIsKeptAndGivenAsUtf8)
{
    try {
        throw EConvertError(QStringLiteral("Ungültiger Wert »ä«"));
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ungültiger Wert »ä«"));
        EXPECT_STREQ(e.what(), "Ungültiger Wert »ä«");
    }
}
