#include "platform/cadkit/DxfGroups.h"

#include "platform/cadkit/CadErrors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform::cadkit {

namespace {

constexpr char BinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";
constexpr int BinarySentinelLength = 22; // with its closing zero byte

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Plain decimals ("-12.375") of at most 15 digits: the digits are an exact integer and the
// power of ten is exact, so one division gives the correctly rounded value, the same as
// from_chars. Anything else goes the general way.
bool parsePlainDecimal(std::string_view s, double &out)
{
    static const double powers[]
        = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative)
        ++i;
    long long mantissa = 0;
    int digits = 0, fraction = -1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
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
    if (digits == 0)
        return false;
    const double v = fraction > 0 ? double(mantissa) / powers[fraction] : double(mantissa);
    out = negative ? -v : v;
    return true;
}

bool parseReal(std::string_view s, double &out)
{
    s = trimmed(s);
    if (parsePlainDecimal(s, out))
        return true;
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (end != s.data() + s.size())
        return false;
    if (ec == std::errc::result_out_of_range) {
        // 1e999 and the like: an infinite value, which the entity checks throw out.
        double sign = s.front() == '-' ? -1 : 1;
        const auto e = s.find_first_of("eE");
        out = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-' ? 0
                                                                                 : sign * HUGE_VAL;
        return true;
    }
    return ec == std::errc();
}

bool parseInteger(std::string_view s, long long &out)
{
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec == std::errc() && end == s.data() + s.size())
        return true;
    // Some writers put integers as reals ("1.0").
    double d;
    if (!parseReal(s, d) || !std::isfinite(d) || std::fabs(d) > 9e18)
        return false;
    out = (long long)d;
    return true;
}

template <typename T> T readLe(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Eight bytes at a time.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t EachByte = 0x0101010101010101ull;

// The first LF from p on, before end; nullptr when there is none.
[[gnu::always_inline]] inline const char *findLineFeed(const char *p, const char *end)
{
    // Most texts are short (names, handles): a look at their first words finds the line end
    // before a call would.
    for (int k = 0; k < 3 && end - p >= 8; ++k, p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        const std::uint64_t x = w ^ ('\n' * EachByte);
        // The lowest byte flagged is the first zero byte of x: a false flag stands only
        // above a true one.
        if (const std::uint64_t zero = (x - EachByte) & ~x & (0x80 * EachByte))
            return p + (std::countr_zero(zero) >> 3);
    }
    return static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
}

} // namespace

TDxfGroupReader::TDxfGroupReader(const QByteArray &bytes)
    : FData(bytes.constData())
    , FSize(bytes.size())
{
    if (FSize >= BinarySentinelLength
        && std::memcmp(FData, BinarySentinel, BinarySentinelLength) == 0) {
        FBinary = true;
        FPos = BinarySentinelLength;
        // Files before R13 write one byte per group code: the first group's value follows
        // its code at once.
        FTwoByteCodes = !(FSize > FPos + 1 && FData[FPos] == 0 && FData[FPos + 1] != 0);
    }
    // Most files end with a line end.
    if (FSize > 0) {
        const char last = FData[FSize - 1];
        FEndStops = !(last >= '0' && last <= '9') && last != '-' && last != '.';
    }
}

QString TDxfGroupReader::Where(const TDxfGroup &group) const
{
    return FBinary ? QStringLiteral("offset %1").arg(group.Where)
                   : QStringLiteral("line %1").arg(group.Where);
}

QString TDxfGroupReader::WhereNow() const
{
    return FBinary ? QStringLiteral("offset %1").arg(FPos) : QStringLiteral("line %1").arg(FLine);
}

bool TDxfGroupReader::nextGeneral(TDxfGroup &group)
{
    for (;;) {
        const bool got = FBinary ? nextBinary(group) : nextText(group);
        if (!got)
            return false;
        if (group.Code != 999)
            return true;
    }
}

bool TDxfGroupReader::readLine(std::string_view &line)
{
    if (FPos >= FSize)
        return false;
    const char *start = FData + FPos;
    const char *nl = static_cast<const char *>(std::memchr(start, '\n', std::size_t(FSize - FPos)));
    const long long length = nl ? nl - start : FSize - FPos;
    if (length > limits::MaxValueLength + 2)
        throw ECadFormatError(QStringLiteral("line %1: value longer than %2 bytes")
                                  .arg(FLine + 1)
                                  .arg(limits::MaxValueLength));
    line = std::string_view(start, std::size_t(length));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    FPos += length + (nl ? 1 : 0);
    ++FLine;
    return true;
}

