#pragma once

#include "sync/network/HttpClient.h"
#include "sync/network/HttpListener.h"

#include <QByteArray>
#include <QString>

// What the library's modules offer, as tables of plain functions. No exception crosses from a
// module into the library: each function catches everything and reports a failure by its
// result (the library and a module each have their own copy of the exception classes).
namespace synchronisation {

// Every module's entry: extern "C" const void *ZokModuleTable(int Version), null for a
// version it does not offer.
inline constexpr const char *ModuleEntryName = "ZokModuleTable";

// "libSynchronisationExif.so": the EXIF functions of platform/pictures/ExifOrientation.h.
inline constexpr int ExifModuleVersion = 1;
struct TExifModuleTable
{
    int (*ReadExifOrientation)(const QString &Path);
    bool (*HasExifData)(const QString &Path);
    bool (*SetExifOrientation)(QByteArray &Bytes, int Orientation);
    bool (*WriteExifOrientation)(const QString &Path, int Orientation);
    bool (*CopyMetadata)(const QByteArray &From, QByteArray &To);
    bool (*ReplaceFileContent)(const QString &Path, const QByteArray &Bytes);
};

// "libSynchronisationHttp.so": the HTTP layer of sync/network/HttpClient.h and the listener of
// sync/network/HttpListener.h. Version 2: streamed bodies, sinks, progress, answer headers,
// the per-request redirect limit and body bound in the request and answer types, and the
// listener.
inline constexpr int HttpModuleVersion = 2;
struct THttpModuleTable
{
    // A client for Settings, null with Error set when it cannot be made.
    void *(*Create)(const THttpSettings &Settings, QString &Error);
    void (*Free)(void *Client);
    // False with Error set for anything that gives no answer (IHttpClient::Send's raise).
    // Error set: the exchange was cancelled (EHttpCancelled) when Cancelled is.
    bool (*Send)(void *Client, const THttpRequest &Request, THttpResponse &Response,
        QString &Error, bool &Cancelled);
    // A listener on 127.0.0.1, null with Error set when the port cannot be opened.
    void *(*CreateListener)(int Port, const THttpListenerHandler &Handler, QString &Error);
    int (*ListenerPort)(void *Listener);
    void (*StopListener)(void *Listener);
    void (*FreeListener)(void *Listener);
};

} // namespace synchronisation
