#include "plan/core/CompressText.h"
#include "tests/plan/core/PictureReadReference.h"

#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <optional>

using namespace plan;
using planreference::zlibReference;

namespace {

std::optional<QByteArray> inflated(const QByteArray &zlibBytes, std::int64_t limit)
{
    try {
        return ZDecompress(zlibBytes, limit);
    } catch (const EZDecompressionError &) {
        return std::nullopt;
    }
}

// Bytes as pictures and texts give them: random (nothing to gain), hex digits in lines (a
// picture item), long runs (a thousand to one and more) and short texts.
QByteArray randomPayload(QRandomGenerator &rng)
{
    const int size = rng.bounded(4) == 0 ? rng.bounded(16) : 1 << rng.bounded(4, 18);
    QByteArray bytes(size, Qt::Uninitialized);
    switch (rng.bounded(4)) {
    case 0:
        for (char &b : bytes)
            b = char(rng.bounded(256));
        break;
    case 1: {
        static const char digits[] = "0123456789ABCDEF";
        for (int i = 0; i < size; ++i)
            bytes[i] = i % 70 < 64 ? digits[rng.bounded(16)] : "\r\n    "[i % 70 - 64];
        break;
    }
    case 2:
        bytes.fill(char(rng.bounded(3)));
        for (int k = rng.bounded(4); k > 0 && size > 0; --k)
            bytes[rng.bounded(size)] = char(rng.bounded(256));
        break;
    default:
        for (int i = 0; i < size; ++i)
            bytes[i] = "Fluchtweg Tür € "[(i * 7 + rng.bounded(3)) % 16];
        break;
    }
    return bytes;
}

} // namespace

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

// Whole streams inflate to what zlib's streaming inflation gave and fail where it failed:
// random payloads at every level, cut anywhere, with flipped bytes, wrong checksums, bytes
// after the end, other window sizes, a preset dictionary, and limits just below, at and
// above the inflated size.
TEST(CompressText, StreamsInflateAndFailAsZlibsStreamingInflation)
{
    QRandomGenerator rng(8711);
    const TCompressionLevel levels[] = { TCompressionLevel::clNone, TCompressionLevel::clFastest,
        TCompressionLevel::clDefault, TCompressionLevel::clMax };
    int whole = 0, failed = 0;
    for (int i = 0; i < 800; ++i) {
        const QByteArray payload = randomPayload(rng);
        QByteArray stream = ZCompress(payload, levels[rng.bounded(4)]);
        std::int64_t limit = MaxInflatedSize;
        const auto fixCheck = [&] {
            stream[1] = char(std::uint8_t(stream[1]) & 0xE0);
            const int rest = ((std::uint8_t(stream[0]) << 8) | std::uint8_t(stream[1])) % 31;
            stream[1] = char(std::uint8_t(stream[1]) + (rest ? 31 - rest : 0));
        };
        switch (rng.bounded(10)) {
        case 0: // cut
            stream.truncate(rng.bounded(int(stream.size())));
            break;
        case 1: // flipped bytes
            for (int k = 1 + rng.bounded(3); k > 0; --k)
                stream[rng.bounded(int(stream.size()))] ^= char(1 << rng.bounded(8));
            break;
        case 2: // wrong checksum
            stream[stream.size() - 1 - rng.bounded(4)] ^= char(1 + rng.bounded(255));
            break;
        case 3: // bytes after the end
            for (int k = 1 + rng.bounded(64); k > 0; --k)
                stream.append(char(rng.bounded(256)));
            break;
        case 4: // another window size, or a preset dictionary
            if (rng.bounded(2))
                stream[0] = char((rng.bounded(16) << 4) | 8);
            else
                stream[1] = char(std::uint8_t(stream[1]) | 0x20);
            fixCheck();
            break;
        case 5: // limits around the size
            limit = std::max<std::int64_t>(0, payload.size() - 1 + rng.bounded(3));
            break;
        case 6: // a random deflate body behind a good header
            for (qsizetype k = 2; k < stream.size(); ++k)
                stream[k] = char(rng.bounded(256));
            break;
        default:
            break;
        }
        const std::optional<QByteArray> expected = zlibReference(stream, limit);
        const std::optional<QByteArray> actual = inflated(stream, limit);
        ASSERT_EQ(actual.has_value(), expected.has_value()) << i;
        if (expected) {
            ASSERT_TRUE(*actual == *expected) << i;
            ASSERT_EQ(DecompressText(platform::rtl::Cp1252ToString(stream)),
                platform::rtl::Cp1252ToString(*expected))
                << i;
            ++whole;
        } else {
            ++failed;
        }
    }
    EXPECT_GT(whole, 300);
    EXPECT_GT(failed, 150);
}
