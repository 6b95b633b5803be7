#pragma once

#include "plan/shapes/ShapeErrorLog.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>

namespace plan {

class TBaseShape;
class TZokCad;

// The plan editor's error dump: a text file into which the control and its shapes write what
// they know when drawing a shape fails, together with one emergency copy of the plan. It
// writes nothing until the control has been given a folder (TZokCad::SetErrorDumpFile). The
// file is opened and closed for every line, in Windows-1252 with CR LF line ends, so that a
// crash right after a line still leaves it on disk. Nothing here ever raises except
// Handle_DrawEx, which raises on purpose.
class TZokLogFile : public TShapeErrorLog
{
public:
    // AOwner may be null: the dump then has no plan details and no backup.
    explicit TZokLogFile(TZokCad *AOwner);

    // Takes the time and the plan name; when ADirectory exists, the dump file
    // "ErrorDump_<y>_<m>_<d>_<h>_<n>_<s>.txt" there becomes the log's file and the log is
    // enabled. A missing folder leaves file name and enabled state as they were.
    void Initialize(const QString &ADirectory, const QString &APlanName);
    // Appends one line (with the header first when the file is new); file errors are
    // swallowed.
    void Log(const QString &AText) override;
    // The shape's diagnostic lines, each as a line of its own.
    void DumpShape(const TBaseShape *AShape);
    // Saves the plan once beside the dump (same name, ".zokcad") through the backup writer.
    // While the log is disabled there is no dump and so no place for a copy: nothing is
    // saved, and the one backup is kept for a failure after Initialize.
    void BackUP();
    // Writes the plan to the file named; the plan files install it (TZokCad::SetErrorDumpFile).
    // Without one the backup is not written.
    using TBackUpWriter = std::function<void(const QString &AFileName)>;
    void SetBackUpWriter(TBackUpWriter AWriter) { FBackUpWriter = std::move(AWriter); }
    // Records the failure with a dump of the shape, saves the one backup and raises a new
    // exception that carries the message, so the caller's drawing ends as it would have.
    [[noreturn]] void Handle_DrawEx(const std::exception &E, const TBaseShape *AObject) override;
    void SetMarker(const QString &AMarker) override { FMarker = AMarker; }

    bool Enabled() const { return FEnabled; }
    const QString &FullFileName() const { return FFullFileName; }
    const QString &PlanName() const { return FPlanName; }
    platform::rtl::TDateTime InitTime() const { return FInitTime; }
    bool BackUpSaved() const { return FBackUpSaved; }
    TZokCad *Owner() const { return FOwner; }

    // Added to the exception line; empty unless a caller sets it.
    QString FMarker;

private:
    // The 18 lines that open a new dump file, with CR LF ends, in Windows-1252.
    QByteArray Header_DUMP() const;
    // Appends the bytes to the dump file, writing the header first when the file is new.
    void appendToFile(const QByteArray &ALines);

    TZokCad *FOwner;
    bool FEnabled = false;
    QString FFullFileName;
    QString FPlanName;
    platform::rtl::TDateTime FInitTime = 0;
    bool FBackUpSaved = false;
    TBackUpWriter FBackUpWriter;
};

} // namespace plan
