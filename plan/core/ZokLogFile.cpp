/*
 * Remembers the plan name and the start time, and rethrows a drawing failure as a new
 * platform::rtl::Exception, taking Message() from one of that type and what(), read as UTF-8, from
 * others.
 */
#include "plan/core/ZokLogFile.h"

namespace plan {

TZokLogFile::TZokLogFile(TZokCad *AOwner)
    : FOwner(AOwner)
{
}

void TZokLogFile::Initialize(const QString &ADirectory, const QString &APlanName)
{
    Q_UNUSED(ADirectory);
    FPlanName = APlanName;
    FInitTime = QDateTime::currentDateTime();
}

void TZokLogFile::Log(const QString &AText)
{
    Q_UNUSED(AText);
}

void TZokLogFile::Handle_DrawEx(const std::exception &E, const TBaseShape *AObject)
{
    Q_UNUSED(AObject);
    const auto *own = dynamic_cast<const platform::rtl::Exception *>(&E);
    throw platform::rtl::Exception(own ? own->Message() : QString::fromUtf8(E.what()));
}

} // namespace plan
