// The group reader's quick scans against the way it read groups before: seeded streams of
// groups in every spelling, read one by one and in runs, with texts whose line ends fall before, on
// and after every eight-byte step, bytes next to the line feed's value, files that end inside a
// group, and handles in every form a writer puts them.
#include "platform/cadkit/CadDrawing.h"
#include "platform/cadkit/DxfGroups.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace platform::cadkit;

namespace {

// The text reader as it was, byte by byte: the reference for the quick scans.
class ReferenceTextReader
{
public:
    // Keeps a pointer into the bytes and copies nothing: they must outlive the reader and each
    // group's Text, which is a view of them.
    explicit ReferenceTextReader(const QByteArray &bytes)
        : FData(bytes.constData())
        , FSize(bytes.size())
    {
    }

    bool Next(TDxfGroup &group)
    {
        // plainText takes the common spelling. When it refuses, it has changed neither position,
        // line count nor group, so nextText reads the same group from its start and decides
        // between a value, an error and the end. Comments (999) are dropped here but still count
        // as lines.
        for (;;) {
            if (!plainText(group) && !nextText(group))
                return false;
            if (group.Code != 999)
                return true;
        }
    }

private:
    // A carriage return is cut at the back only; one at the front stays and makes a number
    // unreadable.
    static std::string_view trimmed(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }

