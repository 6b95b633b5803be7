#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/Hyphenator.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/richtext/TextLanguage.h"

#include "PdfTools.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::richtext;

namespace {

const QString Words = QStringLiteral(
    "Die Donaudampfschifffahrtsgesellschaft prueft die Baustelleneinrichtungsverordnung und "
    "die Arbeitsschutzbestimmungen der Bauaufsichtsbehoerde.");

// A narrow page, so that the long words reach the line ends.
TPageSetup narrowPage()
{
    TPageSetup setup;
    setup.PageWidth = 5400;
    setup.LeftMargin = setup.RightMargin = 600;
    return setup;
}

} // namespace

TEST(HyphenatorTest, PointsOfWordsByLanguage)
{
    const Hyphenator &h = Hyphenator::instance();
    const QList<int> german = h.points(QStringLiteral("Baustelleneinrichtung"));
    ASSERT_FALSE(german.isEmpty());
    // "Bau-stel-len-ein-rich-tung": the compound's parts are points
    EXPECT_TRUE(german.contains(3)) << QString::number(german.value(0)).toStdString();
    EXPECT_TRUE(german.contains(10));
    for (int at : german)
        EXPECT_TRUE(at > 0 && at < 21);
    // umlauts are letters of the word
    EXPECT_FALSE(h.points(QStringLiteral("Bauaufsichtsbehörde")).isEmpty());
    EXPECT_FALSE(h.points(QStringLiteral("hyphenation"), 1033).isEmpty());
    // no words: nothing
    EXPECT_TRUE(h.points(QStringLiteral("12345678")).isEmpty());
    EXPECT_TRUE(h.points(QStringLiteral("ab")).isEmpty());
    EXPECT_TRUE(h.points(QString(200, u'a')).isEmpty());
}

// Loading ahead of need returns at once although the dictionary file is slow to come (a FIFO
// whose writer starts late); the first word waits for that load and does not load again (the
// FIFO can be read only once). The dictionaries are the process's: this runs in a fresh child.
TEST(HyphenatorTest, PreloadReturnsAtOnceAndTheFirstWordWaitsForIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QFile real(QStringLiteral("/usr/share/hyphen/hyph_de_DE.dic"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray dictionary = real.readAll();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("hyph_de_DE.dic")));
    EXPECT_EXIT(
        {
            if (::mkfifo(fifo.constData(), 0600) != 0)
                std::_Exit(3);
            qputenv("ZOK_HYPHEN_DIR", QFile::encodeName(dir.path()));
            std::thread writer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
                for (qsizetype at = 0; fd >= 0 && at < dictionary.size();) {
                    const ssize_t n
                        = ::write(fd, dictionary.constData() + at, dictionary.size() - at);
                    if (n <= 0)
                        break;
                    at += n;
                }
                ::close(fd);
            });
            QElapsedTimer timer;
            timer.start();
            Hyphenator::preload(1031);
            const qint64 returnedAfter = timer.elapsed();
            const bool split = Hyphenator::instance()
                                   .points(QStringLiteral("Baustelleneinrichtung"), 1031)
                                   .contains(3);
            writer.join();
            std::fprintf(stderr, "preload returned after %lld ms\n", returnedAfter);
            std::_Exit(returnedAfter < 200 && split ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A paragraph on a narrow page breaks inside a long word with a hyphen at the line end in
// the PDF, while the stored text keeps its words whole.
TEST(HyphenationLayoutTest, LongWordsAreSplitAtLineEnds)
{
    RichDocument doc;
    doc.setPageSetup(narrowPage());
    QTextCursor cursor(doc.body());
    QTextCharFormat format;
    format.setFont(QFont(QStringLiteral("Arial"), 10));
    cursor.insertText(Words, format);

    std::unique_ptr<QTextDocument> copy(doc.body()->clone());
    copy->setDocumentMargin(0);
    copy->setDocumentLayout(new PrintDocumentLayout(copy.get(), {}));
    FlowLayout flow;
    flow.layout(copy.get(), doc.layoutWidth());
    const QTextLayout *layout = copy->begin().layout();
    const QString text = copy->begin().text();
    int splits = 0;
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int end = line.textStart() + line.textLength();
        if (text[end - 1].isLetter() && text[end].isLetter())
            ++splits;
        EXPECT_LE(line.naturalTextWidth(), doc.layoutWidth() + 0.5);
    }
    EXPECT_GT(splits, 0);

    FlowLayout plain;
    plain.setHyphenation(false);
    plain.layout(copy.get(), doc.layoutWidth());
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        EXPECT_TRUE(text[line.textStart() + line.textLength() - 1].isSpace());
    }

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("hyphen.pdf"));
    Paginator paginator(doc);
    PdfExport::ExportPdf(paginator, pdf, PdfOptions());
    const QString pdfText = pdftools::text(pdf, 1);
    static const QRegularExpression split(QStringLiteral("\\p{L}-\\s*\\n"));
    EXPECT_TRUE(pdfText.contains(split)) << pdfText.toStdString();
    paginator.RenderPage(0, 96).save(QDir(testsupport::artifactsDir(QStringLiteral("richtext")))
                                         .filePath(QStringLiteral("hyphenated-page.png")));

    // nothing of the splitting reaches the stored text
    EXPECT_EQ(doc.body()->toPlainText(), Words);
    const QByteArray rtf = RtfWriter::write(doc);
    EXPECT_FALSE(rtf.contains("\\-"));
    EXPECT_FALSE(rtf.contains("\\u173"));
}