// The common form of a group in one pass over its bytes: a code of up to four digits (blanks
// before it), a number in plain decimals or a string, each line ended by LF or CR LF. Leaves
// everything as it was when the group has another form, for the general way.
template <bool EndStops>
[[gnu::always_inline]] inline bool TDxfGroupReader::readPlain(
    TDxfGroup &group, const char *&at, const char *const end, long long &line)
{
    const char *p = at;
    int code = 0;
    const char *value = nullptr;
    // Most codes are one to three digits at the start of their line, ended by LF: read
    // without a check per byte. Blanks, CR LF and four digits go the way below.
    if (end - p >= 4) {
        const unsigned d0 = static_cast<unsigned char>(p[0]) - '0';
        const unsigned d1 = static_cast<unsigned char>(p[1]) - '0';
        if (d0 < 10) {
            if (p[1] == '\n') {
                code = int(d0);
                value = p + 2;
            } else if (d1 < 10) {
                const unsigned d2 = static_cast<unsigned char>(p[2]) - '0';
                if (p[2] == '\n') {
                    code = int(d0 * 10 + d1);
                    value = p + 3;
                } else if (d2 < 10 && p[3] == '\n') {
                    code = int(d0 * 100 + d1 * 10 + d2);
                    value = p + 4;
                }
            }
        }
    }
    if (value) {
        p = value;
    } else {
        while (p < end && *p == ' ')
            ++p;
        const char *const digits = p;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10 && p - digits < 5)
            code = code * 10 + (*p++ - '0');
        if (p == digits || p - digits > 4)
            return false;
        if (p < end && *p == '\r')
            ++p;
        if (p >= end || *p != '\n')
            return false;
        value = ++p;
    }
    // The end of a number's line: LF or CR LF right after its last character.
    auto lineEnd = [&]() {
        // Where the last byte stops numbers, a number's run has stopped before the end.
        const char *q = p;
        if ((EndStops || q < end) && *q == '\r')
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
        // Where the file's last byte is no digit, sign or point, a number that starts before
        // the end stops before it.
        if (EndStops && p >= end)
            return false;
        const bool negative = (EndStops || p < end) && *p == '-';
        if (negative)
            ++p;
        // Whole digits, then the fraction's; unsigned, so that too many digits wrap harmlessly
        // before they are refused. Each byte is read once: its digit value decides.
        unsigned long long mantissa = 0;
        // A run of digits; returns the value of the byte that ends it less '0' (a point gives
        // Point), or NotDigit at the end of the bytes.
        constexpr unsigned Point = unsigned('.') - '0', NotDigit = 10;
        auto digitRun = [&] {
            if constexpr (EndStops) {
                unsigned d = unsigned(static_cast<unsigned char>(*p)) - '0';
                for (; d < 10; d = unsigned(static_cast<unsigned char>(*++p)) - '0')
                    mantissa = mantissa * 10 + d;
                return d;
            } else {
                for (; p < end; ++p) {
                    const unsigned d = unsigned(static_cast<unsigned char>(*p)) - '0';
                    if (d >= 10)
                        return d;
                    mantissa = mantissa * 10 + d;
                }
                return NotDigit;
            }
        };
        const char *const whole = p;
        const unsigned after = digitRun();
        long long count = p - whole, fraction = 0;
        if (after == Point) {
            const char *const first = ++p;
            digitRun();
            fraction = p - first;
            count += fraction;
        }
        if (count == 0 || count > 15 || !lineEnd())
            return false;
        // Exact digits divided by an exact power of ten: correctly rounded.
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
        const char *nl = findLineFeed(p, end);
        if (!nl || nl - p > limits::MaxValueLength)
            return false;
        const char *last = nl;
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
    group.Where = line + 1;
    line += 2;
    at = p;
    return true;
}

bool TDxfGroupReader::plainText(TDxfGroup &group)
{
    const char *at = FData + FPos;
    if (!readPlain<false>(group, at, FData + FSize, FLine))
        return false;
    FPos = at - FData;
    return true;
}

std::size_t TDxfGroupReader::NextPlain(TDxfGroup *out, std::size_t room, long long until)
{
    if (FBinary)
        return 0;
    return FEndStops ? nextPlain<true>(out, room, until) : nextPlain<false>(out, room, until);
}