    // Handles an optional minus, digits and one point, as in "-12.50": mantissa 1250, fraction 2,
    // 1250 / 100 = 12.5, then the sign. With at most 15 digits, mantissa and power are both exact
    // as doubles, so the single division rounds correctly. Anything else is left to from_chars.
    static bool parsePlainDecimal(std::string_view s, double &out)
    {
        static const double powers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
            1e11, 1e12, 1e13, 1e14, 1e15 };
        std::size_t i = 0;
        const bool negative = !s.empty() && s[0] == '-';
        if (negative)
            ++i;
        long long mantissa = 0;
        // A fraction of -1 means no point so far; 0 or more counts the digits after it, so a
        // second point falls through to the refusal.
        int digits = 0, fraction = -1;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            if (c >= '0' && c <= '9') {
                // Leading zeros count as digits too, so a long but small number also takes the
                // slower way.
                if (++digits > 15)
                    return false;
                mantissa = mantissa * 10 + (c - '0');
                if (fraction >= 0)
                    ++fraction;
            } else if (c == '.' && fraction < 0) {
                fraction = 0;
            } else {
                return false;
            }
        }
        // Catches the empty text, a lone minus and a lone point.
        if (digits == 0)
            return false;
        const double v = fraction > 0 ? double(mantissa) / powers[fraction] : double(mantissa);
        out = negative ? -v : v;
        return true;
    }

    static bool parseReal(std::string_view s, double &out)
    {
        s = trimmed(s);
        if (parsePlainDecimal(s, out))
            return true;
        // from_chars accepts a minus but no plus.
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        if (s.empty())
            return false;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // Text left over after the number makes the whole value unreadable, also when the number
        // itself is out of range.
        if (end != s.data() + s.size())
            return false;
        // from_chars leaves out unset here, so the value is chosen by the exponent's sign:
        // "1e-999" gives 0 and "-1e999" gives minus infinity.
        if (ec == std::errc::result_out_of_range) {
            double sign = s.front() == '-' ? -1 : 1;
            const auto e = s.find_first_of("eE");
            out = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-'
                ? 0
                : sign * HUGE_VAL;
            return true;
        }
        return ec == std::errc();
    }

    static bool parseInteger(std::string_view s, long long &out)
    {
        s = trimmed(s);
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        if (s.empty())
            return false;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec == std::errc() && end == s.data() + s.size())
            return true;
        // Values that are no plain integer get a second chance as a real and lose their fraction
        // towards zero: "62.7" gives 62 and "1e3" gives 1000. Infinity, NaN and sizes above 9e18,
        // which might not fit a long long, are refused.
        double d;
        if (!parseReal(s, d) || !std::isfinite(d) || std::fabs(d) > 9e18)
            return false;
        out = (long long)d;
        return true;
    }

    // Returns false only when no bytes are left; an empty line is a line, and so is a last one
    // without a line feed. After success FLine is the number of the line just read, counted from
    // 1.
    bool readLine(std::string_view &line)
    {
        if (FPos >= FSize)
            return false;
        const char *start = FData + FPos;
        const char *nl
            = static_cast<const char *>(std::memchr(start, '\n', std::size_t(FSize - FPos)));
        const long long length = nl ? nl - start : FSize - FPos;
        // Measured before the carriage return is dropped. FLine has not moved on yet, hence the +
        // 1 in the message.
        if (length > limits::MaxValueLength + 2)
            throw ECadFormatError(QStringLiteral("line %1: value longer than %2 bytes")
                                      .arg(FLine + 1)
                                      .arg(limits::MaxValueLength));
        line = std::string_view(start, std::size_t(length));
        // Drops a single carriage return; an earlier one belongs to the value.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        FPos += length + (nl ? 1 : 0);
        ++FLine;
        return true;
    }

    // Reads a code line and its value line in one pass, in the plain spelling only. Tabs, blanks
    // after the code, a plus, an exponent or a missing last line feed make it return false, not
    // throw. It works on the local p and writes to the group and the members only once the value
    // is accepted.
    bool plainText(TDxfGroup &group)
    {
        const char *p = FData + FPos;
        const char *const end = FData + FSize;
        while (p < end && *p == ' ')
            ++p;
        const char *const digits = p;
        int code = 0;
        // As an unsigned char, a byte below '0' wraps to a large number ('/' gives 255) and ':'
        // gives 10, so one comparison tests both ends. Up to five digits are taken so that a code
        // of five is noticed and refused.
        while (p < end && static_cast<unsigned char>(*p - '0') < 10 && p - digits < 5)
            code = code * 10 + (*p++ - '0');
        if (p == digits || p - digits > 4)
            return false;
        if (p < end && *p == '\r')
            ++p;
        if (p >= end || *p != '\n')
            return false;
        const char *const value = ++p;
        // Expects p right after the value's last digit. Only a line feed, or a carriage return and
        // a line feed, may follow; then Text is set without them and p moves to the next group. A
        // blank after the number is refused and left to nextText.
        auto lineEnd = [&]() {
            const char *q = p;
            if (q < end && *q == '\r')
                ++q;
            if (q >= end || *q != '\n')
                return false;
            group.Text = std::string_view(value, std::size_t(p - value));
            p = q + 1;
            return true;
        };
        switch (DxfValueType(code)) {
        case TDxfValueType::Real: {
            static const double powers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                1e11, 1e12, 1e13, 1e14, 1e15 };
            const bool negative = p < end && *p == '-';
            if (negative)
                ++p;
            // The digits are counted only after both loops, so a very long number may wrap. For an
            // unsigned type that is well defined, and the count check then discards the result.
            unsigned long long mantissa = 0;
            const char *const whole = p;
            while (p < end && static_cast<unsigned char>(*p - '0') < 10)
                mantissa = mantissa * 10 + unsigned(*p++ - '0');
            long long count = p - whole, fraction = 0;
            if (p < end && *p == '.') {
                const char *const first = ++p;
                while (p < end && static_cast<unsigned char>(*p - '0') < 10)
                    mantissa = mantissa * 10 + unsigned(*p++ - '0');
                fraction = p - first;
                count += fraction;
            }
            // lineEnd has to come last, because it sets group.Text and moves p, which must not
            // happen for a refused number.
            if (count == 0 || count > 15 || !lineEnd())
                return false;
            const double v = fraction > 0 ? double(mantissa) / powers[fraction] : double(mantissa);
            group.Real = negative ? -v : v;
            group.Integer = 0;
            break;
        }
        case TDxfValueType::Integer:
        case TDxfValueType::Bool: {
            const bool negative = p < end && *p == '-';
            if (negative)
                ++p;
            long long v = 0;
            int count = 0;
            for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
                // 18 digits always fit a long long, so the limit is checked before each step and
                // the signed sum cannot overflow. Longer numbers go to parseInteger.
                if (++count > 18)
                    return false;
                v = v * 10 + (*p - '0');
            }
            if (count == 0 || !lineEnd())
                return false;
            group.Integer = negative ? -v : v;
            group.Real = double(group.Integer);
            break;
        }
        default: {
            const char *nl = nullptr;
            // One byte at a time on purpose: this is the plain search that the eight-byte steps
            // are compared with.
            for (const char *q = p; q < end; ++q)
                if (*q == '\n') {
                    nl = q;
                    break;
                }
            // Without a line feed this is the last line of the file, which nextText can still
            // read; a value that is too long is left to readLine's check.
            if (!nl || nl - p > limits::MaxValueLength)
                return false;
            const char *last = nl;
            // The test against p keeps an empty value from looking back into the code line.
            if (last > p && last[-1] == '\r')
                --last;
            group.Text = std::string_view(value, std::size_t(last - value));
            group.Real = 0;
            group.Integer = 0;
            p = nl + 1;
            break;
        }
        }
        group.Code = code;
        group.Where = FLine + 1;
        FLine += 2;
        FPos = p - FData;
        return true;
    }

    // The full rules, reached for what plainText refuses. It returns false at the end of the data
    // and throws for a damaged group.
    bool nextText(TDxfGroup &group)
    {
        std::string_view codeLine;
        if (!readLine(codeLine))
            return false;
        const std::string_view code = trimmed(codeLine);
        // A blank last line ends the file quietly. A blank code line with more bytes after it is
        // an error.
        if (code.empty() && FPos >= FSize)
            return false;
        int codeValue = 0;
        bool digitsOnly = !code.empty() && code.size() <= 4;
        // The sum also takes in a wrong character, but the loop then stops and the throw below
        // keeps the sum from being used.
        for (std::size_t i = 0; digitsOnly && i < code.size(); ++i) {
            const char c = code[i];
            digitsOnly = c >= '0' && c <= '9';
            codeValue = codeValue * 10 + (c - '0');
        }
        if (!digitsOnly)
            throw ECadFormatError(
                QStringLiteral("line %1: the group code is no number").arg(FLine));
        group.Code = int(codeValue);
        group.Where = FLine;
        std::string_view value;
        // When no value line is left, FLine still names the code's line; the messages about
        // unreadable numbers below come after a successful read and name the value's line.
        if (!readLine(value))
            throw ECadFormatError(
                QStringLiteral("line %1: the file ends inside a group").arg(FLine));
        // Text keeps its blanks for numbers too; only the parsing works on a trimmed view.
        group.Text = value;
        switch (DxfValueType(group.Code)) {
        case TDxfValueType::Real:
            if (!parseReal(value, group.Real))
                throw ECadFormatError(QStringLiteral("line %1: the value is no number").arg(FLine));
            group.Integer = 0;
            break;
        case TDxfValueType::Integer:
        case TDxfValueType::Bool:
            if (!parseInteger(value, group.Integer))
                throw ECadFormatError(QStringLiteral("line %1: the value is no number").arg(FLine));
            group.Real = double(group.Integer);
            break;
        default:
            group.Real = 0;
            group.Integer = 0;
            break;
        }
        return true;
    }

    const char *FData;
    long long FSize;
    // Offset of the next unread byte.
    long long FPos = 0;
    // Number of lines read so far.
    long long FLine = 0;
};

