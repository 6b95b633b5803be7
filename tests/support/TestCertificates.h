#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A test certificate authority, a server certificate it signed for localhost and
// 127.0.0.1, one it signed for another name only, and a second authority's certificate for
// localhost and 127.0.0.1 that the first does not trust. Made with the openssl program in a
// temporary folder.
class TTestCertificates
{
public:
    TTestCertificates();
    QString CaFile() const { return FDir.filePath(QStringLiteral("ca.pem")); }
    QString ServerCert() const { return FDir.filePath(QStringLiteral("srv.pem")); }
    QString ServerKey() const { return FDir.filePath(QStringLiteral("srv.key")); }
    QString StrangerCert() const { return FDir.filePath(QStringLiteral("stranger.pem")); }
    QString StrangerKey() const { return FDir.filePath(QStringLiteral("stranger.key")); }
    QString OtherNameCert() const { return FDir.filePath(QStringLiteral("othername.pem")); }
    QString OtherNameKey() const { return FDir.filePath(QStringLiteral("othername.key")); }
    bool Made() const { return FMade; }
    const QString &Error() const { return FError; }

private:
    bool run(const QStringList &Arguments);
    QTemporaryDir FDir;
    bool FMade = false;
    QString FError;
};

} // namespace testsupport
