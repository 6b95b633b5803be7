#pragma once

#include "sync/devices/ApplePathInfo.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

// The file operations of the direct Apple access on one service of a device: path queries,
// listing, create, rename, remove, stream transfers and copies between the device and this
// computer. All but the stream transfers hold the device lock and start the service first;
// the stream transfers use the service's current connection as it is.
namespace synchronisation::apple::direct {

class TAppleService;

std::shared_ptr<TApplePathInfo> ApplePathInfo(TAppleService &Service, const QString &Path);
bool ApplePathExists(TAppleService &Service, const QString &Path);
QStringList ApplePathChilds(TAppleService &Service, const QString &Path, bool IncludeHidden);
void AppleCreateDirectory(TAppleService &Service, const QString &Path);
void AppleRenamePath(TAppleService &Service, const QString &OldPath, const QString &NewPath);
// A link is removed itself; only real folders are emptied first.
void AppleRemovePath(TAppleService &Service, const QString &Path);
// True only when the whole file reached DesStream (positioned at 0 afterwards) within the
// largest transfer the library takes (NetworkMaxTransferSize).
bool AppleFileFromDeviceToComputer(
    TAppleService &Service, const QString &FullSrcPath, QIODevice &DesStream);
// True only when every byte of SrcStream from its position on was written.
bool AppleFileFromComputerToDevice(
    TAppleService &Service, const QString &FullDesPath, QIODevice &SrcStream);
// Copies never raise: failures are logged and give false. Device names that would leave the
// local target folder are refused; links on the device are skipped.
bool AppleCopyFromDeviceToComputer(
    TAppleService &Service, const QString &FullSrcPath, const QString &FullDesPath);
bool AppleCopyFromComputerToDevice(
    TAppleService &Service, const QString &FullSrcPath, const QString &FullDesPath);

// Whether a name from a device can be a local file name: not empty, ".", "..", and without
// "/", "\" or NUL.
bool IsSafeDeviceName(const QString &Name);

// The size of the transfer buffer.
inline constexpr std::uint32_t AppleTransferBufferSize = 655360;

} // namespace synchronisation::apple::direct