// What one reader gives for a stream: every group, then how it ended.
struct Reading
{
    struct Group
    {
        int Code;
        // A copy, because the group's own Text is only a view of the stream's bytes, and those may
        // be gone when readings are compared.
        std::string Text;
        // Compared as bits, so that 0 and -0 count as different and a NaN equals itself.
        std::uint64_t RealBits;
        long long Integer;
        long long Where;
        bool operator==(const Group &) const = default;
    };
    std::vector<Group> Groups;
    QString Error;
};

// Works for both readers, as each is built from the bytes and has Next. Groups read before an
// error stay in the list, so the readers must also agree on how far they got.
template <typename Reader> Reading readAll(const QByteArray &bytes)
{
    Reading r;
    Reader reader(bytes);
    TDxfGroup g;
    try {
        while (reader.Next(g))
            r.Groups.push_back({ g.Code, std::string(g.Text), std::bit_cast<std::uint64_t>(g.Real),
                g.Integer, g.Where });
    } catch (const ECadFormatError &e) {
        r.Error = e.Message();
    }
    return r;
}

// The seed alone decides the stream, so the seed in a failure message is enough to build the same
// bytes again.
class StreamGenerator
{
public:
    explicit StreamGenerator(unsigned seed)
        : FRng(seed)
    {
    }

