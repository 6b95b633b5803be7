#include <QApplication>

// The Apple device helper's entry point; its command loop is added with the
// device access.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pomlink"));
    return 0;
}
