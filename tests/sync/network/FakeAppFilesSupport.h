#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The file side of a mobile app as the tests need it: answers the library's file requests
// (kinds 2 to 12) from a folder that stands for the app's data folder ("AppData.db3",
// "Images/..."), in the request and answer layout of the network file access, written here
// with its own byte code.
namespace fakeapp {

// The answer to one request; the folder changes as a put, rename, remove or upload says.
QByteArray AnswerRequest(const QByteArray &Request, const QString &Folder);

// Answer pieces: kind and ok byte, then the data.
QByteArray OkHeader(std::uint8_t Kind);
QByteArray ErrorAnswer(
    std::uint8_t Kind, std::int32_t Code, const QByteArray &Desc = {}, const QByteArray &Text = {});
QByteArray Int64Bytes(std::int64_t Value);
// The 7-byte time stamp (year as 16 bits, then month, day, hour, minute, second).
QByteArray TimeStampBytes(int Year, int Month, int Day, int Hour, int Minute, int Second);

// The request's kind and its first text argument.
std::uint8_t RequestKind(const QByteArray &Request);
QString RequestPath(const QByteArray &Request);

} // namespace fakeapp
