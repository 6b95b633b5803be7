#include "tests/support/TestSupport.h"

#include <QDir>

namespace testsupport {

QString artifactsDir(const QString &area)
{
    QString root = qEnvironmentVariable("ZOK_ARTIFACTS_DIR");
    if (root.isEmpty())
        root = QDir::current().absoluteFilePath(QStringLiteral("artifacts"));
    const QString dir = QDir(root).absoluteFilePath(area);
    QDir().mkpath(dir);
    return dir;
}

QString sourceDir()
{
    return qEnvironmentVariable("ZOK_SOURCE_DIR");
}

} // namespace testsupport
