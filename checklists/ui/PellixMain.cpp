/*
 * Sets up the Qt application object and its names before RunPellix, whose result is the exit code.
 */
#include "checklists/ui/PellixStart.h"

#include <QApplication>

// The checklist program's entry point.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellix"));
    QApplication::setOrganizationName(QStringLiteral("Zok GmbH"));
    return checklists::RunPellix();
}
