#include "plan/core/CompressText.h"

#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

using namespace plan;

TEST(CompressText, EmptyTextIsTheEightByteStreamOfNoData)
{
    const QString compressed = CompressText(QString());
    ASSERT_EQ(compressed.size(), 8);
    EXPECT_TRUE(ZDecompress(platform::rtl::StringToCp1252(compressed)).isEmpty());
    EXPECT_EQ(DecompressText(compressed), QString());
}

TEST(CompressText, EveryByteTravelsAsOneCodeUnitOfItsCodePageCharacter)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = platform::rtl::Cp1252ToString(all);
    const QString compressed = CompressText(text);

    // One code unit per zlib byte: the code page's character for that byte.
    const QByteArray zlib = platform::rtl::StringToCp1252(compressed);
    ASSERT_EQ(zlib.size(), compressed.size());
    EXPECT_EQ(platform::rtl::Cp1252ToString(zlib), compressed);
    EXPECT_EQ(static_cast<unsigned char>(zlib[0]), 0x78) << "a zlib header";
    EXPECT_EQ(ZDecompress(zlib), all);
    EXPECT_EQ(DecompressText(compressed), text);

    // The five bytes the code page leaves undefined keep their own value.
    for (unsigned char b : { 0x81, 0x8D, 0x8F, 0x90, 0x9D })
        EXPECT_EQ(text[b].unicode(), b);
    EXPECT_EQ(text[0x80].unicode(), 0x20AC);
}

TEST(CompressText, LevelsGiveStreamsThatInflateToTheSameText)
{
    const QString text = QStringLiteral("Fluchtweg Fluchtweg Fluchtweg äöü € ").repeated(50);
    for (TCompressionLevel level : { TCompressionLevel::clNone, TCompressionLevel::clFastest,
             TCompressionLevel::clDefault, TCompressionLevel::clMax }) {
        EXPECT_EQ(DecompressText(CompressText(text, level)), text) << int(level);
    }
    EXPECT_GT(CompressText(text, TCompressionLevel::clNone).size(),
        CompressText(text, TCompressionLevel::clMax).size());
}

TEST(CompressText, DamagedOrOversizedStreamsRaiseTheDecompressionError)
{
    const QByteArray good = ZCompress(QByteArray(1000, 'x'), TCompressionLevel::clDefault);
    EXPECT_THROW(ZDecompress(good.left(good.size() - 3)), EZDecompressionError) << "cut short";
    EXPECT_THROW(ZDecompress(QByteArray("not zlib at all")), EZDecompressionError);
    EXPECT_THROW(ZDecompress(QByteArray()), EZDecompressionError);
    EXPECT_THROW(ZDecompress(good, 999), EZDecompressionError) << "inflates beyond the limit";
    EXPECT_EQ(ZDecompress(good, 1000).size(), 1000);
    EXPECT_THROW(DecompressText(QStringLiteral("abc")), EZDecompressionError);
}
