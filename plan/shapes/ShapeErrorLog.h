#pragma once

#include <QString>

#include <exception>

namespace plan {

class TBaseShape;

// Where shapes report what went wrong while they were drawn: the plan control's error dump.
class TShapeErrorLog
{
public:
    virtual ~TShapeErrorLog() = default;

    // Appends one line; never raises.
    virtual void Log(const QString &AText) = 0;
    // Records the failure with a dump of the shape and raises a new exception that carries
    // the message, so the caller's drawing ends as it would have.
    [[noreturn]] virtual void Handle_DrawEx(const std::exception &E, const TBaseShape *AObject) = 0;
    // The step a drawing routine is at, reported with a failure that happens in it.
    virtual void SetMarker(const QString &AMarker) = 0;
};

// The class name of a plan object as the dump writes it: the C++ class name without its
// namespace ("TPolyAngle"); empty for null.
QString ShapeClassName(const TBaseShape *AShape);

} // namespace plan
