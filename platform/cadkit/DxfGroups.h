#pragma once

#include <QByteArray>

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
TDxfValueType DxfValueType(int code);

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
};

} // namespace platform::cadkit
