#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace synchronisation {

// A label that shows its text as typed (row, error and name texts come from device and file
// data, never markup), named for tests, in the parent's font or its bold form.
QLabel *NewPlainTextLabel(QWidget *parent, const QString &name, bool bold = false);

} // namespace synchronisation
