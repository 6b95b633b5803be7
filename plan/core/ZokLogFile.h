#pragma once

#include "platform/rtl/Exception.h"

#include <QDateTime>
#include <QString>

namespace plan {

class TBaseShape;
class TZokCad;

// The plan editor's error dump: a text file into which the control and its shapes write what
// they know when drawing a shape fails, together with one emergency copy of the plan. It
// writes nothing until the control has been given a folder (TZokCad::SetErrorDumpFile).
class TZokLogFile
{
public:
    explicit TZokLogFile(TZokCad *AOwner);

    void Initialize(const QString &ADirectory, const QString &APlanName);
    void Log(const QString &AText);

    // Records the failure with a dump of the shape, saves the one backup and raises a new
    // exception that carries the message, so the caller's drawing ends as it would have.
    [[noreturn]] void Handle_DrawEx(const std::exception &E, const TBaseShape *AObject);

    bool Enabled() const { return FEnabled; }
    const QString &FullFileName() const { return FFullFileName; }

    // Added to the exception line; empty unless a caller sets it.
    QString FMarker;

private:
    TZokCad *FOwner;
    bool FEnabled = false;
    QString FFullFileName;
    QString FPlanName;
    QDateTime FInitTime;
    bool FBackUpSaved = false;
};

} // namespace plan
