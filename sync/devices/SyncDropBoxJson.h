#pragma once

#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// The Dropbox client's texts: paths in the API's form, JSON written as plain ASCII, answers
// read with their ".tag" member names as "tag", the readers of metadata, accounts and error
// answers, and the answers as the debug log may show them.
namespace synchronisation {

class TSyncDropBox;
class TSyncDropBoxFileInfo;
struct TSyncDropBoxAccountInfo;

// "", "/" and "\" give "" (the app folder's root); otherwise "\" becomes "/" and the path
// gets one leading "/" when it has none.
QString ToDropBoxPath(const QString &Path);

// The members of a request's argument object, in the order they are written.
using TDropBoxArguments = QList<QPair<QString, QJsonValue>>;

// Compact JSON in which every character from 127 (DEL) up is a \u escape (surrogate pairs
// above the basic plane) and control characters are escaped: plain visible ASCII, also for a
// header value.
QByteArray DropBoxJsonText(const TDropBoxArguments &Members);

// Parses an answer as a JSON object; member names ".tag" (letter case ignored) become "tag"
// at every depth, values stay as they are. False for anything that is no JSON object.
bool DropBoxReadAnswer(const QByteArray &Text, QJsonObject &Object);

// The answer as the debug log shows it: the values of members that carry tokens, codes, an
// e-mail address or a pass phrase replaced by "***"; a text that is no JSON object by its
// length only.
QString DropBoxLogText(const QByteArray &Answer);

// The API's time stamp "yyyy-MM-ddThh:mm:ssZ" as its date and time of day, without a zone
// conversion. A text that cannot be read, or a date that does not exist, gives 0 with a
// warning in the log that shows From.
platform::rtl::TDateTime DropboxTimeToDateTime(const QString &Text, const QJsonObject &From);

// What the answer of an HTTP 409 says. Status, tag and message keep their defaults (409,
// "endpoint_specific", "Unknown endpoint-specific error.") as far as the text cannot be read.
struct TDropBoxEndpointError
{
    int Status = 409;
    QString Tag = QStringLiteral("endpoint_specific");
    QString Message = QStringLiteral("Unknown endpoint-specific error.");
    // The error concerns the destination path of the operation, not its source path.
    bool DestinationPath = false;
};
TDropBoxEndpointError DropBoxReadEndpointError(const QByteArray &Text);

// The readers of answer objects.
class TSyncDropBoxReader
{
public:
    // One metadata object: "tag", "rev", "size", the two times, "name", "path_display".
    // Anything that is no object raises EDropBoxParseException with the client's Status.
    static std::unique_ptr<TSyncDropBoxFileInfo> ReadFileInfo(
        const QJsonValue &Value, TSyncDropBox *From, int Status);
    // The account answer into Info; Success set, PhotoUrl cleared.
    static void ReadAccount(const QJsonObject &Answer, TSyncDropBoxAccountInfo &Info);
};

} // namespace synchronisation
