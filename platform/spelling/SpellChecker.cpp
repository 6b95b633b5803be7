#include "platform/spelling/SpellChecker.h"

#include "platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <hunspell/hunspell.hxx>

namespace platform::spelling {

namespace {

void requireReadable(const QString &file)
{
    QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        throw platform::rtl::Exception(QStringLiteral("Cannot read \"%1\"").arg(file));
}

} // namespace

SpellChecker::SpellChecker() = default;
SpellChecker::~SpellChecker() = default;

bool SpellChecker::loadDictionaries(const QString &commonFolder)
{
    if (commonFolder.isEmpty() || !QFileInfo(commonFolder).isDir())
        return false;
    const QDir common(commonFolder);
    try {
        load(common.filePath(QStringLiteral("Dict/de_DE_frami.dic")),
            common.filePath(QStringLiteral("Dict/de_DE_frami.aff")),
            common.filePath(QStringLiteral("Common04/de_DE_user.dic")));
    } catch (const std::exception &e) {
        qDebug().noquote() << "Load SpellChecker-Dictionary" << QString::fromUtf8(e.what());
    }
    return isLoaded();
}

void SpellChecker::load(const QString &dicFile, const QString &affFile, const QString &userFile)
{
    unload();
    requireReadable(dicFile);
    requireReadable(affFile);
    auto hunspell = std::make_unique<Hunspell>(
        QFile::encodeName(affFile).constData(), QFile::encodeName(dicFile).constData());
    FUtf8 = QString::fromStdString(hunspell->get_dict_encoding())
                .compare(QLatin1String("UTF-8"), Qt::CaseInsensitive)
        == 0;
    FHunspell = std::move(hunspell);
    if (userFile.isEmpty())
        return;
    QFile user(userFile);
    if (!user.open(QIODevice::ReadOnly))
        return; // no user words yet
    for (const QString &word : readUserWords(user.readAll()))
        addWord(word);
}

QStringList SpellChecker::readUserWords(const QByteArray &bytes)
{
    QStringList words;
    bool first = true;
    for (const QByteArray &raw : bytes.split('\n')) {
        // word lists written by other tools may be ANSI rather than UTF-8
        QString line = QString::fromUtf8(raw);
        if (line.contains(QChar::ReplacementCharacter))
            line = QString::fromLatin1(raw);
        line = line.trimmed();
        if (first) {
            first = false;
            bool isCount = false;
            line.toInt(&isCount);
            if (isCount)
                continue;
        }
        const qsizetype slash = line.indexOf(u'/');
        if (slash >= 0)
            line.truncate(slash);
        line = line.trimmed();
        if (!line.isEmpty())
            words << line;
    }
    return words;
}

void SpellChecker::unload()
{
    FHunspell.reset();
}

QByteArray SpellChecker::encode(const QString &word) const
{
    return FUtf8 ? word.toUtf8() : word.toLatin1();
}

QString SpellChecker::decode(const std::string &word) const
{
    return FUtf8 ? QString::fromStdString(word)
                 : QString::fromLatin1(word.data(), qsizetype(word.size()));
}

bool SpellChecker::isValid(const QString &word) const
{
    if (!FHunspell || word.isEmpty())
        return true;
    // a word the dictionary's character set cannot hold is not in it
    if (!FUtf8) {
        for (QChar c : word) {
            if (c.unicode() > 0xFF)
                return false;
        }
    }
    return FHunspell->spell(encode(word).toStdString());
}

QStringList SpellChecker::suggest(const QString &word) const
{
    QStringList result;
    if (!FHunspell || word.isEmpty())
        return result;
    for (const std::string &s : FHunspell->suggest(encode(word).toStdString()))
        result << decode(s);
    return result;
}

void SpellChecker::addWord(const QString &word)
{
    if (!FHunspell || word.isEmpty())
        return;
    const std::string encoded = encode(word).toStdString();
    FHunspell->add(encoded);
    // A word with capitals inside ("BoRe") also brings its capitalised form ("Bore") as one
    // that may only be written in capitals, and adding that form afterwards leaves it so.
    // Removing it marks the entry, and adding it again then makes it a word of its own.
    if (!FHunspell->spell(encoded)) {
        FHunspell->remove(encoded);
        FHunspell->add(encoded);
    }
}

} // namespace platform::spelling
