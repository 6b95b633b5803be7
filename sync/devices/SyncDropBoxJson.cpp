/*
 * Translates between the client's values and the API's JSON in both directions. A request's
 * members become ASCII text in their given order. An answer is parsed and its ".tag" names become
 * "tag", the name that the metadata and error readers look for. ReadFileInfo therefore needs a
 * value that has been through DropBoxReadAnswer, while DropBoxReadEndpointError takes the raw text
 * and does that step itself. JSON shown in the log or in a parse error passes through masked
 * first, which hides secrets by member name.
 */
#include "sync/devices/SyncDropBoxJson.h"

#include "sync/devices/SyncDropBox.h"
#include "sync/utils/SyncLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cstdio>

namespace synchronisation {

namespace {

// Rebuilds arrays and objects recursively, since a member's name cannot be changed in place;
// texts, numbers, booleans and null end the recursion and come back as they are.
QJsonValue renamedTags(const QJsonValue &Value)
{
    if (Value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : Value.toArray())
            array.append(renamedTags(element));
        return array;
    }
    if (!Value.isObject())
        return Value;
    QJsonObject object;
    const QJsonObject source = Value.toObject();
    for (auto it = source.begin(); it != source.end(); ++it) {
        const QString name = it.key().compare(QLatin1String(".tag"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("tag")
            : it.key();
        object.insert(name, renamedTags(it.value()));
    }
    return object;
}

// Members whose values the log never shows.
bool secretMember(const QString &Name)
{
    // Whole names are compared, so "country_code" is not taken for "code". A new kind of secret
    // has to be added here, as masked shows every member that is not listed.
    static const char *const names[] = { "access_token", "refresh_token", "id_token", "code",
        "code_verifier", "email", "pass_phrase", "passphrase", "password" };
    for (const char *name : names)
        if (Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The value of a secret member is replaced whole, even when it is an object or array; other
// members are searched at every depth. Only a member name marks a secret, so a bare text or number
// comes back unchanged.
QJsonValue masked(const QJsonValue &Value)
{
    if (Value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : Value.toArray())
            array.append(masked(element));
        return array;
    }
    if (!Value.isObject())
        return Value;
    QJsonObject object = Value.toObject();
    // This writes into the local copy; the caller's object keeps the real values.
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = secretMember(it.key()) ? QJsonValue(QStringLiteral("***")) : masked(it.value());
    return object;
}

QString jsonText(const QJsonObject &Object)
{
    return QString::fromUtf8(QJsonDocument(Object).toJson(QJsonDocument::Compact));
}

// The member "tag" of the member Name inside Object, when both are there.
bool innerTag(const QJsonObject &Object, const QString &Name, QString &Tag)
{
    const QJsonValue inner = Object.value(Name);
    if (!inner.isObject())
        return false;
    const QJsonValue tag = inner.toObject().value(QLatin1String("tag"));
    if (!tag.isString())
        return false;
    // Tag is written only on success, so the caller's earlier value survives a false result.
    Tag = tag.toString();
    return true;
}

// A size: a whole JSON number, or a text holding one; 0 otherwise.
std::uint64_t sizeValue(const QJsonValue &Value)
{
    if (Value.isString()) {
        bool ok = false;
        const qlonglong size = Value.toString().toLongLong(&ok);
        return ok && size >= 0 ? std::uint64_t(size) : 0;
    }
    if (!Value.isDouble())
        return 0;
    // toInteger gives the -1 passed here for a number that is not whole, so 1.5 ends as 0, as a
    // negative size does.
    const qint64 whole = Value.toInteger(-1);
    return whole >= 0 ? std::uint64_t(whole) : 0;
}

} // namespace

QString ToDropBoxPath(const QString &Path)
{
    if (Path.isEmpty() || Path == u"/" || Path == u"\\")
        return QString();
    QString path = Path;
    // Replacing comes before the test for a leading slash: "\docs\a.txt" becomes "/docs/a.txt" and
    // gets no second slash in front.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

QByteArray DropBoxJsonText(const TDropBoxArguments &Members)
{
    // Each member through Qt's writer on its own, so that the order stays.
    QString text = QStringLiteral("{");
    for (const auto &[name, value] : Members) {
        if (text.size() > 1)
            text += QLatin1Char(',');
        // QJsonDocument writes only arrays and objects, and a QJsonObject would sort its members
        // by name. A two-element array gets both name and value escaped without that.
        QJsonArray pair { name, value };
        QString written = QString::fromUtf8(QJsonDocument(pair).toJson(QJsonDocument::Compact));
        // "[name,value]" -> "name:value"; the name is a string, so its end is the first
        // quotation mark that no backslash escapes.
        written = written.mid(1, written.size() - 2);
        // For the name "path" and the value "/a" the text is now "path","/a" with its quotation
        // marks. The search stops at index 5, left(6) is the quoted name, index 6 is the comma
        // that the colon replaces, and mid(7) is the value. A backslash skips two characters, so
        // an escaped quotation mark does not end the name.
        qsizetype end = 1;
        while (end < written.size() && written.at(end) != QLatin1Char('"'))
            end += written.at(end) == QLatin1Char('\\') ? 2 : 1;
        text += written.left(end + 1) + QLatin1Char(':') + written.mid(end + 2);
    }
    text += QLatin1Char('}');
    QByteArray ascii;
    ascii.reserve(text.size());
    // Outside strings JSON has ASCII only, so every other character is inside one. DEL is
    // escaped as well: the text also goes into a header line.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x7f) {
            ascii.append(char(unit));
        } else {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(unit));
            ascii.append(escape, 6);
        }
    }
    return ascii;
}

bool DropBoxReadAnswer(const QByteArray &Text, QJsonObject &Object)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(Text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // Object is assigned only here, so a false result leaves the caller's object as it was.
    Object = renamedTags(document.object()).toObject();
    return true;
}

QString DropBoxLogText(const QByteArray &Answer)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(Answer, &error);
    // Without a parsed object there are no member names to mask by, so none of the text is shown.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("(%1 bytes, no JSON object)").arg(Answer.size());
    return jsonText(masked(document.object()).toObject());
}

