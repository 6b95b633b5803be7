// The helper program over the in-memory device library for the window's USB tests: one phone
// whose app (ZOK_USB_WINDOW_BUNDLE) holds the files of ZOK_USB_WINDOW_APP_FOLDER below
// "/Documents", attached at start. When it ends, the app's files are written below
// ZOK_USB_WINDOW_RESULT_FOLDER, so that the test sees what the run left on the phone.
#include "applehelper/AppleSupportForm.h"
#include "sync/devices/AppleHandlerDirect.h"
#include "tests/support/FakeAppleDevice.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimer>

namespace {

using testsupport::FakeAppleArea;

void writeTree(const FakeAppleArea::Node &Node, const QString &Folder)
{
    QDir().mkpath(Folder);
    for (const auto &[name, child] : Node.Children) {
        const QString path = Folder + u'/' + name;
        if (child->Type == FakeAppleArea::Node::Folder) {
            writeTree(*child, path);
        } else if (child->Type == FakeAppleArea::Node::File) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(child->Data);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    const QString bundle = qEnvironmentVariable("ZOK_USB_WINDOW_BUNDLE");
    const QString source = qEnvironmentVariable("ZOK_USB_WINDOW_APP_FOLDER");
    auto api = std::make_shared<testsupport::FakeMobileDevice>();
    auto phone = api->AddDevice(11, 4776, "udid-eleven");
    phone->SetValue(QStringLiteral("DeviceName"), QStringLiteral("iPhone Helfer"));
    phone->SetValue(QStringLiteral("UniqueDeviceID"), QStringLiteral("udid-eleven"));
    FakeAppleArea &documents = phone->AddApp(bundle, QStringLiteral("User"), QStringLiteral("3.0"));
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            documents.AddFile(
                QStringLiteral("/Documents/") + QDir(source).relativeFilePath(file.fileName()),
                file.readAll());
    }
    api->Attach(phone);

    applehelper::TAppleSupportForm form(
        arguments,
        [api] { return std::make_unique<synchronisation::apple::direct::TAppleHandlerDirect>(api); },
        [] { QCoreApplication::quit(); });
    QTimer::singleShot(0, [&form] {
        if (!form.FormCreate())
            QCoreApplication::quit();
    });
    const int result = QApplication::exec();
    form.FormDestroy();
    if (const auto root = documents.Find(QStringLiteral("/Documents")))
        writeTree(*root, qEnvironmentVariable("ZOK_USB_WINDOW_RESULT_FOLDER"));
    return result;
}
