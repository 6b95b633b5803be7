/*
 * Resolves test folders from environment variables at each call, so these must be set beforehand,
 * as main() does.
 */
#include "tests/support/TestSupport.h"

#include <QDir>

namespace testsupport {

QString artifactsDir(const QString &area)
{
    const QString dir = QDir(qEnvironmentVariable("ZOK_ARTIFACTS_DIR")).absoluteFilePath(area);
    QDir().mkpath(dir);
    return dir;
}

QString sourceDir()
{
    return qEnvironmentVariable("ZOK_SOURCE_DIR");
}

} // namespace testsupport
