/*
 * Collects stateless helpers for size formatting, user and session queries, debug output, JSON
 * access and small text and date checks. The JSON getters share one path lookup: a missing member
 * yields a default or an empty GUID, while a number or GUID text that is present but malformed
 * raises EConvertError. The user queries prefer the system's account entry over environment
 * variables.
 */
#include "db/BaseUtils.h"

#include "platform/rtl/Exception.h"

#include <QDebug>
#include <QJsonArray>
#include <QSysInfo>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <pwd.h>
#include <unistd.h>

namespace db {

namespace {

// The member that a dotted path names, or undefined.
QJsonValue findPath(const QJsonValue &root, const QString &path)
{
    // For "a.b" this steps into a, then b. A missing name or a non-object on the way, arrays
    // included, ends in undefined, and a key that itself contains a dot cannot be reached.
    QJsonValue current = root;
    for (const QString &name : path.split(QLatin1Char('.'))) {
        if (!current.isObject())
            return QJsonValue(QJsonValue::Undefined);
        const QJsonObject object = current.toObject();
        const auto it = object.constFind(name);
        if (it == object.constEnd())
            return QJsonValue(QJsonValue::Undefined);
        current = *it;
    }
    return current;
}

// The text of a JSON number: whole numbers without a fraction, others in their shortest
// round-trip form.
QString numberText(double value)
{
    // The 1e18 limit keeps the cast within the range of long long. 3.0 becomes "3", and 0.5 takes
    // the branch below.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e18)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// A GUID text in braces, groups of 8-4-4-4-12 hex digits; a blank text is the empty GUID.
QUuid textToGuid(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QUuid();
    const QString braced
        = text.startsWith(QLatin1Char('{')) ? text : QLatin1Char('{') + text + QLatin1Char('}');
    // 32 digits, 4 dashes and 2 braces make 38 characters. The length is tested first, so the
    // indexing below stays in range; surrounding blanks are not trimmed and fail here.
    bool ok = braced.size() == 38 && braced.endsWith(QLatin1Char('}'));
    for (qsizetype i = 1; ok && i < 37; ++i) {
        // Index 0 is the brace, so the first group fills 1 to 8 and its dash sits at 9.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        ok = dash ? braced[i] == QLatin1Char('-') : isHex(braced[i]);
    }
    if (!ok)
        throw platform::rtl::EConvertError(
            QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return QUuid::fromString(braced);
}

} // namespace

QString FormatByteSize(int64_t Size)
{
    return FormatByteSize(Size, platform::rtl::TFormatSettings::German());
}

QString FormatByteSize(int64_t Size, const platform::rtl::TFormatSettings &FormatSettings)
{
    static const char *const units[] = { " Bytes", " KB", " MB", " GB" };
    double x = double(Size);
    int unit = 0;
    // 1536 becomes 1.5 with " KB". The loop stops at the last unit, so 2048 GB stays in GB, and
    // negative sizes stay in Bytes.
    while (unit < 3 && x >= 1024) {
        x /= 1024;
        ++unit;
    }
    return platform::rtl::FloatToStrF(
               x, platform::rtl::TFloatFormat::ffNumber, 8, 2, FormatSettings)
        + QLatin1String(units[unit]);
}

QString ReadComputerName()
{
    return QSysInfo::machineHostName();
}

QString ReadUserProfileFolder()
{
    // The entry lies in storage that a later getpwuid call may overwrite, so the text is copied at
    // once. Without a usable entry the result is HOME, which may be empty.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && *pw->pw_dir)
        return QString::fromLocal8Bit(pw->pw_dir);
    return qEnvironmentVariable("HOME");
}

QString ReadUserName()
{
    // getpwuid may leave errno untouched when there is simply no entry, so an old value must not
    // be taken for its error.
    errno = 0;
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    // Saved before further calls can change errno; if it is 0, the exception reports ENOENT
    // instead.
    const int err = errno;
    const QString fromEnv = qEnvironmentVariable("USER");
    if (!fromEnv.isEmpty())
        return fromEnv;
    throw platform::rtl::EOSError(
        QStringLiteral("Der Benutzername kann nicht gelesen werden: %1")
            .arg(QString::fromLocal8Bit(std::strerror(err ? err : ENOENT))),
        err ? err : ENOENT);
}

// A session counts as remote when it was started over SSH (SSH_CONNECTION or SSH_CLIENT is
// set, which also covers X11 forwarding) or inside a remote-desktop server session (xrdp
// sets XRDP_SESSION, Chrome Remote Desktop sets CHROME_REMOTE_DESKTOP_SESSION).
bool DetectRemoteSession()
{
    for (const char *name :
        { "SSH_CONNECTION", "SSH_CLIENT", "XRDP_SESSION", "CHROME_REMOTE_DESKTOP_SESSION" }) {
        // A variable that is set but empty does not count.
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

void DebugOutputException(
    const QString &Caption, const std::exception &E, const QString &Tail) noexcept
{
    DebugOutputException(Caption, E, true, Tail);
}

void DebugOutputException(
    const QString &Caption, const std::exception &E, bool WithTail, const QString &Tail) noexcept
{
    try {
        // The program's own exceptions carry a QString message; for others what() is read as
        // UTF-8.
        const auto *own = dynamic_cast<const platform::rtl::Exception *>(&E);
        const QString message = own ? own->Message() : QString::fromUtf8(E.what());
        QString text = Caption + QStringLiteral(" # ") + message + QStringLiteral("\n\n");
        if (WithTail)
            text += Tail;
        qDebug().noquote() << text;
    } catch (...) {
        // Output must never disturb the code that reports a failure.
    }
}

void JsonAddGuid(QJsonObject &Obj, const QString &Name, const QUuid &Value)
{
    // Name is one plain key here, not a dotted path as in the getters. An existing member of that
    // name is replaced.
    Obj.insert(Name, Value.toString(QUuid::WithoutBraces).toLower());
}

int32_t JsonGetInt(const QJsonValue &Obj, const QString &Name, int32_t Default)
{
    const QJsonValue member = findPath(Obj, Name);
    // A number in quotes, such as "5", is not converted and gives Default.
    if (!member.isDouble())
        return Default;
    const double value = member.toDouble();
    // 5.0 is accepted as 5, whereas 5.5 and 2147483648 raise the error instead of being rounded or
    // cut off.
    if (value != std::trunc(value) || value < double(std::numeric_limits<int32_t>::min())
        || value > double(std::numeric_limits<int32_t>::max()))
        throw platform::rtl::EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(numberText(value)));
    return int32_t(value);
}

QString JsonGetString(const QJsonValue &Obj, const QString &Name, const QString &Default)
{
    const QJsonValue member = findPath(Obj, Name);
    if (member.isString())
        return member.toString();
    if (member.isDouble())
        return numberText(member.toDouble());
    // Booleans, null, arrays and objects end here just like a missing member.
    return Default;
}

QUuid JsonGetGuid(const QJsonValue &Obj, const QString &Name)
{
    const QJsonValue member = findPath(Obj, Name);
    // A number is let through as text and then fails the GUID check, so 5 raises EConvertError,
    // while an absent member gives the empty GUID.
    if (member.isString() || member.isDouble())
        return textToGuid(JsonGetString(Obj, Name, QString()));
    return QUuid();
}

// Checks characters only: empty text passes, and so do colon, question mark and both slashes.
bool IsValidPathText(const QString &Text)
{
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 32 || u == u'*' || u == u'"' || u == u'<' || u == u'>' || u == u'|')
            return false;
    }
    return true;
}

// Characters outside Latin-1 turn into question marks first, which the decoder then skips as well.
QString DecodeBase64Text(const QString &Text)
{
    // The lenient decoder skips characters outside the alphabet, as MIME decoders do.
    return QString::fromUtf8(QByteArray::fromBase64(Text.toLatin1()));
}

platform::rtl::TDateTime MaxDateTime(platform::rtl::TDateTime A, platform::rtl::TDateTime B)
{
    return A > B ? A : B;
}

platform::rtl::TDateTime MaxDateTime3(
    platform::rtl::TDateTime A, platform::rtl::TDateTime B, platform::rtl::TDateTime C)
{
    // Reduces three values pairwise, so the comparison rule stays in MaxDateTime alone.
    return MaxDateTime(MaxDateTime(A, B), C);
}

} // namespace db
