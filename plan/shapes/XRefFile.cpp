// The reference's file: choosing it, naming it for display and reading it with care, since
// a plan names any path it likes.
#include "plan/shapes/XRefFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plan {

bool HasPlanFileExtension(const QString &AFileName)
{
    return AFileName.endsWith(QLatin1String(".zokcad"), Qt::CaseInsensitive);
}

QString ShortenFileName(const QString &fileName, int maxLength)
{
    // Names come from this system's own folders and from plans made on Windows: the last
    // separator of either kind ends the folder, and the shortened forms keep that kind.
    const qsizetype slash
        = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = fileName.mid(slash + 1);
    if (slash < 0)
        return name;
    const QChar separator = fileName[slash];
    // The folder and each of its parents, innermost first, each with its trailing separator.
    QStringList folders;
    QString rest = fileName.left(slash);
    while (true) {
        folders.append(rest + separator);
        const qsizetype up = rest.lastIndexOf(separator);
        if (up < 0 || rest.isEmpty())
            break;
        rest = rest.left(up);
    }
    const QString up = QStringLiteral("..") + separator;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString candidate = i == 0 ? folders[i] + name : folders[i] + up + name;
        if (candidate.size() < maxLength)
            return candidate;
    }
    return name;
}

QString XRefNamePart(const QString &AFileName)
{
    const qsizetype slash = std::max(
        AFileName.lastIndexOf(QLatin1Char('/')), AFileName.lastIndexOf(QLatin1Char('\\')));
    return AFileName.mid(slash + 1);
}

namespace {

TXRefFileSignature signatureOf(const struct stat &AStat)
{
    TXRefFileSignature s;
    s.Missing = false;
    s.Regular = S_ISREG(AStat.st_mode);
    s.Size = std::int64_t(AStat.st_size);
    s.ModifiedNs = std::int64_t(AStat.st_mtim.tv_sec) * 1000000000 + AStat.st_mtim.tv_nsec;
    s.Device = std::uint64_t(AStat.st_dev);
    s.Inode = std::uint64_t(AStat.st_ino);
    return s;
}

// Closes the descriptor on every way out.
struct TDescriptor
{
    int Fd = -1;
    ~TDescriptor()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

TXRefFileSignature XRefFileSignature(const QString &AFileName)
{
    if (AFileName.isEmpty())
        return {};
    struct stat st {};
    if (::stat(QFile::encodeName(AFileName).constData(), &st) != 0)
        return {};
    return signatureOf(st);
}

bool ReadXRefFile(const QString &AFileName, QByteArray &AContent, TXRefFileSignature &ASignature)
{
    AContent.clear();
    ASignature = XRefFileSignature(AFileName);
    if (!ASignature.Regular || !HasPlanFileExtension(AFileName) || ASignature.Size < 0
        || ASignature.Size > MaxXRefFileSize)
        return false;
    TDescriptor file;
    // Non-blocking: should a pipe take the file's place after the check, opening it does
    // not wait for a writer.
    file.Fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.Fd < 0)
        return false;
    struct stat opened {};
    if (::fstat(file.Fd, &opened) != 0)
        return false;
    const TXRefFileSignature now = signatureOf(opened);
    if (!now.Regular || now.Device != ASignature.Device || now.Inode != ASignature.Inode
        || now.Size > MaxXRefFileSize)
        return false;
    ASignature = now;
    QByteArray content;
    content.resize(qsizetype(now.Size));
    qsizetype got = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(file.Fd, content.data() + got, size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += qsizetype(n);
    }
    // A file that shrank while it was read is taken as far as it went; one that grew is
    // read again on its next change.
    content.truncate(got);
    AContent = std::move(content);
    return true;
}

QString XRefContentHash(const QByteArray &AContent)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(AContent, QCryptographicHash::Sha256).toHex());
}

} // namespace plan
