#pragma once

class QColor;
class QLabel;
class QString;
class QWidget;

namespace checklists {

// A filled band of a dialog (header or footer) with the object name; a height of 0 or less
// leaves the height to the layout.
QWidget *DialogBand(QWidget *Parent, const char *Name, int Height, const QColor &Color);
// A label in the parent's bold font.
QLabel *BoldLabel(QWidget *Parent, const char *Name);

} // namespace checklists