platform::rtl::TDateTime DropboxTimeToDateTime(const QString &Text, const QJsonObject &From)
{
    // The whole text has to fit: a fraction of a second, or an offset such as "+01:00" in place of
    // "Z", is not accepted.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
    const QRegularExpressionMatch match = pattern.match(Text);
    if (!match.hasMatch()) {
        LogMessage(syncLogWarnings, QStringLiteral("DropboxTimeToDateTime(..) -> couldn't parse!"),
            jsonText(masked(From).toObject()));
        return 0;
    }
    auto part = [&](int Index) { return match.captured(Index).toInt(); };
    platform::rtl::TDateTime value = 0;
    if (!platform::rtl::TryEncodeDateTime(
            part(1), part(2), part(3), part(4), part(5), part(6), 0, value)) {
        // The exception only carries its text into the log and is not thrown, so an unreadable
        // time does not stop the reading of its item.
        const platform::rtl::EConvertError error(
            QStringLiteral("'%1' is not a valid date and time").arg(Text));
        LogExceptionText(QStringLiteral("DropboxTimeToDateTime(..) -> parse-error!"), error,
            syncLogWarnings, jsonText(masked(From).toObject()));
        return 0;
    }
    return value;
}

TDropBoxEndpointError DropBoxReadEndpointError(const QByteArray &Text)
{
    TDropBoxEndpointError result;
    QJsonObject answer;
    if (!DropBoxReadAnswer(Text, answer))
        return result;
    result.Message = answer.value(QLatin1String("error_summary")).toString();
    const QJsonValue errorValue = answer.value(QLatin1String("error"));
    if (!errorValue.isObject())
        return result;
    const QJsonObject error = errorValue.toObject();
    const QJsonValue tagValue = error.value(QLatin1String("tag"));
    if (!tagValue.isString())
        return result;
    const QString tag = tagValue.toString();
    const QJsonValue reasonValue = error.value(QLatin1String("reason"));
    QJsonObject lookIn = error;
    // A "reason" object is tested first and decides whatever the tag is. An error with the tag
    // "to" and the member "to": {"tag": "conflict"} has no reason, so lookIn stays the error
    // itself, and the result is 409002, DestinationPath true and Tag "conflict".
    if (reasonValue.isObject() || tag == u"to") {
        result.Status = 409002;
        result.DestinationPath = true;
        if (reasonValue.isObject())
            lookIn = reasonValue.toObject();
    } else if (tag == u"path_write" || tag == u"from_write") {
        result.Status = 409002;
    } else if (tag == u"path" || tag == u"path_lookup" || tag == u"from_lookup") {
        result.Status = 409001;
    } else {
        // A tag outside these groups is itself the final one, so it is reported directly and no
        // inner tag is looked for.
        result.Status = 409000;
        result.Tag = tag;
        return result;
    }
    // The detail sits in a member named like the tag: {"tag": "path", "path": {"tag":
    // "not_found"}} gives "not_found". Without such a member Tag keeps its default.
    QString inner;
    if (innerTag(lookIn, tag, inner))
        result.Tag = inner;
    return result;
}