namespace {

const QString EnglishWords = QStringLiteral(
    "The responsibilities of the superintendent include characteristically thorough "
    "documentation, unquestionably comprehensive recommendations and internationalization.");

int EnglishRule()
{
    return 1033;
}

int GermanRule()
{
    return 1031;
}

// Where the lines of the first paragraph end, laid out on a narrow page.
QList<int> lineEnds(const QTextDocument &document)
{
    QList<int> ends;
    const QTextLayout *layout = document.begin().layout();
    for (int i = 0; i < layout->lineCount(); ++i)
        ends.append(layout->lineAt(i).textStart() + layout->lineAt(i).textLength());
    return ends;
}

} // namespace

// Text that names no language is hyphenated in the program's language, in print as in the
// editor; a language set on the layout (the editor's own) still wins.
TEST(HyphenationLayoutTest, UnnamedTextFollowsTheProgramsLanguage)
{
    RichDocument doc;
    doc.setPageSetup(narrowPage());
    QTextCharFormat format;
    format.setFont(QFont(QStringLiteral("Arial"), 10));
    QTextCursor(doc.body()).insertText(EnglishWords, format);
    std::unique_ptr<QTextDocument> copy(doc.body()->clone());
    copy->setDocumentMargin(0);
    auto *layout = new PrintDocumentLayout(copy.get(), {});
    copy->setDocumentLayout(layout);
    FlowLayout flow;
    const auto endsWith = [&](int language) {
        layout->setDefaultLanguage(language);
        flow.layout(copy.get(), doc.layoutWidth());
        return lineEnds(*copy);
    };
    const QList<int> english = endsWith(1033), german = endsWith(1031);
    ASSERT_NE(english, german) << "the text must hyphenate differently in the two languages";

    const auto pageWith = [&](TextLanguageRule rule) {
        setUnnamedTextLanguageRule(rule);
        Paginator paginator(doc);
        return paginator.RenderPage(0, 96);
    };
    const QImage englishPage = pageWith(&EnglishRule);
    const QImage germanPage = pageWith(&GermanRule);
    const QImage noRule = pageWith(nullptr);
    EXPECT_NE(englishPage, germanPage);
    EXPECT_EQ(noRule, germanPage);

    setUnnamedTextLanguageRule(&EnglishRule);
    EXPECT_EQ(endsWith(0), english);
    EXPECT_EQ(endsWith(1031), german);
    setUnnamedTextLanguageRule(nullptr);
    EXPECT_EQ(endsWith(0), german);
}
