/*
 * Builds exceptions whose message is looked up by error number in a process-wide table, and writes
 * them to the program log. SetZokErrorTexts fills the table and lookups read it under the same
 * mutex. The message is fixed when the exception is built, so the texts must be set before that; a
 * number without a text gives an empty message.
 */
#include "sync/utils/ZokException.h"

#include <QMutex>

namespace synchronisation {

namespace {

constexpr int englishLanguage = 33; // last digits of language id 1033
constexpr int defaultLanguage = 0;
constexpr int maxTextLength = 255;

QMutex textsMutex;
// Callers must hold textsMutex for as long as they use the returned table.
QHash<int, QString> &texts()
{
    static QHash<int, QString> t;
    return t;
}

bool loadText(int number, QString &text)
{
    QMutexLocker lock(&textsMutex);
    const auto it = texts().constFind(number);
    if (it == texts().constEnd())
        return false;
    // Cuts the stored pattern, before any arguments are filled in, so a formatted message can be
    // longer than this limit.
    text = it->left(maxTextLength);
    return true;
}

QString messageFor(int fehlerCode, int languageOffset)
{
    // Language id 1033 and offset 33 both give 33. English texts are stored 10000 higher: error 12
    // is looked up as 10012 first and then, when that is absent, as 12.
    const int language = (languageOffset != 0 ? languageOffset : defaultLanguage) % 1000;
    const bool raised = language == englishLanguage;
    QString text;
    if (loadText(raised ? fehlerCode + 10000 : fehlerCode, text))
        return text;
    if (raised && loadText(fehlerCode, text))
        return text;
    return QString();
}

// The pattern language of the loaded texts: "%s" and "%d" take the next argument, "%%" is
// a percent sign; any other sequence stays as written.
QString formatText(const QString &pattern, const QVariantList &args)
{
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%' || i + 1 >= pattern.size()) {
            result += c;
            continue;
        }
        const QChar kind = pattern.at(i + 1);
        if (kind == u'%') {
            result += u'%';
            ++i;
        } else if ((kind == u's' || kind == u'd') && next < args.size()) {
            result += kind == u'd' ? QString::number(args.at(next++).toLongLong())
                                   : args.at(next++).toString();
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

EZokException::EZokException(QString message, TLogLevel typ, int fehlerCode,
    const QString &unitName, const QString &className, const QString &methodName)
    : Exception(std::move(message))
    , FTyp(typ)
    , FFehlerCode(fehlerCode)
    , FUnitName(unitName)
    , FClassName(className)
    , FMethodName(methodName)
{
}

EZokException::EZokException(TLogLevel typ, int fehlerCode, const QString &unitName,
    const QString &className, const QString &methodName, int languageOffset)
    : EZokException(
        messageFor(fehlerCode, languageOffset), typ, fehlerCode, unitName, className, methodName)
{
}

EZokException EZokException::CreateFmt(TLogLevel typ, int fehlerCode, const QVariantList &args,
    const QString &unitName, const QString &className, const QString &methodName,
    int languageOffset)
{
    return EZokException(formatText(messageFor(fehlerCode, languageOffset), args), typ, fehlerCode,
        unitName, className, methodName);
}

bool EZokException::log() const
{
    // The message is joined on outside arg(), so a "%1" in its text is not replaced. The four
    // values go in with one call, which keeps a percent sign in one of them from being taken as a
    // placeholder.
    return TLogFileDorv::logWriteLn(FTyp,
        Message()
            + QStringLiteral("(%1) --- in unit:%2; class:%3; method:%4")
                  .arg(QString::number(FFehlerCode), FUnitName, FClassName, FMethodName));
}

void SetZokErrorTexts(QHash<int, QString> newTexts)
{
    QMutexLocker lock(&textsMutex);
    // Replaces the whole table; earlier texts are not merged in.
    texts() = std::move(newTexts);
}

} // namespace synchronisation
