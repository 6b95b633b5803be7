// The spell checker's user word list: the input is the list file, read against a small
// dictionary, so that the words reach Hunspell as the editor's checker would take them.
#include "../FuzzSupport.h"

#include "platform/spelling/SpellChecker.h"

using platform::spelling::SpellChecker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString dic = fuzzsupport::WriteWorkFile(
        QStringLiteral("fuzz.dic"), QByteArrayLiteral("3\nHaus\nMaus\nBaum\n"));
    static const QString aff
        = fuzzsupport::WriteWorkFile(QStringLiteral("fuzz.aff"), QByteArrayLiteral("SET UTF-8\n"));
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    const QStringList words = SpellChecker::readUserWords(bytes);
    for (const QString &word : words) {
        FUZZ_CHECK(!word.isEmpty());
        FUZZ_CHECK(word == word.trimmed());
        FUZZ_CHECK(!word.contains(u'/') && !word.contains(u'\n'));
    }
    static SpellChecker checker;
    checker.load(dic, aff, fuzzsupport::WriteWorkFile(QStringLiteral("user.dic"), bytes));
    FUZZ_CHECK(checker.isLoaded());
    FUZZ_CHECK(checker.isValid(QStringLiteral("Haus")));
    for (const QString &word : words) {
        // a word Hunspell takes whole (one short token of ASCII letters) is known afterwards
        bool letters = word.size() <= 50;
        for (QChar c : word)
            letters = letters && c.isLetter() && c.unicode() < 0x80;
        if (letters)
            FUZZ_CHECK(checker.isValid(word));
    }
    return 0;
}
