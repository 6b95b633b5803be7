#pragma once

#include <QString>
#include <QStringList>

namespace synchronisation {

// Runs Program with Arguments (never through a shell), waits for it without a time limit and
// returns what it wrote to its standard output and standard error, decoded from the locale's
// 8-bit encoding. Its standard input is closed. A program that cannot be started gives an
// empty text.
QString RunCommand(const QString &Program, const QStringList &Arguments);

} // namespace synchronisation
