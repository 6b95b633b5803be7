#include "sync/utils/SyncUtiles.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Exception.h"

#include <cerrno>
#include <cmath>

namespace synchronisation {

using platform::dialogs::DialogService;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

namespace {

QString captionOrTitle(const QString &Caption)
{
    return Caption.isEmpty() ? platform::dialogs::ApplicationTitle() : Caption;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and nothing else.
bool isBracedGuidText(const QString &text)
{
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return false;
    for (qsizetype i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text.at(i) != u'-' : !isHexDigit(text.at(i)))
            return false;
    }
    return true;
}

} // namespace

void ShowMessageBox(const QString &Text, const QString &Caption, int Kind)
{
    TMessageKind kind = TMessageKind::None;
    switch (Kind) {
    case 0:
        kind = TMessageKind::Information;
        break;
    case 1:
        kind = TMessageKind::Warning;
        break;
    case 2:
        kind = TMessageKind::Error;
        break;
    }
    DialogService()->ShowMessage(Text, captionOrTitle(Caption), kind);
}

bool AskYesNo(const QString &Question, const QString &Caption)
{
    return DialogService()->Ask(Question, captionOrTitle(Caption),
               { TDialogResult::Yes, TDialogResult::No }, TDialogResult::No, TMessageKind::Question)
        == TDialogResult::Yes;
}

platform::rtl::TDateTime TrimMilliseconds(platform::rtl::TDateTime Value)
{
    if (!(Value >= 0)) // also NaN
        return 0;
    constexpr qint64 msPerDay = 86400000;
    double days = std::floor(Value);
    qint64 msOfDay = std::llround((Value - days) * msPerDay);
    if (msOfDay >= msPerDay) { // within half a millisecond of the next midnight
        days += 1;
        msOfDay -= msPerDay;
    }
    if (msOfDay % 1000 == 0)
        return Value;
    return days + double(msOfDay - msOfDay % 1000) / msPerDay;
}

QUuid NewGuID()
{
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull())
        throw platform::rtl::EOSError(
            QStringLiteral("No new GUID could be made"), errno ? errno : EIO);
    return guid;
}

QString GuIDToText(const QUuid &Value, bool EmptyAsBlank)
{
    if (EmptyAsBlank && Value.isNull())
        return QString();
    return Value.toString(QUuid::WithoutBraces).toLower();
}

QUuid TextToGuID(const QString &Text)
{
    if (Text.trimmed().isEmpty())
        return QUuid();
    const QString braced = Text.startsWith(u'{') ? Text : u'{' + Text + u'}';
    if (!isBracedGuidText(braced))
        throw platform::rtl::EConvertError(
            QStringLiteral("'%1' is not a valid GUID value").arg(Text));
    return QUuid::fromString(braced);
}

} // namespace synchronisation
