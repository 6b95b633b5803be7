#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace plan {

// What SelectXRefFile needs of an external reference: the loaded flag, the file it refers
// to and a refresh. The external reference object implements it.
class TXRefFileTarget
{
public:
    virtual ~TXRefFileTarget() = default;
    virtual void RefreshXREF(bool reload) = 0;

    bool FLoaded = false;
    QString FReferenceFile;
};

// The file name shortened for display: the whole path, else the path with its innermost
// folders replaced by "../" (from the inside out), whichever is first shorter than
// maxLength; else the bare name.
QString ShortenFileName(const QString &fileName, int maxLength);

// ---- Reading a referenced plan file ----

// The largest referenced plan file that is read; larger files are refused unread.
constexpr std::int64_t MaxXRefFileSize = std::int64_t(256) << 20;
// How many references may enclose one another while they are drawn.
constexpr int MaxXRefNesting = 8;

// What tells whether a referenced file changed without reading it: kind, size, time and
// identity, following links. Only regular files count as present.
struct TXRefFileSignature
{
    bool Regular = false;
    std::int64_t Size = -1;
    std::int64_t ModifiedNs = 0;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // Nothing at all is at the path (as opposed to something that is no regular file).
    bool Missing = true;

    bool operator==(const TXRefFileSignature &) const = default;
};

TXRefFileSignature XRefFileSignature(const QString &AFileName);
// Whether the name ends in ".zokcad", in any case.
bool HasPlanFileExtension(const QString &AFileName);
// The part after the last "/" or "\".
QString XRefNamePart(const QString &AFileName);
// The whole file when it is a regular file with the plan extension of at most
// MaxXRefFileSize bytes: opened without blocking (a pipe or device never holds the reader
// up), and the file opened must be the file checked before. False, with the content empty,
// otherwise; ASignature is what was found at the path.
bool ReadXRefFile(const QString &AFileName, QByteArray &AContent, TXRefFileSignature &ASignature);
// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
QString XRefContentHash(const QByteArray &AContent);

} // namespace plan