    QByteArray Stream()
    {
        QByteArray out;
        const int groups = 1 + pick(30);
        for (int i = 0; i < groups; ++i) {
            const int code = someCode();
            out += codeText(code) + lineEnd();
            out += value(code);
            // The last group may end without a line end, or the file inside its value.
            if (i + 1 < groups || !chance(15))
                out += lineEnd();
        }
        // Cuts 0 to 11 bytes off the end, which may remove a line end, part of a value or a whole
        // short group. The stream has at least a code digit and a line feed, so pick never gets 0.
        if (chance(10))
            out.chop(pick(int(std::min<qsizetype>(out.size(), 12))));
        return out;
    }

private:
    // Gives 0 to n - 1; n must be above 0.
    int pick(int n) { return int(FRng() % unsigned(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    QByteArray lineEnd() { return chance(30) ? "\r\n" : "\n"; }

    int someCode()
    {
        static const int codes[] = { 0, 1, 2, 3, 5, 8, 9, 10, 20, 30, 40, 42, 50, 62, 70, 90, 100,
            102, 210, 290, 310, 330, 420, 999, 1000, 1040, 1071 };
        return codes[pick(int(std::size(codes)))];
    }

    QByteArray codeText(int code)
    {
        QByteArray c = QByteArray::number(code);
        switch (pick(12)) {
        case 0:
            return "  " + c;
        case 1:
            return c + " ";
        case 2:
            // A code of four digits becomes five, as in "01000", which the reference refuses as no
            // number.
            return "0" + c; // still a number, one digit longer
        case 3:
            return chance(10) ? "1x" : c; // no number at all, now and then
        default:
            return c;
        }
    }

    QByteArray digits(int n)
    {
        QByteArray d;
        for (int i = 0; i < n; ++i)
            d += char('0' + pick(10));
        return d;
    }

    QByteArray number(bool real)
    {
        QByteArray v = chance(25) ? "-" : "";
        // Usually 1 to 9 digits, now and then up to 22, to pass the limits of 15 digits for reals
        // and 18 for integers, and sometimes none at all.
        v += digits(pick(12) == 0 ? 0 : pick(chance(10) ? 22 : 9) + 1);
        // May add a point with no digits after it, as in "12.".
        if (real && chance(60))
            v += "." + digits(pick(chance(10) ? 12 : 6));
        // Five of the twenty cases bend the spelling; the other fifteen leave it plain, so that
        // the quick way is used most.
        switch (pick(20)) {
        case 0:
            return v + "e" + QByteArray::number(pick(40) - 20);
        case 1:
            return " " + v;
        case 2:
            return v + " ";
        case 3:
            return "+" + v;
        case 4:
            // The bytes on either side of the digits, within the number.
            return v.insert(pick(int(v.size()) + 1), chance(50) ? '/' : ':');
        default:
            return v;
        }
    }

    // Lengths around the scans' eight-byte steps are the ones that matter.
    QByteArray text()
    {
        static const int lengths[] = { 0, 1, 6, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40 };
        // One text in twenty has 64 to 363 bytes, enough for many steps in a row.
        int length = chance(5) ? 64 + pick(300) : lengths[pick(int(std::size(lengths)))];
        // Bytes one bit away from the line feed, blanks, tabs, carriage returns and UTF-8.
        static const char alphabet[] = { 'a', 'Z', '5', ' ', '\t', '\r', '\x0b', '\x0e', '\x02',
            '\x8a', '\xc3', '\xa4', '\x00', '\x09', '\x4a', '\x1a' };
        QByteArray t;
        // The line feed itself is not among the bytes, so a text stays one line and the code lines
        // after it keep their place.
        for (int i = 0; i < length; ++i)
            t += alphabet[pick(int(std::size(alphabet)))];
        return t;
    }

    QByteArray value(int code)
    {
        // Some values do not suit their code: texts where a real is due, and reals where an
        // integer is due, which must be cut to a whole number or refused alike.
        switch (DxfValueType(code)) {
        case TDxfValueType::Real:
            return chance(8) ? text() : number(true);
        case TDxfValueType::Integer:
        case TDxfValueType::Bool:
            return chance(8) ? number(true) : number(false);
        default:
            return text();
        }
    }

    std::mt19937 FRng;
};

TEST(DxfGroupScan, SeededStreamsReadAsBefore)
{
    int errors = 0;
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        const QByteArray bytes = StreamGenerator(seed).Stream();
        const Reading expected = readAll<ReferenceTextReader>(bytes);
        const Reading got = readAll<TDxfGroupReader>(bytes);
        // Checked first, because the loop below uses the same index for both lists.
        ASSERT_EQ(got.Groups.size(), expected.Groups.size()) << "seed " << seed;
        for (std::size_t i = 0; i < got.Groups.size(); ++i)
            ASSERT_TRUE(got.Groups[i] == expected.Groups[i])
                << "seed " << seed << " group " << i << " code " << got.Groups[i].Code << " text '"
                << got.Groups[i].Text << "' expected '" << expected.Groups[i].Text << "'";
        // The messages hold line numbers, so the line count is compared here as well.
        ASSERT_EQ(got.Error, expected.Error) << "seed " << seed;
        errors += !got.Error.isEmpty();
    }
    // Damaged streams are among them, not all of them.
    EXPECT_GT(errors, 100);
    EXPECT_LT(errors, 1900);
}

// Runs of groups read in one call (room and stop of every size) give what the reference reads
// group by group, comments passed over; a run ends after a group 0, when its room is full,
// when the position reaches its stop or before a group of another form, and never earlier.
TEST(DxfGroupScan, RunsOfGroupsReadAsOneByOne)
{
    std::mt19937 rng(1060);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    int runs = 0, longRuns = 0;
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        const QByteArray stream = StreamGenerator(seed).Stream();
        const Reading expected = readAll<ReferenceTextReader>(stream);
        // Bytes that end where the stream does, with no closing zero after them: a read past
        // the end is the sanitizer's to see.
        const std::vector<char> exact(stream.begin(), stream.end());
        // fromRawData does not copy, so exact has to stay alive as long as bytes, the reader and
        // the texts in room.
        const QByteArray bytes = QByteArray::fromRawData(exact.data(), stream.size());
        Reading got;
        TDxfGroupReader reader(bytes);
        std::vector<TDxfGroup> room(12);
        try {
            for (;;) {
                // 1 to 12 places, and a stop 0 to 79 bytes ahead, so that runs end by either
                // limit, often with the stop in the middle of a group.
                const std::size_t size = 1 + std::size_t(pick(int(room.size())));
                const long long until = reader.Position() + pick(80);
                // A copy with its own position, taken before the run, so that the same groups can
                // be read again one at a time.
                TDxfGroupReader stepper = reader;
                const std::size_t n = reader.NextPlain(room.data(), size, until);
                ASSERT_LE(n, size) << "seed " << seed;
                // Every group but the last ends before the stop.
                for (std::size_t i = 0; i + 1 < n; ++i) {
                    TDxfGroup one;
                    ASSERT_EQ(stepper.NextPlain(&one, 1, until), 1u) << "seed " << seed;
                    ASSERT_LT(stepper.Position(), until) << "seed " << seed;
                }
                for (std::size_t i = 0; i < n; ++i) {
                    const TDxfGroup &g = room[i];
                    // A group 0 may only be the last of a run, since it begins the next entity or
                    // section.
                    ASSERT_TRUE(i + 1 == n || g.Code != 0) << "seed " << seed;
                    got.Groups.push_back({ g.Code, std::string(g.Text),
                        std::bit_cast<std::uint64_t>(g.Real), g.Integer, g.Where });
                }
                if (n > 0) {
                    ++runs;
                    longRuns += n > 1;
                    // Stopped early only where the rule says so: else the next group is of
                    // another form, which a run leaves alone.
                    if (room[n - 1].Code != 0 && n < size && reader.Position() < until) {
                        // The probe is a copy, so the reader itself stays where it is. Room may be
                        // overwritten, as its groups have already been copied to got.
                        TDxfGroupReader probe = reader;
                        ASSERT_EQ(probe.NextPlain(room.data(), 1, until), 0u) << "seed " << seed;
                    }
                    continue;
                }
                // Reached only after an empty run. Next then takes the one group that runs leave
                // alone, reports the end or throws, so the loop always moves on.
                TDxfGroup g;
                if (!reader.Next(g))
                    break;
                got.Groups.push_back({ g.Code, std::string(g.Text),
                    std::bit_cast<std::uint64_t>(g.Real), g.Integer, g.Where });
            }
        } catch (const ECadFormatError &e) {
            got.Error = e.Message();
        }
        ASSERT_EQ(got.Groups.size(), expected.Groups.size()) << "seed " << seed;
        for (std::size_t i = 0; i < got.Groups.size(); ++i)
            ASSERT_TRUE(got.Groups[i] == expected.Groups[i])
                << "seed " << seed << " group " << i << " code " << got.Groups[i].Code;
        ASSERT_EQ(got.Error, expected.Error) << "seed " << seed;
    }
    // Without these counts the test would still pass if NextPlain never gave more than one group,
    // or none. The second makes sure that runs of a single group occur too.
    EXPECT_GT(longRuns, 500);
    EXPECT_GT(runs, longRuns);
}

// A handle as the library reads hexadecimal digits, after blanks are trimmed.
std::uint64_t referenceHandle(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    std::uint64_t v = 0;
    // The length counts leading zeros: "0000000000000001" with 16 digits gives 1, the same with 17
    // digits gives 0.
    if (s.empty() || s.size() > 16)
        return 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    // The whole text must be digits. For "0x1F" from_chars reads the 0 and stops at the x, so the
    // handle is 0.
    return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

// Each text becomes the handle of one line in a single drawing. An unreadable handle must neither
// stop the loading nor drop its line: it reads as 0.
TEST(DxfGroupScan, HandlesReadAsTheLibraryReadsHexadecimal)
{
    std::mt19937 rng(106);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    static const char alphabet[] = "0123456789abcdefABCDEFgGxX-+ \t@`/:";
    std::vector<QByteArray> handles { "0", "FFFFFFFFFFFFFFFF", "10000000000000000",
        "0000000000000001", "00000000000000001", "fF", "0x1F", " 2A ", "", "-1", "+1", "G", "@",
        "`", "/", ":" };
    for (int i = 0; i < 600; ++i) {
        QByteArray h;
        // 0 to 18 characters, on both sides of the 16 that fit a handle.
        const int length = pick(19);
        for (int k = 0; k < length; ++k)
            h += pick(4) ? alphabet[pick(22)] : alphabet[pick(int(sizeof alphabet - 1))];
        handles.push_back(h);
    }
    QByteArray d = "0\nSECTION\n2\nENTITIES\n";
    for (const QByteArray &h : handles)
        d += "0\nLINE\n5\n" + h + "\n8\n0\n10\n1\n20\n2\n11\n3\n21\n4\n";
    d += "0\nENDSEC\n0\nEOF\n";
    const auto drawing = LoadDxf(d);
    // The comparison below pairs entities and handles by position, which needs one entity for each
    // handle, in file order.
    ASSERT_EQ(drawing->Entities.size(), handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ(drawing->Entities[i]->Handle,
            referenceHandle(std::string_view(handles[i].constData(), handles[i].size())))
            << "handle '" << handles[i].constData() << "'";
}

} // namespace
