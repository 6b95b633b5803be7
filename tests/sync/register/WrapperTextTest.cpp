#include "sync/register/Wrapper.h"

#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

// A register text holds UTF-16 units as they are: units that look like byte order marks are
// characters of the text, never a sign to drop them or to swap the bytes of the rest.
TEST(WrapperTextTest, TextsKeepUnitsThatLookLikeByteOrderMarks)
{
    const QString texts[] = {
        QString(QChar(0xFEFF)) + QStringLiteral("Halle"),
        QString(QChar(0xFFFE)) + QStringLiteral("Halle"),
        QString(QChar(0xFFFE)),
        QStringLiteral("Halle") + QChar(0xFEFF),
    };
    for (const QString &text : texts) {
        const std::vector<uint8_t> bytes = WrapperBytes(
            [&](uint8_t *&p, int64_t &size) { return TWrapper::write(p, text, size); });
        const uint8_t *p = bytes.data();
        int64_t size = int64_t(bytes.size());
        QString back;
        TWrapper::tryRead(p, back, size);
        EXPECT_EQ(back, text) << text.size();
        EXPECT_EQ(size, 0);
    }
}

} // namespace
