#include <QApplication>

// The checklist program's entry point. Start-up (data folders, database, windows)
// is added here step by step; until the main window exists the program starts and
// ends cleanly.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellix"));
    QApplication::setOrganizationName(QStringLiteral("Zok GmbH"));
    return 0;
}