template <bool EndStops>
std::size_t TDxfGroupReader::nextPlain(TDxfGroup *out, std::size_t room, long long until)
{
    const char *at = FData + FPos;
    const char *const end = FData + FSize;
    // The place at which a run stops, as a pointer: until may lie beyond the end.
    const char *const stop = until < FSize ? FData + std::max(until, FPos) : end;
    long long line = FLine;
    TDxfGroup *group = out, *const last = out + room;
    while (group < last) {
        if (!readPlain<EndStops>(*group, at, end, line))
            break;
        // A comment is passed over: the next group takes its place.
        if (group->Code == 999)
            continue;
        const bool runEnds = group->Code == 0 || at >= stop;
        ++group;
        if (runEnds)
            break;
    }
    FPos = at - FData;
    FLine = line;
    return std::size_t(group - out);
}

bool TDxfGroupReader::nextText(TDxfGroup &group)
{
    if (plainText(group))
        return true;
    std::string_view codeLine;
    // Blank lines at the very end of a file are no group.
    if (!readLine(codeLine))
        return false;
    const std::string_view code = trimmed(codeLine);
    if (code.empty() && FPos >= FSize)
        return false;
    int codeValue = 0;
    bool digitsOnly = !code.empty() && code.size() <= 4;
    for (std::size_t i = 0; digitsOnly && i < code.size(); ++i) {
        const char c = code[i];
        digitsOnly = c >= '0' && c <= '9';
        codeValue = codeValue * 10 + (c - '0');
    }
    if (!digitsOnly)
        throw ECadFormatError(QStringLiteral("line %1: the group code is no number").arg(FLine));
    group.Code = int(codeValue);
    group.Where = FLine;
    std::string_view value;
    if (!readLine(value))
        throw ECadFormatError(QStringLiteral("line %1: the file ends inside a group").arg(FLine));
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

bool TDxfGroupReader::nextBinary(TDxfGroup &group)
{
    if (FPos >= FSize)
        return false;
    group.Where = FPos;
    auto need = [&](long long n) {
        if (FSize - FPos < n)
            throw ECadFormatError(
                QStringLiteral("offset %1: the file ends inside a group").arg(group.Where));
    };
    if (FTwoByteCodes) {
        need(2);
        group.Code = readLe<std::uint16_t>(FData + FPos);
        FPos += 2;
    } else {
        group.Code = static_cast<unsigned char>(FData[FPos]);
        FPos += 1;
        if (group.Code == 255) {
            need(2);
            group.Code = readLe<std::uint16_t>(FData + FPos);
            FPos += 2;
        }
    }
    group.Text = {};
    group.Real = 0;
    group.Integer = 0;
    const int code = group.Code;
    switch (DxfValueType(code)) {
    case TDxfValueType::Real:
        need(8);
        group.Real = readLe<double>(FData + FPos);
        FPos += 8;
        return true;
    case TDxfValueType::Bool:
        need(1);
        group.Integer = static_cast<unsigned char>(FData[FPos]);
        FPos += 1;
        group.Real = double(group.Integer);
        return true;
    case TDxfValueType::Binary: {
        need(1);
        const int length = static_cast<unsigned char>(FData[FPos]);
        need(1 + length);
        group.Text = std::string_view(FData + FPos + 1, std::size_t(length));
        FPos += 1 + length;
        return true;
    }
    case TDxfValueType::Integer: {
        int width = 2;
        if ((code >= 90 && code <= 99) || (code >= 420 && code <= 429)
            || (code >= 440 && code <= 459) || code == 1071)
            width = 4;
        else if (code >= 160 && code <= 169)
            width = 8;
        need(width);
        group.Integer = width == 2 ? readLe<std::int16_t>(FData + FPos)
            : width == 4           ? readLe<std::int32_t>(FData + FPos)
                                   : readLe<std::int64_t>(FData + FPos);
        FPos += width;
        group.Real = double(group.Integer);
        return true;
    }
    case TDxfValueType::String: {
        const long long left = FSize - FPos;
        const long long window = std::min<long long>(left, limits::MaxValueLength + 1);
        const void *zero = std::memchr(FData + FPos, 0, std::size_t(window));
        if (!zero) {
            if (window > limits::MaxValueLength)
                throw ECadFormatError(QStringLiteral("offset %1: value longer than %2 bytes")
                                          .arg(group.Where)
                                          .arg(limits::MaxValueLength));
            throw ECadFormatError(
                QStringLiteral("offset %1: the file ends inside a group").arg(group.Where));
        }
        const long long length = static_cast<const char *>(zero) - (FData + FPos);
        group.Text = std::string_view(FData + FPos, std::size_t(length));
        FPos += length + 1;
        return true;
    }
    }
    return true;
}

} // namespace platform::cadkit
