#pragma once

#include <QString>

namespace testsupport {

// Folder under build/artifacts/ where a test leaves files for a person to look at;
// created on first use.
QString artifactsDir(const QString &area);

// Root of the source tree (fixtures live under tests/fixtures).
QString sourceDir();

} // namespace testsupport
