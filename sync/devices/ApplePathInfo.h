#pragma once

#include "sync/devices/AppleHandler.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// The file information of one device path, read from the key and value texts the file
// service reports. A path info is fixed once made.
namespace synchronisation::apple::direct {

// The file kinds of "st_ifmt"; 9 is the kind of a path whose kind was not reported.
enum TApplePathKind : std::uint8_t {
    appleKindFile = 1,
    appleKindDirectory = 2,
    appleKindBlockDevice = 3,
    appleKindCharDevice = 4,
    appleKindFifo = 5,
    appleKindLink = 6,
    appleKindMask = 7,
    appleKindSocket = 8,
    appleKindNone = 9
};

class TApplePathInfo : public IApplePathInfo
{
public:
    // The form of a path that does not exist.
    static std::shared_ptr<TApplePathInfo> NotExisting(const QString &Path);
    // The form of an existing path before its pairs are read: kind 9, no times or sizes.
    explicit TApplePathInfo(const QString &Path);

    // One pair of the file service: sizes as decimal whole numbers (0 when not one), times as
    // nanoseconds since 1970 (platform::rtl::EConvertError when they cannot be read), the
    // kind by its name; other keys are skipped.
    void ReadPair(const QByteArray &Key, const QByteArray &Value);
    // Ends the reading: a directory, or a link that leads to one, gets its "/"; a link
    // counts as directory or file by what it leads to.
    void Finish(bool LinkIsDirectory, bool LinkIsFile);

    TApplePathKind Kind() const { return FKind; }
    bool IsLink() const { return FKind == appleKindLink; }

    QString FullPath() const override { return FPath; }
    platform::rtl::TDateTime ChangeTime() const override { return FChangeTime; }
    platform::rtl::TDateTime CreateTime() const override { return FCreateTime; }
    std::int64_t Blocks() const override { return FBlocks; }
    std::int64_t Size() const override { return FSize; }
    bool IsDirectory() const override { return FIsDirectory; }
    bool IsFile() const override { return FIsFile; }
    bool Exists() const override { return FExists; }

private:
    QString FPath;
    TApplePathKind FKind = appleKindNone;
    bool FIsDirectory = false;
    bool FIsFile = false;
    bool FExists = false;
    platform::rtl::TDateTime FChangeTime = 0;
    platform::rtl::TDateTime FCreateTime = 0;
    std::int64_t FBlocks = 0;
    std::int64_t FSize = 0;
};

// A time text of the file service: nanoseconds since 1970-01-01 UTC as decimal digits. Nine
// characters or fewer, or no whole number once the last nine are dropped, raise
// platform::rtl::EConvertError.
platform::rtl::TDateTime AppleTimeToDateTime(const QByteArray &Value);

} // namespace synchronisation::apple::direct
