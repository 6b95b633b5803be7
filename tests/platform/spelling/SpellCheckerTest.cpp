#include "platform/spelling/SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::spelling::SpellChecker;

namespace {

QStringList debugLines;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    debugLines << message;
}

// A common folder laid out as the program expects it, with the system's German dictionary
// linked in and an optional user word list.
class CommonFolder
{
public:
    explicit CommonFolder(bool withDictionary = true, const QByteArray &userWords = {})
    {
        const QDir root(dir.path());
        root.mkpath(QStringLiteral("Dict"));
        root.mkpath(QStringLiteral("Common04"));
        if (withDictionary) {
            for (const char *ext : { ".dic", ".aff" }) {
                QFile::link(QStringLiteral(HUNSPELL_DICT_DIR "/de_DE_frami") + QLatin1String(ext),
                    root.filePath(QStringLiteral("Dict/de_DE_frami") + QLatin1String(ext)));
            }
        }
        if (!userWords.isNull()) {
            QFile user(root.filePath(QStringLiteral("Common04/de_DE_user.dic")));
            EXPECT_TRUE(user.open(QIODevice::WriteOnly));
            user.write(userWords);
        }
    }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

class MessageCapture
{
public:
    MessageCapture()
    {
        debugLines.clear();
        previous = qInstallMessageHandler(collect);
    }
    ~MessageCapture() { qInstallMessageHandler(previous); }

private:
    QtMessageHandler previous;
};

} // namespace

TEST(SpellCheckerTest, GermanWordsWithUmlautsAndUserWords)
{
    CommonFolder common(true, QByteArray("2\nPellixwort\nBrandschutzbegehungsliste/S\n"));
    SpellChecker checker;
    ASSERT_TRUE(checker.loadDictionaries(common.path()));

    struct Case
    {
        const char *word;
        bool valid;
    };
    const Case cases[] = {
        { "Haus", true }, { "Straße", true }, { "Fluchtwege", true }, { "Hauss", false },
        { "Pellixwort", true }, // from the user word list
        { "Brandschutzbegehungsliste", true }, // flags after the slash ignored
        { "2", true }, // the count line is no word of its own, digits are valid anyway
        { "Pellixwrot", false }, { "Ωmega", false }, // outside the dictionary's character set
    };
    for (const Case &c : cases)
        EXPECT_EQ(checker.isValid(QString::fromUtf8(c.word)), c.valid) << c.word;

    const QStringList suggestions = checker.suggest(QStringLiteral("Strase"));
    EXPECT_TRUE(suggestions.contains(QStringLiteral("Straße")))
        << suggestions.join(u',').toStdString();
}

TEST(SpellCheckerTest, AnsiUserWordList)
{
    CommonFolder common(
        true, QByteArray("Prüfwörterliste\n").replace("ü", "\xfc").replace("ö", "\xf6"));
    SpellChecker checker;
    ASSERT_TRUE(checker.loadDictionaries(common.path()));
    EXPECT_TRUE(checker.isValid(QStringLiteral("Prüfwörterliste")));
}

// Hunspell files a word with capitals inside also under its capitalised form, as a form that
// may only be written in capitals; the same form listed as a word of its own must still count.
TEST(SpellCheckerTest, UserWordsThatDifferOnlyInInnerCapitals)
{
    for (const QByteArray &list : { QByteArray("BoRe\nBore\n"), QByteArray("Bore\nBoRe\n"),
             QByteArray("MwSt\nMwst\nmwst\n") }) {
        CommonFolder common(true, list);
        SpellChecker checker;
        ASSERT_TRUE(checker.loadDictionaries(common.path()));
        for (const QByteArray &word : list.split('\n')) {
            if (!word.isEmpty()) {
                EXPECT_TRUE(checker.isValid(QString::fromLatin1(word))) << word.constData();
            }
        }
        EXPECT_FALSE(checker.isValid(QStringLiteral("BoRee")));
    }
}

TEST(SpellCheckerTest, MissingDictionaryLeavesCheckingOff)
{
    MessageCapture capture;
    CommonFolder common(false);
    SpellChecker checker;
    EXPECT_FALSE(checker.loadDictionaries(common.path()));
    EXPECT_FALSE(checker.isLoaded());
    ASSERT_EQ(debugLines.size(), 1);
    EXPECT_TRUE(debugLines.first().startsWith(QStringLiteral("Load SpellChecker-Dictionary")))
        << debugLines.first().toStdString();
    // nothing is marked and nothing suggested
    EXPECT_TRUE(checker.isValid(QStringLiteral("Hauss")));
    EXPECT_TRUE(checker.suggest(QStringLiteral("Hauss")).isEmpty());
}

TEST(SpellCheckerTest, MissingCommonFolderRegistersNothing)
{
    MessageCapture capture;
    SpellChecker checker;
    EXPECT_FALSE(checker.loadDictionaries(QStringLiteral("/nonexistent/common")));
    EXPECT_FALSE(checker.loadDictionaries(QString()));
    EXPECT_TRUE(debugLines.isEmpty());
}

TEST(SpellCheckerTest, ReloadAfterFailureDropsTheOldDictionary)
{
    CommonFolder good;
    CommonFolder bad(false);
    SpellChecker checker;
    ASSERT_TRUE(checker.loadDictionaries(good.path()));
    EXPECT_FALSE(checker.isValid(QStringLiteral("Hauss")));
    MessageCapture capture;
    EXPECT_FALSE(checker.loadDictionaries(bad.path()));
    EXPECT_TRUE(checker.isValid(QStringLiteral("Hauss")));
}

TEST(SpellCheckerTest, DefaultSwitches)
{
    SpellChecker checker;
    EXPECT_TRUE(checker.CheckAsYouType);
    EXPECT_FALSE(checker.AutoCorrect);
}