std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBoxReader::ReadFileInfo(
    const QJsonValue &Value, TSyncDropBox *From, int Status)
{
    if (!Value.isObject()) {
        // A bare value cannot be a JSON document, so it is wrapped in an array for writing; the
        // cut at 1000 characters bounds the message.
        QJsonArray wrapped;
        wrapped.append(masked(Value));
        const QString shown = QString::fromUtf8(
            QJsonDocument(wrapped).toJson(QJsonDocument::Compact)).left(1000);
        throw EDropBoxParseException(
            QStringLiteral("The metadata is no JSON object.\r\n\r\n") + shown, From, Status);
    }
    const QJsonObject object = Value.toObject();
    auto item = std::make_unique<TSyncDropBoxFileInfo>(From);
    // Unknown members are skipped and absent ones leave the item's defaults, such as size 0 and
    // time 0.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString &name = it.key();
        const QJsonValue value = it.value();
        if (name == u"tag") {
            // Any other tag leaves both flags false, which is how a file is told apart.
            item->FIsDeleted = value.toString() == u"deleted";
            item->FIsDir = value.toString() == u"folder";
        } else if (name == u"rev") {
            item->FRevision = value.toString();
        } else if (name == u"size") {
            item->FSizeByte = sizeValue(value);
        } else if (name == u"server_modified") {
            item->FServerModified = DropboxTimeToDateTime(value.toString(), object);
        } else if (name == u"client_modified") {
            item->FClientModified = DropboxTimeToDateTime(value.toString(), object);
        } else if (name == u"name") {
            item->FName = value.toString();
        } else if (name == u"path_display") {
            item->FPath = value.toString();
        }
    }
    // The lower-case copies are made after the loop, when name and path are final.
    item->LName = item->FName.toLower();
    item->LPath = item->FPath.toLower();
    return item;
}

void TSyncDropBoxReader::ReadAccount(const QJsonObject &Answer, TSyncDropBoxAccountInfo &Info)
{
    Info.PhotoUrl.clear();
    // A member missing from the answer leaves its old value in Info. QJsonObject iterates in key
    // order, so a "name" object is read after a plain "display_name" and its inner display name
    // wins.
    for (auto it = Answer.begin(); it != Answer.end(); ++it) {
        const QString &name = it.key();
        const QJsonValue value = it.value();
        const bool isTrue = value.isBool() && value.toBool();
        if (name == u"account_id")
            Info.AccountID = value.toString();
        else if (name == u"disabled")
            Info.AccountDisabled = isTrue;
        else if (name == u"referral_link")
            Info.ReferralLink = value.toString();
        else if (name == u"display_name")
            Info.DisplayName = value.toString();
        else if (name == u"country")
            Info.CountryCode = value.toString();
        else if (name == u"email")
            Info.EMail = value.toString();
        else if (name == u"email_verified")
            Info.EMailVerified = isTrue;
        else if (name == u"is_paired")
            Info.IsPaired = isTrue;
        else if (name == u"name" && value.isObject())
            Info.DisplayName = value.toObject().value(QLatin1String("display_name")).toString();
    }
    // Success means that the object was read, not that a particular member was present.
    Info.Success = true;
}

} // namespace synchronisation
