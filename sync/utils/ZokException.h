#pragma once

#include "platform/rtl/Exception.h"
#include "sync/utils/ProgramLog.h"

#include <QHash>
#include <QString>
#include <QVariantList>

namespace synchronisation {

// The maker's error with a log level, an error code and the place it arose. Its message is
// the text of the error code in the module's error texts (English under code + 10000).
class EZokException : public platform::rtl::Exception
{
public:
    // languageOffset picks the language by its last three digits (1033 and 33 are English);
    // 0 takes the module's default language (German).
    EZokException(TLogLevel typ, int fehlerCode, const QString &unitName, const QString &className,
        const QString &methodName, int languageOffset = 0);
    // As above, with the loaded text used as a pattern for args ("%s", "%d", "%%").
    static EZokException CreateFmt(TLogLevel typ, int fehlerCode, const QVariantList &args,
        const QString &unitName, const QString &className, const QString &methodName,
        int languageOffset = 0);

    TLogLevel getLogLevel() const { return FTyp; }
    int getFehlerCode() const { return FFehlerCode; }
    const QString &UnitName() const { return FUnitName; }
    const QString &ClassName() const { return FClassName; }
    const QString &MethodName() const { return FMethodName; }

    // Writes the message and the place to the program log at the exception's level.
    bool log() const;

private:
    EZokException(QString message, TLogLevel typ, int fehlerCode, const QString &unitName,
        const QString &className, const QString &methodName);

    TLogLevel FTyp;
    int FFehlerCode;
    QString FUnitName;
    QString FClassName;
    QString FMethodName;
};

// The module's error texts by number (English ones at code + 10000). Empty until a program
// supplies them; the exceptions then carry empty messages.
void SetZokErrorTexts(QHash<int, QString> texts);

} // namespace synchronisation
