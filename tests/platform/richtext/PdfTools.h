#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the poppler command-line tools on PDF files the tests write.
namespace pdftools {

// Standard output of program with args; empty when it cannot run or fails.
inline QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString info(const QString &file, bool meta = false)
{
    return meta ? run(QStringLiteral("pdfinfo"), { QStringLiteral("-meta"), file })
                : run(QStringLiteral("pdfinfo"), { file });
}

inline int pages(const QString &file)
{
    for (const QString &line : info(file).split(u'\n')) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// Text of one page (1-based), or of the whole file when page is 0.
inline QString text(const QString &file, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << QStringLiteral("-layout") << file << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

// Rows of the pdffonts table (after its two heading lines).
inline QStringList fonts(const QString &file)
{
    QStringList rows = run(QStringLiteral("pdffonts"), { file }).split(u'\n', Qt::SkipEmptyParts);
    return rows.mid(2);
}

// True when pdffonts lists at least one font and every one is embedded ("emb" column).
inline bool allFontsEmbedded(const QString &file)
{
    const QStringList rows = fonts(file);
    if (rows.isEmpty())
        return false;
    for (const QString &row : rows) {
        // name type encoding emb sub uni id gen: emb is the fourth column from the right end.
        const QStringList cells = row.split(u' ', Qt::SkipEmptyParts);
        if (cells.size() < 7 || cells.at(cells.size() - 5) != QLatin1String("yes"))
            return false;
    }
    return true;
}

} // namespace pdftools
