/*
 * Builds a small set of certificates by calling the openssl program step by step in a temporary
 * folder. The constructor first writes the extension files, then makes two self-signed
 * authorities, and then a key, a request and a signed certificate for each server. Each step reads
 * files left by earlier ones, so the order is fixed. The first failure ends the constructor with
 * the error text kept and the made flag still false.
 */
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QProcess>

namespace testsupport {

TTestCertificates::TTestCertificates()
{
    // The names a server certificate is made for.
    auto extensions = [this](const char *Name, const QByteArray &Names) {
        const QString file = FDir.filePath(QLatin1String(Name));
        QFile out(file);
        // The file closes when the lambda returns, so its text is on disk before openssl reads it.
        // An empty result tells the caller that writing failed.
        if (!out.open(QIODevice::WriteOnly)
            || out.write("subjectAltName=" + Names + "\nbasicConstraints=CA:FALSE\n") < 0) {
            FError = QStringLiteral("cannot write ") + file;
            return QString();
        }
        return file;
    };
    const QString ext = extensions("ext.cnf", "DNS:localhost,IP:127.0.0.1");
    const QString otherExt = extensions("other.cnf", "DNS:other.invalid");
    if (ext.isEmpty() || otherExt.isEmpty())
        return;
    auto path = [this](const char *Name) { return FDir.filePath(QLatin1String(Name)); };
    // With -nodes the keys are stored unencrypted, so no openssl call stops to ask for a
    // passphrase.
    const QStringList ec
        = { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
              QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
    // Both authorities must exist before the signing loop, which reads their .pem and .key files.
    for (const char *ca : { "ca", "otherca" }) {
        if (!run(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
                + QStringList { QStringLiteral("-keyout"), path(ca) + QStringLiteral(".key"),
                    QStringLiteral("-out"), path(ca) + QStringLiteral(".pem"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Test authority %1").arg(QLatin1String(ca)) }))
            return;
    }
    struct TSigned
    {
        const char *Name;
        const char *Ca;
        const char *Subject;
        // Names the file passed as -extfile, because signing does not take the alternative names
        // from the request.
        QString Extensions;
    } const signedCertificates[]
        = { { "srv", "ca", "/CN=localhost", ext }, { "stranger", "otherca", "/CN=localhost", ext },
              { "othername", "ca", "/CN=other.invalid", otherExt } };
    for (const auto &[name, ca, subject, extensions] : signedCertificates) {
        if (!run(QStringList { QStringLiteral("req") } + ec
                + QStringList { QStringLiteral("-keyout"), path(name) + QStringLiteral(".key"),
                    QStringLiteral("-out"), path(name) + QStringLiteral(".csr"),
                    QStringLiteral("-subj"), QLatin1String(subject) }))
            return;
        if (!run({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                path(name) + QStringLiteral(".csr"), QStringLiteral("-CA"),
                path(ca) + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                path(ca) + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-out"), path(name) + QStringLiteral(".pem"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                extensions }))
            return;
    }
    FMade = true;
}

bool TTestCertificates::run(const QStringList &Arguments)
{
    QProcess process;
    // openssl reports errors on its error channel; merging puts them into the text read below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), Arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        FError = QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

} // namespace testsupport
