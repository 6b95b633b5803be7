#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <string_view>

namespace platform::cadkit {

// One group of a DXF file: its code and value. Text values point into the file's bytes;
// numbers are converted as the code's type asks. Where is the line (text files) or the byte
// offset (binary files) of the group, for messages.
struct TDxfGroup
{
    int Code = 0;
    std::string_view Text;
    double Real = 0;
    long long Integer = 0;
    long long Where = 0;
};

enum class TDxfValueType { String, Real, Integer, Bool, Binary };

namespace detail {
constexpr TDxfValueType dxfValueTypeOf(int code)
{
    if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239)
        || (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059))
        return TDxfValueType::Real;
    if ((code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 289)
        || (code >= 370 && code <= 389) || (code >= 400 && code <= 409)
        || (code >= 420 && code <= 429) || (code >= 440 && code <= 459)
        || (code >= 1060 && code <= 1071))
        return TDxfValueType::Integer;
    if (code >= 290 && code <= 299)
        return TDxfValueType::Bool;
    if ((code >= 310 && code <= 319) || code == 1004)
        return TDxfValueType::Binary;
    return TDxfValueType::String;
}

inline constexpr auto dxfValueTypes = [] {
    std::array<TDxfValueType, 1072> t {};
    for (int c = 0; c < int(t.size()); ++c)
        t[std::size_t(c)] = dxfValueTypeOf(c);
    return t;
}();
} // namespace detail

// The type of a group code's value, by table: it is asked for every group.
inline TDxfValueType DxfValueType(int code)
{
    return code >= 0 && code < int(detail::dxfValueTypes.size())
        ? detail::dxfValueTypes[std::size_t(code)]
        : TDxfValueType::String;
}

// Reads the groups of a DXF file one by one, text or binary (by the binary sentinel). Raises
// ECadFormatError for a code that is no number, a number that is no number, a value above
// the length limit or a file that ends inside a group. 999 comments are passed over.
class TDxfGroupReader
{
public:
    explicit TDxfGroupReader(const QByteArray &bytes);

    // The next group; false at the end of the bytes.
    bool Next(TDxfGroup &group)
    {
        // Most groups of a text file take the plain form.
        if (!FBinary && plainText(group) && group.Code != 999)
            return true;
        return nextGeneral(group);
    }
    // Reads groups into out, up to room of them, as Next would while they take the common
    // form of a text file; a group of another form is left for Next. Stops after a group 0 and
    // after the group with which the position reaches until. Returns how many were read.
    std::size_t NextPlain(TDxfGroup *out, std::size_t room, long long until);
    bool IsBinary() const { return FBinary; }
    // Bytes consumed so far.
    long long Position() const { return FPos; }
    long long Size() const { return FSize; }
    // "line 12" or "offset 345", for messages.
    QString Where(const TDxfGroup &group) const;
    // The same for the place reached so far.
    QString WhereNow() const;

private:
    bool plainText(TDxfGroup &group);
    // The same, taken into its callers; used in this reader's own source only. EndStops: the
    // file's last byte ends every number, so that a run of digits needs no check for the end.
    // It reads from at, before end, and moves at and the line count past the group: a run of
    // groups keeps them where no group's values can reach them.
    template <bool EndStops>
    static inline bool readPlain(
        TDxfGroup &group, const char *&at, const char *end, long long &line);
    template <bool EndStops>
    std::size_t nextPlain(TDxfGroup *out, std::size_t room, long long until);
    bool nextGeneral(TDxfGroup &group);
    bool nextText(TDxfGroup &group);
    bool nextBinary(TDxfGroup &group);
    bool readLine(std::string_view &line);

    const char *FData;
    long long FSize;
    long long FPos = 0;
    long long FLine = 0;
    bool FBinary = false;
    bool FTwoByteCodes = true;
    bool FEndStops = false;
};

} // namespace platform::cadkit
